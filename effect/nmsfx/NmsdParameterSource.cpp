#include "effect/nmsfx/NmsdParameterSource.h"

#include <unistd.h>

#include <cstdio>
#include <utility>
#include <vector>

#include <nms/client/Session.h>
#include <nms/client/Snapshot.h>

#include "core/command/NpeParameter.h"

namespace nmsfx {

namespace {

// The uid nmsfx registers with: its process id under the bit the effect clients use, so that
// every nmsfx is a client of its own and none collides with an application's or nmsctl's key.
uint32_t clientUid() {
    return 0x40000000u | static_cast<uint32_t>(getpid());
}

}  // namespace

NmsdParameterSource::NmsdParameterSource(std::string root) : mRoot(std::move(root)) {}

NmsdParameterSource::~NmsdParameterSource() {
    stop();
}

std::string NmsdParameterSource::origin() const {
    return "nmsd under " + mRoot;
}

std::shared_ptr<const ParameterSnapshot> NmsdParameterSource::convert(
        const nms::client::Snapshot& snapshot) {
    auto out = std::make_shared<ParameterSnapshot>();
    out->version = snapshot.version();
    out->generation = snapshot.generation();
    for (const nms::client::Snapshot::Device& d : snapshot.devices()) {
        if (d.params == nullptr) {
            continue;
        }
        for (size_t i = 0; i < d.params->size(); ++i) {
            const nuvora::NpeParamCache::Cache* cache = d.params->valueAt(i);
            std::vector<int32_t> values;
            if (cache != nullptr && cache->values.data != nullptr && cache->values.count > 0) {
                values.assign(cache->values.data, cache->values.data + cache->values.count);
            }
            out->parameters.set(d.device, nuvora::getNpeParameterIdText(d.params->keyAt(i)),
                                std::move(values));
        }
    }
    return out;
}

void NmsdParameterSource::onSnapshot(const nms::client::Snapshot& snapshot) {
    std::shared_ptr<const ParameterSnapshot> next = convert(snapshot);
    Listener listener;
    {
        std::lock_guard<std::mutex> lock(mLock);
        // The first snapshot is the one start() hands out; the listener gets every later one.
        if (mLatest != nullptr) {
            listener = mListener;
        }
        mLatest = next;
    }
    // Called without the lock, so that the listener may ask for the latest snapshot. Only the
    // session's thread gets here, so the listener sees the snapshots in their order.
    if (listener) {
        listener(std::move(next));
    }
}

bool NmsdParameterSource::start(Listener listener, std::string& error) {
    stop();
    {
        std::lock_guard<std::mutex> lock(mLock);
        mListener = std::move(listener);
        mLatest = nullptr;
    }
    nms::client::SessionOptions options;
    options.root = mRoot;
    options.clientType = 0;
    options.uid = clientUid();
    // Every device: the effect picks its own and the default device's entries.
    options.devices = {};
    // A service that is not there is said at once; one lost later is looked for again.
    options.waitForService = false;
    options.onChange = [this](const nms::client::SnapshotChange& change) {
        if (change.snapshot != nullptr) {
            onSnapshot(*change.snapshot);
        }
    };
    options.onStatus = [this](const nms::client::SessionStatus& status) {
        if (status.state == nms::client::SessionStatus::RECONNECTING) {
            std::fprintf(stderr,
                         "nmsfx: the %s is gone (%s); the last parameters stay in use while it "
                         "is looked for\n",
                         origin().c_str(), status.lastError.c_str());
        } else if (status.state == nms::client::SessionStatus::CONNECTED && status.generation > 1) {
            std::fprintf(stderr, "nmsfx: the %s answers again (connection %u)\n", origin().c_str(),
                         status.generation);
        }
    };
    mSession = std::make_unique<nms::client::Session>(std::move(options));
    const nms::client::CallStatus started = mSession->start();
    if (!started.ok()) {
        error = started.code() == nms::client::CallStatus::NO_SERVICE
                        ? "no nmsd answers at " + mSession->socketPath() + " (" +
                                  started.description() + ")"
                        : started.message();
        mSession.reset();
        return false;
    }
    if (latest() == nullptr) {
        // The session reports success only once its first snapshot is published.
        stop();
        error = "the service gave no parameters";
        return false;
    }
    return true;
}

std::shared_ptr<const ParameterSnapshot> NmsdParameterSource::latest() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mLatest;
}

void NmsdParameterSource::stop() {
    if (mSession != nullptr) {
        // No callback runs once the session stopped.
        mSession->stop();
        mSession.reset();
    }
    std::lock_guard<std::mutex> lock(mLock);
    mListener = nullptr;
}

}  // namespace nmsfx
