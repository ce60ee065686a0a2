// Before the host has registered a transform pair, a block is refused and passed unchanged (the
// frame would otherwise come back as silence). This program never registers one.
#include <gtest/gtest.h>

#include <vector>

#include "soundseal.h"

namespace {

TEST(SoundSealUnregistered, BlockIsRefusedAndLeftAsItWas)
{
    CAWM_ConfigHandle *config = CAWM_CreateConfig();
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(Config_SetLengy(config, 480), 0);
    std::vector<int> bits(24, 0);
    bits[3] = 1;
    int rv = -1;
    CAWM_WaterMarkHandle *wm = CAWM_CreateWaterMark(&rv, bits.data(), 24, config);
    ASSERT_NE(wm, nullptr);
    EXPECT_EQ(rv, 0);
    std::vector<int16_t> audio(480);
    for (size_t i = 0; i < audio.size(); ++i) {
        audio[i] = static_cast<int16_t>((i * 37) % 2001 - 1000);
    }
    const std::vector<int16_t> in = audio;
    for (int block = 0; block < 3; ++block) {
        EXPECT_EQ(CAWM_Embed(wm, audio.data(), config), 100);
        EXPECT_EQ(audio, in);
    }
    CAWM_DeleteWaterMark(wm);
    CAWM_DeleteConfig(config);
}

}  // namespace
