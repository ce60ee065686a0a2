// VRMS's wallpaper pacing with an injected clock: which ticks send a frame at 25 and 30 fps, the
// rate error, dropped close ticks, the frame messages at the test task in VDECSTM's place, the
// index advance after the decoder's format, the wrap per location and the restart of both.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "conf_fixture.h"
#include "master_test_support.h"
#include "vyra_test_temp_dir.h"

namespace wallpaper_test {
namespace {

using conf_test::Barrier;
using conf_test::ConfTest;
using conf_test::Inbox;
using conf_test::Views;
using video_master_test::Lines;

std::atomic<uint64_t> g_nowMs{1000u};
uint64_t Now()
{
    return g_nowMs.load();
}

class WallpaperTest : public ConfTest {
protected:
    void SetUp() override
    {
        ConfTest::SetUp();
        JbxvConfSeamResetWallpaper();
        JbxvConfSeamSetWallpaperClock(Now);
        for (uint32_t loc = 0; loc < 2u; ++loc) {
            JbxvStmWallpaperInfo *w = JbxvStmWallpaperRecord(VIDEO_WALLPAPER_STREAM_FIRST + loc);
            w->location = loc;
            w->isStop = 0u;
            w->dec.pstDecCpuIdArr.cpuId[0] = JBXV_GetLocalCpuId();
            w->dec.pstDecCpuIdArr.actualIndex = 1u;
        }
        JbxvWallpaperMnt *mnt = JBXV_GetWallpaperMntPtr();
        mnt->buff[0].frameNum = 120u;
        mnt->buff[1].frameNum = 90u;
        mnt->wallpaperMnt.store(1u);
        ASSERT_EQ(JbxvSetWallpaperSendStmStart(1u, 0u), 0u);
        ASSERT_EQ(JbxvSetWallpaperSendStmStart(1u, 1u), 0u);
        Inbox(TASKIDX_VDECSTM).Clear();
    }
    void TearDown() override
    {
        JbxvConfSeamSetWallpaperClock(nullptr);
        JbxvConfSeamResetWallpaper();
        ConfTest::TearDown();
    }
    // One tick 10 ms after the last; true when frames went out.
    static std::vector<JBXV_S_MESSAGE> Tick(uint64_t stepMs = 10u)
    {
        g_nowMs += stepMs;
        const JBXV_S_MESSAGE tick{TASKIDX_VRMS, 0x2042u, 0u, 0u, 0u};
        (void)JBXV_DealWallpaperTimerMsg(&tick);
        Barrier(TASKIDX_VDECSTM);
        std::vector<JBXV_S_MESSAGE> got = Views(TASKIDX_VDECSTM, 0u);
        Inbox(TASKIDX_VDECSTM).Clear();
        return got;
    }
    static void SetRate(uint32_t fps)
    {
        const JBXV_S_MESSAGE m{TASKIDX_VIO, 0x202du, 0u, fps, 0u};
        ASSERT_EQ(JBXV_DealWallpaperOutputFrameRateMsg(&m), 0u);
    }
};

TEST_F(WallpaperTest, PacingSendsOnTheRatesTicks)
{
    const struct {
        uint32_t fps;
        std::vector<uint32_t> sending; // of ticks 1..12
    } cases[] = {{30u, {2u, 5u, 8u, 12u}}, {25u, {4u, 8u, 12u}}, {24u, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fps);
        SetRate(c.fps);
        JbxvConfSeamSetWallpaperClock(Now);
        const size_t errors = Lines().Count("get wallpaperFrameRate(24) err!");
        std::vector<uint32_t> sent;
        size_t errorsSoFar = errors;
        for (uint32_t n = 1; n <= 12u; ++n) {
            const std::vector<JBXV_S_MESSAGE> got = Tick();
            // Every tick at a rate other than 25 or 30 reports the error, and only then.
            const size_t nowErrors = Lines().Count("get wallpaperFrameRate(24) err!");
            EXPECT_EQ(nowErrors > errorsSoFar, c.fps == 24u) << n;
            errorsSoFar = nowErrors;
            if (!got.empty()) {
                ASSERT_EQ(got.size(), 2u); // left then right, one processor each
                EXPECT_EQ(got[0].usMsgID, 0x6010u);
                EXPECT_EQ(got[0].usSubMsgID, 0u);
                EXPECT_EQ(got[1].usSubMsgID, 1u);
                EXPECT_EQ(got[0].ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VCTL));
                sent.push_back(n);
            }
        }
        EXPECT_EQ(sent, c.sending);
    }
}

TEST_F(WallpaperTest, CloseTicksAreDroppedUncounted)
{
    SetRate(25u);
    EXPECT_TRUE(Tick().empty());  // 1
    EXPECT_TRUE(Tick(5u).empty()); // dropped
    EXPECT_TRUE(Tick().empty());  // 2
    EXPECT_TRUE(Tick(3u).empty()); // dropped
    EXPECT_TRUE(Tick().empty());  // 3
    EXPECT_EQ(Tick(6u).size(), 2u); // 4: six ms is enough
}

TEST_F(WallpaperTest, IndexAdvancesAfterTheFormatAndWrapsPerLocation)
{
    // Without the decoder's format, frame 0 goes out on every paced tick.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(JBXV_SendOneFrameWallpaperStm(), 0u);
    }
    Barrier(TASKIDX_VDECSTM);
    for (const JBXV_S_MESSAGE &m : Views(TASKIDX_VDECSTM, 6u)) {
        EXPECT_EQ(m.ulParam1, 0u);
    }
    Inbox(TASKIDX_VDECSTM).Clear();
    ASSERT_EQ(JbxvSetWallpaperSendStmStartP(1u, 0u), 0u);
    ASSERT_EQ(JbxvSetWallpaperSendStmStartP(1u, 1u), 0u);
    EXPECT_EQ(JbxvSetWallpaperSendStmStartP(1u, 2u), 1u);
    for (uint32_t i = 0; i < 120u; ++i) {
        ASSERT_EQ(JBXV_SendOneFrameWallpaperStm(), 0u);
    }
    Barrier(TASKIDX_VDECSTM);
    const std::vector<JBXV_S_MESSAGE> got = Views(TASKIDX_VDECSTM, 240u);
    ASSERT_EQ(got.size(), 240u);
    for (uint32_t i = 0; i < 120u; ++i) {
        EXPECT_EQ(got[2u * i].ulParam1, i);         // left: 120 frames
        EXPECT_EQ(got[2u * i + 1u].ulParam1, i % 90u); // right wraps at 90
    }
    EXPECT_EQ(JBXV_GetWallpaperMntPtr()->buff[0].nodeIndex.load(), 0u);
    EXPECT_EQ(JBXV_GetWallpaperMntPtr()->buff[1].nodeIndex.load(), 30u);
}

