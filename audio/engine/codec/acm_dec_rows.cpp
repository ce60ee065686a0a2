// The decoder manager's codec rows: how each codec library is created, given its parameters and
// fed frames, and the concealment attached to it. The work buffer behind the object head bounds
// every decode: a round never writes past it.
#include <cmath>
#include <cstring>

#include "acm_dec_internal.h"
#include "acm_pcm_decoder.h"
#include "aplc_api.h"
#include "aud_pcm_dev.h"

namespace acmdec {
namespace {

// Turns the decoder manager's generic calls into calls on one codec library, through a table row
// of function pointers per codec. A row's create function gets the library's handle into the
// object, its set function loads the library's defaults, changes some and commits them, and its
// concealment function then builds one instance per channel. To process a packet, the row cuts it
// into frames, decodes them into the room it was given, runs the concealment where it applies, and
// reports the samples written and whether the packet is used up. What lasts between calls lives in
// AcmDecObj, so the order create, set, conceal, process matters.
constexpr uint32_t kLocalSamples = 1024;
// CommonDecode refuses packets of more frames than this, which keeps the frame index inside
// CommonDecProc's frameSamples array. Four G.722 frames of 160 samples take 640 of the 1024
// samples in its local buffer.
constexpr uint32_t kMaxFrames = 4;
// The concealment instances a decoder keeps, one per channel.
constexpr uint32_t kMaxPlcChannels = sizeof(AcmDecObj::apvPlc) / sizeof(AcmDecObj::apvPlc[0]);

// The library receives the object itself and writes its handle into pvDecoder. Success needs both
// a zero return and a handle that is no longer null; the second test works because AcmDec_Create
// zeroes the object first. The library's own error code goes to the log, and the caller gets
// ACM_DEC_ERR_CREATE.
int32_t CreatePlain(AcmDecObj *obj, const AcmDecPara *para)
{
    (void)para;
    if (obj->pOps == nullptr || obj->pOps->pCreateDec == nullptr) {
        ACM_DEC_ERR("[%s]invalid Codec Operation Pointer\r\n", __func__);
        return ACM_DEC_ERR_CREATE;
    }
    int32_t ret = obj->pOps->pCreateDec(obj);
    if (ret != 0) {
        ACM_DEC_ERR("[%s]pCreateDec failed, iRet:0x%x", __func__, static_cast<unsigned>(ret));
        return ACM_DEC_ERR_CREATE;
    }
    if (obj->pvDecoder == nullptr) {
        ACM_DEC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "pstDecObj->pvDecoder");
        return ACM_DEC_ERR_CREATE;
    }
    return ACM_DEC_OK;
}

// Same contract as CreatePlain, but through pCreateDecEx, which also receives the caller's
// allocator pair. The G.722 and AAC-LD rows are created this way.
int32_t CreateInCallerMemory(AcmDecObj *obj, const AcmDecPara *para)
{
    if (obj->pOps == nullptr || obj->pOps->pCreateDecEx == nullptr) {
        ACM_DEC_ERR("[%s]invalid Codec Operation Pointer\r\n", __func__);
        return ACM_DEC_ERR_CREATE;
    }
    int32_t ret = obj->pOps->pCreateDecEx(obj, para->pfMalloc, para->pfFree);
    if (ret != 0) {
        ACM_DEC_ERR("[%s]pCreateDec failed, iRet:0x%x", __func__, static_cast<unsigned>(ret));
        return ACM_DEC_ERR_CREATE;
    }
    if (obj->pvDecoder == nullptr) {
        ACM_DEC_ERR("[%s]Check pointer Failed ! %s is NULL ~!", __func__, "pstDecObj->pvDecoder");
        return ACM_DEC_ERR_CREATE;
    }
    return ACM_DEC_OK;
}

// Clears pvDecoder whatever the library answers, so a second call stops at the null test with
// ACM_DEC_ERR_CODEC instead of handing the library a dead handle. The object's memory is left
// alone; AcmDec_Create or AcmDec_Delete releases it afterwards.
int32_t Delete(AcmDecObj *obj)
{
    if (obj->pOps == nullptr || obj->pvDecoder == nullptr) {
        return ACM_DEC_ERR_CODEC;
    }
    int32_t ret = obj->pOps->pDelDec(obj->pvDecoder);
    obj->pvDecoder = nullptr;
    return ret == 0 ? ACM_DEC_OK : ACM_DEC_ERR_CODEC;
}

// Slot 0's defaults with the row's changes, applied through slot 10.
int32_t Apply(AcmDecObj *obj, AcmCodecInfo *info)
{
    // Fills info and sends nothing to the codec. The set functions call this first, because the
    // defaults would overwrite earlier changes, and end with Commit.
    if (obj->pOps->pGetDefaultParam(info) != 0) {
        ACM_DEC_ERR("[%s]Set Dec Params failed\r\n\n", __func__);
        return ACM_DEC_ERR_CODEC;
    }
    return ACM_DEC_OK;
}

// Hands the finished parameters to the live codec through its control slot, so pvDecoder must
// already be set: AcmDec_Create runs the row's create function before its set function.
int32_t Commit(AcmDecObj *obj, AcmCodecInfo *info)
{
    if (obj->pOps->pFuncDecCtrl(obj->pvDecoder, ACM_CODEC_CTRL_SET_PARAM, info) != 0) {
        ACM_DEC_ERR("[%s]Set Dec Params failed\r\n\n", __func__);
        return ACM_DEC_ERR_CODEC;
    }
    ACM_DEC_INFO("[%s]Set Dec Params success\r\n", __func__);
    return ACM_DEC_OK;
}

// Serves both G.711 rows, which share one library; ulRow is what tells the two laws apart.
int32_t SetG711(AcmDecObj *obj, AcmCodecInfo *info)
{
    if (Apply(obj, info) != ACM_DEC_OK) {
        return ACM_DEC_ERR_CODEC;
    }
    const bool ulaw = obj->ulRow == ACM_ROW_G711U;
    info->ulULaw = ulaw ? 1 : 0;
    if (!ulaw) {
        info->ulG711Mode = 1;
    }
    // Lost G.711 frames are made up outside the codec, by the instances CommonDecProc drives, so
    // the codec's own switch stays off.
    info->ucPlcOn = 0;
    return Commit(obj, info);
}

int32_t SetG722(AcmDecObj *obj, AcmCodecInfo *info)
{
    if (Apply(obj, info) != ACM_DEC_OK) {
        return ACM_DEC_ERR_CODEC;
    }
    // The stream description counts in kbit/s and the codec takes bit/s: 64 becomes 64000.
    info->lDecBitrate = static_cast<int32_t>(obj->stDecInfo.enBitrate * 1000u);
    ACM_DEC_INFO("[%s]pstCodecInfo->strDecMode.iBitrate:%d \r\n", __func__, info->lDecBitrate);
    info->ucCleared = 0;
    info->ucPlcOn = 1;
    return Commit(obj, info);
}

int32_t SetAacld(AcmDecObj *obj, AcmCodecInfo *info)
{
    if (Apply(obj, info) != ACM_DEC_OK) {
        return ACM_DEC_ERR_CODEC;
    }
    const AcmDecInfo &d = obj->stDecInfo;
    info->ulChannels = d.enTrack;
    // Packet modes above 5 are taken as 5; AcmDec_Control applies the same ceiling when it reads
    // the mode back from the codec.
    info->ulPktMode = d.enPktMode > 5 ? 5 : d.enPktMode;
    // Index 3 selects 32 kHz and every other index falls to 48 kHz without an error.
    info->usSamplingFreq = d.enSampleRate == 3 ? 32000 : 48000;
    // AacldPlcCreate and ProcAacld repeat this window test. All three must agree on 480 or 512, or
    // the concealment instances and the plane offsets would not match what the codec writes.
    info->ulDecFrameLen = d.enWinType == 1 ? 480 : 512;
    info->ulDecFramesPerPkt = d.ulSubFrameNum;
    info->ucPlcOn = d.bEnablePlc != 0 ? 1 : 0;
    ACM_DEC_INFO("[%s]aacld dec param chn:%d, packmode:%d, samfreq:%d, framelen:%d, framenum:%d", __func__,
                 info->ulChannels, info->ulPktMode, info->usSamplingFreq, info->ulDecFrameLen, info->ulDecFramesPerPkt);
    return Commit(obj, info);
}

// Refuses values it has no setting for, which makes AcmDec_Create fail: the bit rate must be 24,
// 32 or 48 kbit/s and the sample rate index 1 or 3.
int32_t SetG7221c(AcmDecObj *obj, AcmCodecInfo *info)
{
    if (Apply(obj, info) != ACM_DEC_OK) {
        return ACM_DEC_ERR_CODEC;
    }
    const AcmDecInfo &d = obj->stDecInfo;
    if (d.enBitrate != 24 && d.enBitrate != 32 && d.enBitrate != 48) {
        ACM_DEC_ERR("[%s]G7221c Decoder Bitrate Error:%d \r\n", __func__, d.enBitrate);
        return ACM_DEC_ERR_CODEC;
    }
    info->lDecBitrate = static_cast<int32_t>(d.enBitrate * 1000u);
    if (d.enSampleRate == 1) {
        info->usSamplingFreq = 16000;
        // Both lengths are 20 ms: 320 samples at 16 kHz here, 640 at 32 kHz below. AcmDec_Create
        // copies info into stCodecInfo, where ProcG7221c reads the length to bound its output.
        info->ulDecFrameLen = 320;
    } else if (d.enSampleRate == 3) {
        info->usSamplingFreq = 32000;
        info->ulDecFrameLen = 640;
    } else {
        ACM_DEC_ERR("[%s]G7221c Decoder SampleRate Error:%d \r\n", __func__, d.enSampleRate);
        return ACM_DEC_ERR_CODEC;
    }
    return Commit(obj, info);
}

// Shared by the G.729A and G.719 rows, which take the library's defaults with nothing but the
// codec's own concealment switched off.
int32_t SetPlcOff(AcmDecObj *obj, AcmCodecInfo *info)
{
    if (Apply(obj, info) != ACM_DEC_OK) {
        return ACM_DEC_ERR_CODEC;
    }
    info->ucPlcOn = 0;
    return Commit(obj, info);
}

int32_t SetOpus(AcmDecObj *obj, AcmCodecInfo *info)
{
    if (Apply(obj, info) != ACM_DEC_OK) {
        return ACM_DEC_ERR_CODEC;
    }
    const AcmDecInfo &d = obj->stDecInfo;
    info->ulChannels = d.enTrack;
    // Index 5 gets 48 kHz with 64 kbit/s and index 3 gets 32 kHz with 24 kbit/s; any other index
    // is treated as 16 kHz with 24 kbit/s instead of being refused.
    if (d.enSampleRate == 5) {
        info->usSamplingFreq = 48000;
        info->lDecBitrate = 64000;
    } else if (d.enSampleRate == 3) {
        info->usSamplingFreq = 32000;
        info->lDecBitrate = 24000;
    } else {
        info->usSamplingFreq = 16000;
        info->lDecBitrate = 24000;
    }
    // ProcOpus passes the lost flag to the codec and calls no instance from apvPlc, so this switch
    // decides whether a lost Opus packet is concealed.
    info->ucPlcOn = d.bEnablePlc != 0 ? 1 : 0;
    info->ulDecFrameLen = obj->ulFrameLen;
    ACM_DEC_INFO("[%s]opus dec param chn:%d, samfreq:%d encbitRate:%d decBitrate:%d", __func__, info->ulChannels,
                 info->usSamplingFreq, info->lEncBitrate, info->lDecBitrate);
    return Commit(obj, info);
}

// --- Concealment ---

int32_t FreePlcMemory(AcmDecObj *obj, uint32_t c)
{
    // In manual mode the memory belongs to the caller and is not released here.
    if (obj->enAllocMemMode != ACM_MEM_AUTO) {
        return ACM_DEC_OK;
    }
    // CreatePlcsAt records the handle and its memory together, so in automatic mode an instance
    // without a base address is reported as an error.
    if (obj->stMemInfo.pPlcBase[c] == nullptr) {
        ACM_DEC_ERR("[%s]pvPlcBaseMemAddr is overridden to NULL! plc-index[%u]. ", __func__, c);
        return ACM_DEC_ERR_PLC_MEM;
    }
    obj->pfFree(obj->stMemInfo.pPlcBase[c], __FILE__, __LINE__);
    // A cleared base keeps the same block from being released twice.
    obj->stMemInfo.pPlcBase[c] = nullptr;
    return ACM_DEC_OK;
}

// Walks all three slots whatever the channel count and skips the empty ones, so it serves both for
// normal deletion and for undoing a half-finished CreatePlcsAt. A failure does not stop the walk;
// the last error seen is the one returned.
int32_t DeletePlcs(AcmDecObj *obj)
{
    int32_t result = ACM_DEC_OK;
    for (uint32_t c = 0; c < 3; ++c) {
        if (obj->apvPlc[c] == nullptr) {
            continue;
        }
        if (FreePlcMemory(obj, c) != ACM_DEC_OK) {
            result = ACM_DEC_ERR_PLC_MEM;
        }
        if (APLC_Delete(obj->apvPlc[c]) != APLC_OK) {
            result = ACM_DEC_ERR_PLC_DELETE;
        }
        obj->apvPlc[c] = nullptr;
    }
    return result;
}

// Type-0 instances, one per channel, of the given frame length; rolled back on any failure.
// Type-0 instances at the given working rate (the stream's own unless the row says otherwise).
int32_t CreatePlcsAt(AcmDecObj *obj, const AcmDecPara *para, uint16_t frame, uint32_t rate);

int32_t CreatePlcs(AcmDecObj *obj, const AcmDecPara *para, uint16_t frame)
{
    return CreatePlcsAt(obj, para, frame, AudioGetSampleRateByIdx(obj->stDecInfo.enSampleRate));
}

// Gives each channel its own instance or, on failure, deletes those already made, so the caller
// has no partial set to clear. The returned code travels through AcmDec_Create to its caller
// unchanged.
int32_t CreatePlcsAt(AcmDecObj *obj, const AcmDecPara *para, uint16_t frame, uint32_t rate)
{
    uint16_t size = 0;
    uint32_t imdct = 0;
    // Asked once, because all channels share the same type, frame length and rate; the size is
    // that of one instance.
    int32_t ret = APLC_GetWorkingMemSize(APLC_TYPE_COMMON, frame, 1, rate, &size, &imdct);
    if (ret != APLC_OK) {
        ACM_DEC_ERR("[%s]APLC_GetWorkingMemSize failed, ErrCode[0x%x]. ", __func__, static_cast<unsigned>(ret));
        return ret;
    }
    const uint32_t channels = obj->stDecInfo.enTrack;
    // apvPlc has three slots while AcmDec_Create admits up to six channels, so a four-channel
    // stream that asks for concealment fails here.
    if (channels > kMaxPlcChannels) {
        return ACM_DEC_ERR_PLC_CREATE;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        void *mem = nullptr;
        if (obj->enAllocMemMode == ACM_MEM_MANUAL) {
            // The caller states one size for all its blocks, and it must cover a single instance,
            // not the sum over the channels.
            if (para->lPlcBaseMemSize < static_cast<int32_t>(size)) {
                DeletePlcs(obj);
                return ACM_DEC_ERR_MEM_SIZE;
            }
            if (para->pMemBase[c] == nullptr) {
                DeletePlcs(obj);
                return ACM_DEC_ERR_MEM_ADDR;
            }
            mem = para->pMemBase[c];
        } else {
            mem = obj->pfMalloc(size, __FILE__, __LINE__);
            if (mem == nullptr) {
                ACM_DEC_ERR("[%s]AUTO malloc mem failed! AllocMemSize[%u] .", __func__, size);
                DeletePlcs(obj);
                return ACM_DEC_ERR_ALLOC;
            }
        }
        APLC_PARAMS p;
        std::memset(&p, 0, sizeof(p));
        p.size = sizeof(p);
        p.udwWorkingRate = rate;
        p.uwFrameLen = frame;
        p.uwSubFrames = 1;
        p.emCodecPT = APLC_TYPE_COMMON;
        // Manual in both of the object's memory modes: by now the block exists, whether the caller
        // supplied it or pfMalloc did.
        p.emAllocMemMode = APLC_MEM_MANUAL;
        p.pMemBase = mem;
        p.uwAllocalMemSizeByManual = size;
        int32_t err = 0;
        void *plc = APLC_Create(&p, &err);
        if (plc == nullptr) {
            ACM_DEC_ERR("[%s]APLC_Create failed. Protocol[%d], Plc-Index[%u] enErrCode[0x%08x]", __func__,
                        obj->stDecInfo.enProtocol, c, static_cast<unsigned>(err));
            // This channel's block is not yet recorded in stMemInfo, so DeletePlcs cannot find it
            // and it has to be released here. A caller's block is left to the caller.
            if (obj->enAllocMemMode == ACM_MEM_AUTO) {
                obj->pfFree(mem, __FILE__, __LINE__);
            }
            DeletePlcs(obj);
            return ACM_DEC_ERR_PLC_CREATE;
        }
        // Handle and memory are stored together once the instance exists; DeletePlcs relies on the
        // pair.
        obj->apvPlc[c] = plc;
        obj->stMemInfo.pPlcBase[c] = mem;
    }
    obj->stMemInfo.lPlcBaseMemSize = size;
    return ACM_DEC_OK;
}

// Derives a 10 ms frame length from the packet's length and duration. A duration within 0.00001 of
// zero is refused, since it is the divisor.
int32_t CommonPlcCreate(AcmDecObj *obj, const AcmDecPara *para)
{
    const float packTime = obj->stDecInfo.fPackTimeLen;
    if (std::fabs(packTime) <= 0.00001f) {
        ACM_DEC_ERR("[%s]Failed to create common plc. fPackTimeLen:%f", __func__, static_cast<double>(packTime));
        return ACM_DEC_ERR_PACKTIME;
    }
    // With 160 samples in a 20 ms packet this gives 160 x 10 / 20 = 80, the frame ProcG711
    // decodes; 320 samples in 20 ms give 160, the G.722 frame.
    const auto frame = static_cast<uint16_t>(static_cast<uint32_t>(static_cast<float>(obj->ulFrameLen) * 10.0f / packTime));
    ACM_DEC_INFO("[%s]AcmCreateCommonPlc 10FrameLen:%d, TotalFrameLen:%d, PackTimeLen:%f", __func__, frame,
                 obj->ulFrameLen, static_cast<double>(packTime));
    return CreatePlcs(obj, para, frame);
}

// The raw PCM decoder always hands out two channels at 48 kHz, whatever its stream's rate: its
// instances work at 48 kHz on the blocks it splits a packet into (the two channels divided by
// the stream's channel count), one packet time long.
int32_t PcmPlcCreate(AcmDecObj *obj, const AcmDecPara *para)
{
    const float packTime = obj->stDecInfo.fPackTimeLen;
    // The channel count is tested as well because it divides below.
    if (std::fabs(packTime) <= 0.00001f || obj->stDecInfo.enTrack == 0u) {
        ACM_DEC_ERR("[%s]Failed to create common plc. fPackTimeLen:%f", __func__, static_cast<double>(packTime));
        return ACM_DEC_ERR_PACKTIME;
    }
    // A 20 ms packet gives 48 x 20 x 2 = 1920 samples for a one-channel stream and 960 for a
    // two-channel one.
    const auto frame =
        static_cast<uint16_t>(48u * static_cast<uint32_t>(packTime) * 2u / obj->stDecInfo.enTrack);
    return CreatePlcsAt(obj, para, frame, 48000u);
}

// AAC-LD's decoder hands out PCM, not its transform, so its channels are concealed in time.
int32_t AacldPlcCreate(AcmDecObj *obj, const AcmDecPara *para)
{
    return CreatePlcs(obj, para, obj->stDecInfo.enWinType == 1 ? 480 : 512);
}

// Reports success without making an instance, so a G.722.1C stream that asks for concealment can
// still be created; ProcG7221c does not look at apvPlc.
int32_t NoPlc(AcmDecObj *obj, const AcmDecPara *para)
{
    (void)obj;
    (void)para;
    return ACM_DEC_OK;
}

int32_t NoPlcDelete(AcmDecObj *obj)
{
    (void)obj;
    return ACM_DEC_OK;
}

// --- Decoding ---

int32_t DecodeOne(AcmDecObj *obj, const uint8_t *in, uint32_t bytes, int16_t *out, uint32_t room, uint32_t lost,
                  uint32_t *samples)
{
    AcmDecArgs args;
    std::memset(&args, 0, sizeof(args));
    args.psOut = out;
    // This field works both ways: it carries the room in and brings the number of decoded samples
    // back, which is why it is read again after the call.
    args.ulSamples = room;
    args.pucIn = in;
    args.ulInBytes = bytes;
    int32_t ret = obj->pOps->pFucDecode(obj->pvDecoder, &args, lost);
    // No stated room (0) leaves the bound to the codec: the caller sized its buffer for it.
    if (ret != 0 || (room != 0 && args.ulSamples > room)) {
        return ACM_DEC_ERR_CODEC;
    }
    *samples = args.ulSamples;
    return ACM_DEC_OK;
}

// Frames of the G.711, G.722 and G.729A rows through the concealment (one frame late). A packet
// of several channels holds one channel's frames after the other's, in equal shares: each share
// goes through its own channel's instance, so a lost packet is made up from that channel's past.
int32_t CommonDecProc(AcmDecObj *obj, const uint8_t *in, uint32_t frames, uint32_t frameBytes, int16_t *out,
                      uint32_t room, uint32_t *samples, uint32_t lost, uint32_t channels)
{
    // Decoding goes to this buffer first because the concealment reads its input while writing to
    // out.
    int16_t local[kLocalSamples];
    uint32_t frameSamples[kMaxFrames] = {};
    uint32_t decoded = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        // Lost frames go through the codec too, with the lost flag set. Frames are packed one
        // after another, and the count of each is kept for the second pass.
        if (DecodeOne(obj, in + f * frameBytes, frameBytes, local + decoded, kLocalSamples - decoded, lost,
                      &frameSamples[f]) != ACM_DEC_OK) {
            return ACM_DEC_ERR_CODEC;
        }
        decoded += frameSamples[f];
    }
    // With 4 frames and 2 channels this is 2, so frames 0 and 1 belong to channel 0 and frames 2
    // and 3 to channel 1. CommonDecode has checked that the division is exact, which also keeps it
    // above zero.
    const uint32_t perChannel = frames / channels;
    bool conceal = obj->stDecInfo.bEnablePlc != 0;
    // One missing instance turns concealment off for the whole packet, so the channels are not
    // treated differently.
    for (uint32_t c = 0; c < channels; ++c) {
        conceal = conceal && obj->apvPlc[c] != nullptr;
    }
    if (!conceal) {
        if (decoded > room) {
            return ACM_DEC_ERR_CODEC;
        }
        std::memcpy(out, local, decoded * sizeof(int16_t));
        *samples += decoded;
        return ACM_DEC_OK;
    }
    APLC_INFO info;
    // Channel 0's frame length stands for all channels, since CreatePlcsAt built them alike. The
    // room is checked against it because the output is placed in steps of that length.
    if (APLC_Control(obj->apvPlc[0], APLC_CTRL_GET_INFO, &info) != APLC_OK || frames * info.frameLen > room) {
        return ACM_DEC_ERR_CODEC;
    }
    uint32_t total = 0;
    uint32_t at = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        void *plc = obj->apvPlc[f / perChannel];
        uint16_t outLen = 0;
        // A lost frame gives the instance no input, just its length, and the output is made from
        // what the instance kept. Good frames must pass through as well, so that the instance has
        // a past to work from.
        int32_t ret = APLC_Apply(plc, lost != 0 ? APLC_FRAME_LOST : APLC_FRAME_GOOD, lost != 0 ? nullptr : local + at,
                                 static_cast<uint16_t>(frameSamples[f]), out + f * info.frameLen, &outLen);
        if (ret != APLC_OK) {
            ACM_DEC_ERR("[%s]APLC_Apply() failed errCode(0x%x)!", __func__, static_cast<unsigned>(ret));
            return ACM_DEC_ERR_CODEC;
        }
        // Advances for lost frames too, because the codec's samples for them also lie in the local
        // buffer.
        at += frameSamples[f];
        total += outLen;
    }
    *samples += total;
    return ACM_DEC_OK;
}

