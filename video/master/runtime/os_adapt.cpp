// Time, sleep and debug-output functions of the service, and the maps from its video values to
// those of the OS video layer.
#include <cstddef>
#include <cstring>

#include "video_master_internal.h"
#include "vyra_os_queue.h"
#include "vyra_os_thread.h"
#include "vyra_os_time.h"
#include "vyra_video_device_info.h"
#include "vyra_video_os_callbacks.h"
#include "vyra_video_osvideo.h"
#include "vyra_video_timer.h"
#include "vyra_video_vdm_interface.h"

namespace {

// One OS output type and the service's value for it. Here the OS value comes first; in PixelPair
// the service value does.
struct OutputPair {
    uint32_t os;
    uint32_t service;
};
// The OS values have gaps and are not in ascending order (13 stands after 21), so the table is
// searched, not indexed. No OS value occurs twice.
const OutputPair kOutputTypes[] = {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {10, 7},
                                   {12, 8},  {14, 9},  {17, 10}, {18, 11}, {19, 12}, {20, 13}, {21, 14},
                                   {13, 15}, {25, 16}, {26, 17}, {27, 18}, {28, 19}, {29, 20}, {30, 21},
                                   {31, 22}, {36, 23}};

struct PixelPair {
    uint16_t service;
    uint16_t os;
};
// Searched in this order; the first pair of a service value wins.
const PixelPair kPixels[] = {
    {0, 0},     {1, 1},     {2, 2},     {4, 3},     {3, 4},     {6, 5},     {9, 6},     {14, 11},   {21, 7},
    {25, 8},    {17, 9},    {19, 13},   {20, 12},   {22, 10},   {24, 14},   {26, 15},   {27, 22},   {28, 16},
    {29, 18},   {30, 19},   {31, 23},   {32, 17},   {33, 24},   {34, 20},   {35, 25},   {36, 21},   {37, 29},
    {39, 30},   {40, 26},   {41, 27},   {42, 36},   {43, 33},   {44, 28},   {45, 34},   {46, 37},   {48, 31},
    {49, 35},   {50, 32},   {51, 38},   {52, 50},   {53, 40},   {56, 39},   {57, 45},   {58, 44},   {60, 46},
    {61, 51},   {62, 41},   {63, 42},   {64, 52},   {65, 43},   {66, 47},   {67, 48},   {59, 49},   {68, 53},
    {69, 54},   {70, 55},   {71, 56},   {72, 57},   {73, 58},   {74, 59},   {75, 65},   {76, 60},   {77, 62},
    {78, 64},   {79, 66},   {80, 63},   {81, 61},   {82, 67},   {83, 68},   {84, 69},   {85, 70},   {86, 71},
    {87, 72},   {88, 73},   {89, 74},   {94, 85},   {95, 86},   {96, 87},   {97, 88},   {98, 89},   {99, 90},
    {100, 91},  {101, 92},  {102, 83},  {103, 83},  {104, 83},  {105, 83},  {106, 83},  {107, 83},  {108, 83},
    {109, 83},  {110, 83},  {111, 83},  {112, 83},  {113, 83},  {114, 83},  {115, 83},  {116, 83},  {119, 83},
    {120, 83},  {121, 83},  {122, 83},  {123, 83},  {125, 84},  {126, 75},  {127, 76},  {139, 77},  {140, 78},
    {141, 79},  {142, 80},  {143, 81},  {144, 82},  {145, 83},  {146, 94},  {148, 96}};
// Stops the build when a pair is lost or added by an edit; change the number together with the
// table.
static_assert(sizeof kPixels / sizeof kPixels[0] == 115, "115 pixel pairs");

// The identity up to last, last above it.
uint32_t Clamp(uint32_t value, uint32_t last)
{
    // With last 3, 2 stays 2 and 7 becomes 3.
    return value <= last ? value : last;
}

}  // namespace

void JBXV_GetSysTimeEx(JbxvSysTime *time)
{
    if (time == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstTime");
        return;
    }
    // Zeroed first, so a field the OS call leaves alone reads as 0.
    OsTimeEx t{};
    OsGetTimeEx(&t);
    // Negative fields become 0 before the unsigned cast; otherwise a -1 would be cut to 255 in an
    // 8-bit field.
    auto field = [](int32_t v) { return v < 0 ? 0u : static_cast<uint32_t>(v); };
    // The OS counts years from 1900 and months from 0: tm_year 124 gives 2024, and tm_mon 0 gives
    // month 1.
    time->year = static_cast<uint16_t>(field(t.tm_year) + 1900u);
    time->month = static_cast<uint8_t>(field(t.tm_mon) + 1u);
    time->day = static_cast<uint8_t>(field(t.tm_mday));
    time->hour = static_cast<uint8_t>(field(t.tm_hour));
    time->minute = static_cast<uint8_t>(field(t.tm_min));
    time->second = static_cast<uint8_t>(field(t.tm_sec));
    time->millisecond = static_cast<uint16_t>(field(t.tm_msec));
}

