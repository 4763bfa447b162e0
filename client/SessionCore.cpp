// Keeps a connection to the service on a thread of its own and publishes a new snapshot when the
// store has changed. start() joins the registration and launches run(), which connects, fetches,
// and then sleeps until a buffer, a death notice, a retry time or stop() wakes it. onBuffer() and
// onServiceDied() merely record what happened and notify mWake, so fetches and the user's
// callbacks run on the session's thread. mLock guards the flags, the status and the buffer queue,
// and is released around service calls and callbacks.
#define LOG_TAG "NmsClient"

#include "client/SessionCore.h"

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <utility>

#include <log/log.h>

#include "client/ServiceFinder.h"
#include "client/SnapshotBuilder.h"
#include "nms/client/DeviceView.h"

namespace nms {
namespace client {

namespace {

using ::android::sp;
using ::android::wp;
using ::android::hardware::hidl_vec;
using ::android::hardware::IBase;
using ::android::hardware::Return;
using ::vendor::nuvora::hardware::nms::V1_0::INms;
using ::vendor::nuvora::hardware::nms::V1_0::KeyValue_AudioDevice_NpeParamCache;
using Clock = std::chrono::steady_clock;

// A version the store never holds while it counts up from 1, so that asking with it always
// copies and reports the store's version. Only a store that wrapped around holds it, which a
// second fetch without the version check covers.
constexpr int32_t kNeverCurrent = INT32_MIN;

// Buffers kept for onNotification and for the next change report while the session's thread is
// busy; beyond it the oldest are dropped (the fetch they would cause happens all the same).
constexpr size_t kMaxQueuedBuffers = 4096;

// How often a session with retired snapshots still held by readers looks at them again.
constexpr auto kReclaimInterval = std::chrono::milliseconds(200);

// The distinction steers run(): DEAD makes it reconnect, while another failure of a later fetch
// keeps the connection and is retried.
CallStatus failedCall(const char* call, const ::android::hardware::details::return_status& r) {
    return CallStatus(r.isDeadObject() ? CallStatus::DEAD : CallStatus::TRANSPORT, call,
                      r.description());
}

}  // namespace

// Tells the session that the service it is connected to died. It holds the session only until
// the session detaches it, so that a late notice cannot reach a session that is gone.
class SessionCore::DeathRecipient : public ::android::hardware::hidl_death_recipient {
  public:
    explicit DeathRecipient(SessionCore* core) : mCore(core) {}

    void serviceDied(uint64_t, const wp<IBase>& who) override {
        // Held during the call into the session, so detach() waits for a notice in progress.
        std::lock_guard<std::mutex> guard(mLock);
        if (mCore != nullptr) {
            // The pointer serves only for comparison with mWatched and is not dereferenced, so the
            // object may already be gone.
            mCore->onServiceDied(who.unsafe_get());
        }
    }

    void detach() {
        std::lock_guard<std::mutex> guard(mLock);
        mCore = nullptr;
    }

  private:
    std::mutex mLock;
    SessionCore* mCore;
};

SessionCore::SessionCore(SessionOptions options)
    : mOptions(std::move(options)),
      mSocketDir(ServiceFinder::socketDir(mOptions.root)),
      mSocketPath(ServiceFinder::socketPath(mSocketDir)),
      mRecipient(new DeathRecipient(this)) {}

SessionCore::~SessionCore() {
    // The thread has to end before the recipient is detached and the members it uses are
    // destroyed.
    stop();
    mRecipient->detach();
}

SessionStatus SessionCore::status() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mStatus;
}

sp<INms> SessionCore::service() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mService;
}

