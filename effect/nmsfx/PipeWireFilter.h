#pragma once

#include <cstdint>
#include <string>

#include "effect/dsp/ChannelLayout.h"
#include "effect/nmsfx/ParameterSource.h"

namespace nmsfx {

// `nmsfx run`: the effect as a PipeWire filter node named "nmsfx", one input and one output
// port per channel (input_FL, output_FL, ...), 32-bit float at the graph's rate. Processing
// runs on PipeWire's real-time thread; the plans come from the parameter source's snapshots
// (designed on the source's thread) and from rate changes of the graph (designed on the main
// loop). SIGHUP asks the source to obtain its parameters again; SIGINT and SIGTERM end it.
class PipeWireFilter {
  public:
    PipeWireFilter(ParameterSource& source, uint32_t device, ChannelLayout layout);

    // Runs until SIGINT or SIGTERM: 0 then, 2 with a message on standard error when it cannot
    // start (no parameters for the device, no PipeWire).
    int run();

  private:
    ParameterSource& mSource;
    const uint32_t mDevice;
    const ChannelLayout mLayout;
};

}  // namespace nmsfx
