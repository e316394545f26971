// Linked into the test builds of the CGI program and of quorvane-report only:
// with QUORVANE_FAIL_ALLOCATION=N in the environment, the Nth large block the
// process asks malloc, calloc or realloc for (operator new goes through
// malloc) is refused, so the paths taken when memory cannot be had run for
// real. Without the variable every request is passed on unchanged.
#include <atomic>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t bytes);
void* __libc_calloc(std::size_t count, std::size_t bytes);
void* __libc_realloc(void* block, std::size_t bytes);
}

namespace {

// Only blocks this large count: the tally tables' rows (48 KB for the
// smallest table) and key stores, and the stores as they grow. The many small
// strings and records before them vary with every change to the program, so
// counting those would tie a test to today's code.
constexpr std::size_t kLargeBlockBytes = 40 * 1024;

std::atomic<bool> counting{false};   // set once the libraries have started
std::atomic<long> failingBlock{-1};  // the large block to refuse, from 1; 0 none; -1 not read yet
std::atomic<long> largeBlocks{0};    // large blocks asked for so far

// The libraries' own start-up (the C++ runtime's exception pool) comes before
// the program's constructors and is not counted.
__attribute__((constructor)) void startCounting() { counting = true; }

// Whether this request is the one to refuse. The variable is read with the
// first large request, after the C library has started.
bool refuses(std::size_t bytes) {
    if (bytes < kLargeBlockBytes || !counting) return false;
    if (failingBlock < 0) {
        const char* setting = std::getenv("QUORVANE_FAIL_ALLOCATION");
        failingBlock = setting ? std::strtol(setting, nullptr, 10) : 0;
    }
    return ++largeBlocks == failingBlock;
}

}  // namespace

extern "C" {

void* malloc(std::size_t bytes) { return refuses(bytes) ? nullptr : __libc_malloc(bytes); }

void* calloc(std::size_t count, std::size_t bytes) {
    const std::size_t total = count && bytes > static_cast<std::size_t>(-1) / count ? static_cast<std::size_t>(-1)
                                                                                      : count * bytes;
    return refuses(total) ? nullptr : __libc_calloc(count, bytes);
}

void* realloc(void* block, std::size_t bytes) { return refuses(bytes) ? nullptr : __libc_realloc(block, bytes); }

}  // extern "C"
