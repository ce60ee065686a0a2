// Synchronous requests: concurrent requesters without cross-talk, time-outs and late or
// repeated answers, freeing rules, the direct path and the immediate failures.
#include <unistd.h>

#include <mutex>
#include <random>

#include "msg_seams.h"
#include "msg_test_util.h"

using namespace msgtest;

namespace {

std::string OwnThreadTask() { return "T" + std::to_string(gettid()); }

using Clock = std::chrono::steady_clock;
long MsSince(Clock::time_point t0)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// Requests that the server keeps and answers later from the test.
struct Parked {
    std::mutex mu;
    std::vector<TagMsgBlock> headers;
    size_t Size()
    {
        std::lock_guard<std::mutex> l(mu);
        return headers.size();
    }
    TagMsgBlock At(size_t i)
    {
        std::lock_guard<std::mutex> l(mu);
        return headers.at(i);
    }
};

struct EchoCase {
    const char *bus;
    const char *sendProc;  // what the requester fills in (a system bus keeps it)
    const char *recvProc;
};

void PrintTo(const EchoCase &c, std::ostream *os) { *os << c.bus << " from '" << c.sendProc << "' to " << c.recvProc; }

class EchoTest : public ::testing::TestWithParam<EchoCase> {
protected:
    void SetUp() override { ASSERT_EQ(OS_MSG_OK, OsMsgInit(GetParam().bus)); }
    void TearDown() override
    {
        EXPECT_EQ(OS_MSG_OK, OsMsgUninit());
        ClearHandlers();
    }
};

class SyncTest : public BusTest {};

}  // namespace

// 16 threads ask one server at once; each must get exactly the answer to its own request.
TEST_P(EchoTest, SixteenRequestersGetTheirOwnAnswers)
{
    const EchoCase c = GetParam();
    TaskThread server("echo", [](TagMsgBlock *m) {
        EXPECT_EQ(OS_MSG_TYPE_SYN, m->msgType);
        EXPECT_EQ(OS_MSG_OK, OsMsgSynSendResp(m, m->data, m->dataLen));
    });
    ASSERT_EQ(OS_MSG_OK, server.RegResult());
    std::atomic<int> mismatches{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (uint32_t id = 0; id < 16; ++id) {
        clients.emplace_back([&, id] {
            std::mt19937 rng(id * 7919u);
            for (uint32_t seq = 0; seq < 100; ++seq) {
                uint32_t payload[8];
                payload[0] = id;
                payload[1] = seq;
                for (int k = 2; k < 8; ++k) {
                    payload[k] = rng();
                }
                TagMsgBlock req =
                    MakeMsg(c.sendProc, "", c.recvProc, "echo", id * 1000u + seq, payload, sizeof(payload));
                TagMsgBlock *resp = nullptr;
                uint32_t r = OsMsgSynSend(&req, &resp, 5000);
                if (r != OS_MSG_OK || resp == nullptr) {
                    ++failures;
                    continue;
                }
                if (resp->msgId != id * 1000u + seq || resp->dataLen != sizeof(payload) ||
                    std::memcmp(resp->data, payload, sizeof(payload)) != 0 ||
                    Name16(resp->sendTaskName) != OwnThreadTask()) {
                    ++mismatches;
                }
                if (OsMsgSynRespFree(resp) != OS_MSG_OK) {
                    ++failures;
                }
            }
        });
    }
    for (auto &t : clients) {
        t.join();
    }
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, mismatches.load());
}

