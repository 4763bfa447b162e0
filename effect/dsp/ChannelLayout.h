#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nmsfx {

// The channels of a stream and, for each, the audio optimizer channel whose gains it gets.
// Positions are named as the audio server names them ("FL", "FR", "FC", "LFE", "SL", "SR",
// "RL", "RR", "TSL", "TSR", "MONO", ...).
class ChannelLayout {
  public:
    // An optimizer channel index (0 = L ... 9 = Rtm), or none for a position without one.
    static constexpr int kNoOptimizerChannel = -1;

    // The usual layout of a stream with that many channels (1 ... 8): mono; FL FR; FL FR FC;
    // FL FR RL RR; FL FR FC RL RR; FL FR FC LFE RL RR; FL FR FC LFE RC SL SR;
    // FL FR FC LFE RL RR SL SR. Empty for another count.
    static ChannelLayout standard(size_t channels);
    // A layout of named positions; false with `error` for an unknown name or too many.
    static bool fromPositions(const std::vector<std::string>& positions, ChannelLayout& layout,
                              std::string& error);

    size_t channels() const { return mPositions.size(); }
    const std::string& position(size_t channel) const { return mPositions[channel]; }
    int optimizerChannel(size_t channel) const { return mOptimizer[channel]; }
    const std::vector<std::string>& positions() const { return mPositions; }

    // The optimizer channel's name as the AOBS order gives it: "L", "R", "C", "LFE", "Ls",
    // "Lrs", "Rs", "Rrs", "Ltm", "Rtm".
    static const char* optimizerChannelName(int optimizerChannel);

  private:
    std::vector<std::string> mPositions;
    std::vector<int> mOptimizer;
};

}  // namespace nmsfx
