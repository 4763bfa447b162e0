/*
 * Counts held bytes against a limit under one lock. Readers reserve or charge, destroyed frames
 * release, and connections without room leave a callback with whenRoom(). Callbacks are handed to
 * the thread pool after the lock is dropped.
 */
#include "platform/hidl/InputBudget.h"

#include <utility>

#include "platform/hidl/ProcessState.h"

namespace android {
namespace hardware {

InputBudget& InputBudget::process() {
    // Never destroyed: frames release into it until the process ends.
    static InputBudget* budget = new InputBudget(kProcessLimit);
    return *budget;
}

bool InputBudget::fitsLocked(size_t bytes) const {
    // With the process limit of 2162688 bytes, requests above 16 KiB must fit under 1892352.
    size_t limit = bytes > kSmallFrame ? mLimit - mLimit / 8 : mLimit;
    // charge() and forced reservations can push mUsed past the limit; testing that first keeps the
    // unsigned subtraction from wrapping.
    return mUsed == 0 || (mUsed < limit && bytes <= limit - mUsed);
}

bool InputBudget::reserve(size_t bytes, bool forced) {
    Mutex::Autolock lock(mLock);
    if (!forced && !fitsLocked(bytes)) {
        return false;
    }
    mUsed += bytes;
    return true;
}

void InputBudget::charge(size_t bytes) {
    Mutex::Autolock lock(mLock);
    mUsed += bytes;
}

void InputBudget::release(size_t bytes) {
    std::vector<std::function<void()>> waiting;
    {
        Mutex::Autolock lock(mLock);
        // Stops at zero instead of wrapping around.
        mUsed -= bytes < mUsed ? bytes : mUsed;
        if (mUsed < mLimit) {
            // Every waiter is woken once, with no room set aside for it, so its reservation can
            // still fail.
            waiting.swap(mWaiting);
        }
    }
    // The caller may hold a connection's lock: the waiting connections resume on the pool.
    for (auto& wake : waiting) {
        ProcessState::self().enqueue(std::move(wake));
    }
}

bool InputBudget::exhausted() const {
    Mutex::Autolock lock(mLock);
    return mUsed >= mLimit;
}

void InputBudget::whenRoom(size_t bytes, std::function<void()> wake) {
    {
        // Testing and queueing under one lock keeps a release from slipping in between and leaving
        // the callback unwoken.
        Mutex::Autolock lock(mLock);
        if (!fitsLocked(bytes)) {
            mWaiting.push_back(std::move(wake));
            return;
        }
    }
    ProcessState::self().enqueue(std::move(wake));
}

size_t InputBudget::used() const {
    Mutex::Autolock lock(mLock);
    return mUsed;
}

}  // namespace hardware
}  // namespace android
