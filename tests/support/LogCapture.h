#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <android/log.h>
#include <gtest/gtest.h>

namespace nuvora {
namespace testing_support {

// Captures what the platform log writes to stderr between construction and the first
// messages() call, at the log's minimum priority as it stands. The log prints
// "TAG P date time pid tid message"; messages() keeps the lines of one tag as "P message",
// dropping the date and the ids.
class LogCapture {
  public:
    LogCapture() { ::testing::internal::CaptureStderr(); }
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

    // Every error or fatal line, of any tag, as "TAG P message".
    std::vector<std::string> errors() {
        messages(std::string());
        static const std::regex kLine(R"(^(\S+) ([EF]) \S+ \S+\s+\d+\s+\d+ (.*)$)");
        std::vector<std::string> out;
        std::istringstream lines(mText);
        std::string line;
        std::smatch m;
        while (std::getline(lines, line)) {
            if (std::regex_match(line, m, kLine)) {
                out.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
            }
        }
        return out;
    }

    bool has(const std::string& tag, const std::string& message) {
        for (const std::string& m : messages(tag)) {
            if (m == message) {
                return true;
            }
        }
        return false;
    }

  protected:
    // Sets the log's minimum priority first, for the rest of the process.
    explicit LogCapture(int minimumPriority) {
        __android_log_set_minimum_priority(minimumPriority);
        ::testing::internal::CaptureStderr();
    }

  private:
    bool mDone = false;
    std::string mText;
};

// A capture with every priority enabled, verbose and debug lines included.
class VerboseLogCapture : public LogCapture {
  public:
    VerboseLogCapture() : LogCapture(ANDROID_LOG_VERBOSE) {}
};

}  // namespace testing_support
}  // namespace nuvora
