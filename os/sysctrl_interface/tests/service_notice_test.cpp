// Service notices and requests to "sysctrl": their headers and records, name checks, the
// answers of start and state requests and their time-outs.

#include "bus_fixture.h"

#include <unistd.h>

#include "sysctrl_internal.h"

namespace sysctrl_test {
namespace {

// Bus tests call the public functions and compare the results and, where messages should arrive,
// what the box of "sysctrl" recorded. For calls that wait for an answer, RecordBytes and Answer
// build one, and SetReply hands it over before the call, since the call blocks until the answer
// comes. Loops that count messages per case clear the shared box first. The last two tests use no
// bus and check the message block and version helpers on plain buffers.
std::vector<uint8_t> RecordBytes(uint32_t pid, const char *name, uint32_t flag)
{
    OsServiceInfo info;
    // The zeros also end both names: strncpy writes at most OS_MSG_NAME_LEN - 1 bytes and adds no
    // NUL to a name that fills them.
    std::memset(&info, 0, sizeof(info));
    info.pid = pid;
    std::strncpy(info.instName, name, OS_MSG_NAME_LEN - 1);
    std::strncpy(info.serviceName, name, OS_MSG_NAME_LEN - 1);
    info.flag = flag;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&info);
    return std::vector<uint8_t>(p, p + sizeof(info));
}

// An empty vector still gives a kBytes reply, so Answer({}) is an answer that carries no data,
// which callers report differently from no answer at all.
Reply Answer(std::vector<uint8_t> bytes)
{
    Reply reply;
    reply.kind = Reply::kBytes;
    reply.bytes = std::move(bytes);
    return reply;
}

TEST_F(SysctrlBusTest, NoticesReachSysctrlWithTheirRecord)
{
    const uint32_t self = static_cast<uint32_t>(getpid());
    struct NoticeCase {
        const char *what;
        std::function<uint32_t()> send;
        uint32_t msgId;
        const char *from;
        const char *recordName;
        uint32_t pid;        // in the record
        uint32_t headerPid;  // the loop-back path to "sysctrl" stamps the process id
        uint32_t flag;
    } cases[] = {
        {"created", [] { return OsCreateServiceNotify("svcN", 1); }, OS_MSG_SERVICE_CREATED, "svcN",
         "svcN", self, self, 1},
        {"created, failed", [] { return OsCreateServiceNotify("svcN", 0); }, OS_MSG_SERVICE_CREATED,
         "svcN", "svcN", self, self, 0},
        {"exited", [] { return OsExitServiceNotify("fifteen_chars_x"); }, OS_MSG_SERVICE_EXITED,
         "fifteen_chars_x", "fifteen_chars_x", self, self, 0},
        {"stop", [] { return OsStopService("ctl", "svcX"); }, OS_MSG_SERVICE_STOP, "ctl", "svcX",
         self, self, 0},
        {"monitor event", [] { return OsSysMonitorEventNotify("mon", 77); }, OS_MSG_MONITOR_EVENT,
         "mon", "mon", 77, self, 0},
        // From "sysctrl" itself the notice takes the direct ring path, which keeps the header.
        {"monitor event, direct", [] { return OsSysMonitorEventNotify("sysctrl", 78); },
         OS_MSG_MONITOR_EVENT, "sysctrl", "sysctrl", 78, 78, 0},
    };
    for (const NoticeCase &c : cases) {
        // Without this the message of the case before would satisfy WaitCount(1) at once and break
        // the count of one below.
        SysctrlBox().Clear();
        ASSERT_EQ(c.send(), OS_MSG_OK) << c.what;
        ASSERT_TRUE(SysctrlBox().WaitCount(1)) << c.what;
        std::vector<Received> v = SysctrlBox().Snapshot();
        ASSERT_EQ(v.size(), 1u) << c.what;
        const Received &r = v[0];
        EXPECT_EQ(r.head.msgId, c.msgId) << c.what;
        EXPECT_EQ(r.head.msgType, OS_MSG_TYPE_ASYN) << c.what;
        // The stop case is the one that tells sender and subject apart: its header comes from
        // "ctl" while its record is about "svcX".
        EXPECT_EQ(Field(r.head.sendProcName), c.from) << c.what;
        EXPECT_EQ(Field(r.head.sendTaskName), c.from) << c.what;
        EXPECT_EQ(Field(r.head.recvTaskName), OS_SYSCTRL_NAME) << c.what;
        EXPECT_EQ(r.head.pid, c.headerPid) << c.what;
        // A record is 40 bytes: 4 for the pid, 16 for each of the two names and 4 for the flag. A
        // wrong length ends the test before Record() reads the data.
        ASSERT_EQ(r.head.dataLen, 40u) << c.what;
        OsServiceInfo info = r.Record();
        // The monitor events tell the two ids apart: sent by "mon", the record keeps 77 while the
        // header shows this process; sent by "sysctrl", both show 78.
        EXPECT_EQ(info.pid, c.pid) << c.what;
        EXPECT_EQ(Field(info.instName), c.recordName) << c.what;
        EXPECT_EQ(Field(info.serviceName), c.recordName) << c.what;
        EXPECT_EQ(info.flag, c.flag) << c.what;
    }
}

TEST_F(SysctrlBusTest, BadNamesAreRefusedAndSendNothing)
{
    // Null, empty, and 16 characters, which leave no room for the NUL in a 16-byte name field. A
    // name of 15 characters is still accepted, as in the exit notice above.
    const char *bad[] = {nullptr, "", "sixteen_chars_xx"};
    uint32_t stat = 0;
    uint32_t pid = 0;
    for (const char *name : bad) {
        SCOPED_TRACE(name == nullptr ? "null" : name);
        EXPECT_EQ(OsCreateServiceNotify(name, 1), OS_SYSCTRL_ERR_PARAM);
        EXPECT_EQ(OsExitServiceNotify(name), OS_SYSCTRL_ERR_PARAM);
        EXPECT_EQ(OsSysMonitorEventNotify(name, 1), OS_SYSCTRL_ERR_PARAM);
        EXPECT_EQ(OsStopService(name, "svc"), OS_SYSCTRL_ERR_PARAM);
        EXPECT_EQ(OsStopService("svc", name), OS_SYSCTRL_ERR_PARAM);
        EXPECT_EQ(OsStartService(name, "svc", &pid, 10), OS_SYSCTRL_ERR_PARAM);
        EXPECT_EQ(OsStartService("svc", name, &pid, 10), OS_SYSCTRL_ERR_PARAM);
        EXPECT_EQ(OsGetServiceStat(name, "svc", &stat), OS_SYSCTRL_ERR_PARAM);
        EXPECT_EQ(OsGetServiceStat("svc", name, &stat), OS_SYSCTRL_ERR_PARAM);
    }
    // Good names do not help when there is no place to store the state.
    EXPECT_EQ(OsGetServiceStat("svc", "svc", nullptr), OS_SYSCTRL_ERR_PARAM);

    // The first message "sysctrl" sees is the good one sent after all of those.
    ASSERT_EQ(OsCreateServiceNotify("good", 1), OS_MSG_OK);
    ASSERT_TRUE(SysctrlBox().WaitCount(1));
    // WaitCount(1) is satisfied by the first message, so the pause gives a further one time to
    // arrive before the count is taken.
    std::this_thread::sleep_for(20ms);
    std::vector<Received> v = SysctrlBox().Snapshot();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(Field(v[0].head.sendProcName), "good");
}

// Flag 0 in the answer gives OS_SYSCTRL_OK and stores its pid, 4242, for the caller. Flag 9 comes
// back as the result itself and the caller's pid stays 1. An answer shorter than the 40 bytes of a
// record, here 0 or 10, gives OS_SYSCTRL_ERR_NO_TABLE and stores nothing either.
TEST_F(SysctrlBusTest, StartServiceTakesTheAnswerOfSysctrl)
{
    struct StartCase {
        const char *what;
        Reply reply;
        uint32_t expected;
        uint32_t pidAfter;
    } cases[] = {
        {"started", Answer(RecordBytes(4242, "svcS", 0)), OS_SYSCTRL_OK, 4242},
        {"refused by its flag", Answer(RecordBytes(4242, "svcS", 9)), 9, 1},
        {"answer without data", Answer({}), OS_SYSCTRL_ERR_NO_TABLE, 1},
        {"answer shorter than a record", Answer(std::vector<uint8_t>(10, 0)),
         OS_SYSCTRL_ERR_NO_TABLE, 1},
    };
    for (const StartCase &c : cases) {
        SysctrlBox().Clear();
        SetReply(c.reply);
        // No answer in the table carries this pid, so a write on a failing path would show.
        uint32_t pid = 1;
        EXPECT_EQ(OsStartService("ctl", "svcS", &pid, 3000), c.expected) << c.what;
        EXPECT_EQ(pid, c.pidAfter) << c.what;

        // No wait is needed: the call has come back with the answer to this request, so "sysctrl"
        // has already taken the request up.
        std::vector<Received> v = SysctrlBox().Snapshot();
        ASSERT_EQ(v.size(), 1u) << c.what;
        EXPECT_EQ(v[0].head.msgId, OS_MSG_SERVICE_START);
        EXPECT_EQ(v[0].head.msgType, OS_MSG_TYPE_SYN);
        EXPECT_EQ(Field(v[0].head.sendProcName), "ctl");
        OsServiceInfo request = v[0].Record();
        EXPECT_EQ(request.pid, static_cast<uint32_t>(getpid()));
        EXPECT_EQ(Field(request.instName), "svcS");
        EXPECT_EQ(Field(request.serviceName), "svcS");
        // In a request the flag field carries the caller's time-out; in the answer the same field
        // carries the outcome.
        EXPECT_EQ(request.flag, 3000u);
    }
}

// No reply is set, so the call gives up after its 100 ms and leaves pid alone. It then sends a
// stop for the same service under the same caller's name.
TEST_F(SysctrlBusTest, UnansweredStartTimesOutAndSendsAStop)
{
    auto begin = std::chrono::steady_clock::now();
    uint32_t pid = 1;
    EXPECT_EQ(OsStartService("ctl", "svcLate", &pid, 100), OS_MSG_ERR_TRANS_TIMEOUT);
    // The bound lies 10 ms under the time-out to allow for timer rounding. There is no upper
    // bound, so a slow machine does not fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 90ms);
    EXPECT_EQ(pid, 1u);

    // The stop may still be on its way when the start call returns, so it is awaited before the
    // two messages are counted and their order checked.
    ASSERT_TRUE(SysctrlBox().WaitForId(OS_MSG_SERVICE_STOP));
    std::vector<Received> v = SysctrlBox().Snapshot();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].head.msgId, OS_MSG_SERVICE_START);
    EXPECT_EQ(v[1].head.msgId, OS_MSG_SERVICE_STOP);
    EXPECT_EQ(Field(v[1].head.sendProcName), "ctl");
    EXPECT_EQ(Field(v[1].Record().serviceName), "svcLate");
}

