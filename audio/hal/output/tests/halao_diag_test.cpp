// The output library's debug commands: their texts as the engine's shell shows them, from a
// hand-set state and two device records, and the parameter checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ao_state.h"

namespace halao_diag {

// Texts in the order they were sent, one entry for each call of DebugSend. The tests clear the
// list before a further command, so an index or a size refers to that command alone.
std::vector<std::string> g_texts;
std::vector<uint32_t> g_ids;

// Stands in for the engine's shell. The length must count the terminating null, so an empty text
// would have to come with 1. The two ids are folded into one number, first * 100 + second: a
// command called with 3 and 4 leaves 304.
void DebugSend(uint32_t first, uint32_t second, const char *text, uint32_t length)
{
    EXPECT_EQ(length, strlen(text) + 1);
    g_ids.push_back(first * 100 + second);
    g_texts.emplace_back(text);
}

// The output library's state is reached through one shared pointer, so each test starts from a
// reset, registers the sender and fills the same two device records, and the teardown undoes what
// was set by hand.
class AoDiag : public ::testing::Test {
protected:
    void SetUp() override
    {
        AoStateResetForTest();
        g_texts.clear();
        g_ids.clear();
        // Value initialisation leaves every other callback null; the sender is the only one these
        // tests supply.
        AoAdaptCallbackTable t{};
        t.debugSendFunc = DebugSend;
        ASSERT_EQ(AoAdaptRegCallbackFunc(&t), AO_ADAPT_OK);
        HalAOInfo &s = *AudGetHalAOInfoPtr();
        // Both devices are marked used but only 11 is opened below, which lets the tests tell a
        // list of used devices from a list of open ones.
        for (uint32_t id : {2u, 11u}) {
            AudPcmDevInfo &d = s.devices[id];
            snprintf(d.pcmName, sizeof(d.pcmName), "%s", id == 2 ? "HDMI1" : "SOFT_SPK");
            d.pcmDevID = id;
            d.deviceIsUsed = 1;
            d.pcmCfg.rate = 48000;
            d.pcmCfg.channels = 2;
            for (uint32_t i = 0; i < AUD_PCM_RECORD_NUM; ++i) {
                // The repeating 8000, 8001, 8002 makes the order of the printed values visible,
                // while the constant 7 tells block times from call times.
                d.callTimes[i] = 8000 + i % 3;
                d.blockTimes[i] = 7;
            }
        }
        s.devices[11].pcmOpenFlag.store(1);
        // The field is unsigned; the device info test expects this value printed as -2, so the
        // command has to show it as signed.
        s.devices[11].retryCount = static_cast<uint32_t>(-2);
    }
    void TearDown() override
    {
        // The used and open flags come from SetUp, and the recorder flag is armed by the call time
        // command; all three are cleared here so that no later test meets them.
        HalAOInfo &s = *AudGetHalAOInfoPtr();
        for (uint32_t id : {2u, 11u}) {
            s.devices[id].deviceIsUsed = 0;
            s.devices[id].pcmOpenFlag.store(0);
            s.devices[id].enaleTimeRecord.store(0);
        }
        AoStateResetForTest();
        SetAudAdaptLogFuncPtr(nullptr);
    }
};

TEST_F(AoDiag, ParametersAreCheckedBeforeAnythingIsSent)
{
    // The commands take char **, which string literals cannot supply, hence the writable arrays.
    char zero[] = "0", one[] = "1", two[] = "2";
    char *none[] = {nullptr};
    char *z[] = {zero}, *o[] = {one}, *t[] = {two}, *pair[] = {zero, one};
    const struct {
        const char *what;
        int32_t (*fn)(uint32_t, char **, uint32_t, uint32_t);
        uint32_t argc;
        char **argv;
    } bad[] = {
        {"version with a parameter", AudhaoDbgGetVersion, 1, z},
        {"info with a parameter", AudhaoDbgGetHalAOInfo, 1, z},
        {"device info with 2", AudhaoDbgGetPcmDevInfo, 1, t},
        {"device info with two parameters", AudhaoDbgGetPcmDevInfo, 2, pair},
        {"device info with none", AudhaoDbgGetPcmDevInfo, 0, none},
        {"call time with a parameter", AudhaoDbgGetPcmCallTime, 1, o},
    };
    // Comparing the whole list proves that the refusal is the only text sent. The last row passes
    // "1", which the device info command accepts, to show that the call time command takes no
    // parameter at all.
    for (const auto &row : bad) {
        SCOPED_TRACE(row.what);
        g_texts.clear();
        EXPECT_EQ(row.fn(row.argc, row.argv, 3, 4), -1);
        EXPECT_EQ(g_texts, (std::vector<std::string>{"invalid param\r\n"}));
    }
    g_texts.clear();
    g_ids.clear();
    EXPECT_EQ(AudhaoDbgGetVersion(0, none, 3, 4), 0);
    EXPECT_EQ(g_texts, (std::vector<std::string>{"Hal AO version: V2.1.0"}));
    EXPECT_EQ(g_ids, (std::vector<uint32_t>{304}));
}

TEST_F(AoDiag, HalInfoSendsStatusCountersPortsAndEquipments)
{
    HalAOInfo &s = *AudGetHalAOInfoPtr();
    s.terminalType = 10;
    s.waOn.store(1);
    s.scoSample.store(static_cast<uint32_t>(-1));
    s.st[AO_ST_IIS_OUT1_RUN_TIME].store(static_cast<uint32_t>(-5));
    s.st[AO_ST_DRIVE_AO_CNT].store(1234567);
    // Ports and equipments are slots of the same counter array, addressed as a base plus the port
    // or equipment number.
    s.st[AO_ST_PORT_INSERT + 6].store(1);
    s.st[AO_ST_EQUIP_ON + 0].store(1);
    char *none[] = {nullptr};
    ASSERT_EQ(AudhaoDbgGetHalAOInfo(0, none, 1, 2), 0);
    ASSERT_EQ(g_texts.size(), 3u);
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this block.
    EXPECT_EQ(g_texts[0].rfind("\r\n-------------------------HalAO Base Status---------------------\r\n"
                               "| terminalType          : 10     | is3ACpu               : 0      "
                               "| waOn                  : 1      \r\n",
                               0),
              0u)
        << g_texts[0];
    EXPECT_NE(g_texts[0].find("| lowFreqSpkSplitEnable : 0      | scoSample             : -1     "), std::string::npos)
        << g_texts[0];
    EXPECT_EQ(g_texts[1].rfind("\r\n-------------------------HalAO Count Info---------------------\r\n"
                               "| iis1OutProCnt        : 0         | iisOut1RunTime       : -5        "
                               "| iisResetCnt          : 0         \r\n"
                               "| pcmDeviceReopenTimes : 0         | pcmReOpenSecTime     : 0         "
                               "| driveAOCnt           : 1234567   \r\n",
                               0),
              0u)
        << g_texts[1];
    EXPECT_NE(g_texts[1].find("-------------------------HalAO Port Info---------------------\r\n"
                              "| outPortId            : isert | outPortId            : isert "
                              "| outPortId            : isert \r\n"),
              std::string::npos)
        << g_texts[1];
    // Port 6 is the line out (TRS1), inserted; 22 ports in all.
    EXPECT_NE(g_texts[1].find("| OUTPORT_TRS1         : 1     "), std::string::npos) << g_texts[1];
    // Equipments: the header, then two entries on the first line and three on each further one,
    // the "ALL" entry left out.
    const std::string head = "\r\n-------------------------HalAO output equip Info---------------------\r\n"
                             "\r\n  [id] name          enable   [id] name         enable    [id] name          enable  "
                             "\r\n-------------------------------------------------------------------------\n"
                             "| [0 ]MAINOUT_L       :1    | [1 ]MAINOUT_C       :0    \r\n"
                             "| [2 ]MAINOUT_R       :0    | [3 ]AUXOUT_L        :0    | [4 ]AUXOUT_R        :0    \r\n";
    EXPECT_EQ(g_texts[2].rfind(head, 0), 0u) << g_texts[2];
    EXPECT_EQ(g_texts[2].find("ALL"), std::string::npos);
    // The entry left out takes no column: 38 follows 36 on the same line.
    EXPECT_NE(g_texts[2].find("| [36]ANDROID_R       :0    | [38]BYOM_L          :0    "), std::string::npos);
    EXPECT_NE(g_texts[2].find("| [89]SCO_L           :0    "), std::string::npos);
}

TEST_F(AoDiag, DeviceInfoListsUsedOrOnlyOpenDevices)
{
    char zero[] = "0", one[] = "1";
    char *z[] = {zero}, *o[] = {one};
    // Parameter 0 lists every used device, one text each in ascending id, so 2 comes before 11;
    // parameter 1 below leaves only the open one.
    ASSERT_EQ(AudhaoDbgGetPcmDevInfo(1, z, 1, 2), 0);
    ASSERT_EQ(g_texts.size(), 2u);
    EXPECT_EQ(g_texts[0].rfind("\r\n**********HDMI1 INFO***********************\r\n"
                               "| pcmDevID             : 2         | deviceIsUsed         : 1         "
                               "| pcmOpenFlag          : 0         \r\n",
                               0),
              0u)
        << g_texts[0];
    EXPECT_NE(g_texts[1].find("| retryCount           : -2        "), std::string::npos) << g_texts[1];
    EXPECT_NE(g_texts[1].find("| pcmCfg.rate          : 48000     "), std::string::npos);
    EXPECT_EQ(g_texts[1].substr(g_texts[1].size() - 2), "\r\n");
    g_texts.clear();
    ASSERT_EQ(AudhaoDbgGetPcmDevInfo(1, o, 1, 2), 0);
    ASSERT_EQ(g_texts.size(), 1u);
    EXPECT_EQ(g_texts[0].rfind("\r\n**********SOFT_SPK INFO", 0), 0u);
}

TEST_F(AoDiag, CallTimesArmTheRecorderAndComeInChunks)
{
    HalAOInfo &s = *AudGetHalAOInfoPtr();
    // A stale index, to show that arming the recorder sets it back to 0.
    s.devices[11].recordIndex = 4000;
    char *none[] = {nullptr};
    ASSERT_EQ(AudhaoDbgGetPcmCallTime(0, none, 1, 2), 0);
    EXPECT_EQ(s.devices[11].enaleTimeRecord.load(), 1);
    EXPECT_EQ(s.devices[11].recordIndex.load(), 0u);
    EXPECT_EQ(s.devices[2].enaleTimeRecord.load(), 0);  // closed: not listed
    std::string all;
    // The 7 is the longest step: "8000 " has five characters and a line break two. Chunks may end
    // anywhere, so the contents are checked on the joined text.
    for (const auto &t : g_texts) {
        // Each chunk is sent once it holds more than 2037 characters: the last value added
        // takes it at most one value and a line break past that.
        EXPECT_LE(t.size(), 2037u + 7u);
        all += t;
    }
    const std::string call = "\r\n*****SOFT_SPK Call Interval****: \r\n";
    const std::string block = "\r\n*****SOFT_SPK Block Interval****: \r\n";
    ASSERT_EQ(all.rfind(call + "8000 8001 8002 8000 ", 0), 0u);
    const size_t b = all.find(block);
    ASSERT_NE(b, std::string::npos);
    // 7500 values of each, twenty to a line.
    size_t lines = 0;
    // The search starts behind the heading, whose own breaks must not count, and stops before b,
    // where the next heading's leading break stands. As 7500 divides evenly by 20, the last full
    // line's break is counted too, giving 375.
    for (size_t at = all.find("\r\n", call.size()); at < b; at = all.find("\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 7500u / 20u);
    EXPECT_EQ(all.substr(all.size() - 6), "7 7 \r\n");

    // A second request while the recorder runs leaves its index where the thread put it.
    s.devices[11].recordIndex = 17;
    g_texts.clear();
    // Nothing in this test clears the recorder flag, so it is still 1 from the first request.
    ASSERT_EQ(AudhaoDbgGetPcmCallTime(0, none, 1, 2), 0);
    EXPECT_EQ(s.devices[11].recordIndex.load(), 17u);
}

}  // namespace halao_diag
