// The code page and the connection road of the main window (offscreen) with a recording SDK
// controller and the client configuration over the real configuration service: keys and keypad
// into the code boxes, the two code lengths, the suggestion list's completion, the discovery
// each path asks for (arguments, certificate checking), the connect time-out, the lookup for the
// diagnosis, and the connection and disconnection results called from a worker thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ErrorDialog.h"
#include "InputAssociationDialog.h"
#include "MainWindow.h"
#include "NotifyUIEvent.h"
#include "ShareEventHandler.h"
#include "captured_log.h"
#include "settings_test_util.h"
#include "vyra_test_qt.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace settings_test;
using namespace device::vyra;
using vyra::test::QtWaitFor;
using vyra::test::Drain;
using vyra::test::OnSdkThread;

// Records the discovery road's calls in the same list as the other controller calls.
class Controller : public RecordingController {
public:
    explicit Controller(QStringList *calls) : RecordingController(calls), calls_(calls) {}
    // The version goes into the call list, where its place relative to Discover can be compared.
    // The certificate folder is kept apart in ca, because it is known only at run time and the
    // expected call texts are fixed.
    int SetTLS(ShareTlsInfo &info) override
    {
        *calls_ << QStringLiteral("SetTLS:%1").arg(info.tlsVersion);
        ca = info.caCertPath;
        return 0;
    }
    // An empty address leaves nothing between the commas, as in "Discover:1234ABCD,,0". The call
    // sends no discovery result by itself: a test that needs one hands it to the window or the
    // event handler.
    int Discover(const std::string &code, const std::string &address, int port) override
    {
        *calls_ << QStringLiteral("Discover:%1,%2,%3").arg(QString::fromStdString(code), QString::fromStdString(address))
                       .arg(port);
        return 0;
    }
    int ResolveIP(const std::string &code, const std::string &address, int port) override
    {
        *calls_ << QStringLiteral("ResolveIP:%1,%2,%3").arg(QString::fromStdString(code), QString::fromStdString(address))
                       .arg(port);
        // The call is recorded whatever the answer is; a test sets a non-zero answer to play a
        // lookup the SDK refuses.
        return resolveAnswer;
    }
    std::string ca;
    int resolveAnswer = 0;

private:
    QStringList *calls_;
};

// The using-declarations make members of MainWindow public here, so the tests can read and set the
// window's state directly. That works as long as those members are not private in MainWindow.
class TestWindow : public MainWindow {
public:
    explicit TestWindow(ShareServiceController *c) : MainWindow(c, nullptr) {}
    // A window a test leaves connected does not, as it goes, wait out its bound for the
    // recording controller's disconnect result, which never comes.
    ~TestWindow() override { m_exitWaitMs = 0; }
    using MainWindow::m_codeIndex;
    using MainWindow::m_connectedDevice;
    using MainWindow::m_digitLabels;
    using MainWindow::m_digitLines;
    using MainWindow::m_inputCode;
    using MainWindow::m_isSixCode;
    using MainWindow::m_lastCode;
    using MainWindow::isWaitSignRunning;
    // The boxes' texts, "_" for an empty box.
    QString Boxes() const
    {
        // The string covers the hidden boxes as well, so a six-character code shows as "_12AB56_":
        // in that mode the first and last boxes stay empty.
        QString s;
        for (QLabel *l : m_digitLabels) {
            s += l->text().isEmpty() ? QStringLiteral("_") : l->text();
        }
        return s;
    }
    InputAssociationDialog *List() const { return findChild<InputAssociationDialog *>(); }
    // The window's single-shot answer timer of the given length.
    QTimer *AnswerTimer(int ms) const
    {
        // Timers are told apart by length alone, and the first match is returned. The tests use
        // 25000 ms for the connect time-out and 2000 ms for the send timer; another single-shot
        // timer of the same length in the window would make the lookup ambiguous.
        for (QTimer *t : findChildren<QTimer *>()) {
            if (t->interval() == ms && t->isSingleShot()) {
                return t;
            }
        }
        return nullptr;
    }
    using MainWindow::connectAttemptEnded;
    using MainWindow::discoveredDevice;
    using MainWindow::m_connectTimer;
    using MainWindow::rateFor;
    using MainWindow::stopWaitSign;
    using MainWindow::storedCapabilities;
};

