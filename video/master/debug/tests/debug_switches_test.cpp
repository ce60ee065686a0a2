// The debug shell's switches are one exported word each: what the shell writes there is what the
// encoder and decoder sides read.
#include <gtest/gtest.h>

#include "jbxv_codec_enc_ctrl.h"
#include "vyra_video_debug_switches.h"

namespace {

TEST(DebugSwitchesTest, EncoderSideReadsTheExportedWords)
{
    const struct {
        uint32_t *word;
        uint32_t (*read)();
    } rows[] = {{&g_bCodecRunTime, JbxvCodecEncRunTimeFlag}, {&g_bCloseEnc, JbxvCodecEncCloseFlag}};
    for (const auto &r : rows) {
        __atomic_store_n(r.word, 1u, __ATOMIC_RELAXED);
        EXPECT_EQ(r.read(), 1u);
        __atomic_store_n(r.word, 0u, __ATOMIC_RELAXED);
        EXPECT_EQ(r.read(), 0u);
    }
    JbxvCodecSeamSetRunTime(1u);
    EXPECT_EQ(__atomic_load_n(&g_bCodecRunTime, __ATOMIC_RELAXED), 1u);
    JbxvCodecSeamSetRunTime(0u);
}

}  // namespace
