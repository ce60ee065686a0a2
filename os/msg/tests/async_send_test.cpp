// Asynchronous sending: ordering under load, ring limits, delivery paths, header rewriting,
// data copies and task registration rules.
#include <unistd.h>

#include <map>
#include <mutex>
#include <random>

#include "msg_test_util.h"

using namespace msgtest;

namespace {

struct Payload {
    uint32_t producer;
    uint32_t seq;
    uint32_t sum;
    uint8_t bytes[52];
};

uint32_t Checksum(const Payload &p)
{
    uint32_t s = p.producer * 2654435761u ^ p.seq;
    for (uint8_t b : p.bytes) {
        s = s * 131u + b;
    }
    return s;
}

struct FifoCase {
    const char *label;
    const char *recvProc;  // the bus's own name takes the direct ring; another loops back
    uint32_t producers;
    uint32_t perProducer;
    uint32_t depth;
};

void PrintTo(const FifoCase &c, std::ostream *os) { *os << c.label; }

class FifoTest : public BusTest, public ::testing::WithParamInterface<FifoCase> {};

}  // namespace

// Many producers, one receiving task: nothing is lost or corrupted, each producer's
// messages arrive in the order it sent them, and the handler only runs on the loop thread.
TEST_P(FifoTest, PerProducerOrderWithoutLoss)
{
    const FifoCase c = GetParam();
    std::mutex mu;
    std::vector<uint32_t> next(c.producers, 0);
    std::atomic<uint32_t> received{0};
    std::atomic<uint32_t> bad{0};
    std::atomic<bool> wrongThread{false};
    std::thread::id loopId;
    std::atomic<bool> loopIdSet{false};
    TaskThread sink("sink", [&](TagMsgBlock *m) {
        if (!loopIdSet.exchange(true)) {
            loopId = std::this_thread::get_id();
        } else if (loopId != std::this_thread::get_id()) {
            wrongThread = true;
        }
        Payload p;
        if (m->dataLen != sizeof(p) || m->data == nullptr) {
            ++bad;
            return;
        }
        std::memcpy(&p, m->data, sizeof(p));
        std::lock_guard<std::mutex> lock(mu);
        if (p.producer >= next.size() || Checksum(p) != p.sum || p.seq != next[p.producer] || m->msgId != p.seq) {
            ++bad;
        } else {
            next[p.producer]++;
        }
        ++received;
    }, c.depth);
    ASSERT_EQ(OS_MSG_OK, sink.RegResult());

    std::vector<std::thread> producers;
    std::atomic<uint32_t> sendErrors{0};
    for (uint32_t id = 0; id < c.producers; ++id) {
        producers.emplace_back([&, id] {
            std::mt19937 rng(id);
            for (uint32_t seq = 0; seq < c.perProducer; ++seq) {
                Payload p;
                p.producer = id;
                p.seq = seq;
                for (auto &b : p.bytes) {
                    b = static_cast<uint8_t>(rng());
                }
                p.sum = Checksum(p);
                for (;;) {
                    TagMsgBlock m = MakeMsg("", "", c.recvProc, "sink", seq, &p, sizeof(p));
                    uint32_t r = OsMsgAsynSend(&m);
                    if (r == OS_MSG_OK) {
                        break;
                    }
                    if (r != OS_MSG_ERR_FULL) {
                        ++sendErrors;
                        return;
                    }
                    std::this_thread::yield();
                }
                // The caller's block is its own again: scribbling on it must not reach the task.
                std::memset(&p, 0xEE, sizeof(p));
            }
        });
    }
    for (auto &t : producers) {
        t.join();
    }
    const uint32_t total = c.producers * c.perProducer;
    EXPECT_TRUE(WaitFor([&] { return received.load() >= total; }, 20000));
    EXPECT_EQ(0u, sendErrors.load());
    EXPECT_EQ(total, received.load());
    EXPECT_EQ(0u, bad.load());
    EXPECT_FALSE(wrongThread.load());
    for (uint32_t id = 0; id < c.producers; ++id) {
        EXPECT_EQ(c.perProducer, next[id]) << "producer " << id;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FifoTest,
                         ::testing::Values(FifoCase{"direct", "unitproc", 8, 10000, 0},
                                           FifoCase{"loopback", "elsewhere", 8, 1000, 8192}),
                         [](const ::testing::TestParamInfo<FifoCase> &i) { return i.param.label; });

class AsyncTest : public BusTest {};

// A ring of the default depth takes 1024 headers; the next is refused and changes nothing,
// and the 1024 arrive in order once a loop runs.
TEST_F(AsyncTest, RingOfDefaultDepthRefusesThe1025th)
{
    SetHandler("late", nullptr);
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("late", 0, Trampoline));
    for (uint32_t i = 0; i < OS_MSG_DEFAULT_DEPTH; ++i) {
        uint32_t v = i;
        TagMsgBlock m = MakeMsg("", "", "unitproc", "late", i, &v, sizeof(v));
        ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&m)) << i;
    }
    uint32_t v = 9999;
    TagMsgBlock extra = MakeMsg("", "", "unitproc", "late", 9999, &v, sizeof(v));
    EXPECT_EQ(OS_MSG_ERR_FULL, OsMsgAsynSend(&extra));
    EXPECT_EQ(1024, WaitingCount("late"));

    std::vector<uint32_t> got;
    std::mutex mu;
    SetHandler("late", [&](TagMsgBlock *m) {
        uint32_t x;
        std::memcpy(&x, m->data, sizeof(x));
        std::lock_guard<std::mutex> lock(mu);
        got.push_back(m->msgId == x ? x : 0xFFFFFFFFu);
    });
    std::thread loop([] { (void)OsMsgTaskRoutineByName("late"); });
    EXPECT_TRUE(WaitFor([&] { std::lock_guard<std::mutex> l(mu); return got.size() == 1024; }));
    EXPECT_EQ(OS_MSG_OK, OsMsgUnregTask(nullptr, 0, "late"));
    loop.join();
    ASSERT_EQ(1024u, got.size());
    for (uint32_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(i, got[i]);
    }
}

