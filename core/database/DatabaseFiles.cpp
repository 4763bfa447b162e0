#define LOG_TAG "DatabaseHelper"

#include "core/database/DatabaseFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <log/log.h>

#include "core/database/FileKind.h"

namespace nuvora {

namespace {

constexpr mode_t kOtherUsers = S_IRWXO;

unsigned int permissions(mode_t mode) {
    return static_cast<unsigned int>(mode & 07777);
}

}  // namespace

void DatabaseFiles::prepareDirectory(const std::string& dir) {
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path.empty()) {
        return;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode) && (st.st_mode & (S_IROTH | S_IWOTH)) != 0) {
            ALOGW("the database directory %s is open to other users (mode %04o); it keeps its "
                  "mode, the settings files in it are created %04o",
                  path.c_str(), permissions(st.st_mode), permissions(kFileMode));
        }
        return;
    }
    if (errno != ENOENT) {
        // Opening the database reports it.
        return;
    }
    if (mkdir(path.c_str(), kDirectoryMode) != 0) {
        if (errno != EEXIST) {
            ALOGE("cannot create the database directory %s: %s", path.c_str(), strerror(errno));
        }
        return;
    }
    // The umask must not narrow the mode of a directory the service made.
    if (chmod(path.c_str(), kDirectoryMode) != 0) {
        ALOGW("cannot set the mode of the database directory %s: %s", path.c_str(),
              strerror(errno));
    }
    ALOGI("created the database directory %s (mode %04o)", path.c_str(),
          permissions(kDirectoryMode));
}

bool DatabaseFiles::prepareFile(const std::string& path) {
    // Only a file created here is opened: closing a descriptor of a database that another
    // connection of this process holds would drop that connection's locks.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, kFileMode);
    if (fd < 0 && errno != EEXIST) {
        // A missing or read-only directory: opening the database reports it, as it always did.
        return true;
    }
    struct stat st {};
    if (fd < 0 && stat(path.c_str(), &st) != 0) {
        // A link to nothing: what it names is created, as SQLite would.
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, kFileMode);
        if (fd < 0) {
            return true;
        }
    }
    if (fd >= 0) {
        // Whatever the umask took away from the mode open gave.
        if (fchmod(fd, kFileMode) != 0) {
            ALOGW("cannot set the mode of %s: %s", path.c_str(), strerror(errno));
        }
        close(fd);
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        ALOGE("the database %s is a %s, not a regular file: it is not opened", path.c_str(),
              fileKindName(st.st_mode));
        return false;
    }
    makePrivate(path);
    return true;
}

void DatabaseFiles::makePrivate(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & kOtherUsers) == 0) {
        return;
    }
    const mode_t mode = st.st_mode & 07777 & ~kOtherUsers;
    if (chmod(path.c_str(), mode) != 0) {
        ALOGW("%s is open to other users (mode %04o) and cannot be changed: %s", path.c_str(),
              permissions(st.st_mode), strerror(errno));
        return;
    }
    ALOGW("%s was open to other users (mode %04o); now %04o", path.c_str(), permissions(st.st_mode),
          permissions(mode));
}

}  // namespace nuvora
