// Conversions against libyuv's own calls on the same input, the bottom-up rule of GDI frames,
// JPEG encoding against libjpeg's decoder, and the small format tables.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include "yuv_private.h"

#include "adapt_internal.h"
#include "adapt_test_pictures.h"

namespace {

using adapt_test::MakeEmpty;
using adapt_test::MakeFilled;
using adapt_test::PlainI420;
using adapt_test::SameI420;
using adapt_test::SamePacked;

struct ConvertCase {
    const char *name;
    std::function<void(uint32_t w, uint32_t h)> check;
};

const uint8_t *Plane(OsvGraphicBuffer &buf, int i)
{
    OsvGraphicBufferAddr addr;
    buf.GetImageAddr(addr);
    return addr.addr[i];
}

int Stride(OsvGraphicBuffer &buf, int i)
{
    OsvGraphicBufferInfo info;
    buf.GetImageInfo(info);
    return static_cast<int>(info.stride[i]);
}

// The packed source of a libyuv ConvertTo* call: rows of src's first plane, tightly packed.
std::vector<uint8_t> PackedRows(OsvGraphicBuffer &src, size_t rowBytes, uint32_t rows)
{
    std::vector<uint8_t> out(rowBytes * rows);
    for (uint32_t r = 0; r < rows; ++r) {
        std::memcpy(&out[r * rowBytes], Plane(src, 0) + static_cast<size_t>(r) * Stride(src, 0), rowBytes);
    }
    return out;
}

const std::vector<ConvertCase> &ConvertCases()
{
    static const std::vector<ConvertCase> cases = {
        {"ARGB to I420",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_ARGB, w, h, 1);
             auto dst = MakeEmpty(VLINK_FORMAT_I420, w, h);
             PlainI420 ref(w, h);
             ASSERT_EQ(ConvertToI420(src.get(), dst.get()), 0);
             libyuv::VyraYuv_ARGBToI420(Plane(*src, 0), Stride(*src, 0), ref.y.data(), ref.w, ref.u.data(), ref.cw,
                                ref.v.data(), ref.cw, ref.w, ref.h);
             EXPECT_TRUE(SameI420(*dst, ref));
         }},
        {"BGR24 to I420",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_BGR24, w, h, 2);
             auto dst = MakeEmpty(VLINK_FORMAT_I420, w, h);
             PlainI420 ref(w, h);
             ASSERT_EQ(ConvertToI420(src.get(), dst.get()), 0);
             libyuv::VyraYuv_RGB24ToI420(Plane(*src, 0), Stride(*src, 0), ref.y.data(), ref.w, ref.u.data(), ref.cw,
                                 ref.v.data(), ref.cw, ref.w, ref.h);
             EXPECT_TRUE(SameI420(*dst, ref));
         }},
        {"ARGB turned 270 to I420",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_ARGB, w, h, 3, 270);
             auto dst = MakeEmpty(VLINK_FORMAT_I420, h, w);
             PlainI420 ref(h, w);
             ASSERT_EQ(ConvertToI420(src.get(), dst.get()), 0);
             std::vector<uint8_t> packed = PackedRows(*src, w * 4, h);
             ASSERT_EQ(libyuv::VyraYuv_ConvertToI420(packed.data(), packed.size(), ref.y.data(), ref.w, ref.u.data(), ref.cw,
                                             ref.v.data(), ref.cw, 0, 0, w, h, w, h, libyuv::kRotate270,
                                             libyuv::FOURCC_ARGB),
                       0);
             EXPECT_TRUE(SameI420(*dst, ref));
         }},
        {"BGR24 turned 180 without the GDI mark to I420",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_BGR24, w, h, 4, 180);
             auto dst = MakeEmpty(VLINK_FORMAT_I420, w, h);
             PlainI420 ref(w, h);
             ASSERT_EQ(ConvertToI420(src.get(), dst.get()), 0);
             std::vector<uint8_t> packed = PackedRows(*src, w * 3, h);
             ASSERT_EQ(libyuv::VyraYuv_ConvertToI420(packed.data(), packed.size(), ref.y.data(), ref.w, ref.u.data(), ref.cw,
                                             ref.v.data(), ref.cw, 0, 0, w, h, w, h, libyuv::kRotate180,
                                             libyuv::FOURCC_24BG),
                       0);
             EXPECT_TRUE(SameI420(*dst, ref));
         }},
        {"I420 turned 90 to I420",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_I420, w, h, 5, 90);
             auto dst = MakeEmpty(VLINK_FORMAT_I420, h, w);
             PlainI420 ref(h, w);
             ASSERT_EQ(ConvertToI420(src.get(), dst.get()), 0);
             libyuv::VyraYuv_I420Rotate(Plane(*src, 0), Stride(*src, 0), Plane(*src, 1), Stride(*src, 1), Plane(*src, 2),
                                Stride(*src, 2), ref.y.data(), ref.w, ref.u.data(), ref.cw, ref.v.data(), ref.cw, w, h,
                                libyuv::kRotate90);
             EXPECT_TRUE(SameI420(*dst, ref));
         }},
        {"I420 to ARGB",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_I420, w, h, 6);
             auto dst = MakeEmpty(VLINK_FORMAT_ARGB, w, h);
             std::vector<uint8_t> ref(static_cast<size_t>(w) * h * 4);
             ASSERT_EQ(ChangeI420ToARGB(src.get(), dst.get()), 0);
             libyuv::VyraYuv_I420ToARGB(Plane(*src, 0), Stride(*src, 0), Plane(*src, 1), Stride(*src, 1), Plane(*src, 2),
                                Stride(*src, 2), ref.data(), w * 4, w, h);
             EXPECT_TRUE(SamePacked(*dst, ref, w * 4, h));
         }},
        {"BGR24 turned 90 to ARGB",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_BGR24, w, h, 7);
             auto dst = MakeEmpty(VLINK_FORMAT_ARGB, h, w);
             std::vector<uint8_t> ref(static_cast<size_t>(w) * h * 4);
             ASSERT_EQ(ConvertToARGB(src.get(), dst.get(), 90), 0);
             std::vector<uint8_t> packed = PackedRows(*src, w * 3, h);
             ASSERT_EQ(libyuv::VyraYuv_ConvertToARGB(packed.data(), packed.size(), ref.data(), h * 4, 0, 0, w, h, w, h,
                                             libyuv::kRotate90, libyuv::FOURCC_24BG),
                       0);
             EXPECT_TRUE(SamePacked(*dst, ref, h * 4, w));
         }},
        {"I420 scaled to two thirds",
         [](uint32_t w, uint32_t h) {
             uint32_t dw = (w * 2 + 2) / 3;
             uint32_t dh = (h * 2 + 2) / 3;
             auto src = MakeFilled(VLINK_FORMAT_I420, w, h, 8);
             auto dst = MakeEmpty(VLINK_FORMAT_I420, dw, dh);
             PlainI420 ref(dw, dh);
             ASSERT_EQ(I420Scale(src.get(), dst.get()), 0);
             libyuv::VyraYuv_I420Scale(Plane(*src, 0), Stride(*src, 0), Plane(*src, 1), Stride(*src, 1), Plane(*src, 2),
                               Stride(*src, 2), w, h, ref.y.data(), ref.w, ref.u.data(), ref.cw, ref.v.data(), ref.cw,
                               ref.w, ref.h, libyuv::kFilterBox);
             EXPECT_TRUE(SameI420(*dst, ref));
         }},
        {"ARGB scaled into a column of wider rows",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_ARGB, w, h, 9);
             uint32_t dw = (w + 1) / 2;
             uint32_t dh = (h + 1) / 2;
             uint32_t rowPixels = w;
             uint32_t column = (w - dw) / 2;
             std::vector<uint8_t> ours(static_cast<size_t>(rowPixels) * dh * 4, 0);
             std::vector<uint8_t> ref(ours.size(), 0);
             ASSERT_EQ(ARGBScale(Plane(*src, 0), {w, h, w * 4, 0}, ours.data(), {dw, dh, rowPixels, column}), 0);
             libyuv::VyraYuv_ARGBScale(Plane(*src, 0), w * 4, w, h, ref.data() + column * 4, rowPixels * 4, dw, dh,
                               libyuv::kFilterBox);
             EXPECT_EQ(ours, ref);
         }},
        {"I420 crop at odd offsets",
         [](uint32_t w, uint32_t h) {
             uint32_t dw = w / 2;
             uint32_t dh = h / 2;
             auto src = MakeFilled(VLINK_FORMAT_I420, w, h, 10);
             auto dst = MakeEmpty(VLINK_FORMAT_I420, dw, dh);
             PlainI420 ref(dw, dh);
             // (3, 5) is taken as (2, 4): chroma rows and columns stay whole.
             ASSERT_EQ(I420Crop(src.get(), dst.get(), 3, 5), 0);
             libyuv::VyraYuv_I420Copy(Plane(*src, 0) + 4 * Stride(*src, 0) + 2, Stride(*src, 0),
                              Plane(*src, 1) + 2 * Stride(*src, 1) + 1, Stride(*src, 1),
                              Plane(*src, 2) + 2 * Stride(*src, 2) + 1, Stride(*src, 2), ref.y.data(), ref.w,
                              ref.u.data(), ref.cw, ref.v.data(), ref.cw, ref.w, ref.h);
             EXPECT_TRUE(SameI420(*dst, ref));
         }},
        {"I420 rotation 270",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_I420, w, h, 11);
             auto dst = MakeEmpty(VLINK_FORMAT_I420, h, w);
             PlainI420 ref(h, w);
             ASSERT_EQ(I420Rotation(src.get(), dst.get(), 270), 0);
             libyuv::VyraYuv_I420Rotate(Plane(*src, 0), Stride(*src, 0), Plane(*src, 1), Stride(*src, 1), Plane(*src, 2),
                                Stride(*src, 2), ref.y.data(), ref.w, ref.u.data(), ref.cw, ref.v.data(), ref.cw, w, h,
                                libyuv::kRotate270);
             EXPECT_TRUE(SameI420(*dst, ref));
         }},
        {"I420 copy",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_I420, w, h, 19);
             PlainI420 ours(w, h);
             ASSERT_EQ(I420Copy(Plane(*src, 0), Stride(*src, 0), Plane(*src, 1), Stride(*src, 1), Plane(*src, 2),
                                Stride(*src, 2), ours.y.data(), ours.w, ours.u.data(), ours.cw, ours.v.data(), ours.cw,
                                w, h),
                       0);
             EXPECT_TRUE(SameI420(*src, ours));
         }},
        {"ARGB turned 180",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_ARGB, w, h, 12);
             auto dst = MakeEmpty(VLINK_FORMAT_ARGB, w, h);
             std::vector<uint8_t> ref(static_cast<size_t>(w) * h * 4);
             ASSERT_EQ(RotateArgb180(src.get(), dst.get()), 0);
             libyuv::VyraYuv_ARGBRotate(Plane(*src, 0), Stride(*src, 0), ref.data(), w * 4, w, h, libyuv::kRotate180);
             EXPECT_TRUE(SamePacked(*dst, ref, w * 4, h));
         }},
        {"I420 to NV12",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_I420, w, h, 13);
             size_t cw2 = ((w + 1) / 2) * 2;
             size_t ch = (h + 1) / 2;
             std::vector<uint8_t> ours(static_cast<size_t>(w) * h + cw2 * ch);
             std::vector<uint8_t> ref(ours.size());
             ASSERT_EQ(I420ToNV12(Plane(*src, 0), Stride(*src, 0), Plane(*src, 1), Stride(*src, 1), Plane(*src, 2),
                                  Stride(*src, 2), ours.data(), w, ours.data() + w * h, cw2, w, h),
                       0);
             libyuv::VyraYuv_I420ToNV12(Plane(*src, 0), Stride(*src, 0), Plane(*src, 1), Stride(*src, 1), Plane(*src, 2),
                                Stride(*src, 2), ref.data(), w, ref.data() + w * h, cw2, w, h);
             EXPECT_EQ(ours, ref);
         }},
        {"ARGB to NV12",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_ARGB, w, h, 14);
             uint32_t cw2 = ((w + 1) / 2) * 2;
             size_t ch = (h + 1) / 2;
             std::vector<uint8_t> ours(static_cast<size_t>(w) * h + cw2 * ch);
             std::vector<uint8_t> ref(ours.size());
             OsvGraphicBufferInfo si;
             OsvGraphicBufferAddr sa;
             src->GetImageInfo(si);
             src->GetImageAddr(sa);
             OsvGraphicBufferInfo di{};
             di.width = w;
             di.height = h;
             di.stride[0] = w;
             di.stride[1] = cw2;
             OsvGraphicBufferAddr da{};
             da.addr[0] = ours.data();
             da.addr[1] = ours.data() + static_cast<size_t>(w) * h;
             ASSERT_EQ(ARGBToNV12(sa, si, da, di), 0);
             libyuv::VyraYuv_ARGBToNV12(Plane(*src, 0), Stride(*src, 0), ref.data(), w, ref.data() + w * h, cw2, w, h);
             EXPECT_EQ(ours, ref);
         }},
        {"ARGB to BGR24",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_ARGB, w, h, 15);
             auto dst = MakeEmpty(VLINK_FORMAT_BGR24, w, h);
             std::vector<uint8_t> ref(static_cast<size_t>(w) * h * 3);
             ASSERT_EQ(ARGBToRGB24(src.get(), dst.get()), 0);
             libyuv::VyraYuv_ARGBToRGB24(Plane(*src, 0), Stride(*src, 0), ref.data(), w * 3, w, h);
             EXPECT_TRUE(SamePacked(*dst, ref, w * 3, h));
         }},
        {"BGR24 to I420 by RGBToYUV420",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_BGR24, w, h, 16);
             auto dst = MakeEmpty(VLINK_FORMAT_I420, w, h);
             PlainI420 ref(w, h);
             ASSERT_EQ(RGBToYUV420(src.get(), dst.get()), 0);
             libyuv::VyraYuv_RGB24ToI420(Plane(*src, 0), Stride(*src, 0), ref.y.data(), ref.w, ref.u.data(), ref.cw,
                                 ref.v.data(), ref.cw, ref.w, ref.h);
             EXPECT_TRUE(SameI420(*dst, ref));
         }},
        {"I420 to YUY2",
         [](uint32_t w, uint32_t h) {
             auto src = MakeFilled(VLINK_FORMAT_I420, w, h, 17);
             auto dst = MakeEmpty(VLINK_FORMAT_VCAM_OUTPUT, w, h);
             size_t stride = ((w + 1) / 2) * 4;
             std::vector<uint8_t> ref(stride * h);
             ASSERT_EQ(I420ToYUY2(src.get(), dst.get()), static_cast<int>(stride * h));
             libyuv::VyraYuv_I420ToYUY2(Plane(*src, 0), Stride(*src, 0), Plane(*src, 1), Stride(*src, 1), Plane(*src, 2),
                                Stride(*src, 2), ref.data(), static_cast<int>(stride), w, h);
             EXPECT_EQ(std::memcmp(dst->GetData(), ref.data(), ref.size()), 0);
         }},
    };
    return cases;
}

