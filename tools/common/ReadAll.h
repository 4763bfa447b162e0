#pragma once

#include <errno.h>
#include <stdint.h>
#include <unistd.h>

#include <string>

namespace nms {

// Everything fd yields until its end (or an error), read in blocks; at most limit bytes, and
// *tooLarge (when given) tells whether fd had more, which are left unread.
inline std::string readAll(int fd, size_t limit = SIZE_MAX, bool* tooLarge = nullptr) {
    std::string text;
    char buffer[65536];
    if (tooLarge != nullptr) {
        *tooLarge = false;
    }
    for (;;) {
        const size_t room = limit - text.size();
        const ssize_t n = read(fd, buffer, room < sizeof(buffer) ? room + 1 : sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return text;
        }
        if (static_cast<size_t>(n) > room) {
            text.append(buffer, room);
            if (tooLarge != nullptr) {
                *tooLarge = true;
            }
            return text;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace nms
