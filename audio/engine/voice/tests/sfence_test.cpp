// The S-shape fence against a scripted fence model and noise suppressor: the channel limit, the
// gain, the held decision's edges, the noise history's wrap, the all-microphones-off output and
// the dumps under a temporary capture root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "auds_fence.h"
#include "auds_fence_internal.h"
#include "auds_sf_fence.h"
#include "auds_sf_fence_internal.h"
#include "vyra_test_temp_dir.h"

namespace {

constexpr uint32_t kOff[4] = {AUD_SFENCE_BLOCK0, AUD_SFENCE_BLOCK1, AUD_SFENCE_BLOCK2, AUD_SFENCE_BLOCK3};

// What the scripted model writes: constant blocks.
struct Script {
    int16_t model = 1000;
    int16_t l2 = 1000;
    int16_t lb = 1000;
    int16_t lc = 1000;
    uint32_t noise = 0u; // the suppressor's noise indication
    uint8_t capOpen = 0u;
    std::string root;
    uint8_t micsOff = 0u;
};
Script g_script;

int32_t ModelProcess(uint32_t, const AudFencePostInfo *, int16_t *model, int16_t *l2, int16_t *lb, int16_t *lc)
{
    for (uint32_t i = 0; i < AUD_SFENCE_MODEL; ++i) model[i] = g_script.model;
    for (uint32_t i = 0; i < AUD_SFENCE_PAIR; ++i) {
        l2[i] = g_script.l2;
        lb[i] = g_script.lb;
        lc[i] = g_script.lc;
    }
    return 0;
}
void ModelUpdate(const float *in, float *out, float *) { std::memcpy(out, in, AUD_SFENCE_MODEL * sizeof(float)); }
void ModelPostProc(const float *in, float *out1, float *out2, uint32_t n)
{
    std::memcpy(out1, in, n * sizeof(float));
    std::memset(out2, 0, 48 * sizeof(float));
}
uint32_t AnsProcess(const int16_t *in, int16_t *out)
{
    std::memcpy(out, in, AUD_SFENCE_ANS_HALF * sizeof(int16_t));
    return 0u;
}
uint32_t AnsNoise(uint32_t *noise)
{
    *noise = g_script.noise;
    return 0u;
}
uint8_t CapOpen() { return g_script.capOpen; }
const char *CapRoot() { return g_script.root.c_str(); }
uint8_t MicsOff() { return g_script.micsOff; }

const AudSfFenceOps kOps = {ModelProcess, ModelUpdate, ModelPostProc, AnsProcess, AnsNoise, CapOpen, CapRoot, MicsOff};

struct Frame {
    explicit Frame(uint32_t channels) : bytes(static_cast<size_t>(channels) * AUD_SFENCE_CHN_RECORD, 0u) {}
    float *Block(uint32_t chn, uint32_t b)
    {
        return reinterpret_cast<float *>(bytes.data() + static_cast<size_t>(chn) * AUD_SFENCE_CHN_RECORD + kOff[b]);
    }
    void Fill(uint32_t chn, uint32_t b, float v)
    {
        for (uint32_t i = 0; i < AUD_SFENCE_BLOCK_ROOM; ++i) Block(chn, b)[i] = v;
    }
    std::vector<uint8_t> bytes;
};

class SFenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_script = Script{};
        AudFenceReset();
        AudSfFenceSetOps(&kOps);
        AudsFencePostInfoInit();
        AudFencePostInfo *s = AudSfFenceGetInfo();
        s->state = s->pending = s->candidate = 0;
        s->pendingCount = s->stayCount = 0u;
        s->noiseIdx = 0u;
        s->noiseHistFull = 0u;
        s->noiseSum = s->noiseMean = 0.0;
        std::memset(s->noiseHist, 0, sizeof(s->noiseHist));
        AudFenceState *f = AudFenceGetState();
        f->modelHandle = 1u;
        f->fenceGain = 1.0f;
        f->procCount = 0u;
    }
    void TearDown() override
    {
        AudSfFenceCloseDumps();
        AudSfFenceSetOps(nullptr);
        AudFenceReset();
    }
    // One frame pair with channel 0's fourth input block at amplitude l1 (the L1 block).
    int32_t Pair(Frame &f, float l1, uint32_t channels = 2u)
    {
        f.Fill(0u, 0u, 500.0f);
        f.Fill(0u, 3u, l1);
        int32_t rc = FenceMainProcess(f.bytes.data(), channels);
        f.Fill(0u, 0u, 500.0f);
        f.Fill(0u, 3u, l1);
        rc += FenceMainProcess(f.bytes.data(), channels);
        return rc;
    }
};

