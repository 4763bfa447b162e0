// The whole database content after a first boot, edits, a save, a second boot over the saved
// file (with a duplicated user row planted in it), more edits and a second save, compared with
// the content this sequence has always produced (tests/data/context_saved.dump). Catches any
// change in which rows are written, read, replaced or numbered, and in their order.
//
// The same content after a first boot on a large generated file, by its digest.

#include <sqlite3.h>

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

// Every table in name order with its schema, its rows and the row numbers it uses, each cell
// with its storage class. The tuning file's collections and the provider's endpoint sets are
// ordered by object address, so which entity gets which row number, and the order in which
// rows are rewritten, is not part of what the file promises (readers select by key): the rows
// are compared without their _id as a sorted list, and the _id values as a sorted list of their
// own. The tuning file's signature is written as a placeholder, so the expected content does not
// depend on the sample file's exact bytes.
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

}  // namespace
}  // namespace nuvora
