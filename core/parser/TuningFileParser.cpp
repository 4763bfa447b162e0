// Turns one XML tuning document into the entities that a DeviceData set exposes. A load reads the
// document with libxml2 from a path or from bytes, lets adoptDocument take ownership of it, then
// has parseDocument clear the old results, walk the root's children and publish views of the
// filled lists. The walk hands presets, profiles and tunings to their own methods, which find
// wrappers by node position and look up parameter names in the tuning_file tables. The entity
// lists belong to the parser and are shared by these methods, so the data set has to be dropped
// before they are cleared and built only after the walk ends. Missing or odd content mostly costs
// a warning and a default, while a document that can't be read or has no root fails the load.
#define LOG_TAG "TuningFileParser"

#include "core/parser/TuningFileParser.h"

#include <log/log.h>
#include <utils/Errors.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/database/StringUtils.h"
#include "core/model/EntityView.h"
#include "core/parser/TuningFileElements.h"
#include "core/parser/XmlNodes.h"

namespace nuvora {

namespace {

using tuning_file::AttributeParameter;
using tuning_file::ElementParameter;
using tuning_file::findByName;

using xml::attribute;
using xml::childAt;
using xml::elementAt;
using xml::isElement;
using xml::nameIs;

// Text of one attribute node (its own value, also where two attributes share a local name).
std::string attributeText(xmlAttrPtr attr) {
    // The last argument makes libxml2 substitute entity references in the text. The returned
    // buffer belongs to the caller, so it is copied into a std::string and released with xmlFree
    // before returning.
    xmlChar* value = xmlNodeListGetString(attr->doc, attr->children, 1);
    // An attribute written with an empty value can have no child nodes and so come back as null;
    // it reads as empty text, like an empty string.
    if (value == nullptr) {
        return std::string();
    }
    std::string text(reinterpret_cast<const char*>(value), static_cast<size_t>(xmlStrlen(value)));
    xmlFree(value);
    return text;
}

// Gives "" rather than null, so the result can go straight into strcmp or a "%s" format. The node
// itself must not be null.
const char* nodeName(xmlNodePtr node) {
    return node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "";
}

// string2int with a warning when the text does not begin with a number (it then reads as 0).
int readInt(const std::string& text, const char* what) {
    // The check only decides on the warning; the value is returned either way, so callers can't
    // tell a bad text from a real 0. `what` serves the message alone.
    if (!startsWithNumber(text)) {
        ALOGW("%s: \"%s\" is not a number, read as 0", what, text.c_str());
    }
    return string2int(text);
}

// Values of an attribute gathered over a band walk: every text is joined with a trailing ","
// and the result is converted once the walk is done, so a text holding commas contributes
// several values. Nothing gathered gives the empty list.
class JoinedList {
  public:
    // The comma is added even for an empty text, so `joined` is empty only when nothing was added.
    // Texts "100" and "200" leave "100,200,".
    void add(const std::string& text) {
        joined += text;
        joined += ',';
    }
    std::vector<int32_t> values(const char* what) const {
        std::vector<int32_t> list;
        if (joined.empty()) {
            return list;
        }
        // Cuts off exactly the one comma that the last add() left, so it doesn't count as a
        // separator with a piece after it: "100,200," is split as "100,200" and gives 100 and 200.
        for (const std::string& piece : split_string(joined.substr(0, joined.size() - 1), ",")) {
            list.push_back(readInt(piece, what));
        }
        return list;
    }

