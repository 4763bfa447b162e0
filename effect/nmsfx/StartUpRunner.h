#pragma once

#include <string>

#include "effect/nmsfx/ParameterSnapshot.h"

namespace nmsfx {

// Runs the service's start-up on a tuning file in a helper process and reads back what the
// parameter store then holds. The helper is nmsfx itself (its internal command
// "internal-start-up FILE"), started with posix_spawn: a live filter must not fork, since
// forking copies its address space's page tables under a lock its real-time thread would wait
// for, and turns its memory copy-on-write.
class StartUpRunner {
  public:
    static constexpr const char* kCommand = "internal-start-up";

    // The parent's side: false, with `error`, when the helper cannot run or the service does
    // not start on the file.
    static bool run(const std::string& tuningFile, bool verbose, ParameterSnapshot& snapshot,
                    std::string& error);

    // The helper's side: prints the store as text ("version N", "device 0x2", "  CODE v ..."),
    // or "error MESSAGE", on standard output. Returns the exit status (0, or 2).
    static int serve(const std::string& tuningFile);
};

}  // namespace nmsfx
