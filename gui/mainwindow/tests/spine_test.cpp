// The main window's spine on the offscreen platform with a recording SDK controller and the client
// configuration over the real configuration service: the kind of every connection it makes while
// it starts (seen by where and when the receiver's call runs), the seven connections made by
// signature text, the answer timers, the keyboard tip, the toast kept over the window on a drag and
// a rescale, the wave strip re-fitted when shown, the session stopped with a bounded wait when the
// window goes, the device's tool-bar message, and the program's look sampled from the rendered
// buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppLook.h"
#include "AudioRecognitionDialog.h"
#include "ClientPaths.h"
#include "CustomEvents.h"
#include "DiagnosisFacts.h"
#include "ErrorDialog.h"
#include "LicenseAgreementDialog.h"
#include "MainWindow.h"
#include "OpenWifiDialog.h"
#include "SettingDialog.h"
#include "ToolBarStatus.h"
#include "TrayIcon.h"
#include "UltrasoundCodeDialog.h"
#include "captured_log.h"
#include "settings_test_util.h"
#include "vyra_test_qt.h"
#include "wlan_fixture.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace settings_test;
using namespace device::vyra;
using vyra::test::Drain;

// The recording controller that also records how the session is stopped.
class Controller : public RecordingController {
public:
    explicit Controller(QStringList *calls) : RecordingController(calls), calls_(calls) {}
    int StopSharing() override { return Record(QStringLiteral("StopSharing")); }
    int SetPolicy(device::vyra::SharePolicy &p) override
    {
        return Record(QStringLiteral("SetPolicy:%1,%2,%3").arg(p.shareQuality).arg(p.isShareAudio).arg(p.isCompatibility));
    }
    int Destory() override { return Record(QStringLiteral("Destory")); }
    int StopReverseShareing() override { return Record(QStringLiteral("StopReverseShareing")); }

private:
    int Record(const QString &what)
    {
        *calls_ << what;
        return 0;
    }
    QStringList *calls_;
};

class SpineWindow : public MainWindow {
public:
    explicit SpineWindow(ShareServiceController *c) : MainWindow(c, nullptr) {}
    void SetExitWait(int ms) { m_exitWaitMs = ms; }
    using MainWindow::installKeyboardHint;
};

// Takes every queued call (a posted meta-call) to the objects it watches before it runs, and
// notes its receiver and the thread it was posted from no longer matters: only that it was queued.
class QueuedCalls : public QObject {
public:
    std::vector<QObject *> receivers;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::MetaCall) {
            receivers.push_back(o);
            return true; // swallowed: the receiving slot never runs
        }
        return false;
    }
};

// The window registers the argument types it queues itself: the fixture registers none.
class SpineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = StartConfig(ShareValues(), &ctrl);
        ASSERT_NE(config, nullptr);
    }
    void Build()
    {
        window = std::make_unique<SpineWindow>(&ctrl);
    }
    void TearDown() override
    {
        window.reset();
        StopConfig();
    }

    wlan_test::SysTree sys; // no WLAN: initAll shows no prompt
    QStringList calls;
    Controller ctrl{&calls};
    LiveConfig config;
    std::unique_ptr<SpineWindow> window;
};

enum Kind { Queued, Direct, Automatic };

// One connection made while the window starts: how to emit its signal and who receives it.
struct ConnectionRow {
    const char *what;
    std::function<void(MainWindow *, SettingDialog *, UltrasoundCodeDialog *)> emitIt;
    std::function<bool(QObject *)> isReceiver;
    Kind kind;
};

bool IsWindow(QObject *o) { return qobject_cast<MainWindow *>(o) != nullptr; }
bool IsSettings(QObject *o) { return qobject_cast<SettingDialog *>(o) != nullptr; }
bool IsAudioNotice(QObject *o) { return qobject_cast<AudioRecognitionDialog *>(o) != nullptr; }

SettingDialog *Settings(MainWindow *w) { return w->findChild<SettingDialog *>(); }
UltrasoundCodeDialog *CodeList(MainWindow *w) { return w->findChild<UltrasoundCodeDialog *>(); }

