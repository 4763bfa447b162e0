// nmsctl: operates a running nmsd from a shell, as a client of its RPC interface.

#include <stdio.h>
#include <unistd.h>

#include <string>

#include <android/log.h>

#include "tools/nmsctl/CommandLine.h"
#include "tools/nmsctl/CommandRunner.h"
#include "tools/nmsctl/Json.h"
#include "tools/nmsctl/Messages.h"
#include "tools/nmsctl/NmsClient.h"
#include "tools/nmsctl/Usage.h"

int main(int argc, char** argv) {
    nmsctl::setJsonMessages(nmsctl::wantsJson(argc, argv));
    nmsctl::CommandLine line;
    if (!line.parse(argc, argv)) {
        if (line.command.empty() && !line.json) {
            // Nothing to go on: what there is to do.
            nmsctl::printError(2, line.error);
            fputs(nmsctl::usage("").c_str(), stderr);
            return 2;
        }
        nmsctl::printError(2, line.error + " (nmsctl --help)");
        return 2;
    }
    if (line.version) {
        const std::string version = nmsctl::version();
        if (line.json) {
            const std::string json = nmsctl::jsonObject(
                    {nmsctl::jsonMember("version", nmsctl::jsonString(version))});
            printf("%s\n", json.c_str());
        } else {
            printf("nmsctl %s\n", version.c_str());
        }
        return 0;
    }
    if (line.help) {
        const std::string text = nmsctl::usage(line.command);
        if (text.empty()) {
            nmsctl::printError(2, "unknown command " + line.command + " (nmsctl --help)");
            return 2;
        }
        fputs(text.c_str(), stdout);
        return 0;
    }
    const int wrong = nmsctl::checkArguments(line);
    if (wrong >= 0) {
        return wrong;
    }
    // Its messages are nmsctl's own one-line ones; the libraries' routine notes (a connection
    // that ended) would only repeat them. Under --json standard error holds JSON objects only,
    // and nmsctl's own errors say what failed.
    __android_log_set_minimum_priority(line.json ? ANDROID_LOG_FATAL : ANDROID_LOG_WARN);
    // Without --root, the root nmsd was built with.
    nmsctl::NmsClient client(line.rootGiven ? line.root : std::string());
    nmsctl::CommandRunner runner(line, client);
    const int unprepared = runner.prepare();
    if (unprepared >= 0) {
        return unprepared;
    }
    client.start();
    const int status = runner.run();
    fflush(stdout);
    client.stop();
    fflush(stdout);
    // The RPC pool thread may still be serving; leave without tearing down what it uses.
    _exit(status);
}
