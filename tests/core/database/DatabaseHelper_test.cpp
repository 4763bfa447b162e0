/*
 * Exercises DatabaseHelper against real SQLite files in temporary directories, from creating the
 * tables to writing, reading and rewriting rows and to opening or saving under failure. Entities
 * go in through the helper, and a second, raw connection to the same file then shows the cells
 * exactly as stored, so an encoding error cannot hide behind a matching decoding error. Log
 * capture checks what a refused or failed operation reports. Tests on the fixture start with an
 * open database whose tables exist; the open and failure tests build their own helper because the
 * state of the file or directory before opening is what they vary.
 */
#include "core/database/DatabaseHelper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/core/database/DbTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace nuvora {
namespace {

using db_test::RawDb;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing_support::TempDir;
using testing_support::VerboseLogCapture;

constexpr char kDbName[] = "test.db";
// Log captures are filtered by this tag, so it has to equal the one the helper logs under; with
// another tag the lists of messages would come back empty.
constexpr char kTag[] = "DatabaseHelper";

// Gives every valid parameter of the entity (IEQ_ID aside) the list [base + parameter].
template <typename Entity>
void fillAll(Entity& e, int base) {
    for (Parameter p : Entity::kValidParams) {
        if (p != IEQ_ID) {
            // Each parameter gets a value of its own, so a cell written to the wrong column shows
            // up. With base 0, IEQ_AMOUNT becomes 29, IEQ_ENABLE 30 and VOLUME_MODELER_ENABLE 71;
            // with base 100, IEQ_ENABLE becomes 130. Expected rows further down depend on these
            // numbers and change if the Parameter enumeration is reordered.
            e.set(p, {base + static_cast<int>(p)});
        }
    }
}

// GoogleTest builds a new fixture for each test, so each one gets its own directory and an empty
// database, and row numbering starts at 1 again.
class DatabaseHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db = std::make_unique<DatabaseHelper>(kDbName, dir.path());
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use db
        // without checking that it opened.
        ASSERT_TRUE(db->isOpen());
        db->init();
    }

    std::string dbPath() const { return dir.file(kDbName); }

    // Declared before db on purpose: members are destroyed in reverse order, so the helper goes
    // before the directory that holds its file.
    TempDir dir;
    std::unique_ptr<DatabaseHelper> db;
};

