// Encoder management: the encoder channel table, the map joining the capture graph's encoder
// nodes to image numbers, the two-message create, update, delete, rate and I-frame requests,
// the callbacks given to the encoder plug-ins and the periodic reports of the codec timers.
#include "jbxv_codec_enc_ctrl.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "jbxv_codec_api_adapt.h"
#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_enc_stream.h"
#include "jbxv_codec_uvc.h"
#include "jbxv_img.h"
#include "video_codec_open_dynamic.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_debug_switches.h"
#include "vyra_video_device_info.h"
#include "vyra_video_timer.h"

#define ENC_LOG_ERR(...)           \
    do {                           \
        VM_TRACE_ERR(__VA_ARGS__); \
        VM_LOG_ERR(__VA_ARGS__);   \
    } while (0)
#define ENC_LOG_INFO(...)           \
    do {                            \
        VM_TRACE_INFO(__VA_ARGS__); \
        VM_LOG_INFO(__VA_ARGS__);   \
    } while (0)

namespace {

constexpr uint32_t kNone = JBXV_ENC_NUM;
constexpr uint32_t kReportTicks = 20u;
constexpr uint32_t kStatTicks = 1200u;
constexpr uint32_t kMaxTsCounter = 10u;
constexpr uint32_t kMaxBitRate = 8000000u;

// Node starts the capture graph announced: link id -> image number, at most one link per image.
std::unordered_map<uint32_t, uint32_t> &LinkMap()
{
    static std::unordered_map<uint32_t, uint32_t> *map = [] {
        auto *m = new std::unordered_map<uint32_t, uint32_t>();
        m->max_load_factor(1.0f);
        return m;
    }();
    return *map;
}
OsSem g_linkMapSem;
std::once_flag g_linkMapSemOnce;
bool g_linkMapSemOk = false;

std::atomic<uint32_t> g_isAuxDelay{0u};
std::atomic<uint32_t> g_airTick{0u};

// Per index, kept across a record's reset.
std::atomic<uint32_t> g_tsCounter[JBXV_ENC_NUM];
std::atomic<uint32_t> g_lastIdrTime[JBXV_ENC_NUM];
std::atomic<uint32_t> g_idrPending[JBXV_ENC_NUM];
uint32_t g_lastReportTime[JBXV_ENC_NUM]; // VCODEC only
std::mutex g_bucketLock[JBXV_ENC_NUM + 1u]; // the last one serves the MJPEG record

std::mutex &BucketLock(const JbxvEncMgnt *rec)
{
    uint32_t i = rec->encIdx < JBXV_ENC_NUM ? rec->encIdx : JBXV_ENC_NUM;
    return g_bucketLock[i];
}

uint32_t *Cfg(JbxvEncMgnt *rec)
{
    return rec->config;
}

uint32_t Now()
{
    return JbxvCodecNow();
}

int SendLocal(uint32_t to, uint32_t withData, uint32_t bufType, uint16_t id, uint16_t sub, uintptr_t p1, uint32_t p2)
{
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = withData;
    req.ulBuffType = bufType;
    req.usMsgID = id;
    req.usSubMsgID = sub;
    req.ulParam1 = p1;
    req.ulParam2 = p2;
    uint32_t cpu = JBXV_GetLocalCpuId();
    return JBXV_SendMsg(cpu, TASKIDX_VCODEC, cpu, to, req);
}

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
        ENC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "encIdx", idx, "(12)", kNone);
    }
    return idx;
}

class IdxLock {
public:
    explicit IdxLock(uint32_t idx) : sem_(JBXV_CodecGetEncSemByIdx(idx))
    {
        if (sem_ != nullptr) {
            JBXV_sm_p(sem_);
        }
    }
    ~IdxLock()
    {
        if (sem_ != nullptr) {
            JBXV_sm_v(sem_);
        }
    }
    IdxLock(const IdxLock &) = delete;
    IdxLock &operator=(const IdxLock &) = delete;
    bool ok() const
    {
        return sem_ != nullptr;
    }

private:
    OsSem *sem_;
};

void EnsureLinkMapSem()
{
    std::call_once(g_linkMapSemOnce, [] {
        if (JbxvSemCreate(&g_linkMapSem, 0, 1u) != 0) {
            ENC_LOG_ERR("Create g_jbxvCodecEncImgNoLinkMapSem Fail!");
            return;
        }
        g_linkMapSemOk = true;
    });
}

class MapLock {
public:
    MapLock()
    {
        EnsureLinkMapSem();
        if (g_linkMapSemOk) {
            JBXV_sm_p(&g_linkMapSem);
        }
    }
    ~MapLock()
    {
        if (g_linkMapSemOk) {
            JBXV_sm_v(&g_linkMapSem);
        }
    }
    MapLock(const MapLock &) = delete;
    MapLock &operator=(const MapLock &) = delete;
};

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

uint32_t MaxBitRateOf(uint32_t bitRate)
{
    uint64_t triple = static_cast<uint64_t>(bitRate) * 3u;
    return triple >= 2u * kMaxBitRate ? kMaxBitRate : static_cast<uint32_t>(triple / 2u);
}

void MbReport(int excess)
{
    (void)JBXV_ReportExMacblockPerSec(excess);
}

