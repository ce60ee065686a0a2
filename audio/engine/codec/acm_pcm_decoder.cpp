// The raw PCM decoder of protocol 18: uncompressed 16-bit frames whose format the packet's length
// alone tells, split into their channels, converted to 48 kHz by the engine's resampler and
// always handed out as two planar 48 kHz channels, optionally through the common concealment.
// Its object is the manager's 512-byte head, then the PCM state, then a work area.
#include <cmath>
#include <cstring>

#include "acm_dec_internal.h"
#include "acm_pcm_decoder.h"
#include "acm_resample.h"
#include "aplc_api.h"
#include "aud_cap_points.h"

namespace acmdec {
namespace {

// Turns packets of interleaved 16-bit PCM into planar 48 kHz stereo inside one preallocated
// object. PcmCreate prepares the state behind the object's head and stores the accepted limits;
// PcmProcess then runs Decode into the work area and either copies the result out or passes it
// through the concealment instances. The resampler is made only when a packet at another rate
// arrives, is kept in the state while that rate lasts, and is released by PcmDelete. PcmCreate has
// to come first, because the other steps read the state as it left it.
constexpr uint32_t kStateSize = 264;
// Room for 8640 samples. The longest frame, 60 ms of stereo at 48 kHz, needs 2880 * 2 = 5760.
constexpr uint32_t kWorkSize = 17280;
constexpr uint32_t kObjSize = ACM_DEC_HEAD_SIZE + kStateSize + kWorkSize;  // 18056
// One past 7, the highest rate code SetParams accepts, so it never equals the rate of a packet in
// kFormats.
constexpr uint32_t kRateNone = 8;
constexpr uint32_t kChannelsNone = 7;
constexpr uint32_t kOutRate = 5;  // 48 kHz
constexpr uint32_t kOutChannels = 2;
constexpr uint32_t kLocalBytes = 16384;
constexpr uint32_t kCapIn = 67;
constexpr uint32_t kCapOut = 68;
constexpr int32_t kErrNull = 205;
constexpr int32_t kErrFormat = 0xEF002;
constexpr int32_t kErrSrc = 0xEF008;
constexpr int32_t kErrArgs = 0xEF00A;

// Lives in raw bytes of the object and is cleared with memset, so it must stay a plain struct
// without constructors or virtual methods. It owns src, which has to be deleted before the state
// is cleared or dropped.
struct PcmState {
    uint32_t lastRate;      // sample-rate code of the last input (kRateNone: none yet)
    uint32_t lastChannels;  // channels of the last input (kChannelsNone: none yet)
    uint32_t outRate;
    uint32_t outChannels;
    AcmSrc *src;
    AcmDecInfo limits;      // the largest rate, channels and frame accepted
};
// WorkOf starts at a fixed 264 bytes behind the head, so a larger state would overlap the decoded
// samples.
static_assert(sizeof(PcmState) <= kStateSize, "the PCM state fits its 264 bytes");

struct Format {
    uint32_t bytes;
    uint32_t frameMs;
    uint32_t channels;
    uint32_t rate;  // code
    uint32_t hz;
};
// The byte length is the lookup key, so no two rows may share one. It equals hz * frameMs / 1000 *
// channels * 2: for 44.1 kHz stereo, 441 samples * 2 channels * 2 bytes = 1764.
constexpr Format kFormats[] = {
    {160, 10, 1, 0, 8000},   {320, 10, 1, 1, 16000},  {640, 10, 1, 3, 32000},   {960, 10, 1, 5, 48000},
    {1920, 10, 2, 5, 48000}, {1764, 10, 2, 4, 44100}, {11520, 60, 2, 5, 48000},
};

PcmState *StateOf(AcmDecObj *obj)
{
    return reinterpret_cast<PcmState *>(reinterpret_cast<unsigned char *>(obj) + ACM_DEC_HEAD_SIZE);
}

// The work area begins 512 + 264 = 776 bytes into the object, an even offset as int16_t access
// needs.
int16_t *WorkOf(AcmDecObj *obj)
{
    return reinterpret_cast<int16_t *>(reinterpret_cast<unsigned char *>(obj) + ACM_DEC_HEAD_SIZE + kStateSize);
}

// Deletes any resampler first, since the memset would lose the pointer. src must therefore be null
// or a live handle on entry.
void Reset(PcmState *st)
{
    if (st->src != nullptr) {
        AcmSrc_Delete(st->src);
    }
    std::memset(st, 0, sizeof(*st));
    st->lastRate = kRateNone;
    st->lastChannels = kChannelsNone;
    st->outRate = kOutRate;
    st->outChannels = kOutChannels;
}

// Stores the stream settings as upper limits for incoming packets. The output format is not taken
// from them; it stays at the 48 kHz stereo set by Reset. Refusing a track count of 0 also matters
// to PcmProcess, which divides by it.
int32_t SetParams(PcmState *st, const AcmDecInfo &info)
{
    if (info.enSampleRate > 7) {
        ACM_DEC_ERR("invalid decode out format[sampleRate:%u]", info.enSampleRate);
        return ACM_DEC_ERR_RATE;
    }
    if (info.enTrack != 1 && info.enTrack != 2) {
        ACM_DEC_ERR("invalid decode out format[channels:%u]", info.enTrack);
        return ACM_DEC_ERR_CHANNELS;
    }
    st->limits = info;
    ACM_DEC_INFO("decode out format[sampleRate:%u channels:%u]", st->outRate, st->outChannels);
    return ACM_DEC_OK;
}

// Does nothing while the capture point is closed. For one channel c1 is ignored, so the caller may
// pass a pointer to samples that were never filled in.
void Capture(uint32_t point, uint32_t rate, uint32_t samples, uint32_t channels, const int16_t *c0, const int16_t *c1)
{
    if (AudioCapIsOpen(point) == 0u) {
        return;
    }
    AudioCapFrameDesc desc = {};
    desc.sampleRateIndex = rate;
    desc.formatIndex = 0;
    desc.samplesPerChannel = samples;
    if (channels == 1u) {
        (void)AudioCapWriteData(point, &desc, 1u, c0);
    } else {
        (void)AudioCapWriteData(point, &desc, 2u, c0, c1);
    }
}

// One packet into two planar 48 kHz channels in out (room samples); *count both channels together.
int32_t Decode(PcmState *st, const uint8_t *in, uint32_t inBytes, int16_t *out, uint32_t room, uint32_t *count)
{
    *count = 0;
    const Format *f = nullptr;
    for (const Format &c : kFormats) {
        if (c.bytes == inBytes) {
            f = &c;
        }
    }
    // A length that is not in the table is refused, including an empty packet with 0 bytes.
    if (f == nullptr) {
        ACM_DEC_ERR("[%s]parse format failed, input data size[%d], ret:%d", __func__, static_cast<int>(inBytes),
                    kErrFormat);
        return kErrFormat;
    }
    // The fraction is cut off, so a limit of 10.5 ms admits 10 ms frames only.
    const auto packMs = static_cast<uint32_t>(st->limits.fPackTimeLen);
    // The packet may be smaller than the limits but not larger. A stream created with one track
    // refuses 1920 bytes, and one created with rate code 1 refuses 960 bytes, whose code is 5.
    // Comparing codes works because they rise with the frequency in the table.
    if (f->frameMs > packMs || f->channels > st->limits.enTrack || f->rate > st->limits.enSampleRate) {
        ACM_DEC_ERR("[%s]parse format failed, input data size[%d], ret:%d", __func__, static_cast<int>(inBytes),
                    kErrFormat);
        return kErrFormat;
    }
    // Planar blocks, one per input channel.
    const uint32_t n = f->hz * f->frameMs / 1000u;
    int16_t planar[kLocalBytes / sizeof(int16_t)];
    // The buffer holds 8192 samples and the largest row needs 5760, so this guards against longer
    // rows added to kFormats.
    if (n * f->channels > sizeof(planar) / sizeof(planar[0])) {
        return kErrFormat;
    }
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t c = 0; c < f->channels; ++c) {
            int16_t v;
            // Copied bytewise because the packet may start at an odd address, where a direct
            // int16_t read would be invalid.
            std::memcpy(&v, in + (static_cast<size_t>(i) * f->channels + c) * sizeof(int16_t), sizeof(v));
            // With stereo and n = 480, the second sample of the second channel (i = 1, c = 1) is
            // read from position 3 and lands at 480 + 1 = 481.
            planar[c * n + i] = v;
        }
    }
    Capture(kCapIn, f->rate, n, f->channels, planar, planar + n);
    const int16_t *blocks = planar;
    uint32_t outN = n;
    if (f->rate != kOutRate) {
        // A change of rate rebuilds the resampler; a change of channel count alone does not, since
        // it is created for two channels. A 48 kHz packet in between updates lastRate too, so
        // going from 16 kHz to 48 kHz and back makes a new one.
        if (st->src == nullptr || f->rate != st->lastRate) {
            if (st->src != nullptr) {
                AcmSrc_Delete(st->src);
                st->src = nullptr;
            }
            ACM_DEC_INFO("src recreate, last[sampleRate:%u channels:%u], input[sampleRate:%u channels:%u]src "
                         "process[sampleRate:%u channels:%u maxFrameLen:%d]",
                         st->lastRate, st->lastChannels, f->rate, f->channels, st->outRate, st->outChannels, 60);
            st->src = AcmSrc_Create(kOutChannels, f->rate, kOutRate, 60u, 2u);
            if (st->src == nullptr) {
                ACM_DEC_ERR("create src handle failed! params[InMaxchannels:%u InSampleRate:%u OutSampleRate:%u "
                            "maxFrameLen:%d]",
                            kOutChannels, f->rate, kOutRate, 60);
                ACM_DEC_ERR("[%s]prepare src failed, ret:%d[%#x], input[sampleRate:%u channels:%u frameLen:%u]",
                            __func__, kErrSrc, static_cast<unsigned>(kErrSrc), f->rate, f->channels, n);
                return kErrSrc;
            }
            st->lastRate = f->rate;
            st->lastChannels = f->channels;
        }
        void *converted = nullptr;
        uint32_t perChannel = 0;
        const uint32_t ret =
            AcmSrc_Process(st->src, planar, n, f->channels, f->rate, &converted, &perChannel, kOutRate);
        // A failed conversion is logged but not passed on as an error: *count stays 0, and
        // PcmProcess goes on as for a packet without samples.
        if (ret != ACM_SRC_OK || perChannel == 0u || converted == nullptr) {
            ACM_DEC_ERR("[%s]src and channel adapt failed, errCode:%#x, input[sampleRate:%u channels:%u frameLen:%u]",
                        __func__, ret, f->rate, f->channels, n);
            return ACM_DEC_OK;
        }
        blocks = static_cast<const int16_t *>(converted);
        outN = perChannel;
    } else {
        st->lastRate = f->rate;
        st->lastChannels = f->channels;
    }
    // outN counts one channel, so the room needed is twice that: 480 samples per channel take 960
    // places.
    if (outN * kOutChannels > room) {
        ACM_DEC_ERR("[%s]copy src out failed, ret:0x%x", __func__, static_cast<unsigned>(kErrArgs));
        return kErrArgs;
    }
    std::memcpy(out, blocks, outN * sizeof(int16_t));
    // Mono input is played on both sides by copying the same block again; for stereo the second
    // channel follows the first directly.
    std::memcpy(out + outN, f->channels == 2u ? blocks + outN : blocks, outN * sizeof(int16_t));
    Capture(kCapOut, kOutRate, outN, 2u, out, out + outN);
    *count = outN * kOutChannels;
    return ACM_DEC_OK;
}

}  // namespace

