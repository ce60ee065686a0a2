// Prompt tones on the real bus: WAV files made by sox at test time are stored, refused with
// their texts, played, suspended and resumed through a stand-in AUDCTRL, and mixed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "acm_resample.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_dynlib.h"
#include "audm_log.h"
#include "auds_compound.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_api.h"
#include "vyra_audio_common.h"
#include "vyra_test_paths.h"
#include "vyra_test_signal.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_bytes.h"

namespace audtest {
namespace {

constexpr uint16_t kSentinel = 0x7FF1u;

std::mutex g_evMu;
std::vector<std::pair<uint32_t, uint32_t>> g_ends; // (subtype, tone id) of type 7 events

void OnEvent(const IAEEvent *ev, void *)
{
    if (ev->type != 7u || ev->data == nullptr || ev->dataLen != 4u) {
        return;
    }
    uint32_t id;
    std::memcpy(&id, ev->data, sizeof(id));
    std::lock_guard<std::mutex> lock(g_evMu);
    g_ends.emplace_back(ev->subType, id);
}

std::vector<std::pair<uint32_t, uint32_t>> TakeEnds()
{
    std::lock_guard<std::mutex> lock(g_evMu);
    std::vector<std::pair<uint32_t, uint32_t>> out;
    out.swap(g_ends);
    return out;
}

std::string TempDir()
{
    static std::string dir = [] {
        const std::string d = vyra::test::MakeProgramTempDir("compound_test");
        return d.empty() ? std::string("/tmp") : d;
    }();
    return dir;
}

std::vector<uint8_t> ReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool Shell(const std::string &cmd) { return std::system((cmd + " 2>/dev/null").c_str()) == 0; }

// A WAV file of sox's making: a rising sweep of the given length.
std::vector<uint8_t> SoxWav(const std::string &name, const std::string &format, double seconds = 1.0)
{
    const std::string path = TempDir() + "/" + name + ".wav";
    char len[32];
    snprintf(len, sizeof(len), "%.3f", seconds);
    EXPECT_TRUE(Shell("sox -n " + format + " " + path + " synth " + len + " sine 200-3000 gain -3"));
    return ReadFile(path);
}

// sox's own conversion of a file to 48 kHz mono 16-bit.
std::vector<int16_t> SoxTo48k(const std::string &name)
{
    const std::string in = TempDir() + "/" + name + ".wav";
    const std::string out = TempDir() + "/" + name + "_48k.raw";
    EXPECT_TRUE(Shell("sox " + in + " -r 48000 -c 1 -b 16 -e signed-integer " + out));
    const std::vector<uint8_t> b = ReadFile(out);
    std::vector<int16_t> s(b.size() / 2);
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

std::vector<uint8_t> Frame(uint32_t id, const std::vector<uint8_t> &wav, uint32_t type = 0u, int64_t lenDelta = 0)
{
    AudFlashFrameHead h;
    std::memset(&h, 0, sizeof(h));
    h.type = type;
    h.toneId = id;
    h.fileSize = static_cast<uint32_t>(static_cast<int64_t>(wav.size()) + lenDelta);
    std::snprintf(h.name, sizeof(h.name), "tone%u", id);
    std::vector<uint8_t> f(sizeof(h));
    std::memcpy(f.data(), &h, sizeof(h));
    vyra::test::Append(f, wav);
    return f;
}

uint32_t StoreTone(std::vector<uint8_t> frame)
{
    AudSerMsg msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.uwMsgID = AUD_MSG_FLASH_DATA;
    msg.sdwParam1 = reinterpret_cast<intptr_t>(frame.data());
    msg.sdwParam2 = static_cast<int32_t>(frame.size());
    return AudProFlashData(&msg);
}

// How the playback task handles MSG_PLAY_COMPOUND.
void PlayRequest(uint32_t id, uint32_t type)
{
    if (type > 2u) {
        return;
    }
    if (id == 0u && type == 2u) {
        AudStopAllCompound();
    } else if (type == 2u) {
        AudStopCompound(id);
    } else {
        AudSuspendCurCompound();
        (void)AudSetCompound(0u, 0u);
        (void)AudSetCompound(id, type);
    }
}

// A tone played once, one sample per call, as long as it is active.
std::vector<int16_t> PlayOut(uint32_t id)
{
    PlayRequest(id, 0u);
    std::vector<int16_t> out;
    int16_t s = 0;
    while (AudIsCompoundEnable() != 0u) {
        EXPECT_EQ(AudGetCompound(&s, 1u), 0u);
        if (AudIsCompoundEnable() == 0u) {
            break;
        }
        out.push_back(s);
    }
    return out;
}

// The best normalised cross-correlation within about 20 ms of lag (resamplers differ in delay).
double BestNcc(const std::vector<int16_t> &a, const std::vector<int16_t> &b)
{
    double best = 0.0;
    const long end = static_cast<long>(std::min<size_t>(a.size(), 16000));
    for (int lag = -1000; lag <= 1000; ++lag) {
        // The samples i from 4000 whose partner i + lag lies in b, added by the optimised support
        // code: this search was most of the program's time.
        const long from = std::max(4000L, -static_cast<long>(lag));
        const long to = std::min(end, static_cast<long>(b.size()) - lag);
        vyra_test::Sums sums;
        if (to > from) {
            vyra_test::AddProducts(a.data() + from, 1, b.data() + from + lag, 1, static_cast<size_t>(to - from), sums);
        }
        const double ab = sums.xy, aa = sums.xx, bb = sums.yy;
        if (aa > 0 && bb > 0) {
            best = std::max(best, ab / std::sqrt(aa * bb));
        }
    }
    return best;
}

void NoPrint(const char *, ...) {}

class Compound : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The resampler glue takes the engine's allocator once per process, as the input task's
        // start-up gives it; a later registration is refused and the first one stays.
        (void)AcmSrc_RegMemFunc(AudioMemMalloc, AudioMemFree, NoPrint);
        ASSERT_EQ(mctrl_.RegResult(), 0u);
        ASSERT_EQ(actrl_.RegResult(), 0u);
        mctrl_.Start();
        actrl_.Start();
        ASSERT_EQ(IAESubscribe(OnEvent, nullptr), 0);
        (void)TakeEnds();
        ClearLog();
        ASSERT_EQ(AudCompoundInit(), 0u);
    }
    void TearDown() override
    {
        AudCompoundDeInit();
        (void)IAESubscribe(nullptr, nullptr);
    }

