/*
 * Assembles a parameter-set buffer word by word and hands it to the effect. The constructor lays
 * down a two-word header, each add() appends an entry for the device chosen last, and execute()
 * fills in the entry count before sending. Entries sit back to back, so each value count must
 * match the words that follow it.
 */
#include "core/command/SetParamCommand.h"

#include "core/command/NpeEffect.h"

namespace nuvora {

namespace {

// Header words: [0] active device, [1] entry count.
constexpr size_t kCountWord = 1;

}  // namespace

SetParamCommand::SetParamCommand(int32_t activeDevice)
    : mDeviceId(0), mParamCount(0), mBuffer{activeDevice, 0} {}

SetParamCommand::~SetParamCommand() = default;

int32_t SetParamCommand::execute(NpeEffect& effect) {
    if (mParamCount == 0) {
        return 0;
    }
    // With active device 0, setDeviceId(2) and add(VOL, 5), the buffer sent is [0, 1, 2, id of
    // VOL, 1, 5].
    mBuffer[kCountWord] = static_cast<int32_t>(mParamCount);
    return effect.send(0, mBuffer);
}

void SetParamCommand::setDeviceId(int32_t device) {
    mDeviceId = device;
}

// Callers must push exactly valueCount words next, or whatever reads the buffer would take the
// next entry from the wrong place.
void SetParamCommand::appendHeader(NpeParameter code, size_t valueCount) {
    mBuffer.push_back(mDeviceId);
    mBuffer.push_back(getNpeParameterId(code));
    mBuffer.push_back(static_cast<int32_t>(valueCount));
    ++mParamCount;
}

void SetParamCommand::appendLists(const std::vector<const std::vector<int32_t>*>& lists) {
    for (const std::vector<int32_t>* list : lists) {
        if (list != nullptr) {
            mBuffer.insert(mBuffer.end(), list->begin(), list->end());
        }
    }
}

namespace {

size_t totalSize(const std::vector<const std::vector<int32_t>*>& lists) {
    size_t total = 0;
    for (const std::vector<int32_t>* list : lists) {
        if (list != nullptr) {
            total += list->size();
        }
    }
    return total;
}

}  // namespace

void SetParamCommand::add(NpeParameter code, int32_t value) {
    appendHeader(code, 1);
    mBuffer.push_back(value);
}

void SetParamCommand::add(NpeParameter code, const std::vector<int32_t>* values) {
    appendHeader(code, values != nullptr ? values->size() : 0);
    if (values != nullptr) {
        mBuffer.insert(mBuffer.end(), values->begin(), values->end());
    }
}

void SetParamCommand::add(NpeParameter code,
                          const std::vector<const std::vector<int32_t>*>& lists) {
    // The total is needed up front because the count word precedes the values.
    const size_t total = totalSize(lists);
    appendHeader(code, total);
    appendLists(lists);
}

void SetParamCommand::add(NpeParameter code, int32_t lead,
                          const std::vector<const std::vector<int32_t>*>& lists) {
    const size_t total = totalSize(lists);
    // The lead counts as a value: a lead with two lists of 20 gives a count of 41.
    appendHeader(code, 1 + total);
    mBuffer.push_back(lead);
    appendLists(lists);
}

}  // namespace nuvora
