#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <utils/Errors.h>
#include <utils/RefBase.h>

#include "platform/foundation/ALooper.h"

namespace android {

class ABuffer;
class AHandler;

// A message for a handler: a `what` code and named int32 and buffer entries.
class AMessage : public RefBase {
  public:
    AMessage();
    AMessage(uint32_t what, const sp<const AHandler>& handler);

    void setWhat(uint32_t what) { mWhat = what; }
    uint32_t what() const { return mWhat; }

    void setTarget(const sp<const AHandler>& handler);

    // Setting a name again replaces the entry of that name.
    void setInt32(const char* name, int32_t value);
    void setBuffer(const char* name, const sp<ABuffer>& buffer);
    bool findInt32(const char* name, int32_t* value) const;
    bool findBuffer(const char* name, sp<ABuffer>* buffer) const;
    void clear();

    // Queues the message on the looper of its target. Fails with -ENOENT when the target is not
    // registered with a looper that is still alive.
    status_t post(int64_t delayUs = 0);
    // Queues the message, due now, without waking its looper's thread; the poster must call
    // ALooper::runHeld() on that looper soon after (see there), or the message waits for the
    // next one posted.
    status_t postHeld();

  protected:
    ~AMessage() override;

  private:
    friend class ALooper;

    struct Item {
        std::string name;
        bool isBuffer;
        int32_t int32Value;
        sp<ABuffer> buffer;
    };

    status_t enqueue(int64_t delayUs, bool held);
    Item* findItem(const char* name);
    const Item* findItem(const char* name) const;

    uint32_t mWhat;
    ALooper::handler_id mTargetID;
    wp<ALooper> mLooper;
    std::vector<Item> mItems;
};

}  // namespace android
