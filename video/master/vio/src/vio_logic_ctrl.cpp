// The state record of the input/output logic, its fixed engine and image plan, the name
// tables the dumps print, the three locks and the accessors that read the maps.
#include <cstring>
#include <mutex>
#include <type_traits>

#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_mouse.h"
#include "vio_overlay.h"
#include "vio_uvc.h"
#include "vio_os_adapt.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"

tagVIO_S_STATE g_stVioState;
tagVIO_S_MOUSE_RECT_SAVED g_stVioMouseRectSaved[VIO_MOUSE_DISPLAY_NUM];

namespace {

static_assert(std::is_trivially_copyable<tagVIO_S_STATE>::value, "the state is cleared and copied as bytes");

constexpr uint32_t kDecInFirst = 69u;
constexpr uint32_t kDecInLast = 96u;
constexpr uint32_t kDecImgOffset = 89u;
constexpr uint32_t kVoImgFirst = 101u;
constexpr uint32_t kEncOutFirst = 53u;
constexpr uint32_t kEncImgFirst = 215u;
constexpr uint32_t kDecImgFirst = 158u;

tagVIO_S_MOUSE_STATE s_stVioMouseState;
tagVIO_S_OVERLAY_INFO s_stVioOverlayInfo;

OsSem g_semLogic;
OsSem g_semEngine;
OsSem g_semMouse;
std::once_flag g_semOnce;
bool g_semOk = false;

void Wait(OsSem *sem)
{
    JBXV_sm_p(sem);
}

void Post(OsSem *sem)
{
    JBXV_sm_v(sem);
}

// Reads one field under the logic lock.
template <typename F>
auto Locked(F read) -> decltype(read())
{
    VioLogicLock();
    auto v = read();
    VioLogicUnlock();
    return v;
}

bool Limit(uint32_t value, uint32_t limit, const char *name, const char *limitName)
{
    if (value >= limit) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", name, value, limitName);
        return false;
    }
    return true;
}

#define N(n, t) {n, t}
const VioNameEntry kInEngines[] = {
    N(0, "IN_ENG_1"), N(1, "IN_ENG_2"), N(2, "IN_ENG_3"), N(3, "IN_ENG_4"), N(4, "IN_ENG_5"), N(5, "IN_ENG_6"),
    N(6, "IN_ENG_7"), N(7, "IN_ENG_8"), N(8, "IN_ENG_9"), N(9, "IN_ENG_10"), N(10, "IN_ENG_11"), N(11, "IN_ENG_12"),
    N(12, "IN_ENG_13"), N(13, "IN_ENG_14"), N(14, "IN_ENG_15"), N(15, "IN_ENG_16"), N(16, "MULTIVIEW_VIRTUAL"),
    N(17, "GUIDE_VIRTUAL"), N(18, "VIRTUAL 1"), N(19, "VIRTUAL 2"), N(20, "VIRTUAL 3"), N(21, "VIRTUAL 4"),
    N(22, "VIRTUAL 5"), N(23, "VIRTUAL 6"), N(24, "VIRTUAL 7"), N(25, "VIRTUAL 8"), N(27, "TEST_MOUSE"),
    N(28, "DATA_AUX_0"), N(29, "DATA_AUX_1"), N(30, "DATA_AUX_2"), N(31, "SCREEN_0"), N(32, "SCREEN_1"),
    N(33, "SCREEN_2"), N(34, "SCREEN_3"), N(35, "ESHARE"), N(36, "EPTZ_0"), N(37, "EPTZ_1"), N(38, "EPTZ_2"),
    N(39, "EPTZ_3"), N(40, "EPTZ_4"), N(41, "DUAL_CAM"), N(42, "WALLPAPER_LEFT"), N(43, "WALLPAPER_RIGHT"),
    N(52, "AIR_AUX 1"), N(53, "AIR_AUX 2"), N(54, "AIR_AUX 3"), N(55, "AIR_AUX 4"), N(56, "AIR_AUX 5"),
    N(57, "AIR_AUX 6"), N(58, "AIR_AUX 7"), N(59, "AIR_AUX 8"), N(60, "AIR_AUX 9"), N(61, "AIR_AUX 10"),
    N(62, "AIR_AUX 11"), N(63, "AIR_AUX 12"), N(64, "AIR_AUX 13"), N(65, "AIR_AUX 14"), N(66, "AIR_AUX 15"),
    N(67, "AIR_AUX 16"), N(69, "DEC 1"), N(70, "DEC 2"), N(71, "DEC 3"), N(72, "DEC 4"), N(73, "DEC 5"),
    N(74, "DEC 6"), N(75, "DEC 7"), N(76, "DEC 8"), N(77, "DEC 9"), N(78, "DEC 10"), N(79, "DEC 11"),
    N(80, "DEC 12"), N(81, "DEC 13"), N(82, "DEC 14"), N(83, "DEC 15"), N(84, "DEC 16"), N(85, "DEC 17"),
    N(86, "DEC 18"), N(87, "DEC 19"), N(88, "DEC 20"), N(89, "DEC 21"), N(90, "DEC 22"), N(91, "DEC 23"),
    N(92, "DEC 24"), N(93, "DEC 25"), N(94, "DEC 26"), N(95, "DEC 27"), N(96, "DEC 28"), N(100, "BUTT  "),
};

