// The input/output logic in the OS video layer's terms: CPU, input and output numbers, the
// enumerations, the input configuration record, the timed commit of a configuration, the
// camera's cut-out record and the inner camera's state.
#include "vio_os_adapt.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "vio_debug.h"
#include "vio_internal.h"
#include "video_master_internal.h"
#include "vyra_video_conf.h"
#include "vyra_video_device_info.h"
#include "vyra_video_timer.h"

namespace {

// One row of a table that links a number of this logic to its number in the OS layer. The input
// table is searched in both directions, the output table from vio to os; neither is sorted, so the
// searches are linear and the first match wins.
struct Pair {
    uint32_t vio;
    uint32_t os;
};

// Searched from the first pair: 28 and 49 share OS input 59, so 59 maps back to 28.
constexpr Pair kInputs[] = {
    {0, 0},     {1, 1},     {2, 2},     {3, 3},     {4, 4},     {5, 5},     {6, 6},     {7, 7},     {8, 8},
    {9, 9},     {10, 10},   {11, 11},   {12, 12},   {13, 13},   {14, 14},   {15, 15},   {18, 17},   {19, 18},
    {20, 19},   {21, 20},   {22, 21},   {23, 22},   {24, 23},   {25, 24},   {26, 25},   {27, 58},   {28, 59},
    {49, 59},   {29, 60},   {30, 61},   {31, 62},   {32, 63},   {33, 64},   {34, 65},   {35, 66},   {52, 79},
    {53, 80},   {54, 81},   {55, 82},   {56, 83},   {57, 84},   {58, 85},   {59, 86},   {60, 87},   {61, 88},
    {62, 89},   {63, 90},   {64, 91},   {65, 92},   {66, 93},   {67, 94},   {42, 54},   {43, 55},   {36, 67},
    {37, 68},   {38, 69},   {39, 70},   {40, 71},   {41, 78},   {69, 26},   {70, 27},   {71, 28},   {72, 29},
    {73, 30},   {74, 31},   {75, 32},   {76, 33},   {77, 34},   {78, 35},   {79, 36},   {80, 37},   {81, 38},
    {82, 39},   {83, 40},   {84, 41},   {85, 42},   {86, 43},   {87, 44},   {88, 45},   {89, 46},   {90, 47},
    {91, 48},   {92, 49},   {93, 50},   {94, 51},   {95, 52},   {96, 53},   {97, 106},  {98, 107},  {99, 108},
    {100, 109},
};
// Stops the build when a row is added or lost without this count being changed too.
static_assert(sizeof kInputs / sizeof kInputs[0] == 91, "91 input pairs");

// Numbers without a row, such as 7, are not mapped and yield VIO_OS_VO_NONE. The OS numbers here
// are all different.
constexpr Pair kOutputs[] = {
    {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},   {53, 8},  {54, 9},  {55, 10},
    {56, 11}, {57, 12}, {58, 13}, {59, 14}, {60, 15}, {61, 16}, {62, 17}, {63, 18}, {64, 19}, {8, 34},
    {9, 35},  {10, 36}, {11, 37}, {12, 38}, {13, 39}, {14, 40}, {15, 41}, {16, 42}, {17, 24}, {18, 25},
    {19, 26}, {20, 27}, {21, 28}, {22, 29}, {23, 30}, {24, 31}, {25, 32}, {26, 33}, {52, 57}, {65, 58},
};
static_assert(sizeof kOutputs / sizeof kOutputs[0] == 40, "40 output pairs");

// Indexed by the video CPU number. 1 and 3 both give 1, and 2 and 5 both give 5, so an OS number
// cannot be turned back into a single video CPU.
constexpr uint32_t kOsCpu[] = {0u, 1u, 5u, 1u, 4u, 5u, 6u};
constexpr uint32_t kSlowCommitMs = 200u;
constexpr uint32_t kInnerCamera = 0u;

// Guards the flag below: a camera change takes it exclusively, while readers share it.
std::shared_mutex g_innerCameraLock;
bool g_isInnerCameraOpen = false;
// Number of commits so far. It is a plain integer, so each access has to go through the atomic
// builtins, as the two functions using it do.
uint32_t g_ulEnableOSCfgCnt = 0u;

// Returns true when the value is below the limit; the limit itself is refused. The two names serve
// the trace line and have no effect on the test.
bool Limit(uint32_t value, uint32_t limit, const char *name, const char *limitName)
{
    if (value >= limit) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", name, value, limitName);
        return false;
    }
    return true;
}

// Does not move a value to the nearest bound: anything above last, which is itself allowed,
// becomes other. Clamp(12, 8, 9) gives 9, and Clamp(5, 2, 0) gives 0.
uint32_t Clamp(uint32_t value, uint32_t last, uint32_t other)
{
    return value <= last ? value : other;
}

// A clock set in the seam table takes precedence over the system's timer, so the timing of a
// commit can be driven from outside.
uint32_t NowMs()
{
    auto fn = VideoVioSeamOs().clockMs;
    return fn != nullptr ? fn() : JBXV_CLK_getltime();
}

// The size comes from the array type, so a plain pointer cannot be passed as the target by
// mistake. With N = 8, seven characters fit; an eighth is dropped and traced.
template <size_t N>
void Text(char (&dst)[N], const char *src)
{
    // A source of N bytes or more is cut; the copy is always terminated.
    if (std::snprintf(dst, N, "%s", src) >= static_cast<int>(N)) {
        VM_TRACE_ERR("strcpy_s is fail");
    }
}

}  // namespace

// The table starts with all slots null, and a null slot means that the real OS function is called.
// The reference is to the one shared table, so a slot that is set stays in force for later calls
// until it is changed.
VideoVioOsSeam &VideoVioSeamOs()
{
    static VideoVioOsSeam table{};
    return table;
}

// Negative numbers and those from 7 up give VIO_OS_CPU_NONE; the sign is tested first so that -1
// never becomes an index.
uint32_t VIO_GetOsCpuIdByVideo(int32_t videoCpuId)
{
    VM_TRACE_DEBUG("enJbxvCpuId = %u", static_cast<uint32_t>(videoCpuId));
    const uint32_t os = (videoCpuId >= 0 && videoCpuId < 7) ? kOsCpu[videoCpuId] : VIO_OS_CPU_NONE;
    VM_TRACE_DEBUG("find osCpuId = %u", os);
    return os;
}

