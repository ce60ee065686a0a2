// The encoder manager: creation in its fixed check order, the codec rows (create, delete,
// encode, channel length, parameters), frame rules, the Opus bit-rate and frame-length change,
// status and the trace (all levels on at load).
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "acm_encoder.h"
#include "audm_dynlib.h"

namespace {

// Set by the control side, read by every encoding task: single words, relaxed.
std::atomic<AcmEncDebugFunc> g_debug{nullptr};
// Indexed by trace level, in the same order as kLevelWord: 0 errors, 1 warnings, 2 information. A
// nonzero entry lets that level through.
std::atomic<uint32_t> g_trace[3] = {{1}, {1}, {1}};
const char *kLevelWord[3] = {"ERR ", "WARN", "INFO"};

// The attribute sits on a separate declaration because GCC does not accept it in this place on a
// definition. It has the compiler check argument 4 as a printf format against the arguments from 5
// on.
void Log(uint32_t level, const char *file, int line, const char *format, ...) __attribute__((format(printf, 4, 5)));
void Log(uint32_t level, const char *file, int line, const char *format, ...)
{
    // The pointer is loaded once into a local, so the null test and the call below use the same
    // callback even if another thread registers a new one in between.
    const AcmEncDebugFunc debug = g_debug.load(std::memory_order_relaxed);
    // The level test comes first because level also indexes g_trace and kLevelWord. With no
    // callback registered, the message is dropped before any formatting is done.
    if (level > 2 || g_trace[level].load(std::memory_order_relaxed) == 0 || debug == nullptr) {
        return;
    }
    const char *base = std::strrchr(file, '/');
    char text[1024];
    // Builds the prefix, for example "[ERR ][acm_encoder.cpp:42]<AcmEnc>", with the directory part
    // of the path cut off. The value n is where the message text then begins.
    int n = std::snprintf(text, sizeof(text), "[%s][%s:%d]<AcmEnc>", kLevelWord[level], base != nullptr ? base + 1 : file,
                          line);
    // Without this exit a negative or too large n would put text + n outside the buffer and make
    // the remaining size wrap around. A message that is too long after the prefix is merely cut by
    // vsnprintf.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(text)) {
        return;
    }
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(text + n, sizeof(text) - static_cast<size_t>(n), format, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign inside it is not read as a format
    // again.
    debug("%s", text);
}

#define ENC_ERR(...) Log(0, __FILE__, __LINE__, __VA_ARGS__)
#define ENC_INFO(...) Log(2, __FILE__, __LINE__, __VA_ARGS__)

// The state behind an encoder handle, placed at the start of the block that AcmEnc_Create
// allocates or is given. pvEncoder must stay the first field: the create calls pass the object's
// own address, and the handle is then read back from that field.
struct AcmEncObj {
    void *pvEncoder;  // the codec library writes its handle here
    const AcmCodecOps *pOps;
    void *pSelf;
    uint32_t ulHeadSize;
    uint32_t aulRsv0[2];
    // Samples per channel of one AAC-LD sub-frame, or the Opus frame length sent to the codec.
    // AcmEnc_Create replaces the caller's value for AAC-LD, and SetEncStatus can change it for
    // Opus.
    uint32_t ulFrameLen;
    uint32_t enAllocMemMode;
    AcmMallocFunc pfMalloc;
    AcmFreeFunc pfFree;
    uint32_t ulRsv1;
    void *pSelf2;
    uint32_t ulObjSize;
    uint32_t aulRsv2[4];
    AcmEncInfo stEncInfo;
    // The last parameter record the codec accepted; Set stores it only after both codec calls
    // succeeded.
    AcmCodecInfo stCodecInfo;
    uint32_t ulRsv3;
    // Counts AcmEnc_Process calls that passed the argument checks, including those whose encode
    // failed. EncAacld uses it to decide which packets carry the configuration.
    uint32_t ulCalls;
    // Filled before the codec is created so that SetG711 can tell the two G.711 rows apart.
    uint32_t ulRow;
};
// ChanLen reports ACM_ENC_OBJ_SIZE as the size to allocate and clear, so a field added beyond that
// size would lie outside the block. The build stops here instead.
static_assert(sizeof(AcmEncObj) <= ACM_ENC_OBJ_SIZE, "the encoder object fits its 512 bytes");

// The operations of one codec, reached through kRows. AcmEnc_Create runs chanLen, create and
// setParams in that order, since each needs what the one before supplied.
struct EncRow {
    const char *name;  // the codec library's key; null for raw PCM
    int32_t (*create)(AcmEncObj *obj);
    int32_t (*del)(AcmEncObj *obj);
    int32_t (*encode)(AcmEncObj *obj, const int16_t *in, uint32_t samples, uint8_t *out, uint32_t *bytes);
    int32_t (*chanLen)(uint32_t row, const AcmCodecOps **ops, uint32_t *size);
    int32_t (*setParams)(AcmEncObj *obj);
};

// Both tables are indexed by ACM_ROW_* and must keep that order. kLookupNames only serves the log,
// while kKeys selects the library, which is why the two G.711 rows differ in the first and share a
// key in the second.
const char *kLookupNames[ACM_ROW_NUM] = {"G711u", "G711a", "G722", "AACLD", "G7221c", "G729", "OPUS", "PCM", "G719"};
const char *kKeys[ACM_ROW_NUM] = {"G711", "G711", "G722", "AACLD", "G722x1C", "G729", "OPUS", nullptr, "G719"};

// Finds the codec's operation table and reports the object size. For raw PCM the key is null, so
// *ops is left as the caller set it, and on a failed lookup neither output is written.
int32_t ChanLen(uint32_t row, const AcmCodecOps **ops, uint32_t *size)
{
    if (kKeys[row] != nullptr) {
        AcmCodecOps *found = nullptr;
        AudmDynLibGetCodecOps(&found, kKeys[row]);
        if (found == nullptr) {
            ENC_ERR("get %s Codec addr failed\r\n", kLookupNames[row]);
            return ACM_ENC_ERR_CODEC;
        }
        *ops = found;
    }
    *size = ACM_ENC_OBJ_SIZE;
    return ACM_ENC_OK;
}

int32_t CreatePlain(AcmEncObj *obj)
{
    return obj->pOps->pCreateEnc(obj);
}

int32_t CreateInCallerMemory(AcmEncObj *obj)
{
    // Unlike CreatePlain, this hands the allocator pair to the codec as well.
    return obj->pOps->pCreateEncEx(obj, obj->pfMalloc, obj->pfFree);
}

int32_t DeleteCodec(AcmEncObj *obj)
{
    // The codec is given its own handle here, not the address of the object as in creation.
    return obj->pOps->pDelEnc(obj->pvEncoder);
}

// Raw PCM has no codec: its handle is a 16-byte block of the caller's allocator.
int32_t CreatePcm(AcmEncObj *obj)
{
    // The allocation mode decides which allocator is used, and DeletePcm must make the same choice
    // or the block would be released by the wrong one. The block's content is never read; it gives
    // the row a non-null pvEncoder, which the create, process and delete checks require.
    obj->pvEncoder = obj->enAllocMemMode == ACM_MEM_AUTO ? obj->pfMalloc(16, __FILE__, __LINE__) : std::calloc(1, 16);
    return obj->pvEncoder != nullptr ? 0 : -1;
}

int32_t DeletePcm(AcmEncObj *obj)
{
    if (obj->enAllocMemMode == ACM_MEM_AUTO) {
        obj->pfFree(obj->pvEncoder, __FILE__, __LINE__);
    } else {
        std::free(obj->pvEncoder);
    }
    obj->pvEncoder = nullptr;
    return 0;
}

// Slot 0's defaults, the row's changes, slot 7 command 2.
template <typename Change>
int32_t Set(AcmEncObj *obj, Change change)
{
    // Starting from the codec's defaults means that a change function only has to name the fields
    // it cares about; the others keep the values pGetDefaultParam gave them.
    AcmCodecInfo info;
    std::memset(&info, 0, sizeof(info));
    if (obj->pOps->pGetDefaultParam(&info) != 0) {
        ENC_ERR("Set Enc Params failed\r\n\n");
        return ACM_ENC_ERR_SET_PARAMS;
    }
    change(info);
    if (obj->pOps->pFuncEncCtrl(obj->pvEncoder, ACM_CODEC_CTRL_SET_PARAM, &info) != 0) {
        ENC_ERR("Set Enc Params failed\r\n\n");
        return ACM_ENC_ERR_SET_PARAMS;
    }
    // Copied only after the codec took the record, so a refused change leaves the previous copy in
    // place.
    obj->stCodecInfo = info;
    ENC_INFO("Set Enc Params success\r\n");
    return ACM_ENC_OK;
}

int32_t SetG711(AcmEncObj *obj)
{
    // Both G.711 rows share one library and one encode function; this flag is the only thing that
    // separates them.
    const bool ulaw = obj->ulRow == ACM_ROW_G711U;
    return Set(obj, [&](AcmCodecInfo &i) {
        i.ulG711Mode = 0;
        i.ucCleared = 0;
        i.ulULaw = ulaw ? 1 : 0;
    });
}

// The G.722 encoder always codes at 64 kbit/s: the lower protocols send 64 kbit/s octets too.
int32_t SetG722(AcmEncObj *obj)
{
    return Set(obj, [](AcmCodecInfo &i) {
        i.ulG711Mode = 0;
        i.lEncBitrate = 64000;
        i.ucCleared = 0;
    });
}

int32_t SetCleared(AcmEncObj *obj)
{
    return Set(obj, [](AcmCodecInfo &i) { i.ucCleared = 0; });
}

// Translates the caller's settings into the codec's record. The bit rate is given per channel in
// kbit/s, so 64 with 2 channels becomes 64 * 2 * 1000 = 128000. Packet modes above 5 are lowered
// to 5, and sample-rate index 3 selects 32000 Hz while every other index gives 48000 Hz.
int32_t SetAacld(AcmEncObj *obj)
{
    const AcmEncInfo &e = obj->stEncInfo;
    return Set(obj, [&](AcmCodecInfo &i) {
        i.ulChannels = e.enTrack;
        i.ulAacldBitrateMode = e.enAacldBitrateMode == 1 ? 1 : 0;
        i.ulPktMode = e.enPktMode > 5 ? 5 : e.enPktMode;
        i.usSamplingFreq = e.enSampleRate == 3 ? 32000 : 48000;
        i.ulEncFrameLen = e.enWinType == 1 ? 480 : 512;
        i.lEncBitrate = static_cast<int32_t>(e.enBitrate * e.enTrack * 1000u);
        i.ulEncFramesPerPkt = e.ulSubFrameNum;
    });
}

// Reads the bit rate and frame length from the object rather than from arguments, so SetEncStatus
// can change a field and call this again. The bit rate is not multiplied by the channels as in
// SetAacld: 64 becomes 64000 for mono and stereo alike.
int32_t SetOpus(AcmEncObj *obj)
{
    const AcmEncInfo &e = obj->stEncInfo;
    int32_t ret = Set(obj, [&](AcmCodecInfo &i) {
        i.ulChannels = e.enTrack;
        i.lEncBitrate = static_cast<int32_t>(e.enBitrate * 1000u);
        i.ulEncFrameLen = obj->ulFrameLen;
        i.usSamplingFreq = e.enSampleRate == 5 ? 48000 : 16000;
    });
    ENC_INFO("opus enc param chn:%d, samfreq:%d, framelen:%d, bitrate:%d", e.enTrack, e.enSampleRate == 5 ? 48000 : 16000,
             obj->ulFrameLen, e.enBitrate * 1000u);
    if (ret != ACM_ENC_OK) {
        ENC_ERR("Set OPUS Enc Params failed,iRet=%#x\r\n", static_cast<unsigned>(ret));
    } else {
        ENC_INFO("Set OPUS Enc Params success\r\n");
    }
    return ret;
}

// Raw PCM has a null pOps, so it cannot go through Set, which calls the codec's table.
int32_t SetNothing(AcmEncObj *obj)
{
    (void)obj;
    return ACM_ENC_OK;
}

// Frames of a fixed length, one to four per call, each encoded after the bytes before it.
int32_t EncodeFrames(AcmEncObj *obj, const int16_t *in, uint32_t samples, uint8_t *out, uint32_t *bytes,
                     uint32_t frame)
{
    // The division rounds down: 480 samples with a frame of 160 give 3 frames, and fewer samples
    // than one frame give 0 and are refused. Samples after the last whole frame are not encoded.
    const uint32_t frames = samples / frame;
    if (frames == 0 || frames > 4) {
        ENC_ERR("enc in data length error, ulCnt:%d, ulInSamples:%d, ulOneFrameLen:%d", frames, samples, frame);
        return ACM_ENC_ERR_CODEC;
    }
    uint32_t total = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        AcmEncArgs args;
        // The record is cleared for each frame so that no value from the previous call, such as
        // its byte count, is carried into the next.
        std::memset(&args, 0, sizeof(args));
        args.psIn = in + f * frame;
        args.ulInSamples = frame;
        // Output is packed without gaps: each frame starts where the bytes reported so far end, so
        // frames of differing size still join up.
        args.pucOut = out + total;
        if (obj->pOps->pFucEncode(obj->pvEncoder, &args) != 0) {
            ENC_ERR("pFucEncode failed");
            return ACM_ENC_ERR_CODEC;
        }
        total += args.ulOutBytes;
    }
    *bytes = total;
    return ACM_ENC_OK;
}

