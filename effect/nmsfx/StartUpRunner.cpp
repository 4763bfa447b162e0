/*
 * Gets the parameter store's contents by running the service's start-up in a second copy of this
 * executable. The parent spawns its own binary with standard output on a pipe, reads to end of
 * file, then collects the exit status. The child prints the store text or an error line, which the
 * parent turns back into a snapshot or a message.
 */
#include "effect/nmsfx/StartUpRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/ReadAll.h"
#include "tools/common/StoreText.h"
#include "tools/nmstune/StoreRenderer.h"

extern char** environ;

namespace nmsfx {

namespace {

using ::nms::readAll;

// Reads the store text back; false for anything else.
bool parse(const std::string& text, ParameterSnapshot& snapshot) {
    std::istringstream in(text);
    bool versioned = false;
    bool inDevice = false;
    uint32_t device = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        if (line.rfind("version ", 0) == 0) {
            words.ignore(8);
            // Stays false when no number follows, so text without a readable version, empty output
            // included, is refused at the end.
            versioned = static_cast<bool>(words >> snapshot.version);
        } else if (line.rfind("device ", 0) == 0) {
            std::string hex;
            words.ignore(7);
            words >> hex;
            inDevice = ParameterSet::parseDevice(hex, device);
            if (!inDevice) {
                return false;
            }
        } else if (line.rfind("  ", 0) == 0 && inDevice) {
            std::string code;
            words >> code;
            std::vector<int32_t> values;
            // Read wider than 32 bits so that 2147483648 reaches the range check instead of ending
            // the loop unnoticed.
            for (long long v; words >> v;) {
                if (v < INT32_MIN || v > INT32_MAX) {
                    return false;
                }
                values.push_back(static_cast<int32_t>(v));
            }
            snapshot.parameters.set(device, code, values);
        } else if (!line.empty()) {
            // A value line ahead of the first device line also ends here, since inDevice is still
            // false.
            return false;
        }
    }
    return versioned;
}

}  // namespace

int StartUpRunner::serve(const std::string& tuningFile) {
    nmstune::StartUpResult result;
    std::string error;
    if (!nmstune::StoreRenderer().startUp(tuningFile, result, error)) {
        std::printf("error %s\n", error.c_str());
        return 2;
    }
    std::fputs(nms::storeText(result.version, result.content).c_str(), stdout);
    return 0;
}

bool StartUpRunner::run(const std::string& tuningFile, bool verbose, ParameterSnapshot& snapshot,
                        std::string& error) {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        error = std::string("cannot find nmsfx itself: ") + std::strerror(errno);
        return false;
    }
    // readlink adds no terminator; the size passed above leaves room for this one.
    self[length] = '\0';
    int fds[2];
    // Close-on-exec keeps both original ends out of the helper, while the copy made on its
    // standard output lacks the flag and survives.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The helper takes signals as any process does, whatever the caller's thread blocks.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    std::vector<std::string> args = {self, kCommand, tuningFile};
    if (verbose) {
        args.push_back("--verbose");
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
        // These pointers refer into args, so args must not change after this loop.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, self, &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // With this write end still open, the read below would never reach end of file.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        error = std::string("cannot start the start-up helper: ") + std::strerror(spawned);
        return false;
    }
    // Drained before waiting, because a helper whose output overfills the pipe would block and
    // never exit.
    const std::string text = readAll(fds[0]);
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Checked before the exit status, since a helper that reports an error also exits with 2. For
    // "error bad file" the newline is at 14, and 14 - 6 leaves the 8 characters of the message.
    if (text.rfind("error ", 0) == 0) {
        error = text.substr(
                6, text.find('\n') == std::string::npos ? std::string::npos : text.find('\n') - 6);
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !parse(text, snapshot)) {
        error = "the start-up helper failed";
        return false;
    }
    return true;
}

}  // namespace nmsfx
