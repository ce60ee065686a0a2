// The main window on the offscreen platform with a recording SDK controller and the client
// configuration over the real configuration service: its meta-object (the fixed signal and slot
// table, casts, argument registration), the state after construction, the connections made at
// construction, and the SDK's notifications called from a worker thread: what each posts or
// emits, on which thread it arrives, and that none acts while the window is exiting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QMetaMethod>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CustomEvents.h"
#include "InputAssociationDialog.h"
#include "LicenseAgreementDialog.h"
#include "OpenWifiDialog.h"
#include "TrayIcon.h"
#include "captured_log.h"
#include "form_tables.h"
#include "MainWindow.h"
#include "OnScreenKeyboard.h"
#include "QHelpDialog.h"
#include "SettingDialog.h"
#include "settings_test_util.h"
#include "vyra_test_qt.h"
#include "wlan_fixture.h"

// Checks one MainWindow at a time against a recording controller and a running configuration.
// MainWindowFixture holds the pieces: SetUp starts the configuration, a test may change it and
// then calls Build, and TearDown destroys the window before the configuration stops. SDK
// notifications are called through OnSdkThread; QSignalSpy counts the signals they emit, while
// EventLog sees the posted events once Drain or QtWaitFor has run the GUI thread's event loop.
// Metatype registrations last as long as the process, so the test that watches them appear starts
// this same program again as a child.
VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace settings_test;
using namespace device::vyra;
using vyra::test::QtWaitFor;
using vyra::test::Drain;
using vyra::test::OnSdkThread;

// The signals then the slots, in index order from the class's own first method.
const char *const kMethods[] = {
    "signalCloseWndows()", "closeCollectLogDialog()", "signalQuit()", "signalMuteIsOpen(bool)",
    "signalVideoIsOpen(bool)", "signalVoiceIsOpen(bool)", "signalSetVolume(int)", "signalRemoteControlWindow()",
    "signalRemoteDeviceCapabilitys()", "signalMouseSupportChoice(bool)",
    "signalDiagnosisResultNotify(ShareDiagResult)", "signalDisCoverIP(QStringList)",
    "signalDeviceTypeIsSupportMouse(bool)", "signalSnapshotFinish(ShareAppScreenType)",
    "signalSnapshotFailed(ShareAppScreenType)", "signalVerifyCodeResult(ShareVerifyCodeResult)",
    "signalFinishFullCheck()", "signalUploadCertfileResult(int)", "signalUploadLogResult(int)",
    "signalRemoteMirrorControlStatusChange()", "signalStartReverseShareingResult(int,ViewSize)",
    "signalStopReverseSharingResult(int)", "signalOnMirrorControlAuthResult(int)",
    "signalOnOnMirrorStatusChanged(int)", "signalOnMirrorControlStatusResult(RemoteServiceStatus)",
    "signalOnMirrorControlSetRemoteConfStateResult(int)", "signalOnMirrorControlSetRemoteMeetingResult(int)",
    "signalOnMirrorControlSetRemoteBrightnessResult(int)", "signalOnMirrorControlSetRemoteAnnotationResult(int)",
    "signalOnMirrorControlSetRemoteHomeButtonResult(int)", "signalOnMirrorControlSetRemoteBackButtonResult(int)",
    "signalOnMirrorControlSetRemoteScreenSwitchResult(int)", "signalOnUltrasoundScanResult(QString)",
    "signalOnMirrorAuth(ShareAppCastAuthInfo)", "signalOnMirrorAuthList(QList<ShareAppCastClientInfo>)",
    "signalShowMirrorControlWindow()", "signalShowInfoDialog(QString)", "signalAudioRecognitionThreadStates(bool)",
    "signalMulticastDiagnostics()", "signalScreenStatusChange(ShareAppScreenInfo)", "signalOpenWifiDialog()",
    "signalShowWidgetHWA(bool)", "signalDisplayAbnormalNotify(QString)",
    // slots from 43
    "systray_activated(QSystemTrayIcon::ActivationReason)",
    "systray_activated_privacy(QSystemTrayIcon::ActivationReason)", "slotTimerConnectTimeout()",
    "slotTimerSendTimeout()", "slotTimerConnectingUpdate()", "slotTimerMirrorUpdate()", "slotStartDiscover(QString)",
    "slotShowMuteVoiceWindow(bool)", "slotShowMuteWindow(bool)", "slotShowVideoWindow(bool)",
    "slotSetValumeValue(int)", "slotShowRemoteControlWindow()", "slotRemoteDeviceCapabilitys()", "slotSetting()",
    "slotLogInfo()", "slotUploadLog()", "slotShowUploadLogAfterCertCheck()", "slotCustomService()", "slotAbout()",
    "slotExit()", "slotReconnect(bool)", "slotHideSettingMenu()", "slotPushButtonSetCode()",
    "slotCheckDeviceInfo()", "slotControlStatusChangecloseMirror()", "slotStartReverseShareingResult(int,ViewSize)",
    "slotStopReverseSharingResult(int)", "slotOnMirrorControlAuthResult(int)", "slotOnMirrorStatusChanged(int)",
    "slotOnMirrorAuth(ShareAppCastAuthInfo)", "slotOnMirrorAuthList(QList<ShareAppCastClientInfo>)",
    "slotShowNetworkDiagnosis()", "slotOpenWifiDialog()", "slotShowMatrixDialog(uint32_t)",
    "slotShowCoustomErrorToast(int)", "slotHelpDialogInitFinish(HelpInterfaceDialog*)",
    "slotOnUltrasoundScanResult(QString)", "slotShowMirrorControlWindow()", "slotMulticastDiagnostics()",
    "slotFromSettingDismissUltrasonicShareCode()", "slotUpdateRender(QString)", "on_pushButtonMore_clicked()",
    "on_pushButtonExit_clicked()", "on_pushButtonMin_clicked()", "on_pushButtonHelp_clicked()",
    "on_pushButtonHelpMac_clicked()", "on_pushButtonTest_clicked()", "on_pushButtonNum0_clicked()",
    "on_pushButtonNum1_clicked()", "on_pushButtonNum2_clicked()", "on_pushButtonNum3_clicked()",
    "on_pushButtonNum4_clicked()", "on_pushButtonNum5_clicked()", "on_pushButtonNum6_clicked()",
    "on_pushButtonNum7_clicked()", "on_pushButtonNum8_clicked()", "on_pushButtonNum9_clicked()",
    "on_pushButtonDelete_clicked()", "on_pushButtonClear_clicked()", "on_pushButtonChooseKeyNum_clicked()",
    "on_pushButtonStop_clicked()", "on_pushButtonDisConnect_clicked()", "on_checkBoxMusic_clicked(bool)",
    "on_pushButtonMute_clicked()", "on_pushButtonOpenVideo_clicked()", "on_pushButtonMuter_clicked()",
    "on_pushButtonLeaveTheMeeting_clicked()", "on_pushButtonCloseRemoteControl_clicked()",
    "on_pushButtonCloseRemote_clicked()", "on_pushButtonremotoControl_clicked()",
    "on_pushButtonremotoControlLabel_clicked()", "on_pushButtonOpenRemoteControl_clicked()",
    "on_pushButtonRemote_clicked()", "on_pushButtonmirrorControl_clicked()",
    "on_pushButtonmirrorControlLabel_clicked()", "on_horizontalSliderVolume_sliderPressed()",
    "on_horizontalSliderVolume_sliderMoved()", "on_horizontalSliderVolume_sliderReleased()", "resizeWindow()",
    "checkPrivacyAndInit()", "on_projectionCode_clicked()", "on_projectionCode02_clicked()",
    "on_pushButtonExpand_clicked()",
};
// Entries 0 to 42 of kMethods are signals and 43 to 125 are slots. A signal added to the class
// moves this number together with the literal indexes used in the tests below: 41, 76, 78 and 122.
constexpr int kSignals = 43;

