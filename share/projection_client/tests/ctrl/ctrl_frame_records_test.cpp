// The fixed-layout bodies of 20004, 20014 and 20007, checked at the byte offsets the device
// reads them from.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <utility>

#include "ctrl_frame_records.h"

namespace {

uint32_t Le32At(const uint8_t *b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t Le16At(const uint8_t *b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

TEST(CtrlRecords, ByomParameterRecordPutsEachValueAtItsOffsetAndZeroesTheRest)
{
    const struct {
        uint32_t audioFormat;
        uint32_t payloadType;
    } cases[] = {{4, 116}, {0, 20}, {3, 20}, {5, 20}, {0xffffffffu, 20}};
    for (const auto &c : cases) {
        CtrlByomParamValues v{0x11111111, 0x22, 0x3333, 1920, 1080, 0x44444444, 0x55555555, c.audioFormat, 48000, 2};
        CtrlByomParamRecord record;
        std::memset(&record, 0xcd, sizeof record);
        CtrlFrameFillByomParamRecord(v, &record);
        const uint8_t *b = reinterpret_cast<const uint8_t *>(&record);
        EXPECT_EQ(Le32At(b, 0), 0x11111111u);
        EXPECT_EQ(b[17], 0x22);
        EXPECT_EQ(Le16At(b, 18), 0x3333);
        EXPECT_EQ(Le32At(b, 20), 1920u);
        EXPECT_EQ(Le32At(b, 24), 1080u);
        EXPECT_EQ(Le32At(b, 52), 0x44444444u);
        EXPECT_EQ(Le32At(b, 944), 0x55555555u);
        EXPECT_EQ(Le32At(b, 1372), c.audioFormat);
        EXPECT_EQ(Le32At(b, 1376), 64u);
        EXPECT_EQ(Le32At(b, 1380), 48000u);
        EXPECT_EQ(Le32At(b, 1384), c.payloadType) << "audio format " << c.audioFormat;
        EXPECT_EQ(Le32At(b, 1388), 2u);
        bool named[sizeof record] = {};
        const std::pair<size_t, size_t> fields[] = {{0, 4},    {17, 1},   {18, 2},   {20, 4},   {24, 4},   {52, 4},
                                                    {944, 4},  {1372, 4}, {1376, 4}, {1380, 4}, {1384, 4}, {1388, 4}};
        for (const auto &f : fields) {
            std::fill_n(named + f.first, f.second, true);
        }
        for (size_t at = 0; at < sizeof record; ++at) {
            if (!named[at]) {
                ASSERT_EQ(b[at], 0) << "byte " << at;
            }
        }
    }
}

TEST(CtrlRecords, AuxParameterIsTenBigEndianValuesInOrder)
{
    const CtrlAuxParameter v{1, 30, 1920, 1080, 0, 15, 3840, 2160, 0x01020304, 0xa0b0c0d0};
    uint8_t out[kCtrlAuxParameterSize];
    CtrlFrameEncodeAuxParameter(v, out);
    const uint8_t expected[kCtrlAuxParameterSize] = {
        0, 0, 0, 1,  0, 0, 0, 30,  0, 0, 0x07, 0x80,  0, 0, 0x04, 0x38,  0, 0, 0, 0,
        0, 0, 0, 15, 0, 0, 0x0f, 0x00, 0, 0, 0x08, 0x70, 1, 2, 3, 4, 0xa0, 0xb0, 0xc0, 0xd0,
    };
    EXPECT_EQ(0, std::memcmp(out, expected, sizeof out));
}

TEST(CtrlRecords, CapabilityRecordFieldsLieWhereTheDeviceReadsThem)
{
    CtrlMediaCapRecord r;
    std::memset(&r, 0, sizeof r);
    r.udwBandwidth = 0x0a0b0c0d;
    r.picFormatBits = CTRL_CAP_H263_CIF | CTRL_CAP_H261_QCIF;
    r.nCustomPicFormat = 2;
    r.aCustomPicFormat[1].uwMinCustomPicHeight = 0x1234;
    r.stH264Cap[3].uwH264CustomMaxFS = 0x5678;
    r.udwReverseCtrl = 1;
    std::memcpy(r.stDataCap.version, "V1.0", 5);
    r.stDataCap.frameRate = 60;
    r.stH265Cap.h265MaxTileCols = 9;
    r.stH265Cap.h265MaxLumaSR = 0x11223344;
    r.stMouseCap.ucFrameRate = 0x3c00;
    r.stH264HwCap.ucH264HwNum = 4;
    r.stH264HwCap.stH264CapHw[3].uwH264CustomMaxFS = 0x9abc;
    const uint8_t *b = reinterpret_cast<const uint8_t *>(&r);
    EXPECT_EQ(Le32At(b, 0), 0x0a0b0c0du);
    EXPECT_EQ(b[8], 0x11);
    EXPECT_EQ(b[11], 2);
    EXPECT_EQ(Le16At(b, 12 + 12 + 10), 0x1234);
    EXPECT_EQ(Le16At(b, 400 + 3 * 20 + 16), 0x5678);
    EXPECT_EQ(Le32At(b, 480), 1u);
    EXPECT_EQ(0, std::memcmp(b + 484, "V1.0", 5));
    EXPECT_EQ(Le32At(b, 508), 60u);
    EXPECT_EQ(b[534], 9);
    EXPECT_EQ(Le32At(b, 548), 0x11223344u);
    EXPECT_EQ(Le16At(b, 554), 0x3c00);
    EXPECT_EQ(b[557], 4);
    EXPECT_EQ(Le16At(b, 560 + 3 * 20 + 16), 0x9abc);
    EXPECT_EQ(sizeof r, 640u);
}

}  // namespace