// The receiver's process name chooses the path, and with it what a missing task means.
TEST_F(AsyncTest, MissingTaskFailsOnlyOnTheDirectPath)
{
    struct Case {
        const char *recvProc;
        uint32_t expect;
    } cases[] = {{"unitproc", OS_MSG_ERR_NO_TASK}, {"elsewhere", OS_MSG_OK}};
    for (const auto &c : cases) {
        uint32_t v = 1;
        TagMsgBlock m = MakeMsg("", "", c.recvProc, "ghost", 5, &v, sizeof(v));
        EXPECT_EQ(c.expect, OsMsgAsynSend(&m)) << c.recvProc;
    }
    // Nothing was kept for later.
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("ghost", 4, nullptr));
    EXPECT_EQ(0, WaitingCount("ghost"));
}

TEST_F(AsyncTest, FullRingOnTheLoopbackPathIsOnlyLogged)
{
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("tiny", 2, nullptr));
    for (int i = 0; i < 5; ++i) {
        TagMsgBlock m = MakeMsg("", "", "elsewhere", "tiny", i);
        EXPECT_EQ(OS_MSG_OK, OsMsgAsynSend(&m));
    }
    EXPECT_EQ(2, WaitingCount("tiny"));
    TagMsgBlock m = MakeMsg("", "", "unitproc", "tiny", 9);
    EXPECT_EQ(OS_MSG_ERR_FULL, OsMsgAsynSend(&m));
}

