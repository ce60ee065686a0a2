// The decoder manager's interface: creation in its fixed check order, processing in rounds
// bounded by the work buffer, the multi-channel reorder, status, deletion and the trace.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "acm_dec_internal.h"
#include "acm_pcm_decoder.h"
#include "audm_dynlib.h"

namespace acmdec {
namespace {

// Set by the control side, read by every decoding task: single words, relaxed.
std::atomic<AcmDecDebugFunc> g_debug{nullptr};
// One switch per level: 0 errors, 1 warnings, 2 information. All start off, so nothing is logged
// until a callback is registered and a level is switched on.
std::atomic<uint32_t> g_trace[3] = {{0}, {0}, {0}};

// Protocol -> codec row.
const uint8_t kProtocolRow[AUD_E_PROTOCOL_BUTT] = {
    ACM_ROW_G711U, ACM_ROW_G711A, ACM_ROW_G722, ACM_ROW_G722, ACM_ROW_G722, ACM_ROW_NONE, ACM_ROW_NONE,
    ACM_ROW_NONE, ACM_ROW_G729A, ACM_ROW_AACLD, ACM_ROW_NONE, ACM_ROW_NONE, ACM_ROW_NONE, ACM_ROW_G7221C,
    ACM_ROW_G7221C, ACM_ROW_G7221C, ACM_ROW_G719, ACM_ROW_OPUS, ACM_ROW_PCM,
};

// Used for the error text in ChannelLength; the library lookup itself goes by Row::name, which
// differs for G.722.1C ("G722x1C" there, "G7221" here).
const char *kLibNames[ACM_ROW_NUM] = {"G711", "G711", "G722", "AACLD", "G7221", "G729", "OPUS", "PCM", "G719"};

// Releases the block in automatic mode and leaves a manual block to the caller. The object must
// not be touched after this call.
void FreeObject(AcmDecObj *obj, uint32_t mode, AcmFreeFunc release)
{
    if (mode == ACM_MEM_AUTO && release != nullptr) {
        release(obj, __FILE__, __LINE__);
    }
}

// Channel length: the row's library must be loaded; the object size is the row's.
int32_t ChannelLength(uint32_t row, const AcmCodecOps **ops, uint32_t *size)
{
    const Row *r = RowOf(row);
    // PCM has no library to look up, so its operations and size come from the engine's own
    // decoder.
    if (row == ACM_ROW_PCM) {
        *ops = PcmOps();
        *size = PcmObjectSize();
        return ACM_DEC_OK;
    }
    // Starts as null so that a lookup which sets nothing is recognised as a library that is not
    // loaded.
    AcmCodecOps *found = nullptr;
    AudmDynLibGetCodecOps(&found, r->name);
    if (found == nullptr) {
        ACM_DEC_ERR("[%s]get %s DeCoder addr failed\r\n", __func__, kLibNames[row]);
        return ACM_DEC_ERR_CHANLEN;
    }
    *ops = found;
    *size = r->objSize;
    return ACM_DEC_OK;
}

}  // namespace

// Works in blocks of H samples. With 8 samples, 2 channels and 2 sub-frames, H is 2, and the order
// s0c0, s0c1, s1c0, s1c1 becomes s0c0, s1c0, s0c1, s1c1. The two buffers must not overlap, and
// neither count may be zero.
void Reorder(const int16_t *work, uint32_t total, uint32_t channels, uint32_t subFrames, int16_t *out)
{
    const uint32_t H = total / (channels * subFrames);
    for (uint32_t s = 0; s < subFrames; ++s) {
        for (uint32_t c = 0; c < channels; ++c) {
            std::memcpy(out + (c * subFrames + s) * H, work + (s * channels + c) * H, H * sizeof(int16_t));
        }
    }
}

void Log(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    // Loaded once, so the pointer tested for null is the same one that is called even if another
    // thread registers a new callback in between.
    const AcmDecDebugFunc debug = g_debug.load(std::memory_order_relaxed);
    // The level is tested first because it indexes g_trace.
    if (level > 2 || g_trace[level].load(std::memory_order_relaxed) == 0 || debug == nullptr) {
        return;
    }
    const char *base = std::strrchr(file, '/');
    va_list args;
    va_start(args, format);
    // The callback gets the argument list itself and must finish with it before returning, as
    // va_end follows.
    debug("AcmDec", base != nullptr ? base + 1 : file, line, format, args);
    va_end(args);
}

}  // namespace acmdec

