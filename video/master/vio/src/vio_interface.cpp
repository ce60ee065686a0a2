// The requests of the video service to its input/output logic. A request that changes state is
// checked, its record copied into a block of its own and posted to task VIO, which carries the
// changes out in order; the block belongs to the message once the send succeeded and goes
// back to the heap (or pool 1) here when it failed.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "vio_internal.h"
#include "vyra_video_conf.h"
#include "vio_mouse.h"
#include "vio_logic_state.h"
#include "vio_seam.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_timer.h"

namespace {

// Input engines 42 and 43 are opened and closed at once in the caller's thread instead of through
// the queue. VIO_OpenViPort and VIO_CloseViPort test for the same pair and must stay in step, or a
// port opened directly would be closed by a message that runs later.
constexpr uint32_t kWallpaperLeft = 42u;
constexpr uint32_t kWallpaperRight = 43u;
// Word 1 of the requests that go through VIO_InterfaceNotifyMainEventMsg. SendWord1 and the two
// senders of pool blocks put 1 there instead, so moving a request from one helper to another
// changes what task VIO receives.
constexpr uint32_t kRequestWord1 = 24u;
// 150 ms in microseconds. Starting and stopping a UVC stream each hold the caller this long.
constexpr uint32_t kUvcSettleUs = 150u * 1000u;

// Sizes are held in 16 bits, while several callers have 32-bit sizes. They must check the range as
// well as look the size up, because a size cut to 16 bits can match a row by accident.
struct FormatEntry {
    uint8_t format;
    uint16_t width;
    uint16_t height;
};

// The common picture sizes by format number; sizes repeat, the first entry of a size wins.
constexpr FormatEntry kFormats[VIO_FORMAT_TABLE_LEN] = {
    {0, 128, 96},      {1, 176, 144},     {2, 320, 240},     {3, 400, 240},     {4, 352, 288},
    {5, 512, 288},     {6, 480, 320},     {7, 640, 240},     {8, 704, 288},     {9, 640, 360},
    {10, 672, 384},    {11, 576, 448},    {12, 512, 512},    {13, 720, 400},    {14, 640, 480},
    {15, 640, 480},    {16, 768, 448},    {17, 720, 480},    {18, 848, 480},    {19, 800, 480},
    {20, 704, 576},    {21, 848, 480},    {22, 720, 576},    {23, 1024, 576},   {24, 800, 600},
    {25, 1024, 576},   {26, 1024, 576},   {27, 1280, 600},   {28, 1024, 768},   {29, 1152, 720},
    {30, 1152, 768},   {31, 1280, 720},   {32, 1120, 832},   {33, 1280, 768},   {34, 1152, 864},
    {35, 1280, 800},   {36, 1152, 900},   {37, 1360, 768},   {38, 1024, 1024},  {39, 1366, 768},
    {40, 1280, 854},   {41, 1280, 960},   {42, 1600, 768},   {43, 1440, 900},   {44, 1280, 1024},
    {45, 1440, 960},   {46, 1600, 900},   {47, 1392, 1050},  {48, 1400, 1050},  {49, 1440, 1080},
    {50, 1408, 1152},  {51, 1600, 1024},  {52, 2048, 858},   {53, 1680, 1050},  {54, 1920, 960},
    {55, 1200, 1600},  {56, 1600, 1200},  {57, 1920, 1080},  {58, 1920, 1080},  {59, 1998, 1080},
    {60, 1920, 1200},  {61, 2048, 1152},  {62, 1792, 1344},  {63, 1828, 1332},  {64, 2048, 1236},
    {65, 1856, 1392},  {66, 1920, 1400},  {67, 1920, 1440},  {68, 2048, 1484},  {69, 2048, 1536},
    {70, 2048, 1556},  {71, 2560, 1600},  {72, 2560, 2048},  {73, 2800, 2100},  {74, 3200, 2048},
    {75, 4096, 1714},  {76, 3200, 2400},  {77, 3840, 2160},  {78, 3996, 2160},  {79, 4096, 2160},
    {80, 3840, 2400},  {81, 3656, 2664},  {82, 4096, 3072},  {83, 4096, 3112},  {84, 5120, 3200},
    {85, 5120, 4096},  {86, 6400, 4096},  {87, 6400, 4800},  {88, 7680, 4320},  {89, 7680, 4800},
    {90, 1280, 544},   {91, 960, 720},    {92, 424, 240},    {93, 848, 480},    {94, 5472, 3078},
    {95, 1280, 960},   {96, 1600, 900},   {97, 1920, 1200},  {98, 3840, 1080},  {99, 2880, 1620},
    {100, 2880, 1800}, {101, 3200, 1800}, {102, 160, 90},    {103, 320, 180},   {104, 480, 270},
    {105, 800, 450},   {106, 960, 540},   {107, 1120, 630},  {108, 1440, 810},  {109, 1760, 990},
    {110, 90, 160},    {111, 180, 320},   {112, 270, 480},   {113, 360, 640},   {114, 450, 800},
    {115, 540, 960},   {116, 630, 1120},  {117, 720, 1280},  {118, 810, 1440},  {119, 900, 1600},
    {120, 990, 1760},  {121, 1080, 1920}, {123, 704, 400},   {124, 1280, 720},  {125, 1920, 1080},
    {126, 480, 360},   {127, 800, 448},   {128, 256, 144},   {129, 400, 300},   {130, 2560, 1440},
    {131, 3264, 1836}, {132, 416, 224},   {133, 640, 368},   {134, 960, 640},
};

// The base of the sends in this file: the receiver is task VIO and the result is JBXV_SendMsg's, 0
// for success. Sender CPU, receiver CPU and sender task are neighbouring 32-bit arguments here and
// go on in another order, so the compiler will not catch a swap.
int32_t SendFrom(uint32_t senderCpu, uint32_t receiverCpu, uint32_t senderIdx, uint32_t word0, uint32_t word1,
                 uint16_t msgId, uint16_t subId, uintptr_t param1, uint32_t param2)
{
    const TagJbxvSmsg request{word0, word1, msgId, subId, param1, param2};
    return JBXV_SendMsg(senderCpu, senderIdx, receiverCpu, TASKIDX_VIO, request);
}

// A request with word 1 = 1 (decoder ports, share screen, engine events) on the local CPU.
int32_t SendWord1(uint32_t senderIdx, uint16_t msgId, uint16_t subId, uintptr_t param1, uint32_t param2)
{
    // Sender and receiver are both the local CPU, so an address passed in param1 is used on the
    // CPU that made it.
    const uint32_t cpu = JBXV_GetBspLocalCpuID();
    return SendFrom(cpu, cpu, senderIdx, 0u, 1u, msgId, subId, param1, param2);
}

// Copies a record into a heap block and posts it; the block is released when the send fails.
int32_t SendBlock(uint32_t senderIdx, uint16_t msgId, uint16_t subId, const void *record, uint32_t size,
                  int32_t *sendResult, const char *allocText)
{
    // Returns -2 when no block could be had, -1 when the send failed and 0 when task VIO owns the
    // block. sendResult is written only once a send was tried, so a caller that starts it at 0 can
    // tell the two failures apart.
    void *block = VIO_MEM_ALLOC(size);
    if (block == nullptr) {
        VM_TRACE_ERR("%s", allocText);
        return -2;
    }
    // The copy lets the caller's record go out of scope as soon as the request returns, while the
    // message may still be waiting.
    std::memcpy(block, record, size);
    // The address travels in param1 and the block's size in param2.
    const int32_t ret =
        VIO_InterfaceNotifyMainEventMsg(senderIdx, msgId, subId, reinterpret_cast<uintptr_t>(block), size);
    *sendResult = ret;
    // On success the block must not be touched again, not even for a log line, since task VIO may
    // have used and freed it by now. On failure nobody else knows its address, so it is freed
    // here.
    if (ret != 0) {
        VM_TRACE_ERR("Send msg fail(ret = %d).", ret);
        VIO_MEM_FREE(block);
        return -1;
    }
    return 0;
}

// Maps SendBlock's outcome to the request's failure code.
int32_t BlockResult(int32_t outcome, int32_t failure)
{
    // Both of SendBlock's failures, -1 and -2, become the one code the request promises. Callers
    // that want the send's own code read sendResult instead.
    return outcome == 0 ? 0 : failure;
}

// For requests whose whole content fits in the message, so there is no block to own or release.
// The failure code is the caller's choice because the requests differ: VIO_OpenViPort reports 1,
// VIO_SetEncStart reports -1. The send's own code is seen only in the log.
int32_t Plain(uint32_t senderIdx, uint16_t msgId, uint16_t subId, uintptr_t param1, uint32_t param2, int32_t failure)
{
    const int32_t ret = VIO_InterfaceNotifyMainEventMsg(senderIdx, msgId, subId, param1, param2);
    if (ret != 0) {
        VM_TRACE_ERR("Send msg fail(ret = %d).", ret);
        return failure;
    }
    return 0;
}

// Sends nothing. It fills in the message that a queued open or close would have carried, with the
// engine number as sub-ID, and hands it to the message record, so that ports 42 and 43 leave a
// trace there although they skip the queue.
void RecordDirect(uint16_t msgId, uint32_t inEngNo)
{
    JBXV_S_MESSAGE m{};
    m.ulSenderTaskIndex = TASKIDX_VCTL;
    m.usMsgID = msgId;
    m.usSubMsgID = static_cast<uint16_t>(inEngNo);
    VIO_RecordMsg(&m);
}

// A UVC request that a test double of the whole UVC side takes when one is installed.
bool UvcDouble(const char *op, uint32_t stm, const void *body, uint32_t *out)
{
    // Returns true when the double took the call, and only then is out written. The UVC requests
    // ask it before their own null checks, so body can be null, and a call it takes sends no
    // message and does not sleep.
    auto fn = VideoVioSeamTable().uvcCall;
    if (fn == nullptr) {
        return false;
    }
    *out = fn(op, stm, body);
    return true;
}

// Gives "b.mp4" for "/a/b.mp4", an empty string for "/a/" and null for "b.mp4", which has no
// slash. The result points into the argument and lives as long as it does.
const char *AfterLastSlash(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : nullptr;
}

}  // namespace

