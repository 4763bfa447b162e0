/*
 * Drives Provider against a real SQLite file in a temporary directory and checks what it stores,
 * caches and returns. A test usually builds a known data set, has populate() write it in one
 * transaction, calls init() to build the in-memory objects, and then compares what the load
 * methods return with the source entities. RawDb opens the same file through a second connection,
 * so the rows can be checked without going through Provider's own reads and caches. Row numbers
 * are part of the expectations, so the order in which entities are created matters throughout.
 */
#include "core/database/Provider.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/parser/TuningFileParser.h"
#include "tests/core/database/DbTestSupport.h"
#include "tests/support/DeviceDir.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace nuvora {
namespace {

using db_test::RawDb;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing_support::TempDir;
using testing_support::VerboseLogCapture;

// The order matters: populate() writes one configuration row per port in this sequence, and the
// Create test expects them as rows 1 to 6, from internal_speaker to usb.
constexpr Port kSupportedPorts[] = {Port::INTERNAL_SPEAKER, Port::HDMI,      Port::MIRACAST,
                                    Port::HEADPHONE_PORT,   Port::BLUETOOTH, Port::USB};

// Gives each parameter a one-element value that depends on both the entity and the parameter, base
// plus the parameter's number, so a value stored in the wrong column or row fails a comparison.
// With base 100, the parameter numbered 3 gets {103}. IEQ_ID gets no value here.
template <typename Entity>
void fillAll(Entity& e, int base) {
    for (Parameter p : Entity::kValidParams) {
        if (p != IEQ_ID) {
            e.set(p, {base + static_cast<int>(p)});
        }
    }
}

// Owns a small hand-made data set: entities are created in the order they are given, so their
// row numbers are known.
struct Entities {
    // Tests find their expected objects by position in these lists. Each addProfile() call appends
    // one profile, one GEQ preset and three endpoints, so the endpoints of the second profile
    // start at endpoints[3].
    std::vector<std::unique_ptr<IeqPreset>> ieq;
    std::vector<std::unique_ptr<GeqPreset>> geq;
    std::vector<std::unique_ptr<Profile>> profiles;
    std::vector<std::unique_ptr<ProfileEndpoint>> endpoints;
    std::vector<std::unique_ptr<Tuning>> tunings;
    std::vector<std::unique_ptr<DeviceTuning>> devices;