// Compares the class's own part of the meta-object with kMethods, entry by entry. Inherited
// methods come first in a meta-object, so table entry i is method methodOffset() + i. A method
// that is inserted or dropped shifts the entries after it, and the trace names the first signature
// that no longer fits.
TEST(MainWindowMetaObjectTest, SignalsThenSlotsInTheirFixedOrder)
{
    const QMetaObject &mo = MainWindow::staticMetaObject;
    EXPECT_STREQ(mo.className(), "MainWindow");
    ASSERT_NE(mo.superClass(), nullptr);
    EXPECT_STREQ(mo.superClass()->className(), "QVDialog");
    // Asserted rather than expected, because the loop counts to 126 on both sides and would read
    // past the end of a shorter table.
    ASSERT_EQ(sizeof(kMethods) / sizeof(kMethods[0]), 126u);
    ASSERT_EQ(mo.methodCount() - mo.methodOffset(), 126);
    // A count includes what the base classes declare and an offset is where this class begins, so
    // equality means that MainWindow adds no property, enumerator or class info of its own.
    EXPECT_EQ(mo.propertyCount(), mo.propertyOffset());
    EXPECT_EQ(mo.enumeratorCount(), mo.enumeratorOffset());
    EXPECT_EQ(mo.constructorCount(), 0);
    EXPECT_EQ(mo.classInfoCount(), mo.classInfoOffset());
    for (int i = 0; i < 126; ++i) {
        SCOPED_TRACE(kMethods[i]);
        const QMetaMethod m = mo.method(mo.methodOffset() + i);
        EXPECT_EQ(m.methodSignature(), QByteArray(kMethods[i]));
        EXPECT_EQ(m.methodType(), i < kSignals ? QMetaMethod::Signal : QMetaMethod::Slot);
        EXPECT_EQ(m.access(), QMetaMethod::Public);
        // A signature does not carry the return type, so it is checked apart. Entry 122 is
        // checkPrivacyAndInit(), the one method in the table that returns a value.
        EXPECT_STREQ(m.typeName(), i == 122 ? "bool" : "void");
    }
    // A member pointer that is not a signal names no signal.
    EXPECT_FALSE(QMetaMethod::fromSignal(&MainWindow::slotShowMuteWindow).isValid());
    // Entry 41 of kMethods, found here from a member pointer instead of a name, which is the
    // lookup that pointer-style connections depend on.
    EXPECT_EQ(QMetaMethod::fromSignal(&MainWindow::signalShowWidgetHWA).methodIndex() - mo.methodOffset(), 41);
}

// Calls the generated metacall directly with the request Qt makes when it needs the metatype of a
// method's argument. Method 78, slotHelpDialogInitFinish, takes a pointer type that can be
// registered and answers with its id. Asking for a second argument, which it lacks, or for the
// plain uint32_t of method 76 answers -1.
TEST(MainWindowMetaObjectTest, HelpWindowArgumentRegisteredOnRequestOnly)
{
    const QMetaObject &mo = MainWindow::staticMetaObject;
    // The first pointer tells the metacall where to write the id, the second which argument is
    // asked about. The start value -2 differs from the answer -1, so a call that wrote nothing
    // would be noticed.
    auto ask = [&](int method, int arg) {
        int result = -2;
        void *args[] = {&result, &arg};
        mo.static_metacall(QMetaObject::RegisterMethodArgumentMetaType, method, args);
        return result;
    };
    // The metacall is asked before qMetaTypeId is used, since qMetaTypeId registers an unknown
    // type by itself.
    const int id = ask(78, 0);
    EXPECT_EQ(id, qMetaTypeId<HelpInterfaceDialog *>());
    EXPECT_EQ(QMetaType::type("HelpInterfaceDialog*"), id);
    EXPECT_EQ(ask(78, 1), -1);
    EXPECT_EQ(ask(76, 0), -1);
}

// A recording controller that also keeps the certificate paths and the network mode it was given.
class Controller : public RecordingController {
public:
    using RecordingController::RecordingController;
    // Keeps a copy, because info is the caller's record and need not exist any more when a test
    // looks at it. There is one entry for each call, so the size also tells how often the window
    // set its paths.
    int SetTLS(ShareTlsInfo &info) override
    {
        tls.push_back(info);
        return 0;
    }
    // Notes the mode and answers 0. Comparing the whole vector, as with {1}, checks the value and
    // also that no second switch took place.
    int VyraSetNetWorkMode(int mode) override
    {
        modes.push_back(mode);
        return 0;
    }
    std::vector<ShareTlsInfo> tls;
    std::vector<int> modes;
};

// The window with its clock for code lists under the test's hand.
class TestWindow : public MainWindow {
public:
    // The clock is replaced after the MainWindow constructor has run, so construction itself does
    // not use it. The lambda reads through the pointer at each call, which lets a test move time
    // by assigning to the variable; that variable must outlive the window.
    TestWindow(ShareServiceController *c, int64_t *now) : MainWindow(c, nullptr)
    {
        m_secondsNow = [now] { return *now; };
    }
    // Makes QObject's protected receivers() callable from a test. The argument must be the string
    // that the SIGNAL macro produces, not a bare method name.
    int Receivers(const char *signal) const { return receivers(signal); }
    // Sets the number of typed characters and the six-character mode directly, without key
    // presses, so the digit labels keep their style sheets until applyCodeFonts is called.
    void Typed(int typed, bool six)
    {
        m_codeIndex = typed;
        m_isSixCode = six;
    }
    using MainWindow::applyCodeFonts;
    using MainWindow::m_digitLabels;
};

// Records which of the window's events arrive, in order, and on which thread.
class EventLog : public QObject {
public:
    std::vector<int> types;
    bool offThread = false;
    // Installed on the window, so it sees an event just before the window does and on the thread
    // that delivers it. Returning false passes the event on; with true the window would never
    // handle it. Qt's built-in types below QEvent::User, such as show and paint, are not recorded.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() >= QEvent::User) {
            types.push_back(e->type());
            // Once true it stays true: a single delivery on another thread is remembered even
            // though the tests clear types between steps.
            offThread = offThread || QThread::currentThread() != qApp->thread();
        }
        return false;
    }
};