std::vector<ConnectionRow> ConnectionRows()
{
    ShareAppScreenInfo screen{};
    ViewSize size{};
    ShareAppCastAuthInfo auth{};
    return {
        // The settings window's rows.
        {"quit", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalQuit(); }, IsSettings, Automatic},
        {"mouse type", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalDeviceTypeIsSupportMouse(true); }, IsSettings, Queued},
        {"mouse choice", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalMouseSupportChoice(true); }, IsSettings, Queued},
        {"close windows", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalCloseWndows(); }, IsSettings, Automatic},
        {"snapshot", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalSnapshotFinish(ShareAppScreenType(0)); }, IsSettings, Queued},
        {"snapshot failed", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalSnapshotFailed(ShareAppScreenType(0)); }, IsSettings,
         Queued},
        {"screens", [screen](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalScreenStatusChange(screen); }, IsSettings, Queued},
        {"matrix", [](MainWindow *, SettingDialog *s, UltrasoundCodeDialog *) { emit s->signalShowMatrixDialog(1); }, IsWindow, Queued},
        {"dismiss code", [](MainWindow *, SettingDialog *s, UltrasoundCodeDialog *) { emit s->signalDismissUltrasonicShareCode(); }, IsWindow, Queued},
        {"hardware encoder", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalShowWidgetHWA(true); }, IsSettings, Queued},
        {"keep awake", [](MainWindow *, SettingDialog *s, UltrasoundCodeDialog *) { emit s->signalKeepScreenOn(); }, IsWindow, Direct},
        {"stop button", [](MainWindow *, SettingDialog *s, UltrasoundCodeDialog *) { emit s->signalEnableBtnStop(false); }, IsWindow, Queued},
        // The window's own rows: emitted on the SDK's thread, run on the GUI thread.
        {"mute", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalMuteIsOpen(true); }, IsWindow, Queued},
        {"video", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalVideoIsOpen(true); }, IsWindow, Queued},
        {"voice", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalVoiceIsOpen(true); }, IsWindow, Queued},
        {"remote window", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalRemoteControlWindow(); }, IsWindow, Queued},
        {"volume", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalSetVolume(3); }, IsWindow, Queued},
        {"capabilities", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalRemoteDeviceCapabilitys(); }, IsWindow, Queued},
        {"mirror control withdrawn", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalRemoteMirrorControlStatusChange(); }, IsWindow,
         Queued},
        {"reverse start", [size](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalStartReverseShareingResult(0, size); }, IsWindow,
         Queued},
        {"reverse stop", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalStopReverseSharingResult(0); }, IsWindow, Queued},
        {"mirror auth result", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalOnMirrorControlAuthResult(0); }, IsWindow, Queued},
        {"mirror status", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalOnOnMirrorStatusChanged(421); }, IsWindow, Queued},
        {"ultrasound code", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalOnUltrasoundScanResult(QStringLiteral("AB12")); },
         IsWindow, Queued},
        {"mirror auth", [auth](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalOnMirrorAuth(auth); }, IsWindow, Queued},
        {"mirror auth list", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalOnMirrorAuthList({}); }, IsWindow, Queued},
        {"first frame", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalShowMirrorControlWindow(); }, IsWindow, Queued},
        // The audio notice's rows.
        {"audio notice", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalShowInfoDialog(QStringLiteral("x")); }, IsAudioNotice,
         Queued},
        {"audio watch", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalAudioRecognitionThreadStates(true); }, IsAudioNotice,
         Queued},
        // Start-up's WLAN prompt and the full code list.
        {"wlan prompt", [](MainWindow *w, SettingDialog *, UltrasoundCodeDialog *) { emit w->signalOpenWifiDialog(); }, IsWindow, Automatic},
        {"code chosen", [](MainWindow *, SettingDialog *, UltrasoundCodeDialog *c) { emit c->signalSendProjectCode(QStringLiteral("12345678")); },
         IsWindow, Automatic},
        {"list folded", [](MainWindow *, SettingDialog *, UltrasoundCodeDialog *c) { emit c->signalHideUltrasonicWave(); }, IsWindow, Automatic},
    };
}

// A queued connection posts its call whatever thread emits; a direct one never does; an automatic
// one posts only when the signal comes from another thread than the receiver's.
TEST_F(SpineFixture, ConnectionsMadeAtStartHaveTheirKinds)
{
    config->setAgreePrivacy(true);
    Build();
    ASSERT_TRUE(window->checkPrivacyAndInit());
    SettingDialog *settings = Settings(window.get());
    UltrasoundCodeDialog *codeList = CodeList(window.get());
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(codeList, nullptr);
    Drain();
    CapturedLog log; // a queued argument of an unknown type would be dropped with a warning
    QueuedCalls queued;
    qApp->installEventFilter(&queued);
    for (const ConnectionRow &row : ConnectionRows()) {
        SCOPED_TRACE(row.what);
        auto count = [&] {
            return std::count_if(queued.receivers.begin(), queued.receivers.end(), row.isReceiver);
        };
        queued.receivers.clear();
        row.emitIt(window.get(), settings, codeList);
        Drain();
        EXPECT_EQ(count(), row.kind == Queued ? 1 : 0) << "emitted on the GUI thread";
        queued.receivers.clear();
        std::thread sdk([&] { row.emitIt(window.get(), settings, codeList); });
        sdk.join();
        Drain();
        EXPECT_EQ(count(), row.kind == Direct ? 0 : 1) << "emitted on another thread";
    }
    qApp->removeEventFilter(&queued);
    for (const std::string &l : log.lines()) {
        EXPECT_EQ(l.find("Cannot queue arguments"), std::string::npos) << l;
    }
}

