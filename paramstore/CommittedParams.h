#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "paramstore/Export.h"
#include "paramstore/NpeParamCache.h"
#include "paramstore/NpeParameterId.h"

namespace nuvora {

// Every parameter of every device as the store held them at one commit, in one flat block that
// nobody changes once the store has handed it out. Readers that serve many fetches of the same
// version (the service's getStoredParams) build what they send from it once, and always see a
// complete parameter set: writes made after the commit go to the store, not here.
class NPE_PARAMSTORE_EXPORT CommittedParams {
  public:
    struct Entry {
        NpeParameterId id;
        // The entry's values are values()[offset .. offset + count).
        uint32_t offset;
        uint32_t count;
    };
    struct Device {
        uint32_t device;
        // The device's entries are entries()[first .. first + count), ascending signed id.
        uint32_t first;
        uint32_t count;
    };

    CommittedParams() = default;
    CommittedParams(const CommittedParams&) = delete;
    CommittedParams& operator=(const CommittedParams&) = delete;

    // Replaces the content with the given caches (ascending unsigned device order), reusing the
    // block's memory; version and serial are those of the commit.
    void assign(const std::vector<std::pair<uint32_t, std::unique_ptr<NpeParamCache>>>& caches,
                int32_t version, uint64_t serial);

    // The store's version at the commit.
    int32_t version() const { return mVersion; }
    // Counts the store's commits from 0; unlike the version it never wraps, so it tells two
    // snapshots apart for good.
    uint64_t serial() const { return mSerial; }

    const std::vector<Device>& devices() const { return mDevices; }
    const std::vector<Entry>& entries() const { return mEntries; }
    const std::vector<int32_t>& values() const { return mValues; }
    const int32_t* valuesOf(const Entry& entry) const { return mValues.data() + entry.offset; }

  private:
    std::vector<Device> mDevices;
    std::vector<Entry> mEntries;
    std::vector<int32_t> mValues;
    int32_t mVersion = 1;
    uint64_t mSerial = 0;
};

}  // namespace nuvora
