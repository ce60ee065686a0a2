// The pointer image kept and scaled for the drawn mice: scaling against a plain reference over
// random images, the validation of the attribute's sizes, reuse of the kept copy and the update
// flag, and the zero rows of the largest image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "master_test_support.h"
#include "osv_fake_vlink_test.h"
#include "osv_mouse.h"
#include "osv_slave_sync.h"
#include "osv_util.h"

namespace {

// The scaling as the rule reads: neighbours clamped to the last row and column.
std::vector<uint8_t> Reference(const std::vector<uint8_t> &src, uint32_t w, uint32_t h, uint32_t stride, uint32_t side)
{
    // The buffer starts as zeros and holds rows packed without padding, four bytes to a pixel, so
    // a 64 x 64 result takes 16384 bytes.
    std::vector<uint8_t> out(static_cast<size_t>(side) * side * 4u);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            // The position splits into a whole source row and column and a fraction. Going from 32
            // rows to 64, y = 63 gives sy = 31.5, so y0 = 31 and fy = 0.5.
            double sy = static_cast<double>(y) * h / side;
            double sx = static_cast<double>(x) * w / side;
            uint32_t y0 = static_cast<uint32_t>(sy);
            uint32_t x0 = static_cast<uint32_t>(sx);
            double fy = sy - y0;
            double fx = sx - x0;
            // Only the neighbour at +1 can leave the image, because y below side keeps sy below h.
            // For y0 = 31 of 32 rows, y1 would be 32 and is held at 31, so the last row blends
            // with itself.
            uint32_t y1 = std::min(y0 + 1u, h - 1u);
            uint32_t x1 = std::min(x0 + 1u, w - 1u);
            y0 = std::min(y0, h - 1u);
            x0 = std::min(x0, w - 1u);
            for (uint32_t c = 0; c < 4u; ++c) {
                // The stride counts bytes, so padding at the end of a row is stepped over and
                // never blended in.
                auto p = [&](uint32_t yy, uint32_t xx) { return src[yy * stride + xx * 4u + c]; };
                double v = p(y0, x0) * (1.0 - fx) * (1.0 - fy) + p(y0, x1) * fx * (1.0 - fy) +
                           p(y1, x0) * (1.0 - fx) * fy + p(y1, x1) * fx * fy;
                // The cast cuts the fraction off: halfway between 10 and 11 gives 10. The results
                // are compared byte for byte, so scaling that rounded instead would show up as a
                // mismatch.
                out[(y * side + x) * 4u + c] = static_cast<uint8_t>(v);
            }
        }
    }
    return out;
}

// The mouse configuration is shared state reached through OSV_GetMouseCfg, so it is reset before
// and after each test. Otherwise a kept image or a raised update flag would carry over into the
// next test.
class OsvMouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OSV_InitMouseCfg(), 0);
        video_master_test::CaptureLines();
    }
    void TearDown() override
    {
        video_master_test::StopCapture();
        (void)OSV_InitMouseCfg();
    }
    // Gives a reference into the shared configuration, so each check sees the state after the
    // latest call and not a snapshot.
    static OsvMouseMem &Mem() { return OSV_GetMouseCfg()->mouseMem; }
    static size_t Count(const std::string &t) { return video_master_test::Lines().Count(t); }
};