uint32_t ReturnBufferCb(void *buffer, uint32_t size, uint32_t bufType, const char *func, uint32_t line)
{
    return static_cast<uint32_t>(JBXV_ReturnBuffer_FuncLine(buffer, size, bufType, func, line));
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
        ENC_LOG_ERR("%s is NULL!", "dlhandle");
        return;
    }
    VideoCodecDynamicFun fun;
    int rc = dl->UseEncDynamicFunction(static_cast<VyraVideoCodecTypes>(type), &fun);
    if (rc != 0) {
        ENC_LOG_ERR("%s is Invalid!", "ret");
        return;
    }
    if (fun.getAbility == nullptr) {
        ENC_LOG_ERR("%s is NULL!", "dyFun.getAbility");
        return;
    }
    VyraVideoCodecAbility ability;
    std::memset(&ability, 0, sizeof ability);
    if (fun.getAbility(&ability) != 0) {
        ENC_LOG_ERR("Get enc capability failed codecType");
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

// The plug-in record's private part by codec type.
void SetPrivateEncParam(JbxvEncMgnt *rec)
{
    uint32_t *cfg = Cfg(rec);
    VyraVideoCodecEncParam &p = rec->encParams.encParam;
    uint32_t type = rec->codecType;
    if (type == VYRA_VIDEO_CODEC_TYPE_H263) {
        p.encCallback.encDataOutProcess = JBXV_CodecH263EncOutPutStream;
        p.qp[0] = static_cast<int32_t>(cfg[kCfgH263Param]);
        p.qp[1] = 0;
        p.qp[2] = 0;
        return;
    }
    if (type >= VYRA_VIDEO_CODEC_TYPE_H264_SW && type <= VYRA_VIDEO_CODEC_TYPE_H265) {
        int32_t tv = JBXV_CodecGetTestValue(0u);
        p.rcType = tv == 0 ? 2u : (tv == 1 ? 0u : 3u);
        p.iFrmRequest = 0u;
        p.profile = 0xFFFFu;
        int32_t qp[4] = {0, 0, 0, 0};
        JbxvEncQpQuery q{cfg[kCfgWidth], cfg[kCfgHeight], cfg[kCfgEncFrmRate], cfg[kCfgEncBitRate], cfg[kCfgStmType],
                         &qp[0], &qp[1], &qp[2], &qp[3]};
        if (type <= VYRA_VIDEO_CODEC_TYPE_H264_HW) {
            p.encCallback.encDataOutProcess = JBXV_CodecEncOutPutStream;
            p.encCallback.recreateSwEnc = JBXV_CodecRecreateSWEnc;
            p.encCallback.realSizeReport = JBXV_CodecRealSizeReport;
            p.profile = cfg[kCfgH264Profile];
            p.h264Level = cfg[kCfgH264Level];
            p.h264SvcFlag = cfg[kCfgIsSvc];
            p.sliceMode = 0u;
            if (cfg[kCfgH264Profile] == 66u && cfg[kCfgIsSvc] != 1u) {
                p.sliceSize = cfg[kCfgMaxSliceSize];
                uint32_t mode = cfg[kCfgMultiSliceMode];
                if ((mode == 1u || mode == 2u) && cfg[kCfgStmType] != 2u) {
                    p.sliceMode = 1u;
                }
            }
            (void)JBXV_CodecGetH264EncQpParam(0u, cfg[kCfgH264Profile], &q);
        } else {
            p.encCallback.encDataOutProcess = JBXV_CodecH265EncOutPutStream;
            p.h265Profile = cfg[kCfgH265Profile];
            p.h265Level = cfg[kCfgH265Level];
            p.h265SvcFlag = cfg[kCfgIsSvc];
            (void)JBXV_CodecGetH265EncQpParam(&q);
        }
        for (uint32_t i = 0; i < 4u; ++i) {
            p.qp[i] = qp[i] < 1 ? 0 : qp[i];
        }
        return;
    }
    if (type == VYRA_VIDEO_CODEC_TYPE_MJPEG) {
        p.encCallback.encDataOutProcess = JBXV_CodecMjpegEncOutPutStream;
        p.rcType = 0u;
        p.qp[0] = 76;
        p.qp[1] = 74;
        return;
    }
    ENC_LOG_ERR("codecType[%u] ERROR", type);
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
            ENC_LOG_ERR("Encode update EncIdx[%u] bitRate[%u] maxBitRate[%u] err[0x%08x]", idx, real,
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
            ENC_LOG_ERR("Enc[%u] update, frmRate[%u] err[0x%08x]", idx, rate, static_cast<uint32_t>(rc));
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

// The rate report of one index (VCODEC only).
void ReportEncFrmRate(uint32_t idx, JbxvEncMgnt *rec)
{
    uint32_t now = Now();
    uint32_t elapsed = now - g_lastReportTime[idx];
    if (elapsed < 2000u) {
        return;
    }
    g_lastReportTime[idx] = now;
    JbxvEncStatistics &st = rec->stat;
    uint32_t frames = __atomic_exchange_n(&st.outFrames, 0u, __ATOMIC_RELAXED);
    uint32_t bits = __atomic_exchange_n(&st.bits, 0u, __ATOMIC_RELAXED);
    uint32_t encFr = static_cast<uint32_t>(static_cast<double>(frames) * 1000.0 / elapsed + 0.5);
    uint32_t encBt = static_cast<uint32_t>(static_cast<double>(bits) * 1000.0 / elapsed + 0.5);
    JbxvAtomicStore(st.encFr, encFr);
    JbxvAtomicStore(st.encBt, encBt);
    const VyraVideoCodecEncParam &p = rec->encParams.encParam;
    if (frames != 0u && encFr == 0u) {
        encFr = p.frameRate;
    }
    if (bits != 0u && encBt == 0u) {
        encBt = p.bitRate * 1000u;
    }
    auto *buf = static_cast<uint32_t *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, JBXV_ENC_RATE_REPORT_LEN, __func__, __LINE__));
    if (buf == nullptr) {
        ENC_LOG_ERR("Fail to Get QMSG Buffer!");
        return;
    }
    std::memset(buf, 0, JBXV_ENC_RATE_REPORT_LEN);
    const uint32_t *cfg = rec->config;
    buf[0] = rec->encNo;
    buf[1] = cfg[kCfgEncProto];
    buf[2] = cfg[kCfgEncFormat];
    buf[3] = cfg[kCfgViFramRate];
    buf[4] = cfg[kCfgRefFrameNum];
    buf[5] = cfg[kCfgEncFrmRate];
    buf[6] = cfg[kCfgEncBitRate];
    buf[7] = encFr;
    buf[8] = encBt;
    buf[9] = p.width;
    buf[10] = p.height;
    buf[11] = JbxvAtomicLoad(st.ok);
    buf[12] = cfg[kCfgLostRate];
    buf[14] = JbxvAtomicLoad(st.iReq);
    buf[15] = JbxvAtomicLoad(st.iReal);
    buf[16] = cfg[kCfgSecEnable];
    buf[19] = JbxvAtomicLoad(st.send);
    buf[30] = JbxvAtomicLoad(rec->ps.keptWord);
    if (SendLocal(TASKIDX_VSPC, 1u, JBXV_BUFFER_QMSG, VID_SUB_REPORT_ENC_STATE, 0u, reinterpret_cast<uintptr_t>(buf),
                  JBXV_ENC_RATE_REPORT_LEN) != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(buf, JBXV_ENC_RATE_REPORT_LEN, JBXV_BUFFER_QMSG, __func__, __LINE__);
        ENC_LOG_ERR("Faild to Send Report EncIdx[%u] State Msg!", idx);
    }
}

void CalcEncInputImgFR(JbxvEncMgnt *rec)
{
    uint32_t n = __atomic_exchange_n(&rec->stat.imgPeriod, 0u, __ATOMIC_RELAXED);
    JbxvAtomicStore(rec->stat.imgFr, n / 2u);
}

bool FindIdx(JBXV_S_MESSAGE *msg, uint32_t *idx, const uint32_t **block)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        ENC_LOG_ERR("%s is NULL!", msg == nullptr ? "userMsg" : "userMsg->ulParam1");
        return false;
    }
    *block = reinterpret_cast<const uint32_t *>(msg->ulParam1);
    *idx = ReadyIdx((*block)[0]);
    return *idx < kNone;
}

}  // namespace

