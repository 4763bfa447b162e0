/*
 * Runs a looper with a real loop thread and checks order, threads and dropped messages, then
 * checks the range handling of the buffer class. The fixture registers a handler that logs what it
 * receives under a mutex and can be parked inside one message. Several tests park it to hold the
 * loop thread still while they queue messages, unregister the handler or call stop(), then release
 * it and read the log. The handler's own waits end after 5 seconds, so a lost message fails a test
 * instead of hanging it.
 */
#include "platform/foundation/ALooper.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/ABuffer.h"
#include "platform/foundation/AHandler.h"
#include "platform/foundation/AMessage.h"

namespace android {
namespace {

using namespace std::chrono_literals;

// Records what it receives and on which thread; a message with what == kBlock makes it wait
// until release() is called.
class RecordingHandler : public AHandler {
  public:
    static constexpr uint32_t kBlock = 0xB10C;

    // The bytes are a copy of the message's buffer, so a record stays valid after the message is
    // gone.
    struct Record {
        uint32_t what;
        int32_t port;
        std::vector<uint8_t> bytes;
        pthread_t thread;
    };

    // Returns a copy made under the lock, so a test can index it while the loop thread goes on
    // appending.
    std::vector<Record> records() {
        std::lock_guard<std::mutex> lock(mLock);
        return mRecords;
    }

    // The count is the total since the handler was made, and more records than asked for satisfy
    // it too. Tests that need an exact number therefore check the size as well. False means that 5
    // seconds passed.
    bool waitForCount(size_t count) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, 5s, [&] { return mRecords.size() >= count; });
    }

    // mBlocked is never cleared, so this tells something only about the first kBlock message a
    // handler gets.
    bool waitUntilBlocked() {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, 5s, [&] { return mBlocked; });
    }

    // The release is permanent: a kBlock message that arrives later does not wait. Calling it
    // twice, or with nothing blocked, does no harm, which TearDown relies on.
    void release() {
        std::lock_guard<std::mutex> lock(mLock);
        mReleased = true;
        mChanged.notify_all();
    }

  protected:
    void onMessageReceived(const sp<AMessage>& msg) override {
        Record record{msg->what(), -1, {}, pthread_self()};
        msg->findInt32("port", &record.port);
        sp<ABuffer> buffer;
        if (msg->findBuffer("buffer", &buffer)) {
            record.bytes.assign(buffer->data(), buffer->data() + buffer->size());
        }
        std::unique_lock<std::mutex> lock(mLock);
        // The record is added before the handler blocks, so a parked kBlock message already counts
        // as one record.
        mRecords.push_back(record);
        mChanged.notify_all();
        if (msg->what() == kBlock) {
            mBlocked = true;
            mChanged.notify_all();
            // Waiting gives up mLock, so records(), waitForCount() and release() still work while
            // the handler is parked. After 5 seconds the loop thread goes on even if nobody called
            // release().
            mChanged.wait_for(lock, 5s, [&] { return mReleased; });
        }
    }

  private:
    // Guards mRecords, mBlocked and mReleased.
    std::mutex mLock;
    // Waiters with different conditions share this variable, so it takes notify_all: notify_one
    // could wake one whose condition is still false.
    std::condition_variable mChanged;
    std::vector<Record> mRecords;
    bool mBlocked = false;
    bool mReleased = false;
};

// The looper is set up with its handler registered but not started; each test that needs delivery
// calls start() itself.
class ALooperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        looper = new ALooper();
        looper->setName("test looper");
        handler = new RecordingHandler();
        ASSERT_GT(looper->registerHandler(handler), 0);
    }

    void TearDown() override {
        // Must come before stop(), which waits for the message in progress. If a failed assertion
        // ended the test early, the handler may still be parked in kBlock.
        handler->release();
        looper->stop();
    }

    // Addresses the message to the fixture's handler. It carries a buffer even when no bytes are
    // given; that buffer then has size 0.
    sp<AMessage> message(uint32_t what, std::vector<uint8_t> bytes = {}) {
        sp<AMessage> msg = new AMessage(what, handler);
        sp<ABuffer> buffer = new ABuffer(bytes.size());
        std::copy(bytes.begin(), bytes.end(), buffer->data());
        msg->setBuffer("buffer", buffer);
        return msg;
    }

    sp<ALooper> looper;
    sp<RecordingHandler> handler;
};