TEST_F(OsvMouseTest, ScaledImagesMatchTheReferenceOverRandomImages)
{
    // The fixed seed repeats the same images on each run with the same standard library, so a
    // failing round can be reproduced.
    std::mt19937 rng(132u);
    std::uniform_int_distribution<uint32_t> side(4u, 64u);
    std::uniform_int_distribution<uint32_t> pad(0u, 3u);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 60; ++round) {
        uint32_t w = side(rng);
        uint32_t h = side(rng);
        // Up to three spare pixels follow each row. The widest case is 64 x 4 + 12 = 268 bytes a
        // row, and 64 such rows need 17152 bytes, more than the 16384 that the size test below
        // accepts, so the height is lowered to 61.
        uint32_t stride = w * 4u + pad(rng) * 4u;
        while (static_cast<uint64_t>(h) * stride > OSV_MOUSE_MEM_MAX) {
            --h;
        }
        // The image exactly as long as its rows: a read past them is seen by the sanitizer.
        std::vector<uint8_t> img(static_cast<size_t>(h) * stride);
        for (uint8_t &b : img) {
            b = static_cast<uint8_t>(byte(rng));
        }
        // The leading 1 asks for a refresh. A round that happens to draw the sizes of the one
        // before would otherwise keep the older copy.
        OsvMouseAttr a{1u, w, h, stride, static_cast<uint32_t>(img.size()), img.data()};
        ASSERT_EQ(OSV_SetMouseMem(&a), 0) << w << "x" << h;
        // Slot 0 holds the image unscaled, padding included; the scaled images follow in slots 1
        // to 3, hence the i + 1 below.
        ASSERT_EQ(std::memcmp(Mem().scaleMemAddr[0], img.data(), img.size()), 0);
        const uint32_t sides[] = {16u, 32u, 64u};
        for (uint32_t i = 0; i < 3u; ++i) {
            std::vector<uint8_t> ref = Reference(img, w, h, stride, sides[i]);
            // A 64-pixel row takes 256 bytes, so the last two rows, bytes 15872 to 16383, are
            // expected as zeros whatever the source holds. The length still counts them.
            if (sides[i] == 64u) {
                std::fill(ref.begin() + 62 * 256, ref.end(), 0u);
            }
            ASSERT_EQ(Mem().scaleMemLen[i + 1], ref.size());
            ASSERT_EQ(std::memcmp(Mem().scaleMemAddr[i + 1], ref.data(), ref.size()), 0)
                << w << "x" << h << " stride " << stride << " to " << sides[i];
        }
    }
}

TEST_F(OsvMouseTest, ThirtyTwoUpToSixtyFourStaysInsideAndEndsInTwoZeroRows)
{
    // With a source of 0xFF only, a byte of another value in the first 62 rows means that
    // something outside the image was blended in. Doubling uses the fractions 0 and 0.5, which a
    // double holds exactly, so 255 survives the cut.
    std::vector<uint8_t> img(32u * 32u * 4u, 0xFFu);
    OsvMouseAttr a{0u, 32u, 32u, 128u, 4096u, img.data()};
    ASSERT_EQ(OSV_SetMouseMem(&a), 0);
    const uint8_t *big = Mem().scaleMemAddr[3];
    EXPECT_TRUE(std::all_of(big, big + 62 * 256, [](uint8_t b) { return b == 0xFFu; }));
    EXPECT_TRUE(std::all_of(big + 62 * 256, big + 64 * 256, [](uint8_t b) { return b == 0u; }));
    // The length in this line is that of the source, 32 x 32 x 4, not the 16384 of the largest
    // scaled image.
    EXPECT_EQ(Count("Scale Mouse end ok. mouseNewAttr->memAddrLen[4096]."), 1u);
}