// A whole record also serves as an answer because pid is its first member: pid 5 is read as state
// 5. Two bytes are fewer than the four of a word, so that answer gives an error and stat keeps its
// 99.
TEST_F(SysctrlBusTest, ServiceStateIsTheFirstWordOfTheAnswer)
{
    uint32_t word = 7;
    // The bytes keep this machine's own order, which suits a reader in the same process.
    std::vector<uint8_t> seven(reinterpret_cast<uint8_t *>(&word),
                               reinterpret_cast<uint8_t *>(&word) + sizeof(word));
    struct StatCase {
        const char *what;
        Reply reply;
        uint32_t expected;
        uint32_t statAfter;
    } cases[] = {
        {"one word", Answer(seven), OS_SYSCTRL_OK, 7},
        {"whole record", Answer(RecordBytes(5, "svcQ", 0)), OS_SYSCTRL_OK, 5},
        {"answer without data", Answer({}), OS_SYSCTRL_ERR_NO_TABLE, 99},
        {"answer shorter than a word", Answer({1, 2}), OS_SYSCTRL_ERR_NO_TABLE, 99},
    };
    for (const StatCase &c : cases) {
        SysctrlBox().Clear();
        SetReply(c.reply);
        uint32_t stat = 99;
        EXPECT_EQ(OsGetServiceStat("ctl", "svcQ", &stat), c.expected) << c.what;
        EXPECT_EQ(stat, c.statAfter) << c.what;
        std::vector<Received> v = SysctrlBox().Snapshot();
        ASSERT_EQ(v.size(), 1u) << c.what;
        EXPECT_EQ(v[0].head.msgId, OS_MSG_SERVICE_STAT);
        EXPECT_EQ(v[0].head.msgType, OS_MSG_TYPE_SYN);
        OsServiceInfo request = v[0].Record();
        // Unlike a start request, a state request carries neither the caller's pid nor its
        // time-out in the record.
        EXPECT_EQ(request.pid, 0u);
        EXPECT_EQ(Field(request.serviceName), "svcQ");
        EXPECT_EQ(request.flag, 0u);
    }
}

