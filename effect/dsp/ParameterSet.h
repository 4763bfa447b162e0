#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nmsfx {

// The effect parameters of one output device: code text in upper case ("GEBS") -> values.
using DeviceParameters = std::map<std::string, std::vector<int32_t>>;

// Effect parameters as the service's parameter store holds them: output device -> effect
// parameter code -> signed 32-bit values. It is what `nmstune render` prints and what a client
// of the service fetches, so each way of obtaining parameters converts into it without loss.
class ParameterSet {
  public:
    // Stores the values of one parameter of a device; the code is taken in upper case.
    void set(uint32_t device, const std::string& code, std::vector<int32_t> values);

    // Whether the device has any entry.
    bool has(uint32_t device) const;

    // What the effect for `device` applies: the device's own entries merged over those of the
    // default device (the profile-level parameters), the device's own entry winning where both
    // have one. Empty when neither has entries.
    DeviceParameters forDevice(uint32_t device) const;

    // Every device, ascending, with its own entries.
    const std::map<uint32_t, DeviceParameters>& devices() const { return mDevices; }

    bool operator==(const ParameterSet& other) const { return mDevices == other.mDevices; }

    // "0x2", as the tools print a device.
    static std::string deviceText(uint32_t device);
    // Reads "0x2", "2" or "0X40000000"; false for anything else (a sign, garbage, overflow).
    static bool parseDevice(const std::string& text, uint32_t& device);

  private:
    std::map<uint32_t, DeviceParameters> mDevices;
};

}  // namespace nmsfx
