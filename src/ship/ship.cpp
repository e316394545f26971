// The shipping run: file identities, the state file, the rows of the lines and their batches.
#include "ship/ship.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/errors.h"
#include "platform/own_files.h"
#include "platform/private_files.h"
#include "scan/logfiles.h"
#include "scan/period.h"

namespace {

constexpr char kStateSuffix[] = ".ship";
constexpr char kStateMagic[] = "quorvane-ship 1";    // the first word of a state file's first line
constexpr std::size_t kStateFileLimit = 16u << 20;  // bytes of a state file read; a larger one is rebuilt
constexpr char kNoDate[] = "0000-00-00";             // the Date of a line whose date is none
constexpr int kShipPathLimit = 1023;                 // characters of a log file's path

// What is known of one file of the server.
struct FileRecord {
    std::uint64_t id;       // identityDigest of its first idBytes bytes of lines
    int idBytes;            // 1 to kIdentityBytes
    std::uint32_t order;    // the order in which the server's files were first met, from 1
    std::uint32_t lines;    // its lines up to here are in ClickHouse (line numbers from 1)
    std::uint64_t size;     // its size on disk when it was last shipped to its end; 0: not known
    bool checked;           // `lines` is what ClickHouse holds, asked in this run
};

struct ShipState {
    std::vector<FileRecord> files;
    bool askedServer = false;   // the server's files were read from ClickHouse in this run
    std::uint32_t lastOrder = 0;  // the highest order met
    FileHandle lock = kInvalidFile;  // the state file, locked
    std::string header;          // the first line the state file must have for this server and table
};

// One batch of rows being gathered.
struct Batch {
    std::string rows;
    int count = 0;
    std::uint32_t lastLine = 0;  // the last line number in it
    char month[8] = "";          // "yyyy-mm" of its rows: a batch stays within one partition
};

std::string hexOf(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string errorText(int code) {
    char text[256] = "";
    systemErrorText(code, text, sizeof text);
    return text;
}

// Reads the state file's records; any fault leaves none (the server is asked then).
void readState(ShipState* state) {
    std::string text;
    char chunk[16384];
    long got;
    seekFile(state->lock, 0);
    while ((got = readFile(state->lock, chunk, sizeof chunk)) > 0 && text.size() < kStateFileLimit)
        text.append(chunk, static_cast<std::size_t>(got));
    if (got < 0 || text.size() >= kStateFileLimit || text.compare(0, state->header.size(), state->header) != 0 ||
        text.size() <= state->header.size() || text[state->header.size()] != '\n')
        return;
    std::vector<FileRecord> files;
    const char* at = text.c_str() + state->header.size() + 1;
    while (*at) {
        unsigned long long id, size;
        int idBytes, used = 0;
        unsigned order, lines;
        if (std::sscanf(at, "%16llx %d %u %u %llu\n%n", &id, &idBytes, &order, &lines, &size, &used) != 5 ||
            used == 0 || idBytes < 1 || idBytes > kIdentityBytes || order == 0)
            return;
        files.push_back(FileRecord{id, idBytes, order, lines, size, false});
        at += used;
    }
    state->files = std::move(files);
    for (const FileRecord& file : state->files)
        if (file.order > state->lastOrder) state->lastOrder = file.order;
}

// Writes the records; a failure costs only questions to the server next time.
void writeState(const ShipState& state) {
    std::string text = state.header + "\n";
    for (const FileRecord& file : state.files)
        text += hexOf(file.id) + " " + std::to_string(file.idBytes) + " " + std::to_string(file.order) + " " +
                std::to_string(file.lines) + " " + std::to_string(file.size) + "\n";
    replaceFileContent(state.lock, text.data(), text.size());
}

std::string serverCondition(const ShipInput& input) { return "server = " + quoteClickHouseString(input.server); }

// Takes what ClickHouse holds of the server's files in place of the records.
bool askServerFiles(const ShipInput& input, ShipState* state, std::string* error) {
    std::string answer;
    if (!runClickHouse(input.link,
                       "SELECT file, any(file_bytes), max(line), any(file_order) FROM " +
                           clickHouseTableName(input.link) + " WHERE " + serverCondition(input) +
                           " GROUP BY file FORMAT TabSeparated",
                       "", &answer, error))
        return false;
    std::vector<FileRecord> known;
    const char* at = answer.c_str();
    while (*at) {
        unsigned long long id;
        int idBytes, used = 0;
        unsigned lines, order;
        if (std::sscanf(at, "%llu\t%d\t%u\t%u\n%n", &id, &idBytes, &lines, &order, &used) != 4 || used == 0) {
            *error = "ClickHouse's list of the server's files cannot be read";
            return false;
        }
        at += used;
        std::uint64_t size = 0;
        for (const FileRecord& cached : state->files)
            if (cached.id == id && cached.idBytes == idBytes && cached.lines == lines) size = cached.size;
        known.push_back(FileRecord{id, idBytes, order, lines, size, true});
        if (order > state->lastOrder) state->lastOrder = order;
    }
    state->files = std::move(known);
    state->askedServer = true;
    return true;
}

// How far ClickHouse holds the file, into record->lines.
bool askFileLines(const ShipInput& input, FileRecord* record, std::string* error) {
    std::string answer;
    if (!runClickHouse(input.link,
                       "SELECT max(line) FROM " + clickHouseTableName(input.link) + " WHERE " +
                           serverCondition(input) + " AND file = " + std::to_string(record->id) +
                           " FORMAT TabSeparated",
                       "", &answer, error))
        return false;
    record->lines = static_cast<std::uint32_t>(std::strtoul(answer.c_str(), nullptr, 10));
    record->checked = true;
    return true;
}

// The first lines of the open file, each with a LF, up to kIdentityBytes
// bytes; the file is rewound after. Returns how many bytes were taken.
int readFilePrefix(LogLineReader* reader, FileHandle file, char* prefix) {
    int taken = 0;
    LogLineSpan line;
    while (taken < kIdentityBytes && takeLogLine(reader, file, kLogLineLimit, &line) >= 0) {
        const int room = kIdentityBytes - taken;
        const int length = line.length < room ? line.length : room;
        std::memcpy(prefix + taken, line.text, static_cast<std::size_t>(length));
        taken += length;
        if (taken < kIdentityBytes) prefix[taken++] = '\n';
    }
    rewindLogFile(reader, file);
    return taken;
}

// The record whose digest the file's prefix gives, the longest one first; null when none.
FileRecord* findRecord(ShipState* state, const char* prefix, int length) {
    FileRecord* found = nullptr;
    for (FileRecord& file : state->files)
        if (file.idBytes <= length && (!found || file.idBytes > found->idBytes) &&
            identityDigest(prefix, static_cast<std::size_t>(file.idBytes)) == file.id)
            found = &file;
    return found;
}

// The texts of one data line by role; a role without a field has none.
struct LineRoles {
    char texts[kRoleCount][kFieldBufferBytes];
    bool given[kRoleCount];
};

void takeSpan(LineRoles* roles, ScanRole role, FieldSpan span) {
    const int index = static_cast<int>(role);
    roles->given[index] = span.length > 0;
    const int length = span.length < kFieldLimit ? span.length : kFieldLimit;
    if (length > 0) std::memcpy(roles->texts[index], span.text, static_cast<std::size_t>(length));
    roles->texts[index][length > 0 ? length : 0] = '\0';
}

// Splits the data line as the format says; false for an NCSA line that is none.
bool readLineRoles(const LogFormat& format, const int* columns, const LogLineSpan& line, LineRoles* roles) {
    if (format.kind == LogKind::kW3c) {
        FieldWalk walk;
        beginFieldWalk(line.text, line.length, format.separator, &walk);
        for (int role = 1; role < kRoleCount; ++role) {
            const FieldSpan none{nullptr, 0};
            takeSpan(roles, static_cast<ScanRole>(role), columns[role] < 0 ? none : walkToField(&walk, columns[role]));
        }
    } else {
        NcsaLine ncsa;
        if (!parseNcsaLine(line.text, line.length, true, &ncsa)) return false;
        const FieldSpan* spans[] = {&ncsa.client, &ncsa.url, &ncsa.status, &ncsa.bytes, &ncsa.referer, &ncsa.agent};
        const ScanRole named[] = {ScanRole::kClient, ScanRole::kUrl, ScanRole::kStatus,
                                  ScanRole::kBytes, ScanRole::kReferer, ScanRole::kUserAgent};
        for (int i = 0; i < 6; ++i) {
            const int index = static_cast<int>(named[i]);
            copyNcsaText(*spans[i], roles->texts[index]);
            roles->given[index] = spans[i]->length > 0 || named[i] == ScanRole::kUrl;
        }
        std::memcpy(roles->texts[static_cast<int>(ScanRole::kDate)], ncsa.date, sizeof ncsa.date);
        std::memcpy(roles->texts[static_cast<int>(ScanRole::kTime)], ncsa.time, sizeof ncsa.time);
        roles->given[static_cast<int>(ScanRole::kDate)] = roles->given[static_cast<int>(ScanRole::kTime)] = true;
    }
    char* date = roles->texts[static_cast<int>(ScanRole::kDate)];
    char* time = roles->texts[static_cast<int>(ScanRole::kTime)];
    if (format.offsetMinutes != 0 && roles->given[static_cast<int>(ScanRole::kDate)] &&
        roles->given[static_cast<int>(ScanRole::kTime)])
        shiftDateTime(date, time, format.offsetMinutes);
    return true;
}

void appendNumber(std::string* out, unsigned long long value) {
    *out += std::to_string(value);
    *out += '\t';
}

void appendText(std::string* out, const char* text, bool last = false) {
    appendTsvField(out, text, std::strlen(text));
    *out += last ? '\n' : '\t';
}

// The leading digits of a bytes field; 0 without any.
unsigned long long readByteCount(const char* text) {
    unsigned long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value > (~0ull - 9) / 10 ? ~0ull : value * 10 + static_cast<unsigned>(*text - '0');
    return value;
}

// Appends the row of one line; `month` receives the partition it falls in.
void appendRow(const ShipInput& input, const FileRecord& file, std::uint32_t lineNumber, const LineRoles& roles,
               std::string* out, char* month) {
    unsigned missing = 0;
    for (int role = 1; role < kRoleCount; ++role)
        if (!roles.given[role]) missing |= 1u << role;
    char date[kPeriodDateBytes];
    if (!readPeriodDate(roles.texts[static_cast<int>(ScanRole::kDate)], date)) {
        std::memcpy(date, kNoDate, sizeof kNoDate);
        missing |= 1u << static_cast<int>(ScanRole::kDate);
    }
    std::memcpy(month, date, 7);
    month[7] = '\0';
    appendText(out, input.server.c_str());
    appendNumber(out, file.id);
    appendNumber(out, static_cast<unsigned>(file.idBytes));
    appendNumber(out, file.order);
    appendNumber(out, lineNumber);
    appendText(out, date);
    appendText(out, roles.texts[static_cast<int>(ScanRole::kTime)]);
    appendText(out, roles.texts[static_cast<int>(ScanRole::kClient)]);
    appendText(out, roles.texts[static_cast<int>(ScanRole::kUrl)]);
    appendText(out, roles.texts[static_cast<int>(ScanRole::kStatus)]);
    appendNumber(out, readByteCount(roles.texts[static_cast<int>(ScanRole::kBytes)]));
    appendText(out, roles.texts[static_cast<int>(ScanRole::kReferer)]);
    appendText(out, roles.texts[static_cast<int>(ScanRole::kUserAgent)]);
    *out += std::to_string(missing);
    *out += '\n';
}

// Sends the batch and records it; false with the reason when ClickHouse did not take it.
bool sendBatch(const ShipInput& input, ShipState* state, FileRecord* file, Batch* batch, ShipResult* result) {
    if (batch->count == 0) return true;
    std::string answer, error;
    if (!runClickHouse(input.link, "INSERT INTO " + clickHouseTableName(input.link) + " FORMAT TabSeparated",
                       batch->rows, &answer, &error)) {
        result->errors.push_back(error);
        return false;
    }
    file->lines = batch->lastLine;
    file->size = 0;
    writeState(*state);
    result->lines += static_cast<std::uint64_t>(batch->count);
    batch->rows.clear();
    batch->count = 0;
    return true;
}

// Ships the lines of the open file past what ClickHouse holds; false when ClickHouse failed.
bool shipFile(const ShipInput& input, ShipState* state, LogLineReader* reader, FileHandle file,
              ShipResult* result) {
    char prefix[kIdentityBytes];
    const int prefixLength = readFilePrefix(reader, file, prefix);
    if (prefixLength == 0) return true;
    std::string error;
    FileRecord* record = findRecord(state, prefix, prefixLength);
    if (!record && !state->askedServer) {
        if (!askServerFiles(input, state, &error)) {
            result->errors.push_back(error);
            return false;
        }
        record = findRecord(state, prefix, prefixLength);
    }
    if (!record) {
        state->files.push_back(FileRecord{identityDigest(prefix, static_cast<std::size_t>(prefixLength)), prefixLength,
                                          ++state->lastOrder, 0, 0, true});
        record = &state->files.back();
    }
    const std::uint64_t size = reader->end;
    if (record->size != 0 && record->size == size) return true;
    const std::size_t index = static_cast<std::size_t>(record - state->files.data());

    int columns[kRoleCount];
    std::memcpy(columns, input.format.columns, sizeof columns);
    LineRoles* roles = new LineRoles;
    Batch batch;
    std::uint32_t number = 0;
    LogLineSpan line;
    bool ok = true;
    while (ok && takeLogLine(reader, file, kLogLineLimit, &line) >= 0) {
        ++number;
        FileRecord& current = state->files[index];
        if (line.length < 1) continue;
        if (line.text[0] == '#') {
            if (input.format.kind == LogKind::kW3c && input.format.autoColumns)
                readFieldsLine(line.text, line.length, columns);
            continue;
        }
        if (number <= current.lines) continue;
        if (!current.checked) {
            if (!askFileLines(input, &current, &error)) {
                result->errors.push_back(error);
                ok = false;
                break;
            }
            if (number <= current.lines) continue;
        }
        if (!readLineRoles(input.format, columns, line, roles)) continue;
        char month[8];
        std::string row;
        appendRow(input, current, number, *roles, &row, month);
        const bool full = batch.count >= input.batchLines || batch.rows.size() + row.size() > kShipBatchBytes;
        if (batch.count > 0 && (full || std::strcmp(month, batch.month) != 0))
            ok = sendBatch(input, state, &current, &batch, result);
        if (batch.count == 0) std::memcpy(batch.month, month, sizeof month);
        batch.rows += row;
        ++batch.count;
        batch.lastLine = number;
    }
    delete roles;
    if (ok) ok = sendBatch(input, state, &state->files[index], &batch, result);
    if (ok) {
        state->files[index].size = size;
        writeState(*state);
    }
    return ok;
}

}  // namespace

std::uint64_t identityDigest(const char* bytes, std::size_t length) {
    std::uint64_t digest = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < length; ++i) {
        digest ^= static_cast<unsigned char>(bytes[i]);
        digest *= 0x100000001b3ull;
    }
    return digest;
}

