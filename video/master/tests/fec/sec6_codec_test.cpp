// The sliding-window matrix codec end to end: an encoder and a decoder codec, each on its own
// column ring, with the losses in between; every row the decoder holds is compared with what was
// sent after every frame.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/loss_model.h"
#include "sec6/matrix_codec.h"
#include "sec6/sec6_trace.h"

namespace sec6 {
namespace {

TCodecMap CodecMap(uint32_t k, uint32_t r, uint32_t w, uint32_t b)
{
    return {{"CodecType", "matrix_fr"},           {"GaloisFieldExtensionDegree", "8"},
            {"InfoPacketsPerFrame", std::to_string(k)}, {"ParityPacketsPerFrame", std::to_string(r)},
            {"WindowSize", std::to_string(w)},    {"BackwardSteps", std::to_string(b)}};
}

std::string g_traced;
void RecordTrace(const char *format, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    g_traced += buf;
}

struct Code {
    uint32_t K, R, W, B;
    uint32_t dataNum; // information rows carrying data; the rest are zero blocks
    uint32_t chkNum;  // parity rows sent
    uint32_t slot;
};

// Which rows of the newest frame are lost: info rows 0..K-1, then parity rows.
using Losses = std::vector<bool>;

class Link {
public:
    explicit Link(const Code &c, uint64_t seed = 1)
        : c_(c), rng_(seed), enc_(CodecMap(c.K, c.R, c.W, c.B), encResult_),
          dec_(CodecMap(c.K, c.R, c.W, c.B), decResult_)
    {
        uint32_t err = 0;
        encBuf_.init(c.W + c.B, c.K + c.R, c.slot, &err);
        EXPECT_EQ(err, 0u);
        decBuf_.init(c.W + c.B, c.K + c.R, c.slot, &err);
        EXPECT_EQ(err, 0u);
        EXPECT_EQ(encResult_, 0);
        EXPECT_EQ(decResult_, 0);
    }

    // Sends one frame through the losses; before the codec runs, late (a packet of an older
    // column, k back after this frame's column is in place) can hand in delayed rows.
    void Frame(const Losses &lost, const std::function<void()> &late = nullptr)
    {
        std::vector<std::vector<uint8_t>> info(c_.K, std::vector<uint8_t>(c_.slot, 0));
        for (uint32_t i = 0; i < c_.dataNum; ++i) {
            for (auto &b : info[i]) {
                b = static_cast<uint8_t>(rng_());
            }
            std::memcpy(encBuf_.slot(0, i), info[i].data(), c_.slot);
        }
        enc_.encode(&encBuf_, c_.slot, c_.chkNum);
        std::vector<std::vector<uint8_t>> parity(c_.chkNum);
        for (uint32_t r = 0; r < c_.chkNum; ++r) {
            parity[r].assign(encBuf_.slot(0, c_.K + r), encBuf_.slot(0, c_.K + r) + c_.slot);
        }
        encBuf_.tickCol();
        enc_.tickSect();

        // The receiving side, as the sec7 decoder fills a column.
        uint32_t gotInfo = 0;
        uint32_t gotParity = 0;
        for (uint32_t i = 0; i < c_.K; ++i) {
            const bool gone = i < c_.dataNum && lost[i];
            if (gone) {
                decBuf_.setMissing(0, i, true);
                decBuf_.ersPerCol(0) += 1;
                ++lostCount_;
            } else {
                std::memcpy(decBuf_.slot(0, i), info[i].data(), c_.slot);
                ++gotInfo;
            }
        }
        for (uint32_t r = 0; r < c_.R; ++r) {
            const bool gone = r >= c_.chkNum || lost[c_.K + r];
            if (gone) {
                decBuf_.setMissing(0, c_.K + r, true);
            } else {
                std::memcpy(decBuf_.slot(0, c_.K + r), parity[r].data(), c_.slot);
                ++gotParity;
            }
        }
        decBuf_.parityPerCol(0) = c_.R;
        sent_.push_front(std::move(info));
        if (sent_.size() > c_.W + c_.B) {
            sent_.pop_back();
        }
        if (late) {
            late();
        }
        before_.clear();
        for (uint32_t k = 0; k < c_.W + c_.B; ++k) {
            uint32_t par = 0;
            for (uint32_t r = 0; r < c_.R; ++r) {
                par += decBuf_.isMissing(k, c_.K + r) ? 0 : 1;
            }
            before_ += std::to_string(decBuf_.ersPerCol(k)) + "/" + std::to_string(par) + " ";
        }
        predicted_ = dec_.matrix()->canRecover(&decBuf_, gotInfo, gotParity);
        result_ = dec_.decode(&decBuf_, c_.slot);
        CheckRows();
        repaired_ = AllRepaired();
        // The oldest column leaves with this tick.
        if (sent_.size() == c_.W + c_.B) {
            const uint32_t k = c_.W + c_.B - 1;
            for (uint32_t i = 0; i < c_.dataNum; ++i) {
                unrepaired_ += decBuf_.isMissing(k, i) ? 1 : 0;
            }
        }
        oldestParityRetired_ = true;
        for (uint32_t r = 0; r < c_.R; ++r) {
            oldestParityRetired_ = oldestParityRetired_ && decBuf_.isMissing(c_.W + c_.B - 1, c_.K + r);
        }
        decBuf_.tickCol();
        dec_.tickSect();
    }

