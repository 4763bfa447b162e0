// The whole database content after a first boot, edits, a save, a second boot over the saved
// file (with a duplicated user row planted in it), more edits and a second save, compared with
// the content this sequence has always produced (tests/data/context_saved.dump). Catches any
// change in which rows are written, read, replaced or numbered, and in their order.
//
// The same content after a first boot on a large generated file, by its digest.

#include <sqlite3.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/support/TuningFileGenerator.h"
#include "core/context/SvContext.h"
#include "core/context/SvContextManager.h"
#include "tests/core/context/ContextTestSupport.h"
#include "tests/support/DeviceDir.h"

namespace nuvora {
namespace {

using context_test::Device;
using context_test::execSql;
using context_test::queryRows;
using context_test::sqlDump;
using testing_support::readFile;
using testing_support::sampleWith;

// Every table in name order with its schema, its rows and the row numbers it uses, each cell
// with its storage class. Readers select rows by key, so this content is what the file promises:
// the rows are compared without their _id as a sorted list, and the _id values as a sorted list
// of their own (the order of the rows is checked on its own below). The tuning file's signature
// is written as a placeholder, so the expected content does not depend on the sample file's exact
// bytes.
std::string dumpDatabase(const std::string& dbPath, const std::string& signature) {
    std::string out;
    for (const std::string& table :
         queryRows(dbPath, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        out += "table " + table + "\n";
        out += queryRows(dbPath, "SELECT sql FROM sqlite_master WHERE name = '" + table + "'")[0] +
               "\n";
        std::string columns;
        for (const std::string& name :
             queryRows(dbPath, "SELECT name FROM pragma_table_info('" + table + "')")) {
            if (name != "_id") {
                columns += std::string(columns.empty() ? "" : ", ") + "typeof(" + name +
                           ") || ':' || quote(" + name + ")";
            }
        }
        out += "ids";
        for (const std::string& id : queryRows(
                     dbPath, "SELECT typeof(_id) || ':' || _id FROM " + table + " ORDER BY _id")) {
            out += " " + id;
        }
        out += "\n";
        std::vector<std::string> rows = queryRows(dbPath, "SELECT " + columns + " FROM " + table);
        std::sort(rows.begin(), rows.end());
        for (std::string& row : rows) {
            const size_t at = row.find("'" + signature + "'");
            if (at != std::string::npos) {
                row.replace(at, signature.size() + 2, "<signature>");
            }
            out += row + "\n";
        }
    }
    return out;
}

TEST(SvContextPersistenceTest, LoadEditSave_StoresExactlyTheExpectedRows) {
    Device device;
    std::string signature;
    {
        std::unique_ptr<SvContextManager> manager = device.boot();
        SvContext* context = manager->getSvContext();
        ASSERT_NE(context, nullptr);
        signature = manager->getSignature(device.tuningFile());
        context->setProfileGeqParameter(1, GEQ_GAIN, ParameterValues::ValueList(20, -96));
        context->setProfileGeqParameter(3, GEQ_GAIN, ParameterValues::ValueList(20, 48));
        context->setProfileParameter(2, Endpoint::HEADPHONE, DIALOG_ENHANCER_AMOUNT, {9});
        context->setProfileParameter(0, IEQ_ID, {static_cast<int32_t>(WARM)});
        context->setProfileParameter(4, IEQ_AMOUNT, {3});
        context->setSelectedProfile(4);
        context->setNpeOn(false);
        ASSERT_TRUE(context->setSelectedTuning(Port::INTERNAL_SPEAKER, "internal_speaker_mono"));
        context->save();
    }
    // A second user row for the GEQ preset of profile 2, after the first: loading takes the
    // later row's values, and the next save replaces both with one.
    execSql(device.dbPath(),
            "INSERT INTO geq_presets SELECT _id, custom_name, profile_id, geq_frequency, "
            "'1,2,3' FROM geq_presets WHERE custom_name = 'custom' AND profile_id = '2'");
    {
        std::unique_ptr<SvContextManager> manager = device.boot();
        SvContext* context = manager->getSvContext();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ((ParameterValues::ValueList{1, 2, 3}),
                  context->getProfileGeqParameter(2, GEQ_GAIN));
        EXPECT_EQ(ParameterValues::ValueList(20, -96),
                  context->getProfileGeqParameter(1, GEQ_GAIN));
        context->setProfileGeqParameter(1, GEQ_GAIN, ParameterValues::ValueList(20, 16));
        context->setProfileParameter(2, Endpoint::SPEAKER, VOLUME_LEVELER_AMOUNT, {2});
        context->resetProfile(3);
        context->setSelectedProfile(1);
        context->save();
    }
    const std::string expected =
            testing_support::readFile(NMS_SOURCE_DIR "/tests/data/context_saved.dump");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, dumpDatabase(device.dbPath(), signature));
}

// A first boot on a generated file of 200 profiles stores exactly the rows it always stored.
TEST(SvContextPersistenceTest, FirstBoot_OnALargeFile_StoresExactlyTheExpectedRows) {
    constexpr int kProfiles = 200;
    const std::string text =
            bench_support::generateTuningFile(testing_support::sampleTuningFile(), kProfiles);
    ASSERT_FALSE(text.empty());
    testing_support::DeviceDir device(text);
    SvContextManager manager(device.tuningFile(), device.dbDir());
    SvContext* context = manager.getSvContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getNumOfProfiles(), kProfiles);
    const std::string stored =
            dumpDatabase(device.dbPath(), manager.getSignature(device.tuningFile()));
    // Too large for a file of its own: the size and digest of the dump. On an intended change,
    // compare dumpDatabase() before and after, then take the new figures.
    EXPECT_EQ(stored.size(), 377075u);
    const std::string dumpFile = device.dbDir() + "stored.dump";
    testing_support::writeFile(dumpFile, stored);
    EXPECT_EQ(manager.getSignature(dumpFile), "7753134b46aa31929b5589a9c39a5e81");
}

// The sample file with a second entity of one identity for several kinds, each placed before the
// one it shares its identity with and sorting after it: GEQ preset 1 with a louder first band,
// the warm IEQ preset with a higher first target, tuning "speaker_mono" with a stronger bass
// enhancer and the same device binding, and a profile 1 named "Film" after "Movie".
std::string sampleWithDuplicates() {
    std::string text = readFile(testing_support::sampleTuningFile());
    const auto element = [&](const std::string& start, const std::string& end) {
        const size_t from = text.find(start);
        const size_t to = text.find(end, from);
        EXPECT_NE(from, std::string::npos) << start;
        EXPECT_NE(to, std::string::npos) << end;
        return std::make_pair(from, text.substr(from, to + end.size() - from));
    };
    const auto changed = [](std::string e, const std::string& from, const std::string& to) {
        const size_t at = e.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return e.replace(at, from.size(), to);
    };
    const auto insertBefore = [&](const std::string& start, const std::string& end,
                                  const std::string& from, const std::string& to) {
        auto [at, original] = element(start, end);
        text.insert(at, changed(original, from, to) + "\n    ");
    };
    insertBefore("<preset id=\"1\" type=\"geq\">", "</preset>", "gain=\"32\"", "gain=\"96\"");
    insertBefore("<preset id=\"ieq_warm\"", "</preset>", "target=\"", "target=\"9");
    insertBefore("<tuning name=\"speaker_mono\"", "</tuning>", "<bass-enhancer-boost value=\"",
                 "<bass-enhancer-boost value=\"9");
    auto [at, movie] = element("<profile id=\"1\" name=\"Movie\">", "</profile>");
    (void)at;
    const std::string film = changed(movie, "name=\"Movie\"", "name=\"Film\"");
    const size_t close = text.find("</device_tuning>");
    text.insert(close, "    " + film + "\n");
    return text;
}

// Leaves the allocator's free blocks of the sizes the entities take so that the next
// allocations come from the top of the heap downwards, the reverse of a fresh heap: objects
// made after it lie in memory in another order than the same objects made before it.
void reverseHeapOrder() {
    std::vector<void*> blocks;
    for (size_t size = 32; size <= 1024; size += 16) {
        for (int i = 0; i < 64; ++i) {
            blocks.push_back(malloc(size));
        }
    }
    std::sort(blocks.begin(), blocks.end());
    for (void* block : blocks) {
        free(block);
    }
}

// Two first boots on the same file write the same database, row for row in the same order,
// whatever the heap looked like: rows follow the entities' keys.
TEST(SvContextPersistenceTest, FirstBoot_TwiceOnTheSameFile_WritesTheSameDump) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
            {"sample", readFile(testing_support::sampleTuningFile())},
            {"with duplicates", sampleWithDuplicates()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::DeviceDir first(c.text), second(c.text);
        { SvContextManager boot(first.tuningFile(), first.dbDir()); }
        reverseHeapOrder();
        { SvContextManager boot(second.tuningFile(), second.dbDir()); }
        const std::string dump = sqlDump(first.dbPath());
        EXPECT_NE(dump.find("INSERT INTO geq_presets VALUES(1,'default','0',"), std::string::npos);
        EXPECT_EQ(dump, sqlDump(second.dbPath()));
    }
}