CallStatus SessionCore::start() {
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mRunning) {
            return CallStatus(CallStatus::INVALID_ARGUMENT, "start", "the session runs already");
        }
        // Set before the lock is released, so a second start() is refused while this one is still
        // joining the registration.
        mRunning = true;
    }
    // Joined without mLock: the registration's lock is taken before a member's when it hands
    // out a buffer.
    sp<Registration> registration;
    const CallStatus joined = Registration::join(mSocketPath, mOptions.clientType, mOptions.uid,
                                                 mOptions.shareRegistration, this, &registration);
    std::unique_lock<std::mutex> lock(mLock);
    if (!joined.ok()) {
        // No thread was started, so undoing the flag is enough to allow another start().
        mRunning = false;
        return joined;
    }
    mRegistration = registration;
    mStopping = false;
    mStartDone = false;
    mStatus.state = SessionStatus::CONNECTING;
    // mLock is held here, so the new thread blocks at its first use of the lock until mThread is
    // assigned and start() waits or returns.
    mThread = std::thread([this] { run(); });

    if (!mOptions.waitForService) {
        // The wait releases mLock; run() reports the outcome of its first connection attempt
        // through finishStart().
        mWake.wait(lock, [this] { return mStartDone; });
        const CallStatus result = mStartResult;
        if (!result.ok()) {
            // The ending thread takes mLock for its cleanup, so joining it with the lock held
            // would deadlock.
            lock.unlock();
            mThread.join();
            lock.lock();
            mRunning = false;
            mStatus.state = SessionStatus::STOPPED;
            mStatus.lastError = result.message();
        }
        return result;
    }
    // A timeout of zero returns at once without waiting. When a positive one expires, the session
    // goes on connecting in the background and still has to be stopped.
    if (mOptions.startTimeout.count() > 0 &&
        !mWake.wait_for(lock, mOptions.startTimeout, [this] { return mStartDone; })) {
        return CallStatus(
                CallStatus::TIMEOUT, "start",
                "no snapshot yet from " + mSocketPath + ": " +
                        (mStatus.lastError.empty() ? "still connecting" : mStatus.lastError));
    }
    return CallStatus();
}

void SessionCore::stop() {
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Not running, or still starting on another thread (start and stop are the owner's).
        if (!mRunning || !mThread.joinable()) {
            return;
        }
        // A thread that joins itself would wait for its own end.
        if (std::this_thread::get_id() == mThread.get_id()) {
            ALOGE("A session cannot be stopped from its own callbacks");
            return;
        }
        mStopping = true;
    }
    // Notified and joined without mLock, which run() needs to see mStopping and to clean up.
    mWake.notify_all();
    mThread.join();
    std::lock_guard<std::mutex> guard(mLock);
    mRunning = false;
    mStatus.state = SessionStatus::STOPPED;
}

void SessionCore::onBuffer(const uint8_t* data, size_t size) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mBuffers.size() >= kMaxQueuedBuffers) {
            mBuffers.pop_front();
            // Logs the first drop and just counts the later ones, so a busy session does not flood
            // the log.
            if (mDropped++ == 0) {
                ALOGW("The session at %s falls behind; dropping the oldest notifications",
                      mSocketPath.c_str());
            }
        }
        // Copied, because the data belongs to the caller and is handled later on the session's
        // thread.
        mBuffers.emplace_back(data, data + size);
        mPending = true;
        ++mStatus.notifications;
    }
    mWake.notify_all();
}

void SessionCore::onServiceDied(const IBase* who) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Ignores a late notice about an earlier connection, which must not tear down the present
        // one.
        if (who == nullptr || who != mWatched) {
            return;
        }
        mDied = true;
    }
    mWake.notify_all();
}

bool SessionCore::wanted(uint32_t device) const {
    // An empty list selects all devices; the default device is kept whatever the list says.
    return mOptions.devices.empty() || device == DeviceView::kDefaultDevice ||
           std::find(mOptions.devices.begin(), mOptions.devices.end(), device) !=
                   mOptions.devices.end();
}