TEST_F(AsyncTest, DataLimitIsExact)
{
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("big", 4, nullptr));
    std::vector<uint8_t> data(OS_MSG_MAX_DATA_LEN + 1, 0x5A);
    TagMsgBlock ok = MakeMsg("", "", "unitproc", "big", 1, data.data(), OS_MSG_MAX_DATA_LEN);
    EXPECT_EQ(OS_MSG_OK, OsMsgAsynSend(&ok));
    TagMsgBlock tooBig = MakeMsg("", "", "unitproc", "big", 2, data.data(), OS_MSG_MAX_DATA_LEN + 1);
    EXPECT_EQ(OS_MSG_ERR_TOO_LARGE, OsMsgAsynSend(&tooBig));
    EXPECT_EQ(1, WaitingCount("big"));
}

TEST_F(AsyncTest, RefusesBadHeaders)
{
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgAsynSend(nullptr));
    TagMsgBlock noTask = MakeMsg("", "", "unitproc", "", 1);
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgAsynSend(&noTask));
}

// What the receiving handler sees of a header, by bus name and path.
struct HeaderCase {
    const char *bus;
    const char *recvProc;
    bool loopback;
};

void PrintTo(const HeaderCase &c, std::ostream *os) { *os << c.bus << " to " << c.recvProc; }

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {
protected:
    void SetUp() override { ASSERT_EQ(OS_MSG_OK, OsMsgInit(GetParam().bus)); }
    void TearDown() override
    {
        EXPECT_EQ(OS_MSG_OK, OsMsgUninit());
        ClearHandlers();
    }
};

TEST_P(HeaderTest, SenderFieldsAndLoopbackRewrite)
{
    const HeaderCase c = GetParam();
    std::mutex mu;
    std::vector<TagMsgBlock> seen;
    TaskThread t1("T1", [&](TagMsgBlock *m) {
        std::lock_guard<std::mutex> lock(mu);
        seen.push_back(*m);
    });
    ASSERT_EQ(OS_MSG_OK, t1.RegResult());
    TagMsgBlock m = MakeMsg("clientproc", "", c.recvProc, "T1", 77);
    m.uid = 1234;
    m.pid = 4321;
    ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&m));
    ASSERT_TRUE(WaitFor([&] { std::lock_guard<std::mutex> l(mu); return seen.size() == 1; }));
    const TagMsgBlock &h = seen[0];
    const bool sys = std::string(c.bus) == "sysctrl";
    EXPECT_EQ(77u, h.msgId);
    EXPECT_EQ(0u, h.msgType);
    // A system bus keeps what the sender filled; any other names the sender itself.
    EXPECT_EQ(sys ? "clientproc" : c.bus, Name16(h.sendProcName));
    // A plain thread sends as "T" and its thread id.
    EXPECT_EQ("T" + std::to_string(gettid()), Name16(h.sendTaskName));
    EXPECT_EQ("T1", Name16(h.recvTaskName));
    if (c.loopback) {
        EXPECT_EQ(c.bus, Name16(h.recvProcName));
        EXPECT_EQ(c.bus, Name16(m.recvProcName)) << "the caller's header is rewritten";
        EXPECT_EQ(0u, h.uid);
        EXPECT_EQ(static_cast<uint32_t>(getpid()), h.pid);
        EXPECT_EQ(1u, h.sendCpuId);
        EXPECT_EQ(1u, h.recvCpuId);
    } else {
        EXPECT_EQ(0u, h.sendCpuId);
        EXPECT_EQ(0u, h.recvCpuId);
        EXPECT_EQ(sys ? 4321u : static_cast<uint32_t>(getpid()), h.pid);
        EXPECT_EQ(sys ? 1234u : 0u, h.uid);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BusNames, HeaderTest,
    ::testing::Values(HeaderCase{"sysctrl", "elsewhere", true}, HeaderCase{"unitproc", "elsewhere", true},
                      HeaderCase{"unitproc", "unitproc", false}, HeaderCase{"sysctrl", "clientproc", false}),
    [](const ::testing::TestParamInfo<HeaderCase> &i) {
        return std::string(i.param.bus) + (i.param.loopback ? "_loopback" : "_direct");
    });