using acmdec::AcmDecObj;
using acmdec::Row;
using acmdec::RowOf;

// Several protocols share a row: three lead to G.722 and three to G.722.1C. Numbers outside the
// table give ACM_ROW_NONE, the same answer as protocols without a decoder.
extern "C" uint32_t AcmProtocolRow(uint32_t protocol)
{
    return protocol < AUD_E_PROTOCOL_BUTT ? static_cast<uint32_t>(acmdec::kProtocolRow[protocol]) : static_cast<uint32_t>(ACM_ROW_NONE);
}

// Null is refused, so a registered callback can be replaced but not removed; to silence it, switch
// the levels off with AcmDec_SetTrace.
extern "C" int32_t AcmDec_RegDebugFunc(AcmDecDebugFunc callback)
{
    if (callback == nullptr) {
        return ACM_DEC_ERR_NO_CALLBACK;
    }
    acmdec::g_debug.store(callback, std::memory_order_relaxed);
    return ACM_DEC_OK;
}

// Needs a registered callback first, otherwise the switch is not changed. Any nonzero value turns
// the level on, for all decoders at once.
extern "C" int32_t AcmDec_SetTrace(uint32_t level, uint32_t on)
{
    if (acmdec::g_debug.load(std::memory_order_relaxed) == nullptr) {
        return ACM_DEC_ERR_NO_CALLBACK;
    }
    if (level > 2) {
        return ACM_DEC_ERR_TRACE_LEVEL;
    }
    acmdec::g_trace[level].store(on, std::memory_order_relaxed);
    return ACM_DEC_OK;
}

extern "C" const char *AcmDec_GetVersion(void)
{
    return "[ACM_DEC]V100R001C10";
}

extern "C" int32_t AcmDec_GetDecNum(uint32_t row, uint32_t *count)
{
    if (row > 8) {
        ACM_DEC_ERR("[%s]enIndex(%d)  is invalid .", __func__, row);
        return ACM_DEC_ERR_PROTOCOL;
    }
    if (count == nullptr) {
        return ACM_DEC_ERR_NULL;
    }
    *count = 0;
    return ACM_DEC_OK;
}

extern "C" uint32_t AcmGetCycles(void)
{
    return 0;
}

