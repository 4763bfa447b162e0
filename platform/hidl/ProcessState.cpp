// Runs a pool of threads that wait on one epoll set and serve connections, listening sockets,
// queued work and timers. poolLoop() waits, runs the due timers and passes each event to
// handleEvent(), which uses the tag to run one work item, accept connections or call the
// connection's onEvents(). mLock guards the maps, the work queue and the timers, and is released
// before work, timers or connection events run, since these may call back into this class. Adding
// a connection, listener or timer, or calling join(), starts the threads; configure() has to come
// before that.
#define LOG_TAG "HwProcessState"

#include "platform/hidl/ProcessState.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <log/log.h>

#include "platform/hidl/Connection.h"
#include "platform/hidl/IBase.h"
#include "platform/hidl/LogRateLimit.h"

namespace android {
namespace hardware {

namespace {

// An epoll tag is an id shifted left by two with the kind in the low bits; 0 is the wake fd.
constexpr uint64_t kWakeTag = 0;
constexpr uint64_t kConnectionKind = 1;
constexpr uint64_t kListenerKind = 2;
constexpr int kPausedListenerRetryMs = 100;

// Id 5 of a connection gives 21, from which handleEvent() gets back kind 21 & 3 = 1 and id 21 >> 2
// = 5. As both kinds are nonzero, no such tag equals kWakeTag, even for id 0.
uint64_t tagOf(uint64_t id, uint64_t kind) {
    return (id << 2) | kind;
}

// Lets a log line through at most once a second and counts the ones held back.
class LogThrottle {
  public:
    // True when the line may be logged now; *suppressed tells how many were held back since.
    bool allow(size_t* suppressed) {
        std::lock_guard<std::mutex> lock(mLock);
        auto now = std::chrono::steady_clock::now();
        // Of ten calls within a second the first returns true with 0 held back and nine are
        // counted; the next call after that second returns true with 9.
        if (mLogged && now - mLast < std::chrono::seconds(1)) {
            ++mSuppressed;
            return false;
        }
        mLogged = true;
        mLast = now;
        *suppressed = mSuppressed;
        mSuppressed = 0;
        return true;
    }

