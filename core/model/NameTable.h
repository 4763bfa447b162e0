#pragma once

#include <cstddef>
#include <type_traits>

namespace nuvora {

// Fixed table of C-string names indexed by an enumeration value. Indexing is checked: a value
// outside the table yields the empty name instead of reading past the array, so a bad value
// coming from outside can at worst produce an unknown name.
template <std::size_t N>
class NameTable {
  public:
    template <typename... Names>
    constexpr explicit NameTable(Names... names) : mNames{names...} {
        static_assert(sizeof...(Names) == N, "a name table needs exactly one name per value");
    }

    template <typename Index,
              typename = std::enable_if_t<std::is_integral_v<Index> || std::is_enum_v<Index>>>
    constexpr const char* operator[](Index index) const {
        const long long i = static_cast<long long>(index);
        return (i >= 0 && i < static_cast<long long>(N)) ? mNames[i] : "";
    }

    static constexpr std::size_t size() { return N; }
    constexpr const char* const* begin() const { return mNames; }
    constexpr const char* const* end() const { return mNames + N; }

  private:
    const char* mNames[N];
};

}  // namespace nuvora
