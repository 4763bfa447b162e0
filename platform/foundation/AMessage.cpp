/*
 * Carries named values to a handler: setTarget captures the handler's id and looper, and posting
 * passes the message to that looper, which looks the handler up by id on delivery. Setters and
 * finders share one linear search by name.
 */
#include "platform/foundation/AMessage.h"

#include <errno.h>
#include <string.h>

#include "platform/foundation/ABuffer.h"
#include "platform/foundation/AHandler.h"

namespace android {

AMessage::AMessage() : mWhat(0), mTargetID(0) {}

AMessage::AMessage(uint32_t what, const sp<const AHandler>& handler) : mWhat(what), mTargetID(0) {
    setTarget(handler);
}

AMessage::~AMessage() = default;

void AMessage::setTarget(const sp<const AHandler>& handler) {
    if (handler == nullptr) {
        mTargetID = 0;
        mLooper.clear();
        return;
    }
    // Copied at this moment: for a handler registered only later the id stays 0, and posting fails
    // until setTarget is called again.
    mTargetID = handler->id();
    mLooper = handler->getLooper();
}

AMessage::Item* AMessage::findItem(const char* name) {
    for (Item& item : mItems) {
        if (item.name == name) {
            return &item;
        }
    }
    return nullptr;
}

const AMessage::Item* AMessage::findItem(const char* name) const {
    return const_cast<AMessage*>(this)->findItem(name);
}

void AMessage::setInt32(const char* name, int32_t value) {
    Item* item = findItem(name);
    if (item == nullptr) {
        mItems.push_back(Item{name, false, 0, nullptr});
        item = &mItems.back();
    }
    item->isBuffer = false;
    item->int32Value = value;
    // Lets go of a buffer stored earlier under this name.
    item->buffer.clear();
}

void AMessage::setBuffer(const char* name, const sp<ABuffer>& buffer) {
    Item* item = findItem(name);
    if (item == nullptr) {
        mItems.push_back(Item{name, true, 0, nullptr});
        item = &mItems.back();
    }
    item->isBuffer = true;
    item->int32Value = 0;
    item->buffer = buffer;
}

bool AMessage::findInt32(const char* name, int32_t* value) const {
    const Item* item = findItem(name);
    // An entry of the other kind counts as absent, and the output is left untouched.
    if (item == nullptr || item->isBuffer) {
        return false;
    }
    *value = item->int32Value;
    return true;
}

bool AMessage::findBuffer(const char* name, sp<ABuffer>* buffer) const {
    const Item* item = findItem(name);
    if (item == nullptr || !item->isBuffer) {
        return false;
    }
    *buffer = item->buffer;
    return true;
}

void AMessage::clear() {
    // The code and the target stay, so the message can be filled again.
    mItems.clear();
}

status_t AMessage::post(int64_t delayUs) {
    return enqueue(delayUs, false);
}

status_t AMessage::postHeld() {
    return enqueue(0, true);
}

status_t AMessage::enqueue(int64_t delayUs, bool held) {
    // The looper is held weakly, so a message does not keep it alive; the promoted reference does
    // so for the call.
    sp<ALooper> looper = mLooper.promote();
    if (looper == nullptr || mTargetID == 0) {
        return -ENOENT;
    }
    return looper->enqueue(this, delayUs, held);
}

}  // namespace android
