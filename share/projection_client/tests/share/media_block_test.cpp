// The share media block: the 640-byte capability body of 20004 read byte by byte against the
// defaults and the local capability written down here, the local capability itself, the
// frame-adjust table copy and the encryption flag.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "projection_client_capture.h"
#include "projection_client_desktop_adapter.h"
#include "media_test_bytes.h"
#include "projection_client_internal.h"
#include "projection_client_transportadapt.h"
#include "share_media_seams.h"

namespace {

using mediatest::Le16;
using mediatest::Le32;

// Each test gets a fresh configuration and media block, released in reverse order. The tests may
// therefore change the global settings without restoring them.
class MediaBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ProjectionClientCfgInit(), 0u);
        ASSERT_EQ(ProjectionClientInitMedia(), 0u);
    }
    void TearDown() override
    {
        ProjectionClientFreeMedia();
        ProjectionClientFreeCfg();
    }
};

TEST_F(MediaBlockTest, CapabilityBodyDefaultsByOffset)
{
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    // Set before the defaults are rebuilt, because the custom format in the body is taken from
    // here: 2560, 1440 and 30 come back at offsets 16, 18 and 12.
    cfg->localVideoCaps = ProjectionLocalVideoCaps{2560u, 1440u, 30u, 1u};
    ProjectionClientResetMediaDefaults();
    CtrlMediaCapRecord rec;
    // A non-zero fill makes unwritten bytes visible: a byte the call skipped would still read 0xEE
    // and fail the zero checks below.
    std::memset(&rec, 0xEE, sizeof(rec));
    ASSERT_EQ(ProjectionClientGetMediaCapRecord(&rec), 0u);
    // Reading raw bytes pins the layout itself, which a check through the struct's fields would
    // miss if a field moved.
    const auto *b = reinterpret_cast<const uint8_t *>(&rec);
    EXPECT_EQ(Le32(b + 0), 30000u);
    EXPECT_EQ(Le32(b + 4), 15u);
    EXPECT_EQ(b[8] & 0x20, 0x20) << "bH263Cif4";
    EXPECT_EQ(b[11], 1u) << "one custom format";
    EXPECT_EQ(Le32(b + 12), 30u);
    EXPECT_EQ(Le16(b + 16), 2560u);
    EXPECT_EQ(Le16(b + 18), 1440u);
    EXPECT_EQ(b[397], 2u);
    // Codec entries are 20 bytes long and start at 400, so entry 0 is here and entry 3 is at 400 +
    // 3 * 20 = 460. Within an entry, presence is at +0, the profile at +1, the level at +4 and the
    // frame rate at +8.
    EXPECT_EQ(b[400], 1u);
    EXPECT_EQ(b[401], 8u);
    EXPECT_EQ(b[402], 127u);
    EXPECT_EQ(Le16(b + 404), 85u);
    EXPECT_EQ(Le32(b + 408), 15u);
    EXPECT_EQ(b[460], 1u);
    EXPECT_EQ(b[461], 64u);
    EXPECT_EQ(b[462], 127u);
    EXPECT_EQ(Le16(b + 464), 85u);
    EXPECT_EQ(Le32(b + 468), 15u);
    EXPECT_EQ(Le32(b + 480), 0u);
    for (int i = 484; i < 528; ++i) {
        // ASSERT stops at the first wrong byte and prints its offset, instead of reporting every
        // byte of the range.
        ASSERT_EQ(b[i], 0u) << i;
    }
    EXPECT_EQ(b[528], 1u);
    EXPECT_EQ(b[529], 125u);
    EXPECT_EQ(b[531], 1u);
    EXPECT_EQ(Le16(b + 538), 30u);
    EXPECT_EQ(b[552], 1u);
    EXPECT_EQ(b[553], 126u);
    EXPECT_EQ(Le16(b + 554), 60u);
    for (int i = 556; i < 640; ++i) {
        ASSERT_EQ(b[i], 0u) << i;
    }
}

