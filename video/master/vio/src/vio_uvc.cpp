// The UVC outputs of the logic: up to eight streams that offer the picture of an input as a
// USB video class stream. Each stream has its port record and a status; the picture path is an
// output image fed by the input, and the codec task gets the stream's parameters, its stop and
// its I-frame requests. A preview stream is held at 1080p while conference streams run.
#include <cstring>

#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_logic_state.h"
#include "vio_uvc.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"

namespace {

constexpr uint32_t kOutEngBase = 19u;
constexpr uint32_t kNoOutEng = 65u;
constexpr uint32_t kNoInEng = 100u;
constexpr uint32_t kNoFormat = 137u;
constexpr uint32_t kInitFormat = 125u;
constexpr uint32_t kFormat1080p = 57u;
constexpr uint32_t kFormat4k = 77u;
constexpr uint32_t kPreviewPortId = 32000u;
constexpr uint32_t kUvcEncLinkNum = 10000u;
constexpr uint32_t kMaxPortType = 2u;
constexpr uint16_t kMsgParam = 0x205cu;
constexpr uint16_t kMsgParamUpdate = 0x205bu;
constexpr uint16_t kMsgStop = 0x205du;
constexpr uint16_t kMsgIFrame = 0x205eu;

// The words of the north block by their offsets in the port record.
enum : size_t {
    kPortType = 24u,
    kMediaType = 28u,
    kInEngNo = 32u,
    kFrameRate = 40u,
    kWidth = 44u,
    kHeight = 48u,
    kPortId = 52u,
    kExtWord1 = 96u,
    kExtByte = 100u,
    kExtWord2 = 104u,
};
// The north words that only take part in the change check (offsets in the port record).
constexpr size_t kOtherWords[] = {52u, 56u, 60u, 64u, 84u};
constexpr size_t kOtherByte = 68u;

struct StmStatus {
    uint32_t resolFormat;
    uint32_t status;
};

VIO_S_UVC_PARAM g_uvcParam[UVC_MAX_STM_NUM];
StmStatus g_uvcStatus[UVC_MAX_STM_NUM];
struct {
    uint32_t stmNo, width, height, format;
} g_preview{UVC_MAX_STM_NUM, 0u, 0u, 0u};
uint32_t g_limitPriviewTo1080 = 1u;

uint32_t Word(const VIO_S_UVC_PARAM &p, size_t off)
{
    uint32_t v = 0u;
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(&p) + off, sizeof v);
    return v;
}

void SetWord(VIO_S_UVC_PARAM &p, size_t off, uint32_t v)
{
    std::memcpy(reinterpret_cast<uint8_t *>(&p) + off, &v, sizeof v);
}

uint8_t Byte(const VIO_S_UVC_PARAM &p, size_t off)
{
    return reinterpret_cast<const uint8_t *>(&p)[off];
}

bool InRange(uint32_t uvcStmNo, const char *name)
{
    if (uvcStmNo >= UVC_MAX_STM_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", name, uvcStmNo, "UVC_MAX_STM_NUM");
        return false;
    }
    return true;
}

bool IsConference(uint32_t status)
{
    return status == 3u || status == 5u;
}

uint32_t ConferenceCount()
{
    uint32_t n = 0u;
    for (const StmStatus &s : g_uvcStatus) {
        n += IsConference(s.status) ? 1u : 0u;
    }
    VM_TRACE_INFO("uvc conference stm start count[%u]", n);
    return n;
}

uint32_t GetUvcOpenStream()
{
    uint32_t n = 0u;
    for (const StmStatus &s : g_uvcStatus) {
        n += (s.status != 4u && s.status != 7u) ? 1u : 0u;
    }
    return n;
}

bool IsExsit4KUvcStream()
{
    for (uint32_t i = 0; i < UVC_MAX_STM_NUM; ++i) {
        if (IsConference(g_uvcStatus[i].status) && g_uvcStatus[i].resolFormat == kFormat4k) {
            VM_TRACE_INFO("uvcStmNo[%u] is 4K stream", i);
            return true;
        }
    }
    return false;
}

