#pragma once

#include <grp.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace nuvora {
namespace testing_support {

// Connections to a service made by child processes, so that the service sees them as coming
// from that many peers: each child makes up to perProcess connections with connectOne (-1 when
// it fails), as user uidOf(child index) when this process runs as root (group 0 kept), hands
// them to this process and ends. The connections keep the child's credentials. Returns them in
// the order they were made; a failed one is -1.
inline std::vector<int> connectAsPeers(const std::function<int()>& connectOne, size_t count,
                                       size_t perProcess,
                                       const std::function<uid_t(size_t)>& uidOf) {
    std::vector<int> fds;
    for (size_t child = 0; fds.size() < count; ++child) {
        const size_t n = std::min(perProcess, count - fds.size());
        int channel[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(channel[0]);
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(0) != 0 || setuid(uidOf(child)) != 0)) {
                _exit(3);
            }
            for (size_t i = 0; i < n; ++i) {
                int fd = connectOne();
                char byte = fd >= 0 ? 1 : 0;
                struct iovec iov = {&byte, 1};
                alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
                struct msghdr msg = {};
                msg.msg_iov = &iov;
                msg.msg_iovlen = 1;
                if (fd >= 0) {
                    msg.msg_control = control;
                    msg.msg_controllen = sizeof(control);
                    struct cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
                    cmsg->cmsg_level = SOL_SOCKET;
                    cmsg->cmsg_type = SCM_RIGHTS;
                    cmsg->cmsg_len = CMSG_LEN(sizeof(int));
                    memcpy(CMSG_DATA(cmsg), &fd, sizeof(int));
                }
                if (sendmsg(channel[1], &msg, 0) != 1) {
                    _exit(4);
                }
                if (fd >= 0) {
                    close(fd);
                }
            }
            _exit(0);
        }
        close(channel[1]);
        for (size_t i = 0; i < n && pid > 0; ++i) {
            char byte = 0;
            struct iovec iov = {&byte, 1};
            alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
            struct msghdr msg = {};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof(control);
            if (recvmsg(channel[0], &msg, MSG_CMSG_CLOEXEC) != 1) {
                break;
            }
            int fd = -1;
            struct cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
            if (byte == 1 && cmsg != nullptr && cmsg->cmsg_type == SCM_RIGHTS) {
                memcpy(&fd, CMSG_DATA(cmsg), sizeof(int));
            }
            fds.push_back(fd);
        }
        close(channel[0]);
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
        }
        if (pid <= 0 || (fds.size() < (child + 1) * perProcess && fds.size() < count)) {
            // The child failed before it made its share.
            break;
        }
    }
    return fds;
}

}  // namespace testing_support
}  // namespace nuvora
