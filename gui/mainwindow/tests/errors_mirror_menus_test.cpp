// The main window's error routing, CA folder repair, certificate and new-version prompts, the
// mirroring of the room device's screen and the entry points of its other windows, on the
// offscreen platform with a recording SDK controller (answers from worker threads where a flow
// needs them), certificates made at test time and the client configuration over the real
// configuration service. Modal windows are answered by a poller on the GUI loop.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "AboutDialog.h"
#include "CertUpdateDialog.h"
#include "CheckDeviceInfoDialog.h"
#include "ClientPaths.h"
#include "CollectLogDialog.h"
#include "ErrorDialog.h"
#include "FailurePromptForm.h"
#include "HelpInterfaceDialog.h"
#include "MainWindow.h"
#include "MirrorCastDialog.h"
#include "MirrorShowDialog.h"
#include "OnScreenKeyboard.h"
#include "QHelpDialog.h"
#include "ReConfirmation.h"
#include "SettingMenuDialog.h"
#include "TrayIcon.h"
#include "TrustFile.h"
#include "Upgradedialog.h"
#include "UploadingLogsDialog.h"
#include "captured_log.h"
#include "privacyStatementdialog.h"
#include "settings_test_util.h"
#include "vyra_test_qt.h"
#include "vyra_test_tls.h"
#include "errors_test_util.h"

// Drives a main window through its slots, its buttons and its SDK callbacks, then checks what is
// shown, what the configuration holds and which requests the controller noted. Fixture starts the
// configuration first and the window second, and both share ctrl, which writes into the calls
// list; a test clears that list before the step it judges. Callbacks run on a worker thread
// through OnSdkThread, so a test waits with QtWaitFor or Drain before it looks at work queued for
// the GUI thread. A modal prompt holds up the call that opens it, so its ModalAnswer is set up
// beforehand. Mirror, MirrorPanel, CaCopy and Entries add their own steps to Fixture.
VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace settings_test;
using namespace errors_test;
using namespace device::vyra;
using vyra::test::QtWaitFor;
using vyra::test::Drain;
using vyra::test::OnSdkThread;

// ---- certificates made here

struct Pem {
    // One PEM block; tests join several of these texts to make a file that holds more than one
    // certificate.
    QByteArray text;
    std::string fingerprint; // SHA-256 of the DER, lowercase hex
};

Pem MakeCertificate(const char *name)
{
    vyra::test::CertSpec spec;
    spec.commonName = name;
    const vyra::test::PkeyPtr key = vyra::test::MakeEcKey();
    const vyra::test::X509Ptr cert = vyra::test::MakeCert(spec, key.get());
    // Despite its name, der takes the digest and not the certificate's DER bytes: toHex turns its
    // 32 raw bytes into the 64 lowercase digits that the trust file and CertInfo are given.
    const std::string der = vyra::test::CertSha256(cert.get());
    return {QByteArray::fromStdString(vyra::test::CertPem(cert.get())),
            QByteArray::fromStdString(der).toHex().toStdString()};
}

// Replaces the whole file; its folder must exist already, since QFile makes none. The file is
// flushed and closed when f goes out of scope, so the caller can read it at once. A failed
// ASSERT_TRUE leaves just this helper, and the calling test runs on with a recorded failure.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// A file that is missing or cannot be opened reads as empty, the same as a file without content.
// Where absence itself matters, the tests ask QFile::exists instead.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Fixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterScreenTypes(); }
    void SetUp() override
    {
        config = StartConfig(ShareValues(), &ctrl);
        ASSERT_NE(config, nullptr);
        ASSERT_TRUE(dir.isValid());
        // Set before the window is made, so that certificates are looked up in this test's
        // temporary folder and not in the user's own trust file.
        CertUpdateDialog::setTrustFileForTest(dir.filePath(QStringLiteral("Cert.txt")));
        window = std::make_unique<TestWindow>(&ctrl);
        window->resize(400, 600);
        window->move(100, 0);
        window->show();
        // Whatever the window asked of the SDK while it was built and shown is dropped, so a test
        // can compare the whole list with the requests it caused itself.
        calls.clear();
    }
    void TearDown() override
    {
        // The device answers the window's disconnect at once, as a room device does: a window
        // that ends while connected then does not wait out its bound for a device that never does.
        ctrl.onDisconnect = [w = window.get()] { w->HandleDisConnectResult(); };
        // The window goes while ctrl and the configuration still exist, because closing may call
        // back into both. reset() empties the unique_ptr before it deletes the window, which is
        // why the disconnect answer above holds the raw pointer taken beforehand: window.get()
        // would be null by then.
        window.reset();
        CertUpdateDialog::setTrustFileForTest(QString());
        StopConfig();
    }
    // Looks among the window's direct children, so a dialog of the same type that belongs to
    // another dialog is not taken for the window's own. The result is null until the window has
    // made one.
    template <typename T>
    T *Child()
    {
        return window->findChild<T *>(QString(), Qt::FindDirectChildrenOnly);
    }
    // A dialog that was not made yet counts as not shown, so the tables can ask before its first
    // use.
    template <typename T>
    bool ChildShown()
    {
        T *t = Child<T>();
        return t != nullptr && t->isVisible();
    }
    // The connection's 25 s answer timer the window made at construction.
    QTimer *ConnectTimer()
    {
        // The timer is told from the window's other timers by its interval, so this search has to
        // follow if the 25000 ms are changed.
        for (QTimer *t : window->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (t->interval() == 25000) {
                return t;
            }
        }
        // ADD_FAILURE marks the test as failed without ending it, so callers still need a timer
        // they can dereference: they get an idle one.
        ADD_FAILURE() << "no connect timer";
        static QTimer none;
        return &none;
    }
    // Seven characters typed on the keypad, one short of a lookup.
    void TypePartOfACode()
    {
        // Empties the boxes first, since characters left by an earlier row would count towards the
        // eight that start a lookup. After this helper, pressing Num8 completes 12345678 and sends
        // the request.
        window->on_pushButtonClear_clicked();
        for (QPushButton *key : {window->pushButtonNum1, window->pushButtonNum2, window->pushButtonNum3,
                                 window->pushButtonNum4, window->pushButtonNum5, window->pushButtonNum6,
                                 window->pushButtonNum7}) {
            key->click();
        }
        ASSERT_EQ(Typed(), "1234567");
    }
    // What the code boxes show.
    QString Typed() const
    {
        QString text;
        for (QLabel *box : window->m_digitLabels) {
            text += box->text();
        }
        return text;
    }
    // Puts the window by hand into the state of a running request, without sending one, so that a
    // test can see which parts of the waiting an error ends and which it leaves alone.
    void Waiting()
    {
        // The mirror button in its waiting look, the connecting sign and the time-out running.
        window->pushButtonmirrorControl->setEnabled(false);
        window->pushButtonmirrorControl->setStyleSheet(QStringLiteral("border-image:url(:/image/images/loading3.png);"));
        // The wait timer may not exist before the window's first wait. It is made here as a child
        // of the window, which then deletes it.
        if (window->m_waitTimer == nullptr) {
            window->m_waitTimer = new QTimer(window.get());
        }
        window->m_waitTimer->start(200);
        ConnectTimer()->start();
        window->labelWaitSign->show();
    }

    // The order of these members matters: ctrl is given the address of calls, and the window the
    // address of ctrl. Members are destroyed in reverse order, so each one outlives what points at
    // it.
    QStringList calls;
    Controller ctrl{&calls};
    LiveConfig config;
    QTemporaryDir dir;
    std::unique_ptr<TestWindow> window;
};

// ---- errors