void Press(QWidget *w, int key, const QString &text = QString())
{
    // sendEvent delivers the key before it returns, so a test may check the window on the next
    // line, and it takes no ownership, so the event can live on the stack.
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &e);
}

// Types a text key by key, as the keyboard does (letters in lower case arrive as their key).
void Type(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        // For "a" this sends key 0x41, which is Qt::Key_A, with the text "a". Digits have no upper
        // case and pass unchanged.
        Press(w, QChar(c.toUpper()).unicode(), QString(c));
    }
}

// Gives each test a running configuration, a recording controller and a new window built on both.
// Tests drive the window by keys, clicks or direct slot calls, play the SDK by calling its result
// handlers from a worker thread, and then read the call list and the window's state.
class CodeEntryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Registering the types under these names lets their values travel through queued signal
        // connections, which look an argument's type up by name.
        qRegisterMetaType<ShareAppScreenType>("ShareAppScreenType");
        qRegisterMetaType<ShareAppScreenInfo>("ShareAppScreenInfo");
    }
    void SetUp() override
    {
        QFile::remove(EuaFile()); // no directory server unless a test writes one
        Start();
    }
    void Start()
    {
        config = StartConfig(ShareValues(), &ctrl);
        ASSERT_NE(config, nullptr);
        window = std::make_unique<TestWindow>(&ctrl);
        // Drops whatever was recorded while the configuration and the window came up, so that a
        // test's list begins with its own actions.
        calls.clear();
    }
    void TearDown() override
    {
        // The reverse of Start(): the window goes while the configuration still runs. The
        // directory server file is removed last, so a server written by one test does not reach
        // the next.
        window.reset();
        StopConfig();
        QFile::remove(EuaFile());
    }
    static QString EuaFile() { return vyra::client::ClientPathsGet().configDir + QStringLiteral("EUAConfig.ini"); }
    // Keeps the order of the calls and matches lookups as well as discoveries, so an empty result
    // means the window asked for neither.
    QStringList Discovers() const { return calls.filter(QRegularExpression(QStringLiteral("^(Discover|ResolveIP)"))); }

public:
    // These are public because CertificateCheckingPerPath reaches them through a CodeEntryTest
    // pointer; a test body belongs to a derived class, which may not use protected members that
    // way. The order matters too: ctrl holds a pointer to calls, and window, which uses ctrl, is
    // declared last and so destroyed first.
    QStringList calls;
    Controller ctrl{&calls};
    LiveConfig config;
    std::unique_ptr<TestWindow> window;
};

// ---- Keys into the boxes

struct KeyRow {
    const char *what;
    bool six;
    std::function<void(TestWindow *)> keys;
    const char *boxes;    // the boxes afterwards, "_" for empty
    // Counts over all eight boxes, hidden ones included, so an empty six-character code has its
    // cursor at 1 and an empty eight-character code at 0.
    int cursor;           // the cursor afterwards
    const char *discover; // the one Discover call, or null for none
};