  private:
    std::string joined;
};

// The parameter a table gives to the node's element; false when the table does not name it.
template <size_t N>
bool listedParameter(xmlNodePtr node, const ElementParameter (&table)[N], Parameter* parameter) {
    // The name may be null here, which findByName answers with null. On false, *parameter is left
    // unset, so callers read it only after true.
    const ElementParameter* e = findByName(table, reinterpret_cast<const char*>(node->name));
    if (e == nullptr) {
        return false;
    }
    *parameter = e->parameter;
    return true;
}

// Gathers the two attributes of a table over the band elements of a band list, from its node 2
// on. With a band name, the bands end at the first element of another name.
void gatherBands(xmlNodePtr bandList, const char* bandName, const AttributeParameter (&table)[2],
                 JoinedList (&lists)[2]) {
    for (xmlNodePtr band = childAt(bandList, 2); band != nullptr; band = band->next) {
        // Text and comment nodes between the bands are passed over without ending the walk.
        if (!isElement(band)) {
            continue;
        }
        // This stops the walk instead of skipping the element, so bands that follow a foreign
        // element are not read. A null band name switches the check off.
        if (bandName != nullptr && !nameIs(band, bandName)) {
            break;
        }
        // A band lacking one of the two attributes adds nothing to that list. Entries of the two
        // lists therefore match by index only as long as each band carries both.
        for (xmlAttrPtr attr = band->properties; attr != nullptr; attr = attr->next) {
            for (size_t i = 0; i < 2; ++i) {
                if (nameIs(attr->name, table[i].attribute)) {
                    lists[i].add(attributeText(attr));
                    // One attribute feeds at most one list, so the search ends at the first match.
                    break;
                }
            }
        }
    }
}

// Stores the two gathered lists of a band table into the preset, in table order; `kind` ("ieq",
// "geq") names the lists in warnings.
void storeJoinedBands(xmlNodePtr bandList, const char* bandName,
                      const AttributeParameter (&table)[2], const char* kind,
                      ParameterValues& preset) {
    JoinedList lists[2];
    gatherBands(bandList, bandName, table, lists);
    for (size_t i = 0; i < 2; ++i) {
        const std::string what = std::string(kind) + " " + table[i].attribute;
        // The set happens even when no band was found; the parameter then receives an empty list.
        preset.set(table[i].parameter, lists[i].values(what.c_str()));
    }
}

// Gathers one list per attribute of the table over the band elements of a band list, from its
// node 2 on, and stores the lists into the tuning. "isolated_band" is a flag ("true" reads as
// 1), every other attribute a number.
template <size_t N>
void storeAttributeBands(xmlNodePtr bandList, const AttributeParameter (&attributes)[N],
                         Tuning& tuning) {
    // One list per table row, with the same index as the row. Unlike JoinedList, each attribute
    // occurrence adds exactly one value, whatever commas its text holds.
    std::vector<int32_t> lists[N];
    for (xmlNodePtr band = childAt(bandList, 2); band != nullptr; band = band->next) {
        if (!isElement(band)) {
            continue;
        }
        for (xmlAttrPtr attr = band->properties; attr != nullptr; attr = attr->next) {
            for (size_t i = 0; i < N; ++i) {
                if (!nameIs(attr->name, attributes[i].attribute)) {
                    continue;
                }
                const std::string text = attributeText(attr);
                // The flag is recognised by its parameter, not by its attribute name. The texts
                // "true", "false" and "1" give 1, 0 and 0, with no warning for the last.
                if (attributes[i].parameter == REGULATOR_ISOLATED_BAND) {
                    lists[i].push_back(text == "true" ? 1 : 0);
                } else {
                    lists[i].push_back(readInt(text, attributes[i].attribute));
                }
                break;
            }
        }
    }
    // All N lists are stored, so an attribute that no band carried sets its parameter to an empty
    // list.
    for (size_t i = 0; i < N; ++i) {
        tuning.set(attributes[i].parameter, lists[i]);
    }
}

// Preset type from an IEQ preset's id text.
PresetType presetTypeFromId(const std::string& id) {
    // The first match wins, so the order matters: an id holding both "balanced" and "off" gives
    // BALANCED. getIeqPresetTypeByName tests "off" first and would give OFF for the same text. The
    // two also differ without a match: BALANCED here, OFF there.
    if (id.find("detailed") != std::string::npos) {
        return DETAILED;
    }
    if (id.find("balanced") != std::string::npos) {
        return BALANCED;
    }
    if (id.find("warm") != std::string::npos) {
        return WARM;
    }
    if (id.find("off") != std::string::npos) {
        return OFF;
    }
    return BALANCED;
}

// Bytes handed to libxml2 piece by piece.
struct MemoryInput {
    // Points into bytes owned by the caller of setTuningData, which have to outlive the read;
    // `left` counts what remains from here.
    const char* next;
    size_t left;
};

// The read callback for xmlReadIO: copies at most len bytes and moves the cursor on. With 10 bytes
// and len 4 it returns 4, 4, 2 and then 0, which libxml2 takes as the end of input. A negative len
// counts as 0.
int readMemoryInput(void* context, char* buffer, int len) {
    auto* input = static_cast<MemoryInput*>(context);
    const size_t n = std::min(input->left, static_cast<size_t>(len < 0 ? 0 : len));
    memcpy(buffer, input->next, n);
    input->next += n;
    input->left -= n;
    return static_cast<int>(n);
}

}  // namespace

TuningFileParser::TuningFileParser() = default;

// The status of the load is dropped here, since a constructor can't return it. A caller that needs
// the code can construct an empty parser and call setTuningFile.
TuningFileParser::TuningFileParser(const std::string& path) {
    setTuningFile(path);
}

// The parser owns `doc`, and `root` points into it, so freeing the document is enough for both.
TuningFileParser::~TuningFileParser() {
    if (doc != nullptr) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    xmlCleanupParser();
    releaseResults();
}

// Clears what a parse produced but leaves `doc` and `root` alone. parseDocument depends on that:
// it calls this after the new document is already in place.
void TuningFileParser::releaseResults() {
    // The data set refers to the entities: it goes first.
    deviceData.reset();
    ieqPresets.clear();
    geqPresets.clear();
    profiles.clear();
    profileEndpoints.clear();
    tunings.clear();
    deviceTunings.clear();
    profileNames.clear();
    numOfProfiles = 0;
    formatVersion.clear();
    toolVersion.clear();
    parsed = false;
}

// Every load failure is reported as BAD_VALUE, also the NO_INIT that adoptDocument gives for a
// missing root. Results of an earlier parse survive a failure, because they are only cleared in
// parseDocument, but tuningFile already holds the new path.
int TuningFileParser::setTuningFile(const std::string& path) {
    tuningFile = path;
    if (initXmlParser() != 0) {
        return android::BAD_VALUE;
    }
    parseDocument();
    return 0;
}

// Does the same as setTuningFile for a document already in memory. The path is not opened but
// still must not be empty. The bytes are needed only during this call.
int TuningFileParser::setTuningData(const std::string& path, const std::string& bytes) {
    tuningFile = path;
    if (tuningFile.empty()) {
        ALOGE("invalide tuning file path, %d", 115);
        return android::BAD_VALUE;
    }
    // Read through libxml2's input callbacks, as xmlReadFile reads a file (no encoding,
    // options 0), with the path as the document's URL: messages name the file and count its
    // lines as they would, and an empty document is reported as such (xmlReadMemory refuses
    // empty input without a word).
    MemoryInput input{bytes.data(), bytes.size()};
    // The close callback is null because `input` is a local that needs no closing; it is used up
    // before xmlReadIO returns.
    xmlDocPtr newDoc = xmlReadIO(readMemoryInput, nullptr, &input, tuningFile.c_str(), nullptr, 0);
    if (adoptDocument(newDoc) != 0) {
        return android::BAD_VALUE;
    }
    parseDocument();
    return 0;
}

// Needs `root` from a successful adoptDocument. Running it again on the same document rebuilds the
// results from nothing.
void TuningFileParser::parseDocument() {
    // A new document replaces everything an earlier parse produced.
    releaseResults();
    parseNode(root);
    // Says that a document was walked, not that it held anything: a root without a known child
    // also ends up here, with empty lists.
    parsed = true;

    // Built after the walk, when the lists have reached their final size. The data set gets views,
    // so the entities stay owned by the parser's lists.
    deviceData = std::make_unique<DeviceData>();
    deviceData->setFormatVersion(formatVersion);
    deviceData->setToolVersion(toolVersion);
    deviceData->setIeqPresets(viewOf(ieqPresets));
    deviceData->setGeqPresets(viewOf(geqPresets));
    deviceData->setProfiles(viewOf(profiles));
    deviceData->setProfileEndPoints(viewOf(profileEndpoints));
    deviceData->setTunings(viewOf(tunings));
    deviceData->setDeviceTunings(viewOf(deviceTunings));
}

int TuningFileParser::initXmlParser() {
    if (tuningFile.empty()) {
        ALOGE("invalide tuning file path, %d", 115);
        return android::BAD_VALUE;
    }
    // A null encoding leaves the choice to the document itself. Options 0 include no recovery
    // mode, so a document that is not well-formed comes back as null.
    return adoptDocument(xmlReadFile(tuningFile.c_str(), nullptr, 0));
}

// Takes ownership of newDoc in every case: it either becomes `doc` or is freed here. Both checks
// come before the old document is touched, so a failed load keeps the earlier `doc` and `root`
// usable.
int TuningFileParser::adoptDocument(xmlDocPtr newDoc) {
    if (newDoc == nullptr) {
        // The same text for a document read from memory: it is the one the file's readers
        // look for.
        ALOGE("fail to call xmlReadFile,  %d", 128);
        return android::BAD_VALUE;
    }
    xmlNodePtr newRoot = xmlDocGetRootElement(newDoc);
    if (newRoot == nullptr) {
        ALOGE("fail to call xmlDocGetRootElement, %d", 134);
        xmlFreeDoc(newDoc);
        return android::NO_INIT;
    }
    // Freeing the old document leaves the old `root` dangling, so both members are replaced
    // together right after.
    if (doc != nullptr) {
        xmlFreeDoc(doc);
    }
    doc = newDoc;
    root = newRoot;
    return 0;
}

// Unknown ids give an empty string, the same answer as a profile whose name is empty. Using find
// keeps the map unchanged, where operator[] would add an entry.
std::string TuningFileParser::getProfileName(int id) const {
    auto it = profileNames.find(id);
    return it == profileNames.end() ? std::string() : it->second;
}

// Tests in the order off, balanced, warm, detailed, and the first hit decides. An empty name,
// which parseProfile passes for a profile without an include, matches nothing: it logs the error
// and gives OFF.
PresetType TuningFileParser::getIeqPresetTypeByName(const std::string& name) {
    if (name.find("off") != std::string::npos) {
        return OFF;
    }
    if (name.find("balanced") != std::string::npos) {
        return BALANCED;
    }
    if (name.find("warm") != std::string::npos) {
        return WARM;
    }
    if (name.find("detailed") != std::string::npos) {
        return DETAILED;
    }
    ALOGE("name is invalid, %d", 357);
    return OFF;
}

// Looks only at the first attribute: an element with "value" in second place counts as having
// none. On false, *value is untouched.
bool TuningFileParser::readNodeValue(xmlNodePtr node, int* value) {
    xmlAttrPtr first = node->properties;
    if (first == nullptr || !nameIs(first->name, tuning_file::kValueAttribute)) {
        ALOGW("element %s has no value attribute, skipped", nodeName(node));
        return false;
    }
    const std::string text = attributeText(first);
    // Only these exact spellings count as booleans; "TRUE" goes on to readInt and is read as a
    // number.
    if (text == "true") {
        *value = 1;
    } else if (text == "false") {
        *value = 0;
    } else {
        *value = readInt(text, nodeName(node));
    }
    return true;
}

// For callers that need a number in any case: a null node or a missing value gives 0. Use
// storeNodeValue where a missing value should leave the parameter alone.
int TuningFileParser::getNodeValue(xmlNodePtr node) {
    int value = 0;
    if (node == nullptr || !readNodeValue(node, &value)) {
        return 0;
    }
    return value;
}

// Stores the value as a list of one. Without a value the target is not touched, so whatever an
// earlier element set stays in place.
void TuningFileParser::storeNodeValue(xmlNodePtr node, Parameter p, ParameterValues& target) {
    int value = 0;
    if (readNodeValue(node, &value)) {
        target.set(p, {value});
    }
}

void TuningFileParser::parseNode(xmlNodePtr node) {
    if (node == nullptr) {
        return;
    }
    // Children are handled in document order, so the entity lists follow the file, and a repeated
    // version element replaces the earlier one.
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (!isElement(child)) {
            continue;
        }
        tuning_file::TopLevelElement element;
        if (!tuning_file::topLevelElement(nodeName(child), &element)) {
            continue;
        }
        // The enumerator is the index of the name in kTopLevelElements. A new top-level element
        // needs its name and enumerator at the same position, plus a case here.
        switch (element) {
            case tuning_file::FORMAT_VERSION:
                parseFormatVersion(child);
                break;
            case tuning_file::TOOL_VERSION:
                parseToolVersion(child);
                break;
            case tuning_file::PRESET:
                parsePreset(child);
                break;
            case tuning_file::PROFILE:
                parseProfile(child);
                break;
            case tuning_file::TUNING:
                parseTuning(child);
                break;
        }
    }
}