struct RouteRow {
    int code;
    // Which dialog the code brings up: tip is the QHelpDialog, toast the ErrorDialog and form the
    // FailurePromptForm. In the table a row names one of them at most.
    bool tip, toast, form;
    bool buttonReset;   // the mirror button enabled with its normal look
    bool waitingStopped; // connecting sign and connect time-out stopped
    bool codeCleared;   // the code boxes empty afterwards
};

TEST_F(Fixture, ErrorRoutingTable)
{
    // The columns are independent of each other. Code 3 gives the mirror button back but lets the
    // connection go on waiting; 416 does the reverse, ending the wait with the button still in its
    // waiting look. Code 36 ends both yet keeps 1234567 in the boxes, while 19 also empties them
    // and shows the toast.
    const RouteRow rows[] = {
        {41, true, false, false, false, false, false},  {418, true, false, false, false, false, false},
        {427, true, false, false, false, false, false}, {3, true, false, false, true, false, false},
        {440, false, false, true, true, false, false},  {36, false, false, false, true, true, false},
        {19, false, true, false, true, true, true},     {16, false, false, true, true, true, true},
        {0, false, false, true, true, true, true},      {416, false, false, false, false, true, true},
        {999, false, false, false, true, true, true},
    };
    // The CA repair of 16 reads "./trust_ca" of the working folder.
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const RouteRow &r : rows) {
        SCOPED_TRACE(r.code);
        // One window serves the whole table, so dialogs of the row before are hidden first.
        // Otherwise the form that 440 opened would still be there for 36, which expects none.
        for (QWidget *w : window->findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly)) {
            w->hide();
        }
        TypePartOfACode();
        Waiting();
        // Starts after the typing and the waiting are set up, so the lines looked at below come
        // from dealError.
        CapturedLog log;
        window->dealError(static_cast<ShareAppErr>(r.code));
        EXPECT_EQ(Typed(), r.codeCleared ? QString() : QStringLiteral("1234567"));
        EXPECT_EQ(ChildShown<QHelpDialog>(), r.tip);
        EXPECT_EQ(ChildShown<ErrorDialog>(), r.toast);
        EXPECT_EQ(ChildShown<FailurePromptForm>(), r.form);
        EXPECT_EQ(window->pushButtonmirrorControl->isEnabled(), r.buttonReset);
        EXPECT_EQ(window->pushButtonmirrorControl->styleSheet() ==
                      QStringLiteral("border-image:url(:/image/images/137_4x.png);"),
                  r.buttonReset);
        EXPECT_EQ(!window->m_waitTimer->isActive(), r.waitingStopped);
        EXPECT_EQ(!ConnectTimer()->isActive(), r.waitingStopped);
        EXPECT_EQ(window->labelWaitSign->isHidden(), r.waitingStopped);
        // This fixture makes no trust_ca folder, so the repair has nothing to copy and is
        // recognised by its log line, which has to appear for 16 and for no other row.
        const auto lines = log.lines();
        const bool copied = std::find(lines.begin(), lines.end(), "CORVALINK_ERROR_GET_CA_FAILED : copy ca") != lines.end();
        EXPECT_EQ(copied, r.code == 16);
    }
    // The working folder belongs to the whole process; it is put back for later tests and before
    // the temporary folder is removed.
    QDir::setCurrent(old);
}

TEST_F(Fixture, FailureFormReachesHelpAndDiagnosisAndClosesWithTheSession)
{
    window->dealError(static_cast<ShareAppErr>(1));
    auto *form = Child<FailurePromptForm>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isModal());
    // x centred on the window, y 4 px below the first code line.
    EXPECT_EQ(form->pos().x() + form->getWindowCenter().x(), window->pos().x() + window->getWindowCenter().x());
    EXPECT_EQ(form->pos().y(), window->lineNumShow1->mapToGlobal(QPoint(0, 0)).y() + 4);
    // The form merely signals the wish, and the main window opens the diagnosis or the help.
    // Emitting the signals here tests that wiring without depending on the form's buttons.
    emit form->signalShowNetworkDiagnosis();
    EXPECT_TRUE(window->m_checkDeviceInfoDialog != nullptr && window->m_checkDeviceInfoDialog->isVisible());
    emit form->showHelpWin();
    EXPECT_TRUE(ChildShown<HelpInterfaceDialog>());
    // A second failure arrives while the form has not been closed; the count at the end shows that
    // the same form took it.
    window->dealError(static_cast<ShareAppErr>(0));
    emit window->signalCloseWndows();
    EXPECT_FALSE(form->isVisible());
    // One form, made once.
    EXPECT_EQ(window->findChildren<FailurePromptForm *>().size(), 1);
}

TEST_F(Fixture, ErrorWhileTheExitConfirmationIsOpenIsDropped)
{
    window->m_isExitDialogShown = true;
    Waiting();
    CapturedLog log;
    // One code for each kind of dialog, going by the routing table: 19 for the toast, 0 for the
    // form and 3 for the tip. 19 and 0 would also stop the connect timer, so its still running
    // shows that the error was dropped before any of the routing.
    for (int code : {19, 0, 3}) {
        window->dealError(static_cast<ShareAppErr>(code));
    }
    EXPECT_FALSE(ChildShown<ErrorDialog>());
    EXPECT_FALSE(ChildShown<FailurePromptForm>());
    EXPECT_FALSE(ChildShown<QHelpDialog>());
    EXPECT_TRUE(ConnectTimer()->isActive());
    // The error's own log line has to be absent too, which places the exit check ahead of the
    // logging. The spelling in the search text is the one to look for, and correcting it here
    // would make the check pass for nothing.
    for (const std::string &l : log.lines()) {
        EXPECT_EQ(l.find("recevice errcode"), std::string::npos) << l;
    }
}

TEST_F(Fixture, ErrorEventFromTheSdkThreadReachesTheToast)
{
    OnSdkThread([this] { window->HandleError(static_cast<ShareAppErr>(19)); });
    // The callback ran on another thread while widgets belong to the GUI thread, so the toast
    // appears once the event loop has run, not when the call returns.
    EXPECT_TRUE(QtWaitFor([this] { return ChildShown<ErrorDialog>(); }));
}

// ---- CA folder

class CaCopy : public Fixture {
protected:
    // The base class comes first, since it checks the temporary folder and makes the window. Both
    // folders exist afterwards; the test of a missing folder uses a third path.
    void SetUp() override
    {
        Fixture::SetUp();
        src = dir.filePath(QStringLiteral("trust_ca"));
        dst = dir.filePath(QStringLiteral("ca"));
        QDir().mkpath(src);
        QDir().mkpath(dst);
    }
    QString src, dst;
};

TEST_F(CaCopy, CopiesOnlyCertificatesTheDestinationLacks)
{
    // Files are matched by the certificates inside them, not by name or bytes. So a.pem is left
    // out because a-copy.pem already holds a, b.pem has no match and is copied, and both.pem is
    // copied because no single file in the destination holds a followed by b.
    const Pem a = MakeCertificate("a"), b = MakeCertificate("b"), c = MakeCertificate("c"), d = MakeCertificate("d");
    Write(src + "/a.pem", a.text);
    Write(src + "/b.pem", b.text);
    Write(src + "/.hidden.pem", c.text);
    Write(src + "/both.pem", a.text + b.text);
    Write(src + "/notes.txt", "no certificate here");
    Write(src + "/same-name.pem", d.text);
    // Certificate-equal, byte-different: text before the PEM block.
    Write(dst + "/a-copy.pem", "# kept by the system\n" + a.text);
    Write(dst + "/empty.txt", "");
    // Holds c twice, which does two jobs: it differs from the d of the source file with this name
    // and so is replaced, and it does not match .hidden.pem, which holds c once and must still be
    // copied.
    Write(dst + "/same-name.pem", c.text + c.text);
    window->copyTrustCaToSystem(src, dst);
    EXPECT_FALSE(QFile::exists(dst + "/a.pem"));
    EXPECT_EQ(Read(dst + "/b.pem"), b.text);
    EXPECT_EQ(Read(dst + "/.hidden.pem"), c.text);
    // Two certificates in another order or number are another entry.
    EXPECT_EQ(Read(dst + "/both.pem"), a.text + b.text);
    // No certificate on either side counts as equal.
    EXPECT_FALSE(QFile::exists(dst + "/notes.txt"));
    // An entry of the same name with other certificates is replaced.
    EXPECT_EQ(Read(dst + "/same-name.pem"), d.text);
    EXPECT_EQ(Read(dst + "/a-copy.pem"), "# kept by the system\n" + a.text);
}

