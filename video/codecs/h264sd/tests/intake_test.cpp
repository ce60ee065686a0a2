// The intake of a decoder with real threads: the NAL header check, the two slots and the wait
// for parameter sets after a loss, the I-frame requests, freeze and the refused hand-over.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "codec_clock.h"
#include "decoder_manager.h"
#include "h264sd_harness.h"
#include "vyra_test_paths.h"
#include "bit_writer.h"
#include "x264_stream.h"

namespace {

// Feeds H.264 and H.265 units to SoftwareDecoder, either straight into CheckIfrm or through
// DecoderManager with its threads running, and checks result codes, free slots, log lines and what
// reaches Engine. The fixture encodes one short stream, Au cuts one picture out of it and Feed
// passes it on. Latch puts a library in place whose decode call can be held, so a test decides
// when both slots are taken. Engine, log tap, clock and library override are process-wide, so
// tests set them up and put the overrides back.
struct IfrmRow {
    std::vector<uint8_t> unit;
    int result;
};

TEST(H264sdIntake, CheckIfrmReadsTheHeaderBehindThreeAndFourByteCodesOnly)
{
    SoftwareDecoder d(5, VYRA_VIDEO_CODEC_TYPE_H264_SW);
    // The low five bits of 0x41 are 1, a non-IDR slice. This decoder is not waiting after a loss,
    // so the slice passes.
    std::vector<IfrmRow> rows = {
        {{}, -1},
        {{0}, -1},
        {{0, 0}, -1},
        {{0, 0, 1}, -1},          // code without header byte
        {{0, 0, 0, 1}, -1},       // four-byte code without header byte
        {{0, 0, 1, 0x41}, 0},     // three-byte code, P slice
        {{0, 0, 0, 1, 0x41}, 0},  // four-byte code
        {{1, 2, 3, 4, 5}, -1},    // no start code
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        // A heap copy of exactly the unit's size: a read past it is an ASan report.
        std::unique_ptr<unsigned char[]> copy(new unsigned char[rows[i].unit.size() + 0]);
        if (!rows[i].unit.empty()) {
            std::memcpy(copy.get(), rows[i].unit.data(), rows[i].unit.size());
        }
        // The empty row goes in as a null pointer with size 0.
        EXPECT_EQ(d.CheckIfrm(0, rows[i].unit.empty() ? nullptr : copy.get(), unsigned(rows[i].unit.size())),
                  rows[i].result)
            << "row " << i;
    }
}

// Time stands still unless a test adds to it. The first reading scales milliseconds to
// nanoseconds, 5000 to 5,000,000,000, and the last entry returns at once without moving the time.
// The value carries over between tests, so only differences count.
uint64_t g_handMs = 5000;
const CodecClock kHandClock = {[] { return g_handMs * 1000000u; }, [] { return g_handMs; },
                               [] { return g_handMs; }, [](uint32_t) {}};

class H264sdThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogLines::Get().Install();
        LogLines::Get().Clear();
        Engine::Get().Start(
            [](tagOS_S_VIDEO_CODEC_IMG_INFO *img) { return DecoderManager::GetInstance().DecoderReleaseBuffer(img); });
        h264d_test::StreamSettings s;
        s.profile = "main";
        s.width = 176;
        s.height = 144;
        s.frames = 16;
        // A fixed interval of 8 without scene cuts puts the IDR pictures at units 0 and 8 of 16;
        // the tests rely on Au(0) and Au(8) being those.
        s.params = "keyint=8:min-keyint=8:scenecut=0";
        stream = h264d_test::MakeStream(s);
        ASSERT_TRUE(stream.error.empty()) << stream.error;
    }
    // The decoder goes first, while the engine can still take its callbacks; Stop then returns the
    // pictures left over. The result of the delete is ignored because a test may have deleted the
    // channel itself.
    void TearDown() override
    {
        (void)DecoderManager::GetInstance().DeleteDecoder(kChannel);
        Engine::Get().Stop();
        CodecClockSeamSet(nullptr);
    }
    // accessUnits holds start offsets, so a unit ends where the next one starts, and the last one
    // at the end of the stream. The index must be below the number of units.
    std::vector<uint8_t> Au(size_t i)
    {
        size_t b = stream.accessUnits[i];
        size_t e = i + 1 < stream.accessUnits.size() ? stream.accessUnits[i + 1] : stream.bytes.size();
        return std::vector<uint8_t>(stream.bytes.begin() + b, stream.bytes.begin() + e);
    }
    int Feed(const std::vector<uint8_t> &chunk, uint32_t freeze = 0)
    {
        VyraVideoCodecDecParam p = MakeDecParam(kChannel);
        p.decFreeze = freeze;
        return DecoderManager::GetInstance().DecoderProcessBuffer(chunk.data(), unsigned(chunk.size()), &p);
    }
    static constexpr uint32_t kChannel = 12;
    h264d_test::Stream stream;
};

