// Encoder management's requests: the two-message create, update and delete, the rate, I-frame
// interval and fast-update requests, and the dispatch of VCODEC's encoder messages.

#include "jbxv_codec_enc_internal.h"

using namespace jbxv_enc;

namespace {

std::atomic<uint32_t> g_lastIdrTime[JBXV_ENC_NUM];

void ReturnBlock(JBXV_S_MESSAGE *msg)
{
    if (msg->ulParam1 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, JBXV_BUFFER_QMSG,
                                         __func__, __LINE__);
    }
}

// The ready index of an encoder number with the request handlers' messages; 12 for none.
uint32_t ReadyIdx(uint32_t encNo)
{
    uint32_t idx = JBXV_CodecGetReadyEncIdxByEncNo(encNo);
    if (idx >= kNone) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "encIdx", idx, "(12)", kNone);
    }
    return idx;
}

void ReplaceImgNoInImgNoLinkIdMap(uint32_t imgNo, uint32_t linkId)
{
    MapLock l;
    auto &map = LinkMap();
    for (auto it = map.begin(); it != map.end();) {
        if (it->second == imgNo) {
            VM_TRACE_INFO("g_imgNoLinkMap erase linkId[%u] imgNo[%u]", it->first, imgNo);
            it = map.erase(it);
        } else {
            ++it;
        }
    }
    map[linkId] = imgNo;
    VM_TRACE_INFO("g_imgNoLinkMap insert linkId[%u] imgNo[%u]", linkId, imgNo);
}

void DeleteImgNoLinkMap(uint32_t linkId)
{
    VM_TRACE_INFO("linkNum[%u] delete enter", linkId);
    MapLock l;
    (void)LinkMap().erase(linkId);
    VM_TRACE_INFO("linkNum[%u] delete success", linkId);
}

// Macroblocks per second of the created hardware encoders against the ability of the type.
void ComputeExceedMacroblockPerSec(const VyraVideoEncAdaptInfo &params)
{
    uint32_t type = params.encParam.codecType;
    if (type != VYRA_VIDEO_CODEC_TYPE_H264_HW && type != VYRA_VIDEO_CODEC_TYPE_H265_HW) {
        return;
    }
    const VyraVideoDlopen *dl = GetDlHandle();
    if (dl == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "dlhandle");
        return;
    }
    VideoCodecDynamicFun fun;
    int rc = dl->UseEncDynamicFunction(static_cast<VyraVideoCodecTypes>(type), &fun);
    if (rc != 0) {
        CODEC_LOG_ERR("%s is Invalid!", "ret");
        return;
    }
    if (fun.getAbility == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "dyFun.getAbility");
        return;
    }
    VyraVideoCodecAbility ability;
    std::memset(&ability, 0, sizeof ability);
    if (fun.getAbility(&ability) != 0) {
        CODEC_LOG_ERR("Get enc capability failed codecType");
        return;
    }
    int64_t sum = static_cast<int64_t>(JBXV_ComputeEncCapability());
    if (params.encParam.encCallback.mbReport != nullptr) {
        params.encParam.encCallback.mbReport(static_cast<int>(sum - static_cast<int64_t>(ability.maxMbPerSec)));
    }
}

// The plug-in encoder of a configured record, created once the node start is known.
int CreatePluginEncoder(JbxvEncMgnt *rec)
{
    int rc = JBXV_CodeciMediaCreEnc(rec->encNo);
    if (rc != 0) {
        return rc;
    }
    JbxvAtomicStore(rec->created, 1u);
    rec->createTime = Now();
    JbxvCodecTimerWant();
    ComputeExceedMacroblockPerSec(rec->encParams);
    return 0;
}

// Under the index semaphore: bit rate of the record and the plug-in record from a new total.
void ApplyBitRate(JbxvEncMgnt *rec, uint32_t real)
{
    Cfg(rec)[kCfgEncBitRate] = real;
    Cfg(rec)[kCfgBitRateCopy] = real;
    rec->encParams.encParam.bitRate = real / 1000u;
    rec->encParams.encParam.maxBitRate = MaxBitRateOf(real);
}

