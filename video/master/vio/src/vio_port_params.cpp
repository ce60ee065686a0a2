// Input and output port parameters and the ports' callbacks: the vi, vo and image records, the
// repeat filter, the sizes of format codes, the wallpaper frame rate of the main output, and the
// apply each change schedules.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "vio_output_engine.h"
#include "vio_port_params.h"
#include "video_master_internal.h"
#include "vyra_video_conf.h"
#include "vyra_video_device_info.h"

namespace osv {
// The OS layer's library loader: a name of the capture graph library, null when it is absent.
// (Its header carries the graph library's own records, which this unit does not use.)
void *ResolveVlinkName(const char *name);
}  // namespace osv

namespace {

constexpr uint32_t kWallpaperLeft = 42u;
constexpr uint32_t kWallpaperRight = 43u;
constexpr uint32_t kCustomPixel = 135u;
constexpr uint32_t kNoFormat = 137u;
constexpr uint32_t kFastViFirst = 28u;
constexpr uint32_t kFastViLast = 34u;
constexpr uint32_t kDualCamera = 41u;
constexpr uint32_t kPhysicalOutputs = 8u;
constexpr uint32_t kPhysicalEngines = 7u;
constexpr uint32_t kAiOutFirst = 12u;
constexpr uint32_t kAiOutLast = 16u;
constexpr uint32_t kFastVoFirst = 27u;
constexpr uint32_t kFastVoLast = 51u;
constexpr uint32_t kFrameInterval = 10000u;

// The vi parameter record's fields behind the landed head (offsets in the 1552 bytes).
constexpr size_t kViAdaptMode = 40u;
constexpr size_t kViEncoderLocation = 44u;
constexpr size_t kViExtra = 48u;
constexpr size_t kViTaskId = 52u;
constexpr size_t kViTaskExtra = 68u;
constexpr size_t kViAppName = 72u;
constexpr size_t kViTestImage = 328u;
constexpr size_t kViUniqueName = 1352u;
constexpr size_t kViTail = 1544u;
// And the vo parameter record's (offsets in the 360 bytes).
constexpr size_t kVoAspectMode = 64u;
constexpr size_t kVoOutParam = 68u;
constexpr size_t kVoTail = 352u;

std::atomic<uint32_t> g_mainOutFrameRate{60u};

struct ViTail {
    uint8_t adaptMode;
    uint32_t encoderLocation, extra;
    uint32_t taskId[4];
    uint32_t taskExtra;
    char appName[256];
    char testImage[1024];
    char uniqueName[192];
    uint32_t tail[2];
};

ViTail ReadViTail(const VIO_S_VI_PORT_PARAM &p)
{
    const auto *b = reinterpret_cast<const uint8_t *>(&p);
    ViTail t{};
    t.adaptMode = b[kViAdaptMode];
    std::memcpy(&t.encoderLocation, b + kViEncoderLocation, 4u);
    std::memcpy(&t.extra, b + kViExtra, 4u);
    std::memcpy(t.taskId, b + kViTaskId, sizeof t.taskId);
    std::memcpy(&t.taskExtra, b + kViTaskExtra, 4u);
    std::memcpy(t.appName, b + kViAppName, sizeof t.appName);
    std::memcpy(t.testImage, b + kViTestImage, sizeof t.testImage);
    std::memcpy(t.uniqueName, b + kViUniqueName, sizeof t.uniqueName);
    std::memcpy(t.tail, b + kViTail, sizeof t.tail);
    // The texts are the caller's: terminate them within their fields.
    t.appName[sizeof t.appName - 1u] = '\0';
    t.testImage[sizeof t.testImage - 1u] = '\0';
    t.uniqueName[sizeof t.uniqueName - 1u] = '\0';
    return t;
}

// The input's stored parameters as the record that set them (the inverse of the tail's read).
VIO_S_VI_PORT_PARAM ViParamOf(const tagVIO_S_VI_INFO &vi)
{
    VIO_S_VI_PORT_PARAM p{};
    p.ucVideoPixel = vi.VideoPixel;
    p.ucFrameRate = vi.McFrameRate;
    p.ucInPortMode = vi.InPortMode;
    p.uwRotationType = vi.RotationType;
    p.uwWidth = vi.ImgWidth;
    p.uwHeight = vi.ImgHeight;
    p.bInterleave = vi.bInterleave;
    p.udwColorDepth = vi.ColorDepth;
    p.enPortStatus = vi.PortStatus;
    p.udwColorSpace = vi.ColorSpace;
    p.bMirror = vi.bMirror;
    p.colorGamut = vi.colorGamut;
    p.dynamicRange = vi.dynamicRange;
    auto *b = reinterpret_cast<uint8_t *>(&p);
    b[kViAdaptMode] = vi.AdaptMode;
    std::memcpy(b + kViEncoderLocation, &vi.encoderLocation, 4u);
    std::memcpy(b + kViExtra, &vi.extraParam, 4u);
    std::memcpy(b + kViTaskId, &vi.taskId, 4u);
    std::memcpy(b + kViTaskId + 4u, vi.taskWords, sizeof vi.taskWords);
    std::memcpy(b + kViTaskExtra, &vi.taskExtra, 4u);
    std::memcpy(b + kViAppName, vi.appName, sizeof vi.appName);
    std::memcpy(b + kViTestImage, vi.testImagefilePath, sizeof vi.testImagefilePath);
    std::memcpy(b + kViUniqueName, vi.uniqueName, sizeof vi.uniqueName);
    std::memcpy(b + kViTail, vi.callerWords, sizeof vi.callerWords);
    return p;
}

uint32_t InterlacedFormat(uint32_t pixel)
{
    switch (pixel) {
        case 21u:
            return 18u;
        case 25u:
            return 23u;
        case 58u:
            return 57u;
        default:
            return kNoFormat;
    }
}

uint32_t WallpaperRate(uint32_t mainRate, bool *known)
{
    *known = true;
    if (mainRate == 25u || mainRate == 50u) {
        return 25u;
    }
    if (mainRate == 30u || mainRate == 60u) {
        return 30u;
    }
    *known = false;
    return 30u;
}

bool ValidAspectMode(uint32_t mode)
{
    // The aspect-ratio modes of the media engine: keep, full, letter-box, pan-scan, zoom.
    return mode <= 4u;
}

using CapResolutionFn = int (*)(unsigned, unsigned, unsigned);

int SetCapResolution(uint32_t port, uint32_t w, uint32_t h)
{
    auto seam = VideoVioSeamParams().setCapResolution;
    if (seam != nullptr) {
        return seam(port, w, h);
    }
    static std::once_flag once;
    static CapResolutionFn fn = nullptr;
    std::call_once(once, [] {
        fn = reinterpret_cast<CapResolutionFn>(osv::ResolveVlinkName("VyraVideoSetCapResolution"));
        if (fn == nullptr) {
            VM_LOG_ERR("VyraVideoSetCapResolution is not bound: the capture graph library or its name is absent");
        }
    });
    return fn != nullptr ? fn(port, w, h) : -1;
}

bool SameAsStored(const tagVIO_S_VI_INFO &vi, const VIO_S_VI_PORT_PARAM &p, const ViTail &t)
{
    return vi.VideoPixel == p.ucVideoPixel && vi.InPortMode == p.ucInPortMode && vi.McFrameRate == p.ucFrameRate &&
           vi.RotationType == p.uwRotationType && vi.ImgWidth == p.uwWidth && vi.ImgHeight == p.uwHeight &&
           vi.bInterleave == p.bInterleave && vi.PortStatus == p.enPortStatus && vi.ColorDepth == p.udwColorDepth &&
           vi.ColorSpace == p.udwColorSpace && std::strcmp(vi.testImagefilePath, t.testImage) == 0 &&
           vi.taskId == t.taskId[0] && std::memcmp(vi.taskWords, &t.taskId[1], sizeof vi.taskWords) == 0 &&
           vi.AdaptMode == t.adaptMode && vi.taskExtra == t.taskExtra && std::strcmp(vi.uniqueName, t.uniqueName) == 0;
}

}  // namespace

