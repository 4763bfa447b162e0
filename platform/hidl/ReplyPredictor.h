#pragma once

#include <stdint.h>

namespace android {
namespace hardware {

// Whether a caller that starts to wait for its reply should try one read before it polls.
// When the peer ran on the caller's CPU right after the call went out, its answer is there
// already and the poll would be a system call for nothing; when the peer runs on another CPU
// the answer is hardly ever there yet and the trial read is the wasted system call. The
// predictor keeps the outcome of the last eight trials: while any of them found the answer
// it keeps trying; after eight misses in a row it tries once every sixteenth wait only, so
// that it notices when the peers come back to the caller's CPU.
class ReplyPredictor {
  public:
    // Whether this wait tries a read first.
    bool shouldTry() {
        if (mHistory != 0) {
            return true;
        }
        mSkipped = static_cast<uint8_t>((mSkipped + 1) % kRetryEvery);
        return mSkipped == 0;
    }
    // The outcome of a trial read: whether it found bytes.
    void record(bool found) { mHistory = static_cast<uint8_t>((mHistory << 1) | (found ? 1 : 0)); }

  private:
    static constexpr uint8_t kRetryEvery = 16;
    // Newest outcome in bit 0.
    uint8_t mHistory = 0xff;
    uint8_t mSkipped = 0;
};

}  // namespace hardware
}  // namespace android