std::string TuningFileParser::parseVersion(xmlNodePtr node) {
    std::string major, minor, maintenance;
    for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
        if (nameIs(attr->name, tuning_file::kVersionMajor)) {
            major = attributeText(attr);
        } else if (nameIs(attr->name, tuning_file::kVersionMinor)) {
            minor = attributeText(attr);
        } else if (nameIs(attr->name, tuning_file::kVersionMaintenance)) {
            maintenance = attributeText(attr);
        } else {
            ALOGE("invalid attribute name %s",
                  attr->name != nullptr ? reinterpret_cast<const char*>(attr->name) : "");
        }
    }
    // The dots are added regardless of which parts were found: 1, 2 and 3 give "1.2.3", a missing
    // maintenance gives "1.2.", and no attributes at all give "..".
    return major + "." + minor + "." + maintenance;
}

void TuningFileParser::parseFormatVersion(xmlNodePtr node) {
    formatVersion = parseVersion(node);
}

void TuningFileParser::parseToolVersion(xmlNodePtr node) {
    toolVersion = parseVersion(node);
}

// The type alone decides what is created; a preset of another type, or with none, is passed over
// silently. A preset is added before its bands are read, so one without bands still appears in the
// list.
void TuningFileParser::parsePreset(xmlNodePtr node) {
    const std::string id = attribute(node, tuning_file::kPresetId);
    const std::string type = attribute(node, tuning_file::kPresetType);
    // A preset, a wrapper, a wrapper, then the bands from node 2 of the inner wrapper on.
    xmlNodePtr bandList = elementAt(elementAt(node, 2), 2);
    if (type == tuning_file::kPresetTypeIeq) {
        // The id survives only as the preset type. Two presets whose ids map to the same type are
        // both kept.
        ieqPresets.push_back(std::make_unique<IeqPreset>(presetTypeFromId(id)));
        parseIeqBands(bandList, *ieqPresets.back());
    } else if (type == tuning_file::kPresetTypeGeq) {
        // The id is read like a profile id: a missing or non-numeric one gives profile 0.
        geqPresets.push_back(std::make_unique<GeqPreset>(readInt(id, "geq preset id")));
        parseGeqBands(bandList, *geqPresets.back());
    }
}