int32_t EncG711(AcmEncObj *obj, const int16_t *in, uint32_t samples, uint8_t *out, uint32_t *bytes)
{
    // Frames of 80 samples, so one call takes 80 to 320 samples in whole frames. The G.729 row
    // uses this function too, having the same frame length.
    return EncodeFrames(obj, in, samples, out, bytes, 80);
}

int32_t EncG722(AcmEncObj *obj, const int16_t *in, uint32_t samples, uint8_t *out, uint32_t *bytes)
{
    return EncodeFrames(obj, in, samples, out, bytes, 160);
}

// Passes the whole input to the codec in a single call without checking its length here. *bytes is
// written only on success.
int32_t EncOne(AcmEncObj *obj, const int16_t *in, uint32_t samples, uint8_t *out, uint32_t *bytes)
{
    AcmEncArgs args;
    std::memset(&args, 0, sizeof(args));
    args.psIn = in;
    args.ulInSamples = samples;
    args.pucOut = out;
    if (obj->pOps->pFucEncode(obj->pvEncoder, &args) != 0) {
        ENC_ERR("pFucEncode error:0x%x, ulInSamples:%d\n", 1u, samples);
        return ACM_ENC_ERR_CODEC;
    }
    *bytes = args.ulOutBytes;
    return ACM_ENC_OK;
}