int32_t SendToCodec(uint16_t msgId, uint32_t withData, uintptr_t param1, uint32_t param2)
{
    const TagJbxvSmsg req{withData, JBXV_BUFFER_QMSG, msgId, 0u, param1, param2};
    const uint32_t cpu = JBXV_GetLocalCpuId();
    return JBXV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VCODEC, req);
}

int32_t VioSetUvcParam2Codec(const VIO_S_UVC_PARAM &p)
{
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, sizeof p, __func__, static_cast<uint32_t>(__LINE__));
    if (buf == nullptr) {
        VM_TRACE_ERR("JBXV_GET_BUFFER Fail!");
        return 1;
    }
    std::memcpy(buf, &p, sizeof p);
    const int32_t ret = SendToCodec(p.isNeedUpdate != 0u ? kMsgParamUpdate : kMsgParam, 1u,
                                    reinterpret_cast<uintptr_t>(buf), sizeof p);
    if (ret != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(buf, sizeof p, JBXV_BUFFER_QMSG, __func__, static_cast<uint32_t>(__LINE__));
        VM_TRACE_ERR("Send msg failed.");
        return ret;
    }
    VM_TRACE_INFO("Send UVC parameters to CODEC succeed.");
    return 0;
}

int32_t VioStopUvcStream(uint32_t uvcStmNo)
{
    return SendToCodec(kMsgStop, 0u, uvcStmNo, 0u);
}

int32_t SetUvcOutCpuId(VIO_S_UVC_PARAM &p, const tagVIO_S_IMAGE_INFO &in, tagVIO_S_IMAGE_INFO &out)
{
    CpuIdArrMgr mgr{};
    static_assert(sizeof mgr == sizeof in.cpuArr, "the CPU-id array records agree");
    std::memcpy(&mgr, &in.cpuArr, sizeof mgr);
    uint32_t cpu = 0u;
    uint32_t special = 0u;
    const uint32_t inEng = Word(p, kInEngNo);
    if (JBXV_GetOutCpuIdWithInCpuId(&mgr, p.outEngNo, 0u, 0u, &cpu, &special) != 0 || cpu == VIDEO_INVALID_CPU_ID) {
        VM_LOG_ERR("Get UVC cpu ID failed, InEngNo[%u] OutEngNo[%u].", inEng, p.outEngNo);
        return 1;
    }
    out.outCpuId = static_cast<int32_t>(cpu);
    p.cpuId = cpu;
    VM_TRACE_INFO("InEngNo[%u] OutEngNo[%u] OutCpuId[%u] bOutSpecialOutput[%u].", inEng, p.outEngNo, cpu, special);
    return 0;
}

void SetUvcVoParams(const VIO_S_UVC_PARAM &p, uint32_t status, uint32_t inImgType, tagVIO_S_IMAGE_INFO &out)
{
    out.bEnable = 1u;
    out.encLinkNum = kUvcEncLinkNum;
    out.IsUpdated = 0u;
    out.bNeedReCreateEnc = 0u;
    out.bNeedUpdateEnc = 0u;
    out.codecType = Word(p, kMediaType);
    out.bUpdateEnc = status == 6u ? 1u : 0u;
    out.linkField = Word(p, kExtWord2);
    out.bUIPort = Word(p, kPortId) == kPreviewPortId ? 1u : 0u;
    out.bMpSrcSetByMC = 1u;
    out.SubPicNum = 1u;
    tagVIO_S_SUB_IMG_INFO &sub = out.subImg[0];
    sub.imgType = inImgType;
    sub.oriImgType = VIO_E_IMAGE_TYPE_BUTT;
    sub.X = 0u;
    sub.Y = 0u;
    sub.W = Word(p, kWidth);
    sub.H = Word(p, kHeight);
    sub.layer = 2u;
    sub.bgUsed = 1u;
    out.Format = p.resolFormat;
    out.VideoPixel = p.resolFormat;
    out.Width = Word(p, kWidth);
    out.Height = Word(p, kHeight);
    out.FrameRate = Word(p, kFrameRate);
    VIO_DBG("INFO: SetUvcVoParams: IN uvcInEngNo[%d]-uvcInImgType[%d], OUT uvcOutEngNo[%d]-uvcOutImgType[%d]-w[%d]-"
            "h[%d]",
            static_cast<int>(Word(p, kInEngNo)), static_cast<int>(inImgType), static_cast<int>(p.outEngNo),
            static_cast<int>(p.outImgNo), static_cast<int>(out.Width), static_cast<int>(out.Height));
}

