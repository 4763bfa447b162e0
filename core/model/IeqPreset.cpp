/*
 * Builds and prints a preset whose type doubles as one of its values.
 */
#include "core/model/IeqPreset.h"

namespace nuvora {

IeqPreset::IeqPreset(PresetType type) : IeqPreset(-1, type) {}

// set() skips the valid-parameter check and so makes no virtual call during construction; WARM,
// for example, is stored as the list {2}.
IeqPreset::IeqPreset(int64_t id, PresetType type) : type(type) {
    this->id = id;
    set(IEQ_ID, {static_cast<int32_t>(type)});
}

std::string IeqPreset::toString() const {
    return "id=" + std::to_string(id) + "\ntype=" + kPresetTypeNames[type] + "\n" +
           valuesToString();
}

}  // namespace nuvora