const VioNameEntry kOutEngines[] = {
    N(0, "OUT_ENG_1"), N(1, "OUT_ENG_2"), N(2, "OUT_ENG_3"), N(3, "OUT_ENG_4"), N(4, "OUT_ENG_5"),
    N(5, "OUT_ENG_6"), N(6, "OUT_ENG_7"), N(7, "OUT_ENG_8"), N(8, "DATA_AUX_OUT_0"), N(9, "DATA_AUX_OUT_1"),
    N(10, "WEB_CAP_0"), N(11, "WEB_CAP_1"), N(12, "AI_OUT_0"), N(13, "AI_OUT_1"), N(14, "AI_OUT_2"),
    N(15, "AI_OUT_3"), N(16, "AI_OUT_4"), N(17, "UVC_OPS_OUT"), N(18, "UVC_AND_OUT"), N(53, "ENC 1"),
    N(54, "ENC 2"), N(55, "ENC 3"), N(56, "ENC 4"), N(57, "ENC 5"), N(58, "ENC 6"), N(59, "ENC 7"), N(60, "ENC 8"),
    N(61, "ENC 9"), N(62, "ENC 10"), N(63, "ENC 11"), N(64, "ENC 12"), N(65, "BUTT "),
};

const VioNameEntry kMPicModes[] = {
    N(0, "VIO_E_CB_SINGLE"), N(1, "VIO_E_CB_PIP"), N(2, "VIO_E_CB_PIP_BACK"), N(3, "VIO_E_CB_POP11"),
    N(4, "VIO_E_CB_POP1BL1SR"), N(5, "VIO_E_CB_POP1SL1BR"), N(6, "VIO_E_CB_POP1BU2SB_UNEQUAL"),
    N(7, "VIO_E_CB_POP2SU1BB"), N(8, "VIO_E_CB_POP13"), N(9, "VIO_E_CB_POP2SL1BR"), N(10, "VIO_E_CB_POP1BL3SR"),
    N(11, "VIO_E_CB_POP4_EQUAL"), N(12, "VIO_E_CB_POP1L2R"), N(13, "VIO_E_CB_POP1U2B"), N(14, "VIO_E_CB_POP2BU1SR"),
    N(15, "VIO_E_CB_POP1MidUp_3Bot"), N(16, "VIO_E_CB_POP1MidUp_4Bot"), N(17, "VIO_E_CB_POP21"),
    N(18, "VIO_E_CB_POP5"), N(19, "VIO_E_CB_POP6"), N(20, "VIO_E_CB_POP8"), N(21, "VIO_E_CB_POP9_EQUAL"),
    N(22, "VIO_E_CB_POP1BL1ST_NEW"), N(23, "VIO_E_CB_POP1BT1SB_UNEQUAL"), N(24, "VIO_E_CB_CUSTOM"),
    N(25, "VIO_E_CB_PCMODE_PIP_WITHPIP"), N(26, "VIO_E_CB_PCMODE_PIP_WITH1EQUA"),
    N(27, "VIO_E_CB_PCMODE_PIP_WITH1BL1SR"), N(28, "VIO_E_CB_PCMODE_PIP_WITH1SL1BR"),
    N(29, "VIO_E_CB_PCMODE_PIP_WITH1BU2SB"), N(30, "VIO_E_CB_PCMODE_PIP_WITH1BR2SR"), N(31, "VIO_E_CB_POP3_EQUAL"),
    N(32, "VIO_E_CB_POP6_EQUAL"), N(33, "VIO_E_CB_POP1BU3SB_UNEQUAL"), N(34, "VIO_E_CB_POP1BU4SB_UNEQUAL"),
    N(35, "VIO_E_CB_POP17_UNEQUAL"), N(36, "VIO_E_CB_POP18_UNEQUAL"), N(37, "VIO_E_CB_POP1ST1BB_UNEQUAL"),
    N(38, "VIO_E_CB_POP_US6DB1"), N(39, "VIO_E_CB_POP_US5DB1"), N(40, "VIO_E_CB_POP_US4DB1"),
    N(41, "VIO_E_CB_POP_US3DB1"), N(42, "VIO_E_CB_POP_US2DB1"), N(43, "VIO_E_CB_POP_US1DB1"),
    N(44, "VIO_E_CB_POP_UB1DS6"), N(45, "VIO_E_CB_POP_UB1DS5"), N(46, "VIO_E_CB_POP_UB1DS4"),
    N(47, "VIO_E_CB_POP_UB1DS3"), N(48, "VIO_E_CB_POP_UB1DS2"), N(49, "VIO_E_CB_POP_UB1DS1"),
    N(50, "VIO_E_CB_POP_US6DB2"), N(51, "VIO_E_CB_POP_US5DB2"), N(52, "VIO_E_CB_POP_US4DB2"),
    N(53, "VIO_E_CB_POP_US3DB2"), N(54, "VIO_E_CB_POP_US2DB2"), N(55, "VIO_E_CB_POP_US1DB2"),
    N(56, "VIO_E_CB_POP_UB2DS6"), N(57, "VIO_E_CB_POP_UB2DS5"), N(58, "VIO_E_CB_POP_UB2DS4"),
    N(59, "VIO_E_CB_POP_UB2DS3"), N(60, "VIO_E_CB_POP_UB2DS2"), N(61, "VIO_E_CB_POP_UB2DS1"),
    N(62, "VIO_E_CB_PIP_SPLIT"), N(63, "VIO_E_CB_POP_FULLSCREEN"), N(69, "BUIT"),
};