void SessionCore::setState(SessionStatus::State state, const std::string& error) {
    SessionStatus copy;
    bool changed;
    {
        std::lock_guard<std::mutex> guard(mLock);
        changed = mStatus.state != state;
        mStatus.state = state;
        // The reason of the last failure stays until the next failure or a connection.
        if (!error.empty() || state == SessionStatus::CONNECTED) {
            mStatus.lastError = error;
        }
        // The copy lets onStatus run without mLock, so the callback may call status() itself.
        copy = mStatus;
    }
    // A new error in an unchanged state updates lastError but triggers no callback.
    if (changed && mOptions.onStatus) {
        mOptions.onStatus(copy);
    }
}

void SessionCore::finishStart(const CallStatus& result) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        // The first result stands; run() gets here again after each reconnection, and those calls
        // change nothing.
        if (mStartDone) {
            return;
        }
        mStartDone = true;
        mStartResult = result;
    }
    mWake.notify_all();
}

bool SessionCore::sleepUntil(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mLock);
    // Buffers and death notices also notify mWake, but the predicate holds out for the deadline or
    // stop().
    mWake.wait_until(lock, deadline, [this] { return mStopping; });
    return !mStopping;
}

void SessionCore::run() {
    pthread_setname_np(pthread_self(), "NmsClientSession");
    auto backoff = mOptions.backoffMin;
    bool connected = false;
    bool everConnected = false;
    // The largest time point stands for no retry being due.
    Clock::time_point retryAt = Clock::time_point::max();
    for (;;) {
        if (!connected) {
            {
                std::lock_guard<std::mutex> guard(mLock);
                if (mStopping) {
                    break;
                }
            }
            const CallStatus result = connect();
            if (result.ok()) {
                connected = everConnected = true;
                backoff = mOptions.backoffMin;
                retryAt = Clock::time_point::max();
                setState(SessionStatus::CONNECTED, "");
                finishStart(result);
                continue;
            }
            // Without waitForService the first failure ends the thread, and start(), which is
            // waiting for this result, joins it and returns the error.
            if (!everConnected && !mOptions.waitForService) {
                finishStart(result);
                break;
            }
            setState(everConnected ? SessionStatus::RECONNECTING : SessionStatus::CONNECTING,
                     result.message());
            // The wait further down, which normally does this, is not reached while disconnected.
            mPublisher.reclaim();
            if (!sleepUntil(Clock::now() + backoff)) {
                break;
            }
            // With a minimum of 100 ms and a maximum of 1 s the waits would be 100, 200, 400, 800
            // and then 1000 ms. A successful connection goes back to the minimum.
            backoff = std::min(backoff * 2, mOptions.backoffMax);
            continue;
        }

        bool died = false;
        bool pending = false;
        {
            std::unique_lock<std::mutex> lock(mLock);
            const auto wake = [this] { return mStopping || mDied || mPending; };
            // Wakes for the earlier of the retry and the next look at retired snapshots; without
            // retired ones the retry time alone counts.
            const Clock::time_point deadline =
                    mPublisher.retained() > 0 ? std::min(retryAt, Clock::now() + kReclaimInterval)
                                              : retryAt;
            // Waits without a deadline here, since a wait until the largest time point can
            // overflow in the library's clock conversion.
            if (deadline == Clock::time_point::max()) {
                mWake.wait(lock, wake);
            } else {
                mWake.wait_until(lock, deadline, wake);
            }
            if (mStopping) {
                break;
            }
            died = mDied;
            // A due retry is turned into a pending fetch and takes the same path as a
            // notification.
            if (!died && Clock::now() >= retryAt) {
                mPending = true;
            }
            pending = mPending;
            // Cleared before the fetch, so a buffer that arrives while it runs sets the flag again
            // and leads to another one.
            mPending = false;
        }
        mPublisher.reclaim();
        // Death comes before a pending fetch, which is not lost: reconnecting fetches everything.
        if (died) {
            disconnect();
            connected = false;
            setState(SessionStatus::RECONNECTING, "the service went away");
            continue;
        }
        // The wake-up was only for reclaiming snapshots.
        if (!pending) {
            continue;
        }
        // Done before the fetch, so that the change report can include the buffers that led to it.
        deliverNotifications();
        retryAt = Clock::time_point::max();
        const CallStatus result = fetch(service(), false);
        if (result.code() == CallStatus::DEAD) {
            disconnect();
            connected = false;
            setState(SessionStatus::RECONNECTING, result.message());
        } else if (!result.ok()) {
            // The service is there but its answer was unusable: the last snapshot stays, and the
            // fetch is tried again after the backoff.
            ALOGW("Fetch from %s failed: %s", mSocketPath.c_str(), result.message().c_str());
            retryAt = Clock::now() + mOptions.backoffMax;
            std::lock_guard<std::mutex> guard(mLock);
            mStatus.lastError = result.message();
        }
    }

    // Leaving: the registration is dropped (and unregistered by its last member), the
    // connection released.
    sp<INms> service;
    {
        std::lock_guard<std::mutex> guard(mLock);
        service = mService;
    }
    // Null when the session never connected or was disconnected at the time; otherwise the death
    // notice is cancelled first.
    if (service != nullptr) {
        service->unlinkToDeath(mRecipient);
    }
    // Called without mLock: leave() takes the registration's lock, and a delivery holding that one
    // may be waiting for mLock in onBuffer().
    mRegistration->leave(this);
    mRegistration.clear();
    std::lock_guard<std::mutex> guard(mLock);
    mService.clear();
    mWatched = nullptr;
    mDied = false;
    mPending = false;
    // Leaves nothing queued that a later start() would deliver as news.
    mBuffers.clear();
}

