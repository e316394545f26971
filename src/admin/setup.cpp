// The Preferences form and its save, both walking the settings table.
#include "admin/setup.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "front/access.h"
#include "front/program.h"
#include "front/request.h"
#include "front/settings.h"
#include "page/charset.h"
#include "page/frame.h"
#include "page/output.h"
#include "page/sink.h"
#include "page/table.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "scan/fields.h"
#include "scan/formats.h"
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
constexpr int kHeadLinesSearched = 64;  // lines at the sample file's start searched for its "#Fields:" line
constexpr int kCanonicalBytes = kPostedValueLimit + 1;  // a row's value as the program goes by it
static_assert(kStoredTextLimit < kCanonicalBytes);

// Beside each row but the passwords the form carries a digest of what the row
// showed, so that a save writes only the rows this admin changed and notices
// another save's change to the same row. A plain 64-bit FNV-1a is enough: the
// digest only tells one value from another, and an admin who forged one could
// as well post the row without it.
constexpr char kShownPrefix[] = "shown_";
constexpr int kDigestDigits = 16;  // the digest in hexadecimal
constexpr std::uint64_t kDigestBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kDigestPrime = 0x100000001b3ull;

// The separators the form offers; the character's code is what is posted.
struct SeparatorChoice {
    char character;
    const char* name;
};

const SeparatorChoice kSeparatorChoices[] = {
    {' ', "Space"}, {',', "Comma"}, {';', "Semicolon"}, {':', "Colon"}, {'-', "Minus"},
};

// The setting each column row fills and the role of the scan it gives.
struct ColumnRole {
    const int* setting;
    ScanRole role;
};

const ColumnRole kColumnRoles[] = {
    {&settings.nDate, ScanRole::kDate},         {&settings.nTime, ScanRole::kTime},
    {&settings.nUrl, ScanRole::kUrl},           {&settings.nReferer, ScanRole::kReferer},
    {&settings.nStatusCode, ScanRole::kStatus}, {&settings.nBytesTransfered, ScanRole::kBytes},
    {&settings.nIP, ScanRole::kClient},
};

ScanRole columnRole(int row) {
    for (const ColumnRole& column : kColumnRoles)
        if (formRow(row).number == column.setting) return column.role;
    return ScanRole::kNone;
}

bool isHeading(int row) {
    const SettingKind kind = formRow(row).kind;
    return kind == SettingKind::kHeading || kind == SettingKind::kLogFormatHeading ||
           kind == SettingKind::kClickHouseHeading;
}

// The row behind the last of the section headed by row `heading`.
int sectionEnd(int heading) {
    int row = heading + 1;
    while (row <= kFormRows && !isHeading(row)) ++row;
    return row;
}

// A password row: its input is always empty and carries no digest, which
// would let a guess be checked against it; posted empty it keeps the value.
bool isPasswordRow(int row) {
    const SettingKind kind = formRow(row).kind;
    return kind == SettingKind::kPassword || kind == SettingKind::kPlainPassword;
}

void writeLabelHead(const char* label) {
    emit("<TR><TD width=\"40%%\" align=\"right\"><B>%s</B></TD>\r\n<TD width=\"60%%\" align=\"left\">", label);
}

void writeRowHead(int row) { writeLabelHead(formRow(row).label); }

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
    readProfileString(program.settingsPath, entry.section, entry.key, isNumberKey(entry) ? number : entry.textDefault,
                      shown, kStoredTextLimit);
}

// The number a number key's row stands for now: what the file holds, or the
// program's default when it lacks the key or its value is empty.
int readShownNumber(int row) {
    const SettingRow& entry = formRow(row);
    return readProfileInt(program.settingsPath, entry.section, entry.key, entry.numberDefault);
}

// What the program makes of a number read for the row's key, as far as the
// row's input shows it: the separator and column choices show the finished
// value (its low 8 bits, none for every negative column); the other rows show
// the number the file holds, so that an admin's change of it always counts.
int effectiveNumber(int row, int number) {
    const SettingRow& entry = formRow(row);
    const bool shownFinished = entry.kind == SettingKind::kSeparator || entry.kind == SettingKind::kColumn;
    return shownFinished ? finishNumber(entry, number) : number;
}

