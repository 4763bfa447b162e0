/*
 * Turns a session state into a fixed string the caller does not free, with "unknown" for a value
 * outside the states the switch lists.
 */
#include "nms/client/SessionStatus.h"

namespace nms {
namespace client {

const char* stateName(SessionStatus::State state) {
    switch (state) {
        case SessionStatus::STOPPED:
            return "stopped";
        case SessionStatus::CONNECTING:
            return "connecting";
        case SessionStatus::REGISTERING:
            return "registering";
        case SessionStatus::CONNECTED:
            return "connected";
        case SessionStatus::RECONNECTING:
            return "reconnecting";
    }
    return "unknown";
}

}  // namespace client
}  // namespace nms