// For decoder state whose changes do not notify the engine's condition variable. It measures real
// time, so a test that stops the codec clock still times out here.
template <typename Pred>
bool Poll(Pred pred, int ms = 10000)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The real decoder behind a latch, in the place of the adapter's library.
struct Latch {
    Latch()
    {
        lib = dlopen(LATCH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        close = reinterpret_cast<void (*)()>(dlsym(lib, "LatchClose"));
        open = reinterpret_cast<void (*)()>(dlsym(lib, "LatchOpen"));
        waitInside = reinterpret_cast<bool (*)()>(dlsym(lib, "LatchWaitInside"));
        SwDecSeamSetLibrary(lib);
    }
    // Opening comes first: a decode call still held would block the delete in TearDown, which runs
    // after this local object is gone. The library stays loaded because the decoder created
    // through it lives until then.
    ~Latch()
    {
        open();
        SwDecSeamSetLibrary(nullptr);
    }
    void *lib;
    void (*close)();
    void (*open)();
    bool (*waitInside)();
};

// Unit 0 is held inside the library in one slot, unit 1 takes the other, and unit 2 finds none and
// is lost. From then on P pictures are rejected until an SPS arrives.
TEST_F(H264sdThreads, ALostUnitRequestsAnIframeAndOnlyAnSpsEndsTheWait)
{
    Latch latch;
    ASSERT_NE(latch.lib, nullptr) << dlerror();
    // Set before the decoder exists, so the spacing of its I-frame requests follows g_handMs from
    // the start.
    CodecClockSeamSet(&kHandClock);
    VyraVideoCodecDecParam p = MakeDecParam(kChannel);
    void *handle = nullptr;
    ASSERT_EQ(DecoderManager::GetInstance().CreateDecoder(&handle, &p), 0);
    auto decoder = std::dynamic_pointer_cast<SoftwareDecoder>(DecoderManager::GetInstance().GetDecoder(kChannel));
    latch.close();
    const std::vector<uint8_t> sps = Au(0);
    auto units = SplitChunk(sps.data(), sps.size());
    ASSERT_GE(units.size(), 3u);
    auto unit = [&](size_t i) {
        return std::vector<uint8_t>(sps.begin() + units[i].offset, sps.begin() + units[i].offset + units[i].length);
    };
    ASSERT_EQ(Feed(unit(0)), 0);
    ASSERT_TRUE(latch.waitInside()) << "the decode thread waits inside the library with slot 0";
    ASSERT_EQ(Feed(unit(1)), 0);
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(Feed(unit(2)), -1) << "no slot within 100 ms";
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    EXPECT_EQ(LogLines::Get().Count("pop input buffer timeout!"), 1u);
    EXPECT_TRUE(decoder->WaitingForIframe());
    EXPECT_EQ(Engine::Get().Requests(), 1) << "the loss asks for an I-frame at once";
    latch.open();
    // Both slots must be free before the next feed, or its -1 could come from a missing slot
    // instead of the wait.
    ASSERT_TRUE(Poll([&] { return decoder->FreeSlotCount() == 2; }));
    EXPECT_EQ(Feed(Au(1)), -1) << "a P picture while waiting";
    EXPECT_EQ(LogLines::Get().Count("CheckIfrm failed index["), 1u);
    EXPECT_EQ(Engine::Get().Requests(), 1) << "not again within a second";
    // Exactly one second after the request made at the loss, for example from 5000 to 6000, the
    // next rejected unit asks again.
    g_handMs += 1000;
    EXPECT_EQ(Feed(Au(2)), -1);
    EXPECT_EQ(Engine::Get().Requests(), 2) << "again once a second while waiting";
    EXPECT_EQ(decoder->FreeSlotCount(), 2u) << "every rejection gives its slot back";
    // The next IDR (with its SPS) ends the wait; the chunk's last unit decides the result.
    EXPECT_EQ(Feed(Au(8)), 0);
    EXPECT_FALSE(decoder->WaitingForIframe());
    // The count covers the whole test: the SPS of Au(0) and the one of Au(8).
    EXPECT_EQ(LogLines::Get().Count("recv Ifrm SPS"), 2u);
    ASSERT_TRUE(Engine::Get().WaitFor([] { return Engine::Get().pictures.size() >= 1; }));
}

// The delete runs on a thread of its own because it blocks until the latch opens; called from the
// test body it would never return.
TEST_F(H264sdThreads, DeleteWaitsForTheDecodeCallInsideTheLibrary)
{
    Latch latch;
    ASSERT_NE(latch.lib, nullptr) << dlerror();
    VyraVideoCodecDecParam p = MakeDecParam(kChannel);
    void *handle = nullptr;
    ASSERT_EQ(DecoderManager::GetInstance().CreateDecoder(&handle, &p), 0);
    latch.close();
    ASSERT_EQ(Feed(Au(0)), -1) << "two units in flight, the rest lost";
    ASSERT_TRUE(latch.waitInside());
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        EXPECT_EQ(DecoderManager::GetInstance().DeleteDecoder(kChannel), 0);
        deleted = true;
    });
    EXPECT_FALSE(Poll([&] { return deleted.load(); }, 200)) << "the delete waits for the library call";
    EXPECT_EQ(LogLines::Get().Count("delete decoder success, 12"), 0u);
    latch.open();
    deleter.join();
    EXPECT_EQ(LogLines::Get().Count("delete decoder success, 12"), 1u);
    EXPECT_EQ(DecoderManager::GetInstance().GetDecoder(kChannel), nullptr);
}