// Handlers key their state on the requester's process id: every synchronous request, on the
// straight path and through the loop-back alike, names this process and its user id, whatever
// the requester put there, and stays a synchronous request.
TEST_P(EchoTest, HandlerSeesTheRequestersRealProcessId)
{
    const EchoCase c = GetParam();
    struct Seen {
        uint32_t pid, uid, type;
    };
    std::mutex mu;
    std::vector<Seen> seen;
    TaskThread server("whois", [&](TagMsgBlock *m) {
        {
            std::lock_guard<std::mutex> l(mu);
            seen.push_back({m->pid, m->uid, m->msgType});
        }
        EXPECT_EQ(OS_MSG_OK, OsMsgSynSendResp(m, nullptr, 0));
    });
    ASSERT_EQ(OS_MSG_OK, server.RegResult());
    constexpr uint32_t kRequesters = 4, kRequests = 10;
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (uint32_t id = 0; id < kRequesters; ++id) {
        clients.emplace_back([&, id] {
            for (uint32_t seq = 0; seq < kRequests; ++seq) {
                TagMsgBlock req = MakeMsg(c.sendProc, "", c.recvProc, "whois", id * 100u + seq);
                req.pid = 0x7FFF0000u + seq;  // whatever the requester fills in
                req.uid = 4242;
                TagMsgBlock *resp = nullptr;
                if (OsMsgSynSend(&req, &resp, 5000) != OS_MSG_OK || OsMsgSynRespFree(resp) != OS_MSG_OK) {
                    ++failures;
                }
            }
        });
    }
    for (auto &t : clients) {
        t.join();
    }
    EXPECT_EQ(0, failures.load());
    std::lock_guard<std::mutex> l(mu);
    ASSERT_EQ(kRequesters * kRequests, seen.size());
    for (const Seen &s : seen) {
        EXPECT_EQ(static_cast<uint32_t>(getpid()), s.pid);
        EXPECT_EQ(0u, s.uid);
        EXPECT_EQ(OS_MSG_TYPE_SYN, s.type);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EchoTest,
                         ::testing::Values(EchoCase{"sysctrl", "", "sysctrl"}, EchoCase{"sysctrl", "", "omconfig"},
                                           EchoCase{"sysctrl", "clientproc", "omconfig"},
                                           EchoCase{"unitproc", "", "unitproc"},
                                           EchoCase{"unitproc", "", "elsewhere"}),
                         [](const ::testing::TestParamInfo<EchoCase> &i) {
                             return std::string(i.param.bus) + "_" + (i.param.sendProc[0] ? i.param.sendProc : "own") +
                                    "_to_" + i.param.recvProc;
                         });

// A handler that never answers: the requester gets the time-out; an answer that comes
// afterwards is refused and leaves the slot usable for the next request.
TEST_F(SyncTest, UnansweredRequestTimesOutAndLateAnswerIsRefused)
{
    struct Case {
        const char *recvProc;
        uint32_t timeoutCode;
        uint32_t lateCode;  // the looped-back request names this bus as both ends
    } cases[] = {{"unitproc", OS_MSG_ERR_TIMEOUT, OS_MSG_ERR_RESP_STATE},
                 {"elsewhere", OS_MSG_ERR_TRANS_TIMEOUT, OS_MSG_ERR_RESP_STATE}};
    Parked parked;
    std::atomic<bool> answerNow{false};
    TaskThread server("mute", [&](TagMsgBlock *m) {
        if (answerNow) {
            (void)OsMsgSynSendResp(m, "ok", 3);
            return;
        }
        std::lock_guard<std::mutex> l(parked.mu);
        parked.headers.push_back(*m);
    });
    for (const auto &c : cases) {
        answerNow = false;
        size_t before = parked.Size();
        std::thread client([&] {
            // A thread that owns a task keeps its slot after the time-out.
            ASSERT_EQ(OS_MSG_OK, OsMsgRegTask(OwnThreadTask().c_str(), 1, nullptr));
            TagMsgBlock req = MakeMsg("", "", c.recvProc, "mute", 42);
            TagMsgBlock *resp = reinterpret_cast<TagMsgBlock *>(0x1);
            auto t0 = Clock::now();
            EXPECT_EQ(c.timeoutCode, OsMsgSynSend(&req, &resp, 120));
            EXPECT_GE(MsSince(t0), 110);
            EXPECT_EQ(nullptr, resp);
            ASSERT_TRUE(WaitFor([&] { return parked.Size() == before + 1; }));
            TagMsgBlock late = parked.At(before);
            EXPECT_EQ(c.lateCode, OsMsgSynSendResp(&late, "late", 5));
            // The slot still serves the next request.
            answerNow = true;
            TagMsgBlock req2 = MakeMsg("", "", c.recvProc, "mute", 42);
            ASSERT_EQ(OS_MSG_OK, OsMsgSynSend(&req2, &resp, 2000));
            EXPECT_STREQ("ok", static_cast<const char *>(resp->data));
            EXPECT_EQ(OS_MSG_OK, OsMsgSynRespFree(resp));
            EXPECT_EQ(OS_MSG_OK, OsMsgUnregTask(nullptr, 0, OwnThreadTask().c_str()));
        });
        client.join();
    }
}

// An answer to an earlier request must not be taken for the answer to a newer request
// that reuses its message id: the handler still busy with the first request when the
// requester has given up and asked again answers it late, on its own thread.
TEST_F(SyncTest, StaleAnswerToAReusedMessageIdIsRefused)
{
    struct Case {
        const char *recvProc;  // the straight path, and the loop-back
        uint32_t timeoutCode;
    } cases[] = {{"unitproc", OS_MSG_ERR_TIMEOUT}, {"elsewhere", OS_MSG_ERR_TRANS_TIMEOUT}};
    for (const auto &c : cases) {
        int handled = 0;
        std::atomic<uint32_t> staleRet{0xFFFFFFFFu};
        TaskThread server("slowsrv", [&](TagMsgBlock *m) {
            if (handled++ == 0) {
                // The requester has given up and asked again once its second request waits in
                // the ring behind this one (it is queued only after the slot awaits it).
                EXPECT_TRUE(WaitFor([] { return WaitingCount("slowsrv") == 1; }, 10000));
                staleRet = OsMsgSynSendResp(m, "stale", 6);
                return;
            }
            EXPECT_EQ(OS_MSG_OK, OsMsgSynSendResp(m, "fresh", 6));
        });
        std::thread client([&] {
            ASSERT_EQ(OS_MSG_OK, OsMsgRegTask(OwnThreadTask().c_str(), 1, nullptr));
            TagMsgBlock req = MakeMsg("", "", c.recvProc, "slowsrv", 7);
            TagMsgBlock *resp = nullptr;
            EXPECT_EQ(c.timeoutCode, OsMsgSynSend(&req, &resp, 60));
            TagMsgBlock req2 = MakeMsg("", "", c.recvProc, "slowsrv", 7);
            ASSERT_EQ(OS_MSG_OK, OsMsgSynSend(&req2, &resp, 5000));
            EXPECT_EQ(std::string("fresh", 6), std::string(static_cast<const char *>(resp->data), resp->dataLen));
            EXPECT_EQ(OS_MSG_OK, OsMsgSynRespFree(resp));
            EXPECT_EQ(OS_MSG_OK, OsMsgUnregTask(nullptr, 0, OwnThreadTask().c_str()));
        });
        client.join();
        EXPECT_EQ(OS_MSG_ERR_RESP_RELEASED, staleRet.load()) << c.recvProc;
    }
}

TEST_F(SyncTest, SecondAnswerIsRefused)
{
    std::atomic<uint32_t> second{0xFFFFFFFFu};
    TaskThread server("twice", [&](TagMsgBlock *m) {
        EXPECT_EQ(OS_MSG_OK, OsMsgSynSendResp(m, "one", 4));
        second = OsMsgSynSendResp(m, "two", 4);
    });
    TagMsgBlock req = MakeMsg("", "", "unitproc", "twice", 3);
    TagMsgBlock *resp = nullptr;
    ASSERT_EQ(OS_MSG_OK, OsMsgSynSend(&req, &resp, 2000));
    ASSERT_TRUE(WaitFor([&] { return second.load() != 0xFFFFFFFFu; }));
    EXPECT_EQ(OS_MSG_ERR_RESP_STATE, second.load());
    EXPECT_STREQ("one", static_cast<const char *>(resp->data));
    EXPECT_EQ(OS_MSG_OK, OsMsgSynRespFree(resp));
}

TEST_F(SyncTest, OnlyTheRequesterMayFreeTheAnswer)
{
    TaskThread server("owner", [](TagMsgBlock *m) { (void)OsMsgSynSendResp(m, "data", 5); });
    TagMsgBlock req = MakeMsg("", "", "unitproc", "owner", 3);
    TagMsgBlock *resp = nullptr;
    ASSERT_EQ(OS_MSG_OK, OsMsgSynSend(&req, &resp, 2000));
    uint32_t other = 0;
    std::thread thief([&] { other = OsMsgSynRespFree(resp); });
    thief.join();
    EXPECT_EQ(OS_MSG_ERR_PERM, other);
    EXPECT_STREQ("data", static_cast<const char *>(resp->data)) << "a refused free released nothing";
    EXPECT_EQ(OS_MSG_OK, OsMsgSynRespFree(resp));
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgSynRespFree(nullptr));
}

