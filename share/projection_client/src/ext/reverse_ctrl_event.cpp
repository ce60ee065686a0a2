#include "reverse_ctrl_event.h"

#include <cstring>

#include "ctrl_frame_bytes.h"

namespace {

/* Key number (a Linux input key code; 200 stands for keypad 5 without Num Lock) -> virtual key. */
const uint32_t kKeyTable[][2] = {
    {1, 0x1B}, {59, 0x70}, {60, 0x71}, {61, 0x72}, {62, 0x73}, {63, 0x74}, {64, 0x75}, {65, 0x76}, {66, 0x77},
    {67, 0x78}, {68, 0x79}, {87, 0x7A}, {88, 0x7B}, {99, 0x2C}, {70, 0x91}, {119, 0x13}, {41, 0xC0}, {2, 0x31},
    {3, 0x32}, {4, 0x33}, {5, 0x34}, {6, 0x35}, {7, 0x36}, {8, 0x37}, {9, 0x38}, {10, 0x39}, {11, 0x30},
    {12, 0xBD}, {13, 0xBB}, {14, 0x08}, {110, 0x2D}, {102, 0x24}, {104, 0x21}, {69, 0x90}, {98, 0x6F},
    {55, 0x6A}, {74, 0x6D}, {15, 0x09}, {16, 0x51}, {17, 0x57}, {18, 0x45}, {19, 0x52}, {20, 0x54}, {21, 0x59},
    {22, 0x55}, {23, 0x49}, {24, 0x4F}, {25, 0x50}, {26, 0xDB}, {27, 0xDD}, {43, 0xDC}, {111, 0x2E},
    {107, 0x23}, {109, 0x22}, {71, 0x67}, {72, 0x68}, {73, 0x69}, {78, 0x6B}, {58, 0x14}, {30, 0x41},
    {31, 0x53}, {32, 0x44}, {33, 0x46}, {34, 0x47}, {35, 0x48}, {36, 0x4A}, {37, 0x4B}, {38, 0x4C}, {39, 0xBA},
    {40, 0xDE}, {28, 0x0D}, {75, 0x64}, {76, 0x65}, {200, 0x0C}, {77, 0x66}, {42, 0x10}, {44, 0x5A},
    {45, 0x58}, {46, 0x43}, {47, 0x56}, {48, 0x42}, {49, 0x4E}, {50, 0x4D}, {51, 0xBC}, {52, 0xBE}, {53, 0xBF},
    {54, 0xA1}, {103, 0x26}, {79, 0x61}, {80, 0x62}, {81, 0x63}, {96, 0x0D}, {29, 0x11}, {125, 0x5B},
    {56, 0x12}, {57, 0x20}, {100, 0x12}, {126, 0x5C}, {127, 0x02}, {97, 0x11}, {105, 0x25}, {108, 0x28},
    {106, 0x27}, {82, 0x60}, {83, 0x6E},
};

}  // namespace

bool ReverseCtrlEventRead(const uint8_t *body, uint32_t length, ReverseCtrlEvent *out)
{
    if (body == nullptr || out == nullptr || length > REVERSE_CTRL_EVENT_LEN) {
        return false;
    }
    uint8_t rec[REVERSE_CTRL_EVENT_LEN] = {0};
    std::memcpy(rec, body, length);
    out->kind = CtrlReadLe32(rec + REVERSE_CTRL_OFF_KIND);
    out->udwAction = CtrlReadLe32(rec + REVERSE_CTRL_OFF_ACTION);
    out->wheelSteps = static_cast<int32_t>(CtrlReadLe32(rec + REVERSE_CTRL_OFF_WHEEL));
    out->udwSrcWidth = CtrlReadLe32(rec + REVERSE_CTRL_OFF_SRC_WIDTH);
    out->udwSrcHeight = CtrlReadLe32(rec + REVERSE_CTRL_OFF_SRC_HEIGHT);
    out->sdwX = static_cast<int32_t>(CtrlReadLe32(rec + REVERSE_CTRL_OFF_X));
    out->sdwY = static_cast<int32_t>(CtrlReadLe32(rec + REVERSE_CTRL_OFF_Y));
    out->udwButtonState = CtrlReadLe32(rec + REVERSE_CTRL_OFF_BUTTONS);
    for (uint32_t i = 0; i < REVERSE_CTRL_TOUCH_POINTS; ++i) {
        out->x[i] = CtrlReadLe32(rec + REVERSE_CTRL_OFF_TOUCH_X + 4u * i);
        out->y[i] = CtrlReadLe32(rec + REVERSE_CTRL_OFF_TOUCH_Y + 4u * i);
    }
    out->pointCount = CtrlReadLe32(rec + REVERSE_CTRL_OFF_POINTS);
    return true;
}

uint32_t ReverseCtrlKeypadWithoutNumLock(uint32_t keyNumber)
{
    switch (keyNumber) {
        case 71:
            return 102;
        case 72:
            return 103;
        case 73:
            return 104;
        case 75:
            return 105;
        case 76:
            return 200;
        case 77:
            return 106;
        case 79:
            return 107;
        case 80:
            return 108;
        case 81:
            return 109;
        case 82:
            return 110;
        case 83:
            return 111;
        default:
            return keyNumber;
    }
}

uint32_t ReverseCtrlVirtualKey(uint32_t keyNumber)
{
    for (const auto &row : kKeyTable) {
        if (row[0] == keyNumber) {
            return row[1];
        }
    }
    return 0u;
}

size_t ReverseCtrlKeyTable(const uint32_t (**rows)[2])
{
    *rows = kKeyTable;
    return sizeof(kKeyTable) / sizeof(kKeyTable[0]);
}