// Plain malloc; the other arguments are ignored. The memory is not cleared, so whoever takes a
// block must write every field the receiver reads, and null comes back when the heap is exhausted.
void *VIO_McMntMemAllocMem(const char *, uint32_t, uint32_t size, uint32_t)
{
    return std::malloc(size);
}

// The partner of VIO_McMntMemAllocMem. Blocks taken from the message pool with
// JBXV_GetBuffer_FuncLine must go back to that pool and not through here. A null block does
// nothing, as std::free defines.
void VIO_McMntMemFreeMem(const char *, uint32_t, void *block, uint32_t)
{
    std::free(block);
}

// Posts to task VIO on the local CPU and returns the send's raw result. It never frees what param1
// points to: after a failure the block is still the caller's, as SendBlock and VIO_SetDecMoveState
// rely on.
int32_t VIO_InterfaceNotifyMainEventMsg(uint32_t senderIdx, uint16_t msgId, uint16_t subId, uintptr_t param1,
                                        uint32_t param2)
{
    const uint32_t cpu = JBXV_GetBspLocalCpuID();
    VM_LOG_INFO("uwMsgID=%u, uwSubMsgID=%u", msgId, subId);
    const int32_t ret = SendFrom(cpu, cpu, senderIdx, 0u, kRequestWord1, msgId, subId, param1, param2);
    if (ret != 0) {
        VIO_DBG("ERROR: send msg fail. uwMsgID = %u, uwSubMsgID =%u", msgId, subId);
        VM_LOG_ERR("send msg fail. uwMsgID = %u, uwSubMsgID =%u", msgId, subId);
    }
    return ret;
}

int32_t VIO_GetFormatByWH(uint16_t width, uint16_t height, uint32_t *pucPixel)
{
    if (pucPixel == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pucPixel");
        return -1;
    }
    // A linear search from the top, so a repeated size gives its lowest row: 640x480 stands under
    // 14 and 15 and gives 14, and 1920x1080 stands under 57, 58 and 125 and gives 57. Reordering
    // the table would change these answers. When nothing matches, the output is left as it was.
    for (const FormatEntry &e : kFormats) {
        if (e.width == width && e.height == height) {
            *pucPixel = e.format;
            return 0;
        }
    }
    return -1;
}

int32_t VIO_GetWHByFormat(uint8_t format, uint16_t *puwWidth, uint16_t *puwHeight)
{
    if (puwWidth == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "puwWidth");
        return -1;
    }
    if (puwHeight == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "puwHeight");
        return -1;
    }
    // The format number is searched for, not used as an index, because the numbers have a gap: 121
    // is followed by 123. Format 122 therefore gives -1, and rows from 123 on stand one place
    // before their number. Going from size to format and back keeps the size, but the reverse can
    // change the number, as 58 comes back as 57.
    for (const FormatEntry &e : kFormats) {
        if (e.format == format) {
            *puwWidth = e.width;
            *puwHeight = e.height;
            return 0;
        }
    }
    return -1;
}

void VIO_GetSysTimeEx(VIO_S_SYS_TIME *out)
{
    struct timespec ts {};
    (void)clock_gettime(CLOCK_REALTIME, &ts);
    if (out == nullptr) {
        return;
    }
    // Starts zeroed, so the fields have defined values even if the conversion to local time fails.
    struct tm t {};
    (void)localtime_r(&ts.tv_sec, &t);
    auto clamp = [](int v) { return v < 0 ? 0 : v; };
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become year 2024 and month 1.
    // Negative values are brought to 0 before the narrowing, since -1 stored in an unsigned byte
    // would read as 255.
    out->year = t.tm_year < -1899 ? 0u : static_cast<uint16_t>(t.tm_year + 1900);
    out->month = static_cast<uint8_t>(t.tm_mon < 0 ? 0 : t.tm_mon + 1);
    out->day = static_cast<uint8_t>(clamp(t.tm_mday));
    out->hour = static_cast<uint8_t>(clamp(t.tm_hour));
    out->minute = static_cast<uint8_t>(clamp(t.tm_min));
    out->second = static_cast<uint8_t>(clamp(t.tm_sec));
    out->spare = 0u;
    // Whole milliseconds, cut and not rounded: 987654321 ns gives 987.
    out->millisecond = static_cast<uint16_t>(ts.tv_nsec / 1000000);
}