// Seven of the window's own connections name both ends by their signature text: the texts must
// stay exactly these, at these places of the window's table.
TEST_F(SpineFixture, SevenConnectionsBySignatureText)
{
    struct Row {
        const char *signal;
        int signalIndex;
        const char *slot;
        int slotIndex;
    };
    const Row rows[] = {
        {"signalMuteIsOpen(bool)", 3, "slotShowMuteWindow(bool)", 51},
        {"signalVideoIsOpen(bool)", 4, "slotShowVideoWindow(bool)", 52},
        {"signalVoiceIsOpen(bool)", 5, "slotShowMuteVoiceWindow(bool)", 50},
        {"signalSetVolume(int)", 6, "slotSetValumeValue(int)", 53},
        {"signalRemoteControlWindow()", 7, "slotShowRemoteControlWindow()", 54},
        {"signalRemoteDeviceCapabilitys()", 8, "slotRemoteDeviceCapabilitys()", 55},
        {"signalRemoteMirrorControlStatusChange()", 19, "slotControlStatusChangecloseMirror()", 67},
    };
    Build();
    const QMetaObject &mo = MainWindow::staticMetaObject;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.signal);
        EXPECT_EQ(QMetaObject::normalizedSignature(r.signal), QByteArray(r.signal));
        EXPECT_EQ(QMetaObject::normalizedSignature(r.slot), QByteArray(r.slot));
        EXPECT_EQ(mo.indexOfSignal(r.signal) - mo.methodOffset(), r.signalIndex);
        EXPECT_EQ(mo.indexOfSlot(r.slot) - mo.methodOffset(), r.slotIndex);
        // The connection made by these texts exists: taking it away by the same texts succeeds once.
        const QByteArray signal = QByteArray("2") + r.signal;
        const QByteArray slot = QByteArray("1") + r.slot;
        EXPECT_TRUE(QObject::disconnect(window.get(), signal.constData(), window.get(), slot.constData()));
        EXPECT_FALSE(QObject::disconnect(window.get(), signal.constData(), window.get(), slot.constData()));
    }
}

TEST_F(SpineFixture, AnswerTimersWaitIdle)
{
    Build();
    auto timer = [&](int ms) -> QTimer * {
        for (QTimer *t : window->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (t->interval() == ms) {
                return t;
            }
        }
        return nullptr;
    };
    for (int ms : {2000, 25000}) {
        SCOPED_TRACE(ms);
        QTimer *t = timer(ms);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->isSingleShot());
        EXPECT_FALSE(t->isActive());
        EXPECT_TRUE(QObject::disconnect(t, &QTimer::timeout, window.get(), nullptr)) << "its end reaches the window";
    }
}

TEST_F(SpineFixture, KeyboardTipLinksTheOnScreenKeyboardOnlyWhenThereIsOne)
{
    Build();
    const QString formText = window->labelTipEnterEnglish->text();
    // The link's connection to the window exists exactly when the tip offers the keyboard.
    auto linked = [&] {
        return QObject::disconnect(window->labelTipEnterEnglish, &QLabel::linkActivated, window.get(), nullptr);
    };
    window->installKeyboardHint(false);
    EXPECT_EQ(window->labelTipEnterEnglish->text(), formText);
    EXPECT_FALSE(linked());
    window->installKeyboardHint(true);
    const QString tip = window->labelTipEnterEnglish->text();
    EXPECT_TRUE(tip.contains(QStringLiteral("<a href=\"#\"><span style=\"color:#0d94ff;\">on-screen keyboard</span></a>")));
    EXPECT_TRUE(tip.startsWith(QStringLiteral("<html><head/><body><p>The letter casting code supports input from a "
                                              "computer keyboard or ")));
    EXPECT_TRUE(linked());
}

// PATH for the life of the object.
class SearchPath {
public:
    explicit SearchPath(const QString &path) : old_(qgetenv("PATH")) { qputenv("PATH", path.toLocal8Bit()); }
    ~SearchPath() { qputenv("PATH", old_); }

private:
    QByteArray old_;
};

// With a keyboard program on the desktop's search path (a stand-in that leaves a mark), the
// window offers it in the tip from its start, and the tip's link starts it.
TEST_F(SpineFixture, KeyboardLinkStartsTheDesktopKeyboard)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mark = dir.filePath(QStringLiteral("started"));
    const QString program = dir.filePath(QStringLiteral("onboard"));
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\n: > '%1'\n").arg(mark).toUtf8());
    }
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    SearchPath path(dir.path());
    Build();
    QLabel *tip = window->labelTipEnterEnglish;
    EXPECT_TRUE(tip->text().contains(QStringLiteral("<a href=\"#\">")));
    EXPECT_FALSE(QFile::exists(mark));
    emit tip->linkActivated(QStringLiteral("#"));
    EXPECT_TRUE(vyra::test::QtWaitFor([&] { return QFile::exists(mark); }, 20000));
}

