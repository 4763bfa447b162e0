#pragma once

#include <stdint.h>

#include <utils/RefBase.h>

#include "core/manager/NuvoraManagerService.h"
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

    // Neither pointer is owned; both must outlive the handler's loop (the service stops the
    // handler before it deletes the facade).
    EventHandler(nuvora::SvManager* manager, NuvoraManagerService* service);

    // Registers with the looper and starts the looper's thread.
    void start();
    // Unregisters and stops the looper; waits for a message being handled. Queued messages are
    // dropped.
    void stop();

    // Posts message what with a copy of the size bytes as its "buffer" entry.
    void sendMessage(const void* data, uint32_t size, uint32_t what);
    // The same with an additional "port" entry.
    void sendMessage(const void* data, uint32_t size, int32_t port, uint32_t what);

    // Executes one command buffer on the facade and writes its reply word back into it.
    void parseAndSendParam(void* buffer, uint32_t size);

  protected:
    ~EventHandler() override;
    void onMessageReceived(const sp<AMessage>& message) override;

  private:
    sp<AMessage> newMessage(const void* data, uint32_t size, uint32_t what);

    sp<ALooper> mLooper;
    nuvora::SvManager* const mManager;
    NuvoraManagerService* const mService;
};

}  // namespace android