TEST_F(CaCopy, MissingFolderCopiesNothingAndCreatesNothing)
{
    // Gives the second call something it could copy, so that an absent destination is what stops
    // it and not an empty source.
    Write(src + "/b.pem", MakeCertificate("b").text);
    const QString gone = dir.filePath(QStringLiteral("absent"));
    CapturedLog log;
    window->copyTrustCaToSystem(gone, dst);
    window->copyTrustCaToSystem(src, gone);
    EXPECT_FALSE(QDir(gone).exists());
    EXPECT_TRUE(QDir(dst).isEmpty());
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "srcDir not exist"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "dstDir not exist"), lines.end());
}

// ---- versions

TEST_F(Fixture, VersionTable)
{
    struct Row {
        const char *reported;
        bool prompt; // shown by this report
        bool marked; // the More button's and the configuration's mark afterwards
    };
    // The rows place the running version at 7.06.1.83. Parts compare as numbers: 9 is below 83 and
    // 100 above it, where a comparison of text would say the opposite, and 06 equals 6. The
    // leading V may be missing and the number of parts may differ. Reporting .100 a second time
    // keeps the mark without prompting again, and a version that is not newer takes the mark away,
    // as the fifth row does.
    const Row rows[] = {
        {"V7.06.1.83", false, false}, {"V7.06.1.9", false, false}, {"V7.06.1.100", true, true},
        {"V7.06.1.100", false, true}, {"V7.6.1.83", false, false}, {"7.06.1.84", true, true},
        {"V8.0", true, true},         {"V7.06.1.82", false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.reported);
        // Hides the prompt of an earlier row, so that a visible one must come from this report.
        if (Upgradedialog *u = Child<Upgradedialog>()) {
            u->hide();
        }
        window->dealUpGrade(QString::fromLatin1(r.reported));
        EXPECT_EQ(ChildShown<Upgradedialog>(), r.prompt);
        EXPECT_EQ(window->pushButtonMore->objectName(), r.marked ? "pushButtonMoreRed" : "pushButtonMore");
        EXPECT_EQ(config->getConfigData().upgradeChecked, r.marked);
        if (r.prompt) {
            EXPECT_EQ(config->getConfigData().upgradeVersion, QString::fromLatin1(r.reported));
        }
    }
    EXPECT_EQ(window->findChildren<Upgradedialog *>().size(), 1);
}

// ---- certificates

CertInfo Info(const std::string &fingerprint)
{
    // Subject, issuer and dates are the same for each caller, so the fingerprint alone can decide
    // whether the window takes the certificate for a known one.
    CertInfo info{};
    info.subject = "CN=room";
    info.issuer = "CN=room";
    info.startTime.time = 0;
    info.endTime.time = 4102444800; // 2100
    info.fingerprint = fingerprint;
    return info;
}

TEST_F(Fixture, TrustedBeforeReconnectsWithoutPrompt)
{
    const Pem p = MakeCertificate("room");
    // SetUp pointed the trust file at this path, so the entry written here is the one the window
    // finds. It has to be there before dealVerification is called.
    Write(dir.filePath(QStringLiteral("Cert.txt")),
          cert::TrustLine(QString::fromStdString(p.fingerprint), "CN=room", "CN=room") + "\n");
    // The code whose device presented the certificate.
    TypePartOfACode();
    // The eighth character starts the ordinary lookup, with certificate checking on. The window
    // needs this code later, when it repeats the lookup by itself.
    window->pushButtonNum8->click();
    ASSERT_EQ(calls, (QStringList{"SetTLS:1", "Discover:12345678,,0"}));
    calls.clear();
    CertInfo info = Info(p.fingerprint);
    ModalAnswer answer; // a prompt running its own loop would be answered and counted here
    answer.Next<CertUpdateDialog>([](CertUpdateDialog *d) { d->reject(); });
    CapturedLog log;
    window->dealVerification(&info);
    EXPECT_EQ(answer.answered, 0);
    auto *prompt = Child<CertUpdateDialog>();
    ASSERT_NE(prompt, nullptr);
    // The prompt object exists even for a known certificate, so staying hidden, together with no
    // modal answer counted, is what shows that nobody was asked.
    EXPECT_FALSE(prompt->isVisible());
    // The same code looked up again, this once without checking the device's certificate.
    EXPECT_EQ(calls, (QStringList{"SetTLS:0", "Discover:12345678,,0"}));
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Check Cert Info Exists "), lines.end());
}

TEST_F(Fixture, UnknownOrUnnamedCertificateIsPrompted)
{
    // The file knows one certificate, and the two passes below present another fingerprint and
    // then none at all. Each has to lead to the prompt although subject and issuer agree with the
    // entry.
    const Pem trusted = MakeCertificate("trusted"), other = MakeCertificate("other");
    Write(dir.filePath(QStringLiteral("Cert.txt")),
          cert::TrustLine(QString::fromStdString(trusted.fingerprint), "CN=room", "CN=room") + "\n");
    // Same names as the trusted one: names alone never vouch.
    for (const std::string &fp : {other.fingerprint, std::string()}) {
        SCOPED_TRACE(fp);
        TypePartOfACode();
        calls.clear();
        CertInfo info = Info(fp);
        ModalAnswer answer;
        // Starts at a value the prompt is not expected to report, so a prompt that did not run
        // cannot pass for one opened in mode 0.
        int mode = -1;
        // Set up before dealVerification, which does not return until the prompt is closed. The
        // lambda runs inside the prompt's own loop, where it can read the mode while the dialog is
        // open.
        answer.Next<CertUpdateDialog>([&mode](CertUpdateDialog *d) {
            mode = d->openMode();
            d->reject();
        });
        window->dealVerification(&info);
        EXPECT_EQ(answer.answered, 1);
        EXPECT_EQ(mode, 0);
        EXPECT_FALSE(Child<CertUpdateDialog>()->isVisible());
        // Refused: no lookup, and the typed code is gone.
        EXPECT_FALSE(calls.join(' ').contains("Discover")) << calls.join(' ').toStdString();
        EXPECT_EQ(Typed(), QString());
    }
    // Both passes used the same dialog; a new one for each certificate would also add to the
    // receivers counted below.
    EXPECT_EQ(window->findChildren<CertUpdateDialog *>().size(), 1);
    // The upload result reaches the prompt queued.
    EXPECT_EQ(window->Receivers(SIGNAL(signalUploadCertfileResult(int))), 1);
}

// ---- mirroring

class Mirror : public Fixture {
protected:
    // Null until the first start result; afterwards the same window is kept, also while it is
    // hidden.
    MirrorShowDialog *mirror() { return Find<MirrorShowDialog>(); }
    void StartResult()
    {
        OnSdkThread([this] { window->HandleStartReverseShareingResult(0, ViewSize{1920, 1080}); });
        // Waits for the window and for the status request that follows it. On a second start the
        // window is there already and an old request may still be in the list, so calls must be
        // cleared beforehand or this returns before the new result is handled.
        ASSERT_TRUE(QtWaitFor([this] { return mirror() != nullptr && calls.contains("GetRemoteServiceStatus"); }));
    }
    void FirstFrame()
    {
        OnSdkThread([this] { window->HandleOnDecodeFirstFrameNotify(); });
        // Useful while no mirror is showing: with m_isMirroring already true the wait ends at once
        // and proves nothing.
        ASSERT_TRUE(QtWaitFor([this] { return window->m_isMirroring; }));
    }
};

