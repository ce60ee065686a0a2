// One captured image into the encoder plug-in: the checks that refuse it, the auxiliary delay,
// the refresh of bit rate and frame rate, the encode call, and the give-back of the image
// record and the capture graph's frame.
#include <atomic>
#include <cstring>

#include "vyra_video_os_callbacks.h"
#include "jbxv_codec_api_adapt.h"
#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_img_msg.h"
#include "osvideo_seam.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"

#define IMG_LOG_ERR(...)           \
    do {                           \
        VM_TRACE_ERR(__VA_ARGS__); \
        VM_LOG_ERR(__VA_ARGS__);   \
    } while (0)

namespace {

constexpr uint32_t kNone = JBXV_ENC_NUM;
constexpr uint32_t kMaxBitRate = 8000000u;

uint32_t Now()
{
    return JbxvCodecNow();
}

class IdxLock {
public:
    explicit IdxLock(OsSem *sem) : sem_(sem)
    {
        JBXV_sm_p(sem_);
    }
    ~IdxLock()
    {
        JBXV_sm_v(sem_);
    }
    IdxLock(const IdxLock &) = delete;
    IdxLock &operator=(const IdxLock &) = delete;

private:
    OsSem *sem_;
};

// Checks of the record against the image; false when the image must not be encoded.
bool CheckEncImgParam(JbxvEncMgnt *rec, const JbxvImgMsgInfo *img)
{
    if (rec->encParams.encHandle == nullptr) {
        IMG_LOG_ERR("%s is NULL!", "encInfo->encParams.encHandle");
        return false;
    }
    if (rec->config[kCfgImgType] != img->imgNo) {
        IMG_LOG_ERR("%s is Invalid![0x%x][0x%x]", "encInfo->stProcCfgInfo.udwImgType", rec->config[kCfgImgType],
                    img->imgNo);
        return false;
    }
    if (rec->config[kCfgOsLinkId] != img->osNodeId) {
        IMG_LOG_ERR("%s is Invalid![0x%x][0x%x]", "encInfo->stProcCfgInfo.udwEncLinkNum", rec->config[kCfgOsLinkId],
                    img->osNodeId);
        return false;
    }
    rec->encParams.encParam.curImage = img->imgHeader;
    return true;
}

// True when the image falls into the auxiliary stream's start-up delay and is discarded.
bool AuxDelay(JbxvEncMgnt *rec)
{
    if (JBXV_CodecGetIsAuxDelay() != 1u) {
        return false;
    }
    bool aux = rec->config[kCfgStmType] == 1u;
    uint32_t dropImgNum = aux ? 120u : 0u;
    uint32_t dropImgTime = aux ? 2000u : 0u;
    uint32_t now = Now();
    // Only the first images of the delay count: once dropImgNum images came, the stream runs,
    // however early they came.
    if (JbxvAtomicLoad(rec->stat.imgNum) >= dropImgNum) {
        return false;
    }
    rec->activeTime = now - rec->createTime;
    if (rec->activeTime < dropImgTime && rec->config[kCfgInnerReCreate] == 0u) {
        JbxvAtomicAdd(rec->stat.discard);
        VM_TRACE_INFO("EncIdx[%u] TempTime[%u] ActiveTime[%u] EncTime[%u] DiscardFrmNum[%u] dropImgNum[%u] "
                      "dropImgTime[%u]!",
                      rec->encIdx, now, rec->createTime, rec->activeTime, JbxvAtomicLoad(rec->stat.discard),
                      dropImgNum, dropImgTime);
        return true;
    }
    return false;
}

uint32_t MaxBitRateOf(uint32_t bitRate)
{
    uint64_t triple = static_cast<uint64_t>(bitRate) * 3u;
    return triple >= 2u * kMaxBitRate ? kMaxBitRate : static_cast<uint32_t>(triple / 2u);
}

}  // namespace