// The Miracast probe: started by its path in the program's folder, in the folder where the
// diagnosis reads its answer, and not waited for; a missing probe is logged and the start goes on.
TEST_F(SpineFixture, ProbeStartsFromTheProgramFolderInTheAnswerFolder)
{
    const QString probe = vyra::client::ClientPathsGet().programDir + QStringLiteral("Wfdprobe");
    ASSERT_FALSE(QFile::exists(probe)) << "a probe beside the test program";
    {
        CapturedLog log;
        Build();
        const auto lines = log.lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const std::string &l) { return l.rfind("start Wfdprobe failed:", 0) == 0; }));
        window.reset();
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString answer = dir.filePath(QStringLiteral("cwd"));
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } removeProbe{probe};
    {
        QFile f(probe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\npwd -P > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(answer).toUtf8());
    }
    ASSERT_TRUE(QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Build();
    ASSERT_TRUE(vyra::test::QtWaitFor([&] { return QFile::exists(answer); }, 20000));
    QFile cwd(answer);
    ASSERT_TRUE(cwd.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(cwd.readAll()).trimmed(),
              QFileInfo(diagnosis::ProbeAnswerFolder()).canonicalFilePath());
}

// Whether the toast's centre lies on the window's centre line, as its placement over the window puts it.
bool OverWindow(ErrorDialog &toast, MainWindow &w)
{
    return toast.x() + toast.getWindowCenter().x() == w.geometry().center().x();
}

TEST_F(SpineFixture, ToastFollowsARescaleAndADragWhileShown)
{
    Build();
    window->show();
    window->move(300, 100);
    auto *toast = new ErrorDialog(window.get());
    ASSERT_TRUE(toast->setErrorCode(ShareAppErr(19)));
    ASSERT_TRUE(toast->isVisible());
    ASSERT_EQ(window->findChildren<ErrorDialog *>().size(), 1);

    toast->move(0, 0);
    window->resizeWindow();
    EXPECT_TRUE(OverWindow(*toast, *window)) << "placed again by a rescale";

    // Dragged with the left button: the window moves, the toast moves with it.
    toast->move(0, 0);
    const QPoint grip(20, 20);
    const QPoint start = window->mapToGlobal(grip);
    QMouseEvent press(QEvent::MouseButtonPress, grip, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &press);
    const QPoint to = start + QPoint(40, 30);
    QMouseEvent move(QEvent::MouseMove, window->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, window->mapFromGlobal(to), to, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(window.get(), &release);
    EXPECT_TRUE(OverWindow(*toast, *window)) << "placed again while dragged";

    // A hidden toast stays where it is.
    toast->hide();
    toast->move(0, 0);
    window->resizeWindow();
    QApplication::sendEvent(window.get(), &press);
    QApplication::sendEvent(window.get(), &move);
    QApplication::sendEvent(window.get(), &release);
    EXPECT_EQ(toast->pos(), QPoint(0, 0));
}

// Shown on the code page with the heard-code strip visible, the strip's surroundings are fitted to
// it again; with the ultrasonic switch off they are left alone.
TEST_F(SpineFixture, ShowingTheCodePageRefitsTheVisibleWaveStrip)
{
    for (int ultrasound : {1, 0}) {
        SCOPED_TRACE(ultrasound);
        config->setOpenOfUltrasound(ultrasound);
        Build();
        window->ultrasonicWave->show();
        QWidget *around = window->ultrasonicWave->parentWidget();
        ASSERT_NE(around, nullptr);
        ASSERT_NE(around->layout(), nullptr);
        const int fitted = around->layout()->sizeHint().height();
        around->resize(around->width(), fitted + 300);
        window->show();
        EXPECT_EQ(around->height() == fitted, ultrasound == 1);
        window.reset();
    }
}

TEST_F(SpineFixture, ActivationRestoresTheWindow)
{
    Build();
    window->showMinimized();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window.get(), &activate);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
}

