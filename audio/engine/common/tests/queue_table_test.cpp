// The engine's 407 frame queues against their table written out here the way it is described:
// runs of numbered names, each with its capacity. Then the look-up by name, a capacity set before
// creation, and the manager's life.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "auds_queue.h"
#include "engine_log_capture.h"

namespace {

// What one queue should look like. The row's position in the vector is the queue's id, so the
// struct carries no id of its own.
struct Row {
    std::string name;
    uint32_t capacity;
    uint32_t nodeSize; // 0 for a work queue
    bool bytePool;
};

// One run: the names made from pattern with the numbers first..last (printed with width digits,
// or as "%d_%d" pairs for the 3x3 arrays); a single name when first is negative.
struct Run {
    const char *pattern;
    int first;
    // Inclusive, and ignored when first is negative.
    int last;
    uint32_t capacity;
};

// Builds the rows in id order: the work runs, the single outputs, the tail runs, then the pools.
// Moving, adding or dropping one entry shifts the id of each row after it, which breaks the
// comparison by id and the fixed numbers in the look-up test.
std::vector<Row> Expected()
{
    // Ids follow from the run lengths. The first run covers 0 to 8 and so fills ids 0 to 8, which
    // puts Q_MIC_MAEC_IN_F at id 9, the number the look-up test expects.
    const Run work[] = {
        {"Q_DEC_OUT%02d_F", 0, 8, 40}, {"Q_MIC_MAEC_IN_F", -1, 0, 32}, {"Q_MIC_SDLOCN_IN_F", -1, 0, 32},
        {"Q_ANDROID_RECORD_MIC_F", -1, 0, 4}, {"Q_ANDROID_RECORD_AUX_F", -1, 0, 8},
        {"Q_ANDROID_RECORD_MIC_RAW_F", -1, 0, 32}, {"Q_ANDROID_RECORD_REFDATA_F", -1, 0, 32},
        {"Q_ANDROID_SUBMIX_L_F", -1, 0, 8}, {"Q_ANDROID_SUBMIX_R_F", -1, 0, 8}, {"Q_ANDR_HDMI_IN_F", -1, 0, 8},
        {"Q_SCO_OUT_L_F", -1, 0, 32}, {"Q_APA_OUT_F", -1, 0, 32}, {"Q_SDL_AEC_F", -1, 0, 32},
        {"Q_SDL_VAD_F", -1, 0, 32}, {"Q_WAKEUP_F", -1, 0, 32}, {"Q_ASR_AI_MIX_F", -1, 0, 32},
        {"Q_AUX_AI_MIX_F", -1, 0, 32}, {"Q_MIC_AI_MIX_F", -1, 0, 32}, {"Q_RCA_AI_MIX_F", -1, 0, 32},
        {"Q_TRS_AI_MIX_F", -1, 0, 32}, {"Q_HDMI%d_AI_MIX_F", 1, 4, 32}, {"Q_TYPEC%d_AI_MIX_F", 1, 3, 32},
        {"Q_OPS_AI_MIX_F", -1, 0, 32}, {"Q_WA_AI_MIX_F", -1, 0, 32}, {"Q_WA2_AI_MIX_F", -1, 0, 32},
        {"Q_ANDROID_AI_MIX_F", -1, 0, 32}, {"Q_CAST_AI_MIX_F", -1, 0, 32}, {"Q_ESHARE_AI_MIX_F", -1, 0, 32},
        {"Q_BYOM_AI_MIX_F", -1, 0, 32}, {"Q_SOFT_MIC_AI_MIX_F", -1, 0, 32}, {"Q_SCO_MIX_F", -1, 0, 32},
        {"Q_UAC_IN_AI_MIX_F", -1, 0, 32}, {"Q_E_TRS_APA_MIX_F", -1, 0, 32}, {"Q_E_RCA_APA_MIX_F", -1, 0, 32},
        {"Q_DEC_OUT%02d_AI_MIX_F", 1, 40, 10}, {"Q_MIC%02d_AO_MATRIX_F", 1, 24, 32},
        {"Q_USB%d_AO_MATRIX_F", 1, 6, 32}, {"Q_MA%d_%d_AO_MATRIX_F", 1, 3, 32}, {"Q_RCA_AO_MATRIX_F", -1, 0, 32},
        {"Q_TRS_AO_MATRIX_F", -1, 0, 32}, {"Q_HDMI%d_AO_MATRIX_F", 1, 4, 32}, {"Q_UAC_AO_MATRIX_F", -1, 0, 32},
        {"Q_LOCALIN_TO_AO_MATRIX_F", -1, 0, 32}, {"Q_LOOP_AO_MATRIX_F", -1, 0, 32},
        {"Q_TTS_AO_MATRIX_F", -1, 0, 450}, {"Q_MIN_LTEN_AO_MATRIX_F", -1, 0, 32},
        {"Q_MOUT_LTEN_AO_MATRIX_F", -1, 0, 32}, {"Q_ANDROID_%d_AO_MATRIX_F", 1, 2, 32},
        {"Q_ESHARE_AO_MATRIX_F", -1, 0, 32}, {"Q_SOFT_AO_MATRIX_F", -1, 0, 32}, {"Q_TYPEC_AO_MATRIX_F", -1, 0, 5},
        {"Q_TYPEC%d_AO_MATRIX_F", 2, 3, 5}, {"Q_OPS_AO_MATRIX_F", -1, 0, 5}, {"Q_CAST_AO_MATRIX_F", -1, 0, 32},
        {"Q_SCO_AO_MATRIX_F", -1, 0, 32}, {"Q_DEC_OUT%02d_AO_MATRIX_F", 1, 40, 50}, {"Q_LOCAL_OUT_F", -1, 0, 40},
        {"Q_REF_DATA_3A_F", -1, 0, 8}, {"Q_REF_DATA_AUX_F", -1, 0, 8}, {"Q_MIC_ARRAY%d_CMD_F", 1, 3, 400},
        {"Q_IAE_RAW_%d", 0, 1, 20}, {"Q_IAE_ENCODE_%d", 0, 39, 20}, {"Q_IAE_VAD_%d", 0, 1, 20},
        {"Q_MOS_ENC_L", -1, 0, 8}, {"Q_MOS_ENC_R", -1, 0, 8}, {"Q_AI_MIC%d_F", 1, 24, 32},
        {"Q_AI_USB%d_F", 1, 6, 32}, {"Q_AI_TRS%d_F", 1, 3, 32}, {"Q_AI_RCA_F", -1, 0, 32},
        {"Q_AI_HDMI%d_F", 1, 4, 32}, {"Q_AI_MICARR%d_%d_F", 1, 3, 32}, {"Q_AI_ANDROID_PLAY_F", -1, 0, 4},
        {"Q_AI_INNER_PROJECTION_F", -1, 0, 5}, {"Q_AI_INNER_PROJECTION%d_F", 2, 40, 5}, {"Q_AI_UAC_F", -1, 0, 32},
        {"Q_AI_TYPE_C_F", -1, 0, 32}, {"Q_AI_TYPE_C%d_F", 2, 3, 32}, {"Q_AI_OPS_F", -1, 0, 32},
        {"Q_AI_CAST_F", -1, 0, 32}, {"Q_AI_SOFT_F", -1, 0, 32}, {"Q_AI_SHARE_F", -1, 0, 16},
        {"Q_AI_BYOM_F", -1, 0, 16}, {"Q_AI_SOFT_MIC_F", -1, 0, 16}, {"Q_AI_ULTRA_MIC_F", -1, 0, 16},
        {"Q_AI_TO_ULTRA_MIC_F", -1, 0, 16}, {"QID_AI_INNER_SCO_F", -1, 0, 16}, {"Q_AO_HDMI%d_F", 1, 2, 32},
        {"Q_AO_HDMI1_3_F", -1, 0, 5}, {"Q_AO_TRS%d_F", 1, 3, 5}, {"Q_AO_RCA%d_F", 1, 2, 5},
        {"Q_AO_SPK_LOW_F", -1, 0, 5}, {"Q_AO_SPK_HIGH_F", -1, 0, 5}, {"Q_AO_SOFT_F", -1, 0, 16},
    };
    std::vector<Row> rows;
    auto add = [&rows](const Run &r) {
        char name[64];
        // A single name is taken as it stands, without formatting, and makes exactly one row.
        if (r.first < 0) {
            rows.push_back({r.pattern, r.capacity, 0, false});
            return;
        }
        // The pattern text itself tells whether a run is an array. Such a run needs two numbers
        // for snprintf, while the other numbered patterns take one.
        const bool pairs = std::string(r.pattern).find("%d_%d") != std::string::npos;
        for (int i = r.first; i <= r.last; ++i) {
            // For pairs the second number runs from 1 to 3 inside the first, so
            // Q_MA%d_%d_AO_MATRIX_F with 1 to 3 gives nine rows: 1_1, 1_2, 1_3, 2_1 and so on.
            // Otherwise j takes the single value 0 and the body runs once per i.
            for (int j = pairs ? 1 : 0; j <= (pairs ? 3 : 0); ++j) {
                if (pairs) {
                    snprintf(name, sizeof(name), r.pattern, i, j);
                } else {
                    snprintf(name, sizeof(name), r.pattern, i);
                }
                rows.push_back({name, r.capacity, 0, false});
            }
        }
    };
    for (const Run &r : work) {
        add(r);
    }
    // The single outputs, left/right pairs in order.
    const char *const outs[] = {"RCA1", "RCA2", "TRS1", "TRS2", "TRS3", "HDMI1", "HDMI2", "HDMI3", "HEADSET"};
    for (const char *o : outs) {
        for (const char *side : {"L", "R"}) {
            // Both HDMI3 sides hold 16 nodes and the other outputs in this list 5. Wrapping o in
            // std::string makes the comparison go by text rather than by pointer.
            rows.push_back({std::string("Q_AO_OUT_") + o + "_" + side + "_F", std::string(o) == "HDMI3" ? 16u : 5u, 0,
                            false});
        }
    }
    const Run tail[] = {
        {"Q_AO_OUT_SPK_L_LOW_F", -1, 0, 5}, {"Q_AO_OUT_SPK_L_HIGH_F", -1, 0, 5}, {"Q_AO_OUT_SPK_R_LOW_F", -1, 0, 5},
        {"Q_AO_OUT_SPK_R_HIGH_F", -1, 0, 5}, {"Q_AO_OUT_MAINOUT_L_F", -1, 0, 5}, {"Q_AO_OUT_MAINOUT_C_F", -1, 0, 5},
        {"Q_AO_OUT_MAINOUT_R_F", -1, 0, 5}, {"Q_AO_OUT_AUXOUT_L_F", -1, 0, 5}, {"Q_AO_OUT_AUXOUT_R_F", -1, 0, 5},
        {"Q_AO_OUT_COMPOUND_F", -1, 0, 5}, {"Q_AO_OUT_LOCAL_AUXOUT_F", -1, 0, 5}, {"Q_AO_OUT_UAC_L_F", -1, 0, 32},
        {"Q_AO_OUT_UAC_R_F", -1, 0, 32}, {"Q_AO_OUT_OPS_L_F", -1, 0, 32}, {"Q_AO_OUT_OPS_R_F", -1, 0, 32},
        {"Q_AO_OUT_USB_SPK_L_F", -1, 0, 5}, {"Q_AO_OUT_USB_SPK_R_F", -1, 0, 5}, {"Q_AO_OUT_PC_UAC_L_F", -1, 0, 5},
        {"Q_AO_OUT_PC_UAC_R_F", -1, 0, 5}, {"Q_XPU_DSP_IN_DATA", -1, 0, 20}, {"Q_MOS_AO_L_F", -1, 0, 8},
        {"Q_MOS_AO_R_F", -1, 0, 8}, {"Q_AO_OUT_BYOM_L_F", -1, 0, 5}, {"Q_AO_OUT_BYOM_R_F", -1, 0, 5},
        {"Q_AO_OUT_SOFT_SPK_L_F", -1, 0, 16}, {"Q_AO_OUT_SOFT_SPK_R_F", -1, 0, 16}, {"Q_AO_OUT_TTS_F", -1, 0, 32},
    };
    for (const Run &r : tail) {
        add(r);
    }
    // The ten pools close the table, so with 407 queues they take ids 397 to 406. These are full
    // rows rather than runs, because a pool also needs its node size and its byte pool flag.
    const Row pools[] = {
        {"Q_RAW_DATA_8MS_E", 300, 2880, false}, {"Q_RAW_DATA_16MS_E", 50, 5760, false},
        {"Q_RAW_DATA_10MS_E", 400, 2880, false}, {"Q_RAW_DATA_32MS_E", 40, 11520, false},
        {"Q_RAW_MAEC_MIC_E", 10, 92160, false},  {"Q_RAW_SD_MIC_E", 10, 26880, false},
        {"Q_CODE_DATA_E", 50, 1920, false},      {"Q_DATA_1K_E", 50, 1024, true},
        {"Q_DATA_2K_E", 20, 2048, true},         {"Q_DATA_16K_E", 40, 16384, true},
    };
    for (const Row &p : pools) {
        rows.push_back(p);
    }
    return rows;
}

// The system queue manager is shared by the whole process, so each test using this fixture must
// leave none behind for the next one.
class QueueTable : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early. The result is dropped because the test may have
    // freed the manager already or never created it, and the call then reports failure.
    void TearDown() override { (void)AudsUnInitSysQue(); }
};

