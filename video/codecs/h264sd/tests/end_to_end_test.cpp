// Streams made by x264, fed as the engine feeds them (one chunk per access unit), reach the
// engine's callback with every picture equal to libavcodec's decode of the same stream.
#include <gtest/gtest.h>

#include "decoder_manager.h"
#include "h264sd_harness.h"
#include "x264_stream.h"
#include "x265_stream.h"

#include <dlfcn.h>

#include "vyra_test_paths.h"

namespace {

struct StreamRow {
    const char *name;
    h264d_test::StreamSettings settings;
};

class H264sdEndToEnd : public ::testing::TestWithParam<StreamRow> {
protected:
    void TearDown() override { Engine::Get().Stop(); }
};

// Feeds a stream chunk by chunk; the engine gives pictures back as it gets them.
void FeedAndCompare(const h264d_test::Stream &stream, uint32_t channel)
{
    std::vector<h264d_test::OraclePicture> oracle;
    ASSERT_TRUE(h264d_test::OracleDecode(stream.bytes, stream.accessUnits, &oracle));
    ASSERT_FALSE(oracle.empty());
    DecoderManager &m = DecoderManager::GetInstance();
    Engine::Get().Start([](tagOS_S_VIDEO_CODEC_IMG_INFO *img) { return DecoderManager::GetInstance().DecoderReleaseBuffer(img); });
    VyraVideoCodecDecParam p = MakeDecParam(channel);
    void *handle = nullptr;
    ASSERT_EQ(m.CreateDecoder(&handle, &p), 0);
    for (size_t i = 0; i < stream.accessUnits.size(); ++i) {
        size_t begin = stream.accessUnits[i];
        size_t end = i + 1 < stream.accessUnits.size() ? stream.accessUnits[i + 1] : stream.bytes.size();
        // The engine waits for its slot as the two-slot intake asks; a refused unit would be a loss.
        ASSERT_EQ(m.DecoderProcessBuffer(stream.bytes.data() + begin, static_cast<unsigned>(end - begin), &p), 0)
            << "access unit " << i;
        // The intake keeps two units in flight: give the decode thread the time a real stream gives it.
        Engine::Get().WaitFor([&] { return Engine::Get().pictures.size() + 2 >= i; }, 5000);
    }
    ASSERT_TRUE(Engine::Get().WaitFor([&] { return Engine::Get().pictures.size() >= oracle.size(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m.DeleteDecoder(channel), 0);
    Engine::Get().Stop();
    std::vector<SeenPicture> seen = Engine::Get().pictures;
    ASSERT_EQ(seen.size(), oracle.size()) << "every picture reaches the engine";
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].width, uint32_t(oracle[i].width)) << i;
        EXPECT_EQ(seen[i].height, uint32_t(oracle[i].height)) << i;
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_EQ(seen[i].md5[plane], oracle[i].md5[plane]) << "picture " << i << " plane " << plane;
        }
    }
}

TEST_P(H264sdEndToEnd, EveryPictureMatchesLibavcodec)
{
    h264d_test::Stream stream = h264d_test::MakeStream(GetParam().settings);
    ASSERT_TRUE(stream.error.empty()) << stream.error;
    FeedAndCompare(stream, 11);
}

