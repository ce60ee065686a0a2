// The engine's frame functions against the stand-in graph library: registration, the local
// output frame function with its colour words, encoder frame release by node kind, and the
// decoded-frame hand-over.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "master_test_support.h"
#include "osv_fake_vlink_access.h"
#include "osv_frame_callbacks.h"
#include "osv_vlink_binding.h"
#include "osvideo_seam.h"
#include "vlink_records.h"
#include "vyra_os_file.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"
#include "vyra_video_os_config.h"

namespace {

using video_master_test::Lines;

using Fake = osv_test::FakeVlink;

// What the registered engine function saw.
struct Seen {
    unsigned imgNo;
    unsigned b;
    unsigned type;
    // Copied during the call, so the test sees the colour words as the engine finds them, not as
    // they stand after the return.
    uint32_t depth, gamut, range;
};
// Filled without a lock, so EngineFrame must run on the test's own thread; the threaded test
// registers OtherFrame, which touches no shared state.
std::vector<Seen> g_seen;
unsigned g_answer = 1;
unsigned EngineFrame(unsigned imgNo, unsigned b, unsigned type, void *record)
{
    auto *frame = static_cast<VlinkEncFrameInfo *>(record);
    g_seen.push_back({imgNo, b, type, frame->colourDepth, frame->colourGamut, frame->dynamicRange});
    return g_answer;
}
// Its 5 differs from the 0 that comes back when no function is registered, so a caller can tell
// that the frame really arrived here.
unsigned OtherFrame(unsigned, unsigned, unsigned, void *)
{
    return 5;
}
int DecRelease(unsigned, void *)
{
    return 0;
}
unsigned EncCreate(unsigned, unsigned, unsigned)
{
    return 0;
}
int Vdm(unsigned, void *)
{
    return 0;
}
int Mouse(const void *, unsigned, unsigned)
{
    return 0;
}
VyraVideoImgHeader *HeaderMalloc(unsigned)
{
    return nullptr;
}
int HeaderFree(VyraVideoImgHeader *, int)
{
    return 0;
}

// Registrations outlive a test, so both SetUp and TearDown clear them. A fatal failure in SetUp
// makes gtest skip the test body, but TearDown still runs.
class OsvFrameCallbacksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Fake::Handle(), nullptr);
        Fake::Reset();
        OsvClearFrameCallbacks();
        g_seen.clear();
        g_answer = 1;
        video_master_test::CaptureLines();
    }
    void TearDown() override
    {
        OsvClearFrameCallbacks();
        video_master_test::StopCapture();
    }
};

TEST_F(OsvFrameCallbacksTest, RegistrationAndEmptyBlock)
{
    EXPECT_EQ(OS_SetDecReleaseBuffer(nullptr), 1);
    EXPECT_EQ(OS_SetEncProcessBuffer(nullptr), 1);
    EXPECT_EQ(OS_SetEncCreate(nullptr), 1);
    EXPECT_EQ(OS_SetImageHeaderMalloc(nullptr), 1);
    EXPECT_EQ(OS_SetImageHeaderFree(nullptr), 1);
    // Must stand before the next two refusals: the five above are silent, while the Vdm and mouse
    // functions each write a line.
    EXPECT_TRUE(Lines().Lines().empty());
    EXPECT_EQ(OS_SetVdmProcessBuffer(nullptr), 1);
    EXPECT_TRUE(Lines().Contains("vdmOutFunc is nullptr"));
    EXPECT_EQ(OS_SetMouseInfoSendFunc(nullptr), 1);
    EXPECT_TRUE(Lines().Contains("MouseInfoSendFunc is nullptr"));
    // The local entry is empty although its function belongs to the layer itself: it is offered
    // only once an engine function is registered.
    EXPECT_EQ(OsGetLocalOutputProcessBuffer(), nullptr);

    EXPECT_EQ(OS_SetDecReleaseBuffer(DecRelease), 0);
    EXPECT_EQ(OS_SetEncProcessBuffer(EngineFrame), 0);
    EXPECT_EQ(OS_SetEncCreate(EncCreate), 0);
    EXPECT_EQ(OS_SetVdmProcessBuffer(Vdm), 0);
    EXPECT_EQ(OS_SetMouseInfoSendFunc(Mouse), 0);
    EXPECT_EQ(OS_SetImageHeaderMalloc(HeaderMalloc), 0);
    EXPECT_EQ(OS_SetImageHeaderFree(HeaderFree), 0);
    EXPECT_EQ(OsGetDecReleaseBuffer(), DecRelease);
    EXPECT_EQ(OsGetEncProcessBuffer(), EngineFrame);
    // One registration serves two getters: the function set for the encoder is also the output
    // function.
    EXPECT_EQ(OsGetOutputProcessBuffer(), EngineFrame);
    EXPECT_EQ(OsGetLocalOutputProcessBuffer(), VideoVlinkProcessOneFrame);
    EXPECT_EQ(OsGetEncCreateFunc(), EncCreate);
    EXPECT_EQ(OsGetVdmProcessBuffer(), Vdm);
    EXPECT_EQ(OsGetSendMouseInfoCb(), Mouse);
    EXPECT_EQ(OsGetImageHeaderMalloc(), HeaderMalloc);
    EXPECT_EQ(OsGetImageHeaderFree(), HeaderFree);
    EXPECT_EQ(OS_GetDataAuxInKey(), 0u);
    // A null function leaves what was registered.
    EXPECT_EQ(OS_SetEncProcessBuffer(nullptr), 1);
    EXPECT_EQ(OsGetEncProcessBuffer(), EngineFrame);

    OsvClearFrameCallbacks();
    EXPECT_EQ(OsGetDecReleaseBuffer(), nullptr);
    EXPECT_EQ(OsGetEncProcessBuffer(), nullptr);
    EXPECT_EQ(OsGetOutputProcessBuffer(), nullptr);
    EXPECT_EQ(OsGetLocalOutputProcessBuffer(), nullptr);
    EXPECT_EQ(OsGetEncCreateFunc(), nullptr);
    EXPECT_EQ(OsGetVdmProcessBuffer(), nullptr);
    EXPECT_EQ(OsGetSendMouseInfoCb(), nullptr);
    EXPECT_EQ(OsGetImageHeaderMalloc(), nullptr);
    EXPECT_EQ(OsGetImageHeaderFree(), nullptr);
}