// Brings up a connection in a fixed order: find, ping, watch for death, register, fetch
// everything. mService is set at the very end, so service() returns a new proxy only once its
// first snapshot is published.
CallStatus SessionCore::connect() {
    std::string reason;
    const sp<INms> service = ServiceFinder::find(mSocketDir, &reason);
    if (service == nullptr) {
        return CallStatus(CallStatus::NO_SERVICE, "getService", reason);
    }
    // The transport may hand out a proxy it already had, so the service is asked for a sign of
    // life first.
    const Return<void> ping = service->ping();
    if (!ping.isOk()) {
        return failedCall("ping", ping);
    }
    setState(SessionStatus::REGISTERING, "");
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Set before linking, so a notice that comes straight away is recognised by
        // onServiceDied().
        mWatched = service.get();
        mDied = false;
    }
    const Return<bool> linked = service->linkToDeath(mRecipient, 0);
    CallStatus result;
    if (!linked.isOk() || !linked.withDefault(false)) {
        result = CallStatus(CallStatus::DEAD, "linkToDeath", "the service is gone");
    } else {
        // Registering comes before the fetch: a change between the two then arrives as a buffer,
        // whereas in the reverse order it would go unnoticed.
        result = mRegistration->registerWith(service);
    }
    if (result.ok()) {
        result = fetch(service, true);
    }
    if (!result.ok()) {
        service->unlinkToDeath(mRecipient);
        // If the service is still alive the registration is kept, and the next attempt with the
        // same proxy need not repeat it.
        if (result.code() == CallStatus::DEAD) {
            mRegistration->serviceDied(service);
        }
        std::lock_guard<std::mutex> guard(mLock);
        mWatched = nullptr;
        return result;
    }
    std::lock_guard<std::mutex> guard(mLock);
    mService = service;
    return result;
}

void SessionCore::disconnect() {
    sp<INms> service;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Taken out under the lock but used after it, so mLock is not held during the transport
        // call.
        service = mService;
        mService.clear();
        mWatched = nullptr;
        mDied = false;
    }
    if (service != nullptr) {
        service->unlinkToDeath(mRecipient);
        mRegistration->serviceDied(service);
    }
}