TEST(Convert, EveryConversionMatchesLibyuvOnOddAndEvenSizes)
{
    const struct {
        uint32_t w, h;
    } sizes[] = {{1920, 1080}, {1366, 768}, {64, 48}, {17, 9}, {33, 32}};
    for (const auto &size : sizes) {
        for (const auto &c : ConvertCases()) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.w) + "x" + std::to_string(size.h));
            c.check(size.w, size.h);
        }
    }
}

TEST(Convert, RefusesWhatDoesNotFit)
{
    auto i420 = MakeFilled(VLINK_FORMAT_I420, 64, 48, 20);
    auto argb = MakeFilled(VLINK_FORMAT_ARGB, 64, 48, 21);
    auto small = MakeEmpty(VLINK_FORMAT_I420, 32, 24);
    auto turned = MakeFilled(VLINK_FORMAT_ARGB, 64, 48, 22, 90);
    auto tinyYuy2 = MakeEmpty(VLINK_FORMAT_VCAM_OUTPUT, 8, 8);
    // A wrapper whose description claims rows longer than its memory.
    std::vector<uint8_t> memory(64 * 48 * 4);
    OsvGraphicBuffer liar(memory.data(), static_cast<uint32_t>(memory.size()));
    OsvGraphicBufferInfo li{};
    li.width = 64;
    li.height = 48;
    li.stride[0] = 64 * 8;
    li.format = VLINK_FORMAT_ARGB;
    ASSERT_EQ(liar.SetImageInfo(li), 0);
    auto i420b = MakeEmpty(VLINK_FORMAT_I420, 64, 48);

    const struct {
        const char *name;
        std::function<int()> call;
    } cases[] = {
        {"null source", [&] { return ConvertToI420(nullptr, i420b.get()); }},
        {"destination of another size", [&] { return ConvertToI420(argb.get(), small.get()); }},
        {"turned source into an unturned size", [&] { return ConvertToI420(turned.get(), i420b.get()); }},
        {"destination of another format", [&] { return ConvertToI420(argb.get(), argb.get()); }},
        {"rows past the memory", [&] { return ConvertToI420(&liar, i420b.get()); }},
        {"I420 to ARGB from ARGB", [&] { return ChangeI420ToARGB(argb.get(), argb.get()); }},
        {"crop outside", [&] { return I420Crop(small.get(), i420b.get(), 0, 0); }},
        {"crop offset past the edge", [&] { return I420Crop(i420.get(), small.get(), 40, 0); }},
        {"rotation of 45", [&] { return I420Rotation(i420.get(), i420b.get(), 45); }},
        {"scale column past the row", [&] { return ARGBScale(argb->GetData(), {64, 48, 256, 0}, argb->GetData(), {32, 24, 64, 40}); }},
        {"scale source stride short", [&] { return ARGBScale(argb->GetData(), {64, 48, 100, 0}, argb->GetData(), {32, 24, 64, 0}); }},
        {"YUY2 that does not fit", [&] { return I420ToYUY2(i420.get(), tinyYuy2.get()) < 0 ? 1 : 0; }},
        {"JPEG quality 0", [&] { return I420ToJPEG(i420.get(), 0, tinyYuy2.get()) < 0 ? 1 : 0; }},
        {"JPEG that does not fit", [&] { return I420ToJPEG(i420.get(), 90, tinyYuy2.get()) < 0 ? 1 : 0; }},
        {"ARGB turned 180 into another size", [&] { return RotateArgb180(argb.get(), small.get()); }},
    };
    for (const auto &c : cases) {
        EXPECT_NE(c.call(), 0) << c.name;
    }
}

