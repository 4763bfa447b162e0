#pragma once

#include <string>

#include <utils/Errors.h>
#include <utils/RefBase.h>

#include "platform/hidl/Parcel.h"

namespace android {
namespace hardware {

struct IBase;

// The directory holding the services' sockets, "<descriptor>-<instance>" each. The build fixes
// it; tests point it elsewhere before registering or looking up services.
void setServiceSocketDir(const std::string& dir);
std::string getServiceSocketDir();

namespace details {

// Serves object as instance of descriptor: binds its socket (making the directory, mode 0770,
// when missing; the socket gets mode 0660). A directory of any depth works: a path too long for a
// socket address is reached through a descriptor of its directory. Fails, with a log line naming
// the path and the reason, when the directory cannot be made, the name alone does not fit a
// socket address, or a live service holds the name; a socket file that nobody listens on any
// more is replaced.
status_t registerAsServiceInternal(const sp<IBase>& object, TransactFn transact,
                                   const std::string& descriptor, const std::string& instance);

// The service registered as instance of descriptor: the object itself when it lives in this
// process, else a proxy made by factory; null when nobody serves the name.
sp<IBase> getRawServiceInternal(const std::string& descriptor, const std::string& instance,
                                ProxyFactory factory);

}  // namespace details
}  // namespace hardware
}  // namespace android