// ---- Look-ups ----------------------------------------------------------------------------

uint32_t JBXV_CodecGetReadyEncIdxByEncNo(uint32_t encNo)
{
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(i);
        if (rec->encNo != encNo) {
            continue;
        }
        if (rec->ready == 1u) {
            return i;
        }
        VM_TRACE_INFO("Find encIdx[%u] by encNo[%u], but not ready", i, encNo);
    }
    VM_TRACE_ERR("Can't find encIdx by encNo[%u]", encNo);
    return kNone;
}

uint32_t JBXV_CodecGetEncNoByImgNo(uint32_t imgNo)
{
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(i);
        if (rec->config[kCfgImgType] == imgNo && rec->ready == 1u) {
            uint32_t encNo = rec->config[kCfgEncNo];
            if (encNo < kNone) {
                return encNo;
            }
            break;
        }
    }
    VM_TRACE_INFO("Can't find encoder by imgNo[%u],Create message may not be received", imgNo);
    return kNone;
}

uint32_t JBXV_CodecGetEncImgNoByIdx(uint32_t encIdx)
{
    if (encIdx < JBXV_ENC_NUM) {
        return JBXV_CodecGetEncMgntByIdx(encIdx)->config[kCfgImgType];
    }
    if (encIdx > JBXV_ENC_NUM) {
        uint32_t stm = encIdx >= JBXV_UVC_FIRST_ENC_IDX ? encIdx - JBXV_UVC_FIRST_ENC_IDX : 0u;
        JbxvCodecUvcMgnt *uvc = JbxvCodecGetUvcMgnt(stm);
        if (uvc != nullptr) {
            return uvc->imgNo;
        }
    }
    VM_TRACE_ERR("%s is NULL!", "encMgnt");
    return 234u;
}

uint32_t JBXV_CodecSetTimeStepByIdx(uint32_t encIdx, uint32_t step)
{
    if (encIdx >= JBXV_ENC_NUM) {
        return 1u;
    }
    g_tsCounter[encIdx].store(step);
    return 0u;
}

uint32_t JBXV_CodecGetIsAuxDelay(void)
{
    return g_isAuxDelay.load();
}

void JBXV_CodecSetIsAuxDelay(uint32_t value)
{
    g_isAuxDelay.store(value);
}

int32_t JBXV_CodecGetTestValue(uint32_t n)
{
    return n < JBXV_TEST_VALUE_NUM ? __atomic_load_n(&m_asdwJBXVTestValue[n], __ATOMIC_RELAXED) : 0;
}

void JBXV_CodecSetTestValue(uint32_t n, int32_t value)
{
    if (n < JBXV_TEST_VALUE_NUM) {
        __atomic_store_n(&m_asdwJBXVTestValue[n], value, __ATOMIC_RELAXED);
    }
}

void JBXV_CodecDeInitEncInfo(uint32_t encIdx)
{
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(encIdx);
    if (rec == nullptr) {
        return;
    }
    std::memset(rec, 0, sizeof *rec);
    rec->encIdx = encIdx;
    rec->encNo = 0xFFFFFFFFu;
}

// ---- Callbacks -----------------------------------------------------------------------------