// An input without a row, such as 16 or 17, gives VIO_OS_VI_BUTT. The camera and EPTZ calls test
// for that value before they go to the OS.
uint32_t VIO_GetInputIndexByVideo(uint32_t port)
{
    for (const Pair &p : kInputs) {
        if (p.vio == port) {
            return p.os;
        }
    }
    return VIO_OS_VI_BUTT;
}

// The reverse of the search above, over the same table. It is not a full inverse: input 49 goes to
// 59, and 59 comes back as 28.
uint32_t VIO_GetViPortByOsInPort(uint32_t osInPort)
{
    for (const Pair &p : kInputs) {
        if (p.os == osInPort) {
            return p.vio;
        }
    }
    return VIO_E_INPUT_INDEX_BUTT;
}

uint32_t VIO_GetOutputIndexByVideo(uint32_t outEngNo)
{
    for (const Pair &p : kOutputs) {
        if (p.vio == outEngNo) {
            return p.os;
        }
    }
    return VIO_OS_VO_NONE;
}

// Types 0 to 2 pass unchanged and anything else falls back to 0.
uint32_t VIO_GetOsPortTypeByVideo(uint32_t value)
{
    return Clamp(value, 2u, 0u);
}

// Both bounds are 19, so every larger value ends as 19 too: 18 stays 18, while 25 becomes 19.
uint32_t VIO_GetOsTestBarByVideo(uint32_t value)
{
    return Clamp(value, 19u, 19u);
}

uint32_t VIO_GetOsColorSpaceByVideo(uint32_t value)
{
    return Clamp(value, 2u, 2u);
}

// Moves 0 to 8 pass unchanged; 9 stands for anything beyond them.
uint32_t VIO_GetOsMoveEPTZ(uint32_t value)
{
    return Clamp(value, 8u, 9u);
}

uint32_t VIO_GetOsOutputDisplayMode(uint32_t value)
{
    return Clamp(value, 2u, 3u);
}

// Asks the device information for the CPUs behind an input engine and hands the whole list over.
// The query fills a local record first, so the caller's array is untouched when it fails.
int32_t VIO_GetInputCpuId(uint32_t inEngNo, tagVIO_S_CPU_ID_ARR *arr, uint32_t isMasterDec)
{
    VM_TRACE_DEBUG("inEngIndex[%u] isMasterDec[%d]", inEngNo, static_cast<int>(isMasterDec));
    if (!Limit(inEngNo, VIO_E_IN_ENG_INDEX_NUM, "inEngIndex", "VIO_E_IN_ENG_INDEX_BUTT")) {
        return 1;
    }
    if (arr == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "cpuIdArrMgr");
        return 1;
    }
    CpuIdArrMgr mgr{};
    if (QueryChipIdByPort(true, inEngNo, &mgr) != 0) {
        return 1;
    }
    // The two record types are declared separately and copied byte by byte, so a difference in
    // size must stop the build.
    static_assert(sizeof mgr == sizeof *arr, "the CPU-id array records agree");
    std::memcpy(arr, &mgr, sizeof *arr);
    return 0;
}

// Accepts output engines 0 to 7 and reports the first CPU of the list.
int32_t VIO_GetPhyOutputCpuId(uint32_t outEngNo, int32_t *cpuId, uint32_t *isSpecialOutput)
{
    if (cpuId == nullptr || isSpecialOutput == nullptr) {
        VM_TRACE_ERR("%s is NULL.", cpuId == nullptr ? "cpuId" : "isSpecialOutput");
        return 1;
    }
    if (!Limit(outEngNo, 8u, "outEngIndex", "VIO_E_OUT_ENG_8 + 1")) {
        return 1;
    }
    CpuIdArrMgr mgr{};
    const int ret = QueryChipIdByPort(false, outEngNo, &mgr);
    // A successful query with no entries also counts as a failure, since cpuId[0] would then hold
    // just the zero from the initialisation.
    if (ret != 0 || mgr.actualIndex == 0u) {
        VM_TRACE_ERR("%s is Invalid![0x%x][0x%x]", "ret", static_cast<unsigned>(ret), mgr.actualIndex);
        return 1;
    }
    *cpuId = static_cast<int32_t>(mgr.cpuId[0]);
    return 0;
}

