// nmsctl: operates a running nmsd from a shell, as a client of its RPC interface.

#include <stdio.h>
#include <unistd.h>

#include <string>

#include <android/log.h>

#include "tools/nmsctl/CommandLine.h"
#include "tools/nmsctl/CommandRunner.h"
#include "tools/nmsctl/NmsClient.h"

int main(int argc, char** argv) {
    nmsctl::CommandLine line;
    if (!line.parse(argc, argv)) {
        fprintf(stderr, "nmsctl: %s\n%s", line.error.c_str(), nmsctl::usage("").c_str());
        return 2;
    }
    if (line.help) {
        fputs(nmsctl::usage(line.command).c_str(), stdout);
        return 0;
    }
    const int wrong = nmsctl::checkArguments(line);
    if (wrong >= 0) {
        return wrong;
    }
    // Its messages are nmsctl's own one-line ones; the libraries' routine notes (a connection
    // that ended) would only repeat them.
    __android_log_set_minimum_priority(ANDROID_LOG_WARN);
    // Without --root, the root nmsd was built with.
    nmsctl::NmsClient client(line.rootGiven ? line.root : std::string());
    client.start();
    const int status = nmsctl::CommandRunner(line, client).run();
    fflush(stdout);
    client.stop();
    fflush(stdout);
    // The RPC pool thread may still be serving; leave without tearing down what it uses.
    _exit(status);
}