int SetNewBitRate(uint32_t idx, uint32_t total)
{
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(idx);
    uint32_t *cfg = Cfg(rec);
    VM_TRACE_INFO("Encoder[%u] modify BT, oldBt(%u), newBt(%u).", idx, cfg[kCfgEncBitRate], total);
    uint32_t real = JBXV_CodecGetRealBitrateByTotalBitrate(cfg[kCfgFlowCtrlMode], cfg[kCfgCallBitRate], total);
    if (real < JBXV_ENC_MIN_BITRATE) {
        VM_TRACE_INFO("BR[%u] less than [%u], reset", real, JBXV_ENC_MIN_BITRATE);
        real = JBXV_ENC_MIN_BITRATE;
    }
    uint32_t old = cfg[kCfgEncBitRate];
    uint32_t oldCopy = cfg[kCfgBitRateCopy];
    uint32_t oldKbps = rec->encParams.encParam.bitRate;
    uint32_t oldMax = rec->encParams.encParam.maxBitRate;
    ApplyBitRate(rec, real);
    if (rec->created == 1u) {
        int rc = JBXV_CodeciMediaEncParamUpdate(idx);
        if (rc != 0) {
            cfg[kCfgEncBitRate] = old;
            cfg[kCfgBitRateCopy] = oldCopy;
            rec->encParams.encParam.bitRate = oldKbps;
            rec->encParams.encParam.maxBitRate = oldMax;
            CODEC_LOG_ERR("Encode update EncIdx[%u] bitRate[%u] maxBitRate[%u] err[0x%08x]", idx, real,
                          MaxBitRateOf(real), static_cast<uint32_t>(rc));
            return rc;
        }
        VM_TRACE_INFO("Encode update EncIdx[%u] bitRate[%u] maxBitRate[%u] success", idx, real, MaxBitRateOf(real));
    }
    return 0;
}

int SetNewFrameRate(uint32_t idx, uint32_t rate)
{
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(idx);
    uint32_t *cfg = Cfg(rec);
    uint32_t old = cfg[kCfgEncFrmRate];
    uint32_t oldPlugin = rec->encParams.encParam.frameRate;
    VM_TRACE_INFO("Encoder[%d] modify encfr, oldfr(%d), newfr(%d).", static_cast<int>(idx), static_cast<int>(old),
                  static_cast<int>(rate));
    cfg[kCfgEncFrmRate] = rate;
    rec->encParams.encParam.frameRate = rate;
    if (rec->created == 1u) {
        int rc = JBXV_CodeciMediaEncParamUpdate(idx);
        if (rc != 0) {
            cfg[kCfgEncFrmRate] = old;
            rec->encParams.encParam.frameRate = oldPlugin;
            CODEC_LOG_ERR("Enc[%u] update, frmRate[%u] err[0x%08x]", idx, rate, static_cast<uint32_t>(rc));
            // A plug-in error is negative; reporting it as success would hide the failed change.
            return rc < 0 ? 1 : rc;
        }
        VM_TRACE_INFO("Encoder update, EncIdx[%u] frmRate[%u] success", idx, rate);
    }
    if (rate != 0u) {
        rec->timeStep = 90000u / rate;
    }
    return 0;
}

bool FindIdx(JBXV_S_MESSAGE *msg, uint32_t *idx, const uint32_t **block)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        CODEC_LOG_ERR("%s is NULL!", msg == nullptr ? "userMsg" : "userMsg->ulParam1");
        return false;
    }
    *block = reinterpret_cast<const uint32_t *>(msg->ulParam1);
    *idx = ReadyIdx((*block)[0]);
    return *idx < kNone;
}

}  // namespace

// ---- Requests ------------------------------------------------------------------------------

