// The output port, reference node and prompt-tone debug commands through IAEDebug: arguments,
// texts and results in one table with the messages stand-in receivers see on the real bus, a
// refusing bus, and the silent reference node on a pool whose nodes are smaller than the fixed
// fill and on an exhausted pool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "acm_queue.h"
#include "acm_resample.h"
#include "aud_dbg.h"
#include "aud_msg_ids.h"
#include "audio_device.h"
#include "audm_dev_caps.h"
#include "audm_ready.h"
#include "auds_compound.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "debug_cmd_run.h"
#include "iae_api.h"
#include "vyra_audio_common.h"
#include "vyra_audio_msg.h"

namespace {

using audtest::Received;
using audtest::RecordingTask;

using Out = audtest::DebugRun;

Out Dbg(const std::string &name, std::vector<std::string> args)
{
    return audtest::RunDebug(6u, name, std::move(args));
}

class AoMatrixCmds : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One configured output before the first lookup builds the equipment map.
        AudmDevCapacity out;
        std::memset(&out, 0, sizeof(out));
        out.portId = 0xBB000001u;
        out.adaptId = 1u;
        AudmSubDevCap &s = out.subDevs[out.subDevNum++];
        s.subDev = 3u;
        s.equipId = 3u;
        std::snprintf(s.subDevName, sizeof(s.subDevName), "spk");
        ASSERT_EQ(AudmAddOutDeviceCapacity(&out), 1u);
    }
    void SetUp() override { AudmSetEngineReady(1u); }
    void TearDown() override { AudmSetEngineReady(0u); }
};

struct Row {
    const char *cmd;
    std::vector<std::string> args;
    int32_t rc;
    const char *text;
    char receiver;  // 'M' AUDMCTRL, 'C' AUDCTRL, 0 none
    uint16_t id;
    intptr_t p1;
    int32_t p2;
};

TEST_F(AoMatrixCmds, ArgumentsTextsAndTheMessagesAtTheirReceivers)
{
    RecordingTask mctrl("AUDMCTRL", 256), ctrl("AUDCTRL", 256);
    for (RecordingTask *t : {&mctrl, &ctrl}) {
        ASSERT_EQ(t->RegResult(), 0u);
        t->Start();
    }
    const char *invalid = "invalid param\r\n";
    const Row rows[] = {
        {"SetOutputGain", {"3", "16"}, -1, invalid, 0, 0, 0, 0},
        {"SetOutputGain", {"5", "3"}, -1, invalid, 0, 0, 0, 0},
        {"SetOutputGain", {"90", "3"}, -1, invalid, 0, 0, 0, 0},
        {"SetOutputGain", {"3"}, -1, invalid, 0, 0, 0, 0},
        {"SetOutputGain", {"3", "15"}, 0, "Send Set Output Gain Msg successfully.\r\n", 'M', 1014u, 3, 15},
        {"SetOutputSwitch", {"3", "2"}, -1, invalid, 0, 0, 0, 0},
        {"SetOutputSwitch", {"3", "1"}, 0, "Send Set Output Switch Msg successfully.\r\n", 'M', 1205u, 3, 1},
        {"SetLocalSpkQuiet", {"2"}, -1, invalid, 0, 0, 0, 0},
        {"SetLocalSpkQuiet", {"1"}, 0, "Send Set Local Spk Quiet Msg successfully.\r\n", 'M', 1209u, 1, 0},
        {"PlayCompound", {"1", "3"}, -1, invalid, 0, 0, 0, 0},
        {"PlayCompound", {"32768", "0"}, -1, invalid, 0, 0, 0, 0},
        {"PlayCompound", {"0", "2"}, 0, "Send Play Compound Msg successfully.\r\n", 'C', 1213u, 0, 2},
        {"SetCompoundGain", {"1", "13"}, -1, invalid, 0, 0, 0, 0},
        {"SetCompoundGain", {"2", "0"}, -1, invalid, 0, 0, 0, 0},
        {"SetCompoundGain", {"1", "-12"}, 0, "Send COMPOUND GAIN Msg successfully.\r\n", 'C', 1212u, 1, -12},
        {"SetEffSpk", {"x"}, -1, invalid, 0, 0, 0, 0},
        {"SetEffSpk", {"1"}, 0, "Send Set Effect Spk Msg successfully.\r\nSet Effect Spk(0x1) Success!!!!", 'C', 2803u, 1,
         0},
        {"AOPostRefNode", {"1"}, -1, invalid, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        const Out o = Dbg(r.cmd, r.args);
        const std::string what = std::string(r.cmd) + (r.args.empty() ? "" : " " + r.args[0]);
        EXPECT_EQ(o.rc, r.rc) << what;
        EXPECT_EQ(o.All(), r.text) << what;
        if (r.receiver != 0) {
            RecordingTask &t = r.receiver == 'M' ? mctrl : ctrl;
            ASSERT_TRUE(t.WaitCount(1u)) << what;
            const std::vector<Received> got = t.Take();
            ASSERT_EQ(got.size(), 1u) << what;
            EXPECT_EQ(got[0].msg.uwMsgID, r.id) << what;
            EXPECT_EQ(got[0].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDMCTRL)) << what;
            EXPECT_EQ(got[0].msg.sdwParam1, r.p1) << what;
            EXPECT_EQ(got[0].msg.sdwParam2, r.p2) << what;
        }
    }
    EXPECT_TRUE(mctrl.Take().empty());
    EXPECT_TRUE(ctrl.Take().empty()) << "refused forms send nothing";
    // Without an argument the output ports are listed.
    const Out list = Dbg("SetOutputGain", {});
    EXPECT_EQ(list.rc, 0);
    EXPECT_EQ(list.All(), ">> <portId>\r\n     3 : spk         \r\n");
    EXPECT_EQ(Dbg("SetOutputSwitch", {}).All(), list.All());
    mctrl.Stop();
    ctrl.Stop();
}

