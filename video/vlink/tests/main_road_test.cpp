// The capture graph as the engine builds it, against a private Xvfb: the link builders' chains
// between a real screen node, image-process nodes and encoder inputs (exact link strings, which
// nodes exist after each step), and the main road end to end through the built library opened by
// name, from the seven tables to encoder frame records holding the painted screen.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <regex>
#include <string>

#include "jbxv_data_container.h"
#include "screencap_test_server.h"
#include "virtual_encoder_node.h"
#include "vlink_test_support.h"
#include "vyra_test_paths.h"
#include "vyra_test_wait.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_vlink.h"
#include "vyra_video_vlink_builder.h"
#include "vyra_video_vlink_image_process_node.h"
#include "vyra_video_vlink_screen_capture_node.h"

using vyra::test::PatternPixel;
using vyra::test::ScrXServer;
using vyra::test::WaitFor;

namespace {

// The engine's side of the frame hand-off: records kept until the test returns them.
struct EngineStandIn {
    // Both hooks, Count and ReturnAll take this lock, because frames can arrive while the test
    // thread is reading or emptying the queue.
    std::mutex mutex;
    std::deque<VlinkEncFrameInfo *> records;
    int created = 0;
    using Release = int (*)(void *);
    // Has to come from the same copy of the library that produced the records, so the second test
    // swaps it for the one it looks up with dlsym.
    Release release = nullptr;

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return records.size();
    }
    void ReturnAll()
    {
        // Records are swapped out under the lock and released after it is dropped. The mutex isn't
        // recursive, so a release that led straight to a new StandInEncOut call on this thread
        // would otherwise deadlock. Frames arriving meanwhile stay queued for the next call.
        std::deque<VlinkEncFrameInfo *> taken;
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(records);
        }
        for (VlinkEncFrameInfo *r : taken) {
            release(r);
        }
    }
};
EngineStandIn g_engine;

// Keeps the record without releasing it, so its frame stays with the engine side until ReturnAll.
unsigned StandInEncOut(unsigned, unsigned, unsigned, void *record)
{
    std::lock_guard<std::mutex> lock(g_engine.mutex);
    g_engine.records.push_back(static_cast<VlinkEncFrameInfo *>(record));
    return 1;
}

unsigned StandInEncCreate(unsigned, unsigned, unsigned)
{
    std::lock_guard<std::mutex> lock(g_engine.mutex);
    ++g_engine.created;
    return 0;
}

void StandInStatus(unsigned, unsigned) {}

std::unique_ptr<tagVyraVideoComponentParam> Block()
{
    auto block = std::make_unique<tagVyraVideoComponentParam>();
    std::memset(block.get(), 0, sizeof(*block));
    return block;
}

// Callers pass the pointer of the returned temporary, so the block is gone at the end of the
// statement that creates the node.
std::unique_ptr<tagVyraVideoComponentParam> ScreenBlock(uint32_t fps, uint32_t w, uint32_t h)
{
    auto block = Block();
    block->screen.frameRate = fps;
    block->screen.width = w;
    block->screen.height = h;
    block->screen.statusNotify = StandInStatus;
    return block;
}

std::unique_ptr<tagVyraVideoComponentParam> EncoderBlock(uint32_t fps, uint32_t w, uint32_t h, uint32_t codec)
{
    auto block = Block();
    // Matches the image number that both tests give the screen. It comes back as srcViPort in the
    // frame record, as does the 12 set in enNodeType below.
    block->venc.srcViPort = 97;
    block->venc.voPort = 4;
    block->venc.width = w;
    block->venc.height = h;
    // Source and target rate are set equal, so the rate asked of the screen is also the one asked
    // of the encoder.
    block->venc.ulSrcFrameRate = fps;
    block->venc.ulFrameRate = fps;
    block->venc.enNodeType = 12;
    block->venc.format = VLINK_FORMAT_I420;
    block->venc.encOutFunc = StandInEncOut;
    block->venc.encCreateFunc = StandInEncCreate;
    // Decides the shape of the chain in these tests: with 0 and 2 an image-process node sits
    // between screen and encoder, with 1 the encoder hangs on the screen itself.
    block->venc.codecType = codec;
    return block;
}

