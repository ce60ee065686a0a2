// Multi-picture layouts of the outputs: a request is checked, kept in the output's record, its
// sources resolved to images and input handles and applied at once. The request carries 26
// source records: sub-pictures 27 to 29 show the black image. The AI outputs follow the first
// source of their layout, and the master CPU is asked to build the AI link while an AI camera
// feeds one of them.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "vio_debug.h"
#include "vio_dec_report.h"
#include "vio_enc_format.h"
#include "vio_input_engine.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_logic_state.h"
#include "vio_output_engine.h"
#include "vio_ports.h"
#include "video_master_internal.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"

namespace {

constexpr uint16_t kMsgCreateAiLink = 0x2056u;
constexpr uint16_t kMsgDeleteAiLink = 0x2057u;
constexpr uint32_t kAiCameraPortType = 21u;

// Set once the master CPU was asked to create the link: only then is a delete sent.
std::atomic<uint8_t> g_isNotifyMasterCreateAiLink{0u};

bool SendAiLink(uint16_t msgId)
{
    const TagJbxvSmsg request{0u, 1u, msgId, 0u, 0u, 0u};
    const uint32_t from = JBXV_GetLocalCpuId();
    const uint32_t to = JBXV_GetMasterCpuId();
    const int ret = JBXV_SendMsg(from, TASKIDX_VIO, to, TASKIDX_VCTL, request);
    VM_TRACE_INFO("send from_cpu=%d to_cpu=%d ret=%#x", static_cast<int>(from), static_cast<int>(to),
                  static_cast<unsigned>(ret));
    if (ret != 0) {
        VM_TRACE_ERR("Send msg[%u] fail, ret[%d]", static_cast<unsigned>(msgId), ret);
        return false;
    }
    return true;
}

}  // namespace

void VioSetAiPortConnectState(uint32_t voPort, uint32_t inEngNo, uint32_t subPicNum, uint32_t aiParam)
{
    const uint8_t state = subPicNum != 0u ? 1u : 0u;
    const uint32_t input = state != 0u ? inEngNo : 0u;
    if (VioLogicctrlSetAiPortConnectState(state, input, voPort, aiParam) != 0) {
        VM_TRACE_ERR("VioLogicctrlSetAiPortConnectState return err, connectState[%d], outEng[%u]",
                     static_cast<int>(state), voPort);
    }
}

void NotifyMasterCreateOrDeleteAiLink(uint32_t inEngNo, uint32_t subPicNum)
{
    VM_TRACE_INFO("viPort=%u subPicNum=%u", inEngNo, subPicNum);
    if (subPicNum != 0u) {
        if (JBXV_GetViPortType(inEngNo) == kAiCameraPortType && SendAiLink(kMsgCreateAiLink)) {
            g_isNotifyMasterCreateAiLink.store(1u);
        }
        return;
    }
    if (g_isNotifyMasterCreateAiLink.load() != 0u && SendAiLink(kMsgDeleteAiLink)) {
        g_isNotifyMasterCreateAiLink.store(0u);
    }
}

namespace {

constexpr uint32_t kVoMax = 52u;
constexpr uint32_t kAiOutFirst = 12u;
constexpr uint32_t kAiOutLast = 16u;
constexpr uint32_t kPipMode = 1u;
constexpr uint32_t kLayer = 2u;
constexpr uint32_t kNoEngine = 100u;

// The header words of a layout request by their byte offsets.
enum : size_t {
    kUiPort = 4u,
    kMPicMode = 12u,
    kMPicNum = 16u,
    kSubPicMode = 20u,
    kIsRealTime = 24u,
    kEdgeFlg = 28u,
    kAddEdgeSubImgNo = 36u,
    kAdpMode = 40u,
    kOutMode = 44u,
    kAiParam = 48u,
};

uint32_t Hdr(const VIO_S_VO_MULTIPIC *p, size_t offset)
{
    uint32_t v = 0u;
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(p) + offset, sizeof v);
    return v;
}

void SetHdr(VIO_S_VO_MULTIPIC *p, size_t offset, uint32_t v)
{
    std::memcpy(reinterpret_cast<uint8_t *>(p) + offset, &v, sizeof v);
}

