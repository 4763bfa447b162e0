#pragma once

#include <utils/Mutex.h>
#include <utils/RefBase.h>

#include "platform/foundation/ALooper.h"

namespace android {

class AMessage;

// Receives the messages posted to it on the thread of the looper it is registered with.
class AHandler : public RefBase {
  public:
    AHandler();

    // 0 while the handler is not registered with a looper.
    ALooper::handler_id id() const;
    wp<ALooper> getLooper() const;

  protected:
    virtual void onMessageReceived(const sp<AMessage>& msg) = 0;

  private:
    friend class ALooper;

    void setID(ALooper::handler_id id, const wp<ALooper>& looper);

    mutable Mutex mLock;
    ALooper::handler_id mID GUARDED_BY(mLock);
    wp<ALooper> mLooper GUARDED_BY(mLock);
};

}  // namespace android
