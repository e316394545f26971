// The settings table against what tells a site owner its keys: the sample
// settings file, the demo's, and the README's table of keys. Each must name
// every key the program reads, in its section, and no key it does not read.
// And the values loadSettings leaves in the Settings record for what a file
// holds: each number key finished by its row's reading.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "front/program.h"
#include "front/settings.h"
#include "platform/profile.h"
#include "scan_support.h"

namespace {

using SectionKey = std::pair<std::string, std::string>;

// The sections whose keys the administrator names (the classes of files, the
// status codes): the program reads whatever they hold.
const std::set<std::string> kNamedSections = {"FileType", "StatusCode"};

struct KeyList {
    std::set<SectionKey> keys;          // the keys of the other sections, with their sections
    std::set<SectionKey> namedEntries;  // the entries of the named sections
    std::set<std::string> named;        // the named sections it holds
    std::set<SectionKey> repeated;      // keys it names more than once
};

std::string readSourceFile(const std::string& relative) {
    std::ifstream file(std::string(QUORVANE_SOURCE_DIR) + "/" + relative);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void addKey(KeyList& list, const std::string& section, const std::string& key) {
    std::set<SectionKey>& into = kNamedSections.count(section) ? list.namedEntries : list.keys;
    if (!into.insert({section, key}).second) list.repeated.insert({section, key});
}

std::string listed(const std::set<SectionKey>& keys) {
    std::string text;
    for (const auto& [section, key] : keys) text += " [" + section + "] " + key;
    return text;
}

// The keys of a settings file: `[section]` lines, `key=value` entries, `;`
// and `#` comments.
KeyList settingsFileKeys(const std::string& relative) {
    KeyList list;
    std::istringstream lines(readSourceFile(relative));
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            if (kNamedSections.count(section)) list.named.insert(section);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        addKey(list, section, line.substr(0, equals));
    }
    return list;
}

std::string trimmed(const std::string& text) {
    const std::size_t from = text.find_first_not_of(' ');
    const std::size_t to = text.find_last_not_of(' ');
    return from == std::string::npos ? "" : text.substr(from, to - from + 1);
}

// The keys of the README's table under "| Section | Key |": a row per
// section and comma-separated keys; an italic key (`*name*`) stands for the
// names of a named section.
KeyList readmeTableKeys() {
    KeyList list;
    std::istringstream lines(readSourceFile("README.md"));
    bool inTable = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| Section | Key |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.empty() || line[0] != '|') break;
        if (line.rfind("|---", 0) == 0) continue;
        const std::size_t sectionEnd = line.find('|', 1);
        const std::size_t keysEnd = line.find('|', sectionEnd + 1);
        EXPECT_NE(keysEnd, std::string::npos) << "a row of the table without its columns: " << line;
        if (keysEnd == std::string::npos) continue;
        const std::string section = trimmed(line.substr(1, sectionEnd - 1));
        std::istringstream keys(line.substr(sectionEnd + 1, keysEnd - sectionEnd - 1));
        for (std::string key; std::getline(keys, key, ',');) {
            key = trimmed(key);
            if (key.size() > 2 && key.front() == '*' && key.back() == '*')
                list.named.insert(section);
            else
                addKey(list, section, key);
        }
    }
    return list;
}

struct Document {
    const char* name;
    KeyList keys;
    bool holdsEntries;  // a settings file, whose named sections hold the program's fixed keys of them
};

TEST(SettingsTest, TheSamplesAndTheReadmeNameEveryKeyTheProgramReadsAndNoOther) {
    const Document documents[] = {
        {"deploy/quorvane.cfg", settingsFileKeys("deploy/quorvane.cfg"), true},
        {"demo/quorvane.cfg", settingsFileKeys("demo/quorvane.cfg"), true},
        {"README.md's table of keys", readmeTableKeys(), false},
    };
    std::set<SectionKey> programKeys;
    for (const SettingRow& row : kSettings)
        if (row.key) programKeys.insert({row.section, row.key});
    for (const Document& document : documents) {
        SCOPED_TRACE(document.name);
        EXPECT_EQ(document.keys.named, kNamedSections);
        EXPECT_TRUE(document.keys.repeated.empty()) << "repeated:" << listed(document.keys.repeated);
        std::set<SectionKey> missing;
        for (const SectionKey& key : programKeys) {
            const bool named = kNamedSections.count(key.first) != 0;
            const bool present = !named                ? document.keys.keys.count(key) != 0
                                 : document.holdsEntries ? document.keys.namedEntries.count(key) != 0
                                                         : document.keys.named.count(key.first) != 0;
            if (!present) missing.insert(key);
        }
        EXPECT_TRUE(missing.empty()) << "lacks:" << listed(missing);
        std::set<SectionKey> unknown;
        for (const SectionKey& key : document.keys.keys)
            if (!programKeys.count(key)) unknown.insert(key);
        EXPECT_TRUE(unknown.empty()) << "names keys the program does not read:" << listed(unknown);
    }
}