int32_t SetUvcOutEngParams(uint32_t uvcStmNo)
{
    VIO_S_UVC_PARAM &p = g_uvcParam[uvcStmNo];
    const uint32_t inEng = Word(p, kInEngNo);
    VM_LOG_INFO("Set UVC[%u] parameters to VLINK, inEngNo[%u] OutEngNo[%u] mediatype[%u].", uvcStmNo, inEng,
                p.outEngNo, Word(p, kMediaType));
    const uint32_t inImgType = VIO_LogicCtrlViGetImgType(inEng);
    const tagVIO_S_IMAGE_INFO *in = inImgType < VIO_E_IMAGE_TYPE_BUTT ? VIO_LogicCtrlGetImage(inImgType) : nullptr;
    if (in == nullptr || in->bEnable == 0u) {
        if (inImgType >= VIO_E_IMAGE_TYPE_BUTT) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "uvcInImgType", inImgType, "VIO_E_IMAGE_TYPE_BUTT");
        }
        VM_LOG_ERR("Open UVC Fail!InEng[%u] not enable.", inEng);
        return 1;
    }
    const uint32_t outImgType = VIO_LogicCtrlVoGetImgType(p.outEngNo);
    tagVIO_S_IMAGE_INFO *out = outImgType < VIO_E_IMAGE_TYPE_BUTT ? VIO_LogicCtrlGetImage(outImgType) : nullptr;
    if (out == nullptr) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "uvcOutImgType", outImgType, "VIO_E_IMAGE_TYPE_BUTT");
        return 1;
    }
    p.outImgNo = outImgType;
    SetUvcVoParams(p, g_uvcStatus[uvcStmNo].status, inImgType, *out);
    if (SetUvcOutCpuId(p, *in, *out) != 0) {
        return 1;
    }
    VioEngineLock();
    (void)VIO_LogicCtrlSetOutEngine(1u, out->EngNum);
    VioEngineUnlock();
    VioEngineLock();
    VIO_LogicCtrlEnableLogicCfg();
    VioEngineUnlock();
    VM_TRACE_INFO("Set UVC parameters to VLINK succeed.");
    return 0;
}

void SetStatus(uint32_t uvcStmNo, uint32_t status)
{
    g_uvcStatus[uvcStmNo].status = status;
}

// A stream whose input, size or media type changed has its link built again.
bool CheckNeedReconstructLink(const VIO_S_UVC_PARAM &stored, const VIO_S_UVC_PARAM &next)
{
    const uint32_t outImg = stored.outImgNo;
    const tagVIO_S_IMAGE_INFO *out = outImg < VIO_E_IMAGE_TYPE_BUTT ? VIO_LogicCtrlGetImage(outImg) : nullptr;
    if (out == nullptr || out->bEnable == 0u) {
        return false;
    }
    const size_t keys[] = {kInEngNo, kWidth, kHeight, kMediaType};
    for (size_t k : keys) {
        if (Word(stored, k) != Word(next, k)) {
            VM_LOG_INFO("nativeParam[%d %d %d %d] != newParam->northParam.inEngNo[%d %d %d %d]",
                        static_cast<int>(Word(stored, kInEngNo)), static_cast<int>(Word(stored, kWidth)),
                        static_cast<int>(Word(stored, kHeight)), static_cast<int>(Word(stored, kMediaType)),
                        static_cast<int>(Word(next, kInEngNo)), static_cast<int>(Word(next, kWidth)),
                        static_cast<int>(Word(next, kHeight)), static_cast<int>(Word(next, kMediaType)));
            return true;
        }
    }
    return false;
}