// Opus: the encoder writes into a scratch buffer of the packet room (the library never encodes
// more), and the pack step copies the payload to the caller.
int32_t EncOpus(AcmEncObj *obj, const int16_t *in, uint32_t samples, uint8_t *out, uint32_t *bytes)
{
    uint8_t scratch[ACM_CODEC_OPUS_MAX_PAYLOAD];
    AcmEncArgs args;
    std::memset(&args, 0, sizeof(args));
    args.psIn = in;
    args.ulInSamples = samples;
    args.pucOut = scratch;
    // On entry this field tells the encoder how much room scratch has; after the call it holds the
    // size actually produced.
    args.ulOutBytes = sizeof(scratch);
    if (obj->pOps->pFucEncode(obj->pvEncoder, &args) != 0) {
        ENC_ERR("pFucEncode error:0x%x, ulInBytes:%d\n", 1u, samples * 2u);
        return ACM_ENC_ERR_CODEC;
    }
    // Goes into pEncPack as the encoded size and comes back as the size of the packed result,
    // which is what the caller receives.
    uint32_t size = args.ulOutBytes;
    // A codec table without a pack function counts as a failure, because nothing else moves the
    // payload from scratch to out.
    if (obj->pOps->pEncPack == nullptr || obj->pOps->pEncPack(obj->pvEncoder, &args, 1, out, &size) != 0) {
        ENC_ERR("pEncPack error:0x%x, EncOutSize:[%d]\n", 1u, args.ulOutBytes);
        return ACM_ENC_ERR_CODEC;
    }
    *bytes = size;
    return ACM_ENC_OK;
}

