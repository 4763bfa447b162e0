#pragma once

#include <stdint.h>

#include <string>
#include <utility>

namespace nms {
namespace client {

// The outcome of a call of the client library: what failed, in which call, and why. No
// exceptions: every operation that can fail returns one.
class CallStatus {
  public:
    enum Code {
        OK,
        // The session has no connection to the service at the moment.
        NOT_CONNECTED,
        // Nobody serves the service's socket (the description says what is there instead).
        NO_SERVICE,
        // Another session of this process holds the same client key and does not share it.
        DUPLICATE_KEY,
        // The call failed at the transport; the connection may still be alive.
        TRANSPORT,
        // The service's process is gone.
        DEAD,
        // The service answered with a status other than 0 (serviceStatus holds it).
        REFUSED,
        // An argument the protocol cannot carry (a profile or port a query cannot address).
        INVALID_ARGUMENT,
        // The service's answer does not have the shape the interface gives it.
        MALFORMED,
        // A wait ended before what it waited for happened.
        TIMEOUT,
    };

    CallStatus() = default;
    CallStatus(Code code, std::string call, std::string description, int32_t serviceStatus = 0)
        : mCode(code),
          mCall(std::move(call)),
          mDescription(std::move(description)),
          mServiceStatus(serviceStatus) {}

    bool ok() const { return mCode == OK; }
    Code code() const { return mCode; }
    // The RPC method or library operation that failed ("getStoredParams", "start").
    const std::string& call() const { return mCall; }
    const std::string& description() const { return mDescription; }
    int32_t serviceStatus() const { return mServiceStatus; }
    // "call: description", or "ok".
    std::string message() const { return ok() ? "ok" : mCall + ": " + mDescription; }

  private:
    Code mCode = OK;
    std::string mCall;
    std::string mDescription;
    int32_t mServiceStatus = 0;
};

}  // namespace client
}  // namespace nms