// An asymmetric picture of flat 8 x 8 blocks: every block its own colour, so a mirrored or
// turned copy differs from it.
void AsymmetricBgra(std::vector<uint8_t> &bgra, uint32_t w, uint32_t h)
{
    bgra.resize(static_cast<size_t>(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t bx = x / 8;
            uint32_t by = y / 8;
            uint8_t *p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(40 + bx * 23);
            p[1] = static_cast<uint8_t>(30 + by * 29);
            p[2] = static_cast<uint8_t>(200 - (bx * 7 + by * 11) % 160);
            p[3] = 255;
        }
    }
}

// Largest difference of B, G and R over the picture.
int MaxColourDiff(const uint8_t *a, const uint8_t *b, uint32_t w, uint32_t h)
{
    int worst = 0;
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        for (int c = 0; c < 3; ++c) {
            int d = std::abs(static_cast<int>(a[i * 4 + c]) - static_cast<int>(b[i * 4 + c]));
            worst = d > worst ? d : worst;
        }
    }
    return worst;
}

TEST(Convert, GdiBottomUpFrameComesOutUprightNotMirrored)
{
    const uint32_t w = 64;
    const uint32_t h = 48;
    std::vector<uint8_t> upright;
    AsymmetricBgra(upright, w, h);
    std::vector<uint8_t> mirrored(upright.size());
    libyuv::VyraYuv_ARGBMirror(upright.data(), w * 4, mirrored.data(), w * 4, w, h);
    ASSERT_GT(MaxColourDiff(upright.data(), mirrored.data(), w, h), 40) << "the picture must be asymmetric";

    // The GDI capturer's frame: B, G, R rows, bottom row first.
    std::vector<uint8_t> gdi(static_cast<size_t>(w) * h * 3);
    for (uint32_t r = 0; r < h; ++r) {
        libyuv::VyraYuv_ARGBToRGB24(&upright[static_cast<size_t>(h - 1 - r) * w * 4], w * 4, &gdi[static_cast<size_t>(r) * w * 3],
                            w * 3, w, 1);
    }
    OsvGraphicBuffer frame(gdi.data(), static_cast<uint32_t>(gdi.size()));
    OsvGraphicBufferInfo info{};
    info.width = w;
    info.height = h;
    info.stride[0] = w * 3;
    info.size = static_cast<uint32_t>(gdi.size());
    info.format = VLINK_FORMAT_BGR24;
    info.rotation = 180;
    info.isGdiFrame = 1;
    ASSERT_EQ(frame.SetImageInfo(info), 0);

    auto i420 = MakeEmpty(VLINK_FORMAT_I420, w, h);
    auto back = MakeEmpty(VLINK_FORMAT_ARGB, w, h);
    ASSERT_EQ(ConvertToI420(&frame, i420.get()), 0);
    ASSERT_EQ(ChangeI420ToARGB(i420.get(), back.get()), 0);
    EXPECT_LE(MaxColourDiff(back->GetData(), upright.data(), w, h), 4) << "upright";

    // The same rows without the GDI mark are a real 180-degree turn: bottom-up rows turned give
    // the picture mirrored left to right.
    info.isGdiFrame = 0;
    ASSERT_EQ(frame.SetImageInfo(info), 0);
    ASSERT_EQ(ConvertToI420(&frame, i420.get()), 0);
    ASSERT_EQ(ChangeI420ToARGB(i420.get(), back.get()), 0);
    EXPECT_LE(MaxColourDiff(back->GetData(), mirrored.data(), w, h), 4) << "turned";
}

