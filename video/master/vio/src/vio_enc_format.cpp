// An encoder stream's format report decided on task VIO: a first format (or one for a stopped
// image) is applied at once; a new format for a running encoder waits for its deletion; an update
// waits while an earlier update is still in flight; only the newest format is kept. Applying fits
// the input picture into the encoder's picture, builds the output image, recomputes that one
// encoder output and starts the encoder.
#include "vio_enc_format.h"

#include <cstring>

#include "vio_debug.h"
#include "vio_input_engine.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_os_adapt.h"
#include "vio_output_engine.h"
#include "video_master_internal.h"
#include "vyra_video_device_info.h"

namespace {

constexpr uint32_t kCustomFormat = 135u;
constexpr uint32_t kEncColorSpace = 3u;
// The link counter runs from 0 to 9999 and then starts again at 0, so a link number is unique only
// within that span.
constexpr uint32_t kLinkModulo = 10000u;
constexpr uint32_t kAnnoPageEngine = 28u;
constexpr uint32_t kAirAuxFirst = 52u;
// The engine range is inclusive at both ends, so 52 and 67 both belong to it.
constexpr uint32_t kAirAuxLast = 67u;
constexpr uint32_t kAirAuxStream = 2u;
constexpr uint32_t kH263 = 1u;
// A second value for "no decoder stream", tested next to VIO_DEC_STM_NONE. Both have to be
// excluded before the number is used to look up a decoder image.
constexpr uint32_t kStreamNone = 255u;
constexpr uint32_t kEncLayer = 2u;

// Number of the latest format that passed the checks, including those that were merely kept for
// later. It has no lock of its own and relies on formats being handled by one task.
uint32_t g_encLinkCounter = 0u;

// A handle is the address of a 32-bit stream or engine number. Copying the bytes avoids any demand
// on alignment. The address must be readable; callers rule out 0 and nothing more.
uint32_t Word(uintptr_t ref)
{
    uint32_t v = 0u;
    std::memcpy(&v, reinterpret_cast<const void *>(ref), sizeof v);
    return v;
}

// Calls the replacement from the seam table when one is set, otherwise the real encoder function.
// A result other than 0 means failure.
uint32_t SetCpuId(uint32_t stm, uint32_t cpu)
{
    auto fn = VideoVioSeamEnc().setCpuId;
    return fn != nullptr ? fn(stm, cpu) : JBX_V_Encoder_SetCpuId(stm, cpu);
}

// Converts the stored processor list into the form the processor manager takes. The target is
// cleared first, so any member not copied here is 0 instead of stack contents.
void ToCpuMgr(const tagVIO_S_CPU_ID_ARR &in, CpuIdArrMgr *out)
{
    std::memset(out, 0, sizeof *out);
    for (uint32_t i = 0; i < VIO_CPU_ID_MAX; ++i) {
        out->cpuId[i] = static_cast<uint32_t>(in.cpuId[i]);
    }
    out->actualIndex = in.actualIndex;
}

// Stream type 0 gives port type 1, types 1 and 3 give 2, and the rest give 0, which includes
// kAirAuxStream.
uint32_t PortTypeOfStream(uint32_t stmType)
{
    if (stmType == 0u) {
        return 1u;
    }
    return stmType == 1u || stmType == 3u ? 2u : 0u;
}

// Keeps what is needed to replay a request later. The capture handle is kept as an address and
// read again at the replay, so it must still be readable then. A savedCapRef other than 0 is what
// the replay conditions test for.
void SaveFormat(tagVIO_S_IMAGE_INFO *img, uintptr_t capRef, uint32_t inEngNo, const VIO_S_ENC_FORMAT_INFO &f)
{
    img->savedCapRef = capRef;
    img->savedInEngNo = inEngNo;
    VIO_LogicCtrlCopyEncFormat(&img->savedFormat, &f);
}

}  // namespace

VideoVioEncSeam &VideoVioSeamEnc()
{
    // One table for the whole process, created on first use with all entries null, so each call
    // goes to the real encoder until an entry is set. The returned reference lets the caller
    // change entries in place, and they stay set.
    static VideoVioEncSeam table{};
    return table;
}