// Translates an input configuration into the OS record and hands it over. Bad arguments are
// refused before anything reaches the OS. A result of 0 means accepted, but it is also returned
// for a failed disable and for another CPU that did not answer in time, so it does not prove that
// the OS took the settings.
int32_t VIO_SetViConfig(uint32_t inEngNo, const tagVIO_S_CFG_VI_PARAM *param)
{
    if (param == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return 1;
    }
    if (!Limit(inEngNo, VIO_E_IN_ENG_INDEX_NUM, "enVideoPort", "VIO_E_IN_ENG_INDEX_BUTT")) {
        return 1;
    }
    // From here on engine, not inEngNo, decides the port: for a decoder the caller's number is
    // replaced by the one that belongs to the stream's image.
    uint32_t engine = inEngNo;
    if (param->decFlag != 0u) {
        // A decoder's picture enters through the input engine of its stream's image.
        const uint32_t imgType = JBXV_StmDec_GetImageType(param->decStmNo);
        if (!Limit(imgType, VIO_E_IMAGE_TYPE_BUTT, "imgType", "VIO_E_IMAGE_TYPE_BUTT")) {
            return -1;
        }
        engine = VIO_LogicCtrlGetInEngNoByImgType(imgType);
        VM_TRACE_INFO("udwStreamNo = %u udwImgType=%u decEngNo=%u", param->decStmNo, imgType, engine);
    }
    // The record is cleared as a whole, so members that are not set below reach the OS as zero.
    tagOS_S_VI_PARAM os;
    std::memset(&os, 0, sizeof os);
    const uint32_t osPort = VIO_GetInputIndexByVideo(engine);
    os.ulViPort = osPort;
    os.bEnable = param->enable;
    os.ulImgNo = param->ulImgNo;
    os.enViPortType = VIO_GetOsPortTypeByVideo(param->portType);
    os.enViNodeType = 0u;
    os.stFormat.enStatus = VIO_GetBspPortStatusByVideo(param->portStatus);
    os.stFormat.enMode = VIO_GetBspPortModeByVideo(param->portMode);
    os.stFormat.enImgFormat = VIO_GetBspImgFormatByVideo(param->imgFormat);
    // The colour depth goes into two places, here for the port and further down for the pixel
    // format, both from the same source field.
    os.stFormat.enPortDepth = VIO_GetBspColorDepthByVideo(param->colorDepth);
    // Flags of this kind are reduced to 0 or 1, so a source value of 2 reaches the OS as 1.
    os.stFormat.stPixel.bInterlace = param->bInterleave != 0u ? 1u : 0u;
    os.stFormat.stPixel.bPsf = param->bPsf != 0u ? 1u : 0u;
    os.stFormat.stPixel.enPixel = JBXV_GetBspPixelByVideo(param->resolFormat);
    os.stFormat.stPixel.ulWidth = param->width;
    os.stFormat.stPixel.ulHeight = param->height;
    os.stFormat.stPixel.ulFrameRate = param->frameRate;
    os.stFormat.stPixel.enColorDepth = VIO_GetBspColorDepthByVideo(param->colorDepth);
    os.stFormat.stPixel.enColorSpace = VIO_GetBspColorSpaceByVideo(param->colorSpace);
    os.stFormat.stPixel.enColorGamut = VIO_GetBspColorGamutByVideo(param->colorGamut);
    os.stFormat.stPixel.enDynamicRange = VIO_GetBspDynamicRangeByVideo(param->dynamicRange);
    os.stFormat.ulMpLN = param->mipiLaneNum;
    os.enBarID = VIO_GetOsTestBarByVideo(param->picType);
    Text(os.stTestPic.picFileName, param->picFileName);
    os.stTestPic.ulX = param->X;
    os.stTestPic.ulY = param->Y;
    os.bMirror = param->mirror;
    os.ulCpuId = VIO_GetOsCpuIdByVideo(param->udwCpuId);
    // The length is that of the target, so taskId must be at least as large as aulWord.
    std::memcpy(os.stPicBaseInfo.aulWord, param->taskId, sizeof os.stPicBaseInfo.aulWord);
    os.ulTaskId = param->word;
    os.ulExtra2 = param->encoderLocation;
    Text(os.szAppName, param->appName);
    Text(os.szDeviceName, param->uniqueName);
    os.pfnGetFrame = param->inputCallback;
    os.bDecFlag = param->watermarkEnable;
    if (std::snprintf(os.szUserParam, sizeof os.szUserParam, "%s", param->watermarkText) >=
        static_cast<int>(sizeof os.szUserParam)) {
        VM_TRACE_ERR("strcpy_s fail, ret:%d", 1);
    }
    os.ulExtra3 = param->AdaptMode;
    os.ulExtra4 = param->tailWord1;
    os.lExtra5 = static_cast<int32_t>(param->tailWord3);
    // The full record is traced when an input is switched on; switching off needs just the few
    // fields that identify the port.
    if (param->enable != 0u) {
        VIO_PrintSetViParam(osPort, &os);
    } else {
        VM_TRACE_DEBUG("VI config: [port:%u] [enable:%u] [ImgNo:%u] [ulCpuId:%u] [mpLN:%u]", os.ulViPort, os.bEnable,
                       os.ulImgNo, os.ulCpuId, os.stFormat.ulMpLN);
    }
    VIO_TestDotAdd(100u);
    VM_TRACE_INFO("stOSViParam.enViNodeType=%d, stOSViParam.enViPortType=%d", static_cast<int>(os.enViNodeType),
                  static_cast<int>(os.enViPortType));
    // The seam's function replaces the OS call when it is set; both receive the same port and
    // record, and their results are judged alike.
    auto fn = VideoVioSeamOs().setViConfig;
    const int ret = fn != nullptr ? fn(osPort, &os) : OS_SetViConfig(osPort, &os);
    // A failure while switching off is reported as success without an error line, so a caller
    // tearing down an input goes on.
    if (ret == 0 || param->enable == 0u) {
        VIO_TestDotAdd(102u);
        return 0;
    }
    VM_TRACE_ERR("OS_SetViConfig ERROR! [Port:%u] [Enable:%u] [BarID:%u] [ImgNo:%u] [W:%u] [H:%u] [Fr:%u] "
                 "[CpuId:%u] ret[0x%x]",
                 os.ulViPort, os.bEnable, os.enBarID, os.ulImgNo, os.stFormat.stPixel.ulWidth,
                 os.stFormat.stPixel.ulHeight, os.stFormat.stPixel.ulFrameRate, os.ulCpuId,
                 static_cast<unsigned>(ret));
    // A negative CPU number is counted as another CPU; it is tested on its own before the cast to
    // unsigned.
    const bool otherCpu = param->udwCpuId < 0 || static_cast<uint32_t>(param->udwCpuId) != JBXV_GetLocalCpuId();
    // Both conditions are needed: the same code from the local CPU falls through to the error path
    // and returns 1.
    if (static_cast<uint32_t>(ret) == OS_SYNC_ABNORMAL && otherCpu) {
        // The configuration belongs to the other CPU, which could not be reached in time.
        VIO_TestDotAdd(72u);
        VM_TRACE_ERR("OS_SetViConfig failed! MSC sync abnormal! ret[%d]", ret);
        return 0;
    }
    VIO_DBG("ERROR: OS_SetViConfig ERROR! [Port:%u] [Enable:%u] ret[0x%x]", os.ulViPort, os.bEnable,
            static_cast<unsigned>(ret));
    VM_LOG_ERR("OS_SetViConfig ERROR! [Port:%u] [Enable:%u] ret[0x%x]", os.ulViPort, os.bEnable,
               static_cast<unsigned>(ret));
    VIO_TestDotAdd(101u);
    return 1;
}

