#pragma once

namespace nms {
namespace client {

// A memory barrier run on every thread of the process at once (membarrier, private expedited),
// so that lock-free readers need no fence instruction of their own on their fast path.
class ProcessBarrier {
  public:
    // Whether the kernel offers it to this process; decided once, at the first call.
    static bool available();
    // Every running thread of the process has passed a full memory barrier when this returns.
    // Only when available().
    static void run();
};

}  // namespace client
}  // namespace nms
