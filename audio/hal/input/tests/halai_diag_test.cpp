// Diagnostics of the input library: the array frame's header search, the I2S counter check with
// its event lists and bad-data stores, the PCM-file injection confined to the diagnostics
// directory, and the debug commands' texts (the snapshot's 100 ms wait through the clock seam).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ai_diag.h"
#include "ai_state.h"
#include "aud_hal_clock.h"
#include "halai_recorder.h"
#include "vyra_test_temp_dir.h"

using halai_test::Rec;

namespace {

struct DebugText {
    uint32_t first, second;
    std::string text;
    uint32_t length;
};
std::vector<DebugText> g_texts;
uint32_t g_infoCalls = 0;
uint32_t g_dataCalls = 0;

void DebugSend(uint32_t first, uint32_t second, const char *text, uint32_t length)
{
    g_texts.push_back({first, second, text, length});
}

int32_t MicInfo(const void *)
{
    ++g_infoCalls;
    return 0;
}

int32_t MicData(const void *)
{
    ++g_dataCalls;
    return 0;
}

class HalAiDiag : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AIAdaptCMDControl(AIADAPT_E_CMD_INIT, nullptr), AI_ADAPT_OK);
        AiAdaptCallbackTable t = halai_test::Table();
        t.debugSendFunc = DebugSend;
        t.micArrayInfoFunc = MicInfo;
        t.micArrayDataFunc = MicData;
        ASSERT_EQ(halai_test::Register(AiAdaptRegCallBackFunc, t), 0u);
        Rec().Clear();
        g_texts.clear();
        g_infoCalls = g_dataCalls = 0;
        memset(&AiCapability(), 0, sizeof(AudHaiDevCapability));
        AiClearSlotCheckArea();
    }
    void TearDown() override { AudHalSetClockSeam(nullptr); }
};

// ---- Array frame header search -------------------------------------------------------------

std::vector<uint8_t> ArrayFrame(std::initializer_list<uint32_t> headerColumns)
{
    std::vector<uint8_t> frame(4 * 768, 0x11);  // slotByteNum 4: 384 rows of 8 bytes
    for (uint32_t r = 0; r < 384; ++r) {
        for (uint32_t c : headerColumns) {
            frame[r * 8 + c] = 0xA5;
        }
    }
    return frame;
}

uint32_t Word(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

TEST_F(HalAiDiag, HeaderSearchOfTheArrayFrame)
{
    AiCapability().arrayMicCtrl = 1;
    AiSlotConfig() = AudsCheckSlotConfig{0xA5, 4, 0, 0};
    uint8_t *block = AiMicSlotBlock();
    struct Row {
        const char *what;
        uint32_t procCnt;
        uint32_t rcvEnable;
        std::initializer_list<uint32_t> columns;
        uint32_t columnBefore;
        uint32_t columnAfter;
        uint32_t lostAfter;
        uint32_t infoCalls;
    } rows[] = {
        {"first ten frames: no search", 10, 1, {3}, 0, 0, 0, 1},
        {"one column found", 11, 1, {3}, 0, 3, 0, 1},
        {"the column still holds the header", 50, 1, {3}, 3, 3, 0, 1},
        {"two columns: lost match", 50, 1, {2, 6}, 0, 0, 1, 1},
        {"none: lost match, no first callback", 50, 0, {}, 0, 0, 1, 0},
    };
    for (const Row &r : rows) {
        memset(block, 0, 8);
        memcpy(block, &r.columnBefore, 4);
        AiState().iis1InProCnt.store(r.procCnt);
        AiState().audMicRcvEnable.store(r.rcvEnable);
        g_infoCalls = g_dataCalls = 0;
        std::vector<uint8_t> frame = ArrayFrame(r.columns);
        AudHalAdaptProMicArrayInfo(frame.data());
        EXPECT_EQ(Word(block), r.columnAfter) << r.what;
        EXPECT_EQ(Word(block + 4), r.lostAfter) << r.what;
        EXPECT_EQ(memcmp(block + 8, frame.data(), frame.size()), 0) << r.what;
        EXPECT_EQ(g_infoCalls, r.infoCalls) << r.what;
        EXPECT_EQ(g_dataCalls, 1u) << r.what;
    }
    AiState().iis1InProCnt.store(0);
    AiState().audMicRcvEnable.store(0);
}

TEST_F(HalAiDiag, FrameHeaderCheckStartsAfterAHundredFrames)
{
    std::vector<uint8_t> frame(2 * 768, 0);  // n = 2: rows of 4 bytes
    for (uint32_t r = 0; r < 384; ++r) {
        frame[r * 4 + 1] = 0x5A << 1;
    }
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(AudsAiCheckFrameHeader(frame.data(), 0x5A, 2, 1), -1);
    }
    EXPECT_EQ(AiDiag().slot.lSlotHeadIndex, 0);
    EXPECT_EQ(AudsAiCheckFrameHeader(frame.data(), 0x5A, 2, 1), 0);
    EXPECT_EQ(AiDiag().slot.lSlotHeadIndex, 1);
    EXPECT_EQ(AiDiag().slot.lLostMach, 0);
    EXPECT_EQ(AudsAiCheckFrameHeader(frame.data(), 0x5A, 49, 1), -1);
    EXPECT_EQ(AudsAiCheckFrameHeader(nullptr, 0x5A, 2, 1), -1);
}

