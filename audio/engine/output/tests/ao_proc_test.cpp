// The output task's control side on the real bus over the recording test output HAL: volumes
// read back from the real matrix, mutes, the local speaker quiet against the ultrasonic code,
// prompt tones of the real prompt-tone service, the level answer, the control message table with
// its library commands, the output modes with their events, device events, and the processing
// chain's stage order, ANS delay, frequency shift and silence watchdog.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ao_task_fixture.h"
#include "apa_d_api.h"
#include "aud_cap_points.h"
#include "aud_msg_ids.h"
#include "audio_device.h"
#include "audm_dev_caps.h"
#include "auds_ao_proc.h"
#include "auds_aoeq.h"
#include "auds_aitask.h"
#include "auds_aowm.h"
#include "auds_compound.h"
#include "auds_mos.h"
#include "auds_ultrasound.h"
#include "engine_log_capture.h"
#include "iae_api.h"
#include "vyra_audio_monitor.h"
#include "auds_sf.h"
#include "ve_api.h"
#include "vyra_test_temp_dir.h"

using audtest::Hal;
using audtest::Received;
using audtest::PairValue;

namespace {

// One 8 ms period at 48 kHz, per channel: 48000 * 0.008 = 384 samples. Frames posted, frames read
// back and buffer sizes in the tests are counted in it.
constexpr uint32_t kFrame = 384u;
// The equipment number that stands for ALL in the volume and mute messages. It is not a port of
// its own: a volume sent to it lands on ports 0 to 6, a mute on 0 to 4 and 6.
constexpr uint32_t kAll = 37u;

// Searches the whole captured log, so lines from earlier steps count as well. Checks that need an
// exact number take the count before and after and compare the difference; the others ask for at
// least one. A line that holds the text twice counts once.
size_t CountLog(const std::string &text)
{
    size_t n = 0;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        n += l.text.find(text) != std::string::npos ? 1u : 0u;
    }
    return n;
}

// Events the engine raised.
struct Ev {
    // The payload is held as a copy, so the checks can read it after the callback has returned.
    uint32_t type, subType, arg1, arg2;
    std::vector<uint8_t> data;
};
// Guards g_events, since the callback and the test body may run on different threads.
std::mutex g_evMu;
std::vector<Ev> g_events;
void OnEvent(const IAEEvent *e, void *)
{
    Ev v{e->type, e->subType, e->arg1, e->arg2, {}};
    // An event with a null pointer or a zero length is kept with an empty payload, so the tests
    // can compare data.size() without a null check.
    if (e->data != nullptr && e->dataLen != 0u) {
        const auto *p = static_cast<const uint8_t *>(e->data);
        v.data.assign(p, p + e->dataLen);
    }
    // The payload was copied before this point, so the lock is held just for the append.
    std::lock_guard<std::mutex> lock(g_evMu);
    g_events.push_back(v);
}
// Hands over the events gathered so far and leaves the list empty. Calling it and dropping the
// result marks a fresh start before the step under test.
std::vector<Ev> TakeEvents()
{
    std::lock_guard<std::mutex> lock(g_evMu);
    std::vector<Ev> out;
    out.swap(g_events);
    return out;
}

// Output devices whose sub-device n is equipment n (0..89); the first one has port id 0.
void AddOutputDevices()
{
    // The table must be empty first: the assertion at the end of the loop expects the adds to
    // answer 1, 2 and 3, which left-over devices would shift.
    AudmDevCapsClear();
    for (uint32_t d = 0; d < 3u; ++d) {
        auto e = std::make_unique<AudmDevCapacity>();
        std::memset(e.get(), 0, sizeof(AudmDevCapacity));
        e->adaptId = d == 1u ? 14u : 40u + d;  // adapter 14: the port the terminal type plugs
        // The port ids come out as 0, 0xBB000001 and 0xBB000002. The stream test sends 0 as the
        // output id to mean the first of these devices.
        e->portId = d == 0u ? 0u : 0xBB000000u + d;
        std::snprintf(e->devName, sizeof(e->devName), "outdev%u", d);
        // Stops when the device is full or when equipment 89 has been placed, whichever is first,
        // so the last device may be shorter than the others. Three devices reach 89 if each can
        // hold at least 30.
        for (uint32_t k = 0; k < AUDM_SUB_DEV_MAX && d * AUDM_SUB_DEV_MAX + k < 90u; ++k) {
            AudmSubDevCap &s = e->subDevs[e->subDevNum++];
            s.subDev = d * AUDM_SUB_DEV_MAX + k;
            s.equipId = s.subDev;
        }
        // A failed ASSERT leaves just this helper; SetUp carries on with the test marked as
        // failed.
        ASSERT_EQ(AudmAddOutDeviceCapacity(e.get()), d + 1u);
    }
}

// Fixture of the tests below. It puts a known output device table and an event subscription around
// the task fixture, and adds helpers that send a message, wait until it was handled, and read the
// result back from the matrix, the library's command record or the recorded queues.
class AoProc : public audtest::AoTaskFixture {
protected:
    void SetUp() override
    {
        // The device table is filled before the base set-up, so it is in place by the time a test
        // calls Start() and sends messages that look devices up.
        AddOutputDevices();
        AoTaskFixture::SetUp();
        ASSERT_EQ(IAESubscribe(OnEvent, nullptr), 0);
        (void)TakeEvents();
    }
    void TearDown() override
    {
        // The probe goes first: it is a plain function pointer the chain calls, and a test that
        // ended early on a failed ASSERT may have left it set.
        AudAoSetChainProbeForTest(nullptr);
        AoTaskFixture::TearDown();
        (void)IAESubscribe(nullptr, nullptr);
        // Cleared last, after the base tear-down has run, so the table does not change under it.
        AudmDevCapsClear();
    }
    // Sends as the control task and returns the transfer's result without waiting. The message may
    // still be pending when it returns; use MsgSync where the effect is checked next.
    uint32_t Msg(uint16_t id, intptr_t p1 = 0, int32_t p2 = 0) { return ToAo(TASKIDX_AUDCTRL, id, p1, p2); }
    void MsgSync(uint16_t id, intptr_t p1 = 0, int32_t p2 = 0)
    {
        ASSERT_EQ(Msg(id, p1, p2), 0u);
        // Sync runs a period of the task. That period also mixes one frame from each filled input
        // and overwrites what hal.Last() returns, so tests that count periods or buffered frames
        // have to count this one.
        Sync();
    }
    // Sends a message that carries a block: the address travels in sdwParam1 and the byte count in
    // sdwParam2. Sync comes before the return, so a caller's local buffer is still alive while the
    // task handles the message.
    void DataSync(uint16_t id, const void *data, uint32_t bytes)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.sdwParam1 = reinterpret_cast<intptr_t>(data);
        m.sdwParam2 = static_cast<int32_t>(bytes);
        ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &m, 1u), 0u);
        Sync();
    }
    static float OutDb(uint32_t port)
    {
        float db = 0.0f;
        uint32_t mute = 0u;
        // EXPECT, because ASSERT cannot be used in a function that returns a value. On failure the
        // 0.0 returned would look like a valid 0 dB, so the recorded failure is what tells them
        // apart.
        EXPECT_EQ(AudAoGetOutPortGain(port, &db, &mute), 0u);
        return db;
    }
    static uint32_t OutMuted(uint32_t port)
    {
        float db = 0.0f;
        uint32_t mute = 0u;
        EXPECT_EQ(AudAoGetOutPortGain(port, &db, &mute), 0u);
        return mute;
    }
    // The commands the library got since `from`.
    std::vector<Hal::CmdRec> CmdsSince(size_t from)
    {
        // `from` is a record count taken earlier with hal.Recs().size(). It must not exceed the
        // present count, or the iterator range would be invalid.
        std::vector<Hal::CmdRec> all = hal_->Recs();
        return std::vector<Hal::CmdRec>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    }
    // What AUDMCTRL got up to now (one more period makes sure every send before was handled).
    std::vector<Received> MctrlMsgs(uint16_t id)
    {
        std::vector<Received> out;
        // Take empties the queue, so messages with other ids are dropped here. A test that needs
        // two ids has to sort them out of a single Take.
        for (Received &r : mctrl_.Take()) {
            if (r.msg.uwMsgID == id) {
                out.push_back(r);
            }
        }
        return out;
    }
    void RouteDecodeSiteToMain()
    {
        // The site's right channel is the input port after its left one. Each main output gets a
        // one-entry input list with the value 1, which connects it.
        const uint32_t l = AUD_INPUT_E_DEC01_L, r = AUD_INPUT_E_DEC01_L + 1u;
        ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &l, 1u, 1u), 0u);
        ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_R, &r, 1u, 1u), 0u);
    }
    static void PostSite(const std::vector<int16_t> &l, const std::vector<int16_t> &r)
    {
        audtest::PostDecodeFrame(1u, l, r);
    }
};

// One period of a sine, rounded to 16 bits. The time runs on from period to period: sample 0 of
// period 1 is sample 384 of the tone, so consecutive frames join without a step even when a period
// holds no whole number of cycles, such as 5.6 cycles at 700 Hz. `amp` must stay within 32767.
std::vector<int16_t> Tone(uint32_t period, double hz, double amp)
{
    std::vector<int16_t> v(kFrame);
    for (uint32_t i = 0; i < kFrame; ++i) {
        const double t = static_cast<double>(period * kFrame + i) / 48000.0;
        v[i] = static_cast<int16_t>(std::lround(amp * std::sin(2.0 * M_PI * hz * t)));
    }
    return v;
}

// Six periods of a loud 1 kHz tone on both main outputs (routed from site 1); returns the left
// output's level index, read once.
uint32_t PlayLoudTone(Hal &hal)
{
    for (uint32_t k = 0; k < 6u; ++k) {
        // One frame is posted for each period run, so the input neither runs dry nor builds a
        // backlog.
        audtest::PostDecodeFrame(1u, Tone(k, 1000.0, 16000.0), Tone(k, 1000.0, 16000.0));
        hal.Run(1u);
    }
    // Reading the level also adds it to the output's statistics. Tests that check the sums count
    // on exactly one read having happened here.
    return AudAoGetMainOutVol(AUD_OUTPUT_E_MAINOUT_L);
}

// An empty vector also counts as silent, so callers must know that a frame was delivered.
bool AllZero(const std::vector<int16_t> &v)
{
    for (int16_t s : v) {
        if (s != 0) {
            return false;
        }
    }
    return true;
}

int Peak(const std::vector<int16_t> &v)
{
    int m = 0;
    for (int16_t s : v) {
        // Widened to int before abs, since the magnitude of -32768 does not fit 16 bits.
        m = std::max(m, std::abs(static_cast<int>(s)));
    }
    return m;
}

namespace {

// Every input of `ins` on every output of `outs` with its value, as one list.
std::vector<int32_t> Values(const std::vector<uint32_t> &outs, const std::vector<uint32_t> &ins)
{
    std::vector<int32_t> v;
    // Output by output: outs {a, b} with ins {x, y} gives a-x, a-y, b-x, b-y. The expected lists
    // in the tests are written in this order.
    for (uint32_t o : outs) {
        for (uint32_t i : ins) {
            v.push_back(PairValue(o, i));
        }
    }
    return v;
}

// Registers a device whose sub-devices are the given equipment channels. An empty channel list
// gives a device without sub-devices, which the stream test uses on purpose. The count is not
// checked against the array, so callers keep the lists short.
void AddDevice(bool input, uint32_t portId, uint32_t dev, const std::vector<uint32_t> &channels)
{
    auto e = std::make_unique<AudmDevCapacity>();
    std::memset(e.get(), 0, sizeof(AudmDevCapacity));
    e->portId = portId;
    e->dev = dev;
    // The name is the direction plus the port id in hex, such as "outbe000008". The stream test
    // looks for these names in the log text.
    std::snprintf(e->devName, sizeof(e->devName), "%s%x", input ? "in" : "out", portId);
    for (uint32_t c : channels) {
        AudmSubDevCap &s = e->subDevs[e->subDevNum++];
        // subDevNum was already raised by the line above, so the sub-device numbers start at 1.
        s.subDev = e->subDevNum;
        s.equipId = c;
    }
    if (input) {
        ASSERT_NE(AudmAddInDeviceCapacity(e.get()), 0u);
    } else {
        ASSERT_NE(AudmAddOutDeviceCapacity(e.get()), 0u);
    }
}

}  // namespace

// ---- volumes --------------------------------------------------------------------------------

