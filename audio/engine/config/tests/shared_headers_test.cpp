// The engine's shared enumerations against the name parsers of the audio HAL's common code, which
// read the same names from the configuration files: every value has its name both ways.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "aud_equip_ids.h"
#include "aud_hal_names.h"

namespace {

struct EquipRow {
    const char *name;
    uint32_t value;
};

#define AUD_EQUIP_ROW(name, value) {#name, static_cast<uint32_t>(name)},
const std::vector<EquipRow> kInputRows = {AUD_INPUT_EQUIP_LIST(AUD_EQUIP_ROW)};
const std::vector<EquipRow> kOutputRows = {AUD_OUTPUT_EQUIP_LIST(AUD_EQUIP_ROW)};
#undef AUD_EQUIP_ROW

TEST(SharedEnums, EquipmentIdsAreTheConfigurationNames)
{
    ASSERT_EQ(kInputRows.size(), 180u) << "0..180 without 49";
    ASSERT_EQ(kOutputRows.size(), 91u);
    for (const EquipRow &r : kInputRows) {
        EXPECT_EQ(AudsGetInputEquipEnum(r.name), r.value) << r.name;
        const char *back = AudsGetInputEquipEnumName(static_cast<int32_t>(r.value));
        ASSERT_NE(back, nullptr) << r.value;
        EXPECT_EQ(std::string(back), r.name);
    }
    for (const EquipRow &r : kOutputRows) {
        EXPECT_EQ(AudsGetOutputEquipEnum(r.name), r.value) << r.name;
        const char *back = AudsGetOutputEquipEnumName(static_cast<int32_t>(r.value));
        ASSERT_NE(back, nullptr) << r.value;
        EXPECT_EQ(std::string(back), r.name);
    }
    EXPECT_EQ(AUD_INPUT_E_DEC01_L, 100);
    EXPECT_EQ(AUD_INPUT_E_HDMI1_L, 50) << "49 has no name";
    EXPECT_EQ(AUD_OUTPUT_E_STREAM1, 45);
}

}  // namespace
