// The client's life cycle, its task, the key-update callbacks, and requests while no
// key-management service runs.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "fake_log_service.h"
#include "keym_test_util.h"
#include "vyra_om_keym_client.h"
#include "vyra_om_log_client.h"

namespace {

using keymtest::Logged;
using keymtest::RecordingTask;
using keymtest::StartLogCapture;
using keymtest::WaitFor;

// Drives the client over the real bus, with recording tasks in the service's and subscribers'
// places, and checks return codes, log lines, messages and wiped request records. The fixture
// starts the log capture before a test and stops the client after it, because the client's state
// is shared by the whole process. Messages arrive on other threads, so the tests poll with WaitFor
// instead of reading results at once. Two kinds of capture are used: the log lines, and the
// request records seen through the tap, which a test has to remove again.
std::string OwnProcName()
{
    char name[OS_MSG_NAME_LEN] = {0};
    (void)OsMsgGetProcName(name, sizeof(name));
    return name;
}

// Probes the task table; a probe that created the task removes it again.
bool ClientTaskExists()
{
    // Registering a name that is in use returns OS_MSG_ERR_TASK_EXIST, and that tells whether the
    // client's task is there. The probe has no handler and no thread, so it must not stay
    // registered: a later VyraOmKeymInit would then fail.
    uint32_t r = OsMsgRegTask(KEYM_CLIENT_TASK_NAME, 0, nullptr);
    if (r == OS_MSG_OK) {
        (void)OsMsgUnregTask(nullptr, 0, KEYM_CLIENT_TASK_NAME);
    }
    return r == OS_MSG_ERR_TASK_EXIST;
}

// Subscribes subTask to an event that pubTask publishes in this same process. The names are copied
// without a bound and must fit their fields. A failed ASSERT leaves this helper only, not the test
// that called it.
void Subscribe(uint32_t eventId, const char *pubTask, const char *subTask)
{
    OsMsgSubscribeInfo e;
    std::memset(&e, 0, sizeof(e));
    e.eventId = eventId;
    std::strcpy(e.pubProcName, OwnProcName().c_str());
    std::strcpy(e.pubTaskName, pubTask);
    std::strcpy(e.subTaskName, subTask);
    ASSERT_EQ(OsMsgSubscribeEvent(&e, 1), OS_MSG_OK);
}

class KeymClientTask : public ::testing::Test {
protected:
    // Runs before every test, so lines written by an earlier test do not satisfy a Logged check in
    // this one.
    void SetUp() override { StartLogCapture(); }
    void TearDown() override
    {
        // Leave the client stopped whatever the test did.
        while (KeymIsReadyInit() != 0u) {
            // Each call lowers the count by one, so the loop ends even if a test raised it more
            // than once.
            VyraOmKeymUnInit();
        }
    }
};

TEST_F(KeymClientTask, StartRegistersTheTaskCreatesItsLogAndAnnouncesEveryStart)
{
    RecordingTask sink("keymEvSink");
    ASSERT_EQ(sink.reg_, OS_MSG_OK);
    // Subscribed before the first start; otherwise the announcement made inside VyraOmKeymInit
    // could be missed and the wait below would run out.
    Subscribe(KEYM_MSG_CLIENT_STARTED, KEYM_CLIENT_TASK_NAME, "keymEvSink");
    logtest::ClearMessages();

    ASSERT_EQ(VyraOmKeymInit("tester"), 0u);
    EXPECT_TRUE(ClientTaskExists());
    EXPECT_TRUE(Logged("[keymClient] VyraOmKeymInit success, proname = [tester]"));
    ASSERT_TRUE(WaitFor([&] { return sink.Messages(KEYM_MSG_CLIENT_STARTED).size() == 1u; }));
    const auto first = sink.Messages(KEYM_MSG_CLIENT_STARTED)[0];
    EXPECT_EQ(first.data, std::vector<uint8_t>(4, 0));

    // The module log "keym.log" with its creation words.
    auto creates = logtest::Messages(PLOG_MSG_CREATE_LOG);
    // The last creation message is the one looked at, so its size is checked before its bytes are
    // copied into the struct.
    ASSERT_FALSE(creates.empty());
    ASSERT_EQ(creates.back().data.size(), sizeof(CreateLogConfig));
    CreateLogConfig cfg;
    std::memcpy(&cfg, creates.back().data.data(), sizeof(cfg));
    EXPECT_EQ(cfg.maxSize, 512u);
    EXPECT_EQ(cfg.fileNum, 2u);
    EXPECT_EQ(cfg.fileSize, 0x80000u);
    EXPECT_STREQ(cfg.name, "keym.log");

    // A second start changes nothing but announces again.
    ASSERT_EQ(VyraOmKeymInit("tester"), 0u);
    EXPECT_TRUE(Logged("already init"));
    ASSERT_TRUE(WaitFor([&] { return sink.Messages(KEYM_MSG_CLIENT_STARTED).size() == 2u; }));

    // Two starts were made and one stop ends the task, because a repeated start does not raise the
    // count.
    VyraOmKeymUnInit();
    EXPECT_FALSE(ClientTaskExists());
    Subscribe(KEYM_MSG_CLIENT_STARTED, KEYM_CLIENT_TASK_NAME, "keymEvSink");
}

TEST_F(KeymClientTask, StopWithoutStartDoesNotDisableLaterStarts)
{
    VyraOmKeymUnInit();
    VyraOmKeymUnInit();
    // Calls the counter directly, since VyraOmKeymUnInit returns early at 0 and would not reach
    // the lower limit. At -1 the client would count as started, and the next VyraOmKeymInit would
    // return 0 without creating the task.
    KeymUpdateInitFlag(-1);
    EXPECT_EQ(KeymIsReadyInit(), 0u);
    ASSERT_EQ(VyraOmKeymInit("again"), 0u);
    EXPECT_EQ(KeymIsReadyInit(), 1u);
    EXPECT_TRUE(ClientTaskExists());
    VyraOmKeymUnInit();
    EXPECT_EQ(KeymIsReadyInit(), 0u);
    EXPECT_FALSE(ClientTaskExists());
}

// The log is set up before the name is checked, which is why the refusal can be found among the
// logged lines.
TEST_F(KeymClientTask, StartWithoutNameFails)
{
    EXPECT_EQ(VyraOmKeymInit(nullptr), 1u);
    EXPECT_TRUE(Logged("[keymClient] keym init failed"));
    EXPECT_FALSE(ClientTaskExists());
}

// Starting the client installs its print hook in the bus, so a line written with the bus's own log
// call must come out on standard output behind the client's prefix.
TEST_F(KeymClientTask, BusLogTextsGoToStandardOutput)
{
    ASSERT_EQ(VyraOmKeymInit("tester"), 0u);
    ::testing::internal::CaptureStdout();
    MsgOutput(4, "keym_test.cpp", 1, "marker %d", 77);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("msg Login = "), std::string::npos) << out;
    EXPECT_NE(out.find("marker 77"), std::string::npos) << out;
}