TEST_F(OsvMouseTest, AttributeSizesAreJudgedBeforeAnyCopy)
{
    // One byte longer than the largest accepted image, so even the case of 16385 bytes names
    // memory that really exists.
    std::vector<uint8_t> img(16385u, 7u);
    struct Case {
        const char *name;
        OsvMouseAttr attr;
        int result;
    };
    // The limits are met from both sides: 64 x 256 = 16384 passes and one byte more fails. Width
    // 16 needs a stride of 64, so 60 fails although 960 bytes cover 16 such rows; width 15 needs
    // 60, so 64 passes with four bytes of padding.
    const Case cases[] = {
        {"64x64 at 16384", {0u, 64u, 64u, 256u, 16384u, img.data()}, 0},
        {"16385 bytes", {0u, 64u, 64u, 256u, 16385u, img.data()}, 1},
        {"0 bytes", {0u, 64u, 64u, 256u, 0u, img.data()}, 1},
        {"no image", {0u, 16u, 16u, 64u, 1024u, nullptr}, 1},
        {"stride below 4 x width", {0u, 16u, 16u, 60u, 960u, img.data()}, 1},
        {"length below height x stride", {0u, 16u, 16u, 64u, 1023u, img.data()}, 1},
        {"zero width", {0u, 0u, 16u, 64u, 1024u, img.data()}, 1},
        {"zero height", {0u, 16u, 0u, 64u, 1024u, img.data()}, 1},
        {"padded rows", {0u, 15u, 16u, 64u, 1024u, img.data()}, 0},
    };
    for (const Case &c : cases) {
        // Clearing the lines first makes the count of one below belong to this case alone.
        video_master_test::Lines().Clear();
        EXPECT_EQ(OSV_SetMouseMem(&c.attr), c.result) << c.name;
        if (c.result != 0) {
            EXPECT_EQ(Count("Invalid input. mouseNewAttr->memAddrLen["), 1u) << c.name;
        }
    }
    // The last case was accepted after its lines were cleared, so the lines counted from here come
    // from these two calls. The null attribute and the null image are reported with different
    // texts.
    EXPECT_EQ(OSV_SetMouseMem(nullptr), 1);
    EXPECT_EQ(Count("input null"), 1u);
    EXPECT_EQ(OS_SetMouseMem(0u, 16u, 16u, 64u, nullptr), 1);
    EXPECT_EQ(Count("Invalid input."), 1u);
}

TEST_F(OsvMouseTest, SameImageReusesTheCopyUnlessARefreshIsAsked)
{
    std::vector<uint8_t> img(16u * 16u * 4u, 1u);
    // No refresh is asked for, but after the reset there is no kept copy, so the first image is
    // copied anyway and raises the update flag.
    ASSERT_EQ(OS_SetMouseMem(0u, 16u, 16u, 64u, img.data()), 0);
    EXPECT_EQ(OSV_GetMouseCfg()->update, 1u);
    EXPECT_EQ(Count("refresh: updateMem[0]"), 1u);
    EXPECT_EQ(Count("attrsize is " + std::to_string(sizeof(OsvMouseAttr)) + "."), 1u);
    // Lowered by hand, so that the next call shows whether it raises the flag itself.
    OSV_GetMouseCfg()->update = 0u;
    const uint8_t *kept = Mem().memAddr;
    // The same sizes with new pixels: the copy is kept, the images still rescaled.
    std::fill(img.begin(), img.end(), 9u);
    ASSERT_EQ(OS_SetMouseMem(0u, 16u, 16u, 64u, img.data()), 0);
    EXPECT_EQ(Mem().memAddr, kept);
    EXPECT_EQ(OSV_GetMouseCfg()->update, 0u);
    // Still the one line from the first call. A caller who changes only the pixels and asks for no
    // refresh gets new scaled images, but the next show is not told of a change.
    EXPECT_EQ(Count("refresh: "), 1u);
    EXPECT_EQ(Mem().scaleMemAddr[1][0], 9u);
    // A refresh asked for: new copy, and the next show carries the change.
    ASSERT_EQ(OS_SetMouseMem(1u, 16u, 16u, 64u, img.data()), 0);
    EXPECT_EQ(Count("refresh: updateMem[1]"), 1u);
    EXPECT_EQ(OSV_GetMouseCfg()->update, 1u);
}

}  // namespace