const VioNameEntry kSubPicModes[] = {
    N(0, "CANCEL"), N(1, "TOP_LEFT"), N(2, "TOP_RIGHT"), N(3, "BOTTOM_RIGHT"), N(4, "BOTTOM_LEFT"), N(5, "BUTT"),
};
#undef N

uint32_t InitialEngNum(uint32_t img)
{
    if (img <= 100u) {
        return img;
    }
    if (img <= 154u) {
        return img - 101u;
    }
    if (img <= 157u) {
        return img - 145u;
    }
    if (img <= 185u) {
        return img - 89u;
    }
    if (img == 186u || img == 187u) {
        return 97u;
    }
    if (img <= 190u) {
        return img - 90u;
    }
    if (img >= 215u && img <= 227u) {
        return img - 162u;
    }
    if (img >= 228u && img <= 230u) {
        return img - 211u;
    }
    if (img >= 231u && img <= 233u) {
        return img - 189u;
    }
    return 0u;
}

void CreateLocks()
{
    std::call_once(g_semOnce, [] {
        g_semOk = JbxvSemCreate(&g_semLogic, 0, 1u) == 0 && JbxvSemCreate(&g_semMouse, 0, 1u) == 0 &&
                  JbxvSemCreate(&g_semEngine, 0, 1u) == 0;
    });
}

}  // namespace

const VioNameEntry *VioInEngineNames(size_t *count)
{
    *count = sizeof kInEngines / sizeof kInEngines[0];
    return kInEngines;
}

const VioNameEntry *VioOutEngineNames(size_t *count)
{
    *count = sizeof kOutEngines / sizeof kOutEngines[0];
    return kOutEngines;
}

const VioNameEntry *VioMPicModeNames(size_t *count)
{
    *count = sizeof kMPicModes / sizeof kMPicModes[0];
    return kMPicModes;
}

const VioNameEntry *VioSubPicModeNames(size_t *count)
{
    *count = sizeof kSubPicModes / sizeof kSubPicModes[0];
    return kSubPicModes;
}