int JBXV_CodecCreateEncByParams(JbxvEncMgnt *rec, uint32_t *config)
{
    int rc = JBXV_CodecConvertConfig2EncParam(rec, config, true);
    if (rc != 0) {
        CODEC_LOG_ERR("Enc[%u] JBXV_CodecConvertConfig2EncParam Fail, ret[%u]", config != nullptr ? config[0] : 0u,
                      static_cast<uint32_t>(rc));
        return 1;
    }
    rec->ready = 1u;
    rec->encParams.readyFlag = 1u;
    uint32_t linkId = rec->config[kCfgOsLinkId];
    bool present = false;
    {
        MapLock l;
        present = LinkMap().count(linkId) != 0u;
    }
    if (!present) {
        ENC_LOG_INFO("wait for start message, EncNo[%u] location[%d] linkId[%u]", rec->encNo,
                     static_cast<int>(rec->encLocation), linkId);
        return 0;
    }
    rc = CreatePluginEncoder(rec);
    if (rc != 0) {
        CODEC_LOG_ERR("EncNo[%u] create err[0x%08x]! linkId[%u]", rec->encNo, static_cast<uint32_t>(rc), linkId);
        return rc;
    }
    ENC_LOG_INFO("Encoder create success, EncNo[%u] location[%d] linkId[%u]", rec->encNo,
                 static_cast<int>(rec->encLocation), linkId);
    return 0;
}

int JBXV_CodecDealCreateEnc(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        CODEC_LOG_ERR("%s is NULL!", msg == nullptr ? "userMsg" : "userMsg->ulParam1");
        return 1;
    }
    auto *cfg = reinterpret_cast<uint32_t *>(msg->ulParam1);
    ENC_LOG_INFO("Encoder create, EncNo[%u] inEngNo[%d] encLocation[%d] oslinkId[%u]", cfg[kCfgEncNo],
                 static_cast<int>(cfg[kCfgInEngNo]), static_cast<int>(cfg[kCfgEncLocation]), cfg[kCfgOsLinkId]);
    uint32_t encNo = cfg[kCfgEncNo];
    if (encNo >= JBXV_ENC_NUM) {
        CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "udwEncNo", encNo, "(12)", kNone);
        return 1;
    }
    IdxLock lock(encNo);
    int rc = JBXV_CodecCreateEncByParams(JBXV_CodecGetEncMgntByIdx(encNo), cfg);
    if (rc != 0) {
        CODEC_LOG_ERR("Encoder create err[0x%08x], EncNo[%u], Proto[%u], Width[%u], Height[%u]",
                      static_cast<uint32_t>(rc), encNo, cfg[kCfgEncProto], cfg[kCfgWidth], cfg[kCfgHeight]);
        (void)JBXV_CodecCallback(static_cast<int>(cfg[kCfgHandle]), static_cast<int>(VIO_E_MSG_DISCONNECT_ENC_ENGING),
                                 0);
    }
    return rc;
}

int JBXV_CodecDealOslinkStartEnc(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "userMsg");
        return 1;
    }
    uint32_t imgNo = msg->usSubMsgID;
    auto linkId = static_cast<uint32_t>(msg->ulParam1);
    if (msg->ulParam2 != 8u) {
        CODEC_LOG_ERR("%s is Invalid![0x%x][0x%x]", "type", msg->ulParam2, 8u);
        return 1;
    }
    VM_TRACE_INFO("Codec start enc! imgNo[%u] oslinkId[%u] type[%d]", imgNo, linkId, static_cast<int>(msg->ulParam2));
    uint32_t encNo = JBXV_CodecGetEncNoByImgNo(imgNo);
    if (encNo >= JBXV_ENC_NUM) {
        ReplaceImgNoInImgNoLinkIdMap(imgNo, linkId);
        ENC_LOG_INFO("Start Encoder wait for create message! imgNo[%u] oslinkId[%u] type[%d]", imgNo, linkId,
                     static_cast<int>(msg->ulParam2));
        return 0;
    }
    IdxLock lock(encNo);
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(encNo);
    if (rec->config[kCfgOsLinkId] != linkId) {
        ReplaceImgNoInImgNoLinkIdMap(imgNo, linkId);
        CODEC_LOG_ERR("oslinkId does not match. EncNo[%u] oslinkId[%u] udwEncLinkNum[%u]", encNo, linkId,
                      rec->config[kCfgOsLinkId]);
        return 1;
    }
    if (rec->ready != 1u || rec->created == 1u) {
        return 0;
    }
    int rc = CreatePluginEncoder(rec);
    if (rc != 0) {
        CODEC_LOG_ERR("EncNo[%u] create err[0x%08x]", encNo, static_cast<uint32_t>(rc));
        return 1;
    }
    ENC_LOG_INFO("EncNo[%u] create success, encLocation[%d]", encNo, static_cast<int>(rec->encLocation));
    return 0;
}

