// Input and decoder ports: each operation keeps the vi record and image of the logic's state,
// the input engine control and, for decoders and wallpapers, the media engine's decoder in step.
#include "vio_ports.h"

#include <cstring>

#include "vio_debug.h"
#include "vio_input_engine.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_os_adapt.h"
#include "video_master_internal.h"
#include "vyra_video_device_info.h"

namespace {

constexpr uint32_t kWallpaperLeft = 42u;
constexpr uint32_t kWallpaperRight = 43u;
constexpr uint32_t kVirtualFirst = 18u;
constexpr uint32_t kVirtualLast = 26u;
constexpr uint32_t kVirtualPicType = 14u;
constexpr uint32_t kDecInFirst = 69u;
constexpr uint32_t kDecInLast = 96u;
constexpr uint32_t kFastFirst = 28u; // data-auxiliary and screen inputs apply at once
constexpr uint32_t kFastLast = 34u;
constexpr uint32_t kAiOutFirst = 12u;
constexpr uint32_t kAiOutLast = 16u;
constexpr uint32_t kSccCodec = 13u;

bool IsWallpaper(uint32_t port)
{
    return port == kWallpaperLeft || port == kWallpaperRight;
}

tagVIO_S_IN_ENG_INFO InEng(uint32_t engine)
{
    tagVIO_S_IN_ENG_INFO e{};
    (void)VioLogicCtrlGetInEngInfo(engine, reinterpret_cast<uint8_t *>(&e));
    return e;
}

void SetViEnable(uint32_t port, uint32_t enable)
{
    VioLogicLock();
    g_stVioState.vi[port].bEnable = enable;
    VioLogicUnlock();
}

// The CPU selection's request for a decoder stream.
struct CodecQuery {
    uint32_t decStmNo;
    uint32_t stmType;
    uint32_t codecType;
    uint32_t decEngNo;
    uint32_t showOnMaster;
};

}  // namespace

VideoVioPortSeam &VideoVioSeamPorts()
{
    static VideoVioPortSeam table{};
    return table;
}

int32_t VIO_LogicCtrlOpenViPort(uint32_t inEngNo)
{
    if (inEngNo >= VIO_E_IN_ENG_INDEX_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "viPort", inEngNo, "VIO_E_IN_ENG_INDEX_BUTT");
        return 1;
    }
    tagVIO_S_IN_ENG_INFO e = InEng(inEngNo);
    const tagVIO_S_IMAGE_INFO *image = VIO_LogicCtrlGetImage(VIO_LogicCtrlViGetImgType(inEngNo));
    VM_TRACE_INFO("Open vi port: Viport[%u], ImgNo[%u], InEngNum[%d]", inEngNo, image != nullptr ? image->ImgNo : 0u,
                  static_cast<int>(e.InEngNum));
    if (e.State == 1u) {
        VIO_DBG("ViPort[%u] already open", inEngNo);
        return 0;
    }
    VIO_InEngCtrlSetEnable(inEngNo, 1u);
    if (IsWallpaper(inEngNo)) {
        const int32_t ret = VIO_LogicCtrlWallpaperDecoderCreate(inEngNo);
        if (ret != 0) {
            VM_LOG_ERR("create wallpaper decoder failed! ViPort[%u]", inEngNo);
            return ret;
        }
    } else if (inEngNo >= kVirtualFirst && inEngNo <= kVirtualLast) {
        tagVIO_S_IMAGE_INFO *vi = VIO_LogicCtrlGetImage(VIO_LogicCtrlViGetImgType(inEngNo));
        if (vi == nullptr) {
            VM_TRACE_ERR("%s is NULL.", "viImgInfo");
            return -1;
        }
        vi->picType = kVirtualPicType;
    }
    if (VIO_InEngCtrlOpen(inEngNo) != 0) {
        VIO_InEngCtrlSetEnable(inEngNo, 0u);
        return -1;
    }
    SetViEnable(inEngNo, 1u);
    return 0;
}

