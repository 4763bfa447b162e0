// Issues the Linux membarrier system call in two stages: the process registers once, then runs
// barriers as often as it likes. available() has to come first, because the kernel refuses the
// private expedited command to a process that has not registered for it.
#define LOG_TAG "NmsClient"

#include "client/ProcessBarrier.h"

#include <errno.h>
#include <linux/membarrier.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <log/log.h>

namespace nms {
namespace client {

namespace {

long membarrier(int command) {
    return syscall(SYS_membarrier, command, 0, 0);
}

bool registerProcess() {
    const long supported = membarrier(MEMBARRIER_CMD_QUERY);
    // The query returns a bit mask of commands, or a negative value on failure; errno has a
    // meaning in the second case alone.
    if (supported < 0 || (supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) {
        ALOGW("No expedited process barrier (%s): snapshot readers fence on their own",
              supported < 0 ? strerror(errno) : "not offered");
        return false;
    }
    if (membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) != 0) {
        ALOGW("Cannot register for the expedited process barrier (%s): snapshot readers fence "
              "on their own",
              strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

bool ProcessBarrier::available() {
    // A local static is initialised once even when several threads get here together, and a
    // failure is remembered just like a success.
    static const bool registered = registerProcess();
    return registered;
}

void ProcessBarrier::run() {
    // Registered: it cannot fail but for an interrupted call, which it does not make.
    membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
}

}  // namespace client
}  // namespace nms
