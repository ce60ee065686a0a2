// The absent algorithm families answer their fixed results, with the declared result widths.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "aud_absent_algos.h"

namespace {


// 32-bit -1 for creation and size, 16-bit -1 for the other beamformer calls.
static_assert(std::is_same_v<decltype(DsaGetMemSize(0)), int32_t>);
// The operand of decltype is never evaluated, so the null and zero arguments here only pick the
// signature and nothing is called. A changed return type stops the build instead of failing a
// test.
static_assert(std::is_same_v<decltype(DsaCreate(nullptr, nullptr, 0, 0)), int32_t>);
static_assert(std::is_same_v<decltype(DsaInit(nullptr, 0)), int16_t>);
static_assert(std::is_same_v<decltype(DsaCheckParam(nullptr)), int16_t>);
static_assert(std::is_same_v<decltype(DsaSetParam(nullptr, nullptr)), int16_t>);
static_assert(std::is_same_v<decltype(DsaSetEnable(nullptr, 0)), int16_t>);
static_assert(std::is_same_v<decltype(DsaGetStatus(nullptr, nullptr)), int16_t>);
static_assert(std::is_same_v<decltype(DsaSetFenceSwitch(nullptr, 0)), int16_t>);
static_assert(std::is_same_v<decltype(DsaSetRunParam(nullptr, 0, 0, 0.0f)), int16_t>);
static_assert(std::is_same_v<decltype(DsaProcess(nullptr, nullptr, nullptr, nullptr, nullptr)), int16_t>);
static_assert(std::is_same_v<decltype(DsaDelete(nullptr)), int16_t>);
static_assert(std::is_same_v<decltype(FenceModelSetPath()), int32_t>);
static_assert(std::is_same_v<decltype(FenceModelInit()), int32_t>);
static_assert(std::is_same_v<decltype(FenceModelProcess()), int32_t>);
// With no result to compare, this one has no row in the table below; a test calls it directly.
static_assert(std::is_same_v<decltype(FenceModelUpdate()), void>);
static_assert(std::is_same_v<decltype(SdLocnInit(nullptr)), int16_t>);
static_assert(std::is_same_v<decltype(SdLocnCheck(nullptr)), int16_t>);
static_assert(std::is_same_v<decltype(SdLocnSetParams(nullptr, nullptr)), int16_t>);
static_assert(std::is_same_v<decltype(SdLocnSetDelayTable(nullptr)), int16_t>);
// Unsigned matters for the fixed value 0xEF000000, whose top bit is set: widened to 64 bits from
// uint32_t it stays 4009754624, while from int32_t it would become -285212672 and miss its row.
static_assert(std::is_same_v<decltype(SdLocnControl(nullptr, 0, nullptr)), uint32_t>);
static_assert(std::is_same_v<decltype(SdLocnSetDspSupport()), uint32_t>);
static_assert(std::is_same_v<decltype(MosGetScore(nullptr, 0, nullptr, 0)), int32_t>);
static_assert(std::is_same_v<decltype(MosRelease(nullptr, 0)), void>);

struct Row {
    const char *name;
    // A plain function pointer, so the lambdas in the table can't capture; whatever they pass has
    // to be a local, a constant or at namespace scope.
    int64_t (*call)();
    // 64 bits hold both kinds of answer without loss: a signed -1 of either width widens to -1,
    // and the unsigned codes stay positive.
    int64_t expected;
};

// One block stands in for handle, parameters and audio alike, so a write through any of these
// arguments shows up in the same 64 values.
int16_t g_mem[64];
void *g_handle = g_mem;

const Row kRows[] = {
    {"DsaGetMemSize", [] { return int64_t{DsaGetMemSize(4)}; }, -1},
    {"DsaCreate", [] { void *h = nullptr; return int64_t{DsaCreate(&h, g_mem, sizeof(g_mem), 4)}; }, -1},
    {"DsaInit", [] { return int64_t{DsaInit(g_handle, 4)}; }, -1},
    {"DsaCheckParam", [] { return int64_t{DsaCheckParam(g_mem)}; }, -1},
    {"DsaSetParam", [] { return int64_t{DsaSetParam(g_handle, g_mem)}; }, -1},
    {"DsaSetEnable", [] { return int64_t{DsaSetEnable(g_handle, 1)}; }, -1},
    {"DsaSetFenceSwitch", [] { return int64_t{DsaSetFenceSwitch(g_handle, 1)}; }, -1},
    {"DsaSetRunParam", [] { return int64_t{DsaSetRunParam(g_handle, 1, 2, 0.5f)}; }, -1},
    {"DsaProcess", [] { return int64_t{DsaProcess(g_handle, g_mem, g_mem, g_mem, g_mem)}; }, -1},
    {"DsaDelete", [] { return int64_t{DsaDelete(g_handle)}; }, -1},
    {"FenceModelSetPath", [] { return int64_t{FenceModelSetPath()}; }, -1},
    {"FenceModelInit", [] { return int64_t{FenceModelInit()}; }, -1},
    {"FenceModelProcess", [] { return int64_t{FenceModelProcess()}; }, -1},
    {"SdLocnGetMemSize", [] { return int64_t{SdLocnGetMemSize()}; }, 0},
    {"SdLocnRegisterLog", [] { return int64_t{SdLocnRegisterLog(nullptr)}; }, 0},
    {"SdLocnRegisterDspProc", [] { return int64_t{SdLocnRegisterDspProc(nullptr)}; }, 0},
    {"SdLocnInit", [] { return int64_t{SdLocnInit(g_mem)}; }, -1},
    {"SdLocnControl", [] { return int64_t{SdLocnControl(g_mem, 0, g_mem)}; }, 0xEF000000},
    {"SdLocnCheck", [] { return int64_t{SdLocnCheck(g_mem)}; }, -1},
    {"SdLocnSetParams", [] { return int64_t{SdLocnSetParams(g_mem, g_mem)}; }, -1},
    {"SdLocnSetDelayTable", [] { return int64_t{SdLocnSetDelayTable(g_mem)}; }, -1},
    {"SdLocnSetDspSupport", [] { return int64_t{SdLocnSetDspSupport()}; }, 0xEF000000},
    {"SdLocnProcess", [] { return int64_t{SdLocnProcess(g_mem, g_mem, g_mem, g_mem)}; }, 0},
    {"SdLocnUpdateSoundSpeed", [] { return int64_t{SdLocnUpdateSoundSpeed()}; }, 0},
    {"MosInit", [] {
         const char *files[3] = {"a", "b", "c"};
         return int64_t{MosInit(nullptr, 3, files, 3)};
     }, 0},
    {"MosStart", [] { return int64_t{MosStart(nullptr, 3)}; }, 0},
    {"MosPushData", [] { static float w[MOS_WINDOW_SAMPLES]; return int64_t{MosPushData(w, MOS_WINDOW_SAMPLES, nullptr, 3)}; }, 0},
};

TEST(AbsentAlgos, EveryEntryPointAnswersItsFixedResult)
{
    for (const Row &row : kRows) {
        // Refilled before each row, so that a write is reported under the row that made it. Two
        // 0x5A bytes make each 16-bit value 0x5A5A.
        std::memset(g_mem, 0x5A, sizeof(g_mem));
        // EXPECT lets the loop go on to the remaining rows after a wrong answer, while the ASSERT
        // below ends the test at the first changed value.
        EXPECT_EQ(row.call(), row.expected) << row.name;
        // No entry point writes the caller's blocks.
        for (int16_t v : g_mem) {
            ASSERT_EQ(v, 0x5A5A) << row.name;
        }
    }
}

// Covers the calls that a single returned number can't describe: those with output arguments and
// those returning void.
TEST(AbsentAlgos, OutputsStayUntouchedOrFixed)
{
    uint8_t status[DSA_STATUS_SIZE] = {};
    EXPECT_EQ(DsaGetStatus(g_handle, status), -1);
    for (uint8_t b : status) {
        EXPECT_EQ(b, 0u);
    }
    // Starts as null so that the text can only come from the call. The expected answer is the
    // four-letter string, not a null pointer, which EXPECT_STREQ would report as a mismatch.
    const char *version = nullptr;
    EXPECT_EQ(SdLocnGetVersion(&version), 0);
    EXPECT_STREQ(version, "NULL");

    // The call returns 0 and still leaves the scores alone, so a caller sees whatever it put there
    // before. These values are exact in binary, which makes plain equality sound.
    float scores[MOS_SCORE_NUM] = {1.5f, 2.5f, 3.5f};
    EXPECT_EQ(MosGetScore(nullptr, 3, scores, MOS_SCORE_NUM), 0);
    EXPECT_EQ(scores[0], 1.5f);
    EXPECT_EQ(scores[1], 2.5f);
    EXPECT_EQ(scores[2], 3.5f);
    MosRelease(nullptr, 3);

    // Input and outputs get three different values, so copying the input through, clearing an
    // output or swapping the two would each be noticed.
    float in[FENCE_MODEL_BLOCK], out1[FENCE_MODEL_BLOCK], out2[FENCE_MODEL_BLOCK];
    for (uint32_t i = 0; i < FENCE_MODEL_BLOCK; ++i) {
        in[i] = 1.0f;
        out1[i] = 7.0f;
        out2[i] = 9.0f;
    }
    FenceModelUpdate();
    FenceModelPostProc(in, out1, out2, FENCE_MODEL_BLOCK);
    for (uint32_t i = 0; i < FENCE_MODEL_BLOCK; ++i) {
        ASSERT_EQ(out1[i], 7.0f);
        ASSERT_EQ(out2[i], 9.0f);
    }
}

} // namespace
