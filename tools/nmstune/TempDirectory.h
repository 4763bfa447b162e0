#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace nmstune {

// A fresh directory under the system's temporary directory, removed with its content. path() is
// empty when the directory could not be made.
class TempDirectory {
  public:
    TempDirectory() {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "nmstune-XXXXXX");
        if (!ec && mkdtemp(pattern.data()) != nullptr) {
            mPath = pattern;
        }
    }
    ~TempDirectory() {
        if (!mPath.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(mPath, ignored);
        }
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return mPath; }

  private:
    std::string mPath;
};

}  // namespace nmstune
