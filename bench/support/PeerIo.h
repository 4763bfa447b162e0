#pragma once

#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nuvora {
namespace bench_support {

// Reads exactly size bytes; false when the peer closed or failed first.
inline bool readFully(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t count = read(fd, data, size);
        if (count <= 0) {
            return false;
        }
        data += count;
        size -= static_cast<size_t>(count);
    }
    return true;
}

// Writes exactly size bytes; false when the peer closed or failed first.
inline bool writeFully(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t count = write(fd, data, size);
        if (count <= 0) {
            return false;
        }
        data += count;
        size -= static_cast<size_t>(count);
    }
    return true;
}

// Kills a spawned peer (SIGKILL) and reaps it; nothing for pid <= 0.
inline void stopProcess(pid_t pid) {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

}  // namespace bench_support
}  // namespace nuvora