ShipResult shipLogs(const ShipInput& input) {
    ShipResult result;
    const std::string statePath = std::string(input.settingsPath) + kStateSuffix;
    ShipState state;
    state.header = std::string(kStateMagic) + " " + percentEncode(input.server) + " " +
                   clickHouseTableName(input.link) + " " + input.link.target.host + ":" +
                   std::to_string(input.link.target.port);
    clearSystemError();
    const LockOutcome locked = tryLockFile(statePath.c_str(), &state.lock);
    if (locked != kLockHeld) {
        result.errors.push_back(locked == kLockBusy ? "another run ships these logs now (" + statePath + " is locked)"
                                                    : "cannot open " + statePath + ": " + errorText(lastSystemError()));
        return result;
    }
    std::string answer, error;
    if (!runClickHouse(input.link, logTableDefinition(input.link), "", &answer, &error)) {
        result.errors.push_back(error);
        unlockFile(state.lock);
        return result;
    }
    readState(&state);
    OwnFiles own;
    findOwnFiles(input.settingsPath, input.programPath, &own);
    LogLineReader* reader = new LogLineReader;
    LogFileSet files{input.logMask};
    char path[kShipPathLimit + 1];
    bool ok = true;
    while (ok && nextLogFile(&files, path, kShipPathLimit) > 0) {
        int code = 0;
        const FileHandle file = openLogFileUnlessOwn(reader, path, own, &code);
        if (file == kInvalidFile) {
            // The program's own files (the state file among them) are no logs.
            if (code == kOwnFileError) continue;
            ++result.files;
            result.errors.push_back(std::string("cannot read ") + path + ": " + errorText(code));
            continue;
        }
        ++result.files;
        ok = shipFile(input, &state, reader, file, &result);
        if (reader->damage[0]) result.errors.push_back(std::string(path) + ": " + reader->damage);
        closeLogFile(reader, file);
    }
    closeLogFiles(&files);
    if (files.folderError != 0)
        result.errors.push_back(std::string("cannot list ") + path + ": " + errorText(files.folderError));
    delete reader;
    unlockFile(state.lock);
    result.shipped = ok;
    return result;
}
