#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tools/common/TempDirectory.h"

namespace nuvora {
namespace testing_support {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir() : mDir("nms-test") {
        EXPECT_FALSE(mDir.path().empty()) << "cannot create a temporary directory";
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory, without a trailing slash.
    const std::string& root() const { return mDir.path(); }
    // The directory, with a trailing slash.
    std::string path() const { return mDir.path() + "/"; }
    std::string file(const std::string& name) const { return mDir.path() + "/" + name; }

  private:
    nms::TempDirectory mDir;
};

// The whole content of a file; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace testing_support
}  // namespace nuvora
