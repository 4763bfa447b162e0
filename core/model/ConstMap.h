#pragma once

#include <cstddef>
#include <string_view>

namespace nuvora {

// Immutable map from a text key to a value, built at compile time so that it is usable from
// any static initialiser. Entries must be given in ascending key order; iteration visits them
// in that order and lookup is by exact text.
template <typename Value, std::size_t N>
class ConstMap {
  public:
    struct Entry {
        std::string_view first;
        Value second;
    };
    using const_iterator = const Entry*;

    template <typename... Entries>
    constexpr explicit ConstMap(Entries... entries) : mEntries{entries...} {
        static_assert(sizeof...(Entries) == N, "entry count does not match the map size");
    }

    constexpr const_iterator begin() const { return mEntries; }
    constexpr const_iterator end() const { return mEntries + N; }
    static constexpr std::size_t size() { return N; }

    constexpr const_iterator find(std::string_view key) const {
        for (const Entry& e : mEntries) {
            if (e.first == key) {
                return &e;
            }
        }
        return end();
    }
    constexpr std::size_t count(std::string_view key) const { return find(key) == end() ? 0 : 1; }
    constexpr bool contains(std::string_view key) const { return find(key) != end(); }

    // True when the keys are strictly ascending; checked at compile time where a map is defined.
    constexpr bool isOrdered() const {
        for (std::size_t i = 1; i < N; ++i) {
            if (!(mEntries[i - 1].first < mEntries[i].first)) {
                return false;
            }
        }
        return true;
    }

  private:
    Entry mEntries[N];
};

}  // namespace nuvora
