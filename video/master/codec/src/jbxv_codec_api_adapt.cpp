// The codec calls: each finds the record, copies the codec type's function table from the
// loader, checks the member and calls the plug-in; and the web-capture MJPEG encoder.
#include "jbxv_codec_api_adapt.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "jbxv_img_msg.h"
#include "video_codec_open_dynamic.h"
#include "jbxv_codec_common.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_debug_switches.h"
#include "vyra_video_device_info.h"
#include "vyra_video_os_callbacks.h"
#include "vyra_video_timer.h"

namespace {

constexpr uint32_t kSlotYuvImages = VYRA_VIDEO_CODEC_TYPE_YUV;
constexpr uint32_t kSlotYuvControl = VYRA_VIDEO_CODEC_TYPE_MJPEG;
constexpr uint32_t kUnchosen = 0xFFFFFFFFu;

// The slot that takes YUV pass-through images, chosen once for the process.
std::atomic<uint32_t> g_yuvSlot{kUnchosen};

// A software re-create captured when it was scheduled: the callback and the stream number are
// not read from the record again, which may be deleted or reused by then.
struct ReCreate {
    VyraVideoRecreateSwEncFunc callback;
    int encStrNo;
    uint32_t timerId;
    bool pending;
};
std::mutex g_reCreateLock;
ReCreate g_reCreate[JBXV_ENC_NUM];
std::atomic<uint32_t> g_reCreateTicks{JBXV_SW_RECREATE_TICKS};

VyraVideoEncAdaptInfo g_webCapEnc;

// The function table of an encoder slot; false (logged) when there is no loader or the slot
// cannot be copied.
bool EncTable(uint32_t type, VideoCodecDynamicFun *fun)
{
    const VyraVideoDlopen *dl = GetDlHandle();
    if (dl == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "dlhandle");
        return false;
    }
    int rc = dl->UseEncDynamicFunction(static_cast<VyraVideoCodecTypes>(type), fun);
    if (rc != 0) {
        CODEC_LOG_ERR("%s is Invalid![0x%x][0x%x]", "ret", static_cast<uint32_t>(rc), 0u);
        return false;
    }
    return true;
}

// The decoder table of a slot: 0, or the copy's result (JBXV_CODEC_NO_LIB without a loader).
int DecTable(uint32_t type, VideoCodecDynamicFun *fun, bool logFailure)
{
    const VyraVideoDlopen *dl = GetDlHandle();
    if (dl == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "dlhandle");
        return static_cast<int>(JBXV_CODEC_NO_LIB);
    }
    int rc = dl->UseDecDynamicFunction(static_cast<VyraVideoCodecTypes>(type), fun);
    if (rc != 0 && logFailure) {
        CODEC_LOG_ERR("%s is Invalid![0x%x][0x%x]", "ret", static_cast<uint32_t>(rc), 0u);
    }
    return rc;
}

int Unbound(const char *member, uint32_t code)
{
    CODEC_LOG_ERR("%s is NULL!", member);
    return static_cast<int>(code);
}

// Type 7 (USB-camera YUV) is created, updated and deleted through the MJPEG slot.
uint32_t ControlSlot(uint32_t type)
{
    return type == VYRA_VIDEO_CODEC_TYPE_YUV ? kSlotYuvControl : type;
}

uint32_t YuvPassThroughSlot()
{
    uint32_t chosen = g_yuvSlot.load();
    if (chosen != kUnchosen) {
        return chosen;
    }
    const VyraVideoDlopen *dl = GetDlHandle();
    if (dl == nullptr) {
        return VYRA_VIDEO_CODEC_TYPE_BUTT;
    }
    for (uint32_t t : {6u, 4u, 2u}) {
        VideoCodecDynamicFun fun;
        if (dl->UseEncDynamicFunction(static_cast<VyraVideoCodecTypes>(t), &fun) == 0) {
            uint32_t expected = kUnchosen;
            (void)g_yuvSlot.compare_exchange_strong(expected, t);
            return g_yuvSlot.load();
        }
    }
    return VYRA_VIDEO_CODEC_TYPE_BUTT;
}

// The plug-in record of a decoder index (a wallpaper decoder from 28 on); null, logged, when
// there is none.
VyraVideoDecAdaptInfo *DecRecord(uint32_t decIdx)
{
    if (decIdx >= JBXV_DEC_NUM) {
        JbxvWallpaperDecMnt *wp = JBXV_GetWallpaperDecMnt(static_cast<int>(decIdx - JBXV_DEC_NUM));
        if (wp == nullptr) {
            CODEC_LOG_ERR("%s is NULL!", "wpDecMnt");
            return nullptr;
        }
        return &wp->decParams;
    }
    JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(decIdx);
    if (d == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "decMgnt");
        return nullptr;
    }
    return &d->decParams;
}