uint32_t VioEncLinkCounter()
{
    return g_encLinkCounter;
}

void VioSeamSetEncLinkCounter(uint32_t value)
{
    // Sets the last number used, not the next one: after 9999 the next accepted format gets 0.
    g_encLinkCounter = value;
}

void VIO_LogicCtrlCopyEncFormat(VIO_S_ENC_FORMAT_INFO *dst, const VIO_S_ENC_FORMAT_INFO *src)
{
    if (dst == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "outEncInfo");
        return;
    }
    // A null source leaves the destination as it was, without a trace line. The struct is copied
    // byte by byte, so it has to stay free of members that own memory.
    if (src != nullptr) {
        std::memcpy(dst, src, sizeof *dst);
    }
}

// Chooses the processor that drives this output from the processor list of its first sub-picture's
// image. SubPicNum, subImg[0].imgType and EngNum must therefore be filled in before the call.
// Failure is reported as 1, not -1, and the image is then left unchanged.
int32_t VIO_LogicCtrlSetOutPutCpuId(uint32_t, tagVIO_S_IMAGE_INFO *image)
{
    if (image == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstImgInfo");
        return 1;
    }
    const tagVIO_S_IMAGE_INFO *first =
        image->SubPicNum != 0u ? VIO_LogicCtrlGetImage(image->subImg[0].imgType) : nullptr;
    const uint32_t inEngNo = first != nullptr ? VIO_LogicCtrlGetInEngNoByImgType(first->ImgType) : VIO_E_IN_ENG_INDEX_NUM;
    if (first == nullptr || inEngNo >= VIO_E_IN_ENG_INDEX_NUM || image->EngNum >= VIO_E_OUT_ENG_INDEX_BUTT) {
        VM_TRACE_ERR("%s is NULL.", first == nullptr ? "imgInfo" : "inEngNo");
        return 1;
    }
    VM_TRACE_INFO("inEngNo[%u] OutEngNo[%u] udwImageType[%u].", inEngNo, image->EngNum, first->ImgType);
    CpuIdArrMgr in;
    ToCpuMgr(first->cpuArr, &in);
    uint32_t outCpu = 0u;
    uint32_t special = 0u;
    if (JBXV_GetOutCpuIdWithInCpuId(&in, image->EngNum, 0u, 0u, &outCpu, &special) != 0) {
        VM_LOG_ERR("Get cpu id fail, InEngNo[%u] cpuList: %s, OutEngNo[%u].", inEngNo, JBXV_CpuIdToStr(&in),
                   image->EngNum);
        return 1;
    }
    image->outCpuId = static_cast<int32_t>(outCpu);
    // A single processor: every sub-picture is composed where it is shown.
    const uint32_t n = image->SubPicNum < VIO_SUB_PIC_MAX ? image->SubPicNum : VIO_SUB_PIC_MAX;
    const uint32_t local = JBXV_GetLocalCpuId();
    for (uint32_t k = 0; k < n; ++k) {
        image->subImg[k].cpuId = static_cast<int32_t>(local);
    }
    image->subPicCpuId = local;
    return 0;
}