void VioLogicLock()
{
    Wait(&g_semLogic);
}
void VioLogicUnlock()
{
    Post(&g_semLogic);
}
void VioEngineLock()
{
    Wait(&g_semEngine);
}
void VioEngineUnlock()
{
    Post(&g_semEngine);
}
void VioMouseLock()
{
    Wait(&g_semMouse);
}
void VioMouseUnlock()
{
    Post(&g_semMouse);
}

int32_t VioLogicCtrlInit()
{
    if (VIO_RecordMsgInit() != 0) {
        VM_LOG_ERR("Record msg init fail.");
        return -1;
    }
    // The users' callbacks survive the reset of everything else.
    VioLogicCallback callbacks[VIO_CALLBACK_NUM];
    std::memcpy(callbacks, g_stVioState.stCallback, sizeof callbacks);
    std::memset(&g_stVioState, 0, sizeof g_stVioState);
    std::memcpy(g_stVioState.stCallback, callbacks, sizeof callbacks);
    std::memset(&s_stVioMouseState, 0, sizeof s_stVioMouseState);
    std::memset(&s_stVioOverlayInfo, 0, sizeof s_stVioOverlayInfo);
    std::memset(g_stVioMouseRectSaved, 0, sizeof g_stVioMouseRectSaved);
    VioLogicCtrlResetMouse();
    VioLogicCtrlResetPointer();
    VioLogicCtrlResetRemoteMouse();
    VioOverlayReset();
    UVCInfoInit();
    tagVIO_S_STATE &s = g_stVioState;
    s.DoubleScreen = 0u;
    s.LogicTMR = 0u;
    s.LogicDo = 0u;
    s.LogicEnable = 1u;
    // The locks are made once: a second initialisation must not replace a lock another thread holds.
    CreateLocks();
    if (!g_semOk) {
        VM_LOG_ERR("Sem init fail.");
        return -1;
    }
    for (uint32_t i = 0; i < VIO_E_IMAGE_TYPE_BUTT; ++i) {
        tagVIO_S_IMAGE_INFO &img = s.image[i];
        img.ImgType = i;
        for (int32_t &cpu : img.cpuArr.cpuId) {
            cpu = -1;
        }
        img.cpuArr.actualIndex = 0u;
        img.outCpuId = -1;
        img.subPicCpuId = 0u;
        img.EngNum = InitialEngNum(i);
    }
    std::memcpy(s.backupImage, s.image, sizeof s.image);
    for (uint32_t i = 0; i < VIO_E_IN_ENG_INDEX_NUM; ++i) {
        const bool dec = i >= kDecInFirst && i <= kDecInLast;
        s.vi[i].ImgType = dec ? i + kDecImgOffset : i;
        s.vi[i].InEngNum = VIO_E_IN_ENG_INDEX_BUTT;
        s.inEngMap[i] = {dec ? i + kDecImgOffset : i, i};
    }
    for (uint32_t j = 0; j < VIO_E_OUTPUT_INDEX_BUTT; ++j) {
        s.vo[j].ImgType = kVoImgFirst + j;
    }
    for (uint32_t k = 0; k < VIO_ENC_SLOT_NUM; ++k) {
        s.enc[k].ImgType = kEncImgFirst + k;
        s.enc[k].EncHandle = VIO_STREAM_NONE;
    }
    for (uint32_t k = 0; k < VIO_DEC_SLOT_NUM; ++k) {
        s.dec[k].ImgType = kDecImgFirst + k;
    }
    for (tagVIO_S_DEC_SLOT &wp : s.wallpaperDec) {
        wp.ImgType = VIO_E_IMAGE_TYPE_BUTT;
    }
    for (uint32_t i = 0; i < VIO_E_OUT_ENG_INDEX_BUTT; ++i) {
        s.outEngMap[i] = {i < kEncOutFirst ? kVoImgFirst + i : 162u + i, i};
    }
    for (auto &m : s.stmInMap) {
        m.eStmType = 9u;
    }
    s.colorDepthInfo.inited = 0u;
    s.colorDepthInfo.maxColorDepth = 6u;
    s.InitState = 1u;
    VM_TRACE_INFO("----------After VioLogicCtrlInit Init------------\n");
    return 0;
}