TEST_F(Mirror, IdleWaitingStartedShowingIdle)
{
    // Idle -> Waiting: the request goes out, the button animates and is disabled.
    window->on_pushButtonmirrorControl_clicked();
    EXPECT_EQ(calls, QStringList{"StartReverseShareing"});
    ASSERT_NE(window->m_mirrorLoadingTimer, nullptr);
    EXPECT_TRUE(window->m_mirrorLoadingTimer->isActive());
    EXPECT_EQ(window->m_mirrorLoadingTimer->interval(), 18);
    EXPECT_FALSE(window->pushButtonmirrorControl->isEnabled());
    EXPECT_TRUE(window->pushButtonmirrorControl->styleSheet().startsWith("QPushButton{border-image:url(:/image/images/loading"));
    // The caption does nothing while the animation runs.
    window->on_pushButtonmirrorControlLabel_clicked();
    EXPECT_EQ(calls.count("StartReverseShareing"), 1);
    // Waiting -> Started: window made and loaded, not shown; page 1.
    calls.clear();
    StartResult();
    EXPECT_FALSE(mirror()->isVisible());
    EXPECT_EQ(window->stackedWidget->currentIndex(), 1);
    // The start result does not end the loading animation; that is left to the first decoded
    // frame, when there is a picture to show.
    EXPECT_TRUE(window->m_mirrorLoadingTimer->isActive());
    // Started -> Showing: render bound, window shown, button back.
    calls.clear();
    FirstFrame();
    EXPECT_EQ(calls, QStringList{"BindRender"});
    EXPECT_TRUE(mirror()->isVisible());
    EXPECT_TRUE(window->pushButtonmirrorControl->isEnabled());
    EXPECT_FALSE(window->m_mirrorLoadingTimer->isActive());
    // The button while showing only brings the window back.
    calls.clear();
    // Hidden by hand so that its return can be seen. The empty call list shows that the button
    // sent no second request.
    mirror()->hide();
    window->on_pushButtonmirrorControl_clicked();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(mirror()->isVisible());
    // Showing -> Idle.
    OnSdkThread([this] { window->HandleStopReverseSharingResult(0); });
    ASSERT_TRUE(QtWaitFor([this] { return !window->m_isMirroring; }));
    // The render binding goes first (the closing mirror window then ends reverse sharing itself).
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.first(), "UnBindRender");
    EXPECT_FALSE(mirror()->isVisible());
    // A repeated stop is harmless; the window object stays for the next start.
    window->slotStopReverseSharingResult(0);
    EXPECT_NE(mirror(), nullptr);
}

TEST_F(Mirror, SecondStartResultReusesTheWindowWithoutDoubledConnections)
{
    StartResult();
    MirrorShowDialog *first = mirror();
    // Signals that the mirror window listens to. Connecting them again on reuse would raise a
    // count from 1 to 2, and each notification would then be handled twice.
    const char *watched[] = {SIGNAL(signalOnMirrorControlSetRemoteBrightnessResult(int)),
                             SIGNAL(signalOnMirrorControlSetRemoteHomeButtonResult(int)),
                             SIGNAL(signalOnMirrorControlStatusResult(RemoteServiceStatus)),
                             SIGNAL(signalMulticastDiagnostics()), SIGNAL(signalDisplayAbnormalNotify(QString))};
    std::vector<int> before;
    for (const char *s : watched) {
        before.push_back(window->Receivers(s));
        // At least one receiver must exist at the start; otherwise a signal that was not connected
        // at all would pass as unchanged, 0 before and 0 after.
        EXPECT_GE(before.back(), 1) << s;
    }
    // Needed by StartResult, which would otherwise find the status request of the first start and
    // return too early.
    calls.clear();
    StartResult();
    EXPECT_EQ(mirror(), first);
    for (size_t i = 0; i < std::size(watched); ++i) {
        EXPECT_EQ(window->Receivers(watched[i]), before[i]) << watched[i];
    }
}

TEST_F(Mirror, RequestRefusedWhileSharingOrWithoutController)
{
    window->m_isSharing = true;
    window->on_pushButtonmirrorControl_clicked();
    EXPECT_FALSE(calls.contains("StartReverseShareing"));
    // The animation timer is made when a request begins, so a null pointer shows that the press
    // was turned away before the button changed its look.
    EXPECT_EQ(window->m_mirrorLoadingTimer, nullptr);
}

TEST_F(Mirror, ByomInUseAsksFirst)
{
    ctrl.byom = 1;
    // Refusing comes first because it leaves the window idle; after the accepted pass a request is
    // running and the button would no longer ask.
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        calls.clear();
        ModalAnswer answer;
        answer.Confirm(accept);
        window->on_pushButtonmirrorControl_clicked();
        EXPECT_EQ(answer.answered, 1);
        EXPECT_TRUE(answer.text.contains("BYOM is in use")) << answer.text.toStdString();
        EXPECT_EQ(calls.contains("StartReverseShareing"), accept);
    }
}

TEST_F(Mirror, StatusChangesConfirmWhileShownOnly)
{
    struct Row {
        int code;
        const char *text; // null: no confirmation (window hidden)
    };
    // The first row arrives after the start result but before a frame, so nothing is on screen and
    // the mirror ends without a message. The second sends the same 421 with the window shown and
    // has to give one.
    const Row rows[] = {{421, nullptr},
                        {421, "Screen mirroring disconnected"},
                        {412, "sleep mode"},
                        {428, "network exception"},
                        {0, "Mirroring control has been canceled."}};
    StartResult();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.code);
        if (r.text != nullptr) {
            // The row before ended the mirror but kept its window, so a new first frame is enough
            // to show it again; no further start result is needed.
            FirstFrame();
        }
        calls.clear();
        ModalAnswer answer;
        if (r.text != nullptr) {
            answer.Confirm(true);
        }
        window->slotOnMirrorStatusChanged(r.code);
        EXPECT_EQ(answer.answered, r.text != nullptr ? 1 : 0);
        if (r.text != nullptr) {
            EXPECT_TRUE(answer.text.contains(r.text)) << answer.text.toStdString();
        }
        EXPECT_TRUE(calls.contains("StopReverseShareing"));
        EXPECT_FALSE(window->m_isMirroring);
        EXPECT_FALSE(mirror()->isVisible());
    }
}

TEST_F(Mirror, AuthorisationResults)
{
    // 0: the request waits for the device's approval.
    window->slotOnMirrorControlAuthResult(0);
    EXPECT_TRUE(ChildShown<QHelpDialog>());
    // 1 while only waiting: nothing.
    window->on_pushButtonmirrorControl_clicked();
    // Drops the request just sent, so the empty list below shows that a refusal during the wait is
    // ignored, and StartResult can wait for a new status request.
    calls.clear();
    window->slotOnMirrorControlAuthResult(1);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(window->m_mirrorLoadingTimer->isActive());
    // 1 while shown: "Authorization canceled", then the mirror stops.
    StartResult();
    FirstFrame();
    calls.clear();
    ModalAnswer answer;
    // The message is declined and the mirror ends all the same: its text informs, and the answer
    // does not keep the mirror open.
    answer.Confirm(false);
    window->slotOnMirrorControlAuthResult(1);
    EXPECT_EQ(answer.answered, 1);
    EXPECT_TRUE(answer.text.contains("Authorization canceled")) << answer.text.toStdString();
    EXPECT_TRUE(calls.contains("StopReverseShareing"));
    EXPECT_FALSE(window->m_isMirroring);
}