// Splits a packet into whole frames of the row (the rest ignored), at most four. G.711, G.729A
// and G.722 go through the concealment, channel by channel (a packet whose frames do not share out
// evenly among its channels is decoded without it); G.719 decodes straight into the output. Every
// frame's largest output must fit the room left.
int32_t CommonDecode(AcmDecObj *obj, const uint8_t *in, uint32_t inBytes, int16_t *out, uint32_t room,
                     uint32_t *samples, const AcmDecLostInfo *lost, uint32_t frameBytes, uint32_t maxFrameOut,
                     bool conceal, uint32_t channels = 1)
{
    // Integer division drops a partial frame at the end: 35 bytes of G.729A with 10-byte frames
    // give 3 frames and leave 5 bytes unread.
    const uint32_t frames = inBytes / frameBytes;
    if (frames == 0 || frames > kMaxFrames) {
        ACM_DEC_ERR("[%s]dec in data length error, ulCnt:%d, ulInBytes:%d, ulOneFrameLen:%d", __func__, frames,
                    inBytes, frameBytes);
        return ACM_DEC_ERR_CODEC;
    }
    // Checked before anything is decoded. G.719 has room for 3200 samples in the first round, so
    // three frames (2880) pass and four (3840) are refused.
    if (frames * maxFrameOut > room) {
        return ACM_DEC_ERR_CODEC;
    }
    // The lower bound on channels comes before the remainder, so a count of zero cannot reach the
    // division.
    if (conceal && channels >= 1 && channels <= kMaxPlcChannels && frames % channels == 0) {
        int32_t ret = CommonDecProc(obj, in, frames, frameBytes, out, room, samples, lost->ulLost, channels);
        if (ret != ACM_DEC_OK) {
            return ret;
        }
    } else {
        uint32_t written = 0;
        for (uint32_t f = 0; f < frames; ++f) {
            uint32_t n = 0;
            if (DecodeOne(obj, in + f * frameBytes, frameBytes, out + written, room - written, lost->ulLost, &n) !=
                ACM_DEC_OK) {
                ACM_DEC_ERR("[%s]pCreateDec failed", __func__);
                return ACM_DEC_ERR_CODEC;
            }
            written += n;
        }
        *samples += written;
    }
    // The whole packet is handled in one call, so this ends the round loop in AcmDec_Process.
    obj->bConsumed = 1;
    return ACM_DEC_OK;
}

