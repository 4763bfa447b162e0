#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <android/log.h>
#include <gtest/gtest.h>

namespace nuvora {
namespace db_test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "nmsdb-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        mPath = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(mPath, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(mPath, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory, with a trailing slash.
    std::string path() const { return mPath + "/"; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

  private:
    std::string mPath;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string dataFile(const std::string& name) {
    return std::string(NMS_TEST_DATA_DIR) + "/" + name;
}

inline std::string sampleTuningFile() {
    return std::string(NMS_TEST_DATA_DIR) + "/../../etc/orb-default.xml";
}

// Captures the platform log (stderr), with every priority enabled, between construction and the
// first messages() call and keeps the lines of one tag as "P message", without the date and
// the ids.
class LogCapture {
  public:
    LogCapture() {
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
        ::testing::internal::CaptureStderr();
    }
    ~LogCapture() {
        if (!mDone) {
            ::testing::internal::GetCapturedStderr();
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> messages(const std::string& tag) {
        if (!mDone) {
            mText = ::testing::internal::GetCapturedStderr();
            mDone = true;
        }
        static const std::regex kLine(R"(^(\S+) ([VDIWEF]) \S+ \S+\s+\d+\s+\d+ (.*)$)");
        std::vector<std::string> out;
        std::istringstream lines(mText);
        std::string line;
        std::smatch m;
        while (std::getline(lines, line)) {
            if (std::regex_match(line, m, kLine) && m[1] == tag) {
                out.push_back(m[2].str() + " " + m[3].str());
            }
        }
        return out;
    }

    bool has(const std::string& tag, const std::string& message) {
        for (const std::string& m : messages(tag)) {
            if (m == message) {
                return true;
            }
        }
        return false;
    }

  private:
    bool mDone = false;
    std::string mText;
};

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