// A task that sends names itself, not its thread.
TEST_F(AsyncTest, LoopThreadSendsUnderItsTaskName)
{
    std::atomic<bool> got{false};
    std::string from;
    TaskThread rx("rx", [&](TagMsgBlock *m) {
        from = Name16(m->sendTaskName);
        got = true;
    });
    TaskThread tx("tx", [&](TagMsgBlock *) {
        TagMsgBlock m = MakeMsg("", "", "unitproc", "rx", 2);
        (void)OsMsgAsynSend(&m);
    });
    TagMsgBlock kick = MakeMsg("", "", "unitproc", "tx", 1);
    ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&kick));
    ASSERT_TRUE(WaitFor([&] { return got.load(); }));
    EXPECT_EQ("tx", from);
}

TEST_F(AsyncTest, RegistrationRules)
{
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgRegTask("", 0, nullptr));
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgRegTask(nullptr, 0, nullptr));
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("once", 0, nullptr));
    // A handler given later is installed; after that the name is simply taken.
    EXPECT_EQ(OS_MSG_OK, OsMsgRegTask("once", 0, Trampoline));
    EXPECT_EQ(OS_MSG_ERR_TASK_EXIST, OsMsgRegTask("once", 0, Trampoline));
    EXPECT_EQ(OS_MSG_ERR_TASK_EXIST, OsMsgRegTask("once", 0, nullptr));
    // A 16-character name fails at the copy and leaves nothing behind, every time.
    EXPECT_EQ(OS_MSG_ERR_PERM, OsMsgRegTask("sixteen_chars_xx", 0, nullptr));
    EXPECT_EQ(OS_MSG_ERR_PERM, OsMsgRegTask("sixteen_chars_xx", 0, nullptr));
    EXPECT_EQ(OS_MSG_OK, OsMsgRegTask("fifteen_chars_x", 0, nullptr));
    EXPECT_EQ(OS_MSG_ERR_NO_TASK, OsMsgTaskRoutineByName("nobody"));
    EXPECT_EQ(OS_MSG_ERR_PERM, OsMsgUnregTask("otherproc", 0, "once"));
    EXPECT_EQ(OS_MSG_OK, OsMsgUnregTask("unitproc", 0, "once"));
    EXPECT_EQ(OS_MSG_ERR_NO_TASK, OsMsgUnregTask(nullptr, 0, "once"));
}

// The first OsMsgInit names the bus for good; names must have 1 to 15 characters.
TEST(BusLife, InitNamesTheProcessOnce)
{
    struct Case {
        const char *name;
        uint32_t expect;
    } bad[] = {{nullptr, OS_MSG_ERR_PARAM}, {"", OS_MSG_ERR_PARAM}, {"sixteen_chars_xx", OS_MSG_ERR_PARAM}};
    for (const auto &c : bad) {
        EXPECT_EQ(c.expect, OsMsgInit(c.name));
    }
    char name[OS_MSG_NAME_LEN];
    EXPECT_EQ(OS_MSG_ERR_NOT_INIT, OsMsgGetProcName(name, sizeof(name)));
    EXPECT_EQ(OS_MSG_ERR_NOT_INIT, OsMsgRegTask("early", 0, nullptr));
    ASSERT_EQ(OS_MSG_OK, OsMsgInit("fifteen_chars_x"));
    EXPECT_EQ(OS_MSG_OK, OsMsgInit("another"));
    ASSERT_EQ(OS_MSG_OK, OsMsgGetProcName(name, sizeof(name)));
    EXPECT_STREQ("fifteen_chars_x", name);
    EXPECT_EQ(OS_MSG_ERR_PERM, OsMsgGetProcName(name, 15));
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgGetProcName(nullptr, 16));
    EXPECT_EQ(0u, OsMsgGetLocalCpuId());
    EXPECT_EQ(1u, OsMscGetSyncStatus());
    EXPECT_EQ(OS_MSG_OK, OsMsgUninit());
    EXPECT_EQ(OS_MSG_OK, OsMsgUninit());
    EXPECT_EQ(OS_MSG_ERR_NOT_INIT, OsMsgGetProcName(name, sizeof(name)));
}