// The packet-mode word of the codec's record: read, set and written back; a failure is logged
// and the encode goes on.
bool SetAacldPktWord(AcmEncObj *obj, uint32_t value)
{
    // The state is read first so that writing it back alters one word and leaves the rest of the
    // codec's record as it was. If the read fails, nothing is written.
    AcmCodecInfo info;
    std::memset(&info, 0, sizeof(info));
    int32_t ret = obj->pOps->pFuncEncCtrl(obj->pvEncoder, ACM_CODEC_CTRL_GET_STATE, &info);
    if (ret == 0) {
        info.ulPktModeWord = value;
        ret = obj->pOps->pFuncEncCtrl(obj->pvEncoder, ACM_CODEC_CTRL_SET_STATE, &info);
    }
    if (ret != 0) {
        ENC_ERR("pFuncEncCtrl failed lRet<0x%x>.", static_cast<unsigned>(ret));
        return false;
    }
    return true;
}

int32_t EncAacld(AcmEncObj *obj, const int16_t *in, uint32_t samples, uint8_t *out, uint32_t *bytes)
{
    // Feeds the codec one sub-frame at a time. Each call is given the same out pointer, and the
    // byte count of the last call becomes the size of the packet.
    const AcmEncInfo &e = obj->stEncInfo;
    // A sub-frame count of 0 is treated as 1, so the loop below runs at least once.
    const uint32_t subFrames = e.ulSubFrameNum == 0 ? 1 : e.ulSubFrameNum;
    // In packet mode 3 the first hundred packets and every hundredth after carry the stream's
    // configuration, so a receiver that joins late finds it.
    const bool changed = e.enPktMode == 3 && (obj->ulCalls <= 100 || obj->ulCalls % 100 == 0) &&
                         SetAacldPktWord(obj, 0);
    uint32_t last = 0;
    for (uint32_t s = 0; s < subFrames; ++s) {
        // The site counts its samples per channel; the sub-frames hold every channel.
        const uint32_t at = s * obj->ulFrameLen * e.enTrack;
        // Ends early when the caller supplied fewer sub-frames than configured: 512 samples per
        // channel with a sub-frame count of 2 encode only the first.
        if (s * obj->ulFrameLen >= samples) {
            break;
        }
        if (EncOne(obj, in + at, obj->ulFrameLen * e.enTrack, out, &last) != ACM_ENC_OK) {
            return ACM_ENC_ERR_CODEC;
        }
    }
    // A codec call can succeed and still yield no bytes; that is reported as its own error rather
    // than as an empty packet.
    if (last == 0) {
        ENC_ERR("AACLD Enc Err. SR[%d], Chn[%d], ulFrameLen[%u], Subf[%u] .", e.enSampleRate, e.enTrack, obj->ulFrameLen,
                subFrames);
        return ACM_ENC_ERR_AACLD_EMPTY;
    }
    if (changed) {
        (void)SetAacldPktWord(obj, 1);
    }
    *bytes = last;
    return ACM_ENC_OK;
}