TEST_F(AoMatrixCmds, ARefusingBusStillConfirmsTheEffectSpeaker)
{
    // No AUDCTRL on the bus: the send fails.
    const Out o = Dbg("SetEffSpk", {"0"});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All(), "Send Set Effect Spk Msg failed.\r\nSet Effect Spk(0) Success!!!!");
    const Out p = Dbg("PlayCompound", {"5", "1"});
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.All(), "Send Play Compound Msg failed.\r\n");
}

TEST_F(AoMatrixCmds, ReferenceNodeFillStaysInsideTheNodeAndAnEmptyPoolLosesNothing)
{
    std::vector<AcmQueDesc> table(AudsGetQueTable(), AudsGetQueTable() + AUDS_QUE_NUM);
    table[Q_DATA_16K_E].capacity = 1u;
    table[Q_DATA_16K_E].nodeSize = 4096u;
    uint32_t err = 0u;
    AcmQueMgr *mgr = AcmQueCreate(table.data(), static_cast<uint32_t>(table.size()), &err);
    ASSERT_NE(mgr, nullptr) << err;
    // Mark the node so that the zero fill shows.
    AcmQueNode *n = AcmQueGet(mgr, Q_DATA_16K_E, &err, __FILE__, __LINE__);
    ASSERT_NE(n, nullptr);
    std::memset(AcmQueNodePayload(n), 0xAB, 4096u);
    ASSERT_EQ(AcmQueReturn(mgr, n, __FILE__, __LINE__), ACM_QUE_OK);

    AudDbgSetRefNodeQueMgrForTest(mgr);
    const Out o = Dbg("AOPostRefNode", {});
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.All(), "post 2 node \r\n");
    EXPECT_EQ(AcmQueGetNodeNum(mgr, Q_REF_DATA_3A_F, &err), 1u);

    // The pool is empty now: -1, no reply, nothing moved.
    const Out empty = Dbg("AOPostRefNode", {});
    EXPECT_EQ(empty.rc, -1);
    EXPECT_TRUE(empty.replies.empty());
    EXPECT_EQ(AcmQueGetNodeNum(mgr, Q_REF_DATA_3A_F, &err), 1u);
    AudDbgSetRefNodeQueMgrForTest(nullptr);

    AcmQueNode *posted = AcmQueGet(mgr, Q_REF_DATA_3A_F, &err, __FILE__, __LINE__);
    ASSERT_NE(posted, nullptr);
    const auto *p = static_cast<const uint8_t *>(AcmQueNodePayload(posted));
    for (uint32_t i = 0; i < 4096u; ++i) {
        ASSERT_EQ(p[i], 0u) << i;
    }
    (void)AcmQueReturn(mgr, posted, __FILE__, __LINE__);
    (void)AcmQueFree(mgr);
}