uint32_t SubPicNumOf(const VIO_S_VO_MULTIPIC *p)
{
    return p->bMpSrcSetByMC != 0u ? p->udwSubPicNum : VIO_PicCalcGetSubNumBySplitMode(Hdr(p, kMPicMode));
}

// A request equal to the one shown changes nothing.
bool SameAsStored(const tagVIO_S_VO_INFO *vo, const VIO_S_VO_MULTIPIC *p)
{
    const tagVIO_S_VO_SRC_INFO &s = vo->VoSrcInfo;
    return vo->bVoSrcSet == 1u && s.bMpSrcSetByMC == p->bMpSrcSetByMC && s.SubPicNum == SubPicNumOf(p) &&
           s.MPicMode == Hdr(p, kMPicMode) && s.SubPicMode == Hdr(p, kSubPicMode) && s.AdpMode == Hdr(p, kAdpMode) &&
           std::memcmp(s.source, p->astSource, sizeof p->astSource) == 0;
}

uint32_t SourceImgType(const VIO_S_MP_SOURCE &src, bool *usable)
{
    const VIO_S_BASE_PIC_INFO &b = src.stBasePicInfo;
    uint32_t imgType = VIO_E_IMAGE_TYPE_BUTT;
    if (b.ucDecFlag == 1u) {
        imgType = VioGetDecIdByStmNo(b.CapHandle);
        VM_TRACE_INFO("decStmNo=%d, imgType=%u", static_cast<int>(b.CapHandle), imgType);
        const tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(imgType);
        if (imgType < VIO_E_IMAGE_TYPE_BUTT && (img == nullptr || img->bEnable == 0u)) {
            *usable = false;
        }
    } else {
        imgType = VIO_LogicCtrlViGetImgType(b.CapHandle);
    }
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VM_TRACE_ERR("Invalid img type %u, input Engine is %llu.", imgType, static_cast<unsigned long long>(b.CapHandle));
        *usable = false;
        imgType = VIO_E_IMAGE_TYPE_BUTT;
    }
    return imgType;
}

constexpr uint32_t kVirtualInFirst = 18u;
constexpr uint32_t kVirtualInLast = 25u;

// A virtual input may stand in for another source: the image of that source is kept beside the
// virtual input's own, 234 when there is none.
uint32_t ReplacedImgType(const VIO_S_BASE_PIC_INFO &b, uint32_t subImgType)
{
    if (b.isReplace != 1u || b.ucDecFlag == 1u) {
        return VIO_E_IMAGE_TYPE_BUTT;
    }
    if (b.CapHandle < kVirtualInFirst || b.CapHandle > kVirtualInLast) {
        VM_TRACE_ERR("isReplace[%u] isDec[%u] oriHandle[0x%x] is invalid.", b.isReplace, b.isDec, b.oriHandle);
        return VIO_E_IMAGE_TYPE_BUTT;
    }
    uint32_t ori = b.isDec == 1u ? VioGetDecIdByStmNo(b.oriHandle) : VIO_LogicCtrlViGetImgType(b.oriHandle);
    if (ori >= VIO_E_IMAGE_TYPE_BUTT) {
        VM_TRACE_ERR("Invalid img type %u, input Engine is %u.", ori, b.oriHandle);
        ori = VIO_E_IMAGE_TYPE_BUTT;
    }
    VM_TRACE_INFO("DecFlag[%u] CapHandle[0x%llx] SubImgType[%u] isReplace[%u] isDec[%u] oriHandle[0x%x] "
                  "oriImgType[%u].",
                  b.ucDecFlag, static_cast<unsigned long long>(b.CapHandle), subImgType, b.isReplace, b.isDec,
                  b.oriHandle, ori);
    return ori;
}

}  // namespace

