#pragma once

#include <string>

#include "tools/nmsctl/CommandLine.h"
#include "tools/nmsctl/NmsClient.h"

namespace nmsctl {

// Carries out one invocation against a started client and returns the exit status: 0 done,
// 1 refused or ignored by the service, 2 bad arguments. Data goes to standard output,
// messages to standard error.
class CommandRunner {
  public:
    CommandRunner(const CommandLine& line, NmsClient& client) : mLine(line), mClient(client) {}

    int run();

  private:
    int status();
    int dump();
    int onOff(bool on);
    int profiles();
    int profile();
    int get();
    int set();
    int tuning();
    int tuningSelect();
    int params();
    int watch();
    int exportSettings();
    int importSettings();

    // The --profile option, or the selected profile; false after a message when it is no id.
    bool profileOption(int32_t* profile);
    bool validProfile(int32_t profile);
    // Prints one line (text or JSON, as asked) to standard output.
    void print(const std::string& text, const std::string& json);

    const CommandLine& mLine;
    NmsClient& mClient;
};

// Every invocation argument check happens before the service is reached: the status when the
// words are wrong (2, after the message), else -1.
int checkArguments(const CommandLine& line);

}  // namespace nmsctl
