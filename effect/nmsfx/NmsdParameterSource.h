#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "effect/nmsfx/ParameterSource.h"

namespace nms {
namespace client {
class Session;
class Snapshot;
}  // namespace client
}  // namespace nms

namespace nmsfx {

// The parameters of the nmsd serving a device root, followed through a session of the service's
// client library: every snapshot the session publishes (every device with its codes and values,
// the store version, the connection generation) becomes a ParameterSnapshot, handed to the
// listener from the session's change callback on the session's own thread. When the service
// goes away the session keeps its last snapshot, so the effect goes on with the last
// parameters; once the service answers again the session registers again and its first
// snapshot of the new generation reaches the listener like any other.
class NmsdParameterSource : public ParameterSource {
  public:
    // `root` is the directory above dev/socket/hwbinder, as nmsctl --root takes it.
    explicit NmsdParameterSource(std::string root);
    ~NmsdParameterSource() override;

    // Connects once: fails at once when nobody serves the root (a service lost later is looked
    // for again by the session).
    bool start(Listener listener, std::string& error) override;
    std::shared_ptr<const ParameterSnapshot> latest() const override;
    // The session follows every change by itself: nothing to do.
    void refresh() override {}
    void stop() override;
    std::string origin() const override;

    // The session's snapshot as the effect takes it; codes as the store's tools print them.
    static std::shared_ptr<const ParameterSnapshot> convert(const nms::client::Snapshot& snapshot);

  private:
    void onSnapshot(const nms::client::Snapshot& snapshot);

    const std::string mRoot;
    std::unique_ptr<nms::client::Session> mSession;
    mutable std::mutex mLock;
    // Guarded by mLock.
    Listener mListener;
    std::shared_ptr<const ParameterSnapshot> mLatest;
};

}  // namespace nmsfx