int JBXV_CodecDealUpdateEnc(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        CODEC_LOG_ERR("%s is NULL!", msg == nullptr ? "userMsg" : "userMsg->ulParam1");
        return 1;
    }
    auto *cfg = reinterpret_cast<uint32_t *>(msg->ulParam1);
    ENC_LOG_INFO("Encoder update, EncNo[%u] inEngNo[%d]", cfg[kCfgEncNo], static_cast<int>(cfg[kCfgInEngNo]));
    uint32_t idx = JBXV_CodecGetReadyEncIdxByEncNo(cfg[kCfgEncNo]);
    if (idx >= kNone) {
        CODEC_LOG_ERR("EncNo[%u] get channel failed", cfg[kCfgEncNo]);
        return 1;
    }
    IdxLock lock(idx);
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(idx);
    bool convert = cfg[kCfgEncProto] != 1u;
    if (convert) {
        int rc = JBXV_CodecConvertConfig2EncParam(rec, cfg, false);
        if (rc != 0) {
            CODEC_LOG_ERR("Encoder ConvertConfig2EncParam err[0x%08x], EncNo[%u]", static_cast<uint32_t>(rc),
                          cfg[kCfgEncNo]);
            return 1;
        }
    }
    if (rec->encParams.encHandle == nullptr) {
        ENC_LOG_INFO("EncNo[%u], hEncStmHandle not create omx yet, Callback to VIO_E_MSG_ENC_IS_UPDATED", rec->encNo);
        (void)JBXV_CodecCallback(static_cast<int>(rec->config[kCfgHandle]), static_cast<int>(VIO_E_MSG_ENC_IS_UPDATED),
                                 0);
    }
    if (convert && rec->created == 1u) {
        VyraVideoJudgeEncLocationAndUpdate(rec->encLocation, idx);
        ENC_LOG_INFO("Encoder update success, EncNo[%u] update success, W x H[%u %u]", rec->encNo,
                     rec->config[kCfgWidth], rec->config[kCfgHeight]);
        (void)JBXV_CodecCallback(static_cast<int>(rec->config[kCfgHandle]), static_cast<int>(VIO_E_MSG_ENC_IS_UPDATED),
                                 0);
    }
    ENC_LOG_INFO("Encoder update success, EncNo[%u] update success", rec->encNo);
    return 0;
}

void VyraVideoJudgeEncLocationAndUpdate(uint32_t location, uint32_t idx)
{
    if (location != 1u) {
        return;
    }
    if (JBXV_CodeciMediaEncParamUpdate(idx) != 0) {
        CODEC_LOG_ERR("Videoproxy update enc param fail encIdx[%d]!", static_cast<int>(idx));
    }
}

int JBXV_CodecDealDeleteEnc(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        CODEC_LOG_ERR("%s is NULL!", msg == nullptr ? "userMsg" : "userMsg->ulParam1");
        return 1;
    }
    const auto *block = reinterpret_cast<const uint32_t *>(msg->ulParam1);
    ENC_LOG_INFO("Encoder delete EncNo[%u]", block[0]);
    uint32_t idx = JBXV_CodecGetReadyEncIdxByEncNo(block[0]);
    if (idx >= kNone) {
        CODEC_LOG_ERR("Get Enc[%u] Chn Error", block[0]);
        return 1;
    }
    IdxLock lock(idx);
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(idx);
    rec->deleteMode = msg->ulParam2 > 104u ? reinterpret_cast<const uint8_t *>(block)[104] : 0u;
    rec->deleting = 1u;
    VyraVideoEncAdaptInfo kept = rec->encParams;
    ENC_LOG_INFO("Encoder delete, EncIdx[%u]", idx);
    int rc = 0;
    uint32_t node = rec->config[kCfgOsLinkId];
    if (rec->ready == 1u) {
        DeleteImgNoLinkMap(node);
    }
    if (rec->created == 1u) {
        rc = JBXV_CodeciMediaDelEnc(idx);
        if (rc != 0) {
            CODEC_LOG_ERR("Enc[%u] delete, err[0x%08x]  ulOsNodeID[%u]", idx, static_cast<uint32_t>(rc), node);
        }
        ENC_LOG_INFO("Encoder delete EncIdx[%u] ulOsNodeID[%u] ret[0x%x]", idx, node, static_cast<uint32_t>(rc));
    }
    ENC_LOG_INFO("Callback to VIO_E_MSG_DISCONNECT_ENC_ENGING");
    (void)JBXV_CodecCallback(static_cast<int>(rec->config[kCfgHandle]),
                             static_cast<int>(VIO_E_MSG_DISCONNECT_ENC_ENGING), 0);
    {
        std::lock_guard<std::mutex> g(BucketLock(rec));
        JBXV_CodecDeInitEncInfo(idx);
    }
    ENC_LOG_INFO("Encoder delete EncIdx[%u] ret[0x%x]", idx, static_cast<uint32_t>(rc));
    if (rc != 0) {
        CODEC_LOG_ERR("Encoder delete EncIdx[%u] err[0x%08x]", idx, static_cast<uint32_t>(rc));
        return rc;
    }
    ENC_LOG_INFO("Encoder delete EncIdx[%u] success, eRet[0x%08x]", idx, static_cast<uint32_t>(rc));
    ComputeExceedMacroblockPerSec(kept);
    return 0;
}