// The counterpart for outputs: translates the output and its sub-pictures and passes them on in
// one record. As with inputs, a failed disable and an unreachable other CPU return 0. The
// sub-picture count is tested before the loop uses it as an index.
int32_t VIO_SetVoConfig(uint32_t outEngNo, const tagVIO_S_VO_CFG *param)
{
    if (param == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return 1;
    }
    if (!Limit(outEngNo, VIO_E_OUT_ENG_INDEX_BUTT, "enVideoPort", "VIO_E_OUT_ENG_INDEX_BUTT")) {
        return 1;
    }
    tagOS_S_VO_PARAM os;
    std::memset(&os, 0, sizeof os);
    const uint32_t osPort = VIO_GetOutputIndexByVideo(outEngNo);
    // The record carries this logic's engine number beside the OS port number, so both remain
    // visible on the other side.
    os.ulReserved0 = outEngNo;
    os.ulVoPort = osPort;
    os.bEnable = param->enable;
    os.ulImgNo = param->ImgNo;
    os.enVoPortType = VIO_GetOsPortTypeByVideo(param->portType);
    os.bFullScreen = param->bFull;
    os.enStatus = VIO_GetBspPortStatusByVideo(param->status);
    os.enColorFormat = VIO_GetBspImgFormatByVideo(0u);
    os.bInterlace = param->bInterleave != 0u ? 1u : 0u;
    os.enPixel = JBXV_GetBspPixelByVideo(param->resolFormat);
    os.ulWidth = param->width;
    os.ulHeight = param->height;
    os.ulFrameRate = param->frameRate;
    os.enColorDepth = VIO_GetBspColorDepthByVideo(param->colorDepth);
    os.enColorSpace = VIO_GetBspColorSpaceByVideo(param->colorSpace);
    os.enColorGamut = VIO_GetBspColorGamutByVideo(param->colorGamut);
    os.enDynamicRange = VIO_GetBspDynamicRangeByVideo(param->dynamicRange);
    os.ulFollow = param->follow;
    os.ulFollowOut = param->followOut;
    os.ulMagicNum = param->magic;
    os.lLayer = param->layer;
    os.bUpdateEnc = param->update;
    os.bVideoOnTop = param->onTop != 0u ? 1u : 0u;
    os.ulCpuId = VIO_GetOsCpuIdByVideo(param->cpuId);
    VIO_TestDotAdd(104u);
    // With no CPU assigned the call ends successfully and nothing is sent to the OS, whether the
    // output is being switched on or off.
    if (param->cpuId == -1) {
        VM_TRACE_DEBUG("OsOutPort[%d]' CpuId is BUTT[%d], no need to set", static_cast<int>(osPort), param->cpuId);
        return 0;
    }
    // The count must stay below the limit, the limit itself being refused. This keeps the index
    // within the entries on both sides, and the call fails instead of sending a shortened list.
    if (param->subPicNum >= VIO_SUB_PIC_OS_MAX) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "ulSubPicNum", param->subPicNum, "40");
        return 1;
    }
    os.ulSubPicNum = param->subPicNum;
    for (uint32_t i = 0; i < param->subPicNum; ++i) {
        const tagVIO_S_COMB_ENTRY &e = param->entry[i];
        tagOS_S_SUB_IMG &o = os.astSubImg[i];
        // Each sub-picture names its source by input engine, so it needs the input table and not
        // the output table used for the port above. Zero maps to zero there as well.
        o.ulViPort = e.inEngNo == 0u ? 0u : VIO_GetInputIndexByVideo(e.inEngNo);
        o.ulSrcImg = e.ImgNo;
        o.bFullScreen = e.fullScreen;
        // The four values are filled in by position: left, top, right, bottom. These are edges,
        // not a width and a height.
        o.stSrcRect = {e.srcLeft, e.srcTop, e.srcRight, e.srcBottom};
        o.ulLayer = e.layer;
        o.stDstRect = {e.dstLeft, e.dstTop, e.dstRight, e.dstBottom};
        o.bFreeze = e.freeze;
        o.isSurface = e.isSurface;
        o.surfaceId = e.surfaceId;
        o.enColorSpace = VIO_GetOsColorSpaceByVideo(e.colorSpace);
        o.bGpu = e.usingGpu;
        o.bMemc = e.usingMemc;
        o.isSmallPortraitLetterBoxing = e.letterBoxing;
        VM_TRACE_DEBUG("OsOutPort[%d].subImg[%d]: OsCpuId[%d], VideoCpuId[%d], ViPort[%d], usingGPU[%d] usingMEMC[%d].",
                       static_cast<int>(osPort), static_cast<int>(i), static_cast<int>(VIO_GetOsCpuIdByVideo(e.cpuId)),
                       e.cpuId, static_cast<int>(o.ulViPort), o.bGpu, o.bMemc);
    }
    if (param->enable != 0u) {
        VIO_PrintSetVoParam(osPort, &os);
    } else {
        VM_TRACE_DEBUG("VO config: [port:%u] [enable:%u] [ImgNo:%u] [ulCpuId:%u] [bVideoOnTop:%u]", os.ulVoPort,
                       os.bEnable, os.ulImgNo, os.ulCpuId, os.bVideoOnTop);
    }
    VM_TRACE_DEBUG("enOsOutPort = %u", osPort);
    auto fn = VideoVioSeamOs().setVoConfig;
    const int ret = fn != nullptr ? fn(osPort, &os) : OS_SetVoConfig(osPort, &os);
    // The order matters: a disabled output leaves here even when the OS reported an error, so the
    // checks below deal with enabled outputs.
    if (ret == 0 || param->enable == 0u) {
        VIO_TestDotAdd(105u);
        return 0;
    }
    VM_TRACE_ERR("OS_SetVoConfig error! [port:%u][ImgNo:%u] [Num:%u] ret[0x%x]", os.ulVoPort, os.ulImgNo,
                 os.ulSubPicNum, static_cast<unsigned>(ret));
    // A CPU number of -1 has already returned above. The synchronisation error is forgiven when
    // the configuration belongs to another CPU; for the local one it ends as an ordinary failure.
    if (static_cast<uint32_t>(ret) == OS_SYNC_ABNORMAL && static_cast<uint32_t>(param->cpuId) != JBXV_GetLocalCpuId()) {
        VIO_TestDotAdd(99u);
        VM_TRACE_ERR("OS_SetVoConfig failed! MSC sync abnormal!");
        return 0;
    }
    VIO_DBG("ERROR: OS_SetVoConfig error! [port:%u][ImgNo:%u] [Num:%u]", os.ulVoPort, os.ulImgNo, os.ulSubPicNum);
    VM_LOG_ERR("OS_SetVoConfig error! [port:%u][ImgNo:%u] [Num:%u]", os.ulVoPort, os.ulImgNo, os.ulSubPicNum);
    VIO_TestDotAdd(103u);
    return 1;
}

