#pragma once

#include <string>

namespace nmstune {

// What each effect parameter code is, for people reading what the effect receives: its name
// (after the tuning parameter that feeds it, or what its values are made of) and the unit of
// its values.
class EffectParameterTable {
  public:
    struct Entry {
        const char* code;
        const char* name;
        const char* unit;  // "" when the values have no unit (modes, counts, matrices)
    };

    // The entry of a code ("GEBS"); null for a code the table does not know.
    static const Entry* find(const std::string& code);
};

}  // namespace nmstune