// Checks the parameters, obtains one block for head and work memory, then creates the codec, sets
// its parameters and adds the concealment. Each later step undoes the earlier ones when it fails,
// so a null return leaves nothing allocated by this function. The reason goes to err, which is why
// a null err is refused before anything else.
extern "C" void *AcmDec_Create(const AcmDecPara *para, int32_t *err)
{
    if (err == nullptr) {
        ACM_DEC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "plErrCode");
        return nullptr;
    }
    if (para == nullptr) {
        ACM_DEC_ERR("[%s]pstDecPara is NULL .", __func__);
        *err = ACM_DEC_ERR_NULL;
        return nullptr;
    }
    ACM_DEC_INFO("[%s]pstDecPara->ulFrameLen[%u], pstDecPara->enAllocMemMode[0x%x]", __func__, para->ulFrameLen,
                 para->enAllocMemMode);
    const AcmDecInfo &info = para->stDecInfo;
    if (info.enProtocol >= AUD_E_PROTOCOL_BUTT) {
        ACM_DEC_ERR("[%s]enProtocol[%d] is invalid .", __func__, info.enProtocol);
        *err = ACM_DEC_ERR_PROTOCOL;
        return nullptr;
    }
    if (info.enSampleRate >= 8) {
        ACM_DEC_ERR("[%s]enSampleRate[%d] is invalid .", __func__, info.enSampleRate);
        *err = ACM_DEC_ERR_RATE;
        return nullptr;
    }
    // AAC-LD at 32 kHz (rate index 3) runs without concealment: asking for it with the value 1 is
    // an error, and the later concealment step is skipped for this combination.
    const bool aacld32k = info.enProtocol == AUD_E_PROTOCOL_AAC_LD && info.enSampleRate == 3;
    if (aacld32k && info.bEnablePlc == 1) {
        ACM_DEC_ERR("[%s]Under This Config<AAC_LD 32KHz>, Do Not Support Plc", __func__);
        *err = ACM_DEC_ERR_AACLD_32K_PLC;
        return nullptr;
    }
    // This is the widest limit; individual rows are stricter. ProcAacld and CreatePlcsAt both stop
    // at three channels.
    if (info.enTrack < 1 || info.enTrack > 6) {
        ACM_DEC_ERR("[%s]enChnNum[%d] is invalid .", __func__, info.enTrack);
        *err = ACM_DEC_ERR_CHANNELS;
        return nullptr;
    }
    const uint32_t row = AcmProtocolRow(info.enProtocol);
    if (row == ACM_ROW_NONE) {
        ACM_DEC_ERR("[%s]enIndex[%d] enProtocol[%d] is invalid .", __func__, row, info.enProtocol);
        *err = ACM_DEC_ERR_PROTOCOL;
        return nullptr;
    }
    const Row *r = RowOf(row);
    if (r->create == nullptr) {
        *err = ACM_DEC_ERR_MISSING;
        return nullptr;
    }
    // Channel memory.
    const AcmCodecOps *ops = nullptr;
    uint32_t size = 0;
    if (acmdec::ChannelLength(row, &ops, &size) != ACM_DEC_OK) {
        *err = ACM_DEC_ERR_CHANLEN;
        return nullptr;
    }
    void *block = nullptr;
    if (para->enAllocMemMode == ACM_MEM_MANUAL) {
        // The block must hold the row's whole object, for instance 2816 bytes for G.711. The
        // comparison is signed, so a negative size is refused too.
        if (para->lObjMemSize < static_cast<int32_t>(size)) {
            ACM_DEC_ERR("[%s]Input lObjMemSize[%d] is invalid.", __func__, para->lObjMemSize);
            *err = ACM_DEC_ERR_MEM_SIZE;
            return nullptr;
        }
        if (para->pObjMemAddr == nullptr) {
            ACM_DEC_ERR("[%s]Input pObjMemAddr is null.", __func__);
            *err = ACM_DEC_ERR_MEM_ADDR;
            return nullptr;
        }
        block = para->pObjMemAddr;
    } else {
        // Both functions are required up front, because a failure further on already needs pfFree.
        if (para->pfMalloc == nullptr || para->pfFree == nullptr) {
            *err = ACM_DEC_ERR_MISSING;
            return nullptr;
        }
        block = para->pfMalloc(size, __FILE__, __LINE__);
        if (block == nullptr) {
            ACM_DEC_ERR("[%s]pfMalloc for DecObj failed. ", __func__);
            *err = ACM_DEC_ERR_ALLOC;
            return nullptr;
        }
    }
    // Later steps depend on the zeros: a null pvDecoder shows that a codec wrote no handle, and
    // null apvPlc slots tell DeletePlcs and the process functions that no instance exists.
    std::memset(block, 0, size);
    auto *obj = static_cast<AcmDecObj *>(block);
    obj->pSelf = obj;
    obj->ulHeadSize = ACM_DEC_HEAD_SIZE;
    obj->pOps = ops;
    obj->ulRow = row;
    obj->stMemInfo.pOps = ops;
    obj->stMemInfo.pObjAddr = obj;
    obj->stMemInfo.lObjMemSize = static_cast<int32_t>(size);
    obj->ulFrameLen = para->ulFrameLen;
    obj->enAllocMemMode = para->enAllocMemMode;
    obj->pfMalloc = para->pfMalloc;
    obj->pfFree = para->pfFree;
    obj->stDecInfo = info;
    // The count is a divisor in the reorder, so zero is stored as one sub-frame.
    if (obj->stDecInfo.ulSubFrameNum == 0) {
        obj->stDecInfo.ulSubFrameNum = 1;
    }
    // Held in locals, so the failure paths below do not read them back from an object the codec
    // has been working on.
    const uint32_t mode = para->enAllocMemMode;
    const AcmFreeFunc release = para->pfFree;
    // Codec.
    int32_t ret = r->create(obj, para);
    // No handle is deleted here, since creation did not succeed; the block alone is returned.
    if (ret != ACM_DEC_OK) {
        ACM_DEC_ERR("[%s]pfCreateDecoder[%d] failed. ErrCode[0x%x]", __func__, row, static_cast<unsigned>(ret));
        acmdec::FreeObject(obj, mode, release);
        *err = ACM_DEC_ERR_CREATE;
        return nullptr;
    }
    // The work pointers are set after the codec is created, so a create function still sees them
    // as null.
    obj->pWork = reinterpret_cast<int16_t *>(reinterpret_cast<unsigned char *>(obj) + ACM_DEC_HEAD_SIZE);
    obj->ulWorkSize = r->workSize;
    // The second region lies directly behind the work memory. In the table just AAC-LD has one.
    if (r->region2Size != 0) {
        obj->pRegion2 = reinterpret_cast<unsigned char *>(obj) + ACM_DEC_HEAD_SIZE + r->workSize;
        obj->ulRegion2Size = r->region2Size;
    }
    AcmCodecInfo codecInfo;
    std::memset(&codecInfo, 0, sizeof(codecInfo));
    // On failure the codec is deleted before the block goes, since its handle is stored inside
    // that block.
    if (r->setParams(obj, &codecInfo) != ACM_DEC_OK) {
        (void)r->del(obj);
        acmdec::FreeObject(obj, mode, release);
        *err = ACM_DEC_ERR_CREATE;
        return nullptr;
    }
    // Kept for decoding: ProcG7221c takes its frame length from this copy.
    obj->stCodecInfo = codecInfo;
    ACM_DEC_INFO("[%s]DEC set Params suc ^_^\r\n", __func__);
    // Concealment.
    if (aacld32k) {
        ACM_DEC_INFO("[%s]PLC Is Not Created!", __func__);
    } else if (info.bEnablePlc == 1) {
        // The concealment functions clear their own partial work, so what remains to undo is the
        // codec and the block. Their code is passed on to the caller as it is.
        ret = r->plcCreate(obj, para);
        if (ret != ACM_DEC_OK) {
            ACM_DEC_ERR("[%s]pfCreatePlc failed. enIndex[%d] lRet[%d].", __func__, row, ret);
            (void)r->del(obj);
            acmdec::FreeObject(obj, mode, release);
            *err = ret;
            return nullptr;
        }
    }
    obj->bConsumed = 1;
    *err = ACM_DEC_OK;
    return obj;
}