void TuningFileParser::parseIeqBands(xmlNodePtr bandList, IeqPreset& preset) {
    storeJoinedBands(bandList, tuning_file::kIeqBandElement, tuning_file::kIeqBandAttributes, "ieq",
                     preset);
}

void TuningFileParser::parseGeqBands(xmlNodePtr bandList, GeqPreset& preset) {
    // Every band element counts, whatever its name.
    storeJoinedBands(bandList, nullptr, tuning_file::kGeqBandAttributes, "geq", preset);
}

void TuningFileParser::parseProfile(xmlNodePtr node) {
    // Counts profile elements, before any check. With three elements of which one has no id, this
    // ends at 3 while `profiles` holds at most 2.
    ++numOfProfiles;
    bool hasId = false;
    const std::string idText = attribute(node, tuning_file::kProfileId, &hasId);
    const std::string name = attribute(node, tuning_file::kProfileName);
    // Only an absent attribute skips the profile. An id that is present but doesn't begin with a
    // number goes on and is read as 0.
    if (!hasId) {
        ALOGW("profile \"%s\" without id, skipped", name.c_str());
        return;
    }

    std::string presetName;
    xmlNodePtr include = elementAt(node, 4);
    // The order of the tests matters: the properties are touched only once the name has matched,
    // and the attribute name only once a first attribute exists.
    if (nameIs(include, tuning_file::kIncludeElement) && include->properties != nullptr &&
        nameIs(include->properties->name, tuning_file::kIncludePreset)) {
        presetName = attributeText(include->properties);
    }
    const PresetType presetType = getIeqPresetTypeByName(presetName);

    const int profileId = readInt(idText, "profile id");
    if (profileNames.count(profileId) != 0) {
        ALOGW("profile %d (\"%s\") is given again: it replaces the earlier one (\"%s\")", profileId,
              name.c_str(), profileNames[profileId].c_str());
        // Has to run before the new profile is pushed, since it removes by id and would take the
        // new one as well. Of two profiles with id 1, the later one remains, at the later
        // position.
        dropProfile(profileId);
    }
    profileNames[profileId] = name;
    profiles.push_back(std::make_unique<Profile>(profileId, name, presetType));
    // The raw pointer stays valid if the vector grows, because the vector moves the unique_ptr and
    // not the Profile.
    Profile* profile = profiles.back().get();

    xmlNodePtr body = elementAt(node, 2);
    for (xmlNodePtr child = childAt(body, 2); child != nullptr; child = child->next) {
        if (!isElement(child)) {
            continue;
        }
        Parameter parameter;
        if (nameIs(child, tuning_file::kEndpointElement)) {
            parseProfileEndpoint(child, profileId);
        } else if (listedParameter(child, tuning_file::kProfileElements, &parameter)) {
            storeNodeValue(child, parameter, *profile);
        }
    }
}

