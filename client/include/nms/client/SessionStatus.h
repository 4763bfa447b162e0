#pragma once

#include <stdint.h>

#include <string>

namespace nms {
namespace client {

// Where a session stands, for status displays and decisions off the audio thread.
struct SessionStatus {
    enum State {
        // Not started, or stopped.
        STOPPED,
        // Looking for the service for the first time.
        CONNECTING,
        // The service answers; registering and fetching its parameters.
        REGISTERING,
        CONNECTED,
        // The service went away; the last snapshot stays while the session looks for it again.
        RECONNECTING,
    };

    State state = STOPPED;
    // Connections made so far: 1 after the first, one more after every reconnection. Snapshots
    // carry the generation they were fetched in.
    uint32_t generation = 0;
    // The store version of the last fetch (a new service starts again at 1).
    int32_t version = 0;
    // Buffers received from the service, fetches made and snapshots published.
    uint64_t notifications = 0;
    uint64_t fetches = 0;
    uint64_t snapshots = 0;
    // Why the last connection attempt or fetch failed; empty after a success.
    std::string lastError;
};

// "stopped", "connecting", "registering", "connected", "reconnecting".
const char* stateName(SessionStatus::State state);

}  // namespace client
}  // namespace nms