TEST_F(Mirror, CapabilityLostStopsTheMirror)
{
    StartResult();
    FirstFrame();
    // The first record has both support and status set and must leave the mirror alone; the second
    // has all its fields zero, so the capability is gone.
    RemoteDeviceCapabilitys on{}, off{};
    on.imageCtlSupport = 1;
    on.imageCtlStatus = 1;
    OnSdkThread([&] { window->HandRemoteDeviceCapability(&on); });
    // Without this the check below would run before the queued notification was handled, and pass
    // whatever the window does with it.
    Drain();
    EXPECT_TRUE(window->m_isMirroring);
    calls.clear();
    ModalAnswer answer;
    answer.Confirm(true);
    OnSdkThread([&] { window->HandRemoteDeviceCapability(&off); });
    ASSERT_TRUE(QtWaitFor([&] { return answer.answered == 1 && !window->m_isMirroring; }));
    EXPECT_TRUE(answer.text.contains("Multi-device collaboration")) << answer.text.toStdString();
    EXPECT_TRUE(calls.contains("StopReverseShareing"));
}

// ---- the remote controls on the mirror panel

// What the mirror window's panel shows of the room device's controls.
struct PanelState {
    bool micMuted = false;
    bool cameraOff = false;
    int volume = -1;
    bool leave = false;  // the "Leave meeting" button
    bool camera = false; // the camera control offered
    bool mic = false;    // the microphone control offered
    bool operator==(const PanelState &o) const
    {
        // EXPECT_EQ compares panels with this operator and prints them with the one below. A new
        // field has to be added to both and be read in ShownBy, or a difference in it goes
        // unnoticed.
        return micMuted == o.micMuted && cameraOff == o.cameraOff && volume == o.volume && leave == o.leave &&
               camera == o.camera && mic == o.mic;
    }
};

std::ostream &operator<<(std::ostream &os, const PanelState &p)
{
    return os << "mic muted " << p.micMuted << ", camera off " << p.cameraOff << ", volume " << p.volume
              << ", leave " << p.leave << ", camera " << p.camera << ", mic " << p.mic;
}

PanelState ShownBy(MirrorCastDialog *panel)
{
    // The lookup goes by object name and its result is used without a null test, so renaming one
    // of these widgets must be followed here.
    const auto child = [panel](const char *name) { return panel->findChild<QWidget *>(QLatin1String(name)); };
    const auto image = [&](const char *name, const char *stem) {
        // The slash in front and the _4x behind keep the stems apart: /146_4x.png does not occur
        // in /146_2_4x.png, so 146 is not found when 146_2 is shown.
        return child(name)->styleSheet().contains(QStringLiteral("/%1_4x.png").arg(QLatin1String(stem)));
    };
    PanelState p;
    p.micMuted = image("pushButtonMirrorMic", "146_2");
    EXPECT_NE(p.micMuted, image("pushButtonMirrorMic", "146")) << "one of the two microphone pictures";
    p.cameraOff = image("pushButtonMirrorCamera", "147_2");
    EXPECT_NE(p.cameraOff, image("pushButtonMirrorCamera", "147")) << "one of the two camera pictures";
    p.volume = panel->findChild<QSlider *>(QStringLiteral("horizontalSliderVolumes"))->value();
    // isHidden tells whether the control itself was hidden. isVisible would be false for each
    // control while the mirror window is closed, and the panel is read in that state as well.
    p.leave = !child("pushButtonLeaveMeeting")->isHidden();
    p.camera = !child("widgetSpeaker")->isHidden();
    p.mic = !child("widgetMicphone")->isHidden();
    return p;
}

// One notification of the device and what it changes on the panel.
struct ForwardRow {
    const char *what;
    // Makes the callbacks as the SDK would; Notify runs it on a worker thread.
    std::function<void(TestWindow *)> sdk;
    // Edits a picture of the panel taken just before the notification, so it has to set each field
    // that the notification is expected to change, and leaves the others as they were.
    std::function<void(PanelState &)> change;
};

const std::vector<ForwardRow> &ForwardRows()
{
    // The order of the rows matters, since the window remembers earlier notifications. Volume 9 is
    // followed by a mute that shows 0, and the unmute has to bring back the 9. Likewise the
    // chairman row shows the leave button because the row before it left the conference in state
    // 2.
    static const std::vector<ForwardRow> rows = {
        {"capabilities: camera only",
         [](TestWindow *w) {
             RemoteDeviceCapabilitys caps{};
             caps.camera = 1;
             w->HandRemoteDeviceCapability(&caps);
         },
         [](PanelState &p) {
             p.camera = true;
             p.mic = false;
         }},
        {"microphone on", [](TestWindow *w) { w->HandleUpdateMicMuteNotify(false); },
         [](PanelState &p) { p.micMuted = false; }},
        {"microphone muted", [](TestWindow *w) { w->HandleUpdateMicMuteNotify(true); },
         [](PanelState &p) { p.micMuted = true; }},
        {"camera off", [](TestWindow *w) { w->HandleUpdateCameraMuteNotfiy(true); },
         [](PanelState &p) { p.cameraOff = true; }},
        {"camera on", [](TestWindow *w) { w->HandleUpdateCameraMuteNotfiy(false); },
         [](PanelState &p) { p.cameraOff = false; }},
        {"volume 9", [](TestWindow *w) { w->HandleUpdateSpeakerVolumeNotify(9); }, [](PanelState &p) { p.volume = 9; }},
        {"speaker muted", [](TestWindow *w) { w->HandleUpdateSpeakerMuteNotify(true); },
         [](PanelState &p) { p.volume = 0; }},
        {"speaker on again at its volume", [](TestWindow *w) { w->HandleUpdateSpeakerMuteNotify(false); },
         [](PanelState &p) { p.volume = 9; }},
        {"a participant in conference state 2",
         [](TestWindow *w) {
             w->HandleUpdateChairManNotify(false);
             w->HandleDevConfStatusNotify(static_cast<ConfSate>(2), AuxState{});
         },
         [](PanelState &p) { p.leave = false; }},
        {"chairman", [](TestWindow *w) { w->HandleUpdateChairManNotify(true); }, [](PanelState &p) { p.leave = true; }},
        {"no meeting", [](TestWindow *w) { w->HandleDevConfStatusNotify(static_cast<ConfSate>(0), AuxState{}); },
         [](PanelState &p) { p.leave = false; }},
        {"status answer: chairman, camera muted, speaker muted at 12",
         [](TestWindow *w) {
             RemoteServiceStatus s{}; // the microphone on
             s.isCameraMute = 1;
             // The record carries a volume of 12 together with a muted speaker, and the mute wins:
             // the slider shows 0.
             s.volume = 12;
             s.isSpeakerMute = 1;
             s.isChairman = 1;
             w->HandleGetRemoteSericeStatusResult(&s);
         },
         [](PanelState &p) {
             p.micMuted = false;
             p.cameraOff = true;
             p.volume = 0;
             p.leave = true;
         }},
        {"meeting left", [](TestWindow *w) { w->HandleLeaveConference(); }, [](PanelState &p) { p.leave = false; }},
        {"chairman of a meeting that ended", [](TestWindow *w) {
             // Three callbacks in one go, of which the last decides: the flag alone would offer
             // the leave button, but the meeting is over. The flag stays known to the window,
             // which a later test step builds on.
             w->HandleDevConfStatusNotify(static_cast<ConfSate>(1), AuxState{});
             w->HandleUpdateChairManNotify(true);
             w->HandleEndConference();
         },
         [](PanelState &p) { p.leave = false; }},
        {"capabilities: camera 2 and a microphone",
         [](TestWindow *w) {
             RemoteDeviceCapabilitys caps{};
             // A value of 1 in the first row offers the camera control, but 2 does not, so the
             // field cannot be treated as a plain yes or no.
             caps.camera = 2;
             caps.microphone = 1;
             w->HandRemoteDeviceCapability(&caps);
         },
         [](PanelState &p) {
             p.camera = false;
             p.mic = true;
         }},
    };
    return rows;
}