// The seven tables as the engine holds them, from whichever copy of the library.
struct Tables {
    tagVyraVideoCreateNodeFun *create = nullptr;
    tagVyraVideoBindNodeFun *bind = nullptr;
    tagVyraVideoUnBindNodeFun *unbind = nullptr;
    tagVyraVideoDestroyNodeFun *destroy = nullptr;
    tagVyraVideoUpdateNodeFun *update = nullptr;
    tagVyraVideoDumpNodeFun *dump = nullptr;
    tagVyraVideoSnapshotNodeFun *snapshot = nullptr;
    // Rows per table in the order of the pointers above: create, bind, unbind, destroy, update,
    // dump, snapshot. The lookups use fixed indexes into it, such as 3 for destroy.
    int counts[7] = {};

    // Takes any object with seven getter members, so one body serves the linked-in functions and
    // those found with dlsym. If a getter fails without writing, its count stays 0 and the lookups
    // return nullptr without touching the null table.
    template <typename Get>
    void Fetch(Get get)
    {
        EXPECT_EQ(get.create(&create, &counts[0]), 0);
        EXPECT_EQ(get.bind(&bind, &counts[1]), 0);
        EXPECT_EQ(get.unbind(&unbind, &counts[2]), 0);
        EXPECT_EQ(get.destroy(&destroy, &counts[3]), 0);
        EXPECT_EQ(get.update(&update, &counts[4]), 0);
        EXPECT_EQ(get.dump(&dump, &counts[5]), 0);
        EXPECT_EQ(get.snapshot(&snapshot, &counts[6]), 0);
    }
    // Returns the first row of that type, or nullptr. The tests call the result directly, so the
    // type has to be in the table.
    VlinkCreateNodeFunc Create(uint32_t type) const
    {
        for (int i = 0; i < counts[0]; ++i) {
            if (create[i].nodeType == type) {
                return create[i].func;
            }
        }
        return nullptr;
    }
    VlinkDestroyNodeFunc Destroy(uint32_t type) const
    {
        for (int i = 0; i < counts[3]; ++i) {
            if (destroy[i].nodeType == type) {
                return destroy[i].func;
            }
        }
        return nullptr;
    }
    // Update rows have the creation signature, a node id and a parameter block, hence the return
    // type.
    VlinkCreateNodeFunc Update(uint32_t type) const
    {
        for (int i = 0; i < counts[4]; ++i) {
            if (update[i].nodeType == type) {
                return update[i].func;
            }
        }
        return nullptr;
    }
    // The child is the sink and the parent the source, so an encoder on a screen is
    // Bind(VLINK_NODE_ENC, VLINK_NODE_SCREEN). Both types must match the row.
    VlinkBindNodeFunc Bind(uint32_t child, uint32_t parent) const
    {
        for (int i = 0; i < counts[1]; ++i) {
            if (bind[i].childNodeType == child && bind[i].parentNodeType == parent) {
                return bind[i].func;
            }
        }
        return nullptr;
    }
    // Has the same function type as Bind, which lets the step table below keep bind and unbind
    // calls in one member.
    VlinkBindNodeFunc Unbind(uint32_t child, uint32_t parent) const
    {
        for (int i = 0; i < counts[2]; ++i) {
            if (unbind[i].childNodeType == child && unbind[i].parentNodeType == parent) {
                return unbind[i].func;
            }
        }
        return nullptr;
    }
};

// Empty braces give the functions linked into the test. The second test fills all seven members by
// position, so their order matters there.
struct LinkedGetters {
    decltype(&VyraVideoGetCreateNodeFuncMap) create = VyraVideoGetCreateNodeFuncMap;
    decltype(&VyraVideoGetBindNodeFuncMap) bind = VyraVideoGetBindNodeFuncMap;
    decltype(&VyraVideoGetUnBindNodeFuncMap) unbind = VyraVideoGetUnBindNodeFuncMap;
    decltype(&VyraVideoGetDestroyNodeFuncMap) destroy = VyraVideoGetDestroyNodeFuncMap;
    decltype(&VyraVideoGetUpdateNodeFuncMap) update = VyraVideoGetUpdateNodeFuncMap;
    decltype(&VyraVideoGetDumpNodeFuncMap) dump = VyraVideoGetDumpNodeFuncMap;
    decltype(&VyraVideoGetSnapshotFuncMap) snapshot = VyraVideoGetSnapshotFuncMap;
};

