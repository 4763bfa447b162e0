#pragma once

#include <errno.h>
#include <unistd.h>

#include <string>

namespace nms {

// Everything fd yields until its end (or an error), read in blocks.
inline std::string readAll(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return text;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace nms