// An answer is handed out as a pointer into the requester's record. Deleting the requester's
// task or taking the whole bus down while the answer is out leaves the answer (header and
// data) intact for the requester, and freeing it then reports the task or the bus as gone.
struct GoneCase {
    const char *what;
    bool wholeBus;
    uint32_t freeResult;
};

class AnswerOutTest : public BusTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(AnswerOutTest, AnswerStaysValidUntilFreedWhenItsTaskGoes)
{
    const GoneCase &c = GetParam();
    TaskThread server("keeper", [](TagMsgBlock *m) { (void)OsMsgSynSendResp(m, "kept", 5); });
    TagMsgBlock req = MakeMsg("", "", "unitproc", "keeper", 9);
    TagMsgBlock *resp = nullptr;
    ASSERT_EQ(OS_MSG_OK, OsMsgSynSend(&req, &resp, 2000));
    const std::string self = OwnThreadTask();
    if (c.wholeBus) {
        ASSERT_EQ(OS_MSG_OK, OsMsgUninit());
    } else {
        ASSERT_EQ(OS_MSG_OK, OsMsgUnregTask(nullptr, 0, self.c_str()));
    }
    EXPECT_EQ(self, Name16(resp->sendTaskName));
    EXPECT_EQ(9u, resp->msgId);
    ASSERT_EQ(5u, resp->dataLen);
    EXPECT_STREQ("kept", static_cast<const char *>(resp->data));
    EXPECT_EQ(c.freeResult, OsMsgSynRespFree(resp));
}