// An engine node's container (image number and port) in the given copy of the library.
void FillContainer(uintptr_t (*get)(const char *), unsigned nodeId, uint32_t imgNo, uint32_t portId)
{
    // Node 601 gives "Node[601]PresentParam". The engine's node id is only part of the name, while
    // the image number that link strings show is stored inside.
    std::string name = "Node[" + std::to_string(nodeId) + "]PresentParam";
    auto *container = reinterpret_cast<DataContainer *>(get(name.c_str()));
    // A failed assertion here leaves this helper only, and the calling test runs on with the
    // failure recorded.
    ASSERT_NE(container, nullptr);
    container->SetDataByString<uint32_t>("imgNo", imgNo);
    container->SetDataByString<uint32_t>("portId", portId);
}

// The cursor left out of the screen node's frames, as the engine sets it before the screen exists.
VlinkMouseParam IndependentCursor(unsigned screenNodeId)
{
    VlinkMouseParam m{};
    // The engine's node id, not the screen's image number 97.
    m.viId = screenNodeId;
    m.isIndependent = 1;
    m.mouseBaseParam.framerate = 30;
    m.mouseInfoSendFunc = [](const void *, unsigned, unsigned) { return 0; };
    return m;
}

// Mean difference of the green channel between an I420 frame and the painted pattern.
double PatternError(OsvGraphicBuffer *frame)
{
    OsvGraphicBufferInfo info{};
    frame->GetImageInfo(info);
    OsvGraphicBuffer argb(info.width, info.height, VLINK_FORMAT_ARGB, false, true);
    if (ChangeI420ToARGB(frame, &argb) != 0) {
        // Far above any accepted error, so a failed conversion fails the caller's comparison
        // without a separate check.
        return 1e9;
    }
    OsvGraphicBufferInfo ai{};
    argb.GetImageInfo(ai);
    double err = 0;
    int n = 0;
    // Every seventh pixel both ways is enough for a mean: a 640x480 frame gives 92 x 69 = 6348
    // samples.
    for (uint32_t y = 0; y < info.height; y += 7) {
        for (uint32_t x = 0; x < info.width; x += 7) {
            // Rows are found by the buffer's stride, which may be larger than 4 * width. Byte 1 is
            // green and is compared with bits 8 to 15 of the pattern pixel.
            const uint8_t *p = argb.GetData() + static_cast<size_t>(y) * ai.stride[0] + 4 * x;
            err += std::abs(int(p[1]) - int((PatternPixel(int(x), int(y)) >> 8) & 0xFF));
            ++n;
        }
    }
    return err / n;
}

class MainRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the server doesn't start, the test body is skipped but TearDown still runs. Its
        // ReturnAll then finds no records and makes no release call.
        ASSERT_TRUE(server_.Start(640, 480));
        server_.PaintPattern();
        // g_engine outlives a single test, so the release function and the creation count are set
        // afresh each time.
        g_engine.release = VyraVideoReleaseVEncFrame;
        g_engine.created = 0;
    }
    // Also covers a test cut short by a failed assertion, whose records would otherwise stay held
    // into the next one.
    void TearDown() override { g_engine.ReturnAll(); }
    ScrXServer server_;
};

} // namespace

