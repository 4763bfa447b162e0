// Keeps one in-memory object per stored entity and fills it from the settings database when asked,
// handing out raw pointers that stay owned here. Rows come in two sets: create writes the default
// set, and for GEQ presets, profiles and endpoints a custom copy too; save rewrites only custom
// rows, and reset reads default values back into an object. The tables must exist and hold default
// profiles before init can size the per-profile objects, and loads by profile id fail until it
// has. Device tunings and tunings are instead cached on first request, and a tuning is found only
// through device tunings already loaded.
#define LOG_TAG "NvrDatabaseProvider"

#include "core/database/Provider.h"

#include <log/log.h>
#include <utils/Errors.h>

#include "core/database/StringUtils.h"
#include "core/model/EntityView.h"

namespace nuvora {

namespace {

constexpr Endpoint kEndpoints[] = {Endpoint::SPEAKER, Endpoint::HEADPHONE, Endpoint::OTHER};

}  // namespace

// A database that cannot be opened does not show here: the helper still exists, its queries return
// nothing, and init then reports NO_INIT.
Provider::Provider(const std::string& dbDir)
    : database(std::make_unique<DatabaseHelper>(kDatabaseName, dbDir)) {}

Provider::~Provider() = default;

// Needs the default profile rows to be in place already. A repeated call keeps the existing
// objects and their count, even if the table has gained profiles since.
int Provider::init() {
    std::vector<std::string> names;
    database->queryProfileNames(names, kDefaultName);
    if (names.empty()) {
        ALOGE("%s(): No profiles found from the database", "init");
        return android::NO_INIT;
    }
    if (numOfProfiles > 0) {
        // The objects are created once: callers hold pointers to them.
        ALOGW("%s(): already initialised with %d profiles", "init", numOfProfiles);
        return 0;
    }
    numOfProfiles = static_cast<int>(names.size());
    ALOGD("%s(): Altogether %d profiles found", "init", numOfProfiles);

    // All six vectors get the same length, so a single validProfileId check covers an index into
    // whichever of them a method uses.
    customProfiles.resize(numOfProfiles);
    defaultProfiles.resize(numOfProfiles);
    customEndpoints.resize(numOfProfiles);
    defaultEndpoints.resize(numOfProfiles);
    customGeqPresets.resize(numOfProfiles);
    defaultGeqPresets.resize(numOfProfiles);
    for (int i = 0; i < numOfProfiles; ++i) {
        // The position in names becomes the profile id. Names arrive in insertion order, so
        // default rows have to be inserted in ascending id order for name and id to belong
        // together.
        customProfiles[i] = std::make_unique<Profile>(i, names[i], OFF);
        defaultProfiles[i] = std::make_unique<Profile>(i, names[i], OFF);
        for (Endpoint e : kEndpoints) {
            // The slot is the endpoint's numeric value, which lets loadProfileEndpoint index the
            // array directly.
            customEndpoints[i][static_cast<size_t>(e)] = std::make_unique<ProfileEndpoint>(i, e);
            defaultEndpoints[i][static_cast<size_t>(e)] = std::make_unique<ProfileEndpoint>(i, e);
        }
        customGeqPresets[i] = std::make_unique<GeqPreset>(i);
        defaultGeqPresets[i] = std::make_unique<GeqPreset>(i);
    }
    // IEQ presets exist once per preset type, not per profile, and have no custom counterpart.
    for (int32_t t = 0; t < kPresetTypeCount; ++t) {
        ieqPresets[t] = std::make_unique<IeqPreset>(static_cast<PresetType>(t));
    }
    return 0;
}

// With 3 profiles, ids 0 to 2 pass while -1 and 3 are logged and refused. While the count is 0
// every id is refused.
bool Provider::validProfileId(int id, const char* caller) const {
    if (id < 0 || id >= numOfProfiles) {
        ALOGE("%s(): invalid profile id %d (%d profiles)", caller, id, numOfProfiles);
        return false;
    }
    return true;
}

// Queries on every call but refills the same object, so pointers returned earlier see the new
// values. A failed read still returns the object, with whatever it held before.
GeqPreset* Provider::loadDefaultGeqPreset(int id) {
    if (!validProfileId(id, "loadDefaultGeqPreset")) {
        return nullptr;
    }
    database->queryGeqValue(std::to_string(id), kDefaultName, defaultGeqPresets[id].get());
    return defaultGeqPresets[id].get();
}

// Reading the custom row overwrites edits to this object that were not saved.
GeqPreset* Provider::loadGeqPreset(int id) {
    if (!validProfileId(id, "loadGeqPreset")) {
        return nullptr;
    }
    database->queryGeqValue(std::to_string(id), kCustomName, customGeqPresets[id].get());
    return customGeqPresets[id].get();
}

// The stored id is not checked against the number of profiles; the load methods do that when it is
// passed on.
int Provider::getSelectedProfile() {
    return string2int(database->querySelectedProfile(kSelectedProfile));
}

int Provider::getNumOfProfiles() {
    return numOfProfiles;
}

bool Provider::isNpeOn() {
    return database->queryNpeStatus(kNpeState);
}

// Searches only ports already fetched by loadDeviceTuningsForPort and does not query the others,
// so a device on an unfetched port yields null.
Tuning* Provider::loadTuningForDevice(const std::string& device) {
    // In ascending port order, each port's in EntityOrder: the last one found wins.
    const DeviceTuning* found = nullptr;
    for (const auto& entry : deviceTunings) {
        for (const std::unique_ptr<DeviceTuning>& d : entry.second) {
            if (d->getDevice() == device) {
                found = d.get();
            }
        }
    }
    if (found == nullptr) {
        return nullptr;
    }
    const std::string tuningName = found->getTuning();
    // Tunings are shared by name: the first request creates and reads the object, later ones
    // return it without a query. It keeps the endpoint of the port it was first created for.
    // Growing the vector moves only the owning pointers, so returned pointers stay valid.
    for (const std::unique_ptr<Tuning>& t : tunings) {
        if (t->getName() == tuningName) {
            return t.get();
        }
    }
    tunings.push_back(
            std::make_unique<Tuning>(tuningName, endpointForPortName(found->getPort()), true));
    Tuning* tuning = tunings.back().get();
    database->queryTuning(tuningName, kDefaultName, tuning);
    return tuning;
}

// A port is queried once and its result kept, even an empty one, so rows inserted afterwards do
// not appear for that port.
std::vector<DeviceTuning*> Provider::loadDeviceTuningsForPort(Port port) {
    auto it = deviceTunings.find(port);
    if (it == deviceTunings.end()) {
        it = deviceTunings.emplace(port, database->queryDeviceTunings(kPortNames[port])).first;
    }
    return viewOf(it->second);
}

void Provider::initDatabase() {
    database->init();
}

// Changes an existing row only; setDefaultXmlSignature must have inserted it, otherwise the new
// state is not stored.
void Provider::setNpeOn(bool on) {
    database->updateNpeStatus(kNpeState, on);
}

// Works on the row that setDeviceTuning inserted for this port name; without one nothing is
// stored.
void Provider::updateDeviceTuning(const std::string& portName, const std::string& device) {
    database->updateTuningDevice(portName, device);
}

Profile* Provider::loadDefaultProfile(int id) {
    if (!validProfileId(id, "loadDefaultProfile")) {
        return nullptr;
    }
    database->queryProfileValue(std::to_string(id), kDefaultName, defaultProfiles[id].get());
    return defaultProfiles[id].get();
}

void Provider::setSelectedProfile(int id) {
    database->updateSelectedProfile(kSelectedProfile, std::to_string(id));
}

// The caller has checked id, and init has filled each slot dereferenced here. The result follows
// the numeric order of the endpoints.
std::vector<ProfileEndpoint*> Provider::loadEndpoints(int id, const char* customName,
                                                      std::vector<Endpoints>& endpoints) {
    std::vector<ProfileEndpoint*> result;
    for (const std::unique_ptr<ProfileEndpoint>& e : endpoints[id]) {
        database->queryEndpointValue(std::to_string(id), kEndpointNames[e->getEndpoint()],
                                     customName, e.get());
        result.push_back(e.get());
    }
    return result;
}

std::vector<ProfileEndpoint*> Provider::loadDefaultProfileEndpoints(int id) {
    if (!validProfileId(id, "loadDefaultProfileEndpoints")) {
        return {};
    }
    return loadEndpoints(id, kDefaultName, defaultEndpoints);
}

std::vector<ProfileEndpoint*> Provider::loadProfileEndpoints(int id) {
    if (!validProfileId(id, "loadProfileEndpoints")) {
        return {};
    }
    return loadEndpoints(id, kCustomName, customEndpoints);
}

Profile* Provider::loadProfile(int id) {
    if (!validProfileId(id, "loadProfile")) {
        return nullptr;
    }
    database->queryProfileValue(std::to_string(id), kCustomName, customProfiles[id].get());
    return customProfiles[id].get();
}

ProfileEndpoint* Provider::loadProfileEndpoint(int id, Endpoint e) {
    if (!validProfileId(id, "loadProfileEndpoint")) {
        return nullptr;
    }
    // A negative value turns into a huge size_t, so the one comparison below rejects both ends of
    // the range.
    const auto index = static_cast<size_t>(e);
    if (index >= customEndpoints[id].size()) {
        return nullptr;
    }
    ProfileEndpoint* endpoint = customEndpoints[id][index].get();
    database->queryEndpointValue(std::to_string(id), kEndpointNames[e], kCustomName, endpoint);
    return endpoint;
}

void Provider::save(Profile* p) {
    database->updateProfileValue(p, kCustomName);
}

void Provider::save(ProfileEndpoint* p) {
    database->updateProfileEndpointValue(p, kCustomName);
}

void Provider::save(GeqPreset* p) {
    database->updateGeqValue(p, kCustomName);
}

// Changes only the object in memory; the custom row keeps its old values until save is called.
Profile* Provider::reset(Profile* p) {
    if (p != nullptr) {
        database->queryProfileValue(std::to_string(p->getProfileId()), kDefaultName, p);
    }
    return p;
}

ProfileEndpoint* Provider::reset(ProfileEndpoint* p) {
    if (p != nullptr) {
        database->queryEndpointValue(std::to_string(p->getProfileId()),
                                     kEndpointNames[p->getEndpoint()], kDefaultName, p);
    }
    return p;
}

GeqPreset* Provider::reset(GeqPreset* p) {
    if (p != nullptr) {
        database->queryGeqValue(std::to_string(p->getProfileId()), kDefaultName, p);
    }
    return p;
}

void Provider::create(IeqPreset* p) {
    if (p != nullptr) {
        database->insertValue(p, kDefaultName);
    }
}

// An id of -1 has the helper number each row by count plus one. In an empty table the default row
// gets 1 and the custom row 2, and the object ends with id 2, the custom row's, because that
// insert runs last.
void Provider::create(GeqPreset* p) {
    if (p != nullptr) {
        database->insertValue(p, kDefaultName, -1);
        database->insertValue(p, kCustomName, -1);
    }
}

void Provider::create(Profile* p) {
    if (p != nullptr) {
        database->insertValue(p, kDefaultName, -1);
        database->insertValue(p, kCustomName, -1);
    }
}

void Provider::create(ProfileEndpoint* p) {
    if (p != nullptr) {
        database->insertValue(p, kDefaultName, -1);
        database->insertValue(p, kCustomName, -1);
    }
}

void Provider::create(Tuning* t) {
    if (t != nullptr) {
        database->insertValue(t, kDefaultName);
    }
}

void Provider::create(DeviceTuning* d) {
    if (d != nullptr) {
        database->insertValue(d, kDefaultName);
    }
}

// Drops the tables only; objects already loaded keep their values.
void Provider::clear() {
    database->clear();
}

void Provider::beginTransaction() {
    database->beginTransaction();
}

bool Provider::beginRead() {
    return database->beginReadTransaction();
}

void Provider::endRead() {
    database->endReadTransaction();
}

void Provider::commitTransaction() {
    database->commitTransaction();
}

// Besides the signature, this inserts the initial selection and NPE rows that the update methods
// later depend on.
void Provider::setDefaultXmlSignature(const std::string& signature) {
    database->insertConfigurationValue(kSignature, signature);
    database->insertConfigurationValue(kSelectedProfile, "0");
    database->insertConfigurationValue(kNpeState, "true");
}

std::string Provider::getDefaultXmlSignature() {
    // A new database has no tables yet: it has no signature, and asking would log a failed query.
    if (!database->hasTables()) {
        return std::string();
    }
    return database->queryConfigurationValue(kSignature);
}

void Provider::setDefaultXmlFormatVersion(const std::string& version) {
    database->insertConfigurationValue(kFormatVersion, version);
}

// Has no hasTables check like the signature getter, so asking a database without tables logs a
// failed query.
std::string Provider::getDefaultXmlFormatVersion() {
    return database->queryConfigurationValue(kFormatVersion);
}

void Provider::setDeviceTuning(const std::string& portName, const std::string& device) {
    database->insertConfigurationValue(portName, device);
}

std::string Provider::getDeviceTuning(const std::string& portName) {
    return database->queryConfigurationValue(portName);
}

IeqPreset* Provider::loadIeqPreset(PresetType type) {
    // The null test catches a call made before init has created the presets.
    if (type < 0 || type >= kPresetTypeCount || ieqPresets[type] == nullptr) {
        ALOGE("%s(): invalid preset type %d", "loadIeqPreset", static_cast<int>(type));
        return nullptr;
    }
    database->queryIeqValue(kPresetTypeNames[type], kDefaultName, ieqPresets[type].get());
    return ieqPresets[type].get();
}

bool Provider::hasMissingValues() {
    return database->hasMissingValues();
}

namespace {

// Fills from the entities last in EntityOrder first: a cell takes the first value given to it,
// and the entity last in that order is the one whose row readers take.
template <typename Entity>
int fillFrom(DatabaseHelper& database, const std::vector<Entity*>& entities) {
    int filled = 0;
    // If two entities share a row and offer 3 and then 5 for a NULL cell, the later one writes 5
    // first and the earlier finds the cell taken.
    for (auto it = entities.rbegin(); it != entities.rend(); ++it) {
        filled += database.fillMissingValues(**it);
    }
    return filled;
}

}  // namespace

// One transaction spans all five kinds, so they are stored together or not at all. The count is
// summed before the commit, so a non-zero result does not prove that the values were kept.
int Provider::fillMissingValues(const DeviceData& data) {
    database->beginTransaction();
    int filled = fillFrom(*database, data.getIeqPresets());
    filled += fillFrom(*database, data.getGeqPresets());
    filled += fillFrom(*database, data.getProfiles());
    filled += fillFrom(*database, data.getProfileEndpoints());
    filled += fillFrom(*database, data.getTunings());
    database->commitTransaction();
    return filled;
}

}  // namespace nuvora
