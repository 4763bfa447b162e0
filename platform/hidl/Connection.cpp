#define LOG_TAG "HwConnection"

#include "platform/hidl/Connection.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

#include <log/log.h>

#include "platform/hidl/BpHwRefBase.h"
#include "platform/hidl/FrameHeader.h"
#include "platform/hidl/IBase.h"
#include "platform/hidl/IPCThreadState.h"
#include "platform/hidl/ProcessState.h"
#include "platform/hidl/hidl_death_recipient.h"

namespace android {
namespace hardware {

namespace {

std::atomic<uint64_t> gNextConnectionId{1};

}  // namespace

Connection::Connection(int fd, const sp<IBase>& root, TransactFn rootTransact)
    : mId(gNextConnectionId++), mSocket(fd), mRoot(root), mRootTransact(rootTransact) {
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
    {
        Mutex::Autolock lock(mLock);
        mAccepted = accepted;
        if (accepted) {
            mSelf = this;
        }
        mRegistered = true;
        mWatched = accepted;
        mArmed = accepted;
    }
    ProcessState::self().addConnection(this, mSocket, accepted);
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
    if (!mReading && mRegistered && !mDead && !mArmed) {
        ProcessState::self().setArmed(mId, mSocket, true);
        mArmed = true;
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
                                const Parcel& payload) {
    const std::vector<int>& fds = payload.fileDescriptors();
    if (fds.size() > FrameHeader::kMaxDescriptors) {
        ALOGE("Frame with %zu descriptors refused: above the limit of %u", fds.size(),
              FrameHeader::kMaxDescriptors);
        return BAD_VALUE;
    }
    size_t size = payload.dataSize();
    uint8_t header[FrameHeader::kSize];
    FrameHeader{static_cast<uint32_t>(size),      kind, sequence, handle, code, 0,
                static_cast<uint32_t>(fds.size())}
            .encode(header);
    struct iovec iov[2] = {{header, sizeof(header)}, {const_cast<uint8_t*>(payload.data()), size}};
    struct msghdr msg = {};
    msg.msg_iov = iov;
    msg.msg_iovlen = size > 0 ? 2 : 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * FrameHeader::kMaxDescriptors)];
    if (!fds.empty()) {
        // The descriptors travel with the frame's first bytes.
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        struct cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        memcpy(CMSG_DATA(cmsg), fds.data(), sizeof(int) * fds.size());
    }

