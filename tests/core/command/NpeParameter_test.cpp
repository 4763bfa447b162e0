/*
 * Pins the mapping between a parameter's enumerator, its upper-case text code and its packed
 * 32-bit id. The enumerator selects the code, the code's lower-case letters make up the id, and a
 * known id leads back to the code as text. The RPC enumeration is held against the same ids, so
 * renumbering or reordering on one side alone fails here.
 */
#include "core/command/NpeParameter.h"

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <vendor/nuvora/hardware/nms/1.0/types.h>

namespace nuvora {
namespace {

// Values travel in buffers and index the code table, so the order is part of the contract.
static_assert(VOL == 0 && DOM == 30 && CEON == 57 && IEID == 59, "enumeration order");

TEST(NpeParameterTest, Codes_FollowTheEnumerationOrder) {
    const std::string expected =
            "VOL PSTG PREG PLB NGON DEON DEA DED VMB DVME DVMC DVLE DVLA DVLI DVLO IEON IEA AROD "
            "ARTP GEON AOON VCNB VCBF VER IEBS ARON ARDE ARRA ARBS ARTI DOM DSB GEBS BEON BEB BECF "
            "BEW VBON VBM VBSF VBOG VBSG VBHG VBMF AOBS MSCE MIEE MDLE MDEE MAVE VCBS VNBS DMC "
            "DHFM DFSA DSA DHSA CEON CEQT IEID";
    std::string actual;
    for (int32_t i = 0; i < kNpeParameterCount; ++i) {
        actual += (i ? " " : "") + std::string(getNpeParameterCode(static_cast<NpeParameter>(i)));
    }
    EXPECT_EQ(actual, expected);
    // The count itself and -1 are the nearest values outside the table at either end. Both give an
    // empty code rather than a null pointer, and the id past the end is 0.
    EXPECT_STREQ(getNpeParameterCode(static_cast<NpeParameter>(kNpeParameterCount)), "");
    EXPECT_STREQ(getNpeParameterCode(static_cast<NpeParameter>(-1)), "");
    EXPECT_EQ(getNpeParameterId(static_cast<NpeParameter>(kNpeParameterCount)), 0);
}

// The first letter takes the lowest byte: v, o and l are 0x76, 0x6F and 0x6C, which gives
// 0x006C6F76. An id has room for four letters, so ABCDE gives 0, as do empty and null text.
TEST(NpeParameterTest, PackNpeParameterId_PacksLowerCaseLittleEndian) {
    const struct {
        const char* text;
        NpeParameterId id;
    } cases[] = {
            {"VOL", 0x006C6F76},  {"vol", 0x006C6F76}, {"IEID", 0x64696569},
            {"ieId", 0x64696569}, {"DOM", 0x006D6F64}, {"dOm", 0x006D6F64},
            {"A", 0x61},          {"ABCDE", 0},        {"", 0},
            {nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(packNpeParameterId(c.text), c.id);
    }
    static_assert(packNpeParameterId("DEON") == 0x6e6f6564, "usable in constant expressions");
}

TEST(NpeParameterTest, GetNpeParameterId_SpellsTheLowerCaseCodeAndIsUnique) {
    std::set<NpeParameterId> seen;
    for (int32_t i = 0; i < kNpeParameterCount; ++i) {
        const NpeParameter code = static_cast<NpeParameter>(i);
        const NpeParameterId id = getNpeParameterId(code);
        std::string lower = getNpeParameterCode(code);
        SCOPED_TRACE(lower);
        for (char& ch : lower) {
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        char bytes[5] = {};
        // The copied bytes spell the code only where the lowest byte comes first in memory, so
        // this check needs a little-endian host. The fifth byte stays zero and terminates a
        // four-letter code such as ieid.
        std::memcpy(bytes, &id, sizeof(id));
        EXPECT_EQ(std::string(bytes), lower);
        // insert() reports false for an id already in the set, which catches two parameters
        // sharing one id.
        EXPECT_TRUE(seen.insert(id).second);
    }
}

// The RPC package carries the identifiers as its own enumeration; each enumerator must be the
// identifier the command channel packs for the parameter of the same name, in enumeration order.
TEST(NpeParameterTest, GetNpeParameterIdText_IsTheCodeOrTheHexOfAnUnknownId) {
    EXPECT_EQ("GEBS", getNpeParameterIdText(getNpeParameterId(GEBS)));
    EXPECT_EQ("VOL", getNpeParameterIdText(getNpeParameterId(VOL)));
    // An id that belongs to no parameter, 0 included, is printed in hex padded to eight digits.
    EXPECT_EQ("0x0000abcd", getNpeParameterIdText(0xabcd));
    EXPECT_EQ("0x00000000", getNpeParameterIdText(0));
}

TEST(NpeParameterTest, RpcNpeParameterId_EveryEnumeratorIsThePackedCodeOfItsParameter) {
    using RpcId = ::vendor::nuvora::hardware::nms::V1_0::NpeParameterId;
    // ROW(VOL) expands to {VOL, RpcId::VOL, "VOL"}, so a name missing from either enumeration
    // stops the build.
    const struct {
        NpeParameter code;
        RpcId id;
        const char* name;
    } rows[] = {
#define ROW(name) {name, RpcId::name, #name}
            ROW(VOL),  ROW(PSTG), ROW(PREG), ROW(PLB),  ROW(NGON), ROW(DEON), ROW(DEA),  ROW(DED),
            ROW(VMB),  ROW(DVME), ROW(DVMC), ROW(DVLE), ROW(DVLA), ROW(DVLI), ROW(DVLO), ROW(IEON),
            ROW(IEA),  ROW(AROD), ROW(ARTP), ROW(GEON), ROW(AOON), ROW(VCNB), ROW(VCBF), ROW(VER),
            ROW(IEBS), ROW(ARON), ROW(ARDE), ROW(ARRA), ROW(ARBS), ROW(ARTI), ROW(DOM),  ROW(DSB),
            ROW(GEBS), ROW(BEON), ROW(BEB),  ROW(BECF), ROW(BEW),  ROW(VBON), ROW(VBM),  ROW(VBSF),
            ROW(VBOG), ROW(VBSG), ROW(VBHG), ROW(VBMF), ROW(AOBS), ROW(MSCE), ROW(MIEE), ROW(MDLE),
            ROW(MDEE), ROW(MAVE), ROW(VCBS), ROW(VNBS), ROW(DMC),  ROW(DHFM), ROW(DFSA), ROW(DSA),
            ROW(DHSA), ROW(CEON), ROW(CEQT), ROW(IEID),
#undef ROW
    };
    // This has to end the test on a mismatch, since with too few rows the loop below would index
    // past the array.
    ASSERT_EQ(static_cast<int32_t>(sizeof(rows) / sizeof(rows[0])), kNpeParameterCount);
    for (int32_t i = 0; i < kNpeParameterCount; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(rows[i].code, i);
        EXPECT_STREQ(getNpeParameterCode(rows[i].code), rows[i].name);
        EXPECT_EQ(static_cast<int32_t>(rows[i].id), getNpeParameterId(rows[i].code));
    }
}

}  // namespace
}  // namespace nuvora
