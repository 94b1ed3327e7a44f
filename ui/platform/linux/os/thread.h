// Worker threads and the counting semaphore the main loop sleeps on.
#pragma once
#include <cstdint>

using ThreadFn = void (*)(void* arg);
using ThreadId = uint64_t;  // 0 never names a thread

// Starts fn(arg) on a new thread with the default stack. Returns 0 and the
// thread's id, or -1 with id 0. Every started thread is joined exactly once
// with thread_join, or handed to thread_detach when nobody waits for it.
int thread_start(ThreadFn fn, void* arg, ThreadId* id);
// Waits without a time limit for the thread to end. Id 0 does nothing.
void thread_join(ThreadId id);
// Lets the thread free its resources by itself when it ends. Id 0 does nothing.
void thread_detach(ThreadId id);

// Counting semaphore: initial count 0, maximum 65536.
struct Semaphore;
Semaphore* sem_create();
void sem_destroy(Semaphore* sem);
// Adds one count (nothing beyond the maximum); nothing when sem is null.
void sem_release(Semaphore* sem);
// Takes one count, waiting at most ms milliseconds; reports whether it was
// signalled. With a null sem it just sleeps ms milliseconds and reports false.
bool sem_wait(Semaphore* sem, uint32_t ms);

// The main-loop semaphore: receive threads release it when bytes arrive, the
// main loop waits on it for at most 20 ms per step. Created on first use.
Semaphore* sem_main_loop();
void sem_main_loop_release();
// Called after every release, from the releasing thread: lets a main loop
// that sleeps somewhere else (the window system's event wait) wake at once.
// Null removes it.
void sem_main_loop_set_waker(void (*waker)());
bool sem_main_loop_wait(uint32_t ms);
