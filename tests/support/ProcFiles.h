#pragma once

#include <dirent.h>
#include <sys/types.h>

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