// Same picture and input: a new frame rate sets the output again, any other change is an update.
void CheckUvcParamDiff(uint32_t uvcStmNo, const VIO_S_UVC_PARAM &stored, const VIO_S_UVC_PARAM &next, uint8_t *update)
{
    *update = 0u;
    const size_t keys[] = {kWidth, kHeight, kInEngNo, kMediaType};
    if (stored.resolFormat != next.resolFormat) {
        return;
    }
    for (size_t k : keys) {
        if (Word(stored, k) != Word(next, k)) {
            return;
        }
    }
    if (Word(stored, kFrameRate) != Word(next, kFrameRate)) {
        SetStatus(uvcStmNo, 6u);
        *update = 1u;
        return;
    }
    bool other = Byte(stored, kOtherByte) != Byte(next, kOtherByte);
    for (size_t k : kOtherWords) {
        other = other || Word(stored, k) != Word(next, k);
    }
    if (other) {
        SetStatus(uvcStmNo, 2u);
        *update = 1u;
    }
}

int32_t ProcessSetUvcParam(VIO_S_UVC_PARAM &next, bool *relink)
{
    const uint32_t n = next.uvcStmNo;
    (void)GetUvcOpenStream();
    (void)IsExsit4KUvcStream();
    VIO_S_UVC_PARAM &stored = g_uvcParam[n];
    const uint32_t status = g_uvcStatus[n].status;
    *relink = false;
    if (status == 3u || status == 5u || status == 6u) {
        *relink = CheckNeedReconstructLink(stored, next);
        CheckUvcParamDiff(n, stored, next, &stored.isNeedUpdate);
    }
    VIO_DBG("INFO: In Check isNeed relink or updateEnc, isNeedReconstructLink[%d]-isNeedUpdate[%d]",
            *relink ? 1 : 0, static_cast<int>(stored.isNeedUpdate));
    return 0;
}

int32_t ProcessStartUvcParam()
{
    for (uint32_t i = 0; i < UVC_MAX_STM_NUM; ++i) {
        if (g_uvcStatus[i].status != 1u) {
            continue;
        }
        VM_LOG_INFO("uvcStmNo[%u] need reCreate new stream", i);
        if (VIO_LogicCtrlUvcLinkReconstruct(i) != 0) {
            VM_LOG_ERR("uvcStmNo[%u] reCreate new stream ERROR", i);
        }
    }
    return 0;
}

}  // namespace

void VioInitUvcStmInfo()
{
    for (StmStatus &s : g_uvcStatus) {
        s = {kInitFormat, 7u};
    }
}

void UVCInfoInit()
{
    for (uint32_t i = 0; i < UVC_MAX_STM_NUM; ++i) {
        VIO_S_UVC_PARAM &p = g_uvcParam[i];
        std::memset(&p, 0, sizeof p);
        p.uvcStmNo = i;
        p.outEngNo = kNoOutEng;
        p.outImgNo = VIO_E_IMAGE_TYPE_BUTT;
        p.cpuId = VIDEO_INVALID_CPU_ID;
        p.resolFormat = kNoFormat;
        SetWord(p, kInEngNo, kNoInEng);
    }
    VioInitUvcStmInfo();
    g_preview = {UVC_MAX_STM_NUM, 0u, 0u, 0u};
    g_limitPriviewTo1080 = 1u;
}

int32_t VIO_LogicCtrlSetUvcInit()
{
    VioInitUvcStmInfo();
    return 0;
}

int32_t VIO_LogicCtrlOpenUVCPort(uint32_t uvcStmNo)
{
    if (!InRange(uvcStmNo, "uvcStmNo")) {
        return 1;
    }
    VIO_S_UVC_PARAM &p = g_uvcParam[uvcStmNo];
    if (p.isEnabled != 0u) {
        VM_TRACE_WARN("The uvcStmNo has been enabled.");
    }
    p.isEnabled = 1u;
    if (g_uvcStatus[uvcStmNo].status > 6u) {
        SetStatus(uvcStmNo, 4u);
    }
    VM_LOG_INFO("OpenUVCPort: uvcStmNo[%u] uvcStmStatusInfo[%d]", uvcStmNo,
                static_cast<int>(g_uvcStatus[uvcStmNo].status));
    VIO_DBG("INFO: OpenUVCPort: uvcStmNo[%u] uvcStmStatusInfo[%d]", uvcStmNo,
            static_cast<int>(g_uvcStatus[uvcStmNo].status));
    return 0;
}

