/*
 * Builds a device-and-port binding, either fresh or from a stored row, and renders it as text.
 */
#include "core/model/DeviceTuning.h"

#include <utility>

namespace nuvora {

// In the initialisers the name in parentheses is the parameter, which hides the member, so the
// by-value strings move in without another copy.
DeviceTuning::DeviceTuning(std::string device, std::string port, std::string tuning)
    : id(-1),
      device(std::move(device)),
      port(std::move(port)),
      tuning(std::move(tuning)),
      dirty(true) {}

DeviceTuning::DeviceTuning(int64_t id, std::string device, std::string port, std::string tuning)
    : id(id),
      device(std::move(device)),
      port(std::move(port)),
      tuning(std::move(tuning)),
      dirty(false) {}

std::string DeviceTuning::toString() const {
    return "id=" + std::to_string(id) + "\ndevice=" + device + "\nport=" + port +
           "\ntuning=" + tuning;
}

}  // namespace nuvora