// A record with all entries zero. It is static, so the pointer stays valid for the life of the
// program.
const AcmCodecOps *PcmOps(void)
{
    static const AcmCodecOps ops = {};
    return &ops;
}

uint32_t PcmObjectSize(void)
{
    ACM_DEC_INFO("[%s]get pcm decoder channel len", __func__);
    return kObjSize;
}

// Reads the settings from obj->stDecInfo, which must be filled in beforehand; para is only checked
// for null. When the settings are refused pvDecoder stays set, so PcmDelete still accepts the
// object.
int32_t PcmCreate(AcmDecObj *obj, const AcmDecPara *para)
{
    if (obj == nullptr || para == nullptr) {
        return kErrArgs;
    }
    PcmState *st = StateOf(obj);
    // Reset deletes a resampler it finds in src, so leftover bytes in fresh memory have to be
    // cleared first.
    std::memset(st, 0, sizeof(*st));
    Reset(st);
    obj->pvDecoder = st;
    const int32_t ret = SetParams(st, obj->stDecInfo);
    if (ret != ACM_DEC_OK) {
        return ret;
    }
    const AcmDecInfo &d = obj->stDecInfo;
    ACM_DEC_INFO("[%s]create PCM decoder, dec info[protocol:%u sampleRate:%u track:%u bitRate:%u enablePlc:%u "
                 "packTimeLen:%f]",
                 __func__, d.enProtocol, d.enSampleRate, d.enTrack, d.enBitrate, d.bEnablePlc,
                 static_cast<double>(d.fPackTimeLen));
    return ACM_DEC_OK;
}

