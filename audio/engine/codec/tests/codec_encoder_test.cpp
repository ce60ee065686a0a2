// The encoder manager against the engine's codec libraries and the Debian libraries as peers:
// creation failures, bit-exact encoding against spandsp and bcg729, Opus decodable by libopus
// with its bit rate changed through control command 2, the raw PCM interleave and the status.
#include <gtest/gtest.h>

#include <stdint.h>
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>
#include <spandsp/g722.h>
#include <opus/opus.h>
extern "C" {
#include <bcg729/encoder.h>
}

#include "acm_encoder.h"
#include "audio_metrics.h"
#include "ulaw_reference.h"
#include "audm_dynlib.h"
#include "vyra_test_paths.h"

namespace {

using audio_metrics::Pcm;

// Blocks handed out by CountedAlloc less those returned through CountedFree, so zero means all
// came back. Only CreateFailures resets it; elsewhere the balance carries over, so a block left by
// one test also fails a later test's check.
int g_allocs = 0;
void *CountedAlloc(size_t n, const char *, uint32_t)
{
    ++g_allocs;
    return std::malloc(n);
}
// The count drops on every call, null pointers included, so a surplus free shows up as a negative
// balance.
void CountedFree(void *p, const char *, uint32_t)
{
    --g_allocs;
    std::free(p);
}
// Allocator that refuses. Used with CountedFree, it also catches a create that frees what it never
// got: the balance would end at -1.
void *NoAlloc(size_t, const char *, uint32_t)
{
    return nullptr;
}

// Global because the trace callback has no context argument through which a test could pass its
// own container.
std::vector<std::string> g_lines;
// Stores one formatted string per call. vsnprintf limits it to 1099 characters and the terminator,
// so a longer line is cut rather than overrun.
void CollectLine(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char buf[1100];
    std::vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    g_lines.push_back(buf);
}

// The codec libraries are loaded once for the whole suite and shared, while each test creates and
// deletes its own encoder handles.
class EncoderManager : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The manager is reached through a global accessor, so it is cleared first to start from
        // the same state whatever ran before in the process.
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
        const std::string dir = std::string(CODEC_LIB_DIR) + "/";
        for (const char *lib : {"libvyra_codec_g711.so", "libvyra_codec_g722.so", "libvyra_codec_g729.so",
                                "libvyra_codec_opus.so", "libvyra_codec_aacld.so"}) {
            ASSERT_EQ(AudmDynLibLoadCodec(dir.c_str(), lib), 0) << lib;
        }
    }
    static void TearDownTestSuite()
    {
        // Unloading comes before the clear, because the memset wipes the record the manager keeps.
        AudmDynLibUnloadAll();
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
    }
    // Builds parameters for an encoder whose memory comes from the counting callbacks. Returned by
    // value, so a test can bend one field and leave the rest valid. The default bitrate of 64 is
    // read back in ControlOnOtherCodecsAndTheStatusSize, so changing it breaks that test.
    static AcmEncPara Para(uint32_t protocol, uint32_t rate, uint32_t track, uint32_t frameLen, uint32_t bitrate = 64)
    {
        AcmEncPara p;
        // Fields not set below stay zero; the AAC-LD test relies on this and then fills in only
        // the extra ones it needs.
        std::memset(&p, 0, sizeof(p));
        p.ulFrameLen = frameLen;
        p.enAllocMemMode = ACM_MEM_AUTO;
        p.pfMalloc = CountedAlloc;
        p.pfFree = CountedFree;
        p.stEncInfo.enProtocol = protocol;
        p.stEncInfo.enSampleRate = rate;
        p.stEncInfo.enTrack = track;
        p.stEncInfo.enBitrate = bitrate;
        p.stEncInfo.ulSubFrameNum = 1;
        return p;
    }
    // Runs one process call and returns exactly the bytes it reported. The 4000 is not passed to
    // the encoder, so it must cover the largest payload a test can produce. A wrong return code is
    // a non-fatal failure, and a refused call that leaves n at 0 yields an empty vector.
    static std::vector<uint8_t> Encode(void *h, const int16_t *in, uint32_t samples, int32_t expect = 0)
    {
        std::vector<uint8_t> out(4000);
        uint32_t n = 0;
        EXPECT_EQ(AcmEnc_Process(h, in, samples, out.data(), &n, 0), expect);
        out.resize(n);
        return out;
    }
};