// Of two entities of one identity, the one that sorts last is the one in force, wherever the
// file puts it; a later profile of an id replaces the earlier one.
TEST(SvContextPersistenceTest, FirstBoot_WithDuplicates_UsesTheOneLastInKeyOrder) {
    testing_support::DeviceDir device(sampleWithDuplicates());
    SvContextManager manager(device.tuningFile(), device.dbDir());
    SvContext* context = manager.getSvContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getNumOfProfiles(), 5);
    EXPECT_EQ(context->getProfileGeqParameter(1, GEQ_GAIN).at(0), 96);
    EXPECT_EQ(context->getProfile(1)->getName(), "Film");
    ASSERT_TRUE(context->setSelectedTuning(Port::INTERNAL_SPEAKER, "internal_speaker_mono"));
    EXPECT_EQ(context->getSelectedTuningParameter(Port::INTERNAL_SPEAKER, BASS_ENHANCER_BOOST),
              ParameterValues::ValueList{9192});
    // The rows of one identity in key order: the louder GEQ preset of profile 1 after the other.
    EXPECT_EQ(queryRows(device.dbPath(),
                        "SELECT substr(geq_gain, 1, 2) FROM geq_presets WHERE custom_name = "
                        "'default' AND profile_id = '1' ORDER BY rowid"),
              (std::vector<std::string>{"32", "96"}));
    EXPECT_EQ(queryRows(device.dbPath(), "SELECT DISTINCT name FROM profiles ORDER BY rowid"),
              (std::vector<std::string>{"Smart", "Film", "Music", "Game", "Voice"}));
}

}  // namespace
}  // namespace nuvora
