#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace nuvora {
namespace testing_support {

// Calls visit(name, target) for each descriptor open in process pid, or in this process when pid
// is 0 (including the one that lists them); false when they cannot be listed.
template <typename Visit>
bool forEachDescriptor(pid_t pid, Visit visit) {
    const std::string dirPath = pid == 0 ? "/proc/self/fd" : "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(dirPath.c_str());
    if (dir == nullptr) {
        return false;
    }
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        char target[256] = {};
        const ssize_t n =
                readlink((dirPath + "/" + entry->d_name).c_str(), target, sizeof(target) - 1);
        visit(std::string(entry->d_name), std::string(n > 0 ? target : "?"));
    }
    closedir(dir);
    return true;
}

// Descriptors open in process pid, or in this process when pid is 0 (without the one that lists
// them); -1 when they cannot be listed.
inline int openDescriptorCount(pid_t pid = 0) {
    int count = 0;
    if (!forEachDescriptor(pid, [&](const std::string&, const std::string&) { ++count; })) {
        return -1;
    }
    return pid == 0 ? count - 1 : count;
}

// Descriptors open in process pid whose target does not start with `except` ("pipe:" leaves out
// pipes); -1 when they cannot be listed.
inline int openDescriptorCountExcept(pid_t pid, const std::string& except) {
    int count = 0;
    const bool listed = forEachDescriptor(pid, [&](const std::string&, const std::string& target) {
        count += target.compare(0, except.size(), except) != 0 ? 1 : 0;
    });
    return listed ? count : -1;
}

// What the descriptors of process pid refer to, one "fd -> target" line each, for a failure
// message.
inline std::string openDescriptors(pid_t pid) {
    std::string out;
    forEachDescriptor(pid, [&](const std::string& name, const std::string& target) {
        out += name + " -> " + target + "\n";
    });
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
