// Microphone-array control through the command interface: the API command rules and codes, the
// local status copy, the command buffers sent to the arrays, acknowledgements forwarded to the
// master, the gains, the command log ring and the status report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai_mic_ctrl.h"
#include "ai_state.h"
#include "halai_recorder.h"

using halai_test::Rec;

namespace {

class HalAiMic : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(AIAdaptCMDControl(AIADAPT_E_CMD_INIT, nullptr), AI_ADAPT_OK);
        ASSERT_EQ(halai_test::Register(AiAdaptRegCallBackFunc, halai_test::Table()), 0u);
        AudioMicResetForTest();
        Rec().Clear();
        Rec().postResult = 0;
    }
    static void InitModule()
    {
        uint32_t timeouts[8] = {10, 20, 30, 40, 50, 60, 70, 80};
        ASSERT_EQ(AIAdaptCMDControl(19, timeouts), AI_ADAPT_OK);
    }
    // Command 12: a status image of the three arrays.
    static uint32_t Sync(const AudioMicStatus (&image)[3], uint32_t length = 222)
    {
        AudioMicSyncStatusCmd cmd{};
        cmd.image = const_cast<AudioMicStatus *>(image);
        cmd.length = length;
        return AIAdaptCMDControl(12, &cmd);
    }
    // Command 21: an API command.
    static uint32_t Api(uint32_t array, uint32_t id, uint32_t type, void *data, uint32_t length)
    {
        AudioMicCallCtrlCmd call{};
        call.data = data;
        call.dataLen = length;
        call.result = 0x12345678;
        call.cmd = AudioMicApiCmd{array, id, type};
        EXPECT_EQ(AIAdaptCMDControl(21, &call), AI_ADAPT_OK);
        return call.result;
    }
    // Command 22: local status access.
    static uint32_t Local(uint32_t array, uint32_t id, uint32_t type, void *data, uint32_t length)
    {
        AudioMicCallStatusCmd call{};
        call.data = data;
        call.dataLen = length;
        call.result = 0x12345678;
        call.enMicId = array;
        call.enCmdId = id;
        call.enCmdType = type;
        EXPECT_EQ(AIAdaptCMDControl(22, &call), AI_ADAPT_OK);
        return call.result;
    }
};

