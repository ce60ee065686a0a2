// The microphone-array link with the input hardware abstraction loaded by name, as the capture
// task binds it: initialisation, the post path's checks and logs, the control-stream save area,
// the key control and the sleep and wake-up LED sequence (LED commands counted by the link).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acm_queue.h"
#include "auds_mic.h"
#include "auds_queue.h"
#include "engine_log_capture.h"
#include "vyra_test_paths.h"

namespace {

using Control = uint32_t (*)(uint32_t, void *);

// The library is loaded once and its control function shared by the suite, while every test resets
// the link, binds that function itself and loses the binding again in TearDown.
class MicLink : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Resolving all functions at load time makes a missing one fail here, with the loader's
        // message, and not later in the middle of a test.
        lib_ = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        control_ = reinterpret_cast<Control>(dlsym(lib_, "AIAdaptCMDControl"));
        ASSERT_NE(control_, nullptr);
    }
    // Clearing the log means that a line found by LogHas was written during the current test.
    void SetUp() override
    {
        AudMicResetState();
        audtest::ClearLog();
    }
    // The binding has to go as well, because one test expects initialisation to fail while nothing
    // is bound, whatever ran before it.
    void TearDown() override
    {
        AudMicDeInit();
        AudMicBindAiCmdControl(nullptr);
    }
    // Builds a command whose first four bytes hold the microphone id in the machine's byte order,
    // with the rest set to the fill value.
    static std::vector<uint8_t> Cmd(uint32_t micId, uint8_t fill)
    {
        std::vector<uint8_t> c(AUD_MIC_CMD_LEN, fill);
        std::memcpy(c.data(), &micId, sizeof(micId));
        return c;
    }
    static void *lib_;
    static Control control_;
};
void *MicLink::lib_ = nullptr;
Control MicLink::control_ = nullptr;

TEST_F(MicLink, InitNeedsTheAbstractionAndPostsAreCheckedThenLogged)
{
    EXPECT_EQ(AudMicInit(), 1u);
    EXPECT_TRUE(audtest::LogHas("Auds", "pstAIProInfo->aiAdaptCMDControlFunc"));
    std::vector<uint8_t> c = Cmd(0, 0x11);
    EXPECT_EQ(AudMicPostCmd(c.data(), AUD_MIC_CMD_LEN), AUD_MIC_ERR_NOT_INIT) << "nothing bound";
    int32_t ao[8] = {0};
    EXPECT_EQ(AudMicWriteAoStream(ao), AUD_MIC_ERR_NOT_INIT);
    // The null check comes before the check for initialisation, so a null stream gets its own code
    // even while the link is not ready.
    EXPECT_EQ(AudMicWriteAoStream(nullptr), 0xDD000000u);

    AudMicBindAiCmdControl(control_);
    uint32_t unused = 0;
    // The checks in this branch hold only while the abstraction reports that it is not ready. If
    // it already is, the test goes straight on to the initialisation.
    if (control_(17, &unused) != AUD_MIC_HAL_OK) {
        // Before the mic-module initialisation the abstraction reports the module not ready.
        EXPECT_EQ(AudMicPostCmd(c.data(), AUD_MIC_CMD_LEN), AUD_MIC_ERR_NOT_INIT);
        EXPECT_TRUE(audtest::LogHas("Auds", "Aud PostCmd: mic array module is not inited yet. "));
    }
    ASSERT_EQ(AudMicInit(), 0u);
    EXPECT_TRUE(audtest::LogHas("Auds", "AudMic All Init successfully !"));
    EXPECT_EQ(AudMicWriteAoStream(ao), 0u);

    // The length is checked before the command is logged, so the log position below is still 0.
    // The command for array 3 that follows passes this check and is logged, although it is then
    // refused.
    EXPECT_EQ(AudMicPostCmd(c.data(), 383), AUD_MIC_ERR_LEN);
    EXPECT_EQ(AudMicGetTrsCmdLogPos(0), 0u);
    std::vector<uint8_t> three = Cmd(3, 0x33);
    EXPECT_EQ(AudMicPostCmd(three.data(), AUD_MIC_CMD_LEN), AUD_MIC_ERR_ARRAY);
    EXPECT_EQ(AudMicGetTrsCmdLogPos(0), 1u) << "logged before the array id check";
    uint8_t entry[AUD_MIC_CMD_LEN];
    ASSERT_EQ(AudMicCopyTrsCmdLogEntry(0, 0, entry, sizeof(entry)), 0);
    EXPECT_EQ(std::memcmp(entry, three.data(), AUD_MIC_CMD_LEN), 0);
    // Each of these three calls breaks one limit: the log index, the entry index, and the size of
    // the destination, which is one byte too small at 383.
    EXPECT_EQ(AudMicCopyTrsCmdLogEntry(2, 0, entry, sizeof(entry)), -1);
    EXPECT_EQ(AudMicCopyTrsCmdLogEntry(0, 200, entry, sizeof(entry)), -1);
    EXPECT_EQ(AudMicCopyTrsCmdLogEntry(0, 0, entry, 383), -1);
}