// Makes the OS take over the configurations set before and measures how long that takes. There is
// no result: a failure shows in the logs and in test dot 107, a success in dot 108.
void VIO_EnableOSConfig()
{
    // The value after the increment identifies this commit in all lines below, so lines of
    // overlapping calls can be told apart. Relaxed order is enough, as no other data depends on
    // the counter.
    const uint32_t cnt = __atomic_add_fetch(&g_ulEnableOSCfgCnt, 1u, __ATOMIC_RELAXED);
    VM_TRACE_INFO("VIO_EnableOSConfig Now!Cnt[%u]", cnt);
    VIO_DBG("INFO: VIO_EnableOSConfig Now!Cnt[%u]", cnt);
    VIO_TestDotAdd(106u);
    // The clock is read right before and right after the commit, so the logging around it is not
    // counted. An example across a wrap: in 4294967290 and out 10 give a cost of 16 ms.
    const uint32_t in = NowMs();
    auto fn = VideoVioSeamOs().enableConfig;
    const int ret = fn != nullptr ? fn() : OS_EnableConfig();
    const uint32_t out = NowMs();
    // Unsigned subtraction is the elapsed time across a wrap of the clock as well.
    const uint32_t cost = out - in;
    VM_TRACE_INFO("InTime[%u], OutTime[%u], Cost[%u], Cnt[%u].", in, out, cost, cnt);
    VIO_DBG("INFO: InTime[%u], OutTime[%u], Cost[%u], Cnt[%u].", in, out, cost, cnt);
    // Exactly 200 ms is not yet slow; the warning starts at 201 and does not change the outcome.
    if (cost > kSlowCommitMs) {
        VIO_DBG("WARNING: InTime[%u], OutTime[%u], Cost[%u], Cnt[%u].", in, out, cost, cnt);
    }
    if (ret != 0) {
        VIO_DBG("ERROR: OS_EnableConfig error!Cnt[%u].", cnt);
        VM_LOG_ERR("OS_EnableConfig error!Cnt[%u].", cnt);
        VIO_TestDotAdd(107u);
        return;
    }
    VIO_TestDotAdd(108u);
}

uint32_t VioSeamEnableOSConfigCount()
{
    return __atomic_load_n(&g_ulEnableOSCfgCnt, __ATOMIC_RELAXED);
}

// Converts a cut-out record for the OS. All VIO_CUTOUT_REGION_MAX regions are copied whatever
// roiNum says, so the loop stays within the arrays even when the count is wrong; the count itself
// is passed on unchanged.
void VioCutoutToOs(const tagVIO_S_CUTOUT &in, tagOS_S_CUTOUT *out)
{
    std::memset(out, 0, sizeof *out);
    out->roiNum = in.roiNum;
    for (uint32_t i = 0; i < VIO_CUTOUT_REGION_MAX; ++i) {
        const tagVIO_S_CUTOUT_REGION &v = in.region[i];
        tagOS_S_CUTOUT_REGION &o = out->region[i];
        o.word = v.word;
        o.left = v.left;
        o.top = v.top;
        o.width = v.width;
        o.height = v.height;
        const uint32_t *src[2] = {v.group1, v.group2};
        uint32_t *dst[2] = {o.group1, o.group2};
        for (int g = 0; g < 2; ++g) {
            // The two halves of each group change places: {1, 2, 3, 4} becomes {3, 4, 1, 2}. Doing
            // it twice restores the order, which is why the way back uses the same indices.
            dst[g][0] = src[g][2];
            dst[g][1] = src[g][3];
            dst[g][2] = src[g][0];
            dst[g][3] = src[g][1];
        }
        std::memcpy(o.flags, v.flags, sizeof o.flags);
    }
}

// The way back from the OS record. Here the count is tested first, because it controls the loop;
// on a refusal the caller's record is left untouched.
int32_t VIO_GetViPortEptzParam(const tagOS_S_CUTOUT *in, tagVIO_S_CUTOUT *cutOutParam)
{
    if (in == nullptr || cutOutParam == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "cutOutParam");
        return -1;
    }
    if (in->roiNum < 1u || in->roiNum > VIO_CUTOUT_REGION_MAX) {
        VM_TRACE_ERR("roiNum[%u] invalid", in->roiNum);
        VIO_DBG("roiNum[%u] invalid", in->roiNum);
        VM_LOG_ERR("roiNum[%u] invalid", in->roiNum);
        return -1;
    }
    // Regions beyond roiNum are not copied, so they are zero afterwards and not left over from an
    // earlier use of the record.
    std::memset(cutOutParam, 0, sizeof *cutOutParam);
    cutOutParam->roiNum = in->roiNum;
    for (uint32_t i = 0; i < in->roiNum; ++i) {
        const tagOS_S_CUTOUT_REGION &o = in->region[i];
        tagVIO_S_CUTOUT_REGION &v = cutOutParam->region[i];
        v.word = o.word;
        v.width = o.width;
        v.height = o.height;
        v.left = o.left;
        v.top = o.top;
        const uint32_t *src[2] = {o.group1, o.group2};
        uint32_t *dst[2] = {v.group1, v.group2};
        // The same exchange of halves as in VioCutoutToOs; the two must be changed together, or a
        // record sent out and read back would come back with its groups turned round.
        for (int g = 0; g < 2; ++g) {
            dst[g][0] = src[g][2];
            dst[g][1] = src[g][3];
            dst[g][2] = src[g][0];
            dst[g][3] = src[g][1];
        }
        std::memcpy(v.flags, o.flags, sizeof v.flags);
    }
    return 0;
}

