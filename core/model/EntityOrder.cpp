/*
 * Compares two entities of one kind by turning each into a tuple and letting the tuple's operator<
 * decide. The first differing field from left to right settles less(), so the field order in
 * orderOf() is the sort order. sameKey() tests just the identity fields, which must stay the
 * leading ones in orderOf(), or entities sharing an identity would not end up next to each other
 * after a sort. Row ids and dirty flags take no part.
 */
#include "core/model/EntityOrder.h"

#include <string>
#include <tuple>

namespace nuvora {

namespace {

using Values = const ParameterValues::ValueMap&;

// The entity's identity, then its content. Values compare as maps: parameter by parameter in
// ascending order, each list element by element.
std::tuple<PresetType, Values> orderOf(const IeqPreset& p) {
    // The value map is held by reference, so the tuple must not outlive p; less() uses it within
    // one expression.
    return {p.getType(), p.values};
}

std::tuple<int, Values> orderOf(const GeqPreset& p) {
    return {p.getProfileId(), p.values};
}

std::tuple<int, std::string, PresetType, int, Values> orderOf(const Profile& p) {
    return {p.getProfileId(), p.getName(), p.getSelectedIeqPreset(), p.getSelectedGeqPreset(),
            p.values};
}

std::tuple<int, Endpoint, Values> orderOf(const ProfileEndpoint& p) {
    return {p.getProfileId(), p.getEndpoint(), p.values};
}

// The name alone is the identity. Between two tunings of one name the endpoint number decides
// next, SPEAKER 0 before HEADPHONE 1, and for the flags false sorts before true.
std::tuple<std::string, Endpoint, bool, bool, Values> orderOf(const Tuning& t) {
    return {t.getName(), t.getEndpoint(), t.isMono(), t.isReadonly(), t.values};
}

std::tuple<std::string, std::string, std::string> orderOf(const DeviceTuning& d) {
    return {d.getDevice(), d.getPort(), d.getTuning()};
}

}  // namespace

bool EntityOrder::less(const IeqPreset& a, const IeqPreset& b) {
    return orderOf(a) < orderOf(b);
}

bool EntityOrder::less(const GeqPreset& a, const GeqPreset& b) {
    return orderOf(a) < orderOf(b);
}

bool EntityOrder::less(const Profile& a, const Profile& b) {
    return orderOf(a) < orderOf(b);
}

bool EntityOrder::less(const ProfileEndpoint& a, const ProfileEndpoint& b) {
    return orderOf(a) < orderOf(b);
}

bool EntityOrder::less(const Tuning& a, const Tuning& b) {
    return orderOf(a) < orderOf(b);
}

bool EntityOrder::less(const DeviceTuning& a, const DeviceTuning& b) {
    return orderOf(a) < orderOf(b);
}

bool EntityOrder::sameKey(const IeqPreset& a, const IeqPreset& b) {
    return a.getType() == b.getType();
}

bool EntityOrder::sameKey(const GeqPreset& a, const GeqPreset& b) {
    return a.getProfileId() == b.getProfileId();
}

bool EntityOrder::sameKey(const Profile& a, const Profile& b) {
    return a.getProfileId() == b.getProfileId();
}

bool EntityOrder::sameKey(const ProfileEndpoint& a, const ProfileEndpoint& b) {
    return a.getProfileId() == b.getProfileId() && a.getEndpoint() == b.getEndpoint();
}

bool EntityOrder::sameKey(const Tuning& a, const Tuning& b) {
    return a.getName() == b.getName();
}

// The same device on two ports counts as two bindings.
bool EntityOrder::sameKey(const DeviceTuning& a, const DeviceTuning& b) {
    return a.getDevice() == b.getDevice() && a.getPort() == b.getPort();
}

}  // namespace nuvora
