#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace nmsctl {

// The pieces of the JSON documents nmsctl prints, spaced as `{"key": value, ...}`.
std::string jsonString(const std::string& text);
std::string jsonInts(const std::vector<int32_t>& values);
std::string jsonBool(bool value);
// One "key": value member; value is JSON already.
std::string jsonMember(const std::string& key, const std::string& value);
// {members...} and [items...], each already JSON, joined by ", ".
std::string jsonObject(const std::vector<std::string>& members);
std::string jsonArray(const std::vector<std::string>& items);

}  // namespace nmsctl
