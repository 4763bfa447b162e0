/*
 * Checks what opening a DatabaseHelper does to a file that is damaged, healthy, empty, locked or
 * protected by its mode, and exercises moveAside and corruptSuffix directly. The tests lay out
 * files in a TempDir, open or move them, then look at the file bytes and directory entries left
 * behind. One shared healthy image serves as the intact input and as the source that two of the
 * damaged variants are cut from or overwritten in. A damaged file that can be moved must survive
 * unchanged under a new name; in the other open cases no renamed copy may appear.
 */
#include "core/database/DatabaseRecovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/database/DatabaseHelper.h"
#include "tests/core/database/DbTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace nuvora {
namespace {

using db_test::RawDb;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using testing_support::LogCapture;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

constexpr char kDbName[] = "orb_sqlite3.db";
constexpr char kTag[] = "DatabaseHelper";
// The damage offsets below are multiples of this, so they fall on page boundaries only while the
// database is created with 4096-byte pages.
constexpr size_t kPageSize = 4096;

// A healthy database of several pages: the schema and 300 configuration rows.
const std::string& healthyDatabase() {
    // Built once on first use and then shared, so tests can compare a file with the very bytes
    // they wrote, and the 300 inserts run a single time.
    static const std::string bytes = [] {
        TempDir dir;
        {
            DatabaseHelper db(kDbName, dir.path());
            db.init();
            db.beginTransaction();
            for (int i = 0; i < 300; ++i) {
                db.insertConfigurationValue("key" + std::to_string(i), std::string(40, 'v'));
            }
            db.commitTransaction();
        }
        // Read only after the inner scope has destroyed the helper, so the copy is taken with no
        // connection left open.
        return readFile(dir.file(kDbName));
    }();
    return bytes;
}

// Names of the directory's entries that start with prefix.
std::vector<std::string> entriesStartingWith(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) {
            names.push_back(name);
        }
    }
    // directory_iterator gives no fixed order, and the ElementsAre checks below depend on one.
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes come from a function so that the healthy database is built when a test runs, not while
// the parameters are being registered.
struct Damage {
    const char* name;
    std::function<std::string()> bytes;
};

class DamagedDatabaseTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedDatabaseTest, Open_MovesTheFileAsideAndStartsAnEmptyDatabase) {
    TempDir dir;
    const std::string damaged = GetParam().bytes();
    writeFile(dir.file(kDbName), damaged);

    // Must exist before the helper, since the message checked below is logged in connection with
    // opening the file.
    LogCapture log;
    DatabaseHelper db(kDbName, dir.path());
    ASSERT_TRUE(db.isOpen());
    db.init();
    EXPECT_EQ(db.getRowCount("configuration"), 0);
    db.insertConfigurationValue("State", "true");
    EXPECT_EQ(db.queryConfigurationValue("State"), "true");

    const std::vector<std::string> moved =
            entriesStartingWith(dir.root(), "orb_sqlite3.db.corrupt-");
    // The prefix would also match side files of the moved copy, so a size of one rules those out
    // as well as a second move.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_THAT(moved[0], MatchesRegex("orb_sqlite3\\.db\\.corrupt-[0-9]{8}T[0-9]{6}Z"));
    EXPECT_EQ(readFile(dir.file(moved[0])), damaged);
    EXPECT_THAT(log.messages(kTag),
                Contains(MatchesRegex("E .*orb_sqlite3\\.db is damaged \\(.+\\); moved aside to "
                                      ".*orb_sqlite3\\.db\\.corrupt-.*, starting a new database")));
}

