#define LOG_TAG "NuvoraManagerSvc"

#include "daemon/ServiceMain.h"

#include <log/log.h>
#include <utils/Errors.h>
#include <utils/StrongPointer.h>
#include <vendor/nuvora/hardware/nms/1.0/INms.h>
#include "platform/hidl/HidlTransportSupport.h"

#include "adapter/Nms.h"

namespace nms {

using ::android::OK;
using ::android::sp;
using ::android::status_t;
using ::android::hardware::configureRpcThreadpool;
using ::android::hardware::joinRpcThreadpool;
using ::vendor::nuvora::hardware::nms::V1_0::INms;
using ::vendor::nuvora::hardware::nms::V1_0::implementation::Nms;

int runService(::nuvora::SvContextManager* contextManager) {
    // Taking the strong reference creates the manager service and starts its event loop; the
    // tuning file and database wait for the first client registration.
    sp<INms> service = new Nms(contextManager);

    configureRpcThreadpool(1, true /* callerWillJoin */);

    const status_t status = service->registerAsService("default");
    if (status != OK) {
        ALOGE("Cannot register INms vendor service");
        service.clear();
        return 1;
    }
    ALOGI("Registered INms vendor service success!");

    joinRpcThreadpool();
    service.clear();
    return 0;
}

}  // namespace nms