int32_t VIO_LogicCtrlCloseUVCPort(uint32_t uvcStmNo)
{
    VM_TRACE_INFO("Close UVC port. uvcStmNo[%u].", uvcStmNo);
    if (!InRange(uvcStmNo, "uvcStmNo")) {
        return 1;
    }
    VIO_S_UVC_PARAM &p = g_uvcParam[uvcStmNo];
    if (p.isEnabled == 0u) {
        VM_TRACE_WARN("UVC is already closed. uvcStmNo[%u]", uvcStmNo);
    }
    p.isEnabled = 0u;
    SetStatus(uvcStmNo, 4u);
    return 0;
}

int32_t VIO_LogicCtrlCheckPriviewStmInfo(VIO_S_UVC_PARAM *param)
{
    if (param == nullptr || !InRange(param->uvcStmNo, "uvcParam->uvcStmNo")) {
        return 1;
    }
    const bool isPreview = Word(*param, kPortId) == kPreviewPortId;
    if (isPreview) {
        g_preview = {param->uvcStmNo, Word(*param, kWidth), Word(*param, kHeight), param->resolFormat};
    }
    if (ConferenceCount() == 0u) {
        return 0;
    }
    if (isPreview) {
        if (g_limitPriviewTo1080 == 1u && Word(*param, kWidth) > 1920u) {
            param->resolFormat = kFormat1080p;
            SetWord(*param, kWidth, 1920u);
            SetWord(*param, kHeight, 1080u);
        }
        return 0;
    }
    if (g_preview.stmNo >= UVC_MAX_STM_NUM) {
        VM_TRACE_INFO("priview stm not opened");
        return 0;
    }
    const uint32_t stm = g_preview.stmNo;
    const uint32_t status = g_uvcStatus[stm].status;
    if (status == 7u || status == 4u) {
        VM_TRACE_INFO("VIO_LogicCtrlResetPriviewParam fail. priviewStmStatu[%d]", static_cast<int>(status));
        return 0;
    }
    if (g_preview.width <= 1920u) {
        VM_TRACE_INFO("width less 1080p");
        return 0;
    }
    VIO_S_UVC_PARAM preview = g_uvcParam[stm];
    if (Word(preview, kPortId) != kPreviewPortId) {
        VM_TRACE_INFO("not priview stm");
        return 0;
    }
    const bool limit = g_limitPriviewTo1080 == 1u;
    const uint32_t w = limit ? 1920u : g_preview.width;
    const uint32_t h = limit ? 1080u : g_preview.height;
    const uint32_t f = limit ? kFormat1080p : g_preview.format;
    int32_t ret = 0;
    if (Word(preview, kWidth) != w || Word(preview, kHeight) != h || preview.resolFormat != f) {
        SetWord(preview, kWidth, w);
        SetWord(preview, kHeight, h);
        preview.resolFormat = f;
        ret = VIO_LogicCtrlSetUvcParam(&preview);
        if (ret != 0) {
            VM_TRACE_ERR("VIO_LogicCtrlSetUvcParam fail. stmNo[%u]", stm);
        } else if (IsConference(status)) {
            ret = VIO_LogicCtrlStartUVCPort(stm);
            if (ret != 0) {
                VM_TRACE_ERR("VIO_LogicCtrlStartUVCPort fail. stmNo[%u]", stm);
            }
        }
    }
    VIO_DBG("reset priview stm result[%d]", static_cast<int>(ret));
    return 0;
}

