// Keeps the registry of notification clients, fans buffers out to them through a shared log, and
// passes effect commands and queries on to the SvManager facade. Registration initialises the
// facade; commands go to the event handler's queue, while queries call the facade directly. A
// notification enters the log under mLock, then pump() sends it to a client and delivered() takes
// the answer and moves that client's place on. mLock guards registry, log and delivery state and
// is released around sends, saves and disconnects. onFirstRef() must have run before calls that
// use the facade or the handler.
#define LOG_TAG "NuvoraManagerService"

#include "core/manager/NuvoraManagerService.h"

#include <inttypes.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include <log/log.h>

#include "core/facade/PublicParameterNumber.h"
#include "core/facade/SvManager.h"
#include "core/manager/EventHandler.h"
#include "core/manager/NotificationClient.h"
#include "core/manager/NpeParamProtocol.h"
#include "core/model/Vocabulary.h"
#include "paramstore/NpeParamStore.h"
#include "platform/hidl/HidlTransportSupport.h"

namespace android {

namespace {

// Client types whose instances count for hasDecCP and whose unregistration saves nothing.
bool isDecType(NuvoraClientType type) {
    const int32_t value = static_cast<int32_t>(type);
    return value == 4 || value == 5;
}

uint32_t clientKeyOf(NuvoraClientType type, uint32_t uid) {
    // The sum is unsigned and wraps at 32 bits. Different pairs can share a key: type 4 with uid
    // 1000 and type 5 with uid 999 both give 1004, so the type cannot be read back from a key.
    return uid + static_cast<uint32_t>(static_cast<int32_t>(type));
}

// How long the dump waits for the caller's descriptor to take its text.
constexpr int kDumpWriteTimeoutMs = 1000;

// The client-set notice: words 0xFFFFFFFF and 0, little-endian.
constexpr uint8_t kClientsChangedNotice[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};

// Public parameter numbers that the dump reports.
constexpr int kParamIeqPreset = nuvora::number(nuvora::PublicParameterNumber::IEQ_ID);
constexpr int kParamDialogEnhancerEnable =
        nuvora::number(nuvora::PublicParameterNumber::DIALOG_ENHANCER_ENABLE);

// Appends one dump line, formatted into 256 bytes (longer text is cut to 255).
void appendLine(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendLine(std::string* out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, not what it stored. For 300 the
    // line holds 255 characters, and those are appended; a line cut this way loses its newline
    // too. An error or an empty result appends nothing.
    if (n > 0) {
        out->append(line, static_cast<size_t>(n) < sizeof(line) ? n : sizeof(line) - 1);
    }
}

}  // namespace

// Leaves the facade and the event handler unset; onFirstRef() creates them. mInitialized turns
// true later still, in the first registerClient() whose init() succeeds.
NuvoraManagerService::NuvoraManagerService(nuvora::SvContextManager* contextManager)
    : mDecClientCount(0),
      mContextManager(contextManager),
      mInitialized(false),
      mActiveDevice(nuvora::AUDIO_DEVICE_OUT_SPEAKER),
      mChannelCount(2) {}

// Runs when the first strong reference is taken, so the handler is given a service that already
// has an owner. The facade comes first because the handler gets a raw pointer to it; the
// destructor therefore stops the handler before it frees the facade.
void NuvoraManagerService::onFirstRef() {
    ALOGI("%s ", "onFirstRef");
    mManager = mContextManager != nullptr ? std::make_unique<nuvora::SvManager>(*mContextManager)
                                          : std::make_unique<nuvora::SvManager>();
    mEventHandler = new EventHandler(mManager.get(), this);
    mEventHandler->start();
}

NuvoraManagerService::~NuvoraManagerService() {
    ALOGI("%s ", "~NuvoraManagerService");
    {
        // Closes the gate to answers of calls still on their way. An answer that comes later finds
        // open false and returns without touching this object; one already inside delivered() is
        // waited for. The gate itself outlives the service, since each pending answer shares its
        // ownership.
        std::unique_lock<std::mutex> guard(mAnswerGate->lock);
        mAnswerGate->open = false;
        mAnswerGate->idle.wait(guard, [this] { return mAnswerGate->running == 0; });
    }
    // The loop stops first: a command still running finishes, and the save below then holds
    // every change the loop made. Messages still queued are dropped.
    if (mEventHandler != nullptr) {
        mEventHandler->stop();
    }
    // A facade that was never initialised has no loaded state to save.
    if (mInitialized && mManager != nullptr) {
        mManager->saveSvStateAndSettings();
    }
    mManager.reset();
}

bool NuvoraManagerService::checkInitialized(const char* caller) const {
    if (!mInitialized) {
        ALOGE("%s SvManager doesn't initialize!", caller);
        return false;
    }
    return true;
}

bool NuvoraManagerService::isValidPort(int32_t port) const {
    // The cast turns a negative port into a large number, so one comparison rejects both ends: -1
    // becomes 4294967295.
    return static_cast<uint32_t>(port) < static_cast<uint32_t>(nuvora::kPortCount);
}

void NuvoraManagerService::postClientsChanged() {
    // The notice is queued with the event handler, not sent from here, so callers may hold mLock,
    // as registerClient() and unregisterClient() do.
    mEventHandler->sendClientsChanged(kClientsChangedNotice, sizeof(kClientsChangedNotice));
}

NuvoraManagerService::Caller NuvoraManagerService::selfCaller() {
    return Caller{getuid(), getpid()};
}

// ---- client registry ----

namespace {

// Clients come in the order of their keys, those of one key in the order of their callers' uids.
uint64_t registryKey(uid_t callerUid, uint32_t clientKey) {
    // The caller's uid is part of the key, so two callers using the same client key get separate
    // entries and neither can remove the other's. Client key 2 from uid 1000 gives
    // 0x00000002000003E8.
    return (static_cast<uint64_t>(clientKey) << 32) | static_cast<uint32_t>(callerUid);
}

}  // namespace

void NuvoraManagerService::registerClient(const sp<INmsCallbacks>& callback, NuvoraClientType type,
                                          uint32_t uid) {
    // Registers on behalf of this process: its own uid goes into the registry key, and its pid
    // counts towards the limit per process.
    registerClient(callback, type, uid, selfCaller());
}

void NuvoraManagerService::registerClient(const sp<INmsCallbacks>& callback, NuvoraClientType type,
                                          uint32_t uid, const Caller& caller) {
    ALOGI("%s(type = %d, uid = %u) from caller uid %u pid %d", "registerClient",
          static_cast<int32_t>(type), uid, static_cast<uint32_t>(caller.uid),
          static_cast<int32_t>(caller.pid));
    if (callback == nullptr) {
        ALOGW_LIMITED("%s got NULL client", "registerClient");
        return;
    }
    if (!mInitialized) {
        // Start-up may take long (tuning file, database); it runs outside the registry lock.
        // mInitLock only keeps two registering threads from initialising the facade twice.
        Mutex::Autolock initGuard(mInitLock);
        // Tested again under mInitLock, because another thread may have finished the start-up
        // while this one waited. If init() fails, the flag stays false, the client is registered
        // all the same, and the next registration tries again.
        if (!mInitialized && mManager->init() == 0) {
            mInitialized = true;
        }
    }

    Mutex::Autolock guard(mLock);
    const uint32_t key = clientKeyOf(type, uid);
    // Lookup, limits and insertion happen under one hold of mLock, so two threads cannot both find
    // the key free or both take the last place.
    ssize_t existing = mClients.indexOfKey(registryKey(caller.uid, key));
    if (existing >= 0 && gone(*mClients.valueAt(existing))) {
        // Its connection is closed (the service cut it off, or its process ended) and the death
        // notice is still on its way: the client registering again, often the same one right
        // after the cut, takes the place, which the notice then leaves alone. Refused, it would
        // be registered nowhere once the notice removed the old entry.
        ALOGI("registerClient(uid = 0x%x) replaces the entry of a closed connection", key);
        // removeAt() also stops the old record's delivery and corrects the count of decoder-type
        // clients, so the code below can add the new record as if the key had been free.
        removeAt(static_cast<size_t>(existing));
        existing = -1;
    }
    if (existing >= 0) {
        // The entry of a live connection stays as it is and the new callback is not stored. The
        // notice at the end is still posted.
        ALOGW_LIMITED("register uid already existing 0x%x", key);
    } else if (const size_t own = clientsOf(caller.pid);
               mClients.size() >= kMaxClients || own >= kMaxClientsPerProcess) {
        // The limit per process goes by pid, so a process cannot get round it by passing different
        // uid arguments. The refusal is logged at a limited rate, with the number of refusals
        // since the last line.
        uint32_t refused = 0;
        if (mRefusedRegistrationLog.allow(&refused)) {
            ALOGE("registerClient() client uid %d refused: %zu clients registered, %zu of them by "
                  "caller pid %d (at most %zu, %zu per process; %u refusals since the last "
                  "report)",
                  key, mClients.size(), own, static_cast<int32_t>(caller.pid), kMaxClients,
                  kMaxClientsPerProcess, refused);
        }
        // Nothing changed: no notice.
        return;
    } else {
        sp<NotificationClient> client = new NotificationClient(this, callback, type, key, caller);
        ALOGV("registerClient() client %p, uid %d", callback.get(), key);
        // It receives what is queued from now on, starting with the notice of its own arrival.
        client->delivery().next = mLog.head();
        mClients.add(registryKey(caller.uid, key), client);
        // The record is its own death recipient, so serviceDied() can pass itself to
        // removeNotificationClient() and needs no cookie to tell which entry is meant.
        callback->linkToDeath(client, 0);
        if (isDecType(type)) {
            ++mDecClientCount;
        }
    }
    postClientsChanged();
}

bool NuvoraManagerService::gone(NotificationClient& client) {
    // A record counts as gone as soon as its delivery is stopped, even before its connection is
    // seen to be closed. Reads the delivery state, so mLock must be held.
    return client.delivery().stopped || ::android::hardware::remoteIsGone(client.callback());
}

size_t NuvoraManagerService::clientsOf(pid_t pid) const {
    // Scans the whole registry, which kMaxClients keeps short. The caller holds mLock.
    size_t count = 0;
    for (size_t i = 0; i < mClients.size(); ++i) {
        if (mClients.valueAt(i)->registrant().pid == pid) {
            ++count;
        }
    }
    return count;
}

void NuvoraManagerService::unregisterClient(const sp<INmsCallbacks>& callback,
                                            NuvoraClientType type, uint32_t uid) {
    unregisterClient(callback, type, uid, selfCaller());
}

void NuvoraManagerService::unregisterClient(const sp<INmsCallbacks>& callback,
                                            NuvoraClientType type, uint32_t uid,
                                            const Caller& caller) {
    // Works in three steps: remove the entry under mLock, save without it, then take it again to
    // post the notice. The decision to save is made in the first step and carried over in this
    // flag.
    bool save = false;
    {
        Mutex::Autolock guard(mLock);
        const uint32_t key = clientKeyOf(type, uid);
        const ssize_t index = mClients.indexOfKey(registryKey(caller.uid, key));
        if (index < 0) {
            // A client can repeat this as fast as it calls: these lines are limited.
            ALOGD_LIMITED("%s(type = %d, uid = %u)", "unregisterClient", static_cast<int32_t>(type),
                          uid);
            ALOGI_LIMITED("%s(type = %d, uid = %u) from caller uid %u pid %d", "unregisterClient",
                          static_cast<int32_t>(type), uid, static_cast<uint32_t>(caller.uid),
                          static_cast<int32_t>(caller.pid));
            ALOGE_LIMITED("unregisterClient() client %p, uid %d does not exist in Nuvora Server",
                          callback.get(), key);
            // Nothing was removed, so there is neither a save nor a notice.
            return;
        }
        ALOGD("%s(type = %d, uid = %u)", "unregisterClient", static_cast<int32_t>(type), uid);
        ALOGI("%s(type = %d, uid = %u) from caller uid %u pid %d", "unregisterClient",
              static_cast<int32_t>(type), uid, static_cast<uint32_t>(caller.uid),
              static_cast<int32_t>(caller.pid));
        // The entry's own record decides, not the arguments: they only had to produce its key.
        const sp<NotificationClient> client = mClients.valueAt(index);
        const bool decClient = isDecType(client->type());
        if (client->callback() != nullptr) {
            // The watch is taken off before the entry goes, so a client that leaves in good order
            // and then ends causes no death notice for this record.
            client->callback()->unlinkToDeath(client);
        }
        removeAt(index);
        // A client of type 4 or 5 leaves without a save, and before a successful init() there is
        // nothing to save.
        save = mInitialized && !decClient;
    }
    // Saving takes a while: registrations, queries and the deliveries to other clients go on
    // meanwhile. The notice follows the save, so a client that sees it sees saved settings.
    if (save) {
        mManager->saveSvStateAndSettings();
    }
    Mutex::Autolock guard(mLock);
    postClientsChanged();
}

void NuvoraManagerService::removeAt(size_t index) {
    // This strong reference keeps the record alive after the registry lets go of it, since
    // stopDelivery() still needs its delivery state. The caller holds mLock.
    const sp<NotificationClient> client = mClients.valueAt(index);
    // Goes by the stored type, the one registerClient() counted, so that increments and decrements
    // match whatever arguments the caller passed.
    if (isDecType(client->type()) && mDecClientCount > 0) {
        --mDecClientCount;
    }
    mClients.removeItemsAt(index);
    stopDelivery(client.get());
}

void NuvoraManagerService::removeNotificationClient(uint32_t key) {
    Mutex::Autolock guard(mLock);
    // Finds only entries registered under this process's own uid; those of other callers have a
    // different registry key.
    const ssize_t index = mClients.indexOfKey(registryKey(selfCaller().uid, key));
    if (index >= 0) {
        removeAt(index);
    }
}

void NuvoraManagerService::removeNotificationClient(NotificationClient* record) {
    Mutex::Autolock guard(mLock);
    // The key alone is not enough: after a quick new registration it leads to the successor's
    // record. Comparing the pointers makes a late death notice for the old record do nothing.
    const ssize_t index =
            mClients.indexOfKey(registryKey(record->registrant().uid, record->clientKey()));
    // A client registered again under the key since keeps its place.
    if (index >= 0 && mClients.valueAt(index).get() == record) {
        removeAt(index);
    }
}

bool NuvoraManagerService::hasDecCP() {
    Mutex::Autolock guard(mLock);
    return mDecClientCount != 0;
}

// ---- delivery ----

void NuvoraManagerService::stopDelivery(NotificationClient* client) {
    // Gives up the client's claim on the log so that its entries can be dropped. The caller holds
    // mLock. The stopped flag makes this happen once per client; a second release would take away
    // the claims of other receivers.
    NotificationClient::Delivery& delivery = client->delivery();
    if (delivery.stopped) {
        return;
    }
    delivery.stopped = true;
    // A notification on its way is released when its answer comes back.
    mLog.releaseFrom(delivery.next + (delivery.inFlight ? 1 : 0));
}

void NuvoraManagerService::doOnNpeParamUpdate(void* data, uint32_t size) {
    // Clients are sorted into these lists under mLock and handled after it is released, because
    // cutOff() and pump() take it themselves. The strong references keep the records alive if they
    // are unregistered in between.
    std::vector<sp<NotificationClient>> ready;
    std::vector<sp<NotificationClient>> behind;
    {
        Mutex::Autolock guard(mLock);
        // The count must equal the number of clients that will release the entry: too high and it
        // never leaves the log, too low and it goes before the last client has read it. Counting
        // and appending therefore share one hold of mLock.
        uint32_t receivers = 0;
        for (size_t i = 0; i < mClients.size(); ++i) {
            receivers += mClients.valueAt(i)->delivery().stopped ? 0 : 1;
        }
        if (receivers == 0) {
            return;
        }
        mLog.append(data, size, receivers);
        for (size_t i = 0; i < mClients.size(); ++i) {
            const sp<NotificationClient>& client = mClients.valueAt(i);
            const NotificationClient::Delivery& delivery = client->delivery();
            if (delivery.stopped) {
                continue;
            }
            // Measured after the append, so the new notification counts too. A client exactly at a
            // limit is kept; one beyond it is cut off.
            if (mLog.behind(delivery.next) > kMaxBehindNotifications ||
                mLog.bytesBehind(delivery.next) > kMaxBehindBytes) {
                behind.push_back(client);
            } else if (!delivery.inFlight && !delivery.pumping) {
                // A client with a call in flight or a thread in pump() is left out: its answer or
                // that thread's loop finds the new entry by itself.
                ready.push_back(client);
            }
        }
    }
    for (const sp<NotificationClient>& client : behind) {
        cutOff(client, "fell too far behind");
    }
    for (const sp<NotificationClient>& client : ready) {
        pump(client);
    }
}

size_t NuvoraManagerService::pendingNotifications() {
    Mutex::Autolock guard(mLock);
    // Counts shared entries, not deliveries: one notification still awaited by three clients
    // counts as 1.
    return mLog.size();
}

void NuvoraManagerService::pump(const sp<NotificationClient>& client) {
    NotificationClient::Delivery& delivery = client->delivery();
    Mutex::Autolock guard(mLock);
    // One thread at a time sends to a client, which together with inFlight keeps its notifications
    // in order and at most one call open.
    if (delivery.pumping) {
        return;
    }
    delivery.pumping = true;
    // An answer that comes back while the call is sent (an in-process client answers at once)
    // only updates the delivery; this loop then sends the next one, so that no stack grows with
    // the number of notifications.
    const std::shared_ptr<AnswerGate> gate = mAnswerGate;
    // The last test of this condition and the clearing of pumping below happen under the same hold
    // of mLock. A notification added meanwhile is thus either seen here or finds pumping false and
    // starts a new pump; none is left lying.
    while (!delivery.stopped && !delivery.inFlight && delivery.next < mLog.head()) {
        delivery.inFlight = true;
        const uint64_t seq = delivery.next;
        // Shares ownership of the buffer. An answer that arrives during deliver() can release the
        // entry and drop it from the log while the call still refers to its bytes.
        const NotificationLog::Bytes bytes = mLog.at(seq);
        // An in-process client answers inside deliver(), and delivered() then takes mLock on this
        // same thread; holding it here would deadlock.
        mLock.unlock();
        client->deliver(bytes, kDeliveryTimeoutMs, [this, gate, client, seq](status_t status) {
            {
                // Only the gate may be touched before this test, since the service may already be
                // gone. Raising running under the same lock makes the destructor wait until
                // delivered() has returned.
                std::lock_guard<std::mutex> guard(gate->lock);
                if (!gate->open) {
                    return;
                }
                ++gate->running;
            }
            delivered(client, seq, status);
            std::lock_guard<std::mutex> guard(gate->lock);
            // The last answer to finish wakes the destructor, which waits for running to reach 0.
            if (--gate->running == 0) {
                gate->idle.notify_all();
            }
        });
        mLock.lock();
    }
    delivery.pumping = false;
}

void NuvoraManagerService::delivered(const sp<NotificationClient>& client, uint64_t seq,
                                     status_t status) {
    bool carryOn;
    bool report;
    {
        Mutex::Autolock guard(mLock);
        NotificationClient::Delivery& delivery = client->delivery();
        delivery.inFlight = false;
        // Moves on whatever the status, so a failed notification is not sent again. After seq 5,
        // next is 6.
        delivery.next = seq + 1;
        // For a client stopped during the call, this is the one claim stopDelivery() left over.
        mLog.release(seq);
        // A failure after the stop is expected and not logged; whoever stopped the delivery has
        // dealt with it.
        report = status != OK && !delivery.stopped;
        // While a thread is in pump(), its loop sees inFlight false and sends the next one.
        // Otherwise this answer has to start the pump again.
        carryOn = !delivery.pumping && !delivery.stopped;
    }
    if (report) {
        // status_t values are negated errno numbers, so the sign is turned for strerror.
        logCallFailed(*client, strerror(-status));
        // Other errors, and those of an in-process client, cost just this notification; delivery
        // goes on with the next.
        if ((status == DEAD_OBJECT || status == TIMED_OUT) && client->callback()->isRemote()) {
            // Its connection is gone; the death notice removes the entry.
            Mutex::Autolock guard(mLock);
            stopDelivery(client.get());
            return;
        }
    }
    if (carryOn) {
        pump(client);
    }
}

void NuvoraManagerService::logCallFailed(const NotificationClient& client, const char* detail) {
    ALOGE("Call client failed on %d", client.clientKey());
    ALOGE("client uid %d of caller uid %u pid %d: %s", client.clientKey(),
          static_cast<uint32_t>(client.registrant().uid),
          static_cast<int32_t>(client.registrant().pid), detail);
}

void NuvoraManagerService::cutOff(const sp<NotificationClient>& client, const char* why) {
    uint64_t count;
    uint64_t bytes;
    {
        Mutex::Autolock guard(mLock);
        NotificationClient::Delivery& delivery = client->delivery();
        // mLock was free since the caller judged this client, so another thread may have stopped
        // it already. Returning here keeps the report and the disconnect from happening twice.
        if (delivery.stopped) {
            return;
        }
        // Both figures are taken before stopDelivery(), which may drop the entries they are
        // computed from. They include a notification still in flight.
        count = mLog.behind(delivery.next);
        bytes = mLog.bytesBehind(delivery.next);
        stopDelivery(client.get());
    }
    char detail[200];
    snprintf(detail, sizeof(detail),
             "%s (%" PRIu64 " notifications, %" PRIu64 " bytes not received; at most %" PRIu64
             " and %" PRIu64 "); taken for dead",
             why, count, bytes, kMaxBehindNotifications, kMaxBehindBytes);
    logCallFailed(*client, detail);
    // The client and its process learn it the way they learn of a call that got no answer.
    if (!hardware::disconnectRemote(client->callback(), "a client fell too far behind")) {
        // With no connection closed there is no death notice to count on, so the entry is removed
        // here. Otherwise it stays, stopped, until the notice comes or the client registers again.
        removeNotificationClient(client.get());
    }
}

// ---- effect state and store pass-through ----

bool NuvoraManagerService::getNpeEnabled() {
    // Before initialisation the answer is false and the facade is not asked.
    return mInitialized && mManager->getSvOn();
}

bool NuvoraManagerService::isMonoInternalSpeaker() {
    return mInitialized && mManager->isMonoInternalSpeaker();
}

bool NuvoraManagerService::isSharedParam(nuvora::NpeParameterId id) {
    // This and the next three methods go to the parameter store, not to the facade, so they do not
    // depend on mInitialized.
    return nuvora::NpeParamStore::isSharedParam(id);
}

bool NuvoraManagerService::setParam(uint32_t device, nuvora::NpeParameterId id,
                                    const int32_t* values, uint32_t count) {
    // The store counts in int32; a count beyond that cannot describe a real list.
    if (count > static_cast<uint32_t>(INT32_MAX)) {
        ALOGE("%s: value count %u too large", "setParam", count);
        return false;
    }
    return nuvora::NpeParamStore::getInstance().setParam(device, id, values,
                                                         static_cast<int32_t>(count));
}

void NuvoraManagerService::commitChange() {
    nuvora::NpeParamStore::getInstance().commitChange();
}

bool NuvoraManagerService::getStoredParams(KeyedVector<uint32_t, nuvora::NpeParamCache*>* out,
                                           bool onlyIfChanged, int32_t* version) {
    return nuvora::NpeParamStore::getInstance().getStoredParams(out, onlyIfChanged, version);
}

// ---- commands and queries ----

int32_t NuvoraManagerService::setNpeParam(void* buffer, uint32_t size) {
    if (!mInitialized) {
        return NO_INIT;
    }
    if (!mEventHandler->sendCommand(buffer, size)) {
        uint32_t refused = 0;
        if (mRefusedCommandLog.allow(&refused)) {
            ALOGE("%s : event queue full (%u messages, %zu bytes); command of %u bytes refused "
                  "(%u refusals since the last report)",
                  "setNpeParam", mEventHandler->queuedMessages(), mEventHandler->queuedBytes(),
                  size, refused);
        }
        // Lets the caller tell a full queue, where a later try may succeed, from NO_INIT, where no
        // registration has brought the facade up yet.
        return WOULD_BLOCK;
    }
    return 0;
}

int32_t NuvoraManagerService::getNpeParam(void* query, uint32_t querySize, void* reply,
                                          uint32_t replySize) {
    if (!mInitialized) {
        return NO_INIT;
    }
    // The result 0 says only that the service is initialised. A query that cannot be decoded, or a
    // reply buffer that is too small, leaves the reply bytes untouched.
    packAndReceiveParam(query, querySize, reply, replySize);
    return 0;
}

void NuvoraManagerService::packAndReceiveParam(void* query, uint32_t querySize, void* reply,
                                               uint32_t replySize) {
    static const char* const kFunc = "packAndReceiveParam";
    // decodeQuery() would report a short or null buffer as UNKNOWN_CODE, which is passed over
    // silently below; testing first gives these cases a log line.
    if (query == nullptr || querySize < 4) {
        ALOGE("%s : Invalid input length!", kFunc);
        return;
    }
    NpeParamProtocol::Query q;
    size_t needed = 0;
    switch (NpeParamProtocol::decodeQuery(query, querySize, &q, &needed)) {
        case NpeParamProtocol::Result::UNKNOWN_CODE:
            return;
        case NpeParamProtocol::Result::TRUNCATED:
            ALOGE("%s : Invalid input length!", kFunc);
            ALOGV("%s : query %u needs %zu bytes, got %u", kFunc, q.code, needed, querySize);
            return;
        case NpeParamProtocol::Result::OK:
            break;
    }
    if (reply == nullptr) {
        // A missing reply buffer is treated as one of 0 bytes, so the writers refuse a word or a
        // filled list. An empty list needs no room and still succeeds.
        replySize = 0;
    }

    std::vector<int32_t> values;
    bool valueList = false;
    int32_t word = 0;
    switch (q.code) {
        case NpeParamProtocol::QUERY_ON:
            word = mManager->getSvOn() ? 1 : 0;
            break;
        case NpeParamProtocol::QUERY_PARAMETER:
            values = mManager->getParameter(q.profile, q.parameter);
            valueList = true;
            break;
        case NpeParamProtocol::QUERY_PORT_PARAMETER:
            values = mManager->getProfilePortParameter(q.profile, q.port, q.parameter);
            valueList = true;
            break;
        case NpeParamProtocol::QUERY_NUM_PROFILES:
            word = mManager->getNumOfProfiles();
            break;
        case NpeParamProtocol::QUERY_SELECTED_PROFILE:
            word = mManager->getSelectedProfile();
            break;
        case NpeParamProtocol::QUERY_PROFILE_MODIFIED:
            word = mManager->isProfileModified(q.profile) ? 1 : 0;
            break;
        case NpeParamProtocol::QUERY_MONO_SPEAKER:
            word = mManager->isMonoInternalSpeaker() ? 1 : 0;
            break;
        default:
            return;
    }
    // Either the whole answer is written or nothing: three values need 12 bytes, and with a
    // replySize of 8 no part of them is copied.
    const bool written = valueList ? NpeParamProtocol::writeValues(reply, replySize, values)
                                   : NpeParamProtocol::writeWord(reply, replySize, 0, word);
    if (!written) {
        ALOGE("%s : Invalid output length, not enough buffer!", kFunc);
    }
}

// ---- profile and tuning-device queries ----

int32_t NuvoraManagerService::getProfileNameLen(int32_t profile) {
    if (!checkInitialized("getProfileNameLen")) {
        // Callers get 0 both before initialisation and for a refused profile; only the first is
        // logged.
        return 0;
    }
    if (profile < 0 || profile > mManager->getNumOfProfiles()) {
        return 0;
    }
    return mManager->getProfileNameLen(profile);
}

std::string NuvoraManagerService::getProfileName(int32_t profile) {
    if (!checkInitialized("getProfileName")) {
        return std::string();
    }
    if (profile < 0 || profile > mManager->getNumOfProfiles()) {
        return std::string();
    }
    return mManager->getProfileName(profile);
}

int32_t NuvoraManagerService::getAvailableTuningDevicesLen(int32_t port) {
    if (!checkInitialized("getAvailableTuningDevicesLen")) {
        return 0;
    }
    if (!isValidPort(port)) {
        return 0;
    }
    return mManager->getAvailableTuningDevicesLen(static_cast<nuvora::Port>(port));
}

void NuvoraManagerService::getAvailableTuningDevices(int32_t port, void* buffer, int32_t size) {
    static const char* const kFunc = "getAvailableTuningDevices";
    if (!checkInitialized(kFunc)) {
        return;
    }
    if (!isValidPort(port)) {
        ALOGE("%s invalid port number, %d", kFunc, port);
        return;
    }
    const nuvora::Port p = static_cast<nuvora::Port>(port);
    // Turns away a buffer that is plainly too small before the list is fetched. A null buffer is
    // accepted only with size 0.
    if (mManager->getAvailableTuningDevicesLen(p) > size || (buffer == nullptr && size != 0)) {
        ALOGE("%s not enough buffer for transferring device name lists for port %d", kFunc, port);
        return;
    }
    // Sized from the list itself, so the copy stays inside the buffer even if the list
    // changed after its length was taken.
    const std::vector<std::string> names = mManager->getAvailableTuningDevices(p);
    int64_t total = 0;
    for (const std::string& name : names) {
        // Each name takes one byte more than its length, for the blank after it. The sum is 64-bit
        // so that it cannot overflow. As it is never negative, the test below also refuses a
        // negative size.
        total += static_cast<int64_t>(name.size()) + 1;
    }
    if (total > size) {
        ALOGE("%s not enough buffer for transferring device name lists for port %d", kFunc, port);
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (size > 0) {
        // The blanks written here become the separators and the padding, since the loop copies
        // only the names. "ab" and "cde" need 7 bytes; in a buffer of 10 they give "ab cde" and
        // four blanks. No terminating zero is added.
        memset(out, ' ', static_cast<size_t>(size));
    }
    size_t pos = 0;
    for (const std::string& name : names) {
        memcpy(out + pos, name.data(), name.size());
        pos += name.size() + 1;
    }
}

std::string NuvoraManagerService::getSelectedTuningDevice(int32_t port) {
    static const char* const kFunc = "getSelectedTuningDevice";
    if (!checkInitialized(kFunc)) {
        return std::string();
    }
    if (!isValidPort(port)) {
        ALOGE("%s invalid port number, %d", kFunc, port);
        return std::string();
    }
    return mManager->getSelectedTuningName(static_cast<nuvora::Port>(port));
}

void NuvoraManagerService::setSelectedTuningDevice(int32_t port, void* name, int32_t size) {
    static const char* const kFunc = "setSelectedTuningDevice";
    if (!checkInitialized(kFunc)) {
        return;
    }
    if (!isValidPort(port)) {
        ALOGE("%s invalid port number, %d", kFunc, port);
        return;
    }
    if (size < 0 || (name == nullptr && size != 0)) {
        ALOGE("%s invalid name size, %d", kFunc, size);
        return;
    }
    // The selection is passed to the event handler with the port as its argument. This method
    // returns nothing, so a refusal shows only in the log.
    if (!mEventHandler->sendMessage(name, static_cast<uint32_t>(size), port, kWhatSetTuning)) {
        uint32_t refused = 0;
        if (mRefusedSelectionLog.allow(&refused)) {
            ALOGE("%s : event queue full (%u messages, %zu bytes); selection for port %d refused "
                  "(%u refusals since the last report)",
                  kFunc, mEventHandler->queuedMessages(), mEventHandler->queuedBytes(), port,
                  refused);
        }
    }
}

// ---- diagnostics ----

status_t NuvoraManagerService::dump(int fd, const Vector<String16>& /*args*/) {
    // The whole text is collected first, so the facade has been asked for everything before the
    // wait on the descriptor begins.
    std::string text;
    appendLine(&text, "NuvoraManagerService Information dump:\n");
    if (mInitialized) {
        appendLine(&text, "ORB Status : %s\n", mManager->getSvOn() ? "on" : "off");
        const int profile = mManager->getSelectedProfile();
        appendLine(&text, "Profile ID : %d\n", profile);
        const std::vector<int32_t> ieq = mManager->getParameter(profile, kParamIeqPreset);
        // An empty list has no preset to name; the line then shows an empty name.
        appendLine(&text, "Profile IEQ Preset : %s\n",
                   ieq.empty() ? "" : nuvora::kPresetTypeNames[ieq.front()]);
        const std::vector<int32_t> de = mManager->getParameter(profile, kParamDialogEnhancerEnable);
        appendLine(&text, "Dialog Enhance state : %s\n",
                   !de.empty() && de.front() != 0 ? "on" : "off");
        appendLine(&text, "Is Mono Speaker : %s\n",
                   mManager->isMonoInternalSpeaker() ? "true" : "false");
    }
    // The descriptor is the caller's: a pipe it keeps full must not hold the calling thread.
    // The text is smaller than the room a pipe reports as writable, so one write then fits.
    struct pollfd out = {fd, POLLOUT, 0};
    // poll gives 0 on timeout and -1 on failure. A result of 1 can also stand for an error or
    // hang-up without POLLOUT, hence the second test.
    if (poll(&out, 1, kDumpWriteTimeoutMs) != 1 || (out.revents & POLLOUT) == 0) {
        ALOGW_LIMITED("dump: descriptor %d not writable within %d ms; nothing written", fd,
                      kDumpWriteTimeoutMs);
        return 0;
    }
    const ssize_t written = write(fd, text.data(), text.size());
    // A short or failed write is logged and not tried again; the dump still returns 0.
    if (written != static_cast<ssize_t>(text.size())) {
        ALOGW_LIMITED("dump: wrote %zd of %zu bytes", written, text.size());
    }
    return 0;
}

}  // namespace android
