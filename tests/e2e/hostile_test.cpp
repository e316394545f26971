// Inputs a public server sees, through the real program, one table row each:
// a broken request, a broken settings file, a broken log, a log that cannot be
// opened, a settings file that cannot be saved, text that tries to plant a
// script. Every row states its answer (a
// complete page with the pieces it must hold, or "Access forbidden"), exit
// status 0, and which files of the site may change; every other file, the
// settings file included, must be byte for byte and mode for mode as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../gzip_bytes.h"
#include "cgi_harness.h"
#include "page_expect.h"

namespace {

constexpr uid_t kNobody = 65534;  // who runs the rows that need file permissions to hold

// One log line with the default columns: date 0, time 1, client 2, URL 6,
// status 8, bytes 9, referer 15.
std::string hit(const std::string& date, const std::string& url = "/index.htm", const std::string& referer = "-") {
    return date + " 10:00:00 10.0.0.1 - - - " + url + " - 200 100 - - - - - " + referer + "\n";
}


// A row of the daily summary: date, count, a bar of full length.
std::string dateRow(const std::string& date, int count) { return tableRow(20, date, std::to_string(count), std::string(100, '|')); }

// A row of a top table: count, percent of the largest, link.
std::string countRow(int count, int percent, const std::string& target) {
    return tableRow(5, std::to_string(count), std::to_string(percent), "<A HREF=\"" + target + "\">" + target + "</A>");
}

std::string topTitle(const std::string& shown, const std::string& noun) {
    return "<P><BR></P><P><CENTER><H3>Top " + shown + " " + noun + "</H3></CENTER></P>";
}

std::string siteLine(int files) { return "<B>" + std::to_string(files) + " log file(s) use</B>"; }

std::string selected(const std::string& value, const std::string& label) { return option(true, value, label); }

// The open error of a log in the logs folder ("@" stands for the site's folder).
std::string openError(const std::string& name, const std::string& systemText) {
    return "<H3><P>Cann't open file [@/logs/" + name + "] for reading</P><P>" + systemText + "\r\n</P></H3>";
}

// The line of a log folder that cannot be listed ("@" stands for the site's folder).
std::string folderError(const std::string& folder, const std::string& systemText) {
    return "<H3><P>Cannot read the log folder [@/" + folder + "]: " + systemText + "</P></H3>";
}

// The line of a compressed log in the logs folder whose data ends early.
std::string damageLine(const std::string& name, const std::string& reason) {
    return "<H3><P>Damaged compressed file [@/logs/" + name + "]: " + reason + "</P></H3>";
}

std::string repeatText(const std::string& text, int times) {
    std::string out;
    for (int n = 0; n < times; ++n) out += text;
    return out;
}

// A stored gzip member of `text` whose block lengths no longer agree.
std::string damagedMember(const std::string& text) {
    std::string member = gzipMember(text, 0);
    member[11] = static_cast<char>(member[11] ^ 0xff);
    return member;
}

const std::string kBaseSettings = "[LOG]\nFile=@/logs/*.log\n[Settings]\nIgnoreUrl=/admin\n";
const std::string kAdminSettings = kBaseSettings + "TopN=7\n[Authentificate]\nAdminLogin=admin\nAdminPassword=secret\n";
const std::string kAdminSave = "Login=admin&Password=secret&Action=Setup&stp_13=5";
const std::string kTwoDays = hit("2000-01-05") + hit("2000-01-06", "/b.htm");
const std::string kSetupForm = "<input type=\"hidden\" name=\"Action\" value=\"Setup\">";
const char kNoSettings[] = "(no settings file)";
const std::string kNotSaved = "<H3><P>Settings NOT saved: ";

// What a row puts into the site's folder beside the logs.
enum class Special {
    kNone,
    kLogDirectory,       // logs/c.log is a folder
    kDanglingLink,       // logs/d.log points at nothing
    kSocketLog,          // logs/e.log is a socket, which no one can open
    kFifoLog,            // logs/f.log is a FIFO whose writer never writes: a read would wait for ever
    kDeviceLinks,        // logs/z.log leads to /dev/zero, logs/u.log to /dev/urandom: reads that never end
    kUnreadableLog,      // logs/b.log has no read permission
    kUnreadableFolder,   // logs/locked, an empty folder, has no permission at all
    kFolderIsFile,       // logs/a&b.log, a file, stands where the mask has a folder
    kReadOnlySettings,   // stats.cfg has no write permission
    kReadOnlyFolder,     // the site's folder takes no new files
    kLockHeld,           // another save holds stats.cfg.lock for longer than a save waits
    kKeyFile,            // stats.cfg.key holds kKeyBytes
    kTempSettings,       // stats.cfg.tmpq1 holds a copy of the settings, as a save leaves one meanwhile
    kSettingsLinks,      // logs/link.log is a symbolic link to ../stats.cfg, logs/hard.log a hard link to it
    kProgramLink,        // stats.cgi, the program's path, is a symbolic link to the built program
    kMarkupLogName,      // logs/ holds a folder named with markup that matches the mask
};

// The session key a kKeyFile row holds: 32 bytes, as the program keeps it.
const std::string kKeyBytes = "KEY-0123456789abcdefghijklmnopq.";
// A log name that would send the viewer elsewhere, were it markup.
const std::string kMarkupName = "<meta http-equiv=\"refresh\" content=\"0;url=http:x\">.log";

enum class Answer { kPage, kForbidden };

struct HostileRow {
    const char* name;
    std::string settings;                   // stats.cfg, "@" for the folder; kNoSettings: none
    std::map<std::string, std::string> logs;  // files of logs/
    Special special;
    std::map<std::string, std::string> environment;  // CONTENT_LENGTH, QUERY_STRING
    std::string body;
    Answer answer;
    std::vector<std::string> expect;  // pieces the page holds ("@" for the folder)
    std::vector<std::string> reject;  // pieces it must not hold
    std::vector<std::string> changes;  // files that may change, relative to the folder
};

std::string withFolder(std::string text, const std::string& folder) {
    for (std::size_t at = 0; (at = text.find('@', at)) != std::string::npos; at += folder.size()) text.replace(at, 1, folder);
    return text;
}

// Every entry under the folder: its kind, mode and contents (or link target).
std::map<std::string, std::string> snapshot(const std::string& folder) {
    static std::map<std::string, std::string>* entries;
    static std::size_t prefix;
    std::map<std::string, std::string> found;
    entries = &found;
    prefix = folder.size();
    nftw(
        folder.c_str(),
        [](const char* path, const struct stat* status, int, struct FTW*) {
            std::string state = std::to_string(status->st_mode);
            // Appended piece by piece: a literal + std::string sets off GCC 12's false -Wrestrict.
            if (S_ISREG(status->st_mode)) {
                state += ':';
                state += readTextFile(path);
            }
            if (S_ISLNK(status->st_mode)) {
                char target[4096];
                const ssize_t length = readlink(path, target, sizeof target);
                state += ':';
                state.append(target, length > 0 ? static_cast<std::size_t>(length) : 0);
            }
            (*entries)[std::string(path).substr(prefix)] = state;
            return 0;
        },
        16, FTW_PHYS);
    return found;
}

// Runs the program as an unprivileged user, so that file permissions hold
// also when the tests run as root.
CgiResult runUnprivileged(const std::string& argv0, const std::map<std::string, std::string>& environment,
                          const std::string& input) {
    if (geteuid() != 0) return runCgi(argv0, environment, input);
    int channel[2];
    if (pipe(channel) != 0) return {"", -1};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
        const CgiResult result = runCgi(argv0, environment, input);
        const std::string message = std::to_string(result.exitStatus) + "\n" + result.output;
        for (std::size_t sent = 0; sent < message.size();) {
            const ssize_t wrote = write(channel[1], message.data() + sent, message.size() - sent);
            if (wrote <= 0) _exit(1);
            sent += static_cast<std::size_t>(wrote);
        }
        _exit(0);
    }
    close(channel[1]);
    std::string message;
    char buffer[65536];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const std::size_t line = message.find('\n');
    if (line == std::string::npos) return {"", -1};
    return {message.substr(line + 1), std::stoi(message.substr(0, line))};
}