    // The slave log lines sent so far (up to a sentinel behind them).
    std::vector<std::string> SlaveLogs()
    {
        AudSerMsg s;
        std::memset(&s, 0, sizeof(s));
        s.uwMsgID = kSentinel;
        EXPECT_EQ(AudsSendSimpleMsgToAudmCtrl(&s), 0u);
        std::vector<std::string> logs;
        for (;;) {
            if (!mctrl_.WaitCount(1)) {
                ADD_FAILURE() << "no sentinel";
                return logs;
            }
            for (Received &r : mctrl_.Take()) {
                if (r.msg.uwMsgID == kSentinel) {
                    return logs;
                }
                if (r.msg.uwMsgID == AUDS_MSG_SLAVE_LOG && r.data.size() == sizeof(AudSlaveLogRecord)) {
                    AudSlaveLogRecord rec;
                    std::memcpy(&rec, r.data.data(), sizeof(rec));
                    rec.text[sizeof(rec.text) - 1u] = '\0';
                    std::string t = rec.text;
                    const size_t close = t.find(']');
                    logs.push_back(close == std::string::npos ? t : t.substr(close + 1));
                }
            }
        }
    }

    RecordingTask mctrl_{"AUDMCTRL", 0};
    RecordingTask actrl_{"AUDCTRL", 0};
};

TEST_F(Compound, AcceptedFilesMatchSoxAt48k)
{
    struct Row {
        const char *name;
        const char *format;
    };
    const Row rows[] = {
        {"pcm16_mono_8k", "-r 8000 -c 1 -b 16 -e signed-integer"},
        {"pcm16_mono_16k", "-r 16000 -c 1 -b 16 -e signed-integer"},
        {"pcm16_mono_32k", "-r 32000 -c 1 -b 16 -e signed-integer"},
        {"pcm16_stereo_44k", "-r 44100 -c 2 -b 16 -e signed-integer"},
        {"pcm16_mono_48k", "-r 48000 -c 1 -b 16 -e signed-integer"},
        {"pcm16_stereo_48k", "-r 48000 -c 2 -b 16 -e signed-integer"},
        {"pcm8_mono_16k", "-r 16000 -c 1 -b 8 -e unsigned-integer"},
        {"pcm8_stereo_8k", "-r 8000 -c 2 -b 8 -e unsigned-integer"},
        {"alaw_mono_8k", "-r 8000 -c 1 -e a-law"},
        {"ulaw_mono_8k", "-r 8000 -c 1 -e u-law"},
    };
    uint32_t id = 1;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<uint8_t> wav = SoxWav(r.name, r.format);
        ASSERT_EQ(StoreTone(Frame(id, wav)), 0u);
        const std::vector<int16_t> got = PlayOut(id);
        const std::vector<int16_t> ref = SoxTo48k(r.name);
        ASSERT_FALSE(ref.empty());
        const double ratio = static_cast<double>(got.size()) / ref.size();
        EXPECT_NEAR(ratio, 1.0, 0.01) << got.size() << " vs " << ref.size();
        const double ncc = BestNcc(got, ref);
        printf("%-18s %6zu samples (sox %6zu), ncc %.5f\n", r.name, got.size(), ref.size(), ncc);
        EXPECT_GE(ncc, 0.99);
        ++id;
    }
}

