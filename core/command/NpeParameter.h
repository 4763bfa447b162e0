#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "paramstore/NpeParameterId.h"

namespace nuvora {

// Effect parameters, each named by its code. The values index kNpeParameterCodes and must not
// be renumbered.
enum NpeParameter : int32_t {
    VOL = 0,
    PSTG,
    PREG,
    PLB,
    NGON,
    DEON,
    DEA,
    DED,
    VMB,
    DVME,
    DVMC,
    DVLE,
    DVLA,
    DVLI,
    DVLO,
    IEON,
    IEA,
    AROD,
    ARTP,
    GEON,
    AOON,
    VCNB,
    VCBF,
    VER,
    IEBS,
    ARON,
    ARDE,
    ARRA,
    ARBS,
    ARTI,
    DOM,
    DSB,
    GEBS,
    BEON,
    BEB,
    BECF,
    BEW,
    VBON,
    VBM,
    VBSF,
    VBOG,
    VBSG,
    VBHG,
    VBMF,
    AOBS,
    MSCE,
    MIEE,
    MDLE,
    MDEE,
    MAVE,
    VCBS,
    VNBS,
    DMC,
    DHFM,
    DFSA,
    DSA,
    DHSA,
    CEON,
    CEQT,
    IEID,
};

constexpr int32_t kNpeParameterCount = 60;

// Code text of every NpeParameter, indexed by its value.
inline constexpr const char* kNpeParameterCodes[kNpeParameterCount] = {
        "VOL",  "PSTG", "PREG", "PLB",  "NGON", "DEON", "DEA",  "DED",  "VMB",  "DVME",
        "DVMC", "DVLE", "DVLA", "DVLI", "DVLO", "IEON", "IEA",  "AROD", "ARTP", "GEON",
        "AOON", "VCNB", "VCBF", "VER",  "IEBS", "ARON", "ARDE", "ARRA", "ARBS", "ARTI",
        "DOM",  "DSB",  "GEBS", "BEON", "BEB",  "BECF", "BEW",  "VBON", "VBM",  "VBSF",
        "VBOG", "VBSG", "VBHG", "VBMF", "AOBS", "MSCE", "MIEE", "MDLE", "MDEE", "MAVE",
        "VCBS", "VNBS", "DMC",  "DHFM", "DFSA", "DSA",  "DHSA", "CEON", "CEQT", "IEID",
};

// The code text of code; "" for a value outside the enumeration.
constexpr const char* getNpeParameterCode(NpeParameter code) {
    return code >= 0 && code < kNpeParameterCount ? kNpeParameterCodes[code] : "";
}

// The identifier of code (its code text packed by packNpeParameterId); 0 for a value outside
// the enumeration.
constexpr NpeParameterId getNpeParameterId(NpeParameter code) {
    return packNpeParameterId(getNpeParameterCode(code));
}

// The code text of an effect parameter identifier ("GEBS"); an identifier of no known code as its
// hex value ("0x0000abcd").
inline std::string getNpeParameterIdText(int32_t id) {
    for (int32_t i = 0; i < kNpeParameterCount; ++i) {
        if (getNpeParameterId(static_cast<NpeParameter>(i)) == id) {
            return kNpeParameterCodes[i];
        }
    }
    char hex[16];
    snprintf(hex, sizeof(hex), "0x%08x", static_cast<uint32_t>(id));
    return hex;
}

}  // namespace nuvora