int JBXV_ReleaseOsInputBuffer(uint32_t imgNo, tagVyraVideoCodecImgInfo *frame)
{
    if (frame == nullptr) {
        VM_TRACE_ERR("pBuffer is NULL");
        return 1;
    }
    // The frame is the capture graph's record: the OS video layer gives it back to its node
    // (a test may stand in for the layer).
    auto release = VideoOsVideoSeamTable().encReleaseBuffer;
    if (release == nullptr) {
        return OS_EncReleaseBuffer(imgNo, reinterpret_cast<VlinkEncFrameInfo *>(frame)) != 0 ? 1 : 0;
    }
    return release(imgNo, frame) != 0 ? 1 : 0;
}

uint32_t JBXV_CodecGetActiveEncNoByImgNo(uint32_t imgNo)
{
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        const JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(i);
        if (rec->config[kCfgImgType] != imgNo) {
            continue;
        }
        if (rec->created == 1u) {
            uint32_t encNo = rec->config[kCfgEncNo];
            return encNo < kNone ? encNo : kNone;
        }
        VM_TRACE_DEBUG("imgNo[%u] encNo[%u] is not active", imgNo, rec->config[kCfgEncNo]);
    }
    VM_TRACE_DEBUG("Can't find encoder by imgNo[%u]", imgNo);
    return kNone;
}

int JBXV_CodecEncReturnImgBuf(void *header, uint32_t release)
{
    if (header == nullptr) {
        IMG_LOG_ERR("%s is NULL!", "pImgHeader");
        return static_cast<int>(JBXV_IMG_RET_NULL);
    }
    uint32_t heap = JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QIHEE);
    if (heap == 0u) {
        IMG_LOG_ERR("invalid heapSize[%u]", heap);
        return 1;
    }
    auto *img = static_cast<JbxvImgMsgInfo *>(header);
    if (release == 1u) {
        if (JBXV_ReleaseOsInputBuffer(img->imgNo, img->imgHeader) != 0) {
            VM_TRACE_ERR("JBXV_ReleaseOsInputBuffer return failed!");
        }
        if (JBXV_ReturnBuffer_FuncLine(header, heap, JBXV_BUFFER_QIHEE, __func__, __LINE__) != 1) {
            IMG_LOG_ERR("return QIHE Buffer failed!");
            return static_cast<int>(JBXV_IMG_RET_RELEASE_FAIL);
        }
        return 0;
    }
    if (JBXV_ReturnBuffer_FuncLine(header, heap, JBXV_BUFFER_QIHEE, __func__, __LINE__) != 1) {
        IMG_LOG_ERR("return QIHEE Buffer failed!");
        return static_cast<int>(JBXV_IMG_RET_NORELEASE_FAIL);
    }
    return 0;
}

int JBXV_EncReleaseInputBuffer(int encIdx, tagVyraVideoCodecImgInfo *frame)
{
    // The frame names its own image number; the record may have been cleared by a delete
    // since the plug-in took the frame.
    uint32_t imgNo = frame != nullptr ? frame->imageNo : JBXV_CodecGetEncImgNoByIdx(static_cast<uint32_t>(encIdx));
    VM_TRACE_DEBUG("JBXV_EncReleaseInputBuffer start, imgNo[%u]", imgNo);
    if (JBXV_ReleaseOsInputBuffer(imgNo, frame) != 0) {
        VM_TRACE_ERR("JBXV_ReleaseOsInputBuffer imgNo[%u]", imgNo);
    }
    return 0;
}

void JBXV_CodecRefreshEncBrAndFr(JbxvEncMgnt *rec)
{
    if (rec == nullptr) {
        return;
    }
    VyraVideoCodecEncParam &p = rec->encParams.encParam;
    uint32_t b = rec->config[kCfgEncBitRate];
    if (rec->codecType == VYRA_VIDEO_CODEC_TYPE_H264_SW || rec->codecType == VYRA_VIDEO_CODEC_TYPE_H263) {
        uint32_t floor = rec->codecType == VYRA_VIDEO_CODEC_TYPE_H264_SW ? 10000u : 16000u;
        if (b <= floor) {
            b = floor;
        }
        if (b > kMaxBitRate) {
            b = kMaxBitRate;
        }
    }
    if (b / 1000u != p.bitRate) {
        VM_TRACE_INFO("EncIdx[%u] Change Bitrate! OldBT[%u] NewBT[%u]", rec->encIdx, p.bitRate, b / 1000u);
        p.bitRate = b / 1000u;
        p.maxBitRate = MaxBitRateOf(b);
    }
    uint32_t fr = rec->config[kCfgEncFrmRate];
    if (fr != p.frameRate) {
        VM_TRACE_INFO("EncIdx[%u] Change udwEncFrmRate!OldFR[%u] NewFR[%u]", rec->encIdx, p.frameRate, fr);
        p.frameRate = fr;
    }
}