INSTANTIATE_TEST_SUITE_P(Gone, AnswerOutTest,
                         ::testing::Values(GoneCase{"task", false, OS_MSG_ERR_NO_TASK},
                                           GoneCase{"bus", true, OS_MSG_ERR_NOT_INIT}),
                         [](const ::testing::TestParamInfo<GoneCase> &info) { return std::string(info.param.what); });

// Requesters that read and free their answers while another thread takes the bus down: every
// answer a requester got stays readable until it frees it, whatever point the teardown reached.
TEST_F(SyncTest, RequestersFreeingAnswersWhileTheBusGoesDown)
{
    TaskThread server("echoer", [](TagMsgBlock *m) { (void)OsMsgSynSendResp(m, m->data, m->dataLen); });
    constexpr int kRequesters = 6;
    std::atomic<int> answered{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> requesters;
    for (int r = 0; r < kRequesters; ++r) {
        requesters.emplace_back([&, r] {
            for (uint32_t i = 0;; ++i) {
                const uint32_t payload = static_cast<uint32_t>(r) << 24 | i;
                TagMsgBlock req = MakeMsg("", "", "unitproc", "echoer", i, &payload, sizeof(payload));
                TagMsgBlock *resp = nullptr;
                if (OsMsgSynSend(&req, &resp, 2000) != OS_MSG_OK) {
                    return;
                }
                uint32_t back = 0;
                if (resp->dataLen == sizeof(back) && resp->data != nullptr) {
                    std::memcpy(&back, resp->data, sizeof(back));
                }
                if (back != payload || resp->msgId != i) {
                    ++wrong;
                }
                ++answered;
                (void)OsMsgSynRespFree(resp);
            }
        });
    }
    ASSERT_TRUE(WaitFor([&] { return answered.load() >= 200; }));
    EXPECT_EQ(OS_MSG_OK, OsMsgUninit());
    for (auto &t : requesters) {
        t.join();
    }
    EXPECT_EQ(0, wrong.load());
}

// Requests that cannot be delivered fail at once, whichever path they take.
TEST_F(SyncTest, UndeliverableRequestsFailAtOnce)
{
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask("full", 1, nullptr));
    TagMsgBlock filler = MakeMsg("", "", "unitproc", "full", 1);
    ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&filler));
    struct Case {
        const char *recvProc;
        const char *task;
        uint32_t expect;
    } cases[] = {{"unitproc", "ghost", OS_MSG_ERR_NO_TASK},
                 {"elsewhere", "ghost", OS_MSG_ERR_TRANS_TIMEOUT},
                 {"unitproc", "full", OS_MSG_ERR_FULL},
                 {"elsewhere", "full", OS_MSG_ERR_TRANS_TIMEOUT}};
    for (const auto &c : cases) {
        TagMsgBlock req = MakeMsg("", "", c.recvProc, c.task, 9);
        TagMsgBlock *resp = nullptr;
        auto t0 = Clock::now();
        EXPECT_EQ(c.expect, OsMsgSynSend(&req, &resp, 3000)) << c.recvProc << "/" << c.task;
        EXPECT_LT(MsSince(t0), 1000) << c.recvProc << "/" << c.task;
        EXPECT_EQ(nullptr, resp);
    }
    // The temporary registrations of this plain thread are gone again.
    EXPECT_EQ(-1, WaitingCount(OwnThreadTask()));
}