// Activated, the window forgets the heard code on its strip when nothing can bring a code to it:
// the scan unsupported or switched off, and no nearby code found.
TEST_F(SpineFixture, ActivationDismissesTheHeardCodeOnlyWhenNoCodeCanCome)
{
    const struct {
        const char *what;
        bool scanSupported;
        uint32_t scanSwitch;
        QStringList nearby;
        bool stripStays;
    } rows[] = {
        {"no scan on this device", false, 1, {}, false},
        {"scan switched off", true, 0, {}, false},
        {"scan running", true, 1, {}, true},
        {"nearby code found", false, 1, {QStringLiteral("12345678")}, true},
        {"scan switched off, nearby code found", true, 0, {QStringLiteral("12345678")}, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        ctrl.ultrasound = r.scanSupported;
        config->setOpenOfUltrasound(r.scanSwitch);
        config->setProjectCodes(r.nearby);
        Build();
        window->show();
        window->ultrasonicWave->show();
        ASSERT_TRUE(window->ultrasonicWave->isVisible());
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(window.get(), &activate);
        EXPECT_EQ(window->ultrasonicWave->isVisible(), r.stripStays);
        window.reset();
    }
}

// A press anywhere on the window folds the open full code list away: the keypad behind it is
// usable and sharp again.
TEST_F(SpineFixture, PressOnTheWindowFoldsTheFullCodeList)
{
    config->setProjectCodes({QStringLiteral("12345678"), QStringLiteral("ABCDEFGH")});
    Build();
    window->show();
    window->pushButtonExpand->click();
    UltrasoundCodeDialog *list = CodeList(window.get());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    ASSERT_FALSE(window->frameKeys->isEnabled());
    ASSERT_NE(window->frameKeys->graphicsEffect(), nullptr);
    ASSERT_TRUE(window->frameKeys->graphicsEffect()->isEnabled());
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(20, 20), window->mapToGlobal(QPoint(20, 20)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &press);
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(window->frameKeys->isEnabled());
    EXPECT_FALSE(window->frameKeys->graphicsEffect()->isEnabled());
    EXPECT_FALSE(window->labelTipEnterEnglish->graphicsEffect()->isEnabled());
    QMouseEvent release(QEvent::MouseButtonRelease, QPoint(20, 20), window->mapToGlobal(QPoint(20, 20)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &release);
}

// Once started, the tray icon brings the window back on a click or a double click, not on the
// context menu or a middle click.
TEST_F(SpineFixture, TrayRestoresTheWindowOnClickAndDoubleClickOnly)
{
    config->setAgreePrivacy(true);
    Build();
    ASSERT_TRUE(window->checkPrivacyAndInit());
    auto *tray = window->findChild<TrayIcon *>();
    ASSERT_NE(tray, nullptr);
    const struct {
        QSystemTrayIcon::ActivationReason reason;
        bool restores;
    } rows[] = {{QSystemTrayIcon::Trigger, true},
                {QSystemTrayIcon::DoubleClick, true},
                {QSystemTrayIcon::Context, false},
                {QSystemTrayIcon::MiddleClick, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.reason);
        window->hide();
        emit tray->activated(r.reason);
        EXPECT_EQ(window->isVisible(), r.restores);
    }
}

// The help window handed over by a preloading thread is kept, and the first one only: the help
// button shows that one.
TEST_F(SpineFixture, FirstHandedHelpWindowIsKept)
{
    Build();
    auto *first = new HelpInterfaceDialog(window.get());
    auto *second = new HelpInterfaceDialog(window.get());
    for (HelpInterfaceDialog *help : {first, second}) {
        ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slotHelpDialogInitFinish", Q_ARG(HelpInterfaceDialog *, help)));
    }
    window->show();
    window->pushButtonHelp->click();
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(window->findChildren<HelpInterfaceDialog *>().size(), 2) << "no help window of its own made";
}

// The mirror button's loading frames run 0 to 71 and start again.
TEST_F(SpineFixture, MirrorLoadingFramesCycle)
{
    Build();
    auto frame = [&] {
        const QString sheet = window->pushButtonmirrorControl->styleSheet();
        const QString pattern = QStringLiteral("QPushButton{border-image:url(:/image/images/loading%1.png);}");
        for (int i = 0; i < 72; ++i) {
            if (sheet == pattern.arg(i)) {
                return i;
            }
        }
        return -1;
    };
    for (int step = 0; step < 74; ++step) {
        window->slotTimerMirrorUpdate();
        EXPECT_EQ(frame(), step % 72) << step;
    }
}

// The waiting sign's frames: the picture at the sign's size, turned a further quarter each tick,
// four turns and round again.
TEST_F(SpineFixture, WaitingSignTurnsAtItsSize)
{
    Build();
    QLabel *sign = window->labelWaitSign;
    const QPixmap picture(QStringLiteral(":/image/images/31.png"));
    ASSERT_FALSE(picture.isNull());
    ASSERT_GT(picture.width(), sign->width()) << "the picture is larger than the sign";
    const QPixmap fitted = picture.scaled(sign->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    for (int tick = 0; tick < 6; ++tick) {
        SCOPED_TRACE(tick);
        window->slotTimerConnectingUpdate();
        ASSERT_FALSE(sign->pixmap(Qt::ReturnByValue).isNull());
        EXPECT_EQ(sign->pixmap(Qt::ReturnByValue).size(), sign->size());
        QTransform turn;
        turn.rotate(90.0 * (tick % 4));
        EXPECT_EQ(sign->pixmap(Qt::ReturnByValue).toImage(), fitted.transformed(turn).toImage());
    }
}

// The window centred on the screen under its centre.
TEST_F(SpineFixture, CentredOnItsScreen)
{
    Build();
    window->show();
    window->move(5, 7);
    window->updateWindowCenter();
    QScreen *screen = QGuiApplication::screenAt(window->frameGeometry().center());
    ASSERT_NE(screen, nullptr);
    EXPECT_LE((window->frameGeometry().center() - screen->geometry().center()).manhattanLength(), 1);
}

// Consent given in the prompt: the tray offers no menu while it asks, the settings window sets up
// its first ultrasonic state before the window starts, and the tray then has its full menu.
TEST_F(SpineFixture, AcceptedConsentStartsAfterTheSettingsWindow)
{
    config->setAgreePrivacy(false);
    Build();
    auto *tray = window->findChild<TrayIcon *>();
    ASSERT_NE(tray, nullptr);
    bool menuWhileAsking = true;
    bool trayBringsTheConsentBack = false;
    QTimer::singleShot(0, window.get(), [&] {
        menuWhileAsking = tray->contextMenu() != nullptr;
        auto *consent = window->findChild<LicenseAgreementDialog *>();
        ASSERT_NE(consent, nullptr);
        consent->showMinimized();
        emit tray->activated(QSystemTrayIcon::Trigger);
        trayBringsTheConsentBack = consent->isVisible() && !(consent->windowState() & Qt::WindowMinimized);
        consent->accept();
    });
    CapturedLog log;
    ASSERT_TRUE(window->checkPrivacyAndInit());
    EXPECT_FALSE(menuWhileAsking);
    EXPECT_TRUE(trayBringsTheConsentBack);
    EXPECT_NE(tray->contextMenu(), nullptr);
    EXPECT_TRUE(config->getConfigData().agreePrivacy);
    const auto lines = log.lines();
    const auto settings = std::find(lines.begin(), lines.end(), " initFirstUltrasonicWaveStatus ");
    const auto start = std::find(lines.begin(), lines.end(), " CheckWifiInterfaceStatus init");
    ASSERT_NE(settings, lines.end());
    ASSERT_NE(start, lines.end());
    EXPECT_LT(settings - lines.begin(), start - lines.begin());
}

// The window's own events are taken by the window; a mouse press closes the full code list and
// still reaches the frame, which starts dragging the window.
TEST_F(SpineFixture, EventsTakenInTheirOrder)
{
    Build();
    std::vector<std::unique_ptr<QEvent>> own;
    own.emplace_back(new ErrorEvent(5));
    own.emplace_back(new ShareDisplayEvent());
    own.emplace_back(new ShareStopEvent());
    own.emplace_back(new ConnectResultEvent("Room"));
    own.emplace_back(new DisconnectResultEvent());
    own.emplace_back(new ServerStopShareEvent());
    own.emplace_back(new ServerDisConnectEvent());
    own.emplace_back(new NeworkDisConnectEvent());
    own.emplace_back(new UpGradeEvent(QStringLiteral("V7.06.1.84")));
    own.emplace_back(new UpdateCodeListEvent(QStringList{QStringLiteral("12345678")}));
    for (const auto &e : own) {
        SCOPED_TRACE(e->type());
        EXPECT_TRUE(QApplication::sendEvent(window.get(), e.get()));
    }

    window->show();
    window->move(200, 100);
    UltrasoundCodeDialog *list = CodeList(window.get());
    ASSERT_NE(list, nullptr);
    list->show();
    const QPoint grip(20, 20);
    const QPoint start = window->mapToGlobal(grip);
    QMouseEvent press(QEvent::MouseButtonPress, grip, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &press);
    EXPECT_FALSE(list->isVisible());
    const QPoint before = window->pos();
    const QPoint to = start + QPoint(30, 10);
    QMouseEvent move(QEvent::MouseMove, window->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &move);
    EXPECT_EQ(window->pos(), before + QPoint(30, 10));
    QMouseEvent release(QEvent::MouseButtonRelease, window->mapFromGlobal(to), to, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(window.get(), &release);
}

// ---- The session stopped when the window goes

TEST_F(SpineFixture, LeavingFromTheCodePageOnlyReleasesTheController)
{
    Build();
    calls.clear();
    window.reset();
    EXPECT_FALSE(calls.contains(QStringLiteral("StopSharing")));
    EXPECT_FALSE(calls.contains(QStringLiteral("Disconnect")));
    EXPECT_EQ(calls.count(QStringLiteral("Destory")), 1);
}

TEST_F(SpineFixture, LeavingAConnectedSessionWaitsForTheDisconnectAnswer)
{
    Build();
    // The device's answer comes on the SDK's thread; the wait is longer than the test may take,
    // so only the answer can end it.
    window->SetExitWait(INT_MAX);
    bool exitingWhenAsked = false;
    std::thread sdk;
    SpineWindow *w = window.get();
    ctrl.onDisconnect = [&] {
        exitingWhenAsked = w->isExiting();
        sdk = std::thread([w] { w->HandleDisConnectResult(); });
    };
    window->stackedWidget->setCurrentIndex(1);
    calls.clear();
    window.reset();
    sdk.join();
    EXPECT_TRUE(exitingWhenAsked) << "no notification starts anything once the window is going";
    EXPECT_EQ(calls, (QStringList{"StopSharing", "SetPolicy:1,0,0", "Disconnect", "Destory"}));
}

TEST_F(SpineFixture, LeavingWithoutAnAnswerEndsAtTheBound)
{
    Build();
    window->SetExitWait(50);
    window->stackedWidget->setCurrentIndex(2);
    calls.clear();
    window.reset();
    EXPECT_EQ(calls, (QStringList{"StopSharing", "SetPolicy:1,0,0", "Disconnect", "Destory"}));
}

TEST_F(SpineFixture, LeavingWithoutAControllerStopsNothing)
{
    CapturedLog log;
    auto bare = std::make_unique<SpineWindow>(nullptr);
    bare->stackedWidget->setCurrentIndex(1);
    bare.reset();
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), " mShareServiceController protect "), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "MainWindow deconstruction......end"), lines.end());
}

