/*
 * Gives the daemon tests a substring counter for checking logs and a wrapper that owns one spawned
 * child process. The constructor starts the child, and the other methods work on its pid. Ending
 * and reaping are tracked in one flag shared by kill() and running(), so that a child is waited
 * for successfully only once. waitForExit() polls running() and then decodes the status that
 * running() saved.
 */
#pragma once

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

#include "tests/daemon/ProcessSupport.h"
#include "tests/support/DeviceDir.h"

extern char** environ;

namespace nuvora {
namespace daemon_test {

using namespace std::chrono_literals;

using testing_support::DeviceRoot;
using testing_support::eventually;

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
inline size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) {
        ++n;
    }
    return n;
}

// A helper process with stdout and stderr in files; killed (SIGKILL) and reaped at destruction
// unless it exited already. The environment is this process's, with the "NAME=value" entries
// of extraEnv added or replacing those of the same name.
class Process {
  public:
    Process(const std::vector<std::string>& args, const std::string& stdoutPath,
            const std::string& stderrPath, const std::vector<std::string>& extraEnv = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<char*> argv;
        for (const std::string& a : args) {
            // These pointers borrow from args, which must outlive the spawn call; the const_cast
            // only satisfies the char* const[] parameter.
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            bool replaced = false;
            for (const std::string& extra : extraEnv) {
                // The name keeps its '=', so "PATH=/x" replaces "PATH=/bin" but leaves "PATHS=1"
                // alone. Each extra entry therefore needs an '='.
                const std::string name = extra.substr(0, extra.find('=') + 1);
                replaced = replaced || entry.rfind(name, 0) == 0;
            }
            if (!replaced) {
                env.push_back(entry);
            }
        }
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (std::string& e : env) {
            // env must not change from here on, since growing it could move the strings these
            // pointers refer to.
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        // posix_spawn does not search PATH, so args[0] has to be a path to the executable. It
        // returns the error number instead of setting errno.
        const int rc = posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(0, rc) << "cannot start " << args[0];
        if (rc != 0) {
            mPid = -1;
        }
    }
    ~Process() { kill(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return mPid; }

    void kill() {
        // The pid must be positive, because kill(-1) would signal every process it may. After
        // reaping, the system can reuse the pid, so mExited prevents a signal to an unrelated
        // process.
        if (mPid > 0 && !mExited) {
            ::kill(mPid, SIGKILL);
            int status;
            waitpid(mPid, &status, 0);
            mExited = true;
        }
    }

    bool running() {
        if (mPid <= 0 || mExited) {
            return false;
        }
        int status;
        // With WNOHANG, waitpid returns 0 while the child still runs. A successful call reaps it
        // and its status cannot be fetched again, hence the copy in mStatus.
        if (waitpid(mPid, &status, WNOHANG) == mPid) {
            mExited = true;
            mStatus = status;
            return false;
        }
        return true;
    }

    // The exit code once the process ended by itself within the timeout, else -1.
    int waitForExit(std::chrono::milliseconds timeout) {
        if (!eventually([&] { return !running(); }, timeout)) {
            return -1;
        }
        // A child ended by a signal has no exit code and gives -1, just like a timeout.
        return WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : -1;
    }

    // A "Vm…" line of /proc/PID/status in KiB; -1 when it cannot be read.
    long statusKiB(const std::string& field) const {
        std::istringstream in(
                testing_support::readFile("/proc/" + std::to_string(mPid) + "/status"));
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(field + ":", 0) == 0) {
                // stol skips the blanks after the colon and stops at the unit: "VmRSS:  1234 kB"
                // gives 1234.
                return std::stol(line.substr(field.size() + 1));
            }
        }
        return -1;
    }

  private:
    pid_t mPid = -1;
    bool mExited = false;
    int mStatus = 0;
};

}  // namespace daemon_test
}  // namespace nuvora
