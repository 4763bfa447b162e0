#pragma once

// A real nmsd (the end-to-end helper, which is nmsd over the device root given on its command
// line) on a temporary device root holding the sample tuning file, and nmsctl against it. The
// daemon can be killed and started again on the same root; it is killed when the harness goes.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/daemon/ProcessSupport.h"
#include "tests/support/TempDir.h"

namespace nmsfx_test {

class Nmsd {
  public:
    // Long enough for a daemon to boot under the sanitizers on a loaded machine.
    static constexpr std::chrono::milliseconds kPatience{60000};

    ~Nmsd() { kill(); }

    // Starts it and waits until it serves; false with the log in the failure otherwise.
    bool start() {
        kill();
        mProcess = std::make_unique<nuvora::testing_support::SpawnedProcess>(
                std::vector<std::string>{NMS_E2E_HELPER, "daemon", root()}, root() + "/daemon.out",
                logPath());
        const bool up = nuvora::testing_support::eventually(
                [&] {
                    return nuvora::testing_support::readFile(logPath()).find(
                                   "Registered INms vendor service success!") != std::string::npos;
                },
                kPatience);
        EXPECT_TRUE(up) << nuvora::testing_support::readFile(logPath());
        return up;
    }

    // SIGKILL: the service goes without a word to its clients.
    void kill() {
        if (mProcess != nullptr) {
            mProcess->kill();
            mProcess.reset();
        }
    }

    // nmsctl against this root, to its end.
    nuvora::testing_support::RunResult nmsctl(std::vector<std::string> args) {
        args.insert(args.begin(), {NMSCTL_PATH, "--root", root()});
        return nuvora::testing_support::runCommand(args, mScratch.root(), kPatience);
    }

    // The store version after what was done so far (nmsctl params --json).
    int storeVersion() {
        const nuvora::testing_support::RunResult r = nmsctl({"params", "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string key = "{\"version\": ";
        return r.out.rfind(key, 0) == 0 ? std::stoi(r.out.substr(key.size())) : -1;
    }

    const std::string& root() const { return mRoot.path(); }
    std::string tuningFile() const { return root() + "/vendor/etc/nuvora/orb-default.xml"; }
    std::string logPath() const { return root() + "/daemon.log"; }

  private:
    nuvora::testing_support::DeviceRoot mRoot;
    nuvora::testing_support::TempDir mScratch;
    std::unique_ptr<nuvora::testing_support::SpawnedProcess> mProcess;
};

// geq_gain as nmsctl sets it: 20 band gains in 1/16 dB, all 0 but the ones given (band index ->
// gain).
inline std::vector<std::string> geqGains(const std::vector<std::pair<size_t, int>>& bands) {
    std::vector<std::string> args = {"set", "geq_gain"};
    std::vector<int> gains(20, 0);
    for (const auto& [band, gain] : bands) {
        gains.at(band) = gain;
    }
    for (int g : gains) {
        args.push_back(std::to_string(g));
    }
    return args;
}

}  // namespace nmsfx_test
