#pragma once

namespace nuvora {
class SvContextManager;
}  // namespace nuvora

namespace nms {

// The daemon's whole life: creates the service object, configures the RPC thread pool to the
// calling thread alone, registers the object as instance "default" and serves calls on the
// calling thread until SIGTERM or SIGINT, then destroys the manager service (saving the
// settings when it was initialised). A second such signal during the stop ends the process at
// once. The stop is bounded: 4.5 s after the signal the process ends, with exit code 2 and a
// log of what the stop waited for when it had not finished (a call still being served, the
// event loop's message in hand, the save), so the caller must return from main as soon as this
// returns. Returns the process exit code: 1 when registration fails, 0 after a stop. With a
// context manager the service runs over its paths (not owned; it must outlive the call),
// otherwise over the fixed ones.
int runService(::nuvora::SvContextManager* contextManager = nullptr);

}  // namespace nms