// Removes the profile together with its endpoints, so that endpoints of the replaced profile don't
// mix with those of the new one. The entry in profileNames is left for the caller to overwrite.
void TuningFileParser::dropProfile(int profileId) {
    const auto ofProfile = [profileId](const auto& entity) {
        return entity->getProfileId() == profileId;
    };
    profiles.erase(std::remove_if(profiles.begin(), profiles.end(), ofProfile), profiles.end());
    profileEndpoints.erase(
            std::remove_if(profileEndpoints.begin(), profileEndpoints.end(), ofProfile),
            profileEndpoints.end());
}

void TuningFileParser::parseProfileEndpoint(xmlNodePtr node, int profileId) {
    std::string endpointName;
    // The id counts only as the first attribute. In any other place the name stays empty and the
    // endpoint becomes OTHER.
    if (node->properties != nullptr && nameIs(node->properties->name, tuning_file::kEndpointId)) {
        endpointName = attributeText(node->properties);
    }
    Endpoint endpoint = Endpoint::OTHER;
    if (endpointName == "speaker") {
        endpoint = Endpoint::SPEAKER;
    } else if (endpointName == "headphone") {
        endpoint = Endpoint::HEADPHONE;
    }
    // Each element adds its own entry, so two elements of the same kind in one profile are both
    // kept.
    profileEndpoints.push_back(std::make_unique<ProfileEndpoint>(profileId, endpoint));
    ProfileEndpoint* profileEndpoint = profileEndpoints.back().get();

    for (xmlNodePtr child = childAt(node, 2); child != nullptr; child = child->next) {
        if (!isElement(child)) {
            continue;
        }
        Parameter parameter;
        if (listedParameter(child, tuning_file::kEndpointElements, &parameter)) {
            storeNodeValue(child, parameter, *profileEndpoint);
        }
    }
}

