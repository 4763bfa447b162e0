/*
 * Starts the service on a tuning file inside a temporary device directory and reads back what it
 * put into the parameter store. render() does this in the calling process and formats the result
 * as text or JSON. startUpInChildren() forks one process per file, because the store is a single
 * object per process and the results would otherwise mix; each child sends its result through a
 * pipe as lines that serialize() writes and deserialize() reads.
 */
#include "tools/nmstune/StoreRenderer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <utils/KeyedVector.h>

#include "core/command/NpeParameter.h"
#include "core/context/SvContextManager.h"
#include "core/facade/SvManager.h"
#include "paramstore/NpeParamCache.h"
#include "paramstore/NpeParamStore.h"
#include "tools/common/ReadAll.h"
#include "tools/common/StoreText.h"
#include "tools/common/TempDirectory.h"
#include "tools/nmstune/XmlMessagePath.h"

namespace nmstune {

namespace {

using Content = StoreContent;

// A copy of everything the process-wide store holds, and its version.
Content readStore(int32_t* version) {
    // Receives pointers to caches that this function has to delete, which the loop below does one
    // by one.
    android::KeyedVector<uint32_t, nuvora::NpeParamCache*> copy;
    // The store's version starts at 1 and only grows, so this never equals it.
    *version = INT32_MIN;
    nuvora::NpeParamStore::getInstance().getStoredParams(&copy, true, version);
    Content content;
    for (size_t d = 0; d < copy.size(); ++d) {
        nuvora::NpeParamCache* cache = copy.valueAt(d);
        auto& params = content[copy.keyAt(d)];
        for (size_t p = 0; p < cache->size(); ++p) {
            const nuvora::NpeParamCache::Values& v = cache->valueAt(p)->values;
            // A count of zero or less gives an empty list; used directly, a negative one would put
            // the end of the range before its start.
            params[nuvora::getNpeParameterIdText(cache->keyAt(p))] =
                    std::vector<int32_t>(v.data, v.data + (v.count > 0 ? v.count : 0));
        }
        // Safe only here, after the values were copied: v refers into this cache.
        delete cache;
    }
    return content;
}

}  // namespace

std::string StoreRenderer::hexDevice(uint32_t device) {
    return nms::hexDevice(device);
}

// Leaves out untouched on failure and passes on the error from startUp(). It fills the store of
// the calling process.
bool StoreRenderer::render(const std::string& tuningFile, Format format, std::string& out,
                           std::string& error) {
    StartUpResult result;
    if (!startUp(tuningFile, result, error)) {
        return false;
    }
    out = format == JSON ? nms::storeJson(result.version, result.content)
                         : nms::storeText(result.version, result.content);
    return true;
}

// Writes to result only after the service has started, so a failure leaves it as it was and
// explains itself in error.
bool StoreRenderer::startUp(const std::string& tuningFile, StartUpResult& result,
                            std::string& error) {
    // The filesystem calls take this code, so they report failure through it and do not throw
    // filesystem errors.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(tuningFile, ec)) {
        error = "not a readable file";
        return false;
    }
    nms::TempDirectory device("nmstune");
    if (device.path().empty()) {
        error = "cannot create a temporary device directory";
        return false;
    }
    // The device's layout: the tuning file under vendor/, the database directory under data/.
    const std::filesystem::path root = device.path();
    const std::filesystem::path etc = root / "vendor/etc/nuvora";
    const std::filesystem::path media = root / "data/vendor/media";
    std::filesystem::create_directories(etc, ec);
    // Each step runs only if the one before it succeeded, so ec still holds the first failure when
    // it is reported below.
    if (!ec) {
        std::filesystem::create_directories(media, ec);
    }
    if (!ec) {
        std::filesystem::copy_file(tuningFile, etc / "orb-default.xml", ec);
    }
    if (ec) {
        error = "cannot install it in " + device.path() + ": " + ec.message();
        return false;
    }

    // The parser's messages (the manager parses the file as it is made) name the user's file,
    // not the copy.
    const XmlMessagePath names((etc / "orb-default.xml").string(), tuningFile);
    nuvora::SvContextManager manager((etc / "orb-default.xml").string(), media.string() + "/");
    {
        // The inner block destroys the service before the signature and the store are read, while
        // the manager it was given is still alive. The store belongs to the process, so its
        // content outlasts the service.
        nuvora::SvManager service(manager);
        if (service.init() != 0) {
            error = "the service does not start on it (--verbose shows why)";
            return false;
        }
    }
    result.signature = manager.getSignature((etc / "orb-default.xml").string());
    result.content = readStore(&result.version);
    return true;
}

