// The settings file: arbitrary bytes read by every access kind (text, number,
// whole section), which must agree with each other; then a few of the
// program's keys are written with arbitrary values in one rewrite and the file
// is read again: a written key gives its value (line breaks as spaces, white
// space at the ends removed), every other key keeps its value and every
// section that was not written keeps its whole listing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {

struct KeyName {
    const char* section;
    const char* key;
};

// The keys the program reads and writes, and a few a file holds by hand.
const KeyName kKeys[] = {
    {"LOG", "File"}, {"LOG", "cSeparator"}, {"LOG", "nDate"}, {"LOG", "nTime"}, {"LOG", "nIP"},
    {"LOG", "nUrl"}, {"LOG", "nStatusCode"}, {"LOG", "nBytesTransfered"}, {"LOG", "nReferer"},
    {"LOG", "Url_Login"}, {"LOG", "Url_Stop"}, {"LOG", "Url_Start"}, {"LOG", "Url_Bottom"},
    {"Authentificate", "AdminLogin"}, {"Authentificate", "AdminPassword"},
    {"Authentificate", "GuestLogin"}, {"Authentificate", "GuestPassword"},
    {"Settings", "HtmlPageExt"}, {"Settings", "IgnoreUrl"}, {"Settings", "TopN"},
    {"Settings", "Referers_Items"}, {"Settings", "Referers_SubItems"},
    {"HTML", "PageTitle"}, {"HTML", "cText"}, {"HTML", "cBody"}, {"HTML", "incTop"}, {"HTML", "incBotom"},
    {"FileType", "Html_Pages"}, {"FileType", "Images"}, {"FileType", "Archives"}, {"FileType", "Text"},
    {"StatusCode", "404"}, {"a", "b"}, {"a", "a"},
};
constexpr int kKeyCount = static_cast<int>(sizeof kKeys / sizeof kKeys[0]);
const char* const kSections[] = {"LOG", "Authentificate", "Settings", "HTML", "FileType", "StatusCode", "a"};

constexpr int kValueRoom = 16384;
constexpr int kSectionRoom = 65536;
constexpr int kWritesMax = 4;
const char kMissing[] = "\n(missing)";

// The key's value, or kMissing, which no value can equal: values never hold a line end.
std::string readValue(const char* path, const KeyName& key) {
    static char value[kValueRoom];
    readProfileString(path, key.section, key.key, kMissing, value, kValueRoom - 1);
    return value;
}

std::string readSection(const char* path, const char* section) {
    static char listing[kSectionRoom];
    const int length = readProfileSection(path, section, listing, kSectionRoom);
    check(length >= 0 && length < kSectionRoom && listing[length] == '\0', "a section listing is terminated");
    return std::string(listing, static_cast<std::size_t>(length));
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// How a written value reads back: line breaks as spaces, blanks at both ends gone.
std::string storedForm(const std::string& written) {
    std::string value = written.c_str();
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    std::size_t begin = 0;
    std::size_t end = value.size();
    while (begin < end && isBlank(value[begin])) ++begin;
    while (end > begin && isBlank(value[end - 1])) --end;
    return value.substr(begin, end - begin);
}

// The whole-section read and the one-key read name the same value for the
// first entry of every key in the listing.
void checkSectionAgreesWithKeys(const char* path, const char* section) {
    const std::string listing = readSection(path, section);
    std::vector<std::string> seen;
    for (std::size_t at = 0; at < listing.size();) {
        const std::string entry = listing.c_str() + at;
        at += entry.size() + 1;
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = entry.substr(0, equals);
        bool repeated = false;
        for (const std::string& earlier : seen) repeated = repeated || equalNoCase(earlier.c_str(), key.c_str());
        if (repeated) continue;
        seen.push_back(key);
        check(readValue(path, KeyName{section, key.c_str()}) == entry.substr(equals + 1),
              "a key reads as its first entry in the section listing");
    }
}

// The number read agrees with the text read where the text is a short number.
void checkNumberAgreesWithText(const char* path, const KeyName& key) {
    const std::string text = readValue(path, key);
    const int number = readProfileInt(path, key.section, key.key, -12345);
    if (text == kMissing || text.empty()) {
        check(number == -12345, "a missing or empty number gives the default");
        return;
    }
    std::size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
    const std::size_t first = digits;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits - first <= 9) check(number == std::atoi(text.substr(0, digits).c_str()), "a number reads as its digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string path = scratchFolder() + "/stats.cfg";

    const int writeCount = input.ConsumeIntegralInRange(0, kWritesMax);
    int writtenKey[kWritesMax];
    std::string writtenValue[kWritesMax];
    for (int i = 0; i < writeCount; ++i) {
        writtenKey[i] = input.ConsumeIntegralInRange(0, kKeyCount - 1);
        writtenValue[i] = input.ConsumeRandomLengthString(1200);
    }
    const std::string file = input.ConsumeRemainingBytesAsString();
    writeWholeFile(path, file);
    forgetParsedProfiles();

    // A zero byte ends a text that the reads return, but not the line it stands on.
    const bool holdsZero = file.find('\0') != std::string::npos;
    std::string before[kKeyCount];
    for (int k = 0; k < kKeyCount; ++k) {
        before[k] = readValue(path.c_str(), kKeys[k]);
        if (!holdsZero) checkNumberAgreesWithText(path.c_str(), kKeys[k]);
    }
    std::string sectionsBefore[sizeof kSections / sizeof kSections[0]];
    for (std::size_t s = 0; s < sizeof kSections / sizeof kSections[0]; ++s) {
        sectionsBefore[s] = readSection(path.c_str(), kSections[s]);
        if (!holdsZero) checkSectionAgreesWithKeys(path.c_str(), kSections[s]);
    }

    ProfileWrite writes[kWritesMax];
    for (int i = 0; i < writeCount; ++i)
        writes[i] = ProfileWrite{kKeys[writtenKey[i]].section, kKeys[writtenKey[i]].key, writtenValue[i].c_str()};
    const bool written = writeProfileStrings(path.c_str(), writes, writeCount).ok;
    check(written, "a small readable file is rewritten");

    forgetParsedProfiles();
    for (int k = 0; k < kKeyCount; ++k) {
        int last = -1;
        for (int i = 0; i < writeCount; ++i)
            if (writtenKey[i] == k) last = i;
        const std::string now = readValue(path.c_str(), kKeys[k]);
        if (last >= 0)
            check(now == storedForm(writtenValue[last]), "a written key reads as its last value");
        else
            check(now == before[k], "a key not written keeps its value");
    }
    for (std::size_t s = 0; s < sizeof kSections / sizeof kSections[0]; ++s) {
        bool touched = false;
        for (int i = 0; i < writeCount; ++i) touched = touched || std::strcmp(kKeys[writtenKey[i]].section, kSections[s]) == 0;
        if (!touched) check(readSection(path.c_str(), kSections[s]) == sectionsBefore[s], "a section not written keeps its listing");
    }
    return 0;
}