TEST_F(WallpaperTest, StopSkipsALocationAndBothRunningRestartTogether)
{
    JBXV_GetWallpaperMntPtr()->buff[0].isDecOk.store(1u);
    JBXV_GetWallpaperMntPtr()->buff[1].isDecOk.store(1u);
    const JBXV_S_MESSAGE stopRight{TASKIDX_VIO, 0x202cu, 0u, 1u, 1u};
    ASSERT_EQ(JBXV_DealSetWallpaperDecStateMsg(&stopRight), 0u);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(JBXV_SendOneFrameWallpaperStm(), 0u);
    }
    Barrier(TASKIDX_VDECSTM);
    const std::vector<JBXV_S_MESSAGE> got = Views(TASKIDX_VDECSTM, 5u);
    ASSERT_EQ(got.size(), 5u); // the stopped right sends nothing
    EXPECT_EQ(JBXV_GetWallpaperMntPtr()->buff[0].nodeIndex.load(), 5u);
    EXPECT_EQ(JBXV_GetWallpaperMntPtr()->buff[1].nodeIndex.load(), 0u);
    // Left running again while the right is stopped: nothing moves back.
    const JBXV_S_MESSAGE runLeft{TASKIDX_VIO, 0x202cu, 0u, 0u, 0u};
    ASSERT_EQ(JBXV_DealSetWallpaperDecStateMsg(&runLeft), 0u);
    EXPECT_EQ(JBXV_GetWallpaperMntPtr()->buff[0].nodeIndex.load(), 5u);
    const JBXV_S_MESSAGE runRight{TASKIDX_VIO, 0x202cu, 0u, 1u, 0u};
    ASSERT_EQ(JBXV_DealSetWallpaperDecStateMsg(&runRight), 0u);
    EXPECT_EQ(JBXV_GetWallpaperMntPtr()->buff[0].nodeIndex.load(), 0u);
    EXPECT_TRUE(Lines().Contains("Set wallpaper location = 1, isStop = 0"));
    const JBXV_S_MESSAGE outside{TASKIDX_VIO, 0x202cu, 0u, 2u, 0u};
    EXPECT_EQ(JBXV_DealSetWallpaperDecStateMsg(&outside), 0u);
    // Nothing goes out until both files are loaded or while no location is started.
    Inbox(TASKIDX_VDECSTM).Clear();
    JBXV_GetWallpaperMntPtr()->wallpaperMnt.store(0u);
    EXPECT_EQ(JBXV_SendOneFrameWallpaperStm(), 0u);
    JBXV_GetWallpaperMntPtr()->wallpaperMnt.store(1u);
    ASSERT_EQ(JbxvSetWallpaperSendStmStart(0u, 0u), 0u);
    ASSERT_EQ(JbxvSetWallpaperSendStmStart(0u, 1u), 0u);
    EXPECT_EQ(JBXV_SendOneFrameWallpaperStm(), 0u);
    Barrier(TASKIDX_VDECSTM);
    EXPECT_TRUE(Views(TASKIDX_VDECSTM, 0u).empty());
    EXPECT_EQ(JBXV_DealWallpaperTimerMsg(nullptr), 1u);
}

