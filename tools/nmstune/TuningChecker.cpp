/*
 * Checks a tuning file and lists what the service would ignore, replace or fail to store, with the
 * line of each finding. Once the file has parsed as a whole, the document is walked for unknown
 * elements, and the presets, profiles and tunings in it are copied into files of their own.
 * Parsing those copies one at a time ties the resulting entities to the line of their element. The
 * entities are then compared with each other for repeats, missing partners and bad device
 * bindings. The steps depend on this order, since the later ones read lists that the earlier ones
 * fill.
 */
#include "tools/nmstune/TuningChecker.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/context/SvContext.h"
#include "core/model/DeviceData.h"
#include "core/model/EntityOrder.h"
#include "core/model/ParameterSet.h"
#include "core/model/Vocabulary.h"
#include "core/parser/TuningFileElements.h"
#include "core/parser/TuningFileParser.h"
#include "core/parser/XmlNodes.h"
#include "tools/common/TempDirectory.h"

namespace nmstune {

using nuvora::Endpoint;
using nuvora::Parameter;
using nuvora::ParameterSet;
using nuvora::ParameterValues;

namespace {

using ::nuvora::xml::attribute;
using ::nuvora::xml::childAt;
using ::nuvora::xml::elementAt;
using ::nuvora::xml::isElement;
using ::nuvora::xml::nameIs;

using ::nuvora::tuning_file::findByName;
using ::nuvora::tuning_file::kEndpointElements;
using ::nuvora::tuning_file::kOutputModeElements;
using ::nuvora::tuning_file::kProfileElements;
using ::nuvora::tuning_file::kTuningElements;

// Parameters with a column in each table; IEQ_ID has none.
constexpr ParameterSet kIeqColumns{nuvora::IEQ_FREQUENCY, nuvora::IEQ_TARGET};
constexpr ParameterSet kGeqColumns{nuvora::GEQ_FREQUENCY, nuvora::GEQ_GAIN};

const char* textOf(const xmlChar* name) {
    return reinterpret_cast<const char*>(name);
}

// A null node gives an empty name, so callers can build messages without a check.
std::string nameOf(xmlNodePtr node) {
    return node != nullptr && node->name != nullptr ? reinterpret_cast<const char*>(node->name)
                                                    : "";
}

// libxml2 keeps attributes in document order, so properties points to the one written first.
// Without attributes the result is empty, which matches no expected name.
std::string firstAttributeName(xmlNodePtr node) {
    return node->properties != nullptr && node->properties->name != nullptr
                   ? reinterpret_cast<const char*>(node->properties->name)
                   : "";
}

// Meant for nodes of the document that check() reads; a node of an isolated copy would not give
// the line in the user's file.
long lineOf(xmlNodePtr node) {
    return xmlGetLineNo(node);
}

std::string inQuotes(const std::string& s) {
    return "'" + s + "'";
}

// The name a parameter has in the tuning file where one element carries it, else its column.
std::string fileNameOf(Parameter p) {
    // A null result means that no single element carries the parameter, and the column name stands
    // in.
    const char* element = nuvora::tuning_file::elementNameOf(p);
    return element != nullptr ? element : nuvora::kParameterNames[p];
}

std::string join(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) {
        s += (s.empty() ? "" : ", ") + p;
    }
    return s;
}

// What an entity's row needs and lacks: missing parameters make the insert fail, so the row is
// not written; empty lists are written as empty cells, which do not read back as empty lists.
// Returns whether the row is written.
bool checkValues(const ParameterValues& entity, const ParameterSet& columns,
                 const std::string& what, long line, std::vector<Finding>& findings) {
    // Both kinds are gathered first, so an entity gets at most one finding for missing parameters
    // and one for empty lists. With one parameter absent and another empty, both findings appear
    // and the result is false; an empty list alone still returns true.
    std::vector<std::string> missing, empty;
    for (Parameter p : columns) {
        auto it = entity.values.find(p);
        if (it == entity.values.end()) {
            missing.push_back(fileNameOf(p));
        } else if (it->second.empty()) {
            empty.push_back(fileNameOf(p));
        }
    }
    if (!missing.empty()) {
        findings.push_back(
                {line, what + " lacks " + join(missing) + "; its database row is not written"});
    }
    if (!empty.empty()) {
        findings.push_back({line, what + " has no values for " + join(empty) +
                                          "; an empty list does not read back from the database"});
    }
    return missing.empty();
}

// An entity of the file and the line of its element.
template <typename Entity>
struct Placed {
    // Held by value, so it stays usable after the parser that made the entity is gone.
    Entity entity;
    long line;
};

// Of entities that share one identity, the one the service uses: readers of the database take
// the row written last, and rows are written in EntityOrder, so the last in that order (of
// entities equal in it, the later in the file, which is stored the same).
template <typename Entity>
const Placed<Entity>& inForce(const std::vector<const Placed<Entity>*>& group) {
    // The group must not be empty. Negating less lets equal entities through, so a tie goes to the
    // later one; comparing the first member with itself changes nothing.
    const Placed<Entity>* used = group.front();
    for (const Placed<Entity>* p : group) {
        if (!nuvora::EntityOrder::less(p->entity, used->entity)) {
            used = p;
        }
    }
    return *used;
}

// Reports every entity that repeats the identity of an earlier one, at its line, naming the
// line of the one in force. `what` names the identity ("geq preset 1").
template <typename Entity, typename Name>
void reportRepeats(const std::vector<Placed<Entity>>& entities, const Name& what,
                   std::vector<Finding>& findings) {
    // Marks entities already placed in a group, so that a group is reported once, starting from
    // its first member.
    std::vector<bool> done(entities.size(), false);
    for (size_t i = 0; i < entities.size(); ++i) {
        if (done[i]) {
            continue;
        }
        // Pointers into entities, which must not change while they are in use.
        std::vector<const Placed<Entity>*> group;
        for (size_t j = i; j < entities.size(); ++j) {
            if (!done[j] && nuvora::EntityOrder::sameKey(entities[i].entity, entities[j].entity)) {
                group.push_back(&entities[j]);
                done[j] = true;
            }
        }
        if (group.size() < 2) {
            continue;
        }
        const Placed<Entity>& used = inForce(group);
        for (size_t k = 1; k < group.size(); ++k) {
            findings.push_back({group[k]->line,
                                what(group[k]->entity) + " repeats the one at line " +
                                        std::to_string(group.front()->line) + "; the one at line " +
                                        std::to_string(used.line) + " is used"});
        }
    }
}

// One top-level element that the service's parser turns into entities.
struct TopElement {
    // Decides in checkEntities which check the parsed copy goes to.
    enum Kind { PRESET, PROFILE, TUNING };
    Kind kind;
    long line;
    // Path of the copy that isolate() wrote; empty when it could not be saved.
    std::string isolatedFile;
    // Filled for presets only, as tuningName is for tunings only.
    std::string presetType;
    std::string tuningName;
    // Endpoint elements of a profile body and device elements of a tuning, in document order.
    std::vector<std::pair<Endpoint, long>> endpoints;
    // The attributes as the file has them, which checkTuning compares with the parser's bindings
    // to find the line of each.
    struct Device {
        std::string device;
        std::string port;
        long line;
    };
    std::vector<Device> devices;
};

// A device binding as the parser made it, with the line of its element.
struct Binding {
    std::string device;
    std::string port;
    // Only a name; checkBindings looks it up once all elements have been parsed, so a binding may
    // refer to a tuning further down.
    std::string tuning;
    long line;
};

// Holds the state of one run: walk, checkEntities and checkAcrossElements are to be called once
// each, in that order. Findings are appended to the caller's list by reference, and the work
// directory must exist until checkEntities is done.
class Checker {
  public:
    Checker(std::vector<Finding>& findings, const std::string& workDir)
        : findings(findings), workDir(workDir) {}