    // A profile with all its rows; its values start at base.
    void addProfile(int profileId, const std::string& name, PresetType preset, int base) {
        // The lists own the entities through pointers, so an entity keeps its address while later
        // calls make the vectors grow.
        profiles.push_back(std::make_unique<Profile>(profileId, name, preset));
        fillAll(*profiles.back(), base);
        // Speaker, headphone, other is also the order in which loadProfileEndpoints() is expected
        // to return them, which lets tests compare the two lists index by index.
        for (Endpoint e : {Endpoint::SPEAKER, Endpoint::HEADPHONE, Endpoint::OTHER}) {
            endpoints.push_back(std::make_unique<ProfileEndpoint>(profileId, e));
            // Moves each endpoint kind into its own range of values. With base 100 the speaker
            // values start at 1100 and the headphone values at 2100, so endpoints of one profile
            // cannot be mistaken for each other or for the profile itself.
            fillAll(*endpoints.back(), base + 1000 * (static_cast<int>(e) + 1));
        }
        geq.push_back(std::make_unique<GeqPreset>(profileId));
        fillAll(*geq.back(), base);
    }
};

// Repopulates the database the way start-up does after the tuning file changed.
template <typename Ieq, typename Geq, typename Prof, typename Endp, typename Tun, typename Dev>
void populate(Provider& provider, const Ieq& ieq, const Geq& geq, const Prof& profiles,
              const Endp& endpoints, const Tun& tunings, const Dev& devices,
              const std::string& signature, const std::string& version) {
    // Clearing, creating the tables and filling them all happen inside one transaction, which ends
    // only after the signature and version are set. The tables must exist before the first
    // create(), so initDatabase() comes between clear() and the loops.
    provider.beginTransaction();
    provider.clear();
    provider.initDatabase();
    // Writing &*p yields a plain pointer from both a unique_ptr and a raw pointer, so the same
    // template takes the lists of Entities and the ones the parser hands out.
    for (const auto& p : ieq)
        provider.create(&*p);
    for (const auto& p : geq)
        provider.create(&*p);
    for (const auto& p : profiles)
        provider.create(&*p);
    for (const auto& p : endpoints)
        provider.create(&*p);
    for (const auto& p : tunings)
        provider.create(&*p);
    for (const auto& p : devices)
        provider.create(&*p);
    for (Port port : kSupportedPorts) {
        // Each port starts out with its own name as its selected device, so
        // getDeviceTuning("hdmi") gives "hdmi" until updateDeviceTuning() changes it.
        provider.setDeviceTuning(kPortNames[port], kPortNames[port]);
    }
    provider.setDefaultXmlSignature(signature);
    provider.setDefaultXmlFormatVersion(version);
    provider.commitTransaction();
}

// Shorthand for the hand-made data sets. The signature and version literals are repeated in the
// expectations of the Create and Init tests, so they have to change together.
void populate(Provider& provider, const Entities& e) {
    populate(provider, e.ieq, e.geq, e.profiles, e.endpoints, e.tunings, e.devices,
             "0123456789abcdef0123456789abcdef", "1.0.0");
}

// Each test gets a fixture object of its own, and with it a new directory, so no rows carry over
// from one test to the next.
class ProviderTest : public ::testing::Test {
  protected:
    std::string dbPath() const { return dir.file(Provider::kDatabaseName); }
    // Provider is given the directory, while RawDb is given the file inside it that dbPath()
    // names. Calling this twice in one test gives two providers on the same database, which is how
    // the Save test checks that changes persist.
    std::unique_ptr<Provider> makeProvider() { return std::make_unique<Provider>(dir.path()); }

    // Two profiles (ids 0 and 1), every IEQ preset, and a speaker and a headphone tuning bound
    // to the internal speaker, the headphone port and Bluetooth.
    Entities twoProfiles() {
        Entities e;
        e.addProfile(0, "Smart", BALANCED, 0);
        e.addProfile(1, "Movie", WARM, 100);
        // The presets are added in the order of their type so that a test can find one as
        // e.ieq[WARM]. The target {t, -t} differs for each type, while the frequencies are the
        // same for all four.
        for (PresetType t : {OFF, BALANCED, WARM, DETAILED}) {
            e.ieq.push_back(std::make_unique<IeqPreset>(t));
            e.ieq.back()->set(IEQ_FREQUENCY, {65, 136});
            e.ieq.back()->set(IEQ_TARGET, {t, -t});
        }
        e.tunings.push_back(std::make_unique<Tuning>("speaker_stereo", Endpoint::SPEAKER, false));
        fillAll(*e.tunings.back(), 10);
        // Two devices, the headphone port and Bluetooth, are bound to this one tuning on purpose:
        // the tuning test relies on it to show that both get the same loaded object.
        e.tunings.push_back(
                std::make_unique<Tuning>("headphone_generic", Endpoint::HEADPHONE, false));
        fillAll(*e.tunings.back(), 20);
        e.devices.push_back(std::make_unique<DeviceTuning>("internal_speaker", "internal_speaker",
                                                           "speaker_stereo"));
        e.devices.push_back(std::make_unique<DeviceTuning>("headphone_port", "headphone_port",
                                                           "headphone_generic"));
        e.devices.push_back(
                std::make_unique<DeviceTuning>("bluetooth", "bluetooth", "headphone_generic"));
        return e;
    }

