// The Preferences form and its save, both walking the settings table.
#include "admin/setup.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "front/access.h"
#include "front/program.h"
#include "front/request.h"
#include "front/settings.h"
#include "page/frame.h"
#include "page/output.h"
#include "page/table.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "scan/fields.h"
#include "scan/logfiles.h"

namespace {

constexpr int kStoredTextLimit = 1022;   // characters of a stored value the form shows
constexpr int kPostedValueLimit = 1023;  // characters of a posted value that are stored
static_assert(kPasswordHashBytes <= kPostedValueLimit + 1, "a password's hash takes the place of its value");
constexpr int kEscapedTextBytes = 6 * kFieldLimit + 1;  // the longest text once escaped ("&quot;")
static_assert(6 * kStoredTextLimit < kEscapedTextBytes);
constexpr int kSamplePathBytes = 2048;    // the sample file's path, terminator included
constexpr int kSampleLineBytes = 12287;   // the sample line, terminator included
static_assert(kSampleLineBytes - 1 <= kLogLineLimit);
constexpr std::uint32_t kSampleBackStep = 2048;  // the sample lies this far before the file's middle

// The separators the form offers; the character's code is what is posted.
struct SeparatorChoice {
    char character;
    const char* name;
};

const SeparatorChoice kSeparatorChoices[] = {
    {' ', "Space"}, {',', "Comma"}, {';', "Semicolon"}, {':', "Colon"}, {'-', "Minus"},
};

bool isHeading(int row) {
    const SettingKind kind = formRow(row).kind;
    return kind == SettingKind::kHeading || kind == SettingKind::kLogFormatHeading;
}

void writeRowHead(int row) {
    emit("<TR><TD width=\"40%%\" align=\"right\"><B>%s</B></TD>\r\n<TD width=\"60%%\" align=\"left\">",
         formRow(row).label);
}

// Writes `text` escaped for HTML, however long: emit would cut it.
void writeEscaped(const char* text) {
    static char escaped[kEscapedTextBytes];
    writeRawBytes(escaped, static_cast<std::size_t>(escapeHtml(text, escaped, sizeof escaped)));
}

void writeSectionHeading(const char* title) {
    emit("<P><BR></P><P><CENTER><H2>%s</H2></CENTER></P>", title);
}

void writeSectionTableOpening() {
    emit("<table border=\"0\" width=\"100%%\" cellspacing=\"2\" cellpadding=\"2\">\r\n");
}

// The text a row's input shows: what the file holds for its key, or what the
// program takes when the file lacks it, a number key's default in digits.
void readShownText(int row, char* shown) {
    const SettingRow& entry = formRow(row);
    char number[16];
    std::snprintf(number, sizeof number, "%d", entry.numberDefault);
    readProfileString(program.settingsPath, entry.section, entry.key, entry.number ? number : entry.textDefault,
                      shown, kStoredTextLimit);
}

// The number a number key's row stands for now: what the file holds, or the
// program's default when it lacks the key or its value is empty.
int readShownNumber(int row) {
    const SettingRow& entry = formRow(row);
    return readProfileInt(program.settingsPath, entry.section, entry.key, entry.numberDefault);
}

void writeTextRow(int row) {
    const bool password = formRow(row).kind == SettingKind::kPassword;
    char stored[kStoredTextLimit + 1] = "";
    if (!password) readShownText(row, stored);
    writeRowHead(row);
    emit("<input type=\"%s\" name=\"stp_%d\" size=\"50\" value=\"", password ? "password" : "text", row);
    writeEscaped(stored);
    emit("\">");
    emit("</TD></TR>\r\n");
}

// The sample line: the first line after the one that spans the point a little
// before the middle of the first log file's data (inflated when compressed) that is neither a comment nor blank,
// or what the file ends with. False when the file cannot be opened (or is one
// of the program's own, which no page shows); the open
// error is then in the page.
bool readSampleLine(char* sample) {
    char path[kSamplePathBytes];
    // Without a matching file the copied mask itself is tried as the path.
    LogFileSet files{settings.File};
    nextLogFile(&files, path, kSamplePathBytes - 1);
    closeLogFiles(&files);
    LogLineReader reader;
    int error = 0;
    OwnFiles own;
    findOwnFiles(program.settingsPath, program.programPath, &own);
    const FileHandle file = openLogFileUnlessOwn(&reader, path, own, &error);
    if (file == kInvalidFile) {
        writeLogOpenError(path, error);
        return false;
    }
    // Sizes are taken as 32-bit numbers, as the position rule was set for them;
    // a compressed file is measured and read forward in its inflated data.
    std::uint32_t position = static_cast<std::uint32_t>(logDataSize(&reader, file)) / 2;
    if (position > kSampleBackStep) position -= kSampleBackStep;
    if (position < kSampleBackStep) position = 0;
    skipLogData(&reader, file, position);
    readLogLine(&reader, file, sample, kSampleLineBytes);
    for (;;) {
        const int length = readLogLine(&reader, file, sample, kSampleLineBytes);
        if (sample[0] != '#' && length != 0) break;
    }
    closeLogFile(&reader, file);
    return true;
}

// A separator that is none of the choices is offered as its code, selected,
// so that the form posts it back as it is.
void writeSeparatorRow(int row) {
    writeRowHead(row);
    emit("<select name=\"stp_%d\" size=\"1\">", row);
    bool offered = false;
    for (const SeparatorChoice& choice : kSeparatorChoices) {
        const bool current = choice.character == settings.cSeparator;
        offered = offered || current;
        emit("<option%s value=\"%d\">%s</option>\r\n", current ? " selected" : "",
             static_cast<unsigned char>(choice.character), choice.name);
    }
    const int code = static_cast<unsigned char>(settings.cSeparator);
    if (!offered) emit("<option selected value=\"%d\">%d</option>\r\n", code, code);
    emit("</select>");
    emit("</TD></TR>\r\n");
}

// A column beyond the sample's last field is offered as its number, selected,
// so that the form posts it back as it is.
void writeColumnRow(int row, const char* sample) {
    const int column = readShownNumber(row);
    writeRowHead(row);
    emit("<select name=\"stp_%d\" size=\"1\">", row);
    emit("<option%s value=\"-1\"> </option>\r\n", column < 0 ? " selected" : "");
    char field[kFieldBufferBytes];
    int n = 0;
    for (; extractField(sample, settings.cSeparator, n, field, kFieldLimit) > 0; ++n) {
        emit("<option%s value=\"%d\">", n == column ? " selected" : "", n);
        writeEscaped(field);
        emit("</option>\r\n");
    }
    if (column >= n) emit("<option selected value=\"%d\">%d</option>\r\n", column, column);
    emit("</select>");
    emit("</TD></TR>\r\n");
}

// The value a choice row stands for now: a number key's number in digits; a
// text key's text, or its default when the text is empty.
void readShownChoice(int row, char* shown) {
    const SettingRow& entry = formRow(row);
    if (entry.number) {
        std::snprintf(shown, kStoredTextLimit + 1, "%d", readShownNumber(row));
        return;
    }
    readShownText(row, shown);
    if (!shown[0]) std::snprintf(shown, kStoredTextLimit + 1, "%s", entry.textDefault);
}

// The stored value is offered selected; one that is none of the choices (a
// choice's value in another letter case is that choice) is added as itself, so
// that the form posts it back as it is.
void writeChoiceRow(int row) {
    const SettingRow& entry = formRow(row);
    char shown[kStoredTextLimit + 1];
    readShownChoice(row, shown);
    writeRowHead(row);
    emit("<select name=\"stp_%d\" size=\"1\">", row);
    bool offered = false;
    for (const SettingChoice* choice = entry.choices; choice->value; ++choice) {
        const bool current = !offered && equalNoCase(choice->value, shown);
        offered = offered || current;
        emit("<option%s value=\"%s\">%s</option>\r\n", current ? " selected" : "", choice->value, choice->name);
    }
    if (!offered) {
        emit("<option selected value=\"");
        writeEscaped(shown);
        emit("\">");
        writeEscaped(shown);
        emit("</option>\r\n");
    }
    emit("</select>");
    emit("</TD></TR>\r\n");
}

// The log-format section from heading row `heading` to the end of the form:
// the separator choice and the column choices, offering the fields of the
// sample line (for the common and combined formats too, which do not read
// them), then the format's choices. Without a readable sample file only its title and the open
// error are written, so a save leaves these settings as they are.
void writeLogFormatSection(int heading) {
    writeSectionHeading(formRow(heading).label);
    static char sample[kSampleLineBytes];
    if (!readSampleLine(sample)) return;
    writeSectionTableOpening();
    for (int row = heading + 1; row <= kFormRows; ++row) {
        if (formRow(row).kind == SettingKind::kSeparator) writeSeparatorRow(row);
        if (formRow(row).kind == SettingKind::kColumn) writeColumnRow(row, sample);
        if (formRow(row).kind == SettingKind::kChoice) writeChoiceRow(row);
    }
    emit("</TABLE><BR>\r\n");
}

// What one save stores: the last posted value of each row, and the rows in the
// order they were first posted, which is where a missing key is added.
struct PostedRows {
    char value[kFormRows + 1][kPostedValueLimit + 1];  // by row number
    bool posted[kFormRows + 1];
    int order[kFormRows];
    int count;
};

// The row number of the digits at `digits`, saturated above kFormRows; `end`
// is set behind the digits. 0 when there are none.
int readRowNumber(const char* digits, const char** end) {
    int row = 0;
    const char* at = digits;
    for (; *at >= '0' && *at <= '9'; ++at)
        if (row <= kFormRows) row = row * 10 + (*at - '0');
    *end = at;
    return row;
}

void collectPostedRows(const char* requestText, PostedRows* rows) {
    const char* at = requestText;
    while ((at = containsNoCase(at, "stp_")) != nullptr) {
        if (at != requestText && at[-1] != '&') {
            ++at;
            continue;
        }
        const char* end;
        const int row = readRowNumber(at + 4, &end);
        at = end;
        if (row < 1 || row > kFormRows || *end != '=' || isHeading(row)) continue;
        ++at;
        char value[kPostedValueLimit + 1];
        decodeParameterValue(at, value, kPostedValueLimit);
        if (formRow(row).kind == SettingKind::kPassword && value[0] == '\0') continue;
        if (!rows->posted[row]) {
            rows->posted[row] = true;
            rows->order[rows->count++] = row;
        }
        std::memcpy(rows->value[row], value, sizeof value);
        wipeSecret(value, sizeof value);
    }
}

// What the program makes of a number read for the row's key: the separator
// counts by its low 8 bits, and every negative column is none.
int effectiveNumber(int row, int number) {
    if (formRow(row).kind == SettingKind::kSeparator) return number & 0xFF;
    if (formRow(row).kind == SettingKind::kColumn && number < 0) return -1;
    return number;
}

// Whether storing `value` for the row would change what the program goes by,
// so that a form posted back unchanged leaves the file as it was and keys it
// lacks stay missing: a text key compares with the text its input shows (a
// choice with the value it offers selected, ignoring letter case), a number key
// by the number each reads as. A
// posted password always changes it.
bool changesSetting(int row, const char* value) {
    const SettingRow& entry = formRow(row);
    if (entry.kind == SettingKind::kPassword) return true;
    if (!entry.number) {
        char shown[kStoredTextLimit + 1];
        if (entry.kind == SettingKind::kChoice) {
            readShownChoice(row, shown);
            return !equalNoCase(shown, value);
        }
        readShownText(row, shown);
        return std::strcmp(shown, value) != 0;
    }
    return effectiveNumber(row, readShownNumber(row)) != effectiveNumber(row, profileNumber(value, entry.numberDefault));
}

// Replaces a posted password with its hash string, made from the characters a
// login compares. False when it cannot be made; the row is then not stored.
bool hashPostedPassword(char* value) {
    char hash[kPasswordHashBytes];
    const bool made = hashPassword(value, hash);
    wipeSecret(value, kPostedValueLimit + 1);
    if (made) std::memcpy(value, hash, std::strlen(hash) + 1);
    return made;
}

}  // namespace