TEST_F(SFenceTest, MissingFrameOrSevenChannelsReturnZeroAndChangeNothing)
{
    EXPECT_EQ(FenceMainProcess(nullptr, 1u), 0);
    Frame f(7u);
    for (size_t i = 0; i < f.bytes.size(); ++i) f.bytes[i] = static_cast<uint8_t>(i * 7u);
    const std::vector<uint8_t> before = f.bytes;
    AudFenceGetState()->fenceGain = 2.0f;
    EXPECT_EQ(FenceMainProcess(f.bytes.data(), 7u), 0);
    EXPECT_EQ(f.bytes, before);
    EXPECT_EQ(AudFenceGetState()->procCount, 0u);
    EXPECT_EQ(FenceMainProcess(f.bytes.data(), 6u), 1);
    EXPECT_EQ(AudFenceGetState()->procCount, 1u);
}

TEST_F(SFenceTest, GainOneLeavesTheInputUnscaled)
{
    struct Row {
        float gain;
        float expect;
    };
    for (const Row row : {Row{1.0f, 3.0f}, Row{2.0f, 6.0f}}) {
        AudFenceGetState()->fenceGain = row.gain;
        AudFenceGetState()->procCount = 0u;
        Frame f(2u);
        for (uint32_t b = 0; b < 4u; ++b) {
            f.Fill(0u, b, 3.0f);
            f.Fill(1u, b, 3.0f);
        }
        ASSERT_EQ(FenceMainProcess(f.bytes.data(), 2u), 1);
        const AudFencePostInfo *s = AudSfFenceGetInfo();
        EXPECT_EQ(s->stage[0][0][0], row.expect) << row.gain;
        EXPECT_EQ(s->stage[1][2][255], row.expect) << row.gain;
        EXPECT_EQ(s->stage4[0][0], row.expect) << row.gain;
        // Beyond channel 0, the fourth block is not scaled; the blocks' room beyond 256 floats is.
        EXPECT_EQ(s->stage4[1][0], 3.0f) << row.gain;
        EXPECT_EQ(f.Block(1u, 2u)[AUD_SFENCE_BLOCK_ROOM - 1u], row.expect) << row.gain;
        // The first frame of a pair plays the stored halves (zeros so far).
        EXPECT_EQ(f.Block(0u, 0u)[0], 0.0f);
    }
    // With gain 1 the frame is not even touched: a signalling NaN keeps its bits (a multiply by
    // 1.0 would quieten it), and channel 1's record stays byte for byte.
    AudFenceGetState()->fenceGain = 1.0f;
    AudFenceGetState()->procCount = 0u;
    Frame f(2u);
    const uint32_t snan = 0x7F800001u;
    for (uint32_t b = 0; b < 4u; ++b) {
        for (uint32_t i = 0; i < AUD_SFENCE_BLOCK_ROOM; ++i) std::memcpy(&f.Block(1u, b)[i], &snan, 4u);
    }
    const std::vector<uint8_t> before = f.bytes;
    ASSERT_EQ(FenceMainProcess(f.bytes.data(), 2u), 1);
    EXPECT_EQ(std::memcmp(f.bytes.data() + AUD_SFENCE_CHN_RECORD, before.data() + AUD_SFENCE_CHN_RECORD,
                          AUD_SFENCE_CHN_RECORD),
              0);
}

TEST_F(SFenceTest, DoubledL1AtMinus60GivesCandidateOneWhateverTheOtherLevels)
{
    struct Row {
        float l1;
        int16_t lb;
        int32_t candidate;
    };
    // 2 x 16 = 32 lies below -60 dB; 17 doubled lies above, as does 20 (its plain level is below).
    const Row rows[] = {{0.0f, 30000, 1}, {16.0f, 30000, 1}, {17.0f, 30000, 2}, {20.0f, 30000, 2}, {17.0f, 1000, 3}};
    for (const Row &row : rows) {
        SetUp();
        g_script.lb = row.lb;
        Frame f(1u);
        ASSERT_EQ(Pair(f, row.l1, 1u), 2);
        EXPECT_EQ(AudSfFenceGetInfo()->candidate, row.candidate) << row.l1 << " " << row.lb;
    }
}