int32_t VIO_Init(void)
{
    static std::once_flag once;
    static int32_t result = 0;
    // The logic is initialised once per process, and callers that arrive meanwhile wait for it to
    // finish. The outcome is kept as well: after a failure later calls return the same -1 without
    // another try.
    std::call_once(once, [] {
        VM_TRACE_INFO("----------VIO_Init Start------------\n");
        if (VioLogicCtrlInit() != 0) {
            VM_TRACE_ERR("ERROR: Init fail.");
            result = -1;
            return;
        }
        VM_TRACE_INFO("----------VIO_Init OK------------\n");
    });
    return result;
}

// ---- Input ports ------------------------------------------------------------------------------

int32_t VIO_OpenViPort(uint32_t inEngNo)
{
    VM_LOG_INFO("Open ViPort[%u].", inEngNo);
    // These two ports are opened before the call returns, and the result is the logic's own. For
    // the others 0 means just that the request was posted; task VIO opens the port later and
    // reports any failure there in its own way.
    if (inEngNo == kWallpaperLeft || inEngNo == kWallpaperRight) {
        RecordDirect(VIO_E_MSG_OPEN_VI_PORT, inEngNo);
        const int32_t ret = VIO_LogicCtrlOpenViPort(inEngNo);
        if (ret != 0) {
            VM_LOG_ERR("Open Vi Port Fail. [viport:%u]", inEngNo);
        }
        return ret;
    }
    const int32_t ret = Plain(TASKIDX_VCTL, VIO_E_MSG_OPEN_VI_PORT, static_cast<uint16_t>(inEngNo), 0u, 0u, 1);
    if (ret == 0) {
        VM_TRACE_INFO("----------send VIO_OpenViPort success------------\n");
    }
    return ret;
}

int32_t VIO_CloseViPort(uint32_t inEngNo)
{
    VM_LOG_INFO("Close ViPort[%u].", inEngNo);
    if (inEngNo == kWallpaperLeft || inEngNo == kWallpaperRight) {
        RecordDirect(VIO_E_MSG_CLOSE_VI_PORT, inEngNo);
        // The port's parameters are cleared before it is closed. If the clearing fails the close
        // is not tried, so the caller gets 1 and the port is still open.
        if (VIO_LogicCtrlClearViParam(inEngNo) != 0) {
            VM_LOG_ERR("Clear Vi param failed!, viport:%u", inEngNo);
            return 1;
        }
        const int32_t ret = VIO_LogicCtrlCloseViPort(inEngNo);
        if (ret != 0) {
            VM_LOG_ERR("Close Vi[%u] failed.", inEngNo);
        }
        return ret;
    }
    // The engine number travels as the 16-bit sub-ID, not in param1, just as in the open request.
    return Plain(TASKIDX_VCTL, VIO_E_MSG_CLOSE_VI_PORT, static_cast<uint16_t>(inEngNo), 0u, 0u, 1);
}

int32_t VIO_OpenDecPort(uint32_t decStmNo)
{
    VM_LOG_INFO("Open dec port. decStmNo[%u].", decStmNo);
    // Here the stream number goes in param1 and the sub-ID stays 0, unlike the input port
    // requests. The 0 returned below means posted, not opened.
    const int32_t ret = SendWord1(TASKIDX_VCTL, VIO_E_MSG_OPEN_DEC_PORT, 0u, decStmNo, 0u);
    if (ret != 0) {
        VM_TRACE_ERR("Send msg fail(sdwRet = %u).", static_cast<uint32_t>(ret));
        return -1;
    }
    return 0;
}

int32_t VIO_CloseDecPort(uint32_t decStmNo)
{
    VM_LOG_INFO("Set Cap disconnect. decStmNo[%u].", decStmNo);
    const int32_t ret = SendWord1(TASKIDX_VCTL, VIO_E_MSG_CLOSE_DEC_PORT, 0u, decStmNo, 0u);
    if (ret != 0) {
        VM_TRACE_ERR("Send msg fail(sdwRet = %u).", static_cast<uint32_t>(ret));
        return -1;
    }
    return 0;
}

int32_t VIO_SetViParam(uint32_t inEngNo, const VIO_S_VI_PORT_PARAM *pstParam)
{
    if (pstParam == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return -1;
    }
    VM_LOG_INFO("ViPort[%u] uwRotationType[%d] uwWidth[%d] uwHeight[%d] set param.", inEngNo, pstParam->uwRotationType,
                pstParam->uwWidth, pstParam->uwHeight);
    // The last four bytes of the record are copied out by position for the log line below. They
    // follow the size of the structure, so a field added at the end changes what is printed there.
    int32_t lastWord = 0;
    std::memcpy(&lastWord, reinterpret_cast<const uint8_t *>(pstParam) + sizeof *pstParam - 4u, 4u);
    VM_LOG_INFO("setViParam [%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%d]", inEngNo, pstParam->ucVideoPixel,
                pstParam->ucFrameRate, pstParam->ucInPortMode, pstParam->uwRotationType, pstParam->uwWidth,
                pstParam->uwHeight, pstParam->bInterleave, pstParam->udwColorDepth, pstParam->enPortStatus,
                pstParam->udwColorSpace, pstParam->bMirror, pstParam->colorGamut, pstParam->dynamicRange, 0u,
                lastWord);
    int32_t sent = 0;
    // The log lines above read the caller's record, which is why they can stand before or after
    // this send; the block itself is out of reach once the send has succeeded.
    const int32_t r = SendBlock(TASKIDX_VCTL, VIO_E_MSG_SET_VI_PARAM, static_cast<uint16_t>(inEngNo), pstParam,
                                sizeof *pstParam, &sent, "VIO_SetViParam malloc msg buffer error!");
    if (r == 0) {
        VM_TRACE_INFO("----------send VIO_SetViParam success------------\n");
    }
    return BlockResult(r, -1);
}

// ---- Output ports ---------------------------------------------------------------------------------

