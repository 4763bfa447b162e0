#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/DeviceData.h"
#include "core/model/DeviceTuning.h"
#include "core/model/GeqPreset.h"
#include "core/model/IeqPreset.h"
#include "core/model/Profile.h"
#include "core/model/ProfileEndpoint.h"
#include "core/model/Tuning.h"
#include "core/model/Vocabulary.h"

namespace nuvora {

// Reads the device tuning file into a DeviceData. Below the top level most content is found by
// position ("node k" = the k-th child node of an element, counting every kind of node from 1),
// as the file is laid out one element per indented line. Content missing at a position is
// skipped, never read; elements and attributes the format does not name are ignored.
//
// Owns every entity it creates and the DeviceData; both live until the parser is destroyed or
// parses again. A profile whose id an earlier profile of the file has already taken replaces
// that profile together with its endpoints. Used by one thread at a time; relies on libxml2's
// global state.
class TuningFileParser {
  public:
    TuningFileParser();
    explicit TuningFileParser(const std::string& path);
    virtual ~TuningFileParser();

    TuningFileParser(const TuningFileParser&) = delete;
    TuningFileParser& operator=(const TuningFileParser&) = delete;

    // Reads and walks the file: 0, or -22 when the document cannot be opened (the previous
    // result then stays).
    int setTuningFile(const std::string& path);
    // The same for a file's bytes already read into memory, with the same result: path names
    // the document (libxml2's messages and line numbers read exactly as for the file itself)
    // and is not opened.
    int setTuningData(const std::string& path, const std::string& bytes);
    // Opens the document of the stored path: 0, -22 (no path, unreadable or malformed file)
    // or -19 (no root element).
    int initXmlParser();

    // The result of the last successful parse, owned by the parser; null before the first.
    DeviceData* getDeviceData() { return deviceData.get(); }
    bool isParsed() const { return parsed; }
    int getNumOfProfiles() const { return numOfProfiles; }
    // Name of the profile with that id; empty for an unknown id.
    std::string getProfileName(int id) const;

    // Preset type named by an include element's text: "off", "balanced", "warm", "detailed"
    // tested in that order as substrings; OFF (logged) when none occurs.
    PresetType getIeqPresetTypeByName(const std::string& name);
    // Value of a parameter element: its first attribute, which must be "value"; "true" 1,
    // "false" 0, otherwise the leading integer. 0 when the element has no such attribute.
    int getNodeValue(xmlNodePtr node);

    void parseNode(xmlNodePtr node);
    void parseFormatVersion(xmlNodePtr node);
    void parseToolVersion(xmlNodePtr node);
    void parsePreset(xmlNodePtr node);
    void parseProfile(xmlNodePtr node);
    void parseProfileEndpoint(xmlNodePtr node, int profileId);
    void parseTuning(xmlNodePtr node);
    void parseDeviceTuning(xmlNodePtr node, const std::string& tuningName);
    // Coefficients of the mix matrix of an "output-mode" element.
    std::vector<int32_t> parseMixMatrix(xmlNodePtr node);

  private:
    // Takes a newly read document (null when reading failed) in place of the current one: 0,
    // -22 or -19 as initXmlParser.
    int adoptDocument(xmlDocPtr newDoc);
    // Walks the current document into a new result.
    void parseDocument();
    // Frees every result of an earlier parse; the document is initXmlParser's.
    void releaseResults();
    std::string parseVersion(xmlNodePtr node);
    // Value of a parameter element into *value; false (logged) when it has none.
    bool readNodeValue(xmlNodePtr node, int* value);
    // Stores [element value] under p; an element without a value stores nothing.
    void storeNodeValue(xmlNodePtr node, Parameter p, ParameterValues& target);
    void parseIeqBands(xmlNodePtr bandList, IeqPreset& preset);
    void parseGeqBands(xmlNodePtr bandList, GeqPreset& preset);
    void parseOptimizerBands(xmlNodePtr bandList, Tuning& tuning);
    void parseRegulatorBands(xmlNodePtr bandList, Tuning& tuning);
    void parseTuningParameters(xmlNodePtr first, Tuning& tuning);
    // One list element of a tuning body (subgains, complex equalizer curve, output mode);
    // `extended` holds the lists that repeated elements append to.
    void parseTuningList(xmlNodePtr node, Parameter parameter,
                         std::map<Parameter, std::vector<int32_t>>& extended, Tuning& tuning);
    // Drops the profile of an id given again, with its endpoints, from the result.
    void dropProfile(int profileId);

    std::string tuningFile;
    bool parsed = false;
    int numOfProfiles = 0;
    std::map<int, std::string> profileNames;
    std::unique_ptr<DeviceData> deviceData;
    std::string formatVersion;
    std::string toolVersion;
    // Every entity of the last parse, in the order they were met.
    std::vector<std::unique_ptr<IeqPreset>> ieqPresets;
    std::vector<std::unique_ptr<GeqPreset>> geqPresets;
    std::vector<std::unique_ptr<Profile>> profiles;
    std::vector<std::unique_ptr<ProfileEndpoint>> profileEndpoints;
    std::vector<std::unique_ptr<Tuning>> tunings;
    std::vector<std::unique_ptr<DeviceTuning>> deviceTunings;
    xmlDocPtr doc = nullptr;
    xmlNodePtr root = nullptr;
};

}  // namespace nuvora
