// The debug shell's switches are one exported word each: what the shell writes there is what the
// encoder and decoder sides read.
#include <gtest/gtest.h>
#include <pthread.h>

#include "jbxv_codec_dec_ctrl.h"
#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_codec_enc_stream.h"
#include "vyra_video_cam_state.h"
#include "vyra_video_conf.h"
#include "vyra_video_config.h"
#include "vyra_video_debug_switches.h"
#include "vyra_video_stmproc.h"

namespace {

// Tests that both sides work on the same storage: a test writes an exported word and looks for the
// value through the getter or the result that depends on it, or calls a setter and loads the word.
// Single words are loaded and stored atomically with relaxed order, as only the value itself
// matters here. The words outlive a test, so one that changes them has to put them back; the check
// of the start values relies on that if it runs later in the same program.
TEST(DebugSwitchesTest, EncoderSideReadsTheExportedWords)
{
    const struct {
        uint32_t *word;
        uint32_t (*read)();
    } rows[] = {{&g_bCodecRunTime, JbxvCodecEncRunTimeFlag}, {&g_bCloseEnc, JbxvCodecEncCloseFlag}};
    for (const auto &r : rows) {
        const uint32_t start = __atomic_load_n(r.word, __ATOMIC_RELAXED);
        __atomic_store_n(r.word, 1u, __ATOMIC_RELAXED);
        EXPECT_EQ(r.read(), 1u);
        __atomic_store_n(r.word, 0u, __ATOMIC_RELAXED);
        EXPECT_EQ(r.read(), 0u);
        __atomic_store_n(r.word, start, __ATOMIC_RELAXED);
    }
    JbxvCodecSeamSetRunTime(0u);
    EXPECT_EQ(__atomic_load_n(&g_bCodecRunTime, __ATOMIC_RELAXED), 0u);
    JbxvCodecSeamSetRunTime(1u);
}

// Every switch and test flag starts at its own value; no other part of the library defines a copy
// that could start elsewhere.
TEST(DebugSwitchesTest, StartValues)
{
    // Some of these start values mean that nothing is overridden: at 6 JBXV_Stm_SecCapAdapt gives
    // its own answer, and at 0xFFFFFFFF a QP bound has no effect. ReadersSeeTheExportedTestFlags
    // shows both.
    const struct {
        const char *name;
        const uint32_t *word;
        uint32_t start;
    } rows[] = {
        {"g_bCloseEnc", &g_bCloseEnc, 0u},
        {"g_bCloseDec", &g_bCloseDec, 0u},
        {"g_bCodecRunTime", &g_bCodecRunTime, 1u},
        {"g_ulJbxvAuxPageDetect", &g_ulJbxvAuxPageDetect, 1u},
        {"g_bTestIsSvcCodec", &g_bTestIsSvcCodec, 0u},
        {"g_ulJbxvTestSecCap", &g_ulJbxvTestSecCap, 6u},
        {"g_udwJBXVSAVEEncSTM", &g_udwJBXVSAVEEncSTM, 0u},
        {"g_udwJBXVSAVEDecSTM", &g_udwJBXVSAVEDecSTM, 0u},
        {"m_udwJbxvTestQPMinI", &m_udwJbxvTestQPMinI, 0xFFFFFFFFu},
        {"m_udwJbxvTestQPMaxI", &m_udwJbxvTestQPMaxI, 0xFFFFFFFFu},
        {"m_udwJbxvTestQPMinP", &m_udwJbxvTestQPMinP, 0xFFFFFFFFu},
        {"m_udwJbxvTestQPMaxP", &m_udwJbxvTestQPMaxP, 0xFFFFFFFFu},
        // The stream-processing settings.
        {"high lost rate", &g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_HIGH_LOST_RATE], 0u},
        {"open HP mode", &g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_OPEN_HP_MODE], 0u},
        {"FEC switch", &g_udwDbgFlage[JBXV_STMPROC_SEC_DBG_SWITCH], 1u},
        {"time recorder", &g_udwDbgFlage[JBXV_STMPROC_DBG_RECV_COUNT], 0u},
        {"g_ulJbxvDisOneStream", &g_ulJbxvDisOneStream, 0u},
        {"g_bAuxStmFrTabMode", &g_bAuxStmFrTabMode, 0u},
        {"g_sec36DataNum", &g_sec36DataNum, 0u},
        {"g_sec36CheckNum", &g_sec36CheckNum, 0u},
        {"g_sec36RntRate", &g_sec36RntRate, 0u},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(__atomic_load_n(r.word, __ATOMIC_RELAXED), r.start) << r.name;
    }
    // Has to hold before the loop, which would read past the end of a shorter array.
    ASSERT_EQ(sizeof(m_asdwJBXVTestValue) / sizeof(m_asdwJBXVTestValue[0]), 20u);
    for (uint32_t i = 0; i < 20u; ++i) {
        EXPECT_EQ(__atomic_load_n(&m_asdwJBXVTestValue[i], __ATOMIC_RELAXED), 0) << i;
    }
}

