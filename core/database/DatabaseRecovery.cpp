#define LOG_TAG "DatabaseHelper"

#include "core/database/DatabaseRecovery.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <vector>

#include <log/log.h>

#include "core/database/DatabaseFiles.h"

namespace nuvora {

namespace {

// Files SQLite keeps beside a database; a hot journal left next to a fresh file would be
// played back into it, so they move together with the database.
constexpr const char* kSideFiles[] = {"-journal", "-wal", "-shm"};

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

DatabaseRecovery::Check DatabaseRecovery::check(sqlite3* db, std::string* detail) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    Check result = Check::HEALTHY;
    std::string first;
    if (rc == SQLITE_OK) {
        // The check reports one row "ok", or one row per problem found.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            const std::string row = text != nullptr ? reinterpret_cast<const char*>(text) : "";
            if (row != "ok") {
                result = Check::CORRUPT;
                if (first.empty()) {
                    first = row;
                }
            }
        }
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE && result != Check::CORRUPT) {
        switch (rc & 0xFF) {
            case SQLITE_NOTADB:
                result = Check::NOT_A_DATABASE;
                break;
            case SQLITE_CORRUPT:
                result = Check::CORRUPT;
                break;
            default:
                result = Check::UNKNOWN;
                break;
        }
        first = sqlite3_errstr(rc);
    }
    if (detail != nullptr) {
        // One log line: the check's report spans several lines and may be long.
        constexpr size_t kMaxDetail = 200;
        for (char& ch : first) {
            if (ch == '\n' || ch == '\r') {
                ch = ' ';
            }
        }
        *detail = first.substr(0, kMaxDetail);
    }
    return result;
}

std::string DatabaseRecovery::corruptSuffix(const std::string& path) {
    const time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    char stamp[32];
    strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = std::string(".corrupt-") + stamp;
    std::string suffix = base;
    for (int n = 1; exists(path + suffix); ++n) {
        suffix = base + "-" + std::to_string(n);
    }
    return suffix;
}

bool DatabaseRecovery::moveAside(const std::string& path, const std::string& suffix) {
    const std::string target = path + suffix;
    // The side files go first: should the database itself then not move, they are put back.
    std::vector<std::pair<std::string, std::string>> moved;
    bool ok = true;
    for (const char* side : kSideFiles) {
        const std::string from = path + side;
        if (!exists(from)) {
            continue;
        }
        const std::string to = target + side;
        if (rename(from.c_str(), to.c_str()) != 0) {
            ALOGE("cannot move %s aside: %s", from.c_str(), strerror(errno));
            ok = false;
            break;
        }
        moved.emplace_back(from, to);
    }
    if (ok && rename(path.c_str(), target.c_str()) != 0) {
        ALOGE("cannot move %s aside: %s", path.c_str(), strerror(errno));
        ok = false;
    }
    if (!ok) {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            rename(it->second.c_str(), it->first.c_str());
        }
        return false;
    }
    // A copy keeps the user's settings as long as it lies there: files an older version left
    // open to other users are closed to them now.
    DatabaseFiles::makePrivate(target);
    for (const auto& m : moved) {
        DatabaseFiles::makePrivate(m.second);
    }
    return true;
}

sqlite3* DatabaseRecovery::open(const std::string& path, int flags) {
    if (!DatabaseFiles::prepareFile(path)) {
        return nullptr;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // A file that could only be opened for reading is left as it is, whatever it holds.
    const bool readOnly = sqlite3_db_readonly(db, "main") == 1;
    std::string detail;
    const Check state = check(db, &detail);
    if (state == Check::HEALTHY || state == Check::UNKNOWN) {
        return db;
    }
    const bool notADatabase = state == Check::NOT_A_DATABASE;
    sqlite3_close(db);
    db = nullptr;
    if (notADatabase) {
        ALOGE("%s is not a database file", path.c_str());
    }

    const std::string suffix = corruptSuffix(path);
    if (readOnly || !moveAside(path, suffix)) {
        // Left in place: such a connection could not do anything when the file is not a
        // database; a damaged one is used as far as it still reads.
        ALOGE("%s is damaged (%s) and stays in place", path.c_str(), detail.c_str());
        if (notADatabase || sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return nullptr;
        }
        return db;
    }
    ALOGE("%s is damaged (%s); moved aside to %s%s, starting a new database", path.c_str(),
          detail.c_str(), path.c_str(), suffix.c_str());
    if (!DatabaseFiles::prepareFile(path) ||
        sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

}  // namespace nuvora
