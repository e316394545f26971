// Threads over Win32 threads, and the online cores from the system information.
#include "platform/threads.h"

#include <windows.h>

#include <new>

// Runs a function on a Win32 thread through a heap record that startThread fills, runThread reads
// on the new thread and joinThread frees after the wait. The record must outlive the thread, so
// joinThread is its one release after a successful start.
struct WorkerThread {
    HANDLE thread;
    ThreadRun run;
    void* argument;
};

namespace {

DWORD WINAPI runThread(LPVOID started) {
    WorkerThread& thread = *static_cast<WorkerThread*>(started);
    thread.run(thread.argument);
    return 0;
}

}  // namespace

WorkerThread* startThread(ThreadRun run, void* argument) {
    WorkerThread* thread = new (std::nothrow) WorkerThread{};
    if (!thread) return nullptr;
    thread->run = run;
    thread->argument = argument;
    // The new thread may run at once, so the fields are set first. Failure is null here, not
    // INVALID_HANDLE_VALUE.
    thread->thread = CreateThread(nullptr, 0, runThread, thread, 0, nullptr);
    if (!thread->thread) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void joinThread(WorkerThread* thread) {
    if (!thread) return;
    WaitForSingleObject(thread->thread, INFINITE);
    // The thread's end does not close its handle.
    CloseHandle(thread->thread);
    delete thread;
}

int onlineCoreCount() {
    // Counts across processor groups, since one group holds at most 64; a failure's 0 becomes 1.
    const DWORD cores = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return cores < 1 ? 1 : static_cast<int>(cores);
}