// Has the row decode into the work buffer in rounds, then reorders the result into the caller's
// buffer. Opus and PCM skip both steps. Once decoding starts, a failure sets the sample count to
// zero, so no partial packet is reported.
extern "C" int32_t AcmDec_Process(void *handle, const uint8_t *in, uint32_t inBytes, int16_t *out,
                                  uint32_t *outSamples, const AcmDecLostInfo *lost)
{
    if (handle == nullptr) {
        return ACM_DEC_ERR_HANDLE;
    }
    if (out == nullptr) {
        return ACM_DEC_ERR_OUT;
    }
    if (outSamples == nullptr) {
        return ACM_DEC_ERR_COUNTER;
    }
    auto *obj = static_cast<AcmDecObj *>(handle);
    const AcmDecInfo &info = obj->stDecInfo;
    if (info.enProtocol >= AUD_E_PROTOCOL_BUTT) {
        ACM_DEC_ERR("[%s]Assert (%s) Failed !  !", __func__, "(enProtocol < AUD_E_PROTOCOL_BUTT)");
        return ACM_DEC_ERR_PROTOCOL;
    }
    if (info.enTrack < 1 || info.enTrack > 6) {
        ACM_DEC_ERR("[%s]Assert (%s) Failed !  !", __func__,
                    "((enChn >= AUD_E_CHANNEL_SINGLE) && (enChn < AUD_E_CHANNEL_BUTT))");
        return ACM_DEC_ERR_CHANNELS;
    }
    const uint32_t row = AcmProtocolRow(info.enProtocol);
    const Row *r = RowOf(row);
    if (r == nullptr || r->process == nullptr) {
        return ACM_DEC_ERR_PROTOCOL;
    }
    // These two write straight into the caller's buffer and are given a room of 0, meaning no
    // stated limit. The caller must size the buffer for the largest packet.
    if (row == ACM_ROW_OPUS || row == ACM_ROW_PCM) {
        if (lost == nullptr) {
            return ACM_DEC_ERR_CODEC;
        }
        *outSamples = 0;
        return r->process(obj, in, inBytes, out, 0, outSamples, lost);
    }
    // Cleared for every packet; the row's process function has to set it again or the loop goes
    // on.
    obj->bConsumed = 0;
    if (lost == nullptr) {
        return ACM_DEC_ERR_CODEC;
    }
    // Rounds into the work buffer until the codec has used the packet up. Each round has the
    // room left; a round that writes nothing without using the packet up, or more rounds than
    // the buffer has frames, ends the packet with code 1.
    const uint32_t workSamples = obj->ulWorkSize / sizeof(int16_t);
    const uint32_t maxRounds = workSamples / 80u + 1u;
    uint32_t total = 0;
    uint32_t rounds = 0;
    do {
        // Stopping at a full buffer also keeps the room above zero, which matters because
        // DecodeOne reads a room of 0 as no limit.
        if (total >= workSamples || ++rounds > maxRounds) {
            *outSamples = 0;
            return ACM_DEC_ERR_CODEC;
        }
        uint32_t samples = 0;
        // The input pointer and length stay the same in each round; a codec that takes several
        // rounds keeps its own place in the packet.
        int32_t ret = r->process(obj, in, inBytes, obj->pWork + total, workSamples - total, &samples, lost);
        if (ret != ACM_DEC_OK) {
            ACM_DEC_ERR("[%s]Decode ERR. enIndex(%d) lRet[0x%x]", __func__, row, static_cast<unsigned>(ret));
            *outSamples = 0;
            return ret;
        }
        // Without this test a codec that neither writes nor finishes would spin until the round
        // limit.
        if (samples == 0 && obj->bConsumed == 0) {
            *outSamples = 0;
            return ACM_DEC_ERR_CODEC;
        }
        total += samples;
    } while (obj->bConsumed == 0);
    // Reorder: the work buffer holds blocks sub-frame by sub-frame, channel by channel inside;
    // the output takes them channel by channel. A total that does not split evenly is refused.
    const uint32_t C = info.enTrack;
    const uint32_t S = obj->stDecInfo.ulSubFrameNum == 0 ? 1 : obj->stDecInfo.ulSubFrameNum;
    // With 160 samples, 2 channels and 1 sub-frame each block has 80 samples; with 3 channels 160
    // leaves a remainder and is refused.
    if (total % (C * S) != 0) {
        *outSamples = 0;
        return ACM_DEC_ERR_CODEC;
    }
    // The output must have space for all channels together, since total counts every channel's
    // samples.
    acmdec::Reorder(obj->pWork, total, C, S, out);
    *outSamples = total;
    return ACM_DEC_OK;
}