TEST_F(SFenceTest, HeldDecisionTakesAStrongCandidateAfterItsEdges)
{
    struct Row {
        uint32_t held;     // pairs the held decision (3) has stood after it was taken
        uint32_t takenOn;  // the strong candidate's pair that switches it
    };
    const Row rows[] = {{49u, 1u}, {50u, 8u}, {304u, 8u}, {305u, 9u}, {400u, 9u}};
    for (const Row &row : rows) {
        SetUp();
        Frame f(1u);
        g_script.lb = 1000; // Lb = L3: candidate 3
        ASSERT_EQ(Pair(f, 500.0f, 1u), 2);
        ASSERT_EQ(AudSfFenceGetInfo()->state, 3);
        for (uint32_t i = 0; i < row.held; ++i) ASSERT_EQ(Pair(f, 500.0f, 1u), 2);
        ASSERT_EQ(AudSfFenceGetInfo()->stayCount, row.held);
        g_script.lb = 30000; // Lb - L3 > 12 dB: a strong candidate 2
        uint32_t taken = 0u;
        for (uint32_t n = 1u; n <= 12u && taken == 0u; ++n) {
            ASSERT_EQ(Pair(f, 500.0f, 1u), 2);
            ASSERT_EQ(AudSfFenceGetInfo()->candidate, 2);
            if (AudSfFenceGetInfo()->state == 2) taken = n;
        }
        EXPECT_EQ(taken, row.takenOn) << "held " << row.held;
    }
}

TEST_F(SFenceTest, NoiseIndexWrapsAndTheMeanUsesTheLastHundred)
{
    struct Row {
        uint16_t start;
        uint16_t full;
        uint16_t after; // after one pair (two noise halves)
        uint16_t fullAfter;
    };
    const Row rows[] = {{29998u, 1u, 200u, 1u}, {29999u, 1u, 201u, 1u}, {98u, 0u, 100u, 1u}, {0u, 0u, 2u, 0u}};
    for (const Row &row : rows) {
        SetUp();
        g_script.noise = 1u;
        AudFencePostInfo *s = AudSfFenceGetInfo();
        s->noiseIdx = row.start;
        s->noiseHistFull = row.full;
        for (double &h : s->noiseHist) h = -50.0;
        s->noiseSum = -5000.0;
        s->noiseMean = row.full != 0u ? -50.0 : 0.0;
        Frame f(1u);
        ASSERT_EQ(Pair(f, 500.0f, 1u), 2);
        EXPECT_EQ(s->noiseIdx, row.after) << row.start;
        EXPECT_EQ(s->noiseHistFull, row.fullAfter) << row.start;
        double sum = 0.0;
        for (double h : s->noiseHist) sum += h;
        EXPECT_NEAR(s->noiseSum, sum, 1e-6) << row.start;
        EXPECT_NEAR(s->noiseMean, row.fullAfter != 0u ? sum / 100.0 : 0.0, 1e-9) << row.start;
    }
}

TEST_F(SFenceTest, NoiseBankFillsInChunksAndIsReadOnlyOnceFull)
{
    g_script.noise = 1u;
    AudFencePostInfo *s = AudSfFenceGetInfo();
    s->bankWrite = s->bankRead = 0u;
    s->bankFull = 0u;
    s->bankStageLen = 0u;
    Frame f(1u);
    g_script.lb = 30000; // candidate 2: the bank's output goes to the frame
    // Each pair offers the kept block of the previous one, then this pair's first half / 6. The
    // model update's input is L0 (500) and zeros, so from the second pair on a pair writes 768
    // zeros and then 512 samples of 83 and 256 zeros; 4 pairs make a 6144-sample chunk.
    for (uint32_t pair = 1u; pair <= 100u; ++pair) {
        ASSERT_EQ(Pair(f, 500.0f, 1u), 2);
        if (pair < 100u) {
            ASSERT_EQ(s->bankFull, 0u) << pair;
            ASSERT_EQ(s->bankRead, 0u) << pair; // silence until full
            EXPECT_EQ(f.Block(0u, 0u)[0], 0.0f) << pair;
        }
        EXPECT_EQ(s->bankWrite, (pair % 100u) / 4u * AUD_SFENCE_BANK_CHUNK) << pair;
    }
    EXPECT_EQ(s->bankFull, 1u);
    EXPECT_EQ(s->bank[AUD_SFENCE_BANK_CHUNK + 768u + 10u], 83);
    EXPECT_EQ(s->bank[AUD_SFENCE_BANK_CHUNK + 10u], 0);
    // The pair that filled it already read from it (the noise steps come before the decision).
    EXPECT_EQ(s->bankRead, AUD_SFENCE_MODEL);
    ASSERT_EQ(Pair(f, 500.0f, 1u), 2);
    EXPECT_EQ(s->bankRead, 2u * AUD_SFENCE_MODEL);
    // That read covered bank[1536..3071]: pair 2's 83s start at 2304, i.e. block 1, sample 256.
    EXPECT_EQ(f.Block(0u, 1u)[255], 0.0f);
    EXPECT_FLOAT_EQ(f.Block(0u, 1u)[266], 83.0f * 2.3f);
}