TEST_F(QueueTable, EveryQueueWithItsNameCapacityAndStride)
{
    const std::vector<Row> rows = Expected();
    // This has to be an ASSERT, since the loop below indexes rows with each id up to AUDS_QUE_NUM.
    ASSERT_EQ(rows.size(), static_cast<size_t>(AUDS_QUE_NUM));
    // Key ids the voice processing and the outputs name.
    EXPECT_EQ(rows[Q_MIC_MAEC_IN_F].name, "Q_MIC_MAEC_IN_F");
    EXPECT_EQ(rows[Q_REF_DATA_3A_F].name, "Q_REF_DATA_3A_F");
    // These two numbers pin the border between the kinds: 396 is the last work queue and 397 the
    // first pool.
    EXPECT_EQ(static_cast<uint32_t>(Q_RAW_DATA_8MS_E), 397u);
    EXPECT_EQ(static_cast<uint32_t>(Q_AO_OUT_TTS_F), 396u);

    ASSERT_EQ(AudsInitSysQue(), 0u);
    AcmQueMgr *mgr = AudGetSysQueMgr();
    ASSERT_NE(mgr, nullptr);
    ASSERT_EQ(AcmQueGetQueNum(mgr), AUDS_QUE_NUM);
    for (uint32_t id = 0; id < AUDS_QUE_NUM; ++id) {
        const Row &r = rows[id];
        // Puts the id and the expected name into each failure message, without which a mismatch
        // among 407 queues would be hard to place.
        SCOPED_TRACE(std::to_string(id) + " " + r.name);
        AcmQueStatus s = {};
        ASSERT_EQ(AcmQueGetStatus(mgr, &s, id), ACM_QUE_OK);
        EXPECT_EQ(s.id, id);
        EXPECT_STREQ(s.name, r.name.c_str());
        EXPECT_EQ(s.capacity, r.capacity);
        // A node size other than zero is what marks a row as a pool, so the expected kind is
        // derived from it instead of being stored twice.
        EXPECT_EQ(s.isPool, r.nodeSize != 0u ? 1u : 0u);
        EXPECT_EQ(s.nodeSize, r.nodeSize);
        // The byte pool flag is read from the engine's table, while the other properties come from
        // the status of the created queue.
        EXPECT_EQ(AudsGetQueTable()[id].isBytePool != 0u, r.bytePool);
        // A pool starts full, its nodes 100 header bytes plus the payload, rounded to 128.
        EXPECT_EQ(s.count, r.nodeSize != 0u ? r.capacity : 0u);
        if (r.nodeSize != 0u) {
            uint32_t n = 0;
            AcmQueNode *block = AcmQueGetNodeList(mgr, id, &n);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(n, r.capacity);
            // For a payload of 2880 bytes this is 2980 + 127 = 3107, which divides down to 24
            // blocks of 128, so the stride is 3072. A payload of 1024 gives 1124 and a stride of
            // 1152.
            EXPECT_EQ(block->stride, (100u + r.nodeSize + 127u) / 128u * 128u);
        }
    }
}