void TuningFileParser::parseTuning(xmlNodePtr node) {
    const std::string name = attribute(node, tuning_file::kTuningName);
    const std::string endpointText = attribute(node, tuning_file::kTuningEndpoint);
    // A missing or unknown endpoint text means SPEAKER here, whereas parseProfileEndpoint falls
    // back to OTHER.
    Endpoint endpoint = Endpoint::SPEAKER;
    if (endpointText == "headphone") {
        endpoint = Endpoint::HEADPHONE;
    } else if (endpointText == "other") {
        endpoint = Endpoint::OTHER;
    }
    const bool mono = attribute(node, tuning_file::kTuningMono) == "true";

    // The device nodes are only collected at first. Their bindings are created once a body is
    // known to exist, so a skipped tuning leaves nothing behind in deviceTunings.
    std::vector<xmlNodePtr> devices;
    xmlNodePtr body = nullptr;
    for (xmlNodePtr child = childAt(node, 2); child != nullptr; child = child->next) {
        if (!isElement(child)) {
            continue;
        }
        // The first element that is not a device is taken as the body, whatever its name. Device
        // elements after it are not bound.
        if (!nameIs(child, tuning_file::kDeviceElement)) {
            body = child;
            break;
        }
        devices.push_back(child);
    }
    if (body == nullptr) {
        // Bindings to a tuning that has no values would select an empty tuning.
        ALOGW("tuning \"%s\" has no body, skipped with its %zu devices", name.c_str(),
              devices.size());
        return;
    }

    tunings.push_back(std::make_unique<Tuning>(name, endpoint, mono));
    Tuning* tuning = tunings.back().get();
    for (xmlNodePtr device : devices) {
        parseDeviceTuning(device, name);
    }
    // The body is read by position: optimizer bands at node 2, regulator bands at node 4, and
    // single parameters from node 6 to the end.
    parseOptimizerBands(elementAt(body, 2), *tuning);
    parseRegulatorBands(elementAt(body, 4), *tuning);
    parseTuningParameters(childAt(body, 6), *tuning);
}