    Mutex::Autolock lock(mWriteLock);
    if (mClosed) {
        return DEAD_OBJECT;
    }
    size_t left = sizeof(header) + size;
    while (left > 0) {
        ssize_t sent = sendmsg(mSocket, &msg, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            int error = errno;
            // Part of a frame may be out: the stream cannot be used any more.
            shutdown(mSocket, SHUT_RDWR);
            return error == EPIPE || error == ECONNRESET ? DEAD_OBJECT : -error;
        }
        msg.msg_control = nullptr;
        msg.msg_controllen = 0;
        left -= static_cast<size_t>(sent);
        while (sent > 0 && msg.msg_iovlen > 0) {
            size_t step = std::min(static_cast<size_t>(sent), msg.msg_iov[0].iov_len);
            msg.msg_iov[0].iov_base = static_cast<uint8_t*>(msg.msg_iov[0].iov_base) + step;
            msg.msg_iov[0].iov_len -= step;
            sent -= static_cast<ssize_t>(step);
            if (msg.msg_iov[0].iov_len == 0) {
                ++msg.msg_iov;
                --msg.msg_iovlen;
            }
        }
    }
    return OK;
}

status_t Connection::transact(uint32_t handle, uint32_t code, const Parcel& data, Parcel* reply) {
    if (data.dataSize() > FrameHeader::kMaxPayload) {
        ALOGE("Call %u of %zu bytes refused: above the limit of %u bytes", code, data.dataSize(),
              FrameHeader::kMaxPayload);
        return FAILED_TRANSACTION;
    }
    Waiter waiter{reply, OK, false};
    uint32_t sequence;
    {
        Mutex::Autolock lock(mLock);
        if (mDead) {
            return DEAD_OBJECT;
        }
        sequence = mNextSequence++;
        if (mNextSequence == 0) {
            mNextSequence = 1;
        }
        mWaiters[sequence] = &waiter;
    }
    status_t status = writeFrame(FrameHeader::CALL, sequence, handle, code, data);

    Mutex::Autolock lock(mLock);
    if (status != OK) {
        mWaiters.erase(sequence);
        return status;
    }
    bool reading = false;
    while (!waiter.done && !mDead) {
        if (!reading) {
            if (mReading) {
                mReaderDone.wait(mLock);
                continue;
            }
            takeReader();
            reading = true;
        }
        ReadResult result;
        if (!readFrames(true, &result)) {
            die("connection lost while a call was waiting", &result);
        }
        finish(&result);
    }
    if (reading) {
        releaseReader();
    }
    mWaiters.erase(sequence);
    if (!waiter.done) {
        return DEAD_OBJECT;
    }
    if (waiter.status != OK) {
        return waiter.status;
    }
    int32_t remoteStatus;
    if (reply->readInt32(&remoteStatus) != OK) {
        ALOGE("Reply to call %u without a status", code);
        return BAD_VALUE;
    }
    return remoteStatus;
}

void Connection::takeReader() {
    mReading = true;
    if (mArmed) {
        ProcessState::self().setArmed(mId, mSocket, false);
        mArmed = false;
    }
}

void Connection::releaseReader() {
    mReading = false;
    if (!mDead && mRegistered && mWatched && !mArmed) {
        ProcessState::self().setArmed(mId, mSocket, true);
        mArmed = true;
    }
    mReaderDone.broadcast();
}

void Connection::finish(ReadResult* result) {
    for (auto& call : result->calls) {
        std::shared_ptr<FrameReader::Frame> frame(std::move(call));
        sp<Connection> self = this;
        ProcessState::self().enqueue([self, frame] { self->executeCall(frame.get()); });
    }
    for (auto& death : result->deaths) {
        ProcessState::self().enqueue(std::move(death));
    }
    if (!result->dropped.empty() || result->self != nullptr) {
        mLock.unlock();
        result->dropped.clear();
        result->self.clear();
        mLock.lock();
    }
}

bool Connection::readFrames(bool blocking, ReadResult* result) {
    FrameList frames;
    bool ok = true;
    mLock.unlock();
    for (;;) {
        size_t room;
        uint8_t* space = mReader.space(&room);
        ssize_t count = receive(space, room, blocking);
        if (count == kBadDescriptors) {
            ok = false;
            break;
        }
        if (count > 0) {
            if (mReader.commit(static_cast<size_t>(count), &frames) != OK) {
                ALOGE("Connection to pid %d: bad frame header; closing it", mPeerPid);
                ok = false;
                break;
            }
            if (!frames.empty()) {
                break;
            }
            continue;
        }
        if (count == 0) {
            if (mReader.midFrame()) {
                ALOGW("Connection to pid %d closed in the middle of a frame", mPeerPid);
            }
            ok = false;
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        if (!blocking && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        ALOGW("Connection to pid %d failed: %s", mPeerPid, strerror(errno));
        ok = false;
        break;
    }
    mLock.lock();
    route(&frames, result);
    return ok;
}

ssize_t Connection::receive(uint8_t* space, size_t room, bool blocking) {
    struct iovec iov = {space, room};
    struct msghdr msg = {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * FrameHeader::kMaxDescriptors)];
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    ssize_t count = recvmsg(mSocket, &msg, MSG_CMSG_CLOEXEC | (blocking ? 0 : MSG_DONTWAIT));
    if (count < 0) {
        return count;
    }
    bool bad = (msg.msg_flags & MSG_CTRUNC) != 0;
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
    if (bad) {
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
                    ALOGW("Reply %u matches no waiting call; dropped", frame->header.sequence);
                    break;
                }
                Waiter* waiter = it->second;
                mWaiters.erase(it);
                waiter->reply->swapData(frame->payload);
                waiter->status = OK;
                waiter->done = true;
                mReaderDone.broadcast();
                break;
            }
            case FrameHeader::CALL:
                result->calls.push_back(std::move(frame));
                break;
            case FrameHeader::RELEASE:
                handleRelease(frame.get(), result);
                break;
        }
    }
}