// Opens or closes a camera through the OS, and notes the state when it is the inner one. Refused
// numbers and OS errors all return -1.
int32_t VIO_OSChangeCamStatus(uint32_t inEngNo, uint32_t open)
{
    if (!Limit(inEngNo, VIO_E_INPUT_INDEX_BUTT, "viPort", "VIO_E_INPUT_INDEX_BUTT")) {
        return -1;
    }
    const uint32_t osPort = VIO_GetInputIndexByVideo(inEngNo);
    // A number within the range may still have no row in the table, so the translated port needs a
    // check of its own.
    if (!Limit(osPort, VIO_OS_VI_BUTT, "inputNo", "OS_E_VI_BUTT")) {
        return -1;
    }
    const int32_t ret = OS_ChangeCameraStatus(osPort, open);
    if (ret != 0) {
        VM_TRACE_ERR("Set OS InputNo[%u] enableOpen[%d] failed!", osPort, static_cast<int>(open));
        VIO_DBG("ERROR: Set OS InputNo[%u] enableOpen[%d] failed!", osPort, static_cast<int>(open));
        VM_LOG_ERR("Set OS InputNo[%u] enableOpen[%d] failed!", osPort, static_cast<int>(open));
        return -1;
    }
    // Reached after the OS accepted the change, so the flag keeps its old value on a failure.
    // Other inputs leave it alone.
    if (inEngNo == kInnerCamera) {
        // Held for the assignment and its log line, so the value logged is the one just set.
        std::unique_lock<std::shared_mutex> l(g_innerCameraLock);
        g_isInnerCameraOpen = open != 0u;
        VM_LOG_INFO("Change g_isInnerCameraOpen=%d", g_isInnerCameraOpen ? 1 : 0);
    }
    VM_TRACE_INFO("Set OS InputNo[%u] enableOpen[%d], ret[%d]", osPort, static_cast<int>(open), ret);
    return 0;
}

// Gives the state last accepted by the OS for input 0, as 1 or 0; before any change it is 0.
uint32_t VioGetInnerCameraOpenState()
{
    std::shared_lock<std::shared_mutex> l(g_innerCameraLock);
    return g_isInnerCameraOpen ? 1u : 0u;
}

// Modes 0 to 2 pass unchanged and larger ones are sent as 3 instead of being refused. The result
// of the OS call is returned as it is, so an error need not be 1 or -1.
int32_t VIO_SetOsOutputDisplayMode(uint32_t displayMode, uint32_t frameRate)
{
    VM_TRACE_INFO("VIO_SetOsOutputDisplayMode displayMode[%u] frame[%u] enter", displayMode, frameRate);
    const uint32_t osMode = VIO_GetOsOutputDisplayMode(displayMode);
    VM_TRACE_INFO("VIO_SetOsOutputDisplayMode osDisplayMode:[%u]", osMode);
    auto fn = VideoVioSeamOs().setOutputDisplayMode;
    const int ret = fn != nullptr ? fn(static_cast<int>(osMode), static_cast<int>(frameRate))
                                  : OS_SetOutputDisplayMode(static_cast<int>(osMode), static_cast<int>(frameRate));
    if (ret != 0) {
        VIO_DBG("ERROR: Set OS OutputDisplayMode failed! osDisplayMode:[%u] frame:[%u].", osMode, frameRate);
        VM_LOG_ERR("Set OS OutputDisplayMode failed! osDisplayMode:[%u] frame:[%u].", osMode, frameRate);
    } else {
        VM_TRACE_INFO("Set OS OutputDisplayMode success! osDisplayMode:[%u] frame:[%u]", osMode, frameRate);
    }
    return ret;
}

namespace {

// The test dots of one call: before is counted just ahead of the OS call, then either failure or
// success. A call refused by the range checks counts none of them.
struct EptzDots {
    uint32_t before, failure, success;
};

// The family's common checks: the engine below 100 and mapped to an OS input; then the call
// with its dots and its failure line.
template <typename Call, typename Line>
int32_t Eptz(uint32_t inEngNo, const char *argName, const char *osName, EptzDots dots, Call call, Line failLine)
{
    if (!Limit(inEngNo, VIO_E_INPUT_INDEX_BUTT, argName, "VIO_E_INPUT_INDEX_BUTT")) {
        return -1;
    }
    const uint32_t osPort = VIO_GetInputIndexByVideo(inEngNo);
    if (!Limit(osPort, VIO_OS_VI_BUTT, osName, "OS_E_VI_BUTT")) {
        return -1;
    }
    // Counted after both checks, so the difference between this dot and the two others would show
    // calls that entered the OS and have not returned.
    VIO_TestDotAdd(dots.before);
    // Whatever non-zero code the OS gives, the caller receives -1. The call runs here, before Eptz
    // returns, so the lambdas may safely refer to the caller's locals.
    if (call(osPort) != 0) {
        VIO_TestDotAdd(dots.failure);
        // The failure text is built once and used for three logs. The callback gets the buffer
        // size and has to keep to it; a longer text is cut. It is then printed through %s, so a
        // percent sign in it has no effect.
        char line[160];
        failLine(osPort, line, sizeof line);
        VM_TRACE_ERR("%s", line);
        VIO_DBG("ERROR: %s", line);
        VM_LOG_ERR("%s", line);
        return -1;
    }
    VIO_TestDotAdd(dots.success);
    return 0;
}

}  // namespace

