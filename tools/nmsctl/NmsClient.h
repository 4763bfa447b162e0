#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include <nms/client/Command.h>
#include <nms/client/Session.h>

#include "tools/common/StoreText.h"
#include "tools/nmsctl/NotificationQueue.h"
#include "tools/nmsctl/PublicParameters.h"
#include "tools/nmsctl/Watchdog.h"

namespace nmsctl {

// Prints "nmsctl: message" on standard error and ends the process with status at once (the
// RPC threads may be inside a call; no destructor runs).
[[noreturn]] void die(int status, const std::string& message);

// device -> parameter code text -> values; devices ascending, codes alphabetical.
using StoreContent = nms::StoreContent;

// nmsctl's session with one running service, through the client library: every call it makes,
// with nmsctl's exit statuses. A call that fails at the transport ends the process with status
// 2; a watchdog bounds every wait, so that nothing hangs.
class NmsClient {
  public:
    // root: the device root given with --root, or empty for the build's own.
    explicit NmsClient(const std::string& root);

    // The socket the service serves on.
    const std::string& socketPath() const { return mSession.socketPath(); }

    // Reaches the service and registers nmsctl's client, which initialises the service when it
    // is the first. Ends the process with status 2 when nobody serves or answers in time, with
    // status 1 when the service cannot initialise.
    void start();
    // Unregisters the client: the service saves all settings then.
    void stop();

    // Every buffer the service sends, and the service going away and coming back.
    NotificationQueue& notifications() { return mQueue; }
    Watchdog& watchdog() { return mWatchdog; }
    // Bounds the calls of the next phase.
    void armCalls();

    // Sends a command and waits for the notification that carries it back (with the words the
    // service writes back). False when it did not come in time.
    bool command(const nms::client::Command& command);
    // Selects a tuning device of a port and waits for its notification.
    bool selectTuning(int32_t port, const std::string& name);
    // Sends a command that changes nothing and waits for its notification: every notification
    // of a command carried out before it has arrived then, and those that arrived since the
    // last wait go to passed. False when it did not come in time.
    bool barrier(std::vector<std::vector<uint8_t>>* passed);
    // Whether a notification is the command of a barrier (of any nmsctl), which a watch leaves
    // out.
    static bool isBarrier(const std::vector<uint8_t>& bytes);

    bool enabled();
    int32_t selectedProfile();
    int32_t profileCount();
    std::string profileName(int32_t profile);
    bool profileModified(int32_t profile);
    bool monoSpeaker();
    bool decClient();
    uint32_t activeDevice();
    uint32_t channelCount();
    std::vector<std::string> availableTunings(int32_t port);
    std::string selectedTuning(int32_t port);
    // The values of a public parameter of a profile, of one port when port >= 0 (profiles 0
    // ... 15 only). The reply carries no count: the parameter's length gives it.
    std::vector<int32_t> parameter(int32_t profile, const PublicParameter& p, int32_t port = -1);
    // Everything the parameter store holds, and its version.
    StoreContent storedParams(int32_t* version);
    // The service's dump, read through a pipe it writes; false with reason when it cannot.
    bool dump(std::string* out, std::string* reason);

    // Queries that report a failure instead of ending the process, for a watch that outlives
    // the service: false when the call failed.
    bool tryProfileCount(int32_t* out);
    bool trySelectedProfile(int32_t* out);
    bool tryParameter(int32_t profile, const PublicParameter& p, int32_t port,
                      std::vector<int32_t>* out);
    bool trySelectedTuning(int32_t port, std::string* out);

  private:
    static nms::client::SessionOptions options(const std::string& root, NmsClient* self);
    // Ends the process when the call failed: status 1 for a refused query, 2 otherwise.
    void check(const nms::client::CallStatus& status);

    Watchdog mWatchdog;
    NotificationQueue mQueue;
    // Set once start() succeeded; read by the session's callbacks.
    std::atomic<bool> mStarted{false};
    nms::client::Session mSession;
};

}  // namespace nmsctl