// The table of a decoder record's codec type, or the copy's failure as the call's result.
bool DecRecordTable(const VyraVideoDecAdaptInfo *rec, VideoCodecDynamicFun *fun, int *result)
{
    int rc = DecTable(rec->decParam.codecType, fun, true);
    if (rc != 0) {
        *result = rc;
        return false;
    }
    return true;
}

// The update of a decoder record: 0, the plug-in's failure, or the copy's.
int DecUpdate(VyraVideoDecAdaptInfo *rec)
{
    VideoCodecDynamicFun fun;
    int result = 1;
    if (!DecRecordTable(rec, &fun, &result)) {
        return result;
    }
    if (fun.updateDec == nullptr) {
        return Unbound("dyFun.updateDec", 1u);
    }
    int rc = fun.updateDec(rec);
    if (rc != 0) {
        CODEC_LOG_ERR("Update decoder failed");
        return rc;
    }
    VM_TRACE_INFO("Update decoder succeed");
    return 0;
}

void CancelReCreate(uint32_t encIdx)
{
    if (encIdx >= JBXV_ENC_NUM) {
        return;
    }
    uint32_t timer = 0u;
    {
        std::lock_guard<std::mutex> g(g_reCreateLock);
        if (!g_reCreate[encIdx].pending) {
            return;
        }
        timer = g_reCreate[encIdx].timerId;
        g_reCreate[encIdx] = ReCreate{};
    }
    (void)JBXV_DelTimer(&timer);
}

void ScheduleReCreate(uint32_t encIdx, const JbxvEncMgnt *rec)
{
    VyraVideoRecreateSwEncFunc cb = rec->encParams.encParam.encCallback.recreateSwEnc;
    if (encIdx >= JBXV_ENC_NUM || cb == nullptr) {
        return;
    }
    CancelReCreate(encIdx);
    JBXV_S_MESSAGE m;
    std::memset(&m, 0, sizeof m);
    m.ulSenderTaskIndex = TASKIDX_VCODEC;
    m.usMsgID = VIDEO_CODEC_SW_RECREATE_TIMER;
    m.usSubMsgID = static_cast<uint16_t>(encIdx);
    std::lock_guard<std::mutex> g(g_reCreateLock);
    ReCreate &r = g_reCreate[encIdx];
    r.callback = cb;
    r.encStrNo = static_cast<int>(JBXV_ENC_STREAM_BASE + rec->encNo);
    if (JBXV_SetTimer(g_reCreateTicks.load(), TASKIDX_VCODEC, 0u, &m, &r.timerId) != 0) {
        CODEC_LOG_ERR("Enc[%u] software re-create not scheduled", encIdx);
        r = ReCreate{};
        return;
    }
    r.pending = true;
}

}  // namespace

void JbxvCodecSeamSetReCreateTicks(uint32_t ticks)
{
    g_reCreateTicks.store(ticks != 0u ? ticks : JBXV_SW_RECREATE_TICKS);
}

void JbxvCodecSeamResetYuvSlot()
{
    g_yuvSlot.store(kUnchosen);
}

uint32_t JbxvCodecSeamReCreatePending(uint32_t encIdx)
{
    std::lock_guard<std::mutex> g(g_reCreateLock);
    return encIdx < JBXV_ENC_NUM && g_reCreate[encIdx].pending ? 1u : 0u;
}

const VyraVideoEncAdaptInfo *JbxvCodecSeamWebCapRecord()
{
    return &g_webCapEnc;
}

int JbxvCodecGetEncParams(VyraVideoEncAdaptInfo **out, uint32_t index, uint32_t *codecType)
{
    if (out == nullptr || codecType == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "encParams");
        return static_cast<int>(JBXV_CODEC_NO_ENC_RECORD);
    }
    if (index > JBXV_ENC_NONE_IDX) {
        uint32_t stm = index < JBXV_UVC_FIRST_ENC_IDX ? 0u : index - JBXV_UVC_FIRST_ENC_IDX;
        JbxvCodecUvcMgnt *uvc = JbxvCodecGetUvcMgnt(stm);
        if (uvc == nullptr) {
            CODEC_LOG_ERR("%s is NULL!", "uvcInfo");
            return static_cast<int>(JBXV_CODEC_NO_ENC_RECORD);
        }
        *out = &uvc->encParams;
        *codecType = uvc->codecType;
        return 0;
    }
    JbxvEncMgnt *enc = index < JBXV_ENC_NUM ? JBXV_CodecGetEncMgntByIdx(index) : nullptr;
    if (enc == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "encInfo");
        return static_cast<int>(JBXV_CODEC_NO_ENC_RECORD);
    }
    *out = &enc->encParams;
    *codecType = enc->codecType;
    return 0;
}

