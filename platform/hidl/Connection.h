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
#include <utils/Timers.h>

#include "platform/hidl/AsyncCall.h"
#include "platform/hidl/FrameReader.h"
#include "platform/hidl/OutputQueue.h"
#include "platform/hidl/Parcel.h"
#include "platform/hidl/ReplyPredictor.h"

namespace android {
namespace hardware {

class BpHwRefBase;
struct IBase;

// One stream socket between two processes. Either side calls objects of the other: handle 0 is
// the service the connection was made to, other handles are objects a side exported by passing
// them as arguments. Replies go straight to the waiting thread; calls run on the thread pool,
// except nested calls (see FrameHeader::chain), which run on the thread that waits for the call
// they are nested in.
//
// Reading: one thread at a time holds the reader role. A thread waiting for its reply takes it
// and reads the socket itself, so a reply never waits for the pool; otherwise the pool reads
// when the socket becomes readable. Whoever reads hands each frame on: replies and nested calls
// to their waiters, other calls to the pool (or runs them itself when it is a pool thread).
//
// Writing never waits for the peer: what the socket does not take at once waits in an output
// queue that the pool (or a waiting reader) sends when the socket is writable again. A peer that
// lets more than kMaxPendingOutput bytes of replies pile up is disconnected.
class Connection : public RefBase {
  public:
    // How long a service waits for the reply of a call into one of its clients (over an
    // accepted connection); after it, the call fails and the client is taken for dead. Calls of
    // a client into a service wait as long as they take.
    static constexpr int kClientCallTimeoutMs = 5000;
    // The bytes that may wait for a peer that does not read: two frames of the largest size.
    static constexpr size_t kMaxPendingOutput = 2 * (1024 * 1024 + 64);

    // Takes the socket. The root object answers handle 0; a connection made by getService has
    // none.
    Connection(int fd, const sp<IBase>& root, TransactFn rootTransact);

    // Registers the connection with the thread pool, which serves it from then on. An accepted
    // connection keeps itself alive until it dies.
    void start(bool accepted);

    // Sends a call and waits for its reply. Returns the transport error, or else the status word
    // of the reply, which is consumed; the results follow it in *reply.
    status_t transact(uint32_t handle, uint32_t code, const Parcel& data, Parcel* reply);
    // Sends a call without waiting for its reply; done runs once with its outcome (see
    // AsyncCallDone): on the thread that reads the reply, on the pool, or at once on this thread
    // when the call cannot be sent. The reply must carry the status word alone. With timeoutMs
    // above 0, a call that gets no reply in time closes the connection, as a waiting call of a
    // service into a client does.
    void transactAsync(uint32_t handle, uint32_t code, const Parcel& data, int timeoutMs,
                       AsyncCallDone done);
    // Closes the connection as a call that got no reply in time does: calls in progress fail,
    // death recipients are told.
    void disconnect(const char* reason);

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
    // Whether the connection was accepted by a service of this process.
    bool accepted();
    // True when the peer hung up, even if nobody read the socket since.
    bool peerGone();
    uid_t peerUid() const { return mPeerUid; }
    pid_t peerPid() const { return mPeerPid; }
    uint64_t id() const { return mId; }
    // Whether this side holds no proxy of the peer's objects and nothing is in progress, and no
    // call went either way since idleSince (monotonic time): such a connection can be closed
    // without anybody losing more than the connection itself.
    bool idle(nsecs_t idleSince);

    // Thread pool: the socket is ready for the epoll events given.
    void onEvents(uint32_t events);
    // Handles bytes (and the descriptors that came with them) as if they had arrived on the
    // socket, running calls on the calling thread; with endOfStream, then as if the peer had
    // closed the connection.
    void handleIncoming(const uint8_t* data, size_t size, bool endOfStream,
                        const std::vector<int>& fds = {});

  protected:
    ~Connection() override;

  private:
    using FrameList = std::vector<std::unique_ptr<FrameReader::Frame>>;
    struct Waiter {
        explicit Waiter(Parcel* replyParcel) : reply(replyParcel) {}
        Parcel* reply;
        status_t status = OK;
        bool done = false;
        // Calls the peer makes while serving this call; this waiter runs them.
        FrameList nested;
        // Signalled when the call is done, a nested call arrives, or the reader role is handed to
        // this waiter: each event wakes the one thread it concerns, not every waiting caller.
        Condition wake;
        // Sleeping on wake until the reader role is free.
        bool parked = false;
        // Used by the waiting thread only.
        uint32_t sequence = 0;
        // 0: none.
        nsecs_t deadline = 0;
        // Whether the waiting thread holds the reader role.
        bool reading = false;
        // The deadline passed without the reply.
        bool expired = false;
    };
    struct AsyncCall {
        AsyncCallDone done;
        // 0: none.
        nsecs_t deadline;
        uint32_t code;
        int timeoutMs;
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
    // What a reader collected: calls to run, and references to drop once mLock is released
    // (their destructors may call back into the connection).
    struct Completion {
        AsyncCallDone done;
        status_t status;
    };
    struct ReadResult {
        FrameList calls;
        // Ends of calls sent without waiting; they run before the calls, in order.
        std::vector<Completion> completions;
        std::vector<sp<IBase>> dropped;
        sp<Connection> self;
        std::vector<std::function<void()>> deaths;
    };
    enum class ReadOutcome { kRead, kIdle, kParked, kFailed };

