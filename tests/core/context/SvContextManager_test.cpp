/*
 * Tests how SvContextManager brings up a context at start-up from a tuning file and a database. A
 * boot compares the file's signature with the stored one: if they match, the stored settings are
 * used, and if not, the database is rebuilt from the file. The tests store recognisable user
 * settings, change the file, the database or the running process, boot again and compare a
 * one-line summary of the settings and the log messages. Rebuild steps are also called directly on
 * an idle manager, once in a forked child that is killed midway to show that the old database
 * survives.
 */
#include "core/context/SvContextManager.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/database/Provider.h"
#include "tests/core/context/ContextTestSupport.h"
#include "tests/support/LogCapture.h"

namespace nuvora {
namespace {

using context_test::Device;
using context_test::queryRows;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using testing_support::readFile;
using testing_support::sampleWith;
using testing_support::TempDir;
using testing_support::VerboseLogCapture;
using testing_support::writeFile;

using namespace std::chrono_literals;

// Expected log messages begin with the letter of their priority, here D for debug and E for error,
// followed by the text.
constexpr char kUpdated[] = "D Tuning XML file has been updated";
constexpr char kParseError[] = "E XML parses error!!";
constexpr char kNoFile[] = "E XML Tuning file doesn't exist!!";

// The sample file with one byte changed: the IEQ amount of profile 0 goes from 10 to 11.
std::string changedSample() {
    // One byte is enough to change the signature, and the new amount shows in the summary as
    // smart=11.
    return sampleWith("<ieq-amount value=\"10\"/>", "<ieq-amount value=\"11\"/>");
}

// The user settings that the tests change, as one line.
std::string settingsOf(SvContext& c) {
    // An empty value list is shown as "none", so a missing parameter fails the comparison instead
    // of reading past the list.
    auto first = [](const ParameterValues::ValueList& v) {
        return v.empty() ? std::string("none") : std::to_string(v[0]);
    };
    Profile* selected = c.getSelectedProfile();
    return "on=" + std::to_string(c.getNpeOn()) +
           " selected=" + (selected ? std::to_string(selected->getProfileId()) : "none") +
           " smart=" + first(c.getProfileParameter(0, IEQ_AMOUNT)) +
           " movie=" + first(c.getProfileParameter(1, IEQ_AMOUNT)) +
           " speaker=" + c.getSelectedTuningDevice(Port::INTERNAL_SPEAKER);
}

// State after a boot from the unchanged sample file. The strings must keep the exact format of
// settingsOf().
constexpr char kDefaults[] = "on=1 selected=0 smart=10 movie=8 speaker=internal_speaker";
constexpr char kChangedDefaults[] = "on=1 selected=0 smart=11 movie=8 speaker=internal_speaker";
// Differs from the defaults in the on switch, the selected profile, the movie amount and the
// speaker tuning. The smart amount keeps its default of 10, so a rebuild from the changed file
// would show there as well.
constexpr char kUserSettings[] = "on=0 selected=2 smart=10 movie=3 speaker=internal_speaker_mono";

// Boots the device, changes every kind of user setting and saves them.
void bootAndStoreUserSettings(const Device& device) {
    // A failed ASSERT in this void helper leaves the helper but not the calling test. The manager
    // is local, so it is gone before the caller touches the files or boots again.
    auto manager = device.boot();
    SvContext* c = manager->getSvContext();
    ASSERT_NE(c, nullptr);
    c->setNpeOn(false);
    c->setSelectedProfile(2);
    c->setProfileParameter(1, IEQ_AMOUNT, {3});
    ASSERT_TRUE(c->setSelectedTuning(Port::INTERNAL_SPEAKER, "internal_speaker_mono"));
    // The setters change the context in memory; without this call the next boot would not find the
    // settings.
    c->save();
    ASSERT_EQ(settingsOf(*c), kUserSettings);
}

// Reads the stored signature straight from the file, without a manager. An empty result means that
// there is no such row.
std::string signatureRow(const Device& device) {
    auto rows =
            queryRows(device.dbPath(), "SELECT value FROM configuration WHERE key = 'signature'");
    return rows.empty() ? std::string() : rows.front();
}

// A manager whose own start-up finds no tuning file, for calling the rebuild steps directly.
std::unique_ptr<SvContextManager> idleManager(const TempDir& dir) {
    // With no file at the given path the constructor creates no context and opens no database, so
    // later calls work on just the paths and the provider handed to them.
    return std::make_unique<SvContextManager>(dir.file("absent.xml"), dir.path());
}

TEST(SvContextManagerTest, GetSignature_IsTheMd5OfTheFileInLowerCaseHex) {
    TempDir dir;
    auto manager = idleManager(dir);
    struct Case {
        const char* name;
        std::string bytes;
        const char* md5;
    };
    // The cases cover empty input, plain text and bytes with the high bit set or zero. The length
    // is passed for the last one because a C string would end at the NUL.
    const Case cases[] = {
            {"empty file", "", "d41d8cd98f00b204e9800998ecf8427e"},
            {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
            {"message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
            {"bytes with the high bit and NUL", std::string("\xff\x00\x80", 3),
             "60cdccd4000580a3c394b8ad6ea9b899"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("f"), c.bytes);
        EXPECT_EQ(manager->getSignature(dir.file("f")), c.md5);
    }

    // The capture starts after the loop, so the exact match below sees the one message of the
    // single call made here.
    VerboseLogCapture log;
    writeFile(dir.file("f"), "");
    manager->getSignature(dir.file("f"));
    EXPECT_THAT(log.messages("SvContextManager"),
                ElementsAre("D getSignature(): XML file md5sum d41d8cd98f00b204e9800998ecf8427e"));
}

// Failure gives an empty string, which differs from the signature of an empty file,
// d41d8cd98f00b204e9800998ecf8427e.
TEST(SvContextManagerTest, GetSignature_WhenFileCannotBeRead_IsEmpty) {
    TempDir dir;
    auto manager = idleManager(dir);
    EXPECT_EQ(manager->getSignature(dir.file("missing")), "");
    // A directory opens but cannot be mapped.
    std::filesystem::create_directory(dir.file("sub"));
    EXPECT_EQ(manager->getSignature(dir.file("sub")), "");
}

TEST(SvContextManagerTest, Boot_First_PopulatesTheDatabaseFromTheFile) {
    Device device;
    // Starts before the boot because the messages under test are logged by the manager's
    // constructor.
    VerboseLogCapture log;
    auto manager = device.boot();
    const std::vector<std::string> messages = log.messages("SvContextManager");
    EXPECT_THAT(messages, Contains(kUpdated));
    EXPECT_THAT(messages, Not(Contains(kParseError)));
    // A normal first start logs no error, the database's included.
    EXPECT_THAT(log.errors(), IsEmpty());

    ASSERT_NE(manager->getSvContext(), nullptr);
    EXPECT_EQ(settingsOf(*manager->getSvContext()), kDefaults);

    const std::string md5 = manager->getSignature(device.tuningFile());
    ASSERT_EQ(md5.size(), 32u);
    // One line says where the settings come from.
    EXPECT_THAT(messages, Contains("I tuning file " + device.tuningFile() + " (signature " + md5 +
                                   "): the settings are built from it, none were stored"));
    // The ids show the order of insertion: six ports with their tunings, then the signature, the
    // selected profile, the state and the version. The signature row has to match the file on
    // disk, or the next boot would rebuild.
    EXPECT_THAT(
            queryRows(device.dbPath(), "SELECT _id, key, value FROM configuration"),
            ElementsAre("1|internal_speaker|internal_speaker", "2|hdmi|hdmi", "3|miracast|miracast",
                        "4|headphone_port|headphone_port", "5|bluetooth|bluetooth", "6|usb|usb",
                        "7|signature|" + md5, "8|Profile|0", "9|State|true", "10|version|1.4.2"));
    // Editable entities have a "default" and a "custom" row each.
    const char* const counts[][2] = {
            {"ieq_presets", "4"},        {"geq_presets", "10"}, {"profiles", "10"},
            {"profile_endpoints", "30"}, {"tunings", "4"},      {"device_tunings", "8"},
    };
    // With two rows per editable entity, the sample's 5 profiles give 10 profile rows, 10 GEQ rows
    // and 5 x 3 x 2 = 30 endpoint rows.
    for (const auto& count : counts) {
        EXPECT_THAT(queryRows(device.dbPath(), std::string("SELECT COUNT(*) FROM ") + count[0]),
                    ElementsAre(count[1]))
                << count[0];
    }
}

TEST(SvContextManagerTest, Boot_SecondWithTheSameFile_KeepsUserSettingsWithoutParsing) {
    Device device;
    bootAndStoreUserSettings(device);
    const std::string signature = signatureRow(device);

    VerboseLogCapture log;
    auto manager = device.boot();
    // This message marks a file seen as changed, so its absence shows that the signatures matched.
    EXPECT_THAT(log.messages("SvContextManager"), Not(Contains(kUpdated)));
    ASSERT_NE(manager->getSvContext(), nullptr);
    EXPECT_EQ(settingsOf(*manager->getSvContext()), kUserSettings);
    EXPECT_EQ(signatureRow(device), signature);
}

TEST(SvContextManagerTest, Boot_WithFileChangedByOneByte_ReturnsToTheNewDefaults) {
    Device device;
    bootAndStoreUserSettings(device);
    // Taken before the boot, which replaces the stored signature; the log line checked below must
    // quote the old one.
    const std::string stored = signatureRow(device);
    writeFile(device.tuningFile(), changedSample());

    VerboseLogCapture log;
    auto manager = device.boot();
    const std::vector<std::string> messages = log.messages("SvContextManager");
    EXPECT_THAT(messages, Contains(kUpdated));
    // The reset of every user edit is said, with both signatures.
    EXPECT_THAT(messages,
                Contains("I tuning file " + device.tuningFile() + " changed (signature " +
                         manager->getSignature(device.tuningFile()) + ", stored " + stored +
                         "): the settings are rebuilt from it and every user edit is "
                         "reset"));
    ASSERT_NE(manager->getSvContext(), nullptr);
    // The smart amount of 11 comes from the new file, and the other values are back at their
    // defaults, so no user setting was carried over.
    EXPECT_EQ(settingsOf(*manager->getSvContext()), kChangedDefaults);
    EXPECT_EQ(signatureRow(device), manager->getSignature(device.tuningFile()));
    // Still ten rows: the rebuild replaced the configuration and did not add a second set to it.
    EXPECT_EQ(queryRows(device.dbPath(), "SELECT COUNT(*) FROM configuration"),
              std::vector<std::string>{"10"});
}

struct BadFile {
    const char* name;
    std::string bytes;
};

std::vector<BadFile> unparsableFiles() {
    const std::string sample = readFile(testing_support::sampleTuningFile());
    return {
            {"empty", ""},
            {"not XML", "this is not a tuning file\n"},
            {"cut short", sample.substr(0, sample.size() / 2)},
    };
}

// A file that does not parse must not cost the user the stored settings, although its signature
// differs from the stored one.
TEST(SvContextManagerTest, Boot_WithUnparsableFileOverADatabase_KeepsTheOldSettings) {
    for (const BadFile& bad : unparsableFiles()) {
        SCOPED_TRACE(bad.name);
        Device device;
        bootAndStoreUserSettings(device);
        const std::string signature = signatureRow(device);
        writeFile(device.tuningFile(), bad.bytes);

        VerboseLogCapture log;
        auto manager = device.boot();
        // Both messages are expected: the new signature marks the file as changed, and parsing it
        // then fails.
        EXPECT_THAT(log.messages("SvContextManager"),
                    ::testing::IsSupersetOf({kUpdated, kParseError}));
        ASSERT_NE(manager->getSvContext(), nullptr);
        EXPECT_EQ(settingsOf(*manager->getSvContext()), kUserSettings);
        // The signature of the bad file must not be stored, or the next boot would take that file
        // for the one behind these settings.
        EXPECT_EQ(signatureRow(device), signature);
    }
}

TEST(SvContextManagerTest, Boot_WithUnparsableFileAndNoDatabase_HasNoContext) {
    for (const BadFile& bad : unparsableFiles()) {
        SCOPED_TRACE(bad.name);
        Device device;
        writeFile(device.tuningFile(), bad.bytes);
        VerboseLogCapture log;
        auto manager = device.boot();
        EXPECT_THAT(log.messages("SvContextManager"), Contains(kParseError));
        // With neither a parsed file nor stored settings the manager still gets constructed, but
        // callers must be ready for a null context.
        EXPECT_EQ(manager->getSvContext(), nullptr);
    }
}

TEST(SvContextManagerTest, Boot_WithoutTuningFile_HasNoContextAndOpensNoDatabase) {
    Device device;
    std::filesystem::remove(device.tuningFile());
    VerboseLogCapture log;
    auto manager = device.boot();
    EXPECT_THAT(log.messages("SvContextManager"), ElementsAre(kNoFile));
    EXPECT_EQ(manager->getSvContext(), nullptr);
    // The database file must not even be created, as an empty one would be left behind for the
    // next boot.
    EXPECT_FALSE(std::filesystem::exists(device.dbPath()));

    // Start-up is not retried.
    writeFile(device.tuningFile(), readFile(testing_support::sampleTuningFile()));
    // A second init() does nothing, even though the file is in place by now; a new manager is
    // needed to try again.
    manager->init();
    EXPECT_EQ(manager->getSvContext(), nullptr);
}

// Whatever is found at the tuning file's path, start-up neither blocks on it nor reads it
// without bound: anything but a regular file of at most kMaxTuningFileBytes counts as
// unreadable, which leaves the database as it is, and the log says what was found.
TEST(SvContextManagerTest, Boot_WithUnreadableFile_UsesTheDatabaseAsItIs) {
    struct Case {
        const char* name;
        // Puts the thing at the path; returns what must be closed after the boot, or -1.
        std::function<int(const std::string& path)> make;
        std::string message;  // after "E the tuning file <path> "
    };
    // Built from the constant, so the expected text follows the limit when that changes.
    const std::string tooLarge =
            "holds " + std::to_string(SvContextManager::kMaxTuningFileBytes + 1) +
            " bytes, more than the " + std::to_string(SvContextManager::kMaxTuningFileBytes) +
            " a tuning file may hold: it is not read";
    const Case cases[] = {
            {"directory",
             [](const std::string& path) { return mkdir(path.c_str(), 0755) == 0 ? -1 : -2; },
             "is a directory, not a regular file: it is not read"},
            // Opening a FIFO for reading waits for a writer: start-up would hang.
            {"fifo",
             [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0 ? -1 : -2; },
             "is a fifo, not a regular file: it is not read"},
            {"socket",
             [](const std::string& path) {
                 const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                 sockaddr_un address{};
                 address.sun_family = AF_UNIX;
                 snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
                 // Returns the descriptor so that the socket stays open during the boot; the loop
                 // closes it afterwards.
                 return bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 ? fd
                                                                                              : -2;
             },
             "is a socket, not a regular file: it is not read"},
            // Endless bytes: without the check the read would stop only at the bound.
            {"device",
             [](const std::string& path) {
                 return symlink("/dev/zero", path.c_str()) == 0 ? -1 : -2;
             },
             "is a character device, not a regular file: it is not read"},
            {"file too large",
             [](const std::string& path) {
                 // ftruncate() sets the length without writing data, so a file one byte over the
                 // limit costs next to no disk space.
                 const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                 const bool made =
                         fd >= 0 &&
                         ftruncate(fd, static_cast<off_t>(SvContextManager::kMaxTuningFileBytes +
                                                          1)) == 0;
                 close(fd);
                 return made ? -1 : -2;
             },
             tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device device;
        bootAndStoreUserSettings(device);
        // The path has to be free, because mkdir, mkfifo, bind and symlink fail on an existing
        // name.
        std::filesystem::remove(device.tuningFile());
        const int keep = c.make(device.tuningFile());
        ASSERT_NE(keep, -2) << strerror(errno);

        VerboseLogCapture log;
        // Boots on a thread of its own, so that a blocked start-up can be noticed after 60 seconds
        // instead of hanging the test run.
        auto booting = std::async(std::launch::async, [&] { return device.boot(); });
        if (booting.wait_for(60s) != std::future_status::ready) {
            // A start-up stuck on a FIFO: a writer lets it go on, so that the test can end.
            close(open(device.tuningFile().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            ADD_FAILURE() << "start-up blocked on the tuning file";
        }
        // get() waits for the boot to end, which is why a start-up stuck on the FIFO had to be
        // released first.
        auto manager = booting.get();
        if (keep >= 0) {
            close(keep);
        }
        const std::vector<std::string> messages = log.messages("SvContextManager");
        EXPECT_THAT(messages,
                    Contains("E the tuning file " + device.tuningFile() + " " + c.message));
        // An unreadable file is not a changed one: no rebuild may start, and the user settings
        // checked below stay.
        EXPECT_THAT(messages, Not(Contains(kUpdated)));
        ASSERT_NE(manager->getSvContext(), nullptr);
        EXPECT_EQ(settingsOf(*manager->getSvContext()), kUserSettings);

        // Without a database there is nothing to build a context from.
        manager.reset();
        std::filesystem::remove(device.dbPath());
        // The same object is still at the path, so this boot has neither a readable file nor a
        // database.
        EXPECT_EQ(device.boot()->getSvContext(), nullptr);
    }
}

// A damaged database is moved aside and the settings start again from the tuning file.
TEST(SvContextManagerTest, Boot_WithCorruptDatabase_RebuildsItFromTheTuningFile) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& populated)> damage;
    };
    // The damage differs in what survives: the garbage has no SQLite header at all, the cut file
    // keeps its first 4096 bytes, and the last case keeps its length but loses bytes 4096 to 8191.
    const Case cases[] = {
            {"garbage", [](const std::string&) { return std::string(8192, 'x'); }},
            {"cut after its first page",
             [](const std::string& populated) { return populated.substr(0, 4096); }},
            {"a page overwritten",
             [](const std::string& populated) {
                 std::string bytes = populated;
                 bytes.replace(4096, 4096, std::string(4096, '\x5A'));
                 return bytes;
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device device;
        device.installPopulatedDatabase();
        // Kept so that the file moved aside can be compared byte by byte.
        const std::string damaged = c.damage(readFile(device.dbPath()));
        writeFile(device.dbPath(), damaged);
        VerboseLogCapture log;
        auto manager = device.boot();
        SvContext* context = manager->getSvContext();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(settingsOf(*context), kDefaults);
        // The tuning file itself has not changed; it counts as updated because the new database
        // holds no signature.
        EXPECT_THAT(log.messages("SvContextManager"), Contains(kUpdated));

        std::vector<std::string> moved;
        for (const auto& entry : std::filesystem::directory_iterator(device.dbDir())) {
            const std::string name = entry.path().filename().string();
            // Searching backwards from position 0 can match just at the start, so this is a prefix
            // test; the rest of the name is left open.
            if (name.rfind("orb_sqlite3.db.corrupt-", 0) == 0) {
                moved.push_back(entry.path().string());
            }
        }
        // Exactly one file may be moved aside, holding the damaged bytes unaltered, so that
        // nothing of the old database is lost.
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(readFile(moved[0]), damaged);
    }
}

TEST(SvContextManagerTest, InitDatabase_WithUnchangedFile_LeavesTheDatabaseAlone) {
    Device device;
    bootAndStoreUserSettings(device);
    TempDir scratch;
    auto idle = idleManager(scratch);
    Provider provider(device.dbDir());
    // For an unchanged file the answers are null for the parsed content, an empty changed
    // signature and 0 for success. The three calls come before provider.init(), as they do not
    // need it.
    EXPECT_EQ(idle->loadXmlIfChanged(device.tuningFile(), &provider), nullptr);
    EXPECT_EQ(idle->getChangedSignature(device.tuningFile(), &provider), "");
    EXPECT_EQ(idle->initDatabase(&provider, device.tuningFile()), 0);
    EXPECT_EQ(provider.init(), 0);
    SvContextChangeObservable observable;
    // Loads a context by hand from the same provider to show that the rows are still the user's.
    SvContext context(&provider, &observable);
    context.load();
    EXPECT_EQ(settingsOf(context), kUserSettings);
}

// Makes the database one written by a build that did not know the column yet: the table is
// rebuilt without it, its other columns and rows as they were.
void dropColumn(const std::string& dbPath, const std::string& table, const std::string& column) {
    // Shared by both queries, so the definitions and the names cover the same columns and pair up
    // in the copy.
    const std::string others =
            " FROM pragma_table_info('" + table + "') WHERE name != '" + column + "' ORDER BY cid";
    // Takes over column names and types alone; keys and default values of the original table are
    // not part of the rebuilt one.
    const std::vector<std::string> definitions =
            queryRows(dbPath, "SELECT group_concat(name || ' ' || type, ', ')" + others);
    const std::vector<std::string> names =
            queryRows(dbPath, "SELECT group_concat(name, ', ')" + others);
    ASSERT_EQ(definitions.size(), 1u);
    ASSERT_EQ(names.size(), 1u);
    // Copies in rowid order to keep the rows in sequence, then gives the copy the old name. The
    // transaction makes the swap happen as a whole or not at all.
    context_test::execSql(dbPath, "BEGIN; CREATE TABLE older (" + definitions[0] +
                                          "); INSERT INTO older SELECT " + names[0] + " FROM " +
                                          table + " ORDER BY rowid; DROP TABLE " + table +
                                          "; ALTER TABLE older RENAME TO " + table + "; COMMIT");
}

// Every endpoint's value of p, profile by profile, as one line.
std::string endpointValues(SvContext& c, Parameter p) {
    std::string out;
    // Walks profiles and endpoints in a fixed order, so two results can be compared as plain
    // strings.
    for (int id = 0; id < c.getNumOfProfiles(); ++id) {
        for (Endpoint e : {Endpoint::SPEAKER, Endpoint::HEADPHONE, Endpoint::OTHER}) {
            const ParameterValues::ValueList v = c.getProfileParameter(id, e, p);
            out += (out.empty() ? "" : " ") + (v.empty() ? "none" : std::to_string(v[0]));
        }
    }
    return out;
}

// An upgraded build over the database of one that lacked a parameter (a column in the middle of
// its table): the user's settings stay, the new parameter has the tuning file's values in every
// row, and its rows can be saved again.
TEST(SvContextManagerTest, Boot_OverADatabaseLackingAParameter_KeepsTheSettingsAndAddsTheDefaults) {
    Device device;
    std::string defaults;
    {
        auto manager = device.boot();
        SvContext* c = manager->getSvContext();
        ASSERT_NE(c, nullptr);
        // Read before any user edit, so this is what the tuning file gives and what the added
        // column must show later.
        defaults = endpointValues(*c, DIALOG_ENHANCER_AMOUNT);
        // A user edit in another column of the same table, which must survive both the rebuild in
        // dropColumn() and the adding of the missing column.
        c->setProfileParameter(2, Endpoint::SPEAKER, VOLUME_LEVELER_AMOUNT, {2});
        c->save();
    }
    bootAndStoreUserSettings(device);
    // Runs with no manager alive: the first went with its block and the second inside the helper,
    // so nobody holds the database open while its table is replaced.
    dropColumn(device.dbPath(), "profile_endpoints", "dialog_enhancer_amount");

    {
        VerboseLogCapture log;
        auto manager = device.boot();
        SvContext* c = manager->getSvContext();
        ASSERT_NE(c, nullptr);
        const std::vector<std::string> messages = log.messages("SvContextManager");
        // The signature still matches, so the values are filled in without the full rebuild that
        // would reset the user's edits.
        EXPECT_THAT(messages, Not(Contains(kUpdated)));
        // One cell per row of the table: 5 profiles x 3 endpoints x 2 rows, default and custom,
        // make 30.
        EXPECT_THAT(messages, Contains("I filled 30 cells from the tuning file"));
        EXPECT_THAT(log.messages("DatabaseHelper"),
                    Contains("I table profile_endpoints lacks column dialog_enhancer_amount: "
                             "adding it"));
        EXPECT_THAT(log.errors(), IsEmpty());

        EXPECT_EQ(settingsOf(*c), kUserSettings);
        EXPECT_EQ(c->getProfileParameter(2, Endpoint::SPEAKER, VOLUME_LEVELER_AMOUNT),
                  ParameterValues::ValueList{2});
        EXPECT_EQ(endpointValues(*c, DIALOG_ENHANCER_AMOUNT), defaults);
        // Writes to the added column to prove that saving works on the altered table; the last
        // boot reads the 9 back.
        c->setProfileParameter(2, Endpoint::HEADPHONE, DIALOG_ENHANCER_AMOUNT, {9});
        c->save();
        EXPECT_THAT(log.errors(), IsEmpty());
    }
    // Counts default and custom rows alike, so a row that the context does not show cannot keep a
    // missing value unnoticed.
    EXPECT_THAT(queryRows(device.dbPath(),
                          "SELECT COUNT(*) FROM profile_endpoints WHERE "
                          "dialog_enhancer_amount IS NULL"),
                ElementsAre("0"));

    VerboseLogCapture log;
    auto manager = device.boot();
    SvContext* c = manager->getSvContext();
    ASSERT_NE(c, nullptr);
    // Nothing is missing any more: the file is not parsed again.
    for (const std::string& line : log.messages("SvContextManager")) {
        // The signature check is the one message allowed here; a line about filling cells or an
        // updated file would fail the match.
        EXPECT_THAT(line, StartsWith("D getSignature(): XML file md5sum "));
    }
    EXPECT_EQ(settingsOf(*c), kUserSettings);
    EXPECT_EQ(c->getProfileParameter(2, Endpoint::HEADPHONE, DIALOG_ENHANCER_AMOUNT),
              ParameterValues::ValueList{9});
    EXPECT_EQ(c->getProfileParameter(2, Endpoint::SPEAKER, VOLUME_LEVELER_AMOUNT),
              ParameterValues::ValueList{2});
}

// Kills its own process at one step of a repopulation, as a crash or a power cut would.
class DyingProvider : public Provider {
  public:
    DyingProvider(const std::string& dbDir, std::string step, int after)
        : Provider(dbDir), mStep(std::move(step)), mAfter(after) {}

    using Provider::create;
    void initDatabase() override {
        // The overrides report their step before calling the base class, so at the fatal step the
        // process dies with that call not yet made.
        reach("tables");
        Provider::initDatabase();
    }
    // The using declaration above keeps the other create() overloads visible, which this override
    // would otherwise hide in the class.
    void create(Profile* p) override {
        reach("profile");
        Provider::create(p);
    }
    void setDefaultXmlSignature(const std::string& signature) override {
        reach("signature");
        Provider::setDefaultXmlSignature(signature);
    }
    void commitTransaction() override {
        reach("commit");
        Provider::commitTransaction();
    }

  private:
    void reach(const std::string& step) {
        // mSeen advances just for the chosen step, as && stops at a different name. With mAfter =
        // 2 the first two calls see 0 and 1 and pass, and the third sees 2 and dies. An empty
        // mStep matches no step.
        if (step == mStep && mSeen++ == mAfter) {
            // SIGKILL cannot be caught, so no destructor runs and no rollback is made; the next
            // process to open the database has to cope with what is on disk.
            kill(getpid(), SIGKILL);
        }
    }

    const std::string mStep;
    const int mAfter;
    int mSeen = 0;
};

// The whole repopulation must be one transaction: dying at any of these steps leaves the old rows,
// and just a completed run shows the new ones.
TEST(SvContextManagerTest, Repopulation_WhenProcessDiesMidway_LeavesTheOldDatabase) {
    struct Case {
        const char* name;
        const char* step;  // empty: the repopulation runs to its end
        int after;         // how many times the step passes before the process dies
    };
    const Case cases[] = {
            {"after dropping the tables", "tables", 0},
            {"after two profiles", "profile", 2},
            {"before the configuration rows", "signature", 0},
            {"before the commit", "commit", 0},
            {"not at all", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device device;
        bootAndStoreUserSettings(device);
        const std::string oldSignature = signatureRow(device);
        // The changed file gets a path of its own, so the boot right after the crash still finds
        // the original tuning file and can show that it counts as current.
        const std::string changed = device.file("changed.xml");
        writeFile(changed, changedSample());

        // Made here, so that it is removed also when the child is killed.
        TempDir scratch;
        // The child works on a copy of the memory, so its assertions would not reach this process;
        // the parent learns the outcome from the exit status and the database file.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            {
                auto idle = idleManager(scratch);
                DyingProvider provider(device.dbDir(), c.step, c.after);
                // Runs the rebuild on the device's database, although the idle manager was set up
                // with the scratch directory.
                idle->initDatabase(&provider, changed);
            }
            // Ends the child without running the test framework's exit code or the destructors of
            // the outer scope, which would delete the directories the parent still uses. The inner
            // block has already closed the provider.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // An empty step name marks the one case that is meant to finish.
        const bool died = *c.step != '\0';
        if (died) {
            // Checks that the child was killed by its own signal and did not end early for another
            // reason, which would make the rest of the case meaningless.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            // The old content is intact: the old file is still current and the user's
            // settings are all there.
            EXPECT_EQ(signatureRow(device), oldSignature);
            VerboseLogCapture log;
            auto manager = device.boot();
            // The original file matches the surviving signature, so this boot must use the stored
            // settings and not rebuild.
            EXPECT_THAT(log.messages("SvContextManager"), Not(Contains(kUpdated)));
            ASSERT_NE(manager->getSvContext(), nullptr);
            EXPECT_EQ(settingsOf(*manager->getSvContext()), kUserSettings);
        } else {
            // A clean exit shows that the rebuild ran through, so the new rows and signature
            // should be in place.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }

        // Booting with the new file gives its defaults: rebuilt now after a crash, already
        // in place otherwise.
        writeFile(device.tuningFile(), changedSample());
        VerboseLogCapture log;
        auto manager = device.boot();
        // Matches() turns the matcher into a bool, so one line covers both outcomes: a rebuild
        // after a crash, and none when the child had already stored the same signature.
        EXPECT_EQ(::testing::Matches(Contains(kUpdated))(log.messages("SvContextManager")), died);
        ASSERT_NE(manager->getSvContext(), nullptr);
        EXPECT_EQ(settingsOf(*manager->getSvContext()), kChangedDefaults);
        // Ten rows in both outcomes: no remains of an interrupted attempt were added to the
        // configuration.
        EXPECT_EQ(queryRows(device.dbPath(), "SELECT COUNT(*) FROM configuration"),
                  std::vector<std::string>{"10"});
    }
}

}  // namespace
}  // namespace nuvora