VideoVioParamSeam &VideoVioSeamParams()
{
    static VideoVioParamSeam table{};
    return table;
}

uint32_t VioSeamMainOutFrameRate()
{
    return g_mainOutFrameRate.load();
}

int32_t VyraLogicCtrlSetViParam(const VIO_S_VI_PORT_PARAM *p, uint32_t port)
{
    if (p == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return 1;
    }
    tagVIO_S_VI_INFO *vi = VIO_LogicCtrlGetViInfoPtr(port);
    if (vi == nullptr) {
        return -1;
    }
    if (vi->bEnable == 0u) {
        VM_TRACE_ERR("vi port %u is unable.", port);
        return 1;
    }
    const ViTail t = ReadViTail(*p);
    uint32_t fr = p->ucFrameRate;
    uint32_t format = p->ucVideoPixel;
    uint32_t w = p->uwWidth;
    uint32_t h = p->uwHeight;
    if (p->ucVideoPixel != kCustomPixel) {
        if (p->bInterleave == 1u) {
            fr /= 2u;
            format = InterlacedFormat(p->ucVideoPixel);
        }
        uint16_t fw = 0u;
        uint16_t fh = 0u;
        if (VIO_GetWHByFormat(format, &fw, &fh) != 0) {
            VM_LOG_ERR("Err to get VideoInfo of Pixel[%u].", p->ucVideoPixel);
            return -1;
        }
        w = fw;
        h = fh;
    }
    vi->McFrameRate = p->ucFrameRate;
    vi->VideoPixel = p->ucVideoPixel;
    vi->FrameRate = static_cast<uint8_t>(fr);
    vi->Format = static_cast<uint8_t>(format);
    vi->ImgWidth = static_cast<uint16_t>(w);
    vi->ImgHeight = static_cast<uint16_t>(h);
    vi->RotationType = p->uwRotationType;
    vi->InPortMode = p->ucInPortMode;
    vi->bInterleave = p->bInterleave;
    vi->PortStatus = p->enPortStatus;
    vi->ColorDepth = p->udwColorDepth;
    vi->ColorSpace = p->udwColorSpace;
    vi->bMirror = p->bMirror;
    vi->colorGamut = p->colorGamut;
    vi->dynamicRange = p->dynamicRange;
    vi->AdaptMode = t.adaptMode;
    vi->extraParam = t.extra;
    vi->encoderLocation = t.encoderLocation;
    vi->taskId = t.taskId[0];
    std::memcpy(vi->taskWords, &t.taskId[1], sizeof vi->taskWords);
    vi->taskExtra = t.taskExtra;
    std::memcpy(vi->callerWords, t.tail, sizeof vi->callerWords);
    std::memcpy(vi->appName, t.appName, sizeof vi->appName);
    std::memcpy(vi->testImagefilePath, t.testImage, sizeof vi->testImagefilePath);
    std::memcpy(vi->uniqueName, t.uniqueName, sizeof vi->uniqueName);
    return 0;
}