    // What receive() returns when the peer sent more descriptors than fit a frame.
    static constexpr ssize_t kBadDescriptors = -2;

    // Replies and releases are bounded: a peer that does not read them is disconnected. Calls
    // are not; their senders wait for the reply, within the call's deadline if it has one.
    status_t writeFrame(uint32_t kind, uint32_t sequence, uint32_t handle, uint32_t code,
                        uint32_t chain, const Parcel& payload, bool bounded);
    // Sends what waits in the output queue; false when the socket failed.
    bool flushOutput();
    // One recvmsg into space, without waiting; descriptors that come with the bytes go to the
    // frame reader.
    ssize_t receive(uint8_t* space, size_t room);
    // The holder of the reader role reads what the socket has into frames, without mLock (the
    // caller routes them under it). A waiting reader (deadline or not) waits for at least one
    // frame, up to the deadline (0: none); the pool reads what is there. Stops (kParked) when the
    // input budget is exhausted and the reader is not forced (FrameReader::setForced).
    ReadOutcome readFrames(bool waiting, nsecs_t deadline, FrameList* frames) EXCLUDES(mLock);
    // A waiting call's three steps: sends it; waits, returning each call the peer nests in it
    // (run by the caller outside the lock) and nullptr once it is over; takes its outcome.
    status_t sendCall(uint32_t handle, uint32_t code, const Parcel& data, Waiter* waiter)
            EXCLUDES(mLock);
    std::unique_ptr<FrameReader::Frame> awaitReply(Waiter* waiter) EXCLUDES(mLock);
    status_t endCall(uint32_t code, Waiter* waiter) EXCLUDES(mLock);
    void route(FrameList* frames, ReadResult* result) REQUIRES(mLock);
    void handleRelease(FrameReader::Frame* frame, ReadResult* result) REQUIRES(mLock);
    void watchLocked() REQUIRES(mLock);
    // Brings the epoll registration in line with what the connection waits for.
    void updateArming() REQUIRES(mLock);
    void park() REQUIRES(mLock);
    void unpark();
    void takeReader() REQUIRES(mLock);
    void releaseReader() REQUIRES(mLock);
    // Hands the calls, completions and deaths a read collected to the pool. The references it
    // collected stay in result: every ReadResult is declared before the lock scope it is filled
    // in, so that they are dropped after mLock is released (their destructors may call back into
    // the connection, and the last one may destroy it).
    void finish(ReadResult* result) REQUIRES(mLock);
    void executeCall(FrameReader::Frame* frame);
    // A call got no reply in time: the connection is closed.
    void expire(uint32_t code, int timeoutMs, ReadResult* result) REQUIRES(mLock);
    // A sequence number no call in progress holds.
    uint32_t nextSequence() REQUIRES(mLock);
    // Makes sure the timer runs by deadline.
    void armTimer(nsecs_t deadline) REQUIRES(mLock);
    // The timer ran: expires the first call sent without waiting that is past its deadline.
    void onTimer();
    // Hands on what a read collected except the completions and calls, which this thread runs
    // itself with runCollected once it released mLock.
    void finishKeeping(ReadResult* result) REQUIRES(mLock);
    // Runs what a read collected for this thread, outside mLock: completions, then calls.
    void runCollected(ReadResult* result);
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
    // Frames wait in mOutput (cheap check for readers and the arming).
    std::atomic<bool> mOutputPending{false};

    // Serialises the frames written to the socket. Taken after mLock, never before it.
    Mutex mWriteLock;
    bool mClosed GUARDED_BY(mWriteLock) = false;
    OutputQueue mOutput GUARDED_BY(mWriteLock);

    Mutex mLock;
    // Used by the holder of the reader role only.
    FrameReader mReader;
    ReplyPredictor mReplyPredictor;
    bool mReading GUARDED_BY(mLock) = false;
    bool mRegistered GUARDED_BY(mLock) = false;
    // The epoll events the connection is registered for; kFired once they were reported.
    uint32_t mArmed GUARDED_BY(mLock) = 0;
    bool mWatched GUARDED_BY(mLock) = false;
    // Reading stopped until the input budget has room.
    bool mParked GUARDED_BY(mLock) = false;
    uint32_t mNextSequence GUARDED_BY(mLock) = 1;
    std::unordered_map<uint32_t, Waiter*> mWaiters GUARDED_BY(mLock);
    // Calls sent without waiting, by sequence number.
    std::map<uint32_t, AsyncCall> mAsyncCalls GUARDED_BY(mLock);
    // When the timer of the calls' deadlines runs; 0 while none is set.
    nsecs_t mTimerAt GUARDED_BY(mLock) = 0;
    // When the last call was sent or served on the connection, or it was made.
    std::atomic<nsecs_t> mLastCall;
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