namespace {

using FakeVlink = osv_test::FakeVlink;

OsvMouseSfRect Rect(uint32_t enable, uint8_t cpu, uint32_t size, int32_t x, int32_t y)
{
    // Fields not set below stay zero. The 7 in sizeWord is a marker that can be found again among
    // the words of the show call.
    OsvMouseSfRect r;
    std::memset(&r, 0, sizeof r);
    r.enable = enable;
    r.mouseCpuId = cpu;
    r.mouseSize = size;
    r.sizeWord = 7u;
    r.x = x;
    r.y = y;
    return r;
}

// SetUp leaves an image in place and with it a raised update flag, which the first show of a test
// uses up. The pixel vector is gone when SetUp returns, so the shows depend on the kept copies.
class OsvMouseShowTest : public osv_test::FakeVlinkTest {
protected:
    void SetUp() override
    {
        FakeVlinkTest::SetUp();
        ASSERT_EQ(OSV_InitMouseCfg(), 0);
        std::vector<uint8_t> img(16u * 16u * 4u, 3u);
        ASSERT_EQ(OS_SetMouseMem(0u, 16u, 16u, 64u, img.data()), 0);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, with the sync instance dropped first so that
        // no test inherits it from the one before.
        ProcessSync::ClearInstance();
        (void)OSV_InitMouseCfg();
        FakeVlinkTest::TearDown();
    }
    static std::vector<uint64_t> ShowWords()
    {
        std::vector<uint64_t> w;
        // Argument 0 is the mouse and arguments 1 to 12 are the words 0 to 11, so argument 2 is
        // the update word and argument 6 the length.
        for (unsigned i = 0; i < 13u; ++i) {
            w.push_back(FakeVlink::Arg("VyraVideoShowMouse", i));
        }
        return w;
    }
    static size_t Count(const std::string &t) { return video_master_test::Lines().Count(t); }
};

TEST_F(OsvMouseShowTest, ShowCarriesTheUpdateOnceHideOnlyWhenShown)
{
    // Size 32 at (10, 20) gives a length of 32 x 32 x 4 = 4096, a right edge of 10 + 32 = 42 and a
    // lower edge of 20 + 32 = 52.
    OsvMouseSfRect r = Rect(1u, 0u, 32u, 10, 20);
    ASSERT_EQ(OS_SetMouseSfRect(2u, &r), 0);
    // Mouse, then words 0..11: shown, update, -, size, (image), length, word after size, x, y,
    // x + size, y + size, 0.
    EXPECT_EQ(ShowWords(), (std::vector<uint64_t>{2u, 1u, 1u, 0u, 32u, 0u, 4096u, 7u, 10u, 20u, 42u, 52u, 0u}));
    EXPECT_EQ(Count("Change mouse Size: mouseSize[0]-->[32]"), 1u);
    EXPECT_EQ(Count("mouseMem update: mouseId[2]"), 1u);
    EXPECT_EQ(OSV_GetMouseCfg()->show[2], 1u);
    // The change went with that show only.
    ASSERT_EQ(OS_SetMouseSfRect(2u, &r), 0);
    EXPECT_EQ(FakeVlink::Arg("VyraVideoShowMouse", 2), 0u);
    EXPECT_EQ(FakeVlink::Count("VyraVideoShowMouse"), 2u);
    // A size the library does not draw: refused without a call, the record and size kept.
    OsvMouseSfRect odd = Rect(1u, 0u, 48u, 1, 1);
    EXPECT_EQ(OS_SetMouseSfRect(2u, &odd), 1);
    EXPECT_EQ(Count("Wrong mouse Size: mouseSize[48]"), 1u);
    EXPECT_EQ(Count("open mouse failed! mouseId[2]."), 1u);
    EXPECT_EQ(FakeVlink::Count("VyraVideoShowMouse"), 2u);
    // The refused rectangle is stored all the same: the record says 48 while the last size handed
    // to the library was 32.
    EXPECT_EQ(OsvGetMouseSfRect(2u)->mouseSize, 48u);
    // Size 16 after 48: a change again, carried by the next show.
    OsvMouseSfRect small = Rect(1u, 0u, 16u, 0, 0);
    ASSERT_EQ(OS_SetMouseSfRect(2u, &small), 0);
    // No image was set in between, so the change of size alone raised the update word. The length
    // follows the new size, 16 x 16 x 4 = 1024.
    EXPECT_EQ(FakeVlink::Arg("VyraVideoShowMouse", 2), 1u);
    EXPECT_EQ(FakeVlink::Arg("VyraVideoShowMouse", 6), 1024u);
    // Hidden once; a hidden mouse is not hidden again.
    OsvMouseSfRect off = Rect(0u, 0u, 16u, 0, 0);
    ASSERT_EQ(OS_SetMouseSfRect(2u, &off), 0);
    EXPECT_EQ(FakeVlink::Count("VyraVideoHideMouse"), 1u);
    EXPECT_EQ(FakeVlink::Arg("VyraVideoHideMouse", 0), 2u);
    // This per-mouse flag decides whether a hide reaches the library, which is why the second hide
    // below leaves the count at one.
    EXPECT_EQ(OSV_GetMouseCfg()->show[2], 0u);
    ASSERT_EQ(OS_SetMouseSfRect(2u, &off), 0);
    EXPECT_EQ(FakeVlink::Count("VyraVideoHideMouse"), 1u);
}

TEST_F(OsvMouseShowTest, RefusalsAndLibraryFailures)
{
    OsvMouseSfRect r = Rect(1u, 0u, 64u, 0, 0);
    EXPECT_EQ(OS_SetMouseSfRect(4u, &r), 1);
    EXPECT_EQ(Count("invalid input. mouseId[4]."), 1u);
    EXPECT_EQ(OS_SetMouseSfRect(0u, nullptr), 1);
    // CPU 8 is out of range, whereas the 5 used at the end of this test is accepted as a number
    // and fails only for lack of a live slave.
    OsvMouseSfRect badCpu = Rect(1u, 8u, 64u, 0, 0);
    EXPECT_EQ(OS_SetMouseSfRect(0u, &badCpu), 1);
    EXPECT_EQ(Count("invalid mouseCpuId[8]! "), 1u);
    EXPECT_EQ(OSV_SetMouseSfRect2Slave(4u, &r), 1);
    // None of the four refusals above got as far as the library.
    EXPECT_EQ(FakeVlink::Count("VyraVideoShowMouse"), 0u);
    FakeVlink::Script("VyraVideoShowMouse", 5);
    // The library's 5 is not passed on; the caller sees the module's own 1. The local mouse
    // functions further down do return the library's code.
    EXPECT_EQ(OS_SetMouseSfRect(1u, &r), 1);
    EXPECT_EQ(Count("VyraVideoShowMouse failed!"), 1u);
    EXPECT_EQ(Count("set master mouseRect failed!"), 1u);
    EXPECT_EQ(OSV_GetMouseCfg()->show[1], 0u);
    // The failed show took the update with it.
    EXPECT_EQ(OSV_GetMouseCfg()->update, 0u);
    // A slave mouse without a live slave.
    OsvMouseSfRect slave = Rect(1u, 5u, 64u, 0, 0);
    EXPECT_EQ(OS_SetMouseSfRect(1u, &slave), 1);
    EXPECT_EQ(Count("msc sync abnormal! can't set slave !"), 1u);
}

}  // namespace