TEST_F(AoProc, VolumeLevelsStepsAndHeightenSetTheMatrixPorts)
{
    (void)Start();
    // What a volume for ALL reaches. The prompt-tone output 5 belongs to it here but not to the
    // mute for ALL.
    const std::vector<uint32_t> main = {0u, 1u, 2u, 3u, 4u, 6u, 5u};
    struct Row {
        const char *name;
        int32_t level;
        // In tenths: 20 means 2.0 and 30 means 3.0. It scales level 0: with 3.0 the level gives
        // -100 dB, with 2.0 it gives -100 / 3 * 2, about -66.7 dB.
        uint32_t belowStep;  // 0: untouched
        // 1 raises the result by 6 dB: level 5 is (5 - 15) * 3 = -30 dB plain and -24 dB
        // heightened. From level 1 to 15 the plain scale runs in steps of 3 dB and ends at 0 dB,
        // where level 20 stays too.
        uint32_t heighten;
        uint32_t equip;
        float db;                     // expected on the ports
        std::vector<uint32_t> ports;  // where it lands
        std::vector<uint32_t> untouched;
    };
    const Row rows[] = {
        {"level 0 on ALL", 0, 0u, 0u, kAll, -100.0f, main, {7u}},
        {"level 1 on ALL", 1, 0u, 0u, kAll, -42.0f, main, {7u}},
        {"level 14 on ALL", 14, 0u, 0u, kAll, -3.0f, main, {7u}},
        {"level 15 on ALL", 15, 0u, 0u, kAll, 0.0f, main, {7u}},
        {"level 20 on ALL", 20, 0u, 0u, kAll, 0.0f, main, {7u}},
        {"level -3 on ALL", -3, 0u, 0u, kAll, -45.0f, main, {7u}},
        {"level 0 with the step below zero 2.0", 0, 20u, 0u, kAll, -100.0f / 3.0f * 2.0f, main, {7u}},
        {"step 31 resets the step below zero", 0, 31u, 0u, kAll, -100.0f, main, {7u}},
        {"level 15 heightened", 15, 0u, 1u, kAll, 6.0f, main, {7u}},
        {"level 5 heightened", 5, 0u, 1u, kAll, -24.0f, main, {7u}},
        {"level 5 on RCA1_L", 5, 0u, 0u, 7u, -30.0f, {7u}, {0u, 8u}},
        {"level 0 on ANDROID_R", 0, 0u, 0u, 36u, -100.0f, {36u}, {0u}},
        {"level 5 on a port above ALL", 5, 0u, 0u, 40u, 0.0f, {}, {40u, 0u}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The rows share one running task, so each starts from the same state. Otherwise a
        // heighten flag or a step left by the row before would change the result of this one.
        MsgSync(1014u, static_cast<intptr_t>(kAll), 15);   // a known start: 0 dB everywhere
        MsgSync(1288u, 0);
        MsgSync(1229u, 30);
        for (uint32_t p : {7u, 8u, 36u}) {
            // Ports 7, 8 and 36 do not follow ALL, so they are put to 0 dB one by one.
            MsgSync(1014u, static_cast<intptr_t>(p), 15);
        }
        MsgSync(1229u, 30);  // 3.0, the default
        if (r.belowStep == 31u) {
            MsgSync(1229u, 20);  // a valid step first: the bad one must reset it
        }
        if (r.belowStep != 0u) {
            MsgSync(1229u, static_cast<intptr_t>(r.belowStep));
        }
        MsgSync(1288u, static_cast<intptr_t>(r.heighten));  // re-applies the main volume too
        // Taken after the heighten message, which re-applies the main volume and may move port 0.
        // From here on, a change of port 0 can come just from the row's own message.
        const float before0 = OutDb(0u);
        MsgSync(1014u, static_cast<intptr_t>(r.equip), r.level);
        for (uint32_t p : r.ports) {
            EXPECT_NEAR(OutDb(p), r.db, 1e-3) << "port " << p;
        }
        for (uint32_t p : r.untouched) {
            // Port 0 is compared with its value just before the message; the other untouched ports
            // were put at, or still have, 0 dB.
            EXPECT_NEAR(OutDb(p), p == 0u ? before0 : 0.0f, 1e-3) << "port " << p;
        }
    }
    // A bad equipment changes nothing and says so.
    const float before = OutDb(0u);
    // 95 lies past the output ports 0 to 89.
    MsgSync(1014u, 95, 0);
    EXPECT_EQ(OutDb(0u), before);
    EXPECT_GE(CountLog("Bad enAudioOut, Set SPK Gain Failed! enAudioOut[90]"), 1u);
    EXPECT_GE(CountLog("[AudAoSetGainLevelStepBelowZero]AudAoSetGainLevelStepBelowZero Error sdwParam1[31]"), 1u);
}

TEST_F(AoProc, AMuteAlwaysTellsTheLibraryButChangesTheMatrixOnce)
{
    Hal &hal = Start();
    // The starting point for the commands and the log count is taken after Start, whose own
    // commands would otherwise be counted.
    const size_t from = hal.Recs().size();
    const size_t logs = CountLog("Set Out equip [3] Quiet [1]");
    // The second parameter is a switch, not a mute flag: 0 turns the output off, which the log and
    // the matrix show as mute 1.
    MsgSync(1205u, 3, 0);  // AUXOUT_L off
    MsgSync(1205u, 3, 0);
    std::vector<Hal::CmdRec> cmds = CmdsSince(from);
    ASSERT_EQ(cmds.size(), 2u);
    for (const Hal::CmdRec &c : cmds) {
        EXPECT_EQ(c.cmd, 35u);
        EXPECT_EQ(c.w[0], 3u);
        EXPECT_EQ(c.w[1], 0u);  // switched off
    }
    // Two equal messages, one log line: the matrix is edited when the state changes, while the
    // library got the command both times.
    EXPECT_EQ(CountLog("Set Out equip [3] Quiet [1]"), logs + 1u);
    EXPECT_EQ(OutMuted(3u), 1u);
    EXPECT_EQ(OutMuted(4u), 0u);
    // ALL off mutes the six main ports, not the prompt-tone output.
    MsgSync(1205u, static_cast<intptr_t>(kAll), 0);
    for (uint32_t p : {0u, 1u, 2u, 3u, 4u, 6u}) {
        EXPECT_EQ(OutMuted(p), 1u) << p;
    }
    EXPECT_EQ(OutMuted(5u), 0u);
    MsgSync(1205u, static_cast<intptr_t>(kAll), 1);
    for (uint32_t p : {0u, 1u, 2u, 3u, 4u, 6u}) {
        EXPECT_EQ(OutMuted(p), 0u) << p;
    }
    // A failing library command is logged; the matrix still follows.
    hal.SetCmdResult(0xF101u);
    MsgSync(1205u, 7, 0);
    EXPECT_EQ(OutMuted(7u), 1u);
    EXPECT_GE(CountLog("AOADAPT_E_CMD_SET_LINEOUT_INSERT CMD Failed[f101]"), 1u);
    hal.SetCmdResult(0xF100u);
}

TEST_F(AoProc, SpeakerQuietMutesTheMainPortsAndNoUltrasoundReachesTheSpeakerReads)
{
    (void)Start();
    std::vector<int16_t> code(4000);
    for (size_t i = 0; i < code.size(); ++i) {
        // The subtraction is done in unsigned arithmetic and wraps for small remainders; the cast
        // keeps the low 16 bits, so the pattern runs from -9000 to 9000 in steps of 3000. Sample 0
        // is -9000, for example. Six of seven samples are not zero, which makes the code easy to
        // tell from silence.
        code[i] = static_cast<int16_t>((i % 7u) * 3000 - 9000);
    }
    auto read = [] {
        // The buffer starts at zero, so a read that writes nothing counts as silent as well.
        std::vector<int16_t> buf(kFrame, 0);
        AoGetDataRequest req = {};
        req.buffer = buf.data();
        // Bytes, not samples: 384 samples of two bytes are 768.
        req.bytes = kFrame * 2u;
        req.sampleRateIdx = 5u;
        (void)AudFillOutput(AUD_OUTPUT_E_SPK_L_LOW, &req, 0u);
        return buf;
    };
    ASSERT_EQ(AudAoUltraSetSignal(code.data(), static_cast<uint32_t>(code.size()), 0u), 0u);
    AudAoUltraSetSending(1u, 1u);
    EXPECT_FALSE(AllZero(read()));  // the code rides on the speaker read
    AudsUltraSendCtx *ctx = AudsUltraGetCtx();
    ASSERT_NE(ctx, nullptr);
    // Cleared by hand so that the 1 seen after the message must come from the message.
    ctx->quietChanged.store(0u);
    ASSERT_EQ(Msg(1209u, 1), 0u);
    Sync();
    EXPECT_EQ(ctx->quietChanged.load(), 1u);
    for (uint32_t p : {0u, 1u, 2u, 3u, 4u, 6u}) {
        EXPECT_EQ(OutMuted(p), 1u) << p;
    }
    // Sending is asked for again right before the read, so that a sender which was merely left off
    // cannot explain the silence.
    AudAoUltraSetSending(1u, 1u);
    EXPECT_TRUE(AllZero(read()));
    EXPECT_GE(CountLog("Local Spk Status Set To SpkQuiet[1]!"), 1u);
    MsgSync(1209u, 2);
    EXPECT_GE(CountLog("Bad spkQuiet, Set SpkQuiet Failed! spkQuiet[2]"), 1u);
    // Leaving the quiet state brings the code back once sending is asked for, with no need to set
    // the signal again.
    MsgSync(1209u, 0);
    AudAoUltraSetSending(1u, 1u);
    EXPECT_FALSE(AllZero(read()));
}

// A 48 kHz mono 16-bit WAV of a constant, in a MSG_FLASH_DATA block for tone `id`.
std::vector<uint8_t> FlashTone(uint32_t id, int16_t value, uint32_t samples)
{
    // A 44-byte header and two bytes per sample. 48000 samples give a file of 96044 bytes, with
    // 96000 in the data chunk and 96036 in the RIFF size, which leaves out its own first 8 bytes.
    std::vector<uint8_t> wav(44u + samples * 2u);
    // The fields are copied in the host's byte order. WAV wants little-endian, so the helper
    // relies on a little-endian host.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&wav[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&wav[at], &v, 2); };
    std::memcpy(&wav[0], "RIFF", 4);
    put32(4, static_cast<uint32_t>(wav.size() - 8u));
    std::memcpy(&wav[8], "WAVEfmt ", 8);
    // A format chunk of 16 bytes: PCM, one channel, 48000 samples and 96000 bytes per second, 2
    // bytes per frame, 16 bits.
    put32(16, 16u);
    put16(20, 1u);
    put16(22, 1u);
    put32(24, 48000u);
    put32(28, 96000u);
    put16(32, 2u);
    put16(34, 16u);
    std::memcpy(&wav[36], "data", 4);
    put32(40, samples * 2u);
    for (uint32_t i = 0; i < samples; ++i) {
        put16(44u + i * 2u, static_cast<uint16_t>(value));
    }
    AudFlashFrameHead head = {};
    head.type = 0u;
    head.toneId = id;
    // Counts the WAV file alone, without the frame head that precedes it in the block.
    head.fileSize = static_cast<uint32_t>(wav.size());
    std::snprintf(head.name, sizeof(head.name), "tone%u", id);
    // Without the terminating zero.
    head.nameLen = static_cast<uint32_t>(std::strlen(head.name));
    std::vector<uint8_t> block(sizeof(head) + wav.size());
    std::memcpy(block.data(), &head, sizeof(head));
    std::memcpy(block.data() + sizeof(head), wav.data(), wav.size());
    return block;
}

TEST_F(AoProc, PromptTonesPlaySuspendAndStopByType)
{
    Hal &hal = Start();
    ASSERT_EQ(AudCompoundInit(), 0u);
    const uint32_t cmp = AUD_INPUT_E_COMPOUND;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &cmp, 1u, 1u), 0u);
    // Each tone lasts 48000 / 384 = 125 periods, far longer than the test runs, so a tone goes
    // silent here because it was suspended or stopped and not because it ended.
    const std::vector<uint8_t> a = FlashTone(101u, 1000, 48000u);
    const std::vector<uint8_t> b = FlashTone(102u, 3000, 48000u);
    DataSync(1003u, a.data(), static_cast<uint32_t>(a.size()));
    DataSync(1003u, b.data(), static_cast<uint32_t>(b.size()));
    // Runs one period and reads one sample from the middle of the frame. The tones are constants,
    // so the value names the tone that plays: 1000 for 101, 3000 for 102, 0 for none.
    auto level = [&] {
        hal.Run(1u);
        return hal.Last(AUD_OUTPUT_E_MAINOUT_L)[100];
    };
    EXPECT_EQ(level(), 0);
    // The second parameter of this message is the play type: 0 once, 1 loop, 2 stop. A stop with
    // tone 0 stops whatever plays.
    MsgSync(1213u, 101, 1);  // loop tone 101
    EXPECT_EQ(level(), 1000);
    MsgSync(1213u, 102, 0);  // tone 102 once: 101 is suspended
    EXPECT_EQ(level(), 3000);
    (void)ctrl_.Take();
    MsgSync(1213u, 102, 2);  // stop 102: the suspended loop is asked back through AUDCTRL
    bool resumed = false;
    // AUDCTRL's queue also receives other messages, so the loop takes batches until the request is
    // among them. The ASSERT on the wait ends the test if nothing comes.
    while (!resumed) {
        ASSERT_TRUE(ctrl_.WaitCount(1));
        for (const Received &r : ctrl_.Take()) {
            if (r.msg.uwMsgID == AUD_MSG_PLAY_COMPOUND) {
                EXPECT_EQ(r.msg.sdwParam1, 101);
                EXPECT_EQ(r.msg.sdwParam2, 1);
                resumed = true;
            }
        }
    }
    // AUDCTRL is a recording queue in this test, so nobody forwards the request; the test sends it
    // on itself.
    MsgSync(1213u, 101, 1);  // as the control task forwards it
    EXPECT_EQ(level(), 1000);
    MsgSync(1213u, 0, 2);  // stop all
    EXPECT_EQ(level(), 0);
    // Two refusals: a play type past 2, then a tone number that was not loaded.
    MsgSync(1213u, 101, 3);
    EXPECT_GE(CountLog("Invalid Play Type or compoundIndex, Can't Play Compound! playType[3] compoundIndex[101]"), 1u);
    MsgSync(1213u, 77, 0);
    EXPECT_GE(CountLog("Set Compound Failed!!!"), 1u);
    // The prompt-tone gain and mute are the COMPOUND input's.
    MsgSync(1212u, 0, -6);
    float db = 0.0f;
    // Starts at a value that is neither on nor off, so a getter that leaves it alone is noticed.
    uint32_t mute = 9u;
    ASSERT_EQ(AudAoGetInPortGain(cmp, &db, &mute), 0u);
    EXPECT_NEAR(db, -6.0f, 1e-3);
    EXPECT_EQ(mute, 0u);
    // The play status goes to the engine manager only when it changed. Each one sent is logged
    // as it is sent; the notices of the tones above may still be on their way to the engine
    // manager's queue, so what arrives is matched against what was sent.
    const char kSent[] = "Ao Set CompoundPlayStatus[";
    const size_t sentBefore = CountLog(kSent);
    // The status was 0 after the stop. 1 is sent, the second 1 is not a change, and 0 is sent: two
    // log lines in all.
    AudAoSetCompoundPlayStatus(1u);
    AudAoSetCompoundPlayStatus(1u);
    AudAoSetCompoundPlayStatus(0u);
    Sync();
    EXPECT_EQ(CountLog(kSent) - sentBefore, 2u) << "a status sent that did not change";
    std::vector<Received> got;
    // Waits until the last two statuses received are 1 and then 0. The size test comes first and
    // keeps the index size() - 2 from wrapping on a short list.
    while (got.size() < 2u || got[got.size() - 2u].msg.sdwParam1 != 1 || got.back().msg.sdwParam1 != 0) {
        ASSERT_TRUE(mctrl_.WaitCount(1));
        for (Received &r : MctrlMsgs(771u)) {
            got.push_back(r);
        }
    }
    EXPECT_EQ(got[got.size() - 2u].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDCTRL));
    EXPECT_EQ(got.back().msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDCTRL));
    hal.StopPlay();
    Stop();  // the tones are mixed on the task's thread: it ends first
    AudCompoundDeInit();
}

TEST_F(AoProc, TheDeviceInformationAnswerCarriesTheFourLevelIndexes)
{
    Hal &hal = Start();
    RouteDecodeSiteToMain();
    for (uint32_t p = 0; p < 10u; ++p) {
        // Amplitude 20000 against 300 gives clearly ordered levels; the centre output has no route
        // and stays silent.
        PostSite(Tone(p, 1000.0, 20000.0), Tone(p, 1000.0, 300.0));
        hal.Run(1u);
    }
    const uint32_t l = AudAoGetMainOutVol(0u), c = AudAoGetMainOutVol(1u), r = AudAoGetMainOutVol(2u);
    EXPECT_GT(l, r);  // loud left, quiet right, silent centre
    EXPECT_GT(r, c);
    (void)mctrl_.Take();
    MsgSync(1024u);
    std::vector<Received> ans;
    // The answer arrives asynchronously and other messages may come first, so the wait is repeated
    // until one with id 9 is found.
    while (ans.empty()) {
        ASSERT_TRUE(mctrl_.WaitCount(1));
        ans = MctrlMsgs(9u);
    }
    // 96 words of 32 bits: the four level indexes come first and the rest is zero.
    ASSERT_EQ(ans[0].data.size(), 384u);
    uint32_t w[96];
    std::memcpy(w, ans[0].data.data(), sizeof(w));
    EXPECT_EQ(w[0], l);
    EXPECT_EQ(w[1], c);
    EXPECT_EQ(w[2], r);
    EXPECT_EQ(w[3], AudAoGetMainOutVol(3u));
    for (uint32_t i = 4; i < 96u; ++i) {
        EXPECT_EQ(w[i], 0u);
    }
    // 90 is the first index past the outputs. Both getters answer 0 and each logs the refusal,
    // hence two lines.
    EXPECT_EQ(AudAoGetMainOutVolDbu(90u), 0);
    EXPECT_EQ(AudAoGetMainOutVol(90u), 0u);
    EXPECT_GE(CountLog("Invalid Main Out Index, ulMainOutIndex[90]"), 2u);
}