TEST_F(SFenceTest, AllMicrophonesOffGiveZeroOutput)
{
    for (uint8_t off : {0u, 1u}) {
        SetUp();
        g_script.micsOff = off;
        g_script.lb = 1000; // candidate 3: the zone path keeps the model's output in place
        Frame f(1u);
        ASSERT_EQ(Pair(f, 500.0f, 1u), 2);
        bool allZero = true;
        for (uint32_t b = 0; b < 3u; ++b) {
            for (uint32_t i = 0; i < AUD_SFENCE_PAIR; ++i) allZero = allZero && f.Block(0u, b)[i] == 0.0f;
        }
        EXPECT_EQ(allZero, off != 0u);
        if (off == 0u) {
            EXPECT_FLOAT_EQ(f.Block(0u, 0u)[0], 1000.0f * 2.3f);
        }
    }
}

TEST_F(SFenceTest, DumpsLandUnderTheCaptureRootWithoutFollowingLinks)
{
    const vyra::test::TempDir scratch("sfence_cap");
    ASSERT_FALSE(scratch.path().empty());
    const char *tmpl = scratch.path().c_str();
    const std::string root = std::string(tmpl) + "/audpcm/";
    g_script.root = root;
    g_script.capOpen = 1u;
    ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
    // A planted link where one dump would go.
    const std::string target = std::string(tmpl) + "/target";
    ASSERT_EQ(symlink(target.c_str(), (root + "outData.pcm").c_str()), 0);
    Frame f(6u);
    ASSERT_EQ(Pair(f, 500.0f, 6u), 2);
    struct stat st = {};
    EXPECT_NE(stat(target.c_str(), &st), 0) << "the link was followed";
    EXPECT_EQ(lstat((root + "outData.pcm").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    struct Size {
        const char *name;
        off_t bytes;
    };
    const Size sizes[] = {{"input_echo_mic1_16k.pcm", 1024}, {"input_make_mic6_16k.pcm", 1024},
                          {"outBeforeResData.pcm", 1024},    {"outBranchData.pcm", 2048},
                          {"out_after_ans.pcm", 1536},       {"out_in_original_mic1.pcm", 1024},
                          {"out_post_process.pcm", 1024},    {"outsideRes.pcm", 1024}};
    for (const Size &s : sizes) {
        ASSERT_EQ(lstat((root + s.name).c_str(), &st), 0) << s.name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << s.name;
        EXPECT_EQ(st.st_size, s.bytes) << s.name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << s.name;
    }
    uint32_t files = 0u;
    for (uint32_t k = 0; k < AUD_SFENCE_DUMPS; ++k) {
        files += lstat((root + AudSfFenceDumpName(k)).c_str(), &st) == 0 ? 1u : 0u;
    }
    EXPECT_EQ(files, AUD_SFENCE_DUMPS);
    // The capture point closed: every file is closed, nothing more is written.
    g_script.capOpen = 0u;
    ASSERT_EQ(Pair(f, 500.0f, 6u), 2);
    for (int fd : AudSfFenceGetInfo()->dump) EXPECT_LT(fd, 0);
    ASSERT_EQ(lstat((root + "outBranchData.pcm").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 2048);
    const std::string cmd = std::string("rm -rf ") + tmpl;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

} // namespace
