// Temporary folders, files and runs of the built program for the end-to-end tests.
#include "cgi_harness.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <ftw.h>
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

// A run that takes longer has hung (on a FIFO, an endless device, a growing
// log): the alarm kills it, and the run fails with exit status -1 instead of
// holding up the tests.
constexpr unsigned kHungRunSeconds = 120;

CgiResult runCgi(const std::string& argv0, const std::map<std::string, std::string>& environment,
                 const std::string& input) {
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
    std::vector<char*> envp;
    for (std::string& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = argv0;
    char* argv[] = {program.data(), nullptr};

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
        execve(QUORVANE_CGI, argv, envp.data());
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
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors};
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
