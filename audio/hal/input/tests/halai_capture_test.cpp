// The input library's internals on its own copy linked into this program: the command table,
// the configuration file rules, the frame conversion and records, the capture routine on a
// device thread with a scripted back end, the USB microphone slots and the mutually exclusive
// wait. The clock seam of the HAL code keeps the device threads' waits short.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "ai_mic_ctrl.h"
#include "ai_state.h"
#include "aud_hal_clock.h"
#include "halai_recorder.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

using halai_test::Call;
using halai_test::Rec;

namespace {

// Put in place of the sleep in the clock seam: the duration is ignored and the call returns at
// once, so waits in the HAL code cost no real time.
void NoSleep(uint32_t)
{
}

// The capability table, the device states and the recorder are process-wide, so whatever one test
// leaves behind is seen by the next. SetUp and TearDown bring the shared parts back to a known
// start; a test that sets other state by hand, such as a threadCreated flag, has to undo it
// itself.
class HalAiInternal : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The init command is not repeated per test, so
    // the state it sets up lives on from test to test.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(AIAdaptCMDControl(AIADAPT_E_CMD_INIT, nullptr), AI_ADAPT_OK);
    }
    void SetUp() override
    {
        // Command 0 clears the table: every test registers it again.
        ASSERT_EQ(halai_test::Register(AiAdaptRegCallBackFunc, halai_test::Table()), 0u);
        // Cleared after the registration, so that anything recorded during it does not enter the
        // counts a test checks.
        Rec().Clear();
        memset(&AiCapability(), 0, sizeof(AudHaiDevCapability));
    }
    void TearDown() override
    {
        // The wait comes before the resets: a device thread still running could otherwise see its
        // read function, clock or frame length change under it. 30 seconds is the upper bound; the
        // wait ends as soon as the count of live threads is 0.
        EXPECT_TRUE(vyra::test::WaitFor([] { return AudHalLiveDeviceThreads() == 0; }, 30000));
        AiSetReadSeam(nullptr);
        AudHalSetClockSeam(nullptr);
        // These two lines belong together: frame length 8 ms and index 0 name the same setting,
        // and a test that changed one through command 38 changed both.
        AudUpdateSampleNum(8);
        AiState().frameLenIdx.store(0);
    }

    // A described device with one input item.
    static AudInPcmCap *Describe(uint32_t id, uint32_t channels, uint32_t format, uint32_t rate, uint32_t itemChannels,
                                 uint32_t equip)
    {
        // The entry is zeroed first, so a field not set below, such as openpcm, isDriver or
        // mutexNum, is 0 whatever an earlier test put there.
        AudInPcmCap *cap = &AiCapability().caps[id];
        memset(cap, 0, sizeof(*cap));
        cap->dev.pcmDevID = id;
        cap->dev.deviceIsUsed = 1;
        cap->dev.audioType = AUD_BACKEND_VIRTUALDEV;
        cap->dev.taskAffinity = AUD_PCM_NO_AFFINITY;
        cap->dev.pcmCfg.channels = channels;
        cap->dev.pcmCfg.rate = rate;
        // One period is 8 ms: 48000 / 125 = 384 frames. The division drops the remainder, so 44100
        // gives 352.
        cap->dev.pcmCfg.period_size = rate / 125;
        cap->dev.pcmCfg.period_count = 4;
        cap->dev.pcmCfg.format = format;
        cap->portType = AI_PORT_TYPE_NONE;
        cap->inPort = AI_INPORT_NONE;
        cap->itemNum = 1;
        // In order: input port 30, enabled, two flags off, the item's channel count, the first
        // channel buffer it fills, and 16 bits. An item of 2 channels at equip 60 therefore takes
        // buffers 60 and 61.
        cap->items[0] = AudInItem{30, 1, 0, 0, itemChannels, equip, 16};
        AudPcmDevInfo &d = AiState().devices[id];
        AudInitPcmDevCfg(&d, &cap->dev, AudInCap, AUD_PCM_DIRECT_IN);
        // The expected log lines quote this name, for example "Dev13" or "Dev16", so its form must
        // stay in step with them.
        snprintf(d.pcmName, sizeof(d.pcmName), "Dev%u", id);
        return cap;
    }
};

// ---- Command table -------------------------------------------------------------------------