// Holds what a window needs, in an order that matters: calls exists before the controller that
// records into it, and ctrl, config and now are declared before the window that works with them.
// SetUp does not build the window, so that a test can first change the configuration that
// construction reads.
class MainWindowFixture : public ::testing::Test {
protected:
    // Registers the two screen types once for the suite, so the spies and queued deliveries can
    // handle them whatever the window registers. gtest uses the version found in the test's own
    // class, which lets MainWindowMetaTypeChild replace it with an empty one.
    static void SetUpTestSuite()
    {
        qRegisterMetaType<ShareAppScreenType>("ShareAppScreenType");
        qRegisterMetaType<ShareAppScreenInfo>("ShareAppScreenInfo");
    }
    void SetUp() override
    {
        config = StartConfig(ShareValues(), &ctrl);
        ASSERT_NE(config, nullptr);
    }
    // The filter is installed after construction, so events delivered during it are not logged. A
    // second call would create the new window before the old one is destroyed, which is why tests
    // that build repeatedly reset window in between.
    void Build()
    {
        window = std::make_unique<TestWindow>(&ctrl, &now);
        window->installEventFilter(&events);
    }
    // Reverses the order of SetUp and Build: the window is destroyed while the configuration it
    // was built on is still running.
    void TearDown() override
    {
        window.reset();
        StopConfig();
    }
    // Runs f on a thread of its own, as the SDK calls the window, and waits for it.
    // The mirror status record emitted from the SDK's thread, which changes its record right after:
    // the brightness values that a queued receiver on the GUI thread got.
    std::vector<int> BrightnessReceivedQueued(int brightness)
    {
        std::vector<int> received;
        // The receiver lives on the calling GUI thread and its connection is queued, so the lambda
        // runs later in the event loop with a copy of the record. Declared after received, it is
        // destroyed first and takes its connection with it, so no late delivery can write into a
        // vector that is gone.
        QObject receiver;
        QObject::connect(window.get(), &MainWindow::signalOnMirrorControlStatusResult, &receiver,
                         [&](RemoteServiceStatus s) { received.push_back(s.brightness); }, Qt::QueuedConnection);
        RemoteServiceStatus status{};
        status.brightness = brightness;
        // The window gets a pointer to a record that changes as soon as the call returns. With
        // brightness 30 the record holds 31 before the GUI thread takes the delivery, so a result
        // of {30} shows that the value travelled and not the pointer.
        OnSdkThread([&] {
            window->HandleOnMirrorControlStatusResult(&status);
            status.brightness = brightness + 1;
        });
        // Waits for the first delivery and then drains the queue, so that a second one would show
        // up as an extra element. If nothing arrives, the vector stays empty and the caller's
        // comparison fails.
        QtWaitFor([&] { return !received.empty(); });
        Drain();
        return received;
    }

    QStringList calls;
    Controller ctrl{&calls};
    LiveConfig config;
    int64_t now = 1000;
    std::unique_ptr<TestWindow> window;
    EventLog events;
};

// The window has several base classes, and a pointer to one of them need not equal the pointer to
// the window. Each answer is therefore compared with a static_cast to that same base, which
// catches a cast that returns the address unadjusted. A null name and the name of an unrelated
// class must both give null.
TEST_F(MainWindowFixture, CastsAnswerTheWindowItsInterfaceAndItsForm)
{
    Build();
    MainWindow *w = window.get();
    EXPECT_EQ(w->qt_metacast("MainWindow"), static_cast<void *>(w));
    EXPECT_EQ(w->qt_metacast("INotifyUI"), static_cast<void *>(static_cast<INotifyUI *>(w)));
    EXPECT_EQ(w->qt_metacast("Ui::MainWindow"), static_cast<void *>(static_cast<Ui::MainWindow *>(w)));
    EXPECT_EQ(w->qt_metacast("QVDialog"), static_cast<void *>(static_cast<QVDialog *>(w)));
    EXPECT_EQ(w->qt_metacast(nullptr), nullptr);
    EXPECT_EQ(w->qt_metacast("SettingDialog"), nullptr);
}

TEST_F(MainWindowFixture, StateAfterConstruction)
{
    // The value 0 stands for help not yet read and makes construction rename the help button, as
    // checked below. It must be set before Build, because the name is decided there.
    config->setHelpTips(0);
    Build();
    MainWindow *w = window.get();
    // Certificate paths: the CA folder for both, checking on.
    ASSERT_EQ(ctrl.tls.size(), 1u);
    const std::string ca = vyra::client::ClientPathsGet().caDir.toStdString();
    EXPECT_EQ(ctrl.tls[0].caCertPath, ca);
    EXPECT_EQ(ctrl.tls[0].clientCertPath, ca);
    EXPECT_EQ(ctrl.tls[0].tlsVersion, 1);

    EXPECT_EQ(w->windowFlags(), Qt::WindowFlags(0x6901));
    EXPECT_EQ(w->stackedWidget->currentIndex(), 0);
    for (QWidget *hidden : {static_cast<QWidget *>(w->pushButtonTest), static_cast<QWidget *>(w->ultrasonicWave),
                            static_cast<QWidget *>(w->pushButtonExpand), static_cast<QWidget *>(w->projectionCode02),
                            static_cast<QWidget *>(w->pushButtonHelpMac),
                            static_cast<QWidget *>(w->pushButtonLeaveTheMeeting),
                            static_cast<QWidget *>(w->labelWaitSign)}) {
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    }
    // Unread help marks the help button.
    EXPECT_EQ(w->pushButtonHelp->objectName(), "pushButtonHelpRed");
    // In Qt a graphics effect belongs to one widget, and installing it on another takes it away
    // from the first. Finding an effect on all three tiles therefore means that each has its own.
    for (QWidget *tile : {w->widgetShareBody, w->mirrorControlBody, w->remotoControlBody}) {
        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(tile->graphicsEffect());
        ASSERT_NE(shadow, nullptr) << tile->objectName().toStdString();
        EXPECT_EQ(shadow->color(), QColor(0, 0, 0, 60));
        EXPECT_EQ(shadow->blurRadius(), 5.0);
        EXPECT_EQ(shadow->offset(), QPointF(0, 0));
    }
    // The offscreen platform draws translucent windows: the see-through frame, no fixed size.
    EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_NE(w->minimumSize(), w->maximumSize());
}

TEST_F(MainWindowFixture, HelpButtonKeepsItsNameWhenHelpWasRead)
{
    config->setHelpTips(1);
    Build();
    EXPECT_EQ(window->pushButtonHelp->objectName(), "pushButtonHelp");
}

// What the construction hides, besides the pages a stack does not show (and the other platform's
// head, which the base frame hides): nothing else of the form.
const char *const kHiddenAfterConstruction[] = {
    "pageShare", "pageRemote", "mirrorControlPage", "widgetMacHead", "pushButtonTest", "pushButtonHelpMac", "ultrasonicWave",
    "pushButtonExpand", "projectionCode02", "pushButtonLeaveTheMeeting", "labelWaitSign", "widgetBYOMTips",
};

// Tells whether w should be hidden, either by its own name or through an ancestor below root. A
// button on pageShare, for example, is not listed itself, but the walk up reaches pageShare and
// answers true. The root is not compared with the list, and a widget with no listed name on its
// way up answers false.
bool HiddenByConstruction(const QWidget *w, const QWidget *root)
{
    for (; w != nullptr && w != root; w = w->parentWidget()) {
        for (const char *name : kHiddenAfterConstruction) {
            if (w->objectName() == QLatin1String(name)) {
                return true;
            }
        }
    }
    return false;
}

