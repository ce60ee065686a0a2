// The input engine setting of every recompute, and the capture connection table.
#include "vio_input_setting.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "vio_debug.h"
#include "vio_input_engine.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "video_master_internal.h"
#include "video_service_internal.h"
#include "vyra_video_conf.h"

namespace {

constexpr uint32_t kVirtualFirst = 18u;
constexpr uint32_t kVirtualLast = 26u;
constexpr uint32_t kCustomFormat = 136u;
constexpr uint32_t kPortStatus = 2u;
constexpr uint32_t kPicNameMax = 199u; // a name of this length or more is refused
constexpr uint32_t kSoftAdaptMode = 4u;
constexpr uint32_t kCaptureSoftMode = 7u;
constexpr uint32_t kSoftMinL = 2016u;
constexpr uint32_t kSoftMaxL = 2400u;

std::mutex g_capLock;
std::map<uint32_t, tagVIO_S_CAPTURE_CONNECT_INFO> g_capConnect;

bool ImageBad(uint32_t imgType)
{
    return imgType >= VIO_E_IMAGE_TYPE_BUTT;
}

// The port type an image's stream type gives: 0 and 7 a camera-like 1, 1 a 2, others 0.
uint32_t PortTypeOfStream(uint32_t stmType)
{
    return (stmType == 0u || stmType == 7u) ? 1u : stmType == 1u ? 2u : 0u;
}

void SetWord(JBX_V_CAPTURE_PARAMS &p, uint32_t i, uint32_t v)
{
    uint32_t w[sizeof p / sizeof(uint32_t)];
    std::memcpy(w, &p, sizeof w);
    w[i] = v;
    std::memcpy(&p, w, sizeof w);
}

// The soft terminal's fixed 16:9 size from the longer side of the picture.
void SoftTerminalSize(uint32_t l, uint32_t *w, uint32_t *h)
{
    if (l > kSoftMaxL) {
        VM_LOG_INFO("android screen width[%u] > maxWidth[%u]", l, kSoftMaxL);
        *w = 2400u;
        *h = 1350u;
    } else if (l < kSoftMinL) {
        VM_LOG_INFO("android screen width[%u] < minWidth[%u]", l, kSoftMinL);
        *w = 1920u;
        *h = 1080u;
    } else {
        const uint32_t index = (l - kSoftMinL) / 32u;
        *w = kSoftMinL + 32u * index;
        *h = *w * 9u / 16u;
        VM_LOG_INFO("android resolutionIndex[%u], width[%u] height[%u]", index, *w, *h);
    }
}

struct RecreateCtx {
    uint32_t inEngNo;
    uint32_t imgType;
    bool mainDirty;
};

void Recreate(const tagVIO_S_CAPTURE_CONNECT_INFO &c, void *p)
{
    auto *ctx = static_cast<RecreateCtx *>(p);
    if (c.bEnable == 0u || c.imgType != ctx->imgType) {
        return;
    }
    if (ctx->mainDirty && c.stmType == 0u) {
        VM_TRACE_INFO("main stream input source changed ! no need to recreate main enc! ");
        return;
    }
    VM_TRACE_INFO("sdwInNo[%u], udwImgType[%u], Recreate encoder.", ctx->inEngNo, ctx->imgType);
    auto fn = VideoVioSeamInSet().encoderReCreate;
    if ((fn != nullptr ? fn(c.encHandle) : JBX_V_Encoder_ReCreate(c.encHandle)) != 0u) {
        VM_TRACE_ERR("Recreate encoder failed.");
    }
}

}  // namespace

VideoVioInSetSeam &VideoVioSeamInSet()
{
    static VideoVioInSetSeam table{};
    return table;
}

int32_t SetCapConInfo(uint32_t inEngNo, uint32_t encStmNo, uint32_t stmType, uint32_t imgType)
{
    std::lock_guard<std::mutex> l(g_capLock);
    auto it = g_capConnect.find(encStmNo);
    if (g_capConnect.size() >= VIO_CAP_CONNECT_MAX || it != g_capConnect.end()) {
        if (it != g_capConnect.end()) {
            VIO_DBG("ERROR: Find already set. encStrmNo[%u] inEngNo[%u]", encStmNo, it->second.capHandle);
            VM_LOG_ERR("Find already set. encStrmNo[%u] inEngNo[%u]", encStmNo, it->second.capHandle);
        } else {
            VIO_DBG("ERROR: Can't find idle. encStrmNo[%u]", encStmNo);
            VM_LOG_ERR("Can't find idle. encStrmNo[%u]", encStmNo);
        }
        VM_LOG_ERR("Set vi connect info failed, imgNo[%u] strmNo[%u] strmType[%u]", imgType, encStmNo, stmType);
        return -1;
    }
    VM_TRACE_INFO("encStrmNo[%u] imgType[%u]", encStmNo, imgType);
    VIO_DBG("INFO: SetCapConInfo, encStrmNo[%u] imgType[%u]", encStmNo, imgType);
    g_capConnect[encStmNo] = {1u, static_cast<uint8_t>(stmType), imgType, inEngNo, encStmNo};
    return 0;
}