// The window's end writes the user settings and EUAConfig.ini as they stand and releases the
// configuration, after everything of the window that reads it: nothing loads it again, and the
// next use reads what was written.
TEST_F(SpineFixture, LeavingSavesAndReleasesTheSettings)
{
    const QString user = vyra::client::ClientPathsGet().userDir + QStringLiteral("APConfig.ini");
    const QString eua = vyra::client::ClientPathsGet().configDir + QStringLiteral("EUAConfig.ini");
    QByteArray euaBefore;
    {
        QFile f(eua);
        if (f.open(QIODevice::ReadOnly)) {
            euaBefore = f.readAll();
        }
    }
    for (int page : {0, 1}) {
        SCOPED_TRACE(page);
        Build();
        window->SetExitWait(50);
        config->setAgreePrivacy(page == 1);
        window->stackedWidget->setCurrentIndex(page);
        QFile::remove(user);
        QFile::remove(eua);
        window.reset();
        EXPECT_EQ(Config::m_instance, nullptr);
        EXPECT_TRUE(QFile::exists(eua));
        ASSERT_TRUE(QFile::exists(user));
        EXPECT_EQ(QSettings(user, QSettings::IniFormat).value(QStringLiteral("SYSTEM/agree-privacy")).toBool(), page == 1);
        EXPECT_EQ(config->getConfigData().agreePrivacy, page == 1) << "loaded again from the written file";
    }
    if (!euaBefore.isEmpty()) {
        QFile f(eua);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(euaBefore);
    }
}