int32_t VIO_SetVoParam(uint32_t voPort, VIO_S_VO_PORT_PARAM *pstParam)
{
    if (pstParam == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return -1;
    }
    VM_LOG_INFO("VoPort[%u] set param.", voPort);
    uint32_t format = 0u;
    // The lookup takes 16-bit sizes, so the range tests after it are needed to refuse a false
    // match: a width of 67456 is cut to 1920 and would pass as 1920x1080. With || either failure
    // is enough, and nothing is sent.
    if (VIO_GetFormatByWH(static_cast<uint16_t>(pstParam->udwWidth), static_cast<uint16_t>(pstParam->udwHeight),
                          &format) != 0 ||
        pstParam->udwWidth > 0xFFFFu || pstParam->udwHeight > 0xFFFFu) {
        VM_LOG_ERR("vo pixel format is invalid, w[%u] h[%u]", pstParam->udwWidth, pstParam->udwHeight);
        return -1;
    }
    // The format is written into the caller's own record, which is why the parameter is not const.
    // It has to happen before SendBlock takes its copy, and it stays in the record even if the
    // send then fails.
    pstParam->ucFormat = static_cast<uint8_t>(format);
    int32_t sent = 0;
    return BlockResult(SendBlock(TASKIDX_VCTL, VIO_E_MSG_SET_VO_PARAM, static_cast<uint16_t>(voPort), pstParam,
                                 sizeof *pstParam, &sent, "VIO_SetViParam malloc msg buffer error!"),
                       -1);
}

int32_t VIO_SetVoSrc(uint32_t voPort, const VIO_S_VO_MULTIPIC *pstParam)
{
    if (pstParam == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return -1;
    }
    int32_t sent = 0;
    // The output port is the sub-ID and the picture layout is the block. The layout is not checked
    // here beyond null.
    const int32_t r = SendBlock(TASKIDX_VCTL, VIO_E_MSG_SET_VO_SRC, static_cast<uint16_t>(voPort), pstParam,
                                sizeof *pstParam, &sent, "VIO_SetViParam malloc msg buffer error!");
    if (r == 0) {
        VM_TRACE_INFO("----------send VIO_SetVoSrc success------------\n");
    }
    return BlockResult(r, -1);
}

void VIO_m_SetOutputDisplayMode(uint32_t, uint32_t displayMode, uint32_t frameRate)
{
    // Runs in the caller's thread. The outcome goes to the log and not back to the caller, so the
    // log is where a refused mode shows.
    const int32_t ret = VIO_LogicCtrlSetOutputDisplayMode(displayMode, static_cast<uint8_t>(frameRate));
    if (ret == 0) {
        VM_LOG_INFO("Set displayMode[%d] frame[%u] success", static_cast<int>(displayMode), frameRate);
    } else {
        VM_LOG_ERR("ERROR: Set displayMode[%d] frame[%u] failed ret[0x%x]", static_cast<int>(displayMode), frameRate,
                   static_cast<unsigned>(ret));
    }
}

int32_t VIO_SetOutputDisplayMode(uint32_t displayMode, uint32_t frameRate)
{
    VM_LOG_INFO("Set displayMode[%u] frame[%u].", displayMode, frameRate);
    // The mode is set first and the message follows, so the logic that task VIO runs for
    // VIO_E_MSG_EXECUTE_LOGIC finds the new mode in place. The frame rate is cut to eight bits:
    // 316 would be used as 60. The result returned is that of posting the message.
    VIO_m_SetOutputDisplayMode(0u, displayMode, frameRate & 0xFFu);
    return Plain(TASKIDX_VSPC, VIO_E_MSG_EXECUTE_LOGIC, 0u, 0u, 0u, 1);
}

// ---- Capture connections and encoders --------------------------------------------------------

int32_t VIO_SetCaptureConnect(uint32_t inEngNo, uint32_t encStmNo, uint8_t streamType)
{
    VM_LOG_INFO("VIO_SetCaptureConnect Begin ViPort[%u] strmNo[%u] StrmType[%u]", inEngNo, encStmNo, streamType);
    // This block comes from the message pool, not the heap, and so has its own way back below. It
    // is also sent with CPU 0 on both sides and word 0 set to 1, where the heap blocks go to the
    // local CPU with word 0 at 0. Keep these choices together if the request is changed.
    auto *block = static_cast<VIO_S_CAPTURE_CONNECT *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, sizeof(VIO_S_CAPTURE_CONNECT), __func__, __LINE__));
    if (block == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return -1;
    }
    // A pool buffer is not known to be cleared, so padding and fields not set below are zeroed
    // before the record leaves.
    std::memset(block, 0, sizeof *block);
    block->udwViPort = inEngNo;
    block->hEncHandle = encStmNo;
    block->ucStreamType = streamType;
    VM_LOG_INFO("Set Cap connect. ViPort[%u], EncStrmNo[%u].", inEngNo, encStmNo);
    const int32_t ret = SendFrom(0u, 0u, TASKIDX_VCTL, 1u, 1u, VIO_E_MSG_SET_CAPTURE_CONNECT, 0u,
                                 reinterpret_cast<uintptr_t>(block), sizeof *block);
    // The send failed, so the block is still owned here and goes back to the same pool with the
    // size it was taken with.
    if (ret != 0) {
        VM_TRACE_ERR("Send msg fail(ret = %d).", ret);
        (void)JBXV_ReturnBuffer_FuncLine(block, sizeof *block, JBXV_BUFFER_QMSG, __func__, __LINE__);
        return -1;
    }
    return 0;
}

// Disconnect and stream-in share the record type of VIO_SetCaptureConnect, but it is built on the
// stack and copied to a heap block by SendBlock. The message ID alone tells task VIO which request
// it is.
static int32_t SendConnectRecord(uint32_t senderIdx, uint16_t msgId, uint32_t inEngNo, uint32_t stmNo,
                                 uint8_t streamType)
{
    VIO_S_CAPTURE_CONNECT rec{};
    rec.udwViPort = inEngNo;
    rec.hEncHandle = stmNo;
    rec.ucStreamType = streamType;
    int32_t sent = 0;
    return BlockResult(SendBlock(senderIdx, msgId, 0u, &rec, sizeof rec, &sent, "ERROR: malloc msg buff error!"), -1);
}

int32_t VIO_SetCaptureDisconnect(uint32_t inEngNo, uint32_t stmNo, uint8_t streamType)
{
    VM_LOG_INFO("SetCaptureDisconnect ViPort[%u] strmNo[%u] StreamType[%u]", inEngNo, stmNo, streamType);
    VM_LOG_INFO("Set Cap disconnect. ViPort[%u], strmNo[%u].", inEngNo, stmNo);
    return SendConnectRecord(TASKIDX_VCTL, VIO_E_MSG_SET_CAPTURE_DISCONNECT, inEngNo, stmNo, streamType);
}

int32_t VIO_SetStmIn(uint32_t inEngNo, uint32_t encStmNo, uint8_t streamType)
{
    VM_LOG_INFO("VIO_SetStmIn Begin, udwViPort[%u], encStrmNo[%u], ucStreamType[%u]", inEngNo, encStmNo, streamType);
    // 255 stands for no stream and is refused before anything is queued. Other numbers are passed
    // on unchecked, and VIO_SetCaptureDisconnect makes no such test at all.
    if (encStmNo == 255u) {
        VM_TRACE_ERR("%s == (%s).", "encStrmNo", "VIDEO_STREAM_NO_BUTT");
        return -1;
    }
    VM_LOG_INFO("Set stm in. ViPort[%u], encStrmNo[%u].", inEngNo, encStmNo);
    return SendConnectRecord(TASKIDX_VSPC, VIO_E_MSG_SET_STM_IN, inEngNo, encStmNo, streamType);
}