// Calls the handler directly, without a start, so that the sender's uid can be chosen freely. The
// same message is refused with uid 5 and accepted with uid 1000, which shows that the uid alone
// decides.
TEST_F(KeymClientTask, HandlerRefusesForeignUsers)
{
    EXPECT_EQ(KeymMsgHandler(nullptr), 1);
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = KEYM_MSG_KEY_UPDATED;
    msg.uid = 5;
    EXPECT_EQ(KeymMsgHandler(&msg), 1);
    EXPECT_TRUE(Logged("[KeymMsgHandler]Permission deny, uid: 5."));
    msg.uid = 1000;
    EXPECT_EQ(KeymMsgHandler(&msg), 0);
}

// Filled on the client's thread and read by the test, hence the lock.
std::mutex g_cbMu;
std::vector<std::string> g_cbKeys;
// Stores the key id it was called with, or "?" if the record names another callback, so that a
// wrong record shows up when the list is compared with the expected keys.
int RecordUpdate(KeymUpdateInfo *info)
{
    std::lock_guard<std::mutex> lock(g_cbMu);
    // The record carries the callback that is being called.
    g_cbKeys.push_back(info->callback == RecordUpdate ? std::string(info->keyId) : std::string("?"));
    return 0;
}

// Covers the table's limits and then one event's way through it: registration, event, callbacks
// and confirmations.
TEST_F(KeymClientTask, KeyUpdateEventCallsEachCallbackInOrderAndConfirmsEachKey)
{
    RecordingTask server(KEYM_SERVER_TASK_NAME);
    ASSERT_EQ(server.reg_, OS_MSG_OK);
    ASSERT_EQ(VyraOmKeymInit("tester"), 0u);
    {
        std::lock_guard<std::mutex> lock(g_cbMu);
        g_cbKeys.clear();
    }
    // A 32-character id needs 33 bytes and is refused. It must not use up a slot either: ten more
    // registrations have to succeed before the table is full.
    EXPECT_EQ(VyraOmKeymRegisterCallBack(std::string(32, 'k').c_str(), RecordUpdate), 1u);
    std::vector<std::string> keys;
    for (int i = 0; i < 10; ++i) {
        keys.push_back("key" + std::to_string(i));
        ASSERT_EQ(VyraOmKeymRegisterCallBack(keys.back().c_str(), RecordUpdate), 0u) << i;
    }
    EXPECT_EQ(VyraOmKeymRegisterCallBack("eleventh", RecordUpdate), 1u);
    EXPECT_TRUE(Logged("[keymClient] update failed, keyId is null"));
    EXPECT_EQ(VyraOmKeymRegisterCallBack(nullptr, RecordUpdate), 1u);

    // The subscription is made on the client's thread: publish until it is in place.
    OsMsgBroadcastInfo ev;
    std::memset(&ev, 0, sizeof(ev));
    std::strcpy(ev.srcTaskName, KEYM_SERVER_TASK_NAME);
    ev.eventId = KEYM_MSG_KEY_UPDATED;
    // An event published before the subscription exists is lost, so it is sent again until ten
    // confirmations are in. Several events may get through, which is why ten is a minimum and the
    // comparisons below look at the first ten entries.
    ASSERT_TRUE(WaitFor([&] {
        (void)OsMsgBroadcastEvent(&ev, 1);
        return WaitFor([&] { return server.Messages(KEYM_MSG_UPDATE_DONE).size() >= 10u; }, 50);
    }));
    std::vector<std::string> called;
    {
        std::lock_guard<std::mutex> lock(g_cbMu);
        // A key is confirmed after its callback has returned, so with ten confirmations in,
        // g_cbKeys holds at least ten entries and this range exists.
        called.assign(g_cbKeys.begin(), g_cbKeys.begin() + 10);
    }
    EXPECT_EQ(called, keys);
    auto done = server.Messages(KEYM_MSG_UPDATE_DONE);
    for (size_t i = 0; i < 10; ++i) {
        // The confirmation carries the whole fixed-size id field, not just the text, so its last
        // byte must be the zero from the cleared field.
        ASSERT_EQ(done[i].data.size(), 32u);
        EXPECT_STREQ(reinterpret_cast<const char *>(done[i].data.data()), keys[i].c_str());
        EXPECT_EQ(done[i].data[31], 0u);
    }

    // A stop empties the table.
    VyraOmKeymUnInit();
    ASSERT_EQ(VyraOmKeymInit("tester"), 0u);
    // The table was full before the stop, so this registration can succeed only if the stop
    // emptied it.
    EXPECT_EQ(VyraOmKeymRegisterCallBack("fresh", RecordUpdate), 0u);
}

