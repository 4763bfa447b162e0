#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/context/OnSvContextChange.h"
#include "core/context/SvContext.h"
#include "core/context/SvContextManager.h"
#include "core/model/Vocabulary.h"
#include "tests/support/DeviceDir.h"

namespace nuvora {
namespace context_test {

// A device directory with its own copy of the sample tuning file and a database directory.
class Device : public testing_support::DeviceDir {
  public:
    // Puts a database freshly populated from the sample file in place, as a first boot with
    // this tuning file leaves it, without parsing the file again.
    void installPopulatedDatabase() { testing_support::writeFile(dbPath(), populatedDatabase()); }

    std::unique_ptr<SvContextManager> boot() const {
        return std::make_unique<SvContextManager>(tuningFile(), dbDir());
    }

  private:
    static const std::string& populatedDatabase() {
        static const std::string bytes = [] {
            testing_support::TempDir dir;
            { SvContextManager firstBoot(testing_support::sampleTuningFile(), dir.path()); }
            return testing_support::readFile(dir.file("orb_sqlite3.db"));
        }();
        return bytes;
    }
};

// Runs one query on the database file and returns the rows, one string per row with the
// columns joined by "|".
inline std::vector<std::string> queryRows(const std::string& dbPath, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << dbPath;
        return rows;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const unsigned char* text = sqlite3_column_text(stmt, c);
                row += (c > 0 ? "|" : "") +
                       std::string(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(row);
        }
    } else {
        ADD_FAILURE() << sqlite3_errmsg(db) << ": " << sql;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// Runs one statement that returns no rows on the database file.
inline void execSql(const std::string& dbPath, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "") << ": " << sql;
    sqlite3_free(error);
    sqlite3_close(db);
}

// The database as the sqlite3 shell's .dump writes it: every table's statement in the order the
// tables were made, then its rows in the order of the file, each cell quoted with its storage
// class (text 'a', integer 1, NULL).
inline std::string sqlDump(const std::string& dbPath) {
    std::string out;
    for (const std::string& table :
         queryRows(dbPath, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid")) {
        out += queryRows(dbPath, "SELECT sql FROM sqlite_master WHERE name = '" + table + "'")[0] +
               ";\n";
        std::string cells;
        for (const std::string& name :
             queryRows(dbPath, "SELECT name FROM pragma_table_info('" + table + "')")) {
            cells += std::string(cells.empty() ? "" : " || ',' || ") + "quote(" + name + ")";
        }
        for (const std::string& row :
             queryRows(dbPath, "SELECT " + cells + " FROM " + table + " ORDER BY rowid")) {
            out += "INSERT INTO " + table + " VALUES(" + row + ");\n";
        }
    }
    return out;
}

// Records every announcement as one line. Each callback reads the context back through its
// locking accessors, as the effect controller does, so an announcement made while the
// context still holds its lock deadlocks the test, and one made before the state was stored
// shows the old state in the record.
class RecordingObserver : public OnSvContextChange {
  public:
    void onLoad(SvContext& context) override {
        Profile* selected = context.getSelectedProfile();
        add("load(" + (selected ? selected->getName() : std::string("none")) + ")");
    }
    void onNpeOnChanged(SvContext& context, bool on) override {
        add("npeOn(" + std::to_string(on) + "," + std::to_string(context.getNpeOn()) + ")");
    }
    void onSelectedProfileChanged(SvContext& context) override {
        Profile* selected = context.getSelectedProfile();
        add("profile(" + (selected ? selected->getName() : std::string("none")) + ")");
    }
    void onSelectedProfileParameterChanged(SvContext& context, Profile& profile) override {
        add(std::string("parameter(") + std::to_string(profile.getProfileId()) +
            (context.getSelectedProfile() == &profile ? "" : ",not selected") + ")");
    }
    void onSelectedProfileEndpointChanged(SvContext& context, Port port,
                                          ProfileEndpoint& endpoint) override {
        add(std::string("endpoint(") + kPortNames[port] + "," +
            kEndpointNames[endpoint.getEndpoint()] +
            (context.getSelectedProfileEndpoint(port) == &endpoint ? "" : ",not in force") + ")");
    }
    void onSelectedProfileIeqChanged(SvContext& context, IeqPreset& preset) override {
        IeqPreset* inForce = context.getSelectedProfileIeq();
        add(std::string("ieq(") + kPresetTypeNames[preset.getType()] +
            (inForce == &preset ? "" : ",not in force") + ")");
    }
    void onSelectedProfileGeqChanged(SvContext& context, GeqPreset& preset) override {
        add(std::string("geq(") + std::to_string(preset.getProfileId()) +
            (context.getSelectedProfileGeq() == &preset ? "" : ",not selected") + ")");
    }
    void onSelectedTuningChanged(SvContext& context, Port port, Tuning& tuning) override {
        add(std::string("tuning(") + kPortNames[port] + "," + tuning.getName() +
            (context.getSelectedTuning(port) == &tuning ? "" : ",not selected") + ")");
    }

    // Everything recorded since the last call, joined by "; ".
    std::string take() {
        std::string out = mRecord;
        mRecord.clear();
        return out;
    }

  private:
    void add(const std::string& event) { mRecord += (mRecord.empty() ? "" : "; ") + event; }

    std::string mRecord;
};

}  // namespace context_test
}  // namespace nuvora
