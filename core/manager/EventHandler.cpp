// Queues client requests and executes them one by one on the facade, then has the service send
// each buffer to the clients. A send operation first reserves room in mQueued, then builds the
// message and posts it; a failed post gives the room back. onMessageReceived passes the message to
// handle and releases the room only afterwards, so the counters cover the message being handled as
// well. Commands go through parseAndSendParam, which may write a reply word into the buffer before
// it is sent out. When nothing is left in the queue, the service gets a chance to do its idle
// work.
#define LOG_TAG "NuvoraManagerService"

#include "core/manager/EventHandler.h"

#include <string.h>

#include <string>

#include <log/log.h>

#include "core/facade/ParameterAdapter.h"
#include "core/facade/SvManager.h"
#include "core/manager/NpeParamProtocol.h"
#include "core/model/Vocabulary.h"
#include "platform/foundation/ABuffer.h"
#include "platform/hidl/IPCThreadState.h"

namespace android {

NuvoraManagerService::EventHandler::EventHandler(nuvora::SvManager* manager,
                                                 NuvoraManagerService* service)
    : mLooper(new ALooper()), mManager(manager), mService(service) {
    mLooper->setName(kLooperName);
}

NuvoraManagerService::EventHandler::~EventHandler() {}

void NuvoraManagerService::EventHandler::start() {
    // Registered before the thread starts, so that the looper knows its handler from the first
    // message on.
    mLooper->registerHandler(this);
    mLooper->start(false /* runOnCallingThread */, false /* canCallJava */, 0 /* priority */);
}

void NuvoraManagerService::EventHandler::stop() {
    // Unregistered first, so that no further message is delivered to this handler while the looper
    // stops.
    mLooper->unregisterHandler(id());
    mLooper->stop();
}

sp<AMessage> NuvoraManagerService::EventHandler::newMessage(const void* data, uint32_t size,
                                                            uint32_t what) {
    // A size of 0 still gets a buffer object, because handle drops a message without one.
    sp<ABuffer> buffer = new ABuffer(size);
    if (size != 0 && data != nullptr) {
        memcpy(buffer->data(), data, size);
    }
    sp<AMessage> message = new AMessage(what, this);
    message->setBuffer("buffer", buffer);
    return message;
}

namespace {

// The queue's accounting packs the message count into the high and the bytes into the low
// 32 bits of one word, so that both change together without a lock on the posting path.
constexpr uint64_t kOneMessage = uint64_t{1} << 32;

// Three messages of 500 bytes in total are stored as (3 << 32) + 500: the shift gives 3 and the
// mask in bytesOf gives 500.
uint64_t messagesOf(uint64_t queued) {
    return queued >> 32;
}

uint64_t bytesOf(uint64_t queued) {
    return queued & 0xFFFFFFFFu;
}

}  // namespace

bool NuvoraManagerService::EventHandler::reserve(uint32_t size, bool beyondBound) {
    // Only a first guess, so relaxed order is enough; the exchange below succeeds only if the
    // value is still current.
    uint64_t queued = mQueued.load(std::memory_order_relaxed);
    do {
        // With 1023 messages queued one more fits, with 1024 none does. The byte sum is formed in
        // 64 bits, so a large size cannot wrap around and seem to fit.
        const bool fits = messagesOf(queued) < kMaxQueuedMessages &&
                          bytesOf(queued) + size <= kMaxQueuedBytes;
        if (!fits && !beyondBound) {
            return false;
        }
    } while (!mQueued.compare_exchange_weak(queued, queued + kOneMessage + size));
    return true;
}

// The size must be the one that was reserved. From (3 << 32) + 500, releasing 500 leaves 2 << 32;
// a size above the stored bytes would borrow from the message count.
void NuvoraManagerService::EventHandler::release(size_t size) {
    mQueued.fetch_sub(kOneMessage + size);
}

bool NuvoraManagerService::EventHandler::post(const sp<AMessage>& message, uint32_t size,
                                              bool held) {
    // A message that was not posted never reaches onMessageReceived, which otherwise lowers both
    // counters, so they are corrected here.
    if ((held ? message->postHeld() : message->post()) != OK) {
        release(size);
        if (message->what() == kWhatClientsChanged) {
            --mQueuedNotices;
        }
        return false;
    }
    return true;
}

uint32_t NuvoraManagerService::EventHandler::queuedMessages() const {
    return static_cast<uint32_t>(messagesOf(mQueued.load()));
}

size_t NuvoraManagerService::EventHandler::queuedBytes() const {
    return static_cast<size_t>(bytesOf(mQueued.load()));
}

bool NuvoraManagerService::EventHandler::sendMessage(const void* data, uint32_t size,
                                                     uint32_t what) {
    // Room is reserved before the message is built, so a refused request costs no copy of its
    // data.
    if (!reserve(size, false)) {
        return false;
    }
    return post(newMessage(data, size, what), size);
}

bool NuvoraManagerService::EventHandler::sendCommand(const void* data, uint32_t size) {
    if (!reserve(size, false)) {
        return false;
    }
    sp<AMessage> message = newMessage(data, size, kWhatSetParam);
    uint32_t code = 0;
    // Just the two commands that set parameters qualify. Switching on or off and selecting a
    // profile also save, so they stay with the loop thread.
    const bool inMemory = NpeParamProtocol::readCode(data, size, &code) &&
                          (code == NpeParamProtocol::COMMAND_SET_PARAMETER ||
                           code == NpeParamProtocol::COMMAND_SET_PORT_PARAMETER);
    // The lambda gets its own strong reference, which keeps the looper alive until the callback
    // has run, without capturing this handler.
    sp<ALooper> looper = mLooper;
    // The callback is requested only for a qualifying command. If it is not accepted, held is
    // false and the command is posted the ordinary way. Requesting it before the post is fine,
    // since it runs only after the reply.
    const bool held = inMemory && hardware::IPCThreadState::self()->runAfterReply(
                                          [looper] { looper->runHeld(kMaxCommandsPerReply); });
    return post(message, size, held);
}

bool NuvoraManagerService::EventHandler::sendMessage(const void* data, uint32_t size, int32_t port,
                                                     uint32_t what) {
    if (!reserve(size, false)) {
        return false;
    }
    sp<AMessage> message = newMessage(data, size, what);
    // Read back by handle under the same key when the tuning is selected.
    message->setInt32("port", port);
    return post(message, size);
}

void NuvoraManagerService::EventHandler::sendClientsChanged(const void* data, uint32_t size) {
    // Callers hold the registry lock, and every fan-out takes it: a notice still queued, or
    // taken up but not yet sent, reaches the clients after this change, so it announces it too.
    if (!reserve(size, false)) {
        // Reached only when the notice does not fit. If none is queued any more, nothing would
        // announce this change, so the code goes on and posts one beyond the bound.
        if (mQueuedNotices.load() > 0) {
            ALOGD("queue full: the queued client-set notice also announces this change");
            return;
        }
        // The result needs no check, because with beyondBound set reserve succeeds whatever the
        // queue holds.
        reserve(size, true);
    }
    // Counted before the post, so that the loop never takes up a notice not yet counted.
    ++mQueuedNotices;
    post(newMessage(data, size, kWhatClientsChanged), size);
}

void NuvoraManagerService::EventHandler::onMessageReceived(const sp<AMessage>& message) {
    // Every message of this handler was counted in by one of the send operations.
    if (message->what() == kWhatClientsChanged) {
        // Lowered before the fan-out starts, not after it. Otherwise a change made once the
        // clients had been served could rely on a notice that no longer announces it.
        --mQueuedNotices;
    }
    sp<ABuffer> buffer;
    const bool hasBuffer = message->findBuffer("buffer", &buffer) && buffer != nullptr;
    handle(message, hasBuffer ? buffer : nullptr);
    // Counted out only now: until the fan-out is over the message still holds its memory.
    release(hasBuffer ? buffer->size() : 0);
    // Messages posted during the handling are already counted, so idle work waits until those are
    // done too.
    if (messagesOf(mQueued.load()) == 0) {
        mService->runIdleWork();
    }
}

void NuvoraManagerService::EventHandler::handle(const sp<AMessage>& message,
                                                const sp<ABuffer>& buffer) {
    const uint32_t what = message->what();
    // Tested ahead of the buffer, so an unknown kind is reported as such and is not sent to the
    // clients.
    if (what != kWhatSetParam && what != kWhatSetTuning && what != kWhatClientsChanged) {
        ALOGW("unknown message 0x%08x", what);
        return;
    }
    if (buffer == nullptr) {
        ALOGE("message 0x%08x carries no buffer", what);
        return;
    }
    switch (what) {
        case kWhatSetParam:
            parseAndSendParam(buffer->data(), static_cast<uint32_t>(buffer->size()));
            break;
        case kWhatSetTuning: {
            int32_t port = 0;
            message->findInt32("port", &port);
            // Built from pointer and length, because the copied bytes need not end with a NUL.
            const std::string name(reinterpret_cast<const char*>(buffer->data()), buffer->size());
            mManager->setSelectedTuning(static_cast<nuvora::Port>(port), name);
            break;
        }
        case kWhatClientsChanged:
            // Nothing to execute: the buffer itself is the notice and goes out below.
            break;
    }
    // Comes after the execution, so clients receive the buffer with the reply word already in it.
    mService->doOnNpeParamUpdate(buffer->data(), static_cast<uint32_t>(buffer->size()));
}

bool NuvoraManagerService::EventHandler::valuesFit(const NpeParamProtocol::Command& command) {
    if (command.code != NpeParamProtocol::COMMAND_SET_PARAMETER &&
        command.code != NpeParamProtocol::COMMAND_SET_PORT_PARAMETER) {
        return true;
    }
    // Numbers without a setting store nothing; they keep their own handling (and log).
    if (command.parameter <= nuvora::ParameterAdapter::kFirstNumber ||
        command.parameter > nuvora::ParameterAdapter::kLastNumber) {
        return true;
    }
    const int length = mManager->getParamLength(command.parameter);
    // The sign is tested first, since a negative length cast to size_t would become huge and let
    // any list through. With a length of 2, one or two values pass and three do not.
    return length >= 0 && command.values.size() <= static_cast<size_t>(length);
}

void NuvoraManagerService::EventHandler::parseAndSendParam(void* buffer, uint32_t size) {
    static const char* const kFunc = "parseAndSendParam";
    NpeParamProtocol::Command command;
    size_t needed = 0;
    switch (NpeParamProtocol::decodeCommand(buffer, size, &command, &needed)) {
        case NpeParamProtocol::Result::UNKNOWN_CODE:
            ALOGV("%s : no command in a buffer of %u bytes", kFunc, size);
            return;
        case NpeParamProtocol::Result::TRUNCATED:
            ALOGE("%s : command %u needs %zu bytes, got %u; ignored", kFunc, command.code, needed,
                  size);
            return;
        case NpeParamProtocol::Result::OK:
            break;
    }
    // Checked before the switch, so a list that is too long changes nothing in the facade.
    if (!valuesFit(command)) {
        ALOGE("%s : %zu values for parameter %d, which carries %d; ignored", kFunc,
              command.values.size(), command.parameter,
              mManager->getParamLength(command.parameter));
        return;
    }
    switch (command.code) {
        case NpeParamProtocol::COMMAND_SET_ON:
            // Any positive value switches on; 0 and negative values switch off.
            mManager->setSvOn(command.value > 0);
            mManager->saveSvState();
            break;
        case NpeParamProtocol::COMMAND_SET_PARAMETER:
            mManager->setParameter(command.profile, command.parameter, command.values);
            break;
        case NpeParamProtocol::COMMAND_SET_PORT_PARAMETER:
            mManager->setProfilePortParameter(command.profile, command.port, command.parameter,
                                              command.values);
            break;
        case NpeParamProtocol::COMMAND_SELECT_PROFILE:
            // The facade's true only says that the id was in range. The selection is saved only
            // once reading it back confirms the requested profile.
            if (mManager->setSelectedProfile(command.value) &&
                mManager->getSelectedProfile() == command.value) {
                mManager->saveSvProfile();
            }
            break;
        case NpeParamProtocol::COMMAND_RESET_PROFILE:
            mManager->resetProfile(command.value);
            break;
    }
    // These three commands carry a single value, which is written to the reply slot. For the two
    // parameter commands the buffer stays as it was received.
    if (command.code == NpeParamProtocol::COMMAND_SET_ON ||
        command.code == NpeParamProtocol::COMMAND_SELECT_PROFILE ||
        command.code == NpeParamProtocol::COMMAND_RESET_PROFILE) {
        NpeParamProtocol::writeWord(buffer, size, NpeParamProtocol::kReplySlotWord, command.value);
    }
}

}  // namespace android
