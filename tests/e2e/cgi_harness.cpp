// Temporary folders, files and runs of the built program for the end-to-end tests.
#include "cgi_harness.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::string makeTempFolder() {
    char pattern[] = "/tmp/quorvane-e2e-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? std::string(made) : std::string();
}

void removeTree(const std::string& path) {
    if (path.empty()) return;
    nftw(
        path.c_str(),
        [](const char* name, const struct stat*, int, struct FTW*) { return ::remove(name); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

void writeTextFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

namespace {

// Variables of the tests' own environment that the runner needs, passed on.
const char* const kRunnerVariables[] = {"WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "LANG"};

// The texts of Windows (as Wine gives them) for the errors that pages show,
// and the POSIX build's for the same error.
const std::pair<std::string, std::string> kWindowsErrorTexts[] = {
    {"File not found.", "No such file or directory"},
    {"Path not found.", "No such file or directory"},
    {"Access denied.", "Permission denied"},
    {"Invalid name.", "No such file or directory"},  // Wine's answer to a search in a missing folder
};

std::string withPosixErrorTexts(std::string output) {
    for (const auto& [windows, posix] : kWindowsErrorTexts)
        for (std::size_t at = output.find(windows); at != std::string::npos; at = output.find(windows, at))
            output.replace(at, windows.size(), posix);
    return output;
}

}  // namespace

bool runsOnWindows() {
    const char* runner = std::getenv("QUORVANE_E2E_RUNNER");
    return runner && *runner;
}

// A run that takes longer has hung (on a FIFO, an endless device, a growing
// log): the alarm kills it, and the run fails with exit status -1 instead of
// holding up the tests.
constexpr unsigned kHungRunSeconds = 120;

namespace {

// Wine under a heavy load now and then fails to start a program at all: exit
// status 1 and not a byte written. The program itself always answers, so such
// a run is tried again, a few times.
constexpr int kWineStartTries = 3;

CgiResult runCgiOnce(const std::string& programPath, const std::string& argv0,
                     const std::map<std::string, std::string>& environment, const std::string& input) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return {"", -1, ""};
    // Standard error goes to a file, so that neither channel can fill up and
    // stall the child while the other is read.
    char errorPath[] = "/tmp/quorvane-e2e-stderr-XXXXXX";
    const int errorFile = mkstemp(errorPath);
    if (errorFile < 0) return {"", -1, ""};
    unlink(errorPath);
    std::vector<std::string> envText;
    bool haveTz = false;
    for (const auto& [name, value] : environment) {
        envText.push_back(name + "=" + value);
        if (name == "TZ") haveTz = true;
    }
    if (!haveTz) envText.push_back("TZ=UTC");
    const bool windows = runsOnWindows();
    std::string runner = windows ? std::getenv("QUORVANE_E2E_RUNNER") : "";
    // The link to the .exe at argv[0] lives as long as runs in its folder do:
    // each run holds a shared lock on the folder, and the last one to end
    // removes the link.
    const std::string exe = windows && std::getenv("QUORVANE_E2E_PROGRAM") ? std::getenv("QUORVANE_E2E_PROGRAM") : "";
    int folderGuard = -1;
    if (windows) {
        for (const char* name : kRunnerVariables)
            if (const char* value = std::getenv(name); value && !environment.count(name))
                envText.push_back(std::string(name) + "=" + value);
        folderGuard = open(argv0.substr(0, argv0.rfind('/') + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderGuard >= 0) flock(folderGuard, LOCK_SH);
        // An existing link, another run's, serves as well.
        if (symlink(exe.c_str(), argv0.c_str()) != 0 && errno != EEXIST) {
            if (folderGuard >= 0) close(folderGuard);
            return {"", -1, ""};
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = argv0;
    char* argv[] = {program.data(), nullptr};
    char* runnerArgv[] = {runner.data(), program.data(), nullptr};

    const pid_t child = fork();
    if (child == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        dup2(errorFile, STDERR_FILENO);
        close(errorFile);
        close(toChild[0]);
        close(toChild[1]);
        close(fromChild[0]);
        close(fromChild[1]);
        alarm(kHungRunSeconds);
        if (windows)
            execve(runner.c_str(), runnerArgv, envp.data());
        else
            execve(programPath.c_str(), argv, envp.data());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    // The program may stop reading early (a body longer than it takes), so a
    // broken pipe on its input is expected.
    signal(SIGPIPE, SIG_IGN);
    std::size_t sent = 0;
    while (sent < input.size()) {
        const ssize_t wrote = write(toChild[1], input.data() + sent, input.size() - sent);
        if (wrote <= 0) break;
        sent += static_cast<std::size_t>(wrote);
    }
    close(toChild[1]);
    std::string output;
    char buffer[65536];
    ssize_t got;
    while ((got = read(fromChild[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(got));
    close(fromChild[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::string errors;
    lseek(errorFile, 0, SEEK_SET);
    while ((got = read(errorFile, buffer, sizeof buffer)) > 0) errors.append(buffer, static_cast<std::size_t>(got));
    close(errorFile);
    if (windows) {
        char target[4096];
        const ssize_t length = readlink(argv0.c_str(), target, sizeof target);
        if (folderGuard >= 0 && flock(folderGuard, LOCK_EX | LOCK_NB) == 0 && length > 0 &&
            exe.compare(0, std::string::npos, target, static_cast<std::size_t>(length)) == 0)
            unlink(argv0.c_str());
        if (folderGuard >= 0) close(folderGuard);
        output = withPosixErrorTexts(output);
    }
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors};
}

}  // namespace

CgiResult runCgi(const std::string& argv0, const std::map<std::string, std::string>& environment,
                 const std::string& input) {
    CgiResult result = runCgiOnce(QUORVANE_CGI, argv0, environment, input);
    for (int tries = 1; runsOnWindows() && tries < kWineStartTries && result.exitStatus == 1 &&
                        result.output.empty();
         ++tries)
        result = runCgiOnce(QUORVANE_CGI, argv0, environment, input);
    return result;
}

CgiResult runCgiProgram(const std::string& program, const std::string& argv0,
                        const std::map<std::string, std::string>& environment, const std::string& input) {
    return runCgiOnce(program, argv0, environment, input);
}

std::string maskFooter(const std::string& response) {
    std::string masked = response;
    const auto maskCell = [&masked](const std::string& opening, const std::string& replacement) {
        const std::size_t start = masked.find(opening);
        if (start == std::string::npos) return;
        const std::size_t from = start + opening.size();
        const std::size_t to = masked.find("</font>", from);
        if (to == std::string::npos || masked.compare(from, to - from, "&nbsp;") == 0) return;
        masked.replace(from, to - from, replacement);
    };
    maskCell("<td align=\"center\" width=\"25%\"><font size=\"-1\" color=\"white\">", "ELAPSED");
    maskCell("<td align=\"center\" width=\"25%\"><font size=\"-1\" color=\"#CCFFCC\">", "DATE");
    return masked;
}

CgiResult runReportTool(const std::string& arguments, const std::string& folder, const std::string& toolPath) {
    const std::string errors = folder + "/errors.txt";
    const std::string command = toolPath + " " + arguments + " 2>" + errors;
    CgiResult result{"", -1};
    std::FILE* tool = ::popen(command.c_str(), "r");
    if (!tool) return result;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, tool)) > 0;) result.output.append(chunk, got);
    const int status = ::pclose(tool);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.errorOutput = readTextFile(errors);
    return result;
}