    // Every present row equals what was sent; the missing counters match the flags.
    void CheckRows()
    {
        for (uint32_t k = 0; k < sent_.size(); ++k) {
            int32_t missing = 0;
            for (uint32_t i = 0; i < c_.K; ++i) {
                if (decBuf_.isMissing(k, i)) {
                    ++missing;
                    continue;
                }
                ASSERT_EQ(std::memcmp(decBuf_.slot(k, i), sent_[k][i].data(), c_.slot), 0)
                    << "column " << k << " row " << i << " differs";
            }
            ASSERT_EQ(decBuf_.ersPerCol(k), missing) << "column " << k;
        }
    }

    bool AllRepaired() const
    {
        for (uint32_t k = 0; k < c_.W + c_.B; ++k) {
            if (decBuf_.ersPerCol(k) != 0) {
                return false;
            }
        }
        return true;
    }
    // Counts of the column that is about to leave: missing rows still flagged.
    bool MissingNow(uint32_t kAfterTick, uint32_t row) const { return decBuf_.isMissing(kAfterTick, row); }

    const Code c_;
    std::mt19937_64 rng_;
    int32_t encResult_ = 1;
    int32_t decResult_ = 1;
    TCodec enc_;
    TCodec dec_;
    TCircleVoidBuffer3D encBuf_;
    TCircleVoidBuffer3D decBuf_;
    std::deque<std::vector<std::vector<uint8_t>>> sent_;
    bool predicted_ = false;
    bool repaired_ = false; // nothing missing in the reach after the last decode, before its tick
    std::string before_; // missing/usable parity per column before the last decode
    bool oldestParityRetired_ = false; // after the last decode, before its tick
    int32_t result_ = -1;
    uint64_t lostCount_ = 0;
    uint64_t unrepaired_ = 0;
};

Losses None(const Code &c) { return Losses(c.K + c.R, false); }

TEST(Sec6Codec, MapsAndWindowsAreCheckedBeforeAnyCodecExists)
{
    struct Case {
        const char *what;
        TCodecMap map;
        int32_t result;
    };
    auto with = [](TCodecMap m, const std::string &key, const char *value) {
        if (value == nullptr) {
            m.erase(key);
        } else {
            m[key] = value;
        }
        return m;
    };
    const TCodecMap good = CodecMap(24, 24, 3, 6);
    const Case cases[] = {
        {"the channels' code", good, 0},
        {"no backward steps", with(good, "BackwardSteps", nullptr), 0},
        {"the widest window", CodecMap(24, 24, 5, 4), 0},
        {"a trailing space", with(good, "CodecType", "matrix_fr "), -1},
        {"another kind", with(good, "CodecType", "Matrix_fr"), -1},
        {"no kind", with(good, "CodecType", nullptr), -1},
        {"no window", with(good, "WindowSize", nullptr), -1},
        {"degree 0", with(good, "GaloisFieldExtensionDegree", "0"), -1},
        {"no information rows", with(good, "InfoPacketsPerFrame", nullptr), -1},
        {"no parity rows", with(good, "ParityPacketsPerFrame", "0"), -1},
        {"K times W above 120", CodecMap(25, 4, 5, 0), -1},
        {"R times W above 120", CodecMap(4, 41, 3, 0), -1},
        {"window 6 of 24 rows", CodecMap(24, 24, 6, 3), -1},
    };
    for (const Case &c : cases) {
        int32_t result = 7;
        TCodec codec(c.map, result);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(codec.matrix() != nullptr, c.result == 0) << c.what;
    }
}

TEST(Sec6Codec, SectionArithmetic)
{
    struct Mod {
        int32_t a, b, want;
    };
    for (const Mod &m : {Mod{-1, 3, 2}, Mod{-3, 3, 0}, Mod{5, 0, 0}, Mod{-7, 3, 2}, Mod{7, 3, 1}, Mod{0, 1, 0}}) {
        EXPECT_EQ(ModNeg(m.a, m.b), m.want) << m.a << " mod " << m.b;
    }
    SEC6_SetTrace(RecordTrace);
    g_traced.clear();
    int32_t result = 1;
    TCodec codec(CodecMap(24, 24, 3, 6), result);
    ASSERT_EQ(result, 0);
    MatrixFRCodec &m = *codec.matrix();
    codec.tickSect();
    codec.tickSect();
    EXPECT_EQ(m.section(), 2u);
    codec.tickSect();
    EXPECT_EQ(m.section(), 0u);
    codec.tickSect();
    codec.reset(0);
    EXPECT_EQ(m.section(), 0u);
    EXPECT_EQ(m.window(), 3u);
    codec.reset(2);
    EXPECT_EQ(m.window(), 2u);
    EXPECT_TRUE(g_traced.empty()) << g_traced;
    // A wider window than the one the tables were made for is refused and traced.
    codec.reset(4);
    EXPECT_EQ(m.window(), 2u);
    EXPECT_NE(g_traced.find("Error: <SEC6><reset>"), std::string::npos) << g_traced;
    EXPECT_NE(g_traced.find("window[4] above the created window[3]"), std::string::npos) << g_traced;
    EXPECT_EQ(g_traced.substr(g_traced.size() - 2), "\r\n");
}

// Every single and every double loss of one frame is repaired in that frame when enough parity
// of the frame itself arrives.
TEST(Sec6Codec, EverySingleAndPairLossIsRepairedAtOnce)
{
    const Code c{4, 2, 2, 3, 4, 2, 40};
    const uint32_t rows = c.K + c.R;
    for (uint32_t a = 0; a < rows; ++a) {
        for (uint32_t b = a; b < rows; ++b) {
            Link link(c, 1000 + a * rows + b);
            for (int f = 0; f < 4; ++f) {
                link.Frame(None(c));
            }
            Losses lost = None(c);
            lost[a] = lost[b] = true;
            link.Frame(lost);
            EXPECT_TRUE(link.predicted_) << a << "," << b;
            EXPECT_EQ(link.result_, 0) << a << "," << b;
            EXPECT_TRUE(link.repaired_) << a << "," << b;
            ASSERT_FALSE(HasFatalFailure());
        }
    }
}

TEST(Sec6Codec, BurstBeyondOneFrameIsRepairedByTheNextFrame)
{
    const Code c{4, 2, 2, 3, 4, 2, 40};
    Link link(c);
    for (int f = 0; f < 3; ++f) {
        link.Frame(None(c));
    }
    Losses lost = None(c);
    lost[0] = lost[1] = lost[2] = true;
    link.Frame(lost);
    EXPECT_FALSE(link.predicted_);
    EXPECT_EQ(link.result_, 1);
    EXPECT_TRUE(link.MissingNow(1, 1)); // now one column back
    link.Frame(None(c));
    EXPECT_TRUE(link.predicted_);
    EXPECT_EQ(link.result_, 0);
    EXPECT_TRUE(link.repaired_);
}

TEST(Sec6Codec, LatePacketTakesItsPartInTheRepair)
{
    const Code c{4, 2, 2, 2, 4, 2, 40};
    for (bool withLate : {false, true}) {
        Link link(c, 77);
        link.Frame(None(c));
        Losses lost = None(c);
        lost[0] = lost[1] = lost[2] = true;
        link.Frame(lost);
        ASSERT_EQ(link.result_, 1);
        std::vector<uint8_t> row0 = link.sent_[0][0];
        Losses parityGone = None(c);
        parityGone[4] = parityGone[5] = true;
        link.Frame(parityGone, [&] {
            if (withLate) {
                link.dec_.insertPacket(&link.decBuf_, row0.data(), 1, 0, c.slot);
                EXPECT_FALSE(link.decBuf_.isMissing(1, 0));
                // A second copy of a row that is no longer missing changes nothing.
                std::vector<uint8_t> junk(c.slot, 0xEE);
                link.dec_.insertPacket(&link.decBuf_, junk.data(), 1, 0, c.slot);
            }
        });
        EXPECT_EQ(link.result_, withLate ? 0 : 1) << withLate;
        EXPECT_EQ(link.repaired_, withLate);
    }
}

TEST(Sec6Codec, LossLeftInTheOldestColumnRetiresItsParities)
{
    const Code c{4, 2, 1, 3, 4, 2, 24};
    Link link(c);
    Losses lost = None(c);
    lost[0] = lost[1] = lost[2] = true;
    link.Frame(lost);
    EXPECT_EQ(link.result_, 1);
    for (uint32_t f = 1; f < c.B; ++f) {
        link.Frame(None(c));
        EXPECT_FALSE(link.oldestParityRetired_) << f;
    }
    EXPECT_EQ(link.unrepaired_, 0u);
    // This decode finds the loss in the oldest column (B + W - 1 back) and gives it up.
    link.Frame(None(c));
    EXPECT_TRUE(link.oldestParityRetired_);
    EXPECT_EQ(link.unrepaired_, 3u);
}

struct StreamCase {
    const char *name;
    Code code;
    int model; // 0 Bernoulli, 1 Gilbert-Elliott
    double loss;
    double burst;
    uint64_t seed;
    int frames;
};

class Sec6CodecStream : public ::testing::TestWithParam<StreamCase> {};

// Seeded losses over a long stream: whatever the codec says it can repair comes back
// byte-exact (checked after every frame), and its prediction agrees with each decode.
TEST_P(Sec6CodecStream, RepairsExactlyWhatItPredicts)
{
    const StreamCase &s = GetParam();
    std::printf("seed %llu\n", static_cast<unsigned long long>(s.seed));
    Link link(s.code, s.seed);
    vyratest::Bernoulli bern(s.seed, s.loss);
    vyratest::GilbertElliott ge(s.seed, s.loss, s.burst);
    const Code &c = s.code;
    uint64_t agree = 0;
    uint64_t predictedRepairs = 0;
    for (int f = 0; f < s.frames; ++f) {
        Losses lost = None(c);
        // Packets go out in order: the data rows, then the check rows.
        for (uint32_t i = 0; i < c.dataNum; ++i) {
            lost[i] = s.model == 0 ? bern.Drop() : ge.Drop();
        }
        for (uint32_t r = 0; r < c.chkNum; ++r) {
            lost[c.K + r] = s.model == 0 ? bern.Drop() : ge.Drop();
        }
        link.Frame(lost);
        ASSERT_FALSE(HasFatalFailure()) << "frame " << f;
        const bool repaired = link.repaired_;
        if (link.predicted_ == repaired) {
            ++agree;
        } else {
            // Counting cannot see a singular mixed system; nothing else may disagree.
            ASSERT_EQ(link.result_, 2) << "frame " << f << " predicted " << link.predicted_ << " before " << link.before_;
        }
        predictedRepairs += link.predicted_ ? 1 : 0;
    }
    EXPECT_GT(link.lostCount_, 0u);
    EXPECT_GT(predictedRepairs, 0u);
    std::printf("%s: lost %llu, unrepaired %llu, agreement %llu of %d\n", s.name,
                static_cast<unsigned long long>(link.lostCount_), static_cast<unsigned long long>(link.unrepaired_),
                static_cast<unsigned long long>(agree), s.frames);
}

const StreamCase kStreams[] = {
    {"small_bernoulli10", {4, 2, 2, 3, 4, 2, 32}, 0, 0.10, 0, 11, 3000},
    {"w3_bernoulli5", {24, 24, 3, 6, 8, 2, 48}, 0, 0.05, 0, 12, 1500},
    {"w3_ge5_burst4", {24, 24, 3, 6, 24, 8, 48}, 1, 0.05, 4, 13, 600},
    {"w3_ge10_burst8", {24, 24, 3, 6, 16, 8, 48}, 1, 0.10, 8, 14, 600},
    {"w1_bernoulli10", {24, 24, 1, 8, 16, 4, 48}, 0, 0.10, 0, 15, 600},
    {"w5_ge5_burst2", {24, 24, 5, 4, 12, 4, 48}, 1, 0.05, 2, 16, 600},
    {"w2_full_slots", {24, 24, 2, 7, 24, 6, 1500}, 1, 0.02, 2, 17, 120},
};

INSTANTIATE_TEST_SUITE_P(Seeded, Sec6CodecStream, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<StreamCase> &i) { return std::string(i.param.name); });

} // namespace
} // namespace sec6
