// An effect instance's side of the service in brief: registers for one output device and prints
// one JSON line per published snapshot with the graphic equalizer bands that device applies,
// until SIGINT or SIGTERM.
//   effect_client [--device HEX] [--root DIR]

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <nms/client/Session.h>
#include <nms/client/Snapshot.h>

int main(int argc, char** argv) {
    nms::client::SessionOptions options;
    uint32_t device = 0x2;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--device") == 0) {
            device = static_cast<uint32_t>(strtoul(argv[i + 1], nullptr, 16));
        } else if (strcmp(argv[i], "--root") == 0) {
            options.root = argv[i + 1];
        }
    }
    options.devices = {device};
    // Any uid of this process's own, as an effect instance would use.
    options.uid = 0x40000000u | static_cast<uint32_t>(getpid());
    options.onChange = [device](const nms::client::SnapshotChange& change) {
        const nms::client::Bands geq = change.snapshot->view(device).geq();
        std::string bands;
        for (int32_t b = 0; geq.shape == nms::client::Shape::VALID && b < geq.count; ++b) {
            bands += (b ? ", [" : "[") + std::to_string(geq.frequency(b)) + ", " +
                     std::to_string(geq.level(b)) + "]";
        }
        printf("{\"version\": %d, \"device\": \"0x%x\", \"connected\": true, \"geq\": [%s]}\n",
               change.snapshot->version(), device, bands.c_str());
        fflush(stdout);
    };
    // The session's threads inherit the mask: only sigwait below takes the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    nms::client::Session session(options);
    session.start();
    int signal = 0;
    sigwait(&stopSignals, &signal);
    session.stop();
    return 0;
}