// The value a choice row stands for now: a number key's number in digits; a
// text key's text, or its default when the text is empty.
void readShownChoice(int row, char* shown) {
    const SettingRow& entry = formRow(row);
    if (isNumberKey(entry)) {
        std::snprintf(shown, kStoredTextLimit + 1, "%d", readShownNumber(row));
        return;
    }
    readShownText(row, shown);
    if (!shown[0]) std::snprintf(shown, kStoredTextLimit + 1, "%s", entry.textDefault);
}

void foldText(char* text) {
    for (; *text; ++text) *text = static_cast<char>(foldByte(static_cast<unsigned char>(*text)));
}

// What the program goes by for a row, in one spelling, so that two values
// mean the same exactly when these texts are equal: a number key's number as
// the program takes it, in digits; a text choice folded, as choices ignore
// letter case; any other text as it stands.
void canonicalPosted(int row, const char* value, char* out) {
    const SettingRow& entry = formRow(row);
    if (isNumberKey(entry)) {
        std::snprintf(out, kCanonicalBytes, "%d", effectiveNumber(row, profileNumber(value, entry.numberDefault)));
        return;
    }
    std::snprintf(out, kCanonicalBytes, "%s", value);
    if (entry.kind == SettingKind::kChoice) foldText(out);
}

// The same for what the row shows now: the settings file's value, or what
// the program takes when it lacks the key.
void readCanonicalNow(int row, char* out) {
    const SettingRow& entry = formRow(row);
    if (isNumberKey(entry)) {
        std::snprintf(out, kCanonicalBytes, "%d", effectiveNumber(row, readShownNumber(row)));
        return;
    }
    if (entry.kind == SettingKind::kChoice) {
        readShownChoice(row, out);
        foldText(out);
        return;
    }
    readShownText(row, out);
}

std::uint64_t digestText(const char* text) {
    std::uint64_t digest = kDigestBasis;
    for (; *text; ++text) digest = (digest ^ static_cast<unsigned char>(*text)) * kDigestPrime;
    return digest;
}

// The hidden field that carries the digest of what the row shows.
void writeShownField(int row) {
    char now[kCanonicalBytes];
    readCanonicalNow(row, now);
    emit("<input type=\"hidden\" name=\"%s%d\" value=\"%0*llx\">", kShownPrefix, row, kDigestDigits,
         static_cast<unsigned long long>(digestText(now)));
}

void writeTextRow(int row) {
    const bool password = isPasswordRow(row);
    char stored[kStoredTextLimit + 1] = "";
    if (!password) readShownText(row, stored);
    writeRowHead(row);
    emit("<input type=\"%s\" name=\"stp_%d\" size=\"50\" value=\"", password ? "password" : "text", row);
    static char shown[kUtf8CharBytesMax * kStoredTextLimit + 1];
    writeEscaped(pageFileText(stored, shown, sizeof shown));
    emit("\">");
    if (!password) writeShownField(row);
    emit("</TD></TR>\r\n");
}

// The log file lines the log-format section shows.
struct LogSample {
    char line[kSampleLineBytes];    // the sample line
    char fields[kSampleLineBytes];  // the "#Fields:" line that opens the file; empty when none
    int columns[kRoleCount];        // the field each role takes from it
};

// The last "#Fields:" line among the comment and blank lines that open the
// file, looked for in its first kHeadLinesSearched lines.
void readHeadFieldsLine(LogLineReader* reader, FileHandle file, LogSample* sample) {
    sample->fields[0] = '\0';
    for (int n = 0; n < kHeadLinesSearched; ++n) {
        const int length = readLogLine(reader, file, sample->line, kSampleLineBytes);
        const int taken = length < 0 ? static_cast<int>(std::strlen(sample->line)) : length;
        if (taken > 0 && sample->line[0] != '#') return;
        if (readFieldsLine(sample->line, taken, sample->columns))
            std::memcpy(sample->fields, sample->line, static_cast<std::size_t>(taken) + 1);
        if (length < 0) return;
    }
}

