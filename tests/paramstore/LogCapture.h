#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nuvora {
namespace testing_support {

// Captures what the platform log writes to stderr between construction and messages(). The log
// prints "TAG P date time pid tid message"; messages() keeps the lines of one tag as
// "P message", dropping the date and the ids.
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

  private:
    bool mDone = false;
    std::string mText;
};

}  // namespace testing_support
}  // namespace nuvora
