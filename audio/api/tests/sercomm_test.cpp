// The audio message code's constant tables, the sender check per policy and the message forms
// carried by the real bus between tasks of this process.
#include <gtest/gtest.h>

#include <cctype>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "aud_ser_comm.h"
#include "vyra_os_msg.h"
#include "vyra_os_thread.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"
#include "vyra_test_wait.h"

namespace {

class BusEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(OsMsgInit("sysctrl"), OS_MSG_OK); }
    void TearDown() override { (void)OsMsgUninit(); }
};
const ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

// The enumerators of the public id header, "<PREFIX><NAME> = <id>", in the block that starts
// with the given line: what every caller of the audio service compiles against.
std::vector<std::pair<std::string, uint32_t>> HeaderIds(const std::string &blockStart, const std::string &prefix)
{
    std::ifstream in(AUDIO_MSG_HEADER);
    std::string line;
    bool inBlock = false;
    std::vector<std::pair<std::string, uint32_t>> out;
    while (std::getline(in, line)) {
        if (!inBlock) {
            inBlock = line.find(blockStart) != std::string::npos;
            continue;
        }
        if (line.find('}') != std::string::npos) {
            break;
        }
        std::smatch m;
        if (std::regex_search(line, m, std::regex("^\\s*" + prefix + "(\\w+) = (\\d+),?"))) {
            out.emplace_back(m[1].str(), static_cast<uint32_t>(std::stoul(m[2].str())));
        }
    }
    return out;
}