TEST_F(EncoderManager, CreateFailures)
{
    g_allocs = 0;
    struct Row {
        const char *what;
        AcmEncPara p;
        int32_t code;
    };
    std::vector<Row> rows;
    // The rate here is 9, past the index 8 that the next row expects to be refused, yet the
    // protocol code is expected: the protocol has to be judged before the rate.
    rows.push_back({"protocol 19", Para(19, 9, 0, 160), ACM_ENC_ERR_PROTOCOL});
    rows.push_back({"rate index 8", Para(0, 8, 0, 160), ACM_ENC_ERR_RATE});
    rows.push_back({"no channels", Para(0, 0, 0, 160), ACM_ENC_ERR_CHANNELS});
    // Protocol 7 lies inside the numbered range but gets the same code as 19; G.729 is encoded as
    // protocol 8 further down.
    rows.push_back({"g729 refused", Para(7, 0, 1, 80), ACM_ENC_ERR_PROTOCOL});
    rows.push_back({"G.722.1C absent", Para(13, 1, 1, 320), ACM_ENC_ERR_CHANLEN});
    // Three channels are not answered with ACM_ENC_ERR_CHANNELS; the refusal is reported as a
    // failure to set the parameters.
    rows.push_back({"AAC-LD codes at most two channels", Para(9, 5, 3, 480), ACM_ENC_ERR_SET_PARAMS});
    AcmEncPara small = Para(0, 0, 1, 160);
    // In manual mode the caller supplies the object's memory. The first row has a valid address
    // with 511 bytes, the second 512 bytes with no address, so each breaks one condition.
    // push_back copies the struct, so reusing it afterwards does not alter the first row.
    small.enAllocMemMode = ACM_MEM_MANUAL;
    static unsigned char memory[512];
    small.pObjMemAddr = memory;
    small.lObjMemSize = 511;
    rows.push_back({"object one byte short", small, ACM_ENC_ERR_MEM_SIZE});
    small.lObjMemSize = 512;
    small.pObjMemAddr = nullptr;
    rows.push_back({"manual without memory", small, ACM_ENC_ERR_MEM_ADDR});
    AcmEncPara noFree = Para(0, 0, 1, 160);
    // The allocator is still set. Together with the zero balance checked at the end, this row
    // shows that the missing free function is noticed without leaving a block behind.
    noFree.pfFree = nullptr;
    rows.push_back({"auto without free", noFree, ACM_ENC_ERR_MISSING});
    AcmEncPara fails = Para(0, 0, 1, 160);
    fails.pfMalloc = NoAlloc;
    rows.push_back({"allocation fails", fails, ACM_ENC_ERR_ALLOC});
    for (const Row &row : rows) {
        // Fresh for each row, so a code left by the previous row cannot satisfy the comparison.
        int32_t err = -1;
        EXPECT_EQ(AcmEnc_Create(&row.p, &err), nullptr) << row.what;
        EXPECT_EQ(err, row.code) << row.what;
    }
    EXPECT_EQ(g_allocs, 0) << "a failed create leaves nothing allocated";
    int32_t err = -1;
    EXPECT_EQ(AcmEnc_Create(nullptr, &err), nullptr);
    EXPECT_EQ(err, ACM_ENC_ERR_NULL);
}

// AAC-LD's sub-frames: with 512-sample frames, two sub-frames and two channels one call takes
// 2048 samples and gives one payload; in packet mode 3 it is one LATM element of two units.
TEST_F(EncoderManager, AacldSubFramesMakeOnePayload)
{
    AcmEncPara p = Para(9, 5, 2, 512);
    p.stEncInfo.ulSubFrameNum = 2;
    p.stEncInfo.enWinType = 0;
    p.stEncInfo.enPktMode = 3;
    p.stEncInfo.enAacldBitrateMode = 1;
    int32_t err = -1;
    void *h = AcmEnc_Create(&p, &err);
    ASSERT_NE(h, nullptr) << err;
    std::vector<int16_t> in(2048);
    for (size_t i = 0; i < in.size(); ++i) {
        // The phase restarts every 512 samples, so the four blocks of 512 are identical and both
        // channels and both sub-frames carry the same signal.
        in[i] = static_cast<int16_t>(8000.0 * std::sin(0.05 * static_cast<double>(i % 512)));
    }
    for (int k = 0; k < 3; ++k) {
        const std::vector<uint8_t> out = Encode(h, in.data(), 2048);
        // Fatal on purpose: the next check reads out[0], which needs a non-empty payload.
        ASSERT_GT(out.size(), 4u) << k;
        // useSameStreamMux 0: the configuration rides in the first packets.
        EXPECT_EQ(out[0] & 0x80, 0) << k;
    }
    EXPECT_EQ(AcmEnc_Delete(h), 0);
}