// The binding refers to its tuning by name, not by pointer or index.
void TuningFileParser::parseDeviceTuning(xmlNodePtr node, const std::string& tuningName) {
    deviceTunings.push_back(
            std::make_unique<DeviceTuning>(attribute(node, tuning_file::kDeviceId),
                                           attribute(node, tuning_file::kDevicePort), tuningName));
}

void TuningFileParser::parseOptimizerBands(xmlNodePtr bandList, Tuning& tuning) {
    storeAttributeBands(bandList, tuning_file::kOptimizerBandAttributes, tuning);
}

void TuningFileParser::parseRegulatorBands(xmlNodePtr bandList, Tuning& tuning) {
    storeAttributeBands(bandList, tuning_file::kRegulatorBandAttributes, tuning);
}

void TuningFileParser::parseTuningParameters(xmlNodePtr first, Tuning& tuning) {
    // Repeated complex equalizer elements extend one list each; everything else is replaced.
    std::map<Parameter, std::vector<int32_t>> extended;
    // The map of extended lists lives for one call, so curves don't carry over from one tuning to
    // the next. Two "complex-equalizer-tuning-left" elements with "1,2" and "3" give 1, 2, 3.
    for (xmlNodePtr node = first; node != nullptr; node = node->next) {
        if (!isElement(node)) {
            continue;
        }
        const char* name = nodeName(node);
        Parameter parameter;
        if (listedParameter(node, tuning_file::kTuningElements, &parameter)) {
            storeNodeValue(node, parameter, tuning);
        } else if (findByName(tuning_file::kTuningAttributeElements, name) != nullptr) {
            for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
                for (const auto& e : tuning_file::kTuningAttributeElements) {
                    // Both names are compared because the same attribute, such as "frequency_low",
                    // belongs to two elements and gives a different parameter in each.
                    if (std::strcmp(e.element, name) == 0 && nameIs(attr->name, e.attribute)) {
                        tuning.set(e.parameter, {readInt(attributeText(attr), e.attribute)});
                    }
                }
            }
        } else if (const ElementParameter* list =
                           findByName(tuning_file::kTuningListElements, name)) {
            parseTuningList(node, list->parameter, extended, tuning);
        }
    }
}

