/*
 * Talks to the service through one session. start() comes first and stop() last; in between, calls
 * go through the controller, and notifications come back through a queue that the session's
 * callbacks fill, where command(), selectTuning() and barrier() wait for their own. A watchdog
 * limits how long the service may leave a call unanswered. Unless a method returns false for it, a
 * failure ends the process through die(), with status 1 for a refusal and 2 for a service that is
 * gone or fails.
 */
#include "tools/nmsctl/NmsClient.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "core/command/NpeParameter.h"
#include "tools/nmsctl/Messages.h"

namespace nmsctl {

using nms::client::CallStatus;
using nms::client::Command;
using nms::client::Controller;
using nms::client::SessionOptions;
using nms::client::SessionStatus;
using namespace std::chrono_literals;

namespace {

// Reaching the service, from the process start: within 2 s the client has its answer.
constexpr auto kConnectLimit = 1500ms;
// Every later phase of calls; the first registration runs the service's whole start-up.
constexpr auto kCallLimit = 20s;
// The notification of one's own command.
constexpr auto kNotificationLimit = 5s;

// Above the public parameter numbers: a command for it changes nothing.
constexpr int32_t kNoParameter = 113;

// A query's reply is as long as the query: room for the longest parameter (20 values).
constexpr size_t kValueReplyWords = 32;

// The uid nmsctl registers with: its process id with the top bit set. The client key is uid
// plus type, so concurrent invocations are distinct clients that each receive every
// notification, and none collides with an application uid.
uint32_t clientUid() {
    // Process id 1234 (0x4d2) gives 0x800004d2.
    return 0x80000000u | static_cast<uint32_t>(getpid());
}

}  // namespace

void die(int status, const std::string& message) {
    // printError() flushes standard output and standard error, which matters because _exit()
    // flushes nothing and runs no destructors.
    printError(status, message);
    _exit(status);
}

// The constructor calls this while its members are still being built, so self is only stored in
// the callbacks here and must not be used before they run.
SessionOptions NmsClient::options(const std::string& root, NmsClient* self) {
    SessionOptions o;
    o.root = root;
    o.clientType = 0;
    o.uid = clientUid();
    // nmsctl reaches a service that is there, or says so at once.
    o.waitForService = false;
    o.onNotification = [self](const std::vector<uint8_t>& buffer) {
        self->mQueue.push(NotificationQueue::BUFFER, buffer);
    };
    o.onStatus = [self](const SessionStatus& status) {
        switch (status.state) {
            // Before the first connection this swaps the short connect limit for the long call
            // limit; on a later registration the watchdog is left alone.
            case SessionStatus::REGISTERING:
                // The service answers: the registration may run its whole start-up.
                if (!self->mStarted) {
                    self->armCalls();
                }
                break;
            case SessionStatus::RECONNECTING:
                self->mQueue.push(NotificationQueue::GONE);
                break;
            case SessionStatus::CONNECTED:
                // The first connection is no return, so BACK is pushed only once start() has set
                // mStarted.
                if (self->mStarted) {
                    self->mQueue.push(NotificationQueue::BACK);
                }
                break;
            default:
                break;
        }
    };
    return o;
}

NmsClient::NmsClient(const std::string& root) : mSession(options(root, this)) {}

void NmsClient::armCalls() {
    mWatchdog.arm(kCallLimit, "nmsd at " + socketPath() + " stopped answering");
}

// Returns only on OK. The other cases need no break because die() does not return.
void NmsClient::check(const CallStatus& status) {
    switch (status.code()) {
        case CallStatus::OK:
            return;
        case CallStatus::REFUSED:
            die(1, "nmsd refused " + status.description());
        case CallStatus::NOT_CONNECTED:
        case CallStatus::DEAD:
            die(2, "nmsd at " + socketPath() + " went away");
        default:
            die(2, "nmsd at " + socketPath() + " failed " + status.call() + ": " +
                           status.description());
    }
}

void NmsClient::start() {
    // Armed before the session starts, since that is the call that may hang.
    mWatchdog.arm(kConnectLimit, "no nmsd serving at " + socketPath() + ": no answer in time");
    const CallStatus started = mSession.start();
    if (!started.ok()) {
        // Keeps the watchdog from adding its own message while die() reports the cause.
        mWatchdog.disarm();
        if (started.code() == CallStatus::NO_SERVICE) {
            die(2, "no nmsd serving at " + socketPath() + ": " + started.description());
        }
        if (started.call() == "ping") {
            die(2, "no nmsd serving at " + socketPath() + ": it does not answer");
        }
        die(2,
            "nmsd at " + socketPath() + " failed " + started.call() + ": " + started.description());
    }
    mStarted = true;
    armCalls();
    std::vector<uint8_t> reply;
    // The reply is not used: a refusal of this query shows that the service answers but is not
    // initialised.
    const CallStatus initialised =
            mSession.controller().query(nms::client::Query::profileCount(), &reply);
    if (initialised.code() == CallStatus::REFUSED) {
        // die() runs no destructors, so the session is closed by hand first.
        stop();
        die(1, "nmsd at " + socketPath() + " is not initialised (status " +
                       std::to_string(initialised.serviceStatus()) +
                       "): its start-up failed, its log says why");
    }
    check(initialised);
}

void NmsClient::stop() {
    // A fresh limit, as ending the session may hang as well.
    armCalls();
    mSession.stop();
    mWatchdog.disarm();
}

// Returns true only when the service has sent the command back as a notification, not merely
// accepted it. False means a refusal, or no notification within 5 s on a session that is still
// connected; a lost connection ends the process.
bool NmsClient::command(const Command& command) {
    const CallStatus status = mSession.controller().send(command);
    if (status.code() == CallStatus::REFUSED) {
        return false;
    }
    check(status);
    if (!mQueue.waitFor(command.echo(), kNotificationLimit)) {
        if (mSession.status().state != SessionStatus::CONNECTED) {
            die(2, "nmsd at " + socketPath() + " went away");
        }
        return false;
    }
    return true;
}

// The notification of a selection is the bare bytes of the name. Unlike in command(), a refusal
// ends the process through check(); false means only that the notification did not come in time.
bool NmsClient::selectTuning(int32_t port, const std::string& name) {
    check(mSession.controller().setSelectedTuningDevice(port, name));
    if (!mQueue.waitFor(std::vector<uint8_t>(name.begin(), name.end()), kNotificationLimit)) {
        if (mSession.status().state != SessionStatus::CONNECTED) {
            die(2, "nmsd at " + socketPath() + " went away");
        }
        return false;
    }
    return true;
}

namespace {

// No profile -1 and no parameter 113: the service runs it as a command that changes nothing
// and logs nothing, and sends it on like any other. The process id keeps it apart from the
// barrier of another invocation.
Command barrierCommand(int32_t pid) {
    return Command::setParameter(-1, kNoParameter, {pid});
}

}  // namespace

bool NmsClient::isBarrier(const std::vector<uint8_t>& bytes) {
    // Built with process id 0, which does not matter because the last four bytes are not compared.
    // The size test comes first, so that equal() cannot read past the end of bytes.
    const std::vector<uint8_t> shape = barrierCommand(0).echo();
    // All but the last word, which is the process id.
    return bytes.size() == shape.size() &&
           std::equal(shape.begin(), shape.end() - 4, bytes.begin());
}

// Ends like command(): false for a refusal or a missing echo, and the end of the process when the
// connection is lost.
bool NmsClient::barrier(std::vector<std::vector<uint8_t>>* passed) {
    const Command command = barrierCommand(static_cast<int32_t>(getpid()));
    const CallStatus status = mSession.controller().send(command);
    if (status.code() == CallStatus::REFUSED) {
        return false;
    }
    check(status);
    if (!mQueue.waitFor(command.echo(), kNotificationLimit, passed)) {
        if (mSession.status().state != SessionStatus::CONNECTED) {
            die(2, "nmsd at " + socketPath() + " went away");
        }
        return false;
    }
    return true;
}

bool NmsClient::enabled() {
    // In this and the getters below, the initial value is not returned after a failed call,
    // because check() does not come back from one.
    bool on = false;
    check(mSession.controller().enabled(&on));
    return on;
}

int32_t NmsClient::selectedProfile() {
    int32_t profile = 0;
    check(mSession.controller().selectedProfile(&profile));
    return profile;
}

int32_t NmsClient::profileCount() {
    int32_t count = 0;
    check(mSession.controller().profileCount(&count));
    return count;
}

bool NmsClient::profileModified(int32_t profile) {
    bool modified = false;
    check(mSession.controller().profileModified(profile, &modified));
    return modified;
}

std::string NmsClient::profileName(int32_t profile) {
    std::string name;
    check(mSession.controller().profileName(profile, &name));
    return name;
}

bool NmsClient::monoSpeaker() {
    bool mono = false;
    check(mSession.controller().monoInternalSpeaker(&mono));
    return mono;
}

bool NmsClient::decClient() {
    bool present = false;
    check(mSession.controller().decClientPresent(&present));
    return present;
}

uint32_t NmsClient::activeDevice() {
    uint32_t device = 0;
    check(mSession.controller().activeDevice(&device));
    return device;
}

uint32_t NmsClient::channelCount() {
    uint32_t count = 0;
    check(mSession.controller().channelCount(&count));
    return count;
}

std::vector<std::string> NmsClient::availableTunings(int32_t port) {
    std::vector<std::string> names;
    check(mSession.controller().availableTuningDevices(port, &names));
    return names;
}

std::string NmsClient::selectedTuning(int32_t port) {
    std::string name;
    check(mSession.controller().selectedTuningDevice(port, &name));
    return name;
}

std::vector<int32_t> NmsClient::parameter(int32_t profile, const PublicParameter& p, int32_t port) {
    std::vector<int32_t> values;
    check(mSession.controller().parameter(profile, p.number, kValueReplyWords, &values, port));
    // The query asks for 32 words whatever the parameter, so the answer is cut to its length: 32
    // values become 20 for the longest. A shorter answer is filled up with zeros.
    values.resize(static_cast<size_t>(p.length));
    return values;
}

StoreContent NmsClient::storedParams(int32_t* version) {
    Controller::Store store;
    check(mSession.controller().storedParams(&store));
    *version = store.version;
    StoreContent content;
    for (const auto& [device, params] : store.devices) {
        // Creates the entry first, so a device without parameters still appears in the result.
        auto& named = content[device];
        for (const auto& [id, values] : params) {
            named[nuvora::getNpeParameterIdText(id)] = values;
        }
    }
    return content;
}

bool NmsClient::dump(std::string* out, std::string* reason) {
    // No check() here: the caller gets the reason and decides.
    const CallStatus status = mSession.controller().dump(out);
    if (!status.ok()) {
        *reason = status.description();
        return false;
    }
    return true;
}

// This and the try methods below skip check(), so a service that is gone gives false instead of
// ending the process, and the caller can go on.
bool NmsClient::tryProfileCount(int32_t* out) {
    return mSession.controller().profileCount(out).ok();
}

bool NmsClient::trySelectedProfile(int32_t* out) {
    return mSession.controller().selectedProfile(out).ok();
}

bool NmsClient::tryParameter(int32_t profile, const PublicParameter& p, int32_t port,
                             std::vector<int32_t>* out) {
    if (!mSession.controller().parameter(profile, p.number, kValueReplyWords, out, port).ok()) {
        return false;
    }
    out->resize(static_cast<size_t>(p.length));
    return true;
}

bool NmsClient::trySelectedTuning(int32_t port, std::string* out) {
    return mSession.controller().selectedTuningDevice(port, out).ok();
}

}  // namespace nmsctl