uint32_t VIO_LogicCtrlInEngGetImgType(int32_t engNum)
{
    if (engNum < 0 || !Limit(static_cast<uint32_t>(engNum), VIO_E_IN_ENG_INDEX_NUM, "sdwEngNum",
                             "VIO_E_IN_ENG_INDEX_BUTT")) {
        return VIO_E_IMAGE_TYPE_BUTT;
    }
    return Locked([&] { return g_stVioState.inEngMap[engNum].ImgType; });
}

uint32_t VIO_LogicCtrlGetInEngNoByImgType(uint32_t imgType)
{
    if (!Limit(imgType, VIO_E_IMAGE_TYPE_BUTT, "udwImgType", "VIO_E_IMAGE_TYPE_BUTT")) {
        return VIO_E_IN_ENG_INDEX_BUTT;
    }
    return Locked([&] {
        for (uint32_t i = 0; i < VIO_E_IN_ENG_INDEX_NUM; ++i) {
            if (g_stVioState.inEngMap[i].ImgType == imgType) {
                return i;
            }
        }
        return static_cast<uint32_t>(VIO_E_IN_ENG_INDEX_BUTT);
    });
}

uint32_t VIO_LogicCtrlOutEngGetImgType(uint32_t outEngNo)
{
    if (!Limit(outEngNo, VIO_E_OUT_ENG_INDEX_BUTT, "udwOutEngNo", "VIO_E_OUT_ENG_INDEX_BUTT")) {
        return VIO_E_IMAGE_TYPE_BUTT;
    }
    return Locked([&] { return g_stVioState.outEngMap[outEngNo].ImgType; });
}

uint32_t VIO_LogicCtrlViGetImgType(uint32_t viIndex)
{
    if (!Limit(viIndex, VIO_E_INPUT_INDEX_BUTT, "udwViIndex", "VIO_E_INPUT_INDEX_BUTT")) {
        return VIO_E_IMAGE_TYPE_BUTT;
    }
    return Locked([&] { return g_stVioState.vi[viIndex].ImgType; });
}

uint32_t VIO_LogicCtrlVoGetImgType(uint32_t voIndex)
{
    if (!Limit(voIndex, VIO_E_OUTPUT_INDEX_BUTT, "voIndex", "VIO_E_OUTPUT_INDEX_BUTT")) {
        return VIO_E_IMAGE_TYPE_BUTT;
    }
    return Locked([&] { return g_stVioState.vo[voIndex].ImgType; });
}

tagVIO_S_IMAGE_INFO *VIO_LogicCtrlGetImage(uint32_t imgType)
{
    return Limit(imgType, VIO_E_IMAGE_TYPE_BUTT, "enImgType", "VIO_E_IMAGE_TYPE_BUTT") ? &g_stVioState.image[imgType]
                                                                                       : nullptr;
}

tagVIO_S_IMAGE_INFO *VIO_LogicCtrlGetBackupImage(uint32_t imgType)
{
    return Limit(imgType, VIO_E_IMAGE_TYPE_BUTT, "imgType", "VIO_E_IMAGE_TYPE_BUTT")
               ? &g_stVioState.backupImage[imgType]
               : nullptr;
}

tagVIO_S_IMAGE_INFO *VIO_LogicCtrlGetRealOutImage(uint32_t outEngNo)
{
    return Limit(outEngNo, VIO_E_OUT_ENG_INDEX_BUTT, "outEngNo", "VIO_E_OUT_ENG_INDEX_BUTT")
               ? &g_stVioState.realOutImage[outEngNo]
               : nullptr;
}

tagVIO_S_VI_INFO *VIO_LogicCtrlGetViInfoPtr(uint32_t viIndex)
{
    return Limit(viIndex, VIO_E_INPUT_INDEX_BUTT, "udwViIndex", "VIO_E_INPUT_INDEX_BUTT") ? &g_stVioState.vi[viIndex]
                                                                                         : nullptr;
}

tagVIO_S_VO_INFO *VIO_LogicCtrlGetVoInfoPtr(uint32_t voIndex)
{
    return Limit(voIndex, VIO_E_OUTPUT_INDEX_BUTT, "udwVoIndex", "VIO_E_OUTPUT_INDEX_BUTT") ? &g_stVioState.vo[voIndex]
                                                                                           : nullptr;
}