// The form's tables hold in the real window after its construction: layouts, classes, cells and
// size bounds unchanged; only the widgets construction hides are hidden; the code page and the remote opener
// current; the texts from the real catalogue where the code does not fill them itself.
TEST_F(MainWindowFixture, ObjectTreeAfterConstruction)
{
    // With help marked as read the help button keeps its form name, so looking widgets up by
    // object name is not upset by the renaming.
    config->setHelpTips(1);
    for (bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "zh_CN" : "en");
        {
            form_tables::ChineseCatalogue zh(chinese);
            ASSERT_EQ(zh.installed(), chinese);
            // Built inside the catalogue's scope, so the texts are set while the translation is in
            // place. The checks that follow run after the catalogue object is gone and look at
            // what construction left in the widgets.
            Build();
        }
        const MainWindow &w = *window;
        EXPECT_EQ(w.objectName(), "MainWindow");
        EXPECT_EQ(w.windowTitle(), "Corvalink");
        EXPECT_EQ(w.windowModality(), Qt::NonModal);
        EXPECT_EQ(w.contextMenuPolicy(), Qt::NoContextMenu);
        form_tables::ExpectLayoutsAsTabled(w);
        form_tables::ExpectWidgetsAsTabled(w);
        EXPECT_EQ(w.stackedWidget->currentWidget()->objectName(), "pageIdentify");
        EXPECT_EQ(w.stackedWidget_2->currentWidget()->objectName(), "widgetOpenRemotoControl");
        for (const char *name : kHiddenAfterConstruction) {
            const auto *hidden = w.findChild<QWidget *>(QLatin1String(name));
            ASSERT_NE(hidden, nullptr) << name;
            EXPECT_TRUE(hidden->isHidden()) << name;
        }
        for (const form_tables::WidgetRow &r : form_tables::kWidgets) {
            const auto *widget = w.findChild<QWidget *>(QLatin1String(r.name));
            ASSERT_NE(widget, nullptr) << r.name;
            // The window is never shown in this test, so isVisible() would be false for every
            // widget. isVisibleTo() answers whether the widget would appear if the window did,
            // which takes hidden ancestors into account, just as HiddenByConstruction does.
            EXPECT_EQ(widget->isVisibleTo(&w), !HiddenByConstruction(widget, &w)) << r.name;
        }
        EXPECT_FALSE(w.widgetMacHead->isEnabled());
        // The code-length button carries the code's length; the letter-code hint links the
        // on-screen keyboard where the desktop has one.
        QStringList filled{QStringLiteral("pushButtonChooseKeyNum")};
        // Construction fills this label itself when an on-screen keyboard is available, so its
        // text is exempt from the table just in that case.
        if (isOskAvailable()) {
            filled << QStringLiteral("labelTipEnterEnglish");
        }
        form_tables::ExpectTextsAsTabled(w, chinese, filled);
        window.reset();
    }
}

// The SDK record that only the mirror window's connection carries is made known for queued
// delivery by the window itself when it makes that connection, and the diagnosis record, whose
// signal nobody emits, never. Seen in a process of its own: in this one another test registers
// the record itself.
TEST(MainWindowMetaTypeTest, RecordsRegisteredWhenTheirConnectionsAreMade)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable is what makes the child's test run instead of skipping itself. It is added to a
    // copy of the environment, so this process and its other tests do not see it.
    env.insert(QStringLiteral("MAINWINDOW_METATYPE_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // Joins the child's error output to its standard output, so one readAll() returns the gtest
    // report together with any messages, and a failure here prints them all.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MainWindowMetaTypeChild.*")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code alone is not enough: a run in which the test was skipped, or in which the
    // filter matched nothing, also ends with 0. This line of the report shows that one test really
    // ran and passed.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test")));
}

class MainWindowMetaTypeChild : public MainWindowFixture {
protected:
    static void SetUpTestSuite() {} // registers nothing: the window's own registrations are watched
};

TEST_F(MainWindowMetaTypeChild, InOrder)
{
    // In an ordinary run of the whole program other tests have already registered these types, so
    // the check for unknown names before the window would fail.
    if (qEnvironmentVariableIsEmpty("MAINWINDOW_METATYPE_CHILD")) {
        GTEST_SKIP() << "runs in the process that the test above starts";
    }
    // Looks a type up by name without registering it. Using qMetaTypeId here would add the type
    // and spoil the observation.
    auto known = [](const char *name) { return QMetaType::type(name) != QMetaType::UnknownType; };
    // When each becomes known: 0 at the window's construction, 1 when the mirror window is
    // connected, -1 never.
    const std::pair<const char *, int> kTypes[] = {
        {"ShareAppScreenType", 0}, {"ViewSize", 0}, {"ShareAppCastClientInfo", 0},
        {"QList<ShareAppCastClientInfo>", 0}, {"ShareAppCastAuthInfo", 0}, {"ShareVerifyCodeResult", 0},
        {"ShareAppScreenInfo", 0}, {"RemoteServiceStatus", 1}, {"ShareDiagResult", -1},
    };
    for (const auto &t : kTypes) {
        EXPECT_FALSE(known(t.first)) << t.first << " before the window";
    }
    Build();
    for (const auto &t : kTypes) {
        // Just the entries marked 0 may be known at this point. RemoteServiceStatus, marked 1,
        // must still be unknown, which ties its registration to the later connection and not to
        // construction.
        EXPECT_EQ(known(t.first), t.second == 0) << t.first << " after construction";
    }
    CapturedLog log;
    // A start result of 0 makes the window create the mirror window. The call comes from a worker
    // thread and the creation follows on the GUI thread, so the test has to run the event loop
    // until it appears.
    OnSdkThread([this] { window->HandleStartReverseShareingResult(0, ViewSize{1920, 1080}); });
    // Finds the mirror window by its class name among the top-level widgets, so the test needs
    // neither its header nor access to the window's own pointer.
    auto mirrorMade = [] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qstrcmp(top->metaObject()->className(), "MirrorShowDialog") == 0) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(QtWaitFor(mirrorMade));
    for (const auto &t : kTypes) {
        // Entries 0 and 1 are known now, while ShareDiagResult with -1 is still not registered.
        EXPECT_EQ(known(t.first), t.second >= 0) << t.first << " after the mirror window";
    }
    // The record now crosses to the GUI thread.
    EXPECT_EQ(BrightnessReceivedQueued(42), std::vector<int>{42});
    // Qt writes this message and drops the delivery when a queued argument's type is unknown. The
    // log was opened before the mirror window was requested, so it covers both that notification
    // and the brightness record.
    for (const std::string &line : log.lines()) {
        EXPECT_EQ(line.find("Cannot queue arguments"), std::string::npos) << line;
    }
}

TEST_F(MainWindowFixture, ConnectionsMadeAtConstruction)
{
    Build();
    TestWindow *w = window.get();
    const char *connected[] = {
        SIGNAL(signalQuit()), SIGNAL(signalDeviceTypeIsSupportMouse(bool)), SIGNAL(signalMouseSupportChoice(bool)),
        SIGNAL(signalCloseWndows()), SIGNAL(signalSnapshotFinish(ShareAppScreenType)),
        SIGNAL(signalSnapshotFailed(ShareAppScreenType)), SIGNAL(signalScreenStatusChange(ShareAppScreenInfo)),
        SIGNAL(signalShowWidgetHWA(bool)), SIGNAL(signalMuteIsOpen(bool)), SIGNAL(signalVideoIsOpen(bool)),
        SIGNAL(signalVoiceIsOpen(bool)), SIGNAL(signalRemoteControlWindow()), SIGNAL(signalSetVolume(int)),
        SIGNAL(signalRemoteDeviceCapabilitys()), SIGNAL(signalRemoteMirrorControlStatusChange()),
        SIGNAL(signalStartReverseShareingResult(int,ViewSize)), SIGNAL(signalStopReverseSharingResult(int)),
        SIGNAL(signalOnMirrorControlAuthResult(int)), SIGNAL(signalOnOnMirrorStatusChanged(int)),
        SIGNAL(signalOnUltrasoundScanResult(QString)), SIGNAL(signalOnMirrorAuth(ShareAppCastAuthInfo)),
        SIGNAL(signalOnMirrorAuthList(QList<ShareAppCastClientInfo>)), SIGNAL(signalShowMirrorControlWindow()),
        SIGNAL(signalShowInfoDialog(QString)), SIGNAL(signalAudioRecognitionThreadStates(bool)),
    };
    // At least one receiver is required rather than exactly one, since a signal may serve several
    // objects. The check proves that a connection exists, not which slot it leads to.
    for (const char *s : connected) {
        EXPECT_GE(w->Receivers(s), 1) << s;
    }
    // Declared, never connected here.
    for (const char *s : {SIGNAL(closeCollectLogDialog()), SIGNAL(signalDiagnosisResultNotify(ShareDiagResult)),
                          SIGNAL(signalDisplayAbnormalNotify(QString))}) {
        EXPECT_EQ(w->Receivers(s), 0) << s;
    }
    // The types that cross threads are known under the names the table records.
    for (const char *t : {"ShareAppScreenType", "ViewSize", "ShareAppCastClientInfo", "QList<ShareAppCastClientInfo>",
                          "ShareAppCastAuthInfo", "ShareVerifyCodeResult", "ShareAppScreenInfo"}) {
        EXPECT_NE(QMetaType::type(t), QMetaType::UnknownType) << t;
    }
}