// One key's values in a settings file and what the Settings field it fills
// holds after loadSettings; a null value leaves the key out of the file.
struct ReadingCase {
    const char* value;
    long long expected;
};

struct KeyReadings {
    const char* section;
    const char* key;
    long long (*field)();
    std::vector<ReadingCase> cases;
};

// Worked out from each key's rule: a number is the digits at the start of the
// value (none: 0), the default for an empty value or a missing key, then the
// row's reading.
const KeyReadings kKeyReadings[] = {
    // 1 to 64 stand; anything else is 0, the cores online.
    {"Settings", "Threads", [] { return static_cast<long long>(settings.Threads); },
     {{"0", 0}, {"1", 1}, {"2", 2}, {"63", 63}, {"64", 64}, {"65", 0}, {"-4", 0}, {"", 0}, {nullptr, 0},
      {"many", 0}, {"8 threads", 8}}},
    // Clamped to 0 and 512; the default is 5.
    {"Settings", "Referers_Items", [] { return static_cast<long long>(settings.Referers_Items); },
     {{"-1", 0}, {"0", 0}, {"1", 1}, {"511", 511}, {"512", 512}, {"513", 512}, {"100000", 512}, {"", 5},
      {nullptr, 5}, {"x9", 0}}},
    // Counts: a negative number is 2^32 less its size, which limits nothing.
    {"Settings", "TopN", [] { return static_cast<long long>(settings.TopN); },
     {{"-1", 4294967295LL}, {"0", 0}, {"20", 20}, {"4294967295", 4294967295LL}, {"", 20}, {"top", 0}}},
    {"Settings", "Referers_SubItems", [] { return static_cast<long long>(settings.Referers_SubItems); },
     {{"-10", 4294967286LL}, {"0", 0}, {"3", 3}, {"", 10}, {nullptr, 10}}},
    // The low 8 bits of the code; the default is the space.
    {"LOG", "cSeparator", [] { return static_cast<long long>(static_cast<unsigned char>(settings.cSeparator)); },
     {{"44", ','}, {"300", ','}, {"59", ';'}, {"-1", 255}, {"256", 0}, {"", ' '}, {nullptr, ' '}, {"comma", 0}}},
    // Non-zero is on.
    {"HTML", "Charts", [] { return static_cast<long long>(settings.Charts); },
     {{"0", 0}, {"1", 1}, {"2", 1}, {"-1", 1}, {"", 0}, {nullptr, 0}, {"on", 0}}},
    {"Settings", "ExcludeRobots", [] { return static_cast<long long>(settings.ExcludeRobots); },
     {{"0", 0}, {"1", 1}, {"9", 1}, {"", 0}}},
    // Only 1 is on.
    {"LOG", "AutoColumns", [] { return static_cast<long long>(settings.AutoColumns); },
     {{"0", 0}, {"1", 1}, {"2", 0}, {"-1", 0}, {"", 0}, {nullptr, 0}, {"yes", 0}}},
    // Any negative column is none (-1).
    {"LOG", "nDate", [] { return static_cast<long long>(settings.nDate); },
     {{"-1", -1}, {"-7", -1}, {"0", 0}, {"12", 12}, {"", 0}, {nullptr, 0}, {"x", 0}}},
    {"LOG", "nUserAgent", [] { return static_cast<long long>(settings.nUserAgent); },
     {{"-2", -1}, {"11", 11}, {"", -1}, {nullptr, -1}}},
    // An offset in minutes; anything that is none moves nothing.
    {"LOG", "TimeOffset", [] { return static_cast<long long>(settings.TimeOffsetMinutes); },
     {{"+02:00", 120}, {"-05:30", -330}, {"+2", 120}, {"0530", 330}, {"23:59", 1439}, {"24", 0}, {"+1:60", 0},
      {"", 0}, {nullptr, 0}, {"UTC", 0}}},
};

class SettingsReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings = settings;
        savedProgram = program;
    }
    void TearDown() override {
        settings = savedSettings;
        program = savedProgram;
        forgetParsedProfiles();
    }

    // Loads a settings file holding the one key, or none when `value` is null.
    void loadWith(const char* section, const char* key, const char* value) {
        std::string text = "[";
        text.append(section).append("]\n");
        if (value) text.append(key).append("=").append(value).append("\n");
        const std::string path = folder.write("quorvane.cfg", text);
        std::snprintf(program.settingsPath, sizeof program.settingsPath, "%s", path.c_str());
        forgetParsedProfiles();
        loadSettings();
    }

    scan_support::TempFolder folder;
    Settings savedSettings;
    Program savedProgram;
};

TEST_F(SettingsReadingTest, EveryNumberKeyLeavesItsFinishedValue) {
    for (const KeyReadings& readings : kKeyReadings) {
        for (const ReadingCase& c : readings.cases) {
            SCOPED_TRACE(std::string(readings.key) + "=" + (c.value ? c.value : "(missing)"));
            loadWith(readings.section, readings.key, c.value);
            EXPECT_EQ(readings.field(), c.expected);
        }
    }
}

}  // namespace
