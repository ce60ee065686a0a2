// The output engine table and the picture calculation of the input/output logic.
#include "vio_output_engine.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_log.h"

namespace {

struct OutEngTable {
    uint32_t count;
    tagVIO_S_OUT_ENG_INFO eng[VIO_E_OUT_ENG_INDEX_BUTT];
};

OutEngTable g_outEng;
OsSem g_semOutEng;
std::once_flag g_semOnce;
bool g_semOk = false;
std::atomic<bool> g_failNextInit{false};

constexpr uint32_t kPhysicalOutputs = 7u;  // engines 0 to 6 keep a format
constexpr uint32_t kHdmiKeptEngine = 5u;
constexpr uint32_t kListingLen = 2048u;

// Sub-picture counts of split modes 0 to 68; mode 24 (custom) has none.
constexpr uint8_t kSubNum[] = {
    1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 3, 3, 3, 4, 5, 3, 5, 6, 8, 9, 2, 2, 0, 3, 3, 3, 3, 4, 4, 3, 6, 4, 5,
    8, 9, 2, 7, 6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2, 8, 7, 6, 5, 4, 3, 8, 7, 6, 5, 4, 3, 3, 2, 1, 2, 2, 12, 16};
static_assert(sizeof kSubNum == VIO_E_CB_BUTT, "one count per split mode");
constexpr uint32_t kSplitLimit = 30u;

void Wait()
{
    if (!g_semOk) {
        VM_TRACE_ERR("ERROR: Sem Wait Err!");
        return;
    }
    JBXV_sm_p(&g_semOutEng);
}

void Post()
{
    if (!g_semOk) {
        VM_TRACE_ERR("ERROR: Sem Post Err!");
        return;
    }
    JBXV_sm_v(&g_semOutEng);
}

bool Limit(uint32_t value, uint32_t limit, const char *name, const char *limitName)
{
    if (value >= limit) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", name, value, limitName);
        return false;
    }
    return true;
}

uint16_t Half(uint32_t v)
{
    return static_cast<uint16_t>(static_cast<uint16_t>(v) / 2u);
}

}  // namespace

int32_t VIO_OutEngCtrlInit()
{
    std::call_once(g_semOnce, [] { g_semOk = JbxvSemCreate(&g_semOutEng, 0, 1u) == 0; });
    if (!g_semOk || g_failNextInit.exchange(false)) {
        VM_TRACE_ERR("ERROR: Sem Init Err!");
        VM_TRACE_ERR("Sem init fail.");
        VIO_DBG("ERROR: Sem init fail.");
        VM_LOG_ERR("Sem init fail.");
        return -1;
    }
    Wait();
    std::memset(&g_outEng, 0, sizeof g_outEng);
    for (uint32_t i = 0; i < VIO_E_OUT_ENG_INDEX_BUTT; ++i) {
        g_outEng.eng[i].OutEngNum = i;
    }
    g_outEng.count = VIO_E_OUT_ENG_INDEX_BUTT;
    Post();
    return 0;
}

int32_t VIO_OutEngCtrlGetEngineInfo(uint32_t outEngNo, tagVIO_S_OUT_ENG_INFO *info)
{
    if (!Limit(outEngNo, VIO_E_OUT_ENG_INDEX_BUTT, "udwOutEngNo", "VIO_E_OUT_ENG_INDEX_BUTT")) {
        return -1;
    }
    if (info == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstEngInfo");
        return -1;
    }
    Wait();
    *info = g_outEng.eng[outEngNo];
    Post();
    return 0;
}

void VIO_OutEngCtrlHdmiAdaptMode(const tagVIO_S_OUT_ENG_INFO *info, tagVIO_S_HDMI_MODE *mode)
{
    if (info == nullptr || mode == nullptr) {
        VM_TRACE_ERR("%s is NULL.", info == nullptr ? "pstEngInfo" : "pstModeInfo");
        return;
    }
    const uint32_t n = info->udwCount < VIO_HDMI_MODE_MAX ? info->udwCount : VIO_HDMI_MODE_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        const tagVIO_S_HDMI_MODE &m = info->modes[i];
        if (m.width == mode->width && m.height == mode->height && m.frameRate == mode->frameRate) {
            std::memcpy(mode->modeData, m.modeData, sizeof mode->modeData);
            return;
        }
    }
    VM_TRACE_WARN("OutEngNo[%u] adapt mode failed, W[%u], H[%u], Fr[%u].", info->OutEngNum, mode->width,
                  mode->height, mode->frameRate);
    std::memset(mode->modeData, 0, sizeof mode->modeData);
}