int32_t VIO_LogicCtrlClearViParam(uint32_t inEngNo)
{
    if (inEngNo >= VIO_E_IN_ENG_INDEX_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "viPort", inEngNo, "VIO_E_IN_ENG_INDEX_BUTT");
        return -1;
    }
    tagVIO_S_VI_INFO *vi = VIO_LogicCtrlGetViInfoPtr(inEngNo);
    if (vi == nullptr || vi->bEnable == 0u) {
        VM_LOG_ERR("VI port not open yet! [viport:%u]", inEngNo);
        return -1;
    }
    vi->VideoPixel = 0u;
    vi->FrameRate = 0u;
    vi->ActualFR = 0u;
    vi->Format = 137u;
    vi->ImgWidth = 1920u;
    vi->ImgHeight = 1080u;
    vi->InPortMode = 0u;
    vi->AdaptMode = 0u;
    vi->RotationType = 0u;
    vi->bInterleave = 0u;
    vi->PortStatus = 2u;
    vi->ColorDepth = 6u;
    vi->ColorSpace = 4u;
    vi->mipiLaneNum = 0u;
    vi->bMirror = 0u;
    vi->clearedWord = 0u;
    tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(vi->ImgType);
    if (img != nullptr) {
        img->VideoPixel = vi->VideoPixel;
        img->FrameRate = vi->FrameRate;
        img->ActualFR = vi->ActualFR;
        img->Format = vi->Format;
        img->Width = vi->ImgWidth;
        img->Height = vi->ImgHeight;
        img->InPortMode = vi->InPortMode;
        img->AdaptMode = vi->AdaptMode;
        img->RotationType = vi->RotationType;
        img->bInterleave = vi->bInterleave;
        img->ColorDepth = vi->ColorDepth;
        img->ColorSpace = vi->ColorSpace;
        img->colorGamut = vi->colorGamut;
        img->dynamicRange = vi->dynamicRange;
    }
    VM_TRACE_INFO("Clear Vi[%u] params.", inEngNo);
    return 0;
}

int32_t VIO_LogicCtrlCloseViPort(uint32_t inEngNo)
{
    VM_TRACE_INFO("Close vi port: Viport = %u.", inEngNo);
    const uint32_t imgType = VIO_LogicCtrlViGetImgType(inEngNo);
    tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(imgType);
    if (img == nullptr) {
        return -1;
    }
    const uint32_t engine = img->EngNum;
    VM_LOG_INFO("Close vi port: Viport = %u, ImgType = %u, InEngNum = %d.", inEngNo, imgType,
                static_cast<int>(engine));
    uint32_t state = 2u;
    if (VIO_InEngCtrlGetState(engine, &state) != 0 || state == 0u) {
        VM_TRACE_WARN("ViPort state is %u, close failed!", state);
        return 0;
    }
    if (IsWallpaper(inEngNo) && VIO_LogicCtrlWallpaperDecoderDelete(imgType) != 0) {
        VM_LOG_ERR("delete wallpaper decoder failed! ViPort[%u]", inEngNo);
        return 1;
    }
    const tagVIO_S_CPU_ID_ARR cpus = img->cpuArr;
    if (VIO_InEngCtrlClose(engine, &cpus, img->ImgNo) != 0) {
        VIO_InEngCtrlSetEnable(engine, 1u);
        return -1;
    }
    VIO_InEngCtrlSetEnable(engine, 0u);
    if (inEngNo < kDecInFirst || inEngNo > kDecInLast) {
        img->bEnable = 0u;
    }
    SetViEnable(inEngNo, 0u);
    VM_TRACE_INFO("VI port closed [viPort:%u]", inEngNo);
    if (inEngNo == 0u) {
        VioLogicCtrlSetAllAiPortDisconnect();
    }
    if (engine >= kFastFirst && engine <= kFastLast) {
        VM_LOG_INFO("Close InEngNum = %d, set logic execute.", static_cast<int>(engine));
        VioLogicCtrlApplyNow();
    } else {
        VioLogicCtrlApplyDeferred();
    }
    return 0;
}