    // As a fixture member it outlives the providers and RawDb objects local to a test body, so
    // they are gone before the directory object is destroyed.
    TempDir dir;
};

// Checks the row layout that other tests build on. An editable entity takes two consecutive rows,
// default first and custom second, so the nth profile has rows 2n-1 and 2n: profile 1, created
// second, has rows 3 and 4. IEQ presets and tunings get a default row only.
TEST_F(ProviderTest, Create_WritesDefaultThenCustomRowOfEachEditableEntity) {
    Entities e = twoProfiles();
    {
        // The inner scope destroys the provider before RawDb opens the file, so the rows below are
        // read after the writer has gone.
        auto provider = makeProvider();
        populate(*provider, e);
        // After create the object carries the number of its custom row.
        EXPECT_EQ(e.profiles[0]->getId(), 2);
        EXPECT_EQ(e.profiles[1]->getId(), 4);
    }
    RawDb raw(dbPath());
    EXPECT_EQ(raw.dump("SELECT _id, custom_name, profile_id, name FROM profiles"),
              "1|default|0|Smart\n2|custom|0|Smart\n3|default|1|Movie\n4|custom|1|Movie\n");
    // Two profiles with three endpoints each give six rows, once as default and once as custom.
    EXPECT_EQ(raw.dump("SELECT count(*) FROM profile_endpoints GROUP BY custom_name"), "6\n6\n");
    EXPECT_EQ(raw.dump("SELECT _id, custom_name FROM geq_presets"),
              "1|default\n2|custom\n3|default\n4|custom\n");
    EXPECT_EQ(raw.dump("SELECT DISTINCT custom_name FROM ieq_presets"), "default\n");
    EXPECT_EQ(raw.dump("SELECT DISTINCT custom_name FROM tunings"), "default\n");
    // populate() passes neither Profile nor State, yet both rows appear between signature and
    // version, holding the initial selection 0 and the state true. Together with six ports, the
    // signature and the version they make the ten rows that other tests count.
    EXPECT_EQ(raw.table("configuration"),
              "1|internal_speaker|internal_speaker\n2|hdmi|hdmi\n3|miracast|miracast\n"
              "4|headphone_port|headphone_port\n5|bluetooth|bluetooth\n6|usb|usb\n"
              "7|signature|0123456789abcdef0123456789abcdef\n8|Profile|0\n9|State|true\n"
              "10|version|1.0.0\n");
}

// For each profile init() must provide two separate objects, one from the custom row and one from
// the default row. Both hold the same values here because nothing was saved after populate(), so
// the row numbers 2 and 1 are what tell them apart.
TEST_F(ProviderTest, Init_WhenPopulated_LoadsUserAndDefaultObjects) {
    Entities e = twoProfiles();
    auto provider = makeProvider();
    populate(*provider, e);
    ASSERT_EQ(provider->init(), 0);
    EXPECT_EQ(provider->getNumOfProfiles(), 2);

    Profile* user = provider->loadProfile(0);
    Profile* original = provider->loadDefaultProfile(0);
    ASSERT_NE(user, nullptr);
    ASSERT_NE(original, nullptr);
    EXPECT_NE(user, original);
    EXPECT_EQ(user->getId(), 2);
    EXPECT_EQ(original->getId(), 1);
    EXPECT_TRUE(user->equals(*e.profiles[0]));
    EXPECT_EQ(user->getSelectedIeqPreset(), BALANCED);
    EXPECT_EQ(provider->loadProfile(1)->getName(), "Movie");
    // Loading again fills the same object.
    EXPECT_EQ(provider->loadProfile(0), user);

    std::vector<ProfileEndpoint*> endpoints = provider->loadProfileEndpoints(1);
    ASSERT_EQ(endpoints.size(), 3u);
    for (size_t i = 0; i < endpoints.size(); ++i) {
        // In the order of their kind.
        EXPECT_EQ(endpoints[i]->getEndpoint(), static_cast<Endpoint>(i));
        // Skips the three endpoints of profile 0: for i = 1 the expected object is e.endpoints[4],
        // the headphone endpoint of profile 1.
        EXPECT_TRUE(endpoints[i]->equals(*e.endpoints[3 + i]));
    }
    EXPECT_EQ(provider->loadProfileEndpoint(1, Endpoint::HEADPHONE)->getEndpoint(),
              Endpoint::HEADPHONE);
    EXPECT_THAT(endpoints, Contains(provider->loadProfileEndpoint(1, Endpoint::HEADPHONE)));
    EXPECT_TRUE(provider->loadGeqPreset(1)->equals(*e.geq[1]));
    EXPECT_TRUE(provider->loadDefaultGeqPreset(1)->equals(*e.geq[1]));
    EXPECT_TRUE(provider->loadIeqPreset(WARM)->equals(*e.ieq[WARM]));

    // State and selected profile were not set by the test; these are the initial values stored
    // while the database was populated.
    EXPECT_TRUE(provider->isNpeOn());
    EXPECT_EQ(provider->getSelectedProfile(), 0);
    EXPECT_EQ(provider->getDeviceTuning("hdmi"), "hdmi");
    EXPECT_EQ(provider->getDefaultXmlSignature(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(provider->getDefaultXmlFormatVersion(), "1.0.0");
}

// Edits the objects Provider handed out, in place, and saves them. Only the custom rows may
// change, and they must keep their numbers, since the default rows are what a later reset goes
// back to.
TEST_F(ProviderTest, Save_RewritesCustomRowUnderItsNumber) {
    Entities e = twoProfiles();
    auto provider = makeProvider();
    populate(*provider, e);
    ASSERT_EQ(provider->init(), 0);
    Profile* profile = provider->loadProfile(0);
    std::vector<ProfileEndpoint*> endpoints = provider->loadProfileEndpoints(0);
    GeqPreset* geq = provider->loadGeqPreset(0);
    RawDb raw(dbPath());
    // Taken before the first edit, so that the same three queries at the end show whether save()
    // touched a default row.
    const std::string defaults =
            raw.dump("SELECT * FROM profiles WHERE custom_name = 'default'") +
            raw.dump("SELECT * FROM profile_endpoints WHERE custom_name = 'default'") +
            raw.dump("SELECT * FROM geq_presets WHERE custom_name = 'default'");

    profile->set(IEQ_AMOUNT, {7});
    profile->setSelectedIeqPreset(DETAILED);
    provider->save(profile);
    for (ProfileEndpoint* endpoint : endpoints) {
        endpoint->set(VOLMAX_BOOST, {-1, -2});
        provider->save(endpoint);
    }
    // An empty value list is a legal value: it is stored as an empty cell, hence "2|" below, and
    // must come back as an empty list and not as the default gains.
    geq->set(GEQ_GAIN, {});
    provider->save(geq);

    EXPECT_EQ(raw.dump("SELECT _id, selected_ieq_preset_type, ieq_amount FROM profiles WHERE "
                       "custom_name = 'custom' AND profile_id = '0'"),
              "2|detailed|7\n");
    // Endpoint rows also come in default and custom pairs, so profile 0 has its custom rows at 2,
    // 4 and 6.
    EXPECT_EQ(raw.dump("SELECT _id, endpoint, volmax_boost FROM profile_endpoints WHERE "
                       "custom_name = 'custom' AND profile_id = '0' ORDER BY _id"),
              "2|speaker|-1,-2\n4|headphone|-1,-2\n6|other|-1,-2\n");
    EXPECT_EQ(raw.dump("SELECT _id, geq_gain FROM geq_presets WHERE custom_name = 'custom' AND "
                       "profile_id = '0'"),
              "2|\n");
    EXPECT_EQ(raw.dump("SELECT * FROM profiles WHERE custom_name = 'default'") +
                      raw.dump("SELECT * FROM profile_endpoints WHERE custom_name = 'default'") +
                      raw.dump("SELECT * FROM geq_presets WHERE custom_name = 'default'"),
              defaults);

    // A new provider on the same file sees the saved values.
    const ParameterValues::ValueMap saved = profile->values;
    // This is the unique_ptr's reset(), which destroys the provider, unlike
    // provider->reset(profile) in the next test. The values were copied first so that the
    // comparison does not read through a pointer obtained from the destroyed provider.
    provider.reset();
    auto reopened = makeProvider();
    ASSERT_EQ(reopened->init(), 0);
    Profile* loaded = reopened->loadProfile(0);
    EXPECT_EQ(loaded->values, saved);
    EXPECT_EQ(loaded->getSelectedIeqPreset(), DETAILED);
    EXPECT_THAT(reopened->loadGeqPreset(0)->values[GEQ_GAIN], IsEmpty());
}

// Covers both kinds of change: the profile edit is saved to its custom row, while the endpoint and
// GEQ edits exist only in memory. reset() must bring back the default values in all three objects,
// and return the same pointer it was given.
TEST_F(ProviderTest, Reset_RestoresFileValuesWithoutWriting) {
    Entities e = twoProfiles();
    auto provider = makeProvider();
    populate(*provider, e);
    ASSERT_EQ(provider->init(), 0);
    Profile* profile = provider->loadProfile(1);
    ProfileEndpoint* endpoint = provider->loadProfileEndpoint(1, Endpoint::SPEAKER);
    GeqPreset* geq = provider->loadGeqPreset(1);
    profile->set(IEQ_AMOUNT, {1});
    profile->setSelectedIeqPreset(OFF);
    provider->save(profile);
    endpoint->set(SURROUND_BOOST, {1});
    geq->set(GEQ_GAIN, {1});
    RawDb raw(dbPath());
    // Taken after save(), so the custom profile row already holds the edit. An equal dump
    // afterwards shows that reset() left that row as it was and changed the object only.
    const std::string before =
            raw.table("profiles") + raw.table("profile_endpoints") + raw.table("geq_presets");

    EXPECT_EQ(provider->reset(profile), profile);
    EXPECT_EQ(provider->reset(endpoint), endpoint);
    EXPECT_EQ(provider->reset(geq), geq);
    EXPECT_TRUE(profile->equals(*e.profiles[1]));
    EXPECT_EQ(profile->getSelectedIeqPreset(), WARM);
    EXPECT_TRUE(endpoint->equals(*e.endpoints[3]));
    EXPECT_TRUE(geq->equals(*e.geq[1]));
    // The object now carries the default row's number.
    EXPECT_EQ(profile->getId(), 3);
    EXPECT_EQ(raw.table("profiles") + raw.table("profile_endpoints") + raw.table("geq_presets"),
              before);
    // The cast selects the Profile overload of reset(), as a bare nullptr would fit several.
    EXPECT_EQ(provider->reset(static_cast<Profile*>(nullptr)), nullptr);
}

// These accessors work on a populated database without init(). The row count staying at ten shows
// that the setters change the existing rows and do not append new ones.
TEST_F(ProviderTest, ConfigurationSetters_UpdateExistingRows) {
    Entities e = twoProfiles();
    auto provider = makeProvider();
    populate(*provider, e);
    provider->setNpeOn(false);
    provider->setSelectedProfile(1);
    provider->updateDeviceTuning("hdmi", "tv_soundbar");
    EXPECT_FALSE(provider->isNpeOn());
    EXPECT_EQ(provider->getSelectedProfile(), 1);
    EXPECT_EQ(provider->getDeviceTuning("hdmi"), "tv_soundbar");
    EXPECT_EQ(RawDb(dbPath()).dump("SELECT count(*) FROM configuration"), "10\n");
}

// A device is resolved in two steps, from device name to binding and from binding to tuning. The
// first step uses only bindings that loadDeviceTuningsForPort() has brought into memory, so the
// lookup gives null before the ports are loaded, even though the row is in the database.
TEST_F(ProviderTest, LoadTuningForDevice_ReadsEachTuningOnceFromCachedBindings) {
    Entities e = twoProfiles();
    auto provider = makeProvider();
    populate(*provider, e);
    ASSERT_EQ(provider->init(), 0);
    // Bindings are only known for ports loaded before.
    EXPECT_EQ(provider->loadTuningForDevice("bluetooth"), nullptr);
    for (Port port : kSupportedPorts) {
        provider->loadDeviceTuningsForPort(port);
    }
    EXPECT_EQ(provider->loadTuningForDevice("no_such_device"), nullptr);

    Tuning* headphone = provider->loadTuningForDevice("headphone_port");
    ASSERT_NE(headphone, nullptr);
    EXPECT_EQ(headphone->getName(), "headphone_generic");
    EXPECT_EQ(headphone->getEndpoint(), Endpoint::HEADPHONE);
    EXPECT_FALSE(headphone->isMono());
    EXPECT_TRUE(headphone->isReadonly());
    // The qualified name calls the comparison of the ParameterValues base class. The name,
    // endpoint and mono flag are checked separately above.
    EXPECT_TRUE(headphone->ParameterValues::equals(*e.tunings[1]));
    // Comparing pointers, not contents, shows that the shared tuning is loaded into one object and
    // that asking again returns it.
    EXPECT_EQ(provider->loadTuningForDevice("bluetooth"), headphone);
    EXPECT_EQ(provider->loadTuningForDevice("headphone_port"), headphone);
    EXPECT_EQ(provider->loadTuningForDevice("internal_speaker")->getName(), "speaker_stereo");
}

TEST_F(ProviderTest, LoadDeviceTuningsForPort_CachesEvenAnEmptyResult) {
    Entities e = twoProfiles();
    auto provider = makeProvider();
    populate(*provider, e);
    EXPECT_THAT(provider->loadDeviceTuningsForPort(Port::USB), IsEmpty());
    RawDb raw(dbPath());
    // Adds a USB binding behind the provider's back. The next call must still return nothing,
    // which shows that an empty answer is remembered and the table is not read again. Number 9 is
    // free because twoProfiles() creates only three bindings.
    ASSERT_TRUE(
            raw.exec("INSERT INTO device_tunings VALUES (9, 'default', 'usb', 'usb', "
                     "'headphone_generic')"));
    EXPECT_THAT(provider->loadDeviceTuningsForPort(Port::USB), IsEmpty());

    std::vector<DeviceTuning*> speaker = provider->loadDeviceTuningsForPort(Port::INTERNAL_SPEAKER);
    ASSERT_EQ(speaker.size(), 1u);
    EXPECT_EQ((*speaker.begin())->getDevice(), "internal_speaker");
    // The vectors hold pointers, so equality means the second call returned the very same objects.
    EXPECT_EQ(provider->loadDeviceTuningsForPort(Port::INTERNAL_SPEAKER), speaker);
}

// The tables exist but are empty. init() then fails with -19 and builds no objects, so even an IEQ
// preset cannot be loaded.
TEST_F(ProviderTest, Init_WhenNoProfileRows_ReturnsNoDevice) {
    auto provider = makeProvider();
    provider->initDatabase();
    // Capturing starts after initDatabase(), so the exact match below covers only what init() logs
    // under this tag.
    VerboseLogCapture log;
    EXPECT_EQ(provider->init(), -19);
    EXPECT_THAT(log.messages("NvrDatabaseProvider"),
                ElementsAre("E init(): No profiles found from the database"));
    EXPECT_EQ(provider->getNumOfProfiles(), 0);
    EXPECT_EQ(provider->loadProfile(0), nullptr);
    EXPECT_EQ(provider->loadIeqPreset(OFF), nullptr);
}

// The number of profiles decides how many objects are built, and the position serves as the
// profile id. Ids 1 and 2 give a count of two and so positions 0 and 1: position 0 matches no row
// and stays blank with id -1, and position 1 gets "One". The data set has no IEQ presets, tunings
// or bindings, and init() still returns 0.
TEST_F(ProviderTest, Init_WhenProfileIdsDoNotStartAtZero_BuildsObjectsByPosition) {
    Entities e;
    e.addProfile(1, "One", WARM, 0);
    e.addProfile(2, "Two", DETAILED, 100);
    auto provider = makeProvider();
    populate(*provider, e);
    ASSERT_EQ(provider->init(), 0);
    ASSERT_EQ(provider->getNumOfProfiles(), 2);
    Profile* first = provider->loadProfile(0);
    EXPECT_TRUE(first->values.empty());
    EXPECT_EQ(first->getId(), -1);
    EXPECT_EQ(first->getSelectedIeqPreset(), OFF);
    Profile* second = provider->loadProfile(1);
    EXPECT_EQ(second->getName(), "One");
    EXPECT_TRUE(second->equals(*e.profiles[0]));
}

TEST_F(ProviderTest, Load_WhenIdOutOfRange_ReturnsNothing) {
    Entities e = twoProfiles();
    auto provider = makeProvider();
    populate(*provider, e);
    ASSERT_EQ(provider->init(), 0);
    // With two profiles the valid ids are 0 and 1, so -1 and 2 are the nearest values outside the
    // range on either side.
    for (int id : {-1, 2, 1000}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(provider->loadProfile(id), nullptr);
        EXPECT_EQ(provider->loadDefaultProfile(id), nullptr);
        EXPECT_EQ(provider->loadGeqPreset(id), nullptr);
        EXPECT_EQ(provider->loadDefaultGeqPreset(id), nullptr);
        EXPECT_THAT(provider->loadProfileEndpoints(id), IsEmpty());
        EXPECT_THAT(provider->loadDefaultProfileEndpoints(id), IsEmpty());
        EXPECT_EQ(provider->loadProfileEndpoint(id, Endpoint::SPEAKER), nullptr);
    }
    // The four preset types end at 3, which makes 4 the first value past them.
    EXPECT_EQ(provider->loadIeqPreset(static_cast<PresetType>(4)), nullptr);
}

TEST_F(ProviderTest, Create_WhenNull_WritesNothing) {
    auto provider = makeProvider();
    provider->initDatabase();
    VerboseLogCapture log;
    // Each cast picks one overload of create(), so all six entity types are covered. The check
    // looks at the log of the database layer and not at the tables.
    provider->create(static_cast<IeqPreset*>(nullptr));
    provider->create(static_cast<GeqPreset*>(nullptr));
    provider->create(static_cast<Profile*>(nullptr));
    provider->create(static_cast<ProfileEndpoint*>(nullptr));
    provider->create(static_cast<Tuning*>(nullptr));
    provider->create(static_cast<DeviceTuning*>(nullptr));
    EXPECT_THAT(log.messages("DatabaseHelper"), IsEmpty());
}

TEST_F(ProviderTest, Provider_WhenDatabaseCannotOpen_ReportsNothingToWorkWith) {
    // A regular file stands where the provider expects a directory, so no database file can be
    // opened beneath it.
    testing_support::writeFile(dir.file("media"), "");
    auto provider = std::make_unique<Provider>(dir.file("media"));
    // Starts after the constructor, so the "not connected" message expected below comes from the
    // calls made here and not from the attempt to open the file.
    VerboseLogCapture log;
    EXPECT_EQ(provider->init(), -19);
    EXPECT_FALSE(provider->isNpeOn());
    // Without a database the getters fall back to fixed values. Profile 0 is also a valid
    // selection, so this result alone does not tell a caller that reading failed.
    EXPECT_EQ(provider->getSelectedProfile(), 0);
    EXPECT_EQ(provider->getDefaultXmlSignature(), "");
    EXPECT_THAT(provider->loadDeviceTuningsForPort(Port::HDMI), IsEmpty());
    EXPECT_THAT(log.messages("DatabaseHelper"), Contains("E the database is not connected"));
}

// The sample tuning file parses into a data set whose every entity is stored and read back.
TEST_F(ProviderTest, Populate_WhenSampleFileParsed_StoresAndReadsBackEveryEntity) {
    TuningFileParser parser;
    ASSERT_EQ(parser.setTuningFile(testing_support::sampleTuningFile()), 0);
    DeviceData* data = parser.getDeviceData();
    ASSERT_NE(data, nullptr);
    auto provider = makeProvider();
    {
        VerboseLogCapture log;
        populate(*provider, data->getIeqPresets(), data->getGeqPresets(), data->getProfiles(),
                 data->getProfileEndpoints(), data->getTunings(), data->getDeviceTunings(),
                 "signature", data->getFormatVersion());
        EXPECT_THAT(log.messages("DatabaseHelper"), Not(Contains(HasSubstr("failed"))));
    }
    RawDb raw(dbPath());
    // Five profiles with a default and a custom row each give 10 profile and 10 GEQ rows, and 5 x
    // 3 x 2 = 30 endpoint rows. The 4 IEQ presets, 4 tunings and 8 bindings are stored once, and
    // the configuration has its usual ten rows.
    EXPECT_EQ(raw.dump("SELECT (SELECT count(*) FROM ieq_presets), (SELECT count(*) FROM "
                       "geq_presets), (SELECT count(*) FROM profiles), (SELECT count(*) FROM "
                       "profile_endpoints), (SELECT count(*) FROM tunings), (SELECT count(*) "
                       "FROM device_tunings), (SELECT count(*) FROM configuration)"),
              "4|10|10|30|4|8|10\n");
    // No empty cell anywhere: every parameter of the file made it into its column.
    EXPECT_EQ(raw.dump("SELECT count(*) FROM tunings WHERE audio_optimizer_frequency = '' OR "
                       "output_mix_matrix = '' OR virtual_bass_subgains = ''"),
              "0\n");

    ASSERT_EQ(provider->init(), 0);
    ASSERT_EQ(provider->getNumOfProfiles(), 5);
    for (Profile* expected : data->getProfiles()) {
        const int id = expected->getProfileId();
        SCOPED_TRACE(expected->getName());
        Profile* user = provider->loadProfile(id);
        Profile* original = provider->loadDefaultProfile(id);
        EXPECT_TRUE(user->equals(*expected));
        EXPECT_TRUE(original->equals(*expected));
        EXPECT_EQ(user->getName(), expected->getName());
        EXPECT_EQ(user->getSelectedGeqPreset(), id);
        EXPECT_TRUE(provider->loadGeqPreset(id)->values ==
                    provider->loadDefaultGeqPreset(id)->values);
    }
    for (ProfileEndpoint* expected : data->getProfileEndpoints()) {
        ProfileEndpoint* loaded =
                provider->loadProfileEndpoint(expected->getProfileId(), expected->getEndpoint());
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(loaded->equals(*expected));
    }
    for (GeqPreset* expected : data->getGeqPresets()) {
        EXPECT_TRUE(provider->loadDefaultGeqPreset(expected->getProfileId())->equals(*expected));
    }
    for (IeqPreset* expected : data->getIeqPresets()) {
        EXPECT_TRUE(provider->loadIeqPreset(expected->getType())->equals(*expected));
    }
    // Besides checking the ports, this loop brings their bindings into memory. The loop over the
    // bindings below depends on it, as loadTuningForDevice() finds nothing for a port not yet
    // loaded.
    for (Port port : kSupportedPorts) {
        SCOPED_TRACE(kPortNames[port]);
        EXPECT_THAT(provider->loadDeviceTuningsForPort(port), Not(IsEmpty()));
        EXPECT_EQ(provider->getDeviceTuning(kPortNames[port]), kPortNames[port]);
    }
    for (DeviceTuning* binding : data->getDeviceTunings()) {
        SCOPED_TRACE(binding->getDevice());
        Tuning* loaded = provider->loadTuningForDevice(binding->getDevice());
        ASSERT_NE(loaded, nullptr);
        for (Tuning* expected : data->getTunings()) {
            if (expected->getName() == binding->getTuning()) {
                EXPECT_TRUE(loaded->ParameterValues::equals(*expected));
                // Equal sizes mean that a loaded tuning has an entry for every valid parameter, in
                // addition to matching the parsed values.
                EXPECT_EQ(loaded->values.size(), Tuning::kValidParams.size());
                EXPECT_EQ(loaded->isMono(), expected->isMono());
                EXPECT_EQ(loaded->getEndpoint(), expected->getEndpoint());
            }
        }
    }
    EXPECT_EQ(provider->getDefaultXmlFormatVersion(), "1.4.2");
}

}  // namespace
}  // namespace nuvora