    // Walks the document: elements the parser passes over, and one isolated copy of every
    // preset, profile and tuning element to parse on its own.
    void walk(xmlDocPtr doc) {
        xmlNodePtr root = xmlDocGetRootElement(doc);
        // Kept for findings about something the whole file lacks, where no element could give a
        // line.
        rootLine = lineOf(root);
        for (xmlNodePtr node = root->children; node != nullptr; node = node->next) {
            // Whitespace and comments between the elements are child nodes too.
            if (!isElement(node)) {
                continue;
            }
            nuvora::tuning_file::TopLevelElement element;
            // Sets element when the name is known. A known element of none of the three kinds
            // below passes without a finding.
            if (!nuvora::tuning_file::topLevelElement(textOf(node->name), &element)) {
                add(node, "unknown element <" + nameOf(node) + "> is ignored");
            } else if (element == nuvora::tuning_file::PRESET) {
                walkPreset(doc, node);
            } else if (element == nuvora::tuning_file::PROFILE) {
                walkProfile(doc, node);
            } else if (element == nuvora::tuning_file::TUNING) {
                walkTuning(doc, node);
            }
        }
    }

    // Parses every isolated element with the service's parser and checks what it made.
    void checkEntities() {
        for (const TopElement& e : elements) {
            // A new parser for each element, so that the entities it holds can be put down to that
            // element's line.
            nuvora::TuningFileParser parser;
            // A failure here costs only this element; the loop goes on with the others.
            if (parser.setTuningFile(e.isolatedFile) != 0 || parser.getDeviceData() == nullptr) {
                findings.push_back({e.line, "the element cannot be parsed on its own"});
                continue;
            }
            nuvora::DeviceData& data = *parser.getDeviceData();
            switch (e.kind) {
                case TopElement::PRESET:
                    checkPreset(e, data);
                    break;
                case TopElement::PROFILE:
                    checkProfile(e, data);
                    break;
                case TopElement::TUNING:
                    checkTuning(e, data);
                    break;
            }
        }
    }