// One notification, what it must cause, and whether it is dropped while exiting.
struct NotifyRow {
    // Names the row in the trace. A row may expect a signal, an event, both, as for a connection
    // result, or neither, for a notification that is only logged.
    const char *what;
    std::function<void(MainWindow *)> call;
    const char *signal;       // the signal it emits (null: none)
    QVariant value;           // the signal's first argument (invalid: not checked)
    // A function and not a number, since the event classes supply their type through eventType();
    // it is called when the test compares.
    std::function<int()> event; // the event type it posts (null: none)
    // True when the window must ignore the notification once it is exiting. False means that it
    // acts in both states, as the version result does.
    bool guarded;
};

// The status record is static because a row hands its address to the window after this function
// has returned. Several expected values are not the argument itself: muted true gives "is open"
// false, and mouse support 2 gives false. Mirror status also branches by number: 421 is passed on
// as a signal, 438 emits signalMulticastDiagnostics and 500 posts an ErrorEvent.
std::vector<NotifyRow> Rows()
{
    static RemoteServiceStatus status{};
    return {
        {"mic muted", [](MainWindow *w) { w->HandleUpdateMicMuteNotify(true); }, SIGNAL(signalMuteIsOpen(bool)),
         QVariant(false), nullptr, true},
        {"speaker open", [](MainWindow *w) { w->HandleUpdateSpeakerMuteNotify(false); },
         SIGNAL(signalVoiceIsOpen(bool)), QVariant(true), nullptr, true},
        {"camera muted", [](MainWindow *w) { w->HandleUpdateCameraMuteNotfiy(true); },
         SIGNAL(signalVideoIsOpen(bool)), QVariant(false), nullptr, true},
        {"volume", [](MainWindow *w) { w->HandleUpdateSpeakerVolumeNotify(77); }, SIGNAL(signalSetVolume(int)),
         QVariant(77), nullptr, true},
        {"mouse support 2", [](MainWindow *w) { w->HandleMouseSupportCapability(2); },
         SIGNAL(signalDeviceTypeIsSupportMouse(bool)), QVariant(false), nullptr, true},
        {"mouse style 1", [](MainWindow *w) { w->HandleMouseStyleCapability(1); },
         SIGNAL(signalMouseSupportChoice(bool)), QVariant(true), nullptr, true},
        {"error", [](MainWindow *w) { w->HandleError(static_cast<ShareAppErr>(19)); }, nullptr, QVariant(),
         &ErrorEvent::eventType, true},
        {"server disconnect", [](MainWindow *w) { w->HandleServerDisconnect(static_cast<ShareAppErr>(0)); }, nullptr,
         QVariant(), &ServerDisConnectEvent::eventType, true},
        {"network disconnect", [](MainWindow *w) { w->HandleDisconnectbyNetwork(static_cast<ShareAppErr>(0)); },
         nullptr, QVariant(), &NeworkDisConnectEvent::eventType, true},
        {"start sharing", [](MainWindow *w) { w->HandleStartSharingResult(); }, nullptr, QVariant(),
         &ShareDisplayEvent::eventType, true},
        {"mirror status 421", [](MainWindow *w) { w->HandleOnMirrorStatusChanged(421); },
         SIGNAL(signalOnOnMirrorStatusChanged(int)), QVariant(421), nullptr, true},
        {"mirror status 500", [](MainWindow *w) { w->HandleOnMirrorStatusChanged(500); }, nullptr, QVariant(),
         &ErrorEvent::eventType, true},
        {"mirror status 438", [](MainWindow *w) { w->HandleOnMirrorStatusChanged(438); },
         SIGNAL(signalMulticastDiagnostics()), QVariant(), nullptr, true},
        {"reverse share stop", [](MainWindow *w) { w->HandleStopReverseSharingResult(3); },
         SIGNAL(signalStopReverseSharingResult(int)), QVariant(3), nullptr, true},
        {"brightness", [](MainWindow *w) { w->HandleOnMirrorControlSetRemoteBrightnessResult(40); },
         SIGNAL(signalOnMirrorControlSetRemoteBrightnessResult(int)), QVariant(40), nullptr, true},
        {"log upload", [](MainWindow *w) { w->HandleOnArdenhallLogUploadResult(5); },
         SIGNAL(signalUploadLogResult(int)), QVariant(5), nullptr, true},
        {"version", [](MainWindow *w) { w->HandVersionResult("V9.0.0.1"); }, nullptr, QVariant(),
         &UpGradeEvent::eventType, false},
        {"ultrasound code", [](MainWindow *w) { w->HandleOnUltrasoundScanResult("12345678"); },
         SIGNAL(signalOnUltrasoundScanResult(QString)), QVariant(QStringLiteral("12345678")), nullptr, false},
        {"first frame", [](MainWindow *w) { w->HandleOnDecodeFirstFrameNotify(); },
         SIGNAL(signalShowMirrorControlWindow()), QVariant(), nullptr, false},
        {"cert upload", [](MainWindow *w) { w->HandleUploadCertfileResult(2); },
         SIGNAL(signalUploadCertfileResult(int)), QVariant(2), nullptr, false},
        {"hard encoder false, controller supports",
         [](MainWindow *w) { w->HandleOnHardEncoderChangedNotify(false); }, SIGNAL(signalShowWidgetHWA(bool)),
         QVariant(true), nullptr, false},
        {"tool bar home",
         [](MainWindow *w) { w->HandleOnMirrorControlToolBarStatusNotify(R"({"toolBarStatus":{"homeButton":{"isValid":1}}})"); },
         SIGNAL(signalOnMirrorControlSetRemoteHomeButtonResult(int)), QVariant(1), nullptr, false},
        {"tool bar back",
         [](MainWindow *w) { w->HandleOnMirrorControlToolBarStatusNotify(R"({"toolBarStatus":{"backButton":{"isValid":0}}})"); },
         SIGNAL(signalOnMirrorControlSetRemoteBackButtonResult(int)), QVariant(0), nullptr, false},
        {"remote status", [](MainWindow *w) { w->HandleGetRemoteSericeStatusResult(&status); },
         SIGNAL(signalRemoteControlWindow()), QVariant(), nullptr, true},
        {"connected", [](MainWindow *w) {
             // The record lives on the worker's stack and is gone when the lambda returns, whereas
             // the posted event is handled later. The handler must therefore take what it needs
             // during the call.
             device::vyra::DeviceInfo info{"10.0.0.2", "Room", 1, 0};
             w->HandleConnectResult(&info);
         },
         SIGNAL(signalDeviceTypeIsSupportMouse(bool)), QVariant(true), &ConnectResultEvent::eventType, true},
        {"sharing stopped", [](MainWindow *w) { w->HandleStopSharingResult(); },
         SIGNAL(signalDeviceTypeIsSupportMouse(bool)), QVariant(true), &ShareStopEvent::eventType, true},
        {"device stopped the share", [](MainWindow *w) { w->HandleServerStopShare(static_cast<ShareAppErr>(3)); },
         SIGNAL(signalDeviceTypeIsSupportMouse(bool)), QVariant(true), &ServerStopShareEvent::eventType, true},
        {"mirror control authorised", [](MainWindow *w) { w->HandleOnMirrorControlAuthResult(7); },
         SIGNAL(signalOnMirrorControlAuthResult(int)), QVariant(7), nullptr, true},
        {"annotation", [](MainWindow *w) { w->HandleOnMirrorControlSetRemoteAnnotationResult(1); },
         SIGNAL(signalOnMirrorControlSetRemoteAnnotationResult(int)), QVariant(1), nullptr, true},
        {"screen switch", [](MainWindow *w) { w->HandleOnMirrorControlSetRemoteScreenSwitchResult(2); },
         SIGNAL(signalOnMirrorControlSetRemoteScreenSwitchResult(int)), QVariant(2), nullptr, true},
        {"conference left", [](MainWindow *w) { w->HandleLeaveConference(); },
         SIGNAL(signalOnMirrorControlSetRemoteConfStateResult(int)), QVariant(0), nullptr, true},
        {"conference ended", [](MainWindow *w) { w->HandleEndConference(); },
         SIGNAL(signalOnMirrorControlSetRemoteMeetingResult(int)), QVariant(0), nullptr, true},
        {"log upload code", [](MainWindow *w) { w->HandleOnArdenhallLogUploadVerifyCodeResult(ShareVerifyCodeResult{}); },
         SIGNAL(signalVerifyCodeResult(ShareVerifyCodeResult)), QVariant(), nullptr, true},
        {"snapshot failed", [](MainWindow *w) { w->HandleSnapshotFailed(static_cast<ShareAppScreenType>(1)); },
         SIGNAL(signalSnapshotFailed(ShareAppScreenType)), QVariant(), nullptr, false},
        {"cast clients", [](MainWindow *w) { w->HandleOnCastClientAuthListChangeNotify(std::vector<ShareAppCastClientInfo>(2)); },
         SIGNAL(signalOnMirrorAuthList(QList<ShareAppCastClientInfo>)), QVariant(), nullptr, false},
        {"cast rights", [](MainWindow *w) { w->HandleOnCastAuthChangeNotify(ShareAppCastAuthInfo{}); },
         SIGNAL(signalOnMirrorAuth(ShareAppCastAuthInfo)), QVariant(), nullptr, false},
        // Only logged: nothing posted, nothing emitted.
        {"certificate paths refused", [](MainWindow *w) { w->HandSetTLSFailed(static_cast<ShareAppErr>(5), "x"); },
         nullptr, QVariant(), nullptr, false},
        {"display abnormal", [](MainWindow *w) { w->HandleOnDecDisplayAbnormalNotify("x"); }, nullptr, QVariant(),
         nullptr, false},
    };
}