// Moves an input's picture section, with or without a target rectangle. The move is checked here
// and the port in Eptz, in that order.
int32_t VIO_SetOsViPortEptzParams(uint32_t inEngNo, const tagVIO_S_EPTZ_RECT *rect, uint32_t move)
{
    if (move >= 9u) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "enMoveEPTZ", move, "VIO_EPTZ_MOVE_BUTT");
        return -1;
    }
    // The move is below 9 at this point, so the translation returns it unchanged.
    const uint32_t osMove = VIO_GetOsMoveEPTZ(move);
    return Eptz(
        inEngNo, "ulEptzPort", "ulInputNo", {117u, 118u, 119u},
        [&](uint32_t os) {
            // The OS call takes edges, while the rectangle has a corner and a size: x 100, y 50,
            // width 640, height 360 become 100, 50, 740, 410. The fifth value stays 0.
            int32_t r[5] = {0, 0, 0, 0, 0};
            if (rect != nullptr) {
                r[0] = static_cast<int32_t>(rect->x);
                r[1] = static_cast<int32_t>(rect->y);
                r[2] = static_cast<int32_t>(rect->x + rect->width);
                r[3] = static_cast<int32_t>(rect->y + rect->height);
            }
            // Without a rectangle a null pointer goes to the OS, not an array of zeros, so the two
            // cases stay distinct.
            const int32_t ret = OS_SetEptzMove(os, rect != nullptr ? r : nullptr, osMove);
            if (ret == 0) {
                VM_TRACE_INFO("Set OS InputNo[%u] enMove[%d], ret[%d]", os, static_cast<int>(osMove), ret);
            }
            return ret;
        },
        [&](uint32_t os, char *b, size_t n) { (void)std::snprintf(b, n, "Set OS InputNo[%u] enMove[%d] failed!", os, static_cast<int>(osMove)); });
}

// Sends all cut-out regions to the OS but logs just the first. The null check has to come first,
// because both lambdas read the record.
int32_t VIO_SetOsViPortCutoutParams(uint32_t inEngNo, const tagVIO_S_CUTOUT *cutOutParam)
{
    if (cutOutParam == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "cutOutParam");
        return -1;
    }
    return Eptz(
        inEngNo, "ulViPort", "inputNo", {120u, 121u, 122u},
        [&](uint32_t os) {
            const tagVIO_S_CUTOUT_REGION &r = cutOutParam->region[0];
            VIO_DBG("INFO: Set OS InputNo[%u] Cutout Param, left[%u] top[%u] Width[%u] Height[%u]", os, r.left, r.top,
                    r.width, r.height);
            tagOS_S_CUTOUT out;
            // Converted inside the call, so the work is done once the port has passed its checks.
            VioCutoutToOs(*cutOutParam, &out);
            return OS_SetCutoutSrcRect(os, &out);
        },
        [&](uint32_t os, char *b, size_t n) {
            const tagVIO_S_CUTOUT_REGION &r = cutOutParam->region[0];
            (void)std::snprintf(b, n, "Set OS InputNo[%u] Cutout Param failed! left[%u] top[%u] width[%u] height[%u]", os,
                                r.left, r.top, r.width, r.height);
        });
}

// Reads the cut-out from the OS into a local record and converts it from there. The conversion may
// still refuse the number of regions, so -1 is possible even after the success dot was counted;
// the caller's record is then unchanged.
int32_t VIO_GetViPortCurrentLocation(uint32_t inEngNo, tagVIO_S_CUTOUT *cutOutParam)
{
    if (cutOutParam == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "cutOutParam");
        return -1;
    }
    tagOS_S_CUTOUT os{};
    const int32_t ret = Eptz(
        inEngNo, "viPort", "enOSInPort", {123u, 124u, 125u}, [&](uint32_t port) { return OS_GetCurrentLocation(port, &os); },
        [](uint32_t os, char *b, size_t n) { (void)std::snprintf(b, n, "Get OS InputNo[%u] OS_GetCurrentLocation failed!", os); });
    if (ret != 0) {
        return ret;
    }
    if (VIO_GetViPortEptzParam(&os, cutOutParam) != 0) {
        return -1;
    }
    // Region 0 can be read without a check, since the conversion accepts no record with fewer than
    // one region.
    const tagVIO_S_CUTOUT_REGION &r = cutOutParam->region[0];
    VM_TRACE_INFO("Set OS InputNo[%d] Cutout Param, left[%u] top[%u] width[%u] height[%u]",
                  static_cast<int>(VIO_GetInputIndexByVideo(inEngNo)), r.left, r.top, r.width, r.height);
    return 0;
}

// Speeds 0, 1 and 2 are accepted and go to the OS without translation; anything above is refused
// before the port is looked at.
int32_t VIO_SetOsEptzMoveSpeed(uint32_t inEngNo, uint32_t speed)
{
    if (speed > 2u) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "enEptzMoveSpeed", speed, "VIO_EPTZ_MOVE_SPEED_BUTT");
        return -1;
    }
    return Eptz(inEngNo, "udwViPort", "ulInputNo", {151u, 152u, 153u},
                [&](uint32_t os) { return OS_SetEptzMoveSpeed(os, speed); }, [&](uint32_t os, char *b, size_t n) { (void)std::snprintf(b, n, "Set OS InputNo[%d] enSpeed[%u] failed!", static_cast<int>(os), speed); });
}

// The value goes to the OS call as given; the checks made here concern the engine and its port.
int32_t VIO_SetOsEptzPanTiltParam(uint32_t inEngNo, uint32_t value)
{
    return Eptz(inEngNo, "udwViPort", "ulInputNo", {130u, 131u, 132u},
                [&](uint32_t os) { return OS_SetEptzPanTiltParam(os, value); },
                [&](uint32_t os, char *b, size_t n) { (void)std::snprintf(b, n, "Set OS InputNo[%d] panTiltValue[%u] failed!", static_cast<int>(os), value); });
}

// Works like the pan and tilt call, with dots of its own; the zoom value is likewise not changed
// on the way.
int32_t VIO_SetOsEptzZoomParam(uint32_t inEngNo, uint32_t value)
{
    return Eptz(inEngNo, "udwViPort", "ulInputNo", {145u, 146u, 147u},
                [&](uint32_t os) { return OS_SetEptzZoomParam(os, value); }, [&](uint32_t os, char *b, size_t n) { (void)std::snprintf(b, n, "Set OS InputNo[%d] zoomValue[%u] failed!", static_cast<int>(os), value); });
}

