/*
 * Keeps the latest snapshot for a tuning file and reloads it on request. The first load runs on
 * the caller's thread; later ones run on a worker that sleeps until a refresh or a stop. The lock
 * covers the shared state but is released during a load, so readers keep getting the previous
 * snapshot meanwhile.
 */
#include "effect/nmsfx/TuningFileSource.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "effect/nmsfx/StartUpRunner.h"

namespace nmsfx {

TuningFileSource::TuningFileSource(std::string tuningFile, bool verbose)
    : mFile(std::move(tuningFile)), mVerbose(verbose) {}

TuningFileSource::~TuningFileSource() {
    // Destroying a std::thread that is still joinable would terminate the process.
    stop();
}

std::string TuningFileSource::origin() const {
    return "tuning file " + mFile;
}

bool TuningFileSource::load(ParameterSnapshot& snapshot, std::string& error) const {
    return StartUpRunner::run(mFile, mVerbose, snapshot, error);
}

bool TuningFileSource::start(Listener listener, std::string& error) {
    auto first = std::make_shared<ParameterSnapshot>();
    if (!load(*first, error)) {
        return false;
    }
    // Stored before the worker starts, because the worker derives each next generation from
    // mLatest. The listener is not called for this first snapshot.
    first->generation = 1;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mLatest = std::move(first);
        mListener = std::move(listener);
        mStopping = false;
    }
    mThread = std::thread(&TuningFileSource::run, this);
    return true;
}

std::shared_ptr<const ParameterSnapshot> TuningFileSource::latest() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mLatest;
}

void TuningFileSource::refresh() {
    std::lock_guard<std::mutex> lock(mLock);
    // A flag rather than a count: several requests made before the worker wakes lead to one
    // reload.
    mRefreshWanted = true;
    mWake.notify_one();
}

void TuningFileSource::stop() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mStopping = true;
        mWake.notify_one();
    }
    // False when start() failed or an earlier stop() already joined. The join waits for a load in
    // progress to finish.
    if (mThread.joinable()) {
        mThread.join();
    }
}

void TuningFileSource::run() {
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
        mWake.wait(lock, [this] { return mStopping || mRefreshWanted; });
        if (mStopping) {
            return;
        }
        // Cleared before loading, so a request that arrives during the load causes another one.
        mRefreshWanted = false;
        const uint64_t generation = mLatest->generation + 1;
        lock.unlock();
        auto next = std::make_shared<ParameterSnapshot>();
        std::string error;
        const bool loaded = load(*next, error);
        lock.lock();
        if (!loaded) {
            std::fprintf(stderr, "nmsfx: %s: %s; the last parameters stay in use\n", mFile.c_str(),
                         error.c_str());
            continue;
        }
        next->generation = generation;
        mLatest = next;
        if (mListener && !mStopping) {
            // Called without the lock, so that the listener may ask for the latest snapshot.
            lock.unlock();
            mListener(next);
            lock.lock();
        }
    }
}

}  // namespace nmsfx
