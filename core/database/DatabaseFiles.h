#pragma once

#include <sys/types.h>

#include <string>

namespace nuvora {

// The file modes of the settings database. Its files hold the user's settings and belong to
// the service's user and group alone: the database, the journal and WAL files SQLite creates
// beside it (which take the database file's mode) and the copies moved aside are 0660, a
// database directory the service creates is 0770, whatever the umask. An existing directory
// keeps its mode, as it may be shared with other media components.
class DatabaseFiles {
  public:
    static constexpr mode_t kFileMode = 0660;
    static constexpr mode_t kDirectoryMode = 0770;

    // Makes the directory (its last component; the ones above belong to the system) with
    // kDirectoryMode when it is missing; warns when an existing one lets other users in.
    static void prepareDirectory(const std::string& dir);

    // Before SQLite opens path: creates a missing database file with kFileMode, so that SQLite
    // never creates it with the umask's mode, and takes other users' rights away from an
    // existing one. False (logged) when something other than a regular file is there (a FIFO,
    // whose reading would block, a directory, a device): it must not be opened.
    static bool prepareFile(const std::string& path);

    // Takes other users' rights away from an existing file (a copy moved aside); the owner's
    // and group's stay.
    static void makePrivate(const std::string& path);

  private:
    DatabaseFiles() = delete;
};

}  // namespace nuvora
