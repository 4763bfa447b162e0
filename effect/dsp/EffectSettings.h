#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "effect/dsp/EffectConstants.h"
#include "effect/dsp/ParameterSet.h"

namespace nmsfx {

// One band of a band stage: its centre and the gain the stage is to have there.
struct Band {
    double hz;
    double db;
    bool operator==(const Band& o) const { return hz == o.hz && db == o.db; }
};

// What the stages the effect applies are to do, read from the parameters of one device (after
// the merge with the default device): the graphic equalizer, the IEQ, the bass enhancer and the
// audio optimizer. Values are converted to Hz and dB here, once; everything that designs or
// draws the effect starts from this.
//
// A stage is OFF when its enable is 0 or absent, ON when it is 1, and INVALID when it is on but
// its values cannot be used (missing or malformed): it then passes the audio through, and its
// notes say why. Notes also record values that were limited or bands that were left out.
struct EffectSettings {
    enum class State { OFF, ON, INVALID };

    struct Stage {
        State state = State::OFF;
        std::vector<std::string> notes;
    };
    // GEON, GEBS (VCBF is checked against GEBS's frequencies).
    struct GraphicEqualizer : Stage {
        std::vector<Band> bands;
    };
    // IEON, IEA, IEBS. `bands` holds the target curve already scaled by the amount.
    struct Ieq : Stage {
        int32_t amount = 0;
        std::vector<Band> bands;
    };
    // BEON, BEB, BECF, BEW: a low shelf.
    struct BassEnhancer : Stage {
        double boostDb = 0;
        double cutoffHz = 0;
        double slope = 1;
    };
    // AOON, AOBS: band gains per optimizer channel (L, R, C, LFE, Ls, Lrs, Rs, Rrs, Ltm, Rtm).
    struct Optimizer : Stage {
        std::vector<double> hz;
        std::array<std::vector<double>, kOptimizerChannels> db;
        // The bands of one channel.
        std::vector<Band> bands(size_t channel) const;
    };

    GraphicEqualizer geq;
    Ieq ieq;
    BassEnhancer bass;
    Optimizer optimizer;
    // Codes present that no applied stage reads: their stages pass the audio through.
    std::vector<std::string> passThrough;

    static EffectSettings read(const DeviceParameters& params);
};

}  // namespace nmsfx