    // Works only on the lists that checkEntities filled, without parser or document. Tunings whose
    // row is not written are missing from storedTunings; checkTuning has already reported those
    // that repeat a name.
    void checkAcrossElements() {
        reportRepeats(
                ieqPresets,
                [](const nuvora::IeqPreset& p) {
                    return "ieq preset " + inQuotes(nuvora::kPresetTypeNames[p.getType()]);
                },
                findings);
        reportRepeats(
                storedTunings,
                [](const nuvora::Tuning& t) { return "tuning name " + inQuotes(t.getName()); },
                findings);
        checkProfileIds();
        checkGeqPresets();
        checkBindings();
    }

  private:
    void add(xmlNodePtr node, const std::string& message) {
        findings.push_back({lineOf(node), message});
    }

    // Builds a document from a copy of the root without its children and one deep copy of node, so
    // the parser meets the element under the root it expects. The last argument of xmlDocCopyNode
    // makes the difference: 2 copies attributes and namespaces, 1 copies the children as well. The
    // original document stays as it was.
    std::string isolate(xmlDocPtr doc, xmlNodePtr node) {
        xmlDocPtr single = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
        xmlNodePtr root = xmlDocCopyNode(xmlDocGetRootElement(doc), single, 2);
        xmlDocSetRootElement(single, root);
        xmlAddChild(root, xmlDocCopyNode(node, single, 1));
        // The count of kept elements numbers the file, so keep() must add its element after this
        // call; otherwise two copies would share a name.
        const std::string path = workDir + "/element-" + std::to_string(elements.size()) + ".xml";
        // xmlSaveFile returns the number of bytes written, or -1 on failure.
        const bool saved = xmlSaveFile(path.c_str(), single) >= 0;
        // Frees the copied nodes as well, since they belong to this document.
        xmlFreeDoc(single);
        return saved ? path : "";
    }

    void keep(xmlDocPtr doc, xmlNodePtr node, TopElement element) {
        // Taken from the original node, as the copy is numbered on its own.
        element.line = lineOf(node);
        element.isolatedFile = isolate(doc, node);
        elements.push_back(std::move(element));
    }

    // A parameter element gives its value through its first attribute, named "value".
    void checkValueAttribute(xmlNodePtr node) {
        // An element with id first and value second is reported, and so is one without attributes,
        // whose first name comes out empty.
        if (firstAttributeName(node) != "value") {
            add(node, "<" + nameOf(node) +
                              "> has no \"value\" as its first attribute; nothing is stored");
        }
    }