// Runs each row twice, first in normal operation and then with the exiting flag set. The flag is
// changed on the GUI thread before the worker starts, so the notification sees a settled value.
TEST_F(MainWindowFixture, NotificationsFromTheSdkThreadReachTheGuiThread)
{
    Build();
    CapturedLog log; // every queued argument type must be known: Qt drops the delivery otherwise
    for (bool exiting : {false, true}) {
        for (const NotifyRow &r : Rows()) {
            SCOPED_TRACE(std::string(r.what) + (exiting ? " (exiting)" : ""));
            window->setExiting(exiting);
            // Starts the row with an empty list, so that an event left from the row before cannot
            // be counted for this one.
            events.types.clear();
            std::unique_ptr<QSignalSpy> spy;
            if (r.signal != nullptr) {
                // A fresh spy for each row counts this signal alone. It records directly on the
                // emitting thread, and the count is read after the worker has finished and the
                // queue is drained, so a repeated emission by a handler on the GUI thread would
                // show as well.
                spy = std::make_unique<QSignalSpy>(window.get(), r.signal);
            }
            OnSdkThread([&] { r.call(window.get()); });
            Drain();
            // A row is silent in one case: the window is exiting and the row is guarded. While
            // exiting, "volume" must therefore do nothing, whereas "cert upload" still emits its
            // signal.
            const bool acts = !(exiting && r.guarded);
            if (spy) {
                ASSERT_EQ(spy->count(), acts ? 1 : 0);
                // The first emission is read only when one is expected, because a dropped
                // notification leaves the spy empty. An invalid value marks a signal without
                // arguments or one whose record is not compared.
                if (acts && r.value.isValid()) {
                    EXPECT_EQ(spy->at(0).at(0), r.value);
                }
            }
            if (r.event) {
                ASSERT_EQ(events.types.size(), acts ? 1u : 0u);
                if (acts) {
                    EXPECT_EQ(events.types[0], r.event());
                }
            } else {
                // A row that names no event must not post one either, so an unexpected extra event
                // fails the test even when the signal is right.
                EXPECT_TRUE(events.types.empty());
            }
        }
    }
    EXPECT_FALSE(events.offThread);
    for (const std::string &l : log.lines()) {
        EXPECT_EQ(l.find("Cannot queue arguments"), std::string::npos) << l;
    }
}

// Minimised, the window keeps the program's name: the task bar and the window switcher show it.
TEST_F(MainWindowFixture, TitleKeepsTheProgramsNameWhenMinimised)
{
    Build();
    window->show();
    window->setWindowState(Qt::WindowMinimized);
    // sendEvent runs the handler before it returns, so the title can be read on the next line
    // without draining the queue. The same event object serves for minimising and for restoring.
    QEvent change(QEvent::WindowStateChange);
    QCoreApplication::sendEvent(window.get(), &change);
    EXPECT_EQ(window->windowTitle(), "Corvalink");
    window->setWindowState(Qt::WindowNoState);
    QCoreApplication::sendEvent(window.get(), &change);
    EXPECT_EQ(window->windowTitle(), "Corvalink");
}

// This notification does not fit the table of rows, because its two effects differ while exiting:
// signalQuit is emitted each time, but the event is posted only in normal operation. The two calls
// therefore end with two quit signals and one DisconnectResultEvent.
TEST_F(MainWindowFixture, DisconnectResultEndsTheShutdownWaitEvenWhileExiting)
{
    Build();
    QSignalSpy quit(window.get(), SIGNAL(signalQuit()));
    window->setExiting(true);
    OnSdkThread([&] { window->HandleDisConnectResult(); });
    Drain();
    EXPECT_EQ(quit.count(), 1);
    EXPECT_TRUE(events.types.empty());
    window->setExiting(false);
    OnSdkThread([&] { window->HandleDisConnectResult(); });
    Drain();
    EXPECT_EQ(quit.count(), 2);
    EXPECT_EQ(events.types, std::vector<int>{DisconnectResultEvent::eventType()});
}