// ---- Counter check ---------------------------------------------------------------------------

TEST_F(HalAiDiag, CounterStreamWithOneBreakAndOneJump)
{
    const AiCheckSlotParam param{0, 0xFFFF, 0, 65536};
    const uint32_t step = 8, k = 2;
    std::vector<uint32_t> slots(384 * step);
    uint32_t counter = 100;
    for (uint32_t f = 0; f < 5; ++f) {
        if (f == 2) {
            counter += 5;  // frame 2 does not follow frame 1
        }
        for (uint32_t r = 0; r < 384; ++r) {
            if (f == 4 && r == 100) {
                counter += 40;  // a jump inside frame 4, between rows 99 and 100
            }
            slots[r * step + k] = counter++ % 65536;
        }
        AudAICheckSlot(0, slots.data(), step, k, &param);
        AiDiag().slot.ulSlotDataCnt = 20;  // checked from here on
    }
    const AiIisCheck &c = AiDiag().slot.iis[0];
    EXPECT_EQ(c.frameConnectCnt, 1u);
    EXPECT_EQ(c.badSlotDataCnt, 1u);
    EXPECT_EQ(c.d0d1NotSyncCnt, 0u);
    EXPECT_EQ(AiDiag().events[0][0][0].valid, 1u);
    EXPECT_EQ(AiDiag().events[0][0][0].value, 0u);
    EXPECT_EQ(AiDiag().events[0][0][1].valid, 0u);
    EXPECT_EQ(AiDiag().events[3][0][0].valid, 1u);
    EXPECT_EQ(AiDiag().events[3][0][1].valid, 0u);
    EXPECT_EQ(AiDiag().badData[0].length, 383u);
    EXPECT_EQ(AiDiag().badData[3].length, 99u);
    EXPECT_EQ(AiDiag().badData[3].values[384 + 99] + 41, AiDiag().badData[3].values[384 + 100]);
}

TEST_F(HalAiDiag, EventListsKeepTheNewestFirstAndAtMost500)
{
    memset(AiDiag().events, 0, sizeof(AiDiag().events));
    for (uint32_t v = 0; v < 1200; ++v) {
        AudAdaptRecordEventTime(5, v);
    }
    const AiEventEntry *first = AiDiag().events[5][0];
    const AiEventEntry *second = AiDiag().events[5][1];
    EXPECT_EQ(first[0].value, 499u);
    EXPECT_EQ(first[499].value, 0u);
    EXPECT_EQ(second[0].value, 1199u);
    EXPECT_EQ(second[499].value, 700u);
    AudAdaptRecordEventTime(9, 1);
    EXPECT_EQ(Rec().CountLog("Bad enEventType[0x9]"), 1u);
}