// ---- the control table ------------------------------------------------------------------------

TEST_F(AoProc, ControlMessagesGiveTheirLibraryCommands)
{
    Hal &hal = Start();
    // The expected commands are compared as a whole list and in order, so a missing, an extra or a
    // swapped command fails the row.
    struct Row {
        uint16_t id;
        intptr_t p1;
        int32_t p2;
        std::vector<std::pair<uint32_t, uint32_t>> cmds;  // command, first word
    };
    // The order of the rows matters, since the task keeps its state between them. The second 2025
    // row expects no command because the first one already switched the speaker off.
    const Row rows[] = {
        {1220u, 1, 0, {{14u, 1u}}},           // line-out insert
        {2056u, 1, 0, {{12u, 1u}, {6u, 0u}}}, // SR enable, then the main outputs' count
        {2025u, 0, 0, {{13u, 0u}}},           // inner speaker enforced off (was on)
        {2025u, 0, 0, {}},                    // unchanged: nothing
        {2855u, 1, 0, {{8u, 0u}}},            // HDMI check on: Farrow off
        {2855u, 0, 0, {{8u, 1u}}},
        {1231u, 5, 0, {{7u, 1u}}},            // split enable
        {1020u, 40, 0, {{27u, 40u}}},         // speaker volume
        {1021u, 1, 0, {{28u, 1u}}},           // speaker mute
        {1022u, 6, 0, {{43u, 6u}}},           // output devices
        {1005u, 1, 0, {{11u, 1u}}},           // sleep
        {1005u, 0, 0, {{11u, 0u}}},
        {2868u, 2, 0, {{46u, 2u}}},           // I2S reset
        {1551u, 2, 0, {{47u, 2u}}},           // line-out mode
        {1551u, 4, 0, {}},                    // refused
        {1548u, 3, 0, {{48u, 3u}}},           // output type
        {1548u, 7, 0, {}},                    // refused
        {1011u, 3, 0, {}},                    // rate 3: nothing
        {1011u, 5, 0, {{24u, 8u}, {25u, 5u}}},
        {1238u, 0, 0, {{9u, 1u}}},            // shut-down
        {1216u, 2, 0, {{10u, 2u}, {48u, 3u}}}, // main play device mode 2: LINE OUT
        {1290u, 1, 0, {}},                    // SCO sample: its own entry point
        {4242u, 0, 0, {}},                    // not in the table
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.id);
        const size_t from = hal.Recs().size();
        MsgSync(r.id, r.p1, r.p2);
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (const Hal::CmdRec &c : CmdsSince(from)) {
            got.emplace_back(c.cmd, c.w[0]);
        }
        EXPECT_EQ(got, r.cmds);
    }
    // 0x1092 is 4242, the id of the last row.
    EXPECT_GE(CountLog("UnSupport Msg, Enc Pro Failed! MsgID[0x1092]"), 1u);
    EXPECT_GE(CountLog("Unsupported lineout mode[4]."), 1u);
    EXPECT_GE(CountLog("Unsupported output mode[7]."), 1u);
    // The aio map: restore sends the 16-byte record, a map sends its value.
    const uint32_t restore[4] = {1u, 0u, 0u, 0u};
    size_t from = hal.Recs().size();
    DataSync(1210u, restore, sizeof(restore));
    std::vector<Hal::CmdRec> c = CmdsSince(from);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].cmd, 5u);
    EXPECT_EQ(c[0].w[0], 1u);
    const uint32_t map[4] = {0u, AUD_INPUT_E_DEC01_L, 3u, 1u};
    from = hal.Recs().size();
    DataSync(1210u, map, sizeof(map));
    c = CmdsSince(from);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].cmd, 16u);
    EXPECT_EQ(c[0].w[0], 1u);
    AudAoMapRow row = {};
    ASSERT_EQ(AudAoGetMapRow(3u, &row), 0u);
    bool mapped = false;
    // The pair is looked for in the output's row of the real matrix, which shows that the message
    // reached the mix and not just the library.
    for (const AudAoMapPair &p : row.pairs) {
        mapped = mapped || (p.inPort == static_cast<int32_t>(AUD_INPUT_E_DEC01_L) && p.value != 0);
    }
    EXPECT_TRUE(mapped);
    // Message 1290 gave no command in the table above; this counterpart in the test library shows
    // the value it passed through its own entry point.
    EXPECT_EQ(hal.Fn<uint32_t (*)(void)>("TestHaoSco")(), 1u);
}

TEST_F(AoProc, TheTerminalTypeSendsTheInitialisationRecordAndQuitIsAcknowledged)
{
    Hal &hal = Start(false);
    // Six little-endian words: 7, 0, 0, 1, 2, 9. The last three come back as the first words of
    // command 2 below, so they differ from each other to catch a mix-up.
    const uint8_t cpu[24] = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0};
    DataSync(2864u, cpu, sizeof(cpu));
    const size_t from = hal.Recs().size();
    MsgSync(1004u);
    std::vector<Hal::CmdRec> c = CmdsSince(from);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].cmd, 2u);
    EXPECT_EQ(c[0].w[0], 1u);
    EXPECT_EQ(c[0].w[1], 2u);
    EXPECT_EQ(c[0].w[2], 9u);
    EXPECT_EQ(c[1].cmd, 3u);
    EXPECT_EQ(AudAoGetRcvGain(), 8192);
    // Terminal type 14 is the adapter id that the second device of AddOutputDevices carries.
    EXPECT_EQ(AudIsOutPortPlugged(14u), 1u);
    // The acknowledgement carries the manager's sender id and the task's id.
    (void)ctrl_.Take();
    // Sent without Sync: after a quit message another period cannot be counted on, and the
    // acknowledgement is the signal to wait for.
    ASSERT_EQ(Msg(1001u), 0u);
    for (bool acked = false; !acked;) {
        ASSERT_TRUE(ctrl_.WaitCount(1));
        for (const Received &r : ctrl_.Take()) {
            if (r.msg.uwMsgID == AUD_MSG_QUIT_ACK) {
                EXPECT_EQ(r.msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL));
                EXPECT_EQ(r.msg.sdwParam1, 5);
                acked = true;
            }
        }
    }
}

TEST_F(AoProc, DelaysLoopsModesAndSwitchesAsTheTableSays)
{
    (void)Start();
    // The delay is kept in whole 8 ms nodes: 300 / 8 = 37.5 gives 37. 300 is also the largest
    // value taken, so 301 is refused and leaves the 37.
    MsgSync(1510u, 0, 300);
    EXPECT_EQ(AudAoGetDelayNodeNum(), 37u);
    MsgSync(1510u, 0, 301);
    EXPECT_EQ(AudAoGetDelayNodeNum(), 37u);
    EXPECT_GE(CountLog("AudAoSetVASync Failed! ulDelayms[301] > MaxDelayms[300]"), 1u);
    // One decode site carries a delay at a time.
    uint32_t n = 0, en = 0;
    // The port id is 0xAA000000 plus the site. A delay of 80 becomes 80 / 8 = 10 nodes.
    MsgSync(1265u, static_cast<intptr_t>(0xAA000005u), 80);
    ASSERT_EQ(AudAoGetSiteDelay(5u, &n, &en), 0u);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(en, 1u);
    // Setting site 3 takes the delay away from site 5, even though a delay of 0 does not switch
    // one on for site 3.
    MsgSync(1265u, static_cast<intptr_t>(0xAA000003u), 0);
    ASSERT_EQ(AudAoGetSiteDelay(5u, &n, &en), 0u);
    EXPECT_EQ(en, 0u);
    ASSERT_EQ(AudAoGetSiteDelay(3u, &n, &en), 0u);
    EXPECT_EQ(en, 0u);
    EXPECT_EQ(n, 0u);
    MsgSync(1265u, static_cast<intptr_t>(0xAA000004u), 1001);  // refused
    MsgSync(1265u, static_cast<intptr_t>(0xAB000004u), 16);    // not a decode port
    MsgSync(1265u, static_cast<intptr_t>(0xAA000028u), 16);    // site 40
    // None of the three refused messages may have enabled a delay on some other site, so the whole
    // range of 40 is checked.
    for (uint32_t s = 0; s < 40u; ++s) {
        ASSERT_EQ(AudAoGetSiteDelay(s, &n, &en), 0u);
        EXPECT_EQ(en, 0u) << s;
    }
    AudAoCtrlView v = {};
    MsgSync(1509u, 1);
    // Changing from one loop type to another needs a cancel in between; the same value is accepted
    // below after the 0.
    MsgSync(1509u, 2);  // refused while looping
    AudAoGetCtrlView(&v);
    EXPECT_EQ(v.enLoopType, 1u);
    MsgSync(1509u, 0);
    MsgSync(1509u, 2);
    AudAoGetCtrlView(&v);
    EXPECT_EQ(v.enLoopType, 2u);
    MsgSync(2026u, 2);
    // 3 is not a work mode, so the 2 set just before must survive.
    MsgSync(2026u, 3);
    // Sent as 7, while the flags read back below are all 1: the value is reduced to on or off.
    MsgSync(1512u, 7);
    MsgSync(1299u, 1);
    ToAo(TASKIDX_AUDDEC, 2846u, 1);
    Sync();
    AudAoGetCtrlView(&v);
    EXPECT_EQ(v.workMode, 2u);
    EXPECT_EQ(v.isEncoding, 1u);
    EXPECT_EQ(v.auxEnable, 1u);
    EXPECT_EQ(v.bAjbEnable, 1u);
    ToAo(TASKIDX_AUDDEC, 1505u, 40);
    // An unknown id from the decoder task is logged with the text "AO Pro", where an unknown one
    // from the control task is logged with "Enc Pro". 0xfa0 is 4000.
    ToAo(TASKIDX_AUDDEC, 4000u, 0);
    Sync();
    EXPECT_GE(CountLog("Bad Site Index, Del Dec Failed! site[40]"), 1u);
    EXPECT_GE(CountLog("UnSupport Msg, AO Pro Failed! MsgID[0xfa0]"), 1u);
}

TEST_F(AoProc, OutputModesSetTypesLineOutModesAndTheirEvents)
{
    Hal &hal = Start();
    struct Row {
        uint32_t p1;
        uint32_t type;
        int32_t lineOut;  // -1: unchanged
    };
    // Output mode, the output type it maps to and the line-out mode it implies. Modes and types
    // are numbered differently: mode 2 is type 3, mode 3 is type 4 and mode 4 is type 2. Mode 6
    // appears twice because the repeat finds line-out mode 1 already set and sends no command for
    // it.
    const Row rows[] = {{0u, 0u, -1}, {1u, 1u, -1}, {2u, 3u, -1}, {3u, 4u, -1}, {4u, 2u, -1},
                        {5u, 1u, 2},  {6u, 1u, 1},  {6u, 1u, -1}, {7u, 1u, 3},  {8u, 3u, -1}};
    const uint32_t api1217 = AudAudsMsg2IAEMsg(1217u);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.p1);
        const size_t from = hal.Recs().size();
        (void)TakeEvents();
        MsgSync(1216u, static_cast<intptr_t>(r.p1));
        // The mode and type commands are expected even when the type is the one already set; just
        // the line-out command depends on a change.
        std::vector<std::pair<uint32_t, uint32_t>> got, want = {{10u, r.p1}, {48u, r.type}};
        if (r.lineOut >= 0) {
            want.emplace_back(47u, static_cast<uint32_t>(r.lineOut));
        }
        for (const Hal::CmdRec &c : CmdsSince(from)) {
            got.emplace_back(c.cmd, c.w[0]);
        }
        EXPECT_EQ(got, want);
        AudAoCtrlView v = {};
        AudAoGetCtrlView(&v);
        EXPECT_EQ(v.outputMode, r.p1);
        EXPECT_EQ(v.outputType, r.type);
        size_t mode20 = 0, type12 = 0, cfg = 0;
        for (const Ev &e : TakeEvents()) {
            if (e.type == 7u && e.subType == 20u) {
                ++mode20;
                // The event's payload: two words with the type and a 1, the mode's name as text
                // from byte 8, and a flag at byte 520.
                ASSERT_EQ(e.data.size(), 528u);
                uint32_t head[2];
                std::memcpy(head, e.data.data(), sizeof(head));
                EXPECT_EQ(head[0], r.type);
                EXPECT_EQ(head[1], 1u);
                EXPECT_STREQ(reinterpret_cast<const char *>(e.data.data() + 8), AudGetOutputModeName(r.type));
                EXPECT_EQ(e.data[520], 1u);
            } else if (e.type == 12u) {
                ++type12;
            } else if (e.type == 1u && e.subType == 2u && e.arg1 == api1217) {
                // The configuration event for the line-out mode names message 1217 by its API
                // number, although the message sent was 1216. It is expected just when the
                // line-out mode changes.
                ++cfg;
                EXPECT_EQ(e.arg2, static_cast<uint32_t>(r.lineOut));
            }
        }
        EXPECT_EQ(mode20, 1u);
        EXPECT_EQ(type12, 1u);
        EXPECT_EQ(cfg, r.lineOut >= 0 ? 1u : 0u);
    }
    // MSG_SET_OUTPUT_MODE: the output type, the mode it means, the report for 0..4, no client
    // event for "BT" (5).
    struct Row2 {
        uint32_t p1;
        uint32_t mode;
        bool cmd48;
        bool report;
        bool event20;
    };
    // Types 0 to 4 map back to the modes of the first table: type 2 gives mode 4, type 3 gives
    // mode 2 and type 4 gives mode 3. Type 5 leads to mode 9. Type 6 is refused, so the 9 of the
    // row before stays.
    const Row2 rows2[] = {{0u, 0u, true, true, true},  {1u, 1u, true, true, true},   {2u, 4u, true, true, true},
                          {3u, 2u, true, true, true},  {4u, 3u, true, true, true},   {5u, 9u, true, false, false},
                          {6u, 9u, false, false, false}};
    const uint32_t api1216 = AudAudsMsg2IAEMsg(1216u);
    for (const Row2 &r : rows2) {
        // Shifted by 100 so that a failure trace can be told from one of the first table.
        SCOPED_TRACE(r.p1 + 100u);
        const size_t from = hal.Recs().size();
        (void)TakeEvents();
        MsgSync(1548u, static_cast<intptr_t>(r.p1));
        const std::vector<Hal::CmdRec> c = CmdsSince(from);
        EXPECT_EQ(c.size(), r.cmd48 ? 1u : 0u);
        AudAoCtrlView v = {};
        AudAoGetCtrlView(&v);
        EXPECT_EQ(v.outputMode, r.mode);
        size_t rep = 0, ev20 = 0;
        for (const Ev &e : TakeEvents()) {
            rep += (e.type == 1u && e.subType == 2u && e.arg1 == api1216 && e.arg2 == r.mode) ? 1u : 0u;
            ev20 += (e.type == 7u && e.subType == 20u) ? 1u : 0u;
        }
        EXPECT_EQ(rep, r.report ? 1u : 0u);
        EXPECT_EQ(ev20, r.event20 ? 1u : 0u);
    }
}