TEST_F(EncoderManager, G711G722AndG729aEncodeAsTheLibrariesDo)
{
    Pcm speech8 = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_8000.raw");
    Pcm speech16 = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_16000.raw");
    // An empty recording would let the comparison loops run zero times and pass with nothing
    // compared.
    ASSERT_GT(speech8.size(), 8000u);
    int32_t err = -1;
    for (uint32_t protocol : {0u, 1u}) {
        g711_state_t *enc = g711_init(nullptr, protocol == 0 ? G711_ULAW : G711_ALAW);
        AcmEncPara p = Para(protocol, 0, 1, 160);
        void *h = AcmEnc_Create(&p, &err);
        ASSERT_NE(h, nullptr) << err;
        // Counts differing frames, so a mismatch is reported once per protocol instead of once per
        // frame.
        size_t bad = 0;
        // Whole frames only: 8100 samples would give 50 frames and leave the last 100 unused.
        for (size_t f = 0; (f + 1) * 160 <= speech8.size(); ++f) {
            uint8_t ref[160];
            g711_encode(enc, ref, &speech8[f * 160], 160);
            if (protocol == 0) {
                // mu-law codes as the ITU reference does, not as spandsp at the negative edges.
                for (int i = 0; i < 160; ++i) {
                    ref[i] = audio_metrics::ReferenceUlaw(speech8[f * 160 + i]);
                }
            }
            bad += Encode(h, &speech8[f * 160], 160) != std::vector<uint8_t>(ref, ref + 160);
        }
        EXPECT_EQ(bad, 0u) << protocol;
        EXPECT_EQ(AcmEnc_Delete(h), 0);
        g711_free(enc);
    }
    // Every G.722 protocol sends 64 kbit/s octets.
    for (uint32_t protocol : {2u, 3u, 4u}) {
        // The peer runs at 64000 for all three protocols although Para asks for 48, 56 or 64.
        // G.722 is adaptive and carries state between frames, so both encoders must see the same
        // frames from the first one on. 320 samples at 16 kHz are 20 ms, which at 64 kbit/s is 160
        // octets.
        g722_encode_state_t *enc = g722_encode_init(nullptr, 64000, 0);
        AcmEncPara p = Para(protocol, 1, 1, 320, protocol == 2 ? 48 : (protocol == 3 ? 56 : 64));
        void *h = AcmEnc_Create(&p, &err);
        ASSERT_NE(h, nullptr) << err;
        size_t bad = 0;
        for (size_t f = 0; (f + 1) * 320 <= speech16.size(); ++f) {
            uint8_t ref[160];
            ASSERT_EQ(g722_encode(enc, ref, &speech16[f * 320], 320), 160);
            bad += Encode(h, &speech16[f * 320], 320) != std::vector<uint8_t>(ref, ref + 160);
        }
        EXPECT_EQ(bad, 0u) << protocol;
        // 800 samples at 16 kHz are 50 ms, five 10 ms frames of 160. The call must fail with the
        // codec's code and report no bytes. It comes after the comparison loop, so it cannot
        // disturb the state being compared.
        Pcm big(800, 0);
        EXPECT_EQ(Encode(h, big.data(), 800, ACM_ENC_ERR_CODEC).size(), 0u) << "five frames";
        EXPECT_EQ(AcmEnc_Delete(h), 0);
        g722_encode_free(enc);
    }
    // The 0 turns voice activity detection off, so each 80-sample frame gives a full 10 bytes. One
    // manager call takes 160 samples, hence two peer calls, the second writing at ref + 10.
    bcg729EncoderChannelContextStruct *enc = initBcg729EncoderChannel(0);
    AcmEncPara p = Para(8, 0, 1, 160);
    void *h = AcmEnc_Create(&p, &err);
    ASSERT_NE(h, nullptr) << err;
    size_t bad = 0;
    for (size_t f = 0; (f + 1) * 160 <= speech8.size(); ++f) {
        uint8_t ref[20];
        uint8_t len = 0;
        bcg729Encoder(enc, &speech8[f * 160], ref, &len);
        bcg729Encoder(enc, &speech8[f * 160 + 80], ref + 10, &len);
        bad += Encode(h, &speech8[f * 160], 160) != std::vector<uint8_t>(ref, ref + 20);
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(AcmEnc_Delete(h), 0);
    closeBcg729EncoderChannel(enc);
    EXPECT_EQ(g_allocs, 0);
}

TEST_F(EncoderManager, OpusDecodesWithLibopusAndItsBitRateFollowsCommandTwo)
{
    int32_t err = -1;
    AcmEncPara p = Para(17, 5, 1, 960, 64);
    void *h = AcmEnc_Create(&p, &err);
    ASSERT_NE(h, nullptr) << err;
    // One decoder serves the whole test, because Opus decoding depends on the preceding packets;
    // it must receive them in order.
    OpusDecoder *dec = opus_decoder_create(48000, 1, nullptr);
    Pcm tone = audio_metrics::Tone(1000, 48000, 48000);
    Pcm decoded;
    for (size_t f = 0; (f + 1) * 960 <= tone.size(); ++f) {
        std::vector<uint8_t> payload = Encode(h, &tone[f * 960], 960);
        ASSERT_LE(payload.size(), ACM_CODEC_OPUS_MAX_PAYLOAD);
        int16_t pcm[960];
        ASSERT_EQ(opus_decode(dec, payload.data(), static_cast<opus_int32>(payload.size()), pcm, 960, 0), 960);
        decoded.insert(decoded.end(), pcm, pcm + 960);
    }
    // Opus is lossy and delays its output, so the result is judged by an aligned signal-to-noise
    // ratio rather than by equality.
    const double snr = audio_metrics::AlignedSnr(tone, decoded, 960, 4800);
    std::printf("opus through the encoder manager, 64 kbit/s tone: %.1f dB\n", snr);
    EXPECT_GE(snr, 20.0);
    // Payload size per bit rate.
    Pcm speech = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_48000.raw");
    double last = 0;
    // The rates must stay in ascending order, since each mean has to exceed the one before it.
    for (uint32_t kbps : {12u, 24u, 48u, 96u}) {
        ASSERT_EQ(AcmEnc_Control(h, ACM_ENC_CMD_SET_ENCSTATUS, ACM_ENC_SUB_BITRATE, &kbps, 0), 0) << kbps;
        size_t bytes = 0;
        const size_t frames = 100;
        for (size_t f = 0; f < frames; ++f) {
            // Skips the first 50 frames and encodes the same 100 at each rate, so only the rate
            // differs. The last frame ends at sample 150 * 960 = 144000, which the recording has
            // to reach.
            bytes += Encode(h, &speech[(f + 50) * 960], 960).size();
        }
        const double mean = static_cast<double>(bytes) / frames;
        std::printf("opus at %u kbit/s: %.1f bytes per 20 ms (nominal %u)\n", kbps, mean, kbps * 20 / 8);
        EXPECT_GT(mean, last) << kbps;
        // Allows half as much again as the nominal size: at 12 kbit/s that is 30 bytes nominal and
        // a bound of 45.
        EXPECT_LT(mean, kbps * 20.0 / 8.0 * 1.5) << kbps;
        last = mean;
    }
    ACM_S_ENC_STATUS st;
    std::memset(&st, 0, sizeof(st));
    // An unsupported rate is the codec's refusal and keeps the old one.
    uint32_t tooLow = 1;
    EXPECT_EQ(AcmEnc_Control(h, ACM_ENC_CMD_SET_ENCSTATUS, ACM_ENC_SUB_BITRATE, &tooLow, 0), ACM_ENC_ERR_SET_PARAMS);
    ASSERT_EQ(AcmEnc_Control(h, ACM_ENC_CMD_GET_STATUS, 0, &st, sizeof(st)), 0);
    EXPECT_EQ(st.stEncInfo.enBitrate, 96u);
    // The frame length: 10 ms frames after sub-command 1.
    uint32_t frame = 480;
    EXPECT_EQ(AcmEnc_Control(h, ACM_ENC_CMD_SET_ENCSTATUS, ACM_ENC_SUB_FRAMELEN, &frame, 0), 0);
    std::vector<uint8_t> ten = Encode(h, tone.data(), 480);
    int16_t pcm[960];
    // The packet itself tells the decoder its duration, so the same decoder returns 480 samples
    // although the buffer has room for 960.
    EXPECT_EQ(opus_decode(dec, ten.data(), static_cast<opus_int32>(ten.size()), pcm, 960, 0), 480);
    EXPECT_EQ(AcmEnc_Control(h, ACM_ENC_CMD_SET_ENCSTATUS, 7, &frame, 0), ACM_ENC_ERR_CMD);
    ASSERT_EQ(AcmEnc_Control(h, ACM_ENC_CMD_GET_STATUS, 0, &st, sizeof(st)), 0);
    EXPECT_EQ(st.ulFrameLen, 480u);
    // Four rates of 100 frames and the 10 ms frame make 401 calls, and 48000 tone samples in
    // frames of 960 add 50, giving 451. Changing either loop's length moves this bound.
    EXPECT_GT(st.ulCalls, 450u);
    EXPECT_EQ(st.ulObjSize, ACM_ENC_OBJ_SIZE);
    EXPECT_EQ(st.pSelf, h);
    opus_decoder_destroy(dec);
    EXPECT_EQ(AcmEnc_Delete(h), 0);
}

TEST_F(EncoderManager, ControlOnOtherCodecsAndTheStatusSize)
{
    int32_t err = -1;
    AcmEncPara p = Para(0, 0, 1, 160);
    void *h = AcmEnc_Create(&p, &err);
    ASSERT_NE(h, nullptr);
    uint32_t rate = 32;
    // Command 2 is checked before the status size.
    EXPECT_EQ(AcmEnc_Control(h, ACM_ENC_CMD_SET_ENCSTATUS, 0, &rate, 0), ACM_ENC_ERR_SET_PARAMS);
    ACM_S_ENC_STATUS st;
    EXPECT_EQ(AcmEnc_Control(h, 0, 0, &st, sizeof(st) - 1), ACM_ENC_ERR_STATUS_SIZE);
    EXPECT_EQ(AcmEnc_Control(h, 5, 0, &st, sizeof(st)), ACM_ENC_ERR_CMD);
    EXPECT_EQ(AcmEnc_Control(h, 0, 0, nullptr, sizeof(st)), ACM_ENC_ERR_NULL);
    EXPECT_EQ(AcmEnc_Control(nullptr, 0, 0, &st, sizeof(st)), ACM_ENC_ERR_HANDLE);
    ASSERT_EQ(AcmEnc_Control(h, 0, 0, &st, sizeof(st)), 0);
    EXPECT_EQ(st.stEncInfo.enBitrate, 64u) << "command 2 changed nothing";
    int16_t in[160] = {};
    uint8_t out[160];
    uint32_t n = 0;
    // Each call breaks one argument and keeps the others valid, so the expected code does not
    // depend on the order of the checks.
    EXPECT_EQ(AcmEnc_Process(nullptr, in, 160, out, &n, 0), ACM_ENC_ERR_HANDLE);
    EXPECT_EQ(AcmEnc_Process(h, nullptr, 160, out, &n, 0), ACM_ENC_ERR_INPUT);
    EXPECT_EQ(AcmEnc_Process(h, in, 0, out, &n, 0), ACM_ENC_ERR_SAMPLES);
    EXPECT_EQ(AcmEnc_Process(h, in, 160, nullptr, &n, 0), ACM_ENC_ERR_OUT);
    EXPECT_EQ(AcmEnc_Process(h, in, 160, out, nullptr, 0), ACM_ENC_ERR_COUNTER);
    EXPECT_EQ(AcmEnc_Delete(h), 0);
    EXPECT_EQ(AcmEnc_Delete(nullptr), ACM_ENC_ERR_HANDLE);
    // Starts at 7 so that the 0 below proves the call wrote it.
    uint32_t count = 7;
    EXPECT_EQ(AcmEnc_GetEncNum(8, &count), 0);
    EXPECT_EQ(count, 0u);
    // This query refuses 9 although an AAC-LD encoder is created with that protocol above, so it
    // accepts a narrower range than create does.
    EXPECT_EQ(AcmEnc_GetEncNum(9, &count), ACM_ENC_ERR_PROTOCOL);
    EXPECT_EQ(AcmEnc_GetEncNum(0, nullptr), ACM_ENC_ERR_NULL);
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(std::string(AcmEnc_GetVersion()).rfind("[ACM_ENC]", 0), 0u);
}

TEST_F(EncoderManager, RawPcmInterleavesChannels)
{
    struct Case {
        uint32_t channels;
        std::vector<int16_t> in;
        std::vector<int16_t> out;
    };
    // Input holds one channel's block after another. With frame length F, sample i of channel c
    // moves from c * F + i to i * channels + c: in the three-channel case the 5 at index 4 (c = 2,
    // i = 0) lands at index 2.
    const Case cases[] = {
        {2, {1, 2, 3, 4}, {1, 3, 2, 4}},              // [L0 L1][R0 R1] -> L0 R0 L1 R1
        {1, {5, 6, 7}, {5, 6, 7}},
        {3, {1, 2, 3, 4, 5, 6}, {1, 3, 5, 2, 4, 6}},
    };
    for (const Case &c : cases) {
        int32_t err = -1;
        // The frame length is 2 in every case, yet the mono case passes three samples and expects
        // all three back: the call's sample count decides the output size.
        AcmEncPara p = Para(18, 5, c.channels, 2);
        void *h = AcmEnc_Create(&p, &err);
        ASSERT_NE(h, nullptr) << err;
        std::vector<uint8_t> bytes = Encode(h, c.in.data(), static_cast<uint32_t>(c.in.size()));
        ASSERT_EQ(bytes.size(), c.out.size() * 2);
        std::vector<int16_t> got(c.out.size());
        // Each sample is two bytes in the host's byte order; copying avoids reading int16_t values
        // through a byte pointer.
        std::memcpy(got.data(), bytes.data(), bytes.size());
        EXPECT_EQ(got, c.out) << c.channels;
        EXPECT_EQ(AcmEnc_Delete(h), 0);
    }
    EXPECT_EQ(g_allocs, 0);
}

TEST_F(EncoderManager, TraceIsOnAtLoadWithItsFormat)
{
    std::vector<std::string> &lines = g_lines;
    lines.clear();
    // Must run before the registration below, as it expects that no callback is set yet.
    EXPECT_EQ(AcmEnc_SetTrace(0, 1), ACM_ENC_ERR_NO_CALLBACK);
    ASSERT_EQ(AcmEnc_RegDebugFunc(CollectLine), 0);
    EXPECT_EQ(AcmEnc_SetTrace(3, 1), ACM_ENC_ERR_TRACE_LEVEL);
    EXPECT_EQ(AcmEnc_SetTrace(0, 2), ACM_ENC_ERR_TRACE_VALUE);
    int32_t err = 0;
    // An invalid protocol is a cheap way to provoke a trace line. No switch has been changed
    // successfully by now, so the line shows that tracing starts enabled.
    AcmEncPara bad = Para(19, 0, 1, 160);
    EXPECT_EQ(AcmEnc_Create(&bad, &err), nullptr);
    ASSERT_FALSE(lines.empty());
    // Only the text up to the colon is compared, so the rest of the location can change with the
    // source.
    EXPECT_EQ(lines[0].rfind("[ERR ][acm_encoder.cpp:", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("]<AcmEnc>enProtocol[19] is invalid ."), std::string::npos) << lines[0];
    // Levels 0 and 2 are both switched off before the same failure is provoked again, which must
    // then leave the list empty.
    ASSERT_EQ(AcmEnc_SetTrace(0, 0), 0);
    ASSERT_EQ(AcmEnc_SetTrace(2, 0), 0);
    lines.clear();
    EXPECT_EQ(AcmEnc_Create(&bad, &err), nullptr);
    EXPECT_TRUE(lines.empty());
    // Puts both switches back on, since they live in the encoder manager and outlast this test.
    ASSERT_EQ(AcmEnc_SetTrace(0, 1), 0);
    ASSERT_EQ(AcmEnc_SetTrace(2, 1), 0);
}

}  // namespace
