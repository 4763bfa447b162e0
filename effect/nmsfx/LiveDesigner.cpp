/*
 * Turns parameter snapshots and sample rates into filter plans for one device and gives them to
 * the processor. setSnapshot() and setSampleRate() each store their half of the input under mLock
 * and then run designLocked(), which reads both. The lock is held until the plan is handed over,
 * so two threads cannot deliver their plans in the wrong order.
 */
#include "effect/nmsfx/LiveDesigner.h"

#include <cstdio>
#include <utility>

#include "effect/dsp/EffectConstants.h"
#include "effect/dsp/EffectDesign.h"
#include "effect/dsp/EffectSettings.h"

namespace nmsfx {

namespace {

// Snapshots are ordered by (generation, version): a new connection's store starts its version
// again.
bool olderThan(const ParameterSnapshot& a, const ParameterSnapshot& b) {
    // Generation 2, version 1 is newer than generation 1, version 9. Equal pairs are not older, so
    // the same snapshot given twice is designed twice.
    return a.generation != b.generation ? a.generation < b.generation : a.version < b.version;
}

}  // namespace

LiveDesigner::LiveDesigner(EffectProcessor& processor, uint32_t device, ChannelLayout layout,
                           double sampleRate)
    : mProcessor(processor), mDevice(device), mLayout(std::move(layout)), mSampleRate(sampleRate) {}

bool LiveDesigner::setSnapshot(std::shared_ptr<const ParameterSnapshot> snapshot, bool prime) {
    std::lock_guard<std::mutex> lock(mLock);
    if (snapshot == nullptr || !snapshot->parameters.has(mDevice)) {
        std::fprintf(stderr,
                     "nmsfx: the parameters of generation %llu have none for device %s; the "
                     "last ones stay in use\n",
                     static_cast<unsigned long long>(snapshot ? snapshot->generation : 0),
                     ParameterSet::deviceText(mDevice).c_str());
        return false;
    }
    // The source's thread may have designed a newer snapshot while the caller held this one
    // (the main loop primes with the snapshot it got from the source before the audio starts):
    // an older one never replaces it.
    if (mSnapshot != nullptr && olderThan(*snapshot, *mSnapshot)) {
        // The caller still needs a plan in place before the audio starts, so the newer snapshot
        // already held is primed instead of the one passed in.
        if (prime) {
            designLocked(true);
        }
        return true;
    }
    mSnapshot = std::move(snapshot);
    designLocked(prime);
    return true;
}

void LiveDesigner::setSampleRate(double sampleRate) {
    std::lock_guard<std::mutex> lock(mLock);
    if (sampleRate == mSampleRate) {
        return;
    }
    mSampleRate = sampleRate;
    // Without a snapshot there is nothing to design from yet; the stored rate is used once
    // setSnapshot() brings one.
    if (mSnapshot != nullptr) {
        designLocked(false);
    }
}

double LiveDesigner::sampleRate() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mSampleRate;
}

void LiveDesigner::designLocked(bool prime) {
    // The caller holds mLock and has set mSnapshot, which is dereferenced below without a check.
    // Both limits themselves are accepted rates.
    if (mSampleRate < kMinSampleRate || mSampleRate > kMaxSampleRate) {
        FilterPlan passThrough;
        passThrough.sampleRate = mSampleRate;
        passThrough.channels = mLayout.channels();
        mProcessor.post(passThrough);
        std::fprintf(stderr,
                     "nmsfx: the stream runs at %g Hz, outside 22050 ... 192000 Hz: the audio "
                     "passes through unchanged\n",
                     mSampleRate);
        return;
    }
    // forDevice() is asked only for a device that setSnapshot() has found in the snapshot before
    // storing it.
    const EffectSettings settings = EffectSettings::read(mSnapshot->parameters.forDevice(mDevice));
    const EffectDesign design(settings, mSampleRate, mLayout);
    if (prime) {
        mProcessor.prime(design.plan());
    } else {
        mProcessor.post(design.plan());
    }
    std::fprintf(stderr,
                 "nmsfx: parameters of generation %llu (store version %d) designed for device "
                 "%s at %g Hz: %zu sections\n",
                 static_cast<unsigned long long>(mSnapshot->generation), mSnapshot->version,
                 ParameterSet::deviceText(mDevice).c_str(), mSampleRate,
                 design.plan().activeSections());
}

}  // namespace nmsfx
