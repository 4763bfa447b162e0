#include "effect/nmsfx/ParameterSourceFactory.h"

#include "effect/nmsfx/TuningFileSource.h"

namespace nmsfx {

std::unique_ptr<ParameterSource> ParameterSourceFactory::create(const Request& request,
                                                                std::string& error) {
    if (!request.tuningFile.empty() && !request.root.empty()) {
        error = "give either --file or --root, not both";
        return nullptr;
    }
    if (!request.tuningFile.empty()) {
        return std::make_unique<TuningFileSource>(request.tuningFile, request.verbose);
    }
    if (!request.root.empty()) {
        // A source that follows the nmsd serving under request.root belongs here: it starts a
        // session of the service's client library, converts each of its snapshots into a
        // ParameterSnapshot (devices, codes and values as they are; the store version and the
        // connection generation) and calls the listener from the session's change callback.
        error = "--root " + request.root +
                ": following a running nmsd needs the service's client library, which this "
                "build does not have yet; use --file TUNING.xml";
        return nullptr;
    }
    error = "no parameters: give --file TUNING.xml";
    return nullptr;
}

}  // namespace nmsfx