void VioLogicCtrlSetAllAiPortDisconnect()
{
    for (uint32_t vo = kAiOutFirst; vo <= kAiOutLast; ++vo) {
        const tagVIO_S_VO_INFO *info = VIO_LogicCtrlGetVoInfoPtr(vo);
        if (info == nullptr || info->bEnable == 0u) {
            continue;
        }
        if (VioLogicctrlSetAiPortConnectState(0u, 0u, vo, 0u) != 0) {
            VM_LOG_ERR("VioLogicctrlSetAiPortConnectState return err, inPort[%u] outEngNo[%d]", 0u,
                       static_cast<int>(vo));
        }
    }
}

int32_t VIO_LogicCtrlStartViPort(uint32_t inEngNo)
{
    if (!IsWallpaper(inEngNo)) {
        return 0;
    }
    auto fn = VideoVioSeamPorts().wallpaperState;
    const uint32_t loc = VIO_LogicCtrlGetWallpaperLocation(inEngNo);
    return static_cast<int32_t>(fn != nullptr ? fn(loc, 0u) : JBX_V_SetWallpaperDecState(loc, 0u));
}

int32_t VIO_LogicCtrlStopViPort(uint32_t inEngNo)
{
    if (!IsWallpaper(inEngNo)) {
        return 0;
    }
    auto fn = VideoVioSeamPorts().wallpaperState;
    const uint32_t loc = VIO_LogicCtrlGetWallpaperLocation(inEngNo);
    return static_cast<int32_t>(fn != nullptr ? fn(loc, 1u) : JBX_V_SetWallpaperDecState(loc, 1u));
}

int32_t VIO_LogicCtrlWallpaperDecoderCreate(uint32_t inEngNo)
{
    const uint32_t imgType = VIO_LogicCtrlViGetImgType(inEngNo);
    VM_TRACE_INFO("viPort[%u] get imageType[%u]", inEngNo, imgType);
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "imageType", imgType, "VIO_E_IMAGE_TYPE_BUTT");
        return 1;
    }
    tagVIO_S_CPU_ID_ARR cpus{};
    if (VIO_GetInputCpuId(inEngNo, &cpus, inEngNo == kWallpaperLeft ? 1u : 0u) != 0) {
        VM_LOG_ERR("[viPort:%u] get cpu id error!", inEngNo);
        return 1;
    }
    if (cpus.actualIndex > VIO_CPU_ID_MAX) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "cpuArr.actualIndex", cpus.actualIndex, "(16) + 1");
        return -1;
    }
    JBX_V_DEC_START_PARAMS start{};
    start.ulOsDecPort = VIO_GetInputIndexByVideo(inEngNo);
    start.udwDecCpuIdNum = cpus.actualIndex;
    for (uint32_t i = 0; i < cpus.actualIndex; ++i) {
        start.udwDecCpuId[i] = static_cast<uint32_t>(cpus.cpuId[i]);
    }
    const uint32_t *handle = nullptr;
    auto fn = VideoVioSeamPorts().wallpaperCreate;
    const uint32_t loc = VIO_LogicCtrlGetWallpaperLocation(inEngNo);
    const uint32_t ret = fn != nullptr ? fn(&handle, loc, &start, imgType)
                                       : JbxvWallpaperDecoderCreate(&handle, loc, &start, imgType);
    if (ret != 0u) {
        VM_LOG_ERR("vio create wall paper decoder failed! ret:%d", static_cast<int>(ret));
        return 1;
    }
    bool stored = false;
    if (handle == nullptr) {
        VM_TRACE_ERR("%s == (%s).", "handle", "(0)");
    } else {
        VioLogicLock();
        for (tagVIO_S_DEC_SLOT &slot : g_stVioState.wallpaperDec) {
            if (slot.bUsed == 0u) {
                slot = tagVIO_S_DEC_SLOT{1u, imgType, *handle, 0u, 0u, handle};
                stored = true;
                break;
            }
        }
        VioLogicUnlock();
        if (!stored) {
            VM_TRACE_ERR("no idle left ! i:%u", VIO_WALLPAPER_SLOT_NUM);
        }
    }
    if (!stored) {
        VM_LOG_ERR("vio set handle error! imageType:%u ret:%d", imgType, 1);
        return 1;
    }
    return 0;
}

