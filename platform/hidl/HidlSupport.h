#pragma once

// The interface types and the death recipient, as the generated code and its users include them.
#include "platform/hidl/AsyncCall.h"
#include "platform/hidl/Return.h"
#include "platform/hidl/hidl_death_recipient.h"
#include "platform/hidl/hidl_handle.h"
#include "platform/hidl/hidl_string.h"
#include "platform/hidl/hidl_vec.h"
