// The five check threads with real threads: what each emits item by item, how each ends, a stop
// during a blocked check, restarts while a run is still ending, and reports reaching the GUI
// thread through the queued connection.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaMethod>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "AccompanyingThread.h"
#include "CheckDeviceInfo.h"
#include "Config.h"
#include "diagnosis_test_util.h"
#include "vyra_test_qt.h"
#include "vyra_vdev.h"

using vyra::test::QtWaitFor;

namespace {

// Records the reports that arrive on the GUI thread, in order.
class Receiver : public QObject {
public:
    struct Report {
        int index;
        QStringList list;
        bool onGuiThread;
    };
    template <typename T>
    void attach(T *thread)
    {
        // The queued connection runs the lambda in the receiver's own thread, so the reports
        // vector needs no lock. Nothing arrives until that thread handles events, which is why
        // tests still wait for reports after the check thread has ended.
        connect(thread, &T::signalInfoResult, this,
                [this](int index, QStringList list) {
                    reports.push_back({index, list, QThread::currentThread() == qApp->thread()});
                },
                Qt::QueuedConnection);
    }
    std::vector<Report> reports;
    // A later report for an index replaces the earlier one. An index that never reported reads as
    // an empty list through operator[], so an isEmpty() check on the map means something only once
    // the number of reports has been checked.
    std::map<int, QStringList> byIndex() const
    {
        std::map<int, QStringList> m;
        for (const Report &r : reports) {
            m[r.index] = r.list;
        }
        return m;
    }
};

// CheckDeviceInfo and Config are single shared instances, so what one test sets would reach the
// next. SetUp puts the facts, answers, requests and switches into a known state before each test,
// and a test changes only what it needs.
class CheckThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        diagnosis::SetItemPauseSlices(1);
        CheckDeviceInfo::getInstance()->setFacts(diagtest::PcFacts(true));
        diagtest::ClearAutoAnswers();
        diagtest::ClearInspectRequests();
        Config::getInstance()->setProjectCodes({});
        Config::getInstance()->setIsSupportBYOM(false);
        Config::getInstance()->setIsSwitchOpen(false);
    }
    void TearDown() override
    {
        diagnosis::SetItemPauseSlices(0);
        // The running system's facts go back in, so tests outside this fixture do not read the
        // test PC's.
        CheckDeviceInfo::getInstance()->setFacts(diagnosis::SystemFacts());
        diagtest::ClearAutoAnswers();
    }
    // Ends a thread that may still be inside a check. The thread is a local of the test and must
    // have finished before it is destroyed. A network check waiting for its answer does not react
    // to stop() alone, so that wait is cancelled as well.
    template <typename T>
    static void Finish(T &t)
    {
        (void)CheckDeviceInfo::getInstance()->StopNetCapability();
        t.stop();
        ASSERT_TRUE(t.wait(10000));
    }
};

TEST_F(CheckThreadsTest, BasicReportsFourItemsThenStopsItself)
{
    CheckBasicInfoThead t;
    Receiver r;
    r.attach(&t);
    // Cleared before the start so that the count of "stop()" lines below belongs to this run
    // alone.
    diagtest::ClearLog();
    t.start();
    ASSERT_TRUE(t.wait(10000));
    ASSERT_TRUE(QtWaitFor([&] { return r.reports.size() == 4u; }));
    EXPECT_EQ(r.reports[0].list, QStringList({"Windows 10 or later"}));
    // The second name ends in a two-byte UTF-8 character, so a conversion through a narrower
    // encoding would show here.
    EXPECT_EQ(r.reports[1].list, QStringList({"Microsoft Wi-Fi Direct Virtual Adapter", QString::fromUtf8("Ethernet \xC3\xA9")}));
    EXPECT_EQ(r.reports[2].list, QStringList({"Virtio GPU"}));
    EXPECT_EQ(r.reports[3].list, QStringList({"V7.06.1.83"}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.reports[i].index, i);
        EXPECT_TRUE(r.reports[i].onGuiThread);
    }
    // The test never calls stop(), so the one logged call comes from the thread's own run.
    EXPECT_EQ(diagtest::CountLogged("stop()"), 1u);
    EXPECT_TRUE(diagtest::Logged("Enter QVThread :  \"CheckBasicInfoThead \""));
}

