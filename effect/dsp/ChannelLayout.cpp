/*
 * Maps the named positions of a stream to the optimizer channels whose gains they get. A fixed
 * table gives each known name its index, and fromPositions() adjusts the rear pair according to
 * the whole list before it stores names and indices side by side. The standard layouts go through
 * the same path, so a layout made by channel count and one made from the same names are equal.
 */
#include "effect/dsp/ChannelLayout.h"

#include "effect/dsp/EffectConstants.h"

namespace nmsfx {

namespace {

// Indexed by optimizer channel; the numbers in kPositions and those set in fromPositions() refer
// to this order.
constexpr const char* kOptimizerNames[kOptimizerChannels] = {"L",   "R",  "C",   "LFE", "Ls",
                                                             "Lrs", "Rs", "Rrs", "Ltm", "Rtm"};

// `optimizer` is an index into kOptimizerNames, or kNoOptimizerChannel for a position that is
// known but gets no optimizer gains.
struct Position {
    const char* name;
    int optimizer;
};

// Front and centre positions map on their own channels; side positions are the surround pair
// and rear positions the rear surround pair of a 7.1 layout, but the surround pair of a layout
// with rear and no side positions (5.1 as files and the audio server usually give it); the top
// side pair are the top middle channels.
constexpr Position kPositions[] = {
        {"MONO", 2},
        {"FL", 0},
        {"FR", 1},
        {"FC", 2},
        {"LFE", 3},
        {"SL", 4},
        {"SR", 6},
        {"RL", 5},
        {"RR", 7},
        {"TSL", 8},
        {"TSR", 9},
        {"RC", ChannelLayout::kNoOptimizerChannel},
        {"FLC", ChannelLayout::kNoOptimizerChannel},
        {"FRC", ChannelLayout::kNoOptimizerChannel},
        {"TFL", ChannelLayout::kNoOptimizerChannel},
        {"TFR", ChannelLayout::kNoOptimizerChannel},
        {"TC", ChannelLayout::kNoOptimizerChannel},
        {"TFC", ChannelLayout::kNoOptimizerChannel},
        {"TRL", ChannelLayout::kNoOptimizerChannel},
        {"TRR", ChannelLayout::kNoOptimizerChannel},
        {"TRC", ChannelLayout::kNoOptimizerChannel},
        {"LFE2", ChannelLayout::kNoOptimizerChannel},
};

// Matches the exact, case-sensitive name. Null means the name is unknown, which differs from a
// known position without an optimizer channel.
const Position* findPosition(const std::string& name) {
    for (const Position& p : kPositions) {
        if (name == p.name) {
            return &p;
        }
    }
    return nullptr;
}

}  // namespace

ChannelLayout ChannelLayout::standard(size_t channels) {
    static const std::vector<std::vector<std::string>> kStandard = {
            {"MONO"},
            {"FL", "FR"},
            {"FL", "FR", "FC"},
            {"FL", "FR", "RL", "RR"},
            {"FL", "FR", "FC", "RL", "RR"},
            {"FL", "FR", "FC", "LFE", "RL", "RR"},
            {"FL", "FR", "FC", "LFE", "RC", "SL", "SR"},
            {"FL", "FR", "FC", "LFE", "RL", "RR", "SL", "SR"},
    };
    ChannelLayout layout;
    std::string ignored;
    // The row for n channels is at n - 1, so 0 must be kept out before the subtraction. Each name
    // in the rows is in kPositions, so the call succeeds and the error text is not needed.
    if (channels >= 1 && channels <= kStandard.size()) {
        fromPositions(kStandard[channels - 1], layout, ignored);
    }
    return layout;
}

bool ChannelLayout::fromPositions(const std::vector<std::string>& positions, ChannelLayout& layout,
                                  std::string& error) {
    if (positions.empty() || positions.size() > kMaxChannels) {
        error = "a stream has 1 ... " + std::to_string(kMaxChannels) + " channels, not " +
                std::to_string(positions.size());
        return false;
    }
    // The whole list is searched first because a rear position may come before the side ones, as
    // in the standard layout of 8 channels. One side position is enough to keep the rear pair on
    // its own channels.
    bool hasSide = false;
    for (const std::string& p : positions) {
        hasSide = hasSide || p == "SL" || p == "SR";
    }
    // Built apart from `layout`, so the caller's object stays as it was when a later name is
    // unknown.
    ChannelLayout out;
    for (const std::string& p : positions) {
        const Position* known = findPosition(p);
        if (known == nullptr) {
            error = "unknown channel position '" + p + "'";
            return false;
        }
        // FL FR FC LFE RL RR gives 0 1 2 3 4 6; with SL SR appended, RL and RR keep 5 and 7 while
        // SL and SR take 4 and 6.
        int optimizer = known->optimizer;
        if (!hasSide && p == "RL") {
            optimizer = 4;  // Ls
        } else if (!hasSide && p == "RR") {
            optimizer = 6;  // Rs
        }
        out.mPositions.push_back(p);
        out.mOptimizer.push_back(optimizer);
    }
    layout = std::move(out);
    return true;
}

const char* ChannelLayout::optimizerChannelName(int optimizerChannel) {
    // kNoOptimizerChannel is -1 and so ends here as "none".
    if (optimizerChannel < 0 || optimizerChannel >= static_cast<int>(kOptimizerChannels)) {
        return "none";
    }
    return kOptimizerNames[optimizerChannel];
}

}  // namespace nmsfx
