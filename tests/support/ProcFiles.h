#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace nuvora {
namespace testing_support {

// Descriptors open in process pid, or in this process when pid is 0 (without the one that lists
// them); -1 when they cannot be listed.
inline int openDescriptorCount(pid_t pid = 0) {
    const std::string dirPath = pid == 0 ? "/proc/self/fd" : "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(dirPath.c_str());
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(dir);
    return pid == 0 ? count - 1 : count;
}

// Descriptors open in process pid whose target does not start with `except` ("pipe:" leaves out
// pipes); -1 when they cannot be listed.
inline int openDescriptorCountExcept(pid_t pid, const std::string& except) {
    const std::string dirPath = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(dirPath.c_str());
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        char target[256] = {};
        const ssize_t n =
                readlink((dirPath + "/" + entry->d_name).c_str(), target, sizeof(target) - 1);
        if (n <= 0 || std::string(target).compare(0, except.size(), except) != 0) {
            ++count;
        }
    }
    closedir(dir);
    return count;
}

// What the descriptors of process pid refer to, one "fd -> target" line each, for a failure
// message.
inline std::string openDescriptors(pid_t pid) {
    const std::string dirPath = "/proc/" + std::to_string(pid) + "/fd";
    std::string out;
    DIR* dir = opendir(dirPath.c_str());
    if (dir == nullptr) {
        return out;
    }
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        char target[256] = {};
        const ssize_t n =
                readlink((dirPath + "/" + entry->d_name).c_str(), target, sizeof(target) - 1);
        out += std::string(entry->d_name) + " -> " + (n > 0 ? target : "?") + "\n";
    }
    closedir(dir);
    return out;
}

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM", "VmSize"); 0 when missing.
inline size_t statusKb(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size() + 1, key + ":") == 0) {
            return std::stoul(line.substr(key.size() + 1));
        }
    }
    return 0;
}

}  // namespace testing_support
}  // namespace nuvora