// The last argument turns each Damage name into part of the test name, so names must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
        Kinds, DamagedDatabaseTest,
        ::testing::Values(Damage{"Garbage",
                                 [] { return "this is not a database" + std::string(8192, 'x'); }},
                          Damage{"CutShort",
                                 [] {
                                     const std::string& full = healthyDatabase();
                                     // Keeps 4096 + 2048 = 6144 bytes: the first page whole, with
                                     // the file header, and half of the second.
                                     return full.substr(0, kPageSize + kPageSize / 2);
                                 }},
                          Damage{"PageOverwritten",
                                 [] {
                                     std::string bytes = healthyDatabase();
                                     EXPECT_GT(bytes.size(), 4 * kPageSize);
                                     // Overwrites bytes 8192 to 12287, the third page, without
                                     // changing the file size. The header on the first page stays
                                     // valid, so this damage shows only when later pages are
                                     // looked at.
                                     bytes.replace(2 * kPageSize, kPageSize,
                                                   std::string(kPageSize, '\xA5'));
                                     return bytes;
                                 }}),
        [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(DatabaseRecoveryTest, Open_WhenHealthyOrNew_LeavesTheFileAlone) {
    TempDir dir;
    writeFile(dir.file(kDbName), healthyDatabase());
    {
        DatabaseHelper db(kDbName, dir.path());
        ASSERT_TRUE(db.isOpen());
        EXPECT_EQ(db.getRowCount("configuration"), 300);
    }
    // Compared after the helper is gone, so neither opening, counting nor closing may have written
    // to the file.
    EXPECT_EQ(readFile(dir.file(kDbName)), healthyDatabase());
    {
        // An empty file is an empty database, not a damaged one.
        writeFile(dir.file("empty.db"), "");
        DatabaseHelper db("empty.db", dir.path());
        EXPECT_TRUE(db.isOpen());
    }
    EXPECT_THAT(entriesStartingWith(dir.root(), "orb_sqlite3.db.corrupt-"), IsEmpty());
    EXPECT_THAT(entriesStartingWith(dir.root(), "empty.db.corrupt-"), IsEmpty());
}

TEST(DatabaseRecoveryTest, Open_WhenLockedByAnotherConnection_LeavesTheFileAlone) {
    TempDir dir;
    writeFile(dir.file(kDbName), healthyDatabase());
    RawDb holder(dir.file(kDbName));
    // An exclusive transaction keeps the second connection from reading the database, so the open
    // meets a busy file, which must not be taken for a damaged one.
    ASSERT_TRUE(holder.exec("BEGIN EXCLUSIVE"));
    {
        DatabaseHelper db(kDbName, dir.path());
        EXPECT_TRUE(db.isOpen());
    }
    ASSERT_TRUE(holder.exec("COMMIT"));
    EXPECT_EQ(readFile(dir.file(kDbName)), healthyDatabase());
    EXPECT_THAT(entriesStartingWith(dir.root(), "orb_sqlite3.db.corrupt-"), IsEmpty());
}

// The contents are plain words because only names and moves matter here. The suffix goes between
// the database name and the side file ending, as in orb_sqlite3.db.corrupt-x-journal.
TEST(DatabaseRecoveryTest, MoveAside_TakesTheSideFilesAlongOrNothing) {
    TempDir dir;
    const std::string path = dir.file(kDbName);
    writeFile(path, "db");
    writeFile(path + "-journal", "journal");
    writeFile(path + "-wal", "wal");
    ASSERT_TRUE(DatabaseRecovery::moveAside(path, ".corrupt-x"));
    // The moved copy keeps its journal under the name SQLite looks for.
    EXPECT_THAT(
            entriesStartingWith(dir.root(), "orb_sqlite3.db"),
            ::testing::ElementsAre("orb_sqlite3.db.corrupt-x", "orb_sqlite3.db.corrupt-x-journal",
                                   "orb_sqlite3.db.corrupt-x-wal"));
    EXPECT_EQ(readFile(path + ".corrupt-x-journal"), "journal");

    // When the database itself cannot move, the side files moved before it are put back.
    writeFile(path + "-journal", "journal 2");
    // A directory cannot be renamed onto a directory that has entries, not even by root, so making
    // both the source and the target non-empty directories forces the database move to fail. The
    // journal's own target name stays free, so that move can succeed first.
    ASSERT_EQ(mkdir((path + ".corrupt-y").c_str(), 0700), 0);
    writeFile(path + ".corrupt-y/occupied", "");
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    writeFile(path + "/inside", "");
    EXPECT_FALSE(DatabaseRecovery::moveAside(path, ".corrupt-y"));
    EXPECT_EQ(readFile(path + "-journal"), "journal 2");
    EXPECT_FALSE(std::filesystem::exists(path + ".corrupt-y-journal"));
}

TEST(DatabaseRecoveryTest, CorruptSuffix_WhenTheNameIsTaken_CountsOn) {
    TempDir dir;
    const std::string path = dir.file(kDbName);
    const std::string first = DatabaseRecovery::corruptSuffix(path);
    // corruptSuffix returns only the part to append, so the taken name is the path plus that
    // suffix.
    writeFile(path + first, "taken");
    const std::string second = DatabaseRecovery::corruptSuffix(path);
    // Unless the clock moved on in between, the second name carries a counter.
    EXPECT_TRUE(second == first + "-1" || second != first) << first << " " << second;
    EXPECT_NE(second, first);
}

// Runs body in a child process that has no rights beyond a plain user's, so that file modes
// apply even when the tests run as root. Returns the child's exit code.
int runUnprivileged(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        // The group is changed first because setgid is no longer permitted once the root user id
        // is given up. A process that is not root skips both calls and runs the body as it is.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        // _exit skips the exit handlers and buffered output inherited from the test process.
        // Expectations failing in the child would not reach the parent, so the body must report
        // through its return value.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which no real exit code (0 to 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The cases that are not damage: whatever the file holds, it stays exactly as it is.
TEST(DatabaseRecoveryTest, Open_WhenTheFileOrDirectoryMayNotBeChanged_LeavesEverythingInPlace) {
    // fileOwnedByUser matters only when the tests run as root: it hands the file to the
    // unprivileged user, so that the directory mode alone stands in the way.
    struct Case {
        const char* name;
        mode_t dirMode;
        mode_t fileMode;
        bool fileOwnedByUser;
    };
    const Case cases[] = {
            // Damaged, but the directory does not let it be moved.
            {"read-only directory", 0555, 0666, true},
            // Opened for reading only: nothing may be written, so nothing is moved.
            {"read-only file", 0777, 0444, false},
            {"unreadable file", 0777, 0000, false},
    };
    // Not a database: as before, the connection is not kept.
    const std::string garbage = "this is not a database" + std::string(8192, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir top;
        // The unprivileged child must be able to reach the directory.
        ASSERT_EQ(chmod(top.root().c_str(), 0755), 0);
        const std::string dir = top.file("media");
        ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
        const std::string path = dir + "/" + kDbName;
        writeFile(path, garbage);
        ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        if (c.fileOwnedByUser && geteuid() == 0) {
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
        // Set last, because a 0555 directory would refuse the creation of the file above. An
        // explicit chmod is also needed since the umask may have reduced the mode given to mkdir.
        ASSERT_EQ(chmod(dir.c_str(), c.dirMode), 0);

        const int code = runUnprivileged([&] {
            DatabaseHelper db(kDbName, dir);
            // Exit code 0 means the connection was not kept, 1 that it was, and 100 that the child
            // could not give up its rights.
            return db.isOpen() ? 1 : 0;
        });
        EXPECT_EQ(code, 0);
        // Access is restored before the checks, as a parent that is not root could not read a file
        // of mode 0000, nor could entries be removed from a 0555 directory at cleanup.
        chmod(dir.c_str(), 0777);
        chmod(path.c_str(), 0644);
        EXPECT_EQ(readFile(path), garbage);
        EXPECT_THAT(entriesStartingWith(dir, "orb_sqlite3.db"),
                    ::testing::ElementsAre("orb_sqlite3.db"));
    }
}

}  // namespace
}  // namespace nuvora