// The sample line: the first line after the one that spans the point a little
// before the middle of the first log file's data (inflated when compressed) that is neither a comment nor blank,
// or what the file ends with; and `withFields`, the "#Fields:" line at the
// file's start. False when the file cannot be opened (or is one of the
// program's own, which no page shows); the open error is then in the page.
bool readSample(LogSample* out, bool withFields) {
    char* sample = out->line;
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
        writeLogOpenError(kHtmlSink, path, error);
        return false;
    }
    if (withFields) readHeadFieldsLine(&reader, file, out);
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
    writeShownField(row);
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
        static char shown[kUtf8CharBytesMax * kFieldBufferBytes];
        writeEscaped(pageLogText(field, shown, sizeof shown));
        emit("</option>\r\n");
    }
    if (column >= n) emit("<option selected value=\"%d\">%d</option>\r\n", column, column);
    emit("</select>");
    writeShownField(row);
    emit("</TD></TR>\r\n");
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
        static char pageShown[kUtf8CharBytesMax * kStoredTextLimit + 1];
        emit("<option selected value=\"");
        writeEscaped(pageFileText(shown, pageShown, sizeof pageShown));
        emit("\">");
        writeEscaped(pageFileText(shown, pageShown, sizeof pageShown));
        emit("</option>\r\n");
    }
    emit("</select>");
    writeShownField(row);
    emit("</TD></TR>\r\n");
}

// With AutoColumns on, the field of the "#Fields:" line each column row
// takes: "Date: date, Time: time, ..." in the rows' order, "none" for a role
// the line lacks.
void writeFieldsMapping(int heading, int end, const LogSample& sample) {
    writeLabelHead("Columns of the #Fields line");
    if (!sample.fields[0]) {
        emit("none at the start of the log file");
    } else {
        const int length = static_cast<int>(std::strlen(sample.fields));
        const char* separator = "";
        for (int row = heading + 1; row < end; ++row) {
            if (formRow(row).kind != SettingKind::kColumn) continue;
            const int field = sample.columns[static_cast<int>(columnRole(row))];
            const FieldSpan name = fieldsLineName(sample.fields, length, field);
            char text[kFieldBufferBytes];
            std::snprintf(text, sizeof text, "%.*s", name.length < kFieldLimit ? name.length : kFieldLimit, name.text);
            emit("%s%s: ", separator, formRow(row).label);
            static char shown[kUtf8CharBytesMax * kFieldBufferBytes];
            if (name.length)
                writeEscaped(pageLogText(text, shown, sizeof shown));
            else
                emit("none");
            separator = ", ";
        }
    }
    emit("</TD></TR>\r\n");
}

// The log-format section from heading row `heading` to the row before `end`.
// For W3C lines: the separator choice and the column choices, offering the
// fields of the sample line; for the common and combined formats, which set
// the columns themselves, a line that says so in their place, so that a save
// leaves those settings as they are. Then the format's choices, and with
// AutoColumns on the fields the sample file's "#Fields:" line maps. Without a
// readable sample file only its title and the open error are written, so a
// save leaves these settings as they are.
void writeLogFormatSection(int heading, int end) {
    writeSectionHeading(formRow(heading).label);
    const LogKind kind = logKindNamed(settings.LogFormat);
    const bool w3c = kind == LogKind::kW3c;
    const bool mapping = w3c && settings.AutoColumns;
    static LogSample sample;
    if (!readSample(&sample, mapping)) return;
    writeSectionTableOpening();
    if (!w3c)
        emit("<TR><TD colspan=\"2\" align=\"center\">The columns are set by the log format (%s).</TD></TR>\r\n",
             kind == LogKind::kCommon ? "common" : "combined");
    for (int row = heading + 1; row < end; ++row) {
        if (w3c && formRow(row).kind == SettingKind::kSeparator) writeSeparatorRow(row);
        if (w3c && formRow(row).kind == SettingKind::kColumn) writeColumnRow(row, sample.line);
        if (formRow(row).kind == SettingKind::kChoice) writeChoiceRow(row);
    }
    if (mapping) writeFieldsMapping(heading, end, sample);
    emit("</TABLE><BR>\r\n");
}