uint32_t JBXV_CLK_getltime(void)
{
    return OsGetSysRunTime();
}

uint64_t JbxvGetSystemTime(void)
{
    return OsGetSystemTime();
}

void JBXV_SleepUS(uint32_t us)
{
    OsUSleep(us);
}

void JBXV_SleepS(uint32_t s)
{
    OsSleep(s);
}

void JBXV_DebugSendToClient(uint32_t client, uint32_t conn, const char *text, int32_t len)
{
    // A length of 0 is refused like a negative one, and a null text logs the same line.
    if (text == nullptr || len <= 0) {
        VM_TRACE_ERR("send len <= 0 , send failed!");
        return;
    }
    VyraVideoLogSshSend(client, conn, text, len);
}

uint32_t JBXV_GetBspLocalCpuID(void)
{
    return VyraVideoGetCpuId();
}

uint32_t JBXV_GetBspTermType(void)
{
    return VyraVideoGetTermType();
}

// OS type 10 gives 7, and 6, which has no pair, gives VYRA_VIDEO_OUTPUT_TYPE_OTHER. The frame and
// encoder callbacks both map through here; the encoder one refuses types above 35 beforehand, so
// it does not reach the pair {36, 23}.
uint32_t JBXV_GetOutputTypeByOs(uint32_t osType)
{
    for (const OutputPair &p : kOutputTypes) {
        if (p.os == osType) {
            return p.service;
        }
    }
    return VYRA_VIDEO_OUTPUT_TYPE_OTHER;
}

// Like the other maps built on Clamp, this gives the same number up to its last value and that
// last value for anything higher, so it has no failure result.
uint32_t VIO_GetBspPortStatusByVideo(uint32_t value)
{
    return Clamp(value, 3u);
}

uint32_t VIO_GetBspPortModeByVideo(uint32_t value)
{
    // 0 to 11 are the same on both sides. The OS numbering then skips two values, so 12, 13 and 14
    // become 14, 15 and 16, and everything above also gives 16. 12 and 13 are never returned.
    if (value <= 11u) {
        return value;
    }
    return value <= 14u ? value + 2u : 16u;
}

uint32_t VIO_GetBspImgFormatByVideo(uint32_t value)
{
    return Clamp(value, 12u);
}

uint32_t VIO_GetBspColorDepthByVideo(uint32_t value)
{
    return Clamp(value, 6u);
}

uint32_t VIO_GetBspColorSpaceByVideo(uint32_t value)
{
    return Clamp(value, 4u);
}

uint32_t VIO_GetBspColorGamutByVideo(uint32_t value)
{
    return Clamp(value, 3u);
}

uint32_t VIO_GetBspDynamicRangeByVideo(uint32_t value)
{
    return Clamp(value, 2u);
}

// Service value 6 gives 5. Many service values share the OS value 83 (102 and 145, for example),
// so the map cannot be turned round.
uint32_t JBXV_GetBspPixelByVideo(uint32_t value)
{
    for (const PixelPair &p : kPixels) {
        if (p.service == value) {
            return p.os;
        }
    }
    // The table has gaps: 5 and 147, for example, end here.
    return VYRA_VIDEO_PIXEL_NOT_FOUND;
}

int JBXV_DecSendOSOneFrame(uint32_t osDecPort, uint32_t outputValue, void *picture)
{
    return OS_DecProcessBuffer(osDecPort, outputValue, picture);
}

// Answers whether `module` is attached to the queue and puts the number of attached modules in
// *users. On every early return *users is 0 and the answer false.
bool VideoShareQueueUsers(uint32_t queueId, const char *module, uint32_t *users)
{
    *users = 0u;
    OsShmQueueMap *map = g_stQueueMap;
    if (map == nullptr || module == nullptr || queueId == 0u) {
        return false;
    }
    // The map is shared with other processes, so the slot is read only under its process lock;
    // when the lock cannot be had, nothing is read.
    if (OsProcessMutexLock(&map->lock) != 0) {
        return false;
    }
    // Ids that differ by a multiple of OS_SHM_MAP_SLOTS fall on the same slot, so the id stored
    // there is compared before the slot is used. Another queue's slot counts as no users.
    const OsShmQueueSlot &slot = map->slots[queueId % OS_SHM_MAP_SLOTS];
    bool attached = false;
    if (slot.queueId == queueId) {
        *users = slot.refCount < OS_SHM_MAP_MODULES ? slot.refCount : OS_SHM_MAP_MODULES;
        // This can be false with *users above 0: other modules hold the queue, but not this one.
        attached = osGetRefIndex(&slot, module) >= 0;
    }
    (void)OsProcessMutexUnlock(&map->lock);
    return attached;
}