  private:
    std::mutex mLock;
    bool mLogged = false;
    std::chrono::steady_clock::time_point mLast;
    size_t mSuppressed = 0;
};

LogThrottle gAcceptLog;
// One per kind of refused connection: of one process, of one user, beyond the process's limit.
LogThrottle gRefusalLog[3];

// Whether the current thread is in join().
thread_local bool tJoined = false;

}  // namespace

ProcessState& ProcessState::self() {
    // Never destroyed: pool threads use it until the process ends.
    static ProcessState* state = new ProcessState();
    return *state;
}

ProcessState::ProcessState() {
    mEpoll = epoll_create1(EPOLL_CLOEXEC);
    // A semaphore: each read takes one queued work item.
    mWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
    LOG_ALWAYS_FATAL_IF(mEpoll < 0 || mWakeFd < 0, "Cannot set up the thread pool: %s",
                        strerror(errno));
    struct epoll_event event = {};
    // Neither edge-triggered nor one-shot: the descriptor goes on waking threads while work tokens
    // are left in it.
    event.events = EPOLLIN;
    event.data.u64 = kWakeTag;
    epoll_ctl(mEpoll, EPOLL_CTL_ADD, mWakeFd, &event);
    // A spare descriptor that refuseOne() gives up for a moment when no other is to be had.
    mReserveFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

status_t ProcessState::configure(size_t maxThreads, bool callerWillJoin) {
    Mutex::Autolock lock(mLock);
    // Zero would make startPool() compute 0 - 1 in an unsigned type when the caller is going to
    // join.
    if (maxThreads == 0) {
        return BAD_VALUE;
    }
    // startPool() takes the number of threads once, so a later change would have no effect.
    if (mStarted) {
        ALOGW("configureRpcThreadpool after the pool started; ignored");
        return INVALID_OPERATION;
    }
    mMaxThreads = maxThreads;
    mCallerWillJoin = callerWillJoin;
    return OK;
}

void ProcessState::startPool() {
    size_t threads;
    {
        Mutex::Autolock lock(mLock);
        if (mStarted) {
            return;
        }
        // Set while the lock is held, so of several callers at once only one creates the threads.
        mStarted = true;
        // The joining caller supplies the missing thread: of 4 configured, 3 are created here; of
        // 1, none, and nothing is served until join() is called.
        threads = mMaxThreads - (mCallerWillJoin ? 1 : 0);
    }
    for (size_t i = 0; i < threads; ++i) {
        std::thread([this, i] {
            std::string name = "HwBinder:" + std::to_string(getpid()) + "_" + std::to_string(i);
            // Linux refuses thread names longer than 15 characters, so the name is cut rather than
            // lost.
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            // This loop never returns for a thread that is not joined, so there is nothing to wait
            // for and the thread is detached.
            poolLoop(false);
        }).detach();
    }
}

void ProcessState::join() {
    startPool();
    tJoined = true;
    poolLoop(true);
    tJoined = false;
}

// Lets one thread return from join(): the first joined thread to reach the top of poolLoop() takes
// the flag, and the queued item only serves to wake one. With no thread in join() the request
// stays, and the next join() returns at once.
void ProcessState::leaveJoin() {
    mLeaveJoin = true;
    enqueue([this] { wakeJoined(); });
}

void ProcessState::wakeJoined() {
    // On a joined thread returning is enough, because its loop checks the flag next. With the flag
    // already taken there is nobody left to wake.
    if (tJoined || !mLeaveJoin) {
        return;
    }
    // Another pool thread took the wake-up; pass it on, without spinning, until a joined thread
    // takes it.
    usleep(1000);
    enqueue([this] { wakeJoined(); });
}

void ProcessState::addConnection(const sp<Connection>& connection, int fd, uint32_t events) {
    {
        Mutex::Autolock lock(mLock);
        // Entered before the descriptor is watched, since another thread may get an event at once
        // and has to find the connection.
        mConnections[connection->id()] = connection;
    }
    struct epoll_event event = {};
    // After one event the descriptor stays silent until setEvents() arms it again, so a single
    // event is not handed to several pool threads.
    event.events = events | EPOLLONESHOT;
    event.data.u64 = tagOf(connection->id(), kConnectionKind);
    if (epoll_ctl(mEpoll, EPOLL_CTL_ADD, fd, &event) != 0) {
        ALOGE("Cannot watch connection %d: %s", fd, strerror(errno));
    }
    startPool();
}

void ProcessState::setEvents(uint64_t id, int fd, uint32_t events) {
    struct epoll_event event = {};
    event.events = events | EPOLLONESHOT;
    event.data.u64 = tagOf(id, kConnectionKind);
    epoll_ctl(mEpoll, EPOLL_CTL_MOD, fd, &event);
}

void ProcessState::removeConnection(uint64_t id, int fd) {
    epoll_ctl(mEpoll, EPOLL_CTL_DEL, fd, nullptr);
    bool resume;
    {
        Mutex::Autolock lock(mLock);
        // Another thread may already have fetched an event with this id; handleEvent() then finds
        // no entry and drops it.
        mConnections.erase(id);
        resume = mListenersPaused;
    }
    if (resume) {
        // Called outside the block above because pauseListeners() takes mLock itself.
        pauseListeners(false);
    }
}

void ProcessState::pauseListeners(bool paused) {
    Mutex::Autolock lock(mLock);
    if (mListenersPaused == paused) {
        return;
    }
    mListenersPaused = paused;
    // refuseOne() may have failed to get the spare descriptor back; resuming is the time to try
    // again.
    if (!paused && mReserveFd < 0) {
        mReserveFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    for (const auto& entry : mListeners) {
        struct epoll_event event = {};
        // A waiting client keeps a listening socket readable, so without this the pool would spin
        // on a connection it cannot accept. With no events asked for, the registration stays and
        // can be switched on again.
        event.events = paused ? 0u : static_cast<uint32_t>(EPOLLIN);
        event.data.u64 = tagOf(entry.first, kListenerKind);
        epoll_ctl(mEpoll, EPOLL_CTL_MOD, entry.second.fd, &event);
    }
}

status_t ProcessState::addListener(int fd, const sp<IBase>& root, TransactFn transact) {
    uint64_t id;
    {
        Mutex::Autolock lock(mLock);
        id = mNextListenerId++;
        mListeners[id] = Listener{fd, root, transact};
    }
    struct epoll_event event = {};
    event.events = EPOLLIN;
    event.data.u64 = tagOf(id, kListenerKind);
    if (epoll_ctl(mEpoll, EPOLL_CTL_ADD, fd, &event) != 0) {
        // Saved first, as logging may change errno.
        status_t status = -errno;
        ALOGE("Cannot watch listening socket: %s", strerror(errno));
        Mutex::Autolock lock(mLock);
        // Undoes only the registration; fd is not closed here and remains the caller's.
        mListeners.erase(id);
        return status;
    }
    startPool();
    return OK;
}

void ProcessState::enqueue(std::function<void()> work) {
    {
        Mutex::Autolock lock(mLock);
        // Queued before the token is written: a thread woken earlier would find no work and use up
        // the token, leaving the item stranded. This does not start the pool, so the work waits
        // until something else does.
        mWork.push_back(std::move(work));
    }
    uint64_t one = 1;
    while (write(mWakeFd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

// The time is absolute, in nanoseconds of the monotonic clock, and the work runs on a pool thread
// at that time or later.
void ProcessState::runAt(int64_t when, std::function<void()> work) {
    bool earliest;
    {
        Mutex::Autolock lock(mLock);
        earliest = mTimers.empty() || when < mTimers.begin()->first;
        mTimers.emplace(when, std::move(work));
    }
    // For a later timer the sleeping threads need no wake-up, as they already wake for the earlier
    // one and then compute their timeout anew.
    if (earliest) {
        // A pool thread asleep in epoll_wait looks at the timers again; it finds no work.
        uint64_t one = 1;
        while (write(mWakeFd, &one, sizeof(one)) < 0 && errno == EINTR) {
        }
    }
    startPool();
}

int64_t ProcessState::nextTimer() {
    Mutex::Autolock lock(mLock);
    return mTimers.empty() ? -1 : mTimers.begin()->first;
}

void ProcessState::runTimers() {
    for (;;) {
        std::function<void()> work;
        {
            Mutex::Autolock lock(mLock);
            if (mTimers.empty() || mTimers.begin()->first > systemTime(SYSTEM_TIME_MONOTONIC)) {
                return;
            }
            // Taken out under the lock and run after it is released: several threads can share the
            // due timers without running one twice, and the work may itself call runAt().
            work = std::move(mTimers.begin()->second);
            mTimers.erase(mTimers.begin());
        }
        work();
    }
}

void ProcessState::poolLoop(bool joined) {
    struct epoll_event events[8];
    for (;;) {
        // The exchange lets just one joined thread consume a request to leave.
        if (joined && mLeaveJoin.exchange(false)) {
            return;
        }
        bool paused;
        {
            Mutex::Autolock lock(mLock);
            paused = mListenersPaused;
        }
        // Paused listeners try again now and then, in case no connection closes.
        int timeout = paused ? kPausedListenerRetryMs : -1;
        const int64_t timer = nextTimer();
        if (timer >= 0) {
            // Rounded up to whole milliseconds, 1500000 ns giving 2: rounding down would give 0
            // for the last fraction and spin until the timer is due. The cap of a minute keeps the
            // value within an int, and a longer wait simply goes round the loop again.
            const int64_t left = timer - systemTime(SYSTEM_TIME_MONOTONIC);
            const int untilTimer = left <= 0 ? 0
                                             : static_cast<int>(std::min<int64_t>(
                                                       (left + 999999) / 1000000, 60 * 1000));
            timeout = timeout < 0 ? untilTimer : std::min(timeout, untilTimer);
        }
        int count = epoll_wait(mEpoll, events, 8, timeout);
        runTimers();
        // The wait ended without an event, so the listeners are switched on again; if descriptors
        // are still short, acceptConnections() pauses them once more.
        if (count == 0 && paused) {
            pauseListeners(false);
            continue;
        }
        if (count < 0) {
            if (errno != EINTR) {
                ALOGE("epoll_wait failed: %s", strerror(errno));
            }
            continue;
        }
        for (int i = 0; i < count; ++i) {
            handleEvent(events[i].data.u64, events[i].events);
        }
    }
}

void ProcessState::handleEvent(uint64_t tag, uint32_t events) {
    if (tag == kWakeTag) {
        uint64_t value;
        // Several threads may wake for one token. The read does not block, so those that come too
        // late fail here and go back to waiting.
        if (read(mWakeFd, &value, sizeof(value)) != sizeof(value)) {
            return;
        }
        std::function<void()> work;
        {
            Mutex::Autolock lock(mLock);
            // runAt() writes tokens without queueing work, so a token may find the queue empty.
            if (mWork.empty()) {
                return;
            }
            work = std::move(mWork.front());
            mWork.pop_front();
        }
        work();
        return;
    }
    uint64_t id = tag >> 2;
    if ((tag & 3) == kListenerKind) {
        acceptConnections(id);
        return;
    }
    // Declared outside the locked block so that, if this becomes the last reference, it is dropped
    // after mLock is released.
    sp<Connection> connection;
    {
        Mutex::Autolock lock(mLock);
        auto it = mConnections.find(id);
        if (it != mConnections.end()) {
            connection = it->second.promote();
        }
    }
    if (connection != nullptr) {
        connection->onEvents(events);
    }
}

void ProcessState::acceptConnections(uint64_t id) {
    Listener listener;
    {
        Mutex::Autolock lock(mLock);
        auto it = mListeners.find(id);
        if (it == mListeners.end()) {
            return;
        }
        // A copy keeps the root object alive and lets the accepting below run without mLock.
        listener = it->second;
    }
    // Takes all waiting clients and ends on EAGAIN, so the listening socket has to be
    // non-blocking; otherwise the thread would stay in accept4().
    for (;;) {
        int fd = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            int error = errno;
            if (error == EINTR) {
                continue;
            }
            if (error == EAGAIN || error == EWOULDBLOCK) {
                return;
            }
            size_t suppressed;
            if (gAcceptLog.allow(&suppressed)) {
                ALOGE("accept failed: %s (%zu more since the last report)", strerror(error),
                      suppressed);
            }
            if ((error == EMFILE || error == ENFILE) && refuseOne(listener.fd)) {
                // The client learns at once that it was refused, and the listener is quiet.
                continue;
            }
            if (error == EMFILE || error == ENFILE) {
                // Reached when no spare descriptor was left or refusing failed. The listeners rest
                // until a connection is removed or a pool thread's wait times out.
                pauseListeners(true);
            }
            return;
        }
        struct ucred peer = {};
        socklen_t length = sizeof(peer);
        // The kernel reports who connected, so the limits do not rest on anything the client says.
        // A client whose credentials cannot be read is turned away.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
            !admit(peer.pid, peer.uid)) {
            close(fd);
            continue;
        }
        sp<Connection> connection = new Connection(fd, listener.root, listener.transact);
        connection->start(true);
    }
}

bool ProcessState::admit(pid_t pid, uid_t uid) {
    // Looked at outside mLock: a connection's own lock comes before it, and the last reference
    // to a connection must not go while it is held.
    std::vector<sp<Connection>> connections;
    {
        Mutex::Autolock lock(mLock);
        connections.reserve(mConnections.size());
        for (const auto& entry : mConnections) {
            sp<Connection> connection = entry.second.promote();
            if (connection != nullptr) {
                connections.push_back(std::move(connection));
            }
        }
    }
    size_t ofProcess = 0;
    size_t ofUid = 0;
    for (const sp<Connection>& connection : connections) {
        // Only live connections that were accepted count against a peer, not those already dead or
        // opened from this side.
        if (connection->isDead() || !connection->accepted()) {
            continue;
        }
        ofProcess += connection->peerPid() == pid ? 1 : 0;
        ofUid += connection->peerUid() == uid ? 1 : 0;
    }
    size_t limit = 0;
    const char* what = nullptr;
    size_t kind = 0;
    // The new connection is not registered yet, so a peer that has reached the limit is refused
    // and one just below it still gets in.
    if (ofProcess >= kMaxConnectionsPerPeerProcess) {
        limit = kMaxConnectionsPerPeerProcess;
        what = "connections of one process";
    } else if (ofUid >= kMaxConnectionsPerPeerUid) {
        limit = kMaxConnectionsPerPeerUid;
        what = "connections of one user";
        kind = 1;
    }
    // Full: the oldest idle connection makes room.
    sp<Connection> oldestIdle;
    // Reached only by a peer within its own limits, so one that has used up its share cannot push
    // out the connections of others.
    if (what == nullptr && connections.size() >= kMaxConnections) {
        const int64_t idleSince = systemTime(SYSTEM_TIME_MONOTONIC) - kIdleConnectionNs;
        for (const sp<Connection>& connection : connections) {
            // The lowest id counts as the oldest: with 4, 7 and 9 accepted and only 7 and 9 idle,
            // 7 is chosen.
            if (connection->accepted() &&
                (oldestIdle == nullptr || connection->id() < oldestIdle->id()) &&
                connection->idle(idleSince)) {
                oldestIdle = connection;
            }
        }
        if (oldestIdle == nullptr) {
            limit = kMaxConnections;
            what = "connections in all";
            kind = 2;
        }
    }
    if (what != nullptr) {
        size_t suppressed;
        // Each kind of refusal has its own throttle, so many refusals of one kind do not hide the
        // first of another.
        if (gRefusalLog[kind].allow(&suppressed)) {
            ALOGE("Connection of pid %d uid %u refused: %zu %s are the limit (%zu more since the "
                  "last report)",
                  static_cast<int32_t>(pid), static_cast<uint32_t>(uid), limit, what, suppressed);
        }
        return false;
    }
    if (oldestIdle != nullptr) {
        ALOGW_LIMITED(
                "Connection of pid %d closed to make room for one of pid %d: %zu "
                "connections are the limit",
                static_cast<int32_t>(oldestIdle->peerPid()), static_cast<int32_t>(pid),
                kMaxConnections);
        // Done with mLock released, as disconnecting may take the connection's own lock.
        oldestIdle->disconnect("idle while the process was full");
    }
    return true;
}

bool ProcessState::refuseOne(int listenerFd) {
    // Held throughout, so that two threads cannot both close the same spare descriptor.
    Mutex::Autolock lock(mLock);
    if (mReserveFd < 0) {
        return false;
    }
    // Frees one descriptor number, which accept4() can use to take the client off the queue;
    // closing it at once tells the client and frees the number again.
    close(mReserveFd);
    int fd = accept4(listenerFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
        close(fd);
    }
    // May fail if another thread was faster; mReserveFd is then negative and the next call returns
    // false until pauseListeners() has reopened it.
    mReserveFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    return fd >= 0;
}

}  // namespace hardware
}  // namespace android
