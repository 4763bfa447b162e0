/*
 * Builds Status values from exception codes or transport errors and turns them into text for logs.
 * The error code is set only alongside EX_TRANSACTION_FAILED.
 */
#include "platform/hidl/Status.h"

#include <string.h>

namespace android {
namespace hardware {

namespace {

const char* exceptionName(int32_t exception) {
    switch (exception) {
        case Status::EX_NONE:
            return "EX_NONE";
        case Status::EX_ILLEGAL_ARGUMENT:
            return "EX_ILLEGAL_ARGUMENT";
        case Status::EX_ILLEGAL_STATE:
            return "EX_ILLEGAL_STATE";
        case Status::EX_TRANSACTION_FAILED:
            return "EX_TRANSACTION_FAILED";
        default:
            return "EX_UNKNOWN";
    }
}

}  // namespace

Status Status::fromExceptionCode(int32_t exceptionCode) {
    Status status;
    status.mException = exceptionCode;
    // A failed transaction with no known cause still carries an error, so transactionError() does
    // not return OK for it.
    status.mErrorCode = exceptionCode == EX_TRANSACTION_FAILED ? UNKNOWN_ERROR : OK;
    return status;
}

Status Status::fromStatusT(status_t error) {
    Status status;
    if (error != OK) {
        status.mException = EX_TRANSACTION_FAILED;
        status.mErrorCode = error;
    }
    return status;
}

std::string Status::description() const {
    if (isOk()) {
        return "No error";
    }
    std::string text = std::string("Status(") + exceptionName(mException) + ")";
    if (mException == EX_TRANSACTION_FAILED) {
        text += ": " + std::to_string(mErrorCode);
        // Only the errno range is given to strerror: -32 adds "(Broken pipe)", while
        // UNKNOWN_ERROR, the lowest 32-bit value, could not even be negated.
        if (mErrorCode < 0 && mErrorCode > -4096) {
            text += std::string(" (") + strerror(-mErrorCode) + ")";
        }
    }
    return text;
}

}  // namespace hardware
}  // namespace android