namespace {

// The child's report to its parent, one item per line: "error TEXT", or "version N",
// "signature S", then "device HEX" and "param CODE V1 V2 ..." lines.
std::string serialize(bool ok, const StartUpResult& result, const std::string& error) {
    // A start-up with one device and one parameter gives, for example, "version 3", "signature S",
    // "device 2", "param GEBS 1 1000 0" and "end".
    std::string out;
    if (!ok) {
        return "error " + error + "\n";
    }
    out += "version " + std::to_string(result.version) + "\n";
    out += "signature " + result.signature + "\n";
    for (const auto& [device, params] : result.content) {
        // The device is written in decimal, which is how deserialize() reads it back.
        out += "device " + std::to_string(device) + "\n";
        for (const auto& [code, values] : params) {
            out += "param " + code;
            for (int32_t v : values) {
                out += " " + std::to_string(v);
            }
            out += "\n";
        }
    }
    // The closing line lets the parent tell a complete report from one cut short by a child that
    // died.
    return out + "end\n";
}

// Reads the report line by line. A "param" line belongs to the latest "device" line, which params
// points at; one that comes before any device is skipped.
bool deserialize(const std::string& text, StartUpResult& result, std::string& error) {
    std::istringstream in(text);
    std::map<std::string, std::vector<int32_t>>* params = nullptr;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "error") {
            // Skips the five letters and the space, and keeps the blanks inside the message, which
            // reading it word by word would lose.
            error = line.substr(6);
            return false;
        } else if (kind == "version") {
            words >> result.version;
        } else if (kind == "signature") {
            words >> result.signature;
        } else if (kind == "device") {
            uint32_t device = 0;
            words >> device;
            params = &result.content[device];
        } else if (kind == "param" && params != nullptr) {
            std::string code;
            words >> code;
            // Creates the entry even when no values follow, so a parameter with an empty list
            // survives the trip.
            std::vector<int32_t>& values = (*params)[code];
            for (int32_t v; words >> v;) {
                values.push_back(v);
            }
        } else if (kind == "end") {
            return true;
        }
    }
    // Reached when the text ends without "end" or "error", for example when the child crashed and
    // sent nothing.
    error = "the start-up ended without a result";
    return false;
}

}  // namespace

namespace {

// A start-up running in a child process, which reports through a pipe.
struct Child {
    // Stays -1 when the pipe or the fork failed, which tells the collecting loop that there is
    // nothing to read or wait for.
    pid_t pid = -1;
    int fd = -1;
};

using ::nms::readAll;

// A pipe may take only part of the text at once, so the loop goes on from where the last write
// stopped. Any error but an interruption ends it quietly; the parent then misses the closing line.
void writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

// results[i] and errors[i] belong to tuningFiles[i]. One failure makes the return value false, but
// the other files are still carried through. fork() copies only the calling thread, so a lock held
// by another thread at that moment would stay locked in the child.
bool StoreRenderer::startUpInChildren(const std::vector<std::string>& tuningFiles,
                                      std::vector<StartUpResult>& results,
                                      std::vector<std::string>& errors) {
    const size_t n = tuningFiles.size();
    results.assign(n, StartUpResult());
    errors.assign(n, std::string());
    std::vector<Child> children(n);
    // All children run at once; each has its own store and temporary device directory.
    for (size_t i = 0; i < n; ++i) {
        int fds[2];
        if (pipe(fds) != 0) {
            errors[i] = std::string("cannot create a pipe: ") + std::strerror(errno);
            continue;
        }
        // Text still in a stdio buffer would be copied into the child and could be printed twice.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            errors[i] = std::string("cannot start a process: ") + std::strerror(errno);
            continue;
        }
        if (pid == 0) {
            close(fds[0]);
            // The pipes to the earlier children are the parent's.
            for (size_t j = 0; j < i; ++j) {
                if (children[j].fd >= 0) {
                    close(children[j].fd);
                }
            }
            StartUpResult own;
            std::string ownError;
            const bool ok = startUp(tuningFiles[i], own, ownError);
            writeAll(fds[1], serialize(ok, own, ownError));
            close(fds[1]);
            // Ends the child without running the exit handlers and static destructors it inherited
            // from the parent.
            _exit(0);
        }
        // While the parent held this end open, readAll() would never see the end of the child's
        // report.
        close(fds[1]);
        children[i] = {pid, fds[0]};
    }
    bool allStarted = true;
    for (size_t i = 0; i < n; ++i) {
        if (children[i].pid < 0) {
            allStarted = false;
            continue;
        }
        // Reading comes before waiting: a child whose report exceeds the pipe's capacity blocks in
        // write() until someone reads, so waiting first could hang both.
        const std::string text = readAll(children[i].fd);
        close(children[i].fd);
        int status = 0;
        // Collects the ended child so that it does not remain as a zombie. The exit status is not
        // looked at; the report alone decides.
        while (waitpid(children[i].pid, &status, 0) < 0 && errno == EINTR) {
        }
        // The loop goes on after a failure, because the remaining children still have to be read
        // and waited for.
        if (!deserialize(text, results[i], errors[i])) {
            allStarted = false;
        }
    }
    return allStarted;
}

}  // namespace nmstune