// The header field at off replaced by value (little-endian, width bytes).
std::vector<uint8_t> Patch(std::vector<uint8_t> wav, size_t off, uint32_t value, size_t width)
{
    std::memcpy(wav.data() + off, &value, width);
    return wav;
}

TEST_F(Compound, RefusedFilesGiveTheirTextsInOrder)
{
    const std::vector<uint8_t> pcm = SoxWav("base_16k", "-r 16000 -c 1 -b 16 -e signed-integer", 0.1);
    const std::vector<uint8_t> alaw = SoxWav("base_alaw", "-r 8000 -c 1 -e a-law", 0.1);
    const std::string unsupported = "Add Flash Node Failed, Unsupported WAV File Format";
    const std::string dataPtr = "Add Flash Node Failed, get WAV dataPtr error.";
    struct Row {
        const char *name;
        std::vector<uint8_t> wav;
        std::string text;
        std::string then;
    };
    std::vector<uint8_t> riff = pcm;
    riff[0] = 'X';
    std::vector<uint8_t> wave = pcm;
    wave[8] = 'X';
    std::vector<uint8_t> fmt = pcm;
    fmt[12] = 'X';
    const std::vector<Row> rows = {
        {"riff", riff, "WAV file header riff is null or riff Value is not right.", unsupported},
        {"wave", wave, "WAV file header wave is null or wave Value is not right.", unsupported},
        {"fmt", fmt, "WAV file header fmt is null or fmt Value is not right.", unsupported},
        {"fmt size 15", Patch(pcm, 16, 15, 4), "WAV file header fmt size is null or fmt size is not right.",
         unsupported},
        {"riff size 36", Patch(pcm, 4, 36, 4), "WAV file header file size is not right.", unsupported},
        {"3 channels", Patch(pcm, 22, 3, 2),
         "WAV file header channels number is null or channels number is not supported.", unsupported},
        {"22050 Hz", SoxWav("rate_22k", "-r 22050 -c 1 -b 16 -e signed-integer", 0.1),
         "WAV file header sample rate is not supported.", unsupported},
        {"24 bits", SoxWav("bits_24", "-r 16000 -c 1 -b 24 -e signed-integer", 0.1),
         "WAV file header bits per sample is not supported.", unsupported},
        {"format 2", Patch(pcm, 20, 2, 2), "WAV file header audio format is not supported.", unsupported},
        {"alaw 16 bits", Patch(alaw, 34, 16, 2),
         "WAV file header bits per sample is not supported for PCMA or PCMU format.", unsupported},
        {"alaw stereo", SoxWav("alaw_stereo", "-r 8000 -c 2 -e a-law", 0.1),
         "WAV file header channels number is not supported for G729 format.", unsupported},
        {"ulaw 16k", SoxWav("ulaw_16k", "-r 16000 -c 1 -e u-law", 0.1),
         "WAV file header sample rate is not supported for G729 format.", unsupported},
        {"g729 at 16k", Patch(pcm, 20, 307, 2), "WAV file header sample rate is not supported for G729 format.",
         unsupported},
        {"g729 stereo", Patch(Patch(pcm, 20, 307, 2), 22, 2, 2),
         "WAV file header channels number is not supported for G729 format.", unsupported},
        {"no data chunk", Patch(pcm, 36, 0x41544144u /* "DATA" */, 4), "Buffer out-of-bounds, invalid WAV header.",
         dataPtr},
        {"extra past the end", Patch(Patch(pcm, 16, 18, 4), 36, 0xFFFF, 2),
         "Data block not found. The WAV header may be in a non-standard format.", dataPtr},
    };
    uint32_t id = 40;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        (void)SlaveLogs();
        EXPECT_EQ(StoreTone(Frame(id++, r.wav)), AUDS_COMPOUND_ERR_ADD);
        const std::vector<std::string> logs = SlaveLogs();
        ASSERT_EQ(logs.size(), 2u);
        EXPECT_EQ(logs[0], r.text);
        EXPECT_EQ(logs[1], r.then);
    }
    EXPECT_TRUE(LogHas("Auds", "AudAddFlashNode ERROR."));
}

