#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <unordered_map>

#include <utils/Errors.h>
#include <utils/Mutex.h>
#include <utils/RefBase.h>

#include "platform/hidl/Parcel.h"

namespace android {
namespace hardware {

class Connection;
struct IBase;

// The process's thread pool and what it serves: listening sockets of registered services,
// connections, and queued work (calls read by waiting threads, death notices). The pool threads
// wait on one epoll set; a connection is in it with a one-shot registration that its reader
// re-arms, so one thread at a time reads a socket.
class ProcessState {
  public:
    static ProcessState& self();

    // Before the pool starts: the pool gets maxThreads threads, counting the caller when it will
    // join. Without it, a process gets one pool thread of its own.
    status_t configure(size_t maxThreads, bool callerWillJoin);
    // Runs the pool loop on the calling thread until leaveJoin() is called.
    void join();
    // Makes the threads in join() return once they finished the work in hand.
    void leaveJoin();

    // The most connections a process keeps. When a service reaches it, it closes the oldest
    // idle connection it accepted (see Connection::idle) to make room, or else the new one.
    static constexpr size_t kMaxConnections = 512;
    // The most connections a service accepts from one peer process and from one peer user
    // (SO_PEERCRED); those beyond are closed at once. Clients of one process share one
    // connection, so these bound only peers that open connections without end.
    static constexpr size_t kMaxConnectionsPerPeerProcess = 16;
    static constexpr size_t kMaxConnectionsPerPeerUid = 128;
    // How long an accepted connection must have carried no call to be closed for room.
    static constexpr int64_t kIdleConnectionNs = 10 * 1000000000LL;

    // A connection is registered one-shot for the epoll events given (EPOLLIN, EPOLLRDHUP,
    // EPOLLOUT); with none, a hang-up is still reported, once.
    void addConnection(const sp<Connection>& connection, int fd, uint32_t events);
    void setEvents(uint64_t id, int fd, uint32_t events);
    void removeConnection(uint64_t id, int fd);
    // Serves connections accepted on a listening socket with root as their handle 0.
    status_t addListener(int fd, const sp<IBase>& root, TransactFn transact);
    void enqueue(std::function<void()> work);
    // Runs work on a pool thread once the monotonic clock reached when (or later, when every
    // pool thread is busy then).
    void runAt(int64_t when, std::function<void()> work);

  private:
    struct Listener {
        int fd;
        sp<IBase> root;
        TransactFn transact;
    };

    ProcessState();

    // Starts the pool threads the first time it is called.
    void startPool();
    void poolLoop(bool joined);
    // Runs on a pool thread: wakes a joined thread, handing itself on when it ran elsewhere.
    void wakeJoined();
    void handleEvent(uint64_t tag, uint32_t events);
    void acceptConnections(uint64_t id);
    // Whether a connection just accepted from this peer may stay; makes room by closing an idle
    // one when the process is full.
    bool admit(pid_t pid, uid_t uid);
    // The earliest timer's time, or -1 with none.
    int64_t nextTimer();
    // Runs the timers that are due.
    void runTimers();
    // Takes the next pending connection off a listener and closes it at once; false when there
    // was none or no descriptor for it.
    bool refuseOne(int listenerFd);
    // Out of descriptors, even the reserve one: the listeners wait until a connection closes
    // or a while has passed, instead of waking the pool again and again.
    void pauseListeners(bool paused);

    int mEpoll;
    int mWakeFd;
    std::atomic<bool> mLeaveJoin{false};
    // Kept open to be given up when the process runs out of descriptors, so that the pending
    // connection can still be accepted and closed.
    int mReserveFd GUARDED_BY(mLock) = -1;
    bool mListenersPaused GUARDED_BY(mLock) = false;

    Mutex mLock;
    size_t mMaxThreads GUARDED_BY(mLock) = 1;
    bool mCallerWillJoin GUARDED_BY(mLock) = false;
    bool mStarted GUARDED_BY(mLock) = false;
    std::deque<std::function<void()>> mWork GUARDED_BY(mLock);
    std::unordered_map<uint64_t, wp<Connection>> mConnections GUARDED_BY(mLock);
    std::multimap<int64_t, std::function<void()>> mTimers GUARDED_BY(mLock);
    uint64_t mNextListenerId GUARDED_BY(mLock) = 1;
    std::map<uint64_t, Listener> mListeners GUARDED_BY(mLock);
};

}  // namespace hardware
}  // namespace android