h264d_test::StreamSettings Settings(const char *profile, const char *params, int w, int h, int frames)
{
    h264d_test::StreamSettings s;
    s.profile = profile;
    s.params = params;
    s.width = w;
    s.height = h;
    s.frames = frames;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, H264sdEndToEnd,
    ::testing::Values(StreamRow{"high", Settings("high", "", 320, 180, 24)},
                      StreamRow{"baseline", Settings("baseline", "", 176, 144, 16)},
                      // Several slices per picture, behind three-byte start codes.
                      StreamRow{"slices", Settings("main", "slice-max-size=300", 320, 240, 12)}),
    [](const ::testing::TestParamInfo<StreamRow> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A damaged access unit (its slice cut in half, as a lost packet leaves it): no crash, I-frame
// requests, nothing shown until the next IDR, and from there every picture equal again.
TEST(H264sdDamage, ADamagedUnitFreezesUntilTheNextIdrWhichIsExactAgain)
{
    h264d_test::StreamSettings s;
    s.profile = "main";
    s.width = 320;
    s.height = 240;
    s.frames = 16;
    s.params = "keyint=8:min-keyint=8:scenecut=0";
    h264d_test::Stream stream = h264d_test::MakeStream(s);
    ASSERT_TRUE(stream.error.empty()) << stream.error;
    std::vector<h264d_test::OraclePicture> oracle;
    ASSERT_TRUE(h264d_test::OracleDecode(stream.bytes, stream.accessUnits, &oracle));
    ASSERT_EQ(oracle.size(), 16u);
    DecoderManager &m = DecoderManager::GetInstance();
    Engine::Get().Start(
        [](tagOS_S_VIDEO_CODEC_IMG_INFO *img) { return DecoderManager::GetInstance().DecoderReleaseBuffer(img); });
    VyraVideoCodecDecParam p = MakeDecParam(13);
    void *handle = nullptr;
    ASSERT_EQ(m.CreateDecoder(&handle, &p), 0);
    for (size_t i = 0; i < stream.accessUnits.size(); ++i) {
        size_t begin = stream.accessUnits[i];
        size_t end = i + 1 < stream.accessUnits.size() ? stream.accessUnits[i + 1] : stream.bytes.size();
        std::vector<uint8_t> chunk(stream.bytes.begin() + begin, stream.bytes.begin() + end);
        if (i == 3) {
            chunk.resize(chunk.size() / 2);
        }
        (void)m.DecoderProcessBuffer(chunk.data(), unsigned(chunk.size()), &p);
        Engine::Get().WaitFor([&] { return Engine::Get().reports.size() >= i; }, 5000);
    }
    ASSERT_TRUE(Engine::Get().WaitFor([] { return Engine::Get().pictures.size() >= 11; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m.DeleteDecoder(13), 0);
    Engine::Get().Stop();
    EXPECT_GE(Engine::Get().requests, 1);
    std::vector<SeenPicture> seen = Engine::Get().pictures;
    std::vector<size_t> expected = {0, 1, 2, 8, 9, 10, 11, 12, 13, 14, 15};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_EQ(seen[i].md5[plane], oracle[expected[i]].md5[plane]) << "picture " << expected[i];
        }
    }
}

} // namespace

namespace {

// An H.265 stream through the plug-in as the engine feeds it: every picture equal to libavcodec's
// HEVC decode, typed from its NAL unit (intra every keyint-th). The library completes a picture
// when the next one begins, so the last one comes out once the stream shows its end.
void FeedH265AndCompare(const h265_test::Stream &stream, uint32_t channel, uint32_t w, uint32_t h, size_t keyint)
{
    std::vector<h264d_test::OraclePicture> oracle;
    ASSERT_TRUE(h264d_test::OracleDecode(stream.bytes, stream.accessUnits, &oracle, h264d_test::OracleCodec::kHevc));
    ASSERT_EQ(oracle.size(), stream.accessUnits.size());
    DecoderManager &m = DecoderManager::GetInstance();
    Engine::Get().Start(
        [](tagOS_S_VIDEO_CODEC_IMG_INFO *img) { return DecoderManager::GetInstance().DecoderReleaseBuffer(img); });
    VyraVideoCodecDecParam p = MakeDecParam(channel, VYRA_VIDEO_CODEC_TYPE_H265_SW, w, h);
    void *handle = nullptr;
    ASSERT_EQ(m.CreateDecoder(&handle, &p), 0);
    EXPECT_NE(handle, nullptr);
    for (size_t i = 0; i < stream.accessUnits.size(); ++i) {
        // Picture i - 1 comes out with chunk i: each chunk goes in once the ones before are out.
        EXPECT_TRUE(Engine::Get().WaitFor([&] { return Engine::Get().pictures.size() + 1 >= i; }));
        size_t begin = stream.accessUnits[i];
        size_t end = i + 1 < stream.accessUnits.size() ? stream.accessUnits[i + 1] : stream.bytes.size();
        EXPECT_EQ(m.DecoderProcessBuffer(stream.bytes.data() + begin, static_cast<unsigned>(end - begin), &p), 0)
            << "access unit " << i;
    }
    EXPECT_TRUE(Engine::Get().WaitFor([&] { return Engine::Get().pictures.size() >= oracle.size() - 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Engine::Get().PictureCount(), oracle.size() - 1) << "the last picture waits for the stream's next word";
    uint8_t endOfSequence[] = {0, 0, 0, 1, 36 << 1, 1};
    EXPECT_EQ(m.DecoderProcessBuffer(endOfSequence, sizeof(endOfSequence), &p), 0);
    EXPECT_TRUE(Engine::Get().WaitFor([&] { return Engine::Get().pictures.size() >= oracle.size(); }));
    EXPECT_EQ(m.DeleteDecoder(channel), 0);
    Engine::Get().Stop();
    std::vector<SeenPicture> seen = Engine::Get().pictures;
    ASSERT_EQ(seen.size(), oracle.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].width, w);
        EXPECT_EQ(seen[i].height, h);
        EXPECT_EQ(seen[i].profile, 0u) << "H.265 pictures carry no profile";
        for (int plane = 0; plane < 3; ++plane) {
            EXPECT_EQ(seen[i].md5[plane], oracle[i].md5[plane]) << "picture " << i << " plane " << plane;
        }
    }
    // Reported as the engine counts them: intra 2, P 0.
    std::vector<std::pair<int, int>> reports = Engine::Get().reports;
    ASSERT_EQ(reports.size(), oracle.size());
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].first, i % keyint == 0 ? 2 : 0) << i;
        EXPECT_EQ(reports[i].second, 1) << i;
    }
}