// A 48 kHz mono 16-bit WAV of n samples, as the prompt-tone store takes it without conversion.
std::vector<uint8_t> Wav48k(uint32_t samples)
{
    const uint32_t data = samples * 2u;
    std::vector<uint8_t> w(44u + data, 0u);
    auto u32 = [&w](size_t at, uint32_t v) { std::memcpy(&w[at], &v, 4u); };
    auto u16 = [&w](size_t at, uint16_t v) { std::memcpy(&w[at], &v, 2u); };
    std::memcpy(&w[0], "RIFF", 4u);
    u32(4u, 36u + data);
    std::memcpy(&w[8], "WAVEfmt ", 8u);
    u32(16u, 16u);
    u16(20u, 1u);
    u16(22u, 1u);
    u32(24u, 48000u);
    u32(28u, 96000u);
    u16(32u, 2u);
    u16(34u, 16u);
    std::memcpy(&w[36], "data", 4u);
    u32(40u, data);
    for (uint32_t i = 0; i < samples; ++i) {
        u16(44u + 2u * i, static_cast<uint16_t>(i * 7u));
    }
    return w;
}

uint32_t StoreTone(uint32_t id, const char *name, uint32_t samples)
{
    const std::vector<uint8_t> wav = Wav48k(samples);
    AudFlashFrameHead h;
    std::memset(&h, 0, sizeof(h));
    h.toneId = id;
    h.fileSize = static_cast<uint32_t>(wav.size());
    std::snprintf(h.name, sizeof(h.name), "%s", name);
    std::vector<uint8_t> f(sizeof(h));
    std::memcpy(f.data(), &h, sizeof(h));
    f.insert(f.end(), wav.begin(), wav.end());
    AudSerMsg msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.uwMsgID = AUD_MSG_FLASH_DATA;
    msg.sdwParam1 = reinterpret_cast<intptr_t>(f.data());
    msg.sdwParam2 = static_cast<int32_t>(f.size());
    return AudProFlashData(&msg);
}

void NoPrint(const char *, ...) {}

TEST_F(AoMatrixCmds, CompoundInfoListsTheStoredTonesThroughTheWholeFlashRecord)
{
    // The resampler glue takes the engine's allocator as the input task's start-up gives it.
    (void)AcmSrc_RegMemFunc(AudioMemMalloc, AudioMemFree, NoPrint);
    ASSERT_EQ(AudCompoundInit(), 0u);
    ASSERT_EQ(StoreTone(101u, "ding", 480u), 0u);
    ASSERT_EQ(StoreTone(102u, "dong", 960u), 0u);
    // The flash record carries the node array's address: a copy sized for a 32-bit record is
    // refused rather than cut through the pointer.
    uint8_t shortCopy[16] = {};
    EXPECT_EQ(AudCopyCompoundFlashState(shortCopy, sizeof(shortCopy)), -1);

    const Out o = Dbg("GetCompoundInfo", {});
    EXPECT_EQ(o.rc, 0);
    ASSERT_EQ(o.replies.size(), 3u);
    EXPECT_EQ(o.replies[0].rfind("************Compound_Info_start*************\r\n\nCompoundEnableFlag : 0\r\n"
                                 "CompoundEnableNum  : 0\r\n\n-------Compound Info-------\r\n",
                                 0),
              0u);
    EXPECT_NE(o.replies[0].find("AUDIO_E_COMPOUND_NONE :  0            0            SAMPLE_RATE_8k\r\n"),
              std::string::npos);
    EXPECT_EQ(o.replies[1].rfind("\nCompound                 CompEnableFlag SilcEnableFlag CompLeftLen  SilcLeftLen\r\n", 0),
              0u);
    const std::string &flash = o.replies[2];
    // Ten nodes after the first growth, two of them used.
    EXPECT_NE(flash.find("FlashType NodeNum UsedNum LastIndex LastType\r\n0         10      2          0          3      \r\n"),
              std::string::npos)
        << flash;
    EXPECT_NE(flash.find("0   101     5      1     0       960        960       ding\r\n"), std::string::npos) << flash;
    EXPECT_NE(flash.find("1   102     5      1     0       1920       1920      dong\r\n"), std::string::npos) << flash;
    EXPECT_NE(flash.find("\n************Compound_Info_End**************\r\n"), std::string::npos);

    const Out refused = Dbg("GetCompoundInfo", {"1"});
    EXPECT_EQ(refused.rc, -1);
    EXPECT_EQ(refused.All(), "invalid param\r\n");
    AudCompoundDeInit();
}

}  // namespace