int JBXV_CodecCallback(int hHandle, int eMsg, int param)
{
    if (hHandle == 0) {
        VM_TRACE_ERR("%s is NULL!", "hHandle");
        return 1;
    }
    uint16_t sub = 0u;
    switch (static_cast<uint32_t>(eMsg)) {
    case VIDEO_REPORT_ENCODE_ERROR:
        VM_TRACE_INFO("callback ENCODE_ERROR, eMsg:%u!", static_cast<uint32_t>(eMsg));
        sub = static_cast<uint16_t>(param);
        break;
    case VIO_E_MSG_DISCONNECT_ENC_ENGING:
        VM_TRACE_INFO("callback DISCONNECT_ENC_ENGING, eMsg:%u!", static_cast<uint32_t>(eMsg));
        break;
    case VIO_E_MSG_ENC_IS_UPDATED:
        VM_TRACE_INFO("callback ENC_IS_UPDATED, eMsg:%u!", static_cast<uint32_t>(eMsg));
        break;
    default:
        VM_TRACE_ERR("Msg type is invalid, eMsg:%u!", static_cast<uint32_t>(eMsg));
        return 1;
    }
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = static_cast<uint16_t>(eMsg);
    req.usSubMsgID = sub;
    // The configuration's 32-bit handle word carries the encoder's stream number; VIO knows an
    // encoder by the address of its stream's number word, so the two encoder events go out with
    // that address, as main control's own reports do.
    if (static_cast<uint32_t>(eMsg) == VIO_E_MSG_DISCONNECT_ENC_ENGING ||
        static_cast<uint32_t>(eMsg) == VIO_E_MSG_ENC_IS_UPDATED) {
        const uint32_t *encHandle = JbxvStmEncResolveHandle(static_cast<uint32_t>(hHandle));
        if (encHandle == nullptr) {
            VM_TRACE_ERR("callback eMsg:%u, no encoder stream[%u]!", static_cast<uint32_t>(eMsg),
                         static_cast<uint32_t>(hHandle));
            return 1;
        }
        req.ulParam1 = reinterpret_cast<uintptr_t>(encHandle);
    } else {
        req.ulParam1 = static_cast<uint32_t>(hHandle);
    }
    if (JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCODEC, JBXV_GetMasterCpuId(), TASKIDX_VIO, req) != 0) {
        ENC_LOG_ERR("callback eMsg:%u, but send msg Fail!", static_cast<uint32_t>(eMsg));
        return 1;
    }
    return 0;
}

int JBXV_ReportExMacblockPerSec(int excess)
{
    if (SendLocal(TASKIDX_VCTL, 0u, 0u, 0x2010u, 0u, static_cast<uint32_t>(excess), 0u) != 0) {
        ENC_LOG_ERR("enc Resource Insufficient [%d]report fail!", excess);
        return 1;
    }
    VM_TRACE_INFO("report enc Resource Insufficient send msg end, excMacroblock[%d]", excess);
    return 0;
}

int JBXV_CodecRecreateSWEnc(int encStrNo)
{
    if (SendLocal(TASKIDX_VCTL, 0u, 0u, 0x201Eu, 0u, static_cast<uint32_t>(encStrNo), 0u) != 0) {
        ENC_LOG_ERR("recreate sw encoder [%u] report fail!", static_cast<uint32_t>(encStrNo));
        return 1;
    }
    VM_TRACE_INFO("recreate sw encoder send msg end, encStrNo[%u]", static_cast<uint32_t>(encStrNo));
    return 0;
}

int JBXV_CodecRealSizeReport(int encStrNo, int width, int height)
{
    if (SendLocal(TASKIDX_VCTL, 0u, 0u, 0x2034u, static_cast<uint16_t>(encStrNo), static_cast<uint32_t>(width),
                  static_cast<uint32_t>(height)) != 0) {
        ENC_LOG_ERR("report encoder[%u] real size fail!", static_cast<uint32_t>(encStrNo));
        return 1;
    }
    VM_TRACE_INFO("report encoder real size, encStrNo[%u] width[%u] height[%u]", static_cast<uint32_t>(encStrNo),
                  static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    return 0;
}

uint32_t JBXV_ComputeEncCapability(void)
{
    uint64_t sum = 0u;
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        const JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(i);
        uint32_t t = rec->codecType;
        if (rec->created == 1u && (t == VYRA_VIDEO_CODEC_TYPE_H264_HW || t == VYRA_VIDEO_CODEC_TYPE_H265_HW)) {
            const VyraVideoCodecEncParam &p = rec->encParams.encParam;
            sum += (static_cast<uint64_t>(p.width) * p.height * p.frameRate) >> 8;
        }
    }
    return static_cast<uint32_t>(sum);
}

// ---- Configuration -------------------------------------------------------------------------