int JBXV_CodecDealSetFrameRate(JBXV_S_MESSAGE *msg)
{
    uint32_t idx = kNone;
    const uint32_t *block = nullptr;
    if (!FindIdx(msg, &idx, &block)) {
        return 1;
    }
    IdxLock lock(idx);
    return SetNewFrameRate(idx, block[kParEncFrmRate]);
}

int JBXV_CodecDealSetBitRate(JBXV_S_MESSAGE *msg)
{
    uint32_t idx = kNone;
    const uint32_t *block = nullptr;
    if (!FindIdx(msg, &idx, &block)) {
        return 1;
    }
    if (block[kParBitRate] == 0u) {
        CODEC_LOG_ERR("%s is 0!", "udwBitRate");
        return 1;
    }
    IdxLock lock(idx);
    return SetNewBitRate(idx, block[kParBitRate]);
}

int JBXV_CodecDealSetIFrameInterval(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        CODEC_LOG_ERR("%s is NULL!", msg == nullptr ? "userMsg" : "userMsg->ulParam1");
        return 1;
    }
    const auto *block = reinterpret_cast<const uint32_t *>(msg->ulParam1);
    uint32_t idx = JBXV_CodecGetReadyEncIdxByEncNo(block[0]);
    if (idx >= kNone) {
        CODEC_LOG_ERR("Get Enc[%u] Chn Error!", block[0]);
        return 1;
    }
    IdxLock lock(idx);
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(idx);
    VM_TRACE_INFO("Encoder[%d] modify IFIterval, OldIFIterval(%d), NewIFIterval(%d).", static_cast<int>(idx),
                  static_cast<int>(rec->config[kCfgIFrameInterval]), static_cast<int>(block[kParIFrameInterval]));
    rec->config[kCfgIFrameInterval] = block[kParIFrameInterval];
    return 0;
}

int JBXV_CodecDealSetSecEncParam(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        CODEC_LOG_ERR("%s is NULL!", msg == nullptr ? "userMsg" : "userMsg->ulParam1");
        return 1;
    }
    const auto *block = reinterpret_cast<const uint32_t *>(msg->ulParam1);
    VM_TRACE_INFO("Set encIdx(%d), udwBitRate(%u), EncFrmRate(%u).\n", static_cast<int>(kNone), block[kParBitRate],
                  block[kParEncFrmRate]);
    if (block[kParBitRate] == 0xFFFFFFFFu || block[kParEncFrmRate] == 0xFFFFFFFFu) {
        return 0;
    }
    int result = 0;
    int rc = JBXV_CodecDealSetBitRate(msg);
    if (rc != 0) {
        CODEC_LOG_ERR("Set udwBitRate failed, Ret[%#x].", static_cast<uint32_t>(rc));
        result = 1;
    }
    rc = JBXV_CodecDealSetFrameRate(msg);
    if (rc != 0) {
        CODEC_LOG_ERR("Set EncFrmRate failed, Ret[%#x].\n", static_cast<uint32_t>(rc));
        result = 1;
    }
    return result;
}

