#pragma once

#include <sys/stat.h>

namespace nuvora {

// What a file found where a regular file was expected is, for a log line: "fifo",
// "directory", ...
inline const char* fileKindName(mode_t mode) {
    if (S_ISREG(mode)) {
        return "regular file";
    }
    if (S_ISDIR(mode)) {
        return "directory";
    }
    if (S_ISFIFO(mode)) {
        return "fifo";
    }
    if (S_ISSOCK(mode)) {
        return "socket";
    }
    if (S_ISCHR(mode)) {
        return "character device";
    }
    if (S_ISBLK(mode)) {
        return "block device";
    }
    if (S_ISLNK(mode)) {
        return "symbolic link";
    }
    return "file of unknown type";
}

}  // namespace nuvora