TEST_F(KeymClientTask, RequestsRefuseBadArgumentsWithoutSending)
{
    uint8_t out[KEYM_SECRET_MAX];
    char text[KEYM_PLAIN_MAX];
    uint32_t outLen = 0;
    // One character too long in each case: 32 characters leave no room for the terminator in a
    // 32-byte field, and the same holds for a text of KEYM_PLAIN_MAX characters.
    const std::string longId(32, 'i');
    const std::string longPlain(KEYM_PLAIN_MAX, 'p');
    std::vector<uint8_t> bigData(KEYM_SECRET_MAX + 1u, 1);
    struct Case {
        const char *what;
        uint32_t ret;
        const char *log;
    };
    StartLogCapture();
    keymtest::StartRequestCapture();
    // The calls run in order while this array is built, before the loop below starts. The loop
    // therefore searches the lines of all the cases together, and cases with the same expected
    // text are told apart by their return values alone. 34 is the value of ERANGE on Linux.
    const Case cases[] = {
        {"encrypt without key id", VyraOmKeymEncrypt(nullptr, "x", 1, out, &outLen),
         "[keymClient] encrypt failed, invalid param"},
        {"encrypt length 0", VyraOmKeymEncrypt("k", "x", 0, out, &outLen), "[keymClient] encrypt failed, invalid param"},
        {"encrypt 32-character key id", VyraOmKeymEncrypt(longId.c_str(), "x", 1, out, &outLen),
         "[keymClient] copy str failed, secRet is 34"},
        {"encrypt 22528 characters", VyraOmKeymEncrypt("k", longPlain.c_str(), KEYM_PLAIN_MAX, out, &outLen),
         "[keymClient] copy str failed, secRet is 34"},
        {"decrypt without output", VyraOmKeymDecrypt("k", out, 4, nullptr, &outLen), "input param is NULL"},
        {"decrypt 32769 bytes", VyraOmKeymDecrypt("k", bigData.data(), KEYM_SECRET_MAX + 1u, text, &outLen),
         "[keymClient] copy str failed, secRet is 34"},
        {"exists without key id", VyraOmKeymIsExsit(nullptr), "[keymClient] query keyId is exist failed"},
        {"register without key id", VyraOmKeymRegister(nullptr), "[keymClient] register failed, keyId is null"},
        {"delete without key id", VyraOmKeymDelete(nullptr), "[keymClient] delete failed, keyId is null"},
        {"version without room", VyraOmKeymGetVersion(text, 0), "[keymClient] GetVersion is start."},
        {"exists with a 32-character key id", VyraOmKeymIsExsit(longId.c_str()),
         "[keymClient] copy str failed, secRet is 34"},
        {"register with a 32-character key id", VyraOmKeymRegister(longId.c_str()),
         "[keymClient] copy str failed, secRet is 34"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.ret, 1u) << c.what;
        EXPECT_TRUE(Logged(c.log)) << c.what;
    }
    // Refused before sending: no send failure is reported on top.
    EXPECT_EQ(keymtest::LoggedStartingWith("[keymClient] send keym sync msg failed"), 0u);
    // Refused requests that already held the secret are given back wiped over their whole size.
    auto records = keymtest::GivenBackSoFar();
    // Calls refused at the first argument check have no record yet and give none back. The rest
    // got as far as filling one: the long id and the long text for encrypt, the oversized data for
    // decrypt.
    size_t enc = 0;
    size_t dec = 0;
    for (const auto &r : records) {
        EXPECT_TRUE(r.zero) << r.size;
        enc += r.size == sizeof(KeymEncryptReq) ? 1u : 0u;
        dec += r.size == sizeof(KeymDecryptReq) ? 1u : 0u;
    }
    EXPECT_EQ(enc, 2u);  // 32-character key id, 22528-character text
    EXPECT_EQ(dec, 1u);  // 32769 bytes
    // The tap is global to the process; removing it keeps the requests of later tests out of this
    // capture.
    KeymSetRequestTapForTest(nullptr);
}