TEST_F(HalAiInternal, CommandTable)
{
    // The last row expects command 17 to answer 0, which holds while the array module is not
    // initialised; the reset makes that independent of what ran before.
    AudioMicResetForTest();
    uint32_t word = 0;
    uint32_t cpu[5] = {1, 2, 3, 4, 5};
    struct Row {
        uint32_t code;
        void *data;
        uint32_t result;
    } rows[] = {
        {0, nullptr, AI_ADAPT_OK},         {2, nullptr, AI_ADAPT_NULL_PTR},  {2, cpu, AI_ADAPT_OK},
        {3, nullptr, AI_ADAPT_NULL_PTR},   {4, nullptr, AI_ADAPT_OK},        {5, nullptr, AI_ADAPT_NULL_PTR},
        {5, &word, AI_ADAPT_OK},           {6, nullptr, AI_ADAPT_NULL_PTR},  {6, &word, AI_ADAPT_OK},
        {7, nullptr, AI_ADAPT_NULL_PTR},   {8, nullptr, AI_ADAPT_NULL_PTR},  {9, nullptr, AI_ADAPT_NULL_PTR},
        {14, nullptr, AI_ADAPT_NULL_PTR},  {25, nullptr, AI_ADAPT_NULL_PTR}, {25, &word, AI_ADAPT_OK},
        {29, nullptr, AI_ADAPT_NULL_PTR},  {30, nullptr, AI_ADAPT_NULL_PTR}, {33, nullptr, AI_ADAPT_NULL_PTR},
        {33, &word, AI_ADAPT_OK},          {34, nullptr, AI_ADAPT_NULL_PTR}, {34, &word, AI_ADAPT_OK},
        {35, nullptr, AI_ADAPT_NULL_PTR},  {36, nullptr, AI_ADAPT_NULL_PTR}, {36, &word, AI_ADAPT_OK},
        {37, nullptr, AI_ADAPT_NULL_PTR},  {38, nullptr, AI_ADAPT_NULL_PTR}, {31, &word, AI_ADAPT_NOT_LISTED},
        {32, &word, AI_ADAPT_NOT_LISTED},  {39, &word, AI_ADAPT_NOT_LISTED}, {0xFFFFFFFFu, &word, AI_ADAPT_NOT_LISTED},
        {11, nullptr, AI_ADAPT_NULL_PTR},  {12, nullptr, AI_ADAPT_NULL_PTR}, {13, nullptr, AI_ADAPT_NULL_PTR},
        {15, nullptr, AI_ADAPT_NULL_PTR},  {16, nullptr, AI_ADAPT_NULL_PTR}, {18, nullptr, AI_ADAPT_NULL_PTR},
        {19, nullptr, AI_ADAPT_NULL_PTR},  {20, nullptr, AI_ADAPT_NULL_PTR}, {21, nullptr, AI_ADAPT_NULL_PTR},
        {22, nullptr, AI_ADAPT_NULL_PTR},  {23, nullptr, AI_ADAPT_NULL_PTR}, {24, nullptr, AI_ADAPT_NULL_PTR},
        {26, nullptr, AI_ADAPT_NULL_PTR},  {27, nullptr, AI_ADAPT_NULL_PTR}, {28, nullptr, AI_ADAPT_NULL_PTR},
        {17, nullptr, 0u},  // the array module is not initialised: "no"
    };
    // Null data is refused in most rows, while 0 and 4 accept it. The unlisted codes 31, 32, 39
    // and 0xFFFFFFFF are given a valid pointer, so their answer comes from the code and not from
    // the data. The shared word is zeroed for each row because several commands are handed its
    // address.
    for (const Row &r : rows) {
        word = 0;
        EXPECT_EQ(AIAdaptCMDControl(r.code, r.data), r.result) << "code " << r.code;
    }
    // The first and the fifth word of the array passed with command 2.
    EXPECT_EQ(AiState().isCodecCpu, 1u);
    EXPECT_EQ(AiState().cpuValue5, 5u);

    // Fixed answers.
    struct Fixed {
        uint32_t code;
        uint32_t value;
    } fixed[] = {{7, 8}, {8, 5}, {9, 16}};
    for (const Fixed &f : fixed) {
        word = 0;
        EXPECT_EQ(AIAdaptCMDControl(f.code, &word), AI_ADAPT_OK);
        EXPECT_EQ(word, f.value) << "code " << f.code;
    }
    // Command 14 keeps the 16-bit values at byte offsets 2, 4 and 6.
    uint8_t values14[8] = {0xEE, 0xEE, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF};
    EXPECT_EQ(AIAdaptCMDControl(14, values14), AI_ADAPT_OK);
    // Low byte first: 0x01 0x02 is stored as 0x0201. The 0xEE bytes at offsets 0 and 1 must not
    // show up in any of the three values, and the last one must come out as 0xFFFF without sign
    // extension to 32 bits.
    EXPECT_EQ(AiState().storedValues14[0], 0x0201u);
    EXPECT_EQ(AiState().storedValues14[1], 0x0403u);
    EXPECT_EQ(AiState().storedValues14[2], 0xFFFFu);
    // Command 30: the open flag of a device; no device 23.
    AiPcmOpenStateCmd open{23, 7};
    // An id with no device behind it gets the same answer as a null pointer, although the data
    // itself is valid.
    EXPECT_EQ(AIAdaptCMDControl(30, &open), AI_ADAPT_NULL_PTR);
    open = AiPcmOpenStateCmd{19, 7};
    EXPECT_EQ(AIAdaptCMDControl(30, &open), AI_ADAPT_OK);
    // The flag went in as 7, so reading 0 shows that the command wrote the answer and did not just
    // leave the field alone.
    EXPECT_EQ(open.openFlag, 0u);
    // Command 35 answers 0 when nothing changes; 37 answers 0 for a folder that does not fit.
    uint8_t on = 1;
    // The first call switches the setting on and so changes something; the second finds it on
    // already and answers 0.
    EXPECT_EQ(AIAdaptCMDControl(35, &on), AI_ADAPT_OK);
    EXPECT_EQ(AIAdaptCMDControl(35, &on), 0u);
    // 128 characters need 129 bytes with the terminator. The folder is refused whole, not cut to
    // length.
    std::string longFolder(128, 'a');
    EXPECT_EQ(AIAdaptCMDControl(37, longFolder.data()), 0u);
    EXPECT_EQ(AIAdaptCMDControl(37, const_cast<char *>("/var/log/corvalink")), AI_ADAPT_OK);
    EXPECT_STREQ(AiState().pcmFolder, "/var/log/corvalink");
    // Command 10 hands the control layout over once.
    AiMicCtrlLayout().usedMicNum = 2;
    AudioMicAdaptRecord adapt{};
    EXPECT_EQ(AIAdaptCMDControl(10, &adapt), AI_ADAPT_OK);
    EXPECT_EQ(adapt.adapted, 1u);
    EXPECT_EQ(adapt.layout.usedMicNum, 2u);
    // The record is marked adapted by now, so handing it over again answers 1. A null record
    // answers 1 as well, and both refusals write the same log line, hence the count of 2 below.
    EXPECT_EQ(AIAdaptCMDControl(10, &adapt), 1u);
    EXPECT_EQ(AIAdaptCMDControl(10, nullptr), 1u);
    EXPECT_EQ(Rec().CountLog("AIAdapt Init MicCtrl Failed! <1>"), 2u);
    EXPECT_GE(Rec().CountLog("Check pointer Failed ! data is NULL ~!"), 10u);
}

TEST_F(HalAiInternal, FrameLengthChangesEveryDeviceUnlessAnOpenInputWouldOverflow)
{
    // Samples per channel are rate times length: index 1 is 10 ms, so 48000 gives 480 and 44100
    // gives 441. Index 0 is 8 ms, or 384 at 48000, index 2 is 60 ms, and index 3 does not exist.
    uint32_t index = 1;
    EXPECT_EQ(AIAdaptCMDControl(38, &index), AI_ADAPT_OK);
    EXPECT_EQ(AudGetMonoSampleNum(48000), 480u);
    EXPECT_EQ(AudGetMonoSampleNum(44100), 441u);
    EXPECT_EQ(AiState().frameLenIdx.load(), 1u);
    index = 3;
    EXPECT_EQ(AIAdaptCMDControl(38, &index), AI_ADAPT_FAILED);

    // 60 ms at 48 kHz is 2880 samples a channel: more than the channel buffers hold.
    AudPcmDevInfo &d = AiState().devices[17];
    d.pcmCfg.rate = 48000;
    d.pcmCfg.channels = 2;
    d.pcmCfg.format = 0;
    // Setting the flag makes the device count as open without starting a thread. That is what
    // brings its rate and format into the check of the new length.
    d.threadCreated.store(1);
    index = 2;
    EXPECT_EQ(AIAdaptCMDControl(38, &index), AI_ADAPT_FAILED);
    // A refused change leaves the previous length in force: still 10 ms, not 60 ms and not the
    // starting 8 ms.
    EXPECT_EQ(AudGetMonoSampleNum(48000), 480u);
    index = 0;
    EXPECT_EQ(AIAdaptCMDControl(38, &index), AI_ADAPT_OK);
    // No thread exists that would clear the flag, so it is taken back here; later tests would
    // otherwise find device 17 open.
    d.threadCreated.store(0);
    EXPECT_EQ(AudGetMonoSampleNum(48000), 384u);
}

