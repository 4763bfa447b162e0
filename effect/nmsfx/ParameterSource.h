#pragma once

#include <functional>
#include <memory>
#include <string>

#include "effect/nmsfx/ParameterSnapshot.h"

namespace nmsfx {

// Where the effect's parameters come from: a tuning file put through the service's start-up,
// or (with the service's client library) a running nmsd that the source follows. A source
// publishes immutable snapshots; the effect designs its filters from them off the audio thread.
class ParameterSource {
  public:
    using Listener = std::function<void(std::shared_ptr<const ParameterSnapshot>)>;

    virtual ~ParameterSource() = default;

    // Obtains the first snapshot, blocking until there is one; false, with `error` saying why,
    // when there can be none. After a successful start, `listener` (when given) is called on the
    // source's own thread with every later snapshot.
    virtual bool start(Listener listener, std::string& error) = 0;

    // The newest snapshot; null before a successful start. Any thread.
    virtual std::shared_ptr<const ParameterSnapshot> latest() const = 0;

    // Asks the source to obtain its parameters again (a file source reads its file again; a
    // source that follows the service does so by itself and may do nothing). Returns at once.
    virtual void refresh() = 0;

    // Ends the source's thread; the listener is not called once stop returns.
    virtual void stop() = 0;

    // Where the parameters come from, for messages: "tuning file orb-default.xml".
    virtual std::string origin() const = 0;
};

}  // namespace nmsfx