int32_t VIO_LogicCtrlSetUvcParam(VIO_S_UVC_PARAM *param)
{
    if (param == nullptr || !InRange(param->uvcStmNo, "uvcParam->uvcStmNo")) {
        return 1;
    }
    const uint32_t n = param->uvcStmNo;
    const uint32_t before = g_uvcStatus[n].status;
    bool relink = false;
    const int32_t ret = ProcessSetUvcParam(*param, &relink);
    if (ret != 0) {
        VM_LOG_ERR("ProcessSetUvcParam error! ret[%d]", static_cast<int>(ret));
        return 1;
    }
    VIO_S_UVC_PARAM &p = g_uvcParam[n];
    p.uvcStmNo = n;
    p.resolFormat = param->resolFormat;
    g_uvcStatus[n].resolFormat = param->resolFormat;
    std::memcpy(p.callerParam, param->callerParam, sizeof p.callerParam);
    p.outEngNo = n + kOutEngBase;
    if (Word(p, kPortType) > kMaxPortType) {
        VM_LOG_ERR("Invalid uvcPortType[%u]", Word(p, kPortType));
        return 1;
    }
    uint32_t status = g_uvcStatus[n].status;
    if (relink) {
        status = 1u;
    } else if (before == 4u) {
        status = 0u;
    } else if (before == 5u && p.isNeedUpdate == 0u) {
        status = 3u;
    }
    SetStatus(n, status);
    VM_LOG_INFO("SetUvcParam: uvcStmNo[%u] origStatus[%d] newStatus[%d]", n, static_cast<int>(before),
                static_cast<int>(status));
    return 0;
}

int32_t VIO_LogicCtrlSetUvcParamEx(VIO_S_UVC_PARAM *param)
{
    if (param == nullptr || !InRange(param->uvcStmNo, "uvcParam->uvcStmNo")) {
        return 1;
    }
    VIO_S_UVC_PARAM &p = g_uvcParam[param->uvcStmNo];
    SetWord(p, kExtWord1, Word(*param, kExtWord1));
    reinterpret_cast<uint8_t *>(&p)[kExtByte] = Byte(*param, kExtByte);
    SetWord(p, kExtWord2, Word(*param, kExtWord2));
    return 0;
}

int32_t VIO_LogicCtrlUvcLinkReconstruct(uint32_t uvcStmNo)
{
    if (!InRange(uvcStmNo, "uvcStmNo")) {
        return 1;
    }
    VIO_S_UVC_PARAM &p = g_uvcParam[uvcStmNo];
    if (p.isEnabled == 0u) {
        VM_TRACE_ERR("%s == (%s).", "uvcParam->isEnabled", "false");
        return 1;
    }
    if (VioStopUvcStream(uvcStmNo) != 0) {
        VM_TRACE_ERR("Stop uvc stream failed. uvcStmNo[%u]", uvcStmNo);
    }
    p.isNeedUpdate = 0u;
    SetStatus(uvcStmNo, 4u);
    VM_LOG_INFO("Reconstruct: uvcStmNo[%u] uvcStmStatusInfo[%d]", uvcStmNo, 4);
    if (SetUvcOutEngParams(uvcStmNo) != 0) {
        VM_LOG_ERR("Set UVC OutEng params failed! uvcStmNo[%u]", uvcStmNo);
        return 1;
    }
    const int32_t ret = VioSetUvcParam2Codec(p);
    SetStatus(uvcStmNo, 5u);
    VM_LOG_INFO("Reconstruct: uvcStmNo[%u] uvcStmStatusInfo[%d]", uvcStmNo, 5);
    return ret;
}

