#pragma once

#include <stdint.h>

#include <atomic>

#include <utils/RefBase.h>

#include "core/manager/NpeParamProtocol.h"
#include "core/manager/NuvoraManagerService.h"
#include "platform/foundation/ABuffer.h"
#include "platform/foundation/AHandler.h"
#include "platform/foundation/ALooper.h"
#include "platform/foundation/AMessage.h"

namespace android {

// The manager service's event loop: executes commands, tuning-device selections and
// client-set notices one at a time, in posting order, on the looper's own thread, and after
// each one sends the message's buffer to every registered client.
class NuvoraManagerService::EventHandler : public AHandler {
  public:
    static constexpr const char* kLooperName = "NuvoraManagerService EventHandler";

    // Bound of the messages posted and not yet handled (the one being handled counts too), in
    // number and in buffer bytes, so that no client can make the queue take more memory. A
    // single command may be as large as the transport allows (1 MiB).
    static constexpr uint32_t kMaxQueuedMessages = 1024;
    static constexpr size_t kMaxQueuedBytes = 4 * 1024 * 1024;

    // Neither pointer is owned; both must outlive the handler's loop (the service stops the
    // handler before it deletes the facade).
    EventHandler(nuvora::SvManager* manager, NuvoraManagerService* service);

    // Registers with the looper and starts the looper's thread.
    void start();
    // Unregisters and stops the looper; waits for a message being handled. Queued messages are
    // dropped.
    void stop();

    // Posts message what with a copy of the size bytes as its "buffer" entry. False, and nothing
    // posted, when the message does not fit the queue's bound.
    bool sendMessage(const void* data, uint32_t size, uint32_t what);
    // Posts a command buffer (kWhatSetParam) like sendMessage. A command that only changes
    // settings in memory, sent while this thread serves a call, is carried out by this thread
    // once the call's reply is out, unless the loop thread is handling a message then: the
    // command runs at the same point of the queue and after the reply as it would on the loop
    // thread, without waking that thread for it.
    bool sendCommand(const void* data, uint32_t size);
    // The same with an additional "port" entry.
    bool sendMessage(const void* data, uint32_t size, int32_t port, uint32_t what);
    // Posts a client-set notice. When the queue is full and a notice is still queued, that one
    // announces this change as well and nothing is posted; otherwise the notice is posted even
    // beyond the bound, so at most one message ever exceeds it.
    void sendClientsChanged(const void* data, uint32_t size);

    // Messages queued or being handled, and their buffer bytes.
    uint32_t queuedMessages() const;
    size_t queuedBytes() const;

    // Executes one command buffer on the facade and writes its reply word back into it.
    void parseAndSendParam(void* buffer, uint32_t size);

    // The most held commands one call's thread carries out before it leaves the rest to the
    // loop thread.
    static constexpr size_t kMaxCommandsPerReply = 8;

  protected:
    ~EventHandler() override;
    void onMessageReceived(const sp<AMessage>& message) override;

  private:
    sp<AMessage> newMessage(const void* data, uint32_t size, uint32_t what);
    void handle(const sp<AMessage>& message, const sp<ABuffer>& buffer);
    // Whether a parameter command carries no more values than its setting holds; a longer list
    // would be stored and then sent to every client with each read of the parameters.
    bool valuesFit(const NpeParamProtocol::Command& command);
    // Counts a message about to be posted; false when it does not fit, unless beyondBound.
    bool reserve(uint32_t size, bool beyondBound);
    // Counts a handled message out again.
    void release(size_t size);
    // Posts a reserved message (held: see sendCommand); a post that fails is counted out again.
    bool post(const sp<AMessage>& message, uint32_t size, bool held = false);

    // Messages posted and not yet handled: their count (high 32 bits) and buffer bytes (low 32
    // bits); the bound keeps both far below 2^32.
    std::atomic<uint64_t> mQueued{0};
    // Client-set notices posted and not yet taken up by the loop.
    std::atomic<uint32_t> mQueuedNotices{0};

    sp<ALooper> mLooper;
    nuvora::SvManager* const mManager;
    NuvoraManagerService* const mService;
};

}  // namespace android