    void walkPreset(xmlDocPtr doc, xmlNodePtr node) {
        // Line and file are placeholders here; keep() fills them in.
        TopElement e{TopElement::PRESET, 0, "", attribute(node, "type"), "", {}, {}};
        // Other types end here and are not parsed on their own, so checkPreset can treat whatever
        // is not ieq as geq.
        if (e.presetType != "ieq" && e.presetType != "geq") {
            add(node, "preset of type " + inQuotes(e.presetType) + " is ignored");
            return;
        }
        keep(doc, node, std::move(e));
    }

    void walkProfile(xmlDocPtr doc, xmlNodePtr node) {
        TopElement e{TopElement::PROFILE, 0, "", "", "", {}, {}};
        xmlNodePtr body = elementAt(node, 2);
        for (xmlNodePtr child = childAt(body, 2); child != nullptr; child = child->next) {
            if (!isElement(child)) {
                continue;
            }
            if (nameIs(child, "endpoint_type")) {
                // The order of these pairs matters, because checkProfile hands out their lines
                // from the front.
                e.endpoints.push_back({endpointOf(child), lineOf(child)});
                walkEndpoint(child);
            } else if (findByName(kProfileElements, textOf(child->name)) != nullptr) {
                checkValueAttribute(child);
            } else {
                add(child, "unknown element <" + nameOf(child) + "> in a profile is ignored");
            }
        }
        // The profile is kept whatever was reported about its children, so its values are checked
        // as well.
        keep(doc, node, std::move(e));
    }

    static Endpoint endpointOf(xmlNodePtr endpointElement) {
        // An id counts only as the first attribute. With another one before it the name stays
        // empty, and the endpoint becomes OTHER even if its id says speaker.
        const std::string name =
                firstAttributeName(endpointElement) == "id" ? attribute(endpointElement, "id") : "";
        return name == "speaker"     ? Endpoint::SPEAKER
               : name == "headphone" ? Endpoint::HEADPHONE
                                     : Endpoint::OTHER;
    }

    void walkEndpoint(xmlNodePtr node) {
        for (xmlNodePtr child = childAt(node, 2); child != nullptr; child = child->next) {
            if (!isElement(child)) {
                continue;
            }
            if (findByName(kEndpointElements, textOf(child->name)) != nullptr) {
                checkValueAttribute(child);
            } else {
                add(child, "unknown element <" + nameOf(child) + "> in an endpoint is ignored");
            }
        }
    }

    void walkTuning(xmlDocPtr doc, xmlNodePtr node) {
        TopElement e{TopElement::TUNING, 0, "", "", attribute(node, "name"), {}, {}};
        // Stays null until the first element that is not a device_id, which is taken as the body
        // whatever its name.
        xmlNodePtr body = nullptr;
        for (xmlNodePtr child = childAt(node, 2); child != nullptr; child = child->next) {
            if (!isElement(child)) {
                continue;
            }
            // Tested before device_id, so a device listed after the body is reported as not read
            // and does not reach e.devices. Two device_id elements, a body and a third device_id
            // give two devices and one finding.
            if (body != nullptr) {
                add(child, "<" + nameOf(child) + "> after the tuning body is not read");
            } else if (nameIs(child, "device_id")) {
                e.devices.push_back(
                        {attribute(child, "id"), attribute(child, "endpoint_port"), lineOf(child)});
            } else {
                body = child;
            }
        }
        for (xmlNodePtr child = childAt(body, 6); child != nullptr; child = child->next) {
            if (!isElement(child)) {
                continue;
            }
            if (findByName(kTuningElements, textOf(child->name)) != nullptr) {
                // These elements hold one value each. An output-mode has its values in nested
                // elements instead, and list or attribute elements are accepted by name without a
                // look at their content.
                checkValueAttribute(child);
            } else if (nameIs(child, "output-mode")) {
                walkOutputMode(child);
            } else if (!nuvora::tuning_file::isTuningListOrAttributeElement(textOf(child->name))) {
                add(child, "unknown element <" + nameOf(child) + "> in a tuning is ignored");
            }
        }
        // Kept even when no body was found, so that checkTuning can report the tuning together
        // with its number of devices.
        keep(doc, node, std::move(e));
    }

