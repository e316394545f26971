// Threads over POSIX threads, and the online cores from sysconf.
#include "platform/threads.h"

#include <new>

#include <pthread.h>
#include <unistd.h>

// Runs a caller's function on a POSIX thread; the heap record made by startThread must outlive the
// run, so joinThread frees it only after waiting.
struct WorkerThread {
    pthread_t thread;
    ThreadRun run;
    void* argument;
};

namespace {

void* runThread(void* started) {
    WorkerThread& thread = *static_cast<WorkerThread*>(started);
    thread.run(thread.argument);
    return nullptr;
}

}  // namespace

WorkerThread* startThread(ThreadRun run, void* argument) {
    WorkerThread* thread = new (std::nothrow) WorkerThread{};
    if (!thread) return nullptr;
    // Filled in before pthread_create, since the new thread may read them at once.
    thread->run = run;
    thread->argument = argument;
    if (pthread_create(&thread->thread, nullptr, runThread, thread) != 0) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void joinThread(WorkerThread* thread) {
    if (!thread) return;
    pthread_join(thread->thread, nullptr);
    delete thread;
}

int onlineCoreCount() {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when it cannot tell, which becomes 1 here.
    return cores < 1 ? 1 : static_cast<int>(cores);
}
