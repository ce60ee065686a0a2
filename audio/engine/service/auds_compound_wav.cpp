// A prompt tone's WAV file: the header checks in their fixed order, the data chunk search, the
// conversion to 16-bit mono and then to 48 kHz. Reads only inside the frame it is given.
#include <cstdint>
#include <cstring>
#include <new>

#include "acm_decoder.h"
#include "aud_engine_msg.h"
#include "audm_log.h"
#include "audm_msg_record.h"
#include "auds_compound.h"
#include "auds_compound_src.h"
#include "vyra_audio_common.h"


namespace {

// Turns the WAV file inside a flash frame into a newly allocated block of 48 kHz mono samples.
// AudParseFlashWav runs the stages in order: HeadOf copies the header, HeaderFault judges it,
// FindData locates the samples, ToPcm decodes them at the file's rate and To48k resamples them.
// The later stages divide by header fields, so they rely on HeaderFault having passed. The sample
// block moves from ToPcm to To48k to the caller, and whichever stage holds it at a failure frees
// it. No state is kept between calls.
constexpr uint16_t kFmtPcm = 1u;
constexpr uint16_t kFmtAlaw = 6u;
constexpr uint16_t kFmtMulaw = 7u;
constexpr uint16_t kFmtG729 = 307u;
constexpr uint32_t kG729FrameBytes = 10u;
constexpr uint32_t kG729FrameSamples = 80u;
constexpr uint32_t kRate48k = 48000u;

#define WAV_LOG(...) (void)AudsSlaveLog(3, __FILE__, __LINE__, __VA_ARGS__)

// Filled by memcpy from the file's first 36 bytes, so the order and widths of the fields are the
// file's; each field falls on its natural alignment and there is no padding. The 16 bytes from
// format to bits are the smallest fmt body HeaderFault accepts.
struct WavHead {
    char riff[4];
    uint32_t riffSize;
    char wave[4];
    char fmt[4];
    uint32_t fmtSize;
    uint16_t format;
    uint16_t channels;
    uint32_t rate;
    uint32_t byteRate;
    uint16_t blockAlign;
    uint16_t bits;
};
static_assert(sizeof(WavHead) == AUDM_FLASH_HEAD_LEN, "WAV header");

uint32_t ReadU32(const uint8_t *p)
{
    // Copied rather than read through a cast pointer, because the chunk may start at an odd
    // address. The caller must have checked that four bytes are there.
    uint32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

// The header as the first checks see it: the bytes the file has, zeros beyond.
WavHead HeadOf(const uint8_t *wav, uint32_t len)
{
    WavHead h;
    memset(&h, 0, sizeof(h));
    // A 20-byte file fills the fields up to fmtSize and leaves channels 0, so HeaderFault refuses
    // it there at the latest.
    memcpy(&h, wav, len < sizeof(h) ? len : sizeof(h));
    return h;
}

bool RateCode(uint32_t rate, uint32_t *code)
{
    // The codes are the indices of the rate table in AudGetFrameSampleNum; 22050 Hz, index 2, is
    // refused. On false *code is left as it was.
    switch (rate) {
    case 8000u: *code = 0u; return true;
    case 16000u: *code = 1u; return true;
    case 32000u: *code = 3u; return true;
    case 44100u: *code = 4u; return true;
    case 48000u: *code = 5u; return true;
    default: return false;
    }
}

// The header checks, each failure with its own text.
const char *HeaderFault(const WavHead &h)
{
    if (memcmp(h.riff, "RIFF", 4) != 0) {
        return "WAV file header riff is null or riff Value is not right.";
    }
    if (memcmp(h.wave, "WAVE", 4) != 0) {
        return "WAV file header wave is null or wave Value is not right.";
    }
    if (memcmp(h.fmt, "fmt ", 4) != 0) {
        return "WAV file header fmt is null or fmt Value is not right.";
    }
    if (h.fmtSize <= 15u) {
        return "WAV file header fmt size is null or fmt size is not right.";
    }
    // The RIFF size counts the bytes after itself, which with a plain 44-byte header and no
    // samples is 36; a tone must have more.
    if (h.riffSize <= 36u) {
        return "WAV file header file size is not right.";
    }
    if (h.channels != 1u && h.channels != 2u) {
        return "WAV file header channels number is null or channels number is not supported.";
    }
    uint32_t code;
    if (!RateCode(h.rate, &code)) {
        return "WAV file header sample rate is not supported.";
    }
    if (h.bits != 8u && h.bits != 16u) {
        return "WAV file header bits per sample is not supported.";
    }
    if (h.format == kFmtPcm) {
        return nullptr;
    }
    if (h.format != kFmtAlaw && h.format != kFmtMulaw && h.format != kFmtG729) {
        return "WAV file header audio format is not supported.";
    }
    if (h.format != kFmtG729 && h.bits != 8u) {
        return "WAV file header bits per sample is not supported for PCMA or PCMU format.";
    }
    if (h.channels != 1u) {
        return "WAV file header channels number is not supported for G729 format.";
    }
    if (h.rate != 8000u) {
        return "WAV file header sample rate is not supported for G729 format.";
    }
    return nullptr;
}

// The data chunk: its offset and length, limited to what the file holds.
bool FindData(const uint8_t *wav, uint32_t len, const WavHead &h, uint32_t *dataOff, uint32_t *dataLen)
{
    if (len <= 35u) {
        WAV_LOG("WAV file buffer size is not big enough for WAV file header.");
        return false;
    }
    if (memcmp(h.riff, "RIFF", 4) != 0 || memcmp(h.wave, "WAVE", 4) != 0) {
        WAV_LOG("Invalid WAV file: RIFF or WAVE ID mismatch.");
        return false;
    }
    // 64 bits wide, so that adding an extension of up to 65535 bytes to the offset cannot wrap.
    uint64_t pos = sizeof(WavHead);
    if (h.fmtSize > 16u) {
        if (len < pos + 2u) {
            WAV_LOG("Copy WAV extra header failed.");
            return false;
        }
        uint16_t extra;
        memcpy(&extra, wav + pos, sizeof(extra));
        // With fmtSize 40 and an extension of 22 bytes the search starts at 36 + 2 + 22 = 60. A
        // length that leads past the end is caught by the loop's first test.
        pos += 2u + extra;
    }
    for (;; ++pos) {
        // Tested first because len - pos is unsigned and would wrap. As pos moves one byte at a
        // time, this exit is taken only when the search starts at or past the end; a fruitless
        // search ends in the 8-byte test below.
        if (pos >= len) {
            WAV_LOG("Data block not found. The WAV header may be in a non-standard format.");
            return false;
        }
        if (len - pos < 8u) {
            WAV_LOG("Buffer out-of-bounds, invalid WAV header.");
            return false;
        }
        if (memcmp(wav + pos, "data", 4) == 0) {
            const uint32_t size = ReadU32(wav + pos + 4u);
            // A file of 1044 bytes with its chunk at 36 has 1000 bytes left, so a declared size of
            // 4000 becomes 1000. The result may be 0, which ToPcm refuses.
            const uint32_t left = len - static_cast<uint32_t>(pos) - 8u;
            *dataOff = static_cast<uint32_t>(pos) + 8u;
            *dataLen = size < left ? size : left;
            return true;
        }
    }
}

void *DecAlloc(size_t size, const char *file, uint32_t line)
{
    return size > UINT32_MAX ? nullptr : AudmMallocEx(static_cast<uint32_t>(size), file, line);
}

void DecFree(void *block, const char *file, uint32_t line)
{
    AudmFreeEx(block, file, line);
}

// G.729 frames through the codec path's decoder manager (the G.729A row, which needs the G.729
// codec library loaded): each whole 10-byte frame gives 80 samples at 8 kHz, written directly
// after the previous frame's. A frame that does not decode to exactly 80 samples refuses the tone.
bool DecodeG729(const uint8_t *data, uint32_t dataLen, int16_t *pcm)
{
    AcmDecPara para;
    memset(&para, 0, sizeof(para));
    para.ulFrameLen = kG729FrameSamples;
    para.enAllocMemMode = ACM_MEM_AUTO;
    para.pfMalloc = DecAlloc;
    para.pfFree = DecFree;
    para.stDecInfo.enProtocol = AUD_E_PROTOCOL_G729A;
    para.stDecInfo.enSampleRate = 0u; // 8 kHz
    para.stDecInfo.enTrack = 1u;
    para.stDecInfo.fPackTimeLen = 10.0f;
    para.stDecInfo.ulSubFrameNum = 1u;
    int32_t err = 0;
    void *dec = AcmDec_Create(&para, &err);
    if (dec == nullptr) {
        WAV_LOG("Trans wav file to pcm, Decoder Create Failed!");
        return false;
    }
    const AcmDecLostInfo good = {0u, 0u};
    // Bytes after the last whole frame are dropped, as in ToPcm's sample count: 25 bytes give 2
    // frames and 160 samples, which is the room pcm has.
    const uint32_t frames = dataLen / kG729FrameBytes;
    bool ok = true;
    for (uint32_t f = 0; f < frames; ++f) {
        uint32_t n = 0;
        const int32_t ret = AcmDec_Process(dec, data + f * kG729FrameBytes, kG729FrameBytes,
                                           pcm + f * kG729FrameSamples, &n, &good);
        // A frame with fewer samples would leave a gap of zeros in the tone. The loop is left
        // rather than the function, so that the decoder is still deleted.
        if (ret != ACM_DEC_OK || n != kG729FrameSamples) {
            WAV_LOG("Trans wav file to pcm, G729 frame[%u] decode failed, Ret = %d, Samples = %u.", f, ret, n);
            ok = false;
            break;
        }
    }
    (void)AcmDec_Delete(dec);
    return ok;
}

// 16-bit mono samples of the data at the file's rate; *count their number.
int16_t *ToPcm(const uint8_t *data, uint32_t dataLen, const WavHead &h, uint32_t *count)
{
    if (data == nullptr) {
        WAV_LOG("Trans wav file to pcm Failed, wav data is null.");
        return nullptr;
    }
    if (h.bits == 16u) {
        dataLen &= ~1u;
    }
    uint64_t samples;
    if (h.format == kFmtG729) {
        samples = static_cast<uint64_t>(dataLen / kG729FrameBytes) * kG729FrameSamples;
    } else {
        // Counts sample frames, so 1002 bytes of 16-bit stereo give 250. The divisor is never 0
        // because HeaderFault admits only 1 or 2 channels and 8 or 16 bits.
        samples = dataLen / (h.channels * h.bits / 8u);
    }
    if (dataLen == 0u || samples == 0u) {
        WAV_LOG("Trans wav file to pcm Failed, data buffer or data buffer size is null.");
        return nullptr;
    }
    // The tone after conversion to 48 kHz must stay within the cap.
    const uint64_t bytes48k = (samples * kRate48k + h.rate - 1u) / h.rate * sizeof(int16_t);
    // For 8000 samples at 8 kHz this is 96000 bytes. No accepted rate is above 48 kHz, so the
    // block allocated below is never larger than this figure, and its size fits the 32-bit cast.
    if (bytes48k > AUDS_COMPOUND_MAX_PCM_BYTES) {
        WAV_LOG("Trans wav file to pcm Failed, tone of %llu bytes over the limit of %u bytes.",
                static_cast<unsigned long long>(bytes48k), AUDS_COMPOUND_MAX_PCM_BYTES);
        return nullptr;
    }
    auto *pcm = static_cast<int16_t *>(AudmMallocEx(static_cast<uint32_t>(samples * sizeof(int16_t)), __FILE__,
                                                    __LINE__));
    if (pcm == nullptr) {
        WAV_LOG("Trans wav file to pcm, Malloc Failed !!!");
        return nullptr;
    }
    memset(pcm, 0, samples * sizeof(int16_t));
    bool ok = true;
    switch (h.format) {
    case kFmtAlaw:
    case kFmtMulaw:
        AudConvertG711WavToPCM(data, static_cast<int32_t>(samples), h.format == kFmtAlaw ? 1 : 0, pcm);
        break;
    case kFmtG729:
        ok = DecodeG729(data, dataLen, pcm);
        break;
    default:
        for (uint64_t i = 0; i < samples; ++i) {
            // The step is a whole sample frame but only its first sample is taken: a stereo tone
            // keeps its first channel.
            const uint8_t *p = data + i * h.channels * (h.bits / 8u);
            if (h.bits == 8u) {
                // 8-bit WAV samples are unsigned with silence at 128: 128 becomes 0, 0 becomes
                // -32768 and 255 becomes 32512.
                pcm[i] = static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) ^ 0x8000));
            } else {
                memcpy(&pcm[i], p, sizeof(int16_t));
            }
        }
        break;
    }
    if (!ok) {
        AudmFreeEx(pcm, __FILE__, __LINE__);
        return nullptr;
    }
    *count = static_cast<uint32_t>(samples);
    return pcm;
}