TEST(H264sdH265EndToEnd, EveryPictureMatchesLibavcodecAndTheLastComesOutAtTheEndOfSequence)
{
    h265_test::StreamSettings s;
    s.preset = "ultrafast";
    s.tune = "zerolatency";
    s.params = "keyint=5:min-keyint=5";
    s.width = 320;
    s.height = 180;
    s.frames = 12;
    h265_test::Stream stream = h265_test::MakeStream(s);
    ASSERT_TRUE(stream.error.empty()) << stream.error;
    FeedH265AndCompare(stream, 14, 320, 180, 5);
}

// Four slices per picture, the later ones behind three-byte start codes: one unit per slice.
TEST(H264sdH265EndToEnd, MultiSlicePicturesMatchLibavcodec)
{
    h265_test::Stream stream = h265_test::MakeStreamWithFfmpeg("slices=4:keyint=4:min-keyint=4:sao=0:bframes=0", 352, 288, 8);
    ASSERT_TRUE(stream.error.empty()) << stream.error;
    FeedH265AndCompare(stream, 16, 352, 288, 4);
}

// A library that lacks the H.265 entry points fails the creation with the creation line.
TEST(H264sdH265EndToEnd, ALibraryWithoutTheEntryPointsFailsTheCreation)
{
    LogLines::Get().Install();
    LogLines::Get().Clear();
    void *h264 = dlopen(H264D_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h264, nullptr);
    SwDecSeamSetH265Library(h264);
    VyraVideoCodecDecParam p = MakeDecParam(15, VYRA_VIDEO_CODEC_TYPE_H265_HW);
    void *handle = nullptr;
    EXPECT_EQ(DecoderManager::GetInstance().CreateDecoder(&handle, &p), -1);
    EXPECT_EQ(LogLines::Get().Count("IQV264D_Create failed! ChannelID[15]"), 1u);
    SwDecSeamSetH265Library(nullptr);
    dlclose(h264);
}

} // namespace
