#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nmsctl {

// What an import file asks for, checked in whole before anything is applied: the document is
// read and every setting in it checked against the parameter table (read()), then its profile
// ids against the service's profiles (checkProfiles()). Problems name the setting they are
// about; keys nmsctl does not know are collected apart and play no part.
class ImportPlan {
  public:
    // One command of the import, in the order it is applied.
    struct Step {
        enum Type { TUNING, PARAMETER, ENABLE, SELECT_PROFILE };
        explicit Step(Type t) : type(t) {}

        Type type;
        int32_t profile = 0;
        // PARAMETER: the port, or -1 for the profile-wide value; TUNING: the port.
        int32_t port = -1;
        int32_t parameter = 0;
        std::vector<int32_t> values;
        // TUNING: the device name; ENABLE: values[0] is 1 or 0.
        std::string device;

        std::string describe() const;
    };

    // Parses and checks text; false when it is no JSON (syntaxError set) or any setting is
    // wrong (problems set).
    bool read(const std::string& text);
    // Checks every profile id against the service's profile count; false with problems set.
    bool checkProfiles(int32_t profileCount);

    const std::string& syntaxError() const { return mSyntaxError; }
    const std::vector<std::string>& problems() const { return mProblems; }
    const std::vector<std::string>& unknownKeys() const { return mUnknownKeys; }
    const std::vector<Step>& steps() const { return mSteps; }

    // The settings of now (an export) that differ from the plan, one line each.
    std::vector<std::string> differences(const nlohmann::json& now) const;

  private:
    void readProfile(const nlohmann::json& profile, size_t index);
    // The parameters object of a profile (port -1) or of one of its ports, into steps.
    void readParameters(const nlohmann::json& params, int32_t profile, int32_t port,
                        const std::string& where, std::vector<Step>* steps);
    void problem(const std::string& text) { mProblems.push_back(text); }

    std::string mSyntaxError;
    std::vector<std::string> mProblems;
    std::vector<std::string> mUnknownKeys;
    std::vector<Step> mSteps;
    // The profile ids of the file, in its order.
    std::vector<int32_t> mProfileIds;
    int32_t mSelectedProfile = 0;
};

}  // namespace nmsctl