// The engine's answer passes through unchanged and anything but 0 counts as success: an answer of
// 9 returns 9 with the success line, while 0 returns 0 with the failure line. With no function
// registered the result is 0 as well, so only the line tells these two apart.
TEST_F(OsvFrameCallbacksTest, LocalOutputFrameFunction)
{
    struct Case {
        bool registered;
        unsigned answer;
        unsigned result;
        const char *line; // the line it writes (debug for success)
        bool error;
    };
    const Case cases[] = {
        {true, 1, 1, "Func success. imgNo[7], Type[3], d[2], g[1], d[0].", false},
        {true, 9, 9, "Func success. imgNo[7], Type[3], d[2], g[1], d[0].", false},
        {true, 0, 0, "Func failed! imgNo[7], Type[3], d[2], g[1], d[0].", true},
        {false, 1, 0, "null outputFunc! imgNo[7].", true},
    };
    for (const Case &c : cases) {
        // A null registration would not remove EngineFrame, so the unregistered row depends on
        // this clear.
        OsvClearFrameCallbacks();
        g_seen.clear();
        Lines().Clear();
        if (c.registered) {
            ASSERT_EQ(OS_SetEncProcessBuffer(EngineFrame), 0);
        }
        g_answer = c.answer;
        VlinkEncFrameInfo frame{};
        // 10 is none of the expected values 2, 1 and 0, so a word the layer failed to write would
        // show, even the one that ends as 0.
        frame.colourDepth = 10u;
        frame.colourGamut = 10u;
        frame.dynamicRange = 10u;
        EXPECT_EQ(VideoVlinkProcessOneFrame(7u, 4, 3, &frame), c.result) << c.answer;
        EXPECT_TRUE(Lines().Contains(c.line)) << c.line;
        // The colour words are written before the engine sees the frame, registered or not.
        EXPECT_EQ(frame.colourDepth, 2u);
        EXPECT_EQ(frame.colourGamut, 1u);
        EXPECT_EQ(frame.dynamicRange, 0u);
        if (c.registered) {
            ASSERT_EQ(g_seen.size(), 1u);
            EXPECT_EQ(g_seen[0].imgNo, 7u);
            EXPECT_EQ(g_seen[0].b, 4u);
            EXPECT_EQ(g_seen[0].type, 3u);
            EXPECT_EQ(g_seen[0].depth, 2u);
            EXPECT_EQ(g_seen[0].gamut, 1u);
            EXPECT_EQ(g_seen[0].range, 0u);
        }
    }
    EXPECT_EQ(VideoVlinkProcessOneFrame(8u, 0, 0, nullptr), 0u);
    EXPECT_TRUE(Lines().Contains("null buf! imgNo[8]."));
    // The output entry is the engine's function; the local entry is the layer's own.
    ASSERT_EQ(OS_SetEncProcessBuffer(OtherFrame), 0);
    VlinkEncFrameInfo frame{};
    EXPECT_EQ(OsGetLocalOutputProcessBuffer()(1u, 0, 0, &frame), 5u);
}

// The graph's node threads call the frame function while the engine registers.
TEST_F(OsvFrameCallbacksTest, FramesWhileRegistering)
{
    std::atomic<bool> done{false};
    std::atomic<unsigned> taken{0};
    std::thread node([&] {
        while (!done.load()) {
            VlinkEncFrameInfo frame{};
            if (VideoVlinkProcessOneFrame(1u, 0, 0, &frame) == 5u) {
                taken.fetch_add(1);
            }
        }
    });
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(OS_SetEncProcessBuffer(OtherFrame), 0);
        // Even passes clear at once and odd ones leave the function in place, so the node thread
        // meets both states: pass 0 ends empty, pass 1 ends registered.
        if (i % 2 == 0) {
            OsvClearFrameCallbacks();
        }
    }
    // Registered for good before the wait below, which could otherwise spin on an empty block
    // without end.
    ASSERT_EQ(OS_SetEncProcessBuffer(OtherFrame), 0);
    while (taken.load() == 0u) {
        std::this_thread::yield();
    }
    // The thread leaves its loop only on this flag, so it has to be set before the join.
    done.store(true);
    node.join();
}