TEST_F(MicLink, PostedCommandsReachTheArrayQueue)
{
    // Posting needs the system queues, since each command is carried in a node taken from their
    // pool.
    ASSERT_EQ(AudsInitSysQue(), 0u);
    AudMicBindAiCmdControl(control_);
    ASSERT_EQ(AudMicInit(), 0u);
    std::vector<uint8_t> c = Cmd(1, 0x42);
    ASSERT_EQ(AudMicPostCmd(c.data(), AUD_MIC_CMD_LEN), 0u);
    uint32_t err = 0;
    // Id 1 is expected in the queue named for array 2, so the ids count from 0 and the queue names
    // from 1.
    AcmQueNode *n = AcmQueGet(AudGetSysQueMgr(), Q_MIC_ARRAY2_CMD_F, &err, __FILE__, __LINE__);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(std::memcmp(AcmQueNodePayload(n), c.data(), AUD_MIC_CMD_LEN), 0);
    (void)AcmQueReturn(AudGetSysQueMgr(), n, __FILE__, __LINE__);
    // The log wraps after 200 entries, its count stops there.
    for (int i = 0; i < 205; ++i) {
        // Every round takes the node out and returns it, so these 205 posts cannot drain the pool.
        // With the post above, 206 commands have gone through the log's 200 entries.
        ASSERT_EQ(AudMicPostCmd(c.data(), AUD_MIC_CMD_LEN), 0u) << i;
        AcmQueNode *m = AcmQueGet(AudGetSysQueMgr(), Q_MIC_ARRAY2_CMD_F, &err, __FILE__, __LINE__);
        ASSERT_NE(m, nullptr);
        (void)AcmQueReturn(AudGetSysQueMgr(), m, __FILE__, __LINE__);
    }
    // Nothing sends them on: the 1 KB pool runs dry.
    const uint32_t pool = AcmQueGetCapacity(AudGetSysQueMgr(), Q_DATA_1K_E);
    // Every node must be free again at this point for all of these posts to succeed, so a node not
    // returned above would make the loop fail early.
    for (uint32_t i = 0; i < pool; ++i) {
        ASSERT_EQ(AudMicPostCmd(c.data(), AUD_MIC_CMD_LEN), 0u) << i;
    }
    EXPECT_EQ(AudMicPostCmd(c.data(), AUD_MIC_CMD_LEN), AUD_MIC_ERR_NO_BUF);
    EXPECT_TRUE(audtest::LogHas("Auds", "Get cmd buf-node failed."));
    EXPECT_EQ(AudMicGetTrsCmdLogPos(0), 200u);
    (void)AudsUnInitSysQue();
}