int32_t VIO_SetEncStart(uintptr_t encHandle)
{
    VM_LOG_INFO("Data aux Enchandle:%u start!", static_cast<uint32_t>(encHandle));
    // The handle keeps its full pointer width in param1; only the log line above shows its low 32
    // bits.
    return Plain(TASKIDX_VSPC, VIO_E_MSG_SET_ENC_START, 0u, encHandle, 0u, -1);
}

// Unlike most requests here this one is not queued: the capture runs in the caller's thread and
// its result is returned directly. A missing param gives -1 as an unsigned value, 0xFFFFFFFF.
uint32_t VIO_GetLabelCaptureImg(uint8_t bDecFlag, const VyraVideoSnapshotParam *param, uint32_t param2,
                                uint32_t queueHandle)
{
    // Main control's own tests stand in for the capture here.
    auto standIn = VideoVioSeamTable().getLabelCaptureImg;
    if (standIn != nullptr) {
        return standIn(bDecFlag, param, param2, queueHandle);
    }
    if (param == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "param");
        return static_cast<uint32_t>(-1);
    }
    return VIO_LogicCtrlGetLabelCaptureImg(bDecFlag, param, param2, queueHandle);
}

int32_t VIO_SetMouseState(uint32_t state)
{
    VM_LOG_INFO("mouse state[%u] Set state.", state);
    // Anything but 1 counts as off: a state of 2 is sent as 0. The state travels in the sub-ID and
    // both parameters are unused.
    return Plain(TASKIDX_VSPC, VIO_E_MSG_SET_MOUSE_STATE, state == 1u ? 1u : 0u, 0u, 0u, -1);
}

int32_t VIO_SetDecMoveState(VIO_S_DEC_MOVE_STATE inPort, uint32_t moveState)
{
    VM_LOG_INFO("modify deccoder state, decStmNo = %d videoMoveState=%d", static_cast<int>(inPort.udwDecStmNo),
                static_cast<int>(moveState));
    // Done by hand and not through SendBlock, because param2 carries the move state where
    // SendBlock would put the block's size. The two failures also have different codes here: -1
    // without a block, 1 when the send failed.
    void *block = VIO_MEM_ALLOC(sizeof inPort);
    if (block == nullptr) {
        VM_TRACE_ERR("VIO_SetViParam malloc msg buffer error!");
        return -1;
    }
    std::memcpy(block, &inPort, sizeof inPort);
    const int32_t ret = VIO_InterfaceNotifyMainEventMsg(TASKIDX_VCTL, VIO_E_MSG_DEC_REPORT_MOVE_STATE, 0u,
                                                        reinterpret_cast<uintptr_t>(block), moveState);
    if (ret != 0) {
        VM_TRACE_ERR("Send msg fail(ret = %d).", ret);
        VIO_MEM_FREE(block);
        return 1;
    }
    return 0;
}

void VyraVideoRecordEncParam(uint16_t encStmNo, const VyraVideoEncParam *encParam)
{
    if (encParam == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "encParam");
        return;
    }
    // A pool block sent in the same way as in VIO_SetCaptureConnect, with the stream number as
    // sub-ID. Nothing is returned, so when the pool is empty or the send fails the parameters are
    // dropped and the trace is the only sign of it.
    void *block = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, sizeof *encParam, __func__, __LINE__);
    if (block == nullptr) {
        VM_TRACE_ERR("JBXV_GET_BUFFER fail");
        return;
    }
    std::memcpy(block, encParam, sizeof *encParam);
    const int32_t ret = SendFrom(0u, 0u, TASKIDX_VCTL, 1u, 1u, VIO_E_MSG_NORTH_ENC_PARAM, encStmNo,
                                 reinterpret_cast<uintptr_t>(block), sizeof *encParam);
    if (ret != 0) {
        VM_TRACE_ERR("Send msg[%u] fail, ret[%d]", static_cast<unsigned>(VIO_E_MSG_NORTH_ENC_PARAM), ret);
        (void)JBXV_ReturnBuffer_FuncLine(block, sizeof *encParam, JBXV_BUFFER_QMSG, __func__, __LINE__);
    }
}

// ---- UVC outputs -------------------------------------------------------------------------------

uint32_t VIO_SetUvcInit(void)
{
    uint32_t out = 0u;
    if (UvcDouble("init", 0u, nullptr, &out)) {
        return out;
    }
    VM_LOG_INFO("Set UVC init.");
    // The 1 for failure and 0 for posted fit the unsigned result unchanged; the initialisation
    // itself is carried out later on task VIO.
    return static_cast<uint32_t>(Plain(TASKIDX_VCTL, VIO_E_MSG_SET_UVC_INIT, 0u, 0u, 0u, 1));
}

uint32_t VIO_OpenUVCPort(uint32_t uvcStmNo)
{
    uint32_t out = 0u;
    if (UvcDouble("open", uvcStmNo, nullptr, &out)) {
        return out;
    }
    VM_LOG_INFO("Open UVC port, uvcStmNo[%u].", uvcStmNo);
    return static_cast<uint32_t>(Plain(TASKIDX_VCTL, VIO_E_MSG_UVC_OPEN_PORT, 0u, uvcStmNo, 0u, 1));
}

uint32_t VIO_SetUVCParam(uint32_t uvcStmNo, const void *param64)
{
    uint32_t out = 0u;
    if (UvcDouble("param", uvcStmNo, param64, &out)) {
        return out;
    }
    if (param64 == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "uvcParam");
        return 1u;
    }
    // The caller's record is taken as 16 words, so 64 bytes must be readable at param64. Copying
    // them first avoids reading words through a pointer that may not be aligned. Words 5 and 6, at
    // byte offsets 20 and 24, are used as width and height.
    uint32_t callerWords[16];
    std::memcpy(callerWords, param64, sizeof callerWords);
    const uint32_t width = callerWords[5];
    const uint32_t height = callerWords[6];
    uint32_t format = 0u;
    // The range is tested before the sizes are narrowed for the lookup, so 67456x1080 is refused
    // and not taken for 1920x1080. A size without a row in the format table is refused too, with
    // 0xFFFFFFFF.
    if (width > 0xFFFFu || height > 0xFFFFu ||
        VIO_GetFormatByWH(static_cast<uint16_t>(width), static_cast<uint16_t>(height), &format) != 0) {
        VIO_DBG("ERROR: uvc pixel format is invalid, uvcStmNo[%u] w[%u] h[%u]", uvcStmNo, width, height);
        VM_LOG_ERR("uvc pixel format is invalid, uvcStmNo[%u] w[%u] h[%u]", uvcStmNo, width, height);
        return static_cast<uint32_t>(-1);
    }
    // The zeroed record leaves the extended part empty. The caller's words travel unchanged beside
    // the format number found for them, so task VIO need not look the size up again.
    VIO_S_UVC_PARAM rec{};
    rec.uvcStmNo = uvcStmNo;
    rec.resolFormat = format;
    std::memcpy(rec.callerParam, param64, sizeof rec.callerParam);
    int32_t sent = 0;
    if (SendBlock(TASKIDX_VCTL, VIO_E_MSG_UVC_SET_PARAM, 0u, &rec, sizeof rec, &sent, "uvcParam is NULL.") != 0) {
        // A failed send returns its own code; sent is still 0 when there was no memory, and that
        // becomes 1 so that it cannot be read as success.
        return static_cast<uint32_t>(sent != 0 ? sent : 1);
    }
    VM_LOG_INFO("Setting UVC parameters to VIO succeeded.");
    return 0u;
}