// ---- PCM-file injection ----------------------------------------------------------------------

void WritePcm(const std::string &path, uint32_t frames, int16_t base)
{
    std::vector<int16_t> pcm(frames * 1152);
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<int16_t>(base - static_cast<int16_t>(i % 1000));
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(pcm.data()), pcm.size() * 2);
}

void Enable(const std::string &folder, uint32_t micType)
{
    uint8_t off = 0, on = 1;
    (void)AIAdaptCMDControl(35, &off);
    AudHalAiProPcmData();  // closes what a previous set left open
    ASSERT_EQ(AIAdaptCMDControl(36, &micType), AI_ADAPT_OK);
    ASSERT_EQ(AIAdaptCMDControl(35, &on), AI_ADAPT_OK);
    ASSERT_EQ(AIAdaptCMDControl(37, const_cast<char *>(folder.c_str())), AI_ADAPT_OK);
}

TEST_F(HalAiDiag, InjectionReadsOnlyFromTheDiagnosticsDirectory)
{
    vyra::test::TempDir diag, outside;
    setenv(AI_DIAG_DIR_ENV, diag.path().c_str(), 1);
    AiState().terminalType = 5;  // two files of three microphones
    WritePcm(diag / "cap_mic1to3_16bit_48k_3c.pcm", 3, -100);
    WritePcm(diag / "cap_mic4to6_16bit_48k_3c.pcm", 2, 3000);

    Enable(diag.path(), 0);
    HalAIInfo &s = AiState();
    AudHalAiProPcmData();  // frame 0 of both
    EXPECT_EQ(s.chanBuf32[0][0], -100);
    EXPECT_EQ(s.chanBuf32[1][0], -101);
    EXPECT_EQ(s.chanBuf32[2][383], static_cast<int16_t>(-100 - (383 * 3 + 2) % 1000));
    EXPECT_EQ(s.chanBuf32[3][0], 3000);
    AudHalAiProPcmData();  // frame 1 of both
    const int32_t secondFrameB = s.chanBuf32[3][0];
    EXPECT_EQ(secondFrameB, static_cast<int16_t>(3000 - 1152 % 1000));
    AudHalAiProPcmData();  // the second file has ended, the first goes on
    EXPECT_EQ(s.chanBuf32[0][0], static_cast<int16_t>(-100 - (2 * 1152) % 1000));
    EXPECT_EQ(s.chanBuf32[3][0], secondFrameB);
    EXPECT_EQ(s.pcmReadEnable, 1u);
    AudHalAiProPcmData();  // both have ended: the set ends by itself
    EXPECT_EQ(s.pcmReadEnable, 0u);
    EXPECT_EQ(Rec().CountLog("read pcm end for 6 mics"), 1u);
    EXPECT_EQ(Rec().CountLog("Open file:" + (diag / "cap_mic1to3_16bit_48k_3c.pcm") + " success"), 1u);

    // Folders that lead out of the directory are refused, and the injection stops.
    WritePcm(outside / "cap_mic1to3_16bit_48k_3c.pcm", 3, 1);
    WritePcm(outside / "cap_mic4to6_16bit_48k_3c.pcm", 3, 1);
    mkdir((diag / "sub").c_str(), 0755);
    ASSERT_EQ(symlink((outside / "cap_mic1to3_16bit_48k_3c.pcm").c_str(), (diag / "sub/cap_mic1to3_16bit_48k_3c.pcm").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), (diag / "link").c_str()), 0);
    for (const std::string &folder : {outside.path(), diag.path() + "/sub/../../" + outside.path().substr(5),
                                      diag / "sub", diag / "link", std::string("relative/dir")}) {
        Rec().Clear();
        Enable(folder, 0);
        AudHalAiProPcmData();
        EXPECT_EQ(s.pcmReadEnable, 0u) << folder;
        EXPECT_EQ(Rec().CountLog("Open file:" + folder + "/cap_mic1to3_16bit_48k_3c.pcm fail"), 1u) << folder;
        EXPECT_EQ(Rec().CountLog("success"), 0u) << folder;
    }

    // One file into the two channels of the first line input.
    WritePcm(diag / "single.pcm", 1, 77);
    Enable(diag / "single.pcm", 1);
    AudHalAiProPcmData();
    EXPECT_EQ(s.chanBuf16[32][0], 77);
    EXPECT_EQ(s.chanBuf16[33][383], static_cast<int16_t>(77 - 383));
    for (int i = 0; i < 3 && s.pcmReadEnable != 0; ++i) {
        AudHalAiProPcmData();
    }
    EXPECT_EQ(s.pcmReadEnable, 0u);
    EXPECT_EQ(Rec().CountLog("read pcm end for single mics"), 1u);
    unsetenv(AI_DIAG_DIR_ENV);
}