// Holds an exclusive flock on the file, as a save in another process would;
// released by closing the returned descriptor.
int holdLock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The binary body: every byte value, with the Action among them before the first zero byte.
std::string binaryBody() {
    std::string body;
    for (int c = 1; c < 256; ++c) body += static_cast<char>(c);
    body += "&Action=Unique&";
    for (int c = 0; c < 256; ++c) body += static_cast<char>(c);
    return body + std::string(1024 - body.size(), '\xff');
}

// The writer end of a kFifoLog row's FIFO, held open while the row runs.
int fifoWriter = -1;

// Sets up the row's site in `folder`; true when the row needs to run
// unprivileged, with the folder open to that user.
bool prepareSite(const HostileRow& row, const std::string& folder) {
    ::mkdir((folder + "/logs").c_str(), 0755);
    if (row.settings != kNoSettings) writeTextFile(folder + "/stats.cfg", withFolder(row.settings, folder));
    for (const auto& [name, text] : row.logs) writeTextFile(folder + "/logs/" + name, text);
    switch (row.special) {
        case Special::kNone: return false;
        case Special::kLogDirectory: ::mkdir((folder + "/logs/c.log").c_str(), 0755); return false;
        case Special::kDanglingLink: ::symlink("missing.log", (folder + "/logs/d.log").c_str()); return false;
        case Special::kSocketLog: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s/logs/e.log", folder.c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
            return false;
        }
        case Special::kFifoLog:
            EXPECT_EQ(::mkfifo((folder + "/logs/f.log").c_str(), 0644), 0);
            fifoWriter = ::open((folder + "/logs/f.log").c_str(), O_RDWR | O_NONBLOCK);
            EXPECT_GE(fifoWriter, 0);
            return false;
        case Special::kDeviceLinks:
            ::symlink("/dev/zero", (folder + "/logs/z.log").c_str());
            ::symlink("/dev/urandom", (folder + "/logs/u.log").c_str());
            return false;
        case Special::kUnreadableLog:
            ::chmod((folder + "/logs/b.log").c_str(), 0);
            ::chmod(folder.c_str(), 0755);
            return true;
        case Special::kUnreadableFolder:
            ::mkdir((folder + "/logs/locked").c_str(), 0);
            ::chmod(folder.c_str(), 0755);
            return true;
        case Special::kFolderIsFile: writeTextFile(folder + "/logs/a&b.log", kTwoDays); return false;
        case Special::kReadOnlySettings:
            ::chmod((folder + "/stats.cfg").c_str(), 0444);
            ::chmod(folder.c_str(), 0777);  // the folder would let a replacement in
            return true;
        case Special::kReadOnlyFolder:
            ::chmod((folder + "/stats.cfg").c_str(), 0666);  // the file itself could be written
            ::chmod(folder.c_str(), 0555);
            return true;
        case Special::kLockHeld: writeTextFile(folder + "/stats.cfg.lock", ""); return false;
        case Special::kKeyFile: writeTextFile(folder + "/stats.cfg.key", kKeyBytes); return false;
        case Special::kTempSettings:
            writeTextFile(folder + "/stats.cfg.tmpq1", readTextFile(folder + "/stats.cfg"));
            return false;
        case Special::kSettingsLinks:
            EXPECT_EQ(::symlink("../stats.cfg", (folder + "/logs/link.log").c_str()), 0);
            EXPECT_EQ(::link((folder + "/stats.cfg").c_str(), (folder + "/logs/hard.log").c_str()), 0);
            return false;
        case Special::kProgramLink: EXPECT_EQ(::symlink(QUORVANE_CGI, (folder + "/stats.cgi").c_str()), 0); return false;
        case Special::kMarkupLogName: ::mkdir((folder + "/logs/" + kMarkupName).c_str(), 0755); return false;
    }
    return false;
}