TEST_F(CodeEntryTest, KeySequences)
{
    // A completed code sends the cursor back to its start (0 for eight, 1 for six) while the boxes
    // go on showing the code. That is why the finished rows expect full boxes together with a
    // cursor that looks unused.
    const KeyRow rows[] = {
        {"eight characters, lower case entered as capitals", false, [](TestWindow *w) { Type(w, "1234abcd"); },
         "1234ABCD", 0, "Discover:1234ABCD,,0"},
        {"six characters from the visible boxes", true, [](TestWindow *w) { Type(w, "12ab56"); }, "_12AB56_", 1,
         "Discover:12AB56,,0"},
        {"seven of eight: no discovery yet", false, [](TestWindow *w) { Type(w, "1234567"); }, "1234567_", 7,
         nullptr},
        {"Backspace at the first box changes nothing", false, [](TestWindow *w) { Press(w, Qt::Key_Backspace); },
         "________", 0, nullptr},
        {"Backspace at the first box of six", true, [](TestWindow *w) { Press(w, Qt::Key_Backspace); }, "________",
         1, nullptr},
        {"Delete removes the last character", false,
         [](TestWindow *w) {
             // "abc" leaves the cursor at 3; Delete takes the C away and moves it back to 2, so it
             // acts as Backspace does rather than clearing the box under the cursor.
             Type(w, "abc");
             Press(w, Qt::Key_Delete);
         },
         "AB______", 2, nullptr},
        {"keys during the wait sign are dropped", false,
         [](TestWindow *w) {
             // The eighth character starts the wait sign. The 9 and the Backspace after it must
             // neither alter the boxes nor cause a second discovery.
             Type(w, "12345678");
             Type(w, "9");
             Press(w, Qt::Key_Backspace);
         },
         "12345678", 0, "Discover:12345678,,0"},
        {"Enter without suggestions does nothing", false,
         [](TestWindow *w) {
             Type(w, "12");
             Press(w, Qt::Key_Return);
         },
         "12______", 2, nullptr},
        {"other keys change nothing", false,
         [](TestWindow *w) {
             // F1 and Escape arrive without text; minus and space do carry text, but it is neither
             // a letter nor a digit. Both kinds have to be ignored.
             Press(w, Qt::Key_F1);
             Press(w, Qt::Key_Escape);
             Press(w, Qt::Key_Minus, "-");
             Press(w, Qt::Key_Space, " ");
         },
         "________", 0, nullptr},
        {"keypad digits and delete", false,
         [](TestWindow *w) {
             w->pushButtonNum5->click();
             w->pushButtonNum0->click();
             w->pushButtonNum9->click();
             w->pushButtonDelete->click();
         },
         "50______", 2, nullptr},
    };
    window->show();
    for (const KeyRow &r : rows) {
        SCOPED_TRACE(r.what);
        // One window for every row, brought back to the code page of a new window: the attempt
        // a row started ended, eight boxes, the clear button pressed.
        window->stopWaitSign();
        window->connectAttemptEnded();
        // The button toggles between the lengths, so it is pressed here only if the previous row
        // left the window at six characters.
        if (window->m_isSixCode) {
            window->pushButtonChooseKeyNum->click();
        }
        window->on_pushButtonClear_clicked();
        // These checks are fatal on purpose: state left over from the previous row would otherwise
        // show up as a misleading failure of this row's keys.
        ASSERT_EQ(window->Boxes(), "________");
        ASSERT_EQ(window->m_codeIndex, 0);
        ASSERT_FALSE(window->m_isSixCode);
        ASSERT_TRUE(window->m_inputCode.isEmpty());
        ASSERT_FALSE(window->isWaitSignRunning());
        ASSERT_FALSE(window->m_connectTimer->isActive());
        if (r.six) {
            window->pushButtonChooseKeyNum->click();
        }
        // Cleared after the reset and the length switch, so that calls made by either are not
        // counted as the row's own.
        calls.clear();
        r.keys(window.get());
        EXPECT_EQ(window->Boxes(), QString::fromLatin1(r.boxes));
        EXPECT_EQ(window->m_codeIndex, r.cursor);
        const QStringList d = Discovers();
        if (r.discover == nullptr) {
            EXPECT_TRUE(d.isEmpty()) << d.join(' ').toStdString();
            EXPECT_FALSE(window->isWaitSignRunning());
        } else {
            // Comparing the whole list proves there was exactly one discovery, not merely that the
            // expected one is among several.
            EXPECT_EQ(d, QStringList{QString::fromLatin1(r.discover)});
            EXPECT_TRUE(window->isWaitSignRunning());
            EXPECT_TRUE(window->labelWaitSign->isVisibleTo(window.get()));
            EXPECT_TRUE(window->m_inputCode.isEmpty());
        }
        EXPECT_TRUE(window->isVisible()) << "no key closes the window";
    }
}

TEST_F(CodeEntryTest, UnderlinesFollowTheCursor)
{
    window->show();
    Type(window.get(), "12");
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const QString sheet = window->m_digitLines[i]->styleSheet();
        if (i == 2) {
            EXPECT_EQ(sheet, "QFrame{background-color:#0D94FF;border:none;max-height:1px;border-radius: 1.09px;}");
        } else if (i == 1 || i == 3) {
            EXPECT_EQ(sheet, "QFrame{background-color:#B7B7B7;border:none;max-height:1px;border-radius: 1.09px;}");
        }
    }
    EXPECT_EQ(window->m_inputCode, "12");
}