TEST_F(ALooperTest, Post_WhenStarted_DeliversInPostingOrderOnOneOtherThread) {
    ASSERT_EQ(OK, looper->start());
    constexpr uint32_t kCount = 200;
    for (uint32_t i = 0; i < kCount; ++i) {
        // With 200 messages the index fits in one byte, so the content differs for each: message
        // 199 carries {199, 7} and port 398.
        sp<AMessage> msg = message(i, {static_cast<uint8_t>(i), 7});
        msg->setInt32("port", static_cast<int32_t>(i) * 2);
        ASSERT_EQ(OK, msg->post());
    }
    ASSERT_TRUE(handler->waitForCount(kCount));
    std::vector<RecordingHandler::Record> records = handler->records();
    for (uint32_t i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i, records[i].what);
        EXPECT_EQ(static_cast<int32_t>(i) * 2, records[i].port);
        EXPECT_EQ((std::vector<uint8_t>{static_cast<uint8_t>(i), 7}), records[i].bytes);
        EXPECT_TRUE(pthread_equal(records[0].thread, records[i].thread));
    }
    EXPECT_FALSE(pthread_equal(pthread_self(), records[0].thread));
}

TEST_F(ALooperTest, Post_WhenStartedFromSeveralThreads_DeliversOneAtATime) {
    ASSERT_EQ(OK, looper->start());
    // While the handler blocks in the first message the others queue up behind it.
    ASSERT_EQ(OK, message(RecordingHandler::kBlock)->post());
    ASSERT_TRUE(handler->waitUntilBlocked());
    std::vector<std::thread> posters;
    for (uint32_t t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            for (uint32_t i = 0; i < 50; ++i) {
                // The number encodes poster and index: poster 2 with index 37 sends 2037, which is
                // taken apart below into 2 and 37.
                message(t * 1000 + i)->post();
            }
        });
    }
    for (std::thread& poster : posters) {
        poster.join();
    }
    // All 200 posts have returned by now, yet only the blocking message was handled.
    EXPECT_EQ(1u, handler->records().size());
    handler->release();
    // 4 posters with 50 messages each, and the blocking one.
    ASSERT_TRUE(handler->waitForCount(201));
    // Each poster's messages keep their relative order.
    std::vector<uint32_t> last(4, 0);
    // Index 0 is a valid first message and would fail a comparison with the initial 0 in last, so
    // a poster's first message is only noted.
    std::vector<bool> seen(4, false);
    for (const auto& record : handler->records()) {
        // kBlock is 45324, which would decode to poster 45 and index past the end of both vectors.
        if (record.what == RecordingHandler::kBlock) {
            continue;
        }
        uint32_t t = record.what / 1000;
        uint32_t i = record.what % 1000;
        if (seen[t]) {
            EXPECT_GT(i, last[t]);
        }
        seen[t] = true;
        last[t] = i;
    }
}