// pcm (count samples at rate) at 48 kHz; pcm is given back. *outCount the samples produced.
int16_t *To48k(int16_t *pcm, uint32_t count, uint32_t rate, uint32_t *outCount)
{
    if (pcm == nullptr) {
        WAV_LOG("Trans data to 48K Failed, data is null.");
        return nullptr;
    }
    // The same block comes back without a copy. In the other outcomes To48k has freed it, so the
    // caller must not use pcm itself after the call.
    if (rate == kRate48k) {
        *outCount = count;
        return pcm;
    }
    uint32_t code = 0;
    (void)RateCode(rate, &code);
    AcmSrc *src = AcmSrc_Create(1u, code, AUDS_COMPOUND_SAMPLE_RATE_48K, 10u, 2u);
    if (src == nullptr) {
        WAV_LOG("Trans data to 48K Failed, Create SRC error!");
        AudmFreeEx(pcm, __FILE__, __LINE__);
        return nullptr;
    }
    const uint64_t cap = (static_cast<uint64_t>(count) * kRate48k + rate - 1u) / rate;
    auto *out = static_cast<int16_t *>(AudmMallocEx(static_cast<uint32_t>(cap * sizeof(int16_t)), __FILE__, __LINE__));
    if (out == nullptr) {
        WAV_LOG("Failed to allocate output buffer.");
        AcmSrc_Delete(src);
        AudmFreeEx(pcm, __FILE__, __LINE__);
        return nullptr;
    }
    // 10 ms of input: 80 samples at 8 kHz, 441 at 44.1 kHz. The last piece may be shorter.
    const uint32_t chunk = rate / 100u;
    uint64_t produced = 0;
    bool ok = true;
    for (uint32_t at = 0; at < count && ok; at += chunk) {
        const uint32_t n = count - at < chunk ? count - at : chunk;
        void *res = nullptr;
        uint32_t resLen = 0;
        const uint32_t ret = AcmSrc_Process(src, pcm + at, n, 1u, code, &res, &resLen, AUDS_COMPOUND_SAMPLE_RATE_48K);
        if (ret != 0u) {
            WAV_LOG("SRC process %u to 48K failed, Ret = %#x!", rate, ret);
            ok = false;
        } else if (resLen > 0u && (res == nullptr || produced + resLen > cap)) {
            WAV_LOG("Copy SRC output data to buffer failed.");
            ok = false;
        } else if (resLen > 0u) {
            // resLen counts samples, not bytes. A call that yields none is accepted too, and the
            // tone's length is what was really produced, not cap.
            memcpy(out + produced, res, resLen * sizeof(int16_t));
            produced += resLen;
        }
    }
    AcmSrc_Delete(src);
    AudmFreeEx(pcm, __FILE__, __LINE__);
    if (!ok) {
        AudmFreeEx(out, __FILE__, __LINE__);
        return nullptr;
    }
    *outCount = static_cast<uint32_t>(produced);
    return out;
}

}  // namespace