// The builders' chains between a screen and three encoder inputs and a preview, step by step.
TEST_F(MainRoad, BuilderChainsBetweenAScreenAndItsSinks)
{
    VlinkLogCapture log;
    Tables t;
    t.Fetch(LinkedGetters{});
    // Uses up one id to learn where the counter stands. If it returns 10001, the first process
    // node is expected to be IMG_10002, so nothing else may draw ids during the steps.
    const uint32_t base = VlinkBuilder::GenNodeId(); // intermediate nodes get the ids after it
    auto img = [&](uint32_t k) { return "IMG_" + std::to_string(base + k); };

    FillContainer(VyraVideoGetDataContainer, 600, 97, 0);
    VlinkMouseParam cursor = IndependentCursor(600);
    ASSERT_EQ(VyraVideoMouseSetParam(600, &cursor), 0);
    ASSERT_EQ(t.Create(VLINK_NODE_SCREEN)(600, ScreenBlock(15, 640, 480).get()), 0);
    // Encoders 200 and 201 go through image-process nodes (codec 2), 202 directly (codec 1).
    const unsigned encoders[][3] = {{601, 200, 2}, {602, 201, 2}, {603, 202, 1}};
    // Each row is node id, image number, codec: bind calls take 601, while link strings show
    // ENC_200.
    for (const auto &e : encoders) {
        FillContainer(VyraVideoGetDataContainer, e[0], e[1], 4);
        ASSERT_EQ(t.Create(VLINK_NODE_ENC)(e[0], EncoderBlock(15, 320, 240, e[2]).get()), 0);
    }
    FillContainer(VyraVideoGetDataContainer, 604, 203, 5);
    ASSERT_EQ(t.Create(VLINK_NODE_PREVIEW)(604, Block().get()), 0);
    VlinkBindNodeFunc bind = t.Bind(VLINK_NODE_ENC, VLINK_NODE_SCREEN);
    VlinkBindNodeFunc unbind = t.Unbind(VLINK_NODE_ENC, VLINK_NODE_SCREEN);
    ASSERT_NE(bind, nullptr);
    ASSERT_NE(unbind, nullptr);

    struct Step {
        const char *what;
        VlinkBindNodeFunc call;
        unsigned child;
        // 0 for a change made, 1 for a refusal. A refused step has no link string to compare, but
        // its process nodes are still checked.
        int result;
        std::string links;
        std::vector<uint32_t> processNodes; // ids relative to base that exist after the step
    };
    // The order matters, since each row starts from the links left by the one before. Direct links
    // and refused calls use no id, so the doubled encoder gets img(3). Unbinding it takes its
    // older link, through img(1), first.
    const Step steps[] = {
        {"first encoder starts the screen", bind, 601, 0,
         "{SCREEN_97->(" + img(1) + ") " + img(1) + "->(ENC_200) } ", {1}},
        {"second encoder, its own process node", bind, 602, 0,
         "{SCREEN_97->(" + img(1) + "," + img(2) + ") " + img(1) + "->(ENC_200) " + img(2) + "->(ENC_201) } ",
         {1, 2}},
        {"encoder linked directly", bind, 603, 0,
         "{SCREEN_97->(" + img(1) + "," + img(2) + ",ENC_202) " + img(1) + "->(ENC_200) " + img(2) +
             "->(ENC_201) } ",
         {1, 2}},
        {"the same direct encoder again", bind, 603, 1, "", {1, 2}},
        {"the same process-node encoder again: a second process node", bind, 601, 0,
         "{SCREEN_97->(" + img(1) + "," + img(2) + ",ENC_202," + img(3) + ") " + img(1) + "->(ENC_200) " + img(2) +
             "->(ENC_201) " + img(3) + "->(ENC_200) } ",
         {1, 2, 3}},
        {"one of two process-node encoders goes", unbind, 602, 0,
         "{SCREEN_97->(" + img(1) + ",ENC_202," + img(3) + ") " + img(1) + "->(ENC_200) " + img(3) +
             "->(ENC_200) } ",
         {1, 3}},
        {"a sink that is not linked", unbind, 602, 1, "", {1, 3}},
        {"the direct encoder goes", unbind, 603, 0,
         "{SCREEN_97->(" + img(1) + "," + img(3) + ") " + img(1) + "->(ENC_200) " + img(3) + "->(ENC_200) } ",
         {1, 3}},
        {"the doubled encoder goes twice", unbind, 601, 0, "{SCREEN_97->(" + img(3) + ") " + img(3) + "->(ENC_200) } ",
         {3}},
        {"and again", unbind, 601, 0, "{} ", {}},
    };
    for (const Step &step : steps) {
        EXPECT_EQ(step.call(step.child, 600), step.result) << step.what;
        if (step.result == 0) {
            EXPECT_EQ(VlinkBuilderFactory::GetInstance().PrintLink(), step.links) << step.what;
        }
        for (uint32_t k = 1; k <= 3; ++k) {
            // Checked in both directions: a listed node must exist, and one that isn't listed must
            // be gone.
            const bool wanted = std::find(step.processNodes.begin(), step.processNodes.end(), k) !=
                                step.processNodes.end();
            EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<ImageProcessNode>(base + k) != nullptr, wanted)
                << step.what << " " << img(k);
        }
        // Frames flowed meanwhile; the engine returns what it got.
        g_engine.ReturnAll();
    }
    EXPECT_TRUE(log.Has("links: {SCREEN_97->(" + img(1) + ") " + img(1) + "->(ENC_200) } "));
    EXPECT_TRUE(log.Has("ConnectToNode failed!"));
    // Comes from the second unbind of node 602, reported by image numbers.
    EXPECT_TRUE(log.Has("can't find link! vi[97] vo[201]"));
    EXPECT_TRUE(log.Has("VlinkBind [97]->[200]"));

    // A preview hangs on the screen directly and leaves the encode size alone.
    VlinkBindNodeFunc bindPreview = [](unsigned child, unsigned parent) {
        // These stay 0 if the container has no such entry. The builder is then chosen by the
        // parent's image number and given the child's.
        uint32_t childImg = 0;
        uint32_t parentImg = 0;
        DataContainer::GetInstance("Node[" + std::to_string(child) + "]PresentParam")->GetDataByString("imgNo", childImg);
        DataContainer::GetInstance("Node[" + std::to_string(parent) + "]PresentParam")
            ->GetDataByString("imgNo", parentImg);
        return VlinkBuilderFactory::GetInstance().GetBuilder(parentImg)->BindVo(childImg);
    };
    EXPECT_EQ(bindPreview(604, 600), 0);
    EXPECT_EQ(VlinkBuilderFactory::GetInstance().PrintLink(), "{SCREEN_97->(VO_203) } ");
    // No builder for an image-process node's kind.
    ASSERT_EQ(bind(601, 600), 0);
    // The steps used ids 1 to 3 and the preview none, so the bind just above made base + 4. That
    // node exists, yet it gets no builder.
    EXPECT_EQ(VlinkBuilderFactory::GetInstance().GetBuilder(base + 4), nullptr);
    EXPECT_TRUE(log.Has("BuilderFac no supoort vi type[15]"));

    // An encoder update re-adapts its process node's tree to the new size.
    ASSERT_EQ(t.Update(VLINK_NODE_ENC)(601, EncoderBlock(15, 160, 120, 2).get()), 0);
    EXPECT_TRUE(log.Has("[" + img(4) + "] ResetImageProcess ENC_200"));
    ImageProcessNode::TreeView view = VideoVlinkNode::GetNodeByUnique<ImageProcessNode>(base + 4)->View();
    // Guards the index below. The sizes must be those of the update, 160x120, and no longer the
    // 320x240 the encoder was created with.
    ASSERT_EQ(view.flatSizes.size(), 1u);
    EXPECT_EQ(view.flatSizes[0].width, 160u);
    EXPECT_EQ(view.flatSizes[0].height, 120u);

    // Destroying the nodes with links still in place: the screen's stop and the registry take
    // the rest apart.
    EXPECT_EQ(unbind(601, 600), 0);
    // The preview was bound through the builder, and its link is undone here node by node, once
    // from each end. These lookups go by image number, 203 and 97, not by engine ids 604 and 600.
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(203)->DisconnectFromNode(
                  VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(97), false),
              0);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(97)->DisconnectFromNode(
                  VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(203), true),
              0);
    for (const auto &e : encoders) {
        EXPECT_EQ(t.Destroy(VLINK_NODE_ENC)(e[0]), 0);
    }
    EXPECT_EQ(t.Destroy(VLINK_NODE_PREVIEW)(604), 0);
    EXPECT_EQ(t.Destroy(VLINK_NODE_SCREEN)(600), 0);
    // With the screen alive but unlinked this was "{} ". After its destruction not even the braces
    // are printed.
    EXPECT_EQ(VlinkBuilderFactory::GetInstance().PrintLink(), "");
    g_engine.ReturnAll();
    for (unsigned id : {600u, 601u, 602u, 603u, 604u}) {
        VyraVideoReleaseDataContainer(("Node[" + std::to_string(id) + "]PresentParam").c_str());
    }
}