uint32_t VIO_SetUVCParamEx(uint32_t uvcStmNo, const void *paramEx24)
{
    uint32_t out = 0u;
    if (UvcDouble("paramEx", uvcStmNo, paramEx24, &out)) {
        return out;
    }
    if (paramEx24 == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "vioUvcParam");
        return 1u;
    }
    // The same record type as in VIO_SetUVCParam, but with just the stream number and the extended
    // part filled. The format and the caller's words stay 0, so the receiver has to go by the
    // message ID to know which half is meaningful.
    VIO_S_UVC_PARAM rec{};
    rec.uvcStmNo = uvcStmNo;
    std::memcpy(rec.extParam, paramEx24, sizeof rec.extParam);
    int32_t sent = 0;
    if (SendBlock(TASKIDX_VCTL, VIO_E_MSG_UVC_SET_PARAM_EX, 0u, &rec, sizeof rec, &sent, "vioUvcParam is NULL.") !=
        0) {
        return static_cast<uint32_t>(sent != 0 ? sent : 1);
    }
    VM_LOG_INFO("Setting UVC parameters to VIO succeeded.");
    return 0u;
}

uint32_t VIO_StartUVCStm(uint32_t uvcStmNo)
{
    uint32_t out = 0u;
    if (UvcDouble("start", uvcStmNo, nullptr, &out)) {
        return out;
    }
    VM_LOG_INFO("Start UVC stm. uvcStmNo[%u].", uvcStmNo);
    // Posted directly and not through Plain, since the send's raw code is returned and the wait
    // below has to follow a failure too.
    const int32_t ret = VIO_InterfaceNotifyMainEventMsg(TASKIDX_VSPC, VIO_E_MSG_UVC_START_STM, 0u, uvcStmNo, 0u);
    if (ret != 0) {
        VM_TRACE_ERR("Send msg fail");
    }
    // The render graph needs this long to take the stream over, whether or not the send worked.
    JBXV_SleepUS(kUvcSettleUs);
    return static_cast<uint32_t>(ret);
}

uint32_t VIO_StopUVCStm(uint32_t uvcStmNo)
{
    uint32_t out = 0u;
    if (UvcDouble("stop", uvcStmNo, nullptr, &out)) {
        return out;
    }
    VM_LOG_INFO("Stop UVC stm. uvcStmNo[%u].", uvcStmNo);
    const int32_t ret = VIO_InterfaceNotifyMainEventMsg(TASKIDX_VSPC, VIO_E_MSG_UVC_STOP_STM, 0u, uvcStmNo, 0u);
    if (ret != 0) {
        VM_TRACE_ERR("Send msg fail");
    }
    // The same wait as after a start, also taken when the send failed. A stop followed by a start
    // thus holds the calling thread for at least 300 ms.
    JBXV_SleepUS(kUvcSettleUs);
    return static_cast<uint32_t>(ret);
}

uint32_t VIO_CloseUVCPort(uint32_t uvcStmNo)
{
    uint32_t out = 0u;
    if (UvcDouble("close", uvcStmNo, nullptr, &out)) {
        return out;
    }
    VM_LOG_INFO("Close UVC port, uvcStmNo[%u]", uvcStmNo);
    return static_cast<uint32_t>(Plain(TASKIDX_VSPC, VIO_E_MSG_UVC_CLOSE_PORT, 0u, uvcStmNo, 0u, 1));
}

uint32_t VIO_UvcReqIFrame(uint32_t uvcStmNo)
{
    uint32_t out = 0u;
    if (UvcDouble("keyFrame", uvcStmNo, nullptr, &out)) {
        return out;
    }
    // The request holds just the stream number. A result of 0 says that it was queued, not that a
    // key frame has been made.
    return static_cast<uint32_t>(Plain(TASKIDX_VSPC, VIO_E_MSG_UVC_REQ_I_FRAME, 0u, uvcStmNo, 0u, 1));
}

// ---- Wallpapers, share screen and mice ---------------------------------------------------------

int32_t VIO_SetDynamicWallpapersStm(const VIO_S_DYNAMIC_WALLPAPER *wallpaperParam)
{
    if (wallpaperParam == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "wallpaperParam");
        return 1;
    }
    int32_t sent = 0;
    // The send comes before the log lines, so a path is logged only for a request that was posted.
    // The lines below read the caller's record and not the block, which belongs to task VIO by
    // then.
    if (SendBlock(TASKIDX_VCTL, VIO_E_MSG_SET_DYNAMICWP_STM, 0u, wallpaperParam, sizeof *wallpaperParam, &sent,
                  "ERROR: malloc msg buff error!") != 0) {
        return 1;
    }
    // The paths are the client's: bounded to their fields before they are printed.
    char left[VIO_WALLPAPER_PATH_LEN];
    char right[VIO_WALLPAPER_PATH_LEN];
    std::memcpy(left, wallpaperParam->leftPath, sizeof left);
    std::memcpy(right, wallpaperParam->rightPath, sizeof right);
    // Ends each local copy even if the client filled the whole field without a terminator; the
    // last character is then lost in the log, while the posted record keeps it. Without this,
    // strrchr and the printing could run past the array.
    left[sizeof left - 1u] = '\0';
    right[sizeof right - 1u] = '\0';
    const char *l = AfterLastSlash(left);
    const char *r = AfterLastSlash(right);
    // Only the file names are logged, and only if both paths hold a slash. With "a.mp4" on one
    // side nothing is printed, but the request has already been sent and still returns 0.
    if (l != nullptr && r != nullptr) {
        VM_LOG_INFO("set wallpaper path left:%s right:%s", l, r);
        VM_TRACE_INFO("set wallpaper path left:%s right:%s", l, r);
    }
    return 0;
}

int32_t VIO_SetDataAuxShareScreenInfo(uint32_t width, uint32_t height)
{
    // Width and height fit in the two parameters, so no block is needed and nothing has to be
    // released when the send fails.
    const int32_t ret = SendWord1(TASKIDX_VCTL, VIO_E_MSG_SET_SHARE_SCREEN_INFO, 0u, width, height);
    if (ret != 0) {
        VM_TRACE_ERR("Send msg fail(ret = %d).", ret);
    }
    return 0;
}

