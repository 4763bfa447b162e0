#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "effect/dsp/ChannelLayout.h"
#include "effect/dsp/EffectProcessor.h"
#include "effect/nmsfx/ParameterSnapshot.h"

namespace nmsfx {

// Keeps a live effect's filters in step with its parameters and its stream: every new snapshot
// and every change of the stream's sample rate designs the plan for the device and posts it to
// the processor, which starts ramping to it at its next processing quantum. Called from the
// parameter source's thread and the main loop; never from the audio thread.
class LiveDesigner {
  public:
    LiveDesigner(EffectProcessor& processor, uint32_t device, ChannelLayout layout,
                 double sampleRate);

    // Designs for the snapshot at the current rate. Before the audio starts, `prime` hands the
    // plan over at once instead of ramping to it. False, leaving the effect as it is, when the
    // snapshot has no parameters for the device. A snapshot older than the one in use (by
    // generation, then store version) leaves the parameters as they are (and, with `prime`,
    // hands over the plan of the ones in use).
    bool setSnapshot(std::shared_ptr<const ParameterSnapshot> snapshot, bool prime = false);
    // Designs the current parameters again for another sample rate.
    void setSampleRate(double sampleRate);

    double sampleRate() const;

  private:
    void designLocked(bool prime);

    EffectProcessor& mProcessor;
    const uint32_t mDevice;
    const ChannelLayout mLayout;
    mutable std::mutex mLock;
    // Guarded by mLock.
    std::shared_ptr<const ParameterSnapshot> mSnapshot;
    double mSampleRate;
};

}  // namespace nmsfx
