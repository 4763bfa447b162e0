#pragma once

#include <stddef.h>

#include <array>

namespace android {
namespace hardware {

// A fixed-size array of an interface type (T[SIZE] in a .hal file), such as an interface hash.
template <typename T, size_t SIZE>
using hidl_array = std::array<T, SIZE>;

}  // namespace hardware
}  // namespace android