// The OS call writes straight into the caller's record, with no local copy between, so the record
// should be used only when the result is 0.
int32_t VIO_GetOsEptzAbsParam(uint32_t inEngNo, tagVIO_S_EPTZ_ABS *vidParam)
{
    if (vidParam == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "vidParam");
        return -1;
    }
    const int32_t ret = Eptz(inEngNo, "udwViPort", "ulInputNo", {163u, 164u, 165u},
                             [&](uint32_t os) { return OS_GetEptzAbsParam(os, vidParam); },
                             [](uint32_t os, char *b, size_t n) { (void)std::snprintf(b, n, "Get OS InputNo[%d] OS_S_EPTZAbsParam failed!", static_cast<int>(os)); });
    if (ret == 0) {
        VM_TRACE_INFO("VIO_GetOsEptzAbsParam SUCCESS!");
    }
    return ret;
}

// Fills the caller's record with the flags that tell at which limits the picture section stands.
int32_t VIO_GetOsCurrentEptzState(uint32_t inEngNo, tagVIO_S_EPTZ_STATE *state)
{
    if (state == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "penEptzState");
        return -1;
    }
    return Eptz(
        inEngNo, "udwViPort", "enOSInPort", {154u, 155u, 156u},
        [&](uint32_t os) {
            const int32_t ret = OS_GetEptzBoundaryState(os, state);
            // Traced before the result is looked at, so the line appears for a failed query too;
            // the return value tells whether the flags count.
            VM_TRACE_INFO("JBXV_VIO_GetCurrentEptzState udwViPort:%u enOSInPort:%u bBottom:%u bLeft:%u bMax:%u bMin:%u "
                          "bRight:%u bTop:%u",
                          inEngNo, os, state->bBottom, state->bLeft, state->bMax, state->bMin, state->bRight,
                          state->bTop);
            return ret;
        },
        [](uint32_t os, char *b, size_t n) { (void)std::snprintf(b, n, "Get OS InputNo[%d] enEptzState failed!", static_cast<int>(os)); });
}

void VIO_PrintSetViParam(uint32_t port, const tagOS_S_VI_PARAM *os)
{
    if (os == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstViParam");
        return;
    }
    const BVM_VideoPixel &px = os->stFormat.stPixel;
    VM_TRACE_INFO("VI config: [port:%u] [enable:%u] [ImgNo:%u] [PortType:%u] [NodeType:%u] [Status:%u][Mode:%u] "
                  "[ImgFmt:%u] [bInter:%u] [PSF:%u] [Pixel:%u] [W:%u] [H:%u]",
                  port, os->bEnable, os->ulImgNo, os->enViPortType, os->enViNodeType, os->stFormat.enStatus,
                  os->stFormat.enMode, os->stFormat.enImgFormat, px.bInterlace, px.bPsf, px.enPixel, px.ulWidth,
                  px.ulHeight);
    // The file name is limited to 200 characters to keep the line short.
    VM_TRACE_INFO("[Fr:%u] [BarID:%u] [X:%u] [Y:%u] [File:%.200s] [Mirror:%u] [CpuId:%u] [mpLN:%u] [ColorD:%u] "
                  "[ColorS:%u] [ColorG:%u] [DR:%u]",
                  px.ulFrameRate, os->enBarID, os->stTestPic.ulX, os->stTestPic.ulY, os->stTestPic.picFileName,
                  os->bMirror, os->ulCpuId, os->stFormat.ulMpLN, px.enColorDepth, px.enColorSpace, px.enColorGamut,
                  px.enDynamicRange);
}

void VIO_PrintSetVoParam(uint32_t port, const tagOS_S_VO_PARAM *os)
{
    if (os == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstVoParam");
        return;
    }
    VM_TRACE_INFO("VO config: [port:%u] [enable:%u] [ImgNo:%u] [Num:%u] [W:%u] [H:%u] [Fr:%u] [CpuId:%u]", port,
                  os->bEnable, os->ulImgNo, os->ulSubPicNum, os->ulWidth, os->ulHeight, os->ulFrameRate, os->ulCpuId);
    // The count comes from the record and is capped here, so printing never reads past the array,
    // even for a record that did not pass the check in VIO_SetVoConfig.
    const uint32_t n = os->ulSubPicNum < OS_MAX_SUB_IMG_NUM ? os->ulSubPicNum : OS_MAX_SUB_IMG_NUM;
    for (uint32_t i = 0; i < n; ++i) {
        const tagOS_S_SUB_IMG &s = os->astSubImg[i];
        VM_TRACE_INFO("[SUBPIC%d]: [ViPort:%u] [SrcImg:%u] [Dst:%d,%d,%d,%d] [Layer:%u]", static_cast<int>(i),
                      s.ulViPort, s.ulSrcImg, s.stDstRect.lLeft, s.stDstRect.lTop, s.stDstRect.lRight,
                      s.stDstRect.lBottom, s.ulLayer);
    }
}

// Tells the OS layer that the window of an output is gone. Engines 0 to 64 are accepted, and the
// number is translated before the call; a refused number and an OS failure both give 1.
int32_t VIO_VoNotifyWindowDestroyed(uint32_t outEngNo, uintptr_t window)
{
    if (outEngNo > 64u) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "outEngNo", outEngNo, "VIO_E_OUT_ENG_INDEX_BUTT");
        return 1;
    }
    if (OsvVoNotifyWindowDestroyed(VIO_GetOutputIndexByVideo(outEngNo), window) != 0) {
        VM_TRACE_ERR("OsvVoNotifyWindowDestroyed fail.");
        return 1;
    }
    return 0;
}

// The port is handed over as given, without the input table, so the caller must already have the
// number that the OS call expects. A failure is traced and the result is 0 in both cases.
int32_t VIO_SetAntiJitterSwitch(uint32_t inPort, uint32_t on)
{
    if (OS_SetDecAntiJitterSwitch(inPort, on) != 0) {
        VM_TRACE_ERR("OS_SetDecAntiJitterSwitch fail.");
    }
    return 0;
}
