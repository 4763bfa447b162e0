#pragma once

namespace nuvora {
class SvContextManager;
}  // namespace nuvora

namespace nms {

// The daemon's whole life: creates the service object, configures the RPC thread pool to the
// calling thread alone, registers the object as instance "default" and serves calls on the
// calling thread. Returns the process exit code: 1 when registration fails; 0 should serving
// ever end. With a context manager the service runs over its paths (not owned; it must outlive
// the call), otherwise over the fixed ones.
int runService(::nuvora::SvContextManager* contextManager = nullptr);

}  // namespace nms
