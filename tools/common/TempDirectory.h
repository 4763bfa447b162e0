#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace nms {

// A fresh directory "<prefix>-XXXXXX" under the system's temporary directory ($TMPDIR), or under
// parent when one is given (for socket paths, which must stay short whatever $TMPDIR is), removed
// with its content. path() is empty when the directory could not be made. Used by the tools, the
// tests and the benchmarks alike.
class TempDirectory {
  public:
    explicit TempDirectory(const std::string& prefix = "nms", const std::string& parent = "") {
        std::error_code ec;
        const std::filesystem::path under = parent.empty()
                                                    ? std::filesystem::temp_directory_path(ec)
                                                    : std::filesystem::path(parent);
        std::string pattern = under / (prefix + "-XXXXXX");
        if (!ec && mkdtemp(pattern.data()) != nullptr) {
            mPath = pattern;
        }
    }
    ~TempDirectory() {
        if (mPath.empty()) {
            return;
        }
        std::error_code ignored;
        // A test may have taken the owner's rights away to make writes fail.
        std::filesystem::permissions(mPath, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(mPath, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    // The directory, without a trailing slash.
    const std::string& path() const { return mPath; }

  private:
    std::string mPath;
};

}  // namespace nms