// Raw PCM: channel blocks in, interleaved samples out.
int32_t EncPcm(AcmEncObj *obj, const int16_t *in, uint32_t samples, uint8_t *out, uint32_t *bytes)
{
    // AcmEnc_Create accepts only 1 to 6 channels, so the division below cannot be by zero.
    const uint32_t channels = obj->stEncInfo.enTrack;
    // Here samples counts all channels together, unlike in EncAacld. For 960 samples in 2 channels
    // n is 480, so in[480], the first sample of channel 1, lands in output slot 1, at byte 2.
    const uint32_t n = samples / channels;
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t s = 0; s < n; ++s) {
            const int16_t v = in[c * n + s];
            // Copied by memcpy because out is a byte pointer and need not be aligned for 16-bit
            // writes. The samples keep the machine's byte order.
            std::memcpy(out + (s * channels + c) * 2, &v, sizeof(v));
        }
    }
    *bytes = n * channels * 2;
    return ACM_ENC_OK;
}

// Indexed by ACM_ROW_*, so the entries must follow that enumeration. A row's create and del belong
// together, and the raw PCM row must use only functions that leave pOps alone.
const EncRow kRows[ACM_ROW_NUM] = {
    {"G711", CreatePlain, DeleteCodec, EncG711, ChanLen, SetG711},
    {"G711", CreatePlain, DeleteCodec, EncG711, ChanLen, SetG711},
    {"G722", CreateInCallerMemory, DeleteCodec, EncG722, ChanLen, SetG722},
    {"AACLD", CreateInCallerMemory, DeleteCodec, EncAacld, ChanLen, SetAacld},
    {"G722x1C", CreatePlain, DeleteCodec, EncOne, ChanLen, SetCleared},
    {"G729", CreatePlain, DeleteCodec, EncG711, ChanLen, SetCleared},
    {"OPUS", CreatePlain, DeleteCodec, EncOpus, ChanLen, SetOpus},
    {nullptr, CreatePcm, DeletePcm, EncPcm, ChanLen, SetNothing},
    {"G719", CreatePlain, DeleteCodec, EncOne, ChanLen, SetCleared},
};

// Releases the object only when it came from the caller's allocator. In manual mode the block
// belongs to the caller and is left alone.
void FreeObject(AcmEncObj *obj, uint32_t mode, AcmFreeFunc release)
{
    if (mode == ACM_MEM_AUTO && release != nullptr) {
        release(obj, __FILE__, __LINE__);
    }
}

}  // namespace

extern "C" int32_t AcmEnc_RegDebugFunc(AcmEncDebugFunc callback)
{
    // Null is refused, so a callback can be replaced but not removed through this function.
    if (callback == nullptr) {
        return ACM_ENC_ERR_NO_CALLBACK;
    }
    g_debug.store(callback, std::memory_order_relaxed);
    return ACM_ENC_OK;
}

extern "C" int32_t AcmEnc_SetTrace(uint32_t level, uint32_t on)
{
    // Tested before the arguments, so without a callback even an invalid level is answered with
    // ACM_ENC_ERR_NO_CALLBACK.
    if (g_debug.load(std::memory_order_relaxed) == nullptr) {
        return ACM_ENC_ERR_NO_CALLBACK;
    }
    if (level > 2) {
        return ACM_ENC_ERR_TRACE_LEVEL;
    }
    if (on > 1) {
        return ACM_ENC_ERR_TRACE_VALUE;
    }
    g_trace[level].store(on, std::memory_order_relaxed);
    return ACM_ENC_OK;
}

extern "C" const char *AcmEnc_GetVersion(void)
{
    return "[ACM_ENC]V100R001C10";
}

