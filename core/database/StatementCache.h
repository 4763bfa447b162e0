#pragma once

#include <sqlite3.h>
#include <utils/Mutex.h>

#include <map>
#include <string>

namespace nuvora {

// Keeps prepared statements of one connection for reuse, keyed by their text. A statement is
// taken out while in use and handed back afterwards, so two threads never share one; a
// statement that is handed back while another of the same text is idle is finalized.
class StatementCache {
  public:
    StatementCache() = default;
    ~StatementCache();

    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // An idle statement for sql, or a newly prepared one; null when preparing fails, with the
    // SQLite result code in *rc.
    sqlite3_stmt* acquire(sqlite3* db, const std::string& sql, int* rc);
    // Resets the statement, clears its bindings and keeps it for the next acquire of sql.
    void release(const std::string& sql, sqlite3_stmt* stmt);
    // Finalizes every idle statement; required before the connection is closed.
    void clear();

  private:
    android::Mutex lock;
    // Keyed by statement text; an entry whose statement is in use holds null, so that handing
    // it back does not copy the text again.
    std::map<std::string, sqlite3_stmt*> idle GUARDED_BY(lock);
};

}  // namespace nuvora