TEST_F(HalAiInternal, CaptureFramesBeyondTheBuffersAreRefusedAtOpen)
{
    // A frame is samples per channel times channels times bytes per sample. At 8 ms, 192000 Hz
    // gives 1536 samples, and 1536 x 6 x 4 = 36864 bytes is still accepted. Result 1 means the
    // open was refused, 0 that a thread was started.
    struct Row {
        uint32_t rate, channels, format;
        uint32_t result;
    } rows[] = {
        {48000, 2, 0, 0},
        {192000, 8, 1, 1},  // 1536 samples x 8 x 4 bytes = 49152 bytes
        {192000, 6, 1, 0},  // 36864 bytes exactly
        {44100, 8, 9, 0},
    };
    AudHalSetClockSeam(nullptr);
    for (const Row &r : rows) {
        Describe(18, r.channels, r.format, r.rate, 1, 40);
        AiCapability().caps[18].dev.deviceIsUsed = 0;  // the routine returns at once
        EXPECT_EQ(AudHalOpenPcmDev(&AiState().devices[18]), r.result) << r.rate << " " << r.channels;
        // The next row rewrites the entry of device 18, so the thread of this row must have ended
        // before that.
        EXPECT_TRUE(vyra::test::WaitFor([] { return AudHalLiveDeviceThreads() == 0; }, 30000));
    }
}

// ---- Conversion and frame records ----------------------------------------------------------

TEST_F(HalAiInternal, ConversionTable)
{
    const uint32_t id = 14;
    // One frame format with the input bytes and the samples expected from it. Only the listed
    // samples are compared, so a row can stay short although a whole frame is converted.
    struct Row {
        const char *what;
        uint32_t channels, format, itemChannels, equip;
        std::vector<uint8_t> bytes;
        // Expected: (channel buffer, sample index, value).
        std::vector<std::tuple<uint32_t, uint32_t, int16_t>> expect;
    };
    // Copies the bytes of each float in the machine's own order, which is how a back end on the
    // same machine would place them in the buffer.
    auto f32 = [](std::initializer_list<float> values) {
        std::vector<uint8_t> out;
        for (float v : values) {
            uint8_t b[4];
            memcpy(b, &v, 4);
            out.insert(out.end(), b, b + 4);
        }
        return out;
    };
    auto s16 = [](std::initializer_list<int16_t> values) {
        std::vector<uint8_t> out;
        for (int16_t v : values) {
            uint8_t b[2];
            memcpy(b, &v, 2);
            out.insert(out.end(), b, b + 2);
        }
        return out;
    };
    // Wider integers keep their top 16 bits without rounding: 0x123456 becomes 0x1234. Floats are
    // scaled by 32767, cut toward zero and limited: 0.5 gives 16383, -0.25 gives -8191, 1.5 gives
    // 32767. Mono is copied to both channels of a pair, and channels the input lacks are filled
    // with zeros. The down-mix gives slightly more than the mean, 20043 for two samples of 20000,
    // so two of 32767 would come to about 32837 and are held at 32767.
    std::vector<Row> rows = {
        {"24-bit in 4 LE", 1, 3, 1, 0, {0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x80, 0x00}, {{0, 0, 0x1234}, {0, 1, -32768}}},
        {"24-bit packed LE", 1, 4, 1, 0, {0x56, 0x34, 0x12, 0x00, 0x00, 0x80}, {{0, 0, 0x1234}, {0, 1, -32768}}},
        {"24-bit in 4 BE", 1, 6, 1, 0, {0x00, 0x12, 0x34, 0x56, 0x00, 0x80, 0x00, 0x00}, {{0, 0, 0x1234}, {0, 1, -32768}}},
        {"24-bit packed BE", 1, 7, 1, 0, {0x12, 0x34, 0x56, 0x80, 0x00, 0x00}, {{0, 0, 0x1234}, {0, 1, -32768}}},
        {"32-bit LE", 1, 1, 1, 0, {0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x80}, {{0, 0, 0x1234}, {0, 1, -32768}}},
        {"32-bit BE", 1, 8, 1, 0, {0x12, 0x34, 0x56, 0x78, 0x80, 0x00, 0x00, 0x00}, {{0, 0, 0x1234}, {0, 1, -32768}}},
        {"float limited", 1, 9, 1, 0, f32({0.5f, 1.5f, -1.5f, -0.25f}),
         {{0, 0, 16383}, {0, 1, 32767}, {0, 2, -32768}, {0, 3, -8191}}},
        {"float stereo to 3", 2, 9, 3, 7, f32({0.5f, -0.5f}), {{7, 0, 16383}, {8, 0, -16383}, {9, 0, 0}}},
        {"mono to 2 at 4", 1, 0, 2, 4, s16({1000, -7}), {{4, 0, 1000}, {5, 0, 1000}, {4, 1, -7}, {5, 1, -7}}},
        {"stereo down-mix", 2, 0, 1, 3, s16({20000, 20000, 32767, 32767, -20000, -20000}),
         {{3, 0, 20043}, {3, 1, 32767}, {3, 2, -20043}}},
        {"stereo to 4", 2, 0, 4, 10, s16({11, 22}), {{10, 0, 11}, {11, 0, 22}, {12, 0, 0}, {13, 0, 0}}},
    };
    for (const Row &r : rows) {
        AudInPcmCap *cap = Describe(id, r.channels, r.format, 48000, r.itemChannels, r.equip);
        // A frame at 48 kHz is 384 samples a channel, far more than a row supplies; the rest must
        // be silence and not the bytes of the row before.
        memset(AiState().capBuffer[id], 0, AI_CAP_BUFFER_BYTES);
        memcpy(AiState().capBuffer[id], r.bytes.data(), r.bytes.size());
        // The pattern makes an expected 0 meaningful: it shows the converter wrote silence into
        // the channel instead of skipping it. Sixteen buffers cover the highest one a row names,
        // 13.
        for (uint32_t c = 0; c < 16; ++c) {
            std::fill(std::begin(AiState().chanBuf16[c]), std::end(AiState().chanBuf16[c]), int16_t(0x5555));
        }
        EXPECT_TRUE(AiConvertFrame(id, cap)) << r.what;
        for (const auto &[chan, index, value] : r.expect) {
            EXPECT_EQ(AiState().chanBuf16[chan][index], value) << r.what << " channel " << chan << " sample " << index;
        }
    }
    // Channels beyond the last one: nothing converted.
    AudInPcmCap *cap = Describe(id, 1, 0, 48000, 2, 179);
    // Buffer 179 exists, but the item's second channel would be 180, which does not. The item is
    // refused as a whole, so even the valid buffer must keep its 77, while the non-zero input byte
    // would show up if it were converted.
    AiState().chanBuf16[179][0] = 77;
    AiState().capBuffer[id][0] = 1;
    EXPECT_FALSE(AiConvertFrame(id, cap));
    EXPECT_EQ(AiState().chanBuf16[179][0], 77);
    // The byte swap leaves an odd last byte.
    uint8_t swap[3] = {1, 2, 3};
    // Swaps in pairs: 1 2 becomes 2 1, and the 3 has no partner.
    SwapsBigSmallEndian(swap, 3);
    EXPECT_EQ(swap[0], 2);
    EXPECT_EQ(swap[1], 1);
    EXPECT_EQ(swap[2], 3);
}