const HostileRow kRequestRows[] = {
    {"CONTENT_LENGTH huge", kBaseSettings, {{"a.log", kTwoDays}}, Special::kNone,
     {{"CONTENT_LENGTH", "99999999999999999999999999"}}, "Action=TopN", Answer::kPage,
     {selected("TopN", "Top files/referers"), topTitle("20", "files"), countRow(1, 100, "/b.htm")}, {}, {}},
    {"CONTENT_LENGTH negative: the body is not read", kBaseSettings, {{"a.log", kTwoDays}}, Special::kNone,
     {{"CONTENT_LENGTH", "-12"}, {"QUERY_STRING", "Action=Hourly"}}, "Action=TopN", Answer::kPage,
     {selected("Hourly", "Hourly requests")}, {topTitle("20", "files")}, {}},
    {"CONTENT_LENGTH not a number", kBaseSettings, {{"a.log", kTwoDays}}, Special::kNone,
     {{"CONTENT_LENGTH", "abc"}, {"QUERY_STRING", "Action=Hourly"}}, "Action=TopN", Answer::kPage,
     {selected("Hourly", "Hourly requests")}, {topTitle("20", "files")}, {}},
    {"CONTENT_LENGTH larger than the body", kBaseSettings, {{"a.log", kTwoDays}}, Special::kNone,
     {{"CONTENT_LENGTH", "100000"}, {"QUERY_STRING", "Action=Hourly"}}, "Action=SCode", Answer::kPage,
     {selected("SCode", "Status code report")}, {}, {}},
    {"a body of binary bytes", kBaseSettings, {{"a.log", kTwoDays}}, Special::kNone,
     {{"CONTENT_LENGTH", "1024"}, {"QUERY_STRING", "Action=Hourly"}}, binaryBody(), Answer::kPage,
     {selected("Unique", "Unique visitors")}, {}, {}},
    {"an escape of two non-digits ends the value", kBaseSettings, {{"a.log", kTwoDays}}, Special::kNone,
     {{"QUERY_STRING", "Action=%zzTopN"}}, "", Answer::kPage,
     {selected("Brief", "Brief report"), siteLine(1), dateRow("2000-01-05", 1)}, {}, {}},
    {"an escape cut by the end of the text", kBaseSettings, {{"a.log", kTwoDays}}, Special::kNone,
     {{"QUERY_STRING", "Action=TopN%4"}}, "", Answer::kPage, {siteLine(1)}, {"<option selected"}, {}},
    {"a lone % at the end", kBaseSettings, {{"a.log", kTwoDays}}, Special::kNone,
     {{"QUERY_STRING", "Action=Hourly%"}}, "", Answer::kPage, {selected("Hourly", "Hourly requests")}, {}, {}},
    {"a 100 KB query string", kBaseSettings, {{"a.log", kTwoDays}}, Special::kNone,
     {{"QUERY_STRING", "Action=Hourly&pad=" + std::string(100 * 1024, 'x')}}, "", Answer::kPage,
     {selected("Hourly", "Hourly requests")}, {}, {}},
    {"a 100 KB query string with the Action past the limit", kBaseSettings, {{"a.log", kTwoDays}}, Special::kNone,
     {{"QUERY_STRING", "pad=" + std::string(100 * 1024, '%') + "&Action=Hourly"}}, "", Answer::kPage,
     {selected("Brief", "Brief report"), siteLine(1)}, {}, {}},
    {"an Action of 200 characters", kBaseSettings, {{"a.log", kTwoDays}}, Special::kNone,
     {{"QUERY_STRING", "Action=Hourly" + std::string(200, 'x')}}, "", Answer::kPage, {siteLine(1)},
     {"<option selected"}, {}},
    {"a referers Action of 200 characters names no class", kBaseSettings + "[FileType]\nImages=.gif\n",
     {{"a.log", kTwoDays}}, Special::kNone, {{"QUERY_STRING", "Action=RFR_1_" + std::string(200, 'T')}}, "",
     Answer::kPage, {kMenuClosing}, {"<option selected", "<table border=\"1\""}, {}},
    {"a Delete_1 of 200 characters for a guest", kBaseSettings, {{"a.log", kTwoDays}}, Special::kNone,
     {{"QUERY_STRING", "Action=Delete_1" + std::string(200, 'x')}}, "", Answer::kForbidden, {}, {}, {}},
};