int32_t VIO_LogicCtrlCopyToVoSrcInfo(const VIO_S_VO_MULTIPIC *p, tagVIO_S_VO_INFO *vo)
{
    if (p == nullptr || vo == nullptr) {
        VM_TRACE_ERR("invalid param");
        return -1;
    }
    const uint32_t mode = Hdr(p, kMPicMode);
    const uint32_t subMode = Hdr(p, kSubPicMode);
    if (mode >= VIO_E_CB_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "pstMpInfo->udwMPicMode", mode, "VIO_E_CB_BUTT");
        return -1;
    }
    if (mode == kPipMode && subMode >= VIO_E_SUBPIC_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "pstMpInfo->udwSubPicMode", subMode, "VIO_E_SUBPIC_BUTT");
        return -1;
    }
    if (mode == kPipMode && subMode == 0u) {
        VM_TRACE_ERR("PIP mode, subpic mode is VIO_E_SUBPIC_CANCEL.");
        return -1;
    }
    const uint32_t num = SubPicNumOf(p);
    if (num > VIO_SUB_PIC_MAX) {
        VM_TRACE_ERR("invalid subpic Num %u.", num);
        return -1;
    }
    vo->Adapt = Hdr(p, kAdpMode);
    tagVIO_S_VO_SRC_INFO &s = vo->VoSrcInfo;
    s.bMpSrcSetByMC = p->bMpSrcSetByMC;
    s.MPicMode = mode;
    s.SubPicMode = subMode;
    s.SubPicNum = num;
    s.EdgeFlg = Hdr(p, kEdgeFlg);
    s.AddEdgeSubImgNo = Hdr(p, kAddEdgeSubImgNo);
    s.AdpMode = Hdr(p, kAdpMode);
    std::memset(s.source, 0, sizeof s.source);
    std::memcpy(s.source, p->astSource, sizeof p->astSource);
    for (uint32_t i = 0u; i < VIO_SUB_PIC_MAX; ++i) {
        // Beyond the request's records there is no source: those sub-pictures stay black.
        s.subImgType[i] = VIO_E_IMAGE_TYPE_BUTT;
        s.oriImgType[i] = VIO_E_IMAGE_TYPE_BUTT;
    }
    for (uint32_t i = 0u; i < std::min(num, VIO_MP_SOURCE_MAX); ++i) {
        bool usable = true;
        s.subImgType[i] = SourceImgType(p->astSource[i], &usable);
        s.oriImgType[i] = ReplacedImgType(p->astSource[i].stBasePicInfo, s.subImgType[i]);
        if (!usable) {
            vo->bVoSrcSet = 0u;
        }
    }
    return 0;
}

int32_t VIO_LogicCtrlSetSubImgInfo(tagVIO_S_IMAGE_INFO *image, uint32_t num, tagVIO_S_VO_INFO *vo)
{
    for (uint32_t i = 0u; i < VIO_SUB_PIC_MAX; ++i) {
        tagVIO_S_SUB_IMG_INFO &sub = image->subImg[i];
        if (image->bMpSrcSetByMC == 1u && i < num && i < VIO_MP_SOURCE_MAX) {
            const VIO_S_BASE_PIC_INFO &b = vo->VoSrcInfo.source[i].stBasePicInfo;
            sub.X = b.DX;
            sub.Y = b.DY;
            sub.layer = b.DZ;
            sub.W = b.destWidth;
            sub.H = b.destHeight;
            sub.BX = b.BX;
            sub.BY = b.BY;
            sub.BLayer = b.BZ;
            sub.BW = b.BWidth;
            sub.BH = b.BHeight;
            sub.decStmNo = b.CapHandle;
            // The window the picture is drawn into, when the client names one: the render graph's
            // preview of this output draws into that window.
            sub.isSurface = b.isSurface;
            sub.surfaceId = b.surfaceId;
            VM_TRACE_DEBUG("X:%u Y:%u Z:%u W:%u H:%u BX:%u BY:%u BZ:%u BW:%u BH:%u", sub.X, sub.Y, sub.layer, sub.W,
                           sub.H, sub.BX, sub.BY, sub.BLayer, sub.BW, sub.BH);
        } else {
            sub.X = sub.Y = sub.W = sub.H = 0u;
            sub.BX = sub.BY = sub.BW = sub.BH = 0u;
            sub.layer = kLayer;
            sub.BLayer = kLayer;
            sub.isSurface = 0u;
            sub.surfaceId = 0u;
        }
    }
    if (image->bMpSrcSetByMC == 1u) {
        VM_TRACE_INFO("Subpic num, new:%d old:%d", static_cast<int>(num), static_cast<int>(vo->VoSrcInfo.SubPicNum));
        vo->VoSrcInfo.SubPicNum = num;
        image->SubPicNum = num;
    }
    return 0;
}