TEST_F(MainWindowFixture, CodeListsWithinFiveSecondsAreDropped)
{
    Build();
    // The interval runs from the last accepted list, not from the last one received. 2003 is 3
    // seconds after 2000 and is dropped; 2006 is accepted, being 6 seconds after 2000 although
    // just 3 after the dropped list. 2010 is 4 seconds after 2006 and is dropped, and 2011 shows
    // that a gap of exactly 5 seconds is enough.
    const std::vector<std::pair<int64_t, bool>> steps = {{2000, true}, {2003, false}, {2006, true}, {2010, false},
                                                        {2011, true}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.first);
        now = s.first;
        events.types.clear();
        OnSdkThread([&] { window->HandUpdateCodeList({"12345678", "ABCDEFGH"}); });
        Drain();
        EXPECT_EQ(events.types.size(), s.second ? 1u : 0u);
    }
}

TEST_F(MainWindowFixture, DiscoverResultSwitchesTheNetworkModeAndResolvedAddressesDropEmpties)
{
    Build();
    device::vyra::DiscoverResult r;
    r.result = 0;
    // The empty string in the middle must vanish from the emitted list without disturbing the
    // order of the other two.
    r.addresses = {"10.0.0.2", "", "10.0.0.3"};
    QSignalSpy ips(window.get(), SIGNAL(signalDisCoverIP(QStringList)));
    // Both start as true, so the false expected later must come from the handlers' return values.
    bool discover = true, resolve = true;
    // The two handlers receive the same record. Together they must cause one switch to mode 1 and
    // one signalDisCoverIP, both during the calls themselves, since the checks follow without
    // draining the queue.
    OnSdkThread([&] {
        discover = window->HandleDiscoverResult(&r);
        resolve = window->HandleResolveIPResult(&r);
    });
    EXPECT_FALSE(discover);
    EXPECT_FALSE(resolve);
    EXPECT_EQ(ctrl.modes, std::vector<int>{1});
    ASSERT_EQ(ips.count(), 1);
    EXPECT_EQ(ips.at(0).at(0).toStringList(), (QStringList{"10.0.0.2", "10.0.0.3"}));
}

// Two reports arrive back to back, before the delayed display can take place. They must lead to
// one dialog signal, and its empty text belongs to the second report and does not name the first
// device.
TEST_F(MainWindowFixture, TwoAudioReportsWithinTheDelayEndInTheLatest)
{
    Build();
    QSignalSpy shown(window.get(), SIGNAL(signalShowInfoDialog(QString)));
    OnSdkThread([&] {
        window->HandleOnAudioDeviceStatusNotify(false, "Speakers A");
        window->HandleOnAudioDeviceStatusNotify(true, "Speakers B");
    });
    ASSERT_TRUE(QtWaitFor([&] { return shown.count() >= 1; }, 10000));
    // Gives a second signal the chance to arrive before the count is required to be exactly one;
    // without this the wait above would return at the first.
    Drain();
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toString(), QString());
}

// A screen change from the SDK's thread shows the BYOM tip on the GUI thread; one tip window
// serves every change.
TEST_F(MainWindowFixture, ScreenChangeShowsTheTipOnTheGuiThread)
{
    Build();
    // The tip is a child of the window, and a widget counts as visible only while its ancestors
    // are, so the window is shown first.
    window->show();
    for (int i = 0; i < 2; ++i) {
        OnSdkThread([&] { window->HandleScreenChangeNotify(1); });
        Drain();
        const auto tips = window->findChildren<QHelpDialog *>();
        // Checked in both rounds: the second change must find the tip made by the first instead of
        // adding another.
        ASSERT_EQ(tips.size(), 1);
        EXPECT_EQ(tips[0]->thread(), qApp->thread());
        EXPECT_TRUE(tips[0]->isVisible());
    }
    // The screen change reaches the GUI thread without one of the window's posted events, so the
    // log stays empty.
    EXPECT_TRUE(events.types.empty());
}

TEST_F(MainWindowFixture, RemoteStatusCopyTravelsIndependently)
{
    Build();
    // No mirror window is made in this test, so the window has not registered the record itself,
    // and without this line the queued delivery would be dropped. The registration stays for the
    // rest of the process, which is why MainWindowMetaTypeChild needs one of its own.
    qRegisterMetaType<RemoteServiceStatus>("RemoteServiceStatus");
    EXPECT_EQ(BrightnessReceivedQueued(30), std::vector<int>{30});
}

TEST_F(MainWindowFixture, CustomEventsDispatchToTheirHandlers)
{
    Build();
    QSignalSpy closes(window.get(), SIGNAL(signalCloseWndows()));
    // Connect, disconnect, server disconnect and network loss each close the session's windows.
    QCoreApplication::postEvent(window.get(), new ConnectResultEvent("Room 1"));
    // Posted events must be created with new, because the event queue takes ownership and deletes
    // them after delivery.
    QCoreApplication::postEvent(window.get(), new DisconnectResultEvent());
    QCoreApplication::postEvent(window.get(), new ServerDisConnectEvent());
    QCoreApplication::postEvent(window.get(), new NeworkDisConnectEvent());
    QCoreApplication::postEvent(window.get(), new ServerStopShareEvent());
    Drain();
    // Five events were posted but four closes are expected: the device stopping a share must leave
    // the session's windows open.
    EXPECT_EQ(closes.count(), 4);
    // An event of another class under a window event's type is refused, not misread.
    QEvent fake(static_cast<QEvent::Type>(ErrorEvent::eventType()));
    EXPECT_FALSE(window->CustomEventA(&fake));
    // QEvent::User is the first number of the custom range and belongs to none of the window's
    // events, so both dispatchers must answer false and leave the event to others.
    QEvent plain(QEvent::User);
    EXPECT_FALSE(window->CustomEventA(&plain));
    EXPECT_FALSE(window->CustomEventB(&plain));
}

TEST_F(MainWindowFixture, MissingCaFolderIsRestoredFromTheSeedFolder)
{
    const QString ca = vyra::client::ClientPathsGet().caDir;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // The seed folder is looked up relative to the current directory, so the test makes its own
    // trust_ca in a temporary place and moves there for the construction.
    ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("trust_ca")));
    QFile seed(work.path() + QStringLiteral("/trust_ca/root.pem"));
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write("seed");
    seed.close();
    QDir(ca).removeRecursively();
    // The current directory belongs to the whole process. It is kept here and put back right after
    // Build, so the remaining checks and later tests work from the usual place.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    CapturedLog log;
    Build();
    QDir::setCurrent(before);
    // The name is appended without a slash, so caDir must end with its separator.
    QFile restored(ca + QStringLiteral("root.pem"));
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.readAll(), QByteArray("seed"));
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CORVALINK_ERROR_GET_CA_FAILED : copy ca"), lines.end());
    // Present now: the next start leaves it alone.
    log.clear();
    window.reset();
    Build();
    for (const std::string &l : log.lines()) {
        EXPECT_EQ(l.find("CORVALINK_ERROR_GET_CA_FAILED"), std::string::npos);
    }
    // Takes the copied seed file away again, so that later tests do not work with a CA folder
    // holding this test's contents.
    QDir(ca).removeRecursively();
}

TEST_F(MainWindowFixture, HooksReachTheWindow)
{
    Build();
    auto *popup = window->findChild<InputAssociationDialog *>();
    ASSERT_NE(popup, nullptr);
    // Three characters are typed before a suggestion of eight is chosen. The expected count of 8
    // shows that the choice replaces what was typed; appending would give 11.
    window->setTypedCount(3);
    popup->selectAssociationCode(QStringLiteral("12345678"));
    EXPECT_EQ(window->typedCount(), 8);
}