int32_t ClearCapConInfo(uint32_t encStmNo)
{
    std::lock_guard<std::mutex> l(g_capLock);
    if (g_capConnect.erase(encStmNo) == 0u) {
        VIO_DBG("ERROR: Can't find. encStrmNo[%u]", encStmNo);
        VM_LOG_ERR("Can't find. encStrmNo[%u]", encStmNo);
        return -1;
    }
    VM_TRACE_INFO("clear encStrmNo[%u]", encStmNo);
    VIO_DBG("INFO: clear encStrmNo[%u]", encStmNo);
    return 0;
}

void VioForEachCapConInfo(void (*visit)(const tagVIO_S_CAPTURE_CONNECT_INFO &info, void *ctx), void *ctx)
{
    // Visited from a copy: a visitor may connect or disconnect.
    std::map<uint32_t, tagVIO_S_CAPTURE_CONNECT_INFO> copy;
    {
        std::lock_guard<std::mutex> l(g_capLock);
        copy = g_capConnect;
    }
    for (const auto &e : copy) {
        visit(e.second, ctx);
    }
}

int32_t VyraLogicCtrlSetInEngine(tagVIO_S_CFG_VI_PARAM *cfg, uint32_t inEngNo, uint32_t, uint32_t *imgType)
{
    const uint32_t img = VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(inEngNo));
    tagVIO_S_IMAGE_INFO *image = ImageBad(img) ? nullptr : VIO_LogicCtrlGetImage(img);
    if (image == nullptr) {
        if (ImageBad(img)) {
            VM_LOG_ERR("VIO_LogicCtrlInEngGetImgType failed.(sdwInNo[%u])", inEngNo);
        } else {
            VM_LOG_ERR("VIO_LogicCtrlGetImage failed.(imgType[%u])", img);
        }
        VIO_InEngCtrlSetEnable(inEngNo, 0u);
        return 1;
    }
    *imgType = img;
    if (image->bEnable != 0u) {
        VM_TRACE_DEBUG("sdwInNo[%u] imgType[%u]", inEngNo, img);
        return 0;
    }
    if (image->cpuArr.actualIndex > VIO_CPU_ID_MAX) {
        VM_TRACE_ERR("(%u) exceeds the limit.", image->cpuArr.actualIndex);
        return 1;
    }
    // A disabled image switches its input off on every CPU that served it.
    for (uint32_t i = 0; i < image->cpuArr.actualIndex; ++i) {
        std::memset(cfg, 0, sizeof *cfg);
        cfg->enable = 0u;
        cfg->ulImgNo = image->ImgNo;
        cfg->udwCpuId = image->cpuArr.cpuId[i];
        (void)VIO_SetViConfig(inEngNo, cfg);
    }
    return 1;
}