// The wallpaper's 10 ms tick runs only while it has something to show: the first tick after both
// locations stopped (or the files went) stops it, and starting a location of a loaded wallpaper
// brings it back.
TEST_F(WallpaperTest, TheTickStopsWhileNoWallpaperIsShownAndComesBackWithOne)
{
    ASSERT_EQ(VyraVideoInitTimer(), 0);
    ASSERT_EQ(JbxvSetWallpaperSendStmStart(1u, 0u), 0u);  // the set-up's start, now with timers
    EXPECT_TRUE(JbxvStmWallpaperTickRunningForTest()) << "a started wallpaper without its tick";
    ASSERT_EQ(JbxvSetWallpaperSendStmStart(0u, 0u), 0u);
    ASSERT_EQ(JbxvSetWallpaperSendStmStart(0u, 1u), 0u);
    EXPECT_TRUE(Tick().empty());
    EXPECT_FALSE(JbxvStmWallpaperTickRunningForTest()) << "the tick goes on with nothing to show";
    EXPECT_TRUE(Tick().empty());  // a tick still queued finds nothing and changes nothing
    EXPECT_FALSE(JbxvStmWallpaperTickRunningForTest());
    ASSERT_EQ(JbxvSetWallpaperSendStmStart(1u, 1u), 0u);
    EXPECT_TRUE(JbxvStmWallpaperTickRunningForTest()) << "a started location did not bring the tick back";
    JBXV_GetWallpaperMntPtr()->wallpaperMnt.store(0u);
    EXPECT_TRUE(Tick().empty());
    EXPECT_FALSE(JbxvStmWallpaperTickRunningForTest()) << "the tick goes on without a loaded wallpaper";
}