int32_t ProcG711(AcmDecObj *obj, const uint8_t *in, uint32_t inBytes, int16_t *out, uint32_t room, uint32_t *samples,
                 const AcmDecLostInfo *lost)
{
    // A frame is 80 bytes and 80 samples, one byte per sample, 10 ms at 8 kHz.
    return CommonDecode(obj, in, inBytes, out, room, samples, lost, 80, 80, true, obj->stDecInfo.enTrack);
}

int32_t ProcG729(AcmDecObj *obj, const uint8_t *in, uint32_t inBytes, int16_t *out, uint32_t room, uint32_t *samples,
                 const AcmDecLostInfo *lost)
{
    // Ten bytes unfold into 80 samples, 10 ms at 8 kHz.
    return CommonDecode(obj, in, inBytes, out, room, samples, lost, 10, 80, true, obj->stDecInfo.enTrack);
}

// spandsp's G.722 has no concealment, so the stream takes the common one G.711 uses, at 16 kHz,
// one instance per channel: a lost packet is made up from each channel's speech before it
// instead of playing as silence.
int32_t ProcG722(AcmDecObj *obj, const uint8_t *in, uint32_t inBytes, int16_t *out, uint32_t room, uint32_t *samples,
                 const AcmDecLostInfo *lost)
{
    return CommonDecode(obj, in, inBytes, out, room, samples, lost, 80, 160, true, obj->stDecInfo.enTrack);
}