int32_t VyraLogicCtrlIudegParams(tagVIO_S_CFG_VI_PARAM *cfg, uint32_t inEngNo, tagVIO_S_IMAGE_INFO *image)
{
    if (cfg == nullptr || image == nullptr) {
        VM_TRACE_ERR("%s is NULL.", cfg == nullptr ? "cfgViParam" : "pstImageInfo");
        return -1;
    }
    auto fail = [&]() {
        VM_LOG_ERR("Set local in engine=%d fail enViPortType=%u.", static_cast<int>(inEngNo), cfg->portType);
        VIO_DBG("ERROR: Set local in engine=%d fail enViPortType=%u.", static_cast<int>(inEngNo), cfg->portType);
        return 1;
    };
    if (image->Format > kCustomFormat) {
        uint32_t format = 0u;
        if (VIO_GetFormatByWH(static_cast<uint16_t>(image->Width), static_cast<uint16_t>(image->Height), &format) !=
            0) {
            VIO_InEngCtrlSetEnable(inEngNo, 0u);
            VM_TRACE_WARN("param Format error! enInNo(%u) Format(%u)", inEngNo, image->Format);
            VIO_DBG("WARNING: param Format error! enInNo(%u) Format(%u)", inEngNo, image->Format);
            return 1;
        }
        image->Format = format;
    }
    if (image->inputValid != 0u) {
        VM_TRACE_INFO("Do decode in engine set.");
        const uint32_t img = VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(inEngNo));
        if (ImageBad(img)) {
            VM_LOG_ERR("inEngNo[%u] InEngImgType[%u]!", inEngNo, img);
            return 1;
        }
        const uint32_t stmType = JBXV_StmDec_GetStreamType(VIO_LogicCtrlGetDecStmNo(img));
        cfg->portType = stmType == 0u ? 1u : stmType == 6u ? 0u : 2u;
    }
    JBX_V_CAPTURE_PARAMS params{};
    params.uiWidth = image->Width;
    params.uiHeight = image->Height;
    params.uiFrameRate = image->FrameRate;
    params.uiActualFrameRate = image->ActualFR;
    params.eRotationType = image->RotationType;
    SetWord(params, 5u, image->InPortMode);
    SetWord(params, 6u, image->word1);
    SetWord(params, 7u, image->bInterleave);
    SetWord(params, 9u, image->ColorSpace);
    SetWord(params, VIO_CAP_WORD_PORT_TYPE, image->portType);
    SetWord(params, 13u, image->picWords[0]);
    params.colorDepth = image->ColorDepth;
    params.colorGamut = image->colorGamut;
    params.dynamicRange = image->dynamicRange;
    VM_TRACE_INFO("stCommon.udwWidth[%u] stCommon.udwHeight[%u] actualIndex[%u]! sdwInNo %u", image->Width,
                  image->Height, image->cpuArr.actualIndex, inEngNo);
    for (uint32_t i = 0; i < VIO_CPU_ID_MAX; ++i) {
        SetWord(params, VIO_CAP_WORD_CPU_FIRST + i, static_cast<uint32_t>(image->cpuArr.cpuId[i]));
    }
    SetWord(params, VIO_CAP_WORD_CPU_COUNT, image->cpuArr.actualIndex);
    bool softChanged = false;
    const uint32_t os = VideoServiceVdmSystemOs();
    if (os == 7u || os == 1u) {
        VM_LOG_INFO("check soft mode: inEngNo[%u] mode[%u]", inEngNo, image->AdaptMode);
        const bool soft = image->AdaptMode == kSoftAdaptMode;
        if (soft) {
            uint32_t w = 0u;
            uint32_t h = 0u;
            SoftTerminalSize(image->Width > image->Height ? image->Width : image->Height, &w, &h);
            params.uiWidth = w;
            params.uiHeight = h;
        }
        JBX_V_CAPTURE_PARAMS_EX ex{};
        if (JbxvCaptureGetParamsEx(inEngNo, &ex) != 0u) {
            VM_LOG_ERR("Get vi param fail.");
        } else if (soft != (ex.eAdaptMode == kCaptureSoftMode)) {
            const uint32_t next = soft ? kCaptureSoftMode : 0u;
            VM_LOG_INFO("SoftTerminal Change Mode [%d]->[%d]!", static_cast<int>(ex.eAdaptMode),
                        static_cast<int>(next));
            ex.eAdaptMode = next;
            (void)JbxvCaptureSetParamsEx(inEngNo, &ex);
            softChanged = true;
        }
    }
    const uint32_t changedParams = VIO_InEngCtrlCheckIsParamsChanged(inEngNo, &params);
    const uint32_t mainDirty = VIO_InEngCtrlCheckIsPortTypeChanged(inEngNo, &params);
    VM_TRACE_INFO("isMainStmDirty : %u", mainDirty);
    bool changed = softChanged || (changedParams != 0u && params.uiWidth != 0u && params.uiHeight != 0u);
    if (changed || mainDirty == 1u) {
        if (VIO_InEngCtrlSetParams(inEngNo, &params) != 0) {
            VM_LOG_ERR("Set params fail.");
            return fail();
        }
    } else if (VIO_InEngCtrlCheckIsAdaptModeChanged(inEngNo, image->AdaptMode) != 0u) {
        if (VIO_InEngCtrlSetAdaptMode(inEngNo, image->AdaptMode) != 0) {
            VM_TRACE_ERR("Set adapt mode fail.");
            return fail();
        }
        changed = true;
    }
    const uint32_t img = VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(inEngNo));
    if (ImageBad(img)) {
        VM_LOG_ERR("Get ImgType failed, sdwInNo[%u][%s].", inEngNo, VIO_ErrPrint(7u, 0u));
        return fail();
    }
    if (changed || mainDirty == 1u) {
        RecreateCtx ctx{inEngNo, img, mainDirty == 1u};
        VioForEachCapConInfo(Recreate, &ctx);
        cfg->portType = PortTypeOfStream(image->portType);
    }
    return 0;
}

void VyraLogicCtrlCopyAppInfo(tagVIO_S_CFG_VI_PARAM *cfg, const tagVIO_S_IMAGE_INFO *image)
{
    cfg->taskId[0] = image->taskId;
    std::memcpy(&cfg->taskId[1], image->taskWords, sizeof image->taskWords);
    cfg->word = image->taskExtra;
    cfg->encoderLocation = image->encoderLocation;
    if (std::snprintf(cfg->appName, sizeof cfg->appName, "%.255s", image->appName) < 0) {
        VM_TRACE_ERR("strncpy_sp Fail");
    }
}