TEST_F(HalAiInternal, FrameRecordsOnePerItem)
{
    AudInPcmCap *cap = Describe(15, 1, 0, 44100, 1, 20);
    cap->itemNum = 4;
    // Four items on one device, each for a different rule: a plain 16-bit one, one whose channel
    // does not exist, one on the SCO port with its own sample rate, and a 24-bit one.
    cap->items[0] = AudInItem{40, 1, 0, 0, 1, 20, 16};
    cap->items[1] = AudInItem{41, 1, 0, 0, 1, 180, 16};  // no such channel: skipped
    cap->items[2] = AudInItem{AI_INPORT_SCO, 1, 0, 0, 1, 21, 16};
    cap->items[3] = AudInItem{42, 1, 0, 0, 1, 22, 24};
    (void)AiAdaptSetScoSampleFunc(1);
    // Called straight on the test's thread, with no capture and no conversion before it: what
    // counts here is the record built for each item, not the samples.
    AudPutFrameIntoAI(&AiState().devices[15], cap);
    std::vector<halai_test::Frame> frames;
    {
        // Device threads write to the recorder as well, so the frames are copied out under its
        // lock and checked afterwards without it.
        std::lock_guard<std::mutex> lock(Rec().mutex);
        frames = Rec().frames;
    }
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(Rec().CountLog("Invalid dataAdrrIndex[180]"), 1u);
    EXPECT_EQ(frames[0].info.inPort, 40u);
    EXPECT_EQ(frames[0].info.frameLenIdx, 1u);  // 44.1 kHz moves 10 ms frames
    EXPECT_EQ(frames[0].info.sampleRateIdx, 4u);
    EXPECT_EQ(frames[0].info.bytesPerSample, 2u);
    EXPECT_EQ(frames[0].info.data, static_cast<void *>(AiState().chanBuf16[20]));
    EXPECT_EQ(frames[0].info.isDriver, 0u);
    EXPECT_EQ(frames[1].info.inPort, AI_INPORT_SCO);
    // The SCO item takes its rate index from the SCO setting made before the call, not from the
    // device: the device's 44.1 kHz is index 4, as in the first record.
    EXPECT_EQ(frames[1].info.sampleRateIdx, 1u);
    // 24-bit samples travel in 32-bit words, so this record points into the 32-bit channel
    // buffers.
    EXPECT_EQ(frames[2].info.bytesPerSample, 4u);
    EXPECT_EQ(frames[2].info.data, static_cast<void *>(AiState().chanBuf32[22]));
    (void)AiAdaptSetScoSampleFunc(0);
}

// ---- The capture routine on a device thread --------------------------------------------------

std::atomic<uint32_t> g_reads{0};
// This and the two report counts are snapshots the script takes on the device thread at its 126th
// read. The later failures and reopens go on changing the live values, so they could not be
// checked once the routine has ended.
std::atomic<uint32_t> g_failuresCounted{0};
std::atomic<uint32_t> g_upReports{0};
std::atomic<uint32_t> g_downReports{0};
// The expected log lines contain this id as a literal 16.
constexpr uint32_t kScriptId = 16;

// 70 reads with sound, 50 empty ones, 5 answers 0x801B0010, then -2 for ever.
int32_t ScriptedRead(PcmBackendHandle *, void *buffer, uint32_t bytes)
{
    // Counts from 1 and runs on across reopens, so a reopened device goes on failing instead of
    // starting the script again.
    uint32_t n = ++g_reads;
    if (n <= 70) {
        auto *p = static_cast<int16_t *>(buffer);
        for (uint32_t i = 0; i < bytes / 2; ++i) {
            // A constant other than 0 tells a frame delivered as read from one that was silenced.
            p[i] = 1000;
        }
        return static_cast<int32_t>(bytes);
    }
    if (n <= 120) {
        return AUD_BACKEND_READ_SHORT;
    }
    if (n <= 125) {
        return AUD_BACKEND_WRITE_NOT_DONE;
    }
    // Taken on entry to the first -2 read, when the outcome of read 125 has been dealt with and no
    // -2 has been answered yet.
    if (n == 126) {
        g_failuresCounted = AiState().devices[kScriptId].retNoneZreoTime;
        g_upReports = static_cast<uint32_t>(Rec().CountStatus(30, 1, 1));
        g_downReports = static_cast<uint32_t>(Rec().CountStatus(30, 1, 0));
    }
    return -2;
}

// The scripted device of the given direction on input port 30, opened and run until its routine
// has ended (the script ends it by its failures).
struct ScriptedDevice : HalAiInternal {
    using HalAiInternal::Describe;
};