int JBXV_CodeciMediaCreEnc(uint32_t index)
{
    VyraVideoEncAdaptInfo *rec = nullptr;
    uint32_t type = 0u;
    JbxvEncMgnt *enc = nullptr;
    if (index > JBXV_ENC_NONE_IDX) {
        uint32_t stm = index < JBXV_UVC_FIRST_ENC_IDX ? 0u : index - JBXV_UVC_FIRST_ENC_IDX;
        JbxvCodecUvcMgnt *uvc = JbxvCodecGetUvcMgnt(stm);
        if (uvc == nullptr) {
            CODEC_LOG_ERR("JbxvCodecGetUvcMgnt error encIdx[%u]", index);
            return 1;
        }
        rec = &uvc->encParams;
        type = uvc->codecType;
        rec->deviceId = uvc->imgNo;
        rec->encParam.encLocation = 1u;
        rec->encParam.updateAfterCreate = 1u;
    } else {
        enc = index < JBXV_ENC_NUM ? JBXV_CodecGetEncMgntByIdx(index) : nullptr;
        if (enc == nullptr) {
            CODEC_LOG_ERR("%s is NULL!", "encInfo");
            return static_cast<int>(JBXV_CODEC_NO_ENC_RECORD);
        }
        rec = &enc->encParams;
        type = enc->codecType;
        rec->encNo = enc->encNo;
        rec->deviceId = enc->config[JBXV_ENC_CFG_IMG_TYPE];
        rec->encParam.updateAfterCreate = 0u;
        rec->encParam.streamKindCopy = enc->config[JBXV_ENC_CFG_STM_TYPE];
    }
    if (type == VYRA_VIDEO_CODEC_TYPE_H264_SW) {
        JbxvEncMgnt *sw = index < JBXV_ENC_NUM ? JBXV_CodecGetEncMgntByIdx(index) : nullptr;
        if (sw == nullptr) {
            CODEC_LOG_ERR("%s: get newEncInfo null,idx[%u]", "JBXV_CodeciMediaCreEnc", index);
            return 1;
        }
        if (sw->encParams.encParam.bitRate > JBXV_SW_H264_MAX_KBPS) {
            sw->encParams.encParam.bitRate = JBXV_SW_H264_MAX_KBPS;
        }
    }
    VM_TRACE_INFO("Create enc[%u] codecType[%u], encLocation[%d]", index, type,
                  static_cast<int>(rec->encParam.encLocation));
    VideoCodecDynamicFun fun;
    if (!EncTable(ControlSlot(type), &fun)) {
        return static_cast<int>(JBXV_CODEC_NO_LIB);
    }
    uint32_t kind = rec->encParam.streamKind;
    if (kind == 1u || kind == 2u) {
        // Page detection follows the debug shell's auxiliary-stream switch.
        rec->encParam.pageDetectOn = __atomic_load_n(&g_ulJbxvAuxPageDetect, __ATOMIC_RELAXED) != 0u ? 1u : 0u;
        VM_TRACE_INFO("Aux stream[%u] enablePageDetect=%u", index, rec->encParam.pageDetectOn);
    }
    if (fun.creEnc == nullptr) {
        return Unbound("dyFun.creEnc", JBXV_CODEC_NO_CRE_ENC);
    }
    int rc = fun.creEnc(rec);
    VM_LOG_INFO("VyraVideoCreateEncoder Enc[%u] ret[0x%08x], codecType[%u]", index, static_cast<uint32_t>(rc), type);
    if (type == VYRA_VIDEO_CODEC_TYPE_H264_HW && rc != 0) {
        // No hardware encoder: the stream goes on as a software one, re-created on VCODEC.
        VM_TRACE(JBXV_TRACE_WARN, "Enc[%u] hardware create failed ret[0x%08x], software re-create in 200 ms",
                 index, static_cast<uint32_t>(rc));
        VM_LOG_WARN("Enc[%u] hardware create failed ret[0x%08x], software re-create in 200 ms", index,
                    static_cast<uint32_t>(rc));
        if (enc != nullptr) {
            ScheduleReCreate(index, enc);
        }
        rc = 0;
    }
    if (rec->encParam.updateAfterCreate == 1u) {
        if (fun.updateEnc == nullptr) {
            return Unbound("dyFun.updateEnc", JBXV_CODEC_NO_UPDATE_ENC);
        }
        rc = fun.updateEnc(rec);
    }
    return rc;
}

void JbxvCodecDealSwReCreateTimerMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "msg");
        return;
    }
    uint32_t encIdx = msg->usSubMsgID;
    if (encIdx >= JBXV_ENC_NUM) {
        return;
    }
    ReCreate r;
    {
        std::lock_guard<std::mutex> g(g_reCreateLock);
        r = g_reCreate[encIdx];
        g_reCreate[encIdx] = ReCreate{};
    }
    if (!r.pending) {
        return; // deleted or re-created meanwhile
    }
    (void)JBXV_DelTimer(&r.timerId);
    (void)r.callback(r.encStrNo);
}

int JBXV_CodeciMediaDelEnc(uint32_t index)
{
    VyraVideoEncAdaptInfo *rec = nullptr;
    uint32_t type = 0u;
    int rc = JbxvCodecGetEncParams(&rec, index, &type);
    if (rc != 0) {
        CODEC_LOG_ERR("%s is Invalid![0x%x][0x%x]", "ret", static_cast<uint32_t>(rc), 0u);
        return rc;
    }
    CancelReCreate(index);
    VM_TRACE_INFO("Delete enc[%u] codecType[%u]", index, type);
    VideoCodecDynamicFun fun;
    if (!EncTable(ControlSlot(type), &fun)) {
        return static_cast<int>(JBXV_CODEC_NO_LIB);
    }
    if (fun.delEnc == nullptr) {
        return Unbound("dyFun.delEnc", JBXV_CODEC_NO_DEL_ENC);
    }
    rc = fun.delEnc(rec);
    VM_LOG_INFO("VyraVideoDeleteEncoder Enc[%u] ret[0x%08x], codecType[%u]", index, static_cast<uint32_t>(rc), type);
    return rc;
}

int JBXV_CodeciMediaReqIFrame(uint32_t index)
{
    VyraVideoEncAdaptInfo *rec = nullptr;
    uint32_t type = 0u;
    int rc = JbxvCodecGetEncParams(&rec, index, &type);
    if (rc != 0) {
        return rc;
    }
    if (type != VYRA_VIDEO_CODEC_TYPE_H264_HW && type != VYRA_VIDEO_CODEC_TYPE_H265_HW) {
        VM_TRACE_INFO("Enc[%u] codecType[%d], not surport requst I frame yet", index, static_cast<int>(type));
        return 1;
    }
    VideoCodecDynamicFun fun;
    if (!EncTable(type, &fun)) {
        return static_cast<int>(JBXV_CODEC_NO_LIB);
    }
    if (fun.updateEnc == nullptr) {
        return Unbound("dyFun.updateEnc", JBXV_CODEC_NO_UPDATE_ENC);
    }
    rec->encParam.iFrmRequest = 1u;
    VM_TRACE_INFO("Upgrate enc[%u] codecType[%d]", index, static_cast<int>(type));
    rc = fun.updateEnc(rec);
    VM_TRACE_INFO("CodeciMediaReqIFrame Enc[%u] ret[0x%08x], codecType[%d]", index, static_cast<uint32_t>(rc),
                  static_cast<int>(type));
    return rc;
}

int JBXV_CodeciMediaEncParamUpdate(uint32_t index)
{
    VyraVideoEncAdaptInfo *rec = nullptr;
    uint32_t type = 0u;
    int rc = JbxvCodecGetEncParams(&rec, index, &type);
    if (rc != 0) {
        return rc;
    }
    VM_TRACE_DEBUG("Upgrate enc[%u] codecType[%d]", index, static_cast<int>(type));
    VideoCodecDynamicFun fun;
    if (!EncTable(ControlSlot(type), &fun)) {
        return static_cast<int>(JBXV_CODEC_NO_LIB);
    }
    if (fun.updateEnc == nullptr) {
        return Unbound("dyFun.updateEnc", JBXV_CODEC_NO_UPDATE_ENC);
    }
    rc = fun.updateEnc(rec);
    if (rc != 0) {
        CODEC_LOG_ERR("Update Enc[%u] Fail! ret[0x%08x]", index, static_cast<uint32_t>(rc));
    }
    return rc;
}