int32_t VyraLogicCtrlSetImgInfoParam(uint32_t port)
{
    const uint32_t imgType = VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(port));
    tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(imgType);
    const tagVIO_S_VI_INFO *vi = VIO_LogicCtrlGetViInfoPtr(port);
    if (img == nullptr || vi == nullptr) {
        return -1;
    }
    img->bEnable = 1u;
    img->Format = vi->Format;
    img->VideoPixel = vi->VideoPixel;
    img->Width = vi->ImgWidth;
    img->Height = vi->ImgHeight;
    img->FrameRate = vi->FrameRate;
    img->ActualFR = vi->ActualFR;
    img->InPortMode = vi->InPortMode;
    img->AdaptMode = vi->AdaptMode;
    img->RotationType = vi->RotationType;
    img->word1 = vi->clearedWord;
    img->bInterleave = vi->bInterleave;
    img->ColorDepth = vi->ColorDepth;
    img->ColorSpace = vi->ColorSpace;
    img->colorGamut = vi->colorGamut;
    img->dynamicRange = vi->dynamicRange;
    img->ImgNo = vi->ImgType;
    img->extraParam = vi->extraParam;
    img->extraParamFlag = vi->extraParamFlag;
    img->encoderLocation = vi->encoderLocation;
    img->taskId = vi->taskId;
    std::memcpy(img->taskWords, vi->taskWords, sizeof img->taskWords);
    img->taskExtra = vi->taskExtra;
    std::memcpy(img->callerWords, vi->callerWords, sizeof img->callerWords);
    std::memcpy(img->appName, vi->appName, sizeof img->appName);
    const size_t pathLen = strnlen(vi->testImagefilePath, sizeof vi->testImagefilePath);
    if (pathLen >= sizeof img->picFileName) {
        VM_TRACE_ERR("strncpy_sp testImagefilePath Fail");
    } else {
        std::memcpy(img->picFileName, vi->testImagefilePath, pathLen + 1u);
    }
    std::memcpy(img->uniqueName, vi->uniqueName, sizeof img->uniqueName);
    tagVIO_S_CPU_ID_ARR cpus{};
    if (VIO_GetInputCpuId(img->EngNum, &cpus, img->EngNum == kWallpaperLeft ? 1u : 0u) != 0) {
        VM_LOG_ERR("[udwPort:%u] [InEngNo:%u] get InCpuId error!", port, img->EngNum);
        return -1;
    }
    img->cpuArr = cpus;
    VIO_DBG("set vi imgInfo inEngNo[%u] imgType[%u] success", img->EngNum, imgType);
    return 0;
}