void RunScriptedDevice(uint32_t direction, AiReadFunc read = ScriptedRead, int64_t (*clock)(void) = nullptr)
{
    // Static, because the HAL keeps a pointer to it: if an assertion below returns early, a device
    // thread may outlive this call. Being static it also keeps the clock of an earlier run, so the
    // clock is set on each call.
    static AudHalClockSeam seam{nullptr, NoSleep};
    seam.monotonicNs = clock;
    AudHalSetClockSeam(&seam);
    // The counter, the read function and the table entry must all be ready before the open, since
    // the device thread may read at once.
    g_reads = 0;
    AiSetReadSeam(read);
    // Describe is protected in the fixture; the using declaration in the derived struct opens it
    // to this free function.
    AudInPcmCap *cap = ScriptedDevice::Describe(kScriptId, 1, 0, 48000, 1, 50);
    cap->portType = 5;
    cap->inPort = 30;
    AudPcmDevInfo &d = AiState().devices[kScriptId];
    // Describe has set the device up as an input; this second call gives it the direction asked
    // for.
    AudInitPcmDevCfg(&d, &cap->dev, AudInCap, direction);
    // A fatal assertion leaves only this function, not the test. Callers therefore wrap the call
    // in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(AudHalOpenPcmDev(&d), 0u);
    // Once no device thread is alive, nothing changes the recorder or the device state any more,
    // and the callers can check them at leisure.
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudHalLiveDeviceThreads() == 0; }, 30000));
}

TEST_F(HalAiInternal, CaptureRoutineStatusSilenceFailuresAndReopenLadder)
{
    ASSERT_NO_FATAL_FAILURE(RunScriptedDevice(AUD_PCM_DIRECT_IN));
    AudPcmDevInfo &d = AiState().devices[kScriptId];

    // The first 60 frames with sound are delivered silent, the 61st as read.
    std::vector<halai_test::Frame> frames = Rec().FramesOn(30);
    // At least 70 and not exactly: failing reads deliver frames too.
    ASSERT_GE(frames.size(), 70u);
    for (uint32_t i = 0; i < 60; ++i) {
        ASSERT_EQ(frames[i].samples[0], 0) << "frame " << i;
    }
    EXPECT_EQ(frames[60].samples[0], 1000);
    // The last sample of the frame: 48 kHz at 8 ms is 384 samples, index 0 to 383.
    EXPECT_EQ(frames[60].samples[383], 1000);
    EXPECT_EQ(frames[60].info.sampleRateIdx, 5u);
    // Up after 51 good reads, down after 50 empty ones, each reported once.
    EXPECT_EQ(g_upReports.load(), 1u);
    EXPECT_EQ(g_downReports.load(), 1u);
    // 0x801B0010 is negative as the 32-bit result it is: five failures counted.
    EXPECT_EQ(g_failuresCounted.load(), 5u);
    // Ten -2 answers ask for a reopen; after the third the device is closed.
    EXPECT_EQ(Rec().CountLog("Pcm Device reOpenCnt 1 [16]"), 1u);
    EXPECT_EQ(Rec().CountLog("Pcm Device reOpenCnt 3 [16]"), 1u);
    EXPECT_EQ(Rec().CountLog("Pcm Device reOpenCnt 5 [16]"), 1u);
    EXPECT_EQ(Rec().CountLog("Pcm Device reOpenCnt over5 [16]"), 1u);
    // The first open and the three reopens.
    EXPECT_EQ(Rec().CountLog("AudInCap start device id: 16"), 4u);
    EXPECT_EQ(d.threadCreated.load(), 0u);
}

// What a render endpoint plays (the share's capture) is delivered as read from its first frame:
// the silent start of a microphone's open is no pop to hide there but the start of the sound
// already under way, while a microphone keeps it.
TEST_F(HalAiInternal, TheFirstFramesAreSilentForAMicrophoneOnlyNotForWhatAnEndpointPlays)
{
    // Both rows run the same script, so the direction alone decides how many frames are silenced.
    struct Row {
        const char *name;
        uint32_t direction;
        uint32_t silentFrames;
    };
    for (const Row &row : {Row{"played output", AUD_PCM_DIRECT_STREAM_CAPTURE, 0u},
                           Row{"microphone", AUD_PCM_DIRECT_IN, 60u}}) {
        SCOPED_TRACE(row.name);
        // Both rows deliver on port 30; without this, FramesOn would return the frames of the
        // first row again in the second.
        Rec().Clear();
        ASSERT_NO_FATAL_FAILURE(RunScriptedDevice(row.direction));
        const std::vector<halai_test::Frame> frames = Rec().FramesOn(30);
        ASSERT_GE(frames.size(), 70u);
        for (uint32_t i = 0; i < 70u; ++i) {
            // For the microphone, frames 0 to 59 must be 0 and frames 60 to 69 must be 1000; for
            // the played output all 70 are 1000.
            ASSERT_EQ(frames[i].samples[0], i < row.silentFrames ? 0 : 1000) << "frame " << i;
        }
    }
}

// A read that blocks past the delivery limit (29 999 us) loses its frame: never handed to the
// engine, and said so in the log with the count so far. A read that blocks just under the limit
// is delivered.
std::atomic<int64_t> g_fakeNs{1000000000};
// fetch_add returns the value before the addition, so 1000 is added again to return the new time.
// The clock is not reset between runs; only differences between two looks matter.
int64_t FakeNow()
{
    return g_fakeNs.fetch_add(1000) + 1000;  // a microsecond a look: time goes on between reads
}

int32_t SlowReads(PcmBackendHandle *, void *buffer, uint32_t bytes)
{
    const uint32_t n = ++g_reads;
    if (n > 200u) {
        return -2;  // the reopen ladder ends the routine
    }
    if (n == 100u || (n >= 150u && n <= 152u)) {
        // 30 ms in nanoseconds, or 30000 us, just past the limit. The routine sees the time jump
        // between its looks before and after the read, with no real waiting.
        g_fakeNs.fetch_add(30000000);
    } else if (n == 120u) {
        // 29990 us. The gap of 9 us to the limit leaves room for the microsecond that each look at
        // the clock adds.
        g_fakeNs.fetch_add(29990000);
    }
    auto *p = static_cast<int16_t *>(buffer);
    for (uint32_t i = 0; i < bytes / 2; ++i) {
        // Each frame carries the number of its read, so the delivered samples show exactly which
        // reads are missing.
        p[i] = static_cast<int16_t>(n);
    }
    return static_cast<int32_t>(bytes);
}