int JBXV_CodecConvertConfig2EncParam(JbxvEncMgnt *rec, uint32_t *config, bool create)
{
    if (rec == nullptr || config == nullptr) {
        ENC_LOG_ERR("%s is NULL!", rec == nullptr ? "encMgnt" : "params");
        return 1;
    }
    uint32_t type = JBXV_CodecTypeTransform(static_cast<int>(config[kCfgCodecType]));
    config[kCfgCodecType] = type;
    if (type > VYRA_VIDEO_CODEC_TYPE_YUV) {
        ENC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "params->codecType", type, "VYRA_VIDEO_CODEC_TYPE_BUTT",
                    VYRA_VIDEO_CODEC_TYPE_BUTT);
        return 1;
    }
    const struct {
        uint32_t word;
        const char *name;
    } sizes[2] = {{kCfgWidth, "params->udwImgWidth"}, {kCfgHeight, "params->udwImgHeight"}};
    for (const auto &s : sizes) {
        if (config[s.word] < 64u || config[s.word] > 3840u) {
            ENC_LOG_ERR("invalid %s: %u.", s.name, config[s.word]);
            return 1;
        }
    }
    if (config[kCfgEncFrmRate] == 0u || config[kCfgEncBitRate] == 0u) {
        ENC_LOG_ERR("%s is Invalid!", config[kCfgEncFrmRate] == 0u ? "params->udwEncFrmRate" : "params->udwEncBitRate");
        return 1;
    }
    VM_TRACE_INFO("Codec set EncNo[%u] params udwImgType[%u] callBitRate[%u]", config[kCfgEncNo], config[kCfgImgType],
                  config[kCfgCallBitRate]);
    std::memcpy(rec->config, config, JBXV_ENC_CFG_LEN);
    uint32_t *cfg = rec->config;
    rec->codecType = type;
    rec->encIdx = cfg[kCfgEncNo];
    rec->encNo = cfg[kCfgEncNo];
    rec->inEngNo = cfg[kCfgInEngNo];
    rec->encLocation = cfg[kCfgEncLocation];
    rec->cfgWord16 = cfg[kCfgWord16];

    uint32_t real = JBXV_CodecGetRealBitrateByTotalBitrate(cfg[kCfgFlowCtrlMode], cfg[kCfgCallBitRate],
                                                           cfg[kCfgEncBitRate]);
    if (real < JBXV_ENC_MIN_BITRATE) {
        VM_TRACE_INFO("BR[%u] less than %u,change to %u", real, JBXV_ENC_MIN_BITRATE, JBXV_ENC_MIN_BITRATE);
        real = JBXV_ENC_MIN_BITRATE;
    }
    cfg[kCfgEncBitRate] = real;

    uint32_t fr = cfg[kCfgEncFrmRate];
    rec->timeStep = 90000u / fr;
    uint32_t idx = rec->encIdx < JBXV_ENC_NUM ? rec->encIdx : 0u;
    if (create) {
        uint32_t n = g_tsCounter[idx].load();
        rec->timeStamp = rec->timeStep * (n + 1u);
        g_tsCounter[idx].store(n < kMaxTsCounter ? n + 1u : 0u);
        VM_TRACE_INFO("EncCreate[%u] Reset TimeStamp[%u] Diff[%u] FrmRate[%u]", idx, rec->timeStamp, rec->timeStep, fr);
    } else {
        VM_TRACE_INFO("Encupdate[%u] Reset TimeStamp[%u] Diff[%u] FrmRate[%u]", idx, rec->timeStamp, rec->timeStep, fr);
    }

    VyraVideoEncAdaptInfo &a = rec->encParams;
    VyraVideoCodecEncParam &p = a.encParam;
    a.readyFlag = rec->ready;
    p.codecType = type;
    p.channel = rec->encIdx;
    p.bufTblAddr = 0u;
    p.encLocation = rec->encLocation;
    p.encCallback.inputRelease = JBXV_EncReleaseInputBuffer;
    p.encCallback.eventCallback = JBXV_CodecCallback;
    p.encCallback.annoImgOutput = JBXV_CodecAnnoImgNotifyOutput;
    p.encCallback.getClockTime = JBXV_CLK_getltime;
    p.encCallback.getAnnoMem = JBXV_IMG_GetAnnotationShareMemery;
    p.encCallback.getBuffer = JBXV_GetBuffer_FuncLine;
    p.encCallback.returnBuffer = ReturnBufferCb;
    p.encCallback.mbReport = MbReport;
    p.streamKind = cfg[kCfgStmType];
    p.width = cfg[kCfgWidth];
    p.height = cfg[kCfgHeight];
    p.widthAgain = cfg[kCfgWidth];
    p.effWidth = cfg[kCfgEffW];
    p.effHeight = cfg[kCfgEffH];
    p.posX = cfg[kCfgPosX];
    p.posY = cfg[kCfgPosY];
    p.frameRate = fr;
    p.bitRate = real / 1000u;
    p.maxBitRate = MaxBitRateOf(real);
    p.rsv0 = 0u;
    p.extRcOn = JBXV_CodecGetTestValue(15u) == 0 ? 1u : 0u;
    p.pageDetectOn = 0u;
    if (p.extRcOn == 1u) {
        int32_t tv16 = JBXV_CodecGetTestValue(16u);
        uint32_t st = cfg[kCfgStmType];
        p.pageDetectOn = (tv16 == 2 || (tv16 == 0 && (st == 1u || st == 3u))) ? 1u : 0u;
    }
    VM_TRACE_INFO("encNo[%u] enExRC[%d] enAuxPaD[%d]", rec->encNo, static_cast<int>(p.extRcOn),
                  static_cast<int>(p.pageDetectOn));
    p.annoOn = cfg[kCfgAnnotation];
    p.annoPageSrc = cfg[kCfgAnnoPageSrc];
    p.colorGamut0 = cfg[kCfgColorGamut];
    p.colorGamut1 = cfg[kCfgColorGamut];
    p.graphLinkId = cfg[kCfgOsLinkId];
    p.cfgHandle = cfg[kCfgHandle];
    uint8_t flags[4];
    std::memcpy(flags, &cfg[kCfgFlagBytes], sizeof flags);
    p.modeWord0 = flags[0];
    p.modeWord1 = flags[1];
    SetPrivateEncParam(rec);
    int rc = JBXV_CodecInitRcMonitorParam(rec->encIdx);
    if (rc != 0) {
        ENC_LOG_ERR("InitRcParam[%u] Fail!ret[0x%08x]", rec->encIdx, static_cast<uint32_t>(rc));
        return 1;
    }
    return 0;
}

// ---- Requests ------------------------------------------------------------------------------