// What the shell writes into the test flags is what codec control and the conference streams read,
// and what their setters write lands in the exported words.
TEST(DebugSwitchesTest, ReadersSeeTheExportedTestFlags)
{
    // Checks both directions: a value stored in the word is seen by the getter, and the setter's
    // value is seen in the word.
    __atomic_store_n(&m_asdwJBXVTestValue[16], 7, __ATOMIC_RELAXED);
    EXPECT_EQ(JBXV_CodecGetTestValue(16u), 7);
    JBXV_CodecSetTestValue(16u, 0);
    EXPECT_EQ(__atomic_load_n(&m_asdwJBXVTestValue[16], __ATOMIC_RELAXED), 0);

    // The answer without an override, taken while the word still has its start value 6. It is the
    // reference for the last check, after 6 is put back.
    const uint32_t plain = JBXV_Stm_SecCapAdapt(11u);
    // With 4 in the word, the 11 asked for comes out as 4.
    __atomic_store_n(&g_ulJbxvTestSecCap, 4u, __ATOMIC_RELAXED);
    EXPECT_EQ(JBXV_Stm_SecCapAdapt(11u), 4u);
    __atomic_store_n(&g_ulJbxvTestSecCap, 6u, __ATOMIC_RELAXED);
    EXPECT_EQ(JBXV_Stm_SecCapAdapt(11u), plain);

    int32_t q[4] = {-1, -1, -1, -1};
    // The query carries pointers into q, so each call writes its answers there: minimum and
    // maximum for I, then minimum and maximum for P.
    JbxvEncQpQuery query{64u, 64u, 1u, 0u, 0u, &q[0], &q[1], &q[2], &q[3]};
    ASSERT_EQ(JBXV_CodecGetH264EncQpParam(0u, 77u, &query), 0);
    const int32_t plainMaxI = q[1];
    uint32_t *bounds[] = {&m_udwJbxvTestQPMinI, &m_udwJbxvTestQPMaxI, &m_udwJbxvTestQPMinP,
                          &m_udwJbxvTestQPMaxP};
    const uint32_t set[] = {21u, 0xFFFFFFFFu, 11u, 31u};
    for (int i = 0; i < 4; ++i) {
        __atomic_store_n(bounds[i], set[i], __ATOMIC_RELAXED);
    }
    ASSERT_EQ(JBXV_CodecGetH264EncQpParam(0u, 77u, &query), 0);
    EXPECT_EQ(q[0], 21);
    EXPECT_EQ(q[1], plainMaxI);
    EXPECT_EQ(q[2], 11);
    EXPECT_EQ(q[3], 31);
    // Puts the four words back to their start value and at the same time shows that the setter
    // writes the exported words.
    JBXV_CodecSetTestQp(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    for (uint32_t *b : bounds) {
        EXPECT_EQ(__atomic_load_n(b, __ATOMIC_RELAXED), 0xFFFFFFFFu);
    }

    JbxvCodecSeamSetSaveEncStm(1u);
    JbxvCodecSeamSetSaveDecStm(1u);
    EXPECT_EQ(__atomic_load_n(&g_udwJBXVSAVEEncSTM, __ATOMIC_RELAXED), 1u);
    EXPECT_EQ(__atomic_load_n(&g_udwJBXVSAVEDecSTM, __ATOMIC_RELAXED), 1u);
    JbxvCodecSeamSetSaveEncStm(0u);
    JbxvCodecSeamSetSaveDecStm(0u);
    EXPECT_EQ(__atomic_load_n(&g_udwJBXVSAVEEncSTM, __ATOMIC_RELAXED), 0u);
    EXPECT_EQ(__atomic_load_n(&g_udwJBXVSAVEDecSTM, __ATOMIC_RELAXED), 0u);
}

// The getters the stream-processing paths read the shell's settings through are those words.
TEST(DebugSwitchesTest, StreamProcessingSettings)
{
    // Compares addresses, not contents: the getter hands out the exported array itself, so a later
    // write is seen without another call.
    EXPECT_EQ(JBXV_GetDbgFlage(), g_udwDbgFlage);
    const uint32_t level = __atomic_load_n(&g_udwSpTraceLevel, __ATOMIC_RELAXED);
    __atomic_store_n(&g_udwSpTraceLevel, 15u, __ATOMIC_RELAXED);
    EXPECT_EQ(JBXV_GetSpTraceLevel(), 15u);
    __atomic_store_n(&g_udwSpTraceLevel, level, __ATOMIC_RELAXED);
}

// Every vi port's camera state starts with its flags 0 and its lock free, and the camera start-up's
// report reads the flags of that one table.
TEST(DebugSwitchesTest, CameraState)
{
    for (uint32_t port = 0; port < VIDEO_CAM_PORT_NUM; ++port) {
        VyraVideoCamStatus &st = g_camerasStatus[port];
        EXPECT_EQ(st.reserved, 0u) << port;
        EXPECT_EQ(__atomic_load_n(&st.isPtzPort, __ATOMIC_RELAXED), 0u) << port;
        EXPECT_EQ(__atomic_load_n(&st.linkUp, __ATOMIC_RELAXED), 0u) << port;
        EXPECT_EQ(__atomic_load_n(&st.bootInitPending, __ATOMIC_RELAXED), 0u) << port;
        EXPECT_EQ(__atomic_load_n(&st.reinitOnPlug, __ATOMIC_RELAXED), 0u) << port;
        // A try is used so that a lock still held fails the test at once instead of blocking it.
        // It is released straight away to leave the port as it was found.
        ASSERT_EQ(pthread_mutex_trylock(&st.lock), 0) << port;
        EXPECT_EQ(pthread_mutex_unlock(&st.lock), 0);
        EXPECT_EQ(VideoCamPortStateFlags(port), 0u) << port;
    }
    VyraVideoCamStatus &three = g_camerasStatus[3];
    // The report joins the flags as bits: 1, 2 and 4. Each flag is set alone and cleared before
    // the next, so the report must equal that one bit.
    const struct {
        uint8_t *flag;
        uint32_t reported;
    } rows[] = {{&three.isPtzPort, 1u}, {&three.bootInitPending, 2u}, {&three.reinitOnPlug, 4u}};
    for (const auto &r : rows) {
        __atomic_store_n(r.flag, static_cast<uint8_t>(1u), __ATOMIC_RELAXED);
        EXPECT_EQ(VideoCamPortStateFlags(3u), r.reported);
        __atomic_store_n(r.flag, static_cast<uint8_t>(0u), __ATOMIC_RELAXED);
    }
    EXPECT_EQ(VideoCamPortStateFlags(3u), 0u);
}

}  // namespace