void writeSetupForm() {
    emit("<form method=\"POST\" action=\"%s\" target=\"_top\">\r\n<input type=\"hidden\" name=\"Action\" "
         "value=\"Setup\">\r\n",
         program.scriptAttribute);
    writeCredentialFields();
    emit("\r\n");
    bool tableOpen = false;
    bool logFormatSection = false;
    for (int row = 1; row <= kFormRows && !logFormatSection; ++row) {
        if (!isHeading(row)) {
            writeTextRow(row);
            continue;
        }
        if (tableOpen) emit("</TABLE><BR>\r\n");
        tableOpen = false;
        if (formRow(row).kind == SettingKind::kLogFormatHeading) {
            writeLogFormatSection(row);
            logFormatSection = true;
        } else {
            writeSectionHeading(formRow(row).label);
            writeSectionTableOpening();
            tableOpen = true;
        }
    }
    if (tableOpen) emit("</TABLE><BR>\r\n");
    emit("<CENTER><input type=\"submit\" value=\" Update \"></CENTER>\r\n");
    emit("</form>\r\n");
}

ProfileWriteResult saveSetup(const char* requestText) {
    static PostedRows rows;
    rows = PostedRows{};
    collectPostedRows(requestText, &rows);
    ProfileWrite writes[kFormRows];
    int count = 0;
    for (int i = 0; i < rows.count; ++i) {
        const int row = rows.order[i];
        if (!changesSetting(row, rows.value[row])) continue;
        if (formRow(row).kind == SettingKind::kPassword && !hashPostedPassword(rows.value[row])) continue;
        writes[count++] = ProfileWrite{formRow(row).section, formRow(row).key, rows.value[row]};
    }
    const ProfileWriteResult result = writeProfileStrings(program.settingsPath, writes, count);
    wipeSecret(&rows, sizeof rows);
    return result;
}
