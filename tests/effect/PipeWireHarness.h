#pragma once

// A private PipeWire for tests on a machine without a desktop session or sound card: its own
// runtime directory, PipeWire and WirePlumber in one private session bus started as one
// process group, a null sink to play into and record from. Every wait is bounded; only the
// processes the harness started are ever signalled (by their process groups).

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "tools/common/TempDirectory.h"

extern char** environ;

namespace nmsfx_test {

// Polls cond every 20 ms until it holds or the timeout passes.
inline bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The program's path on PATH; empty when there is none.
inline std::string onPath(const std::string& name) {
    const char* path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

// A process of the test in a process group of its own, its output in a file. Ended at
// destruction: SIGTERM to its group, then SIGKILL to what is left after a bounded wait.
class Child {
  public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env,
          const std::string& logPath) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        std::vector<char*> argv, envp;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        for (const std::string& e : env) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        const int rc = posix_spawnp(&mPid, argv[0], &actions, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << args[0] << ": " << strerror(rc);
            mPid = -1;
        }
    }
    ~Child() { stop(std::chrono::seconds(5)); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return mPid; }

    bool running() {
        if (mPid <= 0 || mEnded) {
            return false;
        }
        if (waitpid(mPid, &mStatus, WNOHANG) == mPid) {
            mEnded = true;
        }
        return !mEnded;
    }

    void signal(int sig) {
        if (running()) {
            kill(mPid, sig);
        }
    }

    // The exit status once it ended within the timeout; -1 when it still runs, 128 + the
    // signal that ended it.
    int waitForExit(std::chrono::milliseconds timeout) {
        if (!eventually([&] { return !running(); }, timeout)) {
            return -1;
        }
        if (WIFSIGNALED(mStatus)) {
            return 128 + WTERMSIG(mStatus);
        }
        return WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : -1;
    }

    // Ends the process and everything of its group.
    void stop(std::chrono::milliseconds timeout) {
        if (mPid <= 0) {
            return;
        }
        kill(-mPid, SIGTERM);
        const bool groupGone = eventually(
                [&] {
                    running();
                    return mEnded && kill(-mPid, 0) != 0;
                },
                timeout);
        if (!groupGone) {
            kill(-mPid, SIGKILL);
            if (!mEnded) {
                waitpid(mPid, &mStatus, 0);
                mEnded = true;
            }
            eventually([&] { return kill(-mPid, 0) != 0; }, std::chrono::seconds(5));
        }
        mPid = -1;
    }

  private:
    pid_t mPid = -1;
    bool mEnded = false;
    int mStatus = 0;
};

struct Run {
    int status = -1;
    std::string out;
};

class PrivatePipeWire {
  public:
    static constexpr const char* kSink = "tsink";

    PrivatePipeWire() : mDir(mTemp.path()) {}
    // The daemons end before their runtime directory goes.
    ~PrivatePipeWire() { mDaemons.reset(); }
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;

    // Starts PipeWire and WirePlumber and makes the null sink; false, with `error`, when
    // anything of it is missing or does not come up in time.
    bool start(std::string& error) {
        for (const char* tool : {"dbus-run-session", "pipewire", "wireplumber", "pw-cli", "pw-link",
                                 "pw-play", "pw-record"}) {
            if (onPath(tool).empty()) {
                error = std::string("PipeWire is missing: no ") + tool +
                        " on PATH (scripts/setup installs pipewire, pipewire-bin, wireplumber "
                        "and dbus)";
                return false;
            }
        }
        if (mDir.empty()) {
            error = "cannot make a runtime directory";
            return false;
        }
        for (const char* sub : {"state", "config", "cache"}) {
            std::filesystem::create_directory(mDir + "/" + sub);
        }
        mDaemons = std::make_unique<Child>(
                std::vector<std::string>{"dbus-run-session", "--", "sh", "-c",
                                         "pipewire & sleep 1; wireplumber & wait"},
                env(), log());
        if (!eventually(
                    [&] {
                        return tool({"pw-cli", "info", "0"}).status == 0;
                    },
                    std::chrono::seconds(30))) {
            error = "PipeWire did not answer within 30 s; its log:\n" + logText();
            return false;
        }
        const Run sink =
                tool({"pw-cli", "create-node", "adapter",
                      std::string("{ factory.name=support.null-audio-sink node.name=") + kSink +
                              " media.class=Audio/Sink object.linger=true "
                              "audio.position=[FL FR] }"});
        if (sink.status != 0) {
            error = "cannot make the null sink: " + sink.out;
            return false;
        }
        if (!waitForPort(std::string(kSink) + ":playback_FL", false) ||
            !waitForPort(std::string(kSink) + ":monitor_FL", true)) {
            error = "the null sink's ports did not appear within 30 s; the log:\n" + logText();
            return false;
        }
        return true;
    }

