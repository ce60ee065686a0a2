// The queue calls on a real queue map created by the test (as the media-control side does),
// against the scripted "VCTL".
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>

#include "scripted_vctl.h"
#include "video_client_internal.h"
#include "vyra_os_queue.h"
#include "vyra_test_line_log.h"
#include "vyra_video_interface.h"

using vctl_test::Bytes;
using vctl_test::Head;
using vctl_test::Le;
using vctl_test::Reply;
using vctl_test::Vctl;

namespace {

vyra::test::LineLog g_log;
void Tap(uint32_t, const char *text)
{
    g_log.Add(text);
}

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Vctl::Reset();
        g_log.Clear();
        VideoCliSeamSetLogTap(Tap);
        VideoCliAdoptServiceName();
    }
    void TearDown() override
    {
        VideoCliSeamSetLogTap(nullptr);
        VideoCliClearServiceName();
    }
};

// The counter value in the last "OsMemQueReq" line.
uint64_t LastCounter()
{
    uint64_t value = UINT64_MAX;
    const std::regex shape("OsMemQueReq : name:\\[vid_2k_2000_(\\d+)\\],id\\[1\\],cnt\\[2000\\]");
    for (const std::string &line : g_log.Lines()) {
        std::smatch m;
        if (std::regex_match(line, m, shape)) {
            value = std::stoull(m[1]);
        }
    }
    return value;
}

TEST_F(QueueTest, CreationNamesCountOnlySuccessfulQueues)
{
    Vctl::Answer(133, Reply(133, 0));
    // Without a queue map the OS layer cannot create: nothing is sent and the count stays.
    uint32_t id = 0;
    EXPECT_EQ(VyraVideoBuffCreateQueue(&id), 1);
    EXPECT_EQ(id, 1u);
    const uint64_t first = LastCounter();
    ASSERT_NE(first, UINT64_MAX);
    EXPECT_TRUE(Vctl::RequestsOf(133).empty());

    ASSERT_NE(OsShmAdvancedQueueServerInit(("vq" + std::to_string(getpid())).c_str()), nullptr);
    uint32_t a = 0;
    uint32_t b = 0;
    EXPECT_EQ(VyraVideoBuffCreateQueue(&a), 0);
    EXPECT_EQ(LastCounter(), first);
    EXPECT_EQ(VyraVideoBuffCreateQueue(&b), 0);
    EXPECT_EQ(LastCounter(), first + 1);
    EXPECT_NE(a, b);
    std::vector<vctl_test::Request> got = Vctl::RequestsOf(133);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].data, Head(133, 0, 0, a));
    EXPECT_EQ(got[1].data, Head(133, 0, 0, b));
    // The queues are real: they switch on and off here; an unknown id is refused.
    EXPECT_EQ(VyraVideoActivateQueue(a, 1), 0);
    EXPECT_EQ(VyraVideoActivateQueue(a, 0), 0);
    EXPECT_EQ(VyraVideoActivateQueue(0x7FFFFFF, 1), 1);

    // A refusal of the service after the creation keeps the queue and its id.
    Vctl::Answer(133, Reply(133, 9));
    uint32_t c = 0;
    EXPECT_EQ(VyraVideoBuffCreateQueue(&c), 9);
    EXPECT_NE(c, 1u);
    EXPECT_EQ(LastCounter(), first + 2);
    EXPECT_EQ(VyraVideoActivateQueue(c, 1), 0);

    Vctl::Answer(134, Reply(134, 0));
    EXPECT_EQ(VyraVideoBuffDestroyQueue(a), 0);
    EXPECT_EQ(Vctl::RequestsOf(134)[0].data, Head(134, 0, 0, a));
    EXPECT_EQ(VyraVideoBuffCreateQueue(nullptr), 1);
    (void)OsShmAdvancedQueueDeinit("queue test");
}

TEST_F(QueueTest, QueueMapNameIsCheckedBeforeItIsSent)
{
    Vctl::Answer(88, Reply(88, 0));
    const std::string n95(95, 'm');
    EXPECT_EQ(VyraVideoAdvancedQueueClientInit(n95.c_str()), 0);
    ASSERT_EQ(Vctl::RequestsOf(88).size(), 1u);
    EXPECT_EQ(Vctl::RequestsOf(88)[0].data, Le().Raw(Head(88, 0, 0, 0).data(), 16).Raw(n95.c_str(), 96).Get());
    struct Row {
        std::string name;
        int result;
        const char *log;
    };
    for (const Row &r : {Row{std::string(96, 'm'), 1, "memcpy_s Fail serverName["},
                         Row{"map\nname", 2, "param serverName has unsafe character"},
                         Row{"map\rname", 2, "param serverName has unsafe character"}}) {
        EXPECT_EQ(VyraVideoAdvancedQueueClientInit(r.name.c_str()), r.result);
        EXPECT_TRUE(g_log.Contains(r.log));
    }
    EXPECT_EQ(VyraVideoAdvancedQueueClientInit(nullptr), 1);
    EXPECT_EQ(Vctl::RequestsOf(88).size(), 1u);
}

} // namespace
