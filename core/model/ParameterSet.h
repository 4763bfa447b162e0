/*
 * Keeps a set of parameters in two 64-bit words, one bit per parameter number. Insertion and
 * lookup share one range check and the same word and bit arithmetic, while union, intersection and
 * difference work on whole words at once. Iterators hold no copy of the members: they point back
 * at the set and ask nextFrom() for the next number whose bit is set, so the set must outlive
 * them.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "core/model/Vocabulary.h"

namespace nuvora {

// Immutable-by-convention set of Parameter values, stored as a bit mask so that the static
// valid-parameter sets are constant-initialised and safe to read from any static initialiser.
// Iteration visits the members in ascending Parameter order, like an ordered set.
class ParameterSet {
  public:
    // The number kParameterCount marks the end. Dereferencing yields a Parameter by value because
    // no Parameter object is stored.
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Parameter;
        using difference_type = std::ptrdiff_t;
        using pointer = const Parameter*;
        using reference = Parameter;

        constexpr const_iterator() = default;
        constexpr Parameter operator*() const { return static_cast<Parameter>(mIndex); }
        // Must not be applied to end(): the index would pass kParameterCount and no longer match
        // it.
        constexpr const_iterator& operator++() {
            mIndex = mSet->nextFrom(mIndex + 1);
            return *this;
        }
        constexpr const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        constexpr bool operator==(const const_iterator& o) const { return mIndex == o.mIndex; }
        constexpr bool operator!=(const const_iterator& o) const { return mIndex != o.mIndex; }

      private:
        friend class ParameterSet;
        constexpr const_iterator(const ParameterSet* set, int32_t index)
            : mSet(set), mIndex(index) {}
        const ParameterSet* mSet = nullptr;
        int32_t mIndex = kParameterCount;
    };
    using iterator = const_iterator;

    constexpr ParameterSet() = default;
    constexpr ParameterSet(std::initializer_list<Parameter> members) {
        for (Parameter p : members) {
            insert(p);
        }
    }

    // The set of all parameters.
    static constexpr ParameterSet all() {
        ParameterSet s;
        for (int32_t i = 0; i < kParameterCount; ++i) {
            s.insert(static_cast<Parameter>(i));
        }
        return s;
    }

    // Adds p; a value outside the Parameter range is ignored.
    constexpr void insert(Parameter p) {
        // A negative or too large number could index past mBits or shift by an invalid amount, so
        // the check comes first.
        if (inRange(p)) {
            // Parameter 65 lands in word 1 at bit 1, since 65 / 64 is 1 and 65 % 64 is 1.
            mBits[word(p)] |= bit(p);
        }
    }

    constexpr bool contains(Parameter p) const {
        return inRange(p) && (mBits[word(p)] & bit(p)) != 0;
    }
    constexpr std::size_t count(Parameter p) const { return contains(p) ? 1 : 0; }
    constexpr const_iterator find(Parameter p) const {
        return contains(p) ? const_iterator(this, p) : end();
    }

    constexpr const_iterator begin() const { return const_iterator(this, nextFrom(0)); }
    constexpr const_iterator end() const { return const_iterator(this, kParameterCount); }

    constexpr std::size_t size() const {
        std::size_t n = 0;
        for (int32_t i = 0; i < kParameterCount; ++i) {
            n += contains(static_cast<Parameter>(i)) ? 1 : 0;
        }
        return n;
    }
    constexpr bool empty() const { return mBits[0] == 0 && mBits[1] == 0; }

    constexpr ParameterSet operator|(const ParameterSet& o) const {
        ParameterSet s;
        s.mBits[0] = mBits[0] | o.mBits[0];
        s.mBits[1] = mBits[1] | o.mBits[1];
        return s;
    }
    constexpr ParameterSet operator&(const ParameterSet& o) const {
        ParameterSet s;
        s.mBits[0] = mBits[0] & o.mBits[0];
        s.mBits[1] = mBits[1] & o.mBits[1];
        return s;
    }
    // Members of this set that are not in o.
    constexpr ParameterSet operator-(const ParameterSet& o) const {
        ParameterSet s;
        // The complement also turns on the unused high bits; the AND with this set's word clears
        // them again.
        s.mBits[0] = mBits[0] & ~o.mBits[0];
        s.mBits[1] = mBits[1] & ~o.mBits[1];
        return s;
    }
    // Comparing whole words works because insert() never sets a bit at or above kParameterCount.
    constexpr bool operator==(const ParameterSet& o) const {
        return mBits[0] == o.mBits[0] && mBits[1] == o.mBits[1];
    }
    constexpr bool operator!=(const ParameterSet& o) const { return !(*this == o); }

  private:
    static constexpr bool inRange(int32_t p) { return p >= 0 && p < kParameterCount; }
    static constexpr int32_t word(int32_t p) { return p / 64; }
    static constexpr uint64_t bit(int32_t p) { return uint64_t{1} << (p % 64); }

    // Finds the first member numbered i or higher, or kParameterCount if there is none. With
    // members 25 and 26, nextFrom(0) gives 25, nextFrom(26) gives 26 and nextFrom(27) gives 72.
    constexpr int32_t nextFrom(int32_t i) const {
        while (i < kParameterCount && !contains(static_cast<Parameter>(i))) {
            ++i;
        }
        return i;
    }

    // Room for 128 parameters; a larger vocabulary needs more words here and in empty(), the set
    // operators and the comparison.
    uint64_t mBits[2] = {0, 0};
};

}  // namespace nuvora