int JBXV_CodeciMediaEncOneImg(uint32_t index, tagVyraVideoCodecImgInfo *img)
{
    VyraVideoEncAdaptInfo *rec = nullptr;
    uint32_t type = 0u;
    int rc = JbxvCodecGetEncParams(&rec, index, &type);
    if (rc != 0) {
        return rc;
    }
    VM_TRACE_DEBUG("EncOneImg enc[%u] codecType[%d]", index, static_cast<int>(type));
    if (type == VYRA_VIDEO_CODEC_TYPE_BUTT) {
        type = YuvPassThroughSlot();
    }
    if (type > VYRA_VIDEO_CODEC_TYPE_YUV) {
        CODEC_LOG_ERR("codecType[%d] is not suport", static_cast<int>(type));
        return 1;
    }
    VideoCodecDynamicFun fun;
    if (!EncTable(type == VYRA_VIDEO_CODEC_TYPE_YUV ? kSlotYuvImages : type, &fun)) {
        return static_cast<int>(JBXV_CODEC_NO_LIB);
    }
    if (fun.encImage == nullptr) {
        return Unbound("dyFun.encImage", JBXV_CODEC_NO_ENC_IMAGE);
    }
    rc = fun.encImage(rec, img);
    if (rc != 0 && rc != VYRA_VIDEO_ENC_IMG_SKIPPED) {
        VM_TRACE_ERR("VyraVideoEncOneImage Fail! EncNo[%u] ret[0x%08x]", rec->encNo, static_cast<uint32_t>(rc));
    }
    return rc;
}

void JBXV_CodeciMediaEncTickOneSecond(uint32_t index)
{
    if (JBXV_CodecGetEncMgntByIdx(index) == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pEncMgnt");
    }
}

int JBXV_CodeciMediaCreDec(uint32_t decIdx, bool isReCreate)
{
    VyraVideoDecAdaptInfo *rec = DecRecord(decIdx);
    if (rec == nullptr) {
        return 1;
    }
    VyraVideoCodecDecParam &p = rec->decParam;
    VM_LOG_INFO("Create dec[%u] codecType[%d] isReCreate[%d]", decIdx, static_cast<int>(p.codecType),
                isReCreate ? 1 : 0);
    if (isReCreate) {
        p.frameWord = 0xC0FFu;
    }
    VideoCodecDynamicFun fun;
    int rc = DecTable(p.codecType, &fun, false);
    if (rc != 0 && decIdx < JBXV_DEC_NUM &&
        (p.codecType == VYRA_VIDEO_CODEC_TYPE_H264_HW || p.codecType == VYRA_VIDEO_CODEC_TYPE_H265_HW)) {
        // No hardware decoder of this kind: the record turns to the software one for good.
        p.codecType = p.codecType == VYRA_VIDEO_CODEC_TYPE_H264_HW ? VYRA_VIDEO_CODEC_TYPE_H264_SW
                                                                    : VYRA_VIDEO_CODEC_TYPE_H265_SW;
        rc = DecTable(p.codecType, &fun, false);
    }
    if (rc != 0) {
        CODEC_LOG_ERR("%s is Invalid![0x%x][0x%x]", "ret", static_cast<uint32_t>(rc), 0u);
        return rc;
    }
    if (fun.creDec == nullptr) {
        return Unbound("dyFun.creDec", 1u);
    }
    rc = fun.creDec(rec);
    if (rc != 0) {
        CODEC_LOG_ERR("Create Dec[%u] failed! ret[0x%08x]", decIdx, static_cast<uint32_t>(rc));
        return 1;
    }
    if (isReCreate && decIdx < JBXV_DEC_NUM && p.decCallback.reportReCreateDone != nullptr) {
        (void)p.decCallback.reportReCreateDone(static_cast<int>(decIdx));
    }
    return 0;
}

int JBXV_CodeciMediaDelDec(uint32_t decIdx)
{
    VyraVideoDecAdaptInfo *rec = DecRecord(decIdx);
    if (rec == nullptr) {
        return 1;
    }
    VM_TRACE_INFO("Delete dec[%u] codecType[%d]", decIdx, static_cast<int>(rec->decParam.codecType));
    VideoCodecDynamicFun fun;
    int result = 1;
    if (!DecRecordTable(rec, &fun, &result)) {
        return result;
    }
    if (fun.delDec == nullptr) {
        return Unbound("dyFun.delDec", 1u);
    }
    int rc = fun.delDec(rec);
    if (rc != 0) {
        CODEC_LOG_ERR("Delete DecIdx[%u] Error! ret[0x%08x]", decIdx, static_cast<uint32_t>(rc));
        return 1;
    }
    return 0;
}