// The search goes in id order, is case sensitive and answers AUDS_QUE_NUM when nothing matches. A
// short text can thus land on an earlier queue than the one meant, and a caller who wants a
// certain queue has to pass enough of its name.
TEST_F(QueueTable, LookUpByNameTakesTheFirstQueueContainingTheText)
{
    struct Case {
        const char *text;
        uint32_t id;
    };
    // DEC_OUT01 occurs in the names at ids 1, 47 and 148 and yields 1; adding _AO leaves only 148.
    // Q_AI_MIC1 also begins Q_AI_MIC10 to Q_AI_MIC19, but Q_AI_MIC1_F at 240 comes first. TTS
    // stops at Q_TTS_AO_MATRIX_F, 135, well before Q_AO_OUT_TTS_F at 396.
    const Case cases[] = {
        {"TTS", 135},           {"Q_AO_OUT_TTS_F", 396}, {"MIC_MAEC", 9},      {"Q_AI_MIC1", 240},
        {"Q_AI_MIC10", 249},    {"DEC_OUT01", 1},        {"DEC_OUT01_AO", 148}, {"HDMI1", 28},
        {"Q_DATA_16K_E", 406},  {"", 0},                 {"q_tts", AUDS_QUE_NUM}, {"NOPE", AUDS_QUE_NUM},
        {nullptr, AUDS_QUE_NUM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(AudsGetQueIdByName(c.text), c.id);
    }
}

TEST_F(QueueTable, CapacitySetBeforeCreationAndTheManagersLife)
{
    // The capacity is changed in a table shared with the other tests, so the old value is kept and
    // put back at the end. EveryQueueWithItsNameCapacityAndStride expects 32 for this queue.
    const uint32_t keep = AudsGetQueTable()[Q_MIC_MAEC_IN_F].capacity;
    // Valid ids end at AUDS_QUE_NUM - 1, so this is the first one refused.
    EXPECT_EQ(AudsSetQueNodeNum(AUDS_QUE_NUM, 3), -1);
    // 64 differs from the usual 32, so reading it back after creation shows that the set value was
    // used.
    ASSERT_EQ(AudsSetQueNodeNum(Q_MIC_MAEC_IN_F, 64), 0);
    audtest::ClearLog();
    ASSERT_EQ(AudsInitSysQue(), 0u);
    EXPECT_TRUE(audtest::LogHas("Auds", "Create Auds Que Success! errCode[0x0]"));
    EXPECT_EQ(AcmQueGetCapacity(AudGetSysQueMgr(), Q_MIC_MAEC_IN_F), 64u);
    // A second init while the manager exists also returns 0, so only the log line tells it from
    // the first.
    EXPECT_EQ(AudsInitSysQue(), 0u);
    EXPECT_TRUE(audtest::LogHas("Auds", "[AudsInitSysQue]AudsInitSysQue is inited"));
    // The trace goes to the engine's undecorated trace while the manager lives.
    ASSERT_EQ(AcmQueSetTrace(ACM_QUE_TRACE_ERR, 1), ACM_QUE_OK);
    uint32_t code = ACM_QUE_ERR_UNSET;
    EXPECT_EQ(AcmQueGet(AudGetSysQueMgr(), AUDS_QUE_NUM, &code, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(code, ACM_QUE_ERR_BAD_ID);
    // The null node makes the queue code print an error line, and finding that line under the
    // Trace tag shows that init connected the print function.
    EXPECT_EQ(AcmQuePost(AudGetSysQueMgr(), nullptr, 0), ACM_QUE_ERR_NULL_NODE);
    EXPECT_TRUE(audtest::LogHas("Trace", "Check pointer Failed ! bufferPtr is NULL ~!"));
    // The log must be emptied before the teardown, or the check for a missing trace line further
    // down could match output from before it.
    audtest::ClearLog();
    EXPECT_EQ(AudsUnInitSysQue(), 0u);
    EXPECT_EQ(AudGetSysQueMgr(), nullptr);
    EXPECT_TRUE(audtest::LogHas("Auds", "[AudsUnInitSysQue]Aud UnInit Sys Que Success!!!"));
    EXPECT_TRUE(audtest::LogHas("Auds", "Unint Auds Que! ret[0x0]"));
    // Manager and node are both null here, and the code shows that the manager is checked first.
    // The error level is still on, so a missing trace line means the print function is gone, not
    // that the level was off.
    EXPECT_EQ(AcmQuePost(AudGetSysQueMgr(), nullptr, 0), ACM_QUE_ERR_NULL_MGR);
    EXPECT_FALSE(audtest::LogHas("Trace", "queHandle")); // the print function went with it
    // The trace level is no part of the manager and outlasts it, so it is switched off by hand to
    // keep later tests quiet.
    ASSERT_EQ(AcmQueSetTrace(ACM_QUE_TRACE_ERR, 0), ACM_QUE_OK);
    // Freeing what is not there fails and says so.
    EXPECT_EQ(AudsUnInitSysQue(), 0xFFFFFFFFu);
    EXPECT_TRUE(audtest::LogHas("Auds", "[AudsUnInitSysQue]Aud UnInit Sys Que Failed!!!"));
    ASSERT_EQ(AudsSetQueNodeNum(Q_MIC_MAEC_IN_F, keep), 0);
}

// A plain TEST, since nothing here creates the manager that the fixture would have to free.
TEST(QueueMemory, TheEngineTasksAllocationPair)
{
    audtest::ClearLog();
    // Size zero must give null and a log line, whereas the standard malloc may return a non-null
    // pointer for it.
    EXPECT_EQ(AudSysMalloc(0), nullptr);
    EXPECT_TRUE(audtest::LogHas("Auds", "[AudSysMalloc]Call Sys Malloc Failed! size[0]"));
    void *p = AudSysMalloc(64);
    ASSERT_NE(p, nullptr);
    AudSysFree(p);
    // Unlike the standard free, which ignores null silently, this one logs it.
    AudSysFree(nullptr);
    EXPECT_TRUE(audtest::LogHas("Auds", "[AudSysFree]Check pointer Failed ! bufPtr is NULL ~!"));
    // This pair also takes the caller's file and line on both calls. Each block goes back through
    // the free that belongs to its own allocator.
    void *q = AudsMemMalloc(32, "caller.cpp", 12);
    ASSERT_NE(q, nullptr);
    AudsMemFree(q, "caller.cpp", 13);
    EXPECT_EQ(AudsMemMalloc(0, "caller.cpp", 14), nullptr);
    audtest::ClearLog();
    // The scan is called without this test having created a manager, and it still has to report
    // success.
    AudQueScan();
    EXPECT_TRUE(audtest::LogHas("Auds", "[AudQueScan]AudQueScan Successfully"));
}

}  // namespace