struct TestJpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg's own decoder: the picture as B, G, R rows.
bool DecodeWithLibjpeg(const uint8_t *data, size_t size, std::vector<uint8_t> &bgr, uint32_t *w, uint32_t *h)
{
    jpeg_decompress_struct cinfo;
    TestJpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<TestJpegError *>(c->err)->jump, 1); };
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    *w = cinfo.output_width;
    *h = cinfo.output_height;
    bgr.resize(static_cast<size_t>(*w) * *h * 3);
    while (cinfo.output_scanline < *h) {
        JSAMPROW row = &bgr[static_cast<size_t>(cinfo.output_scanline) * *w * 3];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

TEST(Convert, JpegDecodedBackByLibjpegKeepsThePicture)
{
    for (auto size : {std::pair<uint32_t, uint32_t>{640, 360}, {33, 17}}) {
        const uint32_t w = size.first;
        const uint32_t h = size.second;
        std::vector<uint8_t> bgra;
        AsymmetricBgra(bgra, w, h);
        OsvGraphicBuffer argb(bgra.data(), static_cast<uint32_t>(bgra.size()));
        OsvGraphicBufferInfo info{};
        info.width = w;
        info.height = h;
        info.stride[0] = w * 4;
        info.format = VLINK_FORMAT_ARGB;
        ASSERT_EQ(argb.SetImageInfo(info), 0);
        auto i420 = MakeEmpty(VLINK_FORMAT_I420, w, h);
        ASSERT_EQ(ConvertToI420(&argb, i420.get()), 0);

        auto out = MakeEmpty(VLINK_FORMAT_VCAM_OUTPUT, w, h);
        int n = I420ToJPEG(i420.get(), 90, out.get());
        ASSERT_GT(n, 2);
        EXPECT_EQ(out->GetData()[0], 0xFF);
        EXPECT_EQ(out->GetData()[1], 0xD8);

        std::vector<uint8_t> decoded;
        uint32_t dw = 0;
        uint32_t dh = 0;
        ASSERT_TRUE(DecodeWithLibjpeg(out->GetData(), static_cast<size_t>(n), decoded, &dw, &dh));
        ASSERT_EQ(dw, w);
        ASSERT_EQ(dh, h);
        // Against the same I420 picture turned to B, G, R by libyuv.
        std::vector<uint8_t> expect(static_cast<size_t>(w) * h * 3);
        libyuv::VyraYuv_I420ToRGB24(Plane(*i420, 0), Stride(*i420, 0), Plane(*i420, 1), Stride(*i420, 1), Plane(*i420, 2),
                            Stride(*i420, 2), expect.data(), w * 3, w, h);
        EXPECT_GE(adapt_test::Psnr(decoded.data(), expect.data(), expect.size()), 30.0) << w << "x" << h;
    }
}

// At quality 90 the JPEG of a camera-like picture (smooth gradients, no hard edges) decoded by
// libjpeg itself is the source picture above 40 dB (both seen as B, G, R, the source through
// libyuv's own conversion).
TEST(Convert, JpegAtQuality90DecodesAbove40Db)
{
    const uint32_t w = 320;
    const uint32_t h = 180;
    auto i420 = MakeEmpty(VLINK_FORMAT_I420, w, h);
    auto W = [&i420](int p) { return const_cast<uint8_t *>(Plane(*i420, p)); };
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            W(0)[y * Stride(*i420, 0) + x] = static_cast<uint8_t>(32 + (x * 160) / w + (y * 40) / h);
        }
    }
    for (uint32_t y = 0; y < h / 2; ++y) {
        for (uint32_t x = 0; x < w / 2; ++x) {
            W(1)[y * Stride(*i420, 1) + x] = static_cast<uint8_t>(112 + (x * 32) / (w / 2));
            W(2)[y * Stride(*i420, 2) + x] = static_cast<uint8_t>(144 - (y * 32) / (h / 2));
        }
    }
    auto out = MakeEmpty(VLINK_FORMAT_VCAM_OUTPUT, w, h);
    int n = I420ToJPEG(i420.get(), 90, out.get());
    ASSERT_GT(n, 2);
    std::vector<uint8_t> decoded;
    uint32_t dw = 0;
    uint32_t dh = 0;
    ASSERT_TRUE(DecodeWithLibjpeg(out->GetData(), static_cast<size_t>(n), decoded, &dw, &dh));
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    std::vector<uint8_t> expect(static_cast<size_t>(w) * h * 3);
    libyuv::VyraYuv_I420ToRGB24(Plane(*i420, 0), Stride(*i420, 0), Plane(*i420, 1), Stride(*i420, 1), Plane(*i420, 2),
                                Stride(*i420, 2), expect.data(), w * 3, w, h);
    double psnr = adapt_test::Psnr(decoded.data(), expect.data(), expect.size());
    EXPECT_GT(psnr, 40.0);
    RecordProperty("psnr_q90", std::to_string(psnr));
}