// ---- The device's tool-bar message

TEST(ToolBarStatusTest, HomeWinsAndValuesAreWholeNumbers)
{
    using mainwindow::ToolBarButton;
    struct Case {
        const char *json;
        ToolBarButton button;
        int isValid;
    };
    const Case cases[] = {
        {R"({"toolBarStatus":{"homeButton":{"isValid":1}}})", ToolBarButton::Home, 1},
        {R"({"toolBarStatus":{"backButton":{"isValid":1}}})", ToolBarButton::Back, 1},
        {R"({"toolBarStatus":{"homeButton":{"isValid":0},"backButton":{"isValid":1}}})", ToolBarButton::Home, 0},
        {R"({"toolBarStatus":{"homeButton":{},"backButton":{"isValid":1}}})", ToolBarButton::Back, 1},
        {R"({"toolBarStatus":{"homeButton":{"other":5}}})", ToolBarButton::Home, 0},
        {R"({"toolBarStatus":{"backButton":{"isValid":"1"}}})", ToolBarButton::Back, 0},
        {R"({"toolBarStatus":{"backButton":{"isValid":1.5}}})", ToolBarButton::Back, 0},
        {R"({"toolBarStatus":{"backButton":{"isValid":1e300}}})", ToolBarButton::Back, 0},
        {R"({"toolBarStatus":{"backButton":{"isValid":-7}}})", ToolBarButton::Back, -7},
        {R"({"toolBarStatus":{"homeButton":[1]}})", ToolBarButton::None, 0},
        {R"({"toolBarStatus":{}})", ToolBarButton::None, 0},
        {R"({"toolBarStatus":3})", ToolBarButton::None, 0},
        {R"([{"toolBarStatus":{"homeButton":{"isValid":1}}}])", ToolBarButton::None, 0},
        {R"({"toolBarStatus":{"homeButton":{"isValid":1})", ToolBarButton::None, 0},
        {"", ToolBarButton::None, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const mainwindow::ToolBarStatus s = mainwindow::ParseToolBarStatus(QByteArray(c.json));
        EXPECT_EQ(s.button, c.button);
        EXPECT_EQ(s.isValid, c.isValid);
    }
}

TEST_F(SpineFixture, ToolBarMessageReachesTheButtonSignals)
{
    Build();
    QSignalSpy home(window.get(), &MainWindow::signalOnMirrorControlSetRemoteHomeButtonResult);
    QSignalSpy back(window.get(), &MainWindow::signalOnMirrorControlSetRemoteBackButtonResult);
    std::thread sdk([w = window.get()] {
        w->HandleOnMirrorControlToolBarStatusNotify(R"({"toolBarStatus":{"backButton":{"isValid":1}}})");
        w->HandleOnMirrorControlToolBarStatusNotify(R"({"toolBarStatus":{"homeButton":{"isValid":0}}})");
        w->HandleOnMirrorControlToolBarStatusNotify("not json");
        w->HandleOnMirrorControlToolBarStatusNotify("");
    });
    sdk.join();
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back.at(0).at(0).toInt(), 1);
    ASSERT_EQ(home.size(), 1);
    EXPECT_EQ(home.at(0).at(0).toInt(), 0);
}

