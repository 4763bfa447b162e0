#define LOG_TAG "HwConnection"

#include "platform/hidl/Connection.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

#include <log/log.h>

#include "platform/hidl/BpHwRefBase.h"
#include "platform/hidl/FrameHeader.h"
#include "platform/hidl/IBase.h"
#include "platform/hidl/IPCThreadState.h"
#include "platform/hidl/InputBudget.h"
#include "platform/hidl/LogRateLimit.h"
#include "platform/hidl/ProcessState.h"
#include "platform/hidl/hidl_death_recipient.h"

namespace android {
namespace hardware {

namespace {

std::atomic<uint64_t> gNextConnectionId{1};

// mArmed once the one-shot registration reported its events: nothing is armed, not even the
// hang-up that an empty registration still reports.
constexpr uint32_t kFired = 0x80000000u;
constexpr uint32_t kReadEvents = EPOLLIN | EPOLLRDHUP;

nsecs_t now() {
    return systemTime(SYSTEM_TIME_MONOTONIC);
}

}  // namespace

Connection::Connection(int fd, const sp<IBase>& root, TransactFn rootTransact)
    : mId(gNextConnectionId++),
      mSocket(fd),
      mRoot(root),
      mRootTransact(rootTransact),
      mLastCall(now()) {
    struct ucred credentials = {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0) {
        mPeerUid = credentials.uid;
        mPeerPid = credentials.pid;
    }
}

Connection::~Connection() {
    bool registered;
    {
        Mutex::Autolock lock(mLock);
        registered = mRegistered && !mDead;
    }
    if (registered) {
        ProcessState::self().removeConnection(mId, mSocket);
    }
    Mutex::Autolock lock(mWriteLock);
    if (!mClosed) {
        close(mSocket);
        mClosed = true;
    }
}

void Connection::start(bool accepted) {
    uint32_t events = accepted ? kReadEvents : 0;
    {
        Mutex::Autolock lock(mLock);
        mAccepted = accepted;
        if (accepted) {
            mSelf = this;
        }
        mRegistered = true;
        mWatched = accepted;
        mArmed = events;
    }
    ProcessState::self().addConnection(this, mSocket, events);
}

void Connection::watch() {
    Mutex::Autolock lock(mLock);
    watchLocked();
}

void Connection::watchLocked() {
    if (mWatched) {
        return;
    }
    mWatched = true;
    updateArming();
}

void Connection::updateArming() {
    if (!mRegistered || mDead) {
        return;
    }
    uint32_t wanted = 0;
    if (mWatched && !mReading && !mParked) {
        wanted |= kReadEvents;
    }
    if (mOutputPending) {
        wanted |= EPOLLOUT;
    }
    // Once the registration fired it reports nothing, not even a hang-up; a reader at work
    // needs none.
    if (wanted == 0 && mArmed == kFired && mReading) {
        return;
    }
    if (wanted != mArmed) {
        ProcessState::self().setEvents(mId, mSocket, wanted);
        mArmed = wanted;
    }
}

bool Connection::peerGone() {
    Mutex::Autolock lock(mWriteLock);
    if (mClosed) {
        return true;
    }
    struct pollfd fd = {mSocket, POLLRDHUP, 0};
    return poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

status_t Connection::writeFrame(uint32_t kind, uint32_t sequence, uint32_t handle, uint32_t code,
                                uint32_t chain, const Parcel& payload, bool bounded) {
    const std::vector<int>& fds = payload.fileDescriptors();
    if (fds.size() > FrameHeader::kMaxDescriptors) {
        ALOGE("Frame with %zu descriptors refused: above the limit of %u", fds.size(),
              FrameHeader::kMaxDescriptors);
        return BAD_VALUE;
    }
    size_t size = payload.dataSize();
    uint8_t header[FrameHeader::kSize];
    FrameHeader{static_cast<uint32_t>(size),       kind, sequence, handle, code, 0,
                static_cast<uint32_t>(fds.size()), chain}
            .encode(header);
    {
        Mutex::Autolock lock(mWriteLock);
        if (mClosed) {
            return DEAD_OBJECT;
        }
        status_t status = mOutput.send(mSocket, header, sizeof(header), payload.data(), size, fds);
        if (status != OK) {
            // Part of a frame may be out: the stream cannot be used any more.
            shutdown(mSocket, SHUT_RDWR);
            return status == -EPIPE || status == -ECONNRESET ? DEAD_OBJECT : status;
        }
        if (bounded && mOutput.size() > kMaxPendingOutput) {
            ALOGE("Connection to pid %d: %zu bytes wait for a peer that does not read them; "
                  "closing it",
                  mPeerPid, mOutput.size());
            mOutput.clear();
            mOutputPending = false;
            // The reader sees the end of the stream and takes the connection for dead.
            shutdown(mSocket, SHUT_RDWR);
            return DEAD_OBJECT;
        }
        bool pending = !mOutput.empty();
        if (mOutputPending.exchange(pending) || !pending) {
            return OK;
        }
    }
    // The pool sends the rest once the socket is writable.
    Mutex::Autolock lock(mLock);
    updateArming();
    return OK;
}

bool Connection::flushOutput() {
    Mutex::Autolock lock(mWriteLock);
    if (mClosed) {
        return false;
    }
    status_t status = mOutput.flush(mSocket);
    mOutputPending = !mOutput.empty();
    if (status != OK) {
        shutdown(mSocket, SHUT_RDWR);
        return false;
    }
    return true;
}

status_t Connection::transact(uint32_t handle, uint32_t code, const Parcel& data, Parcel* reply) {
    if (data.dataSize() > FrameHeader::kMaxPayload) {
        ALOGE("Call %u of %zu bytes refused: above the limit of %u bytes", code, data.dataSize(),
              FrameHeader::kMaxPayload);
        return FAILED_TRANSACTION;
    }
    Waiter waiter(reply);
    const status_t status = sendCall(handle, code, data, &waiter);
    if (status != OK) {
        return status;
    }
    // The peer calls back while serving this call: this thread serves it, without the reader
    // role, which the nested call may need for calls of its own.
    while (std::unique_ptr<FrameReader::Frame> nested = awaitReply(&waiter)) {
        executeCall(nested.get());
    }
    return endCall(code, &waiter);
}

status_t Connection::sendCall(uint32_t handle, uint32_t code, const Parcel& data, Waiter* waiter) {
    {
        Mutex::Autolock lock(mLock);
        if (mDead) {
            return DEAD_OBJECT;
        }
        waiter->sequence = nextSequence();
        mWaiters[waiter->sequence] = waiter;
        mLastCall.store(now(), std::memory_order_relaxed);
        if (mAccepted) {
            waiter->deadline = now() + milliseconds_to_nanoseconds(kClientCallTimeoutMs);
        }
        // The reader role is taken before the call goes out, so that the pool no longer watches
        // the socket when the reply comes: a peer that answers at once would otherwise wake a
        // pool thread to read the reply and hand it over.
        if (!mReading) {
            takeReader();
            waiter->reading = true;
        }
    }
    const status_t status = writeFrame(FrameHeader::CALL, waiter->sequence, handle, code,
                                       IPCThreadState::self()->chainFor(mId), data, false);
    if (status != OK) {
        Mutex::Autolock lock(mLock);
        if (waiter->reading) {
            releaseReader();
        }
        mWaiters.erase(waiter->sequence);
    }
    return status;
}

std::unique_ptr<FrameReader::Frame> Connection::awaitReply(Waiter* waiter) {
    for (;;) {
        // Declared before the lock, so that what the read collected is dropped after it.
        ReadResult result;
        {
            Mutex::Autolock lock(mLock);
            if (waiter->done || mDead) {
                return nullptr;
            }
            if (!waiter->nested.empty()) {
                std::unique_ptr<FrameReader::Frame> call = std::move(waiter->nested.front());
                waiter->nested.erase(waiter->nested.begin());
                if (waiter->reading) {
                    releaseReader();
                    waiter->reading = false;
                }
                return call;
            }
            if (waiter->deadline != 0 && now() >= waiter->deadline) {
                waiter->expired = true;
                return nullptr;
            }
            if (!waiter->reading) {
                if (mReading) {
                    waiter->parked = true;
                    if (waiter->deadline != 0) {
                        waiter->wake.waitRelative(mLock, waiter->deadline - now());
                    } else {
                        waiter->wake.wait(mLock);
                    }
                    waiter->parked = false;
                    continue;
                }
                takeReader();
                waiter->reading = true;
            }
            mReader.setForced(true);
        }
        // The reader role is this thread's: it reads without the lock.
        FrameList frames;
        const ReadOutcome outcome = readFrames(true, waiter->deadline, &frames);
        Mutex::Autolock lock(mLock);
        route(&frames, &result);
        if (outcome == ReadOutcome::kFailed) {
            die("connection lost while a call was waiting", &result);
        }
        finish(&result);
    }
}

status_t Connection::endCall(uint32_t code, Waiter* waiter) {
    ReadResult result;
    {
        Mutex::Autolock lock(mLock);
        if (waiter->reading) {
            releaseReader();
        }
        mWaiters.erase(waiter->sequence);
        if (!waiter->nested.empty() && !mDead) {
            // Nested in a call that is over: served like any other call.
            result.calls.swap(waiter->nested);
        }
        waiter->nested.clear();
        if (waiter->expired) {
            expire(code, kClientCallTimeoutMs, &result);
        }
        finish(&result);
    }
    if (waiter->expired) {
        return TIMED_OUT;
    }
    if (!waiter->done) {
        return DEAD_OBJECT;
    }
    if (waiter->status != OK) {
        return waiter->status;
    }
    int32_t remoteStatus;
    if (waiter->reply->readInt32(&remoteStatus) != OK) {
        ALOGE("Reply to call %u without a status", code);
        return BAD_VALUE;
    }
    return remoteStatus;
}

void Connection::transactAsync(uint32_t handle, uint32_t code, const Parcel& data, int timeoutMs,
                               AsyncCallDone done) {
    if (data.dataSize() > FrameHeader::kMaxPayload) {
        ALOGE("Call %u of %zu bytes refused: above the limit of %u bytes", code, data.dataSize(),
              FrameHeader::kMaxPayload);
        done(FAILED_TRANSACTION);
        return;
    }
    uint32_t sequence;
    {
        Mutex::Autolock lock(mLock);
        if (mDead) {
            sequence = 0;
        } else {
            sequence = nextSequence();
            const nsecs_t deadline =
                    timeoutMs > 0 ? now() + milliseconds_to_nanoseconds(timeoutMs) : 0;
            mAsyncCalls[sequence] = AsyncCall{std::move(done), deadline, code, timeoutMs};
            mLastCall.store(now(), std::memory_order_relaxed);
            if (deadline != 0) {
                armTimer(deadline);
            }
            // Nobody waits to read the reply: the pool must.
            watchLocked();
        }
    }
    if (sequence == 0) {
        done(DEAD_OBJECT);
        return;
    }
    // Nothing waits for this call, so it is not part of a chain of nested calls; and like a
    // reply it never lets bytes pile up for a peer that does not read.
    status_t status = writeFrame(FrameHeader::CALL, sequence, handle, code, 0, data, true);
    if (status == OK) {
        return;
    }
    AsyncCallDone failed;
    {
        Mutex::Autolock lock(mLock);
        auto it = mAsyncCalls.find(sequence);
        if (it == mAsyncCalls.end()) {
            // The connection died meanwhile and ended the call already.
            return;
        }
        failed = std::move(it->second.done);
        mAsyncCalls.erase(it);
    }
    failed(status);
}

uint32_t Connection::nextSequence() {
    uint32_t sequence;
    do {
        sequence = mNextSequence++;
    } while (sequence == 0 || mWaiters.count(sequence) != 0 || mAsyncCalls.count(sequence) != 0);
    return sequence;
}

void Connection::armTimer(nsecs_t deadline) {
    if (mTimerAt != 0 && mTimerAt <= deadline) {
        return;
    }
    mTimerAt = deadline;
    wp<Connection> self = this;
    ProcessState::self().runAt(deadline, [self] {
        sp<Connection> connection = self.promote();
        if (connection != nullptr) {
            connection->onTimer();
        }
    });
}

void Connection::onTimer() {
    ReadResult result;
    {
        Mutex::Autolock lock(mLock);
        mTimerAt = 0;
        if (mDead) {
            return;
        }
        const nsecs_t at = now();
        auto first = mAsyncCalls.end();
        for (auto it = mAsyncCalls.begin(); it != mAsyncCalls.end(); ++it) {
            if (it->second.deadline != 0 &&
                (first == mAsyncCalls.end() || it->second.deadline < first->second.deadline)) {
                first = it;
            }
        }
        if (first == mAsyncCalls.end()) {
            return;
        }
        if (first->second.deadline > at) {
            armTimer(first->second.deadline);
            return;
        }
        const uint32_t code = first->second.code;
        const int timeoutMs = first->second.timeoutMs;
        result.completions.push_back(Completion{std::move(first->second.done), TIMED_OUT});
        mAsyncCalls.erase(first);
        expire(code, timeoutMs, &result);
        finish(&result);
    }
}

void Connection::disconnect(const char* reason) {
    ReadResult result;
    Mutex::Autolock lock(mLock);
    if (mDead) {
        return;
    }
    if (!mReading) {
        takeReader();
        die(reason, &result);
        releaseReader();
        finish(&result);
        return;
    }
    Mutex::Autolock writeLock(mWriteLock);
    if (!mClosed) {
        shutdown(mSocket, SHUT_RDWR);
    }
}

bool Connection::accepted() {
    Mutex::Autolock lock(mLock);
    return mAccepted;
}

bool Connection::idle(nsecs_t idleSince) {
    Mutex::Autolock lock(mLock);
    return !mDead && mProxies.empty() && mWaiters.empty() && mAsyncCalls.empty() &&
           mLastCall.load(std::memory_order_relaxed) < idleSince;
}

void Connection::expire(uint32_t code, int timeoutMs, ReadResult* result) {
    if (mDead) {
        return;
    }
    ALOGE("Call %u to pid %d got no reply within %d ms; closing the connection", code, mPeerPid,
          timeoutMs);
    if (!mReading) {
        takeReader();
        die("no reply in time", result);
        releaseReader();
        return;
    }
    // The reader sees the end of the stream and takes the connection for dead.
    Mutex::Autolock lock(mWriteLock);
    if (!mClosed) {
        shutdown(mSocket, SHUT_RDWR);
    }
}

void Connection::takeReader() {
    mReading = true;
    updateArming();
}

void Connection::releaseReader() {
    mReading = false;
    updateArming();
    // One caller waiting for the role takes it over; the others sleep on, as it will hand the
    // role on in turn.
    for (auto& entry : mWaiters) {
        if (entry.second->parked) {
            entry.second->wake.signal();
            break;
        }
    }
}

void Connection::park() {
    mParked = true;
    wp<Connection> self = this;
    InputBudget::process().whenRoom(mReader.stalledNeed(), [self] {
        sp<Connection> connection = self.promote();
        if (connection != nullptr) {
            connection->unpark();
        }
    });
}

void Connection::unpark() {
    Mutex::Autolock lock(mLock);
    mParked = false;
    updateArming();
}

void Connection::finish(ReadResult* result) {
    for (auto& completion : result->completions) {
        std::shared_ptr<Completion> end = std::make_shared<Completion>(std::move(completion));
        ProcessState::self().enqueue([end] { end->done(end->status); });
    }
    result->completions.clear();
    for (auto& call : result->calls) {
        std::shared_ptr<FrameReader::Frame> frame(std::move(call));
        sp<Connection> self = this;
        ProcessState::self().enqueue([self, frame] { self->executeCall(frame.get()); });
    }
    result->calls.clear();
    for (auto& death : result->deaths) {
        ProcessState::self().enqueue(std::move(death));
    }
    result->deaths.clear();
}

Connection::ReadOutcome Connection::readFrames(bool waiting, nsecs_t deadline, FrameList* out) {
    FrameList& frames = *out;
    ReadOutcome outcome = ReadOutcome::kIdle;
    // A waiting reader may try to read before it polls (see ReplyPredictor).
    bool tryReceive = !waiting || mReplyPredictor.shouldTry();
    bool trial = waiting && tryReceive;
    for (;;) {
        if (!mReader.resume()) {
            outcome = frames.empty() ? ReadOutcome::kParked : ReadOutcome::kRead;
            break;
        }
        if (!waiting && !mReader.midFrame() && InputBudget::process().exhausted()) {
            outcome = frames.empty() ? ReadOutcome::kParked : ReadOutcome::kRead;
            break;
        }
        size_t room;
        uint8_t* space = mReader.space(&room);
        if (space == nullptr) {
            ALOGE("Connection to pid %d: no memory for a frame; closing it", mPeerPid);
            outcome = ReadOutcome::kFailed;
            break;
        }
        // A waiting reader sleeps in poll for input, never in a blocking receive: a thread asleep
        // in recvmsg is also woken each time the peer takes bytes this side sent (the socket's
        // write space), which would cost it a wake-up and a switch for nothing on every call.
        if (waiting && !tryReceive) {
            // Waits for the reply and, meanwhile, sends what waits for the socket.
            int timeout = -1;
            if (deadline != 0) {
                nsecs_t left = deadline - now();
                timeout = left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
            }
            struct pollfd fd = {mSocket,
                                static_cast<short>(POLLIN | (mOutputPending ? POLLOUT : 0)), 0};
            int ready = poll(&fd, 1, timeout);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready == 0) {
                outcome = frames.empty() ? ReadOutcome::kIdle : ReadOutcome::kRead;
                break;
            }
            if ((fd.revents & POLLOUT) != 0 && !flushOutput()) {
                outcome = ReadOutcome::kFailed;
                break;
            }
            if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
        }
        ssize_t count = receive(space, room);
        if (trial) {
            mReplyPredictor.record(count > 0);
            trial = false;
        }
        if (count == kBadDescriptors) {
            outcome = ReadOutcome::kFailed;
            break;
        }
        if (count > 0) {
            if (deadline != 0 && now() >= deadline) {
                // A peer that trickles bytes does not extend the deadline.
                waiting = false;
            }
            if (mReader.commit(static_cast<size_t>(count), &frames) != OK) {
                ALOGE("Connection to pid %d: bad frame header; closing it", mPeerPid);
                outcome = ReadOutcome::kFailed;
                break;
            }
            if (!frames.empty()) {
                outcome = ReadOutcome::kRead;
                break;
            }
            continue;
        }
        if (count == 0) {
            if (mReader.midFrame()) {
                ALOGW("Connection to pid %d closed in the middle of a frame", mPeerPid);
            }
            outcome = ReadOutcome::kFailed;
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (waiting && (deadline == 0 || now() < deadline)) {
                tryReceive = false;
                continue;
            }
            outcome = frames.empty() ? ReadOutcome::kIdle : ReadOutcome::kRead;
            break;
        }
        // A peer that ended with bytes of ours unread resets the connection: it closed, as at
        // the end of the stream.
        if (errno != ECONNRESET) {
            ALOGW("Connection to pid %d failed: %s", mPeerPid, strerror(errno));
        }
        outcome = ReadOutcome::kFailed;
        break;
    }
    return outcome;
}

ssize_t Connection::receive(uint8_t* space, size_t room) {
    struct iovec iov = {space, room};
    struct msghdr msg = {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * FrameHeader::kMaxDescriptors)];
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    ssize_t count = recvmsg(mSocket, &msg, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (count < 0) {
        return count;
    }
    for (struct cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg != nullptr;
         cmsg = CMSG_NXTHDR(&msg, cmsg)) {
        if (cmsg->cmsg_level != SOL_SOCKET || cmsg->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        size_t fdCount = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        std::vector<int> fds(fdCount);
        memcpy(fds.data(), CMSG_DATA(cmsg), fdCount * sizeof(int));
        // The reader owns them from here, and closes them with the connection.
        mReader.addDescriptors(fds.data(), fds.size());
    }
    if ((msg.msg_flags & MSG_CTRUNC) != 0) {
        ALOGE("Connection to pid %d: more descriptors than a frame may carry; closing it",
              mPeerPid);
        return kBadDescriptors;
    }
    return count;
}

void Connection::route(FrameList* frames, ReadResult* result) {
    for (auto& frame : *frames) {
        switch (frame->header.kind) {
            case FrameHeader::REPLY: {
                auto it = mWaiters.find(frame->header.sequence);
                if (it == mWaiters.end()) {
                    auto async = mAsyncCalls.find(frame->header.sequence);
                    if (async != mAsyncCalls.end()) {
                        int32_t status = BAD_VALUE;
                        if (frame->payload.readInt32(&status) != OK ||
                            frame->payload.dataAvail() != 0) {
                            ALOGE_LIMITED("Malformed reply to call %u from pid %d",
                                          async->second.code, mPeerPid);
                            status = BAD_VALUE;
                        }
                        result->completions.push_back(
                                Completion{std::move(async->second.done), status});
                        mAsyncCalls.erase(async);
                        break;
                    }
                    ALOGW_LIMITED("Reply %u matches no waiting call; dropped",
                                  frame->header.sequence);
                    break;
                }
                Waiter* waiter = it->second;
                mWaiters.erase(it);
                waiter->reply->swapData(frame->payload);
                waiter->status = OK;
                waiter->done = true;
                waiter->wake.signal();
                break;
            }
            case FrameHeader::CALL: {
                if (frame->header.chain != 0) {
                    auto it = mWaiters.find(frame->header.chain);
                    if (it != mWaiters.end()) {
                        it->second->nested.push_back(std::move(frame));
                        it->second->wake.signal();
                        break;
                    }
                }
                result->calls.push_back(std::move(frame));
                break;
            }
            case FrameHeader::RELEASE:
                handleRelease(frame.get(), result);
                break;
        }
    }
    frames->clear();
}

void Connection::handleRelease(FrameReader::Frame* frame, ReadResult* result) {
    uint32_t count;
    if (frame->payload.readUint32(&count) != OK) {
        ALOGW_LIMITED("Release of handle %u without a count; ignored", frame->header.handle);
        return;
    }
    auto it = mExports.find(frame->header.handle);
    if (it == mExports.end()) {
        ALOGW_LIMITED("Release of unknown object handle %u; ignored", frame->header.handle);
        return;
    }
    if (count > it->second.count) {
        ALOGW_LIMITED("Release of handle %u counts %u receipts of %llu", frame->header.handle,
                      count, static_cast<unsigned long long>(it->second.count));
        count = static_cast<uint32_t>(std::min<uint64_t>(it->second.count, UINT32_MAX));
    }
    it->second.count -= count;
    if (it->second.count > 0) {
        return;
    }
    mExportHandles.erase(it->second.object.get());
    result->dropped.push_back(std::move(it->second.object));
    mExports.erase(it);
    if (mExports.empty() && !mAccepted) {
        result->self = std::move(mSelf);
    }
}

void Connection::die(const char* reason, ReadResult* result) {
    if (mDead) {
        return;
    }
    ALOGI("Connection to pid %d ended: %s", mPeerPid, reason);
    mDead = true;
    // What a dead peer half sent gives its budget back now, not when the last proxy goes.
    mReader.clear();
    for (auto& entry : mWaiters) {
        entry.second->status = DEAD_OBJECT;
        entry.second->done = true;
        // Calls that nobody will answer any more.
        entry.second->nested.clear();
        entry.second->wake.signal();
    }
    mWaiters.clear();
    for (auto& entry : mAsyncCalls) {
        result->completions.push_back(Completion{std::move(entry.second.done), DEAD_OBJECT});
    }
    mAsyncCalls.clear();

    for (auto& entry : mProxies) {
        sp<IBase> proxy = entry.second.object.promote();
        if (proxy == nullptr) {
            continue;
        }
        std::vector<BpHwRefBase::DeathLink> links = entry.second.raw->takeDeathLinks();
        if (links.empty()) {
            // This reference may be the last one now: the proxy must go outside mLock.
            result->dropped.push_back(std::move(proxy));
            continue;
        }
        result->deaths.push_back([proxy, links] {
            for (const BpHwRefBase::DeathLink& link : links) {
                sp<hidl_death_recipient> recipient = link.recipient.promote();
                if (recipient != nullptr) {
                    recipient->serviceDied(link.cookie, proxy);
                }
            }
        });
    }
    mProxies.clear();
    for (auto& entry : mExports) {
        result->dropped.push_back(std::move(entry.second.object));
    }
    mExports.clear();
    mExportHandles.clear();
    result->self = std::move(mSelf);

    if (mRegistered) {
        ProcessState::self().removeConnection(mId, mSocket);
    }
    shutdown(mSocket, SHUT_RDWR);
    Mutex::Autolock lock(mWriteLock);
    mOutput.clear();
    mOutputPending = false;
    if (!mClosed) {
        close(mSocket);
        mClosed = true;
    }
}

void Connection::onEvents(uint32_t events) {
    // Declared before the lock, so that what the read collected is dropped after it.
    ReadResult result;
    bool read = false;
    {
        Mutex::Autolock lock(mLock);
        mArmed = kFired;
        if (mDead) {
            return;
        }
        const bool failed = (events & EPOLLOUT) != 0 && !flushOutput();
        const bool readable = (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
        if ((!readable && !failed) || mReading) {
            // A reader at work leaves the registration right when it lets go.
            updateArming();
            return;
        }
        takeReader();
        if (failed) {
            die("peer closed the connection", &result);
            releaseReader();
            finishKeeping(&result);
        } else {
            mReader.setForced(false);
            read = true;
        }
    }
    if (read) {
        // The reader role is this thread's: it reads without the lock.
        FrameList frames;
        const ReadOutcome outcome = readFrames(false, 0, &frames);
        Mutex::Autolock lock(mLock);
        route(&frames, &result);
        if (outcome == ReadOutcome::kFailed) {
            die("peer closed the connection", &result);
        } else if (outcome == ReadOutcome::kParked) {
            park();
        }
        releaseReader();
        finishKeeping(&result);
    }
    runCollected(&result);
}

void Connection::finishKeeping(ReadResult* result) {
    FrameList calls;
    calls.swap(result->calls);
    std::vector<Completion> completions;
    completions.swap(result->completions);
    finish(result);
    result->calls.swap(calls);
    result->completions.swap(completions);
}

void Connection::runCollected(ReadResult* result) {
    for (auto& completion : result->completions) {
        completion.done(completion.status);
    }
    result->completions.clear();
    for (auto& call : result->calls) {
        executeCall(call.get());
    }
    result->calls.clear();
}

void Connection::handleIncoming(const uint8_t* data, size_t size, bool endOfStream,
                                const std::vector<int>& fds) {
    ReadResult result;
    bool ok = true;
    {
        Mutex::Autolock lock(mLock);
        if (mDead) {
            for (int fd : fds) {
                close(fd);
            }
            return;
        }
        FrameList frames;
        mReader.setForced(true);
        mReader.addDescriptors(fds.data(), fds.size());
        ok = mReader.resume();
        while (size > 0 && ok) {
            size_t room;
            uint8_t* space = mReader.space(&room);
            if (space == nullptr) {
                ok = false;
                break;
            }
            size_t step = std::min(room, size);
            memcpy(space, data, step);
            data += step;
            size -= step;
            ok = mReader.commit(step, &frames) == OK;
        }
        route(&frames, &result);
        finishKeeping(&result);
    }
    runCollected(&result);
    if (!ok || endOfStream) {
        ReadResult last;
        Mutex::Autolock lock(mLock);
        if (!ok) {
            ALOGE("Connection to pid %d: bad frame header; closing it", mPeerPid);
        }
        die(ok ? "peer closed the connection" : "bad frame header", &last);
        finish(&last);
    }
}

void Connection::executeCall(FrameReader::Frame* frame) {
    const FrameHeader& header = frame->header;
    mLastCall.store(now(), std::memory_order_relaxed);
    sp<IBase> object;
    TransactFn transact = nullptr;
    {
        Mutex::Autolock lock(mLock);
        if (mDead && header.handle != 0) {
            // The peer went away after sending a call to an object of this side, and the exports
            // went with the connection: nobody is left to serve it for or to reply to. (A call
            // to the root object still runs: the peer sent it.)
            ALOGD("Call %u from pid %d to object handle %u dropped: the connection closed before "
                  "it ran",
                  header.code, mPeerPid, header.handle);
            return;
        }
        if (header.handle == 0) {
            object = mRoot;
            transact = mRootTransact;
        } else {
            auto it = mExports.find(header.handle);
            if (it != mExports.end()) {
                object = it->second.object;
                transact = it->second.transact;
            }
        }
    }
    Parcel reply(this);
    status_t status;
    IPCThreadState* state = IPCThreadState::self();
    state->beginServing();
    if (object == nullptr || transact == nullptr) {
        ALOGE_LIMITED("Call %u for unknown object handle %u from pid %d", header.code,
                      header.handle, mPeerPid);
        status = NAME_NOT_FOUND;
    } else if (header.flags != 0) {
        ALOGE_LIMITED("Call %u with unsupported flags 0x%x from pid %d", header.code, header.flags,
                      mPeerPid);
        status = BAD_VALUE;
    } else {
        frame->payload.setConnection(this);
        reply.writeInt32(OK);
        IPCThreadState::Identity caller = state->setCallingIdentity({mPeerPid, mPeerUid});
        IPCThreadState::ServedCall served = state->setServedCall({mId, header.sequence});
        status = transact(object, header.code, frame->payload, &reply);
        state->setServedCall(served);
        state->setCallingIdentity(caller);
    }
    if (status == OK && reply.dataSize() > FrameHeader::kMaxPayload) {
        ALOGE("Reply to call %u of %zu bytes is above the limit of %u bytes", header.code,
              reply.dataSize(), FrameHeader::kMaxPayload);
        status = FAILED_TRANSACTION;
    }
    if (status != OK) {
        reply.clear();
        reply.writeInt32(status);
    }
    object.clear();
    if (writeFrame(FrameHeader::REPLY, header.sequence, header.handle, header.code, 0, reply,
                   true) != OK) {
        ALOGD("Reply to call %u not sent: the peer is gone", header.code);
    }
    for (auto& work : state->endServing()) {
        work();
    }
}

status_t Connection::exportObject(const sp<IBase>& object, TransactFn transact, uint32_t* handle) {
    if (object->isRemote()) {
        ALOGE("A proxy cannot be passed on to another process");
        return INVALID_OPERATION;
    }
    Mutex::Autolock lock(mLock);
    if (mDead) {
        return DEAD_OBJECT;
    }
    auto found = mExportHandles.find(object.get());
    if (found != mExportHandles.end()) {
        ++mExports[found->second].count;
        *handle = found->second;
        return OK;
    }
    if (mNextHandle == 0) {
        ALOGE("No object handle left on this connection");
        return NO_MEMORY;
    }
    uint32_t newHandle = mNextHandle++;
    mExports[newHandle] = Export{object, transact, 1};
    mExportHandles[object.get()] = newHandle;
    if (!mAccepted && mSelf == nullptr) {
        mSelf = this;
    }
    watchLocked();
    *handle = newHandle;
    return OK;
}

sp<IBase> Connection::getProxy(uint32_t handle, ProxyFactory factory) {
    Mutex::Autolock lock(mLock);
    auto it = mProxies.find(handle);
    if (it != mProxies.end()) {
        sp<IBase> proxy = it->second.object.promote();
        if (proxy != nullptr) {
            it->second.raw->acquired();
            return proxy;
        }
    }
    sp<IBase> proxy = factory(this, handle);
    BpHwRefBase* raw = dynamic_cast<BpHwRefBase*>(proxy.get());
    if (raw == nullptr) {
        return nullptr;
    }
    mProxies[handle] = Proxy{proxy, raw};
    return proxy;
}

void Connection::releaseProxy(uint32_t handle, const BpHwRefBase* proxy, uint32_t count) {
    {
        Mutex::Autolock lock(mLock);
        auto it = mProxies.find(handle);
        if (it != mProxies.end() && it->second.raw == proxy) {
            mProxies.erase(it);
        }
        if (mDead || handle == 0) {
            return;
        }
    }
    Parcel payload;
    payload.writeUint32(count);
    writeFrame(FrameHeader::RELEASE, 0, handle, 0, 0, payload, true);
}

}  // namespace hardware
}  // namespace android