TEST_F(MicLink, SaveAreaStopsAtTheLastEntry)
{
    AudMicBindAiCmdControl(control_);
    ASSERT_EQ(AudMicInit(), 0u);
    std::vector<uint8_t> f(AUD_MIC_CMD_LEN);
    // The frame number is written into the first bytes because the fill byte repeats after 256
    // frames: frame 400 has the same fill, 144, as frame 144.
    for (uint32_t i = 0; i < 401; ++i) {
        std::memset(f.data(), static_cast<int>(i & 0xFF), f.size());
        std::memcpy(f.data(), &i, sizeof(i));
        AudMicSaveCtrlStrm(f.data());
    }
    // The position stays on the last index, 399, while the count reaches 400, so later frames
    // replace the last entry and leave the older ones alone, as entry 398 shows below.
    EXPECT_EQ(AudMicGetCtrlStrmWritePos(), 399u);
    EXPECT_EQ(AudMicGetCtrlStrmCount(), 400u);
    uint8_t e[AUD_MIC_CMD_LEN];
    ASSERT_EQ(AudMicCopyCtrlStrmEntry(399, e, sizeof(e)), 0);
    uint32_t id = 0;
    std::memcpy(&id, e, sizeof(id));
    EXPECT_EQ(id, 400u) << "the 401st frame overwrote entry 399";
    ASSERT_EQ(AudMicCopyCtrlStrmEntry(398, e, sizeof(e)), 0);
    std::memcpy(&id, e, sizeof(id));
    EXPECT_EQ(id, 398u);
    EXPECT_EQ(AudMicCopyCtrlStrmEntry(400, e, sizeof(e)), -1);
}

TEST_F(MicLink, KeyControlSleepAndWakeLeds)
{
    AudMicBindAiCmdControl(control_);
    ASSERT_EQ(AudMicInit(), 0u);
    EXPECT_EQ(AudMicGetKeyCtrlStatus(), 1u);
    AudMicSetMaKeyCtrlStatus(0, 0);
    EXPECT_EQ(AudMicGetKeyCtrlStatus(), 0u);
    // This disables array 1, so its key is ignored in the next call, while the key of array 0
    // still works afterwards.
    AudMicSetMicEnable(1, 0);
    AudMicSetMaKeyCtrlStatus(1, 1);
    EXPECT_EQ(AudMicGetKeyCtrlStatus(), 0u) << "a disabled array's key";
    AudMicSetMaKeyCtrlStatus(0, 1);
    EXPECT_EQ(AudMicGetKeyCtrlStatus(), 1u);

    uint32_t sent = 0, failed = 0;
    AudMicGetLedRec(&sent, &failed);
    // Adding both counters counts the attempts, so the checks hold whether or not the abstraction
    // accepts the LED command.
    EXPECT_EQ(sent + failed, 0u) << "no array linked: no LED command";

    // One linked array: every LED command goes through the abstraction's mic control.
    AudMicSetLinked(0, 1);
    AudMicSetSleep(1);
    EXPECT_EQ(AudMicGetStatus(), AUD_MIC_STATUS_SLEEP);
    AudMicSetSleep(1); // already sleeping: nothing
    AudMicSetSleep(0);
    EXPECT_EQ(AudMicGetStatus(), AUD_MIC_STATUS_WAKING);
    AudMicGetLedRec(&sent, &failed);
    EXPECT_EQ(sent + failed, 2u) << "LED 15, then LED 4";
    // One tick short of the full wait must leave the state at waking. The single tick after the
    // loop completes it and sends the third LED command.
    for (uint32_t i = 0; i < AUD_MIC_WAKE_BLOCKS - 1; ++i) {
        AudMicWakeTick();
    }
    EXPECT_EQ(AudMicGetStatus(), AUD_MIC_STATUS_WAKING) << "LED 4 for 600 blocks";
    AudMicWakeTick();
    EXPECT_EQ(AudMicGetStatus(), AUD_MIC_STATUS_NORMAL);
    AudMicGetLedRec(&sent, &failed);
    EXPECT_EQ(sent + failed, 3u) << "then the enable/key LED";
    // Once the state is normal, a further tick sends nothing, so the count stays at 3.
    AudMicWakeTick();
    AudMicGetLedRec(&sent, &failed);
    EXPECT_EQ(sent + failed, 3u);
    EXPECT_EQ(AudMicGetTermAdaptType(), 3u);
    EXPECT_EQ(AudMicGetUpNeedSyncFrame(), 100u);
    EXPECT_EQ(AudMicGetDownNeedSyncFrame(), 30u);
}

}  // namespace