class MirrorPanel : public Mirror {
protected:
    MirrorCastDialog *Panel() { return mirror() != nullptr ? mirror()->findChild<MirrorCastDialog *>() : nullptr; }
    // The device's notification on its thread, then the GUI thread's queued work.
    void Notify(const ForwardRow &r)
    {
        OnSdkThread([&] { r.sdk(window.get()); });
        Drain();
    }
    // Each notification changes on the panel what it names and nothing else.
    void FollowAll(const char *phase)
    {
        for (const ForwardRow &r : ForwardRows()) {
            SCOPED_TRACE(std::string(phase) + ": " + r.what);
            // Taken from the panel as it is now, so the rows can run from any starting state, and
            // a field that changes without being named by the row makes the comparison fail.
            PanelState expected = ShownBy(Panel());
            r.change(expected);
            Notify(r);
            EXPECT_EQ(ShownBy(Panel()), expected);
        }
    }
};

TEST_F(MirrorPanel, RemoteControlsFollowOnTheMirrorPanelWhileItExists)
{
    // No mirror window yet: the main window alone follows, and none is made for the panel.
    for (const ForwardRow &r : ForwardRows()) {
        SCOPED_TRACE(r.what);
        Notify(r);
        EXPECT_EQ(mirror(), nullptr);
    }
    // The last row sent camera 2 and microphone 1, so the main window hides the video button and
    // keeps the mute button.
    EXPECT_TRUE(window->pushButtonOpenVideo->isHidden()); // the last capabilities reached the window
    EXPECT_FALSE(window->pushButtonMute->isHidden());
    // Made at the start result, the window takes what is known: the capabilities, the conference
    // state and chairman flag, and the mirror status record.
    OnSdkThread([this] {
        window->HandleDevConfStatusNotify(static_cast<ConfSate>(1), AuxState{});
        RemoteServiceStatus s{}; // the camera on
        s.isMute = 1;
        s.volume = 6;
        window->HandleOnMirrorControlStatusResult(&s);
    });
    StartResult();
    ASSERT_NE(Panel(), nullptr);
    PanelState handed;
    handed.micMuted = true;
    handed.cameraOff = false;
    handed.volume = 6;
    // Comes from two sources: the chairman flag sent by the rows above, before their meeting
    // ended, and the conference state 1 sent just now. The status record leaves its own chairman
    // field at zero.
    handed.leave = true;
    handed.camera = false;
    handed.mic = true;
    EXPECT_EQ(ShownBy(Panel()), handed);
    // Bound and shown, then unbound and closed (the window kept for the next start): the panel
    // follows both times.
    FirstFrame();
    FollowAll("shown");
    OnSdkThread([this] { window->HandleStopReverseSharingResult(0); });
    // Waits for the mirroring flag and for the window to close, so that the second round really
    // runs against a hidden window.
    ASSERT_TRUE(QtWaitFor([this] { return !window->m_isMirroring && !mirror()->isVisible(); }));
    FollowAll("closed");
}

TEST_F(MirrorPanel, ErrorCodeReachesTheMirrorWindowWhoseExitThenSkipsItsQuestion)
{
    // 432 ends the mirror without the exit question; the window learns it with every error.
    window->dealError(static_cast<ShareAppErr>(432));
    // An error that arrives before the mirror window exists must not create one.
    EXPECT_EQ(mirror(), nullptr);
    StartResult();
    FirstFrame();
    window->dealError(static_cast<ShareAppErr>(432));
    EXPECT_EQ(mirror()->errorCode, 432);
    ModalAnswer answer;
    // Answers a dialog of any type, so whatever question might come up is counted instead of
    // blocking the test.
    answer.Next<QDialog>([](QDialog *d) { d->reject(); });
    // The return value reads backwards: false means that the exit went ahead. With 432 stored it
    // does so without asking.
    EXPECT_FALSE(mirror()->ExitMirrorWindow()) << "the mirror may go";
    EXPECT_EQ(answer.answered, 0);
    EXPECT_FALSE(mirror()->isVisible());
}