int32_t VIO_LogicCtrlWallpaperDecoderDelete(uint32_t imgType)
{
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "imageType", imgType, "VIO_E_IMAGE_TYPE_BUTT");
        return 1;
    }
    const uint32_t *handle = nullptr;
    VioLogicLock();
    for (tagVIO_S_DEC_SLOT &slot : g_stVioState.wallpaperDec) {
        if (slot.bUsed != 0u && slot.ImgType == imgType && slot.handleRef != nullptr) {
            handle = slot.handleRef;
            slot = tagVIO_S_DEC_SLOT{0u, VIO_E_IMAGE_TYPE_BUTT, 0u, 0u, 0u, nullptr};
            break;
        }
    }
    VioLogicUnlock();
    if (handle == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "handle");
        return 1;
    }
    auto fn = VideoVioSeamPorts().wallpaperDelete;
    const uint32_t ret = fn != nullptr ? fn(handle) : JbxvWallpaperDecoderDelete(handle);
    if (ret != 0u) {
        VM_LOG_ERR("vio delete wall paper decoder failed! ret:%d", static_cast<int>(ret));
        return 1;
    }
    return 0;
}

uint32_t VIO_LogicCtrlIsMasterCpuDec(uint32_t decStmNo)
{
    if (decStmNo >= VIDEO_STREAM_NO_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "streamNo", decStmNo, "VIDEO_STREAM_NO_BUTT");
        return 0u;
    }
    const uint32_t imgType = JBXV_StmDec_GetImageType(decStmNo);
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "imgType", imgType, "VIO_E_IMAGE_TYPE_BUTT");
        return 0u;
    }
    const uint32_t engine = VIO_InEngCtrlGetEngineNoByImgType(imgType);
    if (engine >= VIO_E_IN_ENG_INDEX_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "decEngNo", engine, "VIO_E_IN_ENG_INDEX_BUTT");
        return 0u;
    }
    const CodecQuery q{decStmNo, JBXV_StmDec_GetStreamType(decStmNo), 0u, engine,
                       g_stVioState.opsInfo.isMasterDecShow};
    return JBXV_EnableCpuCodecCap(&q, JBXV_GetMasterCpuId(), 1u) ? 1u : 0u;
}

void VIO_LogicCtrlSimplifyAuxCpuArr(uint32_t decStmNo, tagVIO_S_CPU_ID_ARR *arr)
{
    if (decStmNo >= VIDEO_STREAM_NO_BUTT || arr == nullptr) {
        return;
    }
    const CodecQuery q{decStmNo, JBXV_StmDec_GetStreamType(decStmNo),
                       JbxvStmDecIsSccStream(decStmNo) == 1u ? kSccCodec : 0u, 0u, 0u};
    CpuIdArrMgr mgr{};
    std::memcpy(&mgr, arr, sizeof mgr);
    if (JBXV_CpuStCodecCreat(&q, &mgr) != 0) {
        VM_TRACE_ERR("VIO_LogicCtrlSimplifyAuxCpuArr fail !");
        return;
    }
    std::memcpy(arr, &mgr, sizeof *arr);
}

