// A client of nmsd built against the installed headers and library alone (through the
// installed pkg-config file): registers at the device root given, takes the first snapshot and
// prints its store version.

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <nms/client/Session.h>
#include <nms/client/Snapshot.h>
#include <nms/client/SnapshotReader.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: client_probe ROOT\n");
        return 2;
    }
    nms::client::SessionOptions options;
    options.root = argv[1];
    options.uid = 0x80000000u | static_cast<uint32_t>(getpid());
    options.startTimeout = std::chrono::seconds(10);
    nms::client::Session session(options);
    const nms::client::CallStatus started = session.start();
    if (!started.ok()) {
        std::fprintf(stderr, "client_probe: the session did not start\n");
        return 1;
    }
    int32_t version = 0;
    {
        nms::client::SnapshotReader reader(session);
        version = reader.acquire().version();
    }
    session.stop();
    std::printf("store version %d\n", version);
    return version > 0 ? 0 : 1;
}
