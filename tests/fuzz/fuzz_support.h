// What every fuzz target shares: one scratch folder per process (on a memory
// file system when there is one, removed at exit), whole-file writes and reads,
// standard input from bytes, and standard output caught for a check.
#pragma once

#include <cstddef>
#include <string>

// The scratch folder, made at the first call; later calls give the same path.
const std::string& scratchFolder();

void writeWholeFile(const std::string& path, const void* bytes, std::size_t size);
inline void writeWholeFile(const std::string& path, const std::string& text) {
    writeWholeFile(path, text.data(), text.size());
}
std::string readWholeFile(const std::string& path);

// Makes `bytes` the whole of standard input, from its start.
void setStandardInput(const std::string& bytes);

// Sends standard output into a memory file from here on, emptied.
void catchStandardOutput();

// What standard output received since catchStandardOutput, which empties it again.
std::string takeCaughtOutput();

// Stops the run with the message when `holds` is false, so libFuzzer keeps the input.
void check(bool holds, const char* what);
