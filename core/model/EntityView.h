#pragma once

#include <memory>
#include <vector>

namespace nuvora {

// The entities of an owning collection as plain pointers, in its order: what collections that
// do not own their entities (a DeviceData, a provider's answers) hold.
template <typename Entity>
std::vector<Entity*> viewOf(const std::vector<std::unique_ptr<Entity>>& owned) {
    std::vector<Entity*> view;
    view.reserve(owned.size());
    for (const std::unique_ptr<Entity>& e : owned) {
        view.push_back(e.get());
    }
    return view;
}

}  // namespace nuvora
