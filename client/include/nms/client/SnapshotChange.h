#pragma once

#include <stdint.h>

#include <vector>

#include "paramstore/NpeParameterId.h"

namespace nms {
namespace client {

class Snapshot;

// What a session tells its change callback after it published a snapshot.
struct SnapshotChange {
    // One parameter of one device whose values differ from the previous snapshot (changed,
    // added or gone).
    struct Parameter {
        uint32_t device;
        nuvora::NpeParameterId id;
    };

    // The new snapshot; valid during the callback.
    const Snapshot* snapshot = nullptr;
    // The first snapshot of a new connection (the first one, or after the service came back).
    bool reconnected = false;
    // Devices ascending, then ids ascending.
    std::vector<Parameter> changed;
    // The buffers the service sent since the previous snapshot, in arrival order (commands with
    // their written-back words, tuning device names, client-set notices).
    std::vector<std::vector<uint8_t>> notifications;
};

}  // namespace client
}  // namespace nms
