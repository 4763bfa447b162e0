#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/context/SvContext.h"
#include "core/facade/ParameterStrategy.h"
#include "core/facade/PublicParameterNumber.h"
#include "core/model/Vocabulary.h"

namespace nuvora {

// Maps the public parameter numbers 100 to 112 onto the settings of the global context, each
// through a strategy that knows the Parameter, its value range and length, and the object of the
// profile that holds it. Profile ids are not checked here: the facade checks them before every
// call. No lock and no state beyond the table; the context locks.
class ParameterAdapter {
  public:
    using ParameterStrategy = nuvora::ParameterStrategy;
    using ValueList = std::vector<int32_t>;

    static constexpr int kFirstNumber = kFirstPublicParameterNumber;
    static constexpr int kLastNumber = kLastPublicParameterNumber;

    // The context is not owned and must outlive the adapter.
    explicit ParameterAdapter(SvContext* context);
    ~ParameterAdapter();
    ParameterAdapter(const ParameterAdapter&) = delete;
    ParameterAdapter& operator=(const ParameterAdapter&) = delete;

    // The number of values the parameter carries; 1, with an error log, for an unsupported one.
    int getParameterLength(int number);
    // Limits `values` in place to the parameter's range (except the virtualizer switches) and
    // stores them. Numbers outside 100 ... 112 are ignored without a log.
    void setParameter(int profile, int number, ValueList& values);
    // Empty, with an error log, for an unsupported number.
    ValueList getParameter(int profile, int number);
    // Only for settings that every endpoint carries; every other number does nothing.
    void setProfileEndpointParameter(int profile, Endpoint e, int number, ValueList& values);
    ValueList getProfileEndpointParameter(int profile, Endpoint e, int number);

  private:
    std::unique_ptr<ParameterStrategy>& slot(PublicParameterNumber p) {
        return strategies[number(p) - kFirstNumber];
    }

    // The strategy of a number, or null. `logOutOfRange` decides whether a number outside
    // 100 ... 112 is logged; 100 itself is always logged.
    ParameterStrategy* lookup(int number, bool logOutOfRange) const;

    SvContext* const context;
    // Index = number - 100; index 0 (number 100) stays empty.
    std::array<std::unique_ptr<ParameterStrategy>, kLastNumber - kFirstNumber + 1> strategies;
};

}  // namespace nuvora
