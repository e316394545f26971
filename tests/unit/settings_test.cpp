// The settings table against what tells a site owner its keys: the sample
// settings file, the demo's, and the README's table of keys. Each must name
// every key the program reads, in its section, and no key it does not read.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "front/settings.h"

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

}  // namespace
