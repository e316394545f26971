// Runs the built CGI program as a web server would: a chosen argv[0], a
// controlled environment and standard input, and the whole response captured.
#pragma once

#include <map>
#include <string>

struct CgiResult {
    std::string output;       // everything written to standard output
    int exitStatus;           // -1 when the process did not exit normally
    std::string errorOutput = "";  // everything written to standard error
};

// A fresh temporary folder, removed with everything in it by removeTree.
std::string makeTempFolder();
void removeTree(const std::string& path);

void writeTextFile(const std::string& path, const std::string& content);
std::string readTextFile(const std::string& path);
bool fileExists(const std::string& path);

// Runs the program with `argv0` as its own path and exactly `environment`
// (TZ=UTC is added when absent) and `input` on standard input; standard error
// is caught too. A run that has not ended after two minutes is killed and
// gives exit status -1.
CgiResult runCgi(const std::string& argv0, const std::map<std::string, std::string>& environment,
                 const std::string& input = "");
// The same with another build of the program at `program` (never under the runner).
CgiResult runCgiProgram(const std::string& program, const std::string& argv0,
                        const std::map<std::string, std::string>& environment, const std::string& input = "");

// Whether the runs go to the Windows build under a runner (Wine): with
// QUORVANE_E2E_RUNNER naming the runner and QUORVANE_E2E_PROGRAM the .exe, each
// run starts the runner on a link to the program at argv[0] (the program finds
// its own path itself there), and the system's error texts in the output are
// turned into the POSIX build's, so that one expected page serves both. Tests
// of what Windows does not have (POSIX modes, FIFOs, symbolic links, other
// users) skip themselves when this holds.
bool runsOnWindows();

// The response with the contents of the foot's elapsed-time and date cells
// replaced by "ELAPSED" and "DATE" (an elapsed cell of "&nbsp;" stays), so a page can be compared byte for byte.
std::string maskFooter(const std::string& response);

// quorvane-report (or the build of it at `tool`) run with `arguments` (a
// shell's words), its standard error caught in a file of `folder`.
CgiResult runReportTool(const std::string& arguments, const std::string& folder,
                        const std::string& tool = std::string(QUORVANE_TOOLS_DIR) + "/quorvane-report");