int32_t VyraLogicCtrlCopyParams(tagVIO_S_CFG_VI_PARAM *cfg, uint32_t inEngNo, const tagVIO_S_IMAGE_INFO *image)
{
    if (cfg == nullptr || image == nullptr) {
        VM_TRACE_ERR("%s is NULL.", cfg == nullptr ? "cfgViParam" : "pstImageInfo");
        return -1;
    }
    cfg->enable = 1u;
    cfg->ulImgNo = image->ImgNo;
    cfg->portStatus = kPortStatus;
    cfg->portMode = image->InPortMode;
    cfg->bInterleave = image->bInterleave;
    cfg->bPsf = 0u;
    cfg->width = image->Width;
    cfg->height = image->Height;
    cfg->frameRate = image->FrameRate;
    cfg->rotation = image->RotationType;
    cfg->colorDepth = image->ColorDepth;
    cfg->colorSpace = image->ColorSpace;
    cfg->dynamicRange = image->dynamicRange;
    if (inEngNo >= kVirtualFirst && inEngNo <= kVirtualLast) {
        const size_t len = strnlen(image->picFileName, sizeof image->picFileName);
        if (len >= kPicNameMax) {
            VM_LOG_ERR("virtual input filename length is exceed the limit ! [InEngNo :%u]", inEngNo);
            return 1;
        }
        cfg->picType = image->picType;
        std::memcpy(cfg->picFileName, image->picFileName, len);
        cfg->picFileName[len] = '\0';
        VM_TRACE_INFO("pFileName[%s], sdwInNo[%u]", cfg->picFileName, inEngNo);
    }
    VyraLogicCtrlCopyAppInfo(cfg, image);
    cfg->inputCallback = reinterpret_cast<OsViGetFrameFunc>(image->inputCallback);
    cfg->watermarkEnable = image->watermarkEnable;
    if (std::snprintf(cfg->watermarkText, sizeof cfg->watermarkText, "%.255s", image->watermarkText) < 0) {
        VM_TRACE_ERR("strcpy_s fail, ret:%d", -1);
    }
    const size_t uniq = strnlen(image->uniqueName, sizeof image->uniqueName);
    if (uniq >= sizeof cfg->uniqueName) {
        VM_LOG_ERR("strncpy_s cfgViParam->uniqueName FAILED !");
        return 1;
    }
    std::memcpy(cfg->uniqueName, image->uniqueName, uniq);
    cfg->uniqueName[uniq] = '\0';
    cfg->AdaptMode = image->AdaptMode;
    cfg->tailWord1 = image->callerWords[0];
    cfg->tailWord3 = image->callerWords[1];
    return 0;
}

int32_t VIO_LogicCtrlSetInEngine()
{
    VIO_TestDotAdd(15u);
    VM_TRACE_INFO("begin to set InEngine");
    tagVIO_S_CFG_VI_PARAM cfg;
    for (uint32_t e = 0; e < VIO_E_IN_ENG_INDEX_NUM; ++e) {
        std::memset(&cfg, 0, sizeof cfg);
        uint32_t img = VIO_E_IMAGE_TYPE_BUTT;
        if (VyraLogicCtrlSetInEngine(&cfg, e, 0u, &img) != 0) {
            continue;
        }
        tagVIO_S_IMAGE_INFO *image = VIO_LogicCtrlGetImage(img);
        if (VyraLogicCtrlIudegParams(&cfg, e, image) != 0) {
            continue;
        }
        VM_TRACE_DEBUG("[InEngNo :%d] [StmType :%d]", static_cast<int>(e), static_cast<int>(cfg.portType));
        cfg.resolFormat = VioLogicCtrlTransResolFormat(image->Format);
        if (VyraLogicCtrlCopyParams(&cfg, e, image) != 0) {
            continue;
        }
        const uint32_t n = image->cpuArr.actualIndex < VIO_CPU_ID_MAX ? image->cpuArr.actualIndex : VIO_CPU_ID_MAX;
        for (uint32_t i = 0; i < n; ++i) {
            cfg.udwCpuId = image->cpuArr.cpuId[i];
            VM_TRACE_DEBUG("--------- before VIO_SetViConfig, stCfgViParam.udwCpuId=%d ---------", cfg.udwCpuId);
            if (VIO_SetViConfig(e, &cfg) != 0) {
                VM_TRACE_ERR("[sdwInNo:%d] VIO_SetViConfig error! CpuId[%d]", static_cast<int>(e), cfg.udwCpuId);
                VIO_DBG("INFO: [sdwInNo:%d] VIO_SetViConfig error! CpuId[%d]", static_cast<int>(e), cfg.udwCpuId);
            }
        }
    }
    VIO_TestDotAdd(29u);
    return 0;
}