int32_t VIO_LogicCtrlSetSubPic(uint32_t voPort, tagVIO_S_IMAGE_INFO *image, tagVIO_S_VO_INFO *vo)
{
    const tagVIO_S_VO_SRC_INFO &s = vo->VoSrcInfo;
    for (uint32_t i = 0u; i < std::min(s.SubPicNum, VIO_SUB_PIC_MAX); ++i) {
        tagVIO_S_SUB_IMG_INFO &sub = image->subImg[i];
        sub.imgType = s.subImgType[i];
        sub.oriImgType = s.oriImgType[i];
        VM_TRACE_DEBUG("i:%u, udwImgType:%u, oriImgType:%u", i, sub.imgType, sub.oriImgType);
        if (i >= VIO_MP_SOURCE_MAX) {
            sub.DecFlag = 0u;
            sub.inputHandle = 0u;
            continue;
        }
        const VIO_S_BASE_PIC_INFO &b = s.source[i].stBasePicInfo;
        sub.DecFlag = b.ucDecFlag;
        if (b.ucDecFlag != 1u) {
            uint32_t handle = 0u;
            if (VIO_InEngCtrlGetInputHandle(b.CapHandle, &handle) != 0) {
                VM_TRACE_ERR("Get input handle fail.(InEngine = %d)", static_cast<int>(b.CapHandle));
                continue;
            }
            sub.inputHandle = handle;
            continue;
        }
        sub.inputHandle = b.CapHandle;
        sub.decStmNo = b.CapHandle;
        const uint32_t eng = VioLogicCtrlGetEngNoByStmNo(b.CapHandle);
        if (eng >= kNoEngine) {
            VM_TRACE_ERR("Dec port is not open voPort=%u, InEngNo=%u, decStrmNo=%u errInfo[%s]", voPort, kNoEngine,
                         b.CapHandle, "the decoder port is not open");
        }
    }
    return 0;
}