std::string Upper(std::string s)
{
    for (char &c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// Every task of the id header has the name the header gives it and that name leads back to its
// id; an id past the table names the unknown task.
TEST(AudSerTables, TaskNamesAreTheIdHeadersNames)
{
    const auto tasks = HeaderIds("typedef enum AudTaskIdx", "TASKIDX_");
    ASSERT_EQ(tasks.size(), static_cast<size_t>(TASKIDX_BUTT) + 1u) << "header not read: " << AUDIO_MSG_HEADER;
    std::set<std::string> seen;
    for (const auto &t : tasks) {
        if (t.second >= TASKIDX_UNKNOW) {
            continue;
        }
        const std::string name = AudSerGetTaskName(t.second);
        EXPECT_EQ(Upper(name), t.first) << t.second;
        EXPECT_EQ(AudSerGetTaskIdByName(name.c_str()), t.second) << name;
        EXPECT_TRUE(seen.insert(name).second) << "two tasks named " << name;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(TASKIDX_UNKNOW));
    EXPECT_STREQ(AudSerGetTaskName(TASKIDX_UNKNOW), AudSerGetTaskName(200));
    EXPECT_EQ(AudSerGetTaskIdByName(AudSerGetTaskName(TASKIDX_UNKNOW)), static_cast<uint32_t>(TASKIDX_UNKNOW));
    EXPECT_EQ(AudSerGetTaskIdByName("AUDIOCTRl"), static_cast<uint32_t>(TASKIDX_UNKNOW)) << "names match exactly";
    EXPECT_EQ(AudSerGetTaskIdByName(nullptr), static_cast<uint32_t>(TASKIDX_UNKNOW));
}

// Every service message of the id header is traced by its header name (the first five with the
// comma their trace entries carry); an id the header does not name, or past its last id, is
// traced as unknown.
TEST(AudSerTables, MessageTraceNamesAreTheIdHeadersNames)
{
    const auto msgs = HeaderIds("typedef enum AudSerMsgId", "AUD_SER_");
    ASSERT_GT(msgs.size(), 150u) << "header not read: " << AUDIO_MSG_HEADER;
    std::map<uint32_t, std::string> named;
    for (const auto &m : msgs) {
        named[m.second] = m.first;
    }
    const uint32_t last = named.rbegin()->first;
    for (uint32_t id = 0; id <= last + 1u; ++id) {
        const auto it = named.find(id);
        if (it == named.end()) {
            EXPECT_STREQ(AudSerGetAudsMsgStr(id), "UnknowMsg") << id;
            continue;
        }
        const std::string traced = id <= 5u ? it->second + "," : it->second;
        EXPECT_EQ(AudSerGetAudsMsgStr(id), traced) << id;
        EXPECT_STREQ(AudSerGetMsgName(id), it->second.c_str()) << id;
    }
    // The engine's ids share the name table, but are never traced as service messages.
    ASSERT_NE(AudSerGetMsgName(AudSerMsg2IAEMsg(AUD_SER_MSG_TERM_SHUT_DOWN)), nullptr);
    EXPECT_STREQ(AudSerGetAudsMsgStr(AudSerMsg2IAEMsg(AUD_SER_MSG_TERM_SHUT_DOWN)), "UnknowMsg");
}

TEST(AudSerTables, ProtocolNames)
{
    struct P {
        uint32_t id;
        const char *name;
    };
    const P protocols[] = {{0, "g711u"}, {2, "g722_48k"}, {9, "aac_ld"}, {13, "g7221_c"}, {18, "pcm"},
                           {19, "Unknow"}, {1000, "Unknow"}};
    for (const P &p : protocols) {
        EXPECT_STREQ(AudSerGetProtocolName(p.id), p.name) << p.id;
    }
}

TEST(AudSerTables, IdMapBothWays)
{
    struct M {
        uint32_t ser, engine;
    };
    // The first and last id of every run.
    const M pairs[] = {{0, 1000},    {5, 1005},    {6, 1500},    {23, 1517},   {24, 1540},   {25, 1542},
                       {26, 1543},   {27, 1518},   {33, 1524},   {34, 1545},   {35, 1547},   {37, 1549},
                       {38, 1525},   {43, 1530},   {45, 1532},   {46, 1533},   {47, 1569},   {48, 1570},
                       {49, 1534},   {54, 1539},   {55, 1544},   {56, 1541},   {57, 1546},   {58, 1550},
                       {65, 1557},   {66, 1559},   {72, 1565},   {73, 1567},   {74, 2000},   {97, 2023},
                       {98, 2500},   {127, 2529},  {128, 2532},  {137, 2541},  {139, 3000},  {143, 3004},
                       {144, 3500},  {145, 3501},  {175, 3502},  {176, 1566},  {177, 3005},  {178, 3006},
                       {185, 1568}};
    for (const M &p : pairs) {
        EXPECT_EQ(AudSerMsg2IAEMsg(p.ser), p.engine) << p.ser;
        EXPECT_EQ(AudIAEMsg2SerMsg(p.engine), p.ser) << p.engine;
    }
    uint32_t mapped = 0;
    for (uint32_t id = 0; id <= 185; ++id) {
        mapped += AudSerMsg2IAEMsg(id) != id ? 1u : 0u;
    }
    EXPECT_EQ(mapped, 149u);
    const uint32_t unchanged[] = {44, 138, 146, 150, 163, 174, 179, 184, 186, 1000000};
    for (uint32_t id : unchanged) {
        EXPECT_EQ(AudSerMsg2IAEMsg(id), id) << id;
    }
    const uint32_t engineUnchanged[] = {999, 1006, 1531, 3503, 3800};
    for (uint32_t id : engineUnchanged) {
        EXPECT_EQ(AudIAEMsg2SerMsg(id), id) << id;
    }
}

TEST(AudSerTables, DataAndResponseIds)
{
    const uint32_t data[] = {2, 42, 58, 59, 66, 77, 85, 86, 87, 94, 132, 156, 157, 167};
    const uint32_t resp[] = {38, 39, 40, 45, 46, 47, 48, 71, 82, 83, 96, 97, 145, 146, 149, 155, 161, 162, 179, 180,
                             181};
    uint32_t nData = 0, nResp = 0;
    for (uint32_t id = 0; id < 400; ++id) {
        nData += IsApiDataMsg(id) ? 1u : 0u;
        nResp += IsApiResponseMsg(id) ? 1u : 0u;
    }
    EXPECT_EQ(nData, sizeof(data) / sizeof(data[0]));
    EXPECT_EQ(nResp, sizeof(resp) / sizeof(resp[0]));
    for (uint32_t id : data) {
        EXPECT_TRUE(IsApiDataMsg(id)) << id;
    }
    for (uint32_t id : resp) {
        EXPECT_TRUE(IsApiResponseMsg(id)) << id;
    }
    EXPECT_EQ(AudSerQuitTaskMsgLoop(34), 0u);
    EXPECT_EQ(AudSerQuitTaskMsgLoop(35), 1u);
}

class CheckMode {
public:
    explicit CheckMode(uint32_t mode) : saved_(AudSerGetSenderCheckMode()) { AudSerSetSenderCheckMode(mode); }
    ~CheckMode() { AudSerSetSenderCheckMode(saved_); }

private:
    uint32_t saved_;
};

TEST(AudSerSenderCheck, ServicePolicyTable)
{
    CheckMode mode(AUD_SER_CHECK_PROCESS);
    char own[OS_MSG_NAME_LEN] = {0};
    ASSERT_EQ(OsMsgGetProcName(own, sizeof(own)), OS_MSG_OK);
    struct Case {
        const char *name;
        uint32_t uid;
        const char *proc;
        uint32_t result;
    };
    const uint32_t me = OsGetUId();
    const Case cases[] = {
        {"local process", me, own, 0u},
        {"audio service", me, "AUDIO_MAIN", 0u},
        {"media control", me, "RedarOdeDivOra", 0u},
        {"configuration service", me, "omconfig", 1u},
        {"empty process field", me, "", 1u},
        {"uid mismatch from AUDIO_MAIN", me + 1u, "AUDIO_MAIN", 1u},
        {"uid mismatch locally", me + 1u, own, 1u},
        {"prefix of an accepted name", me, "AUDIO_MAI", 1u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TagMsgBlock h;
        memset(&h, 0, sizeof(h));
        h.uid = c.uid;
        strncpy(h.sendProcName, c.proc, sizeof(h.sendProcName) - 1);
        EXPECT_EQ(AudSerSecurityCheckForMsgSender(&h), c.result);
    }
    EXPECT_EQ(AudSerSecurityCheckForMsgSender(nullptr), AUD_SER_ERR_NULL);
    TagMsgBlock refused;
    memset(&refused, 0, sizeof(refused));
    refused.uid = me;
    strcpy(refused.sendProcName, "omconfig");
    AudSerMsg msg;
    EXPECT_EQ(AudSerParseOsMsgBlockSafety(&refused, &msg), 1u);
}

// What a receiving test task saw.
struct Seen {
    std::mutex mu;
    std::vector<AudSerMsg> msgs;
    std::vector<std::vector<uint8_t>> data;
};
Seen &Got()
{
    static Seen *s = new Seen;
    return *s;
}

int Receive(TagMsgBlock *h)
{
    AudSerMsg m;
    AudSerParseOsMsg(h, &m);
    std::lock_guard<std::mutex> lock(Got().mu);
    std::vector<uint8_t> bytes;
    if (h->dataLen != 0u && h->data != nullptr) {
        const auto *p = static_cast<const uint8_t *>(h->data);
        bytes.assign(p, p + h->dataLen);
    }
    Got().msgs.push_back(m);
    Got().data.push_back(bytes);
    return 0;
}

AudSerMsg Make(uint16_t id, uint16_t sub, intptr_t p1, int32_t p2)
{
    AudSerMsg m;
    memset(&m, 0, sizeof(m));
    m.uwMsgID = id;
    m.uwSubMsgID = sub;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return m;
}

// The test task "AUDMONIT" of this process, keeping what it receives from its start on.
struct Monitor {
    Monitor()
    {
        std::lock_guard<std::mutex> lock(Got().mu);
        Got().msgs.clear();
        Got().data.clear();
        (void)OsMsgGetProcName(own, sizeof(own));
    }
    vyra::test::BusTask task{"AUDMONIT", 64, Receive};
    char own[OS_MSG_NAME_LEN] = {0};
};

// Sends msg to the test task "AUDMONIT" of this process from a sender that names itself only by
// its task name (the word carries task 0).
::testing::AssertionResult SendNamedOnly(const char *own, const char *sendTask, AudSerMsg msg)
{
    TagMsgBlock raw;
    memset(&raw, 0, sizeof(raw));
    msg.udwTaskID = 0;
    AudSerPlaceMsg(&msg, &raw, AUD_MSG_TYPE_POSTED, false);
    if (!AudSerCopyName(raw.recvProcName, own) || !AudSerCopyName(raw.recvTaskName, "AUDMONIT") ||
        !AudSerCopyName(raw.sendTaskName, sendTask)) {
        return ::testing::AssertionFailure() << "a name does not fit the bus header: " << sendTask;
    }
    const uint32_t ret = OsMsgAsynSend(&raw);
    if (ret != OS_MSG_OK) {
        return ::testing::AssertionFailure() << "sent as " << sendTask << ": " << ret;
    }
    return ::testing::AssertionSuccess();
}

TEST(AudSerBus, InlineAndDataForms)
{
    Monitor rx;
    ASSERT_EQ(rx.task.RegResult(), OS_MSG_OK);
    const char *own = rx.own;
    ASSERT_NE(own[0], '\0');

    AudSerMsg inl = Make(40, 7, -5, 9);
    ASSERT_EQ(AudsSendMsgToCpu(0, TASKIDX_API, TASKIDX_AUDMONIT, own, &inl, 0), OS_MSG_OK);
    EXPECT_EQ(inl.udwTaskID, static_cast<uint32_t>(TASKIDX_API));

    // The data block is the bus's copy: the sender's buffer is freed before the task reads it.
    auto *block = new uint8_t[5]{1, 2, 3, 4, 5};
    AudSerMsg data = Make(85, 2, reinterpret_cast<intptr_t>(block), 5);
    ASSERT_EQ(AudsSendDataMsgToCpu(0, TASKIDX_AUDLAYER, TASKIDX_AUDMONIT, own, &data), OS_MSG_OK);
    delete[] block;

    // Data form with no data arrives inline.
    AudSerMsg empty = Make(173, 0, 0, 0);
    ASSERT_EQ(AudsSendMsgToCpu(0, TASKIDX_AUDIOCTRL, TASKIDX_AUDMONIT, own, &empty, 1), OS_MSG_OK);

    // Task 0 travels as zero: the receiver takes the sender's task name.
    AudSerMsg zero = Make(3, 0, 1, 2);
    ASSERT_EQ(AudsSendMsgToCpu(0, TASKIDX_CLIENT_TASK, TASKIDX_AUDMONIT, own, &zero, 0), OS_MSG_OK);

    // A sender whose task name is not an audio task's: 35.
    ASSERT_TRUE(SendNamedOnly(own, "NOTAUDIO", Make(4, 0, 0, 0)));

    ASSERT_TRUE(vyra::test::WaitFor([] {
        std::lock_guard<std::mutex> lock(Got().mu);
        return Got().msgs.size() >= 5u;
    }));
    rx.task.Stop();
    std::lock_guard<std::mutex> lock(Got().mu);
    const auto &m = Got().msgs;
    EXPECT_EQ(m[0].udwTaskID, static_cast<uint32_t>(TASKIDX_API));
    EXPECT_EQ(m[0].uwMsgID, 40);
    EXPECT_EQ(m[0].uwSubMsgID, 7);
    EXPECT_EQ(static_cast<int32_t>(m[0].sdwParam1), -5);
    EXPECT_EQ(m[0].sdwParam2, 9);
    EXPECT_EQ(m[1].udwTaskID, static_cast<uint32_t>(TASKIDX_AUDLAYER));
    EXPECT_EQ(m[1].sdwParam2, 5);
    EXPECT_EQ(Got().data[1], (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(m[2].uwMsgID, 173);
    EXPECT_EQ(m[2].sdwParam1, 0);
    EXPECT_EQ(m[2].sdwParam2, 0);
    EXPECT_TRUE(Got().data[2].empty());
    EXPECT_EQ(m[3].udwTaskID, static_cast<uint32_t>(TASKIDX_CLIENT_TASK));
    EXPECT_EQ(m[4].udwTaskID, 35u);
}

// A header that names its sender only by task name (the word carries task 0) is read back as
// that task's id, for every task: the names fit the bus's name field and lead back to their ids.
TEST(AudSerBus, EveryTaskIdTravelsAsItsName)
{
    Monitor rx;
    ASSERT_EQ(rx.task.RegResult(), OS_MSG_OK);
    const char *own = rx.own;
    ASSERT_NE(own[0], '\0');
    for (uint32_t id = 0; id < TASKIDX_UNKNOW; ++id) {
        ASSERT_TRUE(SendNamedOnly(own, AudSerGetTaskName(id), Make(4, 0, static_cast<intptr_t>(id), 0))) << id;
    }
    ASSERT_TRUE(vyra::test::WaitFor([] {
        std::lock_guard<std::mutex> lock(Got().mu);
        return Got().msgs.size() >= static_cast<size_t>(TASKIDX_UNKNOW);
    }));
    rx.task.Stop();
    std::lock_guard<std::mutex> lock(Got().mu);
    ASSERT_EQ(Got().msgs.size(), static_cast<size_t>(TASKIDX_UNKNOW));
    for (const AudSerMsg &m : Got().msgs) {
        EXPECT_EQ(m.udwTaskID, static_cast<uint32_t>(m.sdwParam1));
    }
}

// Answers every request; for "omconfig" it answers from a copy whose sender process is that
// service's, as a reply from that process arrives.
int Answer(TagMsgBlock *h)
{
    TagMsgBlock copy = *h;
    if (h->msgId == 2u) {
        memset(copy.sendProcName, 0, sizeof(copy.sendProcName));
        strcpy(copy.sendProcName, "omconfig");
    }
    const uint32_t value = 0x11223344u;
    return static_cast<int>(OsMsgSynSendResp(&copy, &value, sizeof(value)));
}

TEST(AudSerBus, SynchronousReplyAndRefusal)
{
    CheckMode mode(AUD_SER_CHECK_PROCESS);
    vyra::test::BusTask rx("AUDDBG", 64, Answer);
    ASSERT_EQ(rx.RegResult(), OS_MSG_OK);
    char own[OS_MSG_NAME_LEN] = {0};
    ASSERT_EQ(OsMsgGetProcName(own, sizeof(own)), OS_MSG_OK);
    vyra::test::BusTask self("AUDVQE", 64, nullptr);

    // Requests from a bus task of this process (the reply slot belongs to the calling task).
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    uint32_t okRet = 99, refusedRet = 99, okValue = 0;
    bool refusedNull = false;
    std::thread requester([&] {
        (void)OsMsgRegTask("AUDSL", 16, nullptr);
        AudSerMsg m = Make(1, 0, 0, 0);
        TagMsgBlock *reply = nullptr;
        okRet = AudSerTransferSynMsg(own, TASKIDX_AUDDBG, &m, &reply, 0);
        if (okRet == 0u && reply != nullptr && reply->data != nullptr && reply->dataLen == 4u) {
            memcpy(&okValue, reply->data, 4);
            (void)OsMsgSynRespFree(reply);
        }
        AudSerMsg r = Make(2, 0, 0, 0);
        reply = reinterpret_cast<TagMsgBlock *>(1);
        refusedRet = AudSerTransferSynMsg(own, TASKIDX_AUDDBG, &r, &reply, 0);
        refusedNull = reply == nullptr;
        (void)OsMsgUnregTask(nullptr, 0, "AUDSL");
        std::lock_guard<std::mutex> lock(mu);
        done = true;
        cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return done; });
    }
    requester.join();
    EXPECT_EQ(okRet, 0u);
    EXPECT_EQ(okValue, 0x11223344u);
    EXPECT_EQ(refusedRet, 1u);
    EXPECT_TRUE(refusedNull);
}

}  // namespace
