#pragma once

#include <stddef.h>

#include <string>

namespace android {
namespace hardware {

// A string of bytes as the interface types carry it. Unlike the vector, it always holds its own
// copy.
class hidl_string {
  public:
    hidl_string() = default;
    hidl_string(const char* text) : mText(text != nullptr ? text : "") {}  // NOLINT
    hidl_string(const char* data, size_t size) : mText(data, size) {}
    hidl_string(const std::string& text) : mText(text) {}  // NOLINT

    const char* c_str() const { return mText.c_str(); }
    size_t size() const { return mText.size(); }
    bool empty() const { return mText.empty(); }

    void setToExternal(const char* data, size_t size) { mText.assign(data, size); }
    void clear() { mText.clear(); }

    operator std::string() const { return mText; }  // NOLINT

    bool operator==(const hidl_string& other) const { return mText == other.mText; }
    bool operator!=(const hidl_string& other) const { return mText != other.mText; }
    bool operator<(const hidl_string& other) const { return mText < other.mText; }

  private:
    std::string mText;
};

}  // namespace hardware
}  // namespace android
