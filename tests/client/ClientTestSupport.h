#pragma once

// Real nmsd processes over temporary device roots for the client library's suites, and the
// waits the tests need (each bounded by a generous timeout that only guards against a hang).

#include <dirent.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nms/client/Session.h>
#include <nms/client/SnapshotReader.h>

#include "tests/daemon/ProcessSupport.h"

namespace nms_client_test {

using namespace std::chrono_literals;
using ::nuvora::testing_support::DeviceRoot;
using ::nuvora::testing_support::eventually;
using ::nuvora::testing_support::readFile;
using ::nuvora::testing_support::RunResult;
using ::nuvora::testing_support::SpawnedProcess;

// Long enough for a daemon to boot under the sanitizers on a loaded machine.
constexpr std::chrono::milliseconds kPatience = 60s;

// nmsd (the end-to-end helper, which is nmsd over a root given on its command line) on a
// device root; killed when it goes.
class Daemon {
  public:
    explicit Daemon(const DeviceRoot& root) : mRoot(root) {}
    ~Daemon() { kill(); }

    // Starts it and waits until it serves.
    void start() {
        const std::string log = logPath();
        mProcess = std::make_unique<SpawnedProcess>(
                std::vector<std::string>{NMS_E2E_HELPER, "daemon", mRoot.path()},
                mRoot.path() + "/daemon.out", log);
        ASSERT_TRUE(eventually(
                [&] {
                    return readFile(log).find("Registered INms vendor service success!") !=
                           std::string::npos;
                },
                kPatience))
                << readFile(log);
    }
    void kill() {
        if (mProcess != nullptr) {
            mProcess->kill();
        }
    }
    std::string logPath() const { return mRoot.path() + "/daemon.log"; }

  private:
    const DeviceRoot& mRoot;
    std::unique_ptr<SpawnedProcess> mProcess;
};

// Runs nmsctl against the root; the result with its output.
inline RunResult nmsctl(const DeviceRoot& root, std::vector<std::string> args,
                        const std::string& scratch) {
    args.insert(args.begin(), {NMSCTL_PATH, "--root", root.path()});
    return ::nuvora::testing_support::runCommand(args, scratch, kPatience);
}

// Session options for a root, with the short backoff the tests want.
inline nms::client::SessionOptions optionsFor(const DeviceRoot& root, uint32_t uid) {
    nms::client::SessionOptions options;
    options.root = root.path();
    options.uid = uid;
    options.startTimeout = kPatience;
    return options;
}

// Waits until the session's status satisfies cond.
inline bool statusReaches(const nms::client::Session& session,
                          const std::function<bool(const nms::client::SessionStatus&)>& cond) {
    return eventually([&] { return cond(session.status()); }, kPatience);
}

// Waits until the reader's current snapshot satisfies cond.
inline bool snapshotReaches(nms::client::SnapshotReader& reader,
                            const std::function<bool(const nms::client::Snapshot&)>& cond) {
    return eventually([&] { return cond(reader.acquire()); }, kPatience);
}

// Values of a view, as a vector.
inline std::vector<int32_t> levels(const nms::client::Bands& bands) {
    std::vector<int32_t> out;
    for (int32_t i = 0; bands.shape == nms::client::Shape::VALID && i < bands.count; ++i) {
        out.push_back(bands.level(i));
    }
    return out;
}

inline std::vector<int32_t> frequencies(const nms::client::Bands& bands) {
    std::vector<int32_t> out;
    for (int32_t i = 0; bands.shape == nms::client::Shape::VALID && i < bands.count; ++i) {
        out.push_back(bands.frequency(i));
    }
    return out;
}

// The words of nmsctl's text output.
inline std::vector<int32_t> ints(const std::string& text) {
    std::vector<int32_t> out;
    std::istringstream in(text);
    for (int32_t v; in >> v;) {
        out.push_back(v);
    }
    return out;
}

// Threads of this process.
inline int threadCount() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (struct dirent* e = readdir(dir)) {
            n += e->d_name[0] != '.';
        }
        closedir(dir);
    }
    return n;
}

}  // namespace nms_client_test