TEST_F(DatabaseHelperTest, Init_CreatesSevenTablesWithColumnsInOrder) {
    RawDb raw(dbPath());
    // Sorting by the rowid of sqlite_master gives the order of creation, so this pins the order in
    // which init() makes the tables as well as their names.
    EXPECT_EQ(raw.dump("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
              "configuration\nieq_presets\ngeq_presets\nprofiles\nprofile_endpoints\ntunings\n"
              "device_tunings\n");
    struct Case {
        std::string table;
        std::string columns;
    };
    const Case cases[] = {
            {"configuration", "_id INTEGER,key TEXT,value TEXT"},
            {"ieq_presets",
             "_id INTEGER,custom_name TEXT,preset_type TEXT,ieq_frequency TEXT,"
             "ieq_target TEXT"},
            {"geq_presets",
             "_id INTEGER,custom_name TEXT,profile_id TEXT,geq_frequency TEXT,"
             "geq_gain TEXT"},
            {"profiles",
             "_id INTEGER,custom_name TEXT,profile_id TEXT,name TEXT,selected_ieq_preset_type "
             "TEXT,selected_geq_preset_id TEXT,ieq_amount TEXT,ieq_enable TEXT,"
             "mi_adaptive_virtualizer_steering_enable TEXT,mi_dialog_enhancer_steering_enable "
             "TEXT,mi_dv_leveler_steering_enable TEXT,mi_ieq_steering_enable TEXT,"
             "mi_surround_compressor_steering_enable TEXT,volume_modeler_enable TEXT"},
            {"profile_endpoints",
             "_id INTEGER,custom_name TEXT,profile_id TEXT,endpoint TEXT,bass_enhancer_enable "
             "TEXT,calibration_boost TEXT,dialog_enhancer_amount TEXT,dialog_enhancer_ducking "
             "TEXT,dialog_enhancer_enable TEXT,graphic_equalizer_enable TEXT,surround_boost "
             "TEXT,surround_decoder_enable TEXT,virtual_bass_enable TEXT,virtualizer_enable "
             "TEXT,volmax_boost TEXT,volume_leveler_amount TEXT,volume_leveler_enable TEXT,"
             "volume_leveler_in_target TEXT,volume_leveler_out_target TEXT"},
            {"device_tunings", "_id INTEGER,custom_name TEXT,device TEXT,port TEXT,tuning_id TEXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // The name and type of each column are folded into one comma-separated string. The dump
        // ends a row with a newline, which is why the comparison appends one.
        std::string columns = raw.dump(
                "SELECT group_concat(name || ' ' || type, ',') FROM "
                "pragma_table_info('" +
                c.table + "')");
        EXPECT_EQ(columns, c.columns + "\n");
    }
    // The tuning table: six fixed columns, then the 44 tuning parameters alphabetically.
    EXPECT_EQ(raw.dump("SELECT count(*) FROM pragma_table_info('tunings')"), "50\n");
    // cid counts from 0: 0 and 5 are the first and last of the six fixed columns, 6 and 49 the
    // first and last of the 44 parameters. Checking these borders avoids listing all 50 names.
    EXPECT_EQ(raw.dump("SELECT name FROM pragma_table_info('tunings') WHERE cid IN (0, 5, 6, 49)"),
              "_id\nis_readonly\naudio_optimizer_enable\nvolume_modeler_calibration\n");
    // The string starts with a space and brings its own parentheses, so it can directly follow the
    // table name in a CREATE TABLE statement.
    EXPECT_EQ(db->buildColumnString(DatabaseHelper::CONFIGURATION),
              " (_id INTEGER, key TEXT, value TEXT)");
}

TEST_F(DatabaseHelperTest, Init_WhenTablesExist_KeepsRowsAndLogsAtDebug) {
    db->insertConfigurationValue("signature", "abc");
    // The refused statements are reported at debug level, so this test needs the verbose capture.
    // It starts after the first insert and sees only what the second init() logs.
    VerboseLogCapture log;
    db->init();
    // init() creates its tables without asking whether they exist, and SQLite refuses each one.
    // Seven tables at two messages each give 14.
    const std::vector<std::string> messages = log.messages(kTag);
    // Each refused CREATE and what SQLite said about it.
    ASSERT_EQ(messages.size(), 14u);
    EXPECT_EQ(messages[0],
              "D failed to prepare SQL : CREATE TABLE configuration (_id INTEGER, key TEXT, value "
              "TEXT)");
    EXPECT_EQ(messages[1], "D SQLite says: table configuration already exists (code 1); errno 0");
    // The signature row is still there, so running init() on a populated database loses nothing.
    EXPECT_EQ(RawDb(dbPath()).table("configuration"), "1|signature|abc\n");
}

TEST_F(DatabaseHelperTest, ClearThenInit_LeavesSevenEmptyTables) {
    db->insertConfigurationValue("State", "true");
    IeqPreset ieq(WARM);
    fillAll(ieq, 0);
    db->insertValue(&ieq, "default");
    db->clear();
    // -1 shows that clear() drops the tables rather than emptying them; an empty table would count
    // 0. The tables therefore have to be made again by init() before the next insert.
    EXPECT_EQ(db->getRowCount("configuration"), -1);
    db->init();
    for (int t = 0; t < DatabaseHelper::kTableCount; ++t) {
        const std::string& table = db->getTableName(static_cast<DatabaseHelper::TableType>(t));
        SCOPED_TRACE(table);
        EXPECT_EQ(db->getRowCount(table), 0);
    }
}

TEST_F(DatabaseHelperTest, GetRowCount_WhenTableUnknown_ReturnsMinusOne) {
    VerboseLogCapture log;
    // A table name cannot be bound as a statement parameter, so it is compared with the known
    // names first. The count of 0 on the next call shows that profiles still exists and the text
    // after the semicolon was not run.
    EXPECT_EQ(db->getRowCount("profiles; DROP TABLE profiles"), -1);
    EXPECT_EQ(db->getRowCount("profiles"), 0);
    EXPECT_THAT(log.messages(kTag), ElementsAre("E unknown table profiles; DROP TABLE profiles"));
}

// A parameter's list becomes one text cell, its numbers joined by commas with their signs: {-576,
// 576} is stored as "-576,576". Enumerations are stored by name, such as "warm" or "headphone",
// and flags as 1 or 0.
TEST_F(DatabaseHelperTest, InsertValue_WritesCellEncodingOfEveryEntity) {
    IeqPreset ieq(WARM);
    ieq.set(IEQ_FREQUENCY, {65, 136});
    ieq.set(IEQ_TARGET, {-3, 0});
    db->insertValue(&ieq, "default");

    GeqPreset geq(2);
    geq.set(GEQ_FREQUENCY, {100, 1000});
    geq.set(GEQ_GAIN, {-576, 576});
    db->insertValue(&geq, "custom", -1);

    Profile profile(2, "Movie", DETAILED);
    profile.setSelectedGeqPreset(4);
    fillAll(profile, 0);
    // An empty list is stored as empty text, not as NULL: the profile row below has "4||30" at
    // this place, where the raw dump would print <null> for a NULL.
    profile.set(IEQ_AMOUNT, {});
    db->insertValue(&profile, "default", -1);

    ProfileEndpoint endpoint(1, Endpoint::HEADPHONE);
    fillAll(endpoint, 100);
    db->insertValue(&endpoint, "default", -1);

    Tuning tuning(5, "speaker_mono", Endpoint::OTHER, true, false);
    fillAll(tuning, 1000);
    tuning.set(OUTPUT_MIX_MATRIX, {8192, -8192});
    db->insertValue(&tuning, "default");

    DeviceTuning device("usb_headset", "usb", "headphone_generic");
    db->insertValue(&device, "default");

    RawDb raw(dbPath());
    EXPECT_EQ(raw.table("ieq_presets"), "1|default|warm|65,136|-3,0\n");
    EXPECT_EQ(raw.table("geq_presets"), "1|custom|2|100,1000|-576,576\n");
    EXPECT_EQ(raw.table("profiles"), "1|default|2|Movie|detailed|4||30|34|35|36|37|38|71\n");
    EXPECT_EQ(raw.table("profile_endpoints"),
              "1|default|1|headphone|114|118|122|123|124|127|150|151|152|161|165|166|167|168|"
              "169\n");
    // The tuning row has 50 cells, so only the fixed ones and a few parameters are read. With base
    // 1000, the first parameter, number 0, gives 1000 and volume_modeler_calibration, number 70,
    // gives 1070.
    EXPECT_EQ(raw.dump("SELECT _id, custom_name, name, endpoint, is_mono, is_readonly, "
                       "audio_optimizer_enable, output_mix_matrix, volume_modeler_calibration "
                       "FROM tunings"),
              "1|default|speaker_mono|other|1|0|1000|8192,-8192|1070\n");
    EXPECT_EQ(raw.table("device_tunings"), "1|default|usb_headset|usb|headphone_generic\n");
    // Every non-_id cell is text; _id is an integer.
    EXPECT_EQ(raw.dump("SELECT typeof(_id), typeof(profile_id), typeof(ieq_enable) FROM profiles"),
              "integer|text|text\n");
}

// With -1 as the last argument the row gets the table's row count plus one, and the entity takes
// over that id. With an explicit id the row gets exactly that number and the entity keeps the id
// it had.
TEST_F(DatabaseHelperTest, InsertValue_NumbersRowsAndSetsEditableEntityIds) {
    GeqPreset geq(0);
    fillAll(geq, 0);
    db->insertValue(&geq, "default", -1);
    EXPECT_EQ(geq.getId(), 1);
    db->insertValue(&geq, "custom", -1);
    EXPECT_EQ(geq.getId(), 2);
    // The explicit 7 is written although the next number by count would be 3. The entity still
    // says 2 afterwards, so a caller that passes an id cannot rely on getId() to name the new row.
    db->insertValue(&geq, "custom", 7);
    EXPECT_EQ(geq.getId(), 2);
    EXPECT_EQ(RawDb(dbPath()).dump("SELECT _id, custom_name FROM geq_presets"),
              "1|default\n2|custom\n7|custom\n");

    // IEQ presets, tunings and device tunings are numbered by count but keep their ids.
    IeqPreset ieq(OFF);
    fillAll(ieq, 0);
    db->insertValue(&ieq, "default");
    db->insertValue(&ieq, "default");
    EXPECT_EQ(ieq.getId(), -1);
    DeviceTuning device("hdmi", "hdmi", "other_generic");
    db->insertValue(&device, "default");
    EXPECT_EQ(device.getId(), -1);
    EXPECT_EQ(RawDb(dbPath()).dump("SELECT _id FROM ieq_presets"), "1\n2\n");
}

// Inside a transaction (a repopulation) rows are still numbered by the table's current count,
// whatever else changed the table between two inserts: a statement of its own, a failed
// insert, a trigger.
TEST_F(DatabaseHelperTest, InsertValue_InTransaction_NumbersByTheCurrentCount) {
    // The trigger adds a second row whenever key 'a' is inserted, so one insert by the helper
    // grows the table by two. A counter that the helper merely advanced by one per insert would
    // then be wrong.
    ASSERT_EQ(db->execSQL("CREATE TRIGGER copy AFTER INSERT ON configuration WHEN new.key = 'a' "
                          "BEGIN INSERT INTO configuration (_id) VALUES (0); END"),
              0);
    IeqPreset ieq(OFF);
    fillAll(ieq, 0);
    // No parameter is set, so its insert fails and must not use up a number.
    IeqPreset incomplete(WARM);
    db->beginTransaction();
    db->insertValue(&ieq, "default");
    db->insertValue(&ieq, "default");
    ASSERT_EQ(db->execSQL("DELETE FROM ieq_presets WHERE _id = 1"), 0);
    db->insertValue(&ieq, "default");
    db->insertValue(&incomplete, "default");
    db->insertValue(&ieq, "default");
    db->insertConfigurationValue("a", "1");
    db->insertConfigurationValue("b", "2");
    db->commitTransaction();
    RawDb raw(dbPath());
    // Two inserts give 1 and 2. Deleting row 1 leaves one row, so the next insert is 2 again, the
    // incomplete one adds nothing, and the last sees two rows and becomes 3. _id is a plain
    // column, not a unique key, so the duplicate 2 is accepted.
    EXPECT_EQ(raw.dump("SELECT _id FROM ieq_presets"), "2\n2\n3\n");
    // Key 'a' gets 1 and the trigger adds its row with _id 0. The table then holds two rows, so
    // 'b' becomes 3.
    EXPECT_EQ(raw.dump("SELECT _id, key FROM configuration"), "1|a\n0|<null>\n3|b\n");
}

// Two different checks are reached here. A wrong number of cells is refused by SQLite when the
// statement is prepared, while the right number with a wrong parameter has to be noticed by
// comparing the values with the columns.
TEST_F(DatabaseHelperTest, InsertValue_WhenValuesDoNotMatchColumns_WritesNoRow) {
    Profile missing(0, "Smart", OFF);
    fillAll(missing, 0);
    Profile partial(0, "Smart", OFF);
    partial.set(IEQ_ENABLE, {1});
    ProfileEndpoint extra(0, Endpoint::SPEAKER);
    fillAll(extra, 0);
    extra.set(ORIENTATION, {1});
    // Same number of cells as columns, but one parameter in place of another.
    ProfileEndpoint swapped(0, Endpoint::SPEAKER);
    fillAll(swapped, 0);
    swapped.values.erase(VOLMAX_BOOST);
    swapped.set(ORIENTATION, {1});
    // Erased last, but before any insert: the profile is now complete except for this one
    // parameter.
    missing.values.erase(VOLUME_MODELER_ENABLE);

    VerboseLogCapture log;
    db->insertValue(&missing, "default", -1);
    db->insertValue(&partial, "default", -1);
    db->insertValue(&extra, "default", -1);
    db->insertValue(&swapped, "default", -1);
    const std::vector<std::string> messages = log.messages(kTag);
    EXPECT_THAT(messages, Contains(HasSubstr("D failed to prepare SQL : INSERT INTO profiles (_id, "
                                             "custom_name, profile_id, name, ")));
    // The table has 14 columns and the profile delivers 13 cells, hence 13 placeholders. SQLite
    // rejects a statement whose column list and value list differ in length, so nothing is half
    // written.
    EXPECT_THAT(messages, Contains(HasSubstr("VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")));
    // ORIENTATION is not a column of profile_endpoints. The swapped endpoint has as many cells as
    // columns, so a check of the count alone would have put its values under the wrong names.
    EXPECT_THAT(messages, Contains("E the values do not match the columns of profile_endpoints, "
                                   "row not written"));
    EXPECT_EQ(db->getRowCount("profiles"), 0);
    EXPECT_EQ(db->getRowCount("profile_endpoints"), 0);
}

TEST_F(DatabaseHelperTest, InsertValue_WhenEntityNull_LogsAndWritesNothing) {
    VerboseLogCapture log;
    // The casts choose the overload: a bare nullptr would fit several of them and not compile.
    // Each overload has its own null check, so each is called once.
    db->insertValue(static_cast<IeqPreset*>(nullptr), "default");
    db->insertValue(static_cast<GeqPreset*>(nullptr), "default", -1);
    db->insertValue(static_cast<Profile*>(nullptr), "default", -1);
    db->insertValue(static_cast<ProfileEndpoint*>(nullptr), "default", -1);
    db->insertValue(static_cast<Tuning*>(nullptr), "default");
    db->insertValue(static_cast<DeviceTuning*>(nullptr), "default");
    EXPECT_THAT(log.messages(kTag),
                ElementsAre("E invalide value", "E invalid value", "E invalid value",
                            "E invalid value", "E invalid value", "E invalid value"));
}

// Each target is built with values that differ from the stored ones where the query should
// overwrite them, such as the name "placeholder" or the preset OFF, so an untouched field cannot
// pass for a value read back.
TEST_F(DatabaseHelperTest, Query_ReadsBackWhatInsertStored) {
    IeqPreset ieq(DETAILED);
    ieq.set(IEQ_FREQUENCY, {65, 136});
    ieq.set(IEQ_TARGET, {-3, 0});
    db->insertValue(&ieq, "default");
    GeqPreset geq(1);
    geq.set(GEQ_FREQUENCY, {31, 16000});
    geq.set(GEQ_GAIN, {-576, 0});
    db->insertValue(&geq, "default", -1);
    // The same preset is stored under both names. The query for "custom" must return id 2, which
    // shows that the name takes part in the search.
    db->insertValue(&geq, "custom", -1);
    Profile profile(1, "Game", WARM);
    profile.setSelectedGeqPreset(3);
    fillAll(profile, 0);
    db->insertValue(&profile, "default", -1);
    ProfileEndpoint endpoint(1, Endpoint::OTHER);
    // The negative base makes some values negative and others positive: bass_enhancer_enable,
    // number 14, becomes -36 and volmax_boost, number 65, becomes 15. Both signs have to survive
    // the trip through text.
    fillAll(endpoint, -50);
    db->insertValue(&endpoint, "custom", -1);
    Tuning tuning("headphone_generic", Endpoint::HEADPHONE, false);
    fillAll(tuning, 7);
    tuning.set(VIRTUAL_BASS_SUBGAINS, {-80, -144, -192});
    db->insertValue(&tuning, "default");

    IeqPreset ieqOut(DETAILED);
    db->queryIeqValue("detailed", "default", &ieqOut);
    EXPECT_TRUE(ieqOut.equals(ieq));
    // IEQ presets and tunings keep id -1 after a query, while GEQ presets, profiles and endpoints
    // take the _id of the row found. That matches inserting, where the same kinds take or do not
    // take an id.
    EXPECT_EQ(ieqOut.getId(), -1);

    GeqPreset geqOut(1);
    db->queryGeqValue("1", "custom", &geqOut);
    EXPECT_TRUE(geqOut.equals(geq));
    EXPECT_EQ(geqOut.getId(), 2);

    Profile profileOut(1, "placeholder", OFF);
    db->queryProfileValue("1", "default", &profileOut);
    EXPECT_TRUE(profileOut.equals(profile));
    EXPECT_EQ(profileOut.getName(), "Game");
    EXPECT_EQ(profileOut.getSelectedGeqPreset(), 3);
    EXPECT_EQ(profileOut.getId(), 1);

    ProfileEndpoint endpointOut(1, Endpoint::OTHER);
    db->queryEndpointValue("1", "other", "custom", &endpointOut);
    EXPECT_TRUE(endpointOut.equals(endpoint));
    EXPECT_EQ(endpointOut.getId(), 1);

    // The read-only flag never comes from the row; mono and endpoint do.
    Tuning tuningOut("headphone_generic", Endpoint::SPEAKER, true);
    db->queryTuning("headphone_generic", "default", &tuningOut);
    // The qualified call compares the parameter lists alone; mono, endpoint and the read-only flag
    // are checked one by one below because they follow different rules.
    EXPECT_TRUE(tuningOut.ParameterValues::equals(tuning));
    EXPECT_FALSE(tuningOut.isMono());
    EXPECT_EQ(tuningOut.getEndpoint(), Endpoint::HEADPHONE);
    EXPECT_TRUE(tuningOut.isReadonly());
    EXPECT_EQ(tuningOut.getId(), -1);
}

// A query without a hit reports nothing through its target. Callers can tell by the id, which
// stays -1, or by the empty values, and defaults set before the call survive.
TEST_F(DatabaseHelperTest, Query_WhenNoRowMatches_LeavesTargetUnchanged) {
    Profile profile(0, "Smart", BALANCED);
    db->queryProfileValue("0", "custom", &profile);
    EXPECT_TRUE(profile.values.empty());
    EXPECT_EQ(profile.getName(), "Smart");
    EXPECT_EQ(profile.getSelectedIeqPreset(), BALANCED);
    EXPECT_EQ(profile.getId(), -1);
}

TEST_F(DatabaseHelperTest, Query_WhenListIsEmpty_ReadsEmptyList) {
    GeqPreset geq(0);
    geq.set(GEQ_FREQUENCY, {});
    geq.set(GEQ_GAIN, {1});
    db->insertValue(&geq, "default", -1);
    GeqPreset out(0);
    db->queryGeqValue("0", "default", &out);
    // Checked before the access below, because operator[] on the map would insert an empty list
    // for a missing key and make the next check pass without anything having been read.
    ASSERT_EQ(out.values.count(GEQ_FREQUENCY), 1u);
    EXPECT_THAT(out.values[GEQ_FREQUENCY], IsEmpty());
}

TEST_F(DatabaseHelperTest, Query_WhenStoredTextIsUnusual_RoundTripsUnchanged) {
    const std::string names[] = {
            "Rock 'n' Roll",
            "x'); DROP TABLE profiles; --",
            "\"quoted\"",
            "ends with comma,",
            "true",
            "a=b",
            "",
    };
    int id = 0;
    for (const std::string& name : names) {
        Profile p(id, name, OFF);
        fillAll(p, 0);
        db->insertValue(&p, "default", -1);
        // The text serves as key and as value, so it passes through both the search condition and
        // the stored cell.
        db->insertConfigurationValue(name, name);
        ++id;
    }
    std::vector<std::string> read;
    db->queryProfileNames(read, "default");
    // All names come back in the order they were inserted, the empty one included: an empty name
    // is a row like the others and is not skipped.
    EXPECT_THAT(read, ::testing::ElementsAreArray(names));
    id = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Profile out(id, "other", OFF);
        db->queryProfileValue(std::to_string(id), "default", &out);
        EXPECT_EQ(out.getName(), name);
        EXPECT_EQ(db->queryConfigurationValue(name), name);
        ++id;
    }
}

// Keys are not unique: a second insert adds a row instead of replacing the first. A query goes
// through the matches in order and keeps the last, so "3" hides "1". A key without a row gives an
// empty string.
TEST_F(DatabaseHelperTest, Query_WhenSeveralRowsMatch_LaterRowWins) {
    db->insertConfigurationValue("Profile", "1");
    db->insertConfigurationValue("Profile", "3");
    EXPECT_EQ(db->querySelectedProfile("Profile"), "3");
    EXPECT_EQ(db->queryConfigurationValue("missing"), "");
}

// Reads and rewrites of one entity's rows find them without a table scan; rows changed by other
// means in between must still be found.
TEST_F(DatabaseHelperTest, QueryAndUpdate_WhenRowsChangedOtherwise_SeeTheCurrentRows) {
    struct Case {
        const char* name;
        std::function<void(DatabaseHelper&, const std::string&)> change;
        ParameterValues::ValueList expectedGain;
    };
    // The values follow the column order _id, custom_name, profile_id, geq_frequency, geq_gain.
    // The row belongs to the same custom preset 0 and even repeats _id 1, so after the insert two
    // rows match and the later gain, 7, must win over 5.
    const std::string laterRow = "INSERT INTO geq_presets VALUES (1, 'custom', '0', '10', '7')";
    const Case cases[] = {
            {"another connection adds a later row",
             [&](DatabaseHelper&, const std::string& path) { RawDb(path).exec(laterRow); },
             {7}},
            {"arbitrary SQL adds a later row",
             [&](DatabaseHelper& helper, const std::string&) { helper.execSQL(laterRow); },
             {7}},
            {"a rolled back rewrite",
             [&](DatabaseHelper& helper, const std::string&) {
                 GeqPreset edited(0);
                 edited.set(GEQ_FREQUENCY, {10});
                 edited.set(GEQ_GAIN, {99});
                 // A rewrite stores the entity's id, and this entity was neither inserted nor
                 // read, so the id of the existing row is set by hand.
                 edited.id = 1;
                 helper.beginTransaction();
                 helper.updateGeqValue(&edited, "custom");
                 // The transaction is ended with plain SQL instead of commitTransaction(), so the
                 // row on disk returns to gain 5 after the helper has already rewritten it.
                 helper.execSQL("ROLLBACK");
             },
             {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from empty tables; a row left by the case before would win or lose
        // against the new ones and change the expected gain.
        db->clear();
        db->init();
        GeqPreset geq(0);
        geq.set(GEQ_FREQUENCY, {10});
        geq.set(GEQ_GAIN, {5});
        db->insertValue(&geq, "custom", -1);
        GeqPreset read(0);
        // This first read matters: anything the helper remembers about where the rows are is now
        // in place, and the change that follows makes it out of date.
        db->queryGeqValue("0", "custom", &read);
        ASSERT_EQ(read.values[GEQ_GAIN], (ParameterValues::ValueList{5}));

        c.change(*db, dbPath());
        db->queryGeqValue("0", "custom", &read);
        EXPECT_EQ(read.values[GEQ_GAIN], c.expectedGain);
        // The rewrite replaces every row of the preset with one.
        read.set(GEQ_GAIN, {3});
        db->updateGeqValue(&read, "custom");
        // In the first two cases two rows matched before the rewrite. One is left, with the id the
        // query had put into the entity, so updating also removes duplicates.
        EXPECT_EQ(RawDb(dbPath()).dump("SELECT _id, geq_gain FROM geq_presets"), "1|3\n");
    }
}

TEST_F(DatabaseHelperTest, QueryNpeStatus_ReadsTrueUnlessStoredFalse) {
    struct Case {
        std::vector<std::string> values;
        bool on;
    };
    // Without a row the status is on. A value that is neither "true" nor "false" leaves the result
    // as it was, so "false" followed by "maybe" stays off, while "false" followed by "true" is on
    // because the later row decides.
    const Case cases[] = {
            {{}, true},        {{"false"}, false},          {{"true"}, true},
            {{"maybe"}, true}, {{"false", "maybe"}, false}, {{"false", "true"}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string key = "State" + std::to_string(n++);
        for (const std::string& v : c.values) {
            db->insertConfigurationValue(key, v);
        }
        SCOPED_TRACE(key);
        EXPECT_EQ(db->queryNpeStatus(key), c.on);
    }
}

// The writers are plain updates by key. Both rows with key "hdmi" change, and since no row has key
// "Profile", the selected profile is not stored at all. A key has to be inserted once before its
// writer has an effect.
TEST_F(DatabaseHelperTest, ConfigurationWriters_ChangeOnlyExistingRows) {
    db->insertConfigurationValue("hdmi", "hdmi");
    db->insertConfigurationValue("hdmi", "second");
    db->insertConfigurationValue("State", "true");
    db->updateTuningDevice("hdmi", "tv_soundbar");
    db->updateNpeStatus("State", false);
    db->updateSelectedProfile("Profile", "2");
    EXPECT_EQ(RawDb(dbPath()).table("configuration"),
              "1|hdmi|tv_soundbar\n2|hdmi|tv_soundbar\n3|State|false\n");
}

TEST_F(DatabaseHelperTest, Update_WhenNameIsDefault_RefusesAndLogsSite) {
    GeqPreset geq(0);
    fillAll(geq, 0);
    Profile profile(0, "Smart", OFF);
    fillAll(profile, 0);
    ProfileEndpoint endpoint(0, Endpoint::SPEAKER);
    fillAll(endpoint, 0);
    db->insertValue(&geq, "default", -1);
    db->insertValue(&profile, "default", -1);
    db->insertValue(&endpoint, "default", -1);
    RawDb raw(dbPath());
    // The three tables are dumped into one string, so a change in any cell of any of them is
    // noticed after the refused updates.
    const std::string before =
            raw.table("geq_presets") + raw.table("profiles") + raw.table("profile_endpoints");
    geq.set(GEQ_GAIN, {9});
    profile.set(IEQ_AMOUNT, {9});
    endpoint.set(VOLMAX_BOOST, {9});

    VerboseLogCapture log;
    db->updateGeqValue(&geq, "default");
    db->updateProfileValue(&profile, "default");
    db->updateProfileEndpointValue(&endpoint, "default");
    // Each updater refuses with a number of its own, which tells the three apart in a log. The
    // numbers are fixed text that the test pins.
    EXPECT_THAT(log.messages(kTag), ElementsAre("E the default value can't be updated, 941",
                                                "E the default value can't be updated, 961",
                                                "E the default value can't be updated, 981"));
    EXPECT_EQ(raw.table("geq_presets") + raw.table("profiles") + raw.table("profile_endpoints"),
              before);
}

TEST_F(DatabaseHelperTest, Update_WhenNameIsCustom_ReplacesRowAndKeepsId) {
    Profile other(1, "Movie", OFF);
    fillAll(other, 0);
    ProfileEndpoint speaker(0, Endpoint::SPEAKER);
    ProfileEndpoint headphone(0, Endpoint::HEADPHONE);
    fillAll(speaker, 0);
    fillAll(headphone, 0);
    Profile profile(0, "Smart", OFF);
    fillAll(profile, 0);
    db->insertValue(&profile, "default", -1);
    // The default row comes first and takes id 1, so the custom row is number 2 and the profile
    // object carries that id into the rewrite.
    db->insertValue(&profile, "custom", -1);
    db->insertValue(&other, "custom", -1);
    db->insertValue(&speaker, "custom", -1);
    db->insertValue(&headphone, "custom", -1);
    ASSERT_EQ(profile.getId(), 2);

    profile.set(IEQ_AMOUNT, {3});
    profile.setSelectedIeqPreset(WARM);
    db->updateProfileValue(&profile, "custom");
    speaker.set(VOLMAX_BOOST, {1});
    db->updateProfileEndpointValue(&speaker, "custom");

    RawDb raw(dbPath());
    // A rewrite deletes the old row and inserts a new one, so the rewritten profile moves to the
    // end of the table but keeps _id 2. The default row with the same profile id and the custom
    // row of profile 1 stay as they were.
    EXPECT_EQ(raw.dump("SELECT _id, custom_name, profile_id, selected_ieq_preset_type, "
                       "ieq_amount FROM profiles"),
              "1|default|0|off|29\n3|custom|1|off|29\n2|custom|0|warm|3\n");
    // For endpoints the search also includes the endpoint: rewriting the speaker leaves the
    // headphone row of the same profile at 65.
    EXPECT_EQ(raw.dump("SELECT _id, endpoint, volmax_boost FROM profile_endpoints"),
              "2|headphone|65\n1|speaker|1\n");
}

TEST_F(DatabaseHelperTest, Update_WhenNewRowCannotBeWritten_KeepsPreviousRow) {
    GeqPreset geq(0);
    fillAll(geq, 0);
    db->insertValue(&geq, "custom", -1);
    const std::string before = RawDb(dbPath()).table("geq_presets");
    geq.set(IEQ_AMOUNT, {1});  // not a GEQ column: the row cannot be written
    VerboseLogCapture log;
    // The old row is deleted before the new one is inserted, so when the insert fails the deletion
    // has to be undone; otherwise the user's preset would be lost.
    db->updateGeqValue(&geq, "custom");
    EXPECT_THAT(log.messages(kTag), Contains("E failed to rewrite the row, keeping the previous "
                                             "one"));
    EXPECT_EQ(RawDb(dbPath()).table("geq_presets"), before);
}

TEST_F(DatabaseHelperTest, QueryDeviceTunings_ReturnsEveryRowOfThePort) {
    DeviceTuning a("hdmi", "hdmi", "other_generic");
    DeviceTuning b("tv", "hdmi", "other_generic");
    DeviceTuning c("usb", "usb", "headphone_generic");
    db->insertValue(&a, "default");
    db->insertValue(&b, "custom");
    db->insertValue(&c, "default");

    DeviceTuning d("a_tv", "hdmi", "other_generic");
    db->insertValue(&b, "default");
    db->insertValue(&d, "default");

    // In the order of device and tuning names, not of the rows.
    std::vector<std::string> devices;
    // The search goes by port alone. The tv row stored as "custom" and the one stored as "default"
    // both match, which is why tv appears twice in the result.
    for (const std::unique_ptr<DeviceTuning>& t : db->queryDeviceTunings("hdmi")) {
        EXPECT_EQ(t->getPort(), "hdmi");
        EXPECT_EQ(t->getTuning(), "other_generic");
        devices.push_back(t->getDevice());
    }
    EXPECT_THAT(devices, ElementsAre("a_tv", "hdmi", "tv", "tv"));
    EXPECT_THAT(db->queryDeviceTunings("miracast"), IsEmpty());
}

TEST_F(DatabaseHelperTest, Transaction_WhenCommitted_KeepsEveryRow) {
    db->beginTransaction();
    // Dropping and creating tables takes part in an SQLite transaction like any other change, so a
    // whole repopulation becomes visible to other connections at once, at the commit. The count
    // starts over too, and the new row is number 1.
    db->clear();
    db->init();
    db->insertConfigurationValue("signature", "0123");
    db->commitTransaction();
    EXPECT_EQ(RawDb(dbPath()).table("configuration"), "1|signature|0123\n");
}

TEST_F(DatabaseHelperTest, Query_WhenTablesMissing_LogsPrepareFailureWithSite) {
    db->clear();
    Profile profile(0, "Smart", OFF);
    IeqPreset ieq(OFF);
    // Filled beforehand to show that the list is emptied even when the statement cannot be
    // prepared; a caller does not keep old names after an error.
    std::vector<std::string> names{"stale"};
    VerboseLogCapture log;
    db->queryProfileValue("0", "default", &profile);
    db->queryIeqValue("off", "default", &ieq);
    db->queryProfileNames(names, "default");
    // A missing row reads as on, but a query that cannot run gives off: the two cases differ
    // although neither finds a stored value.
    EXPECT_FALSE(db->queryNpeStatus("State"));
    EXPECT_THAT(names, IsEmpty());
    EXPECT_THAT(log.messages(kTag),
                ElementsAre("E failed to prepare sql: SELECT * FROM profiles WHERE profile_id = ? "
                            "AND custom_name = ?, line 535",
                            "E SQLite says: no such table: profiles (code 1); errno 0",
                            "E failed to prepare sql: SELECT * FROM ieq_presets WHERE preset_type "
                            "= ? AND custom_name = ?, ret = 1, line 361",
                            "E SQLite says: no such table: ieq_presets (code 1); errno 0",
                            "E failed to prepare sql: SELECT name FROM profiles WHERE custom_name "
                            "= ?, line 487",
                            "E SQLite says: no such table: profiles (code 1); errno 0",
                            "E failed to prepare sql: SELECT value FROM configuration WHERE key = "
                            "?, line 685",
                            "E SQLite says: no such table: configuration (code 1); errno 0"));
}

// The directory is a regular file, so the database cannot be created whatever the user's rights.
TEST(DatabaseHelperOpenTest, WhenFileCannotBeCreated_EveryOperationReportsMissingConnection) {
    TempDir dir;
    testing_support::writeFile(dir.file("media"), "");
    DatabaseHelper db(kDbName, dir.file("media"));
    EXPECT_FALSE(db.isOpen());

    Profile profile(0, "Smart", OFF);
    fillAll(profile, 0);
    VerboseLogCapture log;
    db.init();
    db.insertValue(&profile, "default", -1);
    db.insertConfigurationValue("State", "true");
    db.queryProfileValue("0", "default", &profile);
    // Without a connection each call returns its neutral result: -1 rows, off, an empty string or
    // an empty list. None of them throws, so the callers go on running without stored settings.
    EXPECT_EQ(db.getRowCount("profiles"), -1);
    EXPECT_FALSE(db.queryNpeStatus("State"));
    EXPECT_EQ(db.queryConfigurationValue("State"), "");
    EXPECT_THAT(db.queryDeviceTunings("hdmi"), IsEmpty());
    // The wording differs between operations, so the test looks for each form once and does not
    // pin the order or number of messages.
    const std::vector<std::string> messages = log.messages(kTag);
    EXPECT_THAT(messages, Contains("E the db is not open..."));
    EXPECT_THAT(messages, Contains("E db is not connected"));
    EXPECT_THAT(messages, Contains("E the database is not connected"));
}

TEST(DatabaseHelperOpenTest, WhenFileIsNotADatabase_LogsAndStartsAnEmptyOne) {
    TempDir dir;
    const std::string garbage(4096, 'x');
    testing_support::writeFile(dir.file(kDbName), "this is not a database" + garbage);
    // The capture has to exist before the helper, because the message comes from the constructor.
    VerboseLogCapture log;
    DatabaseHelper db(kDbName, dir.path());
    EXPECT_TRUE(db.isOpen());
    // Opening leaves a usable but empty database; the tables still come from init(), as with a new
    // file.
    db.init();
    EXPECT_EQ(db.getRowCount("configuration"), 0);
    const std::vector<std::string> messages = log.messages(kTag);
    EXPECT_THAT(messages, Contains("E " + dir.file(kDbName) + " is not a database file"));
}

// A database of another build: the profiles table lacks a column in its middle (an older build)
// and has one this build does not know (a newer one). Opening adds the missing column at the
// end; rows are read and written by column name, the unknown column is left alone.
TEST(DatabaseHelperOpenTest, WhenTablesLackOrHaveExtraColumns_AddsTheMissingOnesAndWritesByName) {
    TempDir dir;
    {
        DatabaseHelper fresh(kDbName, dir.path());
        fresh.init();
    }
    RawDb raw(dir.file(kDbName));
    // The column list of a fresh table, minus ieq_enable, is reused for the older one, so the test
    // keeps working when other columns are added.
    const std::string columns = raw.dump(
            "SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('profiles') "
            "WHERE name != 'ieq_enable'");
    ASSERT_TRUE(raw.exec("DROP TABLE profiles"));
    // The last character cut off is the newline with which the dump ends its row.
    ASSERT_TRUE(raw.exec("CREATE TABLE profiles (" + columns.substr(0, columns.size() - 1) +
                         ", future_setting TEXT)"));
    ASSERT_TRUE(
            raw.exec("INSERT INTO profiles (_id, custom_name, profile_id, name, "
                     "ieq_amount, future_setting) VALUES (1, 'custom', '0', 'Smart', '4', "
                     "'kept')"));

    VerboseLogCapture log;
    DatabaseHelper db(kDbName, dir.path());
    EXPECT_THAT(log.messages(kTag),
                ElementsAre("I table profiles lacks column ieq_enable: adding it"));
    std::vector<std::string> stored = db.storedColumns(DatabaseHelper::PROFILES);
    // Guards the index below, which would wrap around on a shorter list.
    ASSERT_GE(stored.size(), 2u);
    // SQLite adds a new column behind the existing ones, so the order in the file now differs from
    // that of a fresh table. Reading or writing by position would mix up cells here.
    EXPECT_EQ(stored[stored.size() - 2], "future_setting");
    EXPECT_EQ(stored.back(), "ieq_enable");
    EXPECT_TRUE(db.hasMissingValues());

    Profile fromFile(0, "Smart", OFF);
    fillAll(fromFile, 100);
    // Only empty cells take the file's values: the stored IEQ amount stays.
    EXPECT_EQ(db.fillMissingValues(fromFile), 7);
    EXPECT_EQ(raw.dump("SELECT ieq_amount, ieq_enable, future_setting FROM profiles"),
              "4|130|kept\n");

    Profile user(0, "placeholder", OFF);
    db.queryProfileValue("0", "custom", &user);
    EXPECT_EQ(user.values[IEQ_ENABLE], (ParameterValues::ValueList{130}));
    EXPECT_EQ(user.values[IEQ_AMOUNT], (ParameterValues::ValueList{4}));
    user.set(IEQ_ENABLE, {0});
    db.updateProfileValue(&user, "custom");
    // Unlike the filling above, which left future_setting alone, a rewrite replaces the whole row
    // and its insert names only the columns this build knows, so the unknown column becomes NULL.
    EXPECT_EQ(raw.dump("SELECT _id, name, ieq_amount, ieq_enable, future_setting FROM profiles"),
              "1|Smart|4|0|<null>\n");
    EXPECT_THAT(log.errors(), IsEmpty());

    // A second open finds nothing to add.
    VerboseLogCapture again;
    DatabaseHelper reopened(kDbName, dir.path());
    EXPECT_THAT(again.messages(kTag), IsEmpty());
}

TEST(DatabaseHelperOpenTest, WhenDirectoryHasNoTrailingSlash_OpensFileInsideIt) {
    TempDir dir;
    std::string path = dir.path();
    // Relies on dir.path() ending in a slash, which is removed here; the helper then has to put
    // one between directory and file name itself.
    path.pop_back();
    DatabaseHelper db(kDbName, path);
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(db.getPath(), dir.file(kDbName));
}

// A statement that fails for a reason outside the service: the fixed line is followed by what
// SQLite said, with its result code and the system's errno. The failing work is a save of a
// user row, which must then keep the previous row.
TEST(DatabaseHelperFailureTest, WhenAStatementFails_TheNextLineGivesSqlitesMessageAndErrno) {
    struct Case {
        const char* name;
        mode_t dirMode;
        mode_t fileMode;
        db_test::ChildLimits limits;
        bool lockedByAnotherProcess;
        const char* cause;
        // Whether the delete fails when it runs (a locked database already refuses to
        // prepare it, which is logged at debug level).
        bool execFails;
    };
    // SQLite's extended codes hold the basic code in the low byte: 1544 is 8 + 6 * 256, read-only
    // because of the directory, and 778 is 10 + 3 * 256, a failed write. The directory matters
    // because the journal is created in it, so a writable file alone is not enough. Only the
    // failed write comes with an errno, as the other cases are refusals by SQLite itself.
    const Case cases[] = {
            {"read-only directory",
             0555,
             0660,
             {true, 0},
             false,
             "attempt to write a readonly database (code 1544); errno 0",
             true},
            {"read-only file",
             0777,
             0440,
             {true, 0},
             false,
             "attempt to write a readonly database (code 8); errno 0",
             true},
            // A journal that cannot grow past 1 KiB, as on a full file system.
            {"file that cannot grow",
             0777,
             0660,
             {false, 1024},
             false,
             "disk I/O error (code 778); errno 27 (File too large)",
             true},
            {"locked by another process",
             0777,
             0660,
             {false, 0},
             true,
             "database is locked (code 5); errno 0",
             false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir top;
        // The unprivileged child must be able to reach the directory.
        ASSERT_EQ(chmod(top.root().c_str(), 0755), 0);
        const std::string dir = top.file("media");
        ASSERT_EQ(mkdir(dir.c_str(), 0770), 0);
        // chmod follows mkdir because the umask reduces the mode given to mkdir but not the one
        // given to chmod.
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
        const std::string path = dir + "/" + kDbName;
        {
            DatabaseHelper db(kDbName, dir);
            db.init();
            GeqPreset geq(0);
            fillAll(geq, 0);
            db.insertValue(&geq, "custom", -1);
        }
        const std::string before = RawDb(path).table("geq_presets");
        // Permission bits do not stop root, so under root the file is handed to an ordinary user
        // id, and the modes set next then apply to it.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(dir.c_str(), c.dirMode), 0);
        std::unique_ptr<RawDb> holder;
        if (c.lockedByAnotherProcess) {
            holder = std::make_unique<RawDb>(path);
            // The exclusive lock is held by this process while the child tries to save. It also
            // shuts out readers, so it has to be taken after the contents for the comparison were
            // read.
            ASSERT_TRUE(holder->exec("BEGIN EXCLUSIVE"));
        }

        const db_test::ChildRun run = db_test::runInChild(
                [&] {
                    DatabaseHelper db(kDbName, dir);
                    GeqPreset geq(0);
                    fillAll(geq, 5);
                    // The entity is new in the child, so it is given the id of the stored row, as
                    // a query would have done.
                    geq.id = 1;
                    db.updateGeqValue(&geq, "custom");
                    // The child's result shows that opening worked in spite of the limits, so the
                    // messages that follow belong to the save and not to a failed open.
                    return db.isOpen() ? 0 : 1;
                },
                kTag, c.limits);
        // The lock must be released before the table is read again at the end. This and the
        // restored directory mode come before the first assertion, because a failing one leaves
        // the function and the temporary directory could then not be emptied.
        holder.reset();
        chmod(dir.c_str(), 0777);
        ASSERT_EQ(run.exitCode, 0);
        const std::string cause = std::string("E SQLite says: ") + c.cause;
        // The two messages have to be neighbours, since a cause is of use only next to the failure
        // it explains. Writing i + 1 < size() rather than i < size() - 1 keeps an empty list from
        // wrapping to a huge bound.
        const auto follows = [&](const std::string& line) {
            for (size_t i = 0; i + 1 < run.messages.size(); ++i) {
                if (run.messages[i] == line && run.messages[i + 1] == cause) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(follows("E failed to rewrite the row, keeping the previous one"))
                << ::testing::PrintToString(run.messages);
        // Compared with a flag instead of just expected: on a locked database the DELETE is not
        // even prepared, so this message must then be absent, and only the rewrite failure above
        // is reported as an error.
        EXPECT_EQ(follows("E failed to exec SQL: DELETE FROM geq_presets WHERE custom_name = ? "
                          "AND profile_id = ?"),
                  c.execFails)
                << ::testing::PrintToString(run.messages);
        // Whatever the cause, the custom preset is unchanged, though the child tried to store
        // other values (base 5 instead of 0).
        EXPECT_EQ(RawDb(path).table("geq_presets"), before);
    }
}

}  // namespace
}  // namespace nuvora