// Four G.719 frames of 960 samples would pass the 6400-byte work buffer: the room bounds them.
int32_t ProcG719(AcmDecObj *obj, const uint8_t *in, uint32_t inBytes, int16_t *out, uint32_t room, uint32_t *samples,
                 const AcmDecLostInfo *lost)
{
    return CommonDecode(obj, in, inBytes, out, room, samples, lost, 162, 960, false);
}

int32_t ProcG7221c(AcmDecObj *obj, const uint8_t *in, uint32_t inBytes, int16_t *out, uint32_t room,
                   uint32_t *samples, const AcmDecLostInfo *lost)
{
    // Bytes in one 20 ms frame: bits per second divided by 50 frames and 8 bits. 24 kbit/s gives
    // 60 bytes, 32 gives 80 and 48 gives 120.
    const uint32_t frameBytes = obj->stDecInfo.enBitrate * 1000u / 400u;
    const uint32_t frameOut = obj->stCodecInfo.ulDecFrameLen;
    // Both values are used as sizes below, and a zero frameBytes would divide by zero.
    if (frameBytes == 0 || frameOut == 0) {
        return ACM_DEC_ERR_CODEC;
    }
    uint8_t swapped[4096];
    const uint8_t *data = in;
    // Byte order 0 means the two bytes of each 16-bit word must change places before decoding. The
    // swap goes to a copy because the input is const, so the packet must be even in length and fit
    // the copy.
    if (obj->stDecInfo.ulByteOrder == 0) {
        if (inBytes % 2 != 0) {
            ACM_DEC_ERR("[%s]G7221c ulInBytesG7221c is odd number, ulInBytes:%d", __func__, inBytes);
            return ACM_DEC_ERR_CODEC;
        }
        if (inBytes > sizeof(swapped)) {
            return ACM_DEC_ERR_CODEC;
        }
        for (uint32_t i = 0; i + 1 < inBytes; i += 2) {
            swapped[i] = in[i + 1];
            swapped[i + 1] = in[i];
        }
        data = swapped;
    }
    // Whole frames only, and no more than the work buffer holds.
    const uint32_t frames = inBytes / frameBytes;
    // An input shorter than one frame passes with zero frames: nothing is decoded, yet the packet
    // counts as used up and the caller gets zero samples.
    if (frames * frameOut > room) {
        return ACM_DEC_ERR_CODEC;
    }
    uint32_t written = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        uint32_t n = 0;
        if (DecodeOne(obj, data + f * frameBytes, frameBytes, out + written, room - written, lost->ulLost, &n) !=
            ACM_DEC_OK) {
            ACM_DEC_ERR("[%s]G7221c pFucDecode error:0x%x, ulInBytes:%d", __func__, 1u, inBytes);
            return ACM_DEC_ERR_CODEC;
        }
        written += n;
    }
    *samples += written;
    obj->bConsumed = 1;
    return ACM_DEC_OK;
}

