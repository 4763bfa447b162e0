#define LOG_TAG "ALooper"

#include "platform/foundation/ALooper.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include <log/log.h>
#include <utils/Condition.h>
#include <utils/Mutex.h>

#include "platform/foundation/AHandler.h"
#include "platform/foundation/AMessage.h"

namespace android {

namespace {
std::atomic<ALooper::handler_id> gNextHandlerID{1};
}  // namespace

struct ALooper::Queue {
    struct Entry {
        sp<AMessage> message;
        // Posted with postHeld: its poster runs it or wakes the loop thread for it.
        bool held;
    };

    Mutex lock;
    Condition changed;
    // Ordered by due time; equal times keep their posting order.
    std::multimap<int64_t, Entry> messages GUARDED_BY(lock);
    std::map<handler_id, wp<AHandler>> handlers GUARDED_BY(lock);
    std::thread thread GUARDED_BY(lock);
    bool running GUARDED_BY(lock) = false;
    bool stopRequested GUARDED_BY(lock) = false;
    // The loop thread waits on changed; posters signal only then.
    bool sleeping GUARDED_BY(lock) = false;
    // A message is being handled, by the loop thread or by a caller of runHeld (runner).
    bool busy GUARDED_BY(lock) = false;
    std::thread::id runner GUARDED_BY(lock);
    // Signalled when a message has been handled, for stop() to wait on.
    Condition handled;
    std::string name GUARDED_BY(lock);

    // Takes the first message off the queue, which must be due, and handles it with the lock
    // released; the lock is held on entry and on return.
    void handleFirst() REQUIRES(lock);
};

void ALooper::Queue::handleFirst() {
    auto first = messages.begin();
    sp<AMessage> msg = std::move(first->second.message);
    messages.erase(first);
    sp<AHandler> handler;
    auto it = handlers.find(msg->mTargetID);
    if (it != handlers.end()) {
        handler = it->second.promote();
    }
    busy = true;
    runner = std::this_thread::get_id();
    lock.unlock();
    if (handler != nullptr) {
        handler->onMessageReceived(msg);
    }
    // Released before the lock is taken again: the last reference to the message or the
    // handler may post from its destructor.
    msg.clear();
    handler.clear();
    lock.lock();
    busy = false;
    handled.broadcast();
}

ALooper::ALooper() : mQueue(std::make_shared<Queue>()) {}

ALooper::~ALooper() {
    stop();
}

void ALooper::setName(const char* name) {
    mName = name != nullptr ? name : "";
    Mutex::Autolock lock(mQueue->lock);
    mQueue->name = mName;
}

int64_t ALooper::GetNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

ALooper::handler_id ALooper::registerHandler(const sp<AHandler>& handler) {
    if (handler == nullptr || handler->id() != 0) {
        ALOGW("registerHandler: handler is null or registered already");
        return INVALID_OPERATION;
    }
    handler_id id = gNextHandlerID++;
    handler->setID(id, this);
    Mutex::Autolock lock(mQueue->lock);
    mQueue->handlers[id] = handler;
    return id;
}

void ALooper::unregisterHandler(handler_id handlerID) {
    sp<AHandler> handler;
    {
        Mutex::Autolock lock(mQueue->lock);
        auto it = mQueue->handlers.find(handlerID);
        if (it == mQueue->handlers.end()) {
            ALOGW("unregisterHandler: unknown handler %d", handlerID);
            return;
        }
        handler = it->second.promote();
        mQueue->handlers.erase(it);
    }
    if (handler != nullptr) {
        handler->setID(0, nullptr);
    }
}

status_t ALooper::start(bool runOnCallingThread, bool /*canCallJava*/, int32_t /*priority*/) {
    std::shared_ptr<Queue> queue = mQueue;
    {
        Mutex::Autolock lock(queue->lock);
        if (queue->running) {
            return INVALID_OPERATION;
        }
        queue->running = true;
        queue->stopRequested = false;
        if (!runOnCallingThread) {
            queue->thread = std::thread(&ALooper::loop, queue);
            return OK;
        }
    }
    loop(queue);
    return OK;
}

status_t ALooper::stop() {
    std::thread thread;
    std::multimap<int64_t, Queue::Entry> dropped;
    {
        Mutex::Autolock lock(mQueue->lock);
        if (!mQueue->running) {
            return INVALID_OPERATION;
        }
        mQueue->stopRequested = true;
        dropped.swap(mQueue->messages);
        thread.swap(mQueue->thread);
        mQueue->changed.broadcast();
        // A message that another thread handles (a caller of runHeld, or the loop thread)
        // finishes first, so that nothing the handlers use is torn down under it.
        while (mQueue->busy && mQueue->runner != std::this_thread::get_id()) {
            mQueue->handled.wait(mQueue->lock);
        }
    }
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
    // The messages are released outside the lock: their entries may hold the last reference to
    // objects whose destructors post again.
    dropped.clear();
    return OK;
}

status_t ALooper::enqueue(const sp<AMessage>& msg, int64_t delayUs, bool held) {
    int64_t whenUs = GetNowUs() + (delayUs > 0 ? delayUs : 0);
    bool wake;
    {
        Mutex::Autolock lock(mQueue->lock);
        if (!mQueue->running || mQueue->stopRequested) {
            return INVALID_OPERATION;
        }
        mQueue->messages.emplace(whenUs, Queue::Entry{msg, held});
        wake = mQueue->sleeping && !held;
    }
    // Signalled after the lock is released, so that the loop thread, once woken, does not block
    // at once on the lock the poster still holds; the queue outlives this call (mQueue).
    if (wake) {
        mQueue->changed.signal();
    }
    return OK;
}

void ALooper::runHeld(size_t maxMessages) {
    std::shared_ptr<Queue> queue = mQueue;
    Mutex::Autolock lock(queue->lock);
    size_t handled = 0;
    while (!queue->stopRequested && !queue->busy && handled < maxMessages &&
           !queue->messages.empty()) {
        auto first = queue->messages.begin();
        if (!first->second.held || first->first > GetNowUs()) {
            break;
        }
        queue->handleFirst();
        ++handled;
    }
    // While another thread handles a message, that thread looks at the queue again when done
    // (the loop thread) or wakes the loop thread for what it leaves (another caller of this).
    if (!queue->busy && !queue->messages.empty() && queue->sleeping) {
        queue->changed.signal();
    }
}

void ALooper::loop(const std::shared_ptr<Queue>& queue) {
    Mutex::Autolock lock(queue->lock);
    // The kernel keeps at most 15 characters of a thread name.
    pthread_setname_np(pthread_self(), queue->name.substr(0, 15).c_str());
    while (!queue->stopRequested) {
        // A caller of runHeld handling a message wakes this thread when it leaves any behind.
        if (queue->messages.empty() || queue->busy) {
            queue->sleeping = true;
            queue->changed.wait(queue->lock);
            queue->sleeping = false;
            continue;
        }
        auto first = queue->messages.begin();
        int64_t nowUs = GetNowUs();
        if (first->first > nowUs) {
            queue->sleeping = true;
            queue->changed.waitRelative(queue->lock, (first->first - nowUs) * 1000);
            queue->sleeping = false;
            continue;
        }
        queue->handleFirst();
    }
    queue->running = false;
}

}  // namespace android