TEST_F(HalAiInternal, AFrameWhoseReadBlockedPastTheLimitIsNotDeliveredAndLogged)
{
    // Captured as played output, because a microphone's first 60 frames would be silenced and lose
    // their read numbers.
    ASSERT_NO_FATAL_FAILURE(RunScriptedDevice(AUD_PCM_DIRECT_STREAM_CAPTURE, SlowReads, FakeNow));
    // Reads 1 to 200 without 100, 150, 151 and 152: 196 values. Read 120 stays in, being just
    // under the limit.
    std::vector<int16_t> expected;
    for (int16_t n = 1; n <= 200; ++n) {
        if (n != 100 && (n < 150 || n > 152)) {
            expected.push_back(n);
        }
    }
    std::vector<int16_t> delivered;
    for (const halai_test::Frame &f : Rec().FramesOn(30)) {
        if (delivered.size() < expected.size()) {  // the failed reads after them deliver what was last read
            delivered.push_back(f.samples[0]);
        }
    }
    EXPECT_EQ(delivered, expected);
    EXPECT_EQ(Rec().CountLog("Dev16 frame not delivered: its read blocked 30"), 1u);
    EXPECT_EQ(Rec().CountLog("past 29999 us, 1 so far"), 1u);
    // Four frames are lost in all, but the second to the fourth add no line of their own.
    EXPECT_EQ(Rec().CountLog("frame not delivered"), 1u) << "one line for the first, then one in a hundred";
}

// ---- Device events ---------------------------------------------------------------------------

AudMonitEventInfo UsbEvent(uint8_t insert, int32_t card)
{
    // Insert 1 announces a microphone and 0 its removal. The card id stands both in the event and
    // in its PCM configuration, and the two are kept equal.
    AudMonitEventInfo e{};
    e.eventType = AUD_MONIT_EVENT_CONNECT_CHANGE;
    e.portType = AI_PORT_TYPE_USB_MIC;
    e.direct = AUD_PCM_DIRECT_IN;
    e.insert = insert;
    e.cardId = card;
    e.hasIds = 1;
    e.hasRate = 1;
    e.pcmConfig.card = static_cast<uint32_t>(card);
    e.pcmConfig.direct = AUD_PCM_DIRECT_IN;
    e.pcmConfig.channels = 1;
    e.pcmConfig.rate = 48000;
    e.pcmConfig.period_size = 384;
    e.pcmConfig.period_count = 4;
    return e;
}

TEST_F(HalAiInternal, UsbMicrophoneSlots)
{
    AudHalClockSeam seam{nullptr, NoSleep};
    AudHalSetClockSeam(&seam);
    // Cards fill the slots in order, and slot n reports on port 24 + n: card 11 goes to port 24,
    // card 16 to port 29. A removal reports card 0 on the port of its slot, and a step that must
    // do nothing has an empty list.
    struct Step {
        uint8_t insert;
        int32_t card;
        std::vector<std::pair<uint32_t, uint32_t>> cards;  // setUsbMicCard calls it makes
    } steps[] = {
        {1, 11, {{24, 11}}}, {1, 12, {{25, 12}}}, {1, 13, {{26, 13}}}, {1, 14, {{27, 14}}},
        {1, 15, {{28, 15}}}, {1, 16, {{29, 16}}},
        {1, 17, {}},           // a seventh microphone is ignored
        {0, 14, {{27, 0}}},    // removal by card id frees its slot only
        {0, 99, {}},           // an unknown card
        {1, 18, {{27, 18}}},   // the freed slot is taken again
    };
    for (const Step &s : steps) {
        // Cleared for each step, so the comparisons below see the calls of this event alone.
        Rec().Clear();
        AudMonitEventInfo e = UsbEvent(s.insert, s.card);
        EXPECT_EQ(AIAdaptCMDControl(AIADAPT_E_CMD_DEVICE_EVENT, &e), AI_ADAPT_OK);
        std::lock_guard<std::mutex> lock(Rec().mutex);
        EXPECT_EQ(Rec().usbCards, s.cards) << int(s.insert) << " card " << s.card;
        for (const auto &[port, card] : s.cards) {
            // Exactly one mapping call is expected, with the insert value of the event as its
            // state. For the port status, just the first report is checked.
            EXPECT_EQ(Rec().aiMap, (std::vector<Call>{{port, 0, s.insert}}));
            EXPECT_EQ(Rec().portStatus.front(), (Call{port, 0, s.insert}));
        }
    }
    // The slots belong to devices 8 to 13. The card ids are read back from the devices because the
    // fourth slot no longer holds its first card. Emptying them matters beyond this test, as
    // devices 12 and 13 are used again below.
    for (uint32_t slot = 0; slot < AI_PCM_USB_MIC_NUM; ++slot) {
        AudMonitEventInfo e = UsbEvent(0, static_cast<int32_t>(AiState().devices[8 + slot].cardId));
        (void)AIAdaptCMDControl(AIADAPT_E_CMD_DEVICE_EVENT, &e);
    }
    for (uint32_t slot = 0; slot < AI_PCM_USB_MIC_NUM; ++slot) {
        EXPECT_EQ(AiState().usbSlotTaken[slot], 0u);
    }
}

// The sleeps of the mutually exclusive wait, counted; the other device's thread ends at the
// fifth unless told to stay.
std::atomic<uint32_t> g_waitSleeps{0};
std::atomic<bool> g_otherStays{false};
void CountingSleep(uint32_t)
{
    // The wait calls this between its looks at the other device, so the state can change in the
    // middle of the wait without a second thread.
    if (++g_waitSleeps == 5 && !g_otherStays.load()) {
        AiState().devices[12].threadCreated.store(0);
    }
}