TEST_F(HalAiMic, ApiCommandRules)
{
    uint8_t buf[64] = {};
    // Without the array module every API command is refused; without postMicCmd even earlier.
    EXPECT_EQ(Api(0, 5, 0, buf, 4), AUDIO_MIC_ERR_NOT_INIT);
    AiAdaptCallbackTable t = halai_test::Table();
    t.postMicCmdFunc = nullptr;
    ASSERT_EQ(halai_test::Register(AiAdaptRegCallBackFunc, t), 0u);
    EXPECT_EQ(Api(0, 5, 0, buf, 4), 1u);
    ASSERT_EQ(halai_test::Register(AiAdaptRegCallBackFunc, halai_test::Table()), 0u);
    InitModule();
    EXPECT_EQ(AIAdaptCMDControl(17, nullptr), AI_ADAPT_OK);

    AudioMicStatus image[3] = {};
    image[1].ver = 0x11223344;
    image[1].key = 1;
    image[1].link = 1;
    image[1].flash[28] = 230;
    struct Row {
        const char *what;
        uint32_t array, id, type, length;
        uint32_t result;
        size_t posted;  // command buffers sent
    } rows[] = {
        {"LED cannot be read", 1, 3, 0, 2, AUDIO_MIC_ERR_CMD_TYPE, 0},
        {"version cannot be written", 1, 0, 1, 4, AUDIO_MIC_ERR_CMD_TYPE, 0},
        {"no command 8", 1, 8, 0, 4, AUDIO_MIC_ERR_CMD_TYPE, 0},
        {"no type 2", 1, 1, 2, 4, AUDIO_MIC_ERR_CMD_TYPE, 0},
        {"no array 3", 3, 1, 0, 4, AUDIO_MIC_ERR_MIC_ID, 0},
        {"link of an unlinked array", 0, 5, 0, 4, 0, 0},
        {"link into 2 bytes", 0, 5, 0, 2, AUDIO_MIC_ERR_LENGTH, 0},
        {"FPGA of an unlinked array", 0, 1, 0, 4, AUDIO_MIC_ERR_NOT_LINKED, 0},
        {"version, local", 1, 0, 0, 4, 0, 0},
        {"gains into 5 bytes", 1, 7, 0, 5, AUDIO_MIC_ERR_LENGTH, 0},
        {"FPGA read goes to the array", 1, 1, 0, 4, 0, 1},
        {"flash write of 51 bytes", 1, 2, 1, 51, AUDIO_MIC_ERR_LENGTH, 0},
        {"flash write of 52 bytes", 1, 2, 1, 52, 0, 1},
        {"LED write", 1, 3, 1, 2, 0, 1},
    };
    ASSERT_EQ(Sync(image), AI_ADAPT_OK);
    for (const Row &r : rows) {
        Rec().Clear();
        for (uint32_t i = 0; i < sizeof(buf); ++i) {
            buf[i] = static_cast<uint8_t>(0xA0 + i);
        }
        EXPECT_EQ(Api(r.array, r.id, r.type, buf, r.length), r.result) << r.what;
        EXPECT_EQ(Rec().posted.size(), r.posted) << r.what;
    }
    // Command 15 asks whether a command and type pair is allowed.
    uint32_t pair[4] = {0, 0, 3, 0};
    EXPECT_EQ(AIAdaptCMDControl(15, pair), 0u);  // the LED cannot be read
    pair[3] = 1;
    EXPECT_EQ(AIAdaptCMDControl(15, pair), AI_ADAPT_OK);
    uint32_t data18[6] = {0, 2, 0, 0, 0, 0};
    EXPECT_EQ(AIAdaptCMDControl(18, data18), AI_ADAPT_OK);
    EXPECT_EQ(data18[4], 52u);
    uint32_t apId[4] = {};
    EXPECT_EQ(AIAdaptCMDControl(20, apId), AI_ADAPT_OK);
    EXPECT_EQ(apId[3], 2u);
    EXPECT_EQ(AIAdaptCMDControl(16, &image[0].link), 0u);  // array 0 is not linked
    uint32_t one = 1;
    EXPECT_EQ(AIAdaptCMDControl(16, &one), AI_ADAPT_OK);
    uint32_t linked = 0;
    EXPECT_EQ(AIAdaptCMDControl(23, &linked), AI_ADAPT_OK);
    EXPECT_EQ(linked, 1u);

    // The buffer of the last flash write: the API command, length 52, the data from offset 24.
    Rec().Clear();
    ASSERT_EQ(Api(1, 2, 1, buf, 52), 0u);
    ASSERT_EQ(Rec().posted.size(), 1u);
    const AudioMicCmdBuf &sent = Rec().posted[0];
    EXPECT_EQ(sent.cmd.enMicId, 1u);
    EXPECT_EQ(sent.cmd.enCmdId, 2u);
    EXPECT_EQ(sent.cmd.enCmdType, 1u);
    EXPECT_EQ(sent.reserved0, 0u);
    EXPECT_EQ(sent.dataLen, 52u);
    EXPECT_EQ(sent.reserved1, 0u);
    EXPECT_EQ(memcmp(sent.data, buf, 52), 0);
    EXPECT_EQ(sent.data[52], 0);
    // An API write leaves the local copy alone: the local flash still has the synced gain byte.
    uint8_t flash[52] = {};
    EXPECT_EQ(Local(1, 2, 0, flash, 52), 0u);
    EXPECT_EQ(flash[28], 230);
    EXPECT_EQ(flash[0], 0);
    // The version answered locally.
    uint32_t ver = 0;
    EXPECT_EQ(Api(1, 0, 0, &ver, 4), 0u);
    EXPECT_EQ(ver, 0x11223344u);
    // A remote read sends length 0.
    Rec().Clear();
    EXPECT_EQ(Api(1, 6, 0, buf, 4), 0u);
    ASSERT_EQ(Rec().posted.size(), 1u);
    EXPECT_EQ(Rec().posted[0].dataLen, 0u);
    // Images of another length are refused.
    EXPECT_EQ(Sync(image, 221), 1u);
    EXPECT_EQ(Rec().CountLog("AIAdapt Sync Mic Status Failed!"), 1u);
}

