#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace android {
namespace hardware {

namespace details {
// Aborts: a vector was asked to hold more elements than its 32-bit count can express.
[[noreturn]] void hidlVecTooLarge();
}  // namespace details

// A vector that owns its elements or refers to a caller's elements without copying them
// (setToExternal); the caller's elements must then outlive it.
template <typename T>
class hidl_vec {
  public:
    hidl_vec() = default;
    explicit hidl_vec(size_t size) { resize(size); }
    hidl_vec(std::initializer_list<T> list) { assign(list.begin(), list.end()); }
    hidl_vec(const std::vector<T>& other) { assign(other.begin(), other.end()); }  // NOLINT
    template <typename InputIterator>
    hidl_vec(InputIterator first, InputIterator last) {
        assign(first, last);
    }
    hidl_vec(const hidl_vec& other) { assign(other.begin(), other.end()); }
    hidl_vec(hidl_vec&& other) noexcept { moveFrom(other); }
    ~hidl_vec() { clear(); }

    hidl_vec& operator=(const hidl_vec& other) {
        if (this != &other) {
            hidl_vec copy(other);
            clear();
            moveFrom(copy);
        }
        return *this;
    }
    hidl_vec& operator=(hidl_vec&& other) noexcept {
        if (this != &other) {
            clear();
            moveFrom(other);
        }
        return *this;
    }
    hidl_vec& operator=(const std::vector<T>& other) { return *this = hidl_vec(other); }
    hidl_vec& operator=(std::initializer_list<T> list) { return *this = hidl_vec(list); }

    // Refers to data (no copy). With shouldOwn the vector takes data, which must come from
    // new T[], and deletes it.
    void setToExternal(T* data, size_t size, bool shouldOwn = false) {
        checkSize(size);
        clear();
        mBuffer = data;
        mSize = static_cast<uint32_t>(size);
        mOwnsBuffer = shouldOwn;
    }

    T* data() { return mBuffer; }
    const T* data() const { return mBuffer; }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }

    T& operator[](size_t index) { return mBuffer[index]; }
    const T& operator[](size_t index) const { return mBuffer[index]; }

    T* begin() { return mBuffer; }
    T* end() { return mBuffer + mSize; }
    const T* begin() const { return mBuffer; }
    const T* end() const { return mBuffer + mSize; }

    // Keeps the first elements; new ones are value-initialised. The vector owns its elements
    // afterwards.
    void resize(size_t size) {
        checkSize(size);
        T* buffer = size > 0 ? new T[size]() : nullptr;
        size_t kept = std::min<size_t>(size, mSize);
        for (size_t i = 0; i < kept; ++i) {
            buffer[i] = std::move(mBuffer[i]);
        }
        clear();
        mBuffer = buffer;
        mSize = static_cast<uint32_t>(size);
        mOwnsBuffer = true;
    }

    // Hands the elements to the caller (to delete[] them) when the vector owns them.
    T* releaseData() {
        if (!mOwnsBuffer && mSize > 0) {
            resize(mSize);
        }
        T* data = mBuffer;
        mBuffer = nullptr;
        mSize = 0;
        mOwnsBuffer = true;
        return data;
    }

    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }  // NOLINT

    bool operator==(const hidl_vec& other) const {
        return mSize == other.mSize && std::equal(begin(), end(), other.begin());
    }
    bool operator!=(const hidl_vec& other) const { return !(*this == other); }

  private:
    static void checkSize(size_t size) {
        if (static_cast<uint64_t>(size) > UINT32_MAX) {
            details::hidlVecTooLarge();
        }
    }

    template <typename InputIterator>
    void assign(InputIterator first, InputIterator last) {
        size_t count = static_cast<size_t>(std::distance(first, last));
        resize(count);
        std::copy(first, last, mBuffer);
    }

    void moveFrom(hidl_vec& other) {
        mBuffer = other.mBuffer;
        mSize = other.mSize;
        mOwnsBuffer = other.mOwnsBuffer;
        other.mBuffer = nullptr;
        other.mSize = 0;
        other.mOwnsBuffer = true;
    }

    void clear() {
        if (mOwnsBuffer) {
            delete[] mBuffer;
        }
        mBuffer = nullptr;
        mSize = 0;
        mOwnsBuffer = true;
    }

    T* mBuffer = nullptr;
    uint32_t mSize = 0;
    bool mOwnsBuffer = true;
};

}  // namespace hardware
}  // namespace android
