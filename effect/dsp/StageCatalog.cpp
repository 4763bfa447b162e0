/*
 * Ties each parameter code to the stage that lists it, through one constant table searched from
 * top to bottom. The table is built by the first call to entries() and lives until the program
 * exits, so callers may keep references and pointers into it.
 */
#include "effect/dsp/StageCatalog.h"

namespace nmsfx {

const std::vector<StageCatalog::Entry>& StageCatalog::entries() {
    static const std::vector<Entry> kEntries = {
            {"geq", "graphic equalizer", true, {"GEON", "GEBS", "VCBF"}},
            {"ieq", "IEQ", true, {"IEON", "IEA", "IEBS"}},
            {"bass_enhancer", "bass enhancer", true, {"BEON", "BEB", "BECF", "BEW"}},
            {"audio_optimizer", "audio optimizer", true, {"AOON", "AOBS"}},
            {"volume_leveler", "volume leveler", false, {"DVLE", "DVLA", "DVLI", "DVLO"}},
            {"volume_modeler", "volume modeler", false, {"DVME", "DVMC"}},
            {"dialog_enhancer", "dialog enhancer", false, {"DEON", "DEA", "DED"}},
            {"surround_decoder", "surround decoder", false, {"NGON"}},
            {"virtualizer", "virtualizer", false, {"DOM", "DSB", "DFSA", "DSA", "DHSA", "DHFM"}},
            {"virtual_bass",
             "virtual bass",
             false,
             {"VBON", "VBM", "VBSF", "VBOG", "VBSG", "VBHG", "VBMF"}},
            {"audio_regulator",
             "audio regulator",
             false,
             {"ARON", "ARDE", "ARRA", "ARBS", "AROD", "ARTP", "ARTI"}},
            {"complex_equalizer", "complex equalizer", false, {"CEON", "CEQT"}},
            {"steering", "media steering", false, {"MSCE", "MIEE", "MDLE", "MDEE", "MAVE"}},
            {"gains", "volume and boosts", false, {"VOL", "PSTG", "PREG", "PLB", "VMB"}},
            {"other", "other", false, {"VCNB", "VER", "VCBS", "VNBS", "DMC", "IEID"}},
    };
    return kEntries;
}

// Compares codes exactly, so "GEBS" gives the geq entry while "gebs" gives null. The first match
// wins: a code repeated under a later entry would still resolve to the earlier one.
const StageCatalog::Entry* StageCatalog::stageOf(const std::string& code) {
    for (const Entry& e : entries()) {
        for (const std::string& c : e.codes) {
            if (c == code) {
                // Points into the static table, so the caller does not own it.
                return &e;
            }
        }
    }
    return nullptr;
}

}  // namespace nmsfx