// ---- Debug commands --------------------------------------------------------------------------

char *Arg(const char *text)
{
    return const_cast<char *>(text);
}

// The snapshot wait: while the command waits its 100 ms, the capture thread takes a frame.
std::atomic<uint32_t> g_waitedMs{0};
void SnapshotDuringWait(uint32_t us)
{
    g_waitedMs += us / 1000;
    uint8_t frame[64 * 2];
    for (int i = 0; i < 64; ++i) {
        int16_t v = static_cast<int16_t>(i - 2);
        memcpy(frame + 2 * i, &v, 2);
    }
    AiTakeSnapshot(4, frame, sizeof(frame));
}

TEST_F(HalAiDiag, DebugCommandTexts)
{
    char *none[1] = {nullptr};
    EXPECT_EQ(AudhaiDbgGetVersion(0, none, 11, 22), 0);
    ASSERT_EQ(g_texts.size(), 1u);
    EXPECT_EQ(g_texts[0].first, 11u);
    EXPECT_EQ(g_texts[0].second, 22u);
    EXPECT_EQ(g_texts[0].text, "Hal AI version: V2.1.0");
    EXPECT_EQ(g_texts[0].length, 23u);

    struct Row {
        const char *what;
        int32_t (*command)(uint32_t, char **, uint32_t, uint32_t);
        std::vector<const char *> args;
        int32_t result;
        const char *text;  // the one text sent, or null for none
    } rows[] = {
        {"version with an argument", AudhaiDbgGetVersion, {"1"}, -1, "invalid param\r\n"},
        {"info with an argument", AudhaiDbgGetHalAIInfo, {"1"}, -1, "invalid param\r\n"},
        {"I2S with an argument", AudhaiDbgGetIISInfo, {"x"}, -1, "invalid param\r\n"},
        {"call times with an argument", AudhaiDbgGetPcmCallTime, {"1"}, -1, "invalid param\r\n"},
        {"slot data of device 23", AudhaiDbgShowSlotData, {"23", "1"}, -1, "Param Fail\r\n"},
        {"slot data with one argument", AudhaiDbgShowSlotData, {"1"}, -1, "Param Fail\r\n"},
        {"slot data of 385 rows", AudhaiDbgShowSlotData, {"1", "385"}, -1, "Param Fail\r\n"},
        {"slot data, rows not a number", AudhaiDbgShowSlotData, {"1", "2x"}, -1, "Param Fail\r\n"},
        {"device info mode 2", AudhaiDbgGetPcmDevInfo, {"2"}, -1, "invalid param\r\n"},
        {"device info without a mode", AudhaiDbgGetPcmDevInfo, {}, -1, "invalid param\r\n"},
        {"device info, none open", AudhaiDbgGetPcmDevInfo, {"1"}, 0, nullptr},
    };
    for (const Row &r : rows) {
        g_texts.clear();
        std::vector<char *> argv;
        for (const char *a : r.args) {
            argv.push_back(Arg(a));
        }
        argv.push_back(nullptr);
        EXPECT_EQ(r.command(static_cast<uint32_t>(r.args.size()), argv.data(), 1, 2), r.result) << r.what;
        if (r.text == nullptr) {
            EXPECT_TRUE(g_texts.empty()) << r.what;
        } else {
            ASSERT_EQ(g_texts.size(), 1u) << r.what;
            EXPECT_EQ(g_texts[0].text, r.text) << r.what;
        }
    }

    // The snapshot of device 4: two rows of 32 sign-extended samples, eight to a line.
    AudHalClockSeam seam{nullptr, SnapshotDuringWait};
    AudHalSetClockSeam(&seam);
    g_waitedMs = 0;
    g_texts.clear();
    char *slotArgs[] = {Arg("4"), Arg("2"), nullptr};
    EXPECT_EQ(AudhaiDbgShowSlotData(2, slotArgs, 1, 2), 0);
    EXPECT_EQ(g_waitedMs.load(), 100u);
    ASSERT_EQ(g_texts.size(), 2u);
    EXPECT_EQ(g_texts[0].text,
              "000     0xfffffffe 0xffffffff 0x00000000 0x00000001 0x00000002 0x00000003 0x00000004 0x00000005 \r\n"
              "0x00000006 0x00000007 0x00000008 0x00000009 0x0000000a 0x0000000b 0x0000000c 0x0000000d \r\n"
              "0x0000000e 0x0000000f 0x00000010 0x00000011 0x00000012 0x00000013 0x00000014 0x00000015 \r\n"
              "0x00000016 0x00000017 0x00000018 0x00000019 0x0000001a 0x0000001b 0x0000001c 0x0000001d \r\n");
    EXPECT_EQ(g_texts[1].text.substr(0, 20), "001     0x0000001e 0");
    EXPECT_EQ(AiDiag().snapshotRequest[4].load(), 0u);

    // The count table, and the base table's first row.
    g_texts.clear();
    AiState().terminalType = 10;
    EXPECT_EQ(AudhaiDbgGetHalAIInfo(0, none, 1, 2), 0);
    ASSERT_EQ(g_texts.size(), 2u);
    EXPECT_EQ(g_texts[0].text.rfind(
                  "\r\n-------------------------HalAI Base Status---------------------\r\n"
                  "| terminalType        : 10      | aiThreadRunFlag     : 1       | audSleepState       : 0       \r\n"
                  "| isCodecCpu ",
                  0),
              0u)
        << g_texts[0].text;
    EXPECT_NE(g_texts[0].text.find("| scoSample           : 0       | isPdmMic            : 0       "), std::string::npos);
    const uint32_t driven = AiState().driveAICnt.load();
    EXPECT_EQ(g_texts[1].text,
              "\r\n-------------------------HalAI Count Info---------------------\r\n"
              "| iis1InProCnt        : " + std::to_string(AiState().iis1InProCnt.load()) +
                  std::string(10 - std::to_string(AiState().iis1InProCnt.load()).size(), ' ') +
                  "| hdmi1InProCnt       : 0         | uacInProCnt         : 0         \r\n"
                  "| iisResetCnt         : 0         | driveAICnt          : " +
                  std::to_string(driven) + std::string(10 - std::to_string(driven).size(), ' ') +
                  "| addeData            : 00000000\r\n"
                  "| deltaCnt            : 0         | addeCnt             : 0         | deltaResetCnt       : 0         \r\n"
                  "| addeResetCnt        : 0         ");

    // The I2S report.
    g_texts.clear();
    EXPECT_EQ(AudhaiDbgGetIISInfo(0, none, 1, 2), 0);
    ASSERT_EQ(g_texts.size(), 1u);
    EXPECT_EQ(g_texts[0].text.rfind("-------------------------HalAI IIS Info---------------------\r\n"
                                    "ulSlotDataCnt: 0\r\nlSlotHeadIndex: 0\r\nlLostMach: 0\r\n"
                                    "-----------------------------------\r\niis0 badSlotDataCnt : 0\r\n",
                                    0),
              0u)
        << g_texts[0].text;
    EXPECT_NE(g_texts[0].text.find("iis2 d0d1MaxGap(d1-d0) : 0[0]\r\n\r\n"), std::string::npos);
}

}  // namespace