int JBXV_CodecEncOneImg(JBXV_S_MESSAGE *msg)
{
    uint32_t start = Now();
    auto *img = reinterpret_cast<JbxvImgMsgInfo *>(msg->ulParam1);
    uint32_t idx = JBXV_CodecGetReadyEncIdxByEncNo(img->encNo);
    JbxvEncMgnt *rec = idx < kNone ? JBXV_CodecGetEncMgntByIdx(idx) : nullptr;
    if (rec == nullptr || rec->created != 1u) {
        IMG_LOG_ERR("Encoder[%u] is not Active!", img->encNo);
        return 1;
    }
    VM_TRACE_DEBUG("Encoder[%u] encode one image start", idx);
    if (!CheckEncImgParam(rec, img) || AuxDelay(rec)) {
        VM_TRACE_ERR("JBXV_CodecCheckEncImgParam err");
        return 1;
    }
    JBXV_CodecRcMonitorTick(rec);
    JBXV_CodecFastUpdateRsp(idx, 0u);
    JBXV_CodecRefreshEncBrAndFr(rec);
    VM_TRACE_DEBUG("Encoder update before process one image, EncIdx[%u]", idx);
    int rc = JBXV_CodeciMediaEncParamUpdate(idx);
    if (rc != 0) {
        IMG_LOG_ERR("Encoder update before process one image, EncIdx[%u], err[0x%08x]", idx, static_cast<uint32_t>(rc));
        return rc;
    }
    rc = JBXV_CodeciMediaEncOneImg(idx, img->imgHeader);
    if (rc == 0) {
        JBXV_CodecResetForceIdr(rec);
        JbxvAtomicStore(rec->stat.fq, Now() - start);
        return 0;
    }
    auto code = static_cast<uint32_t>(rc);
    if (code == VYRA_VIDEO_ENC_IMG_DROPPED || code == VYRA_VIDEO_ENC_IMG_DROPPED_1) {
        JbxvAtomicAdd(rec->stat.discard);
    } else {
        JbxvAtomicAdd(rec->stat.err);
    }
    IMG_LOG_ERR("Encoder process one image, EncIdx[%u], err[0x%08x]", idx, code);
    return rc;
}