const HostileRow kSettingsRows[] = {
    {"settings with a byte-order mark", "\xEF\xBB\xBF[HTML]\nPageTitle=Marked\n" + kBaseSettings,
     {{"a.log", kTwoDays}}, Special::kNone, {}, "", Answer::kPage, {"<title>Marked</title>", siteLine(1)}, {}, {}},
    {"settings with CR-only line ends are one line", "[HTML]\rPageTitle=Lost\r[LOG]\rFile=@/logs/*.log\r",
     {{"a.log", kTwoDays}}, Special::kNone, {}, "", Answer::kPage, {"<title>Quorvane</title>", siteLine(0)},
     {"Lost", "2000-01-05"}, {}},
    {"duplicate sections: the first key counts, later keys still count",
     "[HTML]\nPageTitle=First\n" + kBaseSettings + "[HTML]\nPageTitle=Second\ncText=red\n", {{"a.log", kTwoDays}},
     Special::kNone, {}, "", Answer::kPage, {"<title>First</title>", "text=\"red\""}, {"Second"}, {}},
    {"cSeparator=0 and TopN of -2^31", kBaseSettings + "TopN=-2147483648\n[LOG]\ncSeparator=0\n",
     {{"a.log", kTwoDays}}, Special::kNone, {{"QUERY_STRING", "Action=TopN"}}, "", Answer::kPage,
     {topTitle("2147483648", "files"), topTitle("2147483648", "referers")}, {"/b.htm"}, {}},
    {"a date column of 2^31 names no column", kBaseSettings + "[LOG]\nnDate=2147483648\n", {{"a.log", kTwoDays}},
     Special::kNone, {}, "", Answer::kPage, {siteLine(0)}, {"2000-01-05"}, {}},
    {"a URL column of 2^31 - 1 finds no field", kBaseSettings + "[LOG]\nnUrl=2147483647\n", {{"a.log", kTwoDays}},
     Special::kNone, {{"QUERY_STRING", "Action=TopN"}}, "", Answer::kPage,
     {topTitle("20", "files"), countRow(2, 100, "-")}, {"/b.htm"}, {}},
    {"missing sections: every default", "[Elsewhere]\nx=1\n", {{"a.log", kTwoDays}}, Special::kNone, {}, "",
     Answer::kPage, {"<title>Quorvane</title>", siteLine(0)}, {}, {}},
};

