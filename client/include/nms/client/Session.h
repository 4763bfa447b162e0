#pragma once

#include <memory>
#include <string>

#include "nms/client/CallStatus.h"
#include "nms/client/Controller.h"
#include "nms/client/SessionOptions.h"
#include "nms/client/SessionStatus.h"

namespace nms {
namespace client {

class SessionCore;
class SnapshotReader;

// One client of the service: it finds the service (waiting with a bounded backoff while it is
// not there), registers, fetches every parameter and publishes a first snapshot; after each
// notification it fetches what changed and publishes a new snapshot; when the service dies it
// keeps its last snapshot, finds the service again, registers again and fetches everything.
// Snapshots are read lock-free through a SnapshotReader; the controller sends commands and
// queries. Sessions of one process share the process's connection to the service. start() and
// stop() belong to the session's owner, one call at a time; status() and the controller may be
// used from any thread.
class Session {
  public:
    explicit Session(SessionOptions options);
    // Stops the session.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Starts the session's thread. With waitForService, returns once the first snapshot is
    // published or startTimeout passed (TIMEOUT; the session goes on trying); without, returns
    // the outcome of the one attempt (NO_SERVICE with what is at the socket path instead, or
    // the failed call), after which a failed session is stopped. DUPLICATE_KEY when another
    // session of this process holds the client key without sharing it.
    CallStatus start();
    // Unregisters (the last session of a shared registration does), ends the session's thread
    // and drops its connection. Must not be called from a session callback.
    void stop();

    SessionStatus status() const;
    // The socket the session reaches the service on.
    const std::string& socketPath() const;
    Controller& controller() { return mController; }

  private:
    friend class SnapshotReader;

    std::unique_ptr<SessionCore> mCore;
    Controller mController;
};

}  // namespace client
}  // namespace nms