// The local capability of this computer, and the body once it is folded in: entries 0 and 1
// become H.241 codes with the local custom byte and 60 fps; entry 3 keeps its codes but takes the
// local (absent) presence and frame rate.
TEST_F(MediaBlockTest, LocalCapabilityFoldedIntoTheBody)
{
    // The second row is the one with the first flag set, and it expects no mouse entry; the third
    // row keeps the second flag set and has the mouse back. The last two rows differ only in
    // screen size: 1920x1080 expects 60 fps from the hardware entry, 3840x2160 expects 30.
    struct Case {
        UserCapsInputs in;
        bool mouse;
        uint32_t hwFps;  // 0: no hardware entry
    } cases[] = {
        {{false, false, false, 1920u, 1080u}, true, 0u},
        {{true, true, false, 1920u, 1080u}, false, 0u},
        {{false, true, true, 1920u, 1080u}, true, 60u},
        {{false, true, true, 3840u, 2160u}, true, 30u},
    };
    for (const Case &c : cases) {
        LocalVideoCapRecord local;
        // Also proves that absent parts are cleared: without a mouse, offsets 160 to 163 must read
        // 0 and not the fill.
        std::memset(&local, 0xEE, sizeof(local));
        ProjectionClientFillUserVideoCaps(c.in, &local);
        const auto *l = reinterpret_cast<const uint8_t *>(&local);
        EXPECT_EQ(Le32(l), 10240u);
        EXPECT_EQ(l[4], 2u);
        EXPECT_EQ(Le32(l + 88), 1u) << "reverse control";
        EXPECT_EQ(Le32(l + 92 + 16), c.in.screenWidth);
        EXPECT_EQ(Le32(l + 92 + 20), c.in.screenHeight);
        EXPECT_EQ(Le32(l + 92 + 24), 30u);
        EXPECT_EQ(l[136 + 3], 1u) << "H.265 profile id";
        EXPECT_EQ(Le16(l + 136 + 8), 126u) << "H.265 level";
        EXPECT_EQ(l[160], c.mouse ? 1u : 0u);
        EXPECT_EQ(l[161], c.mouse ? 127u : 0u);
        EXPECT_EQ(Le16(l + 162), c.mouse ? 60u : 0u);
        EXPECT_EQ(l[165], c.hwFps != 0u ? 1u : 0u) << "hardware entries";

        CtrlMediaCapRecord rec{};
        // The defaults have to be in place before the fold, which replaces only part of the
        // record. Entry 3 shows it: its profile 64 and level 85 come from here.
        ProjectionClientMediaCapDefaults(&rec);
        ProjectionClientFoldLocalCaps(local, &rec);
        const auto *b = reinterpret_cast<const uint8_t *>(&rec);
        EXPECT_EQ(b[397], 2u);
        const uint8_t profiles[2] = {8u, 64u};
        // The entries at 400 and 420. The fold changes their third byte from the default 127 to
        // 106 and their frame rate from 15 to 60.
        for (int e = 0; e < 2; ++e) {
            const uint8_t *entry = b + 400 + 20 * e;
            EXPECT_EQ(entry[0], 1u);
            EXPECT_EQ(entry[1], profiles[e]);
            EXPECT_EQ(entry[2], 106u);
            EXPECT_EQ(Le16(entry + 4), 85u);
            EXPECT_EQ(Le32(entry + 8), 60u);
        }
        // Presence falls from the default 1 to 0 because the local record has no such entry.
        EXPECT_EQ(b[460], 0u);
        EXPECT_EQ(b[461], 64u) << "no local profile: the record keeps its code";
        EXPECT_EQ(Le16(b + 464), 85u);
        // From here on the checked fields lie 392 bytes after their place in the local record:
        // reverse control 88 becomes 480, screen width 108 becomes 500, the H.265 level 144
        // becomes 536, the mouse entry 160 becomes 552 and the hardware count 165 becomes 557.
        EXPECT_EQ(Le32(b + 480), 1u);
        EXPECT_EQ(Le32(b + 500), c.in.screenWidth);
        EXPECT_EQ(Le32(b + 504), c.in.screenHeight);
        EXPECT_EQ(Le16(b + 536), 126u);
        EXPECT_EQ(b[552], c.mouse ? 1u : 0u);
        EXPECT_EQ(b[553], c.mouse ? 127u : 0u);
        EXPECT_EQ(b[557], c.hwFps != 0u ? 1u : 0u);
        // Entry contents are checked only when the count above is 1; the bytes at 560 are not
        // examined otherwise.
        if (c.hwFps != 0u) {
            const uint8_t *hw = b + 560;
            EXPECT_EQ(hw[0], 1u);
            EXPECT_EQ(hw[1], 8u);
            EXPECT_EQ(hw[2], 108u);
            EXPECT_EQ(Le16(hw + 4), 113u) << "hardware level 51";
            EXPECT_EQ(Le32(hw + 8), c.hwFps);
        }
    }
}