int32_t VIO_LogicCtrlGetEngNum(uint32_t imgType)
{
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VM_TRACE_ERR("Input err, ulImgType = %u", imgType);
        return -1;
    }
    return Locked([&] { return static_cast<int32_t>(g_stVioState.image[imgType].EngNum); });
}

// Marks the decoder slot of the image used; a non-decoder image gives 0 (which callers rely on,
// though 0 is also a decoder stream).
uint32_t VIO_LogicCtrlGetDecStmNo(uint32_t imgType)
{
    return Locked([&] {
        for (tagVIO_S_DEC_SLOT &slot : g_stVioState.dec) {
            if (slot.ImgType == imgType) {
                slot.bUsed = 1u;
                return slot.DecStmNo;
            }
        }
        return 0u;
    });
}

uint32_t VioLogicCtrlGetEngNoByStmNo(uint32_t stmNo)
{
    for (uint32_t i = 0; i < VIO_E_IN_ENG_INDEX_NUM; ++i) {
        uint32_t handle = 0u;
        std::memcpy(&handle, g_stVioState.vi[i].inEngInfo + VIO_IN_ENG_INFO_LEN - 4u, sizeof handle);
        if (handle == stmNo) {
            return i;
        }
    }
    return VIO_E_IN_ENG_INDEX_BUTT;
}

uint32_t VioLogicCtrlGetInEngInfo(uint32_t inEngNo, uint8_t *buffer)
{
    if (buffer == nullptr || !Limit(inEngNo, VIO_E_IN_ENG_INDEX_NUM, "inEngNo", "VIO_E_IN_ENG_INDEX_BUTT")) {
        return 1u;
    }
    std::memcpy(buffer, g_stVioState.vi[inEngNo].inEngInfo, VIO_IN_ENG_INFO_LEN);
    return 0u;
}

uint32_t VioLogicCtrlSetInEngInfo(uint32_t inEngNo, const uint8_t *buffer)
{
    if (buffer == nullptr || !Limit(inEngNo, VIO_E_IN_ENG_INDEX_NUM, "inEngNo", "VIO_E_IN_ENG_INDEX_BUTT")) {
        return 1u;
    }
    std::memcpy(g_stVioState.vi[inEngNo].inEngInfo, buffer, VIO_IN_ENG_INFO_LEN);
    return 0u;
}

uint32_t VioLogicCtlGetEncoderLocationByInEngNo(uint32_t inEngNo)
{
    if (inEngNo >= VIO_E_IN_ENG_INDEX_NUM) {
        VM_LOG_ERR("Get vi param failed, inEngNo[%u]", inEngNo);
        return 0u;
    }
    return g_stVioState.vi[inEngNo].encoderLocation;
}

uint32_t VIO_LogicCtrlViGetDoubleScreen()
{
    return Locked([] { return g_stVioState.DoubleScreen; });
}

uint32_t VIO_LogicCtrlInEngGetPortTypeByStmType(uint32_t stmType)
{
    return stmType == 0u || stmType == 7u ? 1u : stmType == 1u ? 2u : 0u;
}

uint32_t VIO_LogicCtrlJudgeOutPortIsPhysic(uint32_t voPort)
{
    return voPort < 8u ? 1u : 0u;
}

uint32_t VIO_LogicCtrlGetWallpaperLocation(uint32_t inEngNo)
{
    return inEngNo == 42u ? 0u : inEngNo == 43u ? 1u : 2u;
}

uint32_t VioLogicCtrlTransResolFormat(uint32_t vioFormat)
{
    if (vioFormat < 117u) {
        return vioFormat;
    }
    if (vioFormat <= 125u) {
        return vioFormat + 2u;
    }
    if (vioFormat <= 131u) {
        return vioFormat + 13u;
    }
    return 145u;
}

tagVIO_S_OVERLAY_INFO *VioGetOverlayInfo()
{
    return &s_stVioOverlayInfo;
}

tagVIO_S_MOUSE_STATE *VioGetMouseInfo()
{
    return &s_stVioMouseState;
}

int32_t VIO_LogicCtrlGetLocalInputCpuId(uint32_t inEngNo, tagVIO_S_CPU_ID_ARR *arr)
{
    constexpr uint32_t kWallpaperEngine = 42u;
    return VIO_GetInputCpuId(inEngNo, arr, inEngNo == kWallpaperEngine ? 1u : 0u);
}