// Command 0, reading the status, is the one command accepted. Most fields are copied from the
// object; for AAC-LD the stream fields are then replaced by what the codec reports.
extern "C" int32_t AcmDec_Control(void *handle, uint32_t cmd, uint32_t ignored, void *status, uint32_t statusSize)
{
    (void)ignored;
    if (handle == nullptr) {
        return ACM_DEC_ERR_HANDLE;
    }
    if (status == nullptr) {
        return ACM_DEC_ERR_NULL;
    }
    auto *obj = static_cast<AcmDecObj *>(handle);
    if (obj->pOps == nullptr) {
        return ACM_DEC_ERR_HANDLE;
    }
    if (cmd != 0) {
        ACM_DEC_ERR("[%s]AUD_DEC_CMD(%d) Not implemented yet !", __func__, cmd);
        return ACM_DEC_ERR_CMD;
    }
    // The size must match exactly, which catches a caller built against a different layout of the
    // structure.
    if (statusSize != sizeof(ACM_S_DEC_STATUS)) {
        ACM_DEC_ERR("[%s]Assert (%s) Failed !  !", __func__, "(sizeof(ACM_S_DEC_STATUS) == ulStatSize)");
        return ACM_DEC_ERR_STATUS_SIZE;
    }
    auto *st = static_cast<ACM_S_DEC_STATUS *>(status);
    st->ulFrameLen = obj->ulFrameLen;
    st->enAllocMemMode = obj->enAllocMemMode;
    st->pfMalloc = obj->pfMalloc;
    st->pfFree = obj->pfFree;
    st->stMemInfo = obj->stMemInfo;
    st->stDecInfo = obj->stDecInfo;
    if (obj->ulRow == ACM_ROW_AACLD) {
        AcmCodecInfo now;
        std::memset(&now, 0, sizeof(now));
        int32_t ret = obj->pOps->pFuncDecCtrl(obj->pvDecoder, ACM_CODEC_CTRL_GET_STATE, &now);
        // The range tests run only while ret is still 0, so the first failure is the one logged.
        if (ret == 0 && now.ulDecFrameLen != 480 && now.ulDecFrameLen != 512) {
            ACM_DEC_ERR("[%s]usFrameLength[%d] is invalid .", __func__, now.ulDecFrameLen);
            ret = ACM_DEC_ERR_AACLD_FRAME;
        }
        if (ret == 0 && now.usSamplingFreq != 32000 && now.usSamplingFreq != 48000) {
            ACM_DEC_ERR("[%s]usSamplingFreq[%d] is invalid .", __func__, now.usSamplingFreq);
            ret = ACM_DEC_ERR_RATE;
        }
        if (ret != 0) {
            ACM_DEC_ERR("[%s]Get AACLD Dec Status Failed! lRet[0x%x]", __func__, static_cast<unsigned>(ret));
            // The specific code appears in the log, while the caller receives ACM_DEC_ERR_NULL. By
            // then the fields copied from the object have already been written to the status.
            return ACM_DEC_ERR_NULL;
        }
        // Turns the codec's units back into the manager's indexes, the reverse of SetAacld: 480
        // samples become window type 1, 32000 Hz becomes index 3 and 48000 Hz index 5.
        st->stDecInfo.enWinType = now.ulDecFrameLen == 480 ? 1 : 0;
        st->stDecInfo.enSampleRate = now.usSamplingFreq == 32000 ? 3 : 5;
        st->stDecInfo.enTrack = now.ulChannels;
        st->stDecInfo.ulSubFrameNum = now.ulDecFramesPerPkt;
        st->stDecInfo.enPktMode = now.ulPktMode > 5 ? 5 : now.ulPktMode;
    }
    return ACM_DEC_OK;
}