TEST_F(CodeEntryTest, KeysIgnoredOffTheCodePageAndUnderTheErrorToast)
{
    window->show();
    window->stackedWidget->setCurrentIndex(1);
    Type(window.get(), "1");
    EXPECT_EQ(window->Boxes(), "________");
    window->stackedWidget->setCurrentIndex(0);
    // The window is the toast's parent and deletes it. Hiding the toast is enough for keys to be
    // taken again, which shows that its visibility counts and not its existence.
    auto *toast = new ErrorDialog(window.get());
    toast->show();
    Type(window.get(), "1");
    EXPECT_EQ(window->Boxes(), "________");
    toast->hide();
    Type(window.get(), "1");
    EXPECT_EQ(window->Boxes(), "1_______");
}

TEST_F(CodeEntryTest, LengthSwitchShowsTheModeAndClears)
{
    window->show();
    EXPECT_FALSE(window->m_isSixCode) << "the window starts with eight characters";
    Type(window.get(), "12");
    window->pushButtonChooseKeyNum->click();
    EXPECT_TRUE(window->m_isSixCode);
    // The button names the length it would switch to, not the current one: in six-character mode
    // it offers eight. The leading spaces are part of the text.
    EXPECT_EQ(window->pushButtonChooseKeyNum->text(), "     8 digits/letters");
    // isVisibleTo tells whether the widget itself is hidden relative to the window. Six-character
    // mode hides the outermost boxes, which leaves boxes 1 to 6 and explains the cursor at 1
    // below.
    EXPECT_FALSE(window->labelNumShow1->isVisibleTo(window.get()));
    EXPECT_FALSE(window->labelNumShow8->isVisibleTo(window.get()));
    EXPECT_FALSE(window->lineNumShow1->isVisibleTo(window.get()));
    EXPECT_FALSE(window->lineNumShow9->isVisibleTo(window.get()));
    EXPECT_EQ(window->Boxes(), "________");
    EXPECT_EQ(window->m_codeIndex, 1);
    EXPECT_TRUE(window->m_inputCode.isEmpty());
    EXPECT_FALSE(window->List()->isVisible());
    window->pushButtonChooseKeyNum->click();
    EXPECT_EQ(window->pushButtonChooseKeyNum->text(), "     6 digits/letters");
    EXPECT_TRUE(window->labelNumShow1->isVisibleTo(window.get()));
    EXPECT_EQ(window->m_codeIndex, 0);
}

TEST_F(CodeEntryTest, SuggestionCompletesAndEnterAcceptsIt)
{
    window->show();
    // Only the first entry begins with the typed "ab", so it supplies the remaining six
    // characters; the second must not be offered for completion.
    window->List()->setAssociationList({QStringLiteral("AB123456"), QStringLiteral("ZZ999999")});
    Type(window.get(), "ab");
    EXPECT_TRUE(window->List()->hasMatches());
    EXPECT_EQ(window->Boxes(), "AB123456");
    for (int i = 0; i < 8; ++i) {
        // An equality of two conditions: boxes 2 to 7, filled from the suggestion, must have the
        // grey colour, and the typed boxes 0 and 1 must not have it.
        EXPECT_EQ(window->m_digitLabels[i]->styleSheet().contains("color:#b8bdc2;"), i >= 2) << i;
    }
    calls.clear();
    // Key_Enter is the keypad's key; the row "Enter without suggestions" above uses Key_Return,
    // the main one. Accepting sends the whole suggestion, not just the two typed characters.
    Press(window.get(), Qt::Key_Enter);
    EXPECT_EQ(Discovers(), QStringList{"Discover:AB123456,,0"});
    EXPECT_EQ(window->m_lastCode, "AB123456");
    EXPECT_FALSE(window->List()->isVisible());
}

TEST_F(CodeEntryTest, ChosenSuggestionFillsEveryBoxAndDiscovers)
{
    window->show();
    window->List()->setAssociationList({QStringLiteral("CD654321")});
    Type(window.get(), "c");
    calls.clear();
    window->List()->selectAssociationCode(QStringLiteral("CD654321"));
    EXPECT_EQ(window->Boxes(), "CD654321");
    EXPECT_EQ(Discovers(), QStringList{"Discover:CD654321,,0"});
}

