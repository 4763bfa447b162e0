#pragma once

#include <stdint.h>

#include <vector>

namespace nms {
namespace client {

// One command buffer of the service's byte protocol (setNpeParam), built in one place for every
// client: a code word (the code in its fourth byte) followed by native-order 32-bit words. The
// service runs a command on its event loop and then sends the buffer, with the words it writes
// back, to every registered client; echo() is that buffer, so a caller can tell when its own
// command was carried out.
class Command {
  public:
    // Switches the effect on or off (the service saves its state at once).
    static Command setEnabled(bool on);
    // Selects a profile (saved at once when the service accepted it).
    static Command selectProfile(int32_t profile);
    // Returns a profile to the tuning file's values.
    static Command resetProfile(int32_t profile);
    // Sets the values of a public parameter (100 ... 112) of a profile.
    static Command setParameter(int32_t profile, int32_t parameter,
                                const std::vector<int32_t>& values);
    // Sets the values of a public parameter of a profile for one output port.
    static Command setPortParameter(int32_t profile, int32_t port, int32_t parameter,
                                    const std::vector<int32_t>& values);

    uint32_t code() const { return mCode; }
    const std::vector<uint8_t>& bytes() const { return mBytes; }
    const std::vector<uint8_t>& echo() const { return mEcho; }

  private:
    Command(uint32_t code, const std::vector<int32_t>& words, const std::vector<int32_t>& echo);

    uint32_t mCode;
    std::vector<uint8_t> mBytes;
    std::vector<uint8_t> mEcho;
};

}  // namespace client
}  // namespace nms