TEST_F(SyncTest, BadArgumentsAreRefused)
{
    TagMsgBlock *resp = nullptr;
    TagMsgBlock req = MakeMsg("", "", "unitproc", "x", 1);
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgSynSend(nullptr, &resp, 10));
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgSynSend(&req, nullptr, 10));
    TagMsgBlock noTask = MakeMsg("", "", "unitproc", "", 1);
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgSynSend(&noTask, &resp, 10));
    TagMsgBlock big = MakeMsg("", "", "unitproc", "x", 1, &req, OS_MSG_MAX_DATA_LEN + 1);
    EXPECT_EQ(OS_MSG_ERR_TOO_LARGE, OsMsgSynSend(&big, &resp, 10));
    EXPECT_EQ(OS_MSG_ERR_TOO_LARGE, OsMsgSynSendResp(&req, &req, OS_MSG_MAX_DATA_LEN + 1));
    EXPECT_EQ(OS_MSG_ERR_PARAM, OsMsgSynSendResp(nullptr, nullptr, 0));
}

// A task asking itself runs its handler at once on its own thread.
TEST_F(SyncTest, TaskAskingItselfIsServedInline)
{
    std::atomic<uint32_t> outer{0xFFFFFFFFu};
    std::string answer;
    std::thread::id outerThread, innerThread;
    TaskThread self("selfish", [&](TagMsgBlock *m) {
        if (m->msgId == 1) {
            outerThread = std::this_thread::get_id();
            TagMsgBlock req = MakeMsg("", "", "unitproc", "selfish", 2, "q", 2);
            TagMsgBlock *resp = nullptr;
            uint32_t r = OsMsgSynSend(&req, &resp, 1000);
            if (r == OS_MSG_OK) {
                answer.assign(static_cast<const char *>(resp->data), resp->dataLen);
                EXPECT_EQ(OS_MSG_OK, OsMsgSynRespFree(resp));
            }
            outer = r;
        } else {
            innerThread = std::this_thread::get_id();
            EXPECT_EQ(OS_MSG_TYPE_SYN, m->msgType);
            EXPECT_EQ(OS_MSG_OK, OsMsgSynSendResp(m, "inline", 7));
        }
    });
    TagMsgBlock kick = MakeMsg("", "", "unitproc", "selfish", 1);
    ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&kick));
    ASSERT_TRUE(WaitFor([&] { return outer.load() != 0xFFFFFFFFu; }));
    EXPECT_EQ(OS_MSG_OK, outer.load());
    EXPECT_EQ(std::string("inline", 7), answer);
    EXPECT_EQ(outerThread, innerThread);
}

