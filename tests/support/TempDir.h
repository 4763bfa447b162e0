#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace nuvora {
namespace testing_support {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "nms-test-XXXXXX").string();
        mMade = mkdtemp(pattern.data()) != nullptr;
        EXPECT_TRUE(mMade) << "cannot create " << pattern;
        mPath = pattern;
    }
    ~TempDir() {
        if (!mMade) {
            return;
        }
        std::error_code ignored;
        // A test may have taken the owner's rights away to make writes fail.
        std::filesystem::permissions(mPath, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(mPath, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory, without a trailing slash.
    const std::string& root() const { return mPath; }
    // The directory, with a trailing slash.
    std::string path() const { return mPath + "/"; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

  private:
    std::string mPath;
    bool mMade = false;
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
