#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include <utils/Errors.h>
#include <utils/RefBase.h>

namespace android {

class AHandler;
class AMessage;

// A named message loop. Its handlers run on one thread of the looper's own, one message at a
// time, in the order the messages were posted (by due time when a delay was given).
class ALooper : public RefBase {
  public:
    typedef int32_t event_id;
    typedef int32_t handler_id;

    ALooper();

    void setName(const char* name);
    const char* getName() const { return mName.c_str(); }

    // Returns the handler's new id (> 0), or INVALID_OPERATION when it is registered already.
    handler_id registerHandler(const sp<AHandler>& handler);
    // Messages of the handler that are still queued are dropped when their turn comes.
    void unregisterHandler(handler_id handlerID);

    // Starts the loop thread; with runOnCallingThread the caller runs the loop until stop().
    status_t start(bool runOnCallingThread = false, bool canCallJava = false, int32_t priority = 0);
    // Ends the loop after the message being handled, if any; queued messages are not handled.
    // Waits for the loop thread unless called from it.
    status_t stop();

    static int64_t GetNowUs();

    // Runs, on the calling thread, the held messages (AMessage::postHeld) at the head of the
    // queue, at most maxMessages, while no other thread handles a message of this looper; the
    // order and the one-at-a-time rule stay those of the loop thread. Whatever is left then is
    // the loop thread's, which is woken for it.
    void runHeld(size_t maxMessages);

  protected:
    ~ALooper() override;

  private:
    friend class AMessage;

    struct Queue;

    // Queues msg by its due time. A held message (due now) does not wake the loop thread: its
    // poster calls runHeld() soon after.
    status_t enqueue(const sp<AMessage>& msg, int64_t delayUs, bool held);
    static void loop(const std::shared_ptr<Queue>& queue);

    std::string mName;
    // Shared with the loop thread, so that the thread never touches a looper that was destroyed
    // by one of its own handlers.
    std::shared_ptr<Queue> mQueue;
};

}  // namespace android