extern "C" int32_t AcmEnc_GetEncNum(uint32_t row, uint32_t *count)
{
    // Row 8 is the last codec row, so 9 and above, ACM_ROW_NONE included, are refused before count
    // is looked at.
    if (row > 8) {
        ENC_ERR("enIndex[%u]  is invalid .", row);
        return ACM_ENC_ERR_PROTOCOL;
    }
    if (count == nullptr) {
        return ACM_ENC_ERR_NULL;
    }
    *count = 0;
    return ACM_ENC_OK;
}

// Checks the parameters, finds the codec, obtains the object memory, creates the codec and then
// sets its parameters. A failure at any step undoes the earlier ones in reverse, stores its code
// in *err and returns null. If err itself is null, there is only the log to tell the caller.
extern "C" void *AcmEnc_Create(const AcmEncPara *para, int32_t *err)
{
    if (err == nullptr) {
        ENC_ERR("Check pointer Failed ! %s is NULL ~!", "plErrCode");
        return nullptr;
    }
    if (para == nullptr) {
        ENC_ERR("pstEncPara is NULL .");
        *err = ACM_ENC_ERR_NULL;
        return nullptr;
    }
    const AcmEncInfo &info = para->stEncInfo;
    int32_t check = ACM_ENC_OK;
    uint32_t row = ACM_ROW_NONE;
    if (info.enProtocol >= AUD_E_PROTOCOL_BUTT) {
        ENC_ERR("enProtocol[%d] is invalid .", info.enProtocol);
        check = ACM_ENC_ERR_PROTOCOL;
    } else if (info.enSampleRate >= 8) {
        ENC_ERR("enSampleRate[%d] is invalid .", info.enSampleRate);
        check = ACM_ENC_ERR_RATE;
    } else if (info.enTrack < 1 || info.enTrack > 6) {
        ENC_ERR("enChnNum[%d] is invalid .", info.enTrack);
        check = ACM_ENC_ERR_CHANNELS;
    } else {
        // Looked up only after the range checks passed. A protocol number can be in range and
        // still have no codec row, which gives the same error as a number out of range.
        row = AcmProtocolRow(info.enProtocol);
        if (row == ACM_ROW_NONE) {
            ENC_ERR("enIndex[%d] enProtocol[%d] is invalid .", row, info.enProtocol);
            check = ACM_ENC_ERR_PROTOCOL;
        }
    }
    if (check != ACM_ENC_OK) {
        ENC_ERR("AcmEnc_ParaCheck fail,return[%d] .", check);
        *err = check;
        return nullptr;
    }
    const EncRow &r = kRows[row];
    // Memory.
    const AcmCodecOps *ops = nullptr;
    uint32_t size = 0;
    // Runs before any memory is taken, so a codec that cannot be found leaves nothing to release.
    int32_t ret = r.chanLen(row, &ops, &size);
    if (ret != ACM_ENC_OK) {
        ENC_ERR("GetChannelLen. ErrCode[0x%x]", static_cast<unsigned>(ret));
        ENC_ERR("AcmEnc_ChannelAllocMem fail,return[%d] .", ACM_ENC_ERR_CHANLEN);
        *err = ACM_ENC_ERR_CHANLEN;
        return nullptr;
    }
    void *block = nullptr;
    if (para->enAllocMemMode == ACM_MEM_MANUAL) {
        // The caller's block must hold at least the size ChanLen reported; a larger one is
        // accepted, but only that size is cleared and used.
        if (para->lObjMemSize < static_cast<int32_t>(size)) {
            *err = ACM_ENC_ERR_MEM_SIZE;
            return nullptr;
        }
        if (para->pObjMemAddr == nullptr) {
            *err = ACM_ENC_ERR_MEM_ADDR;
            return nullptr;
        }
        block = para->pObjMemAddr;
    } else {
        // Both functions are required up front, since a block taken with pfMalloc could not be
        // given back without pfFree.
        if (para->pfMalloc == nullptr || para->pfFree == nullptr) {
            *err = ACM_ENC_ERR_MISSING;
            return nullptr;
        }
        block = para->pfMalloc(size, __FILE__, __LINE__);
        if (block == nullptr) {
            ENC_ERR("pfMalloc for EncObj failed. ");
            *err = ACM_ENC_ERR_ALLOC;
            return nullptr;
        }
    }
    // A caller's block may hold old data. Clearing it makes pvEncoder null, which the check after
    // creation relies on, and starts ulCalls at 0.
    std::memset(block, 0, size);
    auto *obj = static_cast<AcmEncObj *>(block);
    obj->pOps = ops;
    obj->pSelf = obj;
    obj->ulHeadSize = ACM_ENC_OBJ_SIZE;
    obj->pSelf2 = obj;
    obj->ulObjSize = size;
    obj->enAllocMemMode = para->enAllocMemMode;
    obj->pfMalloc = para->pfMalloc;
    obj->pfFree = para->pfFree;
    obj->ulRow = row;
    obj->stEncInfo = info;
    obj->ulFrameLen = para->ulFrameLen;
    const uint32_t mode = para->enAllocMemMode;
    const AcmFreeFunc release = para->pfFree;
    // Codec.
    ENC_INFO("protocol:%u rate:%u track:%u bitrate:%u subframes:%u, object %u bytes", info.enProtocol,
             info.enSampleRate, info.enTrack, info.enBitrate, info.ulSubFrameNum, size);
    ret = r.create(obj);
    // Success needs both a zero result and a handle in pvEncoder. On failure only the object is
    // released, and the codec's delete is not called.
    if (ret != 0 || obj->pvEncoder == nullptr) {
        ENC_ERR("pfCreateEncoder[%d] failed. ErrCode[0x%x]. ", row, static_cast<unsigned>(ret));
        ENC_ERR("AcmEnc_EncoderCreate fail,return[%d] .", ACM_ENC_ERR_CREATE);
        FreeObject(obj, mode, release);
        *err = ACM_ENC_ERR_CREATE;
        return nullptr;
    }
    // Needs pvEncoder, so it can only follow creation. If it fails, the codec is deleted before
    // the object is freed, because the object holds the handle that the delete needs.
    ret = r.setParams(obj);
    if (ret != ACM_ENC_OK) {
        ENC_ERR("pfSetParamEncoder[%d] failed. ErrCode[0x%x]. ", row, static_cast<unsigned>(ret));
        (void)r.del(obj);
        FreeObject(obj, mode, release);
        *err = ACM_ENC_ERR_SET_PARAMS;
        return nullptr;
    }
    ENC_INFO("AcmEnc_Create Suc ! ^ ^");
    // EncAacld steps through its input by this length, so for AAC-LD the caller's value gives way
    // to 480 or 512 according to the window type. The other rows get a sub-frame count of 1
    // whatever the caller asked for, and AcmEnc_Control reports that value.
    if (row == ACM_ROW_AACLD) {
        obj->ulFrameLen = info.enWinType != 0 ? 480 : 512;
    } else {
        obj->stEncInfo.ulSubFrameNum = 1;
    }
    *err = ACM_ENC_OK;
    return obj;
}

