/*
 * Creates a tuning fresh or from a stored row, adjusts its endpoint from text, and prints it.
 */
#include "core/model/Tuning.h"

#include <utility>

namespace nuvora {

Tuning::Tuning(std::string name, Endpoint endpoint, bool mono)
    : name(std::move(name)), endpoint(endpoint), mono(mono), readonly(true) {
    id = -1;
    dirty = true;
}

Tuning::Tuning(int64_t id, std::string name, Endpoint endpoint, bool mono, bool readonly)
    : name(std::move(name)), endpoint(endpoint), mono(mono), readonly(readonly) {
    this->id = id;
    dirty = false;
}

void Tuning::setEndpoint(const std::string& endpointName) {
    auto it = kEndpNameToEndpoint.find(endpointName);
    // The map knows just "speaker", "headphone" and "other"; a port name such as "hdmi" is not
    // found, and the endpoint stays as it was.
    if (it != kEndpNameToEndpoint.end()) {
        endpoint = it->second;
    }
}

std::string Tuning::toString() const {
    std::string text;
    text += "id=" + std::to_string(id) + "\n";
    text += "name=" + name + "\n";
    // The std::string wrapper is needed because two C strings cannot be joined with +.
    text += std::string("endpoint=") + kEndpointNames[endpoint] + "\n";
    text += std::string("mono=") + (mono ? "true" : "false") + "\n";
    text += std::string("readonly=") + (readonly ? "true" : "false") + "\n";
    text += valuesToString();
    return text;
}

}  // namespace nuvora