int JBXV_CodeciMediaPauseDec(uint32_t decIdx)
{
    JbxvDecMgnt *d = JBXV_CodecGetDecMgntByIdx(decIdx);
    if (d == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "decMgnt");
        return 1;
    }
    VyraVideoDecAdaptInfo *rec = &d->decParams;
    VM_TRACE_INFO("Pause dec[%u] codecType[%u]", decIdx, rec->decParam.codecType);
    VideoCodecDynamicFun fun;
    int result = 1;
    if (!DecRecordTable(rec, &fun, &result)) {
        return result;
    }
    if (fun.pauseDec == nullptr) {
        return Unbound("dyFun.pauseDec", 1u);
    }
    int rc = fun.pauseDec(rec);
    if (rc != 0) {
        CODEC_LOG_ERR("Pause DecIdx[%u] Error!eRet[0x%08x]", decIdx, static_cast<uint32_t>(rc));
        return rc;
    }
    VM_TRACE_INFO("Pause DecIdx[%u] succeed!", decIdx);
    return 0;
}

int CodecApiAdaptNotifyWindowUpdate(uint32_t decIdx, uint32_t winHandle, uint32_t displayValue, uint8_t windowFlag)
{
    VyraVideoDecAdaptInfo *rec = DecRecord(decIdx);
    if (rec == nullptr) {
        return 1;
    }
    VM_TRACE_INFO("CodecApiAdaptNotifyWindowUpdate decIdx[%u] winHandle=%llu", decIdx,
                  static_cast<unsigned long long>(winHandle));
    // The plug-in sees the new window; the stored record keeps the configured one.
    VyraVideoDecAdaptInfo copy = *rec;
    copy.decParam.winHandle = winHandle;
    copy.decParam.displayValue = displayValue;
    copy.decParam.winFlag = windowFlag;
    return DecUpdate(&copy);
}

int JBXV_UpdateDec(uint32_t decIdx)
{
    VyraVideoDecAdaptInfo *rec = DecRecord(decIdx);
    if (rec == nullptr) {
        return 1;
    }
    VM_TRACE_INFO("Update dec[%u] codecType[%d]", decIdx, static_cast<int>(rec->decParam.codecType));
    VM_LOG_INFO("JBXV_UpdateDec dec[%u] codecType[%d] winHandle=%llu", decIdx,
                static_cast<int>(rec->decParam.codecType), static_cast<unsigned long long>(rec->decParam.winHandle));
    return DecUpdate(rec);
}

int JBXV_CodeciMediaDecOneStream(uint32_t decIdx, const uint8_t *stream, int length, uint32_t frameWord)
{
    if (stream == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "pRawStream");
        return 1;
    }
    VyraVideoDecAdaptInfo *rec = DecRecord(decIdx);
    if (rec == nullptr) {
        return 1;
    }
    if (decIdx < JBXV_DEC_NUM) {
        rec->decParam.frameWord = frameWord;
    }
    VM_TRACE_DEBUG("recv: decoder frameSeq[%u] DecStream dec[%u] codecType[%d]", rec->decParam.frameSeq, decIdx,
                   static_cast<int>(rec->decParam.codecType));
    VideoCodecDynamicFun fun;
    int result = 1;
    if (!DecRecordTable(rec, &fun, &result)) {
        return 1;
    }
    if (fun.decStream == nullptr) {
        return Unbound("dyFun.decStream", 1u);
    }
    int rc = fun.decStream(rec, stream, length);
    if (rc != 0) {
        VM_TRACE_ERR("process_buffer No[%u] Fail! ret[0x%08x]", decIdx, static_cast<uint32_t>(rc));
        return 1;
    }
    return 0;
}

