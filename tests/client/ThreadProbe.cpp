// The counting hooks of ThreadProbe. A plain build replaces the allocator's entry points with
// ones that count and call glibc's own; a sanitizer build, whose runtime owns the allocator, uses
// the runtime's allocation hook instead. Lock functions are interposed and forward to the next
// definition, except under ThreadSanitizer, which must see every lock itself.

#include "tests/client/ThreadProbe.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <stddef.h>
#include <stdlib.h>

#include <atomic>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NMS_TEST_SANITIZER_ALLOCATOR 1
#endif
#if __has_feature(thread_sanitizer)
#define NMS_TEST_TSAN 1
#endif
#endif

#if defined(NMS_TEST_SANITIZER_ALLOCATOR)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

thread_local nms_client_test::ThreadProbe* tProbe = nullptr;
thread_local uint64_t tAllocations = 0;
thread_local uint64_t tLocks = 0;

inline void countAllocation() {
    if (tProbe != nullptr) {
        ++tAllocations;
    }
}

[[maybe_unused]] inline void countLock() {
    if (tProbe != nullptr) {
        ++tLocks;
    }
}

}  // namespace

namespace nms_client_test {

bool ThreadProbe::countsLocks() {
#if defined(NMS_TEST_TSAN)
    return false;
#else
    return true;
#endif
}

void ThreadProbe::arm() {
    tAllocations = 0;
    tLocks = 0;
    tProbe = this;
}

void ThreadProbe::disarm() {
    tProbe = nullptr;
    mAllocations = tAllocations;
    mLocks = tLocks;
}

}  // namespace nms_client_test

#if defined(NMS_TEST_SANITIZER_ALLOCATOR)

namespace {

void onMalloc(const volatile void*, size_t) {
    countAllocation();
}

void onFree(const volatile void*) {}

struct InstallHooks {
    InstallHooks() { __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree); }
} gInstallHooks;

}  // namespace

#else

// glibc's allocator under its internal names; everything allocates through these.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size) {
    countAllocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    countAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
    countAllocation();
    return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    countAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    countAllocation();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) {
        return 12;  // ENOMEM
    }
    *out = p;
    return 0;
}

void free(void* pointer) {
    __libc_free(pointer);
}
}

#endif

#if !defined(NMS_TEST_TSAN)

namespace {

// The definition after this program's, looked up once. No function-local static: its guard
// might itself take a lock.
template <typename Fn>
Fn next(std::atomic<Fn>* slot, const char* name) {
    Fn fn = slot->load(std::memory_order_acquire);
    if (fn == nullptr) {
        fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
        slot->store(fn, std::memory_order_release);
    }
    return fn;
}

using MutexFn = int (*)(pthread_mutex_t*);
using TimedMutexFn = int (*)(pthread_mutex_t*, const struct timespec*);
using RwLockFn = int (*)(pthread_rwlock_t*);
using SpinFn = int (*)(pthread_spinlock_t*);
using SemFn = int (*)(sem_t*);

std::atomic<MutexFn> gMutexLock{nullptr};
std::atomic<MutexFn> gMutexTryLock{nullptr};
std::atomic<TimedMutexFn> gMutexTimedLock{nullptr};
std::atomic<RwLockFn> gReadLock{nullptr};
std::atomic<RwLockFn> gWriteLock{nullptr};
std::atomic<SpinFn> gSpinLock{nullptr};
std::atomic<SemFn> gSemWait{nullptr};

}  // namespace

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* m) {
    countLock();
    return next(&gMutexLock, "pthread_mutex_lock")(m);
}

int pthread_mutex_trylock(pthread_mutex_t* m) {
    countLock();
    return next(&gMutexTryLock, "pthread_mutex_trylock")(m);
}

int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) {
    countLock();
    return next(&gMutexTimedLock, "pthread_mutex_timedlock")(m, t);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    countLock();
    return next(&gReadLock, "pthread_rwlock_rdlock")(l);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    countLock();
    return next(&gWriteLock, "pthread_rwlock_wrlock")(l);
}

int pthread_spin_lock(pthread_spinlock_t* l) {
    countLock();
    return next(&gSpinLock, "pthread_spin_lock")(l);
}

int sem_wait(sem_t* s) {
    countLock();
    return next(&gSemWait, "sem_wait")(s);
}
}

#endif