// Encodes one call's input through the row of the stored protocol. Each argument has its own error
// code, and the checks run in a fixed order, so the first bad argument decides the result. The row
// functions set *outBytes only on success, so after a failed encode it reads 0.
extern "C" int32_t AcmEnc_Process(void *handle, const int16_t *in, uint32_t inSamples, uint8_t *out,
                                  uint32_t *outBytes, uint32_t ignored)
{
    (void)ignored;
    if (handle == nullptr) {
        return ACM_ENC_ERR_HANDLE;
    }
    if (in == nullptr) {
        return ACM_ENC_ERR_INPUT;
    }
    if (inSamples == 0) {
        ENC_ERR("Assert (%s) Failed !  !", "(ulInSamples > 0)");
        return ACM_ENC_ERR_SAMPLES;
    }
    if (out == nullptr) {
        ENC_ERR("Check pointer Failed ! %s is NULL ~!", "pucOutData");
        return ACM_ENC_ERR_OUT;
    }
    if (outBytes == nullptr) {
        return ACM_ENC_ERR_COUNTER;
    }
    auto *obj = static_cast<AcmEncObj *>(handle);
    if (obj->pvEncoder == nullptr) {
        return ACM_ENC_ERR_CODEC_HANDLE;
    }
    const uint32_t row = AcmProtocolRow(obj->stEncInfo.enProtocol);
    if (row == ACM_ROW_NONE) {
        return ACM_ENC_ERR_PROTOCOL;
    }
    // Raised before the encode because EncAacld expects the first packet to be number 1.
    ++obj->ulCalls;
    *outBytes = 0;
    int32_t ret = kRows[row].encode(obj, in, inSamples, out, outBytes);
    if (ret != ACM_ENC_OK) {
        ENC_ERR("AcmEnc_Process() failed. enIndex[%#x], lRet[%d]", row, ret);
    }
    return ret;
}