// Decodes one sub-frame per call when the packet is good and lets the codec say whether more is
// left. AcmDec_Process calls again with the same input until it is, so bConsumed must follow
// ulConsumed here instead of being set outright.
int32_t ProcAacld(AcmDecObj *obj, const uint8_t *in, uint32_t inBytes, int16_t *out, uint32_t room,
                  uint32_t *samples, const AcmDecLostInfo *lost)
{
    const uint32_t frame = obj->stDecInfo.enWinType == 1 ? 480 : 512;
    const uint32_t channels = obj->stDecInfo.enTrack;
    const uint32_t subFrames = obj->stDecInfo.ulSubFrameNum == 0 ? 1 : obj->stDecInfo.ulSubFrameNum;
    // Channel 0 decides whether concealment is in use; once it is, the loop further down insists
    // on an instance for the other channels too.
    const bool conceal = obj->stDecInfo.bEnablePlc != 0 && obj->apvPlc[0] != nullptr;
    if (channels < 1 || channels > 3) {
        ACM_DEC_ERR("[%s]ulDecChn[%u] is invalid !", __func__, channels);
        return ACM_DEC_ERR_CODEC;
    }
    if (!conceal) {
        if (frame * channels > room) {
            return ACM_DEC_ERR_CODEC;
        }
        AcmDecArgs args;
        std::memset(&args, 0, sizeof(args));
        args.psOut = out;
        // The count given to the codec is per channel, while the output holds one plane of that
        // length for each channel.
        args.ulSamples = frame;
        args.pucIn = in;
        args.ulInBytes = inBytes;
        if (obj->pOps->pFucDecode(obj->pvDecoder, &args, lost->ulLost) != 0) {
            return ACM_DEC_ERR_CODEC;
        }
        *samples += frame * channels;
        obj->bConsumed = args.ulConsumed != 0 ? 1 : 0;
        return ACM_DEC_OK;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        if (obj->apvPlc[c] == nullptr) {
            ACM_DEC_ERR("[%s]AAC_LD APLC_Apply aplc_handle[%u] is NULL!", __func__, c);
            return ACM_DEC_ERR_CODEC;
        }
    }
    uint32_t total = 0;
    // A lost packet is made up in full in one call, all sub-frames at once, without asking the
    // codec. The order is sub-frame by sub-frame with the channels inside, the layout Reorder
    // expects.
    if (lost->ulLost != 0) {
        if (subFrames * channels * frame > room) {
            return ACM_DEC_ERR_CODEC;
        }
        for (uint32_t s = 0; s < subFrames; ++s) {
            for (uint32_t c = 0; c < channels; ++c) {
                uint16_t outLen = 0;
                if (APLC_Apply(obj->apvPlc[c], APLC_FRAME_LOST, nullptr, 0, out + total, &outLen) != APLC_OK) {
                    *samples = 0;
                    return ACM_DEC_ERR_CODEC;
                }
                total += outLen;
            }
        }
        *samples += total;
        obj->bConsumed = 1;
        return ACM_DEC_OK;
    }
    // Room for two sets of planes is needed, one decoded and one concealed. Two channels of 512
    // samples need 2048, with the decoded planes starting at sample 1024.
    if (frame * channels * 2 > room) {
        return ACM_DEC_ERR_CODEC;
    }
    // The codec's planes go to the back half of the room, concealed into the front.
    int16_t *planes = out + frame * channels;
    AcmDecArgs args;
    std::memset(&args, 0, sizeof(args));
    args.psOut = planes;
    args.ulSamples = frame;
    args.pucIn = in;
    args.ulInBytes = inBytes;
    if (obj->pOps->pFucDecode(obj->pvDecoder, &args, 0) != 0) {
        return ACM_DEC_ERR_CODEC;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        uint16_t outLen = 0;
        // Good frames run through the instances as well, which gives them the history a later lost
        // packet is made from.
        if (APLC_Apply(obj->apvPlc[c], APLC_FRAME_GOOD, planes + c * frame, static_cast<uint16_t>(frame), out + total,
                       &outLen) != APLC_OK) {
            *samples = 0;
            return ACM_DEC_ERR_CODEC;
        }
        total += outLen;
    }
    *samples += total;
    obj->bConsumed = args.ulConsumed != 0 ? 1 : 0;
    return ACM_DEC_OK;
}

