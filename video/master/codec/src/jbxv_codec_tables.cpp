// The fixed tables of the codec control: north codec types to codec slots, resolution formats
// to sizes and back, and the coded sizes decoders report that stand for another format.
#include <cstdint>

#include "jbxv_codec_ctrl.h"
#include "video_master_internal.h"

namespace {

// Both directions of lookup use the same rows: RowOfFormat searches by format,
// JBXV_CodecGetFormatByWH by width and height together.
struct FormatRow {
    uint32_t width;
    uint32_t height;
    uint32_t level;
    uint32_t format;
};

// In this order: a size found twice maps to its earlier row. Zero rows fill up to row 147.
const FormatRow g_JbxvFormatTab[JBXV_FORMAT_TAB_ROWS] = {
    {128, 96, 32, 0},
    {176, 144, 32, 1},
    {352, 240, 32, 2},
    {400, 240, 32, 3},
    {352, 288, 32, 4},
    {512, 288, 32, 5},
    {480, 320, 32, 6},
    {352, 480, 32, 7},
    {352, 576, 32, 8},
    {360, 640, 32, 117},
    {368, 640, 32, 118},
    {640, 360, 32, 9},
    {640, 368, 32, 128},
    {672, 384, 32, 10},
    {576, 448, 32, 11},
    {512, 512, 32, 12},
    {720, 400, 32, 13},
    {640, 480, 32, 14},
    {704, 480, 32, 15},
    {768, 448, 32, 16},
    {720, 480, 32, 17},
    {720, 480, 32, 18},
    {800, 480, 32, 19},
    {704, 576, 32, 20},
    {848, 480, 32, 21},
    {720, 576, 32, 22},
    {720, 576, 32, 23},
    {800, 600, 32, 24},
    {1024, 576, 32, 25},
    {1024, 576, 32, 26},
    {1280, 600, 32, 27},
    {1024, 768, 32, 28},
    {1152, 720, 32, 29},
    {1152, 768, 32, 30},
    {1280, 720, 32, 31},
    {1120, 832, 32, 32},
    {1280, 768, 32, 33},
    {1152, 864, 32, 34},
    {1280, 800, 32, 35},
    {1152, 900, 32, 36},
    {1360, 768, 32, 37},
    {1024, 1024, 32, 38},
    {1366, 768, 32, 39},
    {1280, 854, 32, 40},
    {1280, 960, 32, 41},
    {1600, 768, 32, 42},
    {1440, 900, 32, 43},
    {1280, 1024, 32, 44},
    {1440, 960, 41, 45},
    {1600, 900, 41, 46},
    {1392, 1050, 41, 47},
    {1400, 1050, 41, 48},
    {1440, 1080, 41, 49},
    {1408, 1152, 41, 50},
    {1600, 1024, 41, 51},
    {2048, 858, 41, 52},
    {1680, 1050, 41, 53},
    {1920, 960, 41, 54},
    {1200, 1600, 41, 55},
    {1600, 1200, 41, 56},
    {1920, 1080, 41, 57},
    {1920, 1080, 41, 58},
    {1998, 1080, 42, 59},
    {1920, 1200, 50, 60},
    {2048, 1152, 50, 61},
    {1792, 1344, 50, 62},
    {1828, 1332, 50, 63},
    {2048, 1236, 50, 64},
    {1856, 1392, 50, 65},
    {1920, 1400, 50, 66},
    {1920, 1440, 50, 67},
    {2048, 1484, 50, 68},
    {2048, 1536, 50, 69},
    {2048, 1556, 50, 70},
    {2560, 1600, 50, 71},
    {2560, 2048, 50, 72},
    {2800, 2100, 51, 73},
    {3200, 2048, 51, 74},
    {4096, 1714, 51, 75},
    {3200, 2400, 51, 76},
    {3840, 2160, 51, 77},
    {3996, 2160, 51, 78},
    {4096, 2160, 51, 79},
    {3840, 2400, 51, 80},
    {1280, 544, 32, 90},
    {960, 720, 32, 91},
    {424, 240, 32, 92},
    {848, 480, 32, 93},
    {5472, 3078, 51, 94},
    {1280, 960, 32, 95},
    {1600, 900, 41, 96},
    {1920, 1200, 50, 97},
    {3840, 1080, 50, 98},
    {2880, 1620, 50, 99},
    {2880, 1800, 50, 100},
    {3200, 1800, 50, 101},
    {160, 90, 32, 102},
    {320, 180, 32, 103},
    {480, 270, 32, 104},
    {800, 450, 32, 105},
    {960, 540, 32, 106},
    {1120, 630, 32, 107},
    {1440, 810, 32, 108},
    {1760, 990, 41, 109},
    {90, 160, 32, 110},
    {180, 320, 32, 111},
    {270, 480, 32, 112},
    {360, 640, 32, 113},
    {450, 800, 32, 114},
    {540, 960, 32, 115},
    {630, 1120, 32, 116},
    {720, 1280, 32, 119},
    {810, 1440, 32, 120},
    {900, 1600, 32, 121},
    {990, 1760, 41, 122},
    {1080, 1920, 41, 123},
    {2560, 1440, 50, 124},
    {704, 400, 32, 125},
    {1280, 720, 32, 126},
    {1920, 1080, 41, 127},
    {960, 544, 32, 129},
    {544, 960, 32, 130},
    {768, 432, 32, 131},
    {432, 768, 32, 132},
    {480, 272, 32, 133},
    {272, 480, 32, 134},
    {320, 176, 32, 135},
    {176, 320, 32, 136},
    {176, 98, 32, 137},
    {98, 176, 32, 138},
    {0, 0, 32, 145},
    {0, 0, 32, 148},};

// A coded size as a decoder reports it, and the format whose table size replaces it.
struct SpecialSize {
    uint32_t width;
    uint32_t height;
    uint32_t format;
};

// The replacement size is not stored here but looked up through the format, so every format named
// must have a row with a real size in g_JbxvFormatTab. For example 1920x1088 names format 57,
// which that table gives as 1920x1080, and 1376x768 names 39, which is 1366x768.
const SpecialSize kSpecialDecSizes[] = {
    {800, 592, 24},
    {800, 608, 24},
    {1280, 592, 27},
    {1280, 608, 27},
    {1280, 864, 40},
    {2048, 864, 52},
    {1152, 912, 36},
    {1440, 896, 43},
    {1440, 912, 43},
    {1600, 896, 46},
    {1600, 912, 46},
    {1600, 1088, 56},
    {1392, 1056, 47},
    {1392, 1040, 48},
    {1408, 1056, 48},
    {1680, 1040, 53},
    {1680, 1056, 53},
    {1440, 1088, 49},
    {1920, 1072, 57},
    {1920, 1088, 57},
    {1408, 1088, 49},
    {1376, 768, 39},
    {1840, 1344, 63},};

struct TypeRow {
    int north;
    uint32_t slot;
};

// Each north type from 0 to 13 has one row, so the order of the rows does not matter. Several
// north types share a slot (0 and 7 both give 1, 2 and 9 both give 0), so a slot cannot be turned
// back into one north type.
const TypeRow kCodecTypeTab[] = {
    {0, 1}, {1, 2}, {2, 0}, {3, 8}, {4, 3}, {5, 4}, {7, 1},
    {8, 2}, {9, 0}, {10, 8}, {11, 3}, {12, 4}, {13, 5}, {6, 6},
};

// The first row of the format, or null (format 0 and formats at or past the end are the
// callers' own cases).
const FormatRow *RowOfFormat(uint32_t format, const char *what)
{
    // Only a number at or past the end is logged. One below it that no row carries also gives
    // null, but silently, from the end of the search.
    if (format >= JBXV_FORMAT_END) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", what, format, "(VIDEO_RESOLFOR_BUTT + 1)", JBXV_FORMAT_END);
        VM_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", what, format, "(VIDEO_RESOLFOR_BUTT + 1)", JBXV_FORMAT_END);
        return nullptr;
    }
    for (const FormatRow &row : g_JbxvFormatTab) {
        if (row.format == format) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

// Slot 0 is a valid answer (north types 2 and 9), so callers must compare with
// VYRA_VIDEO_CODEC_TYPE_BUTT, not with zero, to detect an unknown type.
uint32_t JBXV_CodecTypeTransform(int northType)
{
    for (const TypeRow &row : kCodecTypeTab) {
        if (row.north == northType) {
            VM_TRACE_INFO("northType = %d, southType = %d", northType, static_cast<int>(row.slot));
            return row.slot;
        }
    }
    return VYRA_VIDEO_CODEC_TYPE_BUTT;
}

uint32_t JBXV_CodecGetWidthByFormatTable(uint32_t format)
{
    // Same width as the table's first row, 128x96; a change to that row has to be made here and in
    // the height function too.
    if (format == 0) {
        return 128;
    }
    const FormatRow *row = RowOfFormat(format, "format");
    // Zero means that no size is known: the format is out of range, has no row, or has a row
    // without a size, as 145 and 148 do.
    return row != nullptr ? row->width : 0;
}

uint32_t JBXV_CodecGetHeightByFormatTable(uint32_t format)
{
    if (format == 0) {
        return 96;
    }
    const FormatRow *row = RowOfFormat(format, "format");
    return row != nullptr ? row->height : 0;
}

// The match is exact and the first row wins: 1280x720 gives 31 and not 126, 360x640 gives 117 and
// not 113. A padded size such as 1920x1088 has no row and gives JBXV_FORMAT_UNKNOWN unless
// JBXV_CodecAdjustSpecialDecFormat has first turned it into 1920x1080.
uint32_t JBXV_CodecGetFormatByWH(uint32_t width, uint32_t height)
{
    for (const FormatRow &row : g_JbxvFormatTab) {
        if (row.width == width && row.height == height) {
            return row.format;
        }
    }
    VM_TRACE_INFO("Get format failed from g_JbxvFormatTab, w=%u, h=%u", width, height);
    return JBXV_FORMAT_UNKNOWN;
}

// Rewrites the caller's width and height in place. The result is 1 only for a null pointer; 0 does
// not tell whether the size was changed, and an unlisted size stays as it was.
int JBXV_CodecAdjustSpecialDecFormat(uint32_t *realWidth, uint32_t *realHeight)
{
    if (realWidth == nullptr || realHeight == nullptr) {
        VM_TRACE_ERR("pulRealWidth or pulRealHeight is null!");
        return 1;
    }
    // The scan goes on after a match and compares later rows with the size already replaced. No
    // replacement size is itself a key in the table, so at most one row applies; a new row must
    // keep that true or two replacements would chain.
    for (const SpecialSize &row : kSpecialDecSizes) {
        if (row.width == *realWidth && row.height == *realHeight) {
            uint32_t w = JBXV_CodecGetWidthByFormatTable(row.format);
            uint32_t h = JBXV_CodecGetHeightByFormatTable(row.format);
            // Width and height change together or not at all, so a format without a usable size
            // leaves the reported size alone.
            if (w != 0 && h != 0) {
                *realWidth = w;
                *realHeight = h;
            }
        }
    }
    // Handled apart from the table because g_JbxvFormatTab has no 1344x756 row for a format number
    // to point to. Only the height changes.
    if (*realWidth == 1344 && *realHeight == 752) {
        *realHeight = 756;
    }
    return 0;
}
