// The diagnosis test program: the offscreen application, the bus with a stand-in inspection
// service, and a message handler recording every line.
#include <gtest/gtest.h>

#include <QtGlobal>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "diagnosis_test_util.h"
#include "vyra_om_inspect_client.h"
#include "vyra_vdev.h"
#include "vyra_os_msg.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_qt.h"
#include "vyra_test_wait.h"
#include "vyra_test_paths.h"

namespace diagtest {
namespace {

// One mutex guards all the fields, since the message handler may run on any thread while the bus
// task and the test use them too. The answers map an item name to its result and detail.
struct Store {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<InspectRequest> requests;
    std::map<std::string, std::pair<std::string, std::string>> answers;
};

Store &S()
{
    static Store *s = new Store; // outlives every thread at exit
    return *s;
}

// Nothing in here may log through Qt while the lock is held: the handler would be entered again
// and block on its own mutex.
void Handler(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    Store &s = S();
    std::lock_guard<std::mutex> hold(s.mutex);
    // The limit bounds memory. Once it is reached, further messages are dropped until ClearLog().
    if (s.lines.size() < 200000) {
        s.lines.push_back(msg.toStdString());
    }
}

int ServiceHandler(TagMsgBlock *msg)
{
    if (msg->msgId != INSPECT_MSG_ASYNC_REQUEST) {
        // Other synchronous messages get a four-byte zero so that their sender is not left
        // waiting; other asynchronous ones are ignored.
        if (msg->msgType == OS_MSG_TYPE_SYN) {
            uint32_t zero = 0;
            (void)OsMsgSynSendResp(msg, &zero, sizeof(zero));
        }
        return 0;
    }
    InspectRequest r;
    // A request without data is still recorded, as an empty one.
    if (msg->data != nullptr) {
        const auto *b = static_cast<const uint8_t *>(msg->data);
        r.data.assign(b, b + msg->dataLen);
    }
    const std::string text(r.data.begin(), r.data.end());
    std::string item, result, detail;
    bool answer = false;
    {
        // The lock covers only the recording and the lookup. It is released before Answer(), since
        // a Qt message logged during the send would need the same mutex in Handler.
        Store &s = S();
        std::lock_guard<std::mutex> hold(s.mutex);
        s.requests.push_back(r);
        // The loop does not stop at a match, so the last matching item in map order wins: with
        // answers for "ab" and "abc", a request containing "abc" gets the one for "abc".
        for (const auto &a : s.answers) {
            if (text.find(a.first) != std::string::npos) {
                item = a.first;
                result = a.second.first;
                detail = a.second.second;
                answer = true;
            }
        }
    }
    if (answer) {
        Answer(0, item, result, detail);
    }
    return 0;
}

std::unique_ptr<vyra::test::BusTask> g_service;

// The message handler goes in first so that lines from the bus start are captured, and the bus
// must be initialised before the service task registers on it.
class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        qInstallMessageHandler(Handler);
        ASSERT_EQ(OsMsgInit("CorvalinkUI"), OS_MSG_OK);
        g_service.reset(new vyra::test::BusTask(INSPECT_SERVER_TASK_NAME, 0, ServiceHandler));
        ASSERT_EQ(g_service->RegResult(), OS_MSG_OK);
    }
};

// The initialiser registers the environment before main runs. GoogleTest then owns the object, so
// it must not be deleted here.
[[maybe_unused]] ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Env);

} // namespace

void ClearLog()
{
    std::lock_guard<std::mutex> hold(S().mutex);
    S().lines.clear();
}

// The copy is made under the lock, so callers can walk through it while other threads go on
// logging.
std::vector<std::string> LogLines()
{
    std::lock_guard<std::mutex> hold(S().mutex);
    return S().lines;
}

bool Logged(const std::string &part)
{
    return CountLogged(part) > 0;
}

// Counts lines, not occurrences: a line holding the text twice adds one. The search is an exact,
// case-sensitive substring match.
size_t CountLogged(const std::string &part)
{
    size_t n = 0;
    for (const std::string &l : LogLines()) {
        n += l.find(part) != std::string::npos ? 1 : 0;
    }
    return n;
}

std::vector<InspectRequest> InspectRequests()
{
    std::lock_guard<std::mutex> hold(S().mutex);
    return S().requests;
}

void ClearInspectRequests()
{
    std::lock_guard<std::mutex> hold(S().mutex);
    S().requests.clear();
}