TEST_F(SysctrlBusTest, UnansweredStateRequestTimesOut)
{
    // The setter returns the value it replaces, which is put back at the end. The checks in
    // between are EXPECT and not ASSERT, so a failing one does not return early and leave 100 ms
    // in force for later tests.
    uint32_t previous = vyra_sysctrl::SetServiceStatTimeoutForTest(100);
    EXPECT_EQ(previous, OS_SERVICE_STAT_TIMEOUT);
    uint32_t stat = 99;
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(OsGetServiceStat("ctl", "svcQ", &stat), OS_MSG_ERR_TRANS_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 90ms);
    EXPECT_EQ(stat, 99u);
    vyra_sysctrl::SetServiceStatTimeoutForTest(previous);
}

// A null name is accepted and stored as an empty string, while a name of 16 characters or a null
// block is refused.
TEST(SetMsgBlock, FillsBothNamesOfEachSideAndZeroesTheRest)
{
    UseTempLogDir();
    struct BlockCase {
        const char *from;
        const char *to;
    } cases[] = {{"from", "to"}, {nullptr, "to"}, {"from", nullptr}, {"fifteen_chars_x", "t"}};
    for (const BlockCase &c : cases) {
        TagMsgBlock msg;
        // The block starts out full of non-zero bytes, so a field that the call leaves unset
        // cannot pass for zero.
        std::memset(&msg, 0xAB, sizeof(msg));
        ASSERT_EQ(OsSetMsgBlock(&msg, c.from, c.to, 0x123456u), OS_SYSCTRL_OK);
        std::string from = c.from != nullptr ? c.from : "";
        std::string to = c.to != nullptr ? c.to : "";
        EXPECT_EQ(Field(msg.sendProcName), from);
        EXPECT_EQ(Field(msg.sendTaskName), from);
        EXPECT_EQ(Field(msg.recvProcName), to);
        EXPECT_EQ(Field(msg.recvTaskName), to);
        EXPECT_EQ(msg.msgId, 0x123456u);
        EXPECT_EQ(msg.uid, 0u);
        EXPECT_EQ(msg.pid, static_cast<uint32_t>(getpid()));
        EXPECT_EQ(msg.msgType, 0u);
        EXPECT_EQ(msg.sendCpuId, 0u);
        EXPECT_EQ(msg.recvCpuId, 0u);
        EXPECT_EQ(msg.paramNum, 0u);
        for (uint32_t p : msg.params) {
            EXPECT_EQ(p, 0u);
        }
        EXPECT_EQ(msg.dataLen, 0u);
        EXPECT_EQ(msg.data, nullptr);
    }
    TagMsgBlock msg;
    // The two over-long names are only required to fail; the exact error code is left open here.
    EXPECT_NE(OsSetMsgBlock(&msg, "sixteen_chars_xx", "to", 1), OS_SYSCTRL_OK);
    EXPECT_NE(OsSetMsgBlock(&msg, "from", "sixteen_chars_xx", 1), OS_SYSCTRL_OK);
    EXPECT_EQ(OsSetMsgBlock(nullptr, "from", "to", 1), OS_SYSCTRL_ERR_PARAM);
}

TEST(Version, NeedsEightBytes)
{
    UseTempLogDir();
    struct VersionCase {
        uint32_t size;
        uint32_t expected;
    } cases[] = {{7, OS_SYSCTRL_ERR_PARAM}, {8, OS_SYSCTRL_OK}, {64, OS_SYSCTRL_OK}};
    for (const VersionCase &c : cases) {
        std::vector<char> buf(c.size, 'z');
        EXPECT_EQ(OsGetVersion(buf.data(), c.size), c.expected) << c.size;
        if (c.expected == OS_SYSCTRL_OK) {
            EXPECT_STREQ(buf.data(), "3.0.0.0");
        } else {
            // A refused call must leave the buffer as it was. The buffer then holds no NUL, so it
            // is compared over its full size and not as a C string.
            EXPECT_EQ(std::string(buf.begin(), buf.end()), std::string(c.size, 'z'));
        }
    }
    EXPECT_EQ(OsGetVersion(nullptr, 8), OS_SYSCTRL_ERR_PARAM);
}

}  // namespace
}  // namespace sysctrl_test
