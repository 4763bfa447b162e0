/*
 * Reads one device's parameters out of up to two caches and hands them on as typed views, checking
 * the layout of the records on the way. Lookups go through values(), which prefers the device's
 * own cache to the profile's; the scalar and band views are built on top of it. Results point into
 * the cache records instead of copying them, so they must not outlive those records. A view with
 * nothing stored keeps its initial shape, one with a wrong layout becomes MALFORMED but still
 * carries its raw values, and a VALID one has its counts and list pointers filled in.
 */
#include "nms/client/DeviceView.h"

#include "paramstore/NpeParamStore.h"

namespace nms {
namespace client {

namespace {

using nuvora::NpeParamCache;
using nuvora::NpeParameterId;
using nuvora::packNpeParameterId;

constexpr NpeParameterId kVcbf = packNpeParameterId("VCBF");
constexpr NpeParameterId kGebs = packNpeParameterId("GEBS");
constexpr NpeParameterId kIebs = packNpeParameterId("IEBS");
constexpr NpeParameterId kBeon = packNpeParameterId("BEON");
constexpr NpeParameterId kBeb = packNpeParameterId("BEB");
constexpr NpeParameterId kBecf = packNpeParameterId("BECF");
constexpr NpeParameterId kBew = packNpeParameterId("BEW");
constexpr NpeParameterId kAoon = packNpeParameterId("AOON");
constexpr NpeParameterId kAobs = packNpeParameterId("AOBS");

// The number of audio optimizer channels an AOBS entry announces in its second value.
constexpr int32_t kAudioOptimizerChannels = AudioOptimizer::CHANNEL_COUNT;

// A missing cache or record leaves present false, while a record without values is present with
// count 0 and null data. The difference matters in values(): an empty record still hides the
// profile's.
Values valuesIn(const NpeParamCache* cache, NpeParameterId id) {
    Values out;
    if (cache == nullptr) {
        return out;
    }
    const NpeParamCache::Cache* record = cache->get(id);
    if (record == nullptr) {
        return out;
    }
    out.present = true;
    // A record holds a non-negative count and an array of that many values (or none).
    out.count =
            record->values.data != nullptr && record->values.count > 0 ? record->values.count : 0;
    out.data = out.count > 0 ? record->values.data : nullptr;
    return out;
}

// [n, n frequencies, n levels] with n >= 0; false for any other shape. 64-bit arithmetic: n
// comes from the service and must not overflow the check.
bool countPlusTwoLists(const Values& v, int32_t* bands) {
    // The count is tested first, so v[0] is not read from an empty record.
    if (v.count < 1 || v[0] < 0) {
        return false;
    }
    const int64_t n = v[0];
    // With n = 5 the record must hold exactly 1 + 2 * 5 = 11 values.
    if (1 + 2 * n != v.count) {
        return false;
    }
    *bands = static_cast<int32_t>(n);
    return true;
}

}  // namespace

bool DeviceView::empty() const {
    // A null cache counts as an empty one.
    return (mOwn == nullptr || mOwn->isEmpty()) && (mProfile == nullptr || mProfile->isEmpty());
}

Values DeviceView::values(NpeParameterId id) const {
    const Values own = valuesIn(mOwn, id);
    // The choice is made per parameter and for the whole record; values of the two caches are not
    // mixed within one.
    return own.present ? own : valuesIn(mProfile, id);
}

Scalar DeviceView::scalar(NpeParameterId id) const {
    Scalar out;
    out.raw = values(id);
    if (!out.raw.present) {
        return out;
    }
    if (out.raw.count != 1) {
        out.shape = Shape::MALFORMED;
        return out;
    }
    out.shape = Shape::VALID;
    out.value = out.raw[0];
    return out;
}

Bands DeviceView::geq() const {
    Bands out;
    out.raw = values(kGebs);
    out.rawFrequencies = values(kVcbf);
    // Neither record stored means the equalizer is not set; just one of the two is malformed,
    // which the next check covers.
    if (!out.raw.present && !out.rawFrequencies.present) {
        return out;
    }
    int32_t n = 0;
    // The order matters: n is set by countPlusTwoLists() before the frequency count is compared
    // with it.
    if (!out.raw.present || !out.rawFrequencies.present || !countPlusTwoLists(out.raw, &n) ||
        out.rawFrequencies.count != n) {
        out.shape = Shape::MALFORMED;
        return out;
    }
    out.shape = Shape::VALID;
    out.count = n;
    if (n > 0) {
        out.frequencies = out.rawFrequencies.data;
        // The levels follow the count and the record's own n frequencies: for n = 5 they start at
        // index 6.
        out.levels = out.raw.data + 1 + n;
    }
    return out;
}

Bands DeviceView::ieq() const {
    Bands out;
    out.raw = values(kIebs);
    // This record carries its own frequency list, so both raw fields show the same record.
    out.rawFrequencies = out.raw;
    if (!out.raw.present) {
        return out;
    }
    int32_t n = 0;
    if (!countPlusTwoLists(out.raw, &n)) {
        out.shape = Shape::MALFORMED;
        return out;
    }
    out.shape = Shape::VALID;
    out.count = n;
    if (n > 0) {
        out.frequencies = out.raw.data + 1;
        out.levels = out.raw.data + 1 + n;
    }
    return out;
}

BassEnhancer DeviceView::bassEnhancer() const {
    BassEnhancer out;
    out.enable = scalar(kBeon);
    out.boost = scalar(kBeb);
    out.cutoffFrequency = scalar(kBecf);
    out.width = scalar(kBew);
    return out;
}

AudioOptimizer DeviceView::audioOptimizer() const {
    AudioOptimizer out;
    out.enable = scalar(kAoon);
    out.raw = values(kAobs);
    if (!out.raw.present) {
        return out;
    }
    const Values& v = out.raw;
    // Expected layout: n, the channel count, n frequencies, then n gains for each channel.
    if (v.count < 2 || v[0] < 0 || v[1] != kAudioOptimizerChannels) {
        out.shape = Shape::MALFORMED;
        return out;
    }
    const int64_t n = v[0];
    // n is 64 bits wide, so the product cannot overflow for a large n. For n = 3 the record needs
    // 5 values plus 3 per channel.
    if (2 + n + kAudioOptimizerChannels * n != v.count) {
        out.shape = Shape::MALFORMED;
        return out;
    }
    out.shape = Shape::VALID;
    out.bands = static_cast<int32_t>(n);
    if (n > 0) {
        out.frequencies = v.data + 2;
        // For n = 3 the frequencies take indexes 2 to 4 and the gains start at 5.
        out.gains = v.data + 2 + n;
    }
    return out;
}

bool DeviceView::isContentProcessing(NpeParameterId id) {
    return nuvora::NpeParamStore::isContentProcDisableParam(id);
}

}  // namespace client
}  // namespace nms
