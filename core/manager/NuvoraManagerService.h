#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <utils/Errors.h>
#include <utils/KeyedVector.h>
#include <utils/Mutex.h>
#include <utils/RefBase.h>
#include <utils/String16.h>
#include <utils/Vector.h>
#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>
#include <vendor/nuvora/hardware/nms/1.0/types.h>

#include "core/manager/NotificationLog.h"
#include "paramstore/NpeParamCache.h"
#include "paramstore/NpeParameterId.h"
#include "platform/hidl/LogRateLimit.h"

namespace nuvora {
class SvContextManager;
class SvManager;
}  // namespace nuvora

namespace android {

using ::vendor::nuvora::hardware::nms::V1_0::INmsCallbacks;
using ::vendor::nuvora::hardware::nms::V1_0::NuvoraClientType;

// The service object behind the RPC interface: the registry of clients with their death
// watch, the notification fan-out, the command and query protocols, the profile and tuning
// queries and the pass-through to the parameter store. Owns the tuning facade, which it
// initialises at the first registration, and the event loop that executes commands in order.
class NuvoraManagerService : public RefBase {
  public:
    class EventHandler;
    class NotificationClient;

    // Message codes of the event loop.
    static constexpr uint32_t kWhatSetParam = 0x73657470;        // 'setp'
    static constexpr uint32_t kWhatSetTuning = 0x73657474;       // 'sett'
    static constexpr uint32_t kWhatClientsChanged = 0x72656763;  // 'regc'

    // The facade starts from the process-wide context manager, or from contextManager when one
    // is given (not owned; it must outlive the service), for a service over other paths.
    explicit NuvoraManagerService(nuvora::SvContextManager* contextManager = nullptr);
    ~NuvoraManagerService() override;
    NuvoraManagerService(const NuvoraManagerService&) = delete;
    NuvoraManagerService& operator=(const NuvoraManagerService&) = delete;

    // Writes the diagnostic text to fd in one write; args are ignored. Returns 0.
    virtual status_t dump(int fd, const Vector<String16>& args);

    // The process that made a call, as the transport knows it from the connection; unlike the
    // uid a client passes, it cannot be claimed.
    struct Caller {
        uid_t uid;
        pid_t pid;
    };
    // This process: the caller of every call made in-process.
    static Caller selfCaller();

    // Client registry. A client is known by its key, uid + type (unsigned, wrapping), within the
    // keys of its caller's real uid: callers of different users never share a key, so nobody
    // can take a key someone else needs, or remove another user's client. The forms without a
    // caller are in-process calls.
    //
    // Every entry costs memory and one call in every fan-out, so the registry is bounded: a new
    // key is refused (logged, not stored, no notice) once kMaxClients entries exist or its
    // process registered kMaxClientsPerProcess of them. Far above what the audio effects of a
    // device register; it keeps a client that registers keys without end from growing the
    // service and every fan-out with it.
    static constexpr size_t kMaxClients = 1024;
    static constexpr size_t kMaxClientsPerProcess = 256;
    void registerClient(const sp<INmsCallbacks>& callback, NuvoraClientType type, uint32_t uid);
    void registerClient(const sp<INmsCallbacks>& callback, NuvoraClientType type, uint32_t uid,
                        const Caller& caller);
    void unregisterClient(const sp<INmsCallbacks>& callback, NuvoraClientType type, uint32_t uid);
    void unregisterClient(const sp<INmsCallbacks>& callback, NuvoraClientType type, uint32_t uid,
                          const Caller& caller);
    // Death path: drops the entry of key (of this process's user) without saving and without
    // notifying anyone.
    void removeNotificationClient(uint32_t key);
    // The same for the entry of record, when it is still the entry of its key.
    void removeNotificationClient(NotificationClient* record);
    // Whether a client of type 4 or 5 is registered.
    bool hasDecCP();

    // Queues (data, size) for every registered client and returns: each client receives its
    // notifications in order, one call at a time, and no client waits for another. A client that
    // does not answer a notification within kDeliveryTimeoutMs, or falls kMaxBehindNotifications
    // or kMaxBehindBytes behind, is taken for dead: its connection is closed, so that it and its
    // process learn it, and its entry goes with the death notice.
    //
    // The bounds are far above what a client that answers promptly ever lags: a settings import
    // sends one command per parameter, tens of thousands in a row, faster than a client that
    // takes 10 ms an answer follows. One copy of each notification serves every client, so the
    // bounds are also the most memory the notifications on their way ever take.
    static constexpr int32_t kDeliveryTimeoutMs = 5000;
    static constexpr uint64_t kMaxBehindNotifications = 32768;
    static constexpr uint64_t kMaxBehindBytes = 4 * 1024 * 1024;
    void doOnNpeParamUpdate(void* data, uint32_t size);
    // Work for the event loop once it has handled every queued message: the adapter has the
    // reply of the fetch that follows a notification built then (on a pool thread), while the
    // notified clients wake up, rather than in the first fetch; a burst of commands builds it
    // once, after its last one. Set before the first registration; runs on the thread that
    // handled the last message (the loop's, or the RPC thread for a held command).
    void setIdleWork(std::function<void()> work) { mIdleWork = std::move(work); }
    void runIdleWork() {
        if (mIdleWork) {
            mIdleWork();
        }
    }
    // Notifications queued and not yet received by every client they are meant for.
    size_t pendingNotifications();