AudMonitEventInfo DevEvent(uint32_t eventType, uint32_t portType, uint32_t devClass, uint32_t insert)
{
    AudMonitEventInfo e;
    // The structure is sent as a block of bytes, so the fields that are not set below must have a
    // defined value.
    std::memset(&e, 0, sizeof(e));
    e.eventType = eventType;
    e.portType = portType;
    e.cardId = 1;
    e.deviceId = 2;
    e.direct = devClass;
    e.insert = static_cast<uint8_t>(insert);
    e.pcmConfig.rate = 44100u;
    return e;
}

TEST_F(AoProc, DeviceEventsOfClassesTwoAndFourOnly)
{
    Hal &hal = Start();
    struct Row {
        uint32_t eventType, portType, devClass, insert;
        bool logged;
        uint32_t uacInsert;
    };
    // The rows build on each other. Class 3 carries a removal but leaves the insert state at 1,
    // class 4 then clears it, and port type 27 is logged without touching the USB-audio state.
    const Row rows[] = {{0u, 15u, 2u, 1u, true, 1u}, {0u, 15u, 3u, 0u, false, 1u}, {0u, 15u, 4u, 0u, true, 0u},
                        {0u, 27u, 2u, 1u, true, 0u}};
    for (const Row &r : rows) {
        const AudMonitEventInfo e = DevEvent(r.eventType, r.portType, r.devClass, r.insert);
        const std::string text = "AoProcMonitEventMsg eventType[" + std::to_string(r.eventType) + "], portType[" +
                                 std::to_string(r.portType) + "], cardId[1], deviceId[2], insert[" +
                                 std::to_string(r.insert) + "]";
        const size_t before = CountLog(text);
        DataSync(1244u, &e, sizeof(e));
        EXPECT_EQ(CountLog(text), before + (r.logged ? 1u : 0u));
        AudAoCtrlView v = {};
        AudAoGetCtrlView(&v);
        EXPECT_EQ(v.uacOutInsert, r.uacInsert);
    }
    EXPECT_GE(CountLog("AudOutputPortInsertEventPro]Invalid param!"), 1u);
    // An event of type 1 on port 20 sets the auxiliary flag although its class is neither 2 nor 4.
    const AudMonitEventInfo kit = DevEvent(1u, 20u, 9u, 1u);
    DataSync(1244u, &kit, sizeof(kit));
    AudAoCtrlView v = {};
    AudAoGetCtrlView(&v);
    EXPECT_EQ(v.kitAuxEnable, 1u);
    // The monitor's direct call: classes 2 and 4 reach the library as command 45.
    size_t from = hal.Recs().size();
    for (uint32_t cls : {2u, 3u, 4u}) {
        AudMonitEventInfo e = DevEvent(0u, 15u, cls, 1u);
        // Called directly on the test's thread and not by message, so the commands can be counted
        // at once without Sync. Three calls give two commands, because class 3 is dropped.
        AudsAoCmdMonitEvent(&e);
    }
    std::vector<Hal::CmdRec> c = CmdsSince(from);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].cmd, 45u);
    EXPECT_EQ(c[0].w[1], 15u);
    AudOutputPortEventNotification(67u, 0u, 1u);
    EXPECT_GE(CountLog("AudOutputPortEventNotification]Invalid param!"), 1u);
}

TEST_F(AoProc, ShutDownKeepsOnlyThePromptTonesAndEndsTheUltrasonicCode)
{
    Hal &hal = Start();
    RouteDecodeSiteToMain();
    const uint32_t cmp = AUD_INPUT_E_COMPOUND;
    // The prompt tones are connected to the left output beforehand, so the shut-down meets both
    // cases: one output where the route exists and two where it must be made.
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &cmp, 1u, 1u), 0u);
    AudsUltraSendCtx *ctx = AudsUltraGetCtx();
    ASSERT_NE(ctx, nullptr);
    ctx->codeSet.store(1u);
    ctx->sendConfig.store(1u);
    ctx->changed.store(0u);
    hal.Run(1u);  // the period takes the sender's switches
    ASSERT_EQ(AudAoIsUltraSending(), 1);
    const size_t from = hal.Recs().size();
    MsgSync(1238u);
    std::vector<Hal::CmdRec> c = CmdsSince(from);
    // At least one: the check covers the first command and leaves room for further ones.
    ASSERT_GE(c.size(), 1u);
    EXPECT_EQ(c[0].cmd, 9u);
    EXPECT_EQ(c[0].w[0], 1u);
    // The message just clears the code switch and raises the changed flag. The sending state
    // itself follows in the next period, which is why a period is run before it is read.
    EXPECT_EQ(ctx->codeSet.load(), 0u);
    EXPECT_EQ(ctx->changed.load(), 1u);
    hal.Run(1u);
    EXPECT_EQ(AudAoIsUltraSending(), 0);
    for (uint32_t out : {0u, 1u, 2u}) {
        AudAoMapRow row = {};
        ASSERT_EQ(AudAoGetMapRow(out, &row), 0u);
        for (const AudAoMapPair &p : row.pairs) {
            // A negative input number marks an unused slot of the row.
            if (p.inPort >= 0 && p.value != 0) {
                EXPECT_EQ(p.inPort, static_cast<int32_t>(AUD_INPUT_E_COMPOUND)) << out;
            }
        }
        EXPECT_GE(CountLog("mute outport[" + std::to_string(out) + "] ok"), 1u);
    }
    // The prompt tones are kept on all three, connected where they were not.
    EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_C, AUD_INPUT_E_COMPOUND), 1);
    EXPECT_EQ(PairValue(AUD_OUTPUT_E_MAINOUT_R, AUD_INPUT_E_COMPOUND), 1);
    EXPECT_GE(CountLog("set inport[99] up for outPort[2]"), 1u);
    EXPECT_GE(CountLog("set inport[101] down for outPort[2]"), 1u);
    // A decoded frame no longer reaches the main outputs.
    PostSite(Tone(0u, 1000.0, 8000.0), Tone(0u, 1000.0, 8000.0));
    // Two periods, so the posted frame has had its turn by the time the output is checked.
    hal.Run(2u);
    EXPECT_TRUE(AllZero(hal.Last(AUD_OUTPUT_E_MAINOUT_L)));
    ctx->codeSet.store(0u);
    ctx->sendConfig.store(0u);
    ctx->changed.store(0u);
}

TEST_F(AoProc, TheWatermarkInfoMessageMarksTheMainPair)
{
    AudAoWaterMarkSetCfgSwitchForTest(0);
    Hal &hal = Start();
    RouteDecodeSiteToMain();
    const std::string ip = "10.20.30.40";
    // Layout as the test fills it: two words first, the text from byte 8 and its length at byte
    // 520. The length includes the terminating zero, so 11 characters give 12.
    std::vector<uint8_t> info(AUDAO_WM_INFO_BYTES, 0);
    const uint32_t head[2] = {0u, 0u};
    std::memcpy(info.data(), head, sizeof(head));
    std::memcpy(info.data() + 8, ip.data(), ip.size());
    const uint32_t len = static_cast<uint32_t>(ip.size() + 1u);
    std::memcpy(info.data() + 520, &len, sizeof(len));
    DataSync(1540u, info.data(), static_cast<uint32_t>(info.size()));
    ASSERT_EQ(AudAoWaterMarkIsEnabled(), 1u);
    bool changed = false;
    for (uint32_t p = 0; p < 40u; ++p) {
        // The two channels carry different tones, so equal outputs can come just from the right
        // channel being replaced.
        const std::vector<int16_t> l = Tone(p, 1000.0, 6000.0), r = Tone(p, 700.0, 6000.0);
        PostSite(l, r);
        hal.Run(1u);
        const std::vector<int16_t> hl = hal.Last(AUD_OUTPUT_E_MAINOUT_L), hr = hal.Last(AUD_OUTPUT_E_MAINOUT_R);
        EXPECT_EQ(hr, hl) << p;  // work mode 0: the right channel is the embedded left
        // Gathered over the run: a single period may pass the tone through unchanged, but some
        // period has to differ from what was posted.
        changed = changed || hl != l;
    }
    EXPECT_TRUE(changed);
    MsgSync(1539u, 0);
    EXPECT_EQ(AudAoWaterMarkIsEnabled(), 0u);
    // The marked text must not appear in any captured log line.
    for (const audtest::LogLine &l : audtest::LogLines()) {
        EXPECT_EQ(l.text.find(ip), std::string::npos) << l.text;
    }
    AudAoWaterMarkSetCfgSwitchForTest(-1);
}

// ---- the chain --------------------------------------------------------------------------------

std::mutex g_stageMu;
// The stages in the order the chain passed them, filled by Probe and guarded by g_stageMu because
// the chain may run on another thread than the test.
std::vector<uint32_t> g_stages;
void Probe(uint32_t stage)
{
    std::lock_guard<std::mutex> lock(g_stageMu);
    g_stages.push_back(stage);
}
// Empties the list. Take it after the probe was removed, so that no period is cut in half.
std::vector<uint32_t> TakeStages()
{
    std::lock_guard<std::mutex> lock(g_stageMu);
    std::vector<uint32_t> out;
    out.swap(g_stages);
    return out;
}

TEST_F(AoProc, TheChainRunsItsStagesInOrderForEachSwitchCombination)
{
    Hal &hal = Start();
    AudAoChainView cv = {};
    AudAoGetChainView(&cv);
    // The rows with a suppressor or gain control stage need both objects. Checked here, a failed
    // creation shows itself as such and not as a wrong order of stages.
    ASSERT_EQ(cv.ansCreated, 1u);
    ASSERT_EQ(cv.agcCreated, 1u);
    struct Row {
        const char *name;
        uint32_t cpu;  // both processor switches
        uint32_t ans, inner, agc, agcAfter, ve;
        std::vector<uint32_t> stages;
    };
    const uint32_t A = AUDAO_STAGE_ANS, G = AUDAO_STAGE_AGC, M = AUDAO_STAGE_METER, H = AUDAO_STAGE_HAL,
                   Q = AUDAO_STAGE_QUEUES, V = AUDAO_STAGE_VE, E = AUDAO_STAGE_EQ;
    // What the rows fix: the suppressor comes first, the user EQ before the voice enhancement, and
    // the gain control on either side of the enhancement according to agcAfter. Meter, hand-off
    // and queues close the chain in each row. Clearing the processor switches or the inner speaker
    // drops the voice stages.
    const Row rows[] = {
        {"all off", 1u, 0u, 1u, 0u, 0u, 0u, {M, H, Q}},
        {"ANS", 1u, 1u, 1u, 0u, 0u, 0u, {A, M, H, Q}},
        {"ANS without the processor switches", 0u, 1u, 1u, 0u, 0u, 0u, {M, H, Q}},
        {"AGC", 1u, 0u, 1u, 1u, 0u, 0u, {G, M, H, Q}},
        {"VE", 1u, 0u, 1u, 0u, 0u, 1u, {V, M, H, Q}},
        {"VE without the processor switches", 0u, 0u, 1u, 0u, 0u, 1u, {M, H, Q}},
        {"AGC before VE", 1u, 0u, 1u, 1u, 0u, 1u, {G, V, M, H, Q}},
        {"AGC after VE", 1u, 0u, 1u, 1u, 1u, 1u, {V, G, M, H, Q}},
        {"ANS, AGC and VE", 1u, 1u, 1u, 1u, 0u, 1u, {A, G, V, M, H, Q}},
        {"inner speaker off: neither ANS nor AGC nor VE", 1u, 1u, 0u, 1u, 0u, 1u, {M, H, Q}},
        {"user EQ", 1u, 0u, 1u, 0u, 0u, 0u, {E, M, H, Q}},
        {"everything", 1u, 1u, 1u, 1u, 1u, 1u, {A, E, V, G, M, H, Q}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Bytes 12 and 16 start words 3 and 4 of the record, the two processor switches.
        const uint8_t cpu[24] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(r.cpu), 0, 0, 0,
                                 static_cast<uint8_t>(r.cpu), 0, 0, 0, 0, 0, 0, 0};
        DataSync(2864u, cpu, sizeof(cpu));
        // The EQ is selected by the row's name, so renaming one of these two rows would silently
        // switch it off.
        const bool eq = std::string(r.name) == "user EQ" || std::string(r.name) == "everything";
        MsgSync(2009u, 0, eq ? 3 : 0);
        // The array order differs from the setter's numbering: item 0 is the voice enhancement, 1
        // the inner speaker, 2 the suppressor and 3 the gain control.
        const uint32_t v[4] = {r.ans, r.inner, r.agc, r.ve};
        ASSERT_EQ(AudAoSetAoInfo(0u, &v[3]), static_cast<int32_t>(0xF100u));
        ASSERT_EQ(AudAoSetAoInfo(2u, &v[0]), static_cast<int32_t>(0xF100u));
        ASSERT_EQ(AudAoSetAoInfo(1u, &v[1]), static_cast<int32_t>(0xF100u));
        ASSERT_EQ(AudAoSetAoInfo(3u, &v[2]), static_cast<int32_t>(0xF100u));
        AudAoSetAgcOrderForTest(r.agcAfter);
        // One period without the probe lets the new switches take effect, so that the recorded
        // periods are alike.
        hal.Run(1u);
        AudAoSetChainProbeForTest(Probe);
        hal.Run(2u);
        AudAoSetChainProbeForTest(nullptr);
        std::vector<uint32_t> want = r.stages;
        // Two periods were recorded, so the expected list is the row's stages twice.
        want.insert(want.end(), r.stages.begin(), r.stages.end());
        EXPECT_EQ(TakeStages(), want);
    }
}

TEST_F(AoProc, NoiseSuppressionDelaysTheMainOutputsByTwoPeriods)
{
    Hal &hal = Start();
    RouteDecodeSiteToMain();
    // The peaks of MAINOUT_L over the six periods after a 1 kHz tone starts.
    auto peaks = [&](bool ans) {
        const uint8_t cpu[24] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
        DataSync(2864u, cpu, sizeof(cpu));
        const uint32_t on = ans ? 1u : 0u;
        EXPECT_EQ(AudAoSetAoInfo(2u, &on), static_cast<int32_t>(0xF100u));
        // Eight silent periods flush what an earlier run left in the suppressor. The same is done
        // after the tone, so the three calls of this lambda do not affect each other.
        for (uint32_t p = 0; p < 8u; ++p) {
            PostSite(std::vector<int16_t>(kFrame, 0), std::vector<int16_t>(kFrame, 0));
            hal.Run(1u);
        }
        std::vector<int> out;
        for (uint32_t p = 0; p < 6u; ++p) {
            PostSite(Tone(p, 1000.0, 8000.0), Tone(p, 1000.0, 8000.0));
            hal.Run(1u);
            out.push_back(Peak(hal.Last(AUD_OUTPUT_E_MAINOUT_L)));
        }
        for (uint32_t p = 0; p < 8u; ++p) {
            PostSite(std::vector<int16_t>(kFrame, 0), std::vector<int16_t>(kFrame, 0));
            hal.Run(1u);
        }
        return out;
    };
    const std::vector<int> plain = peaks(false);
    const std::vector<int> ans = peaks(true);
    // 1 kHz has 48 samples per cycle, so sample 12 falls exactly on the sine's peak and the
    // undisturbed frame reaches the full 8000.
    EXPECT_EQ(plain, std::vector<int>(6u, 8000));  // the road itself adds no period
    // The suppressor's frames come out two periods late: the tone's first two periods carry
    // only what the suppressor smears of it into the half block before (a few units).
    EXPECT_LE(ans[0], 10);
    EXPECT_LE(ans[1], 10);
    EXPECT_GT(ans[5], 1000);
    // With the suppressor off again the output must match the first run: the delay goes away and
    // nothing late comes out.
    EXPECT_EQ(peaks(false), plain);
}

