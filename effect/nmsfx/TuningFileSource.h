#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "effect/nmsfx/ParameterSource.h"

namespace nmsfx {

// The parameters the service's start-up produces on a tuning file: the start-up runs on a
// fresh temporary device root holding the file, in a helper process (the parameter store is
// process-wide and keeps what an earlier start-up wrote; see StartUpRunner), exactly as
// `nmstune render` runs it. refresh() runs it again on the source's own thread; a failed repeat
// keeps the last parameters and says so on standard error.
class TuningFileSource : public ParameterSource {
  public:
    // `verbose` lets the service's own log through to standard error.
    TuningFileSource(std::string tuningFile, bool verbose);
    ~TuningFileSource() override;

    bool start(Listener listener, std::string& error) override;
    std::shared_ptr<const ParameterSnapshot> latest() const override;
    void refresh() override;
    void stop() override;
    std::string origin() const override;

  private:
    bool load(ParameterSnapshot& snapshot, std::string& error) const;
    void run();

    const std::string mFile;
    const bool mVerbose;
    Listener mListener;
    std::thread mThread;
    mutable std::mutex mLock;
    std::condition_variable mWake;
    // Guarded by mLock.
    std::shared_ptr<const ParameterSnapshot> mLatest;
    bool mRefreshWanted = false;
    bool mStopping = false;
};

}  // namespace nmsfx