TEST_F(HalAiMic, LocalAccessNeedsRoomForTheItem)
{
    uint8_t small[4] = {1, 2, 3, 4};
    uint8_t flash[52] = {};
    struct Row {
        uint32_t array, id, type;
        void *data;
        uint32_t length;
        uint32_t result;
    } rows[] = {
        {0, 2, 0, small, 4, AUDIO_MIC_ERR_LENGTH},   // a 52-byte item into 4 bytes
        {0, 2, 1, small, 4, AUDIO_MIC_ERR_LENGTH},   // and from 4 bytes
        {0, 2, 0, flash, 52, 0},
        {0, 2, 1, flash, 53, AUDIO_MIC_ERR_LENGTH},
        {0, 2, 1, flash, 52, 0},
        {0, 1, 0, small, 4, 0},
        {3, 1, 0, small, 4, AUDIO_MIC_ERR_MIC_ID},
        {0, 8, 0, small, 4, AUDIO_MIC_ERR_CMD_ID},
        {0, 1, 0, nullptr, 4, AUDIO_MIC_ERR_NO_DATA},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(Local(r.array, r.id, r.type, r.data, r.length), r.result)
            << r.array << "/" << r.id << "/" << r.type << " len " << r.length;
    }
    EXPECT_EQ(Rec().CountLog("AudioMicCtrl: invalid cmd id[8]"), 1u);
}

TEST_F(HalAiMic, Gains)
{
    alignas(4) uint8_t flash[56] = {};
    const uint8_t bytes[6] = {215, 255, 0, 216, 214, 225};
    memcpy(flash + 28, bytes, 6);
    float gains[6] = {};
    AudioMicGainCmd cmd{flash, gains, 6};
    ASSERT_EQ(AIAdaptCMDControl(24, &cmd), AI_ADAPT_OK);
    const float expected[6] = {0.0f, 20.0f, -107.5f, 0.5f, -0.5f, 5.0f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(gains[i], expected[i]) << i;
    }
    EXPECT_EQ(AUDIO_MicGainGetFloat(flash + 1, gains, 6), AUDIO_MIC_ERR_GAIN_ALIGN);
    EXPECT_EQ(AUDIO_MicGainGetFloat(flash, gains, 5), AUDIO_MIC_ERR_GAIN_COUNT);
    EXPECT_EQ(AUDIO_MicGainGetFloat(nullptr, gains, 6), AUDIO_MIC_ERR_NULL);
    cmd.count = 5;
    EXPECT_EQ(AIAdaptCMDControl(24, &cmd), 0xFFFFFFFFu);
    EXPECT_EQ(Rec().CountLog("AUDIO_MicGainGetFloat Failed!"), 1u);
}

TEST_F(HalAiMic, CommandLogRingWrapsAt200)
{
    InitModule();
    uint8_t buf[4] = {};
    for (uint32_t i = 0; i < 201; ++i) {
        // Link reads: allowed without a linked array; the array id tells the entries apart.
        (void)Api(i % 3, 5, 0, buf, 4);
    }
    AudioMicApiCmdSumCmd sum{};
    ASSERT_EQ(AIAdaptCMDControl(27, &sum), AI_ADAPT_OK);
    EXPECT_EQ(sum.sums[0], 200u);
    EXPECT_EQ(sum.sums[1], 0u);
    AudioMicApiCmdLogCmd log{};
    log.direction = 0;
    ASSERT_EQ(AIAdaptCMDControl(28, &log), AI_ADAPT_OK);
    EXPECT_EQ(log.log[0].enMicId, 200u % 3);  // the 201st replaced the first
    EXPECT_EQ(log.log[1].enMicId, 1u);
    EXPECT_EQ(log.log[199].enMicId, 199u % 3);
    log.direction = 2;
    EXPECT_EQ(AIAdaptCMDControl(28, &log), AI_ADAPT_FAILED);
}

TEST_F(HalAiMic, AcknowledgementsGoToTheMaster)
{
    AudioMicCmdBuf ack{};
    ack.cmd = AudioMicApiCmd{2, 6, 0};
    ack.dataLen = 4;
    ack.data[0] = 0x5A;
    ack.data[3] = 0xA5;
    ASSERT_EQ(AIAdaptCMDControl(13, &ack), AI_ADAPT_OK);
    ASSERT_EQ(Rec().sentMessages.size(), 1u);
    EXPECT_EQ(Rec().sentMessages[0], (std::vector<uint32_t>{4, 768, 16, 7, 4}));
    const std::vector<uint8_t> &bytes = Rec().sentData[0];
    ASSERT_EQ(bytes.size(), 16u);
    AudioMicApiCmd prefix;
    memcpy(&prefix, bytes.data(), sizeof(prefix));
    EXPECT_EQ(prefix.enMicId, 2u);
    EXPECT_EQ(prefix.enCmdId, 6u);
    EXPECT_EQ(bytes[12], 0x5A);
    EXPECT_EQ(bytes[15], 0xA5);
    // A version acknowledgement stops early; a wrong length is refused.
    ack.cmd.enCmdId = 0;
    EXPECT_EQ(AIAdaptCMDControl(13, &ack), AI_ADAPT_OK);
    ack.cmd.enCmdId = 2;
    EXPECT_EQ(AIAdaptCMDControl(13, &ack), AI_ADAPT_FAILED);
    EXPECT_EQ(Rec().sentMessages.size(), 1u);
}