const HostileRow kLogRows[] = {
    {"a log with a 1 MB line", kBaseSettings,
     {{"a.log", hit("2000-01-05") + hit("2000-01-07", "/a.htm", "http://x/" + std::string(1 << 20, 'r')) +
                    std::string(1 << 20, '2') + "\n" + hit("2000-01-06")}},
     Special::kNone, {}, "", Answer::kPage,
     {dateRow("2000-01-05", 1) + dateRow("2000-01-06", 1) + dateRow("2000-01-07", 1) + "</TABLE>"}, {}, {}},
    {"a log with NUL runs", kBaseSettings,
     {{"a.log", hit("2000-01-05") + std::string(5000, '\0') + hit("2000-01-06") + "2000-01-0" +
                    std::string(2, '\0') + "7" + hit("")}},
     Special::kNone, {}, "", Answer::kPage,
     {dateRow("2000-01-05", 1) + dateRow("2000-01-06", 1) + dateRow("2000-01-07", 1)}, {}, {}},
    {"a log with CR-only line ends has no complete line", kBaseSettings,
     {{"a.log", "2000-01-05 10:00:00 1.2.3.4 - - - /a.htm - 200 1\r2000-01-06 10:00:00 1.2.3.4 - - - /b.htm - 200 1\r"}},
     Special::kNone, {}, "", Answer::kPage, {siteLine(1)}, {"2000-01-05"}, {}},
    {"a log with non-ASCII bytes", kBaseSettings,
     {{"a.log", hit("2000-01-05", "/\xcf\xf0\xe8\xe2\xe5\xf2.htm") + hit("2000-01-05", "/\xcf\xf0\xe8\xe2\xe5\xf2.htm") +
                    hit("2000-01-06", "/\xff\xfe<\x80>.htm")}},
     Special::kNone, {{"QUERY_STRING", "Action=TopN"}}, "", Answer::kPage,
     {countRow(2, 100, "/\xcf\xf0\xe8\xe2\xe5\xf2.htm") + countRow(1, 50, "/\xff\xfe&lt;\x80&gt;.htm")}, {}, {}},
    {"a log of separator-only lines", kBaseSettings + "[LOG]\ncSeparator=44\n",
     {{"a.log", ",,,,,,,,,,,,,,,,\n , , , , , , , , , , , \n" + std::string(3000, ',') + "\n"}}, Special::kNone,
     {{"QUERY_STRING", "Action=SCode"}}, "", Answer::kPage, {"<H3>Status code report</H3>"}, {"<td width=\"35%\" align"},
     {}},
    {"a compressed log cut off inside its second line", kBaseSettings,
     {{"a.log", kTwoDays},
      {"b.log", gzipMember(hit("2000-01-07") + hit("2000-01-08"), 0).substr(0, kStoredDataAt + hit("2000-01-07").size() + 5)}},
     Special::kNone, {}, "", Answer::kPage,
     {damageLine("b.log", "the file ends before its compressed data does"), siteLine(2),
      dateRow("2000-01-06", 1) + dateRow("2000-01-07", 1) + "</TABLE>"},
     {"2000-01-08"}, {}},
    {"a compressed log whose second member is damaged", kBaseSettings,
     {{"a.log", kTwoDays}, {"c.log", gzipMember(hit("2000-01-07")) + damagedMember(hit("2000-01-08"))}},
     Special::kNone, {}, "", Answer::kPage,
     {damageLine("c.log", "invalid stored block lengths"), siteLine(2),
      dateRow("2000-01-06", 1) + dateRow("2000-01-07", 1) + "</TABLE>"},
     {"2000-01-08"}, {}},
    {"a compressed log whose data inflates past 500 times its size", kBaseSettings,
     {{"a.log", kTwoDays}, {"c.log", gzipMember(hit("2000-01-07") + std::string(8 << 20, '\0') + hit("2000-01-08"))}},
     Special::kNone, {}, "", Answer::kPage,
     {damageLine("c.log", "its data inflates to more than 500 times the file's size"), siteLine(2),
      dateRow("2000-01-06", 1) + dateRow("2000-01-07", 1) + "</TABLE>"},
     {"2000-01-08"}, {}},
    {"a compressed log of one line 50,000 times, shrunk about 290 times, counts whole", kBaseSettings,
     {{"c.log", gzipMember(repeatText(hit("2000-01-07"), 50000))}}, Special::kNone, {}, "", Answer::kPage,
     {siteLine(1), dateRow("2000-01-07", 50000) + "</TABLE>"}, {"Damaged"}, {}},
    {"a log that cannot be read", kBaseSettings, {{"a.log", kTwoDays}, {"b.log", hit("2000-01-09")}},
     Special::kUnreadableLog, {}, "", Answer::kPage,
     {openError("b.log", "Permission denied"), siteLine(2), dateRow("2000-01-05", 1)}, {"2000-01-09"}, {}},
    // A folder the logs cannot be had from is no quiet site; one that holds no log is.
    {"a log folder that cannot be listed", "[LOG]\nFile=@/logs/locked/*.log\n", {{"a.log", kTwoDays}},
     Special::kUnreadableFolder, {}, "", Answer::kPage,
     {folderError("logs/locked", "Permission denied") + "<PRE>", siteLine(0)}, {"2000-01-05"}, {}},
    {"a log folder that is a file", "[LOG]\nFile=@/logs/a&b.log/*.log\n", {}, Special::kFolderIsFile, {}, "",
     Answer::kPage, {folderError("logs/a&amp;b.log", "Not a directory") + "<PRE>", siteLine(0)}, {"2000-01-05"}, {}},
    {"a log folder that holds no log", "[LOG]\nFile=@/logs/*.txt\n",
     {{"a.log", kTwoDays}}, Special::kNone, {{"QUERY_STRING", "Action=TopN"}}, "", Answer::kPage,
     {topTitle("20", "files")}, {"Cannot read", "<H3><P>"}, {}},
    {"a log folder that is not there", "[LOG]\nFile=@/none/*.log\n", {}, Special::kNone, {}, "", Answer::kPage,
     {siteLine(0)}, {"Cannot read", "<H3><P>"}, {}},
    {"a log that is a folder", kBaseSettings, {{"a.log", kTwoDays}}, Special::kLogDirectory, {}, "", Answer::kPage,
     {openError("c.log", "Is a directory"), siteLine(2), dateRow("2000-01-06", 1)}, {}, {}},
    {"a log that is a dangling symbolic link", kBaseSettings, {{"a.log", kTwoDays}}, Special::kDanglingLink, {}, "",
     Answer::kPage, {openError("d.log", "No such file or directory"), siteLine(2), dateRow("2000-01-06", 1)}, {}, {}},
    {"a log that is a socket", kBaseSettings, {{"a.log", kTwoDays}}, Special::kSocketLog, {}, "", Answer::kPage,
     {openError("e.log", "Not a regular file"), siteLine(2), dateRow("2000-01-06", 1)}, {}, {}},
    {"a log that is a FIFO", kBaseSettings, {{"a.log", kTwoDays}}, Special::kFifoLog, {}, "", Answer::kPage,
     {openError("f.log", "Not a regular file"), siteLine(2), dateRow("2000-01-05", 1) + dateRow("2000-01-06", 1)},
     {}, {}},
    {"logs that lead to endless devices", kBaseSettings, {{"a.log", kTwoDays}}, Special::kDeviceLinks, {}, "",
     Answer::kPage,
     {openError("u.log", "Not a regular file") + openError("z.log", "Not a regular file"), siteLine(3),
      dateRow("2000-01-05", 1) + dateRow("2000-01-06", 1) + "</TABLE>"},
     {}, {}},
};

// The box that stands in for a top include file that cannot be copied.
std::string headerBox(const std::string& reason) {
    return "<P><BR></P><center><table border=\"1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"1\" "
           "bgcolor=\"white\"><tr><td align=\"center\"><FONT color=\"blue\"><B>Header file not found</B></FONT>"
           "<BR>\r\n<FONT color=\"red\">" + reason + "\r\n</FONT></td></tr></table></center><P><BR></P>\r\n";
}

const HostileRow kIncludeRows[] = {
    {"an include file that is a FIFO", kBaseSettings + "[HTML]\nincTop=@/logs/f.log\n", {{"a.log", kTwoDays}},
     Special::kFifoLog, {}, "", Answer::kPage, {headerBox("Not a regular file") + expectedFormOpening("/cgi-bin/stats.cgi")},
     {}, {}},
    {"an include file that leads to /dev/zero", kBaseSettings + "[HTML]\nincTop=@/logs/z.log\n",
     {{"a.log", kTwoDays}}, Special::kDeviceLinks, {}, "", Answer::kPage,
     {headerBox("Not a regular file") + expectedFormOpening("/cgi-bin/stats.cgi")}, {}, {}},
};

// The box that stands in for a top include file that is one of the program's own.
std::string ownHeaderBox() {
    return "<P><BR></P><center><table border=\"1\" width=\"100%\" cellspacing=\"0\" cellpadding=\"1\" "
           "bgcolor=\"white\"><tr><td align=\"center\"><FONT color=\"blue\"><B>Header file not shown</B></FONT>"
           "<BR>\r\n<FONT color=\"red\">This is a file of the report program\r\n</FONT></td></tr></table></center>"
           "<P><BR></P>\r\n" + expectedFormOpening("/cgi-bin/stats.cgi");
}