int JBXV_CodecCreateEncByParams(JbxvEncMgnt *rec, uint32_t *config)
{
    int rc = JBXV_CodecConvertConfig2EncParam(rec, config, true);
    if (rc != 0) {
        ENC_LOG_ERR("Enc[%u] JBXV_CodecConvertConfig2EncParam Fail, ret[%u]", config != nullptr ? config[0] : 0u,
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
        ENC_LOG_ERR("EncNo[%u] create err[0x%08x]! linkId[%u]", rec->encNo, static_cast<uint32_t>(rc), linkId);
        return rc;
    }
    ENC_LOG_INFO("Encoder create success, EncNo[%u] location[%d] linkId[%u]", rec->encNo,
                 static_cast<int>(rec->encLocation), linkId);
    return 0;
}

int JBXV_CodecDealCreateEnc(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        ENC_LOG_ERR("%s is NULL!", msg == nullptr ? "userMsg" : "userMsg->ulParam1");
        return 1;
    }
    auto *cfg = reinterpret_cast<uint32_t *>(msg->ulParam1);
    ENC_LOG_INFO("Encoder create, EncNo[%u] inEngNo[%d] encLocation[%d] oslinkId[%u]", cfg[kCfgEncNo],
                 static_cast<int>(cfg[kCfgInEngNo]), static_cast<int>(cfg[kCfgEncLocation]), cfg[kCfgOsLinkId]);
    uint32_t encNo = cfg[kCfgEncNo];
    if (encNo >= JBXV_ENC_NUM) {
        ENC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "udwEncNo", encNo, "(12)", kNone);
        return 1;
    }
    IdxLock lock(encNo);
    int rc = JBXV_CodecCreateEncByParams(JBXV_CodecGetEncMgntByIdx(encNo), cfg);
    if (rc != 0) {
        ENC_LOG_ERR("Encoder create err[0x%08x], EncNo[%u], Proto[%u], Width[%u], Height[%u]",
                    static_cast<uint32_t>(rc), encNo, cfg[kCfgEncProto], cfg[kCfgWidth], cfg[kCfgHeight]);
        (void)JBXV_CodecCallback(static_cast<int>(cfg[kCfgHandle]), static_cast<int>(VIO_E_MSG_DISCONNECT_ENC_ENGING),
                                 0);
    }
    return rc;
}

int JBXV_CodecDealOslinkStartEnc(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        ENC_LOG_ERR("%s is NULL!", "userMsg");
        return 1;
    }
    uint32_t imgNo = msg->usSubMsgID;
    auto linkId = static_cast<uint32_t>(msg->ulParam1);
    if (msg->ulParam2 != 8u) {
        ENC_LOG_ERR("%s is Invalid![0x%x][0x%x]", "type", msg->ulParam2, 8u);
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
        ENC_LOG_ERR("oslinkId does not match. EncNo[%u] oslinkId[%u] udwEncLinkNum[%u]", encNo, linkId,
                    rec->config[kCfgOsLinkId]);
        return 1;
    }
    if (rec->ready != 1u || rec->created == 1u) {
        return 0;
    }
    int rc = CreatePluginEncoder(rec);
    if (rc != 0) {
        ENC_LOG_ERR("EncNo[%u] create err[0x%08x]", encNo, static_cast<uint32_t>(rc));
        return 1;
    }
    ENC_LOG_INFO("EncNo[%u] create success, encLocation[%d]", encNo, static_cast<int>(rec->encLocation));
    return 0;
}

int JBXV_CodecDealUpdateEnc(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        ENC_LOG_ERR("%s is NULL!", msg == nullptr ? "userMsg" : "userMsg->ulParam1");
        return 1;
    }
    auto *cfg = reinterpret_cast<uint32_t *>(msg->ulParam1);
    ENC_LOG_INFO("Encoder update, EncNo[%u] inEngNo[%d]", cfg[kCfgEncNo], static_cast<int>(cfg[kCfgInEngNo]));
    uint32_t idx = JBXV_CodecGetReadyEncIdxByEncNo(cfg[kCfgEncNo]);
    if (idx >= kNone) {
        ENC_LOG_ERR("EncNo[%u] get channel failed", cfg[kCfgEncNo]);
        return 1;
    }
    IdxLock lock(idx);
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(idx);
    bool convert = cfg[kCfgEncProto] != 1u;
    if (convert) {
        int rc = JBXV_CodecConvertConfig2EncParam(rec, cfg, false);
        if (rc != 0) {
            ENC_LOG_ERR("Encoder ConvertConfig2EncParam err[0x%08x], EncNo[%u]", static_cast<uint32_t>(rc),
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
        ENC_LOG_ERR("Videoproxy update enc param fail encIdx[%d]!", static_cast<int>(idx));
    }
}

int JBXV_CodecDealDeleteEnc(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        ENC_LOG_ERR("%s is NULL!", msg == nullptr ? "userMsg" : "userMsg->ulParam1");
        return 1;
    }
    const auto *block = reinterpret_cast<const uint32_t *>(msg->ulParam1);
    ENC_LOG_INFO("Encoder delete EncNo[%u]", block[0]);
    uint32_t idx = JBXV_CodecGetReadyEncIdxByEncNo(block[0]);
    if (idx >= kNone) {
        ENC_LOG_ERR("Get Enc[%u] Chn Error", block[0]);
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
            ENC_LOG_ERR("Enc[%u] delete, err[0x%08x]  ulOsNodeID[%u]", idx, static_cast<uint32_t>(rc), node);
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
        ENC_LOG_ERR("Encoder delete EncIdx[%u] err[0x%08x]", idx, static_cast<uint32_t>(rc));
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
        ENC_LOG_ERR("%s is 0!", "udwBitRate");
        return 1;
    }
    IdxLock lock(idx);
    return SetNewBitRate(idx, block[kParBitRate]);
}