void TuningFileParser::parseTuningList(xmlNodePtr node, Parameter parameter,
                                       std::map<Parameter, std::vector<int32_t>>& extended,
                                       Tuning& tuning) {
    switch (parameter) {
        case VIRTUAL_BASS_SUBGAINS: {
            std::vector<int32_t> subgains;
            // Attribute names are ignored here; the position of an attribute in the element is its
            // index in the list.
            for (xmlAttrPtr attr = node->properties; attr != nullptr; attr = attr->next) {
                subgains.push_back(readInt(attributeText(attr), nodeName(node)));
            }
            tuning.set(parameter, subgains);
            break;
        }
        case OUTPUT_MIX_MATRIX: {
            Parameter orientation;
            xmlNodePtr second = childAt(node, 2);
            // Node 2 may be absent, text or another element. The orientation is then left as it
            // was, and the matrix is still read.
            if (isElement(second) &&
                listedParameter(second, tuning_file::kOutputModeElements, &orientation)) {
                storeNodeValue(second, orientation, tuning);
            }
            // Replaces any matrix from an earlier "output-mode", also with an empty list when this
            // one has no coefficients.
            tuning.set(parameter, parseMixMatrix(node));
            break;
        }
        default: {
            // A complex equalizer curve: the comma list of the first attribute, empty pieces
            // dropped, appended to what earlier elements of the same name gave.
            std::vector<int32_t>& list = extended[parameter];
            // Any list parameter without a case above ends up in this branch, so a new entry in
            // kTuningListElements is read as a comma list unless it gets its own case.
            if (node->properties != nullptr) {
                for (const std::string& piece :
                     split_string(attributeText(node->properties), ",")) {
                    // Without this check an empty piece would be read as 0 and shift the later
                    // values: "10,,20" gives 10 and 20, not 10, 0, 20.
                    if (!piece.empty()) {
                        list.push_back(readInt(piece, nodeName(node)));
                    }
                }
            }
            // Stores the whole list gathered so far, so the tuning is complete after each element
            // and needs no final step after the walk.
            tuning.set(parameter, list);
            break;
        }
    }
}

std::vector<int32_t> TuningFileParser::parseMixMatrix(xmlNodePtr node) {
    std::vector<int32_t> coefficients;
    xmlNodePtr matrix = elementAt(node, 6);
    for (xmlNodePtr child = childAt(matrix, 2); child != nullptr; child = child->next) {
        // The matrix is read by position: a coefficient without a value counts as 0 (with the
        // reader's warning) rather than shifting every later coefficient one place.
        if (isElement(child)) {
            // Three children of which the second has no value, with 1 and 3 around it, give 1, 0,
            // 3. The element names are not checked.
            coefficients.push_back(getNodeValue(child));
        }
    }
    return coefficients;
}

}  // namespace nuvora