TEST_F(Compound, FrameLengthAndCapAndIdsAreChecked)
{
    const std::vector<uint8_t> wav = SoxWav("small_48k", "-r 48000 -c 1 -b 16 -e signed-integer", 0.05);
    // A length word past the message's data is refused before anything is read.
    (void)SlaveLogs();
    EXPECT_EQ(StoreTone(Frame(1, wav, 0u, 1)), AUDS_COMPOUND_ERR_ADD);
    std::vector<std::string> logs = SlaveLogs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0], "WAV file buffer size is not big enough for WAV file header.");
    // Only frame type 0.
    EXPECT_EQ(StoreTone(Frame(1, wav, 1u)), AUDS_COMPOUND_ERR_TYPE);
    EXPECT_TRUE(LogHas("Auds", "Invalid Flash Data Type, enFlashDataType=1"));
    // A tone longer than the cap.
    const std::vector<uint8_t> longWav = SoxWav("long_48k", "-r 48000 -c 1 -b 16 -e signed-integer", 61.0);
    EXPECT_EQ(StoreTone(Frame(2, longWav)), AUDS_COMPOUND_ERR_ADD);
    logs = SlaveLogs();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_NE(logs[0].find("over the limit"), std::string::npos) << logs[0];
    EXPECT_EQ(logs[1], "Add Flash Node Failed, trans WAV data error.");
    // An id is stored once; the eleventh tone grows the list to 20 nodes.
    for (uint32_t id = 1; id <= 11; ++id) {
        ASSERT_EQ(StoreTone(Frame(id, wav)), 0u);
    }
    EXPECT_TRUE(LogHas("Auds", "NodeNum=20, Used=11"));
    EXPECT_EQ(StoreTone(Frame(3, wav)), AUDS_COMPOUND_ERR_ADD);
    EXPECT_TRUE(LogHas("Auds", "Node[2] has exist."));
}