// Returns 0 with *out owned by the caller, AUDS_COMPOUND_ERR_WAV when a header field is refused
// and AUDS_COMPOUND_ERR_ADD for every other failure. *out and *outBytes are written only on
// success. The first test keeps frameLen - AUDM_FLASH_HEAD_LEN from wrapping.
extern "C" uint32_t AudParseFlashWav(const uint8_t *frame, uint32_t frameLen, int16_t **out, uint32_t *outBytes)
{
    if (frame == nullptr || out == nullptr || outBytes == nullptr || frameLen < AUDM_FLASH_HEAD_LEN) {
        WAV_LOG("WAV file buffer size is not big enough for WAV file header.");
        WAV_LOG("Add Flash Node Failed, get WAV dataPtr error.");
        return AUDS_COMPOUND_ERR_ADD;
    }
    AudFlashFrameHead fh;
    memcpy(&fh, frame, sizeof(fh));
    const uint8_t *wav = frame + AUDM_FLASH_HEAD_LEN;
    // The frame's length word is checked against the bytes that really came with the message.
    const bool lenFits = fh.fileSize <= frameLen - AUDM_FLASH_HEAD_LEN;
    const uint32_t len = lenFits ? fh.fileSize : 0u;
    const WavHead h = HeadOf(wav, len);
    if (lenFits) {
        if (const char *fault = HeaderFault(h)) {
            WAV_LOG("%s", fault);
            WAV_LOG("Add Flash Node Failed, Unsupported WAV File Format");
            return AUDS_COMPOUND_ERR_WAV;
        }
    }
    uint32_t dataOff = 0;
    uint32_t dataLen = 0;
    if (!lenFits) {
        WAV_LOG("WAV file buffer size is not big enough for WAV file header.");
        WAV_LOG("Add Flash Node Failed, get WAV dataPtr error.");
        return AUDS_COMPOUND_ERR_ADD;
    }
    if (!FindData(wav, len, h, &dataOff, &dataLen)) {
        WAV_LOG("Add Flash Node Failed, get WAV dataPtr error.");
        return AUDS_COMPOUND_ERR_ADD;
    }
    uint32_t count = 0;
    int16_t *pcm = ToPcm(wav + dataOff, dataLen, h, &count);
    if (pcm == nullptr) {
        WAV_LOG("Add Flash Node Failed, trans WAV data error.");
        return AUDS_COMPOUND_ERR_ADD;
    }
    uint32_t count48 = 0;
    // To48k takes over pcm whatever the outcome, so nothing is freed here.
    int16_t *pcm48 = To48k(pcm, count, h.rate, &count48);
    if (pcm48 == nullptr) {
        WAV_LOG("Add Flash Node Failed, trans data to 48K error.");
        return AUDS_COMPOUND_ERR_ADD;
    }
    *out = pcm48;
    *outBytes = count48 * static_cast<uint32_t>(sizeof(int16_t));
    return 0u;
}
