#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <android/log.h>
#include <gtest/gtest.h>
#include <utils/KeyedVector.h>

#include "core/command/NpeParameter.h"
#include "core/command/SetParamCommand.h"
#include "core/pipeline/NpeController.h"
#include "paramstore/NpeParamCache.h"
#include "paramstore/NpeParamStore.h"

namespace nuvora {
namespace facade_test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = std::filesystem::temp_directory_path() / "nms-facade-XXXXXX";
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        mPath = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory, with a trailing slash.
    std::string path() const { return mPath + "/"; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

  private:
    std::string mPath;
};

inline std::string sampleTuningFile() {
    return std::string(NMS_SOURCE_DIR) + "/etc/orb-default.xml";
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The sample tuning file with the first occurrence of `from` replaced by `to`.
inline std::string sampleWith(const std::string& from, const std::string& to) {
    std::string text = readFile(sampleTuningFile());
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A device directory holding a tuning file (the sample unless given) and the database.
class Device {
  public:
    Device() : Device(readFile(sampleTuningFile())) {}
    explicit Device(const std::string& tuningText) { writeFile(tuningFile(), tuningText); }

    std::string tuningFile() const { return mDir.file("orb-default.xml"); }
    std::string dbDir() const { return mDir.path(); }

  private:
    TempDir mDir;
};

// Captures what the platform log writes to stderr, every priority enabled, and returns the
// lines of one tag as "P message" without the date and the ids.
class LogCapture {
  public:
    LogCapture() {
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
        ::testing::internal::CaptureStderr();
    }
    ~LogCapture() {
        if (!mDone) {
            ::testing::internal::GetCapturedStderr();
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> messages(const std::string& tag) {
        if (!mDone) {
            mText = ::testing::internal::GetCapturedStderr();
            mDone = true;
        }
        static const std::regex kLine(R"(^(\S+) ([VDIWEF]) \S+ \S+\s+\d+\s+\d+ (.*)$)");
        std::vector<std::string> out;
        std::istringstream lines(mText);
        std::string line;
        std::smatch m;
        while (std::getline(lines, line)) {
            if (std::regex_match(line, m, kLine) && m[1] == tag) {
                out.push_back(m[2].str() + " " + m[3].str());
            }
        }
        return out;
    }

  private:
    bool mDone = false;
    std::string mText;
};

// The code text of an effect parameter id, or the id in decimal for an unknown one.
inline std::string codeOf(NpeParameterId id) {
    for (int32_t i = 0; i < kNpeParameterCount; ++i) {
        if (getNpeParameterId(static_cast<NpeParameter>(i)) == id) {
            return kNpeParameterCodes[i];
        }
    }
    return std::to_string(id);
}

// One entry of a parameter-set buffer.
struct Entry {
    uint32_t device;
    std::string code;
    std::vector<int32_t> values;

    bool operator==(const Entry& o) const {
        return device == o.device && code == o.code && values == o.values;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Entry& e) {
    os << std::hex << "0x" << e.device << std::dec << " " << e.code << " [";
    for (size_t i = 0; i < e.values.size(); ++i) {
        os << (i ? "," : "") << e.values[i];
    }
    return os << "]";
}

// The entries of a command's buffer; a truncated entry fails the test instead of being read.
inline std::vector<Entry> entriesOf(const SetParamCommand& command) {
    const std::vector<int32_t>& b = command.getBuffer();
    std::vector<Entry> entries;
    size_t pos = 2;
    while (pos < b.size()) {
        if (b.size() - pos < 3 || b[pos + 2] < 0 ||
            static_cast<size_t>(b[pos + 2]) > b.size() - pos - 3) {
            ADD_FAILURE() << "truncated entry at word " << pos;
            break;
        }
        const size_t n = static_cast<size_t>(b[pos + 2]);
        entries.push_back({static_cast<uint32_t>(b[pos]), codeOf(b[pos + 1]),
                           std::vector<int32_t>(b.begin() + pos + 3, b.begin() + pos + 3 + n)});
        pos += 3 + n;
    }
    return entries;
}

// The controller, recording the entries of every command it delivers (also the empty ones).
class RecordingController : public NpeController {
  public:
    using NpeController::NpeController;

    // The commands delivered since the last call.
    std::vector<std::vector<Entry>> take() {
        std::vector<std::vector<Entry>> out;
        out.swap(mCommands);
        return out;
    }

  protected:
    void executeCommand(SetParamCommand& command) override {
        mCommands.push_back(entriesOf(command));
        NpeController::executeCommand(command);
    }

  private:
    std::vector<std::vector<Entry>> mCommands;
};

// What the process-wide parameter store holds: device -> code -> values.
using StoreContent = std::map<uint32_t, std::map<std::string, std::vector<int32_t>>>;

inline StoreContent storeContent() {
    android::KeyedVector<uint32_t, NpeParamCache*> copy;
    NpeParamStore::getInstance().getStoredParams(&copy, false, nullptr);
    StoreContent content;
    for (size_t d = 0; d < copy.size(); ++d) {
        const NpeParamCache* cache = copy.valueAt(d);
        for (size_t p = 0; p < cache->size(); ++p) {
            const NpeParamCache::Values& v = cache->valueAt(p)->values;
            content[copy.keyAt(d)][codeOf(cache->keyAt(p))] =
                    std::vector<int32_t>(v.data, v.data + v.count);
        }
        delete cache;
    }
    return content;
}

inline int32_t storeVersion() {
    android::KeyedVector<uint32_t, NpeParamCache*> copy;
    int32_t version = INT32_MIN;
    NpeParamStore::getInstance().getStoredParams(&copy, true, &version);
    for (size_t d = 0; d < copy.size(); ++d) {
        delete copy.valueAt(d);
    }
    return version;
}

}  // namespace facade_test
}  // namespace nuvora
