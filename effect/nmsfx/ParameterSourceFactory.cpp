/*
 * Picks the parameter source by which of the request's two strings is set; both or neither gives
 * null and a message. The source is only constructed here: its parameters arrive once the caller
 * runs start().
 */
#include "effect/nmsfx/ParameterSourceFactory.h"

#include "effect/nmsfx/NmsdParameterSource.h"
#include "effect/nmsfx/TuningFileSource.h"

namespace nmsfx {

std::unique_ptr<ParameterSource> ParameterSourceFactory::create(const Request& request,
                                                                std::string& error) {
    if (!request.tuningFile.empty() && !request.root.empty()) {
        error = "give either --file or --root, not both";
        return nullptr;
    }
    if (!request.tuningFile.empty()) {
        // Only this source takes the verbose flag.
        return std::make_unique<TuningFileSource>(request.tuningFile, request.verbose);
    }
    if (!request.root.empty()) {
        return std::make_unique<NmsdParameterSource>(request.root);
    }
    error = "no parameters: give --file TUNING.xml or --root DIR";
    return nullptr;
}

}  // namespace nmsfx