bool SessionCore::deliverNotifications() {
    std::deque<std::vector<uint8_t>> buffers;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Swapping empties the queue in one step, so onBuffer() can go on queueing while the
        // callbacks run.
        buffers.swap(mBuffers);
    }
    for (std::vector<uint8_t>& buffer : buffers) {
        if (mOptions.onNotification) {
            mOptions.onNotification(buffer);
        }
        // Unreported buffers pile up while fetches fail or bring nothing new, so the oldest make
        // room here too.
        if (mUnreported.size() >= kMaxQueuedBuffers) {
            mUnreported.erase(mUnreported.begin());
        }
        mUnreported.push_back(std::move(buffer));
    }
    return !buffers.empty();
}

// Asks for the store's content and publishes it as a new snapshot. With everything set it wants a
// full copy whatever the version; otherwise it passes the last version and may learn that nothing
// changed. On failure the current snapshot and mVersion stay as they were.
CallStatus SessionCore::fetch(const sp<INms>& service, bool everything) {
    if (service == nullptr) {
        return CallStatus(CallStatus::DEAD, "getStoredParams", "not connected");
    }
    // The new snapshot is built against this one, which is not used again after publish() has
    // replaced it.
    const Snapshot& previous = mPublisher.current();
    const auto wanted = [this](uint32_t device) { return this->wanted(device); };
    bool called = false;
    bool copied = false;
    int32_t version = 0;
    std::string malformed;
    SnapshotBuilder::Result built;
    // Runs before getStoredParams() returns, so capturing local variables by reference is sound.
    // It records problems in malformed, since it cannot return a status itself.
    const auto read = [&](bool c, const hidl_vec<int32_t>& versions,
                          const hidl_vec<KeyValue_AudioDevice_NpeParamCache>& devices) {
        called = true;
        copied = c;
        if (!copied) {
            return;
        }
        if (versions.size() != 1) {
            malformed = "the reply holds " + std::to_string(versions.size()) + " versions";
            return;
        }
        version = versions[0];
        SnapshotBuilder::build(devices, previous, wanted, &built, &malformed);
    };
    {
        std::lock_guard<std::mutex> guard(mLock);
        ++mStatus.fetches;
    }
    const int32_t asked = everything ? kNeverCurrent : mVersion;
    Return<void> r = service->getStoredParams(true, asked, read);
    // Reached when a full fetch was answered without a copy.
    if (r.isOk() && called && !copied && everything) {
        // The store is at the very version asked for: fetch its content without the check.
        r = service->getStoredParams(false, asked, read);
        version = asked;
    }
    // Checked before the captured results, which mean nothing if the call itself failed.
    if (!r.isOk()) {
        return failedCall("getStoredParams", r);
    }
    if (!called || !malformed.empty()) {
        return CallStatus(CallStatus::MALFORMED, "getStoredParams",
                          called ? malformed : "no result");
    }
    // mUnreported is kept, so its buffers go out with the next change report.
    if (!copied) {
        // Nothing was committed since the last fetch.
        return CallStatus();
    }
    if (everything) {
        // Counts full fetches, so snapshots from one connection share a generation.
        ++mGeneration;
    }
    mVersion = version;
    auto next = std::make_unique<Snapshot>(version, mGeneration, std::move(built.devices));
    // Taken before the move, which leaves next empty. The publisher owns the snapshot from then
    // on, and no other is published on this thread until onChange has returned.
    const Snapshot* published = next.get();
    mPublisher.publish(std::move(next));
    {
        std::lock_guard<std::mutex> guard(mLock);
        mStatus.version = version;
        mStatus.generation = mGeneration;
        ++mStatus.snapshots;
    }
    if (mOptions.onChange) {
        SnapshotChange change;
        change.snapshot = published;
        change.reconnected = everything;
        change.changed = std::move(built.changed);
        change.notifications = std::move(mUnreported);
        mOptions.onChange(change);
    }
    // Needed without an onChange callback, and it also gives the moved-from vector a definite
    // empty state.
    mUnreported.clear();
    return CallStatus();
}

}  // namespace client
}  // namespace nms
