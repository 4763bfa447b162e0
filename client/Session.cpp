/*
 * Forwards the public session calls to a SessionCore, which does the work.
 */
#include "nms/client/Session.h"

#include <utility>

#include "client/SessionCore.h"

namespace nms {
namespace client {

Session::Session(SessionOptions options)
    : mCore(std::make_unique<SessionCore>(std::move(options))), mController(*mCore) {}

// Stopping first joins the session's thread while the controller and the core both still exist.
Session::~Session() {
    mCore->stop();
}

CallStatus Session::start() {
    return mCore->start();
}

void Session::stop() {
    mCore->stop();
}

SessionStatus Session::status() const {
    return mCore->status();
}

const std::string& Session::socketPath() const {
    return mCore->socketPath();
}

}  // namespace client
}  // namespace nms