TEST_F(HalAiMic, RefreshOfLinkZeroClearsVersionAndKey)
{
    AudioMicStatus image[3] = {};
    image[0].ver = 5;
    image[0].key = 1;
    image[0].link = 1;
    image[0].sleep = 9;
    ASSERT_EQ(Sync(image), AI_ADAPT_OK);
    AudioMicCmdBuf refresh{};
    refresh.cmd = AudioMicApiCmd{0, 5, 0};
    refresh.dataLen = 4;
    ASSERT_EQ(AIAdaptCMDControl(11, &refresh), AI_ADAPT_OK);
    const AudioMicStatus &s = AudioMicStatusRecords()[0];
    EXPECT_EQ(s.ver, 0u);
    EXPECT_EQ(s.key, 0u);
    EXPECT_EQ(s.link, 0u);
    EXPECT_EQ(s.sleep, 9u);
    // A refresh stores what the array reports.
    refresh.cmd = AudioMicApiCmd{0, 1, 0};
    refresh.data[0] = 0x33;
    ASSERT_EQ(AIAdaptCMDControl(11, &refresh), AI_ADAPT_OK);
    EXPECT_EQ(AudioMicStatusRecords()[0].fpga, 0x33u);
    EXPECT_EQ(Rec().CountLog("Fpga: 0x33 "), 1u);
    refresh.dataLen = 3;
    EXPECT_EQ(AIAdaptCMDControl(11, &refresh), AI_ADAPT_FAILED);
}

TEST_F(HalAiMic, StatusReport)
{
    InitModule();
    AudioMicStatus image[3] = {};
    image[1].ver = 0x12;
    image[1].fpga = 3;
    image[1].led = 1;
    image[1].link = 1;
    image[1].sleep = 0x10;
    image[1].flash[0] = 0xAB;
    ASSERT_EQ(Sync(image), AI_ADAPT_OK);
    char text[2048];
    AudioMicReportCmd report{};
    report.text = text;
    report.size = sizeof(text);
    ASSERT_EQ(AIAdaptCMDControl(26, &report), AI_ADAPT_OK);
    const char *golden =
        "bInit           : 1\r\n"
        "ApId            : 2\r\n"
        "AckHandler[0]: null[YES ] \r\n"
        "AckHandler[1]: null[YES ] \r\n"
        "AckHandler[2]: null[YES ] \r\n"
        "Index CmdId TimeOut\r\n"
        "0     0     10     \r\n"
        "1     1     20     \r\n"
        "2     2     30     \r\n"
        "3     3     40     \r\n"
        "4     4     50     \r\n"
        "5     5     60     \r\n"
        "6     6     70     \r\n"
        "7     7     80     \r\n"
        "Index MicId Ver        Fpga Led Key Link Sleep\r\n"
        "0     0     0x0        0x0  0x0 0x0 0x0  0x0   \r\n"
        "1     1     0x12       0x3  0x1 0x0 0x1  0x10  \r\n"
        "2     2     0x0        0x0  0x0 0x0 0x0  0x0   \r\n"
        "Index MicId Flash  \r\n"
        "0     0     0 0 0 0 0 0 0 0 0 0 0 0 0    \r\n"
        "1     1     ab 0 0 0 0 0 0 0 0 0 0 0 0    \r\n"
        "2     2     0 0 0 0 0 0 0 0 0 0 0 0 0    \r\n";
    EXPECT_STREQ(text, golden);
    // A small buffer keeps the start of the report.
    char shortText[16];
    report.text = shortText;
    report.size = sizeof(shortText);
    ASSERT_EQ(AIAdaptCMDControl(26, &report), AI_ADAPT_OK);
    EXPECT_STREQ(shortText, "bInit          ");
}

}  // namespace
