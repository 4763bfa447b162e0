/*
 * Keeps a handler's id and looper under one lock, so that registering or unregistering changes
 * both in one step.
 */
#include "platform/foundation/AHandler.h"

namespace android {

AHandler::AHandler() : mID(0) {}

ALooper::handler_id AHandler::id() const {
    Mutex::Autolock lock(mLock);
    return mID;
}

wp<ALooper> AHandler::getLooper() const {
    Mutex::Autolock lock(mLock);
    return mLooper;
}

void AHandler::setID(ALooper::handler_id id, const wp<ALooper>& looper) {
    Mutex::Autolock lock(mLock);
    mID = id;
    mLooper = looper;
}

}  // namespace android
