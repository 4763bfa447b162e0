#include "daemon/ServiceMain.h"

// nmsd takes no options and reads no environment: every path is fixed when it is built.
int main(int /*argc*/, char** /*argv*/) {
    return nms::runService();
}