TEST_F(CodeEntryTest, SuggestionListSitsCentredUnderTheBoxes)
{
    window->show();
    window->List()->setAssociationList({QStringLiteral("AB123456")});
    Type(window.get(), "a");
    InputAssociationDialog *list = window->List();
    ASSERT_TRUE(list->isVisible());
    const double rate = window->rateFor(window.get());
    // The expected point is in screen coordinates. With a window 1000 wide, a list 400 wide and a
    // rate of 1.5, x is 300 from the window's left edge, and y is the lower edge of the box row
    // less 7 pixels (7.5 cut to a whole number), so the list slightly overlaps the row.
    const QPoint expected =
        window->mapToGlobal(QPoint((window->width() - list->width()) / 2,
                                   window->widgetPasswordShow->mapTo(window.get(), QPoint(0, 0)).y() +
                                       window->widgetPasswordShow->height())) -
        QPoint(0, static_cast<int>(5 * rate));
    EXPECT_EQ(list->pos(), expected);
}

// ---- Discovery

TEST_F(CodeEntryTest, DiscoverUsesTheDirectoryServerWhenConfigured)
{
    struct Row {
        const char *address;
        int port;
        const char *expected;
        const char *logLine;
    };
    const Row rows[] = {
        {nullptr, 0, "Discover:12345678,,0", "Enter the online projection screen[Not support EUA]."},
        {"eua.example.test", 8443, "Discover:12345678,eua.example.test,8443", "Enter the online projection screen."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.expected);
        // Without a directory server the fixture's window is the one to use: it started
        // without the file.
        if (r.address != nullptr) {
            // The server setting is taken up at start, so window and configuration are both torn
            // down first, and the old file is removed so that it holds nothing but this row's
            // values.
            window.reset();
            StopConfig();
            QFile::remove(EuaFile());
            {
                // On disk before the window starts: the client reads the file, not Qt's copy.
                QSettings s(EuaFile(), QSettings::IniFormat);
                // The values reach the disk when the QSettings object is destroyed at the end of
                // this inner block, which therefore has to close before Start().
                s.setValue("EUA/eua-address", r.address);
                s.setValue("EUA/eua-port", r.port);
            }
            Start();
        }
        window->show();
        CapturedLog log;
        Type(window.get(), "12345678");
        EXPECT_EQ(Discovers(), QStringList{QString::fromLatin1(r.expected)});
        const auto lines = log.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(r.logLine)), lines.end());
    }
}