    void walkOutputMode(xmlNodePtr node) {
        // Both parts are looked up by position and not by name. The first is checked only if its
        // name is known, whereas the children of the second are checked under any name.
        xmlNodePtr orientation = elementAt(node, 2);
        if (orientation != nullptr &&
            findByName(kOutputModeElements, textOf(orientation->name)) != nullptr) {
            checkValueAttribute(orientation);
        }
        xmlNodePtr matrix = elementAt(node, 6);
        for (xmlNodePtr child = childAt(matrix, 2); child != nullptr; child = child->next) {
            if (isElement(child)) {
                checkValueAttribute(child);
            }
        }
    }

    void checkPreset(const TopElement& e, nuvora::DeviceData& data) {
        if (e.presetType == "ieq") {
            for (nuvora::IeqPreset* preset : data.getIeqPresets()) {
                const std::string type = nuvora::kPresetTypeNames[preset->getType()];
                checkValues(*preset, kIeqColumns, "ieq preset " + inQuotes(type), e.line, findings);
                ieqPresets.push_back({*preset, e.line});
            }
            return;
        }
        for (nuvora::GeqPreset* preset : data.getGeqPresets()) {
            const int id = preset->getProfileId();
            checkValues(*preset, kGeqColumns, "geq preset " + std::to_string(id), e.line, findings);
            geqPresets.push_back({*preset, e.line});
        }
    }

    void checkProfile(const TopElement& e, nuvora::DeviceData& data) {
        // Returning here also skips the endpoints, and the element adds nothing to profiles.
        if (data.getProfiles().empty()) {
            findings.push_back({e.line, "profile without id is ignored"});
            return;
        }
        for (nuvora::Profile* profile : data.getProfiles()) {
            checkValues(*profile, nuvora::Profile::kValidParams,
                        "profile " + inQuotes(profile->getName()), e.line, findings);
            profiles.push_back({profile->getProfileId(), e.line});
        }
        // Endpoint entities are matched to their elements by endpoint kind, in document order.
        std::vector<std::pair<Endpoint, long>> unmatched = e.endpoints;
        std::vector<nuvora::ProfileEndpoint*> endpoints(data.getProfileEndpoints().begin(),
                                                        data.getProfileEndpoints().end());
        for (nuvora::ProfileEndpoint* endpoint : endpoints) {
            // Remains the line of the profile when no element of the endpoint's kind is left.
            long line = e.line;
            auto it = std::find_if(unmatched.begin(), unmatched.end(), [&](const auto& u) {
                return u.first == endpoint->getEndpoint();
            });
            if (it != unmatched.end()) {
                line = it->second;
                unmatched.erase(it);
            }
            checkValues(*endpoint, nuvora::ProfileEndpoint::kValidParams,
                        std::string(nuvora::kEndpointNames[endpoint->getEndpoint()]) + " endpoint",
                        line, findings);
        }
    }

    void checkTuning(const TopElement& e, nuvora::DeviceData& data) {
        // Returning here leaves this element out of tunings and its devices out of bindings, so
        // the checks across elements do not see them.
        if (data.getTunings().empty()) {
            findings.push_back(
                    {e.line, "tuning " + inQuotes(e.tuningName) + " has no body; it and its " +
                                     std::to_string(e.devices.size()) + " devices are ignored"});
            return;
        }
        for (nuvora::Tuning* tuning : data.getTunings()) {
            const bool stored =
                    checkValues(*tuning, nuvora::Tuning::kValidParams,
                                "tuning " + inQuotes(tuning->getName()), e.line, findings);
            // Only written rows are read; a name is usable when one of its rows is written.
            auto [it, inserted] = tunings.insert({tuning->getName(), {e.line, stored}});
            it->second.second = it->second.second || stored;
            // Written repeats are left to reportRepeats, which can also tell which row is in
            // force. An unwritten one is not in storedTunings, so its repeat has to be reported
            // here.
            if (stored) {
                storedTunings.push_back({*tuning, e.line});
            } else if (!inserted) {
                findings.push_back({e.line, "tuning name " + inQuotes(tuning->getName()) +
                                                    " repeats the one at line " +
                                                    std::to_string(it->second.first)});
            }
        }
        // A copy to take entries from, so that a device listed twice on one port gets the line of
        // each listing in turn. A binding without a match keeps the line of the tuning.
        std::vector<TopElement::Device> unmatched = e.devices;
        for (nuvora::DeviceTuning* d : data.getDeviceTunings()) {
            long line = e.line;
            auto it = std::find_if(unmatched.begin(), unmatched.end(), [&](const auto& u) {
                return u.device == d->getDevice() && u.port == d->getPort();
            });
            if (it != unmatched.end()) {
                line = it->line;
                unmatched.erase(it);
            }
            bindings.push_back({d->getDevice(), d->getPort(), d->getTuning(), line});
        }
    }

