#include "core/database/DatabaseFiles.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/database/DatabaseHelper.h"
#include "core/database/DatabaseRecovery.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace nuvora {
namespace {

using testing_support::LogCapture;
using testing_support::TempDir;
using testing_support::writeFile;

constexpr char kDbName[] = "orb_sqlite3.db";
constexpr char kTag[] = "DatabaseHelper";

// The permission bits of a file; -1 when it does not exist.
int modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Sets the process's umask for the scope.
class Umask {
  public:
    explicit Umask(mode_t mask) : mPrevious(umask(mask)) {}
    ~Umask() { umask(mPrevious); }

  private:
    const mode_t mPrevious;
};

// The settings files are private whatever the umask the service was started with: the database
// SQLite would otherwise create 0644 minus the umask, and the journal it creates beside it with
// the database's mode.
TEST(DatabaseFilesTest, NewDatabaseAndItsJournal_Are0660WhateverTheUmask) {
    for (mode_t mask : {0000, 0022, 0077}) {
        SCOPED_TRACE(mask);
        Umask scoped(mask);
        TempDir dir;
        // Also through a link to a database not there yet.
        ASSERT_EQ(symlink(dir.file("target.db").c_str(), dir.file("link.db").c_str()), 0);
        {
            DatabaseHelper linked("link.db", dir.path());
            ASSERT_TRUE(linked.isOpen());
            EXPECT_EQ(modeOf(dir.file("target.db")), 0660);
        }
        DatabaseHelper db(kDbName, dir.path());
        ASSERT_TRUE(db.isOpen());
        EXPECT_EQ(modeOf(dir.file(kDbName)), 0660);
        db.init();
        db.beginTransaction();
        db.insertConfigurationValue("State", "true");
        // The journal lives while the transaction writes.
        EXPECT_EQ(modeOf(dir.file(kDbName) + "-journal"), 0660);
        db.commitTransaction();
        EXPECT_EQ(db.queryConfigurationValue("State"), "true");
    }
}

TEST(DatabaseFilesTest, MissingDirectory_IsCreated0770AndAnExistingOneKeepsItsMode) {
    struct Case {
        const char* name;
        int existingMode;  // -1: missing
        int modeAfter;
        bool warned;
    };
    const Case cases[] = {
            {"missing", -1, 0770, false},
            {"private", 0750, 0750, false},
            // Shared with other media components: kept, with a warning.
            {"open to everyone", 0755, 0755, true},
            {"writable by everyone", 0773, 0773, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Umask scoped(0077);
        TempDir top;
        const std::string dir = top.file("media");
        if (c.existingMode >= 0) {
            ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
            ASSERT_EQ(chmod(dir.c_str(), static_cast<mode_t>(c.existingMode)), 0);
        }
        LogCapture log;
        {
            DatabaseHelper db(kDbName, dir);
            EXPECT_TRUE(db.isOpen());
        }
        EXPECT_EQ(modeOf(dir), c.modeAfter);
        EXPECT_EQ(modeOf(dir + "/" + kDbName), 0660);
        char expected[200];
        snprintf(expected, sizeof(expected),
                 "W the database directory %s is open to other users (mode %04o); it keeps its "
                 "mode, the settings files in it are created 0660",
                 dir.c_str(), static_cast<unsigned int>(c.modeAfter));
        EXPECT_EQ(log.has(kTag, expected), c.warned) << expected;
    }
    // Only the last component is made: the directories above belong to the system.
    TempDir top;
    DatabaseHelper db(kDbName, top.file("absent/media"));
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(std::filesystem::exists(top.file("absent")));
}

// A database an older version left open to other users is closed to them; the owner's and the
// group's rights stay.
TEST(DatabaseFilesTest, ExistingDatabase_LosesOtherUsersRightsOnly) {
    struct Case {
        mode_t before;
        mode_t after;
    };
    const Case cases[] = {{0644, 0640}, {0666, 0660}, {0660, 0660}, {0600, 0600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        TempDir dir;
        { DatabaseHelper created(kDbName, dir.path()); }
        ASSERT_EQ(chmod(dir.file(kDbName).c_str(), c.before), 0);
        LogCapture log;
        DatabaseHelper db(kDbName, dir.path());
        EXPECT_TRUE(db.isOpen());
        EXPECT_EQ(modeOf(dir.file(kDbName)), static_cast<int>(c.after));
        char expected[200];
        snprintf(expected, sizeof(expected), "W %s was open to other users (mode %04o); now %04o",
                 dir.file(kDbName).c_str(), static_cast<unsigned int>(c.before),
                 static_cast<unsigned int>(c.after));
        EXPECT_EQ(log.has(kTag, expected), c.before != c.after);
    }
}

// A damaged database moved aside keeps the user's settings: the copies are as private as the
// database, and the new database starts 0660.
TEST(DatabaseFilesTest, CopiesMovedAside_AreClosedToOtherUsers) {
    Umask scoped(0);
    TempDir dir;
    const std::string path = dir.file(kDbName);
    writeFile(path, "this is not a database" + std::string(8192, 'x'));
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    {
        DatabaseHelper db(kDbName, dir.path());
        ASSERT_TRUE(db.isOpen());
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.root())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    EXPECT_EQ(names[0], kDbName);
    EXPECT_EQ(modeOf(path), 0660);
    EXPECT_EQ(modeOf(dir.file(names[1])), 0640) << names[1];

    // The side files an older version left go along and are closed as well.
    writeFile(path + "-journal", "journal");
    writeFile(path + "-wal", "wal");
    ASSERT_EQ(chmod((path + "-journal").c_str(), 0666), 0);
    ASSERT_EQ(chmod((path + "-wal").c_str(), 0604), 0);
    ASSERT_TRUE(DatabaseRecovery::moveAside(path, ".corrupt-x"));
    EXPECT_EQ(modeOf(path + ".corrupt-x"), 0660);
    EXPECT_EQ(modeOf(path + ".corrupt-x-journal"), 0660);
    EXPECT_EQ(modeOf(path + ".corrupt-x-wal"), 0600);
}

// Something other than a regular file at the database's path is not opened: a FIFO would block
// the first read for good.
TEST(DatabaseFilesTest, WhenThePathIsNotARegularFile_NothingIsOpened) {
    struct Case {
        const char* name;
        int (*make)(const char* path);
        const char* kind;
    };
    const Case cases[] = {
            {"fifo", [](const char* path) { return mkfifo(path, 0660); }, "fifo"},
            {"directory", [](const char* path) { return mkdir(path, 0770); }, "directory"},
            {"device", [](const char* path) { return symlink("/dev/null", path); },
             "character device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file(kDbName);
        ASSERT_EQ(c.make(path.c_str()), 0);
        LogCapture log;
        DatabaseHelper db(kDbName, dir.path());
        EXPECT_FALSE(db.isOpen());
        EXPECT_TRUE(log.has(kTag, "E the database " + path + " is a " + c.kind +
                                          ", not a regular file: it is not opened"));
    }
}

}  // namespace
}  // namespace nuvora
