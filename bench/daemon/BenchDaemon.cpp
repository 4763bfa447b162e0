// The service daemon exactly as nmsd runs it, but over a device root given on the command line,
// so that the daemon benchmark can boot it on tuning files and databases of its own:
//   nms_bench_daemon <root>
// nmsd itself has no options: its paths are fixed when it is built.
//   nms_bench_daemon --exit
// returns from main at once: what exec, loading the daemon's libraries and their initialisers
// cost before any of the service's own work.

#include <stdio.h>

#include <string>

#include "core/context/SvContextManager.h"
#include "daemon/ServiceMain.h"
#include "platform/hidl/ServiceManagement.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--exit") {
        return 0;
    }
    if (argc != 2) {
        fprintf(stderr, "usage: %s <root>\n", argv[0]);
        return 64;
    }
    const std::string root = argv[1];
    ::android::hardware::setServiceSocketDir(root + "/dev/socket/hwbinder");
    // Lives for the whole process: the service refers to it until the process ends.
    static ::nuvora::SvContextManager* contextManager = new ::nuvora::SvContextManager(
            root + "/vendor/etc/nuvora/orb-default.xml", root + "/data/vendor/media/");
    return nms::runService(contextManager);
}