    void checkProfileIds() {
        // Puts the profiles in file order, on which the meaning of "earlier" below depends.
        std::sort(profiles.begin(), profiles.end(),
                  [](const auto& a, const auto& b) { return a.second < b.second; });
        // A later profile of an id replaces the earlier one, so the service has one profile per
        // id.
        std::set<int> ids;
        for (const auto& entry : profiles) {
            ids.insert(entry.first);
        }
        // Counts distinct ids, so a repeat does not widen the range. Ids 0, 1 and 3 give n = 3 and
        // the range 0..2, and 3 is reported; ids 0, 1 and 1 give n = 2 and none outside. The loop
        // above must finish first, since the range depends on all ids.
        const int n = static_cast<int>(ids.size());
        std::map<int, long> seen;
        for (const auto& [id, line] : profiles) {
            if (id < 0 || id >= n) {
                findings.push_back({line, "profile id " + std::to_string(id) + " is outside 0.." +
                                                  std::to_string(n - 1) +
                                                  "; the service never loads it"});
            }
            auto [it, inserted] = seen.insert({id, line});
            if (!inserted) {
                findings.push_back({line, "profile id " + std::to_string(id) +
                                                  " repeats the one at line " +
                                                  std::to_string(it->second) +
                                                  "; it replaces that one and its endpoints"});
                it->second = line;
            }
        }
    }

    void checkGeqPresets() {
        // insert keeps the first line of an id, so a repeated profile without a preset leads to
        // one finding in the last loop, not several.
        std::map<int, long> profileLines;
        for (const auto& [id, line] : profiles) {
            profileLines.insert({id, line});
        }
        std::set<int> seen;
        for (const auto& [preset, line] : geqPresets) {
            const int id = preset.getProfileId();
            // A preset finds its profile by id. Looking in seen as well limits this finding to the
            // first preset of an id; reportRepeats covers the others. With profiles 0 and 1 and
            // presets 0, 4 and 4, the first 4 is never used, the second is a repeat, and profile 1
            // has no preset.
            if (profileLines.count(id) == 0 && seen.count(id) == 0) {
                findings.push_back({line, "geq preset " + std::to_string(id) +
                                                  " belongs to no profile and is never used"});
            }
            // After the loop, seen holds the ids of all geq presets, which the last loop of this
            // method relies on.
            seen.insert(id);
        }
        reportRepeats(
                geqPresets,
                [](const nuvora::GeqPreset& p) {
                    return "geq preset " + std::to_string(p.getProfileId());
                },
                findings);
        for (const auto& [id, line] : profileLines) {
            if (seen.count(id) == 0) {
                findings.push_back({line, "profile " + std::to_string(id) + " has no geq preset"});
            }
        }
    }

