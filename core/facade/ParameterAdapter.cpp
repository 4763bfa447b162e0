// Routes a public parameter number to the strategy that reads or writes it in the context. The
// constructor fills the table once, and each call then goes through lookup, which yields null for
// a number without a strategy; setters then do nothing and getters return a fallback. Range
// limiting and the choice of endpoint are left to the strategies.
#define LOG_TAG "ParameterAdapter"

#include "core/facade/ParameterAdapter.h"

#include <log/log.h>

#include "core/facade/ProfileEndpointParameterStrategy.h"
#include "core/facade/ProfileGeqParameterStrategy.h"
#include "core/facade/ProfileParameterStrategy.h"
#include "core/facade/VirtualizerStrategy.h"

namespace nuvora {

ParameterAdapter::ParameterAdapter(SvContext* context) : context(context) {
    // The last three arguments are minimum, maximum and number of values. The two virtualizer
    // numbers share one Parameter and differ only in the endpoint they are bound to.
    slot(PublicParameterNumber::HEADPHONE_VIRTUALIZER_ENABLE) =
            std::make_unique<VirtualizerStrategy>(Endpoint::HEADPHONE, VIRTUALIZER_ENABLE, 0, 1, 1);
    slot(PublicParameterNumber::SPEAKER_VIRTUALIZER_ENABLE) =
            std::make_unique<VirtualizerStrategy>(Endpoint::SPEAKER, VIRTUALIZER_ENABLE, 0, 1, 1);
    slot(PublicParameterNumber::VOLUME_LEVELER_ENABLE) =
            std::make_unique<ProfileEndpointParameterStrategy>(VOLUME_LEVELER_ENABLE, 0, 1, 1);
    slot(PublicParameterNumber::IEQ_ID) =
            std::make_unique<ProfileParameterStrategy>(IEQ_ID, 0, 3, 1);
    slot(PublicParameterNumber::DIALOG_ENHANCER_ENABLE) =
            std::make_unique<ProfileEndpointParameterStrategy>(DIALOG_ENHANCER_ENABLE, 0, 1, 1);
    slot(PublicParameterNumber::GRAPHIC_EQUALIZER_ENABLE) =
            std::make_unique<ProfileEndpointParameterStrategy>(GRAPHIC_EQUALIZER_ENABLE, 0, 1, 1);
    slot(PublicParameterNumber::IEQ_AMOUNT) =
            std::make_unique<ProfileParameterStrategy>(IEQ_AMOUNT, 0, 16, 1);
    slot(PublicParameterNumber::DIALOG_ENHANCER_AMOUNT) =
            std::make_unique<ProfileEndpointParameterStrategy>(DIALOG_ENHANCER_AMOUNT, 0, 16, 1);
    slot(PublicParameterNumber::DIALOG_ENHANCER_DUCKING) =
            std::make_unique<ProfileEndpointParameterStrategy>(DIALOG_ENHANCER_DUCKING, 0, 16, 1);
    // The one entry with more than one value: 20 gains, each between -576 and 576.
    slot(PublicParameterNumber::GEQ_GAIN) =
            std::make_unique<ProfileGeqParameterStrategy>(GEQ_GAIN, -576, 576, 20);
    slot(PublicParameterNumber::BASS_ENHANCER_ENABLE) =
            std::make_unique<ProfileEndpointParameterStrategy>(BASS_ENHANCER_ENABLE, 0, 1, 1);
    slot(PublicParameterNumber::VIRTUAL_BASS_ENABLE) =
            std::make_unique<ProfileEndpointParameterStrategy>(VIRTUAL_BASS_ENABLE, 0, 1, 1);
}

ParameterAdapter::~ParameterAdapter() = default;

ParameterAdapter::ParameterStrategy* ParameterAdapter::lookup(int number,
                                                              bool logOutOfRange) const {
    // 64-bit so that numbers near the int limits cannot overflow.
    const int64_t index = static_cast<int64_t>(number) - kFirstNumber;
    // With the table covering 100 to 112, number 112 gives index 12, the last of 13 slots, while
    // 113 gives 13 and 99 gives -1, both rejected.
    if (index < 0 || index >= static_cast<int64_t>(strategies.size())) {
        if (logOutOfRange) {
            ALOGE("param id %d not supported", number);
        }
        return nullptr;
    }
    ParameterStrategy* strategy = strategies[static_cast<size_t>(index)].get();
    // Reached by an in-range number whose slot was never filled, such as 100; logged whatever
    // logOutOfRange says.
    if (strategy == nullptr) {
        ALOGE("param id %d not supported", number);
    }
    return strategy;
}

int ParameterAdapter::getParameterLength(int number) {
    ParameterStrategy* strategy = lookup(number, true);
    // The fallback of 1 is also the length of most supported parameters, so it does not tell a
    // caller that the number is unsupported.
    return strategy != nullptr ? strategy->getParamLength() : 1;
}

void ParameterAdapter::setParameter(int profile, int number, ValueList& values) {
    ParameterStrategy* strategy = lookup(number, false);
    if (strategy != nullptr) {
        // The strategy gets the caller's own list, so any limiting it does is visible to the
        // caller afterwards.
        strategy->setParameter(context, profile, values);
    }
}

ParameterAdapter::ValueList ParameterAdapter::getParameter(int profile, int number) {
    ParameterStrategy* strategy = lookup(number, true);
    return strategy != nullptr ? strategy->getParameter(context, profile) : ValueList();
}

void ParameterAdapter::setProfileEndpointParameter(int profile, Endpoint e, int number,
                                                   ValueList& values) {
    ParameterStrategy* strategy = lookup(number, false);
    if (strategy != nullptr) {
        // The overload taking an endpoint has an empty default in ParameterStrategy, so a strategy
        // that does not override it leaves the settings unchanged.
        strategy->setParameter(context, profile, e, values);
    }
}

ParameterAdapter::ValueList ParameterAdapter::getProfileEndpointParameter(int profile, Endpoint e,
                                                                          int number) {
    ParameterStrategy* strategy = lookup(number, true);
    return strategy != nullptr ? strategy->getParameter(context, profile, e) : ValueList();
}

}  // namespace nuvora