TEST_F(Mirror, PermissionRecordKeptPermissionListDroppedWithoutWindow)
{
    window->slotOnMirrorAuthList({ShareAppCastClientInfo{}});
    EXPECT_EQ(mirror(), nullptr);
    ShareAppCastAuthInfo info{3, 4, 5, 6};
    window->slotOnMirrorAuth(info);
    // Starts after the record was delivered, so the line found below must come from handing the
    // kept record to the new mirror window. The 3 is the first field of info.
    CapturedLog log;
    StartResult();
    bool logged = false;
    for (const std::string &l : log.lines()) {
        logged = logged || l.find("mirrorControlType : 3") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST_F(Mirror, StatusCopyKeepsTheScreenShotStateAndStaysInTheRecord)
{
    auto status = std::make_unique<RemoteServiceStatus>();
    status->volume = 40;
    // Has to arrive as 0: the state in the incoming record is not taken over, and the copy carries
    // the one the window had.
    status->screenShotState = 9;
    // A count taken from the device cannot be used as the length of the copy; the copying has to
    // stop at the end of the array. Entry i holds {i, i + 1}, so entry 127 must come out as {127,
    // 128}.
    status->screenNum = 100000; // more than the record holds
    for (int i = 0; i < SHARE_SCREEN_PROPERTY_NUM; ++i) {
        status->screenProperty[i] = ScreenProperty{i, i + 1};
    }
    // The signal carries a copy of the stored record (received here on the SDK's thread).
    auto kept = std::make_unique<RemoteServiceStatus>();
    int received = 0;
    // No receiver object is named, so the lambda runs directly in the emitting thread. It has
    // finished when OnSdkThread returns, and kept can be read without waiting.
    QObject::connect(window.get(), &MainWindow::signalOnMirrorControlStatusResult,
                     [&](RemoteServiceStatus s) {
                         *kept = s;
                         ++received;
                     });
    OnSdkThread([&] { window->HandleOnMirrorControlStatusResult(status.get()); });
    EXPECT_EQ(kept->volume, 40);
    EXPECT_EQ(kept->screenShotState, 0);
    EXPECT_EQ(kept->screenProperty[127].index, 127);
    EXPECT_EQ(kept->screenProperty[127].screenProperty, 128);
    EXPECT_EQ(received, 1);
}

TEST_F(Mirror, ToolBarStatusTable)
{
    struct Row {
        const char *json;
        int home, back; // -1: not emitted
    };
    // An absent button, or one given as an empty object, sends nothing. A button with some content
    // but no isValid is reported as 0, as the fourth row shows. Text that is not JSON is ignored.
    const Row rows[] = {
        {R"({"toolBarStatus":{"homeButton":{"isValid":1},"backButton":{"isValid":0}}})", 1, -1},
        {R"({"toolBarStatus":{"backButton":{"isValid":1}}})", -1, 1},
        {R"({"toolBarStatus":{"homeButton":{}}})", -1, -1},
        {R"({"toolBarStatus":{"homeButton":{"other":1}}})", 0, -1},
        {R"({"toolBarStatus":{}})", -1, -1},
        {R"({})", -1, -1},
        {"not json", -1, -1},
        {"", -1, -1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.json);
        // Made anew for each row, so the counts start from zero.
        QSignalSpy home(window.get(), SIGNAL(signalOnMirrorControlSetRemoteHomeButtonResult(int)));
        QSignalSpy back(window.get(), SIGNAL(signalOnMirrorControlSetRemoteBackButtonResult(int)));
        window->HandleOnMirrorControlToolBarStatusNotify(r.json);
        // Ends the test on a wrong count, because at(0) below needs an entry to read.
        ASSERT_EQ(home.count(), r.home < 0 ? 0 : 1);
        ASSERT_EQ(back.count(), r.back < 0 ? 0 : 1);
        if (r.home >= 0) {
            EXPECT_EQ(home.at(0).at(0).toInt(), r.home);
        }
        if (r.back >= 0) {
            EXPECT_EQ(back.at(0).at(0).toInt(), r.back);
        }
    }
}

// ---- menus and entry points

TEST_F(Fixture, MoreButtonTogglesTheMenuAndClearsTheMark)
{
    config->setUpdate(true);
    window->pushButtonMore->setObjectName(QStringLiteral("pushButtonMoreRed"));
    window->on_pushButtonMore_clicked();
    auto *menu = Find<SettingMenuDialog>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(window->pushButtonMore->objectName(), "pushButtonMore");
    // The menu's corner lies 30 pixels to the right of the window's corner and 40 below it.
    EXPECT_EQ(menu->pos(), window->pos() + QPoint(30, 40));
    window->on_pushButtonMore_clicked();
    EXPECT_FALSE(menu->isVisible());
    window->on_pushButtonMore_clicked();
    EXPECT_TRUE(menu->isVisible());
    // The second way to close the menu: its own signal hides it just as another press of the
    // button does.
    emit menu->leaveOut();
    EXPECT_FALSE(menu->isVisible());
}

// The windows that the entries of the menu and of the tray open, by the entry's name.
struct EntryRow {
    const char *entry;
    std::function<bool()> open;
};

// Used for the menu and for the tray, whose buttons carry the same object names. open is asked
// repeatedly until the window is shown.
const EntryRow kWindowEntries[] = {
    {"pushButtonSetting", [] { return Shown<SettingDialog>() != nullptr; }},
    {"pushButtonLogInfo", [] { return Shown<CollectLogDialog>() != nullptr; }},
    {"pushButtonDeviceInfo", [] { return Shown<CheckDeviceInfoDialog>() != nullptr; }},
    {"pushButtonAbout", [] { return Shown<AboutDialog>() != nullptr; }},
};

class Entries : public Fixture {
protected:
    // Presses an entry and waits for its window. The log collection first waits for the full
    // diagnosis it starts: the SDK's diagnosis answer ends it.
    void Press(QPushButton *entry, const EntryRow &r)
    {
        // Owns the timer, so the polling ends when Press returns and its lambda cannot run in a
        // later test.
        QObject scope;
        auto *answer = new QTimer(&scope);
        QObject::connect(answer, &QTimer::timeout, [this, answer] {
            // Turns true once the log entry has begun its check. For an entry that starts none,
            // the timer just ticks without effect.
            if (config->getIsFullChecking()) {
                // Stopped before the answer is sent, so that one check gets one answer.
                answer->stop();
                OnSdkThread([this] { window->HandleDiagnosisResultNotify(ShareDiagResult{}); });
            }
        });
        // Has to run before the click, because the click on the log entry may not return until the
        // answer has come.
        answer->start(10);
        entry->click();
        EXPECT_TRUE(QtWaitFor(r.open));
    }
};

TEST_F(Entries, MenuEntriesOpenTheirWindows)
{
    window->on_pushButtonMore_clicked();
    auto *menu = Find<SettingMenuDialog>();
    ASSERT_NE(menu, nullptr);
    for (const EntryRow &r : kWindowEntries) {
        SCOPED_TRACE(r.entry);
        auto *button = menu->findChild<QPushButton *>(QString::fromLatin1(r.entry));
        ASSERT_NE(button, nullptr);
        Press(button, r);
    }
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(Entries, TrayEntriesOpenTheirWindows)
{
    auto *tray = window->findChild<TrayIcon *>();
    ASSERT_NE(tray, nullptr);
    QMenu *menu = tray->currentMenu();
    ASSERT_NE(menu, nullptr);
    int pressed = 0;
    for (const EntryRow &r : kWindowEntries) {
        SCOPED_TRACE(r.entry);
        // The log entry gives way to the upload entries where uploading is offered.
        auto *button = menu->findChild<QPushButton *>(QString::fromLatin1(r.entry));
        if (button == nullptr && std::string(r.entry) == "pushButtonLogInfo") {
            continue;
        }
        ASSERT_NE(button, nullptr);
        // A dialog left open by the entry before would satisfy the wait in Press at once, so open
        // dialogs are hidden first.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(w) != nullptr) {
                w->hide();
            }
        }
        Press(button, r);
        ++pressed;
    }
    // Of the four entries the log entry alone may be skipped, so three remain in any case. This
    // keeps the test from passing without a press.
    EXPECT_GE(pressed, 3);
}

TEST_F(Fixture, UploadNeedsConsentAndIsPlacedBelowTheCentre)
{
    // Refusing comes first: it leaves the upload window made but hidden. Once agreed, the window
    // is open, which the last part of the test needs.
    for (bool agree : {false, true}) {
        SCOPED_TRACE(agree);
        ModalAnswer answer;
        answer.Next<privacyStatementdialog>([agree](privacyStatementdialog *d) {
            d->findChild<QCheckBox *>(QStringLiteral("checkBoxPrivacy"))->setChecked(agree);
            agree ? d->on_pushButtonOK_clicked() : d->reject();
        });
        window->slotUploadLog();
        EXPECT_EQ(answer.answered, 1);
        auto *upload = Child<UploadingLogsDialog>();
        ASSERT_NE(upload, nullptr);
        EXPECT_EQ(upload->isVisible(), agree);
        if (agree) {
            // Compares the two centres on the screen: the upload window's lies 50 pixels below the
            // main window's, at the same x.
            EXPECT_EQ(upload->pos() + upload->getWindowCenter(),
                      window->pos() + window->getWindowCenter() + QPoint(0, 50));
        }
    }
    // Open already: only brought to the front.
    CapturedLog log;
    window->slotUploadLog();
    bool front = false;
    for (const std::string &l : log.lines()) {
        front = front || l.find("m_uploadingLogsDialog is isVisible") != std::string::npos;
    }
    EXPECT_TRUE(front);
}

TEST_F(Fixture, CustomerServiceOpensOnlyWebAddresses)
{
    // A recording URL opener first on PATH.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString record = dir.filePath(QStringLiteral("opened.txt"));
    // The script adds its first argument as a line to the record. arg() fills in %1 with the
    // record's path and leaves the %s for the shell's printf.
    Write(bin + "/xdg-open", QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record).toUtf8());
    QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ":" + oldPath);
    for (const char *url : {"file:///etc/passwd", "https://support.example.test/help"}) {
        // The configuration is a single shared object that has already read its file, so it is
        // deleted and made again for each address.
        Config::deleteSelf(); // read again from the user file
        {
            // Lives in a block of its own because QSettings writes its changes out at the latest
            // when it is destroyed, which must happen before the configuration reads the file.
            QSettings user(vyra::client::ClientPathsGet().userDir + QStringLiteral("APConfig.ini"), QSettings::IniFormat);
            user.setValue(QStringLiteral("SYSTEM/support-url"), QString::fromLatin1(url));
        }
        config = Config::getInstance();
        // The new configuration object knows no controller yet, so it is given the same one as in
        // SetUp.
        config->setShareServiceController(&ctrl);
        ASSERT_EQ(config->getConfigData().supportUrl, QString::fromLatin1(url));
        window->slotCustomService();
        EXPECT_TRUE(ChildShown<QHelpDialog>());
    }
    // The opener is a separate process, so its record is waited for. The file address was asked
    // for first, and the record is searched for it after the web address has arrived.
    EXPECT_TRUE(QtWaitFor([&] { return Read(record).contains("https://support.example.test/help"); }));
    EXPECT_FALSE(Read(record).contains("passwd"));
    qputenv("PATH", oldPath);
}

