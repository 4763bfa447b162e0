#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "core/model/DeviceTuning.h"
#include "core/model/GeqPreset.h"
#include "core/model/IeqPreset.h"
#include "core/model/Profile.h"
#include "core/model/ProfileEndpoint.h"
#include "core/model/Tuning.h"

namespace nuvora {

// Total orders of the tuning entities: first by the identity under which they are stored and
// looked up (preset type, profile id, profile id and endpoint, tuning name, device), then by the
// rest of their content. Collections of a parsed tuning file are kept in this order, so the rows
// of the settings database follow the file's content and never the addresses the allocator gave
// the objects.
//
// Where two entities share an identity, readers of the database take the row written last, so
// the one that sorts last is the one in force. Entities equal in the whole order are equal in
// everything that is stored.
class EntityOrder {
  public:
    static bool less(const IeqPreset& a, const IeqPreset& b);
    static bool less(const GeqPreset& a, const GeqPreset& b);
    static bool less(const Profile& a, const Profile& b);
    static bool less(const ProfileEndpoint& a, const ProfileEndpoint& b);
    static bool less(const Tuning& a, const Tuning& b);
    static bool less(const DeviceTuning& a, const DeviceTuning& b);

    // Whether a and b share the identity the order starts with.
    static bool sameKey(const IeqPreset& a, const IeqPreset& b);
    static bool sameKey(const GeqPreset& a, const GeqPreset& b);
    static bool sameKey(const Profile& a, const Profile& b);
    static bool sameKey(const ProfileEndpoint& a, const ProfileEndpoint& b);
    static bool sameKey(const Tuning& a, const Tuning& b);
    static bool sameKey(const DeviceTuning& a, const DeviceTuning& b);

    // Sorts pointers to entities in the order above; entities equal in it keep their order.
    template <typename Entity>
    static void sort(std::vector<Entity*>& entities) {
        std::stable_sort(entities.begin(), entities.end(),
                         [](const Entity* a, const Entity* b) { return less(*a, *b); });
    }
    template <typename Entity>
    static void sort(std::vector<std::unique_ptr<Entity>>& entities) {
        std::stable_sort(entities.begin(), entities.end(),
                         [](const std::unique_ptr<Entity>& a, const std::unique_ptr<Entity>& b) {
                             return less(*a, *b);
                         });
    }

  private:
    EntityOrder() = delete;
};

}  // namespace nuvora