// Freeze is passed with each chunk. Unit 0 is shown, units 1 to 7 are withheld, unit 8 is an IDR
// and shown although freeze is still set, and unit 9 is shown with freeze off.
TEST_F(H264sdThreads, FreezeWithholdsPicturesWithRequestsUntilTheNextIdr)
{
    VyraVideoCodecDecParam p = MakeDecParam(kChannel);
    void *handle = nullptr;
    ASSERT_EQ(DecoderManager::GetInstance().CreateDecoder(&handle, &p), 0);
    ASSERT_EQ(Feed(Au(0)), 0);
    ASSERT_TRUE(Engine::Get().WaitFor([] { return Engine::Get().pictures.size() == 1; }));
    for (size_t i = 1; i < 8; ++i) {
        ASSERT_EQ(Feed(Au(i), 1), 0);
    }
    // Each withheld picture is reported first and then asks for an I-frame.
    ASSERT_TRUE(Engine::Get().WaitFor([] { return Engine::Get().requests >= 7; }));
    EXPECT_EQ(Engine::Get().reports.size(), 8u) << "every picture reported, withheld or not";
    EXPECT_EQ(Engine::Get().PictureCount(), 1u) << "P pictures withheld while frozen";
    EXPECT_EQ(Engine::Get().Requests(), 7) << "one I-frame request per withheld picture";
    ASSERT_EQ(Feed(Au(8), 1), 0);
    ASSERT_TRUE(Engine::Get().WaitFor([] { return Engine::Get().pictures.size() == 2; }))
        << "the IDR is shown";
    ASSERT_EQ(Feed(Au(9), 0), 0);
    ASSERT_TRUE(Engine::Get().WaitFor([] { return Engine::Get().pictures.size() == 3; }));
}

TEST_F(H264sdThreads, ARefusedPictureIsIdleAgainAndAStoppedDecoderShowsNothing)
{
    VyraVideoCodecDecParam p = MakeDecParam(kChannel);
    void *handle = nullptr;
    ASSERT_EQ(DecoderManager::GetInstance().CreateDecoder(&handle, &p), 0);
    auto decoder = std::dynamic_pointer_cast<SoftwareDecoder>(DecoderManager::GetInstance().GetDecoder(kChannel));
    {
        std::lock_guard<std::mutex> lock(Engine::Get().mutex);
        Engine::Get().refuse = true;
    }
    ASSERT_EQ(Feed(Au(0)), 0);
    ASSERT_TRUE(Engine::Get().WaitFor([] { return Engine::Get().refused == 1; }));
    // A buffer turning idle does not notify the engine, so this may sleep for the full two seconds
    // before the predicate is read the last time.
    ASSERT_TRUE(Engine::Get().WaitFor([&] { return decoder->IdleCount() == 1; }, 2000));
    EXPECT_EQ(decoder->MadeCount(), 1u);
    ASSERT_EQ(decoder->StopReceiveStream(), 0);
    EXPECT_EQ(Feed(Au(1)), 0) << "units after the stop are dropped without error";
    // The plane pointers stay null: a stopped decoder has to answer 0 without copying from them.
    VlinkImageBufferData data{};
    data.width = 16;
    data.height = 16;
    EXPECT_EQ(decoder->DealFrameOut(data), 0);
}

