#pragma once

#include <errno.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nuvora {
namespace db_test {

inline std::string dataFile(const std::string& name) {
    return std::string(NMS_TEST_DATA_DIR) + "/" + name;
}

// Reads a database file through a connection of its own, so tests see what was stored.
class RawDb {
  public:
    explicit RawDb(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path;
            sqlite3_close(mDb);
            mDb = nullptr;
        }
    }
    ~RawDb() { sqlite3_close(mDb); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Every row of the query, cells joined by "|" (NULL as "<null>"), rows ended by "\n".
    std::string dump(const std::string& sql) {
        std::string out;
        sqlite3_stmt* stmt = nullptr;
        if (mDb == nullptr ||
            sqlite3_prepare_v2(mDb, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return "<error>";
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i > 0) {
                    out += "|";
                }
                const unsigned char* text = sqlite3_column_text(stmt, i);
                out += text == nullptr ? "<null>" : reinterpret_cast<const char*>(text);
            }
            out += "\n";
        }
        sqlite3_finalize(stmt);
        return out;
    }

    std::string table(const std::string& name) { return dump("SELECT * FROM " + name); }

    bool exec(const std::string& sql) {
        return mDb != nullptr &&
               sqlite3_exec(mDb, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

  private:
    sqlite3* mDb = nullptr;
};

// How a child process is set up before its body runs.
struct ChildLimits {
    // Drops root's rights (user and group 65534), so that file modes apply to it.
    bool unprivileged = false;
    // RLIMIT_FSIZE: no file grows past this many bytes (SIGXFSZ ignored, so that a write past
    // it fails with EFBIG as on a full file system); 0 for no limit.
    rlim_t maxFileSize = 0;
};

// What the body did in its child process: its exit code (-1 when it did not exit) and the
// platform log lines of one tag it wrote, as "P message".
struct ChildRun {
    int exitCode = -1;
    std::vector<std::string> messages;
};

// Runs body in a child process whose standard error goes to a pipe this process reads (not to a
// file, which a file size limit would cut). A database connection must be opened in the child:
// SQLite connections do not cross fork.
inline ChildRun runInChild(const std::function<int()>& body, const std::string& tag,
                           const ChildLimits& limits = ChildLimits()) {
    ChildRun run;
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe";
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDERR_FILENO);
        close(fds[1]);
        if (limits.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        if (limits.maxFileSize != 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{limits.maxFileSize, limits.maxFileSize};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(101);
            }
        }
        _exit(body());
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    static const std::regex kLine(R"(^(\S+) ([VDIWEF]) \S+ \S+\s+\d+\s+\d+ (.*)$)");
    std::istringstream lines(text);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, kLine) && m[1] == tag) {
            run.messages.push_back(m[2].str() + " " + m[3].str());
        }
    }
    return run;
}

}  // namespace db_test
}  // namespace nuvora
