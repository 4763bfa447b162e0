/*
 * Starts a test program as a child process and reads its standard output line by line through a
 * pipe. The constructor spawns the child and keeps the read end, readLine gathers bytes in
 * mPending until a newline appears, and kill ends and reaps the child. A failed pipe or spawn
 * leaves mPid at -1, so kill then does nothing.
 */
#include "tests/interface/Peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

extern char** environ;

namespace nms_test {

Peer::Peer(const std::string& mode, const std::string& socketDir, const std::string& stderrPath) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = NMS_RPC_TEST_PEER;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(mode.c_str()),
                               const_cast<char*>(socketDir.c_str()), nullptr};
    if (posix_spawn(&mPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        mPid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read would never report end of file after the child
    // exits.
    close(pipeFds[1]);
    mOutput = pipeFds[0];
}

Peer::~Peer() {
    kill();
    if (mOutput >= 0) {
        close(mOutput);
    }
}

std::string Peer::readLine(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t newline = mPending.find('\n');
        if (newline != std::string::npos) {
            std::string line = mPending.substr(0, newline);
            mPending.erase(0, newline + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
        // Checked after the search of mPending, so a line already buffered is returned even with a
        // timeout of 0.
        if (left.count() <= 0 || mOutput < 0) {
            return "";
        }
        struct pollfd fd = {mOutput, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[256];
        ssize_t count = read(mOutput, buffer, sizeof(buffer));
        if (count <= 0) {
            return "";
        }
        mPending.append(buffer, static_cast<size_t>(count));
    }
}

void Peer::kill() {
    // The guard matters: a pid of -1 would signal every process the caller may signal, and 0 its
    // whole group.
    if (mPid <= 0) {
        return;
    }
    ::kill(mPid, SIGKILL);
    int status;
    waitpid(mPid, &status, 0);
    mPid = -1;
}

}  // namespace nms_test