namespace {

// Local mice need no pointer image here, only a parameter record for each mouse, which the reset
// in SetUp and TearDown clears.
class OsvLocalMouseTest : public osv_test::FakeVlinkTest {
protected:
    void SetUp() override
    {
        FakeVlinkTest::SetUp();
        ASSERT_EQ(OSV_InitMouseCfg(), 0);
    }
    void TearDown() override
    {
        (void)OSV_InitMouseCfg();
        FakeVlinkTest::TearDown();
    }
    static size_t Count(const std::string &t) { return video_master_test::Lines().Count(t); }
};

TEST_F(OsvLocalMouseTest, ParametersGoToTheLibraryOnceAttachedAndStopDropsThem)
{
    using F = osv_test::FakeVlink;
    // Attaching needs parameters first.
    EXPECT_EQ(OSV_AttachLocalMouse2Vi(1u, 0u), 1);
    EXPECT_EQ(Count("OSV_AttachLocalMouse2Vi failed! mouseId[1] has not set params"), 1u);
    // Unattached: kept here only.
    ASSERT_EQ(OSV_SetLocalMouseIndependent(1u, 1u), 0);
    // Both setters write to the same record of mouse 1, so the later call must not lose the
    // independence flag set by the earlier one.
    ASSERT_EQ(OSV_SetLocalMouseParam(1u, 30u, 2u), 0);
    EXPECT_EQ(F::Count("VyraVideoMouseSetParam"), 0u);
    VlinkMouseParam p{};
    ASSERT_TRUE(OsvGetLocalMouseParam(1u, &p));
    EXPECT_EQ(p.viId, OSV_MOUSE_NOT_ATTACHED);
    EXPECT_EQ(p.strmNo, 1u);
    EXPECT_EQ(p.isIndependent, 1u);
    EXPECT_EQ(p.mouseBaseParam.framerate, 30u);
    EXPECT_EQ(p.mouseShape, 2u);
    unsigned node = 0u;
    // The library is addressed by node index and not by input port, so the expected value is
    // looked up here.
    ASSERT_EQ(OsvGetNodeIdxByVi(0u, &node), 0);
    ASSERT_EQ(OSV_AttachLocalMouse2Vi(1u, 0u), 0);
    EXPECT_EQ(F::Count("VyraVideoMouseSetParam"), 1u);
    EXPECT_EQ(F::Arg("VyraVideoMouseSetParam", 1), node);
    EXPECT_EQ(F::Arg("VyraVideoMouseSetParam", 4), 1u);
    EXPECT_EQ(F::Arg("VyraVideoMouseSetParam", 5), 30u);
    // Attaching again is refused even for the same input, and without a library call: the count
    // further down goes from 1 to 2 through the setter alone.
    EXPECT_EQ(OSV_AttachLocalMouse2Vi(1u, 0u), 1);
    EXPECT_EQ(Count("mouseId[1] has been attach to inPort[0]"), 1u);
    // Attached: every change goes to the library.
    ASSERT_EQ(OSV_SetLocalMouseIndependent(1u, 0u), 0);
    EXPECT_EQ(F::Count("VyraVideoMouseSetParam"), 2u);
    EXPECT_EQ(F::Arg("VyraVideoMouseSetParam", 4), 0u);
    // A failed stop keeps the parameters; a stop drops them.
    F::Script("VyraVideoMouseStop", 3);
    // The library's code comes back unchanged, and the record survives so that the stop can be
    // tried again.
    EXPECT_EQ(OSV_CloseMouse(1u), 3);
    EXPECT_TRUE(OsvGetLocalMouseParam(1u, &p));
    F::Script("VyraVideoMouseStop", 0);
    ASSERT_EQ(OSV_CloseMouse(1u), 0);
    EXPECT_FALSE(OsvGetLocalMouseParam(1u, &p));
    EXPECT_EQ(OSV_AttachLocalMouse2Vi(1u, 0u), 1);
}

TEST_F(OsvLocalMouseTest, ForwardersAndShowWithEmptyParameters)
{
    using F = osv_test::FakeVlink;
    EXPECT_EQ(OSV_OpenMouse(2u), 0);
    EXPECT_EQ(F::Arg("VyraVideoMouseStart", 0), 2u);
    EXPECT_EQ(Count("OSV_OpenMouse success"), 1u);
    F::Script("VyraVideoMouseStart", 7);
    EXPECT_EQ(OSV_OpenMouse(2u), 7);
    EXPECT_EQ(Count("VyraVideoMouseStart failed!"), 1u);
    // Mouse 3 has no parameters, yet the show succeeds and passes twelve zero words. Argument 0 is
    // the mouse itself, so the loop starts at 1.
    ASSERT_EQ(OSV_ShowLocalMouse(3u, 1u), 0);
    for (unsigned i = 1; i <= 12u; ++i) {
        EXPECT_EQ(F::Arg("VyraVideoShowMouse", i), 0u) << i;
    }
    ASSERT_EQ(OSV_ShowLocalMouse(3u, 0u), 0);
    EXPECT_EQ(F::Arg("VyraVideoHideMouse", 0), 3u);
    EXPECT_EQ(Count("OSV_ShowLocalMouse success, enable 0"), 1u);
}

}  // namespace
