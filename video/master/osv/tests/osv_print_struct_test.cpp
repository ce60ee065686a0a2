// The record printer on records shaped as the ones the layer prints: the picture base
// information, the test picture, the video pixel and format records and the input-port
// parameters with their text members and frame-source function.
#include <gtest/gtest.h>

#include <cstdint>

#include "jbxv_print_struct.h"

namespace {

// Builds small aggregate records, passes them through Jbxv::PrintStruct and compares the text:
// members in declaration order, joined by "-" and enclosed in braces, with nested records in
// braces of their own. Member counts are checked at compile time, so a wrong count stops the
// build. The expected strings depend on member order, so a reordered or added member means
// changing counts and strings together.
enum PrintPixel : uint32_t { PRINT_PIXEL_NV12 = 3, PRINT_PIXEL_NONE = 0xFFFFFFFFu };
enum PrintNodeType { PRINT_NODE_CAMERA = 0, PRINT_NODE_DESKTOP = 9 };

struct PictureBaseInfo {
    unsigned a, b, c, d;
};
struct TestPicParam {
    char path[200];
    unsigned width;
    unsigned height;
};
struct VideoPixel {
    bool bInterlace;
    bool bPsf;
    PrintPixel enPixel;
    unsigned width, height, frameRate;
    int depth, space, gamut, range, space2, gamut2, range2;
};
struct VideoFormat {
    int plug, mode, format, depth;
    VideoPixel pixel;
    unsigned rate;
};
// Stays incomplete, since the records use it just through a pointer in a function signature.
struct ImgHeader;
struct ViParam {
    unsigned port, imgNo, chip;
    int portType;
    PrintNodeType nodeType;
    VideoFormat format;
    int testBar;
    TestPicParam testPic;
    unsigned w1, w2, w3, w4, w5, w6;
    PictureBaseInfo base;
    char name[32];
    char desc[16];
    long (*getFrame)(ImgHeader *);
    bool enabled;
    const char *label;
    unsigned u1, u2;
    int last;
};
struct Nested {
    unsigned first;
    PictureBaseInfo inner;
    unsigned last;
};
struct One {
    unsigned only;
};

// Supplies a non-null address for getFrame; the printer test does not call it.
long FrameSource(ImgHeader *)
{
    return 0;
}

TEST(OsvPrintStruct, MembersCountedOnceEach)
{
    // A nested record counts as one member, so VideoFormat gives 6 although its pixel member has
    // 13 of its own.
    static_assert(Jbxv::detail::CountStructMember<PictureBaseInfo>() == 4);
    static_assert(Jbxv::detail::CountStructMember<TestPicParam>() == 3);
    static_assert(Jbxv::detail::CountStructMember<VideoPixel>() == 13);
    static_assert(Jbxv::detail::CountStructMember<VideoFormat>() == 6);
    static_assert(Jbxv::detail::CountStructMember<ViParam>() == 23, "char arrays count once");
    static_assert(Jbxv::detail::CountStructMember<unsigned>() == 0);
}

TEST(OsvPrintStruct, RecordToText)
{
    TestPicParam pic{"abc", 7, 8};
    VideoPixel pixel{true, false, PRINT_PIXEL_NONE, 1920, 1080, 60, 1, 2, 3, 4, -5, 6, 7};
    VideoFormat format{1, 2, 3, 4, pixel, 30};
    ViParam vi{};
    vi.port = 2;
    vi.nodeType = PRINT_NODE_DESKTOP;
    vi.portType = -1;
    vi.testPic = pic;
    vi.base = {1, 2, 3, 4};
    snprintf(vi.name, sizeof(vi.name), "cam");
    vi.getFrame = FrameSource;
    vi.enabled = true;
    vi.last = -7;
    // The separator and a minus sign look alike: PRINT_PIXEL_NONE, all bits set, prints as -1 and
    // gives "0--1", and gamut2 of -5 gives "4--5".
    const std::string pixelText = "{1-0--1-1920-1080-60-1-2-3-4--5-6-7}";
    struct Row {
        std::string printed;
        std::string expected;
    };
    // The first row names its type because a bare braced list gives template deduction nothing to
    // work on. In the last row the set function pointer prints as 1 and the null label as an empty
    // quoted string.
    const Row rows[] = {
        {Jbxv::PrintStruct<PictureBaseInfo, true>({1, 2, 3, 4}), "{1-2-3-4}"},
        {Jbxv::PrintStruct(Nested{5, {1, 2, 3, 4}, 0}), "{5-{1-2-3-4}-0}"},
        {Jbxv::PrintStruct(One{9}), "{9}"},
        {Jbxv::PrintStruct(pic), "{\"abc\"-7-8}"},
        {Jbxv::PrintStruct(pixel), pixelText},
        {Jbxv::PrintStruct(format), "{1-2-3-4-" + pixelText + "-30}"},
        {Jbxv::PrintStruct(vi), "{2-0-0--1-9-{0-0-0-0-{0-0-0-0-0-0-0-0-0-0-0-0-0}-0}-0-{\"abc\"-7-8}-0-0-0-0-0-0-"
                                "{1-2-3-4}-\"cam\"-\"\"-1-1-\"\"-0-0--7}"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.printed, row.expected);
    }
    vi.label = "x";
    vi.getFrame = nullptr;
    // With the pointer cleared, the fragment reads getFrame 0, enabled 1, label "x".
    EXPECT_NE(Jbxv::PrintStruct(vi).find("-0-1-\"x\"-"), std::string::npos);
}

} // namespace
