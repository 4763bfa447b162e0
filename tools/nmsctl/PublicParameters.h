#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace nmsctl {

// One public parameter number of the service's command and query protocol.
struct PublicParameter {
    int32_t number;
    // Empty for a number the service does not support.
    const char* name;
    // How many values it carries.
    int32_t length;
    // Whether the per-port commands and queries (codes 2) reach it.
    bool perPort;
    // The range the service limits each value to; unlimited ones are stored as sent.
    int32_t min;
    int32_t max;
    bool limited;
    // What a value means, for the help text.
    const char* unit;
};

// values limited to the parameter's range, as the service stores them.
std::vector<int32_t> limitedValues(const PublicParameter& p, std::vector<int32_t> values);

// The public numbers 100 to 112, ascending.
const std::vector<PublicParameter>& publicParameters();
// The parameter given by its number or its name; null for any other text.
const PublicParameter* findPublicParameter(const std::string& text);

// The parameter of a public number; null outside 100 ... 112.
const PublicParameter* publicParameter(int32_t number);

// A port given by its number 0 ... 6 or its name; -1 for any other text.
int32_t parsePort(const std::string& text);
// The port's name, or its number as text outside 0 ... 6.
std::string portName(int32_t port);

}  // namespace nmsctl