// The open error of a file of the site's folder that is one of the program's own.
std::string ownFileError(const std::string& path) {
    return "<H3><P>Cann't open file [@" + path + "] for reading</P><P>This is a file of the report program\r\n</P></H3>";
}

// A settings file with secrets that a page must never show; guests get
// tokens, signed with the key file that their first page makes.
const std::string kSecretSettings =
    kBaseSettings + "[Authentificate]\nAdminLogin=admin\nAdminPassword=hunter2\n";

// No page copies the settings file, its companions or the program: not as an
// include file, however its path is spelt, and not as a log.
const HostileRow kOwnFileRows[] = {
    {"an include file that is the settings file", kSecretSettings + "[HTML]\nincTop=@/stats.cfg\n",
     {{"a.log", kTwoDays}}, Special::kNone, {}, "", Answer::kPage, {ownHeaderBox()}, {"hunter2", "[HTML]"}, {"/stats.cfg.key"}},
    {"an include file that is the key file", kSecretSettings + "[HTML]\nincTop=@/stats.cfg.key\n",
     {{"a.log", kTwoDays}}, Special::kKeyFile, {}, "", Answer::kPage, {ownHeaderBox()}, {kKeyBytes}, {}},
    {"an include file that is a symbolic link to the settings file", kSecretSettings + "[HTML]\nincTop=@/logs/link.log\n",
     {{"a.log", kTwoDays}}, Special::kSettingsLinks, {}, "", Answer::kPage, {ownHeaderBox()}, {"hunter2"}, {"/stats.cfg.key"}},
    {"an include file that is a hard link to the settings file", kSecretSettings + "[HTML]\nincTop=@/logs/hard.log\n",
     {{"a.log", kTwoDays}}, Special::kSettingsLinks, {}, "", Answer::kPage, {ownHeaderBox()}, {"hunter2"}, {"/stats.cfg.key"}},
    {"an include file that reaches the settings file through ..",
     kSecretSettings + "[HTML]\nincTop=@/logs/../stats.cfg\n", {{"a.log", kTwoDays}}, Special::kNone, {}, "",
     Answer::kPage, {ownHeaderBox()}, {"hunter2"}, {"/stats.cfg.key"}},
    {"an include file that is a temporary file named after the settings",
     kSecretSettings + "[HTML]\nincTop=@/stats.cfg.tmpq1\n", {{"a.log", kTwoDays}}, Special::kTempSettings, {}, "",
     Answer::kPage, {ownHeaderBox()}, {"hunter2"}, {"/stats.cfg.key"}},
    {"an include file that is the program by its path", kSecretSettings + "[HTML]\nincTop=@/stats.cgi\n",
     {{"a.log", kTwoDays}}, Special::kProgramLink, {}, "", Answer::kPage, {ownHeaderBox()}, {"\x7f" "ELF"}, {"/stats.cfg.key"}},
    {"an include file that is the running program", kSecretSettings + "[HTML]\nincTop=" QUORVANE_CGI "\n",
     {{"a.log", kTwoDays}}, Special::kProgramLink, {}, "", Answer::kPage, {ownHeaderBox()}, {"\x7f" "ELF"}, {"/stats.cfg.key"}},
    // Split at '=', the settings lines would give their values as URLs.
    {"a log mask over the settings folder reads none of its own files",
     "[LOG]\nFile=@/stats.cfg*\ncSeparator=61\nnUrl=1\n[Authentificate]\nAdminLogin=admin\nAdminPassword=hunter2\n", {},
     Special::kKeyFile,
     {{"QUERY_STRING", "Action=TopN"}}, "", Answer::kPage,
     {ownFileError("/stats.cfg") + ownFileError("/stats.cfg.key") + topTitle("20", "files")}, {"hunter2", kKeyBytes},
     {}},
    {"logs that are links to the settings file are not read",
     "[LOG]\nFile=@/logs/*.log\ncSeparator=61\nnUrl=1\n[Settings]\nIgnoreUrl=/admin\n[Authentificate]\nAdminLogin=admin\nAdminPassword=hunter2\n",
     {{"a.log", "x=/a.htm\n"}}, Special::kSettingsLinks,
     {{"QUERY_STRING", "Action=TopN"}}, "", Answer::kPage,
     {ownFileError("/logs/hard.log") + ownFileError("/logs/link.log") + topTitle("20", "files"),
      countRow(1, 100, "/a.htm")},
     {"hunter2"}, {"/stats.cfg.key"}},
    {"the Preferences sample line is not taken from the settings file",
     "[LOG]\nFile=@/stats.cfg\n[Settings]\nTopN=7\n[Authentificate]\nAdminLogin=admin\nAdminPassword=secret\n",
     {}, Special::kNone, {{"QUERY_STRING", kAdminSave}}, "", Answer::kPage,
     {ownFileError("/stats.cfg"), kSetupForm}, {"AdminLogin"}, {"/stats.cfg", "/stats.cfg.lock", "/stats.cfg.key"}},
    {"a log named with markup is named as text", kBaseSettings, {{"a.log", kTwoDays}}, Special::kMarkupLogName, {}, "",
     Answer::kPage,
     {openError("&lt;meta http-equiv=&quot;refresh&quot; content=&quot;0;url=http:x&quot;&gt;.log", "Is a directory"),
      dateRow("2000-01-05", 1)},
     {"<meta"}, {}},
};