int32_t VIO_LogicCtrlSetVoSrc(uint32_t voPort, VIO_S_VO_MULTIPIC *p)
{
    if (p == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return -1;
    }
    if (voPort > kVoMax) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "udwPort", voPort, "VIO_E_OUTPUT_INDEX_BUTT");
        return -1;
    }
    VM_TRACE_INFO("Vo[%u] udwCapHandle[%llu].", voPort,
                  static_cast<unsigned long long>(p->astSource[0].stBasePicInfo.CapHandle));
    tagVIO_S_VO_INFO *vo = VIO_LogicCtrlGetVoInfoPtr(voPort);
    tagVIO_S_IMAGE_INFO *image = VIO_LogicCtrlGetImage(VIO_LogicCtrlVoGetImgType(voPort));
    if (vo == nullptr || vo->bEnable == 0u || image == nullptr) {
        VM_TRACE_ERR("Vo[%u] is not enabled.", voPort);
        return -1;
    }
    if (SameAsStored(vo, p)) {
        VM_TRACE_INFO("Re-config Vo[%u] src.", voPort);
        return 0;
    }
    SetHdr(p, kIsRealTime, 1u);
    VM_TRACE_INFO("Vo[%d: bMpSrcSetByMC:%d MPicMode-%u, SubPicNum-%u SubPicMode-%u, RealTime-%u, EdgeFlg-%u, "
                  "AdpMode-%u, OutMode-%u.",
                  static_cast<int>(voPort), static_cast<int>(p->bMpSrcSetByMC), Hdr(p, kMPicMode), p->udwSubPicNum,
                  Hdr(p, kSubPicMode), 1u, Hdr(p, kEdgeFlg), Hdr(p, kAdpMode), Hdr(p, kOutMode));
    vo->bVoSrcSet = 1u;
    const int32_t copied = VIO_LogicCtrlCopyToVoSrcInfo(p, vo);
    if (copied != 0) {
        VM_TRACE_ERR("Failed[%d] to copy to VoSrc-Info.", copied);
        return -1;
    }
    VM_TRACE_INFO("config comb-image of vo(%u).", voPort);
    const uint32_t num = vo->VoSrcInfo.SubPicNum;
    image->bEnable = num != 0u ? 1u : 0u;
    image->AdaptMode = Hdr(p, kAdpMode);
    image->bMpSrcSetByMC = p->bMpSrcSetByMC;
    image->AdpMode = Hdr(p, kAdpMode);
    image->bUIPort = Hdr(p, kUiPort);
    image->MPicMode = vo->VoSrcInfo.MPicMode;
    image->SubPicMode = vo->VoSrcInfo.SubPicMode;
    image->SubPicNum = num;
    image->EdgeFlg = vo->VoSrcInfo.EdgeFlg;
    image->AddEdgeSubImgNo = vo->VoSrcInfo.AddEdgeSubImgNo;
    image->outputCallback = vo->Callback;
    VM_TRACE_INFO("udwSubPicNum[%u].", num);
    if (VIO_LogicCtrlSetSubImgInfo(image, num, vo) != 0) {
        VM_TRACE_ERR("VIO_LogicCtrlSetSubImgInfo return err, outPort[%u], SubPicNum[%d]", voPort,
                     static_cast<int>(num));
        return 1;
    }
    for (uint32_t j = 0u; j < std::min(num, VIO_MP_SOURCE_MAX); ++j) {
        tagVIO_S_SUB_IMG_INFO &sub = image->subImg[j];
        const VIO_S_MP_SOURCE &src = p->astSource[j];
        sub.udwMainOrAux = src.udwMainOrAux;
        sub.mouseIndepFlag = src.mouseIndepFlag;
    }
    if (VIO_LogicCtrlSetSubPic(voPort, image, vo) != 0) {
        VM_TRACE_ERR("failed[%d] to set sub pic.", -1);
        return -1;
    }
    if (num != 0u && VIO_LogicCtrlSetOutPutCpuId(0u, image) != 0) {
        VM_TRACE_ERR("VIO_LogicCtrlSetOutPutCpuId return err, outPort[%u], SubPicNum[%d]", voPort,
                     static_cast<int>(num));
        return 1;
    }
    if (voPort >= kAiOutFirst && voPort <= kAiOutLast) {
        const uint32_t first = p->astSource[0].stBasePicInfo.CapHandle;
        VioSetAiPortConnectState(voPort, first, num, Hdr(p, kAiParam));
        NotifyMasterCreateOrDeleteAiLink(first, num);
    }
    VioLogicCtrlApplyNow();
    return 0;
}

int32_t VIO_LogicCtrlSetMouseIndependent(uint32_t inEngNo, uint32_t independent)
{
    for (uint32_t voPort = 0u; voPort < 2u; ++voPort) {
        tagVIO_S_VO_INFO *vo = VIO_LogicCtrlGetVoInfoPtr(voPort);
        if (vo == nullptr || vo->bEnable != 1u) {
            VM_TRACE_WARN("WARNING: Vo[%u] is not enabled.", voPort);
            continue;
        }
        tagVIO_S_IMAGE_INFO *image = VIO_LogicCtrlGetImage(VIO_LogicCtrlVoGetImgType(voPort));
        if (image == nullptr) {
            VM_TRACE_ERR("%s is NULL.", "imgInfo");
            return -1;
        }
        const uint32_t num = std::min(vo->VoSrcInfo.SubPicNum, VIO_MP_SOURCE_MAX);
        for (uint32_t i = 0u; i < num; ++i) {
            VIO_S_MP_SOURCE &src = vo->VoSrcInfo.source[i];
            if (src.stBasePicInfo.CapHandle != inEngNo) {
                continue;
            }
            src.mouseIndepFlag = independent;
            image->subImg[i].mouseIndepFlag = independent;
            VM_TRACE_INFO("Vo[%u] PicNum[%u] set mouse independent %d.", voPort, i, static_cast<int>(independent));
        }
    }
    VioLogicCtrlApplyDeferred();
    return 0;
}
