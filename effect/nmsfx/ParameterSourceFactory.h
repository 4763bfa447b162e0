#pragma once

#include <memory>
#include <string>

#include "effect/nmsfx/ParameterSource.h"

namespace nmsfx {

// Makes the parameter source a command line asks for: --file TUNING.xml or --root DIR.
class ParameterSourceFactory {
  public:
    struct Request {
        std::string tuningFile;  // --file
        std::string root;        // --root: the device root of a running nmsd
        bool verbose = false;    // the service's own log on standard error
    };

    // Null, with `error`, when the request names no source or one this build cannot make.
    static std::unique_ptr<ParameterSource> create(const Request& request, std::string& error);
};

}  // namespace nmsfx