TEST_F(HalAiInternal, RateChangeWaitsForTheMutuallyExclusiveDevice)
{
    AudHalClockSeam seam{nullptr, CountingSleep};
    AudHalSetClockSeam(&seam);
    // First the other device ends at the fifth sleep, then it stays open and the wait has to run
    // out.
    for (bool stays : {false, true}) {
        Rec().Clear();
        g_waitSleeps = 0;
        g_otherStays = stays;
        AudInPcmCap *cap = Describe(13, 2, 0, 48000, 2, 60);
        cap->portType = 4;
        cap->inPort = 33;
        cap->openpcm = 1;
        cap->mutexNum = 1;
        // Device 13 must not run together with device 12, which is marked open by its flag alone.
        cap->mutexPcm[0] = 12;
        snprintf(AiState().devices[12].pcmName, sizeof(AiState().devices[12].pcmName), "Other");
        AiState().devices[12].threadCreated.store(1);
        AudMonitEventInfo e{};
        e.eventType = AUD_MONIT_EVENT_SAMPLE_CHANGE;
        e.portType = 4;
        e.direct = AUD_PCM_DIRECT_IN;
        e.insert = 1;
        e.hasRate = 1;
        e.pcmConfig.rate = 5000;  // too low: the device stops, the port reports 0
        EXPECT_EQ(AIAdaptCMDControl(AIADAPT_E_CMD_DEVICE_EVENT, &e), AI_ADAPT_OK);
        if (stays) {
            // The wait is bounded: after 49 sleeps it gives up and logs the line checked next.
            EXPECT_EQ(g_waitSleeps.load(), 49u);
            EXPECT_EQ(Rec().CountLog("pcm dev[Dev13] is waiting for openning, dev[Other] now is [1]. stop wait time:1000ms."),
                      1u);
        } else {
            // The count in the line matches the sleep at which the other device ended.
            EXPECT_EQ(Rec().CountLog("mutex pcm[Other] status[0], try open target pcm[Dev13] end. cnt:5"), 1u);
        }
        // Reported in both cases: a wait that ran out does not keep the event from being finished.
        EXPECT_EQ(Rec().CountStatus(33, 1, 0), 1u);
        AiState().devices[12].threadCreated.store(0);
    }
}

// ---- Configuration file ----------------------------------------------------------------------

std::string Items(uint32_t count)
{
    // Repeats one and the same item, since the test is after the number kept and not after
    // differing contents.
    std::string out;
    for (uint32_t i = 0; i < count; ++i) {
        out += "<item inport=\"AUDIO_INPORT_SHARE\" enable=\"true\" channel=\"2\" equip=\"AUD_INPUT_E_SHARE_L\"/>";
    }
    return out;
}

TEST_F(HalAiInternal, ConfigurationRows)
{
    vyra::test::TempDir dir;
    // The loader is given the base folder with its trailing slash and looks for
    // audio/vyra_audio_hal_ai.xml below it, so the subfolder must exist before the first write.
    mkdir((dir.path() + "/audio").c_str(), 0755);
    const std::string base = dir.path() + "/";
    auto write = [&](const std::string &text) {
        // Opening the stream empties the file, and the temporary is destroyed at the end of the
        // statement, so the text is complete on disk before it is loaded.
        std::ofstream(base + "audio/vyra_audio_hal_ai.xml") << text;
    };
    // Result 1 is for a file without the expected root; unknown names, surplus items and bad
    // offsets still load with 0, so what became of them shows only in the tables the check looks
    // at.
    struct Row {
        const char *what;
        std::string xml;
        uint32_t result;
        std::function<void()> check;
    } rows[] = {
        {"wrong root", "<config><inputCapability/></config>", 1u, [] {}},
        {"item without config",
         "<audioconfig><inputCapability><item pcmid=\"AUDIO_E_PCM_DEV_SHARE\" audioType=\"6\"/></inputCapability>"
         "</audioconfig>",
         0u,
         [] {
             const AudInPcmCap *cap = AudGetInPcmCapById(19);
             // Leaves just this lambda when it fails, which is enough to keep the null pointer
             // from being used below.
             ASSERT_NE(cap, nullptr);
             EXPECT_EQ(cap->dev.pcmCfg.rate, 0u);
             EXPECT_EQ(cap->dev.taskAffinity, 255u);
             EXPECT_EQ(cap->portType, AI_PORT_TYPE_NONE);
             EXPECT_EQ(cap->inPort, AI_INPORT_NONE);
             EXPECT_EQ(AudGetInPcmCapById(20), nullptr);
             // Its thread is refused by the device layer.
             AudPcmDevInfo d{};
             AudInitPcmDevCfg(&d, &cap->dev, AudInCap, AUD_PCM_DIRECT_IN);
             // Refused because the item had no config element, so its rate is 0.
             EXPECT_EQ(AudHalOpenPcmDev(&d), 1u);
         }},
        {"driver marking",
         "<audioconfig><inputCapability driverType=\"1\" driverId=\"AUDIO_E_PCM_DEV_UAC_IN\" terminaltype=\"7\">"
         "<item pcmid=\"AUDIO_E_PCM_DEV_UAC_IN\"><config rate=\"48000\" stop=\"12\"/></item>"
         "<item pcmid=\"AUDIO_E_PCM_DEV_SOFT_MIC\"><config rate=\"48000\" stop=\"0x1F\"/></item>"
         "<item pcmid=\"NO_SUCH_PCM\"/></inputCapability></audioconfig>",
         0u,
         [] {
             // The driver mark goes to the device named by driverId alone; device 21 in the same
             // block stays unmarked. The item with an unknown pcmid is passed over without failing
             // the load.
             EXPECT_EQ(AudGetInPcmCapById(3)->isDriver, 1u);
             EXPECT_EQ(AudGetInPcmCapById(3)->driverType, 1u);
             EXPECT_EQ(AudGetInPcmCapById(3)->dev.pcmCfg.stop, 0xFFFFFFFFu);  // not hexadecimal
             EXPECT_EQ(AudGetInPcmCapById(21)->isDriver, 0u);
             EXPECT_EQ(AudGetInPcmCapById(21)->dev.pcmCfg.stop, 0x1Fu);
             EXPECT_EQ(AiState().terminalType, 7u);
         }},
        {"110 items keep 109",
         "<audioconfig><inputCapability><item pcmid=\"AUDIO_E_PCM_DEV_SHARE\"><device>" + Items(110) +
             "</device><mutexPcm><item pcmId=\"AUDIO_E_PCM_DEV_UAC_IN\"/><item pcmId=\"BAD\"/>"
             "<item pcmId=\"AUDIO_E_PCM_DEV_IIS_IN_1\"/><item pcmId=\"AUDIO_E_PCM_DEV_IIS_IN_2\"/>"
             "<item pcmId=\"AUDIO_E_PCM_DEV_IIS_IN_3\"/><item pcmId=\"AUDIO_E_PCM_DEV_HDMI_IN_1\"/>"
             "<item pcmId=\"AUDIO_E_PCM_DEV_HDMI_IN_2\"/></mutexPcm></item></inputCapability></audioconfig>",
         0u,
         [] {
             const AudInPcmCap *cap = AudGetInPcmCapById(19);
             // Of 110 items, those at index 0 to 108 are kept and the last is dropped.
             EXPECT_EQ(cap->itemNum, 109u);
             EXPECT_EQ(cap->items[108].inPort, 58u);
             EXPECT_EQ(cap->items[108].equip, 75u);
             // The item text names no bit width, so 16 is the default.
             EXPECT_EQ(cap->items[108].bit, 16u);
             // Seven entries are listed. The unknown name takes no place, and of the six valid
             // ones the first five are kept, so the second HDMI input is dropped and the first one
             // ends up at index 4.
             EXPECT_EQ(cap->mutexNum, 5u);
             EXPECT_EQ(cap->mutexPcm[0], 3u);
             EXPECT_EQ(cap->mutexPcm[4], 4u);
         }},
        {"slot offsets inside the block",
         "<audioconfig><inputCapability arraymic=\"1\"/><mic_check_slot checkData=\"0xA5\" slotByteNum=\"16\" "
         "frameOffset=\"16\" slotNum=\"0\"/></audioconfig>",
         0u, [] { EXPECT_EQ(AiCapability().arrayMicCtrl, 1u); }},
        {"slot offsets leaving the block",
         "<audioconfig><inputCapability arraymic=\"1\"/><mic_check_slot checkData=\"0xA5\" slotByteNum=\"16\" "
         "frameOffset=\"60\" slotNum=\"0\"/></audioconfig>",
         0u, [] { EXPECT_EQ(AiCapability().arrayMicCtrl, 0u); }},
        {"microphone control layout",
         "<audioconfig><mic_ctrl_adapt usedMicNum=\"2\" aiSlotNum=\"8\" aoSlotNum=\"4\" ctrlSlotOffset=\"6\">"
         "<ctrl_item id=\"1\" ctrl_fir=\"7\" ctrl_sec=\"9\" byteoffset=\"300\" bitoffset=\"2\" mask=\"0x1F\"/>"
         "<mic_key_bit byteoffset=\"3\" bitoffset=\"4\" mask=\"0x80\"/>"
         "<ctrl_item id=\"3\"/><ctrl_item id=\"2\" ctrl_fir=\"5\"/></mic_ctrl_adapt></audioconfig>",
         0u,
         [] {
             const AudioMicCtrlLayout &l = AiMicCtrlLayout();
             EXPECT_EQ(l.usedMicNum, 2u);
             EXPECT_EQ(l.ctrlSlotOffset, 6u);
             EXPECT_EQ(l.ctrl[1].ctrlFir, 7u);
             EXPECT_EQ(l.ctrl[1].ctrlSec, 9u);
             // The offset is kept in one byte, so 300 becomes 44.
             EXPECT_EQ(l.ctrlItem[1].byteOffset, 300u & 0xFF);
             EXPECT_EQ(l.ctrlItem[1].mask, 0x1Fu);
             EXPECT_EQ(l.keyBit.mask, 0x80u);
             EXPECT_EQ(l.ctrl[2].ctrlFir, 0u);  // read no further after id 3
         }},
    };
    for (const Row &r : rows) {
        // Both tables are cleared for each row, so a value left by the row before can neither
        // satisfy a check nor spoil one.
        memset(&AiCapability(), 0, sizeof(AudHaiDevCapability));
        memset(&AiMicCtrlLayout(), 0, sizeof(AudioMicCtrlLayout));
        write(r.xml);
        EXPECT_EQ(AudioInitAiDevicesConfig(base.c_str()), r.result) << r.what;
        // Names the row in failures reported from inside the check, which does not know it.
        SCOPED_TRACE(r.what);
        r.check();
    }
    EXPECT_EQ(AudioInitAiDevicesConfig((base + "missing/").c_str()), 1u);
    EXPECT_GE(Rec().CountLog("load ai config faild. root not find."), 1u);
    // CountLog matches part of a line, so this text also counts the longer line about the root.
    // The two are the wrong root and the missing folder.
    EXPECT_EQ(Rec().CountLog("load ai config faild."), 2u);
    EXPECT_EQ(Rec().CountLog("0 auds_ai_config.cpp: parse devicesInfo[108]: {inport:58, enable:1, toAm:0, toAo:0, "
                             "startEquip:75, channel:2, bit:16}"),
              1u);
}

