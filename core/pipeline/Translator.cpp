/*
 * Looks up a parameter's list without ever adding an entry to the source.
 */
#include "core/pipeline/Translator.h"

namespace nuvora {

const ParameterValues::ValueList& Translator::valuesOf(const ParameterValues& source, Parameter p) {
    // Static, so the returned reference stays valid after the call.
    static const ParameterValues::ValueList kNoValues;
    const auto it = source.values.find(p);
    return it == source.values.end() ? kNoValues : it->second;
}

}  // namespace nuvora
