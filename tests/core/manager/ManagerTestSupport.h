#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vendor/nuvora/hardware/nms/1.0/INmsCallbacks.h>

namespace nuvora {
namespace testing_support {

using ::android::sp;
using ::android::hardware::hidl_death_recipient;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Status;
using ::vendor::nuvora::hardware::nms::V1_0::INmsCallbacks;

// Everything the clients of one test received, in arrival order, as "name:hex bytes".
class Journal {
  public:
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> guard(mMutex);
        mEntries.push_back(entry);
        mChanged.notify_all();
    }
    std::vector<std::string> entries() {
        std::lock_guard<std::mutex> guard(mMutex);
        return mEntries;
    }
    // Waits (at most timeout, five seconds unless given) until at least n entries arrived.
    bool waitFor(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> guard(mMutex);
        return mChanged.wait_for(guard, timeout, [&] { return mEntries.size() >= n; });
    }
    // Waits until an entry equal to entry arrived at index from or later. For a notification
    // among client-set notices whose number depends on timing: a notice queued before a
    // client registered may reach it as well as the one of its own registration.
    bool waitForEntry(const std::string& entry, size_t from = 0,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> guard(mMutex);
        return mChanged.wait_for(guard, timeout, [&] {
            return mEntries.size() > from &&
                   std::find(mEntries.begin() + static_cast<std::ptrdiff_t>(from),
                             mEntries.end(), entry) != mEntries.end();
        });
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::string> mEntries;
};

inline std::string hex(const uint8_t* data, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        if (i != 0) {
            out += ' ';
        }
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0x0F];
    }
    return out;
}

// A command or query buffer: the code word (code in byte 3), then the given int32 words.
inline std::vector<uint8_t> codeBuffer(uint8_t code, const std::vector<int32_t>& words = {}) {
    std::vector<uint8_t> out(4 + 4 * words.size());
    out[3] = code;
    if (!words.empty()) {
        std::memcpy(out.data() + 4, words.data(), 4 * words.size());
    }
    return out;
}

inline std::string hex(const std::vector<uint8_t>& bytes) {
    return hex(bytes.data(), bytes.size());
}

// A client callback that records every buffer into a journal and remembers the death recipient
// it was linked with, so that a test can play the client's death.
class RecordingCallbacks : public INmsCallbacks {
  public:
    RecordingCallbacks(std::string name, Journal* journal)
        : mName(std::move(name)), mJournal(journal) {}

    Return<void> onNpeParamUpdate(const hidl_vec<uint8_t>& buffer) override {
        mJournal->add(mName + ":" + hex(buffer.data(), buffer.size()));
        if (mFail) {
            return Status::fromStatusT(::android::DEAD_OBJECT);
        }
        return ::android::hardware::Void();
    }

    Return<bool> linkToDeath(const sp<hidl_death_recipient>& recipient, uint64_t cookie) override {
        std::lock_guard<std::mutex> guard(mMutex);
        mRecipient = recipient;
        mCookie = cookie;
        ++mLinks;
        return true;
    }

    Return<bool> unlinkToDeath(const sp<hidl_death_recipient>& recipient) override {
        std::lock_guard<std::mutex> guard(mMutex);
        if (recipient == mRecipient.promote()) {
            mRecipient.clear();
        }
        ++mUnlinks;
        return true;
    }

    // Plays the death of the client's process: the recipient it was linked with is told, if it
    // still exists. Returns whether it was told.
    bool die() {
        sp<hidl_death_recipient> recipient;
        {
            std::lock_guard<std::mutex> guard(mMutex);
            recipient = mRecipient.promote();
        }
        if (recipient == nullptr) {
            return false;
        }
        recipient->serviceDied(mCookie, this);
        return true;
    }

    void setFail(bool fail) { mFail = fail; }
    int links() {
        std::lock_guard<std::mutex> guard(mMutex);
        return mLinks;
    }
    int unlinks() {
        std::lock_guard<std::mutex> guard(mMutex);
        return mUnlinks;
    }

  private:
    const std::string mName;
    Journal* const mJournal;
    std::atomic<bool> mFail{false};
    std::mutex mMutex;
    // Weak, as the transport keeps it: the registry entry owns the recipient.
    ::android::wp<hidl_death_recipient> mRecipient;
    uint64_t mCookie = 0;
    int mLinks = 0;
    int mUnlinks = 0;
};

}  // namespace testing_support
}  // namespace nuvora