void VIO_OutEngCtrlSetHdmiParam(uint32_t outEngNo, const tagVIO_S_OUT_PARAM *param, tagVIO_S_OUT_ENG_INFO *info)
{
    if (param == nullptr || info == nullptr) {
        VM_TRACE_ERR("%s is NULL.", param == nullptr ? "outputInfo" : "pstEngInfo");
        return;
    }
    VM_TRACE_INFO("OutPort[%u], HdmiNo[%u].", outEngNo, outEngNo);
    if (outEngNo == kHdmiKeptEngine) {
        VM_TRACE_INFO("outport:[%d] is no need set this mode !", static_cast<int>(outEngNo));
        return;
    }
    VIO_TestDotAdd(70u);
    info->udwCount = 0u;
    info->chosenMode = 0u;
    info->reqWidth = param->width;
    info->reqHeight = param->height;
    info->reqFrameRate = param->frameRate;
    // The mode list has just been emptied: the look-up finds nothing and the chosen mode stays 0.
    tagVIO_S_HDMI_MODE request{};
    request.width = info->reqWidth;
    request.height = info->reqHeight;
    request.frameRate = info->reqFrameRate;
    VIO_OutEngCtrlHdmiAdaptMode(info, &request);
}

uint32_t VIO_OutEngCtrlSetParam(uint32_t outEngNo, const tagVIO_S_OUT_PARAM *param)
{
    if (param == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "outputInfo");
        return 1u;
    }
    VM_TRACE_INFO("OutPort[%u], %ux%u@%uHz, AdaptMode[%u] colorDepth[%u] colorSpace[%u].", outEngNo, param->width,
                  param->height, param->frameRate, param->adaptMode, param->colorDepth, param->colorSpace);
    tagVIO_S_OUT_ENG_INFO info;
    if (VIO_OutEngCtrlGetEngineInfo(outEngNo, &info) != 0) {
        VIO_DBG("ERROR: Get engine info fail.");
        VM_LOG_ERR("Get engine info fail.");
        return 1u;
    }
    if (outEngNo >= kPhysicalOutputs) {
        VM_TRACE_INFO("Out engine %d can't set param.", static_cast<int>(outEngNo));
        return 1u;
    }
    VIO_OutEngCtrlSetHdmiParam(outEngNo, param, &info);
    info.width = param->width;
    info.height = param->height;
    info.frameRate = param->frameRate;
    info.adaptMode = param->adaptMode;
    info.colorDepth = param->colorDepth;
    info.colorSpace = param->colorSpace;
    Wait();
    g_outEng.eng[outEngNo] = info;
    Post();
    return 0u;
}

int32_t VIO_OutEngCtrlDebugGetOutEngInfo(uint32_t h1, uint32_t h2)
{
    char buf[kListingLen];
    int n = std::snprintf(buf, sizeof buf, "%s",
                          "OutEngNum width height Fr Adaptmode colorDepth colorSpace udwCount\r\n"
                          "------------------------------------------------------------------\r\n");
    VyraVideoLogSshSend(h1, h2, buf, n);
    for (uint32_t i = 0; i < VIO_E_OUT_ENG_INDEX_BUTT; ++i) {
        tagVIO_S_OUT_ENG_INFO e;
        if (VIO_OutEngCtrlGetEngineInfo(i, &e) != 0) {
            n = std::snprintf(buf, sizeof buf, "%s", "Get Out eng info fail.");
            VyraVideoLogSshSend(h1, h2, buf, n);
            return -1;
        }
        n = std::snprintf(buf, sizeof buf, "%8d %5u %6u %3u %8u %10u %10u %6u\r\n", static_cast<int>(e.OutEngNum),
                          e.width, e.height, e.frameRate, e.adaptMode, e.colorDepth, e.colorSpace, e.udwCount);
        VyraVideoLogSshSend(h1, h2, buf, n);
    }
    return 0;
}

int32_t VIO_OutEngCtrlDebugList(uint32_t h1, uint32_t h2)
{
    return VIO_OutEngCtrlDebugGetOutEngInfo(h1, h2);
}

uint32_t VIO_PicCalcGetSubNumBySplitMode(uint32_t splitMode)
{
    if (!Limit(splitMode, VIO_E_CB_BUTT, "ulSplitMode", "VIO_E_CB_BUTT")) {
        return kSplitLimit;
    }
    return kSubNum[splitMode];
}