// A raw H.265 stream of libx265 through ffmpeg, written to a file of the directory.
std::string X265File(const vyra::test::TempDir &dir, const std::string &name, int frames)
{
    const std::string file = dir / name;
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=128x96:rate=30 "
                            "-frames:v " + std::to_string(frames) +
                            " -pix_fmt yuv420p -c:v libx265 -preset ultrafast "
                            "-x265-params keyint=4:min-keyint=4:open-gop=0:bframes=0:log-level=error -f hevc " + file;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<char> raw;
    {
        std::ifstream in(file, std::ios::binary);
        raw.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Four-byte start codes throughout, as the system's own encoder writes its streams (libx265
    // writes three-byte ones inside an access unit).
    std::vector<char> out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (i + 2 < raw.size() && raw[i] == 0 && raw[i + 1] == 0 && raw[i + 2] == 1 && (i == 0 || raw[i - 1] != 0)) {
            out.push_back(0);
        }
        out.push_back(raw[i]);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(out.data(), static_cast<std::streamsize>(out.size()));
    return file;
}

std::vector<char> PathBlock(const std::string &left, const std::string &right)
{
    std::vector<char> block(512u, '\0');
    std::memcpy(block.data(), left.c_str(), left.size());
    std::memcpy(block.data() + 256, right.c_str(), right.size());
    return block;
}

TEST_F(WallpaperTest, FilesLoadTheirFrameCountsAndBadFilesAreRefused)
{
    vyra::test::TempDir dir;
    const std::string left = X265File(dir, "left.hevc", 120);
    const std::string right = X265File(dir, "right.hevc", 90);
    JbxvWallpaperMnt *mnt = JBXV_GetWallpaperMntPtr();
    mnt->buff[0].isDecOk.store(1u);
    mnt->buff[0].nodeIndex.store(7u);
    ASSERT_EQ(JbxvLoadWallpaper265Stm(PathBlock(left, right).data()), 0u);
    EXPECT_EQ(mnt->wallpaperMnt.load(), 1u);
    EXPECT_EQ(mnt->buff[0].frameNum, 120u);
    EXPECT_EQ(mnt->buff[1].frameNum, 90u);
    EXPECT_EQ(mnt->buff[0].nodeIndex.load(), 0u);
    EXPECT_EQ(mnt->buff[0].isDecOk.load(), 1u); // the marks survive a load
    EXPECT_EQ(mnt->buff[0].isStart.load(), 1u);
    EXPECT_TRUE(Lines().Contains("mainframe is not equal to slaveframe main:120 slave:90"));
    EXPECT_TRUE(Lines().Contains("load wall paper success! main frameNum:120, slave frameNum:90"));
    // The same file on both sides: the same count, no mismatch line.
    Lines().Clear();
    ASSERT_EQ(JbxvLoadWallpaper265Stm(PathBlock(right, right).data()), 0u);
    EXPECT_EQ(mnt->buff[0].frameNum, 90u);
    EXPECT_FALSE(Lines().Contains("mainframe is not equal"));
    // A missing file, garbage, an empty file and one above the cap: refused, nothing sent after.
    const std::string garbage = dir / "garbage.hevc";
    std::ofstream(garbage, std::ios::binary) << std::string(4096u, '\x5a');
    const std::string empty = dir / "empty.hevc";
    std::ofstream(empty, std::ios::binary).flush();
    const std::string big = dir / "big.hevc";
    {
        std::ofstream out(big, std::ios::binary);
        out.seekp(64LL * 1024 * 1024);
        out.put('\0');
    }
    for (const std::string &bad : {dir / "none.hevc", garbage, empty, big}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(JbxvLoadWallpaper265Stm(PathBlock(left, bad).data()), 1u);
        EXPECT_EQ(mnt->wallpaperMnt.load(), 0u);
        EXPECT_TRUE(Lines().Contains("read stm by frame error! ret:1"));
    }
    Inbox(TASKIDX_VDECSTM).Clear();
    EXPECT_EQ(JBXV_SendOneFrameWallpaperStm(), 0u);
    Barrier(TASKIDX_VDECSTM);
    EXPECT_TRUE(Views(TASKIDX_VDECSTM, 0u).empty());
    // A path block without its 512 bytes or without a buffer loads nothing.
    const JBXV_S_MESSAGE none{TASKIDX_VCTL, 0x2029u, 0u, 0u, 0u};
    EXPECT_EQ(JBXV_DealWallpaperMsg(&none), 1u);
    EXPECT_TRUE(Lines().Contains("deal wall paper path msg error ! ret:1"));
    EXPECT_EQ(JbxvLoadWallpaper265Stm(nullptr), 1u);
}

}  // namespace
}  // namespace wallpaper_test