int JBXV_CodecDealSetIFrameInterval(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        ENC_LOG_ERR("%s is NULL!", msg == nullptr ? "userMsg" : "userMsg->ulParam1");
        return 1;
    }
    const auto *block = reinterpret_cast<const uint32_t *>(msg->ulParam1);
    uint32_t idx = JBXV_CodecGetReadyEncIdxByEncNo(block[0]);
    if (idx >= kNone) {
        ENC_LOG_ERR("Get Enc[%u] Chn Error!", block[0]);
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
        ENC_LOG_ERR("%s is NULL!", msg == nullptr ? "userMsg" : "userMsg->ulParam1");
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
        ENC_LOG_ERR("Set udwBitRate failed, Ret[%#x].", static_cast<uint32_t>(rc));
        result = 1;
    }
    rc = JBXV_CodecDealSetFrameRate(msg);
    if (rc != 0) {
        ENC_LOG_ERR("Set EncFrmRate failed, Ret[%#x].\n", static_cast<uint32_t>(rc));
        result = 1;
    }
    return result;
}

int JBXV_CodecDealEncStartFlag(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        ENC_LOG_ERR("%s is NULL!", "pstUserMsg");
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
            ENC_LOG_ERR("EncIdx[%u] set state[%u] err[0x%08x]", idx, state, static_cast<uint32_t>(rc));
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

// ---- Rate-control monitor ----------------------------------------------------------------

void JbxvCodecEncAddBits(JbxvEncMgnt *rec, uint32_t bits)
{
    std::lock_guard<std::mutex> g(BucketLock(rec));
    JbxvEncRcMonitor &m = rec->rc;
    constexpr int64_t kSat = 2147483647;
    m.PreFrameBits = static_cast<int32_t>(bits > kSat ? kSat : bits);
    for (int32_t *b : {&m.slHisRealBuff, &m.slHisRefBuff, &m.slPeriodHisBuff}) {
        int64_t v = static_cast<int64_t>(*b) + bits;
        *b = static_cast<int32_t>(v > kSat ? kSat : v);
    }
}

void JBXV_CodecRcMonitorTick(JbxvEncMgnt *rec)
{
    if (rec == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> g(BucketLock(rec));
    JbxvEncRcMonitor &m = rec->rc;
    m.ulRcPrcTimes += 1u;
    if (m.ulRcPrcTimes == 0u) {
        m.ulRcPrcTimes = 3u;
    }
    m.slBitsPeriod = 3;
    uint32_t fr = rec->config[kCfgEncFrmRate];
    m.slEncTargetFR = fr == 0u ? 1 : static_cast<int32_t>(fr);
    int64_t budget = static_cast<int64_t>(m.slEncTargetBitR / m.slEncTargetFR) * m.AttenuationCoeff / 100;
    m.tickBudget = static_cast<int32_t>(budget);
    m.slHisRealBuff = static_cast<int32_t>(m.slHisRealBuff - budget);
    m.slHisRefBuff = static_cast<int32_t>(m.slHisRefBuff - budget);
    m.slPeriodHisBuff = static_cast<int32_t>(m.slPeriodHisBuff - budget);
    m.slPeriodFrameNum += 1;
    if (m.slPeriodFrameNum >= 3 * m.slEncTargetFR) {
        float ratio = m.slEncTargetBitR < 1
                          ? 0.0f
                          : static_cast<float>(m.slPeriodHisBuff) / static_cast<float>(3 * m.slEncTargetBitR);
        m.fLastOverRatio = ratio;
        if (ratio > m.fMaxOverRatio) {
            m.fMaxOverRatio = ratio;
        }
        m.ulOverBitsFlag = JBXV_CodecGetOverBitsTypeByCallBitRate(rec->config[kCfgCallBitRate], ratio);
        m.slCurOverTimes = m.ulOverBitsFlag != 0u ? m.slCurOverTimes + 1 : 0;
        m.ulIFrameDisMs =
            JBXV_CodecEncIFrameDistanceByFrameRate(static_cast<uint32_t>(m.slEncTargetFR), m.ulOverBitsFlag);
        m.slPeriodFrameNum = 0;
        m.ulRcOutRatio = JBXV_CodecGetOutRatioByEncBitRate(static_cast<uint32_t>(m.slEncTargetBitR));
        int64_t c = static_cast<int64_t>(m.ulRcOutRatio) * m.slEncTargetBitR * 3 / 100;
        if (c < m.slPeriodHisBuff) {
            m.slPeriodHisBuff = static_cast<int32_t>(m.slPeriodHisBuff - c);
        }
    }
    if (m.slHisRealBuff < 0) {
        m.slHisRealBuff = 0;
    }
    if (m.slPeriodHisBuff < 0) {
        m.slPeriodHisBuff = 0;
    }
}

// ---- Timers and reports ------------------------------------------------------------------

int JBXV_CodecReportEncFrmRate(uint32_t encIdx)
{
    if (encIdx >= JBXV_ENC_NUM) {
        return 1;
    }
    ReportEncFrmRate(encIdx, JBXV_CodecGetEncMgntByIdx(encIdx));
    return 0;
}

void JBXV_CodecPrintEncInfo(uint32_t encIdx)
{
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(encIdx);
    if (rec == nullptr || rec->created != 1u) {
        return;
    }
    const JbxvEncStatistics &s = rec->stat;
    VM_LOG_INFO("EncoderInfo: IDX[%u] ENC[%u] Discard[%u] OK[%u] ERR[%u] Skip[%u] Send[%u] IDR[%u] IReq[%u] ISuc[%u] "
                "IReal[%u] Pnum[%u] ImgNum[%u] ImgFR[%u] EncFR[%u] EncBT[%u] FQ[%u]",
                encIdx, rec->encNo, JbxvAtomicLoad(s.discard), JbxvAtomicLoad(s.ok), JbxvAtomicLoad(s.err),
                JbxvAtomicLoad(s.skip), JbxvAtomicLoad(s.send), JbxvAtomicLoad(s.idr), JbxvAtomicLoad(s.iReq),
                JbxvAtomicLoad(s.iSuc), JbxvAtomicLoad(s.iReal), JbxvAtomicLoad(s.pNum), JbxvAtomicLoad(s.imgNum),
                JbxvAtomicLoad(s.imgFr), JbxvAtomicLoad(s.encFr), JbxvAtomicLoad(s.encBt), JbxvAtomicLoad(s.fq));
}

void JXBV_CodecDealEnc100MsTimer(void)
{
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        // The channel's semaphore keeps the monitor, the force flag and the plug-in record
        // away from an image being encoded at the same moment.
        IdxLock lock(i);
        JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(i);
        if (rec->created != 1u) {
            continue;
        }
        rec->stat.tickCount += 1u;
        uint32_t tick = rec->stat.tickCount;
        if (tick % kReportTicks == 0u) {
            ReportEncFrmRate(i, rec);
            CalcEncInputImgFR(rec);
            VM_TRACE_DEBUG("Report encoder status --2s");
        }
        if (tick % kStatTicks == 0u) {
            JBXV_CodecPrintEncInfo(i);
        }
        JBXV_CodecRcMonitorTick(rec);
        JBXV_CodecFastUpdateRsp(i, 0u);
        if (JbxvAtomicLoad(rec->encParams.encParam.iFrmRequest) == 1u && rec->encLocation == 1u) {
            (void)JBXV_CodeciMediaEncParamUpdate(i);
        }
    }
}

void JXBV_CodecDealAirEnc100MsTimer(void)
{
    uint32_t n = g_airTick.fetch_add(1u) + 1u;
    if (n % kReportTicks != 0u) {
        return;
    }
    for (uint32_t d = 0; d < JBXV_DEC_NUM; ++d) {
        JbxvDecMgnt *dec = JBXV_CodecGetDecMgntByIdx(d);
        if (dec == nullptr || dec->stProcCfgInfo.streamType != 2u) {
            continue;
        }
        auto *buf = static_cast<uint32_t *>(
            JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, JBXV_ENC_AIR_REPORT_LEN, __func__, __LINE__));
        if (buf == nullptr) {
            ENC_LOG_ERR("Fail to Get QMSG Buffer!");
            return;
        }
        std::memset(buf, 0, JBXV_ENC_AIR_REPORT_LEN);
        buf[1] = JbxvAtomicLoad(dec->realWidth);
        buf[2] = JbxvAtomicLoad(dec->realHeight);
        buf[3] = JbxvAtomicLoad(dec->idrComplete);
        if (SendLocal(TASKIDX_VSPC, 1u, JBXV_BUFFER_QMSG, VID_SUB_REPORT_AIR_ENC_STATE, 0u,
                      reinterpret_cast<uintptr_t>(buf), JBXV_ENC_AIR_REPORT_LEN) != 0) {
            (void)JBXV_ReturnBuffer_FuncLine(buf, JBXV_ENC_AIR_REPORT_LEN, JBXV_BUFFER_QMSG, __func__, __LINE__);
            ENC_LOG_ERR("Faild to Send Air Report State Msg!");
        }
        return;
    }
}