// A stand-in for the key-management service's request task on the real bus: answers encrypt
// and decrypt requests and keeps the plain texts it was sent.
class ServiceTaskStandIn {
public:
    ServiceTaskStandIn()
    {
        // Set before the task is registered, since a request may reach the handler as soon as the
        // thread runs.
        Self() = this;
        reg_ = OsMsgRegTask(KEYM_SERVER_TASK_NAME, 0, Handler);
        if (reg_ == OS_MSG_OK) {
            thread_ = std::thread([] { (void)OsMsgTaskRoutineByName(KEYM_SERVER_TASK_NAME); });
        }
    }
    ~ServiceTaskStandIn()
    {
        // The thread exists only if the registration succeeded. Unregistering ends the message
        // routine, and without that the join would wait forever. Self() is cleared last, because
        // the handler may use it until the thread has ended.
        if (thread_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, KEYM_SERVER_TASK_NAME);
            thread_.join();
        }
        Self() = nullptr;
    }
    // Returns a copy made under the lock, as the handler may still be adding texts on its own
    // thread.
    std::vector<std::string> Plains()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return plains_;
    }
    // Public so that a test can check the registration first; it starts as a failure value.
    uint32_t reg_ = 1;

private:
    static ServiceTaskStandIn *&Self()
    {
        static ServiceTaskStandIn *self = nullptr;
        return self;
    }
    static int Handler(TagMsgBlock *msg)
    {
        // 40 bytes, the first three set and the rest zero. The content does not matter to the
        // client, which passes it on; the length is what the test finds in outLen.
        static const uint8_t kSealed[40] = {1, 2, 3};
        static const char kPlain[] = "opened";
        // An encrypt request of the wrong size falls through to the empty reply, which the client
        // reports as a failure. Every request gets a response, so no sender is left waiting.
        if (msg->msgId == KEYM_MSG_ENCRYPT && msg->dataLen == sizeof(KeymEncryptReq)) {
            const auto *req = static_cast<const KeymEncryptReq *>(msg->data);
            {
                std::lock_guard<std::mutex> lock(Self()->mu_);
                Self()->plains_.emplace_back(req->plain, strnlen(req->plain, sizeof(req->plain)));
            }
            (void)OsMsgSynSendResp(msg, kSealed, sizeof(kSealed));
        } else if (msg->msgId == KEYM_MSG_DECRYPT) {
            (void)OsMsgSynSendResp(msg, kPlain, sizeof(kPlain));
        } else {
            (void)OsMsgSynSendResp(msg, nullptr, 0);
        }
        return 0;
    }
    std::mutex mu_;
    std::vector<std::string> plains_;
    std::thread thread_;
};