// A second call for the same item replaces its answer. Only requests arriving afterwards are
// answered; one already waiting needs Answer().
void SetAutoAnswer(const std::string &item, const std::string &result, const std::string &detail)
{
    std::lock_guard<std::mutex> hold(S().mutex);
    S().answers[item] = {result, detail};
}

void ClearAutoAnswers()
{
    std::lock_guard<std::mutex> hold(S().mutex);
    S().answers.clear();
}

void Answer(uint32_t msgId, const std::string &item, const std::string &result, const std::string &detail)
{
    InspectItemResult r;
    // Zeroing first means each field stays terminated after the bounded copies below, which cut
    // longer text to the field size less one.
    std::memset(&r, 0, sizeof(r));
    std::strncpy(r.itemName, item.c_str(), sizeof(r.itemName) - 1u);
    std::strncpy(r.result, result.c_str(), sizeof(r.result) - 1u);
    std::strncpy(r.detail, detail.c_str(), sizeof(r.detail) - 1u);
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    (void)OsMsgGetProcName(msg.recvProcName, sizeof(msg.recvProcName));
    std::strncpy(msg.recvTaskName, INSPECT_CLIENT_TASK_NAME, sizeof(msg.recvTaskName) - 1u);
    msg.msgId = msgId;
    msg.data = &r;
    msg.dataLen = sizeof(r);
    (void)OsMsgAsynSend(&msg);
}

// As the last byte is never written, full-length text relies on a zeroed destination.
static void Copy(char *dst, size_t size, const char *text)
{
    std::strncpy(dst, text, size - 1);
}

// Facts of a PC with Wi-Fi Direct, drivers, a Wi-Fi display and a Windows-looking name.
diagnosis::DiagnosisFacts PcFacts(bool p2p)
{
    diagnosis::DiagnosisFacts f = diagnosis::SystemFacts();
    f.systemInfo = [](DevmSystemInfo *i) {
        Copy(i->systemOsName, sizeof(i->systemOsName), "Linux");
        Copy(i->systemOsVersion, sizeof(i->systemOsVersion), "6.1.0");
        i->bitType = 64;
        return 0;
    };
    f.adapters = [](DevmAdapterList *list) {
        // The list hands out a pointer to these rows, so they must outlive the call; each thread
        // has its own.
        static thread_local VyraOmDevmNetworkAdapterInfo table[2];
        std::memset(table, 0, sizeof(table));
        Copy(table[0].description, sizeof(table[0].description), "Microsoft Wi-Fi Direct Virtual Adapter");
        // The name ends in a two-byte UTF-8 character, so the code under test also meets a
        // description outside ASCII. This is the only row with an address and marked up.
        Copy(table[1].description, sizeof(table[1].description), "Ethernet \xC3\xA9");
        Copy(table[1].ipv4, sizeof(table[1].ipv4), "10.9.8.7");
        table[1].up = 1;
        list->entries = table;
        list->count = 2;
        return 0;
    };
    f.gpus = [](DevmGpuList *list) {
        Copy(list->names[0], DEVM_GPU_NAME_LEN, "Virtio GPU");
        list->count = 1;
        return 0;
    };
    // p2p changes this answer alone. The Wi-Fi Direct adapter and the peer-to-peer interface are
    // reported either way.
    f.wlanSupported = [p2p](uint8_t *v) {
        *v = p2p ? 1 : 0;
        return 0;
    };
    f.wlanOpened = [](uint8_t *v) {
        *v = 1;
        return 0;
    };
    // The system name above stays Linux, so the version gates go by the feature levels while the
    // displayed text follows this name.
    f.prettyProductName = [] { return QString("Windows 10 Pro"); };
    f.wifiDirectFeatureLevel = [] { return diagnosis::kNewestFeatureLevel; };
    f.byomFeatureLevel = [] { return diagnosis::kNewestFeatureLevel; };
    f.p2pInterfaces = [] { return 1u; };
    f.virtualDevices = [](uint32_t *m) {
        *m = VYRA_VDEV_CAMERA;
        return 0;
    };
    f.isAdministrator = [] { return true; };
    f.probeAnswerDir = [] { return QString("/nonexistent/"); };
    // With no probe answer to be found, the Miracast question falls through to this library.
    f.programDir = [] { return QString::fromUtf8(DIAG_WFD_DIR) + QStringLiteral("/true/"); };
    return f;
}

bool WaitFor(const std::function<bool()> &cond, int ms)
{
    return vyra::test::WaitFor(cond, ms);
}

} // namespace diagtest

VYRA_QT_TEST_MAIN_OFFSCREEN()
