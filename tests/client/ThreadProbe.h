#pragma once

#include <stdint.h>

namespace nms_client_test {

// Counts, on the calling thread only and while armed, every heap allocation (malloc and its
// relatives, operator new) and every lock operation (mutexes, read-write locks, spin locks,
// semaphores) the thread makes, whoever makes it: the test, the library or libstdc++. The
// counting hooks live in ThreadProbe.cpp, linked into the test program.
class ThreadProbe {
  public:
    // Whether lock calls can be counted in this build (ThreadSanitizer owns those functions).
    static bool countsLocks();

    void arm();
    void disarm();
    uint64_t allocations() const { return mAllocations; }
    uint64_t locks() const { return mLocks; }

  private:
    uint64_t mAllocations = 0;
    uint64_t mLocks = 0;
};

}  // namespace nms_client_test