// The user EQ and the voice enhancement are the engine's glue objects: the main outputs at the
// library's hand-off equal, sample for sample, what a second glue object of each kind makes of
// the same frames in this test (the EQ's 384-sample frames through its 480-sample blocks, first
// frame silent; the output enhancement with its fixed settings on the L-then-R work frame).
TEST_F(AoProc, TheUserEqAndTheVoiceEnhancementAreTheEnginesGlueObjects)
{
    Hal &hal = Start();
    RouteDecodeSiteToMain();
    const uint8_t cpu[24] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    DataSync(2864u, cpu, sizeof(cpu));
    auto setInfo = [](uint32_t ans, uint32_t inner, uint32_t agc, uint32_t ve) {
        const uint32_t v[4] = {ans, inner, agc, ve};
        EXPECT_EQ(AudAoSetAoInfo(0u, &v[3]), static_cast<int32_t>(0xF100u));
        EXPECT_EQ(AudAoSetAoInfo(1u, &v[1]), static_cast<int32_t>(0xF100u));
        EXPECT_EQ(AudAoSetAoInfo(2u, &v[0]), static_cast<int32_t>(0xF100u));
        EXPECT_EQ(AudAoSetAoInfo(3u, &v[2]), static_cast<int32_t>(0xF100u));
    };
    // Left and right differ in pitch and amplitude, so swapped channels would not match the
    // reference.
    auto frames = [](uint32_t p) {
        return std::make_pair(Tone(p, 1000.0, 8000.0), Tone(p, 300.0, 6000.0));
    };
    // The user EQ alone: bass +6 dB on both main outputs.
    setInfo(0u, 0u, 0u, 0u);
    MsgSync(2009u, 0, 6);
    // One reference per channel: the EQ keeps audio between calls, so a shared object would mix
    // the channels.
    AudEqHandle *ref[2] = {AudEqCreate(), AudEqCreate()};
    ASSERT_NE(ref[0], nullptr);
    ASSERT_NE(ref[1], nullptr);
    const AudEqGain gains = {6, 0, 0};
    ASSERT_EQ(AudEqSetGain(ref[0], &gains), 0u);
    ASSERT_EQ(AudEqSetGain(ref[1], &gains), 0u);
    // The period that took the setting ran the EQ on a silent frame.
    std::vector<int16_t> silent(kFrame, 0), scratch(kFrame);
    for (AudEqHandle *h : ref) {
        // The references must be called as often as the engine's objects. Without this silent
        // frame they would be one call behind and no later frame would match.
        ASSERT_EQ(AudEqProcess(h, silent.data(), kFrame, scratch.data()), 0u);
    }
    for (uint32_t p = 0; p < 7u; ++p) {
        SCOPED_TRACE(p);
        auto f = frames(p);
        PostSite(f.first, f.second);
        hal.Run(1u);
        std::vector<int16_t> wantL(kFrame), wantR(kFrame);
        ASSERT_EQ(AudEqProcess(ref[0], f.first.data(), kFrame, wantL.data()), 0u);
        ASSERT_EQ(AudEqProcess(ref[1], f.second.data(), kFrame, wantR.data()), 0u);
        if (p == 0u) {
            // The adapter holds a frame back: of the tone only what the EQ's blocks reach ahead.
            EXPECT_LT(Peak(hal.Last(AUD_OUTPUT_E_MAINOUT_L)), 100);
        }
        EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), wantL);
        EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_R), wantR);
    }
    AudEqDelete(ref[0]);
    AudEqDelete(ref[1]);
    MsgSync(2009u, 0, 0);  // flat: the EQ no longer runs

    // The voice enhancement alone on the speaker path.
    setInfo(0u, 1u, 0u, 1u);
    void *ve = AudVeCreate();
    ASSERT_NE(ve, nullptr);
    for (uint32_t p = 0; p < 6u; ++p) {
        SCOPED_TRACE(p);
        auto f = frames(p);
        PostSite(f.first, f.second);
        hal.Run(1u);
        std::vector<int16_t> work(f.first);
        // The work frame is planar: 384 left samples, then 384 right ones. The output has the same
        // layout and is split in the middle for the comparison.
        work.insert(work.end(), f.second.begin(), f.second.end());
        std::vector<int16_t> out(2u * kFrame);
        float gain = 0.0f;
        ASSERT_EQ(AudVeProcess(ve, work.data(), kFrame, out.data(), &gain), 0u);
        EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), std::vector<int16_t>(out.begin(), out.begin() + kFrame));
        EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_R), std::vector<int16_t>(out.begin() + kFrame, out.end()));
    }
    AudVeDelete(ve);
    setInfo(0u, 0u, 0u, 0u);
}

// The EQ holds audio in its FIFOs between runs: switched on again after a flat spell, it must
// not play the end of its last run.
TEST_F(AoProc, SwitchingTheEqOnAgainPlaysNothingOfItsLastRun)
{
    Hal &hal = Start();
    RouteDecodeSiteToMain();
    const uint8_t cpu[24] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    DataSync(2864u, cpu, sizeof(cpu));
    MsgSync(2009u, 0, 6);
    for (uint32_t p = 0; p < 5u; ++p) {
        PostSite(Tone(p, 1000.0, 8000.0), Tone(p, 1000.0, 8000.0));
        hal.Run(1u);
    }
    // Makes sure the EQ was really playing the tone; otherwise the silence checked below would
    // prove nothing.
    EXPECT_GT(Peak(hal.Last(AUD_OUTPUT_E_MAINOUT_L)), 4000);  // the EQ's output of the tone
    MsgSync(2009u, 0, 0);  // flat: the EQ stops where it was
    // Each of these two messages runs a period, so the output read next is the first one the EQ
    // makes after it was switched on again.
    MsgSync(2009u, 0, 6);  // on again, over silence
    EXPECT_LT(Peak(hal.Last(AUD_OUTPUT_E_MAINOUT_L)), 100);
    // More periods are checked because the EQ works in blocks longer than a frame, and old audio
    // could come out later than the first one.
    for (uint32_t p = 0; p < 3u; ++p) {
        hal.Run(1u);
        EXPECT_LT(Peak(hal.Last(AUD_OUTPUT_E_MAINOUT_L)), 100) << p;
        EXPECT_LT(Peak(hal.Last(AUD_OUTPUT_E_MAINOUT_R)), 100) << p;
    }
    MsgSync(2009u, 0, 0);
}

// The energy of one frequency in a frame, by the Goertzel recurrence. It is not normalised, so
// just ratios of frames of equal length mean something. At 1000 Hz a 384-sample frame holds 8
// whole cycles, which keeps the tone in a single bin.
double Goertzel(const std::vector<int16_t> &v, double hz)
{
    const double w = 2.0 * M_PI * hz / 48000.0, c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (int16_t x : v) {
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

TEST_F(AoProc, TheFrequencyShiftReachesOnlyTheLibrarysHandOff)
{
    Hal &hal = Start();
    RouteDecodeSiteToMain();
    // The test reads the left output's queue, so the port is first marked as mapped and used.
    ASSERT_EQ(AudAoSetOutPortMap(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(0xF100u));
    ASSERT_EQ(AudAoSetOutPortUsed(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(0xF100u));
    struct Row {
        int32_t value;  // thousandths
        bool shifted;
    };
    uint32_t period = 0;
    // The edge lies between 20 and 21 in both directions. Small values follow large ones, so it is
    // also seen that the shift goes off again.
    for (const Row &r : {Row{20, false}, Row{21, true}, Row{-21, true}, Row{-20, false}, Row{0, false}}) {
        SCOPED_TRACE(r.value);
        AudAoSetFreqShift(r.value);
        for (uint32_t k = 0; k < 4u; ++k, ++period) {
            const std::vector<int16_t> tone = Tone(period, 1000.0, 8000.0);
            (void)AcmQueClear(AudGetSysQueMgr(), Q_AO_OUT_MAINOUT_L_F, __FILE__, __LINE__);
            PostSite(tone, tone);
            hal.Run(1u);
            uint32_t err = 0;
            AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_AO_OUT_MAINOUT_L_F, &err, __FILE__, __LINE__);
            ASSERT_NE(node, nullptr);
            const auto *pcm = static_cast<const int16_t *>(AcmQueNodePayload(node));
            // Copied before the node goes back to its pool, after which the payload may be written
            // again.
            const std::vector<int16_t> queued(pcm, pcm + kFrame);
            (void)AcmQueReturn(AudGetSysQueMgr(), node, __FILE__, __LINE__);
            const std::vector<int16_t> handed = hal.Last(AUD_OUTPUT_E_MAINOUT_L);
            if (k == 0u) {
                // The node was already returned above, so skipping here loses no buffer.
                continue;  // the period that changed the setting
            }
            // The queue (and so every device read, the echo reference and capture) is unshifted.
            EXPECT_EQ(queued, tone);
            if (r.shifted) {
                EXPECT_NE(handed, queued);
                // The bins of a 384-sample frame are 48000 / 384 = 125 Hz wide. A small shift
                // leaves most of the energy in the 1000 Hz bin, while a wrong tone or silence
                // would fall out of the range.
                const double ratio = Goertzel(handed, 1000.0) / Goertzel(queued, 1000.0);
                EXPECT_GT(ratio, 0.5);  // still the tone, moved
                EXPECT_LT(ratio, 1.5);
            } else {
                EXPECT_EQ(handed, queued);
            }
        }
    }
}

// Run by its own CTest entry, in which the voice-processing library cannot be found: without
// its shifter the shift stage is skipped and the hand-off gets the unshifted frame.
TEST_F(AoProc, WithoutTheVoiceLibraryTheFrequencyShiftIsSkipped)
{
    // The variable is set by the test entry that hides the library. In a normal run the test is
    // skipped, since the shifter would be found and the frames would differ.
    if (std::getenv("AO_TEST_WITHOUT_VOICE_LIBRARY") == nullptr) {
        GTEST_SKIP() << "the voice-processing library is on this run's path";
    }
    // Verifies the premise of the run: if the library can be loaded after all, the test fails here
    // and does not report a misleading difference in the audio.
    void *apa = dlopen(APA_D_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    if (apa != nullptr) {
        dlclose(apa);
        FAIL() << "the voice-processing library was found";
    }
    Hal &hal = Start();
    RouteDecodeSiteToMain();
    AudAoSetFreqShift(21);
    AudAoSetChainProbeForTest(Probe);
    for (uint32_t p = 0; p < 4u; ++p) {
        const std::vector<int16_t> tone = Tone(p, 1000.0, 8000.0);
        PostSite(tone, tone);
        hal.Run(1u);
        EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), tone) << p;
        EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_R), tone) << p;
    }
    AudAoSetChainProbeForTest(nullptr);
    const std::vector<uint32_t> stages = TakeStages();
    EXPECT_EQ(std::count(stages.begin(), stages.end(), AUDAO_STAGE_SHIFT), 0);
    // One hand-off for each of the four periods: a skipped shift must not skip the rest of the
    // chain.
    EXPECT_EQ(std::count(stages.begin(), stages.end(), AUDAO_STAGE_HAL), 4);
    AudAoSetFreqShift(0);
}

TEST_F(AoProc, ASilentOutputClearsTheLocalQueuesOnceItsBacklogGrows)
{
    Hal &hal = Start();
    // Puts three nodes on the RCA1 output queue, taken from the raw buffer queue, as a backlog
    // nobody reads.
    auto post3 = [] {
        for (int i = 0; i < 3; ++i) {
            uint32_t err = 0;
            AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
            ASSERT_NE(node, nullptr);
            node->channels = 1u;
            node->samples = kFrame;
            ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), node, Q_AO_OUT_RCA1_L_F), ACM_QUE_OK);
        }
    };
    AudAoChainView v = {};
    AudAoGetChainView(&v);
    // Start already ran some silent periods, so the count does not begin at 0. The number of
    // periods to run is worked out from it.
    const uint32_t quiet = v.SilenceCnt;
    ASSERT_LT(quiet, 10u);
    post3();
    // With a count of 2, for example, 997 periods lead to 999. The next one reaches 1000 and
    // clears the queue.
    hal.Run(999u - quiet);  // SilenceCnt reaches 999: not yet
    AudAoGetChainView(&v);
    EXPECT_EQ(v.SilenceCnt, 999u);
    EXPECT_EQ(v.CleanAoDataCnt, 0u);
    uint32_t err = 0;
    EXPECT_EQ(AcmQueGetNodeNum(AudGetSysQueMgr(), Q_AO_OUT_RCA1_L_F, &err), 3u);
    hal.Run(1u);
    AudAoGetChainView(&v);
    EXPECT_EQ(v.CleanAoDataCnt, 1u);
    EXPECT_EQ(AcmQueGetNodeNum(AudGetSysQueMgr(), Q_AO_OUT_RCA1_L_F, &err), 0u);
    hal.Run(1u);  // nothing waiting: nothing cleared
    AudAoGetChainView(&v);
    EXPECT_EQ(v.CleanAoDataCnt, 1u);
    // The count stays past its limit while the output is silent, so a new backlog is cleared in
    // the next period without waiting another 1000.
    post3();
    hal.Run(1u);
    AudAoGetChainView(&v);
    EXPECT_EQ(v.CleanAoDataCnt, 2u);
    // A loud frame resets the count.
    RouteDecodeSiteToMain();
    for (uint32_t p = 0; p < 6u; ++p) {
        PostSite(Tone(p, 1000.0, 20000.0), Tone(p, 1000.0, 20000.0));
        hal.Run(1u);
    }
    AudAoGetChainView(&v);
    EXPECT_LT(v.SilenceCnt, 5u);
}

