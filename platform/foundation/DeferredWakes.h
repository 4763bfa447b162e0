#pragma once

#include <memory>

namespace android {

class Condition;

// Wake-ups of message loops that a thread puts off until it is done with what it is doing. A
// thread that serves a call and queues a command for a loop sends its reply first and wakes the
// loop after it: the reply then waits neither for the wake-up (a system call and, when the loop
// thread's CPU is idle, an interrupt to another CPU) nor for the loop, which would otherwise
// start at once and contend with the reply for the connection.
//
// Only posts that ask for it are put off (AMessage::postDeferringWake): their posters return
// without waiting for the loop. A thread about to wait for anything else wakes what it put off
// first (flush), so that nothing waits for the scope's end longer than the call it serves.
class DeferredWakes {
  public:
    // While a scope is open on a thread, the deferrable wake-ups of that thread's posts wait
    // until it ends (or is flushed). Scopes nest; each wakes what was put off within it.
    class Scope {
      public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // Puts off the signal of condition, which keep keeps alive, when a scope is open on this
    // thread; false (nothing put off) when none is.
    static bool defer(Condition* condition, std::shared_ptr<void> keep);
    // Wakes at once what the scopes open on this thread put off.
    static void flush();
};

}  // namespace android
