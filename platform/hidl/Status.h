#pragma once

#include <stdint.h>

#include <string>

#include <utils/Errors.h>

namespace android {
namespace hardware {

// The outcome of a remote call as the transport sees it: success, an exception raised by the
// generated layer (a null callback, a broken callback rule) or a transport error.
class Status {
  public:
    enum Exception : int32_t {
        EX_NONE = 0,
        EX_ILLEGAL_ARGUMENT = -3,
        EX_ILLEGAL_STATE = -5,
        EX_TRANSACTION_FAILED = -129,
    };

    Status() = default;

    static Status ok() { return Status(); }
    static Status fromExceptionCode(int32_t exceptionCode);
    // OK gives ok(); any other value a failed transaction carrying that error.
    static Status fromStatusT(status_t status);

    bool isOk() const { return mException == EX_NONE; }
    int32_t exceptionCode() const { return mException; }
    // The transport error of a failed transaction, OK otherwise.
    status_t transactionError() const { return mErrorCode; }
    std::string description() const;

  private:
    int32_t mException = EX_NONE;
    status_t mErrorCode = OK;
};

}  // namespace hardware
}  // namespace android
