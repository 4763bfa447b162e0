#pragma once

#include <sqlite3.h>

#include <string>

namespace nuvora {

// Opens the settings database and keeps a damaged file from keeping the service down: a file
// that is not a database, or that fails SQLite's quick check, is moved aside next to itself
// (with its journal and WAL files) under the suffix ".corrupt-<UTC time>", and an empty
// database is opened in its place, which start-up then fills from the tuning file.
//
// Only damage is recovered. A file that cannot be opened or read, is locked by someone else, or
// is opened read-only is left exactly as it is; so is a damaged file whose directory does not
// let it be moved.
class DatabaseRecovery {
  public:
    enum class Check {
        HEALTHY,
        // The file does not hold a database at all.
        NOT_A_DATABASE,
        // The quick check found damage; `detail` says what.
        CORRUPT,
        // The check could not run (busy, unreadable, I/O error); nothing is decided.
        UNKNOWN,
    };

    // Opens path with flags, creating a missing file with the database's mode first
    // (DatabaseFiles). Returns the connection, or null when the file cannot be opened (nothing
    // is logged then), is not a regular file or is not a database and cannot be moved aside.
    static sqlite3* open(const std::string& path, int flags);

    // Runs the quick check on an open connection.
    static Check check(sqlite3* db, std::string* detail);

    // Renames path and its side files (-journal, -wal, -shm) to path + suffix (the side files
    // keep their own ending after the suffix, so the moved copy still opens with its journal).
    // When one rename fails, the ones already done are undone and false is returned. The moved
    // files lose other users' rights.
    static bool moveAside(const std::string& path, const std::string& suffix);

    // ".corrupt-" and the current UTC time, e.g. ".corrupt-20261218T194700Z"; a counter is
    // appended when a file of that name exists already.
    static std::string corruptSuffix(const std::string& path);

  private:
    DatabaseRecovery() = delete;
};

}  // namespace nuvora
