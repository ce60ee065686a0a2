// The dispatcher of "dpCltProc" on the real bus: handlers by id, failure codes reported as
// error events (or not), quiet ids, dropped ids, and the size limit of the internal record.
#include <cstring>
#include <mutex>
#include <vector>

#include "projection_env.h"

namespace projtest {
namespace {

struct Handled {
    uint32_t id;
    std::vector<uint8_t> body;
};

std::mutex &HandledLock()
{
    static std::mutex *m = new std::mutex;
    return *m;
}
std::vector<Handled> &HandledList()
{
    static std::vector<Handled> *v = new std::vector<Handled>;
    return *v;
}

uint32_t Record(uint32_t id, const uint8_t *body, uint32_t len)
{
    std::lock_guard<std::mutex> lock(HandledLock());
    HandledList().push_back({id, body != nullptr ? std::vector<uint8_t>(body, body + len) : std::vector<uint8_t>()});
    return 0u;
}

uint32_t Fail(uint32_t id, const uint8_t *body, uint32_t len)
{
    (void)Record(id, body, len);
    return 7u;
}

std::vector<Handled> HandledIds(uint32_t id)
{
    std::lock_guard<std::mutex> lock(HandledLock());
    std::vector<Handled> out;
    for (const Handled &h : HandledList()) {
        if (h.id == id) {
            out.push_back(h);
        }
    }
    return out;
}

class RequestDispatch : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        std::lock_guard<std::mutex> lock(HandledLock());
        HandledList().clear();
    }
    void TearDown() override
    {
        for (uint32_t id = 0; id < PROJECTION_MSG_ID_COUNT; ++id) {
            ProjectionClientSeamSetHandler(id, nullptr);
        }
        EngineTest::TearDown();
    }
    // Posts a request with the recording handler as a marker and waits until it ran: every
    // request posted before it has been dispatched.
    void DispatchBarrier()
    {
        ProjectionClientSeamSetHandler(PROJECTION_MSG_START_P2P, Record);
        size_t before = HandledIds(PROJECTION_MSG_START_P2P).size();
        ASSERT_EQ(ProjectionClientPostRequest(PROJECTION_MSG_START_P2P, 0, nullptr, 0, 0), 0u);
        ASSERT_TRUE(WaitFor([&] { return HandledIds(PROJECTION_MSG_START_P2P).size() > before; }));
    }
};

struct FailureCase {
    uint32_t id;
    bool reported;
    uint32_t code;
    bool quiet;
};

TEST_F(RequestDispatch, FailingHandlerIsReportedWithItsFailureCode)
{
    const FailureCase cases[] = {
        {PROJECTION_MSG_CONNECT, true, 1u, false},        {PROJECTION_MSG_LATEST_VERSION, true, 12u, false},
        {PROJECTION_MSG_CAMERA_MUTE, true, 9u, false},    {PROJECTION_MSG_MOUSE_SHAPE, true, 29u, false},
        {PROJECTION_MSG_PRESENTATION_STATE, false, 0u, true}, {PROJECTION_MSG_MIRROR_TOUCH, true, 417u, true},
        {PROJECTION_MSG_UPDATE_RENDER, true, 0u, false},  {PROJECTION_MSG_BRIGHTNESS, true, 401u, false},
        {PROJECTION_MSG_SURFACE_INFO, false, 0u, false},  {PROJECTION_MSG_SUBSCRIBER, true, 0u, false},
        {PROJECTION_MSG_DISCOVER, true, 0u, false},
    };
    for (const FailureCase &c : cases) {
        ClearEvents();
        ClearLines();
        ProjectionClientSeamSetHandler(c.id, Fail);
        ASSERT_EQ(ProjectionClientPostRequest(c.id, 0, nullptr, 0, 0), 0u);
        DispatchBarrier();
        NotifyBarrier();
        EXPECT_EQ(HandledIds(c.id).size(), 1u) << c.id;
        const std::vector<Event> errors = EventsWithId(CORVALINK_ON_ERROR_NOTIFY);
        if (c.reported) {
            ASSERT_EQ(errors.size(), 1u) << c.id;
            EXPECT_EQ(errors[0].p1, c.code) << c.id;
            EXPECT_FALSE(errors[0].hasData) << c.id;
        } else {
            EXPECT_TRUE(errors.empty()) << c.id;
        }
        EXPECT_TRUE(SawLine("msg proc fail: msgid(" + std::to_string(c.id) + "), ret(7)")) << c.id;
        EXPECT_EQ(SawLine("recv interface msg msgid[" + std::to_string(c.id) + "]"), !c.quiet) << c.id;
        ProjectionClientSeamSetHandler(c.id, nullptr);
    }
}

