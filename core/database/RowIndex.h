#pragma once

#include <utils/Mutex.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nuvora {

// Where the rows of the per-profile tables are: for each table, the SQLite rowids of the rows
// with one key (custom name, profile id and, for endpoints, the endpoint name), in storage
// order. The stored tables have no index of their own; this lets the database helper read and
// replace the rows of one entity without scanning the whole table, while the file keeps its
// schema.
//
// A table's entry is built in one pass over the table when first needed and kept up to date by
// the helper's own writes. Anything else that may change rows (arbitrary SQL, a failed
// statement, a rollback) drops the entries, so that the next use builds them again.
class RowIndex {
  public:
    using Key = std::array<std::string, 3>;
    using RowIds = std::vector<int64_t>;
    static constexpr int kTableCount = 7;

    // Whether table t has entries; false before the first build and after a drop.
    bool isBuilt(int t) const;
    // Starts the entries of t afresh, empty; add() then fills them.
    void startBuild(int t);
    // Appends a row of key to t (rows arrive in storage order). Ignored when t has no entries.
    void add(int t, const Key& key, int64_t rowId);
    // The rows of key in t, in storage order; false when t has no entries.
    bool find(int t, const Key& key, RowIds* rows) const;
    // Forgets the rows of key in t (they were deleted).
    void erase(int t, const Key& key);
    void drop(int t);
    void dropAll();

  private:
    mutable android::Mutex lock;
    // Guarded by lock.
    std::array<bool, kTableCount> built GUARDED_BY(lock){};
    std::array<std::map<Key, RowIds>, kTableCount> rows GUARDED_BY(lock);
};

}  // namespace nuvora