TEST_F(ALooperTest, Stop_WhenMessagesQueued_DropsThem) {
    ASSERT_EQ(OK, looper->start());
    ASSERT_EQ(OK, message(RecordingHandler::kBlock)->post());
    ASSERT_TRUE(handler->waitUntilBlocked());
    for (uint32_t i = 1; i <= 5; ++i) {
        ASSERT_EQ(OK, message(i)->post());
    }
    // Runs on its own thread because stop() cannot return until the test releases the handler
    // further down.
    std::thread stopper([&] { looper->stop(); });
    // stop() waits for the message in progress. Posting fails from the moment stop() has taken
    // the queue, which is when the handler may go on.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // A probe that is still accepted lands in the queue and is dropped with messages 1 to 5, so it
    // does not change the count checked below.
    while (message(9)->post() == OK && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    handler->release();
    stopper.join();
    ASSERT_EQ(1u, handler->records().size());
    EXPECT_EQ(RecordingHandler::kBlock, handler->records()[0].what);
}

TEST_F(ALooperTest, Post_WhenHandlerUnregistered_FailsAndQueuedMessagesAreDropped) {
    ASSERT_EQ(OK, looper->start());
    ASSERT_EQ(OK, message(RecordingHandler::kBlock)->post());
    ASSERT_TRUE(handler->waitUntilBlocked());
    // Accepted because the handler is still registered; it must be dropped later, when the loop
    // gets to it.
    ASSERT_EQ(OK, message(1)->post());
    looper->unregisterHandler(handler->id());
    EXPECT_EQ(0, handler->id());
    EXPECT_EQ(-ENOENT, message(2)->post());
    handler->release();

    // A second handler on the same looper proves that the loop went past the dropped message.
    sp<RecordingHandler> other = new RecordingHandler();
    ASSERT_GT(looper->registerHandler(other), 0);
    ASSERT_EQ(OK, (new AMessage(3, other))->post());
    ASSERT_TRUE(other->waitForCount(1));
    EXPECT_EQ(1u, handler->records().size());
}

TEST_F(ALooperTest, RegisterHandler_WhenRegisteredAlready_Fails) {
    // A handler belongs to at most one looper at a time, so both its own looper and a different
    // one refuse it.
    EXPECT_EQ(INVALID_OPERATION, looper->registerHandler(handler));
    sp<ALooper> second = new ALooper();
    EXPECT_EQ(INVALID_OPERATION, second->registerHandler(handler));
}

TEST_F(ALooperTest, RunHeld_RunsHeldMessagesOnTheCallingThreadInOrderUpToItsBound) {
    ASSERT_EQ(OK, looper->start());
    // The loop thread may take held messages too, when it looks at the queue before runHeld
    // does (just started, or woken at random): a try counts when it found the loop asleep.
    bool ranHere = false;
    for (uint32_t attempt = 0; attempt < 40 && !ranHere; ++attempt) {
        std::this_thread::sleep_for(10ms);
        const size_t before = handler->records().size();
        // Gives each attempt its own numbers: attempt 3 posts 31, 32 and 33.
        const uint32_t base = attempt * 10;
        for (uint32_t i = 1; i <= 3; ++i) {
            ASSERT_EQ(OK, message(base + i)->postHeld());
        }
        looper->runHeld(2);
        // What the bound leaves is the loop thread's.
        ASSERT_TRUE(handler->waitForCount(before + 3));
        std::vector<RecordingHandler::Record> records = handler->records();
        // The order must hold whichever thread ran the messages, so it is checked on every
        // attempt, even one that does not count.
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(base + i + 1, records[before + i].what);
        }
        ranHere = pthread_equal(pthread_self(), records[before].thread) &&
                  pthread_equal(pthread_self(), records[before + 1].thread);
        if (ranHere) {
            // The bound of 2 leaves the third message, which must not have run here.
            EXPECT_FALSE(pthread_equal(pthread_self(), records[before + 2].thread));
        }
    }
    EXPECT_TRUE(ranHere);
}

TEST_F(ALooperTest, RunHeld_WhileTheLoopThreadHandlesAMessage_LeavesTheHeldOnesToIt) {
    ASSERT_EQ(OK, looper->start());
    ASSERT_EQ(OK, message(RecordingHandler::kBlock)->post());
    ASSERT_TRUE(handler->waitUntilBlocked());
    ASSERT_EQ(OK, message(1)->postHeld());
    // The bound exceeds the single held message, so only the busy loop thread can be the reason
    // that nothing runs here.
    looper->runHeld(8);
    EXPECT_EQ(1u, handler->records().size());
    handler->release();
    ASSERT_TRUE(handler->waitForCount(2));
    std::vector<RecordingHandler::Record> records = handler->records();
    EXPECT_EQ(1u, records[1].what);
    EXPECT_TRUE(pthread_equal(records[0].thread, records[1].thread));
}

TEST_F(ALooperTest, PostHeld_WithoutRunHeld_GoesWithTheNextMessagePosted) {
    ASSERT_EQ(OK, looper->start());
    ASSERT_EQ(OK, message(1)->postHeld());
    ASSERT_EQ(OK, message(2)->post());
    ASSERT_TRUE(handler->waitForCount(2));
    EXPECT_EQ(1u, handler->records()[0].what);
    EXPECT_EQ(2u, handler->records()[1].what);
}