// The main road through the built library alone, as the engine drives it.
TEST_F(MainRoad, DesktopReachesTheEncoderInputThroughTheExportsAndTables)
{
    const uint32_t liveBuffers = OsvGraphicBuffer::LiveCount();
    // RTLD_NOW makes an unresolved symbol fail here, with a dlerror text, and not at some later
    // call. RTLD_LOCAL keeps the library's symbols out of the global scope, so the test reaches
    // them through dlsym.
    void *lib = dlopen(VLINK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto sym = [&](const char *name) { return dlsym(lib, name); };
// Uses one name twice: as text for dlsym and, through decltype, for the pointer type from the
// header. A symbol that isn't found becomes a null pointer.
#define VLINK_SYM(name) reinterpret_cast<decltype(&name)>(sym(#name))
    LinkedGetters getters{VLINK_SYM(VyraVideoGetCreateNodeFuncMap), VLINK_SYM(VyraVideoGetBindNodeFuncMap),
                          VLINK_SYM(VyraVideoGetUnBindNodeFuncMap), VLINK_SYM(VyraVideoGetDestroyNodeFuncMap),
                          VLINK_SYM(VyraVideoGetUpdateNodeFuncMap), VLINK_SYM(VyraVideoGetDumpNodeFuncMap),
                          VLINK_SYM(VyraVideoGetSnapshotFuncMap)};
    auto getContainer = VLINK_SYM(VyraVideoGetDataContainer);
    auto releaseContainer = VLINK_SYM(VyraVideoReleaseDataContainer);
    auto setTraceLevel = VLINK_SYM(VyraVideoSetTraceLevel);
    auto registerTrace = VLINK_SYM(VyraVideoRegisterTraceCallBack);
    auto mouseSetParam = VLINK_SYM(VyraVideoMouseSetParam);
    auto addFilter = VLINK_SYM(VyraVideoVlinkAddFilterWindow);
    auto reportEncError = VLINK_SYM(VyraVideoReportEncError);
    g_engine.release = VLINK_SYM(VyraVideoReleaseVEncFrame);
#undef VLINK_SYM
    ASSERT_NE(g_engine.release, nullptr);

    // The library's trace carries its link lines.
    static std::mutex traceMutex;
    // Static because the trace callback is a plain function pointer and can't capture locals. The
    // list is cleared above the registration in case the test runs more than once in a process.
    static std::vector<std::string> links;
    {
        std::lock_guard<std::mutex> lock(traceMutex);
        links.clear();
    }
    ASSERT_EQ(setTraceLevel(3), 0);
    // The unary plus turns the lambda into a function pointer, which can then be cast to void *.
    ASSERT_EQ(registerTrace(VYRA_VIDEO_LOG_TYPE_VLINK, reinterpret_cast<void *>(+[](int, const char *text) {
                  const char *at = std::strstr(text, "links: ");
                  if (at != nullptr) {
                      std::lock_guard<std::mutex> lock(traceMutex);
                      // Skips the seven characters of "links: ", so only the link string itself is
                      // stored.
                      links.emplace_back(at + 7);
                  }
              })),
              0);
    auto lastLinks = [&] {
        std::lock_guard<std::mutex> lock(traceMutex);
        return links.empty() ? std::string("<none>") : links.back();
    };

    Tables t;
    t.Fetch(getters);
    // In the order of Tables::counts: 9 create, 12 bind, 12 unbind, 9 destroy, 3 update, 2 dump, 0
    // snapshot. A row added to a table has to be counted here too.
    const int expectedCounts[7] = {9, 12, 12, 9, 3, 2, 0};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(t.counts[i], expectedCounts[i]) << "table " << i;
    }

    VlinkMouseParam cursor = IndependentCursor(1);
    FillContainer(getContainer, 1, 97, 0);
    FillContainer(getContainer, 2, 10, 4);
    ASSERT_EQ(mouseSetParam(1, &cursor), 0);
    const uint32_t fps = 10;
    ASSERT_EQ(t.Create(VLINK_NODE_SCREEN)(1, ScreenBlock(fps, 640, 480).get()), 0);
    ASSERT_EQ(t.Create(VLINK_NODE_ENC)(2, EncoderBlock(fps, 640, 480, 0).get()), 0);
    // Taken before the bind, so no frame can be handed over earlier. The interval check below
    // subtracts unsigned values and relies on that order.
    const uint64_t bindUs = OsVLinkGetTimestampUs();
    ASSERT_EQ(t.Bind(VLINK_NODE_ENC, VLINK_NODE_SCREEN)(2, 1), 0);
    // Kept in a named string because the matches in m point into it.
    const std::string bound = lastLinks();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(bound, m, std::regex(R"(\{SCREEN_97->\(IMG_(\d+)\) IMG_(\d+)->\(ENC_10\) \} )")))
        << bound;
    // The node id isn't known beforehand, so the pattern captures it twice. Equal captures mean
    // the screen feeds the very node that feeds the encoder.
    EXPECT_EQ(m[1], m[2]);
    EXPECT_GT(std::stoul(m[1]), 10000ul);
    EXPECT_EQ(g_engine.created, 1);

    // Frames of the painted screen (the screen's three frame buffers, all held by the engine),
    // none before its slot at the set rate: the k-th comes k frame intervals after the bind or later.
    ASSERT_TRUE(WaitFor([] { return g_engine.Count() >= 3; }, 30000));
    {
        std::lock_guard<std::mutex> lock(g_engine.mutex);
        VlinkEncFrameInfo *first = g_engine.records.front();
        VlinkEncFrameInfo *last = g_engine.records[2];
        EXPECT_EQ(first->imgNo, 10u);
        EXPECT_EQ(first->enNodeType, 12u);
        EXPECT_EQ(first->srcViPort, 97u);
        EXPECT_EQ(first->sequence, 0u);
        EXPECT_EQ(last->sequence, 2u);
        for (VlinkEncFrameInfo *r : g_engine.records) {
            // At 10 frames a second, sequence 2 must come at least 2 * 1000000 / 10 * 99 / 100 =
            // 198000 us after the bind, one percent under the nominal 200000. Sequence 0 has a
            // bound of 0.
            EXPECT_GE(r->handOverUs - bindUs, r->sequence * 1000000ull / fps * 99 / 100) << r->sequence;
        }
        OsvGraphicBufferInfo info{};
        ASSERT_NE(last->buffer, nullptr);
        last->buffer->GetImageInfo(info);
        EXPECT_EQ(info.width, 640u);
        EXPECT_EQ(info.height, 480u);
        EXPECT_EQ(info.format, uint32_t{VLINK_FORMAT_I420});
        // The limit isn't zero because the conversion to I420 and back loses some colour
        // precision.
        EXPECT_LT(PatternError(last->buffer), 12.0);
    }
    // Has to stay outside the block above, since ReturnAll takes the same mutex.
    g_engine.ReturnAll();
    ASSERT_TRUE(WaitFor([] { return g_engine.Count() >= 1; }, 30000)); // returned records keep it going

    ASSERT_EQ(t.Unbind(VLINK_NODE_ENC, VLINK_NODE_SCREEN)(2, 1), 0);
    EXPECT_EQ(lastLinks(), "{} ");
    EXPECT_EQ(t.Destroy(VLINK_NODE_ENC)(2), 0);
    EXPECT_EQ(t.Destroy(VLINK_NODE_SCREEN)(1), 0);
    // The last records go back after their nodes are destroyed, but before dlclose, because the
    // release function lives in the library.
    g_engine.ReturnAll();
    // Nothing of the graph is left: no screen takes filter windows, no encoder takes errors.
    unsigned window = 1;
    EXPECT_EQ(addFilter(97, 1, &window), 1);
    EXPECT_EQ(reportEncError(2, -1), 1);
    EXPECT_EQ(releaseContainer("Node[1]PresentParam"), 0);
    EXPECT_EQ(releaseContainer("Node[2]PresentParam"), 0);
    // Waits, since buffers may still be on their way back after the last release.
    EXPECT_TRUE(WaitFor([&] { return OsvGraphicBuffer::LiveCount() == liveBuffers; }, 30000));
    registerTrace(VYRA_VIDEO_LOG_TYPE_VLINK, reinterpret_cast<void *>(+[](int, const char *) {}));
    // TearDown calls ReturnAll after this test, so release must not be left pointing into the
    // closed library.
    g_engine.release = VyraVideoReleaseVEncFrame;
    // Comes last: the tables and functions obtained from the library can't be used after it.
    dlclose(lib);
}