int32_t VIO_LocalMouseShowEnable(uint32_t mouse, uint8_t enable)
{
    VM_LOG_INFO("Set LocalMouseShowEnable[%u] enable[%d].", mouse, enable);
    // The local mouse requests without a block put the mouse number in param1 and their second
    // value, here the enable flag, in param2.
    return Plain(TASKIDX_VSPC, VIO_E_MSG_LOCAL_MOUSE_SHOW_ENABLE, 0u, mouse, enable, 1);
}

int32_t VIO_LocalMouseSetIndependent(uint32_t mouse, uint8_t independent)
{
    VM_LOG_INFO("begin set LocalMouseSetIndependent[%u] isIndependent[%d].", mouse, independent);
    return Plain(TASKIDX_VSPC, VIO_E_MSG_LOCAL_MOUSE_SET_INDEPENDENT, 0u, mouse, independent, 1);
}

int32_t VIO_LocalMouseSetParam(uint32_t mouse, const VyraVideoMouseParam *mouseParam)
{
    if (mouseParam == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "mouseParam");
        return 1;
    }
    // The first two words of the parameters are copied out just for the log line; the whole record
    // goes into the block.
    uint32_t w[2];
    std::memcpy(w, mouseParam, sizeof w);
    VM_LOG_INFO("begin set mouse[%u] param, fps[%u] shape[%u]", mouse, w[0], w[1]);
    int32_t sent = 0;
    // The mouse number moves to the sub-ID here, because param1 is taken by the block's address
    // and param2 by its size.
    if (SendBlock(TASKIDX_VCTL, VIO_E_MSG_LOCAL_MOUSE_SET_PARAM, static_cast<uint16_t>(mouse), mouseParam,
                  sizeof *mouseParam, &sent, "vioMouseparam is NULL.") != 0) {
        // The send's own code if there was one, else 1 for a missing block, as in the UVC
        // parameter requests.
        return sent != 0 ? sent : 1;
    }
    return 0;
}

int32_t VIO_LocalMouseAttach(uint32_t mouse, uint32_t inEngNo)
{
    VM_LOG_INFO("LocalMouse[%u] begin to attach inEngNo[%u].", mouse, inEngNo);
    return Plain(TASKIDX_VSPC, VIO_E_MSG_LOCAL_MOUSE_ATTACH, 0u, mouse, inEngNo, 1);
}

int32_t VIO_LocalMouseStart(uint32_t mouse)
{
    VM_LOG_INFO("Set LocalMouseStart[%u].", mouse);
    return Plain(TASKIDX_VSPC, VIO_E_MSG_LOCAL_MOUSE_START, 0u, mouse, 0u, 1);
}

int32_t VIO_LocalMouseStop(uint32_t mouse)
{
    VM_LOG_INFO("Set LocalMouseStop[%u].", mouse);
    return Plain(TASKIDX_VSPC, VIO_E_MSG_LOCAL_MOUSE_STOP, 0u, mouse, 0u, 1);
}

int32_t VIO_RemoteMouseConnect(uint32_t mouseStmNo, uint32_t decStmNo)
{
    // Param2 is a decoder stream here but an input port in the disconnect request below, although
    // both are sent in the same place beside the mouse stream number.
    return Plain(TASKIDX_VSPC, VIO_E_MSG_REMOTE_MOUSE_CONNECT, 0u, mouseStmNo, decStmNo, 1);
}

int32_t VIO_RemoteMouseDisconnectFromVi(uint32_t mouseStmNo, uint32_t inPort)
{
    return Plain(TASKIDX_VSPC, VIO_E_MSG_REMOTE_MOUSE_DISCONNECT, 0u, mouseStmNo, inPort, 1);
}

int32_t VIO_SetLocalMouseQueHandle(uint32_t mouse, uint32_t queHandle)
{
    VM_LOG_INFO("Set LocalMouse[%u] QueHandle[%u].", mouse, queHandle);
    // The order is the reverse of the other mouse requests: the queue handle is in param1 and the
    // mouse number in param2. VIO_DeleteMouseQueHandle keeps the same order, and the receiver must
    // read both this way.
    return Plain(TASKIDX_VSPC, VIO_E_MSG_SET_LOCAL_MOUSE_QUEHANDLE, 0u, queHandle, mouse, 1);
}

int32_t VIO_DeleteMouseQueHandle(uint32_t mouse, uint32_t queHandle)
{
    return Plain(TASKIDX_VSPC, VIO_E_MSG_DELETE_MOUSE_QUEHANDLE, 0u, queHandle, mouse, 1);
}

// ---- Engine events -----------------------------------------------------------------------------

namespace {

// The event callback returns nothing to the engine, so this trace is where a failed send of an
// event shows. Freeing a block after such a failure is left to the caller.
void TraceSend(uint16_t msgId, int32_t ret)
{
    VM_TRACE_INFO("send msgid=%d, ret=%d", msgId, ret);
    if (ret != 0) {
        VM_TRACE_ERR("Send msg fail(sdwRet = %u).", static_cast<uint32_t>(ret));
    }
}

// The target format goes to task VIO, which runs the decision: the media control may call
// here holding its conference semaphore, which task VIO takes inside the decision.
void OnEncTargetFormat(uintptr_t handle, uintptr_t capHandle, const void *data)
{
    // All three arguments are checked before the block is taken, so these early returns have
    // nothing to release. The handle must not be zero because it is read through below.
    if (handle == 0u) {
        VM_TRACE_ERR("%s is NULL.", "hHandle");
        return;
    }
    if (capHandle == 0u) {
        VM_TRACE_ERR("%s is NULL.", "hCapHandle");
        return;
    }
    if (data == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "data");
        return;
    }
    auto *msg = static_cast<VioEncFormatMsg *>(VIO_MEM_ALLOC(sizeof(VioEncFormatMsg)));
    if (msg == nullptr) {
        VIO_DBG("ERROR: pstEncFormatInfo is null ! error!");
        VM_LOG_ERR("pstEncFormatInfo is null ! error!");
        return;
    }
    // The format is copied during the call, as the message is handled after the engine's callback
    // has returned.
    std::memcpy(&msg->format, data, sizeof msg->format);
    // The handle is the caller's request, alive only during this call: the decision on task VIO
    // gets the stream table's own word of that stream number instead.
    uint32_t stmNo = 0u;
    std::memcpy(&stmNo, reinterpret_cast<const void *>(handle), sizeof stmNo);
    // The table is asked only for numbers from VIDEO_LOC_STREAM_FIRST up to, but not including,
    // VIDEO_LOC_STREAM_BUTT.
    const uint32_t *stable = stmNo >= VIDEO_LOC_STREAM_FIRST && stmNo < VIDEO_LOC_STREAM_BUTT
                                 ? JbxvStmEncResolveHandle(stmNo)
                                 : nullptr;
    msg->handle = stable != nullptr ? reinterpret_cast<uintptr_t>(stable) : handle;
    msg->capHandle = capHandle;
    VM_TRACE_INFO("---------------JBX_V_MSG_ENC_TARGET_FORMAT---------");
    VM_LOG_INFO("VIO Set Enc Format!");
    // The size word counts the format alone, though the block also holds the two handles. The
    // receiver should take the block as a whole VioEncFormatMsg and not judge its length by
    // param2.
    const int32_t ret = SendWord1(TASKIDX_VCTL, VIO_E_MSG_SET_ENC_FORMAT, 0u, reinterpret_cast<uintptr_t>(msg),
                                  sizeof msg->format);
    TraceSend(VIO_E_MSG_SET_ENC_FORMAT, ret);
    // The message was not accepted, so the block is still owned here. After a success it must not
    // be freed or read.
    if (ret != 0) {
        VIO_MEM_FREE(msg);
    }
}