int JBXV_CodeciMediaDecRelaseDecBuff(tagOS_S_VIDEO_CODEC_IMG_INFO *img)
{
    const VyraVideoDlopen *dl = GetDlHandle();
    if (dl == nullptr) {
        // Nobody can take the image back: it is not released.
        CODEC_LOG_ERR("%s is NULL!", "dlhandle");
        return 0;
    }
    VM_TRACE_DEBUG("Release dec img buffer start");
    if (img == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "pBuffer");
        return 0;
    }
    VideoCodecDynamicFun fun;
    if (dl->UseDecDynamicFunction(static_cast<VyraVideoCodecTypes>(img->codecType), &fun) != 0) {
        CODEC_LOG_ERR("UseDecDynamicFunction err");
        return 0;
    }
    if (fun.relaseDec == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "dyFun.relaseDec");
        return 0;
    }
    if (fun.relaseDec(img) != 0u) {
        CODEC_LOG_ERR("Release buffer failed");
        return 0;
    }
    VM_TRACE_DEBUG("Release dec img buffer succeed");
    return 1;
}

int JBXV_RegisterOsRelaseDecBuffer(unsigned, void *buffer)
{
    if (buffer == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pBuf");
        CODEC_LOG_ERR("%s is NULL!", "pBuf");
        return 1;
    }
    return JBXV_CodeciMediaDecRelaseDecBuff(static_cast<tagOS_S_VIDEO_CODEC_IMG_INFO *>(buffer));
}

void JbxvCodeciMediaGetJpegEncoderParam(uint32_t channel, VyraVideoEncAdaptInfo *out)
{
    if (out == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "encParam");
        return;
    }
    std::memset(out, 0, sizeof *out);
    VyraVideoCodecEncParam &p = out->encParam;
    out->readyFlag = 1u;
    out->encNo = JBXV_WEBCAP_ENC_NO;
    out->deviceId = JBXV_WEBCAP_DEVICE_ID;
    p.codecType = VYRA_VIDEO_CODEC_TYPE_MJPEG;
    p.channel = channel;
    p.encCallback.encDataOutProcess = JbxvCodeciMediaOutputJpegStream;
    p.encCallback.getClockTime = JBXV_CLK_getltime;
    p.streamKind = 1u;
    p.width = 1920u;
    p.height = 1080u;
    p.widthAgain = 1080u;
    p.effWidth = 1920u;
    p.effHeight = 1080u;
    p.rcType = 0u;
    p.frameRate = 1u;
    p.bitRate = 8000u;
    p.maxBitRate = 8000000u;
    p.colorGamut0 = 1u;
    p.colorGamut1 = 1u;
    p.graphLinkId = 540u;
    p.qp[0] = 76;
    p.qp[1] = 74;
}

int JbxvCodeciMediaCreateWebCapEnc(uint32_t width, uint32_t height)
{
    JbxvCodeciMediaGetJpegEncoderParam(JBXV_WEBCAP_ENC_NO, &g_webCapEnc);
    VyraVideoCodecEncParam &p = g_webCapEnc.encParam;
    p.width = width;
    p.widthAgain = width;
    p.effWidth = width;
    p.height = height;
    p.effHeight = height;
    VM_TRACE_INFO("Create enc[%u] codecType[%u]", JBXV_WEBCAP_ENC_NO, VYRA_VIDEO_CODEC_TYPE_MJPEG);
    VideoCodecDynamicFun fun;
    if (!EncTable(VYRA_VIDEO_CODEC_TYPE_MJPEG, &fun)) {
        return static_cast<int>(JBXV_CODEC_NO_LIB);
    }
    if (fun.creEnc == nullptr) {
        return Unbound("dyFun.creEnc", JBXV_CODEC_NO_CRE_ENC);
    }
    int rc = fun.creEnc(&g_webCapEnc);
    VM_LOG_INFO("VyraVideoCreateEncoder Enc[%u] ret[0x%08x], codecType[%u]", JBXV_WEBCAP_ENC_NO,
                static_cast<uint32_t>(rc), VYRA_VIDEO_CODEC_TYPE_MJPEG);
    return rc;
}

int JbxvCodeciMediaDeleteWebCapEnc(void)
{
    VM_TRACE_INFO("Create enc[%u] codecType[%u]", JBXV_WEBCAP_ENC_NO, VYRA_VIDEO_CODEC_TYPE_MJPEG);
    VideoCodecDynamicFun fun;
    if (!EncTable(VYRA_VIDEO_CODEC_TYPE_MJPEG, &fun)) {
        return static_cast<int>(JBXV_CODEC_NO_LIB);
    }
    if (fun.delEnc == nullptr) {
        return Unbound("dyFun.delEnc", JBXV_CODEC_NO_DEL_ENC);
    }
    int rc = fun.delEnc(&g_webCapEnc);
    VM_LOG_INFO("VyraVideoDeleteEncoder Enc[%u] ret[0x%08x], codecType[%u]", JBXV_WEBCAP_ENC_NO,
                static_cast<uint32_t>(rc), VYRA_VIDEO_CODEC_TYPE_MJPEG);
    return rc;
}