TEST_F(AoProc, ChainMessageHandlersAsTables)
{
    (void)Start();
    struct EqRow {
        // Rows build on each other. A refused gain or band keeps the earlier values. The EQ stays
        // enabled while one band is not flat: bass 0 with treble -6 is still on, and it goes off
        // when the last band returns to 0.
        int32_t band, gain;
        uint32_t enabled;
        int32_t bass, mid, treble;
    };
    const EqRow eq[] = {{0, 3, 1u, 3, 0, 0}, {1, 7, 1u, 3, 0, 0}, {1, 0, 1u, 3, 0, 0}, {3, 1, 1u, 3, 0, 0},
                        {2, -6, 1u, 3, 0, -6}, {0, 0, 1u, 0, 0, -6}, {2, 0, 0u, 0, 0, 0}};
    for (const EqRow &r : eq) {
        SCOPED_TRACE(r.band * 100 + r.gain);
        MsgSync(2009u, r.band, r.gain);
        AudAoChainView v = {};
        AudAoGetChainView(&v);
        EXPECT_EQ(v.bEnableEQ, r.enabled);
        EXPECT_EQ(v.enBass, r.bass);
        EXPECT_EQ(v.enMid, r.mid);
        EXPECT_EQ(v.enTreble, r.treble);
    }
    EXPECT_GE(CountLog("Set Output Eq Failed! Bad gain: [7]"), 1u);
    EXPECT_GE(CountLog("Set Output Eq Failed! Bad bandType: [3]"), 1u);
    // The speaker volume scale in Q13, kept inside the Q13 range.
    struct ScaleRow {
        intptr_t p1;
        int32_t gain;
    };
    // 1.0 is 8192. 3 gives 24576, while 4 would give 32768 and is held at 32767. 100000000 * 8192
    // does not fit 32 bits and must end at the limit too, not at a wrapped value. Negative scales
    // become 0.
    for (const ScaleRow &r : {ScaleRow{0, 0}, ScaleRow{1, 8192}, ScaleRow{3, 24576}, ScaleRow{4, 32767},
                              ScaleRow{100000000, 32767}, ScaleRow{-2, 0}}) {
        MsgSync(3504u, r.p1);
        AudAoChainView v = {};
        AudAoGetChainView(&v);
        EXPECT_EQ(v.SpkGain, r.gain) << r.p1;
    }
    // The effect speaker: VE off, AGC on, ANS off.
    const uint32_t on = 1u;
    (void)AudAoSetAoInfo(0u, &on);
    (void)AudAoSetAoInfo(2u, &on);
    MsgSync(2803u, 2);
    AudAoChainView v = {};
    AudAoGetChainView(&v);
    EXPECT_EQ(v.enAoSpkType, 2u);
    MsgSync(2803u, 3);
    EXPECT_GE(CountLog("Invalid Spk Type <0x3>"), 1u);
    // Effect modes 0/1/2 switch the suppressor on/off/on; 3 and 4 report 0; 5 is refused.
    for (uint32_t m = 0; m < 5u; ++m) {
        // Modes 1, 3 and 4 log a 0, modes 0 and 2 a 1. The count is taken before each message
        // because the same text returns in several modes.
        const size_t before = CountLog("AO Set spk ans enable<" + std::to_string(m == 1u || m > 2u ? 0 : 1) + "> success!");
        MsgSync(2053u, static_cast<intptr_t>(m));
        EXPECT_EQ(CountLog("AO Set spk ans enable<" + std::to_string(m == 1u || m > 2u ? 0 : 1) + "> success!"),
                  before + 1u);
    }
    MsgSync(2053u, 5);
    EXPECT_GE(CountLog("AO Set soutputEffectMode <5> err!"), 1u);
    // The low-frequency mode: forced wins; none of the statuses set gives 4.
    struct LfRow {
        uint16_t id;
        intptr_t p1;
        uint32_t mode;
    };
    // The statuses are kept apart and add up from row to row: 2051 set to 1 does not displace the
    // 2 from 2052, and when 2052 goes to 0 the mode becomes 0 as long as 2051 is set. 7 is not
    // taken and leaves mode 4.
    const LfRow lf[] = {{2049u, 1, 0u}, {2049u, 0, 4u}, {2050u, 0x101, 0u}, {2050u, 0, 4u},
                        {2052u, 2, 2u}, {2051u, 1, 2u}, {2052u, 0, 0u},     {2051u, 0, 4u}, {2052u, 7, 4u}};
    for (const LfRow &r : lf) {
        MsgSync(r.id, r.p1);
        AudAoGetChainView(&v);
        EXPECT_EQ(v.lowFreqMode, r.mode) << r.id << " " << r.p1;
    }
    // Installation: refused values are logged; this configuration carries no curves.
    MsgSync(2037u, 3);
    EXPECT_GE(CountLog("Invalid Install Ation, AO Set Install Ation Failed! installAtion[0x3]"), 1u);
    MsgSync(2037u, 1);
    EXPECT_GE(CountLog("Eq Param is error"), 1u);
}

TEST_F(AoProc, TheSpeechQualityEstimatorGetsTheMainOutputsItIsSwitchedOnFor)
{
    Hal &hal = Start();
    RouteDecodeSiteToMain();
    (void)AcmQueClear(AudGetSysQueMgr(), Q_MOS_AO_L_F, __FILE__, __LINE__);
    (void)AcmQueClear(AudGetSysQueMgr(), Q_MOS_AO_R_F, __FILE__, __LINE__);
    AudMosSetChnEnable(2u, 1u);  // the left output only
    // The same frames are posted in each period, so whichever node is last in the queue must equal
    // the left frame.
    const std::vector<int16_t> l = Tone(0u, 1000.0, 5000.0), r = Tone(0u, 500.0, 5000.0);
    for (uint32_t p = 0; p < 3u; ++p) {
        PostSite(l, r);
        hal.Run(1u);
    }
    AudMosSetChnEnable(2u, 0u);
    uint32_t err = 0;
    EXPECT_GE(AcmQueGetNodeNum(AudGetSysQueMgr(), Q_MOS_AO_L_F, &err), 2u);
    EXPECT_EQ(AcmQueGetNodeNum(AudGetSysQueMgr(), Q_MOS_AO_R_F, &err), 0u);
    AcmQueNode *node = nullptr;
    std::vector<int16_t> last;
    // Takes the nodes in order until the queue is empty, returning each one to its pool, and keeps
    // the samples of the last.
    while ((node = AcmQueGet(AudGetSysQueMgr(), Q_MOS_AO_L_F, &err, __FILE__, __LINE__)) != nullptr) {
        const auto *pcm = static_cast<const int16_t *>(AcmQueNodePayload(node));
        last.assign(pcm, pcm + kFrame);
        (void)AcmQueReturn(AudGetSysQueMgr(), node, __FILE__, __LINE__);
    }
    EXPECT_EQ(last, l);
}

TEST_F(AoProc, TheTenMillisecondModeIsAcceptedButAgcAndVeDoNotFollowIt)
{
    Hal &hal = Start();
    const size_t from = hal.Recs().size();
    // The second parameter is the frame length: 0 is 8 ms and 1 is 10 ms. The library gets it in
    // milliseconds with command 24, and the task's frame becomes 48000 * 0.010 = 480 samples.
    MsgSync(1011u, 5, 1);
    std::vector<Hal::CmdRec> c = CmdsSince(from);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].cmd, 24u);
    EXPECT_EQ(c[0].w[0], 10u);
    EXPECT_EQ(c[1].cmd, 25u);
    EXPECT_EQ(c[1].w[0], 5u);
    AudAoCtrlView v = {};
    AudAoGetCtrlView(&v);
    EXPECT_EQ(v.frameLen, 480u);
    const uint32_t on = 1u;
    (void)AudAoSetAoInfo(3u, &on);
    AudAoSetChainProbeForTest(Probe);
    hal.Run(2u);
    AudAoSetChainProbeForTest(nullptr);
    for (uint32_t s : TakeStages()) {
        EXPECT_NE(s, AUDAO_STAGE_AGC);
    }
    // Back to 8 ms: the AGC runs again.
    MsgSync(1011u, 5, 0);
    AudAoSetChainProbeForTest(Probe);
    hal.Run(1u);
    AudAoSetChainProbeForTest(nullptr);
    const std::vector<uint32_t> s = TakeStages();
    EXPECT_NE(std::find(s.begin(), s.end(), AUDAO_STAGE_AGC), s.end());
}

// The suppressor's memories through a counting allocator: which call fails, whether the blocks
// are aligned, and every block freed exactly once.
struct AnsMem {
    // Calls are numbered from 0, so -1 matches none and lets both allocations through.
    int failAt = -1;  // the allocation (0, 1) that fails
    bool misalign = false;
    int calls = 0;
    // The address handed out can differ from the one the allocator gave, and std::free needs the
    // latter, so both are kept.
    std::vector<std::pair<uint8_t *, uint8_t *>> live;  // handed out, base
    int doubleFrees = 0;
};
AnsMem g_ansMem;
void *AnsAlloc(uint32_t size)
{
    const int call = g_ansMem.calls++;
    if (call == g_ansMem.failAt) {
        return nullptr;
    }
    // aligned_alloc wants a multiple of 16. Adding 32 and rounding down leaves at least 17 spare
    // bytes, room for the 4-byte shift below: size 100 gives 128.
    auto *base = static_cast<uint8_t *>(std::aligned_alloc(16u, (size + 32u) / 16u * 16u));
    // Four bytes past a 16-byte boundary: usable memory, but not aligned the way the library asks
    // for.
    uint8_t *p = g_ansMem.misalign ? base + 4 : base;
    g_ansMem.live.emplace_back(p, base);
    return p;
}
void AnsFree(void *p)
{
    for (auto it = g_ansMem.live.begin(); it != g_ansMem.live.end(); ++it) {
        if (it->first == p) {
            std::free(it->second);
            g_ansMem.live.erase(it);
            return;
        }
    }
    // Reached for an address that is not handed out at present: a second free, a foreign pointer
    // or a null one.
    ++g_ansMem.doubleFrees;
}

TEST(AoAnsInit, AFailedSetUpFreesEachMemoryOnce)
{
    // An earlier test may have left a suppressor behind. It has to be freed with the allocator it
    // came from, before the counting one is installed.
    AudAoAnsDeInitForTest();
    struct Row {
        const char *name;
        int failAt;
        bool misalign;
        uint32_t result;
        uint32_t created;
    };
    // 0xEF004 is the result for a missing memory. In the third row both memories exist and the
    // library itself turns them down, so both have to be freed on that path.
    const Row rows[] = {
        {"first memory missing", 0, false, 0xEF004u, 0u},
        {"second memory missing", 1, false, 0xEF004u, 0u},
        {"the library refuses the memories", -1, true, 1u, 0u},
        {"set up", -1, false, 0u, 1u},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        g_ansMem = AnsMem();
        g_ansMem.failAt = r.failAt;
        g_ansMem.misalign = r.misalign;
        AudAoSetAnsMemForTest(AnsAlloc, AnsFree);
        EXPECT_EQ(AudsAoAnsInit(), r.result);
        // Both memories are asked for even when the first one failed.
        EXPECT_EQ(g_ansMem.calls, 2);
        AudAoChainView v = {};
        AudAoGetChainView(&v);
        EXPECT_EQ(v.ansCreated, r.created);
        EXPECT_EQ(g_ansMem.live.size(), r.created != 0u ? 2u : 0u);
        // Also run after a failed set-up, where it must find nothing left to free.
        AudAoAnsDeInitForTest();
        EXPECT_TRUE(g_ansMem.live.empty());
        EXPECT_EQ(g_ansMem.doubleFrees, 0);
    }
    // Done after the last clean-up: blocks from the counting allocator must go back through it.
    AudAoSetAnsMemForTest(nullptr, nullptr);
}

}  // namespace

// ---- the second set: map edits, matrix format, level table, USB-audio output, prompt-tone
// status from the service, direct EQ curve, the suppressor beside the howling shifter -------


TEST_F(AoProc, TheRateAndFrameLengthReachTheMatrix)
{
    (void)Start();
    uint32_t rate = 0u, len = 0u;
    ASSERT_EQ(AudAoGetMatrixFormat(&rate, &len), 0u);
    EXPECT_EQ(rate, 5u);
    EXPECT_EQ(len, 384u);
    struct Row {
        int32_t rate, frame;
        uint32_t wantRate, wantLen, taskLen;
    };
    // The frame lengths follow from rate and duration: 16000 * 0.008 = 128 and 16000 * 0.010 =
    // 160. The refused rows expect the values of the row before them.
    const Row rows[] = {
        {1, 0, 1u, 128u, 128u},  // 16 kHz, 8 ms
        {1, 1, 1u, 160u, 160u},  // 16 kHz, 10 ms
        {5, 0, 5u, 384u, 384u},  // back to 48 kHz, 8 ms
        {3, 0, 5u, 384u, 384u},  // an unsupported rate changes nothing
        {5, 2, 5u, 384u, 384u},  // an unsupported frame length changes nothing
        {5, 1, 5u, 384u, 480u},  // 10 ms at 48 kHz: longer than the matrix mixes, it stays
        {5, 0, 5u, 384u, 384u},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.rate) + "/" + std::to_string(r.frame));
        MsgSync(1011u, r.rate, r.frame);
        ASSERT_EQ(AudAoGetMatrixFormat(&rate, &len), 0u);
        EXPECT_EQ(rate, r.wantRate);
        EXPECT_EQ(len, r.wantLen);
        AudAoCtrlView v = {};
        AudAoGetCtrlView(&v);
        EXPECT_EQ(v.frameLen, r.taskLen);
    }
    EXPECT_GE(CountLog("Set Matrix Format Failed! rate[5] frameLen[480]"), 1u);
}

TEST_F(AoProc, TheLoopMovesEveryReceivedRouteAndCancellingMovesItBack)
{
    (void)Start();
    // Right is the left port plus 2; the port between them is a received channel too, as the
    // decoder reset test uses it.
    const uint32_t rcvL = AUD_INPUT_E_RCV_L, rcvR = AUD_INPUT_E_RCV_L + 2u;
    const uint32_t loopL = AUD_INPUT_E_LOOP_L, loopR = AUD_INPUT_E_LOOP_L + 2u;
    const uint32_t hdmi1L = 17u;
    ASSERT_EQ(AudAoSetMapByInPortID(rcvL, AUD_OUTPUT_E_MAINOUT_L, 1u), 0u);
    ASSERT_EQ(AudAoSetMapByInPortID(rcvL, hdmi1L, 1u), 0u);
    ASSERT_EQ(AudAoSetMapByInPortID(rcvR, AUD_OUTPUT_E_MAINOUT_R, 1u), 0u);
    const std::vector<uint32_t> outs = {AUD_OUTPUT_E_MAINOUT_L, hdmi1L, AUD_OUTPUT_E_MAINOUT_R};
    const std::vector<uint32_t> ins = {rcvL, loopL, rcvR, loopR};
    // Three outputs by four inputs, output by output. The first four numbers are the main left
    // output's values for received left, loop left, received right and loop right. After the loop
    // each 1 stands one place further right.
    const std::vector<int32_t> received = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    const std::vector<int32_t> looped = {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    ASSERT_EQ(Values(outs, ins), received);
    MsgSync(1509u, 1);
    EXPECT_EQ(Values(outs, ins), looped);
    MsgSync(1509u, 2);  // refused while looping: the map stays
    EXPECT_EQ(Values(outs, ins), looped);
    MsgSync(1509u, 0);
    EXPECT_EQ(Values(outs, ins), received);
    // Another loop type moves the routes in the same way.
    MsgSync(1509u, 3);
    EXPECT_EQ(Values(outs, ins), looped);
    MsgSync(1509u, 0);
    EXPECT_EQ(Values(outs, ins), received);
    EXPECT_GE(CountLog("AO Set Loop Matrix Success!!! bSetLooop[1]"), 2u);
}

TEST_F(AoProc, TheAudioMapTakesItsValueFromTheSubIdAndRefusesBadPorts)
{
    (void)Start();
    const uint32_t in = 40u, out = 3u;  // AUXOUT_L
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_AUDIO_MAP;
    m.sdwParam1 = static_cast<intptr_t>(in);
    m.sdwParam2 = static_cast<int32_t>(out);
    // The map value travels in the sub-message id, which the Msg helper cannot set, so the message
    // is built by hand.
    m.uwSubMsgID = 1u;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &m, 0u), 0u);
    Sync();
    EXPECT_EQ(PairValue(out, in), 1);
    EXPECT_GE(CountLog("Set Map By InPort ID Success! audioOut[0x28] outputEquip[0x3]"), 1u);
    m.uwSubMsgID = 0u;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &m, 0u), 0u);
    Sync();
    EXPECT_EQ(PairValue(out, in), 0);
    // Out of range: refused, logged, nothing changes.
    const std::vector<int32_t> before = Values({out, 89u}, {in, 179u});
    // 180 inputs and 90 outputs: each message carries one number just past its range and one valid
    // number.
    MsgSync(1211u, 180, static_cast<int32_t>(out));
    MsgSync(1211u, static_cast<intptr_t>(in), 90);
    EXPECT_EQ(Values({out, 89u}, {in, 179u}), before);
    EXPECT_GE(CountLog("Invalid Port ID, inputEquip[180] outputEquip[3]"), 1u);
    EXPECT_GE(CountLog("Invalid Port ID, inputEquip[40] outputEquip[90]"), 1u);
    // The aio map's data message: command 16 with the map value, then the same edit.
    const uint32_t rec[4] = {0u, in, out, 1u};
    const size_t from = hal_->Recs().size();
    DataSync(1210u, rec, sizeof(rec));
    std::vector<Hal::CmdRec> c = CmdsSince(from);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].cmd, 16u);
    EXPECT_EQ(c[0].w[0], 1u);
    EXPECT_EQ(PairValue(out, in), 1);
}

