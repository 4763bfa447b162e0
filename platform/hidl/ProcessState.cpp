#define LOG_TAG "HwProcessState"

#include "platform/hidl/ProcessState.h"

#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <log/log.h>

#include "platform/hidl/Connection.h"
#include "platform/hidl/IBase.h"

namespace android {
namespace hardware {

namespace {

// An epoll tag is an id shifted left by two with the kind in the low bits; 0 is the wake fd.
constexpr uint64_t kWakeTag = 0;
constexpr uint64_t kConnectionKind = 1;
constexpr uint64_t kListenerKind = 2;

uint64_t tagOf(uint64_t id, uint64_t kind) {
    return (id << 2) | kind;
}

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
    event.events = EPOLLIN;
    event.data.u64 = kWakeTag;
    epoll_ctl(mEpoll, EPOLL_CTL_ADD, mWakeFd, &event);
}

status_t ProcessState::configure(size_t maxThreads, bool callerWillJoin) {
    Mutex::Autolock lock(mLock);
    if (maxThreads == 0) {
        return BAD_VALUE;
    }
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
        mStarted = true;
        threads = mMaxThreads - (mCallerWillJoin ? 1 : 0);
    }
    for (size_t i = 0; i < threads; ++i) {
        std::thread([this, i] {
            std::string name = "HwBinder:" + std::to_string(getpid()) + "_" + std::to_string(i);
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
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

void ProcessState::leaveJoin() {
    mLeaveJoin = true;
    enqueue([this] { wakeJoined(); });
}

void ProcessState::wakeJoined() {
    if (tJoined || !mLeaveJoin) {
        return;
    }
    // Another pool thread took the wake-up; pass it on, without spinning, until a joined thread
    // takes it.
    usleep(1000);
    enqueue([this] { wakeJoined(); });
}

void ProcessState::addConnection(const sp<Connection>& connection, int fd, bool armed) {
    {
        Mutex::Autolock lock(mLock);
        mConnections[connection->id()] = connection;
    }
    struct epoll_event event = {};
    event.events = armed ? (EPOLLIN | EPOLLRDHUP | EPOLLONESHOT) : EPOLLONESHOT;
    event.data.u64 = tagOf(connection->id(), kConnectionKind);
    if (epoll_ctl(mEpoll, EPOLL_CTL_ADD, fd, &event) != 0) {
        ALOGE("Cannot watch connection %d: %s", fd, strerror(errno));
    }
    startPool();
}

void ProcessState::setArmed(uint64_t id, int fd, bool armed) {
    struct epoll_event event = {};
    // Disarmed still one-shot: a hang-up is reported even without events, and only once so.
    event.events = armed ? (EPOLLIN | EPOLLRDHUP | EPOLLONESHOT) : EPOLLONESHOT;
    event.data.u64 = tagOf(id, kConnectionKind);
    epoll_ctl(mEpoll, EPOLL_CTL_MOD, fd, &event);
}

void ProcessState::removeConnection(uint64_t id, int fd) {
    epoll_ctl(mEpoll, EPOLL_CTL_DEL, fd, nullptr);
    Mutex::Autolock lock(mLock);
    mConnections.erase(id);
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
        status_t status = -errno;
        ALOGE("Cannot watch listening socket: %s", strerror(errno));
        Mutex::Autolock lock(mLock);
        mListeners.erase(id);
        return status;
    }
    startPool();
    return OK;
}

void ProcessState::enqueue(std::function<void()> work) {
    {
        Mutex::Autolock lock(mLock);
        mWork.push_back(std::move(work));
    }
    uint64_t one = 1;
    while (write(mWakeFd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

void ProcessState::poolLoop(bool joined) {
    struct epoll_event events[8];
    for (;;) {
        if (joined && mLeaveJoin.exchange(false)) {
            return;
        }
        int count = epoll_wait(mEpoll, events, 8, -1);
        if (count < 0) {
            if (errno != EINTR) {
                ALOGE("epoll_wait failed: %s", strerror(errno));
            }
            continue;
        }
        for (int i = 0; i < count; ++i) {
            handleEvent(events[i].data.u64);
        }
    }
}

void ProcessState::handleEvent(uint64_t tag) {
    if (tag == kWakeTag) {
        uint64_t value;
        if (read(mWakeFd, &value, sizeof(value)) != sizeof(value)) {
            return;
        }
        std::function<void()> work;
        {
            Mutex::Autolock lock(mLock);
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
    sp<Connection> connection;
    {
        Mutex::Autolock lock(mLock);
        auto it = mConnections.find(id);
        if (it != mConnections.end()) {
            connection = it->second.promote();
        }
    }
    if (connection != nullptr) {
        connection->onReadable();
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
        listener = it->second;
    }
    for (;;) {
        int fd = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                ALOGE("accept failed: %s", strerror(errno));
            }
            return;
        }
        sp<Connection> connection = new Connection(fd, listener.root, listener.transact);
        connection->start(true);
    }
}

}  // namespace hardware
}  // namespace android