TEST(Convert, FormatTables)
{
    EXPECT_EQ(VyraVideoFormat2FourCC(VLINK_FORMAT_I420), libyuv::FOURCC_I420);
    EXPECT_EQ(VyraVideoFormat2FourCC(VLINK_FORMAT_ARGB), libyuv::FOURCC_ARGB);
    EXPECT_EQ(VyraVideoFormat2FourCC(VLINK_FORMAT_BGR24), libyuv::FOURCC_24BG);
    EXPECT_EQ(VyraVideoFormat2FourCC(7), 0u);

    const struct {
        const char *fourCC;
        uint16_t chroma;
    } chroma[] = {{"NV12", 1}, {"I420", 1}, {"YUY2", 2}, {"RGB4", 3}, {"AYUV", 3}, {"Y800", 0}, {"WHAT", 0xFFFF}};
    for (const auto &c : chroma) {
        uint32_t code = static_cast<uint32_t>(c.fourCC[0]) | (static_cast<uint32_t>(c.fourCC[1]) << 8) |
                        (static_cast<uint32_t>(c.fourCC[2]) << 16) | (static_cast<uint32_t>(c.fourCC[3]) << 24);
        EXPECT_EQ(FourCCToChroma(code), c.chroma) << c.fourCC;
    }

    const struct {
        double rate;
        int result;
        uint32_t n, d;
    } rates[] = {{30.0, 0, 30, 1},         {60.0, 0, 60, 1},       {29.97, 0, 30000, 1001}, {59.94, 0, 60000, 1001},
                 {23.976, 0, 24000, 1001}, {12.5, 0, 125000, 10000}, {0.0, 1, 0, 0},         {-5.0, 1, 0, 0},
                 {NAN, 1, 0, 0}};
    for (const auto &r : rates) {
        uint32_t n = 0;
        uint32_t d = 0;
        EXPECT_EQ(ConvertFramerate(r.rate, &n, &d), r.result) << r.rate;
        if (r.result == 0) {
            EXPECT_EQ(n, r.n) << r.rate;
            EXPECT_EQ(d, r.d) << r.rate;
        }
    }
    EXPECT_EQ(ConvertFramerate(30.0, nullptr, nullptr), 1);
}

TEST(Convert, CompareArgbPixelTellsAOneColourPicture)
{
    std::vector<uint8_t> pic(64 * 4);
    for (size_t i = 0; i < pic.size(); i += 4) {
        pic[i] = 1;
        pic[i + 1] = 2;
        pic[i + 2] = 3;
        pic[i + 3] = 255;
    }
    EXPECT_EQ(CompareArgbPixel(pic.data(), static_cast<uint32_t>(pic.size())), 1);
    pic[pic.size() - 2] = 4;
    EXPECT_EQ(CompareArgbPixel(pic.data(), static_cast<uint32_t>(pic.size())), 0);
    EXPECT_EQ(CompareArgbPixel(nullptr, 16), -1);
    EXPECT_EQ(CompareArgbPixel(pic.data(), 3), -1);
}

} // namespace