    bool getNpeEnabled();
    bool isMonoInternalSpeaker();

    // Parameter store pass-through; these work before initialisation.
    bool isSharedParam(nuvora::NpeParameterId id);
    bool setParam(uint32_t device, nuvora::NpeParameterId id, const int32_t* values,
                  uint32_t count);
    void commitChange();
    // The caller owns the caches placed in out.
    bool getStoredParams(KeyedVector<uint32_t, nuvora::NpeParamCache*>* out, bool onlyIfChanged,
                         int32_t* version);

    uint32_t getActiveDevice() const { return mActiveDevice; }
    void setActiveDevice(uint32_t device) { mActiveDevice = device; }
    uint32_t getChannelCount() const { return mChannelCount; }
    void setChannelCount(uint32_t count) { mChannelCount = count; }

    // Copies the command and queues it for the event loop; -19 before initialisation, -11 (and
    // nothing queued) while the event loop's queue is full, else 0.
    int32_t setNpeParam(void* buffer, uint32_t size);
    // Answers the query into reply on the calling thread; -19 before initialisation, else 0.
    int32_t getNpeParam(void* query, uint32_t querySize, void* reply, uint32_t replySize);
    void packAndReceiveParam(void* query, uint32_t querySize, void* reply, uint32_t replySize);

    int32_t getProfileNameLen(int32_t profile);
    std::string getProfileName(int32_t profile);
    int32_t getAvailableTuningDevicesLen(int32_t port);
    // Writes the port's device names, each followed by one space, and pads with spaces up to
    // size. No NUL is written; a buffer too small for the names is left untouched.
    void getAvailableTuningDevices(int32_t port, void* buffer, int32_t size);
    std::string getSelectedTuningDevice(int32_t port);
    // Queues the selection of the device named by the size bytes of name for port; while the
    // event loop's queue is full, logs and queues nothing.
    void setSelectedTuningDevice(int32_t port, void* name, int32_t size);

  protected:
    void onFirstRef() override;

  private:
    bool isValidPort(int32_t port) const;
    // The number of entries the process pid registered.
    size_t clientsOf(pid_t pid) const REQUIRES(mLock);
    // Whether an entry's client can no longer be reached: cut off, or its connection closed.
    bool gone(NotificationClient& client) REQUIRES(mLock);
    // Takes an entry out of the registry and ends its delivery.
    void removeAt(size_t index) REQUIRES(mLock);
    // Ends the delivery of client: what it has not received is no longer kept for it.
    void stopDelivery(NotificationClient* client) REQUIRES(mLock);
    // Sends client the notifications it has not received, one at a time, as long as each
    // answer comes back while this runs; later answers carry on from delivered().
    void pump(const sp<NotificationClient>& client);
    // The answer to notification seq came back.
    void delivered(const sp<NotificationClient>& client, uint64_t seq, status_t status);
    // Takes client for dead after its delivery failed or it fell too far behind: stops its
    // delivery and closes its connection, or removes an in-process client's entry.
    void cutOff(const sp<NotificationClient>& client, const char* why);
    // "Call client failed on KEY", then a line naming the client's process and the detail.
    static void logCallFailed(const NotificationClient& client, const char* detail);
    bool checkInitialized(const char* caller) const;
    void postClientsChanged();

    // Lets the answers of clients reach the service only while it lives: an answer comes on a
    // transport thread at any time, and the destructor closes the gate and waits for the answers
    // being handled, so that the service is never destroyed under one, nor on its thread.
    struct AnswerGate {
        std::mutex lock;
        std::condition_variable idle;
        bool open = true;
        int running = 0;
    };
    const std::shared_ptr<AnswerGate> mAnswerGate = std::make_shared<AnswerGate>();

    // Guards mClients, mDecClientCount, mLog and every client's delivery state. Never held
    // while a client is called or settings are saved.
    Mutex mLock;
    // By the client key (high 32 bits) and the caller's real uid (low 32 bits).
    KeyedVector<uint64_t, sp<NotificationClient>> mClients GUARDED_BY(mLock);
    uint32_t mDecClientCount GUARDED_BY(mLock);
    NotificationLog mLog GUARDED_BY(mLock);

    // Serialises the facade's initialisation between registering threads; never held together
    // with mLock.
    Mutex mInitLock;

    // Written before the first call is served, then only read.
    std::function<void()> mIdleWork;

    nuvora::SvContextManager* const mContextManager;
    // Set in onFirstRef, never replaced until the destructor.
    sp<EventHandler> mEventHandler;
    std::unique_ptr<nuvora::SvManager> mManager;

    // Written without the registry lock: mInitialized only goes from false to true; the other two
    // are plain settings with no further effect.
    std::atomic<bool> mInitialized;
    std::atomic<uint32_t> mActiveDevice;
    std::atomic<uint32_t> mChannelCount;

    // Refusals of a full event queue are logged at most once a second per kind.
    LogRateLimit mRefusedCommandLog{1000000000};
    LogRateLimit mRefusedSelectionLog{1000000000};
    LogRateLimit mRefusedRegistrationLog{1000000000};
};

}  // namespace android