TEST_F(SyncTest, TaskWithoutHandlerCannotAskItself)
{
    // This thread's response-only registration has no handler.
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask(OwnThreadTask().c_str(), 1, nullptr));
    TagMsgBlock req = MakeMsg("", "", "unitproc", OwnThreadTask().c_str(), 1);
    TagMsgBlock *resp = nullptr;
    EXPECT_EQ(OS_MSG_ERR_SELF_NO_HANDLER, OsMsgSynSend(&req, &resp, 100));
}

// A time-out of 0 means the default wait; it is long enough for a slow answer.
TEST_F(SyncTest, ZeroTimeOutUsesTheDefaultWait)
{
    EXPECT_EQ(30000u, MsgSeamGetSyncDefaultTimeout());
    std::atomic<bool> answer{true};
    TaskThread server("lazy", [&](TagMsgBlock *m) {
        if (answer) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            (void)OsMsgSynSendResp(m, nullptr, 0);
        }
    });
    TagMsgBlock req = MakeMsg("", "", "unitproc", "lazy", 1);
    TagMsgBlock *resp = nullptr;
    ASSERT_EQ(OS_MSG_OK, OsMsgSynSend(&req, &resp, 0));
    EXPECT_EQ(0u, resp->dataLen);
    EXPECT_EQ(nullptr, resp->data);
    EXPECT_EQ(OS_MSG_OK, OsMsgSynRespFree(resp));
    // With the default shortened, an unanswered request ends after it.
    MsgSeamSetSyncDefaultTimeout(150);
    answer = false;
    TagMsgBlock req2 = MakeMsg("", "", "unitproc", "lazy", 2);
    auto t0 = Clock::now();
    EXPECT_EQ(OS_MSG_ERR_TIMEOUT, OsMsgSynSend(&req2, &resp, 0));
    long ms = MsSince(t0);
    EXPECT_GE(ms, 140);
    EXPECT_LT(ms, 3000);
}

TEST_F(SyncTest, AbortRefusesTemporaryRegistrations)
{
    TaskThread server("srv", [](TagMsgBlock *m) { (void)OsMsgSynSendResp(m, nullptr, 0); });
    SimpleMsgAbortSyncMsg(1);
    TagMsgBlock req = MakeMsg("", "", "unitproc", "srv", 1);
    TagMsgBlock *resp = nullptr;
    EXPECT_EQ(OS_MSG_ERR_ABORTED, OsMsgSynSend(&req, &resp, 500));
    SimpleMsgAbortSyncMsg(0);
    ASSERT_EQ(OS_MSG_OK, OsMsgSynSend(&req, &resp, 2000));
    EXPECT_EQ(OS_MSG_OK, OsMsgSynRespFree(resp));
}

// Aborting puts a waiting slot back to idle: an answer is then refused and the requester
// waits out its time.
TEST_F(SyncTest, AbortIdlesAWaitingSlot)
{
    Parked parked;
    TaskThread server("parker", [&](TagMsgBlock *m) {
        std::lock_guard<std::mutex> l(parked.mu);
        parked.headers.push_back(*m);
    });
    std::atomic<uint32_t> ret{0xFFFFFFFFu};
    std::atomic<long> waited{0};
    std::thread client([&] {
        ASSERT_EQ(OS_MSG_OK, OsMsgRegTask(OwnThreadTask().c_str(), 1, nullptr));
        TagMsgBlock req = MakeMsg("", "", "unitproc", "parker", 5);
        TagMsgBlock *resp = nullptr;
        auto t0 = Clock::now();
        ret = OsMsgSynSend(&req, &resp, 300);
        waited = MsSince(t0);
    });
    ASSERT_TRUE(WaitFor([&] { return parked.Size() == 1; }));
    SimpleMsgAbortSyncMsg(1);
    TagMsgBlock answer = parked.At(0);
    EXPECT_EQ(OS_MSG_ERR_RESP_STATE, OsMsgSynSendResp(&answer, "x", 2));
    client.join();
    EXPECT_EQ(OS_MSG_ERR_TIMEOUT, ret.load());
    EXPECT_GE(waited.load(), 290);
}