TEST_F(RequestDispatch, SucceedingHandlerReportsNothing)
{
    ProjectionClientSeamSetHandler(PROJECTION_MSG_PLAY, Record);
    EXPECT_EQ(CorvalinkPlay(), 0u);
    DispatchBarrier();
    NotifyBarrier();
    EXPECT_EQ(HandledIds(PROJECTION_MSG_PLAY).size(), 1u);
    EXPECT_TRUE(EventsWithId(CORVALINK_ON_ERROR_NOTIFY).empty());
}

TEST_F(RequestDispatch, IdWithSecondByteIsDroppedWithoutAWord)
{
    ProjectionClientSeamSetHandler(0x11u, Record);
    ASSERT_EQ(ProjectionClientPostRequest(0x1000111u, 0, nullptr, 0, 0), 0u);
    ASSERT_EQ(ProjectionClientPostRequest(PROJECTION_MSG_REFUSE_SHARE | 0x100u, 0, nullptr, 0, 0), 0u);
    DispatchBarrier();
    EXPECT_TRUE(HandledIds(0x11u).empty());
    EXPECT_FALSE(SawLine("recv interface msg msgid[16777489]"));
    EXPECT_FALSE(SawLine("recv error msg"));
    // Only the second byte is looked at: the same id without it reaches the dispatcher, which
    // knows no such id.
    ASSERT_EQ(ProjectionClientPostRequest(0x1000011u, 0, nullptr, 0, 0), 0u);
    DispatchBarrier();
    EXPECT_TRUE(SawLine("recv error msg msgid = [16777233]"));
    EXPECT_TRUE(HandledIds(0x11u).empty());
}

TEST_F(RequestDispatch, IdWithoutHandlerIsLoggedAndDropped)
{
    ASSERT_EQ(ProjectionClientPostRequest(31u, 0, nullptr, 0, 0), 0u);
    ASSERT_EQ(ProjectionClientPostRequest(43u, 0, nullptr, 0, 0), 0u);
    DispatchBarrier();
    NotifyBarrier();
    EXPECT_TRUE(SawLine("recv error msg msgid = [31]"));
    EXPECT_TRUE(SawLine("recv error msg msgid = [43]"));
    EXPECT_TRUE(EventsWithId(CORVALINK_ON_ERROR_NOTIFY).empty());
}

TEST_F(RequestDispatch, BodySizeLimitOfTheRecord)
{
    ProjectionClientSeamSetHandler(PROJECTION_MSG_SET_TOKEN, Record);
    std::vector<uint8_t> body(PROJECTION_MSG_MAX_BODY + 1u);
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<uint8_t>(i * 7u);
    }
    EXPECT_EQ(PROJECTION_MSG_MAX_BODY, 102336u);
    EXPECT_EQ(ProjectionClientMsgSend(PROJECTION_MSG_SET_TOKEN, 0, 0, 0, 0, body.data(), 102337u, PROJECTION_MAIN_TASK,
                                      0, PROJECTION_MAIN_TASK, 0, 3, 0, 1),
              0xFFFFFFFFu);
    EXPECT_TRUE(SawLine("msg size err(102401 too large)"));
    EXPECT_EQ(ProjectionClientMsgSend(PROJECTION_MSG_SET_TOKEN, 0, 0, 0, 0, body.data(), 102336u, PROJECTION_MAIN_TASK,
                                      0, PROJECTION_MAIN_TASK, 0, 3, 0, 1),
              0u);
    EXPECT_TRUE(SawLine("send interface msg msgid = [18][18], dataLen[102400]"));
    DispatchBarrier();
    std::vector<Handled> got = HandledIds(PROJECTION_MSG_SET_TOKEN);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, std::vector<uint8_t>(body.begin(), body.begin() + 102336));
    // A null body counts as no body whatever length is given.
    EXPECT_EQ(ProjectionClientMsgSend(PROJECTION_MSG_SET_TOKEN, 0, 0, 0, 0, nullptr, 500000u, PROJECTION_MAIN_TASK, 0,
                                      PROJECTION_MAIN_TASK, 0, 3, 0, 0),
              0u);
    DispatchBarrier();
    got = HandledIds(PROJECTION_MSG_SET_TOKEN);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[1].body.empty());
}

TEST_F(RequestDispatch, PresentationStateCallbackPostsQuietly)
{
    ProjectionClientSeamSetHandler(PROJECTION_MSG_PRESENTATION_STATE, Record);
    ASSERT_EQ(ProjectionClientPostRequest(PROJECTION_MSG_PRESENTATION_STATE, 0, "\x05\0\0\0", 4, 0), 0u);
    DispatchBarrier();
    std::vector<Handled> got = HandledIds(PROJECTION_MSG_PRESENTATION_STATE);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].body, (std::vector<uint8_t>{5, 0, 0, 0}));
    EXPECT_FALSE(SawLine("send interface msg msgid = [13]"));
    EXPECT_FALSE(SawLine("recv interface msg msgid[13]"));
}

}  // namespace
}  // namespace projtest