// Takes down the codec, then the concealment, then the block. A failure in the first two is logged
// and does not stop the rest, so the block is still released and the result is ACM_DEC_OK. In
// automatic mode the handle is invalid afterwards.
extern "C" int32_t AcmDec_Delete(void *handle)
{
    if (handle == nullptr) {
        return ACM_DEC_ERR_HANDLE;
    }
    auto *obj = static_cast<AcmDecObj *>(handle);
    const uint32_t row = AcmProtocolRow(obj->stDecInfo.enProtocol);
    const Row *r = RowOf(row);
    if (r == nullptr || r->del == nullptr) {
        return ACM_DEC_ERR_PROTOCOL;
    }
    ACM_DEC_INFO("[%s]enProtocol[0x%x] enIndex[0x%x] enAllocMemMode[0x%x].", __func__, obj->stDecInfo.enProtocol, row,
                 obj->enAllocMemMode);
    int32_t ret = r->del(obj);
    if (ret != ACM_DEC_OK) {
        ACM_DEC_ERR("[%s]pfDelDecoder failed. enIndex[%d], ErrCode[0x%x].", __func__, row, static_cast<unsigned>(ret));
    }
    ret = r->plcDelete(obj);
    if (ret != ACM_DEC_OK) {
        ACM_DEC_ERR("[%s]pfDelPlc failed. enIndex[%d], ErrCode[0x%x].", __func__, row, static_cast<unsigned>(ret));
    }
    // Mode and free function are read from the object as arguments before the call, so nothing is
    // read from the block once it is released.
    acmdec::FreeObject(obj, obj->enAllocMemMode, obj->pfFree);
    return ACM_DEC_OK;
}