int JbxvCodecEncOneWebCapMjpegImg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "msg");
        return 1;
    }
    const auto *img = reinterpret_cast<const JbxvImgMsgInfo *>(msg->ulParam1);
    if (img == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "msg->ulParam1");
        return 1;
    }
    VM_TRACE_DEBUG("EncOneImg enc[%u] codecType[%d]", JBXV_WEBCAP_ENC_NO, static_cast<int>(VYRA_VIDEO_CODEC_TYPE_MJPEG));
    VideoCodecDynamicFun fun;
    if (!EncTable(VYRA_VIDEO_CODEC_TYPE_MJPEG, &fun)) {
        return static_cast<int>(JBXV_CODEC_NO_LIB);
    }
    if (fun.encImage == nullptr) {
        return Unbound("dyFun.encImage", JBXV_CODEC_NO_ENC_IMAGE);
    }
    int rc = fun.encImage(&g_webCapEnc, img->imgHeader);
    if (rc != 0 && rc != VYRA_VIDEO_ENC_IMG_SKIPPED) {
        VM_TRACE_ERR("VyraVideoEncOneImage Fail! EncNo[%u] ret[0x%08x]", JBXV_WEBCAP_ENC_NO, static_cast<uint32_t>(rc));
    }
    return rc;
}

int JbxvCodeciMediaOutputJpegStream(int channel, VyraVideoCodecEncStreamInfo *info, int uvcType)
{
    if (info == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "pstStreamInfo");
        return 1;
    }
    if (info->pStmBuffer == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "pstStreamInfo->pStmBuffer");
        return 1;
    }
    uint32_t size = info->stmBuffSize;
    if (size == 0u) {
        CODEC_LOG_ERR("%s is Invalid!", "pstStreamInfo->stmBuffSize");
        return 1;
    }
    if (size > JBXV_JPEG_MAX_LEN) {
        CODEC_LOG_ERR("dataLen=%u error", size);
        return 1;
    }
    VM_TRACE_DEBUG("chnNo=%u imgNo=%u eFrameType=%u stmBuffSize=%zu uvcType=%u", static_cast<uint32_t>(channel),
                   info->imageNo, info->eFrameType, static_cast<size_t>(size), static_cast<uint32_t>(uvcType));
    // The receiver is told size + 128 bytes: the buffer holds that many, the tail zeroed.
    uint32_t announced = size + JBXV_JPEG_TAIL_LEN;
    auto *buf = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QWP, announced, __func__, __LINE__));
    if (buf == nullptr) {
        CODEC_LOG_ERR("imageBuffe is null! channelID[%u] bufferLen[%u]", static_cast<uint32_t>(channel), announced);
    } else {
        std::memcpy(buf, info->pStmBuffer, size);
        std::memset(buf + size, 0, JBXV_JPEG_TAIL_LEN);
        TagJbxvSmsg req;
        std::memset(&req, 0, sizeof req);
        req.ulWithData = 1u;
        req.ulBuffType = JBXV_BUFFER_QWP;
        req.usMsgID = SWITCH_MSG_MJPEG_STREAM;
        req.usSubMsgID = JBXV_WEBCAP_ENC_NO;
        req.ulParam1 = reinterpret_cast<uintptr_t>(buf);
        req.ulParam2 = announced;
        if (JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCODEC, JBXV_GetMasterCpuId(), TASKIDX_VIO, req) != 0) {
            CODEC_LOG_ERR("failed to send SWITCH_MSG_MJPEG_STREAM to VIO");
            (void)JBXV_ReturnBuffer_FuncLine(buf, announced, JBXV_BUFFER_QWP, __func__, __LINE__);
        }
    }
    TagJbxvSmsg stop;
    std::memset(&stop, 0, sizeof stop);
    stop.ulBuffType = JBXV_BUFFER_BUTT;
    stop.usMsgID = OSV_E_MSG_STOP_INNER_CAMERA_SNAPSHOT;
    stop.usSubMsgID = JBXV_WEBCAP_ENC_NO;
    uint32_t cpu = JBXV_GetLocalCpuId();
    if (JBXV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VLKSCFG, stop) != 0) {
        CODEC_LOG_ERR("failed to send OSV_E_MSG_STOP_INNER_CAMERA_SNAPSHOT to TASKIDX_OSV_AGENT_CONFIG");
    }
    return 0;
}