// The input file shipped with the client: the share device follows the monitor's share port
// and records its endpoint's monitor; the soft microphone drives the engine.
TEST_F(HalAiInternal, ShippedInputConfiguration)
{
    const std::string dir = std::string(SHIPPED_CONFIG_DIR) + "/";
    ASSERT_EQ(AudioInitAiDevicesConfig(dir.c_str()), 0u);
    // Found by port type, the way a monitor event refers to it, and then compared with the device
    // id expected behind it.
    const AudInPcmCap *share = AudGetInPcmCapByPortType(20);  // AUDIO_PORT_SHARE
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->dev.pcmDevID, 19u);
    EXPECT_EQ(share->dev.audioType, static_cast<uint32_t>(AUD_BACKEND_WINAUDIO));
    EXPECT_EQ(share->dev.defaultOpen, 0u);
    EXPECT_EQ(share->inPort, 58u);
    EXPECT_EQ(share->openpcm, 1u);
    ASSERT_EQ(share->itemNum, 1u);
    EXPECT_EQ(share->items[0].equip, 75u);
    // The configured rate, channels and format must fit the capture buffer at 8 ms, or the device
    // would be refused when it is opened.
    EXPECT_TRUE(AudPcmCaptureFrameFits(&share->dev.pcmCfg, 8));
    for (uint32_t id : {20u, 21u, 22u}) {
        const AudInPcmCap *cap = AudGetInPcmCapById(id);
        ASSERT_NE(cap, nullptr) << id;
        // The NONE values serve as upper bounds: a configured port or port type lies below them.
        EXPECT_LT(cap->inPort, AI_INPORT_NONE) << id;
        EXPECT_LT(cap->portType, AI_PORT_TYPE_NONE) << id;
        EXPECT_LT(cap->items[0].equip, AI_CHANNEL_NUM) << id;
    }
    // The PC's microphone, the share's capture and the BYOM speaker's capture each may pace the
    // engine, the one that opened first while it stays open (a PC without a microphone still
    // encodes its shared sound, and what meeting programs play into the BYOM speaker).
    for (uint32_t id : {19u, 20u, 21u}) {
        // Device 19 was found above and 20 and 21 in the loop before, so the pointers are not
        // checked again here.
        EXPECT_EQ(AudGetInPcmCapById(id)->isDriver, 1u) << id;
        EXPECT_EQ(AudGetInPcmCapById(id)->driverType, 1u) << id;
    }
    EXPECT_EQ(AudGetInPcmCapById(22u)->isDriver, 0u) << "the ultrasound microphone";
}

}  // namespace
