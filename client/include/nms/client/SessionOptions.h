#pragma once

#include <stdint.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "nms/client/SessionStatus.h"
#include "nms/client/SnapshotChange.h"

namespace nms {
namespace client {

// How a session reaches the service, who it is to the service and what it tells its user. The
// callbacks run on the session's own thread, one at a time; they may call the session's
// controller but must not stop the session.
struct SessionOptions {
    // The device root of the service (the directory above dev/socket/hwbinder); empty: the root
    // this build was configured with.
    std::string root;
    // The client type and uid to register with. The service keys clients by uid + type: in one
    // process, sessions with the same key share one registration (see shareRegistration).
    int32_t clientType = 0;
    uint32_t uid = 0;
    // The output devices whose parameters the snapshots hold; the default device 0x40000000,
    // whose profile-level entries every device applies, is always held. Empty: every device.
    std::vector<uint32_t> devices;

    // While the service is not there, look again after backoffMin, doubling up to backoffMax.
    std::chrono::milliseconds backoffMin{50};
    std::chrono::milliseconds backoffMax{1000};
    // At start, wait for the service with that backoff; false: start() fails at once when
    // nobody serves (the session reconnects after a later loss of the service either way).
    bool waitForService = true;
    // How long start() waits for the first snapshot when it waits for the service; zero:
    // start() returns at once and the session connects in the background.
    std::chrono::milliseconds startTimeout{0};
    // A second session of this process with the same client key joins the first one's
    // registration; false: such a session is refused (and this one refuses later ones).
    bool shareRegistration = true;

    // After each published snapshot: what changed since the previous one.
    std::function<void(const SnapshotChange&)> onChange;
    // Every buffer the service sends, in arrival order, before the fetch it leads to.
    std::function<void(const std::vector<uint8_t>&)> onNotification;
    // Every change of state (connected, reconnecting, ...).
    std::function<void(const SessionStatus&)> onStatus;
};

}  // namespace client
}  // namespace nms