// Works in three stages: resolve the input and output images, decide between applying and keeping
// the format, then apply it. A return of 0 also covers a format that was only kept, so it does not
// prove that the encoder was started. The early -1 returns, up to the processor lookup, leave the
// output image untouched.
int32_t VIO_LogicCtrlSetEncFormat(uintptr_t handle, uintptr_t capHandle, const VIO_S_ENC_FORMAT_INFO *format)
{
    VIO_TestDotAdd(0u);
    if (format == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstEncInfo");
        return -1;
    }
    // The work is done on a copy, so the values stay the same even if the caller's pointer leads
    // into a savedFormat that is overwritten below.
    const VIO_S_ENC_FORMAT_INFO f = *format;
    VM_TRACE_INFO("Set enc format, w[%d], h[%d], EncNo[%d], FR[%u], bUpdate[%u], colorD[%u], colorG[%u], DR[%u].",
                  static_cast<int>(f.udwWidth), static_cast<int>(f.udwHeight), static_cast<int>(f.udwEncNo),
                  f.udwFrameRate, f.bUpdateEnc, f.colorDepth, f.colorGamut, f.dynamicRange);
    if (handle == 0u || capHandle == 0u) {
        VM_LOG_ERR("hEncHandle or hCapHandle is invalid[%s].", VIO_ErrPrint(1u, 0u));
        return -1;
    }
    const uint32_t stmNo = Word(handle);
    const uint32_t inEngNo = Word(capHandle);
    VM_TRACE_DEBUG("Set encode link encStmNo[%d] inEngNo[%u]", static_cast<int>(stmNo), inEngNo);
    VM_LOG_INFO("EngNo[%u] EncNo[%d] stmNo[%u], Set enc format, w[%d], h[%d], FR[%u], bUpdate[%u], colorD[%u], "
                "colorG[%u], DR[%u] CT[%d]",
                inEngNo, static_cast<int>(f.udwEncNo), stmNo, static_cast<int>(f.udwWidth),
                static_cast<int>(f.udwHeight), f.udwFrameRate, f.bUpdateEnc, f.colorDepth, f.colorGamut,
                f.dynamicRange, static_cast<int>(f.codecType));
    tagVIO_S_VI_INFO *vi = inEngNo < VIO_E_INPUT_INDEX_BUTT ? VIO_LogicCtrlGetViInfoPtr(inEngNo) : nullptr;
    if (vi == nullptr) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "udwViIndex", inEngNo, "VIO_E_INPUT_INDEX_BUTT");
        VM_TRACE_ERR("%s is NULL.", "viInfoPtr");
        return -1;
    }
    // An input bound to a decoder stream shows that stream's picture.
    uint32_t inImgType;
    tagVIO_S_IN_ENG_INFO eng{};
    // When the engine info cannot be read, the input counts as having no decoder stream, and its
    // own captured image is used.
    const bool engOk = VioLogicCtrlGetInEngInfo(inEngNo, reinterpret_cast<uint8_t *>(&eng)) == 0u;
    const uint32_t decStm = engOk ? eng.decStmNo : VIO_DEC_STM_NONE;
    if (decStm != VIO_DEC_STM_NONE && decStm != kStreamNone) {
        inImgType = JBXV_StmDec_GetImageType(decStm);
        VM_TRACE_INFO("udwImgType=%d", static_cast<int>(inImgType));
    } else {
        inImgType = VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(inEngNo));
    }
    tagVIO_S_IMAGE_INFO *in = inImgType < VIO_E_IMAGE_TYPE_BUTT ? VIO_LogicCtrlGetImage(inImgType) : nullptr;
    if (in == nullptr) {
        VM_LOG_ERR("VIO_LogicCtrlViGetImgType failed. InEngNo[%u][%s]", inEngNo, VIO_ErrPrint(33u, 0u));
        return -1;
    }
    const bool isAirAuxEnc = JBXV_StmEnc_GetStreamType(stmNo) == kAirAuxStream;
    const uint32_t outImgType = JBXV_StmEnc_GetImageType(stmNo);
    tagVIO_S_IMAGE_INFO *out = outImgType < VIO_E_IMAGE_TYPE_BUTT ? VIO_LogicCtrlGetImage(outImgType) : nullptr;
    if (out == nullptr) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "udwOutImgType", outImgType, "VIO_E_IMAGE_TYPE_BUTT");
        return -1;
    }
    CpuIdArrMgr cpus;
    ToCpuMgr(in->cpuArr, &cpus);
    uint32_t outCpu = 0u;
    uint32_t special = 0u;
    // The processor is looked up before any flag of the output image changes, so a failure here
    // leaves a running encoder and a kept format as they were.
    if (JBXV_GetOutCpuIdWithInCpuId(&cpus, out->EngNum, 0u, 0u, &outCpu, &special) != 0) {
        VM_LOG_ERR("Get cpu id fail, InEngNo[%u] cpuList: %s, OutEngNo[%u].", inEngNo, JBXV_CpuIdToStr(&cpus),
                   out->EngNum);
        return -1;
    }
    VM_TRACE_INFO("InEngNo[%u] OutEngNo[%u] isAirAuxEnc[%u] OutCpuId[%u] bOutSpecialOutput[%u].", inEngNo, out->EngNum,
                  isAirAuxEnc ? 1u : 0u, outCpu, special);
    VIO_TestDotAdd(1u);
    // Advanced before the decision below, so a format that is only kept uses up a number as well.
    // When it is replayed later it gets a new one.
    g_encLinkCounter = (g_encLinkCounter + 1u) % kLinkModulo;

    // A stopped image has no encoder to wait for, so the waiting flags are dropped and the format
    // is applied, even if it was sent as an update. With bUpdateEnc at 0 the encoder is later
    // started in mode 0.
    if (out->bEnable == 0u) {
        out->bNeedReCreateEnc = 0u;
        out->bUpdateEnc = 0u;
        out->IsUpdated = 0u;
        out->bNeedUpdateEnc = 0u;
        VM_TRACE_INFO("StreamNo:%u, ImgType:%u, bNeedReCreateEnc[%u].", stmNo, outImgType, out->bNeedReCreateEnc);
        VM_LOG_INFO("StmNo:%u ImgType:%u bNeReCrtEnc[%u]", stmNo, outImgType, out->bNeedReCreateEnc);
    } else if (f.bUpdateEnc != 1u) {
        // A new format for the running encoder: kept until that encoder is deleted.
        VIO_TestDotAdd(3u);
        // VIO_LogicCtrlDisconnectEncEngine looks at this flag once the encoder is deleted and then
        // applies the saved format. An update that was waiting is given up: its flag is cleared
        // and its format overwritten.
        out->bNeedReCreateEnc = 1u;
        out->bUpdateEnc = 0u;
        out->IsUpdated = 0u;
        out->bNeedUpdateEnc = 0u;
        out->codecType = f.codecType;
        SaveFormat(out, capHandle, inEngNo, f);
        VIO_DBG("WARNING: Stm:[%u] Img:[%u] bEnable[%u], set bNeedReCreate:%u", stmNo, outImgType, out->bEnable,
                out->bNeedReCreateEnc);
        VM_LOG_WARN("Stm:[%u] Img:[%u] bEnable[%u], set bNeedReCreate:%u", stmNo, outImgType, out->bEnable,
                    out->bNeedReCreateEnc);
        return 0;
    } else if (out->bNeedReCreateEnc == 1u) {
        // The re-creation to come takes the newest format.
        VIO_LogicCtrlCopyEncFormat(&out->savedFormat, &f);
        VM_TRACE_ERR("StreamNo:%u, ImgType:%u, is bEnable[%u], bNeedReCreateEnc[%u] already, can not update!", stmNo,
                     outImgType, out->bEnable, out->bNeedReCreateEnc);
        return 0;
    } else {
        VIO_TestDotAdd(97u);
        // These two flags together mean that an update was started and its report has not come
        // yet. Suppose update A is running, B arrives and is saved, then C arrives and overwrites
        // B: when A is reported done, C alone is applied.
        if (out->bUpdateEnc == 1u && out->IsUpdated == 0u) {
            // An earlier update is still in flight: this one waits for its report.
            VIO_TestDotAdd(98u);
            out->bNeedReCreateEnc = 0u;
            out->IsUpdated = 0u;
            out->bUpdateEnc = 1u;
            out->bNeedUpdateEnc = 1u;
            SaveFormat(out, capHandle, inEngNo, f);
            VIO_DBG("WARNING: Stm:[%u] Img:[%u] bEnable[%u] bUpdate[%u] IsUpdated[%u], set bNeedUpdate[%u]", stmNo,
                    outImgType, out->bEnable, out->bUpdateEnc, out->IsUpdated, out->bNeedUpdateEnc);
            VM_LOG_WARN("Stm:[%u] Img:[%u] bEnable[%u] bUpdate[%u] IsUpdated[%u], set bNeedUpdate[%u]", stmNo,
                        outImgType, out->bEnable, out->bUpdateEnc, out->IsUpdated, out->bNeedUpdateEnc);
            return 0;
        }
        out->bNeedReCreateEnc = 0u;
        // Marks this update as in flight until VIO_LogicCtrlDealEncIsUpdate sets the flag. If it
        // stayed at 1 from the update before, the next format would be applied on top of this one
        // instead of waiting.
        out->IsUpdated = 0u;
        out->bNeedUpdateEnc = 0u;
        out->bUpdateEnc = 1u;
        SaveFormat(out, capHandle, inEngNo, f);
        VM_TRACE_ERR("StreamNo:%u, ImgType:%u, is bEnable[%u] already, set bUpdateEnc[%u]!", stmNo, outImgType,
                     out->bEnable, out->bUpdateEnc);
    }

    VIO_TestDotAdd(4u);
    // Mode 1 for an update of the running encoder, 0 for a fresh start. It is handed to the
    // encoder at the very end, after the image and the region are set.
    const uint32_t startMode = out->bUpdateEnc;
    // The fit works on 16-bit sizes, so width and height have to stay within 65535. The output
    // image below keeps the full 32-bit values.
    const uint16_t w = static_cast<uint16_t>(f.udwWidth);
    const uint16_t h = static_cast<uint16_t>(f.udwHeight);
    const tagVIO_S_SUBPIC_RECT src{0u, 0u, 0u, static_cast<uint16_t>(in->Width), static_cast<uint16_t>(in->Height)};
    const tagVIO_S_SUBPIC_RECT dst{0u, 0u, 0u, w, h};
    tagVIO_S_SUBPIC_RECT region{0u, 0u, 0u, w, h};
    // For the protocol numbered kH263 the input's own adapt mode decides how the picture is
    // fitted; other streams use mode 1. The region starts as the full encoder picture and is then
    // adjusted by the call below.
    const uint32_t fitMode = JBXV_StmEnc_GetProtocol(stmNo) == kH263 ? in->AdaptMode : 1u;
    VIO_PicCalcAdjustImageScaleSubPicDest(fitMode, &dst, &src, &region);
    VM_TRACE_INFO("Format after processed ! [W:%u] [H:%u] [X:%u] [Y:%u] enclinkNum:%u", region.uwWidth,
                  region.uwHeight, region.x, region.y, g_encLinkCounter);
    VM_TRACE_INFO("udwStreamNo[%d] udwOutImgType[%u]", static_cast<int>(stmNo), outImgType);

    out->bEnable = 1u;
    out->encLinkNum = g_encLinkCounter;
    out->Width = f.udwWidth;
    out->Height = f.udwHeight;
    out->FrameRate = f.udwFrameRate;
    out->ColorDepth = f.colorDepth;
    out->ColorSpace = kEncColorSpace;
    out->colorGamut = f.colorGamut;
    out->dynamicRange = f.dynamicRange;
    out->encNo = f.udwEncNo;
    out->bNeedReCreateEnc = 0u;
    out->bNeedUpdateEnc = 0u;
    // The format is now in use and no longer waiting. Clearing the reference keeps a later
    // deletion or update report from replaying it, since both require it to be other than 0.
    out->savedCapRef = 0u;
    out->linkField = 0xFFFFFFFFu;
    out->outPortType = PortTypeOfStream(JBXV_StmEnc_GetStreamType(stmNo));
    out->codecType = f.codecType;
    out->bDenoise = f.bDenoise;
    out->bColorEnhance = f.bColorEnhance;
    out->resizeMode = f.eResizeMode;
    // A failure here is logged and the setup goes on. For engines 52 to 67 the same call is made
    // again just before the start, and there a failure ends the setup with -1.
    if (SetCpuId(stmNo, outCpu) != 0u) {
        VM_LOG_ERR("JBX_V_Encoder_SetCpuId fail. OutCpuId[%d], encStmNo[%u]. ", static_cast<int>(outCpu), stmNo);
    }
    VIO_TestDotAdd(5u);
    uint32_t fmt = 0u;
    // A size without a listed format is not an error. It gets the custom format number, and the
    // real size is carried by Width and Height.
    if (VIO_GetFormatByWH(w, h, &fmt) != 0) {
        fmt = kCustomFormat;
        VM_TRACE_WARN("StreamNo:%u, Width[%u], Height[%u], set Format[%u]", stmNo, f.udwWidth, f.udwHeight, fmt);
    } else {
        VM_TRACE_INFO("StreamNo:%u, Width[%u], Height[%u], get Format[%u]", stmNo, f.udwWidth, f.udwHeight, fmt);
    }
    out->Format = fmt;
    VIO_DBG("WARNING: Stm:[%u] Img:[%u] W[%u] H[%u] EncLinkNum[%u]", stmNo, outImgType, f.udwWidth, f.udwHeight,
            g_encLinkCounter);
    VM_LOG_INFO("StmNo:%u ImgType:%u W[%u] H[%u] EncLinkNum[%u]", stmNo, outImgType, f.udwWidth, f.udwHeight,
                g_encLinkCounter);
    out->outImgType = outImgType;
    // The image is its own: the OS layer names the encoder node by this number, and the encoder
    // finds the captured pictures it is handed by it (left 0, every picture went to no encoder).
    out->ImgNo = outImgType;
    out->bMpSrcSetByMC = 1u;
    // The encoder's picture is a single sub-picture: the input image placed at the fitted region.
    // This has to be filled in before VIO_LogicCtrlSetOutPutCpuId, which reads the count and the
    // first image type.
    out->SubPicNum = 1u;
    tagVIO_S_SUB_IMG_INFO &s = out->subImg[0];
    s.imgType = inImgType;
    s.oriImgType = VIO_E_IMAGE_TYPE_BUTT;
    s.X = region.x;
    s.Y = region.y;
    s.W = region.uwWidth;
    s.H = region.uwHeight;
    s.layer = kEncLayer;
    s.bgSwitch = 1u;
    if (VIO_LogicCtrlSetOutPutCpuId(isAirAuxEnc ? 1u : 0u, out) != 0) {
        VM_LOG_ERR("VIO_LogicCtrlSetOutPutCpuId return err, EncPortNo[%d]", static_cast<int>(f.udwEncNo));
        return -1;
    }
    VIO_TestDotAdd(6u);
    // The output is recomputed first and the logic configuration enabled after it. The engine lock
    // is released between the two steps, so another holder of the lock can run in between.
    VioEngineLock();
    (void)VIO_LogicCtrlSetOutEngine(1u, out->EngNum);
    VioEngineUnlock();
    VIO_TestDotAdd(7u);
    VioEngineLock();
    VIO_LogicCtrlEnableLogicCfg();
    VioEngineUnlock();
    VIO_TestDotAdd(8u);

    VideoVioEncSeam &enc = VideoVioSeamEnc();
    const uint32_t anno = inEngNo == kAnnoPageEngine ? 1u : 0u;
    if ((enc.setAnnoPageSrcFlag != nullptr ? enc.setAnnoPageSrcFlag(stmNo, anno)
                                           : JBX_V_Encoder_SetEncAnnoPageSrcFlag(stmNo, anno)) != 0u) {
        VM_LOG_ERR("Encoder set enc src save flag failed. udwStreamNo[%u], inEngNo[%u], imgType[%u].", stmNo, inEngNo,
                   inImgType);
        return -1;
    }
    const JBX_V_IMG_ENCORRENDER_INUT_PARAM r{region.x, region.y, region.uwWidth, region.uwHeight};
    // The region carries the same link number as encLinkNum in the output image, so both sides
    // refer to the same format.
    if ((enc.setRegion != nullptr ? enc.setRegion(stmNo, &r, g_encLinkCounter)
                                  : JBX_V_Encoder_SetEncRegion(stmNo, &r, g_encLinkCounter)) != 0u) {
        VIO_TestDotAdd(9u);
        VM_LOG_ERR("Encoder set enc Region failed. encStmNo[%u], inEngNo[%u], imgType[%u].", stmNo, inEngNo,
                   inImgType);
        return -1;
    }
    VIO_TestDotAdd(10u);
    if (inEngNo >= kAirAuxFirst && inEngNo <= kAirAuxLast && SetCpuId(stmNo, outCpu) != 0u) {
        VM_LOG_ERR("JBX_V_Encoder_SetCpuId fail. OutCpuId[%d], encStmNo[%u]. ", static_cast<int>(outCpu), stmNo);
        return -1;
    }
    VIO_TestDotAdd(11u);
    if ((enc.start != nullptr ? enc.start(stmNo, startMode) : JBX_V_Encoder_Start(stmNo, startMode)) != 0u) {
        VIO_TestDotAdd(12u);
        VM_LOG_ERR("Encoder Start failed. inEngNo[%u], encStmNo[%u]. ", inEngNo, stmNo);
        return -1;
    }
    VIO_TestDotAdd(13u);
    return 0;
}