// The node kind in the frame decides the path: 20 and 21 succeed without the library, 12 and 13 go
// to the library and return its answer (13 with 3 scripted gives 3), and 5 and 0 are refused with
// 1.
TEST_F(OsvFrameCallbacksTest, EncoderFrameReleaseByNodeKind)
{
    struct Case {
        uint32_t kind;
        int scripted;
        int result;
        bool libraryCalled;
    };
    const Case cases[] = {{20, 0, 0, false}, {21, 0, 0, false}, {12, 0, 0, true},
                          {13, 3, 3, true},  {5, 0, 1, false},  {0, 0, 1, false}};
    for (const Case &c : cases) {
        // The call count must start at 0 for each row, since a row expects exactly one call or
        // none.
        Fake::Reset();
        Fake::Script("VyraVideoReleaseVEncFrame", c.scripted);
        // The stand-in frees the frame as the library does; the others stay the caller's.
        auto *frame = new VlinkEncFrameInfo{};
        frame->enNodeType = c.kind;
        EXPECT_EQ(OS_EncReleaseBuffer(4u, frame), c.result) << c.kind;
        EXPECT_EQ(Fake::Count("VyraVideoReleaseVEncFrame"), c.libraryCalled ? 1u : 0u) << c.kind;
        // Deleting a frame that the library took would free it twice.
        if (!c.libraryCalled) {
            delete frame;
        }
    }
    EXPECT_EQ(OS_EncReleaseBuffer(4u, nullptr), 1);
    EXPECT_TRUE(Lines().Contains("null data! ulImgNo[4]."));
}

// The Vi port is turned into a decoder number before the library is called. Port 26 gives 0 and
// port 57 gives 31, but port 79 gives 58 and not 53, so the number is not simply the port less 26.
// Port 75 has no node: the result is 1 and the library is not called.
TEST_F(OsvFrameCallbacksTest, DecodedFrameHandOver)
{
    struct Case {
        unsigned viPort;
        int scripted;
        int result;
        bool delivered;
        unsigned decoder; // the decoder node's number among the decoders
        // Not the same as a result other than 0: 0xFFF000 is returned to the caller without the
        // failure line, while 4 is returned with it.
        bool failureLine;
    };
    const Case cases[] = {
        {26, 0, 0, true, 0, false},
        {57, 0xFFF000, 0xFFF000, true, 31, false},
        {79, 4, 4, true, 85 - 27, true},
        {75, 0, 1, false, 0, false},
    };
    int picture = 0;
    for (const Case &c : cases) {
        Fake::Reset();
        Lines().Clear();
        Fake::Script("VyraVideoReceiveVDecFrame", c.scripted);
        EXPECT_EQ(OS_DecProcessBuffer(9u, c.viPort, &picture), c.result) << c.viPort;
        EXPECT_EQ(Fake::Count("VyraVideoReceiveVDecFrame"), c.delivered ? 1u : 0u) << c.viPort;
        if (c.delivered) {
            EXPECT_EQ(Fake::Arg("VyraVideoReceiveVDecFrame", 0), c.decoder);
            EXPECT_EQ(Fake::Arg("VyraVideoReceiveVDecFrame", 1), 9u);
            // The library gets the caller's own pointer, not a copy of the picture.
            EXPECT_EQ(Fake::Arg("VyraVideoReceiveVDecFrame", 2), reinterpret_cast<uintptr_t>(&picture));
        }
        EXPECT_EQ(Lines().Contains("ReceiveDecFrame failed!"), c.failureLine) << c.viPort;
        EXPECT_EQ(Lines().Contains("GetNodeIdxByVi failed! viPort[75], imgNo[9]."), c.viPort == 75u);
    }
    EXPECT_EQ(OsvDecProcessBuffer(9u, 26u, nullptr), 1);
    EXPECT_TRUE(Lines().Contains("null data! viPort[26], imgNo[9]."));
    // A caller's test double replaces the layer.
    Fake::Reset();
    VideoOsVideoSeamTable().decProcessBuffer = [](uint32_t, uint32_t, void *) { return 77; };
    EXPECT_EQ(OS_DecProcessBuffer(9u, 26u, &picture), 77);
    // The seam table is shared by the whole process, so a double left here would swallow the
    // decoded frames of later tests.
    VideoOsVideoSeamTable().decProcessBuffer = nullptr;
    EXPECT_EQ(Fake::Count("VyraVideoReceiveVDecFrame"), 0u);
}

} // namespace