namespace {

// Changes the bit rate or frame length of a running Opus encoder by writing the object's field and
// sending the complete parameter set again. The other protocols are refused.
int32_t SetEncStatus(AcmEncObj *obj, uint32_t sub, uint32_t value)
{
    const uint32_t protocol = obj->stEncInfo.enProtocol;
    if (protocol >= AUD_E_PROTOCOL_BUTT) {
        ENC_ERR("ACM_E_ENC_CMD_SET_ENCSTATUS invalid Protocol:[%d] maxProtocol:[%d]!", protocol, AUD_E_PROTOCOL_BUTT);
        return ACM_ENC_ERR_SET_PARAMS;
    }
    if (protocol != AUD_E_PROTOCOL_OPUS) {
        ENC_ERR("ACM_E_ENC_CMD_SET_ENCSTATUS invalid Protocol:[%d], NOT Support SetParams!", protocol);
        return ACM_ENC_ERR_SET_PARAMS;
    }
    uint32_t *field = nullptr;
    if (sub == ACM_ENC_SUB_BITRATE) {
        field = &obj->stEncInfo.enBitrate;
        // Logged before the field is written, so this shows the bit rate that is about to be
        // replaced.
        ENC_INFO("ACM_SET_ENC_BITRATE ulBitrateTmp:[%d] .", *field);
    } else if (sub == ACM_ENC_SUB_FRAMELEN) {
        field = &obj->ulFrameLen;
    } else {
        ENC_ERR("AcmEnc_Control Invalid enSubCmd[%d].", sub);
        return ACM_ENC_ERR_CMD;
    }
    // If the codec refuses a change from 32 to 64, the field goes back to 32 and SetOpus runs
    // again with it, so object and codec are brought back in line. The caller still gets the first
    // error, not the result of that second call.
    const uint32_t old = *field;
    *field = value;
    int32_t ret = SetOpus(obj);
    if (ret != ACM_ENC_OK) {
        *field = old;
        (void)SetOpus(obj);
    }
    return ret;
}

}  // namespace

extern "C" int32_t AcmEnc_Control(void *handle, uint32_t cmd, uint32_t subCmd, void *status, uint32_t statusSize)
{
    if (handle == nullptr) {
        return ACM_ENC_ERR_HANDLE;
    }
    if (status == nullptr) {
        return ACM_ENC_ERR_NULL;
    }
    auto *obj = static_cast<AcmEncObj *>(handle);
    if (cmd == ACM_ENC_CMD_SET_ENCSTATUS) {
        uint32_t value;
        // The value is read as one 32-bit word; memcpy avoids assuming that the caller's pointer
        // is aligned.
        std::memcpy(&value, status, sizeof(value));
        return SetEncStatus(obj, subCmd, value);
    }
    if (cmd != ACM_ENC_CMD_GET_STATUS) {
        ENC_ERR("AUD_ENC_CMD(%d) is invalid !", cmd);
        return ACM_ENC_ERR_CMD;
    }
    // The size must match exactly, so a caller built with a different layout of the structure is
    // refused before anything is written.
    if (statusSize != sizeof(ACM_S_ENC_STATUS)) {
        ENC_ERR("Assert (%s) Failed !  !", "(sizeof(ACM_S_ENC_STATUS) == ulStatSize)");
        return ACM_ENC_ERR_STATUS_SIZE;
    }
    auto *st = static_cast<ACM_S_ENC_STATUS *>(status);
    // These are the object's current values, not the creation parameters: they include the AAC-LD
    // frame length, the forced sub-frame count and later Opus changes.
    st->ulFrameLen = obj->ulFrameLen;
    st->enAllocMemMode = obj->enAllocMemMode;
    st->pfMalloc = obj->pfMalloc;
    st->ulRsv = obj->ulRsv1;
    st->pSelf = obj->pSelf2;
    st->ulObjSize = obj->ulObjSize;
    std::memcpy(st->aulRsv, obj->aulRsv2, sizeof(st->aulRsv));
    st->stEncInfo = obj->stEncInfo;
    st->ulCalls = obj->ulCalls;
    return ACM_ENC_OK;
}

// Deletes the codec first, since its handle is stored in the object, and then releases the object
// even if the codec reported an error. That error is still returned, but in automatic mode the
// handle must not be used again, not even to retry.
extern "C" int32_t AcmEnc_Delete(void *handle)
{
    if (handle == nullptr) {
        return ACM_ENC_ERR_HANDLE;
    }
    auto *obj = static_cast<AcmEncObj *>(handle);
    if (obj->pvEncoder == nullptr) {
        return ACM_ENC_ERR_CODEC_HANDLE;
    }
    const uint32_t row = AcmProtocolRow(obj->stEncInfo.enProtocol);
    if (row == ACM_ROW_NONE) {
        return ACM_ENC_ERR_PROTOCOL;
    }
    int32_t ret = kRows[row].del(obj);
    if (ret != 0) {
        ENC_ERR("DelEncoder failed. protocol Index[%d]. ", row);
    }
    FreeObject(obj, obj->enAllocMemMode, obj->pfFree);
    return ret;
}