int32_t VIO_LogicCtrlSetViParam(uint32_t inEngNo, VIO_S_VI_PORT_PARAM *p)
{
    if (inEngNo >= VIO_E_INPUT_INDEX_BUTT || p == nullptr) {
        if (p == nullptr) {
            VM_TRACE_ERR("%s is NULL.", "pstParam");
        } else {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "udwPort", inEngNo, "VIO_E_INPUT_INDEX_BUTT");
        }
        return 1;
    }
    const ViTail t = ReadViTail(*p);
    VM_TRACE_INFO("Set Vi param[%u: Pixel-%u, fr-%u, RT-%u, W-%u, H-%u, Mode-%u, Inter-%u, Depth-%u, Space-%u, "
                  "Mirror-%u, Gamut-%u, DR-%u, taskId-%u].",
                  inEngNo, p->ucVideoPixel, p->ucFrameRate, p->uwRotationType, p->uwWidth, p->uwHeight,
                  p->ucInPortMode, p->bInterleave, p->udwColorDepth, p->udwColorSpace, p->bMirror, p->colorGamut,
                  p->dynamicRange, t.taskId[0]);
    VM_TRACE_INFO("w[%d] h[%d] fps[%d]", p->uwWidth, p->uwHeight, p->ucFrameRate);
    if (inEngNo == kWallpaperLeft || inEngNo == kWallpaperRight) {
        bool known = false;
        const uint32_t rate = WallpaperRate(g_mainOutFrameRate.load(), &known);
        if (known) {
            p->ucFrameRate = static_cast<uint8_t>(rate);
        } else {
            VM_TRACE_ERR("pstParam->ucFrameRate(%u) err!", p->ucFrameRate);
        }
    }
    // The capture graph learns every requested size, a repeated one as well.
    if (SetCapResolution(inEngNo, p->uwWidth, p->uwHeight) != 0) {
        VM_LOG_ERR("set capture resolution fail. vi[%u].", inEngNo);
    }
    const tagVIO_S_VI_INFO *vi = VIO_LogicCtrlGetViInfoPtr(inEngNo);
    if (vi->bEnable != 0u && SameAsStored(*vi, *p, t)) {
        VM_TRACE_INFO("repeat config of Vi[%u].", inEngNo);
        return 0;
    }
    if (vi->bEnable == 0u) {
        VM_TRACE_ERR("Vi port %u is unable.", inEngNo);
    }
    if (VyraLogicCtrlSetViParam(p, inEngNo) != 0) {
        VM_TRACE_ERR("VyraLogicCtrlSetViParam Fail");
        return 1;
    }
    VM_TRACE_INFO("modify info of Vi[%u].", inEngNo);
    VM_TRACE_INFO("modify image-info of Vi[%u].", inEngNo);
    if (VyraLogicCtrlSetImgInfoParam(inEngNo) != 0) {
        VM_TRACE_ERR("VyraLogicCtrlSetImgInfoParam Fail");
        return 1;
    }
    if ((inEngNo >= kFastViFirst && inEngNo <= kFastViLast) || inEngNo == kDualCamera) {
        VioLogicCtrlApplyNow();
    } else {
        VioLogicCtrlApplyDeferred();
    }
    VM_LOG_INFO("enable VME, Video Intensifier, View Processing");
    VIO_DBG("vio set vi param success");
    return 0;
}