void Connection::handleRelease(FrameReader::Frame* frame, ReadResult* result) {
    uint32_t count;
    if (frame->payload.readUint32(&count) != OK) {
        ALOGW("Release of handle %u without a count; ignored", frame->header.handle);
        return;
    }
    auto it = mExports.find(frame->header.handle);
    if (it == mExports.end()) {
        ALOGW("Release of unknown object handle %u; ignored", frame->header.handle);
        return;
    }
    if (count > it->second.count) {
        ALOGW("Release of handle %u counts %u receipts of %llu", frame->header.handle, count,
              static_cast<unsigned long long>(it->second.count));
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
    for (auto& entry : mWaiters) {
        entry.second->status = DEAD_OBJECT;
        entry.second->done = true;
    }
    mWaiters.clear();
    mReaderDone.broadcast();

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
    // Wakes a writer blocked on a full socket before its lock is taken.
    shutdown(mSocket, SHUT_RDWR);
    Mutex::Autolock lock(mWriteLock);
    if (!mClosed) {
        close(mSocket);
        mClosed = true;
    }
}

void Connection::onReadable() {
    ReadResult result;
    {
        Mutex::Autolock lock(mLock);
        mArmed = false;
        if (mDead || mReading) {
            // The reader re-arms the socket when it lets go.
            return;
        }
        takeReader();
        if (!readFrames(false, &result)) {
            die("peer closed the connection", &result);
        }
        releaseReader();
        FrameList calls;
        calls.swap(result.calls);
        finish(&result);
        result.calls.swap(calls);
    }
    for (auto& call : result.calls) {
        executeCall(call.get());
    }
}

void Connection::handleIncoming(const uint8_t* data, size_t size, bool endOfStream) {
    ReadResult result;
    bool ok = true;
    {
        Mutex::Autolock lock(mLock);
        if (mDead) {
            return;
        }
        FrameList frames;
        while (size > 0 && ok) {
            size_t room;
            uint8_t* space = mReader.space(&room);
            size_t step = std::min(room, size);
            memcpy(space, data, step);
            data += step;
            size -= step;
            ok = mReader.commit(step, &frames) == OK;
        }
        route(&frames, &result);
        FrameList calls;
        calls.swap(result.calls);
        finish(&result);
        result.calls.swap(calls);
    }
    for (auto& call : result.calls) {
        executeCall(call.get());
    }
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
    sp<IBase> object;
    TransactFn transact = nullptr;
    {
        Mutex::Autolock lock(mLock);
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
    if (object == nullptr || transact == nullptr) {
        ALOGE("Call %u for unknown object handle %u from pid %d", header.code, header.handle,
              mPeerPid);
        status = NAME_NOT_FOUND;
    } else if (header.flags != 0) {
        ALOGE("Call %u with unsupported flags 0x%x from pid %d", header.code, header.flags,
              mPeerPid);
        status = BAD_VALUE;
    } else {
        frame->payload.setConnection(this);
        reply.writeInt32(OK);
        IPCThreadState* state = IPCThreadState::self();
        IPCThreadState::Identity caller = state->setCallingIdentity({mPeerPid, mPeerUid});
        status = transact(object, header.code, frame->payload, &reply);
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
    if (writeFrame(FrameHeader::REPLY, header.sequence, header.handle, header.code, reply) != OK) {
        ALOGD("Reply to call %u not sent: the peer is gone", header.code);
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
    writeFrame(FrameHeader::RELEASE, 0, handle, 0, payload);
}

}  // namespace hardware
}  // namespace android