TEST_F(CheckThreadsTest, NetworkItemsWithoutAddressesOrHeardCode)
{
    // Replaces the facts from SetUp, which give item 4 the text "Exist" in the next test; with
    // these it stays empty.
    CheckDeviceInfo::getInstance()->setFacts(diagtest::PcFacts(false));
    CheckNetInfoThead t;
    Receiver r;
    r.attach(&t);
    t.setIpList({});
    t.setProjectCode("ABCD1234");
    // The thread's own code is not among the configured ones, so items 8 and 9 are empty. The next
    // test lists the same code and gets "Yes" and "Available".
    Config::getInstance()->setProjectCodes({"OTHER999"});
    t.start();
    ASSERT_TRUE(t.wait(20000));
    ASSERT_TRUE(QtWaitFor([&] { return r.reports.size() == 10u; }));
    auto m = r.byIndex();
    EXPECT_EQ(m[0], QStringList({"10.9.8.7"}));
    EXPECT_TRUE(m[1].isEmpty());
    EXPECT_TRUE(m[2].isEmpty());
    EXPECT_TRUE(diagtest::InspectRequests().empty()); // no address: no request
    EXPECT_EQ(m[3], QStringList({"0", "Windows 10 or later"}));
    EXPECT_TRUE(m[4].isEmpty()); // no wireless adapter
    EXPECT_EQ(m[5].size(), 2);
    EXPECT_EQ(m[6], QStringList({"On"}));
    EXPECT_TRUE(m[8].isEmpty());
    EXPECT_TRUE(m[9].isEmpty());
}

TEST_F(CheckThreadsTest, NetworkItemsWithAnswerAndHeardCode)
{
    // Set before the start, so the answer is ready when item 2 asks. Its last argument, "path ok",
    // is the text that item reports.
    diagtest::SetAutoAnswer("dp_client_net_diag_ft", "success", "path ok");
    CheckNetInfoThead t;
    Receiver r;
    r.attach(&t);
    t.setIpList({"10.1.1.1", "10.1.1.2"});
    t.setProjectCode("ABCD1234");
    Config::getInstance()->setProjectCodes({"ABCD1234"});
    t.start();
    ASSERT_TRUE(t.wait(20000));
    ASSERT_TRUE(QtWaitFor([&] { return r.reports.size() == 10u; }));
    auto m = r.byIndex();
    EXPECT_EQ(m[1], QStringList({"10.1.1.1", "10.1.1.2"}));
    EXPECT_EQ(m[2], QStringList({"path ok"}));
    EXPECT_EQ(m[4], QStringList({"Exist"}));
    EXPECT_EQ(m[7], QStringList({"No exceptions detected, but compatibility issues may exist."}));
    EXPECT_EQ(m[8], QStringList({"Yes"}));
    EXPECT_EQ(m[9], QStringList({"Available"}));
}