int32_t VIO_LogicCtrlSetVoParam(uint32_t voPort, VIO_S_VO_PORT_PARAM *p)
{
    if (voPort >= VIO_E_OUTPUT_INDEX_BUTT || p == nullptr) {
        return -1;
    }
    VM_LOG_INFO("Vo[%u: isMainOutPort-%u, bEnable-%u, Format-%u, FR-%u, Adapt-%u, PortMode-%u, Layer-%d, ColorD-%d, "
                "colorS-%d, colorG-%d, dynamicR-%d].",
                voPort, p->isMainOutPort, p->bEnable, p->ucFormat, p->ucFramerate, p->uwAdaptMode & 0xffu,
                p->udwPortMode, p->lLayerStack, static_cast<int>(p->udwColorDepth), static_cast<int>(p->colorSpace),
                static_cast<int>(p->colorGamut), static_cast<int>(p->dynamicRange));
    uint32_t format = p->ucFormat;
    uint32_t w = p->udwWidth & 0xffffu;
    uint32_t h = p->udwHeight & 0xffffu;
    if (p->ucFormat != kCustomPixel) {
        uint16_t fw = 0u;
        uint16_t fh = 0u;
        if (VIO_GetWHByFormat(p->ucFormat, &fw, &fh) != 0) {
            VM_LOG_ERR("Err[%d] to get VideoInfo of Pixel[%u].", -1, p->ucFormat);
            return -1;
        }
        w = fw;
        h = fh;
    }
    tagVIO_S_VO_INFO *vo = VIO_LogicCtrlGetVoInfoPtr(voPort);
    if (vo == nullptr) {
        VM_LOG_ERR("get VoPort info fail.[%s]", VIO_ErrPrint(7u, 0u));
        return -1;
    }
    if (p->isMainOutPort == 1u && p->ucFramerate != g_mainOutFrameRate.load()) {
        g_mainOutFrameRate = p->ucFramerate;
        bool known = false;
        const uint32_t rate = WallpaperRate(p->ucFramerate, &known);
        if (!known) {
            VM_TRACE_ERR("pstParam->ucFramerate[%d] err! ", p->ucFramerate);
        }
        if (JBX_V_SetWallpaperOutputFrameRate(rate) != 0u) {
            VM_LOG_ERR("Set Wallpaper Output FrameRate err! newFrameRate(%d)", static_cast<int>(rate));
        } else {
            for (uint32_t wp : {kWallpaperLeft, kWallpaperRight}) {
                (void)VIO_SetWallPaperInputPortFrameRate(wp, rate);
            }
        }
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(p);
    vo->bEnable = p->bEnable;
    vo->paramWord = p->ulFollowVo;
    vo->FR = p->ucFramerate;
    vo->Format = format;
    vo->W = w;
    vo->H = h;
    vo->reqFormat = p->ucFormat;
    vo->PortMode = p->udwPortMode;
    vo->Adapt = p->uwAdaptMode & 0xffu;
    vo->ColorDepth = p->udwColorDepth;
    vo->word1 = p->bIsPlug;
    vo->word2 = p->bFollowOut;
    vo->word3 = p->bInterleave;
    vo->Layer = static_cast<uint32_t>(p->lLayerStack);
    vo->colorSpace = p->colorSpace;
    vo->colorGamut = p->colorGamut;
    vo->dynamicRange = p->dynamicRange;
    std::memcpy(vo->outParam, bytes + kVoOutParam, sizeof vo->outParam);
    std::memcpy(vo->paramTail, bytes + kVoTail, sizeof vo->paramTail);
    VM_TRACE_DEBUG("pstVoInfo colorSpace[%d], pstParam colorSpace[%d]", static_cast<int>(vo->colorSpace),
                   static_cast<int>(p->colorSpace));
    uint32_t aspect = 0u;
    std::memcpy(&aspect, bytes + kVoAspectMode, sizeof aspect);
    if (ValidAspectMode(aspect)) {
        vo->aspectMode = aspect;
    } else {
        vo->aspectMode = 0u;
        VM_LOG_ERR("Invaild JBX_V_ASPECT_RATIO_MODE[%d] ", static_cast<int>(aspect));
    }
    tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(VIO_LogicCtrlVoGetImgType(voPort));
    if (img != nullptr) {
        img->bEnable = vo->bEnable;
        img->Format = vo->Format;
        img->Width = vo->W;
        img->Height = vo->H;
        img->FrameRate = vo->FR;
        img->VideoPixel = vo->reqFormat;
        img->AdaptMode = vo->Adapt;
        img->ColorDepth = vo->ColorDepth;
        img->ColorSpace = vo->colorSpace;
        img->colorGamut = vo->colorGamut;
        img->dynamicRange = vo->dynamicRange;
        img->InPortMode = vo->PortMode;
        img->ImgNo = vo->ImgType;
        img->picParam = kFrameInterval;
        img->outputCallback = vo->Callback;
    }
    if (vo->bEnable == 0u) {
        vo->bVoSrcSet = 0u;
    } else if (img != nullptr && voPort < kPhysicalOutputs) {
        int32_t cpu = -1;
        uint32_t special = 0u;
        if (VIO_GetPhyOutputCpuId(voPort, &cpu, &special) != 0) {
            VM_LOG_ERR("VIO_GetPhyOutputCpuId fail, outPort[%u]", voPort);
        } else {
            img->outCpuId = cpu;
        }
    } else if (img != nullptr && voPort >= kAiOutFirst && voPort <= kAiOutLast) {
        uint32_t cpu = 0u;
        if (QueryCpuIdByPort(false, voPort, &cpu) != 0) {
            VM_LOG_ERR("QueryCpuIdByPort fail, outPort[%u]", voPort);
        } else {
            img->outCpuId = static_cast<int32_t>(cpu);
        }
    }
    if (voPort < kPhysicalEngines) {
        const tagVIO_S_OUT_PARAM out{static_cast<uint16_t>(w), static_cast<uint16_t>(h), p->ucFramerate,
                                     static_cast<uint8_t>(vo->Adapt), static_cast<uint8_t>(p->udwColorDepth),
                                     static_cast<uint8_t>(p->colorSpace)};
        if (VIO_OutEngCtrlSetParam(voPort, &out) != 0u) {
            VM_LOG_ERR("Err[%d] to set out engine[%u] params, Pixel[%u], Fr[%u], AdpMode[%u].", 1, voPort, format,
                       p->ucFramerate, vo->Adapt);
            return -1;
        }
    }
    if ((voPort >= kFastVoFirst && voPort <= kFastVoLast) || ((voPort == 10u || voPort == 11u) && p->bEnable == 0u)) {
        VM_TRACE_INFO("Close udwPort[%u], set logic execute.", voPort);
        VioLogicCtrlApplyNow();
    } else {
        VioLogicCtrlApplyDeferred();
    }
    return 0;
}

int32_t VIO_LogicCtrlSetCallback(uint32_t port, const VioPortCallbackRequest *request)
{
    if (request == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return 1;
    }
    VM_LOG_INFO("VIO_LogicCtrlSetCallback port:%d", static_cast<int>(port));
    if (request->kind == 0u) {
        tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(port)));
        if (img == nullptr) {
            VM_TRACE_ERR("%s is NULL.", "pstImgInfo");
            return -1;
        }
        img->inputCallback = request->callback;
    } else if (request->kind == 1u) {
        if (port >= VIO_E_OUTPUT_INDEX_BUTT) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "udwVoIndex", port, "VIO_E_OUTPUT_INDEX_BUTT");
            VM_TRACE_ERR("%s is NULL.", "pstVoInfo");
            return -1;
        }
        VIO_LogicCtrlGetVoInfoPtr(port)->Callback = request->callback;
    }
    VioLogicCtrlApplyDeferred();
    return 0;
}

int32_t VIO_SetWallPaperInputPortFrameRate(uint32_t inEngNo, uint32_t frameRate)
{
    const tagVIO_S_VI_INFO *vi = VIO_LogicCtrlGetViInfoPtr(inEngNo);
    if (vi == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstViInfo");
        return -1;
    }
    if (vi->bEnable == 0u) {
        VM_TRACE_ERR("vi port %u is unable.", inEngNo);
        return 1;
    }
    VM_TRACE_INFO("reconfig vi(%u)'s framerate(%u), old framerate(%u).", inEngNo, frameRate, vi->McFrameRate);
    VIO_S_VI_PORT_PARAM p = ViParamOf(*vi);
    p.ucFrameRate = static_cast<uint8_t>(frameRate);
    if (VIO_LogicCtrlSetViParam(inEngNo, &p) != 0) {
        VM_LOG_ERR("VIO_SetMainOutPortFrameRate call VIO_LogicCtrlSetViParam failed");
        return 1;
    }
    return 0;
}