TEST_F(AoProc, DeviceStreamsConnectTheirChannelPairsAndDisconnectThem)
{
    (void)Start();
    struct Row {
        const char *name;
        std::vector<uint32_t> outCh, inCh;
        // Pairs of positions within the two channel lists, not port numbers.
        std::vector<std::pair<uint32_t, uint32_t>> pairs;  // (input index, output index)
    };
    // Each row has its own channels, so routes of an earlier row cannot disturb it. With three
    // outputs and two inputs the second input goes to the third output and the middle one stays
    // empty; with two outputs and three inputs the middle input is left out.
    const Row rows[] = {
        {"mono output takes every input", {40u}, {60u, 61u}, {{0u, 0u}, {1u, 0u}}},
        {"mono input goes everywhere", {41u, 42u}, {62u}, {{0u, 0u}, {0u, 1u}}},
        {"3 from 2", {43u, 44u, 45u}, {63u, 64u}, {{0u, 0u}, {1u, 2u}}},
        {"3 from 3", {46u, 47u, 48u}, {65u, 66u, 67u}, {{0u, 0u}, {1u, 1u}, {2u, 2u}}},
        {"3 from 4", {49u, 50u, 51u}, {68u, 69u, 70u, 71u}, {{0u, 0u}, {1u, 1u}, {2u, 2u}}},
        {"2 from 3", {52u, 53u}, {72u, 73u, 74u}, {{0u, 0u}, {2u, 1u}}},
        {"2 from 2", {54u, 55u}, {75u, 76u}, {{0u, 0u}, {1u, 1u}}},
        {"4 from 2: not supported", {56u, 57u, 58u, 59u}, {77u, 78u}, {}},
    };
    uint32_t id = 0u;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ++id;
        // The row number is part of the ids. The unsupported row is number 8, hence the names with
        // 000008 in the log text checked after the loop.
        const uint32_t outId = 0xBE000000u + id, inId = 0xCE000000u + id;
        AddDevice(false, outId, 3u, r.outCh);
        AddDevice(true, inId, 3u, r.inCh);
        std::vector<int32_t> want;
        for (uint32_t o = 0; o < r.outCh.size(); ++o) {
            for (uint32_t i = 0; i < r.inCh.size(); ++i) {
                // Outputs run in the outer loop, to match the order Values returns.
                const bool on = std::find(r.pairs.begin(), r.pairs.end(), std::make_pair(i, o)) != r.pairs.end();
                want.push_back(on ? 1 : 0);
            }
        }
        MsgSync(1255u, static_cast<intptr_t>(inId), static_cast<int32_t>(outId));
        EXPECT_EQ(Values(r.outCh, r.inCh), want);
        MsgSync(1256u, static_cast<intptr_t>(inId), static_cast<int32_t>(outId));
        // The disconnect has to clear what the connect set, and for the unsupported row the pairs
        // were zero to begin with.
        EXPECT_EQ(Values(r.outCh, r.inCh), std::vector<int32_t>(want.size(), 0));
    }
    EXPECT_GE(CountLog("AO Stream(ince000008 -> outbe000008) connect:1. no support!"), 1u);
    // A device without channels.
    AddDevice(true, 0xCE0000FFu, 3u, {});
    MsgSync(1255u, static_cast<intptr_t>(0xCE0000FFu), static_cast<int32_t>(0xBE000001u));
    EXPECT_GE(CountLog("! not subdev!"), 1u);
    // The automatic microphone on the main output is the local loop, asked of AUDCTRL.
    AddDevice(true, 0xCE000100u, 31u, {0u});
    (void)ctrl_.Take();
    // Output id 0 is the first device of AddOutputDevices, the main output. The result is a
    // request for the loop instead of a route.
    MsgSync(1255u, static_cast<intptr_t>(0xCE000100u), 0);
    bool loop = false;
    while (!loop) {
        ASSERT_TRUE(ctrl_.WaitCount(1));
        for (const Received &got : ctrl_.Take()) {
            if (got.msg.uwMsgID == AUD_MSG_SET_LOOP) {
                EXPECT_EQ(got.msg.sdwParam1, 1);
                loop = true;
            }
        }
    }
    // On another output it is routed and the echo canceller is told.
    MsgSync(1255u, static_cast<intptr_t>(0xCE000100u), static_cast<int32_t>(0xBE000002u));
    EXPECT_GE(CountLog("Auto Mic out change. update aec status. map:1"), 1u);
    // The output device is the one from the second row, with channels 41 and 42. The microphone
    // has one channel, so it goes to both.
    EXPECT_EQ(PairValue(41u, 0u), 1);
    EXPECT_EQ(PairValue(42u, 0u), 1);
}

TEST_F(AoProc, TheDecoderResetEmptiesTheReceivedInputs)
{
    Hal &hal = Start();
    std::vector<int16_t> pcm(3u * kFrame, 1000);
    for (uint32_t c = 0; c < 3u; ++c) {
        ASSERT_EQ(AudAoFillInPortForTest(AUD_INPUT_E_RCV_L + c, pcm.data(), 3u * kFrame), 0u);
    }
    hal.Run(1u);  // one frame mixed: two stay
    uint32_t left = 0u;
    ASSERT_EQ(AudAoGetInPortFill(AUD_INPUT_E_RCV_L, &left), 0u);
    ASSERT_EQ(left, 2u * kFrame);
    // Filled after the period above, so that just the period inside Sync takes a frame from it.
    ASSERT_EQ(AudAoFillInPortForTest(AUD_INPUT_E_LOOP_L, pcm.data(), 3u * kFrame), 0u);
    ASSERT_EQ(ToAo(TASKIDX_AUDDEC, 2859u), 0u);
    Sync();
    for (uint32_t c = 0; c < 3u; ++c) {
        ASSERT_EQ(AudAoGetInPortFill(AUD_INPUT_E_RCV_L + c, &left), 0u);
        EXPECT_EQ(left, 0u) << c;
    }
    // The loop input is not a received one: it keeps its frames (one mixed by the sync period).
    ASSERT_EQ(AudAoGetInPortFill(AUD_INPUT_E_LOOP_L, &left), 0u);
    EXPECT_EQ(left, 2u * kFrame);
    // 0xb2b is 2859: the message must have its own handler and not end as an unknown one.
    EXPECT_EQ(CountLog("UnSupport Msg, AO Pro Failed! MsgID[0xb2b]"), 0u);
}

TEST_F(AoProc, TheLevelTableGivesTheOutputsStatisticsToTheInputTasksReport)
{
    Hal &hal = Start();
    RouteDecodeSiteToMain();
    const uint32_t loud = PlayLoudTone(hal);
    ASSERT_GT(loud, 1u);
    (void)AudAoGetMainOutVol(AUD_OUTPUT_E_MAINOUT_L);
    std::vector<AudAoOutLevelEntry> t(AUDAO_OUT_PORT_NUM);
    ASSERT_EQ(AudAoOutLevelTable(AUDAO_LEVEL_TABLE_READ, t.data(), AUDAO_OUT_PORT_NUM), 0u);
    EXPECT_EQ(t[0].current, loud);
    EXPECT_EQ(t[0].maximum, loud);
    // Two reads so far, one in PlayLoudTone and one just above, and no period between them that
    // could change the level. The history sum counts the slot once, whatever the number of reads.
    EXPECT_EQ(t[0].sum, 2u * loud);
    EXPECT_EQ(t[0].history[0], loud);
    EXPECT_EQ(t[0].historySum, loud);
    // A silent port that reads quieter than -44 dB counts as 0, as it is.
    EXPECT_EQ(t[5].sum, 0u);
    // The report advances the slot and clears the window; the next read lands in slot 1.
    ASSERT_EQ(AudAoOutLevelTable(AUDAO_LEVEL_TABLE_ADVANCE, nullptr, 0u), 0u);
    EXPECT_EQ(AudAoOutLevelPosition(), 1u);
    ASSERT_EQ(AudAoOutLevelTable(AUDAO_LEVEL_TABLE_READ, t.data(), 1u), 0u);
    // The window's maximum starts over while the running sum stays: the next read brings it to
    // three times the level.
    EXPECT_EQ(t[0].maximum, 0u);
    (void)AudAoGetMainOutVol(AUD_OUTPUT_E_MAINOUT_L);
    ASSERT_EQ(AudAoOutLevelTable(AUDAO_LEVEL_TABLE_READ, t.data(), 1u), 0u);
    EXPECT_EQ(t[0].history[1], t[0].maximum);
    EXPECT_EQ(t[0].minimum, t[0].current);
    EXPECT_EQ(t[0].sum, 3u * loud);
    ASSERT_EQ(AudAoOutLevelTable(AUDAO_LEVEL_TABLE_CLEAR_SUMS, nullptr, 0u), 0u);
    ASSERT_EQ(AudAoOutLevelTable(AUDAO_LEVEL_TABLE_READ, t.data(), 1u), 0u);
    EXPECT_EQ(t[0].sum, 0u);
    // The slot wraps after 80.
    for (uint32_t k = 1u; k < AUDAO_LEVEL_HISTORY; ++k) {
        ASSERT_EQ(AudAoOutLevelTable(AUDAO_LEVEL_TABLE_ADVANCE, nullptr, 0u), 0u);
    }
    EXPECT_EQ(AudAoOutLevelPosition(), 0u);
    // Refused: one entry more than there are outputs, a missing buffer, and an operation that does
    // not exist.
    EXPECT_EQ(AudAoOutLevelTable(AUDAO_LEVEL_TABLE_READ, t.data(), 91u), AUDAO_ERR_PARAM);
    EXPECT_EQ(AudAoOutLevelTable(AUDAO_LEVEL_TABLE_READ, nullptr, 1u), AUDAO_ERR_PARAM);
    EXPECT_EQ(AudAoOutLevelTable(7u, nullptr, 0u), AUDAO_ERR_PARAM);
}

// The input task's level report, run on this thread as its control task runs it: it reads the
// main output levels into its record and moves the outputs' statistics with its own.
TEST_F(AoProc, TheInputTasksReportReadsTheOutputLevelsAndMovesTheirStatistics)
{
    Hal &hal = Start();
    RouteDecodeSiteToMain();
    const uint32_t loud = PlayLoudTone(hal);
    ASSERT_GT(loud, 1u);
    const uint32_t right = AudAoGetMainOutVol(AUD_OUTPUT_E_MAINOUT_R);
    AudAoLevelStats before = {};
    AudAoGetLevelStats(AUD_OUTPUT_E_MAINOUT_L, &before);
    const uint32_t slot = AudAoOutLevelPosition();
    // Calls the input task's handler directly on this thread, so its work is finished when the
    // call returns.
    auto toAi = [](uint16_t id, intptr_t p1) {
        AudSerMsg m = {};
        m.udwTaskID = TASKIDX_AUDCTRL;
        m.uwMsgID = id;
        m.sdwParam1 = p1;
        AudAIProCtrlTaskMsg(&m);
    };
    (void)mctrl_.Take();
    toAi(1218u, 1);  // the level-information switch
    for (uint32_t k = 0; k < 5u; ++k) {
        toAi(1023u, 0);
    }
    std::vector<Received> reports;
    // The reports come through AUDMCTRL's queue and may arrive in several batches.
    while (reports.size() < 5u) {
        ASSERT_TRUE(mctrl_.WaitCount(1));
        for (Received &r : MctrlMsgs(10u)) {
            reports.push_back(r);
        }
    }
    ASSERT_EQ(reports[0].data.size(), 384u);
    int32_t w[96];
    std::memcpy(w, reports[0].data.data(), sizeof(w));
    EXPECT_EQ(w[0], static_cast<int32_t>(loud));
    EXPECT_EQ(w[2], static_cast<int32_t>(right));
    EXPECT_EQ(w[90], 1);
    AudAoLevelStats after = {};
    AudAoGetLevelStats(AUD_OUTPUT_E_MAINOUT_L, &after);
    // Each report reads the three main outputs for its record and all 90 once for the statistics.
    EXPECT_EQ(after.calls - before.calls, 5u * (3u + AUDAO_OUT_PORT_NUM));
    EXPECT_EQ(after.sum - before.sum, 5u * 2u * loud);
    // Five reports: the outputs' history moves one slot with the input task's, the window starts over.
    EXPECT_EQ(AudAoOutLevelPosition(), (slot + 1u) % AUDAO_LEVEL_HISTORY);
    // The periodic level log (every 400 reports) prints each output's history sum from these
    // statistics and the output task's period count, then starts the sums again.
    auto outVolLine = [] {
        for (const audtest::LogLine &l : audtest::LogLines()) {
            if (l.text.find("outVol:") != std::string::npos) {
                return l.text;
            }
        }
        return std::string();
    };
    // The main output device of the "EquipVol:" line: left and right, which carry the same tone.
    {
        auto main = std::make_unique<AudmDevCapacity>();
        std::memset(main.get(), 0, sizeof(AudmDevCapacity));
        std::snprintf(main->devName, sizeof(main->devName), "MAIN_OUT");
        main->portId = 0xBB000010u;
        main->subDevs[0].equipId = AUD_OUTPUT_E_MAINOUT_L;
        main->subDevs[1].equipId = AUD_OUTPUT_E_MAINOUT_R;
        main->subDevNum = 2u;
        ASSERT_GT(AudmAddOutDeviceCapacity(main.get()), 0u);
    }
    // Cleared so that the line found below is the one from this series and not from an earlier
    // report.
    audtest::ClearLog();
    // At most 400 reports are needed to reach the next log. Stopping at the first line keeps later
    // reports from changing the statistics it is compared with.
    for (uint32_t k = 0; k < 400u && outVolLine().empty(); ++k) {
        toAi(1023u, 0);
    }
    const std::string line = outVolLine();
    ASSERT_FALSE(line.empty());
    std::vector<AudAoOutLevelEntry> t(1);
    // Read after the log line: the running sum has been started again, but the history it was
    // printed from is still there.
    ASSERT_EQ(AudAoOutLevelTable(AUDAO_LEVEL_TABLE_READ, t.data(), 1u), 0u);
    EXPECT_GT(t[0].historySum, 0u);
    EXPECT_NE(line.find("outVol:outdev0[" + std::to_string(t[0].historySum) + " "), std::string::npos) << line;
    // No period has run since the line was written, so the task's count still equals the logged
    // one.
    EXPECT_NE(line.find(" AO:" + std::to_string(AudAoGetProcTimes()) + " "), std::string::npos) << line;
    AudAoGetLevelStats(AUD_OUTPUT_E_MAINOUT_L, &after);
    EXPECT_EQ(after.sum, 0u);
    char history[512];
    // The expected text is made with the input task's own formatter, so the test does not depend
    // on its exact layout.
    AudAiCompactHistory(t[0].history, history, sizeof(history));
    bool mainOut = false;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        mainOut = mainOut || (l.text.find("EquipVol:") != std::string::npos &&
                              l.text.find(std::string("MAIN_OUT[") + history + ",...] AUTOMIC[") != std::string::npos);
    }
    EXPECT_TRUE(mainOut) << history;
    toAi(1218u, 0);
    hal.StopPlay();
    Stop();
}