// The inspection service's answer for an item nobody registered (until the projection library's
// diagnosis items exist): the network item shows its text, the multicast item reads no values.
TEST_F(CheckThreadsTest, TheServicesNoSupportAnswer)
{
    diagtest::SetAutoAnswer("dp_client_net_diag_ft", "fail", "no support");
    CheckNetInfoThead t;
    Receiver r;
    r.attach(&t);
    t.setIpList({"10.1.1.1"});
    t.start();
    // Three reports are enough to reach item 2; the remaining items are cut short by Finish.
    ASSERT_TRUE(QtWaitFor([&] { return r.reports.size() >= 3u; }, 10000));
    EXPECT_EQ(r.byIndex()[2], QStringList({"no support"}));
    Finish(t);

    diagtest::SetAutoAnswer("dp_client_multicast_detect_ft", "fail", "no support");
    CheckMulticast m;
    std::atomic<int> empty{0};
    // With no receiver object the lambda runs directly on the emitting thread. The counter is
    // therefore atomic, and the wait below does not depend on this thread's event loop.
    QObject::connect(&m, &CheckMulticast::signalInfoResult, [&](int index, QStringList list) {
        if (index == 0 && list.isEmpty()) {
            empty.fetch_add(1);
        }
    });
    m.start();
    ASSERT_TRUE(diagtest::WaitFor([&] { return empty.load() >= 1; }, 10000));
    // "no support" is not JSON, so it parses to an empty object: the list is empty and this reason
    // is given, not the one for an empty text.
    EXPECT_TRUE(diagtest::Logged("GetMulticastCapability jsonObject.isEmpty()!"));
    m.stop();
    ASSERT_TRUE(m.wait(10000));
}

TEST_F(CheckThreadsTest, EmptyNetworkAnswerGivesAnEmptyItem)
{
    diagtest::SetAutoAnswer("dp_client_net_diag_ft", "success", "");
    CheckNetInfoThead t;
    Receiver r;
    r.attach(&t);
    t.setIpList({"10.1.1.1"});
    t.start();
    ASSERT_TRUE(QtWaitFor([&] { return r.reports.size() >= 3u; }, 10000));
    // The list itself must be empty; a list holding one empty text would fail here.
    EXPECT_TRUE(r.byIndex()[2].isEmpty());
    Finish(t);
}

TEST_F(CheckThreadsTest, ByomGoesOnUntilStopped)
{
    // SetUp switches this off, so it has to be on before the thread starts.
    Config::getInstance()->setIsSupportBYOM(true);
    CheckBYOMInfoThead t;
    Receiver r;
    r.attach(&t);
    t.start();
    ASSERT_TRUE(QtWaitFor([&] { return r.reports.size() >= 7u; }, 10000));
    EXPECT_TRUE(t.isRunning());
    auto m = r.byIndex();
    EXPECT_EQ(m[0], QStringList({"0", "Windows 10 or later"}));
    EXPECT_EQ(m[1], QStringList({"0"}));
    EXPECT_EQ(m[2], QStringList({"0"}));
    EXPECT_EQ(m[3], QStringList({"1"}));
    // Position and index must agree, so no index is skipped or repeated. After the four items with
    // values the numbering goes on with empty lists: 4, 5, 6 and up.
    for (size_t i = 4; i < r.reports.size(); ++i) {
        EXPECT_EQ(r.reports[i].index, static_cast<int>(i));
        EXPECT_TRUE(r.reports[i].list.isEmpty());
    }
    Finish(t);
}

TEST_F(CheckThreadsTest, UltrasoundReportsOnceEachRun)
{
    diagtest::SetAutoAnswer("aud_ultraSoundHighFreExist_ft", "success", "Normal");
    CheckUltrasoundInfoThead t;
    Receiver r;
    r.attach(&t);
    diagtest::ClearLog();
    // The same thread object is started twice; the total must be 1 after the first run and 2 after
    // the second.
    for (int run = 1; run <= 2; ++run) {
        t.start();
        ASSERT_TRUE(t.wait(10000));
        ASSERT_TRUE(QtWaitFor([&] { return r.reports.size() == static_cast<size_t>(run); }));
    }
    // Delivers whatever is still queued, so a surplus third report would be counted by the next
    // line.
    QCoreApplication::processEvents();
    ASSERT_EQ(r.reports.size(), 2u);
    for (const auto &rep : r.reports) {
        EXPECT_EQ(rep.index, 0);
        EXPECT_EQ(rep.list, QStringList({"Normal"}));
    }
    EXPECT_FALSE(diagtest::Logged("stop()")); // it ends by its flag alone
}

