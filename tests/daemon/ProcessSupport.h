#pragma once

// Real processes for the end-to-end tests: a spawned helper that is killed when the test ends,
// a command run to its end with its output, and a device root laid out as a device image.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/DeviceDir.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace nuvora {
namespace testing_support {

// Polls cond every 10 ms until it holds or the timeout passes.
inline bool eventually(const std::function<bool()>& cond,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A spawned process with stdout and stderr in files (stdin from stdinPath when given); killed
// (SIGKILL) and reaped at destruction unless it ended already.
class SpawnedProcess {
  public:
    SpawnedProcess(const std::vector<std::string>& args, const std::string& stdoutPath,
                   const std::string& stderrPath, const std::string& stdinPath = "/dev/null") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        const int rc = posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(0, rc) << "cannot start " << args[0];
        if (rc != 0) {
            mPid = -1;
        }
    }
    ~SpawnedProcess() { kill(); }
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    pid_t pid() const { return mPid; }

    void kill() {
        if (mPid > 0 && !mEnded) {
            ::kill(mPid, SIGKILL);
            waitpid(mPid, &mStatus, 0);
            mEnded = true;
        }
    }

    void signal(int sig) {
        if (mPid > 0 && !mEnded) {
            ::kill(mPid, sig);
        }
    }

    bool running() {
        if (mPid <= 0 || mEnded) {
            return false;
        }
        if (waitpid(mPid, &mStatus, WNOHANG) == mPid) {
            mEnded = true;
            return false;
        }
        return true;
    }

    // The exit code once the process exited by itself within the timeout; -1 when it still
    // runs, 128 + the signal when a signal ended it.
    int waitForExit(std::chrono::milliseconds timeout) {
        if (!eventually([&] { return !running(); }, timeout)) {
            return -1;
        }
        if (WIFSIGNALED(mStatus)) {
            return 128 + WTERMSIG(mStatus);
        }
        return WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : -1;
    }

  private:
    pid_t mPid = -1;
    bool mEnded = false;
    int mStatus = 0;
};

// A command run to its end (killed after the timeout, status -1 then).
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    std::chrono::milliseconds elapsed{0};
};

inline RunResult runCommand(const std::vector<std::string>& args, const std::string& scratchDir,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    static int serial = 0;
    const std::string base = scratchDir + "/run" + std::to_string(++serial);
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    {
        SpawnedProcess process(args, base + ".out", base + ".err");
        result.status = process.waitForExit(timeout);
    }
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
    result.out = readFile(base + ".out");
    result.err = readFile(base + ".err");
    return result;
}

// A device root laid out as a device image: the sample tuning file under vendor/, the
// database directory under data/.
class DeviceRoot {
  public:
    DeviceRoot() {
        mkdirs("/vendor/etc/nuvora");
        mkdirs("/data/vendor/media");
        rename(mDir.tuningFile().c_str(), (path() + "/vendor/etc/nuvora/orb-default.xml").c_str());
    }
    const std::string& path() const { return mDir.root(); }
    std::string socketDir() const { return path() + "/dev/socket/hwbinder"; }
    std::string socketPath() const {
        return socketDir() + "/vendor.nuvora.hardware.nms@1.0::INms-default";
    }
    std::string dbPath() const { return path() + "/data/vendor/media/orb_sqlite3.db"; }
    void mkdirs(const std::string& relative) {
        std::string p = path();
        std::istringstream parts(relative);
        std::string part;
        while (std::getline(parts, part, '/')) {
            if (!part.empty()) {
                p += "/" + part;
                mkdir(p.c_str(), 0770);
            }
        }
    }

  private:
    DeviceDir mDir;
};

}  // namespace testing_support
}  // namespace nuvora
