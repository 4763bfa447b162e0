// docs/storage-format.md against the code: every table and column the page names exists in a
// freshly built database, in the same order, and none is missing; the configuration rows it
// lists are the ones a rebuild writes.

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/context/SvContextManager.h"
#include "core/database/DatabaseHelper.h"
#include "tests/core/database/DbTestSupport.h"
#include "tests/support/DeviceDir.h"
#include "tests/support/TempDir.h"

namespace nuvora {
namespace {

using db_test::RawDb;
using testing_support::readFile;

std::string storageFormatPage() {
    return readFile((std::filesystem::path(NMS_TEST_DATA_DIR).parent_path().parent_path() / "docs" /
                     "storage-format.md")
                            .string());
}

// What the page says: the tables of its "Tables" section with the columns of each (the first
// cell of every table row, in order), and the rows of its configuration table as "_id|key".
struct Page {
    std::vector<std::pair<std::string, std::vector<std::string>>> tables;
    std::vector<std::string> configuration;
};

Page readPage(const std::string& text) {
    static const std::regex kTableHeading(R"(^### `([a-z_]+)`$)");
    static const std::regex kColumnRow(R"(^\| `([a-z_]+)` \|)");
    static const std::regex kConfigurationRow(R"(^\| (\d+) \| `([A-Za-z_]+)` \|)");
    Page page;
    std::string section, subsection;
    std::istringstream lines(text);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (line.rfind("## ", 0) == 0) {
            section = line.substr(3);
            subsection.clear();
        } else if (line.rfind("### ", 0) == 0) {
            subsection = line.substr(4);
            if (section == "Tables" && std::regex_match(line, m, kTableHeading)) {
                page.tables.push_back({m[1].str(), {}});
            }
        } else if (section == "Tables" && !page.tables.empty() &&
                   std::regex_search(line, m, kColumnRow)) {
            page.tables.back().second.push_back(m[1].str());
        } else if (subsection == "Configuration rows" &&
                   std::regex_search(line, m, kConfigurationRow)) {
            page.configuration.push_back(m[1].str() + "|" + m[2].str());
        }
    }
    return page;
}

TEST(StorageFormatDocTest, TablesAndColumns_AreExactlyThoseOfAFreshDatabase) {
    const Page page = readPage(storageFormatPage());
    ASSERT_FALSE(page.tables.empty()) << "docs/storage-format.md has no tables";

    testing_support::TempDir dir;
    {
        DatabaseHelper db("fresh.db", dir.path());
        db.init();
    }
    RawDb raw(dir.file("fresh.db"));
    std::vector<std::pair<std::string, std::vector<std::string>>> stored;
    std::istringstream names(
            raw.dump("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
    std::string table;
    while (std::getline(names, table)) {
        std::vector<std::string> columns;
        std::istringstream cells(
                raw.dump("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid"));
        std::string column;
        while (std::getline(cells, column)) {
            columns.push_back(column);
        }
        stored.push_back({table, columns});
    }
    EXPECT_EQ(page.tables, stored);
}

TEST(StorageFormatDocTest, ConfigurationRows_AreThoseARebuildWrites) {
    const Page page = readPage(storageFormatPage());
    testing_support::DeviceDir device;
    { SvContextManager boot(device.tuningFile(), device.dbDir()); }
    RawDb raw(device.dbPath());
    std::vector<std::string> rows;
    std::istringstream lines(
            raw.dump("SELECT _id || '|' || key FROM configuration ORDER BY rowid"));
    std::string line;
    while (std::getline(lines, line)) {
        rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(page.configuration, rows);
}

}  // namespace
}  // namespace nuvora