// With keep set no picture comes back, so 30 pictures use up the pool of 30 and the next one
// fails.
TEST_F(H264sdThreads, AFullPoolDropsPicturesAndLogsTheFirstFailure)
{
    VyraVideoCodecDecParam p = MakeDecParam(kChannel);
    void *handle = nullptr;
    ASSERT_EQ(DecoderManager::GetInstance().CreateDecoder(&handle, &p), 0);
    auto decoder = std::dynamic_pointer_cast<SoftwareDecoder>(DecoderManager::GetInstance().GetDecoder(kChannel));
    {
        std::lock_guard<std::mutex> lock(Engine::Get().mutex);
        Engine::Get().keep = true;
    }
    std::vector<uint8_t> y(176 * 144, 16), u(88 * 72, 128), v(88 * 72, 128);
    VlinkImageBufferData data{176, 144, 176, 88, 0, y.data(), u.data(), v.data()};
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(decoder->DealFrameOut(data), 0) << i;
        // Lets each picture arrive before the next is dealt out.
        Engine::Get().WaitFor([&] { return Engine::Get().pictures.size() == size_t(i + 1); }, 2000);
    }
    EXPECT_EQ(decoder->MadeCount(), 30u);
    EXPECT_EQ(decoder->DealFrameOut(data), -1);
    EXPECT_EQ(LogLines::Get().Count("pop output buffer failed 1 times, current persistSize 30!"), 1u);
    for (int i = 0; i < 999; ++i) {
        (void)decoder->DealFrameOut(data);
    }
    // One failure above and 999 here make 1000 with a single line; the next one, number 1001, logs
    // again.
    EXPECT_EQ(LogLines::Get().Count("pop output buffer failed"), 1u);
    (void)decoder->DealFrameOut(data);
    EXPECT_EQ(LogLines::Get().Count("pop output buffer failed 1001 times"), 1u);
    // The engine gives everything back; the buffers are idle again.
    for (auto *img : Engine::Get().TakeHeld()) {
        EXPECT_EQ(DecoderManager::GetInstance().DecoderReleaseBuffer(img), 0);
    }
    EXPECT_EQ(decoder->IdleCount(), 30u);
    // A new size: the idle buffers go at once and new ones are made.
    std::vector<uint8_t> y2(352 * 288, 16), c2(176 * 144, 128);
    VlinkImageBufferData big{352, 288, 352, 176, 0, y2.data(), c2.data(), c2.data()};
    EXPECT_EQ(decoder->DealFrameOut(big), 0);
    EXPECT_EQ(decoder->MadeCount(), 1u);
    {
        std::lock_guard<std::mutex> lock(Engine::Get().mutex);
        Engine::Get().keep = false;
    }
}

} // namespace