void VIO_PicCalcAdjustImageScaleSubPicDest(uint32_t adaptMode, const tagVIO_S_SUBPIC_RECT *dest,
                                           const tagVIO_S_SUBPIC_RECT *src, tagVIO_S_SUBPIC_RECT *out)
{
    if (dest == nullptr || src == nullptr || out == nullptr) {
        VM_TRACE_ERR("%s is NULL.", dest == nullptr ? "pstSubPicDest" : src == nullptr ? "pstSubPicSrc"
                                                                                       : "pstSubPicDestAdapt");
        return;
    }
    const char *zero = dest->uwHeight == 0u  ? "pstSubPicDest->uwHeight"
                       : src->uwWidth == 0u  ? "pstSubPicSrc->uwWidth"
                       : src->uwHeight == 0u ? "pstSubPicSrc->uwHeight"
                                             : nullptr;
    if (zero != nullptr) {
        VM_TRACE_ERR("%s (%u) == (%s).", "0", 0u, zero);
        return;
    }
    const uint32_t dW = dest->uwWidth;
    const uint32_t dH = dest->uwHeight;
    const uint32_t sW = src->uwWidth;
    const uint32_t sH = src->uwHeight;
    out->x = dest->x;
    out->y = dest->y;
    out->uwWidth = dest->uwWidth;
    out->uwHeight = dest->uwHeight;
    switch (adaptMode) {
        case 0u: {
            VM_TRACE_DEBUG("Zoom=:BW=%u,BH=%u,Bposx=%u,Bposy=%u", dW, dH, dest->x, dest->y);
            VM_TRACE_DEBUG("Zoom=:AdaptMode=%u,SrcW=%u,SrcH=%u,sdwSum=%d", 0u, sW, sH, 0);
            const int32_t d = static_cast<int32_t>(dW * 100.0 / dH - sW * 100.0 / sH);
            if (d >= 11) {
                // The destination is wider: full height, centred horizontally.
                const uint32_t w = dH * sW / sH;
                out->uwWidth = static_cast<uint16_t>(w);
                out->x = static_cast<uint16_t>(dest->x + Half(dW - w));
            } else if (d <= -11) {
                const uint32_t h = dW * sH / sW;
                out->uwHeight = static_cast<uint16_t>(h);
                out->y = static_cast<uint16_t>(dest->y + Half(dH - h));
            }
            return;
        }
        case 4u:
            if (sW < dW && sH < dH) {
                out->uwWidth = static_cast<uint16_t>(sW);
                out->uwHeight = static_cast<uint16_t>(sH);
                out->x = static_cast<uint16_t>(dest->x + Half(dW - sW));
                out->y = static_cast<uint16_t>(dest->y + Half(dH - sH));
            }
            return;
        case 6u: {
            // A window of a 1280x720 picture; a larger source would give a negative offset.
            int32_t x = ((1280 - static_cast<int32_t>(sW)) * static_cast<int32_t>(dW) / 2560) & ~1;
            int32_t y = ((720 - static_cast<int32_t>(sH)) * static_cast<int32_t>(dH) / 1440) & ~1;
            x = x < 0 ? 0 : x;
            y = y < 0 ? 0 : y;
            out->x = static_cast<uint16_t>(x);
            out->y = static_cast<uint16_t>(y);
            out->uwWidth = static_cast<uint16_t>((static_cast<int32_t>(dW) - 2 * x) & ~15);
            out->uwHeight = static_cast<uint16_t>((static_cast<int32_t>(dH) - 2 * y) & ~1);
            return;
        }
        default:
            if (sH > sW && dest->flag != 1u && ((sW * dH / sH) & ~1u) <= dW) {
                // A portrait source is pillar-boxed when its fitted width fits the destination.
                const uint32_t w = (sW * dH / sH) & ~1u;
                out->uwWidth = static_cast<uint16_t>(w);
                out->x = static_cast<uint16_t>(dest->x + Half(dW - w));
            }
            return;
    }
}

void VioOutEngSeamFailNextInit()
{
    g_failNextInit = true;
}

void VioOutEngSeamPutRecord(uint32_t outEngNo, const tagVIO_S_OUT_ENG_INFO &info)
{
    if (outEngNo < VIO_E_OUT_ENG_INDEX_BUTT) {
        Wait();
        g_outEng.eng[outEngNo] = info;
        Post();
    }
}
