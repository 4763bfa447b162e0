#include "platform/foundation/DeferredWakes.h"

#include <utility>
#include <vector>

#include <utils/Condition.h>

namespace android {

namespace {

struct Pending {
    Condition* condition;
    std::shared_ptr<void> keep;
};

// What the open scopes of this thread put off, oldest first, and where each open scope's own
// entries start (a flush may leave fewer). The vectors keep their capacity, so that a thread
// serving call after call allocates once.
thread_local std::vector<Pending> tPending;
thread_local std::vector<size_t> tStarts;

// Signals the entries from `from` on, in posting order, and drops them with their references.
void wake(size_t from) {
    for (size_t i = from; i < tPending.size(); ++i) {
        tPending[i].condition->signal();
    }
    tPending.resize(from < tPending.size() ? from : tPending.size());
}

}  // namespace

DeferredWakes::Scope::Scope() {
    tStarts.push_back(tPending.size());
}

DeferredWakes::Scope::~Scope() {
    const size_t from = tStarts.back();
    tStarts.pop_back();
    wake(from);
}

bool DeferredWakes::defer(Condition* condition, std::shared_ptr<void> keep) {
    if (tStarts.empty()) {
        return false;
    }
    tPending.push_back({condition, std::move(keep)});
    return true;
}

void DeferredWakes::flush() {
    wake(0);
}

}  // namespace android