// Each road to a device asks for certificate checking before it looks the code up; only the
// reconnect after the user trusted a certificate goes without, and checking returns after it.
TEST_F(CodeEntryTest, CertificateCheckingPerPath)
{
    struct Row {
        const char *what;
        std::function<void(CodeEntryTest *)> run;
        QStringList expected;
    };
    const Row rows[] = {
        {"typed code", [](CodeEntryTest *t) { Type(t->window.get(), "12345678"); },
         {"SetTLS:1", "Discover:12345678,,0"}},
        {"diagnosis lookup", [](CodeEntryTest *t) { t->window->slotStartDiscover(QStringLiteral("ABCDEF")); },
         {"NetWorkMode:0", "SetTLS:1", "ResolveIP:ABCDEF,,0"}},
        {"reconnect after trusting a certificate, then connected",
         [](CodeEntryTest *t) {
             // A reconnect uses m_lastCode, which the loop below sets, hence a discovery of
             // 12345678 although nothing was typed. Drain then lets the GUI thread handle what the
             // worker's result queued, and with it the return of certificate checking.
             t->window->slotReconnect(true);
             device::vyra::DeviceInfo info{"10.0.0.2", "Room", 1, 0};
             OnSdkThread([&] { t->window->HandleConnectResult(&info); });
             Drain();
         },
         {"SetTLS:0", "Discover:12345678,,0", "SetTLS:1"}},
        {"reconnect after trusting a certificate, then failed",
         [](CodeEntryTest *t) {
             // A failed attempt has to restore checking just as a successful one does; otherwise
             // the next connection would still run with it off.
             t->window->slotReconnect(true);
             OnSdkThread([&] { t->window->HandleError(static_cast<ShareAppErr>(0)); });
             Drain();
         },
         {"SetTLS:0", "Discover:12345678,,0", "SetTLS:1"}},
        {"reconnect without a new certificate", [](CodeEntryTest *t) { t->window->slotReconnect(false); },
         {"Discover:12345678,,0"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        if (&r != &rows[0]) { // the first row takes the fixture's new window
            // The old window is destroyed before the next one is built. Plain assignment would
            // build the new one first, and for a moment two windows would share the same
            // controller.
            window.reset();
            window = std::make_unique<TestWindow>(&ctrl);
        }
        window->show();
        window->m_lastCode = QStringLiteral("12345678");
        calls.clear();
        r.run(this);
        // Filtering keeps the order, so the comparison also proves that SetTLS comes before the
        // discovery it applies to.
        const QStringList road = calls.filter(QRegularExpression(QStringLiteral("^(SetTLS|Discover|ResolveIP|NetWork)")));
        EXPECT_EQ(road, r.expected);
        EXPECT_EQ(ctrl.ca, vyra::client::ClientPathsGet().caDir.toStdString());
    }
}

TEST_F(CodeEntryTest, DiscoveryForgetsThePreviousDeviceCapabilitiesItMustAskAgain)
{
    window->show();
    RemoteDeviceCapabilitys previous{};
    // The three flags start at 1 so that a cleared one can be told from one that was kept:
    // discovery resets the first two and leaves camera alone.
    previous.imageCtlSupport = 1;
    previous.isSupportBYOM = 1;
    previous.camera = 1;
    OnSdkThread([&] { window->HandRemoteDeviceCapability(&previous); });
    Type(window.get(), "12345678");
    const RemoteDeviceCapabilitys now = window->storedCapabilities();
    EXPECT_EQ(now.imageCtlSupport, 0u);
    EXPECT_EQ(now.isSupportBYOM, 0u);
    EXPECT_EQ(now.camera, 1u) << "the other capabilities wait for the new device's";
}

TEST_F(CodeEntryTest, ConnectTimeOutRunsFromDiscoveryToResult)
{
    window->show();
    ASSERT_NE(window->AnswerTimer(25000), nullptr);
    EXPECT_FALSE(window->AnswerTimer(25000)->isActive());
    EXPECT_EQ(window->AnswerTimer(25000)->interval(), 25000);
    EXPECT_TRUE(window->AnswerTimer(25000)->isSingleShot());
    Type(window.get(), "12345678");
    EXPECT_TRUE(window->AnswerTimer(25000)->isActive());
    device::vyra::DeviceInfo info{"10.0.0.2", "Room", 1, 0};
    OnSdkThread([&] { window->HandleConnectResult(&info); });
    // A QTimer may be stopped only from the thread it lives in, so the worker's result has to
    // cross to the GUI thread first. The wait gives it up to 10 seconds.
    ASSERT_TRUE(QtWaitFor([&] { return !window->AnswerTimer(25000)->isActive(); }, 10000));

    // No answer at all: the time-out disconnects and ends the wait (back on the code page first:
    // the connection showed the share page).
    window->showMainWindow();
    window->on_pushButtonClear_clicked();
    Type(window.get(), "87654321");
    ASSERT_TRUE(window->AnswerTimer(25000)->isActive());
    calls.clear();
    // Calling the slot directly saves the 25 seconds. The timer is still running at this point, so
    // the next check shows that the slot stops it itself rather than relying on a single shot
    // having expired.
    window->slotTimerConnectTimeout();
    EXPECT_FALSE(window->AnswerTimer(25000)->isActive());
    EXPECT_TRUE(calls.contains("Disconnect"));

    // A certificate question ends the attempt too. The question is modal: the test declines it.
    window->on_pushButtonClear_clicked();
    Type(window.get(), "87654321");
    // The modal question runs its own event loop, in which this timer still fires. It repeats
    // every 50 ms because the question may not be open yet at the first tick, and it must be
    // started before the notice is sent.
    QTimer decline;
    QObject::connect(&decline, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    decline.start(50);
    OnSdkThread([&] { window->HandCheckTLSFailed(nullptr); });
    ASSERT_TRUE(QtWaitFor([&] { return !window->AnswerTimer(25000)->isActive(); }, 10000));
    decline.stop();
}

TEST_F(CodeEntryTest, SendTimerReEnablesTheShareButton)
{
    ASSERT_NE(window->AnswerTimer(2000), nullptr);
    EXPECT_TRUE(window->AnswerTimer(2000)->isSingleShot());
    // The button is disabled by hand and the slot called directly, so the test covers what the
    // time-out does, not what starts the timer.
    window->pushButtonStop->setEnabled(false);
    window->slotTimerSendTimeout();
    EXPECT_TRUE(window->pushButtonStop->isEnabled());
}

TEST_F(CodeEntryTest, DiscoveryResultKeepsNoPassword)
{
    device::vyra::DiscoverResult r;
    r.result = 0;
    // Not empty, so that the empty password in the kept copy proves it was removed; the result
    // code and the order of addresses must survive.
    r.password = "s3cret-pass";
    r.addresses = {"10.0.0.2", "10.0.0.3"};
    OnSdkThread([&] { window->HandleDiscoverResult(&r); });
    const device::vyra::DiscoverResult kept = window->discoveredDevice();
    EXPECT_TRUE(kept.password.empty());
    EXPECT_EQ(kept.addresses, r.addresses);
    EXPECT_EQ(kept.result, 0);
}

TEST_F(CodeEntryTest, LookupAnswerOnlyForTheLatestCode)
{
    QSignalSpy ips(window.get(), SIGNAL(signalDisCoverIP(QStringList)));
    window->slotStartDiscover(QStringLiteral("AAAAAA"));
    window->slotStartDiscover(QStringLiteral("BBBBBB"));
    device::vyra::DiscoverResult first;
    first.addresses = {"10.0.0.1"};
    device::vyra::DiscoverResult second;
    second.addresses = {"", "10.0.0.2"};
    // Answers carry no code and are matched to the lookups by order. The first belongs to AAAAAA,
    // which BBBBBB has replaced, and is dropped; the second is passed on without its empty
    // address. Hence one signal holding just 10.0.0.2.
    OnSdkThread([&] {
        window->HandleResolveIPResult(&first);
        window->HandleResolveIPResult(&second);
    });
    ASSERT_EQ(ips.count(), 1);
    EXPECT_EQ(ips.at(0).at(0).toStringList(), QStringList{"10.0.0.2"});
    // A refused lookup is never answered: the next answer belongs to the lookup before it.
    ctrl.resolveAnswer = CORVALINK_INVALID_ARGUMENT;
    window->slotStartDiscover(QStringLiteral("CCCCCC"));
    ctrl.resolveAnswer = 0;
    window->slotStartDiscover(QStringLiteral("DDDDDD"));
    // DDDDDD is the one lookup still waiting. Had the refused CCCCCC been counted, this answer
    // would be taken for its own and dropped as outdated, and the count would stay at 1.
    OnSdkThread([&] { window->HandleResolveIPResult(&first); });
    ASSERT_EQ(ips.count(), 2);
    // An empty code asks nothing.
    calls.clear();
    window->slotStartDiscover(QString());
    // The network mode is still set for an empty code; neither SetTLS nor ResolveIP follows.
    EXPECT_EQ(calls, QStringList{"NetWorkMode:0"});
}

// ---- Connection and disconnection results

TEST_F(CodeEntryTest, ConnectResultEntersTheConnectedState)
{
    window->show();
    Type(window.get(), "12345678");
    // Created after the typing, so it counts the signals of the connection result and none from
    // entering the code.
    QSignalSpy closed(window.get(), SIGNAL(signalCloseWndows()));
    calls.clear();
    // A site name in UTF-8, as the device sends it.
    device::vyra::DeviceInfo info{"10.0.0.2", "Salle Réunion 会议室", 1, 0};
    OnSdkThread([&] { window->HandleConnectResult(&info); });
    ASSERT_TRUE(QtWaitFor([&] { return !window->m_connectedDevice.isEmpty(); }, 10000));
    // Read as Latin-1 the accented and Chinese characters would come out garbled, so this fails if
    // the name is converted with the wrong encoding.
    EXPECT_EQ(window->m_connectedDevice, QString::fromUtf8("Salle Réunion 会议室"));
    EXPECT_GE(closed.count(), 1);
    EXPECT_TRUE(config->getIsConnected());
    EXPECT_EQ(window->Boxes(), "________");
    EXPECT_FALSE(window->isWaitSignRunning());
    EXPECT_FALSE(window->labelWaitSign->isVisibleTo(window.get()));
    EXPECT_TRUE(calls.contains("SetMouseShape:255"));
}

TEST_F(CodeEntryTest, CursorChoiceSelectsTheMouseShape)
{
    // Set before the connection result, because the shape is sent when the connection is made. The
    // test above, which leaves the choice as configured, gets 255; choice 1 gives 252.
    config->setCursorChoice(1);
    device::vyra::DeviceInfo info{"10.0.0.2", "Room", 1, 0};
    OnSdkThread([&] { window->HandleConnectResult(&info); });
    ASSERT_TRUE(QtWaitFor([&] { return !window->m_connectedDevice.isEmpty(); }, 10000));
    EXPECT_TRUE(calls.contains("SetMouseShape:252"));
}

TEST_F(CodeEntryTest, DisconnectResultReturnsAndWhileExitingOnlyEndsTheWait)
{
    device::vyra::DeviceInfo info{"10.0.0.2", "Room", 1, 0};
    OnSdkThread([&] { window->HandleConnectResult(&info); });
    ASSERT_TRUE(QtWaitFor([&] { return !window->m_connectedDevice.isEmpty(); }, 10000));
    // Both spies start after the connection is up, so their counts belong to the disconnections
    // that follow.
    QSignalSpy quit(window.get(), SIGNAL(signalQuit()));
    QSignalSpy audio(window.get(), SIGNAL(signalAudioRecognitionThreadStates(bool)));
    OnSdkThread([&] { window->HandleDisConnectResult(); });
    ASSERT_TRUE(QtWaitFor([&] { return window->m_connectedDevice.isEmpty(); }, 10000));
    EXPECT_EQ(quit.count(), 1);
    ASSERT_GE(audio.count(), 1);
    EXPECT_FALSE(audio.last().at(0).toBool());

    OnSdkThread([&] { window->HandleConnectResult(&info); });
    ASSERT_TRUE(QtWaitFor([&] { return !window->m_connectedDevice.isEmpty(); }, 10000));
    window->setExiting(true);
    OnSdkThread([&] { window->HandleDisConnectResult(); });
    // Here the device name must stay as it is, so there is no change to wait for; Drain lets the
    // queued work run before the checks. signalQuit still comes a second time, as that is what
    // ends the wait when exiting.
    Drain();
    EXPECT_EQ(quit.count(), 2);
    EXPECT_EQ(window->m_connectedDevice, "Room") << "the page stays while the window closes";
}

// The whole road through the SDK's event handler and the notification bridge, its events sent
// from a worker thread as the SDK sends them: code typed, discovered, connected, disconnected.
TEST_F(CodeEntryTest, CodeToConnectionAndBackThroughTheEventHandler)
{
    NotifyUIEvent bridge;
    bridge.setMainWindow(window.get());
    // The handler holds the bridge's address and is declared after it, so it is destroyed first.
    ShareEventHandler handler(&bridge, &ctrl);
    window->show();
    Type(window.get(), "ab12cd34");
    EXPECT_EQ(Discovers(), QStringList{"Discover:AB12CD34,,0"});

    device::vyra::DiscoverResult found;
    found.result = 0;
    found.password = "pw-1234";
    found.addresses = {"10.1.0.7", "10.1.0.8"};
    OnSdkThread([&] { handler.OnDiscoverResult(&found); });
    // The addresses are joined with "|" in the order the discovery gave them; the password is
    // recorded apart from the call text and checked on the next line.
    EXPECT_TRUE(calls.contains("Connect:10.1.0.7|10.1.0.8,0"));
    EXPECT_EQ(ctrl.connectPassword, "pw-1234") << "the password goes to Connect";
    EXPECT_TRUE(window->discoveredDevice().password.empty()) << "and nowhere else";
    // Discovery is only half of the attempt: the wait sign has to run on until the connection
    // result arrives.
    EXPECT_TRUE(window->isWaitSignRunning());

    device::vyra::DeviceInfo info{"10.1.0.7", "Board Room", 1, 0};
    OnSdkThread([&] { handler.OnConnectResult(&info); });
    ASSERT_TRUE(QtWaitFor([&] { return window->m_connectedDevice == "Board Room"; }, 10000));
    EXPECT_FALSE(window->isWaitSignRunning());
    EXPECT_FALSE(window->AnswerTimer(25000)->isActive());
    EXPECT_TRUE(config->getIsConnected());

    QSignalSpy quit(window.get(), SIGNAL(signalQuit()));
    OnSdkThread([&] { handler.OnDisconnectResult(0); });
    ASSERT_TRUE(QtWaitFor([&] { return window->m_connectedDevice.isEmpty(); }, 10000));
    EXPECT_EQ(quit.count(), 1);
    // The code page takes a new code.
    Type(window.get(), "1");
    EXPECT_EQ(window->Boxes(), "1_______");
    // Detaches the bridge while both objects exist: the bridge ends with this body, the window
    // later in TearDown().
    bridge.setMainWindow(nullptr);
}

} // namespace