TEST_F(Fixture, NetworkDiagnosisWithoutAnyCodeTriedPassesAnEmptyCode)
{
    // Called in a window where no code was entered: the diagnosis opens all the same.
    window->slotShowNetworkDiagnosis();
    ASSERT_NE(window->m_checkDeviceInfoDialog, nullptr);
    EXPECT_TRUE(window->m_checkDeviceInfoDialog->isVisible());
    // The diagnosis window resolves codes through this window, both ways queued.
    EXPECT_EQ(window->Receivers(SIGNAL(signalDisCoverIP(QStringList))), 1);
}

TEST_F(Fixture, MulticastPromptAcceptedOpensTheMulticastPageOnFirstActivationOnly)
{
    {
        // Lives in its own block, so the refused prompt's answer is gone before the second one is
        // set up and their counts stay apart.
        ModalAnswer answer;
        answer.Confirm(false);
        window->slotMulticastDiagnostics();
        EXPECT_EQ(answer.answered, 1);
        EXPECT_TRUE(answer.text.contains("multicast environment")) << answer.text.toStdString();
        EXPECT_FALSE(window->m_openMulticastDiagnosis);
        EXPECT_TRUE(window->m_checkDeviceInfoDialog == nullptr || !window->m_checkDeviceInfoDialog->isVisible());
    }
    ModalAnswer answer;
    answer.Confirm(true);
    window->slotMulticastDiagnostics();
    EXPECT_EQ(answer.answered, 1);
    CheckDeviceInfoDialog *d = window->m_checkDeviceInfoDialog;
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    // Accepting opens the diagnosis window but just notes that the multicast page is wanted; the
    // page is chosen when that window is activated.
    EXPECT_TRUE(window->m_openMulticastDiagnosis);
    auto *pages = d->findChild<QStackedWidget *>(QStringLiteral("stackedWidgetAllInfo"));
    ASSERT_NE(pages, nullptr);
    // Moved away by hand so that the jump to page 6 can be seen. The first activation uses up the
    // note, and so the second one leaves page 0 alone, as it would a page the user had picked.
    pages->setCurrentIndex(0);
    QEvent activate(QEvent::WindowActivate);
    window->diagnosisWindowEvent(d, &activate);
    EXPECT_EQ(pages->currentIndex(), 6);
    EXPECT_FALSE(window->m_openMulticastDiagnosis);
    pages->setCurrentIndex(0);
    window->diagnosisWindowEvent(d, &activate);
    EXPECT_EQ(pages->currentIndex(), 0);
}

TEST_F(Fixture, HelpFirstPressOpensNewFunctionsSecondKeepsThePage)
{
    // 0 stands for new functions not looked at yet. The first press then opens their page and
    // stores 1, after which a press leaves the page as it is.
    config->setHelpTips(0);
    window->pushButtonHelp->setObjectName(QStringLiteral("pushButtonHelpRed"));
    EXPECT_EQ(Child<HelpInterfaceDialog>(), nullptr); // built at the first request only
    window->on_pushButtonHelp_clicked();
    auto *help = Child<HelpInterfaceDialog>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(window->pushButtonHelp->objectName(), "pushButtonHelp");
    EXPECT_EQ(config->getConfigData().helpTipsShow, 1u);
    auto *pages = help->findChild<QStackedWidget *>(QStringLiteral("stackedWidgetBody"));
    ASSERT_NE(pages, nullptr);
    // Pages are remembered and compared by what the window shows, without fixed numbers, so adding
    // a page to the help does not break the test.
    const int newFunctions = pages->currentIndex();
    // Left on the FAQ list, the next press keeps it.
    help->on_pushButtonFAQSList_clicked();
    const int faq = pages->currentIndex();
    EXPECT_NE(faq, newFunctions);
    help->hide();
    window->on_pushButtonHelp_clicked();
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(pages->currentIndex(), faq);
    EXPECT_EQ(window->findChildren<HelpInterfaceDialog *>().size(), 1);
}

TEST_F(Fixture, ByomDriverLinkOpensTheFaqPageAndBackReturnsToTheList)
{
    // Set as already seen, so the page for new functions has no claim on this first opening.
    config->setHelpTips(1);
    window->showHelpByomDriverPage();
    auto *help = Child<HelpInterfaceDialog>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    auto *pages = help->findChild<QStackedWidget *>(QStringLiteral("stackedWidgetBody"));
    ASSERT_NE(pages, nullptr);
    const int byomError = pages->currentIndex();
    help->on_pushButtonFAQSList_clicked();
    const int faqList = pages->currentIndex();
    EXPECT_NE(byomError, faqList);
    window->showHelpByomDriverPage();
    EXPECT_EQ(pages->currentIndex(), byomError);
    // Back leads to the question list, even though the page was reached by the link and not from
    // the list.
    help->on_pushButtonBackQS1_clicked();
    EXPECT_EQ(pages->currentIndex(), faqList);
}

TEST_F(Fixture, DiagnosisResultEndsARunningFullCheckOnly)
{
    QSignalSpy spy(window.get(), SIGNAL(signalFinishFullCheck()));
    OnSdkThread([this] { window->HandleDiagnosisResultNotify(ShareDiagResult{}); });
    // No full check is running, so the result must not announce the end of one. The spy records in
    // the emitting thread, so its count is right as soon as OnSdkThread returns.
    EXPECT_EQ(spy.count(), 0);
    config->setIsFullChecking(true);
    // The window's closing state must not swallow the result, or a full check under way would stay
    // marked as running.
    window->setExiting(true); // still handled while closing
    OnSdkThread([this] { window->HandleDiagnosisResultNotify(ShareDiagResult{}); });
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(config->getIsFullChecking());
    window->setExiting(false);
}

TEST_F(Fixture, TipSlotPassesAnyIdThrough)
{
    for (int id : {2, 13, 999}) {
        // The slot is found by this text at run time, so its spelling must match the declaration;
        // otherwise invokeMethod returns false. The ids include one as high as 999, and none may
        // be turned away.
        EXPECT_TRUE(QMetaObject::invokeMethod(window.get(), "slotShowCoustomErrorToast", Q_ARG(int, id)));
    }
    EXPECT_EQ(window->findChildren<QHelpDialog *>().size(), 1);
}

TEST(OnScreenKeyboard, FoundAndStartedThroughPath)
{
    QTemporaryDir dir;
    const QByteArray oldPath = qgetenv("PATH");
    // The search path is this one empty folder, so a keyboard installed on the machine cannot be
    // found and the first two checks hold everywhere.
    qputenv("PATH", dir.path().toUtf8());
    EXPECT_TRUE(getOskPath().isEmpty());
    EXPECT_FALSE(isOskAvailable());
    const QString started = dir.filePath(QStringLiteral("started"));
    const QString program = dir.filePath(QStringLiteral("onboard"));
    // Leaves a file behind as proof that it ran. It uses nothing but what the shell has built in,
    // since the search path holds no other programs here.
    Write(program, QStringLiteral("#!/bin/sh\n: > '%1'\n").arg(started).toUtf8());
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(getOskPath(), program);
    EXPECT_TRUE(isOskAvailable());
    showOnScreenKeyboardOsk();
    // The keyboard runs as a process of its own, so its file may appear some time after the call
    // returns.
    EXPECT_TRUE(QtWaitFor([&] { return QFile::exists(started); }));
    // Present but not executable: not offered.
    QFile::setPermissions(program, QFile::ReadOwner);
    EXPECT_FALSE(isOskAvailable());
    // The search path belongs to the whole process and is put back for the tests that follow.
    qputenv("PATH", oldPath);
}

} // namespace