// Deleting the requester's task while it waits wakes it; its record outlives the wait.
TEST_F(SyncTest, DeletingTheWaitingRequesterWakesIt)
{
    std::atomic<bool> asked{false};
    TaskThread server("sink", [&](TagMsgBlock *) { asked = true; });
    std::atomic<uint32_t> ret{0xFFFFFFFFu};
    std::atomic<int> tid{0};
    std::thread client([&] {
        tid = gettid();
        ASSERT_EQ(OS_MSG_OK, OsMsgRegTask(OwnThreadTask().c_str(), 1, nullptr));
        TagMsgBlock req = MakeMsg("", "", "unitproc", "sink", 1);
        TagMsgBlock *resp = nullptr;
        ret = OsMsgSynSend(&req, &resp, 10000);
    });
    // Once the request is handled the requester holds its slot until its wait begins, so the
    // deletion below meets a waiting slot.
    ASSERT_TRUE(WaitFor([&] { return asked.load(); }));
    auto t0 = Clock::now();
    EXPECT_EQ(OS_MSG_OK, OsMsgUnregTask(nullptr, 0, ("T" + std::to_string(tid.load())).c_str()));
    client.join();
    EXPECT_LT(MsSince(t0), 2000);
    EXPECT_EQ(OS_MSG_ERR_WAIT, ret.load());
}

// On the system bus a sender may name another processor; such messages and requests are
// carried like looped-back ones.
TEST(SyncCrossProcessor, ForeignProcessorIdIsCarriedLikeTheLoopback)
{
    ASSERT_EQ(OS_MSG_OK, OsMsgInit("sysctrl"));
    {
        std::atomic<int> notes{0};
        TaskThread server("keymsrv", [&](TagMsgBlock *m) {
            if (m->msgType == OS_MSG_TYPE_SYN) {
                (void)OsMsgSynSendResp(m, "key", 4);
            } else {
                ++notes;
            }
        });
        TagMsgBlock note = MakeMsg("omkeymserver", "", "sysctrl", "keymsrv", 1);
        note.sendCpuId = 1;
        ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&note));
        ASSERT_TRUE(WaitFor([&] { return notes.load() == 1; }));
        TagMsgBlock req = MakeMsg("omkeymserver", "", "sysctrl", "keymsrv", 2);
        req.sendCpuId = 1;
        TagMsgBlock *resp = nullptr;
        ASSERT_EQ(OS_MSG_OK, OsMsgSynSend(&req, &resp, 2000));
        EXPECT_STREQ("key", static_cast<const char *>(resp->data));
        EXPECT_EQ(OS_MSG_OK, OsMsgSynRespFree(resp));
        TagMsgBlock lost = MakeMsg("omkeymserver", "", "sysctrl", "nobody", 3);
        lost.sendCpuId = 1;
        EXPECT_EQ(OS_MSG_ERR_TRANS_TIMEOUT, OsMsgSynSend(&lost, &resp, 2000));
    }
    EXPECT_EQ(OS_MSG_OK, OsMsgUninit());
    ClearHandlers();
}

// On the system bus a plain thread's response-only registration stays, with a ring of one.
TEST(SyncResponseOnly, PlainThreadKeepsADepthOneRegistrationOnTheSystemBus)
{
    ASSERT_EQ(OS_MSG_OK, OsMsgInit("sysctrl"));
    {
        TaskThread server("answer", [](TagMsgBlock *m) { (void)OsMsgSynSendResp(m, nullptr, 0); });
        TagMsgBlock req = MakeMsg("", "", "sysctrl", "answer", 1);
        TagMsgBlock *resp = nullptr;
        ASSERT_EQ(OS_MSG_OK, OsMsgSynSend(&req, &resp, 2000));
        EXPECT_EQ(OS_MSG_OK, OsMsgSynRespFree(resp));
        const std::string self = OwnThreadTask();
        TagMsgBlock a = MakeMsg("", "x", "sysctrl", self.c_str(), 2);
        TagMsgBlock b = MakeMsg("", "x", "sysctrl", self.c_str(), 3);
        EXPECT_EQ(OS_MSG_OK, OsMsgAsynSend(&a));
        EXPECT_EQ(OS_MSG_ERR_FULL, OsMsgAsynSend(&b));
    }
    EXPECT_EQ(OS_MSG_OK, OsMsgUninit());
    ClearHandlers();
}