int JBXV_CodecDealEncStartFlag(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "pstUserMsg");
        return 1;
    }
    uint32_t idx = ReadyIdx(msg->usSubMsgID);
    if (idx >= kNone) {
        return 1;
    }
    IdxLock lock(idx);
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(idx);
    auto state = static_cast<uint32_t>(msg->ulParam1);
    VM_TRACE_INFO("EncIdx[%d] set state[%d]", static_cast<int>(idx), static_cast<int>(state));
    rec->encParams.encParam.runFlag = state;
    if (rec->created == 1u) {
        int rc = JBXV_CodeciMediaEncParamUpdate(idx);
        if (rc != 0) {
            CODEC_LOG_ERR("EncIdx[%u] set state[%u] err[0x%08x]", idx, state, static_cast<uint32_t>(rc));
            rec->encParams.encParam.runFlag = 0u;
        }
    }
    return 0;
}

int JBXV_CodecDealFastUpdate(JBXV_S_MESSAGE *msg)
{
    uint32_t idx = kNone;
    const uint32_t *block = nullptr;
    if (!FindIdx(msg, &idx, &block)) {
        return 1;
    }
    IdxLock lock(idx);
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(idx);
    if (rec->created == 1u) {
        VM_TRACE_INFO("Encoder[%d] Recv I Frame Req.", static_cast<int>(idx));
        JbxvAtomicAdd(rec->stat.iReq);
        JBXV_CodecFastUpdateRsp(idx, 1u);
        VyraVideoJudgeEncLocationAndUpdate(rec->encLocation, idx);
    }
    return 0;
}

void JBXV_CodecFastUpdateRsp(uint32_t encIdx, uint32_t requested)
{
    if (encIdx >= JBXV_ENC_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)!", "encIdx", encIdx, "(12)");
        return;
    }
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(encIdx);
    uint32_t now = Now();
    uint32_t elapsed = now - g_lastIdrTime[encIdx].load();
    uint32_t idr = JbxvAtomicLoad(rec->stat.idr);
    if (elapsed >= rec->rc.ulIFrameDisMs) {
        if (requested == 0u && g_idrPending[encIdx].load() == 0u) {
            return;
        }
        if (idr != 0u) {
            g_lastIdrTime[encIdx].store(now);
        }
        JbxvAtomicStore(rec->encParams.encParam.iFrmRequest, 1u);
        VM_TRACE_INFO("EncIdx[%u] encoder I frame at Time[%u] ulIDRRealNum[%u].", encIdx, now, idr);
        g_idrPending[encIdx].store(0u);
        return;
    }
    if (requested != 0u) {
        VM_TRACE_INFO("Distence[%u] of EncIdx[%u] is shorter than [%d]ms ulIDRRealNum[%u].", elapsed, encIdx,
                      static_cast<int>(rec->rc.ulIFrameDisMs), idr);
        g_idrPending[encIdx].store(1u);
    }
}

void JBXV_CodecResetForceIdr(JbxvEncMgnt *rec)
{
    if (rec == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pEncMgnt");
        return;
    }
    if (JbxvAtomicLoad(rec->encParams.encParam.iFrmRequest) == 1u) {
        JbxvAtomicStore(rec->encParams.encParam.iFrmRequest, 0u);
        JbxvAtomicAdd(rec->stat.iSuc);
    }
}

// ---- Dispatch ------------------------------------------------------------------------------