// Handles the deletion of an encoder: takes its output out of use, then applies a format that was
// waiting for this moment. The result is 0, -1, or what VIO_SetEncStart returned for a re-created
// encoder.
int32_t VIO_LogicCtrlDisconnectEncEngine(uintptr_t encHandle)
{
    VIO_TestDotAdd(57u);
    VM_TRACE_INFO("Delete enc, need to disconnect EncEngine");
    if (encHandle == 0u) {
        VM_TRACE_ERR("%s is NULL.", "hEncHandle");
        return -1;
    }
    const uint32_t stmNo = Word(encHandle);
    VM_LOG_INFO("strmNO[%u] Delete enc, need to disconnect EncEngine", stmNo);
    const uint32_t outImgType = JBXV_StmEnc_GetImageType(stmNo);
    tagVIO_S_IMAGE_INFO *out = outImgType < VIO_E_IMAGE_TYPE_BUTT ? VIO_LogicCtrlGetImage(outImgType) : nullptr;
    if (out == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstOutEncImgInfo");
        return -1;
    }
    // Has to be cleared before the saved format is replayed. With the image still enabled,
    // VIO_LogicCtrlSetEncFormat would take the encoder for running and keep the format once more
    // instead of applying it.
    out->bEnable = 0u;
    VIO_TestDotAdd(58u);
    VioEngineLock();
    (void)VIO_LogicCtrlSetOutEngine(1u, out->EngNum);
    VioEngineUnlock();
    VIO_TestDotAdd(59u);
    VioEngineLock();
    VIO_EnableOSConfig();
    // The mouse position is set again only when neither of the two flags is 1. g_setViParamType is
    // reset after the test, so its old value still counts for this round.
    if (__atomic_load_n(&g_setVoSrcType, __ATOMIC_ACQUIRE) != 1u &&
        __atomic_load_n(&g_setViParamType, __ATOMIC_ACQUIRE) != 1u) {
        (void)VIO_LogicCtrlSetMouseCoordinate(0u, VioGetMouseInfo());
    }
    __atomic_store_n(&g_setViParamType, 0u, __ATOMIC_RELEASE);
    VioEngineUnlock();
    VIO_TestDotAdd(60u);
    const uint32_t enabled = JBXV_Stm_IsEnabled(stmNo);
    const uint32_t connected = JBXV_StmEnc_IsConnectd(stmNo);
    VM_TRACE_INFO("Encoder disconnect!encStmNo[%u] enable[%u] connect[%u] reCreate[%u]", stmNo, enabled, connected,
                  out->bNeedReCreateEnc);
    int32_t ret = 0;
    // Re-creation needs a stream that is still enabled and connected as well as a waiting format
    // with its capture reference. If the stream was closed in the meantime, the deletion ends here
    // with 0.
    if (enabled == 1u && connected == 1u && out->bNeedReCreateEnc == 1u && out->savedCapRef != 0u) {
        VIO_TestDotAdd(61u);
        VM_TRACE_INFO("StreamNo:%u, ImgType:%u, bNeedReCreateEnc[%u], create it now!", stmNo, outImgType,
                      out->bNeedReCreateEnc);
        // The saved format may have come from an update and still carry bUpdateEnc = 1, so the
        // mark is cleared in a copy. The encoder is gone, and this is a fresh start.
        VIO_S_ENC_FORMAT_INFO saved = out->savedFormat;
        saved.bUpdateEnc = 0u;
        if (VIO_LogicCtrlSetEncFormat(encHandle, out->savedCapRef, &saved) != 0) {
            VIO_TestDotAdd(62u);
            VM_LOG_ERR("VIO_LogicCtrlSetEncFormat failed(sdwRet = %u).", static_cast<uint32_t>(-1));
            return -1;
        }
        auto isStarted = VideoVioSeamEnc().isStarted;
        // Applying the format already asked the encoder to start. The stream is started again only
        // if the encoder reports itself as started, and that result becomes the return value.
        if ((isStarted != nullptr ? isStarted(stmNo) : JBX_V_Is_EncStart(stmNo)) != 0u) {
            ret = VIO_SetEncStart(stmNo);
            VM_TRACE_INFO("Encoder restart ret[%d], encStmNo[%d]", ret, static_cast<int>(stmNo));
            VM_LOG_INFO("Encoder restart ret[%d], encStmNo[%d]", ret, static_cast<int>(stmNo));
        }
        VIO_TestDotAdd(63u);
    }
    VIO_TestDotAdd(64u);
    return ret;
}