// Frees the resampler but not the object's memory. Clearing pvDecoder makes a second call return
// ACM_DEC_ERR_CODEC instead of deleting again.
int32_t PcmDelete(AcmDecObj *obj)
{
    if (obj == nullptr || obj->pvDecoder == nullptr) {
        return ACM_DEC_ERR_CODEC;
    }
    PcmState *st = StateOf(obj);
    if (st->src != nullptr) {
        AcmSrc_Delete(st->src);
        st->src = nullptr;
    }
    obj->pvDecoder = nullptr;
    return ACM_DEC_OK;
}

// Checks its pointers and changes nothing: the limits set at creation remain in force.
int32_t PcmSetParams(AcmDecObj *obj, AcmCodecInfo *info)
{
    return obj != nullptr && info != nullptr ? ACM_DEC_OK : kErrArgs;
}

// Decodes into the work area first, because the concealment reads from there while writing to out.
// *samples counts the samples of both channels together.
int32_t PcmProcess(AcmDecObj *obj, const uint8_t *in, uint32_t inBytes, int16_t *out, uint32_t room,
                   uint32_t *samples, const AcmDecLostInfo *lost)
{
    (void)room;  // the caller's buffer takes the largest output, 60 ms of stereo at 48 kHz
    if (obj == nullptr || out == nullptr || samples == nullptr || lost == nullptr) {
        return kErrNull;
    }
    PcmState *st = StateOf(obj);
    int16_t *local = WorkOf(obj);
    const uint32_t localRoom = kWorkSize / sizeof(int16_t);
    uint32_t decoded = 0;
    // A lost packet skips decoding, so in may be null then; with a received packet a null in is an
    // error.
    if (lost->ulLost == 0u) {
        const int32_t ret = in != nullptr ? Decode(st, in, inBytes, local, localRoom, &decoded) : kErrArgs;
        if (ret != ACM_DEC_OK) {
            ACM_DEC_ERR("[%s]pcm decode failed, enFrameStatus[%d], ret:%d", __func__, static_cast<int>(lost->ulLost),
                        ret);
            *samples = 0;
            return ret;
        }
    }
    if (obj->stDecInfo.bEnablePlc != 0u) {
        const uint32_t index = lost->ulPlcIndex;
        // apvPlc is looked up only for indexes 0 to 2; a larger index is handled like a missing
        // instance.
        void *plc = index < 3u ? obj->apvPlc[index] : nullptr;
        if (plc == nullptr) {
            ACM_DEC_ERR("[%s]plc handle NULL", __func__);
            return ACM_DEC_ERR_CODEC;
        }
        uint16_t outLen = 0;
        uint32_t written = 0;
        if (lost->ulLost != 0u) {
            // Only the instance named by ulPlcIndex makes up the missing block, and it gets no
            // input.
            const int32_t r = APLC_Apply(plc, APLC_FRAME_LOST, nullptr, 0, out, &outLen);
            if (r != APLC_OK) {
                ACM_DEC_ERR("[%s]APLC_Apply failed errCode(%x)!", __func__, static_cast<unsigned>(r));
            }
            // The count names two channels: a stereo stream's made-up block stands for both.
            if (obj->stDecInfo.enTrack == 2u && outLen != 0u) {
                std::memcpy(out + outLen, out, outLen * sizeof(int16_t));
                written = 2u * outLen;
            } else {
                written = outLen;
            }
        } else if (decoded != 0u) {
            const uint32_t tracks = obj->stDecInfo.enTrack;
            // Each track has its own instance. For stereo, 960 decoded samples give blocks of 480:
            // instance 0 reads from local and instance 1 from local + 480.
            const uint32_t block = decoded / tracks;
            int16_t *at = out;
            for (uint32_t i = 0; i < tracks && i < 3u; ++i) {
                void *inst = obj->apvPlc[i];
                if (inst == nullptr) {
                    ACM_DEC_ERR("[%s]plc handle NULL", __func__);
                    return ACM_DEC_ERR_CODEC;
                }
                // Cleared for each instance so that a call which fails without setting it adds
                // nothing to the count.
                outLen = 0;
                const int32_t r =
                    APLC_Apply(inst, APLC_FRAME_GOOD, local + i * block, static_cast<uint16_t>(block), at, &outLen);
                if (r != APLC_OK) {
                    ACM_DEC_ERR("[%s]APLC_Apply failed errCode(%x)!", __func__, static_cast<unsigned>(r));
                }
                // Moves on by what was really written, so the channel blocks lie in out without a
                // gap.
                at += outLen;
                written += outLen;
            }
        }
        // What the instances wrote (twice the last one's output when two equal channel blocks
        // went through; never more than was written).
        *samples = written;
    } else {
        // Without concealment a lost packet leaves decoded at 0, and the call succeeds with no
        // samples.
        if (decoded != 0u) {
            std::memcpy(out, local, decoded * sizeof(int16_t));
        }
        *samples = decoded;
    }
    // Reached only on success; the error returns above leave the flag as it was.
    obj->bConsumed = 1;
    return ACM_DEC_OK;
}

}  // namespace acmdec
