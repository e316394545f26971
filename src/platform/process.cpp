// The buffered process channels, over the backend's reads and writes.
#include "platform/process.h"

#include <cstdlib>
#include <cstring>

#include "platform/os_process.h"

namespace {

// Gathers output in one static buffer, which goes to the channel when the next piece would not fit
// or on a flush; input and errors pass through unbuffered. The first failed output write sets a
// flag that is not cleared here.
constexpr std::size_t kOutputBufferBytes = 64 * 1024;  // response bytes gathered per write
constexpr int kInputChannel = 0;
constexpr int kOutputChannel = 1;
constexpr int kErrorChannel = 2;

char outputBuffer[kOutputBufferBytes];
std::size_t outputUsed = 0;
bool outputFailed = false;  // after a failed write, later output is dropped

void writeOut(const char* bytes, std::size_t size) {
    if (!outputFailed && !writeChannel(kOutputChannel, bytes, size)) outputFailed = true;
}

}  // namespace

const char* environmentValue(const char* name) { return std::getenv(name); }

std::size_t readStandardInput(char* buffer, std::size_t size) {
    std::size_t total = 0;
    // A pipe can deliver its data in pieces, so one short read does not mean the end; bytes read
    // before a failure still count.
    while (total < size) {
        const long got = readChannel(kInputChannel, buffer + total, size - total);
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

void writeStandardOutput(const void* bytes, std::size_t size) {
    if (outputFailed) return;
    const char* at = static_cast<const char*>(bytes);
    // With 60000 bytes held, 10000 more would pass 65536, so the 60000 go out first.
    if (outputUsed + size > kOutputBufferBytes) {
        writeOut(outputBuffer, outputUsed);
        outputUsed = 0;
        // Too big to gain from buffering; the older bytes have already gone, so the order holds.
        if (size >= kOutputBufferBytes) {
            writeOut(at, size);
            return;
        }
    }
    std::memcpy(outputBuffer + outputUsed, at, size);
    outputUsed += size;
}

void flushStandardOutput() {
    writeOut(outputBuffer, outputUsed);
    outputUsed = 0;
}

void writeStandardError(const char* text) { writeChannel(kErrorChannel, text, std::strlen(text)); }
