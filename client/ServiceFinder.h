#pragma once

#include <string>

#include <utils/StrongPointer.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>

namespace nms {
namespace client {

// Finds the service of a device root. The transport looks services up in one socket directory
// per process; the lookup sets it under a lock of its own and puts the previous one back, so
// sessions of different roots (and other code of the process) do not disturb each other. The
// transport hands out the live proxy it has for a service, so every session of the process
// reaches a service over one connection.
class ServiceFinder {
  public:
    // The socket directory of a device root; an empty root is the build's own.
    static std::string socketDir(const std::string& root);
    static std::string socketPath(const std::string& socketDir);

    // The service, or null with *reason saying what is at the socket path instead ("No such
    // file or directory", "not a socket", "nobody listens on it").
    static ::android::sp<::vendor::nuvora::hardware::nms::V1_0::INms> find(
            const std::string& socketDir, std::string* reason);
};

}  // namespace client
}  // namespace nms
