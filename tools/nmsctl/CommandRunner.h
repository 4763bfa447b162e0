#pragma once

#include <string>
#include <vector>

#include "tools/nmsctl/CommandLine.h"
#include "tools/nmsctl/ImportPlan.h"
#include "tools/nmsctl/NmsClient.h"
#include "tools/nmsctl/Notification.h"

namespace nmsctl {

// Carries out one invocation against a started client and returns the exit status: 0 done,
// 1 refused or ignored by the service, 2 bad arguments. Data goes to standard output,
// messages to standard error.
class CommandRunner {
  public:
    CommandRunner(const CommandLine& line, NmsClient& client) : mLine(line), mClient(client) {}

    // What the invocation reads before the service is reached (the file of an import, which
    // may be a terminal): -1 when it could, else the exit status after the message.
    int prepare();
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

    // A profile given by its id or its name: false after a message (status 1) when no
    // profile has that name. An id is taken as it is; the service checks it.
    bool findProfile(const std::string& text, int32_t* profile);
    // The --profile option, or the selected profile; false after a message.
    bool profileOption(int32_t* profile);
    bool validProfile(int32_t profile);
    // Prints one line (text or JSON, as asked) to standard output.
    void print(const std::string& text, const std::string& json);
    // A watched parameter notice or profile selection with what the service holds now.
    void readStored(Notification* n);

    const CommandLine& mLine;
    NmsClient& mClient;
    // The import file, read and checked by prepare().
    ImportPlan mPlan;
    std::string mSource;
};

// Every invocation argument check happens before the service is reached: the status when the
// words are wrong (2, after the message), else -1.
int checkArguments(const CommandLine& line);

}  // namespace nmsctl