// AcmDec_Process passes the caller's own buffer and a room of 0, so DecodeOne applies no limit of
// its own and the caller's buffer must hold the largest packet.
int32_t ProcOpus(AcmDecObj *obj, const uint8_t *in, uint32_t inBytes, int16_t *out, uint32_t room, uint32_t *samples,
                 const AcmDecLostInfo *lost)
{
    uint32_t n = 0;
    if (DecodeOne(obj, in, inBytes, out, room, lost->ulLost, &n) != ACM_DEC_OK) {
        ACM_DEC_ERR("[%s]OPUS pFucDecode error:0x%x, ulInBytes:%d, pvDecoder:%p, pucInData:%p\n", __func__, 1u,
                    inBytes, obj->pvDecoder, static_cast<const void *>(in));
        return ACM_DEC_ERR_CODEC;
    }
    *samples = n;
    obj->bConsumed = 1;
    return ACM_DEC_OK;
}

// Indexed by the ACM_ROW_ numbers, so the order must follow them, as must kLibNames in the
// manager. G.711 appears twice because its two laws have separate rows. In the library rows the
// object size is the head plus both regions: AAC-LD has 512 + 12544 + 49280 = 62336 bytes. A
// change to one of these numbers must be carried into the sum.
const Row kRows[ACM_ROW_NUM] = {
    {"G711", 2816, 2304, 0, CreatePlain, Delete, ProcG711, SetG711, CommonPlcCreate, DeletePlcs},
    {"G711", 2816, 2304, 0, CreatePlain, Delete, ProcG711, SetG711, CommonPlcCreate, DeletePlcs},
    {"G722", 2816, 2304, 0, CreateInCallerMemory, Delete, ProcG722, SetG722, CommonPlcCreate, DeletePlcs},
    {"AACLD", 62336, 12544, 49280, CreateInCallerMemory, Delete, ProcAacld, SetAacld, AacldPlcCreate, DeletePlcs},
    {"G722x1C", 6912, 6400, 0, CreatePlain, Delete, ProcG7221c, SetG7221c, NoPlc, NoPlcDelete},
    {"G729", 2816, 2304, 0, CreatePlain, Delete, ProcG729, SetPlcOff, CommonPlcCreate, DeletePlcs},
    {"OPUS", 512, 0, 0, CreatePlain, Delete, ProcOpus, SetOpus, CommonPlcCreate, DeletePlcs},
    // Raw PCM: the engine's own decoder, no codec library behind it.
    {"PCM", 18056, 17280, 0, PcmCreate, PcmDelete, PcmProcess, PcmSetParams, PcmPlcCreate, DeletePlcs},
    {"G719", 6912, 6400, 0, CreatePlain, Delete, ProcG719, SetPlcOff, CommonPlcCreate, DeletePlcs},
};

}  // namespace

// Gives null for a number at or past ACM_ROW_NUM; AcmDec_Process and AcmDec_Delete test for that
// before using the row.
const Row *RowOf(uint32_t row)
{
    return row < ACM_ROW_NUM ? &kRows[row] : nullptr;
}

}  // namespace acmdec