TEST_F(Compound, OneShotSuspendsTheLoopWhichResumesThroughAudctrl)
{
    ASSERT_EQ(StoreTone(Frame(101, SoxWav("loop", "-r 48000 -c 1 -b 16 -e signed-integer", 0.02))), 0u); // 960
    ASSERT_EQ(StoreTone(Frame(102, SoxWav("once", "-r 48000 -c 1 -b 16 -e signed-integer", 0.03))), 0u); // 1440
    int16_t frame[480];
    PlayRequest(101, 1u);
    for (int i = 0; i < 3; ++i) { // the loop wraps and goes on
        ASSERT_EQ(AudGetCompound(frame, 480), 0u);
    }
    ASSERT_EQ(AudGetCompound(frame, 240), 0u); // halfway through the loop
    PlayRequest(102, 0u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(AudGetCompound(frame, 480), 0u);
    }
    // The once-tone ended: its event, and the resume request to AUDCTRL.
    EXPECT_EQ(TakeEnds(), (std::vector<std::pair<uint32_t, uint32_t>>{{22u, 102u}}));
    ASSERT_TRUE(actrl_.WaitCount(1));
    std::vector<Received> got = actrl_.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg.uwMsgID, AUD_MSG_PLAY_COMPOUND);
    EXPECT_EQ(got[0].msg.sdwParam1, 101);
    EXPECT_EQ(got[0].msg.sdwParam2, 1);
    uint32_t play[2];
    ASSERT_EQ(AudCopyCompoundPlayState(play, sizeof(play)), 0);
    EXPECT_EQ(play[0], 0u);
    EXPECT_EQ(play[1], 3u);
    // Nothing active until AUDCTRL passes the request back: the next frame is cleared once, then
    // frames are left as they are.
    ASSERT_EQ(AudGetCompound(frame, 480), 0u);
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(AudIsCompoundEnable(), 0u);
    frame[0] = 1234;
    ASSERT_EQ(AudGetCompound(frame, 480), 0u);
    EXPECT_EQ(frame[0], 1234);
    // The loop starts again from its beginning.
    PlayRequest(static_cast<uint32_t>(got[0].msg.sdwParam1), static_cast<uint32_t>(got[0].msg.sdwParam2));
    const std::vector<int16_t> loopStart = [] {
        const std::vector<uint8_t> b = ReadFile(TempDir() + "/loop.wav");
        std::vector<int16_t> s((b.size() - 44) / 2);
        std::memcpy(s.data(), b.data() + 44, s.size() * 2);
        return s;
    }();
    ASSERT_EQ(AudGetCompound(frame, 480), 0u);
    EXPECT_EQ(std::vector<int16_t>(frame, frame + 480), std::vector<int16_t>(loopStart.begin(), loopStart.begin() + 480));
    // 1536 samples is one too many; 1535 is taken.
    std::vector<int16_t> big(1536);
    EXPECT_EQ(AudGetCompound(big.data(), 1536), AUDS_COMPOUND_ERR_NULL);
    EXPECT_TRUE(LogHas("Auds", "getDataLen[1536],is invalid!"));
    EXPECT_EQ(AudGetCompound(big.data(), 1535), 0u);
    // Stopping everything reports the playing tone's end.
    PlayRequest(0u, 2u);
    EXPECT_EQ(TakeEnds(), (std::vector<std::pair<uint32_t, uint32_t>>{{22u, 101u}}));
    EXPECT_EQ(AudIsCompoundEnable(), 0u);
}

TEST_F(Compound, StoppingTheOneShotResumesTheLoopAndSaturates)
{
    // Two tones at once add with saturation: a full-scale square twice stays at full scale.
    const std::string path = TempDir() + "/loud.wav";
    ASSERT_TRUE(Shell("sox -n -r 48000 -c 1 -b 16 -e signed-integer " + path + " synth 0.02 square 500"));
    const std::vector<uint8_t> a = ReadFile(path);
    ASSERT_EQ(StoreTone(Frame(201, a)), 0u);
    ASSERT_EQ(StoreTone(Frame(202, a)), 0u);
    ASSERT_EQ(AudSetCompound(201, 1u), 0);
    ASSERT_EQ(AudSetCompound(202, 1u), 0);
    int16_t frame[480];
    ASSERT_EQ(AudGetCompound(frame, 480), 0u);
    for (size_t i = 0; i < 480; ++i) {
        int16_t s;
        std::memcpy(&s, a.data() + 44 + 2 * i, 2);
        const int32_t sum = 2 * static_cast<int32_t>(s);
        ASSERT_EQ(frame[i], sum > 32767 ? 32767 : (sum < -32768 ? -32768 : sum)) << i;
    }
    EXPECT_EQ(frame[0] == 32767 || frame[0] == -32768, true);
    AudStopAllCompound();
    EXPECT_EQ(TakeEnds(), (std::vector<std::pair<uint32_t, uint32_t>>{{22u, 201u}, {22u, 202u}}));
    PlayRequest(201, 1u);
    PlayRequest(202, 0u); // 201 suspended
    AudStopCompound(202);
    EXPECT_EQ(TakeEnds(), (std::vector<std::pair<uint32_t, uint32_t>>{{22u, 202u}}));
    ASSERT_TRUE(actrl_.WaitCount(1));
    EXPECT_EQ(actrl_.Take()[0].msg.sdwParam1, 201);
    EXPECT_EQ(AudSetCompound(1u, 3u), static_cast<int32_t>(AUDS_COMPOUND_ERR_NULL));
    EXPECT_EQ(AudSetCompound(999u, 0u), -1);
    EXPECT_TRUE(LogHas("Auds", "All compound and flash voice is closed/init."));
}