int32_t VIO_LogicCtrlStartUVCPort(uint32_t uvcStmNo)
{
    if (!InRange(uvcStmNo, "uvcStmNo")) {
        return 1;
    }
    VIO_S_UVC_PARAM &p = g_uvcParam[uvcStmNo];
    if (p.isEnabled == 0u) {
        VM_TRACE_ERR("%s == (%s).", "uvcParam->isEnabled", "false");
        return 1;
    }
    (void)ProcessStartUvcParam();
    const uint32_t status = g_uvcStatus[uvcStmNo].status;
    VM_LOG_INFO("StartUVCPort: uvcStmNo[%u] uvcStmStatus[%d]", uvcStmNo, static_cast<int>(status));
    switch (status) {
        case 0u:
        case 6u:
            if (SetUvcOutEngParams(uvcStmNo) != 0) {
                VM_LOG_ERR("Set UVC OutEng params failed! uvcStmNo[%u]", uvcStmNo);
                return 1;
            }
            [[fallthrough]];
        case 2u: {
            VM_TRACE_INFO("Set UVC parameters to CODEC, uvcStmNo[%u], imgNo[%u] isNeedUpdate[%d]", uvcStmNo,
                          p.outImgNo, static_cast<int>(p.isNeedUpdate));
            const int32_t ret = VioSetUvcParam2Codec(p);
            SetStatus(uvcStmNo, 5u);
            return ret;
        }
        case 1u:
            (void)VIO_LogicCtrlUvcLinkReconstruct(uvcStmNo);
            return 0;
        case 3u:
        case 5u:
            return 0;
        default:
            VM_LOG_ERR("StartUVCPort: uvcStmNo[%u] uvcStmStatus[%d] error", uvcStmNo, static_cast<int>(status));
            return 1;
    }
}

int32_t VIO_LogicCtrlStopUVCPort(uint32_t uvcStmNo)
{
    VM_TRACE_INFO("Send UVC stop signal to VLINK. uvcStmNo[%u].", uvcStmNo);
    if (!InRange(uvcStmNo, "uvcStmNo")) {
        return 1;
    }
    VIO_S_UVC_PARAM &p = g_uvcParam[uvcStmNo];
    if (p.isEnabled == 0u) {
        VM_TRACE_ERR("%s == (%s).", "uvcParam->isEnabled", "false");
        return 1;
    }
    tagVIO_S_IMAGE_INFO *out = p.outImgNo < VIO_E_IMAGE_TYPE_BUTT ? VIO_LogicCtrlGetImage(p.outImgNo) : nullptr;
    if (out == nullptr) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "uvcOutImgType", p.outImgNo, "VIO_E_IMAGE_TYPE_BUTT");
        return 1;
    }
    out->bEnable = 0u;
    const int32_t ret = VioStopUvcStream(uvcStmNo);
    if (ret != 0) {
        VM_TRACE_ERR("Stop uvc stream failed. uvcStmNo[%u]", uvcStmNo);
    }
    p.isNeedUpdate = 0u;
    VioEngineLock();
    (void)VIO_LogicCtrlSetOutEngine(1u, out->EngNum);
    VioEngineUnlock();
    VioEngineLock();
    VIO_LogicCtrlEnableLogicCfg();
    VioEngineUnlock();
    std::memset(p.callerParam, 0, sizeof p.callerParam);
    SetStatus(uvcStmNo, 4u);
    VM_LOG_INFO("StopUVCPort: uvcStmNo[%u] uvcStmStatusInfo[%d]", uvcStmNo, 4);
    return ret;
}

int32_t VIO_LogicCtrlUvcReqIFrame(uint32_t uvcStmNo)
{
    VM_TRACE_INFO("UVC requst I frame. uvcStmNo[%u].", uvcStmNo);
    if (!InRange(uvcStmNo, "uvcStmNo")) {
        return 1;
    }
    const int32_t ret = SendToCodec(kMsgIFrame, 0u, uvcStmNo, 0u);
    if (ret != 0) {
        VM_TRACE_ERR("Send msg failed.");
    } else {
        VM_TRACE_INFO("Send UVC requst I frame signal to CODEC succeed.");
    }
    return ret;
}

int32_t VIO_LogicCtrlSetUvcParamFlag(uint32_t flag)
{
    VIO_DBG("stateFlag[%d] g_limitPriviewTo1080[%d]", static_cast<int>(flag), static_cast<int>(g_limitPriviewTo1080));
    g_limitPriviewTo1080 = flag;
    return 0;
}

const VIO_S_UVC_PARAM *VioUvcPortRecord(uint32_t uvcStmNo)
{
    return uvcStmNo < UVC_MAX_STM_NUM ? &g_uvcParam[uvcStmNo] : nullptr;
}

uint32_t VioUvcStatus(uint32_t uvcStmNo)
{
    return uvcStmNo < UVC_MAX_STM_NUM ? g_uvcStatus[uvcStmNo].status : 0u;
}
