#pragma once

#include <sqlite3.h>

#include <string>

#include <gtest/gtest.h>

namespace nuvora {
namespace db_test {

inline std::string dataFile(const std::string& name) {
    return std::string(NMS_TEST_DATA_DIR) + "/" + name;
}

// Reads a database file through a connection of its own, so tests see what was stored.
class RawDb {
  public:
    explicit RawDb(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path;
            sqlite3_close(mDb);
            mDb = nullptr;
        }
    }
    ~RawDb() { sqlite3_close(mDb); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Every row of the query, cells joined by "|" (NULL as "<null>"), rows ended by "\n".
    std::string dump(const std::string& sql) {
        std::string out;
        sqlite3_stmt* stmt = nullptr;
        if (mDb == nullptr ||
            sqlite3_prepare_v2(mDb, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return "<error>";
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i > 0) {
                    out += "|";
                }
                const unsigned char* text = sqlite3_column_text(stmt, i);
                out += text == nullptr ? "<null>" : reinterpret_cast<const char*>(text);
            }
            out += "\n";
        }
        sqlite3_finalize(stmt);
        return out;
    }

    std::string table(const std::string& name) { return dump("SELECT * FROM " + name); }

    bool exec(const std::string& sql) {
        return mDb != nullptr &&
               sqlite3_exec(mDb, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

  private:
    sqlite3* mDb = nullptr;
};

}  // namespace db_test
}  // namespace nuvora