// Handles the encoder's report that an update is done. It ends the in-flight state and applies the
// newest format that arrived while the update was running, if there is one.
int32_t VIO_LogicCtrlDealEncIsUpdate(uintptr_t encHandle)
{
    VIO_TestDotAdd(92u);
    VM_TRACE_INFO("Enc is updated");
    VM_LOG_INFO("Enc is updated");
    if (encHandle == 0u) {
        VM_TRACE_ERR("%s is NULL.", "hEncHandle");
        return -1;
    }
    const uint32_t stmNo = Word(encHandle);
    const uint32_t outImgType = JBXV_StmEnc_GetImageType(stmNo);
    tagVIO_S_IMAGE_INFO *out = outImgType < VIO_E_IMAGE_TYPE_BUTT ? VIO_LogicCtrlGetImage(outImgType) : nullptr;
    if (out == nullptr) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "udwOutImgType", outImgType, "VIO_E_IMAGE_TYPE_BUTT");
        return -1;
    }
    // Set before the replay below; otherwise VIO_LogicCtrlSetEncFormat would see the old update as
    // still in flight and put the format back to wait.
    out->IsUpdated = 1u;
    // A pending re-creation goes first: its format stays saved until the encoder is deleted, and
    // no update is started before that.
    if (JBXV_Stm_IsEnabled(stmNo) == 1u && JBXV_StmEnc_IsConnectd(stmNo) == 1u && out->bNeedReCreateEnc != 1u &&
        out->bNeedUpdateEnc == 1u && out->savedCapRef != 0u) {
        VIO_TestDotAdd(93u);
        VM_TRACE_INFO("StreamNo:%u, ImgType:%u, bNeedReCreateEnc[%u], bNeedUpdateEnc[%u], update it now!", stmNo,
                      outImgType, out->bNeedReCreateEnc, out->bNeedUpdateEnc);
        VIO_S_ENC_FORMAT_INFO saved = out->savedFormat;
        // Marks the replay as an update. With any other value the running encoder's format would
        // be treated as a new one and wait for a deletion.
        saved.bUpdateEnc = 1u;
        if (VIO_LogicCtrlSetEncFormat(encHandle, out->savedCapRef, &saved) != 0) {
            VIO_TestDotAdd(94u);
            VM_LOG_ERR("VIO_LogicCtrlSetEncFormat failed(sdwRet = %u).", static_cast<uint32_t>(-1));
            return -1;
        }
        VIO_TestDotAdd(95u);
    }
    VIO_TestDotAdd(96u);
    return 0;
}