int32_t VIO_LogicCtrlOpenDecPort(uint32_t decStmNo)
{
    VM_TRACE_INFO("udwStreamNo = %u", decStmNo);
    const uint32_t imgType = JBXV_StmDec_GetImageType(decStmNo);
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "udwImgType", imgType, "VIO_E_IMAGE_TYPE_BUTT");
        return -1;
    }
    const uint32_t engine = VIO_InEngCtrlGetEngineNoByImgType(imgType);
    if (engine >= VIO_E_IN_ENG_INDEX_NUM) {
        VM_LOG_ERR("Get an idle dec engine number failed![%s]", VIO_ErrPrint(37u, 0u));
        return -1;
    }
    if (VIO_InEngCtrlGetEnable(engine) != 0u) {
        VM_LOG_INFO("udwDecEngNo:%d has enabled !", static_cast<int>(engine));
    }
    VM_TRACE_INFO("Open dec port[%u]", decStmNo);
    VIO_InEngCtrlSetEnable(engine, 1u);
    bool slotFound = false;
    VioLogicLock();
    for (tagVIO_S_DEC_SLOT &slot : g_stVioState.dec) {
        if (slot.ImgType == imgType) {
            slot.bUsed = 1u;
            slot.DecStmNo = decStmNo;
            slotFound = true;
            break;
        }
    }
    VioLogicUnlock();
    if (!slotFound) {
        VM_LOG_ERR("Record dec handle failed.");
        return -1;
    }
    if (VIO_InEngCtrlSetInputHandle(engine, decStmNo, 0u, 0u) != 0u) {
        VIO_InEngCtrlSetEnable(engine, 0u);
        VM_LOG_ERR("Set dec handle failed!DecEngNo[%d]", static_cast<int>(engine));
        return -1;
    }
    tagVIO_S_CPU_ID_ARR cpus{};
    if (VIO_GetInputCpuId(engine, &cpus, 1u) != 0) {
        VM_LOG_ERR("[udwDecEngNo:%u] isMasterCpuDec[%u] get cpuid fail", engine, 1u);
        return -1;
    }
    if (cpus.actualIndex > VIO_CPU_ID_MAX) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "stCpuArr.actualIndex", cpus.actualIndex, "(16) + 1");
        return -1;
    }
    VIO_LogicCtrlSimplifyAuxCpuArr(decStmNo, &cpus);
    CpuIdArrMgr list{};
    std::memcpy(&list, &cpus, sizeof list);
    VM_TRACE_INFO("Get input decEngNo[%u] isMasterCpuDec[%u] %s.", engine, 1u, JBXV_CpuIdToStr(&list));
    JBX_V_DEC_START_PARAMS start{};
    start.ulOsDecPort = VIO_GetInputIndexByVideo(engine);
    start.udwDecCpuIdNum = cpus.actualIndex;
    for (uint32_t i = 0; i < cpus.actualIndex && i < VIO_CPU_ID_MAX; ++i) {
        start.udwDecCpuId[i] = static_cast<uint32_t>(cpus.cpuId[i]);
    }
    auto setStart = VideoVioSeamPorts().decSetStartParams;
    if ((setStart != nullptr ? setStart(decStmNo, &start) : JBX_V_Decoder_SetStartParams(decStmNo, &start)) != 0u) {
        VM_LOG_ERR("Decode start failed.(udwDecEngNo[%u])", engine);
        return -1;
    }
    if (VIO_InEngCtrlOpen(engine) != 0) {
        VM_LOG_ERR("Open input engine failed.(InEngNo[%u])", engine);
        VIO_InEngCtrlSetEnable(engine, 0u);
        return -1;
    }
    SetViEnable(engine, 1u);
    auto startFn = VideoVioSeamPorts().decStart;
    if ((startFn != nullptr ? startFn(decStmNo) : JBX_V_Decoder_Start(decStmNo)) != 0u) {
        VM_LOG_ERR("Decode start failed.(udwStreamNo[%u])", decStmNo);
        return -1;
    }
    tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(imgType);
    img->bEnable = 1u;
    img->inputValid = 1u;
    img->VideoPixel = 135u;
    img->Format = 135u;
    img->Width = 2u;
    img->Height = 2u;
    img->FrameRate = 20u;
    img->ColorSpace = 3u;
    img->ColorDepth = JBXV_StmDec_IsH265Main10(decStmNo) == 1u ? 3u : 2u;
    img->colorGamut = JBXV_StmDec_GetColorGamut(decStmNo);
    img->dynamicRange = 0u;
    img->ImgNo = imgType;
    img->cpuArr = cpus;
    VM_TRACE_INFO("decEngNo[%u] ColorSpace[%u] ColorDepth[%u] colorGamut[%u] dynamicRange[%u].", engine,
                  img->ColorSpace, img->ColorDepth, img->colorGamut, img->dynamicRange);
    return 0;
}