const HostileRow kSaveRows[] = {
    {"a save: the control row, where the settings file changes", kAdminSettings, {{"a.log", kTwoDays}},
     Special::kNone, {{"QUERY_STRING", kAdminSave}}, "", Answer::kPage,
     {kSetupForm, "name=\"stp_13\" size=\"50\" value=\"5\""}, {kNotSaved}, {"/stats.cfg", "/stats.cfg.lock", "/stats.cfg.key"}},
    {"a save without a settings file: no admin, no file", kNoSettings, {{"a.log", kTwoDays}}, Special::kNone,
     {{"QUERY_STRING", kAdminSave}}, "", Answer::kPage, {selected("Setup", "Preferences"), kLoginBlock}, {kSetupForm},
     {}},
    {"a save into a read-only settings file", kAdminSettings, {{"a.log", kTwoDays}}, Special::kReadOnlySettings,
     {{"QUERY_STRING", kAdminSave}}, "", Answer::kPage,
     {kNotSaved + "Permission denied</P></H3>\r\n<form method=", kSetupForm,
      "name=\"stp_13\" size=\"50\" value=\"7\""},
     {}, {"/stats.cfg.lock", "/stats.cfg.key"}},
    {"a save into a folder that takes no new file", kAdminSettings, {{"a.log", kTwoDays}}, Special::kReadOnlyFolder,
     {{"QUERY_STRING", kAdminSave}}, "", Answer::kPage,
     {kNotSaved + "Permission denied</P></H3>\r\n<form method=", kSetupForm,
      "name=\"stp_13\" size=\"50\" value=\"7\""},
     {}, {}},
    {"a save while another save holds the lock", kAdminSettings, {{"a.log", kTwoDays}}, Special::kLockHeld,
     {{"QUERY_STRING", kAdminSave}}, "", Answer::kPage,
     {kNotSaved + "the settings file is busy</P></H3>\r\n<form method=", kSetupForm,
      "name=\"stp_13\" size=\"50\" value=\"7\""},
     {}, {"/stats.cfg.key"}},
};

// Log lines, a request and a settings file that try to put a script into the
// pages or a line into the head.
const HostileRow kScriptRows[] = {
    {"script and data URLs in the logs are text", kBaseSettings,
     {{"a.log", hit("2000-01-05", "/a.htm", "JaVaScRiPt:alert(1)") +
                    hit("2000-01-05", "data:text/html,<b>", "http://ok.example/")}},
     Special::kNone, {{"QUERY_STRING", "Action=TopN"}}, "", Answer::kPage,
     {countRow(1, 100, "/a.htm"), tableRow(5, "1", "100", "data:text/html,&lt;b&gt;"),
      tableRow(5, "1", "100", "JaVaScRiPt:alert(1)"), countRow(1, 100, "http://ok.example/")},
     {"HREF=\"JaVaScRiPt", "HREF=\"data"}, {}},
    {"a SCRIPT_NAME that would close the form's attribute", kBaseSettings, {{"a.log", kTwoDays}}, Special::kNone,
     {{"SCRIPT_NAME", "/cgi-bin/x\"><script>alert(1)</script>"}}, "", Answer::kPage,
     {expectedFormOpening("/cgi-bin/x&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;")}, {"<script>"}, {}},
    {"table colours that would leave their attribute take their defaults",
     kBaseSettings + "[HTML]\ncTblBorder=\"><script>x\ncTblHeader=x\" onmouseover=y\n", {{"a.log", kTwoDays}},
     Special::kNone, {}, "", Answer::kPage, {"bordercolor=\"#7F7F00\">", "<td width=\"20%\" bgcolor=\"#BFBF7F\""},
     {"<script>", "onmouseover"}, {}},
    {"a status description with markup is text", kBaseSettings + "[StatusCode]\n200=<b onclick=x>OK</b>\n",
     {{"a.log", kTwoDays}}, Special::kNone, {{"QUERY_STRING", "Action=SCode"}}, "", Answer::kPage,
     {"<B>200</B> [&lt;b onclick=x&gt;OK&lt;/b&gt;]"}, {"<b onclick"}, {}},
    {"ScriptSources with a CR that would add a header: no script", kBaseSettings +
     "[HTML]\nScriptSources='self'\rSet-Cookie: admin=1\n", {{"a.log", kTwoDays}}, Special::kNone, {}, "",
     Answer::kPage, {siteLine(1)}, {"Set-Cookie", "'self'"}, {}},
};

// Whether the row needs what only POSIX offers: links, sockets, FIFOs,
// devices, permission bits, or a lock the tests take with flock.
bool needsPosix(Special special) {
    return special != Special::kNone && special != Special::kLogDirectory && special != Special::kKeyFile &&
           special != Special::kTempSettings;
}