void OnMouseInfo(uintptr_t handle, const void *data)
{
    if (handle == 0u) {
        VM_TRACE_ERR("%s is NULL.", "handle");
        return;
    }
    // An event without data is dropped without a trace, unlike a zero handle.
    if (data == nullptr) {
        return;
    }
    // The handle is an address whose first 32 bits are the stream number; memcpy reads them
    // without asking for alignment. The update then runs in the caller's thread, so data is used
    // while it is still valid and needs no copy.
    uint32_t stm = 0u;
    std::memcpy(&stm, reinterpret_cast<const void *>(handle), sizeof stm);
    // The render layer's own record: its image is as long as its sizes say.
    const int32_t ret = VIO_LogicCtrlUpdateMouseInfo(stm, data, VIO_POINTER_LEN_UNKNOWN);
    if (ret != 0) {
        VM_TRACE_ERR("update mouse info failed(sdwRet = %u).", static_cast<uint32_t>(ret));
    }
}

void OnDecFormat(uintptr_t handle, const void *data)
{
    if (handle == 0u) {
        VM_TRACE_ERR("%s is NULL.", "hHandle");
        return;
    }
    if (data == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "data");
        return;
    }
    auto *copy = static_cast<VIO_S_DEC_FORMAT_INFO *>(VIO_MEM_ALLOC(sizeof(VIO_S_DEC_FORMAT_INFO)));
    if (copy == nullptr) {
        VIO_DBG("ERROR: pstDecFormatInfo is null ! error!");
        VM_LOG_ERR("pstDecFormatInfo is null ! error!");
        return;
    }
    // The whole record is copied first and its handle field replaced after it. In the other order
    // this copy would overwrite the stream number with whatever the engine's record held there.
    std::memcpy(copy, data, sizeof *copy);
    // The handle is the address of the decoder's stream-number word; the 32-bit word carries
    // that number, which the stream tables resolve back to the handle.
    std::memcpy(&copy->handle, reinterpret_cast<const void *>(handle), sizeof copy->handle);
    VM_TRACE_INFO("recv decFormat report, decStmNo=%d", static_cast<int>(copy->udwStreamNo));
    VM_LOG_INFO("VIO Set Dec Format!W[%u]-H[%u]-FR[%u]-colorD[%u]-colorG[%u]-dynamicR[%u]", copy->udwWidth,
                copy->udwHeight, copy->udwFrameRate, copy->colorDepth, copy->colorGamut, copy->dynamicRange);
    // Once this has succeeded the copy belongs to task VIO, which is why the log lines that read
    // it stand before the send.
    const int32_t ret = SendWord1(TASKIDX_VCTL, VIO_E_MSG_DEC_REPORT_FORMAT, 0u, reinterpret_cast<uintptr_t>(copy),
                                  sizeof *copy);
    TraceSend(VIO_E_MSG_DEC_REPORT_FORMAT, ret);
    if (ret != 0) {
        VIO_MEM_FREE(copy);
    }
}

}  // namespace

// Sorts the engine's events by how they are carried out. Format reports are copied into a heap
// block and queued, mouse data and encoder errors are handled in the calling thread, and the rest
// that are not ignored are queued with their values in the message. What data points to is not
// kept by the queued events after the return.
void VIO_JBXV_CallBack(uintptr_t handle, uintptr_t capHandle, uint32_t msgId, void *data)
{
    switch (msgId) {
        case VIO_EVT_ENC_TARGET_FORMAT:
            OnEncTargetFormat(handle, capHandle, data);
            return;
        case VIO_EVT_MOUSE_INFO:
            OnMouseInfo(handle, data);
            return;
        case VIO_EVT_DEC_REPORT_FORMAT:
            OnDecFormat(handle, data);
            return;
        case VIO_EVT_DEC_REPORT_FRAME: {
            if (handle == 0u) {
                VM_TRACE_ERR("%s is NULL.", "hHandle");
                return;
            }
            // Only the first 32 bits of the data are used, and they travel by value in param2, so
            // no block is needed. A report without data is still sent, with 0.
            uint32_t word = 0u;
            if (data != nullptr) {
                std::memcpy(&word, data, sizeof word);
            }
            VM_LOG_INFO("VIO Set Dec Frame!");
            TraceSend(VIO_E_MSG_DEC_REPORT_FRAME,
                      SendWord1(TASKIDX_VCTL, VIO_E_MSG_DEC_REPORT_FRAME, 0u, handle, word));
            return;
        }
        // Handled directly and not queued, so data is passed on as it came. Neither it nor the
        // handle is checked here.
        case VIO_EVT_ENC_ERROR: {
            const int32_t ret = VIO_ReportEncError(handle, data);
            if (ret != 0) {
                VM_TRACE_ERR("report encoder error failed(sdwRet = %u).", static_cast<uint32_t>(ret));
                VM_LOG_ERR("report encoder error failed(sdwRet = %u).", static_cast<uint32_t>(ret));
            }
            return;
        }
        // Known events with nothing to do. They are listed so that they do not reach the default
        // branch, which would trace each one as an error.
        case 701:
        case 702:
        case 705:
            return;
        // For this event and the next the number that comes in is also the ID of the message
        // posted to task VIO. The handle goes on unread in param1, with no check for zero.
        case VIO_E_MSG_DISCONNECT_ENC_ENGING:
            VM_LOG_INFO("VIO Disconnect Enc Engine!");
            TraceSend(VIO_E_MSG_DISCONNECT_ENC_ENGING,
                      SendWord1(TASKIDX_VCTL, VIO_E_MSG_DISCONNECT_ENC_ENGING, 0u, handle, 0u));
            return;
        case VIO_E_MSG_ENC_IS_UPDATED:
            VM_LOG_INFO("VIO Enc is Updated!");
            TraceSend(VIO_E_MSG_ENC_IS_UPDATED, SendWord1(TASKIDX_VCTL, VIO_E_MSG_ENC_IS_UPDATED, 0u, handle, 0u));
            return;
        default:
            VM_TRACE_ERR("Msg type is invalid!");
            return;
    }
}