int32_t VIO_LogicCtrlCloseDecPort(uint32_t decStmNo)
{
    const uint32_t imgType = JBXV_StmDec_GetImageType(decStmNo);
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        return -1;
    }
    const uint32_t engine = VIO_InEngCtrlGetEngineNoByImgType(imgType);
    if (engine >= VIO_E_IN_ENG_INDEX_NUM) {
        VM_LOG_ERR("Get an idle dec engine number failed![%s]", VIO_ErrPrint(37u, 0u));
        return -1;
    }
    if (InEng(engine).mouseIndepFlag[0] != 0u) {
        // The pointer drawn over this decoder's picture goes with it.
        VioMouseLock();
        (void)VIO_LogicCtrlSetMouseCoordinate(0u, VioGetMouseInfo());
        std::memset(VioGetMouseInfo(), 0, sizeof(tagVIO_S_MOUSE_STATE));
        std::memset(g_stVioMouseRectSaved, 0, sizeof g_stVioMouseRectSaved);
        g_setVoSrcType = 0u;
        g_setViParamType = 0u;
        VioMouseUnlock();
    }
    if (VIO_InEngCtrlSetInputHandle(engine, VIO_DEC_STM_NONE, 0u, 0u) != 0u) {
        VM_LOG_ERR("Set input handle failed.(udwDecEngNo[%u])", engine);
    }
    bool freed = false;
    VioLogicLock();
    for (tagVIO_S_DEC_SLOT &slot : g_stVioState.dec) {
        if (slot.bUsed != 0u && slot.DecStmNo == decStmNo) {
            slot.bUsed = 0u;
            slot.DecStmNo = VIDEO_STREAM_NO_BUTT;
            slot.DecHandle = 0u;
            slot.ReportStatus = 0u;
            freed = true;
            break;
        }
    }
    VioLogicUnlock();
    if (!freed) {
        VM_LOG_ERR("Set input handle failed.(udwDecEngNo[%u])", engine);
    }
    tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(imgType);
    const tagVIO_S_CPU_ID_ARR cpus = img->cpuArr;
    if (VIO_InEngCtrlClose(engine, &cpus, img->ImgNo) != 0) {
        VM_TRACE_ERR("Close input engine failed.(udwImgType[%d], udwDecEngNo[%u])", static_cast<int>(imgType), engine);
        return -1;
    }
    VIO_InEngCtrlSetEnable(engine, 0u);
    img->bEnable = 0u;
    VM_TRACE_INFO("Close dec port[%u], DecHandle[%u].", decStmNo, decStmNo);
    VIO_DBG("Close dec port[%u], DecHandle[%u].", decStmNo, decStmNo);
    return 0;
}

int32_t VIO_LogicCtrlPauseDecPort(uint32_t decStmNo)
{
    auto pause = VideoVioSeamPorts().decPause;
    if ((pause != nullptr ? pause(decStmNo) : JBX_V_Decoder_Pause(decStmNo)) != 0u) {
        VM_LOG_ERR("JBX_V_Decoder_Pasue failed! decStmNo[%u]!", decStmNo);
    }
    VM_TRACE_INFO("Pasue dec port, decStmNo[%u].", decStmNo);
    VM_LOG_INFO("Pasue dec port, decStmNo[%u].", decStmNo);
    return 0;
}