void JXBV_CodecDealEnc1000MsTimer(void)
{
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        IdxLock lock(i);
        JBXV_CodeciMediaEncTickOneSecond(i);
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
            ENC_LOG_ERR("Create encoder failed");
            ENC_LOG_ERR("VIDEO_OSLINK_NOTIFY_CREATE_ENC FAIL!ret[0x%08x]", static_cast<uint32_t>(rc));
        }
        return true;
    }
    if (id == MSG_APP_STMPROC_SET_ENC_START_FLAG) {
        VyraVideoMsgTrace(JBXV_TRACE_DEBUG, JBXV_TRACE_INFO, "VCODEC", msg);
        int rc = JBXV_CodecDealEncStartFlag(msg);
        if (rc != 0) {
            ENC_LOG_ERR("MSG_APP_STMPROC_SET_ENC_START_FLAG FAIL!ret[0x%08x]", static_cast<uint32_t>(rc));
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
                ENC_LOG_ERR("Create encoder failed");
            }
            ENC_LOG_ERR(e.failure, static_cast<uint32_t>(rc));
        } else if (id == MSG_APP_STMPROC_M3_DELETE_ENC) {
            VM_TRACE_INFO("%s success", e.name);
        }
        return true;
    }
    return false;
}

// ---- Seams ---------------------------------------------------------------------------------

bool JbxvCodecSeamLinkMapFind(uint32_t linkId, uint32_t *imgNo)
{
    MapLock l;
    auto it = LinkMap().find(linkId);
    if (it == LinkMap().end()) {
        return false;
    }
    *imgNo = it->second;
    return true;
}

void JbxvCodecSeamLinkMapClear()
{
    MapLock l;
    LinkMap().clear();
}

uint32_t JbxvCodecSeamIdrPending(uint32_t encIdx)
{
    return encIdx < JBXV_ENC_NUM ? g_idrPending[encIdx].load() : 0u;
}

void JbxvCodecSeamSetCloseEnc(uint32_t value)
{
    __atomic_store_n(&g_bCloseEnc, value, __ATOMIC_RELAXED);
}

void JbxvCodecSeamSetRunTime(uint32_t value)
{
    __atomic_store_n(&g_bCodecRunTime, value, __ATOMIC_RELAXED);
}

uint32_t JbxvCodecEncCloseFlag()
{
    return __atomic_load_n(&g_bCloseEnc, __ATOMIC_RELAXED);
}

uint32_t JbxvCodecEncRunTimeFlag()
{
    return __atomic_load_n(&g_bCodecRunTime, __ATOMIC_RELAXED);
}
