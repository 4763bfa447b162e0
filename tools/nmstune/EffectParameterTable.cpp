/*
 * Maps an effect parameter code to a readable name and unit through a constant table that find()
 * searches from the start. The table is fixed at compile time and find() changes nothing, so it
 * can be called from several threads at once, and the pointers it returns stay valid for the whole
 * run. The units are shared constants, so a wording is changed in one place for every entry that
 * uses it.
 */
#include "tools/nmstune/EffectParameterTable.h"

#include <iterator>

namespace nmstune {

namespace {

// The stored integers count sixteenths of a decibel: 24 means 1.5 dB and -48 means -3 dB.
constexpr char kDb[] = "1/16 dB";
constexpr char kOnOff[] = "on/off";
constexpr char kHz[] = "Hz";
// This unit gives the range of a plain number. The escape is an ellipsis, so unlike the other
// units the text is not pure ASCII, and whatever prints it must keep its encoding.
constexpr char kAmount[] = "0 \u2026 16";
constexpr char kDegrees[] = "degrees";
// Two units for one list: the frequencies are in Hz and the gains, targets or thresholds in
// sixteenths of a decibel. Counts in the same list have neither.
constexpr char kBands[] = "Hz, 1/16 dB";
// Stands in the name column, not the unit column; the entries that use it have an empty unit. Such
// a code is still known to the table, so find() returns its entry and not null.
constexpr char kNotFed[] = "not set by the service";

// Every code of the effect parameter table, in its order.
constexpr EffectParameterTable::Entry kEntries[] = {
        {"VOL", kNotFed, ""},
        {"PSTG", kNotFed, ""},
        {"PREG", kNotFed, ""},
        {"PLB", "calibration boost", kDb},
        {"NGON", "surround decoder enable", kOnOff},
        {"DEON", "dialog enhancer enable", kOnOff},
        {"DEA", "dialog enhancer amount", kAmount},
        {"DED", "dialog enhancer ducking", kAmount},
        {"VMB", "volmax boost", kDb},
        {"DVME", "volume modeler enable", kOnOff},
        {"DVMC", "volume modeler calibration", kDb},
        {"DVLE", "volume leveler enable", kOnOff},
        {"DVLA", "volume leveler amount", ""},
        {"DVLI", "volume leveler in target", kDb},
        {"DVLO", "volume leveler out target", kDb},
        {"IEON", "IEQ enable", kOnOff},
        {"IEA", "IEQ amount", kAmount},
        {"AROD", "regulator overdrive", ""},
        {"ARTP", "regulator timbre preservation", ""},
        {"GEON", "graphic equalizer enable", kOnOff},
        {"AOON", "audio optimizer enable", kOnOff},
        {"VCNB", kNotFed, ""},
        {"VCBF", "graphic equalizer band frequencies", kHz},
        {"VER", kNotFed, ""},
        {"IEBS", "IEQ bands: count, frequencies, targets", kBands},
        {"ARON", "regulator enable", kOnOff},
        {"ARDE", "regulator speaker dist enable", kOnOff},
        {"ARRA", "regulator relaxation amount", ""},
        {"ARBS", "regulator bands: count, frequencies, low and high thresholds, isolated flags",
         kBands},
        {"ARTI", kNotFed, ""},
        {"DOM", "output mode: virtualizer enable, endpoint kind, orientation, speaker mix matrix",
         ""},
        {"DSB", "surround boost", kDb},
        {"GEBS", "graphic equalizer bands: count, frequencies, gains", kBands},
        {"BEON", "bass enhancer enable", kOnOff},
        {"BEB", "bass enhancer boost", kDb},
        {"BECF", "bass enhancer cutoff frequency", kHz},
        {"BEW", "bass enhancer width", "1/16 of the shelf slope"},
        {"VBON", "virtual bass enable", kOnOff},
        {"VBM", "virtual bass mode", ""},
        {"VBSF", "virtual bass source frequencies: low, high", kHz},
        {"VBOG", "virtual bass overall gain", kDb},
        {"VBSG", "virtual bass slope gain", ""},
        {"VBHG", "virtual bass subgains", kDb},
        {"VBMF", "virtual bass mix frequencies: low, high", kHz},
        {"AOBS", "audio optimizer bands: count, channels, frequencies, gains per channel", kBands},
        {"MSCE", "MI surround compressor steering enable", kOnOff},
        {"MIEE", "MI IEQ steering enable", kOnOff},
        {"MDLE", "MI DV leveler steering enable", kOnOff},
        {"MDEE", "MI dialog enhancer steering enable", kOnOff},
        {"MAVE", "MI adaptive virtualizer steering enable", kOnOff},
        {"VCBS", kNotFed, ""},
        {"VNBS", kNotFed, ""},
        {"DMC", kNotFed, ""},
        {"DHFM", "height filter mode", ""},
        {"DFSA", "virtualizer front speaker angle", kDegrees},
        {"DSA", "virtualizer surround speaker angle", kDegrees},
        {"DHSA", "virtualizer height speaker angle", kDegrees},
        {"CEON", "complex equalizer enable", kOnOff},
        {"CEQT", "complex equalizer tunings: channels, count, left, right", ""},
        {"IEID", "IEQ preset", "0 off, 1 balanced, 2 warm, 3 detailed"},
};

}  // namespace

// The match is exact and includes case: "GEBS" is found, "gebs" is not.
const EffectParameterTable::Entry* EffectParameterTable::find(const std::string& code) {
    for (const Entry& e : kEntries) {
        // Comparing a std::string with a C string compares the characters, not the addresses.
        if (code == e.code) {
            return &e;
        }
    }
    // A code can be absent from the table, so a caller has to test the result before reading the
    // name or unit.
    return nullptr;
}

}  // namespace nmstune
