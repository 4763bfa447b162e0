#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/database/DatabaseHelper.h"
#include "core/model/DeviceData.h"
#include "core/model/DeviceTuning.h"
#include "core/model/GeqPreset.h"
#include "core/model/IeqPreset.h"
#include "core/model/Profile.h"
#include "core/model/ProfileEndpoint.h"
#include "core/model/Tuning.h"
#include "core/model/Vocabulary.h"
#include "platform/BuildConfig.h"

namespace nuvora {

// The tuning context's door to persistent settings. Owns the DatabaseHelper and exactly one
// in-memory object per stored entity; loads fill those objects in place, so the pointers it
// hands out stay valid for its whole lifetime.
//
// Rows named kDefaultName hold the tuning file's values and are written only when the database
// is repopulated; rows named kCustomName hold the user's copy of every profile, profile
// endpoint and GEQ preset. IEQ presets, tunings and device tunings have "default" rows only.
//
// No lock: used under the context manager's lock at start-up and under the global context's
// lock afterwards.
class Provider {
  public:
    static constexpr const char kDefaultName[] = "default";
    static constexpr const char kCustomName[] = "custom";
    static constexpr const char kSignature[] = "signature";
    static constexpr const char kFormatVersion[] = "version";
    static constexpr const char kSelectedProfile[] = "Profile";
    static constexpr const char kNpeState[] = "State";
    static constexpr const char kDatabaseName[] = "orb_sqlite3.db";

    // Opens dbDir/orb_sqlite3.db; no objects until init.
    explicit Provider(const std::string& dbDir = nms::config::kDatabaseDir);
    virtual ~Provider();

    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    // Builds the per-profile objects from the "default" profile rows: 0, or -19 when the
    // database holds no profile.
    int init();
    GeqPreset* loadDefaultGeqPreset(int id);
    GeqPreset* loadGeqPreset(int id);

    virtual int getSelectedProfile();
    virtual int getNumOfProfiles();
    virtual bool isNpeOn();
    // The tuning of a device whose device tuning is cached; null when none names the device.
    virtual Tuning* loadTuningForDevice(const std::string& device);
    // The port's device tunings in EntityOrder (by device, then tuning name), read from the
    // database on the first call per port. The provider keeps them.
    virtual std::vector<DeviceTuning*> loadDeviceTuningsForPort(Port port);
    virtual void initDatabase();
    virtual void setNpeOn(bool on);
    virtual void updateDeviceTuning(const std::string& portName, const std::string& device);
    virtual Profile* loadDefaultProfile(int id);
    virtual void setSelectedProfile(int id);
    // The three endpoints of the profile, in Endpoint order.
    virtual std::vector<ProfileEndpoint*> loadDefaultProfileEndpoints(int id);
    virtual std::vector<ProfileEndpoint*> loadProfileEndpoints(int id);
    virtual Profile* loadProfile(int id);
    // Reads the "custom" row of endpoint e of profile id into that profile's user endpoint.
    virtual ProfileEndpoint* loadProfileEndpoint(int id, Endpoint e);
    // Rewrite the user's row of the object under the object's id.
    virtual void save(Profile* p);
    virtual void save(ProfileEndpoint* p);
    virtual void save(GeqPreset* p);
    // Read the tuning file's row into the object (values, selections and row id); the database
    // is not changed.
    virtual Profile* reset(Profile* p);
    virtual ProfileEndpoint* reset(ProfileEndpoint* p);
    virtual GeqPreset* reset(GeqPreset* p);
    // Repopulation writers: a "default" row, and for editable entities a "custom" row after it.
    virtual void create(IeqPreset* p);
    virtual void create(GeqPreset* p);
    virtual void create(Profile* p);
    virtual void create(ProfileEndpoint* p);
    virtual void create(Tuning* t);
    virtual void create(DeviceTuning* d);
    virtual void clear();
    virtual void beginTransaction();
    // Around a series of loads; see DatabaseHelper::beginReadTransaction.
    virtual bool beginRead();
    virtual void endRead();
    virtual void commitTransaction();
    // Writes the "signature", "Profile" ("0") and "State" ("true") rows.
    virtual void setDefaultXmlSignature(const std::string& signature);
    virtual std::string getDefaultXmlSignature();
    virtual void setDefaultXmlFormatVersion(const std::string& version);
    virtual std::string getDefaultXmlFormatVersion();
    virtual void setDeviceTuning(const std::string& portName, const std::string& device);
    virtual std::string getDeviceTuning(const std::string& portName);
    virtual IeqPreset* loadIeqPreset(PresetType type);

    // Whether rows lack values of parameters that this build knows and the database did not
    // (columns added when the database was opened).
    virtual bool hasMissingValues();
    // Gives those cells, in the rows of both names, the tuning file's values, in one
    // transaction: the user's other settings stay, and a parameter new to the database starts
    // at the file's value. Where the file gives one identity twice, the entity in force (the one
    // last in EntityOrder) gives the values. Returns the number of cells filled.
    virtual int fillMissingValues(const DeviceData& data);

  private:
    // The endpoints of one profile, indexed by Endpoint.
    using Endpoints = std::array<std::unique_ptr<ProfileEndpoint>, kEndpointCount>;

    bool validProfileId(int id, const char* caller) const;
    std::vector<ProfileEndpoint*> loadEndpoints(int id, const char* customName,
                                                std::vector<Endpoints>& endpoints);

    std::unique_ptr<DatabaseHelper> database;
    // Tunings read so far, shared by every device bound to them.
    std::vector<std::unique_ptr<Tuning>> tunings;
    // Indexed by profile id; numOfProfiles entries each after init.
    std::vector<std::unique_ptr<Profile>> customProfiles;
    std::vector<std::unique_ptr<Profile>> defaultProfiles;
    std::vector<Endpoints> customEndpoints;
    std::vector<Endpoints> defaultEndpoints;
    std::vector<std::unique_ptr<GeqPreset>> customGeqPresets;
    std::vector<std::unique_ptr<GeqPreset>> defaultGeqPresets;
    // Indexed by PresetType; null before init.
    std::array<std::unique_ptr<IeqPreset>, kPresetTypeCount> ieqPresets;
    // Device tunings read so far, per port, in EntityOrder.
    std::map<Port, std::vector<std::unique_ptr<DeviceTuning>>> deviceTunings;
    int numOfProfiles = 0;
};

}  // namespace nuvora