// Runs each row in a fresh site folder and checks its answer and the files.
template <std::size_t N>
void runRows(const HostileRow (&rows)[N]) {
    for (const HostileRow& row : rows) {
        SCOPED_TRACE(row.name);
        if (runsOnWindows() && needsPosix(row.special)) continue;
        const std::string folder = makeTempFolder();
        const bool unprivileged = prepareSite(row, folder);
        const std::map<std::string, std::string> before = snapshot(folder);

        std::map<std::string, std::string> environment = row.environment;
        environment.emplace("SCRIPT_NAME", "/cgi-bin/stats.cgi");
        environment.emplace("SERVER_NAME", "www.example.com");
        if (!row.body.empty() && !environment.count("CONTENT_LENGTH"))
            environment["CONTENT_LENGTH"] = std::to_string(row.body.size());
        const std::string program = folder + "/stats.cgi";
        const int heldLock = row.special == Special::kLockHeld ? holdLock(folder + "/stats.cfg.lock") : -1;
        const CgiResult result =
            unprivileged ? runUnprivileged(program, environment, row.body) : runCgi(program, environment, row.body);
        if (heldLock >= 0) ::close(heldLock);

        EXPECT_EQ(result.exitStatus, 0);
        if (row.answer == Answer::kForbidden) {
            EXPECT_EQ(result.output, kAccessForbidden);
        } else {
            const std::string page = maskFooter(result.output);
            const std::string head = expectedHead().substr(0, expectedHead().find("<html>") + 6);
            EXPECT_EQ(page.compare(0, head.size(), head), 0) << page.substr(0, 200);
            EXPECT_TRUE(endsWith(page, expectedFoot("ELAPSED") + kPageClosing) ||
                        endsWith(page, expectedFoot("&nbsp;") + kPageClosing))
                << "not a complete page: " << page.substr(page.size() > 300 ? page.size() - 300 : 0);
            for (const std::string& piece : row.expect)
                EXPECT_NE(page.find(withFolder(piece, folder)), std::string::npos) << "missing: " << piece;
            for (const std::string& piece : row.reject)
                EXPECT_EQ(page.find(withFolder(piece, folder)), std::string::npos) << "present: " << piece;
        }

        if (fifoWriter >= 0) ::close(fifoWriter);
        fifoWriter = -1;
        ::chmod(folder.c_str(), 0700);
        std::map<std::string, std::string> after = snapshot(folder);
        std::map<std::string, std::string> expectedAfter = before;
        for (const std::string& changed : row.changes) {
            EXPECT_NE(after[changed], expectedAfter[changed]) << "unchanged: " << changed;
            expectedAfter[changed] = after[changed];
        }
        after.erase("");  // the folder itself, whose mode was just put back
        expectedAfter.erase("");
        EXPECT_EQ(after, expectedAfter);
        removeTree(folder);
    }
}

TEST(HostileTest, BrokenRequestsGetTheirPage) { runRows(kRequestRows); }

TEST(HostileTest, BrokenSettingsFilesGiveDefaultsAndCompletePages) { runRows(kSettingsRows); }

TEST(HostileTest, BrokenLogsLoseNoGoodLine) { runRows(kLogRows); }

TEST(HostileTest, SavesThatCannotBeMadeChangeNothing) { runRows(kSaveRows); }

TEST(HostileTest, NoTextFromOutsidePlantsAScript) { runRows(kScriptRows); }

TEST(HostileTest, IncludeFilesThatAreNoFilesGiveTheBox) { runRows(kIncludeRows); }

TEST(HostileTest, NoPageShowsTheProgramsOwnFiles) { runRows(kOwnFileRows); }

// A writer appends to the log from the moment the program first reads it
// until the program has answered: the request ends, and counts only what the
// log held when it was opened.
TEST(HostileTest, LogThatGrowsWhileReadIsReadToItsSizeAtOpen) {
    const std::string folder = makeTempFolder();
    ::mkdir((folder + "/logs").c_str(), 0755);
    writeTextFile(folder + "/stats.cfg", withFolder(kBaseSettings, folder));
    const std::string log = folder + "/logs/a.log";
    constexpr int kLinesAtOpen = 100000;  // many blocks, so the program is still reading when the writer starts
    std::string atOpen;
    for (int i = 0; i < kLinesAtOpen; ++i) atOpen += hit("2000-01-05");
    writeTextFile(log, atOpen);

    constexpr std::uint64_t kWriterCap = 256u << 20;  // where the writer gives up on a program that never ends
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, log.c_str(), IN_OPEN | IN_ACCESS), 0);
    std::atomic<bool> answered{false};
    std::uint64_t appended = 0;
    std::thread writer([&] {
        // The program opens the log twice: to see whether it is compressed
        // when it sizes the table, then for the scan. The writer starts at the
        // scan's first read, once the size at open has been taken.
        int opens = 0;
        bool scanReading = false;
        alignas(inotify_event) char events[4096];
        while (!answered && !scanReading) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            const ssize_t got = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->mask & IN_OPEN) ++opens;
                if ((event->mask & IN_ACCESS) && opens >= 2) scanReading = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (answered) return;
        std::string chunk;
        for (int i = 0; i < 1000; ++i) chunk += hit("2000-01-09");
        const int out = ::open(log.c_str(), O_WRONLY | O_APPEND);
        while (!answered && appended < kWriterCap && ::write(out, chunk.data(), chunk.size()) > 0) appended += chunk.size();
        ::close(out);
    });
    const CgiResult result = runCgi(folder + "/stats.cgi", {{"SCRIPT_NAME", "/cgi-bin/stats.cgi"}});
    answered = true;
    writer.join();
    ::close(watch);

    EXPECT_EQ(result.exitStatus, 0);
    // How far the writer got depends on the machine's load; what the page
    // counts does not. A program that read on past the size at open would
    // count the writer's lines (and, with a writer that never stops, never end).
    const std::string page = maskFooter(result.output);
    EXPECT_NE(page.find(dateRow("2000-01-05", kLinesAtOpen) + "</TABLE>"), std::string::npos);
    EXPECT_EQ(page.find("2000-01-09"), std::string::npos);
    EXPECT_TRUE(endsWith(page, expectedFoot("ELAPSED") + kPageClosing));
    removeTree(folder);
    if (appended == 0) GTEST_SKIP() << "the writer never ran while the program read, so nothing grew";
}

}  // namespace