TEST_F(MediaBlockTest, FrameAdjustTableCopy)
{
    // 160 rows of 16 bytes are 2560 bytes, more than the largest size tried, so even the refused
    // 2416 lies within the source.
    std::vector<FrameAdjustRow> rows(160, FrameAdjustRow{2u, 1u, 1000u, 30u});
    FrameAdjustTable table{nullptr, 0u};
    struct Case {
        uint32_t bytes;
        uint32_t result;
        uint32_t rowCount;
    } cases[] = {{16u, 0u, 1u}, {47u, 0u, 2u}, {2400u, 0u, 150u}, {1568u, 0u, 98u},
                 {15u, 1u, 0u}, {2416u, 1u, 0u}, {0u, 1u, 0u}};
    for (const Case &c : cases) {
        // Loads 10 rows before each case. A refused size must then leave the table empty, which a
        // table that was empty from the start could not show.
        ASSERT_EQ(ProjectionConfigSetFrameAdjustParamTable(&table, rows.data(), 160u), 0u);
        EXPECT_EQ(ProjectionConfigSetFrameAdjustParamTable(&table, rows.data(), c.bytes), c.result) << c.bytes;
        EXPECT_EQ(table.rowCount, c.rowCount) << c.bytes;
        EXPECT_EQ(table.rows == nullptr, c.rowCount == 0u) << c.bytes;
    }
    EXPECT_EQ(ProjectionConfigSetFrameAdjustParamTable(&table, rows.data(), 32u), 0u);
    // Unlike a refused size, a null source fails without emptying the table, so the two rows just
    // loaded remain.
    EXPECT_EQ(ProjectionConfigSetFrameAdjustParamTable(&table, nullptr, 32u), 1u);
    EXPECT_EQ(table.rowCount, 2u) << "a null source changes nothing";
    uint32_t bytes = 0;
    const FrameAdjustRow *chosen = ProjectionClientFrameAdjustTableFor(true, false, &bytes);
    // The chosen table's byte count goes straight into the copy; its 103 rows take 1648 bytes and
    // stay under the limit.
    ASSERT_EQ(ProjectionConfigSetFrameAdjustParamTable(&table, chosen, bytes), 0u);
    EXPECT_EQ(table.rowCount, 103u);
    // The rows belong to the table and the fixture does not know this local one, so the test
    // releases them itself.
    ProjectionClientFreeFrameAdjustTable(&table);
}

TEST_F(MediaBlockTest, EncryptModes)
{
    struct Case {
        uint32_t mode;
        uint32_t flag;
    } cases[] = {{1u, 1u}, {0u, 0u}, {1u, 1u}, {2u, 0u}, {7u, 0u}};
    for (const Case &c : cases) {
        ProjectionClientSetEncryptMode(c.mode);
        EXPECT_EQ(ProjectionClientGetEncryptFlag(), c.flag) << c.mode;
    }
    // The flag is 0 after mode 7, so the 1 read back can only come from this direct call.
    ProjectionClientSetEncryptFlag(1u);
    EXPECT_EQ(ProjectionClientGetEncryptFlag(), 1u);
}

// The audio send settings of a new configuration (Opus, one channel, 48 kHz, enabled) make the
// audio codec document the share's microphone and the BYOM microphone are configured with: a
// channel count and a sample rate the codec plug-in accepts, Opus's payload type.
TEST_F(MediaBlockTest, AudioSendDefaultsMakeAnOpusDocument)
{
    // Nothing in the test writes to the configuration, so the values read are those its
    // initialisation gave.
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(cfg->audioSend.codec, MEDIA_AUDIO_CODEC_OPUS);
    EXPECT_EQ(cfg->audioSend.channels, 1u);
    EXPECT_EQ(cfg->audioSend.sampleRate, 48000u);
    EXPECT_EQ(cfg->audioSend.enable, 1u);
    const AudioDocInputs in{cfg->audioSend.codec, cfg->audioSend.channels, cfg->audioSend.sampleRate, 0u};
    uint32_t payload = 0;
    const Json::Value doc = ProjectionClientAudioCodecDoc(in, &payload);
    EXPECT_EQ(doc["codecInfo"]["codecType"].asUInt(), 4u);
    EXPECT_EQ(doc["codecInfo"]["channels"].asUInt(), 1u);
    // The document carries a code for the sample rate and not the rate itself: 48000 Hz appears as
    // 5.
    EXPECT_EQ(doc["codecInfo"]["sample"].asUInt(), 5u);
    // The payload type comes back through the out parameter, separately from the document.
    EXPECT_EQ(payload, 116u);
}

// Uses no fixture on purpose: it covers the calls made while no media block exists.
TEST(MediaBlock, WithoutTheBlock)
{
    // Checks the precondition first, so a block left over by another test fails here and not in
    // the results below.
    ASSERT_EQ(ProjectionClientGetAirBasicBlock(), nullptr);
    CtrlMediaCapRecord rec{};
    EXPECT_EQ(ProjectionClientGetMediaCapRecord(&rec), 1u);
    EXPECT_EQ(ProjectionClientGetMediaCapRecord(nullptr), 1u);
    LocalVideoCapRecord local{};
    EXPECT_EQ(GetLocalVideoCaps(&local), 1u);
    ProjectionClientSetEncryptFlag(1u);
    // Without a block the flag has no place to be kept, so setting 1 still reads back as 0.
    EXPECT_EQ(ProjectionClientGetEncryptFlag(), 0u);
    EXPECT_EQ(ProjectionClientSetLocalVideoCaps(), 1u);
}

}  // namespace