// ---- The program's look on the rendered buttons

QColor At(const QImage &image, int x, int y) { return QColor(image.pixel(x, y)); }

bool Near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A button renamed into another state takes the other state's rule once its style is re-applied.
void Rename(QWidget *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// How far a rendered image is from a picture, over the picture's opaque pixels (mean of the
// channel differences).
double Distance(const QImage &rendered, const QImage &picture)
{
    double sum = 0;
    qint64 n = 0;
    for (int y = 0; y < picture.height() && y < rendered.height(); ++y) {
        for (int x = 0; x < picture.width() && x < rendered.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qAlpha(p) != 255) {
                continue;
            }
            const QRgb r = rendered.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(r)) + std::abs(qGreen(p) - qGreen(r)) + std::abs(qBlue(p) - qBlue(r));
            ++n;
        }
    }
    return n == 0 ? 1e9 : sum / (3.0 * n);
}

TEST_F(SpineFixture, LookOfTheShareAndMicrophoneButtons)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    CapturedLog log;
    ASSERT_TRUE(vyra::client::InstallAppLook(*app, 2));
    Build();
    window->stackedWidget->setCurrentIndex(1);
    window->stackedWidget_2->setCurrentIndex(1);
    window->show();
    Drain();

    QPushButton *button = window->pushButtonStop;
    auto grab = [&] { return button->grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    const int mid = button->height() / 2;
    // Stopping: blue fill, white text.
    QImage stop = grab();
    EXPECT_TRUE(Near(At(stop, 8, mid), QColor(0x0D, 0x94, 0xFF)));
    bool whiteText = false;
    for (int x = 8; x < stop.width() - 8 && !whiteText; ++x) {
        whiteText = Near(At(stop, x, mid), Qt::white, 20);
    }
    EXPECT_TRUE(whiteText);
    // Sharing: white fill, blue border; disabled it turns pale blue.
    Rename(button, "pushButtonShare");
    QImage share = grab();
    EXPECT_TRUE(Near(At(share, 8, mid), Qt::white));
    EXPECT_TRUE(Near(At(share, 0, mid), QColor(0x0D, 0x94, 0xFF)));
    button->setEnabled(false);
    QImage disabled = grab();
    EXPECT_TRUE(Near(At(disabled, 0, mid), QColor(0x9E, 0xD4, 0xFF)));
    button->setEnabled(true);
    Rename(button, "pushButtonStop");

    // The microphone: muted and open are the two pictures.
    window->stackedWidget->setCurrentIndex(2);
    QPushButton *mic = window->pushButtonMute;
    const QImage muted = mic->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    Rename(mic, "pushButtonUnMute");
    const QImage open = mic->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    Rename(mic, "pushButtonMute");
    auto hash = [](const QImage &i) {
        return QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(i.constBits()), i.sizeInBytes()),
                                        QCryptographicHash::Sha256);
    };
    EXPECT_NE(hash(muted), hash(open));
    auto picture = [&](const char *name) {
        return QImage(QLatin1String(name))
            .scaled(muted.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    };
    const QImage p108 = picture(":/image/images/108.png");
    const QImage p106 = picture(":/image/images/106.png");
    EXPECT_LT(Distance(muted, p108), Distance(muted, p106));
    EXPECT_LT(Distance(open, p106), Distance(open, p108));
    for (const std::string &l : log.lines()) {
        EXPECT_EQ(l.find("Could not parse"), std::string::npos) << l;
    }
    window.reset();
    vyra::client::InstallAppLook(*app, 2);
    app->setStyleSheet(QString());
}

} // namespace
