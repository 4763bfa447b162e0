#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tools/common/TempDirectory.h"

namespace nms_test {

// A child process running the RPC test peer, with its standard output on a pipe and its
// standard error in a file. Killed and reaped on destruction.
class Peer {
  public:
    Peer(const std::string& mode, const std::string& socketDir, const std::string& stderrPath);
    ~Peer();

    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool started() const { return mPid > 0; }
    pid_t pid() const { return mPid; }
    // The next line the peer prints, or "" when none came within the timeout.
    std::string readLine(int timeoutMs);
    // SIGKILL, then reap.
    void kill();

  private:
    pid_t mPid = -1;
    int mOutput = -1;
    std::string mPending;
};

// Temporary directory removed with its content on destruction.
class TempDir {
  public:
    TempDir() : mDir("nms-rpc") {}
    const std::string& path() const { return mDir.path(); }

  private:
    nms::TempDirectory mDir;
};

}  // namespace nms_test