// A G.729 WAV file around the given frames: format 307, mono 8 kHz, 16 bits per sample as the
// header checks ask, then the frames as the data chunk.
std::vector<uint8_t> G729Wav(const std::vector<uint8_t> &frames)
{
    auto u32 = [](std::vector<uint8_t> &v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)}); };
    auto u16 = [](std::vector<uint8_t> &v, uint16_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); };
    std::vector<uint8_t> w = {'R', 'I', 'F', 'F'};
    u32(w, static_cast<uint32_t>(36u + frames.size()));
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(w, 16u);
    u16(w, 307u);
    u16(w, 1u);
    u32(w, 8000u);
    u32(w, 1000u);
    u16(w, 10u);
    u16(w, 16u);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    u32(w, static_cast<uint32_t>(frames.size()));
    w.insert(w.end(), frames.begin(), frames.end());
    return w;
}

// Spoken words from espeak-ng at 8 kHz mono 16-bit.
std::vector<int16_t> Speech8k()
{
    const std::string wav = TempDir() + "/speech.wav";
    const std::string raw = TempDir() + "/speech_8k.raw";
    EXPECT_TRUE(Shell("espeak-ng -w " + wav + " \"Please hold, your call is being connected to the meeting room.\""));
    EXPECT_TRUE(Shell("sox " + wav + " -r 8000 -c 1 -b 16 -e signed-integer " + raw));
    const std::vector<uint8_t> b = ReadFile(raw);
    std::vector<int16_t> s(b.size() / 2);
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

// The engine's resampler from 8 to 48 kHz over fresh state, in 10 ms blocks.
std::vector<int16_t> Engine48kFrom8k(const std::vector<int16_t> &in)
{
    AcmSrc *src = AcmSrc_Create(1u, 0u, 5u, 10u, 2u);
    EXPECT_NE(src, nullptr);
    std::vector<int16_t> out;
    for (size_t at = 0; src != nullptr && at < in.size(); at += 80u) {
        void *res = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(AcmSrc_Process(src, in.data() + at, static_cast<uint32_t>(std::min<size_t>(80u, in.size() - at)), 1u,
                                 0u, &res, &n, 5u),
                  0u);
        const int16_t *r = static_cast<const int16_t *>(res);
        out.insert(out.end(), r, r + n);
    }
    AcmSrc_Delete(src);
    return out;
}

// G.729 tones decode through the engine's G.729 codec library, loaded as the engine's start-up
// loads it: the tone equals bcg729's own decode of the same frames taken to 48 kHz.
class CompoundG729 : public Compound {
protected:
    void SetUp() override
    {
        Compound::SetUp();
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
        ASSERT_EQ(AudmDynLibLoadCodec((std::string(CODEC_LIB_DIR) + "/").c_str(), "libvyra_codec_g729.so"), 0);
    }
    void TearDown() override
    {
        AudmDynLibUnloadAll();
        std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
        Compound::TearDown();
    }
};

TEST_F(CompoundG729, SpeechDecodesAsBcg729At48k)
{
    const std::vector<int16_t> speech = Speech8k();
    ASSERT_GT(speech.size(), 8000u);
    bcg729EncoderChannelContextStruct *enc = initBcg729EncoderChannel(0);
    bcg729DecoderChannelContextStruct *dec = initBcg729DecoderChannel();
    std::vector<uint8_t> frames;
    std::vector<int16_t> ref8k;
    for (size_t at = 0; at + 80u <= speech.size(); at += 80u) {
        uint8_t bits[10];
        uint8_t len = 0;
        bcg729Encoder(enc, &speech[at], bits, &len);
        ASSERT_EQ(len, 10u);
        frames.insert(frames.end(), bits, bits + 10);
        int16_t pcm[80];
        bcg729Decoder(dec, bits, 10, 0, 0, 0, pcm);
        ref8k.insert(ref8k.end(), pcm, pcm + 80);
    }
    closeBcg729EncoderChannel(enc);
    closeBcg729DecoderChannel(dec);
    // Bytes short of a whole frame at the end are not decoded.
    std::vector<uint8_t> data = frames;
    data.insert(data.end(), {1, 2, 3, 4, 5, 6, 7});
    (void)SlaveLogs();
    ASSERT_EQ(StoreTone(Frame(300, G729Wav(data))), 0u);
    EXPECT_TRUE(SlaveLogs().empty());
    const std::vector<int16_t> got = PlayOut(300);
    const std::vector<int16_t> expected = Engine48kFrom8k(ref8k);
    ASSERT_EQ(got.size(), expected.size());
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        differ += got[i] != expected[i];
    }
    EXPECT_EQ(differ, 0u);
    // And against sox's conversion of bcg729's decode.
    const std::string refWav = TempDir() + "/g729_ref.raw";
    {
        std::ofstream f(refWav, std::ios::binary);
        f.write(reinterpret_cast<const char *>(ref8k.data()), static_cast<std::streamsize>(ref8k.size() * 2));
    }
    ASSERT_TRUE(Shell("sox -t raw -r 8000 -c 1 -b 16 -e signed-integer " + refWav + " " + TempDir() + "/g729_ref.wav"));
    const std::vector<int16_t> sox = SoxTo48k("g729_ref");
    ASSERT_FALSE(sox.empty());
    EXPECT_NEAR(static_cast<double>(got.size()) / sox.size(), 1.0, 0.01);
    const double ncc = BestNcc(got, sox);
    printf("g729 speech %zu frames: %zu samples at 48 kHz (sox %zu), ncc %.5f\n", frames.size() / 10, got.size(),
           sox.size(), ncc);
    EXPECT_GE(ncc, 0.99);
}