TEST_F(CheckThreadsTest, StopDuringABlockedCheckReportsNothingForIt)
{
    CheckNetInfoThead t;
    Receiver r;
    r.attach(&t);
    t.setIpList({"10.1.1.1"});
    t.start();
    // No automatic answer is set, so once the request is recorded the thread stays in item 2.
    // Stopping before that point could end the run earlier and test something else.
    ASSERT_TRUE(diagtest::WaitFor([] { return diagtest::InspectRequests().size() == 1u; }));
    t.stop();
    EXPECT_FALSE(t.wait(300)); // the check still waits for its answer
    // Cancelling the pending request is what releases the thread; the stop requested above then
    // ends the run.
    EXPECT_TRUE(t.stopNetCapability());
    ASSERT_TRUE(t.wait(10000));
    // The condition can never hold, so this simply gives a late report 200 ms to arrive before the
    // count is taken.
    QtWaitFor([] { return false; }, 200);
    ASSERT_EQ(r.reports.size(), 2u); // items 0 and 1 only
    EXPECT_EQ(r.reports[1].index, 1);
}

// A plain QThread::start() does nothing while the thread is still running, so a start right after
// stop() could be lost. Each of the 500 rounds must see a new item 0 report within ten seconds.
TEST_F(CheckThreadsTest, MulticastRestartedWhileEndingAlwaysRunsItsItem)
{
    diagtest::SetAutoAnswer("dp_client_multicast_detect_ft", "success",
                            "{\"detectAbi\":\"a\",\"multicastAbi\":\"b\",\"networkAbi\":\"c\"}");
    CheckMulticast t;
    std::atomic<int> zeros{0};
    QObject::connect(&t, &CheckMulticast::signalInfoResult, [&](int index, QStringList list) {
        // Only a fully read answer counts: the JSON above gives the three values "a", "b" and "c",
        // while a failed read gives an empty list.
        if (index == 0 && list.size() == 3) {
            zeros.fetch_add(1);
        }
    });
    for (int i = 0; i < 500; ++i) {
        const int before = zeros.load();
        t.stop();
        t.start();
        ASSERT_TRUE(diagtest::WaitFor([&] { return zeros.load() > before; }, 10000)) << "round " << i;
    }
    t.stop();
    ASSERT_TRUE(t.wait(10000));
}

TEST_F(CheckThreadsTest, EachThreadHasOneSignalAndItsName)
{
    struct Case {
        const QMetaObject *mo;
        QVThread *thread;
        const char *name;
    };
    // None of these threads is started, so they can be destroyed without a stop or a wait.
    CheckBasicInfoThead a;
    CheckNetInfoThead b;
    CheckBYOMInfoThead c;
    CheckUltrasoundInfoThead d;
    CheckMulticast e;
    Case cases[] = {{&CheckBasicInfoThead::staticMetaObject, &a, "CheckBasicInfoThead "},
                    {&CheckNetInfoThead::staticMetaObject, &b, "CheckNetInfoThead "},
                    {&CheckBYOMInfoThead::staticMetaObject, &c, "CheckBYOMInfoThead "},
                    {&CheckUltrasoundInfoThead::staticMetaObject, &d, "CheckUltrasoundInfoThead "},
                    {&CheckMulticast::staticMetaObject, &e, "CheckMulticast "}};
    for (const Case &k : cases) {
        // The trailing space is part of the expected name; the first test finds it in the log line
        // too.
        EXPECT_EQ(k.thread->objectName(), k.name);
        // methodOffset() is where the class's own methods begin, so the difference leaves out
        // inherited signals and slots.
        ASSERT_EQ(k.mo->methodCount() - k.mo->methodOffset(), 1);
        QMetaMethod m = k.mo->method(k.mo->methodOffset());
        EXPECT_EQ(m.methodSignature(), "signalInfoResult(int,QStringList)");
        EXPECT_EQ(m.methodType(), QMetaMethod::Signal);
        // superClass() gives the nearest ancestor with its own meta-object, so this also fails if
        // QVThread has no Q_OBJECT.
        EXPECT_STREQ(k.mo->superClass()->className(), "QVThread");
    }
}

} // namespace