void JBXV_CodecDealEncImgMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        IMG_LOG_ERR("%s is NULL!", msg == nullptr ? "msg" : "msg->ulParam1");
        return;
    }
    void *header = reinterpret_cast<void *>(msg->ulParam1);
    auto *img = static_cast<JbxvImgMsgInfo *>(header);
    uint32_t imgNo = msg->usSubMsgID;
    uint32_t idx = JBXV_CodecGetActiveEncNoByImgNo(imgNo);
    auto giveBack = [header](uint32_t release) {
        if (JBXV_CodecEncReturnImgBuf(header, release) != 0) {
            IMG_LOG_ERR("Return Img Buffer Fail!");
        }
    };
    if (idx >= kNone) {
        VM_TRACE_DEBUG("encIdx[%u] exceeds the limit[%u]", idx, kNone);
        giveBack(1u);
        return;
    }
    if (JbxvCodecEncCloseFlag() == 1u) {
        VM_TRACE_INFO("g_bCloseEnc[%u] ImgNo[%u] EncIdx[%u]", 1u, imgNo, idx);
        giveBack(1u);
        return;
    }
    OsSem *sem = JBXV_CodecGetEncSemByIdx(idx);
    if (sem == nullptr) {
        IMG_LOG_ERR("EncIdx[%u]'s encSem is null!", idx);
        giveBack(1u);
        return;
    }
    IdxLock lock(sem);
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(idx);
    if (rec->deleting != 0u) {
        VM_TRACE_INFO("EncIdx[%u] is bIsDeleting[%u]!", idx, rec->deleting);
        giveBack(1u);
        return;
    }
    img->encNo = rec->config[kCfgEncNo];
    img->encWord = rec->config[kCfgCameraIdx];
    if (JbxvAtomicLoad(rec->stat.imgNum) == 0u) {
        VM_LOG_INFO("Enc[%u] receive first encoder img from os.", idx);
    }
    JBXV_CodecRecordEncInputImgInfo(rec);
    uint32_t inFr = rec->config[kCfgInputFrmRate];
    uint32_t outFr = rec->encParams.encParam.frameRate;
    if (inFr < 1u || inFr > 60u || outFr < 1u || outFr > 60u) {
        IMG_LOG_ERR("InputFR[%u] or OutFR[%u] Error!", inFr, outFr);
        giveBack(1u);
        return;
    }
    uint32_t transfer = Now() - img->routeTime;
    if (rec->ready == 1u && transfer > 100u) {
        VM_TRACE_DEBUG("ImgNo[%u], EncIdx[%u], TransferTime[%u] is out line!", imgNo, idx, transfer);
    }
    if (JbxvCodecEncRunTimeFlag() != 0u) {
        (void)JBXV_CodecCalcEncImgMsgTransfer(&rec->runInfo, transfer);
        JBXV_CodecCalcEncImgTimeDiff(&rec->runInfo);
    }
    int rc = JBXV_CodecEncOneImg(msg);
    if (rc == 0) {
        VM_TRACE_DEBUG("Encoder[%u] encode one image success!", idx);
        giveBack(0u);
    } else {
        VM_TRACE_ERR("JBXV_CodecEncOneImg failed, ret = 0x%x", static_cast<uint32_t>(rc));
        giveBack(1u);
    }
}

void JBXV_CodecDealEncMjpegImgMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        IMG_LOG_ERR("%s is NULL!", msg == nullptr ? "msg" : "msg->ulParam1");
        return;
    }
    void *header = reinterpret_cast<void *>(msg->ulParam1);
    uint32_t release = JbxvCodecEncOneWebCapMjpegImg(msg) != 0 ? 1u : 0u;
    if (JBXV_CodecEncReturnImgBuf(header, release) != 0) {
        IMG_LOG_ERR("Return Img Buffer Fail!");
    }
}

uint32_t JBXV_CodecCalcEncImgMsgTransfer(JbxvEncRunInfo *ring, uint32_t value)
{
    if (ring == nullptr) {
        return 0u;
    }
    uint32_t i = ring->transferIdx % JBXV_ENC_RING;
    ring->transfer[i] = value;
    ring->transferIdx = i + 1u;
    return i + 1u;
}

namespace {

void TimeDiff(JbxvEncRunInfo *ring)
{
    uint32_t i = ring->diffIdx % JBXV_ENC_RING;
    uint32_t now = Now();
    if (i % 2u == 1u) {
        ring->timeB = now;
    } else {
        ring->timeA = now;
    }
    ring->diffs[i] = ring->timeA > ring->timeB ? ring->timeA - ring->timeB : ring->timeB - ring->timeA;
    ring->diffIdx = i + 1u;
}

}  // namespace

void JBXV_CodecCalcEncImgTimeDiff(JbxvEncRunInfo *ring)
{
    if (ring == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncRunInfo");
        return;
    }
    TimeDiff(ring);
}

void JBXV_CodecCalcEncStmTimeDiff(JbxvEncRunInfo *ring)
{
    if (ring != nullptr) {
        TimeDiff(ring);
    }
}

bool JBXV_Codec_IsFrameSkip(uint32_t inFR, uint32_t outFR, uint32_t count)
{
    return outFR < inFR && (count * (inFR - outFR)) % inFR >= outFR;
}

void JBXV_CodecRecordEncInputImgInfo(JbxvEncMgnt *rec)
{
    if (rec == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "encInfo");
        return;
    }
    JbxvAtomicAdd(rec->stat.imgNum);
    JbxvAtomicAdd(rec->stat.imgPeriod);
}
