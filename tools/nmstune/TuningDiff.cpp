/*
 * Compares two tuning files at two levels: the entities each file declares, and the parameter
 * lists per device in the store content that StoreRenderer gives for it. Each level is first
 * turned into ordered maps, then a compare() overload walks the union of both sides' keys and
 * keeps what differs, and one of two formatters writes both results as text or JSON. The change
 * records hold pointers into the compared maps instead of copies, so those maps must stay alive
 * and unmodified until the output is built. A failure in either file ends the run before anything
 * is compared.
 */
#include "tools/nmstune/TuningDiff.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/Vocabulary.h"
#include "tools/common/Lowered.h"
#include "tools/nmstune/StoreRenderer.h"
#include "tools/nmstune/TuningFileContents.h"

namespace nmstune {

namespace {

using Values = TuningFileContents::Values;
using List = std::vector<int32_t>;

// One field of an entity: a parameter's value list or a text (name, endpoint, flag).
struct Field {
    // Selects which of the two members below counts; the other stays empty.
    bool isList = true;
    List list;
    std::string text;
    // Comparing isList too keeps an empty list distinct from an empty text.
    bool operator==(const Field& o) const {
        return isList == o.isList && list == o.list && text == o.text;
    }
    bool operator!=(const Field& o) const { return !(*this == o); }
};

// An entity by its identity; kinds come in the order of the file's sections.
struct Key {
    // Index into kKinds, and the first sort criterion.
    int kind;
    // An endpoint carries a number as well, built from its profile's id and its own value, so
    // endpoints sort by profile.
    long number;  // the id of presets and profiles, 0 for named entities
    std::string id;
    // The number is compared before the text so that ids sort numerically: profile 9 comes before
    // profile 10, although "10" sorts before "9" as a string.
    bool operator<(const Key& o) const {
        return std::tie(kind, number, id) < std::tie(o.kind, o.number, o.id);
    }
};

// Indexed by Key::kind, so the order must match the literals 0 to 5 in entitiesOf() and the 2
// tested in entityTitle().
constexpr const char* kKinds[] = {"ieq preset", "geq preset", "profile",
                                  "endpoint",   "tuning",     "device"};

struct Entity {
    // Used for display only: compare() looks at the fields, so a differing label alone is no
    // change.
    std::string label;  // a readable name beside the id (a profile's name)
    std::map<std::string, Field> fields;
};

using Entities = std::map<Key, Entity>;

// Adds one list field per parameter, named by parameterName(). IEQ_ID is left out, so a difference
// in it never shows up as a parameter line.
void addValues(Entity& e, const Values& values) {
    for (const auto& [p, list] : values) {
        if (p != nuvora::IEQ_ID) {
            e.fields[parameterName(p)] = Field{true, list, ""};
        }
    }
}

Field text(const std::string& t) {
    return Field{false, {}, t};
}

// Flattens the parsed file into one map. Entities are created through operator[], so two with the
// same key would merge: fields of the later one replace those of the same name, and the others
// remain.
Entities entitiesOf(const TuningFileContents& c) {
    Entities out;
    for (const auto& p : c.ieqPresets) {
        addValues(out[{0, p.type, nuvora::kPresetTypeNames[p.type]}], p.values);
    }
    for (const auto& p : c.geqPresets) {
        addValues(out[{1, p.profileId, std::to_string(p.profileId)}], p.values);
    }
    for (const auto& p : c.profiles) {
        Entity& e = out[{2, p.id, std::to_string(p.id)}];
        e.label = p.name;
        // The name is a field as well as the label, so that renaming a profile is reported as a
        // change.
        e.fields["name"] = text(p.name);
        e.fields["ieq preset"] = text(nuvora::kPresetTypeNames[p.ieqPreset]);
        e.fields["geq preset"] = text(std::to_string(p.geqPreset));
        addValues(e, p.values);
        for (const auto& [endpoint, values] : p.endpoints) {
            // With three slots per profile, profile 2 and endpoint value 1 give 2 * 3 + 1 = 7,
            // after profile 1's slots 3 to 5 and before profile 3's, which start at 9.
            Entity& ep = out[{3, p.id * 3L + static_cast<long>(endpoint),
                              std::to_string(p.id) + " " + nuvora::kEndpointNames[endpoint]}];
            ep.label = p.name;
            addValues(ep, values);
        }
    }
    for (const auto& t : c.tunings) {
        Entity& e = out[{4, 0, t.name}];
        e.fields["endpoint"] = text(nuvora::kEndpointNames[t.endpoint]);
        e.fields["mono"] = text(t.mono ? "true" : "false");
        addValues(e, t.values);
    }
    for (const auto& b : c.bindings) {
        // Device and port together form the identity. Binding the same pair to another tuning is a
        // change of one field, while moving a device to another port appears as one entity removed
        // and one added.
        out[{5, 0, b.device + " on " + b.port}].fields["tuning"] = text(b.tuning);
    }
    return out;
}

struct FieldChange {
    std::string name;
    // Points into the Entities map passed to compare(), as does `after`.
    const Field* before;  // null when absent
    const Field* after;
};

struct EntityChange {
    Key key;
    std::string label;
    const char* change;  // "added", "removed", "changed"
    std::vector<FieldChange> fields;
};

// Collects the keys of both sides in a set, so each entity is visited once and the changes come
// out in Key order.
std::vector<EntityChange> compare(const Entities& before, const Entities& after) {
    std::set<Key> keys;
    for (const auto& e : before) {
        keys.insert(e.first);
    }
    for (const auto& e : after) {
        keys.insert(e.first);
    }
    std::vector<EntityChange> changes;
    for (const Key& key : keys) {
        auto b = before.find(key);
        auto a = after.find(key);
        const Entity* old = b == before.end() ? nullptr : &b->second;
        const Entity* now = a == after.end() ? nullptr : &a->second;
        // The key came from at least one of the maps, so `old` and `now` are never both null. The
        // label is taken from the new side when it exists. "changed" is provisional here: the
        // entry is dropped below if no field differs.
        EntityChange change{key,
                            (now ? now : old)->label,
                            old == nullptr   ? "added"
                            : now == nullptr ? "removed"
                                             : "changed",
                            {}};
        std::set<std::string> names;
        for (const Entity* e : {old, now}) {
            if (e != nullptr) {
                for (const auto& f : e->fields) {
                    names.insert(f.first);
                }
            }
        }
        for (const std::string& name : names) {
            const Field* x = nullptr;
            const Field* y = nullptr;
            if (old != nullptr && old->fields.count(name)) {
                x = &old->fields.at(name);
            }
            if (now != nullptr && now->fields.count(name)) {
                y = &now->fields.at(name);
            }
            // The null tests must come first, as they guard the dereferences. A field present on
            // one side only counts as a difference, even if its list is empty.
            if (x == nullptr || y == nullptr || *x != *y) {
                change.fields.push_back({name, x, y});
            }
        }
        // An added or removed entity is kept even when it has no fields, such as a preset without
        // values; its presence is the difference.
        if (old == nullptr || now == nullptr || !change.fields.empty()) {
            changes.push_back(std::move(change));
        }
    }
    return changes;
}

struct ParamChange {
    std::string code;
    // Null when the code is absent on that side; otherwise it points into the StoreContent given
    // to compare().
    const List* before;
    const List* after;
};
struct DeviceChange {
    uint32_t device;
    std::vector<ParamChange> params;
};

// Same scheme for the stored parameters. A device missing on one side is treated as having no
// parameters, so all its codes appear as added or removed.
std::vector<DeviceChange> compare(const StoreContent& before, const StoreContent& after) {
    static const std::map<std::string, List> kNone;
    std::set<uint32_t> devices;
    for (const auto& d : before) {
        devices.insert(d.first);
    }
    for (const auto& d : after) {
        devices.insert(d.first);
    }
    std::vector<DeviceChange> changes;
    for (uint32_t device : devices) {
        // The pointers taken below outlive this loop, so `old` and `now` must refer to the maps
        // inside the arguments, not to copies.
        const auto& old = before.count(device) ? before.at(device) : kNone;
        const auto& now = after.count(device) ? after.at(device) : kNone;
        std::set<std::string> codes;
        for (const auto& p : old) {
            codes.insert(p.first);
        }
        for (const auto& p : now) {
            codes.insert(p.first);
        }
        DeviceChange change{device, {}};
        for (const std::string& code : codes) {
            const List* x = old.count(code) ? &old.at(code) : nullptr;
            const List* y = now.count(code) ? &now.at(code) : nullptr;
            if (x == nullptr || y == nullptr || *x != *y) {
                change.params.push_back({code, x, y});
            }
        }
        // Unlike an entity, a device that exists on one side only and has no parameters is not
        // reported.
        if (!change.params.empty()) {
            changes.push_back(std::move(change));
        }
    }
    return changes;
}

// An empty list gets its own word, to tell it from "(none)", which stands for an absent value.
std::string listText(const List& list) {
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) {
        out += (i ? " " : "") + std::to_string(list[i]);
    }
    return out.empty() ? "(empty)" : out;
}

std::string fieldText(const Field* f) {
    if (f == nullptr) {
        return "(none)";
    }
    // The quotes keep a text such as '5' apart from a list holding the single number 5.
    return f->isList ? listText(f->list) : "'" + f->text + "'";
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// An absent list becomes null and an empty one [], the same distinction the text output makes.
std::string jsonList(const List* list) {
    if (list == nullptr) {
        return "null";
    }
    std::string out = "[";
    for (size_t i = 0; i < list->size(); ++i) {
        out += (i ? ", " : "") + std::to_string((*list)[i]);
    }
    return out + "]";
}

std::string jsonField(const Field* f) {
    if (f == nullptr) {
        return "null";
    }
    return f->isList ? jsonList(&f->list) : jsonString(f->text);
}

std::string entityTitle(const EntityChange& e) {
    std::string title = std::string(kKinds[e.key.kind]) + " " + e.key.id;
    // Other kinds show the label in parentheses, while a profile shows it in quotes, like the text
    // field it comes from.
    if (!e.label.empty() && e.key.kind != 2 /* a profile's name is one of its fields */) {
        title += " (" + e.label + ")";
    } else if (!e.label.empty()) {
        title += " '" + e.label + "'";
    }
    return title;
}

// Sections without changes are left out altogether, so two equal files give an empty string.
std::string asText(const std::vector<EntityChange>& entities,
                   const std::vector<DeviceChange>& devices) {
    std::string out;
    if (!entities.empty()) {
        out += "entities:\n";
        for (const EntityChange& e : entities) {
            out += "  " + entityTitle(e) + ": " + e.change + "\n";
            for (const FieldChange& f : e.fields) {
                out += "    " + f.name + ": " + fieldText(f.before) + " -> " + fieldText(f.after) +
                       "\n";
            }
        }
    }
    if (!devices.empty()) {
        out += "devices:\n";
        for (const DeviceChange& d : devices) {
            out += "  " + StoreRenderer::hexDevice(d.device) + "\n";
            for (const ParamChange& p : d.params) {
                out += "    " + p.code + ": " + (p.before ? listText(*p.before) : "(none)") +
                       " -> " + (p.after ? listText(*p.after) : "(none)") + "\n";
            }
        }
    }
    return out;
}

// Both arrays are written even when empty, so equal files still give a complete object. Parameter
// codes are lowered here, whereas the text output prints them as they are.
std::string asJson(const std::vector<EntityChange>& entities,
                   const std::vector<DeviceChange>& devices) {
    std::string out = "{\"devices\": [";
    for (size_t i = 0; i < devices.size(); ++i) {
        out += std::string(i ? ", " : "") + "{\"device\": \"" +
               StoreRenderer::hexDevice(devices[i].device) + "\", \"params\": {";
        for (size_t j = 0; j < devices[i].params.size(); ++j) {
            const ParamChange& p = devices[i].params[j];
            out += std::string(j ? ", " : "") + jsonString(nms::lowered(p.code)) +
                   ": {\"old\": " + jsonList(p.before) + ", \"new\": " + jsonList(p.after) + "}";
        }
        out += "}}";
    }
    out += "], \"entities\": [";
    for (size_t i = 0; i < entities.size(); ++i) {
        const EntityChange& e = entities[i];
        out += std::string(i ? ", " : "") + "{\"kind\": " + jsonString(kKinds[e.key.kind]) +
               ", \"id\": " + jsonString(e.key.id);
        if (!e.label.empty()) {
            out += ", \"name\": " + jsonString(e.label);
        }
        out += std::string(", \"change\": \"") + e.change + "\", \"values\": {";
        for (size_t j = 0; j < e.fields.size(); ++j) {
            const FieldChange& f = e.fields[j];
            out += std::string(j ? ", " : "") + jsonString(f.name) +
                   ": {\"old\": " + jsonField(f.before) + ", \"new\": " + jsonField(f.after) + "}";
        }
        out += "}}";
    }
    return out + "]}\n";
}

}  // namespace

// On TROUBLE, `out` is empty and `error` names the file concerned. The old file is checked first,
// so if both fail only its error is reported.
TuningDiff::Result TuningDiff::diff(const std::string& oldFile, const std::string& newFile,
                                    bool json, std::string& out, std::string& error) {
    out.clear();
    std::vector<StartUpResult> started;
    std::vector<std::string> errors;
    const std::vector<std::string> files = {oldFile, newFile};
    // The indexing below relies on one entry per file in `started` and `errors`, in the order of
    // `files`.
    StoreRenderer().startUpInChildren(files, started, errors);
    TuningFileContents contents[2];
    for (int i = 0; i < 2; ++i) {
        // A file is read for its entities only if its start-up gave no error. Reading can set the
        // same error slot, hence the second test.
        if (errors[i].empty()) {
            contents[i].read(files[i], errors[i]);
        }
        if (!errors[i].empty()) {
            error = files[i] + ": " + errors[i];
            return TROUBLE;
        }
    }
    // The changes point into both entity maps, which must outlive them.
    const Entities before = entitiesOf(contents[0]);
    const Entities after = entitiesOf(contents[1]);
    const std::vector<EntityChange> entities = compare(before, after);
    // These changes point into `started`, which must therefore stay untouched until the output is
    // written.
    const std::vector<DeviceChange> devices = compare(started[0].content, started[1].content);
    // Either level is enough for DIFFERENT: an edit to an entity counts even when no device's
    // stored values change.
    const bool same = entities.empty() && devices.empty();
    if (json) {
        out = asJson(entities, devices);
    } else {
        out = asText(entities, devices);
    }
    return same ? SAME : DIFFERENT;
}

}  // namespace nmstune