    void checkBindings() {
        // Names and not enum values, because bindings carry their port as text.
        std::set<std::string> supported;
        for (nuvora::Port port : nuvora::SvContext::kSupportedPorts) {
            supported.insert(nuvora::kPortNames[port]);
        }
        std::vector<Placed<nuvora::DeviceTuning>> placed;
        std::set<std::string> defaultDevices;
        for (const Binding& b : bindings) {
            // An unsupported port does not end the checks on a binding; it can get a second
            // finding for its tuning and still counts among the repeats.
            if (supported.count(b.port) == 0) {
                findings.push_back(
                        {b.line, "device " + inQuotes(b.device) + " is bound to " +
                                         (b.port == "other" ? "port 'other', which the "
                                                              "service does not serve"
                                                            : "unknown port " + inQuotes(b.port))});
            }
            // Two cases differ here: no parsed tuning has the name, or one has it but none of its
            // rows is written. One written row is enough, even if another tuning of that name is
            // incomplete.
            auto tuning = tunings.find(b.tuning);
            if (tuning == tunings.end()) {
                findings.push_back({b.line, "device " + inQuotes(b.device) +
                                                    " is bound to unknown tuning " +
                                                    inQuotes(b.tuning)});
            } else if (!tuning->second.second) {
                findings.push_back({b.line, "device " + inQuotes(b.device) +
                                                    " is bound to tuning " + inQuotes(b.tuning) +
                                                    ", whose row is not written"});
            }
            // Made into entities again, because EntityOrder compares entities and not Binding.
            placed.push_back({nuvora::DeviceTuning(b.device, b.port, b.tuning), b.line});
            // A device that bears the name of its port is that port's default, which the last loop
            // looks for.
            if (b.device == b.port) {
                defaultDevices.insert(b.port);
            }
        }
        // Of the bindings of one device on one port the service takes the one last in key order:
        // the greatest tuning name.
        reportRepeats(
                placed,
                [](const nuvora::DeviceTuning& d) {
                    return "device " + inQuotes(d.getDevice()) + " on port " +
                           inQuotes(d.getPort());
                },
                findings);
        // Runs over the ports and not the bindings, because the subject is what is absent; hence
        // the line of the root.
        for (const std::string& port : supported) {
            if (defaultDevices.count(port) == 0) {
                findings.push_back({rootLine, "port " + inQuotes(port) + " has no device named " +
                                                      inQuotes(port) +
                                                      "; it starts without a tuning"});
            }
        }
    }

    std::vector<Finding>& findings;
    const std::string workDir;
    long rootLine = 0;
    std::vector<TopElement> elements;
    // Gathered from the parsed elements for the checks across elements.
    std::vector<std::pair<int, long>> profiles;  // profile id, line
    std::vector<Placed<nuvora::IeqPreset>> ieqPresets;
    std::vector<Placed<nuvora::GeqPreset>> geqPresets;
    // name -> line of the first, whether a row of that name is written
    std::map<std::string, std::pair<long, bool>> tunings;
    // The tunings whose rows are written, the only ones the service can use.
    std::vector<Placed<nuvora::Tuning>> storedTunings;
    std::vector<Binding> bindings;
};

}  // namespace

// On UNREADABLE, error says why and findings is empty, as those returns come before the checker
// runs. Otherwise error is left untouched and the result tells whether anything was found.
TuningChecker::Result TuningChecker::check(const std::string& path, std::vector<Finding>& findings,
                                           std::string& error) {
    findings.clear();
    std::error_code ec;
    // With an error code passed in, a failing lookup gives false and does not throw, so a missing
    // file and a directory both end here.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "not a readable file";
        return UNREADABLE;
    }
    {
        // The service's parser must accept the file as a whole.
        nuvora::TuningFileParser parser;
        // The enclosing block destroys this parser before the document below is read, because its
        // clean-up must not happen while another document is alive.
        if (parser.setTuningFile(path) != 0) {
            error = "it cannot be parsed (see the message above)";
            return UNREADABLE;
        }
    }
    // XML_PARSE_BIG_LINES makes lines beyond 65535 available, where the 16-bit line field of a
    // node ends. XML_PARSE_NONET keeps libxml2 from fetching anything over the network.
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_BIG_LINES | XML_PARSE_NONET);
    if (doc == nullptr || xmlDocGetRootElement(doc) == nullptr) {
        // xmlFreeDoc accepts null, so one call serves both conditions.
        xmlFreeDoc(doc);
        error = "not a well-formed XML document";
        return UNREADABLE;
    }
    // Lives until check() returns, so the copies that walk writes are still there when
    // checkEntities parses them.
    nms::TempDirectory work("nmstune");
    if (work.path().empty()) {
        xmlFreeDoc(doc);
        error = "cannot create a temporary directory";
        return UNREADABLE;
    }
    Checker checker(findings, work.path());
    // The last use of the document: the checker keeps strings, lines and file paths from it, but
    // no node.
    checker.walk(doc);
    // The parsers below clean up libxml2's global state when they are destroyed, so no other
    // document may be alive by then.
    xmlFreeDoc(doc);
    checker.checkEntities();
    checker.checkAcrossElements();
    // Stable, so findings on one line stay in the order found: those from the walk first, then
    // those about single elements, then those across elements.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return findings.empty() ? CLEAN : PROBLEMS;
}

}  // namespace nmstune