namespace {

using EncWorker = int (*)(JBXV_S_MESSAGE *);
struct EncEntry {
    uint16_t id;
    const char *name;
    EncWorker worker;
    const char *failure;
};
const EncEntry kEncEntries[] = {
    {MSG_APP_STMPROC_M3_CREATE_ENC, "MSG_APP_STMPROC_M3_CREATE_ENC", JBXV_CodecDealCreateEnc,
     "MSG_APP_STMPROC_M3_CREATE_ENC FAIL!ret[0x%08x]"},
    {MSG_APP_STMPROC_M3_UPDATE_ENC, "MSG_APP_STMPROC_M3_UPDATE_ENC", JBXV_CodecDealUpdateEnc,
     "MSG_APP_STMPROC_M3_UPDATE_ENC FAIL! ulRet[0x%08x]"},
    {MSG_APP_STMPROC_M3_DELETE_ENC, "MSG_APP_STMPROC_M3_DELETE_ENC", JBXV_CodecDealDeleteEnc,
     "MSG_APP_STMPROC_M3_DELETE_ENC FAIL!ulRet[0x%08x]"},
    {MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE, "MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE", JBXV_CodecDealSetFrameRate,
     "MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE FAIL!ret[0x%08x]"},
    {MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE, "MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE", JBXV_CodecDealSetBitRate,
     "MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE FAIL!ret[0x%08x]"},
    {MSG_APP_STMPROC_M3_IFRAME_REQ, "MSG_APP_STMPROC_M3_IFRAME_REQ", JBXV_CodecDealFastUpdate,
     "MSG_APP_STMPROC_M3_IFRAME_REQ FAIL!ulRet[0x%08x]"},
    {MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL, "MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL",
     JBXV_CodecDealSetIFrameInterval, "MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL FAIL!ulRet[0x%08x]"},
    {MSG_STMPROC_M3_SET_SEC_ENC_PARAMS, "MSG_STMPROC_M3_SET_SEC_ENC_PARAMS", JBXV_CodecDealSetSecEncParam,
     "MSG_STMPROC_M3_SET_SEC_ENC_PARAMS FAIL!ulRet[0x%08x]"},
};

}  // namespace

bool JbxvCodecEncMsgCtrl(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        return false;
    }
    uint16_t id = msg->usMsgID;
    if (JbxvCodecUvcMsgCtrl(msg)) {
        return true;
    }
    if (id == VIDEO_CODEC_100MS_TIMER) {
        JbxvCodecDealUvc100MsTimer();
        JXBV_CodecDealEnc100MsTimer();
        JXBV_CodecDealAirEnc100MsTimer();
        return false;
    }
    if (id == VIDEO_CODEC_1000MS_TIMER) {
        JXBV_CodecDealEnc1000MsTimer();
        return false;
    }
    if (id == VIDEO_OSLINK_NOTIFY_CREATE_ENC) {
        VyraVideoMsgTrace(JBXV_TRACE_DEBUG, JBXV_TRACE_INFO, "VCODEC", msg);
        int rc = JBXV_CodecDealOslinkStartEnc(msg);
        if (rc != 0) {
            CODEC_LOG_ERR("Create encoder failed");
            CODEC_LOG_ERR("VIDEO_OSLINK_NOTIFY_CREATE_ENC FAIL!ret[0x%08x]", static_cast<uint32_t>(rc));
        }
        return true;
    }
    if (id == MSG_APP_STMPROC_SET_ENC_START_FLAG) {
        VyraVideoMsgTrace(JBXV_TRACE_DEBUG, JBXV_TRACE_INFO, "VCODEC", msg);
        int rc = JBXV_CodecDealEncStartFlag(msg);
        if (rc != 0) {
            CODEC_LOG_ERR("MSG_APP_STMPROC_SET_ENC_START_FLAG FAIL!ret[0x%08x]", static_cast<uint32_t>(rc));
        }
        return true;
    }
    if (id == MSG_APP_STMPROC_SET_IS_AUX_DELAY) {
        VyraVideoMsgTrace(JBXV_TRACE_DEBUG, JBXV_TRACE_INFO, "VCODEC", msg);
        VM_TRACE_INFO("set isAuxDelay from %u to %u\n", g_isAuxDelay.load(), static_cast<uint32_t>(msg->usSubMsgID));
        g_isAuxDelay.store(msg->usSubMsgID);
        return true;
    }
    for (const EncEntry &e : kEncEntries) {
        if (e.id != id) {
            continue;
        }
        VyraVideoMsgTrace(JBXV_TRACE_DEBUG, JBXV_TRACE_INFO, "VCODEC", msg);
        int rc = e.worker(msg);
        ReturnBlock(msg);
        if (rc != 0) {
            if (id == MSG_APP_STMPROC_M3_CREATE_ENC) {
                CODEC_LOG_ERR("Create encoder failed");
            }
            CODEC_LOG_ERR(e.failure, static_cast<uint32_t>(rc));
        } else if (id == MSG_APP_STMPROC_M3_DELETE_ENC) {
            VM_TRACE_INFO("%s success", e.name);
        }
        return true;
    }
    return false;
}
