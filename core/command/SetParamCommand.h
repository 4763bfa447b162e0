#pragma once

#include <stdint.h>

#include <vector>

#include "core/command/NpeParameter.h"

namespace nuvora {

class NpeEffect;

// Builds one parameter-set buffer: the header [active device, entry count] and then one entry
// [device, parameter id, value count, values...] per add. setDeviceId() chooses the device of
// the entries added after it, so a command carries one section per device. Lists are copied when
// added; the command keeps no pointer to them. A command is executed at most once.
class SetParamCommand {
  public:
    explicit SetParamCommand(int32_t activeDevice);

    // Sends the buffer to effect and returns the effect's result; a command without entries
    // sends nothing and returns 0.
    virtual int32_t execute(NpeEffect& effect);
    virtual ~SetParamCommand();

    SetParamCommand(const SetParamCommand&) = delete;
    SetParamCommand& operator=(const SetParamCommand&) = delete;

    void setDeviceId(int32_t device);

    // Entry with the one value.
    void add(NpeParameter code, int32_t value);
    // Entry with the values of one list; a null list gives an entry without values.
    void add(NpeParameter code, const std::vector<int32_t>* values);
    // Entry with the lists concatenated in order; null lists contribute nothing.
    void add(NpeParameter code, const std::vector<const std::vector<int32_t>*>& lists);
    // Entry with lead followed by the lists concatenated in order.
    void add(NpeParameter code, int32_t lead,
             const std::vector<const std::vector<int32_t>*>& lists);

    int32_t getDeviceId() const { return mDeviceId; }
    uint32_t getParamCount() const { return mParamCount; }
    // The buffer as built so far; its entry count word is written by execute().
    const std::vector<int32_t>& getBuffer() const { return mBuffer; }

  private:
    void appendHeader(NpeParameter code, size_t valueCount);
    void appendLists(const std::vector<const std::vector<int32_t>*>& lists);

    int32_t mDeviceId;
    uint32_t mParamCount;
    std::vector<int32_t> mBuffer;
};

}  // namespace nuvora