TEST_F(ALooperTest, RunHeld_MixedWithPostsFromOtherThreads_HandlesOneAtATimeInPostingOrder) {
    // The handler counts how many threads are inside it at once.
    class OverlapHandler : public AHandler {
      public:
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        std::mutex lock;
        std::vector<uint32_t> order;

      protected:
        void onMessageReceived(const sp<AMessage>& msg) override {
            // The increment yields the new count, so a thread that enters before another has left
            // sees 2.
            if (++inside > 1) {
                overlapped = true;
            }
            {
                // The log has its own lock, so it stays intact even if two threads do overlap.
                std::lock_guard<std::mutex> guard(lock);
                order.push_back(msg->what());
            }
            // Lengthens the stay inside the handler, which gives an overlap more chance to show.
            std::this_thread::yield();
            --inside;
        }
    };
    sp<OverlapHandler> counting = new OverlapHandler();
    ASSERT_GT(looper->registerHandler(counting), 0);
    ASSERT_EQ(OK, looper->start());
    constexpr uint32_t kEach = 2000;
    // Posted messages are numbered from 100000 to 101999 and held ones from 0 to 1999, so the
    // number tells the source.
    std::thread poster([&] {
        for (uint32_t i = 0; i < kEach; ++i) {
            (new AMessage(100000 + i, counting))->post();
        }
    });
    for (uint32_t i = 0; i < kEach; ++i) {
        ASSERT_EQ(OK, (new AMessage(i, counting))->postHeld());
        looper->runHeld(8);
    }
    poster.join();
    // A last held message and a post make sure everything queued has been handled.
    (new AMessage(999999, counting))->post();
    // This handler has no condition to wait on, so the test polls for 2 * 2000 + 1 = 4001 entries
    // and sleeps with the lock released.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(counting->lock);
            if (counting->order.size() == 2 * kEach + 1) {
                break;
            }
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(counting->overlapped);
    // Order is checked per source, since the two may interleave freely. 100037 becomes source 1,
    // index 37. Starting at -1 lets index 0 pass.
    std::vector<int64_t> last(2, -1);
    std::lock_guard<std::mutex> guard(counting->lock);
    for (uint32_t what : counting->order) {
        if (what == 999999) {
            continue;
        }
        const size_t source = what >= 100000 ? 1 : 0;
        const int64_t index = what % 100000;
        EXPECT_GT(index, last[source]);
        last[source] = index;
    }
}

TEST_F(ALooperTest, Stop_WhileAnotherThreadRunsAHeldMessage_WaitsForIt) {
    ASSERT_EQ(OK, looper->start());
    // Once the loop thread sleeps, the held message is the runner's (the loop thread's own
    // message would be waited for as well).
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(OK, message(RecordingHandler::kBlock)->postHeld());
    std::thread runner([&] { looper->runHeld(1); });
    ASSERT_TRUE(handler->waitUntilBlocked());
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        looper->stop();
        stopped = true;
    });
    // Posting fails once stop() has taken the queue; it must still wait for the handler.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (message(9)->post() == OK && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    // Gives a stop() that does not wait the time to return and set the flag; without the pause the
    // next check could pass too early.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(stopped);
    handler->release();
    runner.join();
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(1u, handler->records().size());
}

TEST(ABufferTest, SetRange_WhenOutsideCapacity_KeepsRange) {
    sp<ABuffer> buffer = new ABuffer(8);
    buffer->setRange(2, 4);
    EXPECT_EQ(2u, buffer->offset());
    EXPECT_EQ(4u, buffer->size());
    // The offset 9 lies past the capacity of 8, and 4 + 5 ends at 9. 1 + SIZE_MAX wraps to 0, so a
    // check of the plain sum would let it through.
    for (auto range : {std::pair<size_t, size_t>{9, 0}, {4, 5}, {1, SIZE_MAX}}) {
        buffer->setRange(range.first, range.second);
        EXPECT_EQ(2u, buffer->offset());
        EXPECT_EQ(4u, buffer->size());
    }
    uint8_t external[3] = {1, 2, 3};
    sp<ABuffer> wrapper = new ABuffer(external, sizeof(external));
    // The wrapper uses the caller's memory in place, so the array has to outlive it.
    EXPECT_EQ(external, wrapper->data());
    EXPECT_EQ(3u, wrapper->size());
}

}  // namespace
}  // namespace android