// What one save stores: the last posted value of each row, and the rows in the
// order they were first posted, which is where a missing key is added.
struct PostedRows {
    char value[kFormRows + 1][kPostedValueLimit + 1];  // by row number
    bool posted[kFormRows + 1];
    bool unhashed[kFormRows + 1];        // a password whose hash could not be made: not stored
    bool unstorable[kFormRows + 1];      // posted in UTF-8 with a character the windows-1251 file cannot hold
    std::uint64_t shown[kFormRows + 1];  // the digest of what the form showed for the row
    bool hasShown[kFormRows + 1];
    int order[kFormRows];
    int count;
    bool anyRow;  // a row of the form was posted, an empty password included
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

// The next parameter `prefix` N= of the undecoded request text from `at` on
// (at the text's start or after '&', any letter case, N a form row but no
// heading, leading zeros allowed): returns N and leaves `at` at its value; 0
// when none is left.
int nextRowParameter(const char* requestText, const char*& at, const char* prefix) {
    const int prefixLength = static_cast<int>(std::strlen(prefix));
    while (at && (at = containsNoCase(at, prefix)) != nullptr) {
        if (at != requestText && at[-1] != '&') {
            ++at;
            continue;
        }
        const char* end;
        const int row = readRowNumber(at + prefixLength, &end);
        at = end;
        if (row < 1 || row > kFormRows || *end != '=' || isHeading(row)) continue;
        ++at;
        return row;
    }
    return 0;
}

// Turns a value posted in the page's encoding into the settings file's, in
// place. A UTF-8 page posts UTF-8; a windows-1251 file takes it back byte for
// character, and false says that it cannot without losing a character. A
// password is stored as the hash of what the browser posts, as a login posts
// it, and so as it stands; a plain password as the browser posts it too, as
// it is sent on byte for byte.
bool storeInFileCharset(int row, char* value) {
    if (pageCharset() == TextCharset::kWindows1251 || fileCharset() == TextCharset::kUtf8) return true;
    if (isPasswordRow(row)) return true;
    char stored[kPostedValueLimit + 1];
    if (!windows1251FromUtf8Text(value, stored, sizeof stored)) return false;
    std::memcpy(value, stored, sizeof stored);
    return true;
}

void collectPostedRows(const char* requestText, PostedRows* rows) {
    const char* at = requestText;
    while (const int row = nextRowParameter(requestText, at, "stp_")) {
        rows->anyRow = true;
        char value[kPostedValueLimit + 1];
        decodeParameterValue(at, value, kPostedValueLimit);
        if (isPasswordRow(row) && value[0] == '\0') continue;
        if (!rows->posted[row]) {
            rows->posted[row] = true;
            rows->order[rows->count++] = row;
        }
        std::memcpy(rows->value[row], value, sizeof value);
        rows->unstorable[row] = !storeInFileCharset(row, rows->value[row]);
        wipeSecret(value, sizeof value);
    }
}

// The digest of kDigestDigits hexadecimal digits (either letter case) that
// `text` is; false for anything else.
bool readDigest(const char* text, std::uint64_t* digest) {
    *digest = 0;
    int n = 0;
    for (; n < kDigestDigits; ++n) {
        const unsigned char c = static_cast<unsigned char>(foldByte(static_cast<unsigned char>(text[n])));
        const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (value < 0) return false;
        *digest = *digest << 4 | static_cast<std::uint64_t>(value);
    }
    return text[n] == '\0';
}

// The shown_N digests, the last of a row winning; one that is no digest, or
// one beside a password, counts as none.
void collectShownDigests(const char* requestText, PostedRows* rows) {
    const char* at = requestText;
    while (const int row = nextRowParameter(requestText, at, kShownPrefix)) {
        char value[kDigestDigits + 2];
        decodeParameterValue(at, value, kDigestDigits + 1);
        rows->hasShown[row] = !isPasswordRow(row) && readDigest(value, &rows->shown[row]);
    }
}

// Whether storing `value` for the row would change what the program goes by,
// so that a form posted back unchanged leaves the file as it was and keys it
// lacks stay missing: a text key compares with the text its input shows (a
// choice with the value it offers selected, ignoring letter case), a number key
// by the number each reads as. A posted password always changes it.
bool changesSetting(int row, const char* value) {
    if (isPasswordRow(row)) return true;
    char posted[kCanonicalBytes];
    char now[kCanonicalBytes];
    canonicalPosted(row, value, posted);
    readCanonicalNow(row, now);
    return std::strcmp(posted, now) != 0;
}

enum class RowChange : unsigned char {
    kKept,      // nothing to write
    kWritten,   // the posted value is stored
    kConflict,  // this admin and another save both changed it
};

// A row posted beside the digest of what its form showed: left as shown, it
// keeps whatever the file holds now, so another save's change stays; changed,
// it is stored while the file still holds what the form showed, and is a
// conflict once another save changed it to something else.
RowChange changeOfShownRow(int row, const char* value, std::uint64_t shown) {
    char posted[kCanonicalBytes];
    char now[kCanonicalBytes];
    canonicalPosted(row, value, posted);
    if (digestText(posted) == shown) return RowChange::kKept;
    readCanonicalNow(row, now);
    if (std::strcmp(posted, now) == 0) return RowChange::kKept;
    return digestText(now) == shown ? RowChange::kWritten : RowChange::kConflict;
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

// The plan of a save over the PostedRows at `context`, run on the settings
// file as it stands: a posted row without its digest (an older form, a script)
// is written when it changes the setting; with one, as changeOfShownRow says.
// Any conflict refuses the whole save, naming the first row of it.
int choosePostedWrites(void* context, ProfileWrite* writes, int room, char* reason) {
    const PostedRows& rows = *static_cast<const PostedRows*>(context);
    for (int i = 0; i < rows.count; ++i) {
        const int row = rows.order[i];
        if (!rows.unstorable[row]) continue;
        std::snprintf(reason, kProfileReasonBytes, "%s holds a character that windows-1251 cannot store",
                      formRow(row).label);
        return -1;
    }
    int count = 0;
    int conflicts = 0;
    int firstConflict = 0;
    for (int i = 0; i < rows.count && count < room; ++i) {
        const int row = rows.order[i];
        if (rows.unhashed[row]) continue;
        if (rows.hasShown[row]) {
            const RowChange change = changeOfShownRow(row, rows.value[row], rows.shown[row]);
            if (change == RowChange::kConflict && conflicts++ == 0) firstConflict = row;
            if (change != RowChange::kWritten) continue;
        } else if (!changesSetting(row, rows.value[row])) {
            continue;
        }
        writes[count++] = ProfileWrite{formRow(row).section, formRow(row).key, rows.value[row]};
    }
    if (conflicts == 0) return count;
    if (conflicts == 1)
        std::snprintf(reason, kProfileReasonBytes, "another save changed %s meanwhile", formRow(firstConflict).label);
    else
        std::snprintf(reason, kProfileReasonBytes, "another save changed %s and %d other setting%s meanwhile",
                      formRow(firstConflict).label, conflicts - 1, conflicts > 2 ? "s" : "");
    return -1;
}

}  // namespace

void writeSetupForm() {
    emit("<form method=\"POST\" action=\"%s\" target=\"_top\">\r\n<input type=\"hidden\" name=\"Action\" "
         "value=\"Setup\">\r\n",
         program.scriptAttribute);
    writeCredentialFields();
    emit("\r\n");
    bool tableOpen = false;
    for (int row = 1; row <= kFormRows; ++row) {
        if (!isHeading(row)) {
            if (formRow(row).kind == SettingKind::kChoice)
                writeChoiceRow(row);
            else
                writeTextRow(row);
            continue;
        }
        if (tableOpen) emit("</TABLE><BR>\r\n");
        tableOpen = false;
        const SettingKind kind = formRow(row).kind;
        const int end = sectionEnd(row);
        if (kind == SettingKind::kLogFormatHeading) {
            writeLogFormatSection(row, end);
            row = end - 1;
        } else if (kind == SettingKind::kClickHouseHeading && !equalNoCase(settings.Source, "clickhouse")) {
            row = end - 1;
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

SetupSave saveSetup(const char* requestText) {
    static PostedRows rows;
    rows = PostedRows{};
    collectPostedRows(requestText, &rows);
    collectShownDigests(requestText, &rows);
    for (int i = 0; i < rows.count; ++i) {
        const int row = rows.order[i];
        if (formRow(row).kind == SettingKind::kPassword) rows.unhashed[row] = !hashPostedPassword(rows.value[row]);
    }
    SetupSave save{rows.anyRow, ProfileWriteResult{true, ""}};
    // A save that changes nothing leaves the file and its lock alone; any other
    // chooses its writes again under the lock, from the file as it is then.
    ProfileWrite writes[kFormRows];
    char reason[kProfileReasonBytes];
    if (choosePostedWrites(&rows, writes, kFormRows, reason) != 0)
        save.write =
            writePlannedProfileStrings(program.settingsPath, ProfileWritePlan{choosePostedWrites, &rows, kFormRows});
    wipeSecret(&rows, sizeof rows);
    return save;
}
