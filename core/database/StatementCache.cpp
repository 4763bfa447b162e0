/*
 * Lends out prepared statements by their SQL text: acquire takes the idle one or prepares anew,
 * and release resets it and puts it back. The lock covers only the map, so preparing and resetting
 * run outside it.
 */
#include "core/database/StatementCache.h"

namespace nuvora {

StatementCache::~StatementCache() {
    clear();
}

sqlite3_stmt* StatementCache::acquire(sqlite3* db, const std::string& sql, int* rc) {
    {
        android::Mutex::Autolock guard(lock);
        auto it = idle.find(sql);
        if (it != idle.end() && it->second != nullptr) {
            sqlite3_stmt* stmt = it->second;
            // The null marks the statement as lent, so a second acquire of the same text prepares
            // its own.
            it->second = nullptr;
            *rc = SQLITE_OK;
            return stmt;
        }
    }
    sqlite3_stmt* stmt = nullptr;
    *rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (*rc != SQLITE_OK || stmt == nullptr) {
        sqlite3_finalize(stmt);
        if (*rc == SQLITE_OK) {
            // Text without a statement (only white space or comments).
            *rc = SQLITE_MISUSE;
        }
        return nullptr;
    }
    return stmt;
}

void StatementCache::release(const std::string& sql, sqlite3_stmt* stmt) {
    if (stmt == nullptr) {
        return;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    {
        android::Mutex::Autolock guard(lock);
        auto it = idle.find(sql);
        if (it == idle.end()) {
            idle.emplace(sql, stmt);
            return;
        }
        if (it->second == nullptr) {
            it->second = stmt;
            return;
        }
    }
    // Another statement of this text is already idle, and an entry has room for one.
    sqlite3_finalize(stmt);
}

void StatementCache::clear() {
    android::Mutex::Autolock guard(lock);
    // Entries of lent statements hold null, which sqlite3_finalize ignores.
    for (auto& entry : idle) {
        sqlite3_finalize(entry.second);
    }
    idle.clear();
}

}  // namespace nuvora
