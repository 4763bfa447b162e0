#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace nuvora {
namespace testing_support {

// The sample tuning file of the source tree.
inline std::string sampleTuningFile() {
    return (std::filesystem::path(NMS_TEST_DATA_DIR).parent_path().parent_path() / "etc" /
            "orb-default.xml")
            .string();
}

// The sample tuning file with its first occurrence of `from` replaced by `to`.
inline std::string sampleWith(const std::string& from, const std::string& to) {
    std::string text = readFile(sampleTuningFile());
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A temporary device directory holding a tuning file (a copy of the sample unless given) and
// the database directory; removed with everything in it.
class DeviceDir {
  public:
    DeviceDir() : DeviceDir(readFile(sampleTuningFile())) {
        EXPECT_FALSE(readFile(tuningFile()).empty()) << "the sample tuning file is missing";
    }
    explicit DeviceDir(const std::string& tuningText) { writeFile(tuningFile(), tuningText); }

    // The directory, without a trailing slash.
    const std::string& root() const { return mDir.root(); }
    std::string tuningFile() const { return mDir.file("orb-default.xml"); }
    // With the trailing slash the database directory is given with.
    std::string dbDir() const { return mDir.path(); }
    std::string dbPath() const { return mDir.file("orb_sqlite3.db"); }
    std::string file(const std::string& name) const { return mDir.file(name); }

  private:
    TempDir mDir;
};

}  // namespace testing_support
}  // namespace nuvora
