#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "nms/client/CallStatus.h"
#include "nms/client/Command.h"
#include "nms/client/Query.h"

namespace nms {
namespace client {

class SessionCore;

// The typed calls of a session into the service: commands, queries and the service's other
// methods, over the session's current connection. Every call returns NOT_CONNECTED while the
// session has none, TRANSPORT or DEAD when the call failed there (call() names the method),
// REFUSED when the service answered with a status other than 0.
class Controller {
  public:
    // What the parameter store holds: device -> parameter id -> values.
    struct Store {
        int32_t version = 0;
        std::map<uint32_t, std::map<int32_t, std::vector<int32_t>>> devices;
    };

    explicit Controller(SessionCore& core) : mCore(core) {}

    // setNpeParam. The service carries commands out later, on its event loop; the command's
    // echo() reaches the session's onNotification once it did.
    CallStatus send(const Command& command);
    // Selects a tuning device of a port; its name reaches onNotification once it is done.
    CallStatus setSelectedTuningDevice(int32_t port, const std::string& name);
    CallStatus setActiveDevice(uint32_t device);
    CallStatus setChannelCount(uint32_t count);

    // getNpeParam: the reply, as long as the query.
    CallStatus query(const Query& query, std::vector<uint8_t>* reply);
    CallStatus enabled(bool* out);
    CallStatus profileCount(int32_t* out);
    CallStatus selectedProfile(int32_t* out);
    CallStatus profileModified(int32_t profile, bool* out);
    // The first count values of a public parameter of a profile (of one port when port >= 0;
    // profiles and ports 0 ... 15 only). The reply carries no count: the caller knows it.
    CallStatus parameter(int32_t profile, int32_t parameter, size_t count,
                         std::vector<int32_t>* out, int32_t port = -1);

    CallStatus profileName(int32_t profile, std::string* out);
    CallStatus availableTuningDevices(int32_t port, std::vector<std::string>* out);
    CallStatus selectedTuningDevice(int32_t port, std::string* out);
    CallStatus activeDevice(uint32_t* out);
    CallStatus channelCount(uint32_t* out);
    CallStatus monoInternalSpeaker(bool* out);
    CallStatus decClientPresent(bool* out);
    CallStatus npeEnabled(bool* out);
    // Everything the store holds now, with its version (a fetch of its own, apart from the
    // session's snapshots).
    CallStatus storedParams(Store* out);
    // The service's diagnostic dump, read through a pipe it writes.
    CallStatus dump(std::string* out);

  private:
    SessionCore& mCore;
};

}  // namespace client
}  // namespace nms
