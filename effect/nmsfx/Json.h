#pragma once

#include <string>
#include <vector>

namespace nmsfx {

// The pieces of the JSON nmsfx prints, spaced as the project's tools print theirs:
// {"key": value, ...}.
class Json {
  public:
    static std::string string(const std::string& text);
    static std::string number(double value);
    static std::string boolean(bool value);
    static std::string strings(const std::vector<std::string>& items);
    // "key": value; value is JSON already.
    static std::string member(const std::string& key, const std::string& value);
    // {members...} and [items...], each already JSON.
    static std::string object(const std::vector<std::string>& members);
    static std::string array(const std::vector<std::string>& items);
};

}  // namespace nmsfx
