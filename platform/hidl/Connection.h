#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include <utils/Condition.h>
#include <utils/Errors.h>
#include <utils/Mutex.h>
#include <utils/RefBase.h>

#include "platform/hidl/FrameReader.h"
#include "platform/hidl/Parcel.h"

namespace android {
namespace hardware {

class BpHwRefBase;
struct IBase;

// One stream socket between two processes. Either side calls objects of the other: handle 0 is
// the service the connection was made to, other handles are objects a side exported by passing
// them as arguments. Replies go straight to the waiting thread; calls run on the thread pool.
//
// Reading: one thread at a time holds the reader role. A thread waiting for its reply takes it
// and blocks on the socket itself, so a reply never waits for the pool; otherwise the pool reads
// when the socket becomes readable. Whoever reads hands each frame on: replies to their waiters,
// calls to the pool (or runs them itself when it is a pool thread).
class Connection : public RefBase {
  public:
    // Takes the socket. The root object answers handle 0; a connection made by getService has
    // none.
    Connection(int fd, const sp<IBase>& root, TransactFn rootTransact);

    // Registers the connection with the thread pool, which serves it from then on. An accepted
    // connection keeps itself alive until it dies.
    void start(bool accepted);

    // Sends a call and waits for its reply. Returns the transport error, or else the status word
    // of the reply, which is consumed; the results follow it in *reply.
    status_t transact(uint32_t handle, uint32_t code, const Parcel& data, Parcel* reply);

    // Exports a local object on this connection; the same object always gets the same handle.
    status_t exportObject(const sp<IBase>& object, TransactFn transact, uint32_t* handle);
    // The one proxy of a handle of the peer, made by factory when there is none alive.
    sp<IBase> getProxy(uint32_t handle, ProxyFactory factory);
    // A proxy is being destroyed; the peer may release the object after count receipts.
    void releaseProxy(uint32_t handle, const BpHwRefBase* proxy, uint32_t count);

    // From now on the pool watches the socket whenever nobody reads it, so that calls from the
    // peer and its death are noticed. Until then only waiting callers read it: a connection
    // that only ever sends calls needs no pool thread to wake up for its replies.
    void watch();

    bool isDead() const { return mDead.load(); }
    // True when the peer hung up, even if nobody read the socket since.
    bool peerGone();
    uid_t peerUid() const { return mPeerUid; }
    pid_t peerPid() const { return mPeerPid; }
    uint64_t id() const { return mId; }

    // Thread pool: the socket became readable.
    void onReadable();
    // Handles bytes as if they had arrived on the socket, running calls on the calling thread;
    // with endOfStream, then as if the peer had closed the connection.
    void handleIncoming(const uint8_t* data, size_t size, bool endOfStream);

  protected:
    ~Connection() override;

  private:
    struct Waiter {
        Parcel* reply;
        status_t status;
        bool done;
    };
    struct Export {
        sp<IBase> object;
        TransactFn transact;
        uint64_t count;
    };
    struct Proxy {
        wp<IBase> object;
        BpHwRefBase* raw;
    };
    using FrameList = std::vector<std::unique_ptr<FrameReader::Frame>>;
    // What a reader collected: calls to run, and references to drop once mLock is released
    // (their destructors may call back into the connection).
    struct ReadResult {
        FrameList calls;
        std::vector<sp<IBase>> dropped;
        sp<Connection> self;
        std::vector<std::function<void()>> deaths;
    };

    // What receive() returns when the peer sent more descriptors than fit a frame.
    static constexpr ssize_t kBadDescriptors = -2;

    status_t writeFrame(uint32_t kind, uint32_t sequence, uint32_t handle, uint32_t code,
                        const Parcel& payload);
    // One recvmsg into space; descriptors that come with the bytes go to the frame reader.
    ssize_t receive(uint8_t* space, size_t room, bool blocking);
    // Reads what the socket has (blocking: waits for at least one frame) and routes it. Returns
    // false when the connection failed or the peer broke the framing.
    bool readFrames(bool blocking, ReadResult* result) REQUIRES(mLock);
    void route(FrameList* frames, ReadResult* result) REQUIRES(mLock);
    void handleRelease(FrameReader::Frame* frame, ReadResult* result) REQUIRES(mLock);
    void watchLocked() REQUIRES(mLock);
    void takeReader() REQUIRES(mLock);
    void releaseReader() REQUIRES(mLock);
    void finish(ReadResult* result) REQUIRES(mLock);
    void executeCall(FrameReader::Frame* frame);
    // Marks the connection dead: waiters fail, death recipients are told, exports are dropped.
    // Only the holder of the reader role calls it.
    void die(const char* reason, ReadResult* result) REQUIRES(mLock);

    const uint64_t mId;
    // Only the holder of the reader role reads it, and closes it when the connection dies.
    const int mSocket;
    const sp<IBase> mRoot;
    const TransactFn mRootTransact;
    uid_t mPeerUid = static_cast<uid_t>(-1);
    pid_t mPeerPid = 0;
    std::atomic<bool> mDead{false};

    // Serialises the frames written to the socket.
    Mutex mWriteLock;
    bool mClosed GUARDED_BY(mWriteLock) = false;

    Mutex mLock;
    Condition mReaderDone;
    // Used by the holder of the reader role only.
    FrameReader mReader;
    bool mReading GUARDED_BY(mLock) = false;
    bool mRegistered GUARDED_BY(mLock) = false;
    bool mArmed GUARDED_BY(mLock) = false;
    bool mWatched GUARDED_BY(mLock) = false;
    uint32_t mNextSequence GUARDED_BY(mLock) = 1;
    std::unordered_map<uint32_t, Waiter*> mWaiters GUARDED_BY(mLock);
    uint32_t mNextHandle GUARDED_BY(mLock) = 1;
    std::map<uint32_t, Export> mExports GUARDED_BY(mLock);
    std::unordered_map<const IBase*, uint32_t> mExportHandles GUARDED_BY(mLock);
    std::map<uint32_t, Proxy> mProxies GUARDED_BY(mLock);
    // Keeps the connection alive while the peer may call it: while it has exported objects, or
    // for an accepted connection until it dies.
    sp<Connection> mSelf GUARDED_BY(mLock);
    bool mAccepted GUARDED_BY(mLock) = false;
};

}  // namespace hardware
}  // namespace android