TEST_F(AoProc, TheUsbAudioOutputFollowsItsDeviceEvents)
{
    (void)Start();
    struct Row {
        uint32_t eventType, devClass, insert, rateHz;
        uint32_t wantRate, wantUsed, wantInsert;
    };
    // The rows build on each other. Rate index 4 is 44.1 kHz and 5 is 48 kHz. The class 3 event
    // carries 16 kHz and a removal, and neither may show.
    const Row rows[] = {
        {0u, 2u, 1u, 44100u, 4u, 1u, 1u},  // plugged at 44.1 kHz
        {1u, 4u, 1u, 48000u, 5u, 1u, 1u},  // a rate change without an insert event
        {0u, 3u, 0u, 16000u, 5u, 1u, 1u},  // another class: nothing
        // removed: the insert state clears; the configuration that follows marks the ports used
        {0u, 2u, 0u, 48000u, 5u, 1u, 0u},
    };
    // The library maps both ports; they are not used until the device says its rate.
    ASSERT_EQ(AudAoSetOutPortMap(31u, 1u), static_cast<int32_t>(0xF100u));
    ASSERT_EQ(AudAoSetOutPortMap(32u, 1u), static_cast<int32_t>(0xF100u));
    EXPECT_EQ(AudAoGetOutPortUsed(31u), 0u);
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.eventType) + "/" + std::to_string(r.devClass));
        AudMonitEventInfo e = DevEvent(r.eventType, 15u, r.devClass, r.insert);
        e.pcmConfig.rate = r.rateHz;
        DataSync(1244u, &e, sizeof(e));
        AudAoUacOutView v = {};
        AudAoGetUacOutView(&v);
        EXPECT_EQ(v.uacOutSampleRate, r.wantRate);
        EXPECT_EQ(v.uacOutIsUsed, r.wantUsed);
        EXPECT_EQ(v.uacOutInsert, r.wantInsert);
        if (r.devClass != 3u) {
            EXPECT_EQ(AudAoGetOutPortUsed(31u), 1u);
            EXPECT_EQ(AudAoGetOutPortUsed(32u), 1u);
        }
    }
    // The removal alone clears the use.
    AudAoProUacOutInsert(0u);
    AudAoUacOutView v = {};
    AudAoGetUacOutView(&v);
    EXPECT_EQ(v.uacOutIsUsed, 0u);
    AudAoProUacOutCfg(nullptr);
    EXPECT_GE(CountLog("pstUacParams is NULL"), 1u);
    EXPECT_GE(CountLog("start AudAoProUacOutCfg, sampleRate=4."), 1u);
}

TEST_F(AoProc, ThePromptToneServiceReportsItsPlayStatusWhenItChanges)
{
    Hal &hal = Start();
    ASSERT_EQ(AudCompoundInit(), 0u);
    const uint32_t cmp = AUD_INPUT_E_COMPOUND;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &cmp, 1u, 1u), 0u);
    const std::vector<uint8_t> a = FlashTone(103u, 1000, 3u * kFrame);  // three periods long
    DataSync(1003u, a.data(), static_cast<uint32_t>(a.size()));
    (void)mctrl_.Take();
    MsgSync(1213u, 103, 0);  // once
    // The tone is three periods long, and the message's own period already ran, so six more are
    // enough for it to end and report.
    hal.Run(6u);             // the tone plays and ends
    std::vector<int32_t> status;
    while (status.size() < 2u) {
        ASSERT_TRUE(mctrl_.WaitCount(1));
        for (Received &r : MctrlMsgs(771u)) {
            status.push_back(static_cast<int32_t>(r.msg.sdwParam1));
        }
    }
    // Exactly one start and one end: the periods in between must not repeat the status.
    EXPECT_EQ(status, (std::vector<int32_t>{1, 0}));
    EXPECT_TRUE(AllZero(hal.Last(AUD_OUTPUT_E_MAINOUT_L)));
    hal.StopPlay();
    Stop();
    AudCompoundDeInit();
}

TEST_F(AoProc, TheLibrarysDirectEqCurveReachesTheVoiceEnhancement)
{
    (void)Start();
    // The points not listed are zero.
    float curve[VE_DIRECT_EQ_POINTS_48K] = {1.0f, 2.0f, 3.0f, 0.0f, -1.0f, -2.0f, -3.0f, 4.0f, 5.0f};
    EXPECT_EQ(AudSetDirectEqCurve(curve), 0xF100u);
    EXPECT_EQ(CountLog("Control VE_CMD_SET_DIRECT_EQ_CURVE Failed!"), 0u);
    float wild[VE_DIRECT_EQ_POINTS_48K] = {99.0f};
    EXPECT_EQ(AudSetDirectEqCurve(wild), 0xF100u);  // refused by VE, logged, still answered
    EXPECT_GE(CountLog("Control VE_CMD_SET_DIRECT_EQ_CURVE Failed!"), 1u);
    hal_->StopPlay();
    Stop();
    // Once the task has ended there is no enhancement to take the curve, and the answer becomes
    // 0xF103.
    EXPECT_EQ(AudSetDirectEqCurve(curve), 0xF103u);
    EXPECT_GE(CountLog("AudBaseVeqStatusInit Failed"), 1u);
}

TEST_F(AoProc, TheSuppressorStandsAsideWhileTheHowlingShifterIsOn)
{
    Hal &hal = Start();
    const uint8_t cpu[24] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    DataSync(2864u, cpu, sizeof(cpu));
    const uint32_t on = 1u;
    ASSERT_EQ(AudAoSetAoInfo(2u, &on), static_cast<int32_t>(0xF100u));
    // Off, on, off: the last step shows that the suppressor comes back by itself, with its own
    // switch left on throughout.
    for (uint32_t shifter : {0u, 1u, 0u}) {
        SCOPED_TRACE(shifter);
        AudSfGetCtx()->enable = static_cast<uint8_t>(shifter);
        AudAoSetChainProbeForTest(Probe);
        hal.Run(2u);
        AudAoSetChainProbeForTest(nullptr);
        const std::vector<uint32_t> s = TakeStages();
        EXPECT_EQ(std::count(s.begin(), s.end(), AUDAO_STAGE_ANS), shifter != 0u ? 0 : 2);
    }
    AudSfGetCtx()->enable = 0u;
}

// The chain's capture points after the hand-off: which ports each point takes, how many times,
// and that the main pair's point carries what the library got.
TEST_F(AoProc, TheCapturePointsTakeTheirPortsAfterTheHandOff)
{
    Hal &hal = Start();
    const vyra::test::TempDir scratch("ao_cap");
    ASSERT_FALSE(scratch.path().empty());
    const char *tmpl = scratch.path().c_str();
    const std::string root = tmpl;
    struct Row {
        uint32_t point, channels, writes;
    };
    // The file of a point must hold channels * writes * 384 samples: point 39 has 2 * 2 * 384 =
    // 1536 and point 44 has 1 * 2 * 384 = 768.
    const Row rows[] = {{27u, 2u, 1u}, {30u, 2u, 1u}, {31u, 2u, 1u}, {32u, 2u, 1u}, {34u, 2u, 1u},
                        {35u, 2u, 1u}, {36u, 2u, 1u}, {37u, 2u, 1u}, {38u, 2u, 1u}, {39u, 2u, 2u},
                        {41u, 2u, 1u}, {40u, 2u, 1u}, {44u, 1u, 2u}, {189u, 1u, 1u}};
    for (const Row &r : rows) {
        ASSERT_EQ(AudioSetCapFileName(r.point, root.c_str(), ("p" + std::to_string(r.point)).c_str()), 0u);
        AudioCapOpenTargetId(1u, r.point);
    }
    RouteDecodeSiteToMain();
    const std::vector<int16_t> l = Tone(0u, 1000.0, 8000.0), rr = Tone(0u, 3000.0, 6000.0);
    PostSite(l, rr);
    // Exactly one period while the points are open. A message sent with Sync in between would run
    // another one and double the counts.
    hal.Run(1u);
    const std::vector<int16_t> halL = hal.Last(AUD_OUTPUT_E_MAINOUT_L), halR = hal.Last(AUD_OUTPUT_E_MAINOUT_R);
    hal.StopPlay();
    Stop();  // no period writes while the files are read
    for (const Row &r : rows) {
        SCOPED_TRACE(r.point);
        AudioCapPoint *p = AudioCapGetPoint(r.point);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->files[0], nullptr);
        // The samples may still sit in the stream's buffer; without the flush the second handle
        // would read a short file.
        ASSERT_EQ(fflush(p->files[0]), 0);
        const std::string path =
            root + "/p" + std::to_string(r.point) + "_16bit_48k_" + std::to_string(r.channels) + "c.pcm";
        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        // Room for one sample more than expected, so a file that is too long is noticed as well.
        std::vector<int16_t> pcm(r.channels * r.writes * kFrame + 1u);
        const size_t got = std::fread(pcm.data(), sizeof(int16_t), pcm.size(), f);
        std::fclose(f);
        EXPECT_EQ(got, r.channels * r.writes * kFrame);
        if (r.point == 27u && got >= 2u * kFrame) {
            std::vector<int16_t> capL(kFrame), capR(kFrame);
            for (uint32_t i = 0; i < kFrame; ++i) {
                // The capture file is interleaved, left first, while the library gets one frame
                // per channel.
                capL[i] = pcm[2u * i];
                capR[i] = pcm[2u * i + 1u];
            }
            EXPECT_FALSE(AllZero(capL));
            EXPECT_EQ(capL, halL);
            EXPECT_EQ(capR, halR);
        }
    }
    for (const Row &r : rows) {
        // The point is closed for writing first; the files themselves are closed by the next
        // write, which carries a single zero sample.
        AudioCapOpenTargetId(0u, r.point);
        const int16_t z[1] = {0};
        const AudioCapFrameDesc desc = {5u, 0u, 1u, 0u, 0u};
        (void)AudioCapWriteData(r.point, &desc, 1u, z);  // closes the files
        (void)AudioSetCapFileName(r.point, nullptr, nullptr);
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

// Samples buffered at one frame length are not read at another: a change drops them.
TEST_F(AoProc, AFrameLengthChangeDropsWhatTheInputsBuffered)
{
    (void)Start();
    std::vector<int16_t> pcm(3u * kFrame, 500);
    // Three frames at the old length of 384 samples. The message then changes the length to 128.
    ASSERT_EQ(AudAoFillInPortForTest(AUD_INPUT_E_LOOP_L, pcm.data(), 3u * kFrame), 0u);
    ASSERT_EQ(ToAo(TASKIDX_AUDCTRL, 1011u, 1, 0), 0u);
    Sync();
    // Starts at a value other than 0, so the result must come from the call.
    uint32_t left = 9u;
    ASSERT_EQ(AudAoGetInPortFill(AUD_INPUT_E_LOOP_L, &left), 0u);
    EXPECT_EQ(left, 0u);
    // The same length again keeps them.
    ASSERT_EQ(AudAoFillInPortForTest(AUD_INPUT_E_LOOP_L, pcm.data(), 3u * 128u), 0u);
    ASSERT_EQ(ToAo(TASKIDX_AUDCTRL, 1011u, 1, 0), 0u);
    Sync();
    ASSERT_EQ(AudAoGetInPortFill(AUD_INPUT_E_LOOP_L, &left), 0u);
    // Three frames of 128 were filled and the period in Sync mixed one; the repeated format
    // message dropped none.
    EXPECT_EQ(left, 2u * 128u);
    MsgSync(1011u, 5, 0);
}

// With the loop set, what the loop queue carries plays where the received audio was routed.
TEST_F(AoProc, TheLoopPlaysTheLoopQueueWhereTheReceivedAudioWent)
{
    Hal &hal = Start();
    ASSERT_EQ(AudAoSetMapByInPortID(AUD_INPUT_E_RCV_L, AUD_OUTPUT_E_MAINOUT_L, 1u), 0u);
    // Posts one frame to the loop queue in a node taken from the raw buffer queue, the way a
    // producer would.
    auto postLoop = [](const std::vector<int16_t> &pcm) {
        uint32_t err = 0;
        AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        ASSERT_NE(node, nullptr);
        std::memcpy(AcmQueNodePayload(node), pcm.data(), kFrame * 2u);
        node->channels = 1u;
        node->samples = kFrame;
        ASSERT_EQ(AcmQuePost(AudGetSysQueMgr(), node, Q_LOOP_AO_MATRIX_F), ACM_QUE_OK);
    };
    const std::vector<int16_t> tone = Tone(0u, 1000.0, 8000.0);
    postLoop(tone);
    hal.Run(1u);
    EXPECT_TRUE(AllZero(hal.Last(AUD_OUTPUT_E_MAINOUT_L)));  // not looped: the loop input is not routed
    // Moves the received left route to the loop input; the period it runs finds the loop queue
    // empty, so the frame posted next is the one heard.
    MsgSync(1509u, 1);
    postLoop(tone);
    hal.Run(1u);
    EXPECT_EQ(hal.Last(AUD_OUTPUT_E_MAINOUT_L), tone);
    // After the cancel the loop input has no route again, so the next frame is silent.
    MsgSync(1509u, 0);
    postLoop(tone);
    hal.Run(1u);
    EXPECT_TRUE(AllZero(hal.Last(AUD_OUTPUT_E_MAINOUT_L)));
    (void)AcmQueClear(AudGetSysQueMgr(), Q_LOOP_AO_MATRIX_F, __FILE__, __LINE__);
}