namespace {

// An H.265 sequence parameter set behind a four-byte start code, with emulation prevention.
std::vector<uint8_t> H265Sps(uint32_t subLayersMinus1, uint32_t picW, uint32_t picH, bool window, uint32_t bottom,
                             uint32_t chroma = 1)
{
    h264d_test::BitWriter w;
    w.Bits(4, 4);               // vps id
    w.Bits(subLayersMinus1, 3); // max sub layers - 1
    w.Bit(1);                   // temporal id nesting
    w.Bits(0, 2);
    w.Bit(0);
    w.Bits(1, 5);               // Main
    w.Bits(0x60000000, 32);     // compatibility flags
    w.Bits(0, 48);              // source flags and reserved bits
    w.Bits(120, 8);             // level 4
    for (uint32_t i = 0; i < subLayersMinus1; ++i) {
        w.Bit(1); // sub-layer profile present
        w.Bit(1); // sub-layer level present
    }
    // Two bits for each of eight places: with subLayersMinus1 at 2, the loop above wrote 4 bits
    // and this one fills in 12, 16 in all. Without sub-layers none are written.
    if (subLayersMinus1 > 0) {
        for (uint32_t i = subLayersMinus1; i < 8; ++i) {
            w.Bits(0, 2);
        }
    }
    for (uint32_t i = 0; i < subLayersMinus1; ++i) {
        w.Bits(0, 44);
        w.Bits(0, 44);
        w.Bits(90, 8);
    }
    w.Ue(0);      // sps id
    w.Ue(chroma); // chroma_format_idc
    if (chroma == 3) {
        w.Bit(0);
    }
    w.Ue(picW);
    w.Ue(picH);
    w.Flag(window);
    if (window) {
        w.Ue(0);
        w.Ue(0);
        w.Ue(0);
        w.Ue(bottom);
    }
    // The set ends after this field, which is enough for reading the picture size but not for
    // decoding.
    w.Ue(0); // bit depth luma - 8
    w.TrailingBits();
    // The type sits in bits 1 to 6 of the first header byte: 0x42 gives 33, an SPS. Only the
    // payload is escaped, since the start code has to stay as it is.
    std::vector<uint8_t> nal = {0, 0, 0, 1, 0x42, 0x01};
    std::vector<uint8_t> ebsp = h264d_test::RbspToEbsp(w.Bytes());
    nal.insert(nal.end(), ebsp.begin(), ebsp.end());
    return nal;
}

struct SpsRow {
    uint32_t subLayers, picW, picH;
    bool window;
    uint32_t bottom, chroma;
    bool ok;
    uint32_t w, h;
};

TEST(H264sdH265Intake, SpsSizeTable)
{
    // The bottom offset counts in units of two rows: 1088 - 2 * 4 = 1080, and 64 - 2 * 32 = 0 is
    // refused.
    const SpsRow rows[] = {
        {0, 1920, 1088, true, 4, 1, true, 1920, 1080},
        {0, 1280, 720, false, 0, 1, true, 1280, 720},
        {2, 3840, 2160, false, 0, 1, true, 3840, 2160}, // sub-layer fields skipped
        {0, 1920, 1088, true, 4, 3, true, 1920, 1080},  // factor 2 whatever the chroma format
        {0, 64, 64, true, 32, 1, false, 0, 0},          // window leaves nothing
        {7, 1920, 1080, false, 0, 1, false, 0, 0},      // eight sub-layers
    };
    for (const SpsRow &row : rows) {
        std::vector<uint8_t> sps = H265Sps(row.subLayers, row.picW, row.picH, row.window, row.bottom, row.chroma);
        uint32_t w = 0, h = 0;
        // The parser takes the unit from its header on, so the four bytes of start code are
        // skipped.
        EXPECT_EQ(ParseH265SpsSize(sps.data() + 4, sps.size() - 4, &w, &h), row.ok) << row.picW << "x" << row.picH;
        if (row.ok) {
            EXPECT_EQ(w, row.w);
            EXPECT_EQ(h, row.h);
        }
    }
    // Cut short: the bits past the end read as 0, so a set cut in its sizes fails or reads small.
    std::vector<uint8_t> sps = H265Sps(0, 1920, 1088, true, 4);
    uint32_t w = 0, h = 0;
    // Two header bytes, 13 payload bytes and four emulation-prevention bytes come before the
    // chroma format and sizes, 19 in all, so 16 bytes end ahead of them.
    EXPECT_FALSE(ParseH265SpsSize(sps.data() + 4, 16, &w, &h));
}

// For H.265 the VPS ends the wait, where for H.264 the SPS does. The size check applies outside
// the wait as well: 1920x1080 fails against 1280x720 and passes once the limits are raised.
TEST(H264sdH265Intake, WhileWaitingOnlyAVpsIsTakenAndTheSpsIsCheckedAgainstTheLimits)
{
    LogLines::Get().Install();
    LogLines::Get().Clear();
    SoftwareDecoder d(6, VYRA_VIDEO_CODEC_TYPE_H265_SW);
    d.SetSizeLimits(1280, 720);
    std::vector<uint8_t> sps = H265Sps(0, 1920, 1088, true, 4);
    // Without such a byte in the set, the size check below would not show that the escaping is
    // undone.
    const uint8_t epb[] = {0, 0, 3};
    ASSERT_NE(std::search(sps.begin(), sps.end(), std::begin(epb), std::end(epb)), sps.end())
        << "the set carries an emulation-prevention byte";
    EXPECT_EQ(d.CheckIfrm(0, sps.data(), unsigned(sps.size())), -1);
    EXPECT_EQ(LogLines::Get().Count("265spsWH check failed. config w:[1280] h:[720], real w:[1920] h:[1080]"), 1u);
    d.SetSizeLimits(1920, 1080);
    EXPECT_EQ(d.CheckIfrm(0, sps.data(), unsigned(sps.size())), 0);
    d.EnterIframeWait();
    EXPECT_EQ(d.CheckIfrm(0, sps.data(), unsigned(sps.size())), -1) << "an SPS does not end the wait";
    // 0x40 carries type 32, a VPS; after it the same SPS that was just rejected is taken.
    const uint8_t vps[] = {0, 0, 0, 1, 0x40, 0x01, 0x0c};
    EXPECT_EQ(d.CheckIfrm(0, vps, sizeof(vps)), 0);
    EXPECT_EQ(LogLines::Get().Count("recv Ifrm VPS"), 1u);
    EXPECT_EQ(d.CheckIfrm(0, sps.data(), unsigned(sps.size())), 0);
    EXPECT_EQ(d.FreeSlotCount(), 2u) << "each of the two rejections gave its slot back";
}

} // namespace