// The settings window's hook reaches the window: saving the nearby-code choice refreshes the
// window's strip of code buttons.
TEST_F(MainWindowFixture, SettingsHookRefreshesTheCodeStrip)
{
    // Stored before Build, so the window has a nearby code to show once the setting allows it.
    config->setProjectCodes({QStringLiteral("12345678")});
    Build();
    // The strip's isVisible() can be true only in a shown window, so without this line the check
    // after the first save could not pass.
    window->show();
    auto *settings = window->findChild<SettingDialog *>();
    ASSERT_NE(settings, nullptr);
    settings->radioButtonOpenP2P->setChecked(true);
    settings->radioButtonOpenP2PAll->setChecked(true);
    settings->saveP2PCodeCard();
    // The eight characters are shown in two groups of four, so 12345678 becomes 1234-5678.
    EXPECT_EQ(window->projectionCode->text(), QStringLiteral("1234-5678"));
    EXPECT_TRUE(window->ultrasonicWave->isVisible());
    // The way back: with both choices switched off, saving must hide the strip again in the same
    // window, without a restart.
    settings->radioButtonCloseP2P->setChecked(true);
    settings->radioButtonCloseP2PAll->setChecked(true);
    settings->saveP2PCodeCard();
    EXPECT_FALSE(window->ultrasonicWave->isVisible());
}

TEST_F(MainWindowFixture, CodeBoxFontsFollowTheRateAndTheTypedCharacters)
{
    Build();
    // A marker that applyCodeFonts would overwrite, so a label still carrying it afterwards was
    // not styled.
    for (int i = 0; i < 8; ++i) {
        window->m_digitLabels[i]->setStyleSheet(QStringLiteral("untouched"));
    }
    // Nothing typed, or the six-character mode: the boxes keep their sheets.
    window->Typed(0, false);
    window->applyCodeFonts(1.5);
    window->Typed(3, true);
    window->applyCodeFonts(1.5);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(window->m_digitLabels[i]->styleSheet(), "untouched");
    }
    // Three of eight characters are typed, so labels 0 to 2 get the plain style and 3 to 7 the
    // grey one. The size is 25 times 1.5, which is 37.5 and is truncated to 37.
    window->Typed(3, false);
    window->applyCodeFonts(1.5);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const QString sheet = window->m_digitLabels[i]->styleSheet();
        EXPECT_TRUE(sheet.contains(QStringLiteral("font-size:37px;")));
        EXPECT_EQ(sheet.contains(QStringLiteral("color:#b8bdc2;")), i >= 3);
    }
    // The boxes are the eight digit labels in display order.
    EXPECT_EQ(window->m_digitLabels[0]->objectName(), "labelNumShow1");
    EXPECT_EQ(window->m_digitLabels[7]->objectName(), "labelNumShow8");
}

TEST_F(MainWindowFixture, StoredConsentStartsAtOnce)
{
    config->setAgreePrivacy(true);
    wlan_test::SysTree sys; // no WLAN support at all
    Build();
    // With consent stored the call returns true without waiting for an answer, and it shows the
    // window itself; the test never calls show().
    EXPECT_TRUE(window->checkPrivacyAndInit());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->findChildren<LicenseAgreementDialog *>().size(), 0);
    auto *tray = window->findChild<TrayIcon *>();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->isVisible()) << "visible even without a notification area";
}

TEST_F(MainWindowFixture, ConsentAskedWhenMissing)
{
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        config->setAgreePrivacy(false);
        wlan_test::SysTree sys;
        Build();
        bool asked = false;
        // checkPrivacyAndInit() does not return until the dialog is answered, so the answer is
        // scheduled beforehand. The timer fires inside the dialog's own event loop, where the
        // dialog and the tray icon can be inspected before it is closed.
        QTimer::singleShot(0, window.get(), [&] {
            auto *dialog = window->findChild<LicenseAgreementDialog *>();
            ASSERT_NE(dialog, nullptr);
            // Noted for the check after the call, which also fails if the timer never ran.
            asked = dialog->isVisible() && dialog->testAttribute(Qt::WA_ShowModal);
            auto *tray = window->findChild<TrayIcon *>();
            ASSERT_NE(tray, nullptr);
            EXPECT_TRUE(tray->isVisible());
            accept ? dialog->accept() : dialog->reject();
        });
        // The answer decides everything that follows: the return value, whether the window is
        // shown and whether the consent is stored. An accepted dialog is gone afterwards, while a
        // refused one is still a child of the window.
        EXPECT_EQ(window->checkPrivacyAndInit(), accept);
        EXPECT_TRUE(asked);
        EXPECT_EQ(window->isVisible(), accept);
        EXPECT_EQ(config->getConfigData().agreePrivacy, accept);
        EXPECT_EQ(window->findChildren<LicenseAgreementDialog *>().size(), accept ? 0 : 1);
        window.reset();
    }
}

TEST_F(MainWindowFixture, UpgradeVersionResetComparesNumbers)
{
    struct Case {
        const char *stored;
        bool kept;
    };
    const Case cases[] = {{"", false}, {"V7.06.1.83", false}, {"V7.06.1.9", false}, {"0.0.0.0", false},
                          {"V7.06.1.100", true}, {"V8.0.0.0", true}, {"V7.10.0.0", true}};
    config->setAgreePrivacy(true);
    wlan_test::SysTree sys;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        QString stored = QString::fromLatin1(c.stored);
        config->setServiceVison(stored);
        // Starts as true, so that a false afterwards can come only from the reset, which must
        // clear the flag along with replacing the version.
        config->setUpdate(true);
        Build();
        ASSERT_TRUE(window->checkPrivacyAndInit());
        EXPECT_EQ(config->getConfigData().upgradeVersion, c.kept ? stored : QStringLiteral("V7.06.1.83"));
        EXPECT_EQ(config->getConfigData().upgradeChecked, c.kept);
        window.reset();
    }
}

TEST_F(MainWindowFixture, WlanPromptWhenTheRadioIsOff)
{
    config->setAgreePrivacy(true);
    // The simulated soft switch of the radio: "1" is off and should bring up the prompt, "0" is on
    // and should not.
    for (const char *soft : {"1", "0"}) {
        const bool off = std::string(soft) == "1";
        SCOPED_TRACE(off ? "radio off" : "radio on");
        wlan_test::SysTree sys;
        sys.Wireless();
        sys.Interface("wlan0", 2, true, soft);
        CapturedLog log;
        // Either log line means that the WLAN check has reached its result. The test must wait for
        // one of them, because before that the prompt is hidden in both cases and the check for a
        // radio that is on would pass without proving anything.
        auto answered = [&] {
            for (const std::string &l : log.lines()) {
                if (l.find("WifiInterface ok") != std::string::npos ||
                    l.find("wifi close, ask for permision OPen") != std::string::npos) {
                    return true;
                }
            }
            return false;
        };
        Build();
        ASSERT_TRUE(window->checkPrivacyAndInit());
        // The prompt object exists whether or not it is needed, so the two cases differ in its
        // visibility and not in its presence.
        auto *prompt = window->findChild<OpenWifiDialog *>();
        ASSERT_NE(prompt, nullptr);
        ASSERT_TRUE(QtWaitFor(answered, 10000));
        if (off) {
            // The log line may come before the prompt is shown, so its appearance is waited for
            // and not read at once.
            EXPECT_TRUE(QtWaitFor([&] { return prompt->isVisible(); }, 10000));
        } else {
            // Lets pending deliveries run first, so that a prompt already on its way would be
            // caught here.
            Drain();
            EXPECT_FALSE(prompt->isVisible());
        }
        // Destroys the window while the simulated tree and the log of this round still exist; both
        // end with the loop body.
        window.reset();
    }
}

} // namespace
