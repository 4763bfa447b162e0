/*
 * Takes a slot from the session's publisher on construction and returns it on destruction, so the
 * session must outlive the reader.
 */
#include "nms/client/SnapshotReader.h"

#include "client/SessionCore.h"
#include "nms/client/Session.h"

namespace nms {
namespace client {

SnapshotReader::SnapshotReader(Session& session)
    : mSession(session),
      mCell(&session.mCore->publisher().cell()),
      mSlot(session.mCore->publisher().addReader()) {}

SnapshotReader::~SnapshotReader() {
    mSession.mCore->publisher().removeReader(mSlot);
}

}  // namespace client
}  // namespace nms