TEST_F(CompoundG729, RefusedWithoutTheCodecLibraryOrAWholeFrame)
{
    const std::vector<uint8_t> silence(200, 0);
    struct Row {
        const char *name;
        bool loaded;
        std::vector<uint8_t> wav;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"nine bytes", true, G729Wav(std::vector<uint8_t>(9, 0x55)),
         "Trans wav file to pcm Failed, data buffer or data buffer size is null."},
        {"no codec library", false, G729Wav(silence), "Trans wav file to pcm, Decoder Create Failed!"},
    };
    uint32_t id = 310;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        if (!r.loaded) {
            AudmDynLibUnloadAll();
            std::memset(AudmDynLibGetMgr(), 0, sizeof(AudmDynLibMgr));
        }
        (void)SlaveLogs();
        EXPECT_EQ(StoreTone(Frame(id++, r.wav)), AUDS_COMPOUND_ERR_ADD);
        const std::vector<std::string> logs = SlaveLogs();
        ASSERT_EQ(logs.size(), 2u);
        EXPECT_EQ(logs[0], r.text);
        EXPECT_EQ(logs[1], "Add Flash Node Failed, trans WAV data error.");
    }
    // A refused tone leaves its id free: with the library back the same file is stored.
    ASSERT_EQ(AudmDynLibLoadCodec((std::string(CODEC_LIB_DIR) + "/").c_str(), "libvyra_codec_g729.so"), 0);
    EXPECT_EQ(StoreTone(Frame(311, G729Wav(silence))), 0u);
    EXPECT_EQ(PlayOut(311).size(), Engine48kFrom8k(std::vector<int16_t>(20u * 80u)).size());
}

}  // namespace
}  // namespace audtest