// First checks that both kinds of request succeed and give their records back wiped, then how the
// given length and a NUL in the text work together.
TEST_F(KeymClientTask, SentSecretsAreWipedAndTextsWithANulAreRefused)
{
    ServiceTaskStandIn service;
    ASSERT_EQ(service.reg_, OS_MSG_OK);
    keymtest::StartRequestCapture();
    uint8_t out[KEYM_SECRET_MAX];
    char text[KEYM_PLAIN_MAX];
    uint32_t outLen = 0;
    ASSERT_EQ(VyraOmKeymEncrypt("k", "a secret", 8, out, &outLen), 0u);
    EXPECT_EQ(outLen, 40u);
    ASSERT_EQ(VyraOmKeymDecrypt("k", out, outLen, text, &outLen), 0u);
    EXPECT_STREQ(text, "opened");
    // Both request records carried a secret and were given back wiped over their whole size.
    auto records = keymtest::GivenBackSoFar();
    // Records arrive in the order in which the calls returned, so the encrypt record comes first.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].zero && records[0].size == sizeof(KeymEncryptReq));
    EXPECT_TRUE(records[1].zero && records[1].size == sizeof(KeymDecryptReq));
    KeymSetRequestTapForTest(nullptr);

    // A length that runs past the text's NUL would send a cut secret: refused, nothing sent.
    struct Case {
        std::string plain;
        uint32_t len;
        uint32_t ret;
    } cases[] = {
        {std::string("abc\0def", 7), 7u, 1u},
        {std::string("\0x", 2), 2u, 1u},
        {std::string("abc\0", 4), 4u, 1u},
        {"abcdef", 3u, 0u},  // the length given ends the text
    };
    StartLogCapture();
    for (const Case &c : cases) {
        EXPECT_EQ(VyraOmKeymEncrypt("k", c.plain.data(), c.len, out, &outLen), c.ret) << c.len;
    }
    EXPECT_TRUE(Logged("[keymClient] encrypt failed, plain text ends at 3 of 7"));
    EXPECT_TRUE(Logged("[keymClient] encrypt failed, plain text ends at 0 of 2"));
    // Two texts arrived, the first call's and the one shortened by its length. The three refused
    // texts are absent, which shows that they were not sent even in part.
    EXPECT_EQ(service.Plains(), (std::vector<std::string>{"a secret", "abc"}));
}

TEST_F(KeymClientTask, WithoutTheServiceEveryRequestFails)
{
    // Requests go out on the loop-back path, where the bus fails an undeliverable request at
    // once instead of waiting out its default time-out.
    const auto start = std::chrono::steady_clock::now();
    // No task is registered under the service's names in this test, so each request below has to
    // end in the bus's failure path.
    uint8_t out[KEYM_SECRET_MAX];
    char text[KEYM_PLAIN_MAX];
    uint32_t outLen = 0;
    EXPECT_EQ(VyraOmKeymIsExsit("k"), 1u);
    EXPECT_EQ(VyraOmKeymRegister("k"), 1u);
    EXPECT_EQ(VyraOmKeymDelete("k"), 1u);
    EXPECT_EQ(VyraOmKeymEncrypt("k", "secret", 6, out, &outLen), 1u);
    EXPECT_EQ(VyraOmKeymDecrypt("k", out, 16, text, &outLen), 1u);
    EXPECT_EQ(VyraOmKeymGetVersion(text, sizeof(text)), 1u);
    // A generous bound for six requests; it fails if they wait for a time-out instead of being
    // refused at once.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(Logged("[keymClient] send keym sync msg failed, ret is " +
                       std::to_string(static_cast<int>(OS_MSG_ERR_TRANS_TIMEOUT))));
    // Still the initial 0: a failed request does not touch the caller's length.
    EXPECT_EQ(outLen, 0u);
}

}  // namespace