    // The environment of every process that talks to this PipeWire.
    std::vector<std::string> env() const {
        static const char* kOwn[] = {"XDG_RUNTIME_DIR",          "XDG_STATE_HOME",
                                     "XDG_CONFIG_HOME",          "XDG_CACHE_HOME",
                                     "PIPEWIRE_RUNTIME_DIR",     "PIPEWIRE_REMOTE",
                                     "DBUS_SESSION_BUS_ADDRESS", "DISPLAY"};
        std::vector<std::string> out;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            bool own = false;
            for (const char* name : kOwn) {
                own = own || entry.rfind(std::string(name) + "=", 0) == 0;
            }
            if (!own) {
                out.push_back(entry);
            }
        }
        out.push_back("XDG_RUNTIME_DIR=" + mDir);
        // WirePlumber keeps no state (volumes, defaults) from other runs.
        out.push_back("XDG_STATE_HOME=" + mDir + "/state");
        out.push_back("XDG_CONFIG_HOME=" + mDir + "/config");
        out.push_back("XDG_CACHE_HOME=" + mDir + "/cache");
        return out;
    }

    // A PipeWire tool run to its end (at most 20 s), its output and error together.
    Run tool(const std::vector<std::string>& args) {
        const std::string out = mDir + "/tool-" + std::to_string(++mSerial) + ".out";
        Run r;
        {
            Child child(args, env(), out);
            r.status = child.waitForExit(std::chrono::seconds(20));
        }
        r.out = nuvora::testing_support::readFile(out);
        std::remove(out.c_str());
        return r;
    }

    // Waits (30 s at most) until a port of that name exists.
    bool waitForPort(const std::string& port, bool output) {
        return eventually(
                [&] {
                    const Run r = tool({"pw-link", output ? "-o" : "-i"});
                    return r.status == 0 && r.out.find(port + "\n") != std::string::npos;
                },
                std::chrono::seconds(30));
    }

    // Links two ports once both exist.
    bool link(const std::string& from, const std::string& to) {
        return waitForPort(from, true) && waitForPort(to, false) &&
               tool({"pw-link", from, to}).status == 0;
    }

    // Whether a port has a link (pw-link -l lists it with its peers).
    bool linked(const std::string& port) {
        const Run r = tool({"pw-link", "-l"});
        const size_t at = r.out.find(port + "\n");
        return at != std::string::npos && r.out.compare(at + port.size() + 1, 4, "  |-") == 0;
    }

    const std::string& dir() const { return mDir; }
    std::string log() const { return mDir + "/pipewire.log"; }
    std::string logText() const { return nuvora::testing_support::readFile(log()); }

  private:
    // Socket paths are short: the runtime directory lives under /tmp whatever TMPDIR is.
    const nms::TempDirectory mTemp{"nmsfx-pw", "/tmp"};
    const std::string mDir;
    std::unique_ptr<Child> mDaemons;
    int mSerial = 0;
};

}  // namespace nmsfx_test
