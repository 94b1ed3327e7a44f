/*
 * Wraps pthreads and a counting semaphore for the main loop and its worker threads. thread_start
 * passes the function and argument to the new thread in a heap record, which that thread frees.
 * Receiving threads call sem_main_loop_release, which adds a count and then runs the optional
 * waker, while the main loop takes counts through sem_main_loop_wait.
 */
#include "os/thread.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

static_assert(sizeof(pthread_t) <= sizeof(ThreadId), "pthread_t must fit a ThreadId");

namespace {

// Owned by the new thread, freed by it after the function returns.
struct ThreadStart {
    ThreadFn fn;
    void* arg;
};

void* thread_entry(void* p) {
    ThreadStart* start = static_cast<ThreadStart*>(p);
    ThreadFn fn = start->fn;
    void* arg = start->arg;
    // Freed before the call, so the record is not lost if fn ends the thread without returning.
    delete start;
    fn(arg);
    return nullptr;
}

constexpr int kSemMax = 65536;

}  // namespace

struct Semaphore {
    std::mutex mutex;
    std::condition_variable cond;
    int count = 0;
};

int thread_start(ThreadFn fn, void* arg, ThreadId* id) {
    if (id) *id = 0;
    if (!fn) return -1;
    ThreadStart* start = new (std::nothrow) ThreadStart{fn, arg};
    if (!start) return -1;
    pthread_t t;
    if (pthread_create(&t, nullptr, thread_entry, start) != 0) {
        // No thread was created to take ownership, so the record is freed here.
        delete start;
        return -1;
    }
    if (id) {
        *id = static_cast<ThreadId>(t);
    } else {
        pthread_detach(t);  // nobody could join it
    }
    return 0;
}

void thread_join(ThreadId id) {
    if (id == 0) return;
    pthread_join(static_cast<pthread_t>(id), nullptr);
}

void thread_detach(ThreadId id) {
    if (id == 0) return;
    pthread_detach(static_cast<pthread_t>(id));
}

Semaphore* sem_create() { return new (std::nothrow) Semaphore; }

void sem_destroy(Semaphore* sem) { delete sem; }

void sem_release(Semaphore* sem) {
    if (!sem) return;
    {
        std::lock_guard<std::mutex> lock(sem->mutex);
        // At the maximum the release is dropped; no notification is needed, since a count is
        // already there to take.
        if (sem->count >= kSemMax) return;
        ++sem->count;
    }
    sem->cond.notify_one();
}

bool sem_wait(Semaphore* sem, uint32_t ms) {
    if (!sem) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }
    std::unique_lock<std::mutex> lock(sem->mutex);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The predicate is tested before sleeping, so a waiting count is taken even with ms 0. The
    // fixed deadline keeps spurious wakeups from extending the wait.
    if (!sem->cond.wait_until(lock, deadline, [sem] { return sem->count > 0; })) return false;
    --sem->count;
    return true;
}

Semaphore* sem_main_loop() {
    // Initialisation of a local static is thread-safe, so the first callers may race and still
    // share one semaphore.
    static Semaphore* sem = sem_create();
    return sem;
}

namespace {
std::atomic<void (*)()> g_waker{nullptr};
}  // namespace

void sem_main_loop_release() {
    // The count is added before the waker runs, so a loop it wakes can already find it.
    sem_release(sem_main_loop());
    if (auto w = g_waker.load(std::memory_order_acquire)) w();
}

void sem_main_loop_set_waker(void (*waker)()) { g_waker.store(waker, std::memory_order_release); }

bool sem_main_loop_wait(uint32_t ms) { return sem_wait(sem_main_loop(), ms); }
