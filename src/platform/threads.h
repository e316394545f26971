// Threads of the process: a function started on a thread of its own and
// waited for, and the number of cores online. The callers share memory
// between their threads through the C++ library's atomics, mutexes and
// condition variables.
#pragma once

using ThreadRun = void (*)(void* argument);

struct WorkerThread;  // a started thread, until joinThread

// Starts run(argument) on a new thread; null when the system gives none (the
// caller then does the work itself).
WorkerThread* startThread(ThreadRun run, void* argument);

// Waits until the thread's function has returned and frees the handle.
void joinThread(WorkerThread* thread);

// The cores the system has online, at least 1.
int onlineCoreCount();
