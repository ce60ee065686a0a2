// The certificate trust and update dialog on the offscreen platform with a recording SDK
// controller and main window: the validity table of both modes under a set clock and time zone,
// trust recorded and matched by fingerprint only (file mode 0600, old name-only lines ignored,
// names that cannot add lines), the log-upload mode that never writes, the update result
// prompts, and the meta-object order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "CertUpdateDialog.h"
#include "Config.h"
#include "aids_test_util.h"
#include "corvalink_sdk_interfaces.h"
#include "vyra_test_qt.h"
#include "vyra_test_temp_dir.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

QString Q(const std::string &s) { return QString::fromStdString(s); }

// Stands in for the SDK: the overridden calls are noted and answered with 0 at once, and no update
// result follows. A test that needs a result calls slotUploadCertfileResult itself.
class RecordingController : public device::vyra::ShareServiceController {
public:
    int CancelHandleCheckTlsFailed() override
    {
        calls.push_back("cancel");
        return 0;
    }
    int UpdateCertificate() override
    {
        calls.push_back("update");
        return 0;
    }
    int GetNetworkMode() override { return networkMode; }
    std::vector<std::string> calls;
    int networkMode = 0;
};

// The main window as the dialog reaches it: slots and signals by name.
class RecordingMainWindow : public QWidget {
    Q_OBJECT
public:
    RecordingMainWindow() { setObjectName(QStringLiteral("MainWindow")); }
    QStringList calls;
signals:
    void signalCloseWndows();
public slots:
    // The dialog finds these slots by their name at run time, so renaming one still compiles but
    // the call no longer arrives. The flag is written as a number: true gives "reconnect:1", false
    // "reconnect:0".
    void slotReconnect(bool trusted) { calls << QStringLiteral("reconnect:%1").arg(trusted); }
    void on_pushButtonClear_clicked() { calls << QStringLiteral("clear"); }
};

// Each is one digit repeated 64 times, the exact length and alphabet IsFingerprint asks for. One
// digit more or less makes a value that trusts nothing.
constexpr char kFpA[] = "1111111111111111111111111111111111111111111111111111111111111111";
constexpr char kFpB[] = "2222222222222222222222222222222222222222222222222222222222222222";

device::vyra::CertInfo Cert(const std::string &fingerprint)
{
    device::vyra::CertInfo c;
    c.subject = "device";
    c.issuer = "Room CA";
    // The last number is the same moment in seconds since 1970 UTC. In the fixture's zone, UTC+8,
    // the validity runs from 2024-01-01 08:00:00 to 2026-01-02 07:59:59 local time, which is what
    // the boundary rows of the validity table rely on.
    c.startTime = {2024, 1, 1, 0, 0, 0, 1704067200};  // 2024-01-01 00:00:00 UTC
    c.endTime = {2026, 1, 1, 23, 59, 59, 1767311999}; // 2026-01-01 23:59:59 UTC
    c.fingerprint = fingerprint;
    return c;
}

// googletest builds a new fixture for each test, so every test starts with an empty temporary
// folder and no recorded calls. The controller pointer, trust file path, clock and time zone are
// process-wide, so TearDown has to put them back.
class CertDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(tmp_.path().empty());
        device::vyra::ShareServiceController::mControllerInstance = &controller_;
        ASSERT_NE(nullptr, Config::getInstance());
        CertUpdateDialog::setTrustFileForTest(Q(tmp_ / "config/Cert.txt"));
        oldTz_ = qgetenv("TZ");
        qputenv("TZ", "Asia/Shanghai"); // UTC+8, no summer time
        // Changing the environment does not by itself refresh the zone the C library has already
        // loaded; tzset makes it read TZ again. The same holds after restoring it in TearDown.
        tzset();
    }
    void TearDown() override
    {
        CertUpdateDialog::setNowForTest(QDateTime());
        CertUpdateDialog::setTrustFileForTest(QString());
        // A null value means TZ was not set before. It must then be removed rather than set to an
        // empty text, which the C library would take as UTC.
        if (oldTz_.isNull()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", oldTz_);
        }
        tzset();
        // The controller is a member of the fixture and dies with it, so the global pointer must
        // be cleared before that.
        device::vyra::ShareServiceController::mControllerInstance = nullptr;
    }

    std::string TrustFile() const
    {
        // A file that does not exist reads as an empty string, so comparing with a full line also
        // proves that the file was written.
        std::ifstream in(tmp_ / "config/Cert.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    vyra::test::TempDir tmp_;
    RecordingController controller_;
    QByteArray oldTz_;
};

struct ValidityRow {
    int mode;
    const char *now; // local time
    bool inside;
};

// Mode 0 compares the exact seconds; mode 1 local dates from midnight, the end day outside.
TEST_F(CertDialog, ValidityDecidesTheChoiceInBothModes)
{
    // Example: 2026-01-01 10:00 local is 02:00 UTC, before the end second, so mode 0 is inside;
    // mode 1 ends at local midnight of that day and is outside. At the start, mode 0 accepts the
    // exact first second, 08:00 local, while mode 1 already accepts 00:00.
    const ValidityRow rows[] = {
        {0, "2025-06-01 12:00:00", true},  {0, "2026-02-01 12:00:00", false}, {0, "2023-12-31 23:59:59", false},
        {0, "2026-01-01 10:00:00", true},  {0, "2024-01-01 08:00:00", true},  {1, "2025-06-01 12:00:00", true},
        {1, "2026-02-01 12:00:00", false}, {1, "2026-01-01 10:00:00", false}, {1, "2025-12-31 23:59:59", true},
        {1, "2024-01-01 00:00:00", true},  {1, "2023-12-31 23:59:59", false},
    };
    RecordingMainWindow main;
    CertUpdateDialog dialog(&main);
    device::vyra::CertInfo cert = Cert(kFpA);
    dialog.SetCertInfo(&cert);
    // The end second falls on 2026-01-02 in the fixture's zone, yet the label must show
    // 2026/01/01: the dates shown are the certificate's own and are not moved to local time.
    EXPECT_EQ(QStringLiteral("From 2024/01/01 to 2026/01/01"), dialog.labelValidity->text());
    EXPECT_EQ(QStringLiteral("device"), dialog.labelUser->text());
    EXPECT_EQ(QStringLiteral("Room CA"), dialog.labelIssued->text());
    // One dialog serves all rows, so every setup has to set both buttons and the texts afresh;
    // anything left from the row before would show up here.
    for (const ValidityRow &r : rows) {
        SCOPED_TRACE(std::to_string(r.mode) + " " + r.now);
        CertUpdateDialog::setNowForTest(QDateTime::fromString(QLatin1String(r.now), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        dialog.setOpenMode(r.mode);
        // Despite the names, true means that the certificate was set up, inside or outside its
        // dates. The null calls at the end of the test give false.
        ASSERT_TRUE(r.mode == 0 ? dialog.GetisOverdue(&cert) : dialog.GetisOverdueLog(&cert));
        // Mode 0 offers Trust always, and Update for a certificate within its dates.
        EXPECT_EQ(r.mode == 0 || !r.inside, dialog.pushButtonTrust->isVisibleTo(&dialog));
        // The dialog is never shown in this test, so isVisible would be false for every button.
        // isVisibleTo tells whether the button would appear if the dialog did.
        EXPECT_EQ(r.inside, dialog.pushButtonOK->isVisibleTo(&dialog));
        // The times start with the year, so comparing text is enough: "2023-12-31" sorts before
        // "2024" and means not valid yet, while the outside rows of 2026 sort after it and mean
        // expired.
        if (r.mode == 0) {
            // Without a reason from the TLS library the dates tell it.
            const char *title = r.inside                         ? "The endpoint's certificate is not trusted."
                                : std::strcmp(r.now, "2024") < 0 ? "The endpoint's certificate is not valid yet."
                                                                 : "The endpoint's certificate has expired.";
            EXPECT_EQ(QString::fromUtf8(title), dialog.labelCertTips->text());
            if (r.inside) {
                EXPECT_EQ(QStringLiteral("Update"), dialog.pushButtonOK->text());
            }
        } else if (!r.inside) {
            EXPECT_EQ(QStringLiteral("Certificate Trust Authorization"), dialog.labelCertTips->text());
            EXPECT_EQ(QStringLiteral("The initial certificate for this operation has expired. You can "
                                     "update the certificate to the latest version by downloading it "
                                     "from the server. Trust this operation anyway?"),
                      dialog.labelTips1->text());
        } else {
            EXPECT_EQ(QStringLiteral("Upload Logs"), dialog.pushButtonOK->text());
            EXPECT_EQ(QStringLiteral("The security certificate of the connected server has expired. Are you sure "
                                     "you want to continue?"),
                      dialog.labelCertTips->text());
            EXPECT_EQ(QStringLiteral("Failed to verify the security certificate of the Corvalink client. After "
                                     "uploading the logs, your certificate will be automatically updated for you."),
                      dialog.labelTips1->text());
        }
        EXPECT_EQ(Qt::AlignCenter, dialog.labelCertTips->alignment());
    }
    EXPECT_FALSE(dialog.GetisOverdue(nullptr));
    EXPECT_FALSE(dialog.GetisOverdueLog(nullptr));
}

// The reason the TLS library reported decides the words and the choice, whatever the dates say:
// a valid certificate under an unknown authority is "not trusted", never "expired".
TEST_F(CertDialog, TheReportedReasonDecidesTextAndChoice)
{
    using device::vyra::CertReason;
    struct Row {
        CertReason reason;
        const char *title;
        const char *detail; // a part of the hint
        bool update;
    } rows[] = {
        {CertReason::Untrusted, "The endpoint's certificate is not trusted.", "authority this computer does not know",
         true},
        {CertReason::Expired, "The endpoint's certificate has expired.", "It was valid until 2026-01-01.", false},
        {CertReason::NotYetValid, "The endpoint's certificate is not valid yet.", "It becomes valid on 2024-01-01.",
         false},
        {CertReason::NameMismatch, "The endpoint's certificate was issued for another name.", "Trust it anyway?",
         false},
    };
    // This moment lies inside the certificate's dates, so the Expired and NotYetValid rows
    // contradict them on purpose. If the dates won over the reported reason, both rows would fail.
    CertUpdateDialog::setNowForTest(QDateTime::fromString(QStringLiteral("2025-06-01 12:00:00"),
                                                          QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    RecordingMainWindow main;
    CertUpdateDialog dialog(&main);
    dialog.setOpenMode(0);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.title);
        device::vyra::CertInfo cert = Cert(kFpA);
        cert.reason = r.reason;
        dialog.SetCertInfo(&cert);
        ASSERT_TRUE(dialog.GetisOverdue(&cert));
        EXPECT_EQ(r.reason, dialog.reason());
        EXPECT_EQ(QString::fromUtf8(r.title), dialog.labelCertTips->text());
        // Only a fragment is compared, so the rest of the hint may be reworded. The dates in it
        // are again the certificate's own, here written with hyphens.
        EXPECT_TRUE(dialog.labelTips1->text().contains(QString::fromUtf8(r.detail)))
            << dialog.labelTips1->text().toStdString();
        EXPECT_TRUE(dialog.pushButtonTrust->isVisibleTo(&dialog));
        EXPECT_TRUE(dialog.pushButtonCancel->isVisibleTo(&dialog));
        EXPECT_EQ(r.update, dialog.pushButtonOK->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.labelCertTips->text().contains(QStringLiteral(".A")));
    }
}

TEST_F(CertDialog, TrustIsRecordedAndMatchedByFingerprintOnly)
{
    RecordingMainWindow main;
    CertUpdateDialog dialog(&main);
    device::vyra::CertInfo a = Cert(kFpA);
    // Matching by subject or issuer would find this certificate once the first is recorded, so the
    // two differ in nothing but the fingerprint.
    device::vyra::CertInfo b = Cert(kFpB); // same names, another certificate
    EXPECT_FALSE(dialog.CheckCertInfoExists(&a)); // no file yet

    dialog.setOpenMode(0);
    dialog.SetCertInfo(&a);
    dialog.show();
    dialog.pushButtonTrust->click();
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    EXPECT_EQ(main.calls, QStringList{QStringLiteral("reconnect:1")});
    EXPECT_EQ(std::string(kFpA) + " device Room CA\n", TrustFile());
    struct stat st;
    ASSERT_EQ(0, ::stat((tmp_ / "config/Cert.txt").c_str(), &st));
    // The mask drops the file type bits, leaving the permissions: 0100600 becomes 0600, readable
    // and writable by the owner alone, since whoever can write this file can add trust.
    EXPECT_EQ(0600u, st.st_mode & 0777u);

    EXPECT_TRUE(dialog.CheckCertInfoExists(&a));
    EXPECT_FALSE(dialog.CheckCertInfoExists(&b));
    // An empty fingerprint must match nothing. TrustLineFingerprint also returns an empty string
    // for a line without one, so equality alone would not be a sufficient test.
    device::vyra::CertInfo none = Cert("");
    EXPECT_FALSE(dialog.CheckCertInfoExists(&none));
    EXPECT_FALSE(dialog.CheckCertInfoExists(nullptr));
}

TEST_F(CertDialog, LinesWithoutAFingerprintTrustNothing)
{
    ASSERT_TRUE(QDir().mkpath(Q(tmp_ / "config")));
    // The lines fail in turn for having no fingerprint, having it after the names, having 63
    // digits, having 65, and being longer than kTrustLineMax. The temporary stream closes at the
    // end of the statement, so the text is on disk before the dialog reads it.
    std::ofstream(tmp_ / "config/Cert.txt") << "device Room CA\n"
                                            << "Room CA device " << kFpB << "\n"
                                            << std::string(kFpA).substr(0, 63) << " device Room CA\n"
                                            << std::string(kFpA) + "0 device Room CA\n"
                                            << std::string(5000, 'x') << kFpA << " in a long line\n";
    CertUpdateDialog dialog(nullptr);
    device::vyra::CertInfo a = Cert(kFpA);
    device::vyra::CertInfo b = Cert(kFpB);
    EXPECT_FALSE(dialog.CheckCertInfoExists(&a));
    EXPECT_FALSE(dialog.CheckCertInfoExists(&b));
    // A fingerprint followed directly by the line's end is enough, without names. It also shows
    // that the bad lines before it, the overlong one included, do not stop the search.
    std::ofstream(tmp_ / "config/Cert.txt", std::ios::app) << kFpB << "\n";
    EXPECT_TRUE(dialog.CheckCertInfoExists(&b));
}

TEST_F(CertDialog, ACertificateWithoutFingerprintIsNeverRecorded)
{
    RecordingMainWindow main;
    CertUpdateDialog dialog(&main);
    device::vyra::CertInfo none = Cert("");
    dialog.setOpenMode(0);
    dialog.SetCertInfo(&none);
    dialog.pushButtonTrust->click();
    // The reconnect relies on the library's acceptance of the certificate it showed, once.
    EXPECT_EQ(main.calls, QStringList{QStringLiteral("reconnect:1")});
    EXPECT_FALSE(QFileInfo::exists(Q(tmp_ / "config/Cert.txt")));
    EXPECT_FALSE(dialog.CheckCertInfoExists(&none));
}

TEST_F(CertDialog, NamesCannotAddALine)
{
    RecordingMainWindow main;
    CertUpdateDialog dialog(&main);
    device::vyra::CertInfo a = Cert(kFpA);
    // If the line break were kept, the file's second line would start with the other fingerprint
    // and trust that certificate. It becomes a blank instead, so the digits stay inside the first
    // line as part of a name.
    a.subject = std::string("device\n") + kFpB + " x";
    dialog.SetCertInfo(&a);
    dialog.pushButtonTrust->click();
    device::vyra::CertInfo b = Cert(kFpB);
    EXPECT_FALSE(dialog.CheckCertInfoExists(&b));
    EXPECT_EQ(std::string(kFpA) + " device " + kFpB + " x Room CA\n", TrustFile());
}

TEST_F(CertDialog, AnUnwritableTrustFileLosesTheDecisionWithoutReconnect)
{
    // A regular file in the place of the folder makes both creating the folder and opening the
    // file fail, even for root, which removed write permission would not ensure.
    std::ofstream(tmp_ / "blocker") << "a file where the folder should be";
    CertUpdateDialog::setTrustFileForTest(Q(tmp_ / "blocker/Cert.txt"));
    RecordingMainWindow main;
    CertUpdateDialog dialog(&main);
    device::vyra::CertInfo a = Cert(kFpA);
    dialog.SetCertInfo(&a);
    dialog.pushButtonTrust->click();
    // A failed write must not reconnect, unlike a certificate without a fingerprint, which
    // reconnects although nothing is recorded.
    EXPECT_TRUE(main.calls.isEmpty());
}

TEST_F(CertDialog, LogUploadModeNeverWritesAndAsksForTheUploadOnce)
{
    for (int button = 0; button < 2; ++button) {
        RecordingMainWindow main;
        CertUpdateDialog dialog(&main);
        device::vyra::CertInfo a = Cert(kFpA);
        dialog.setOpenMode(1);
        dialog.SetCertInfo(&a);
        int asked = 0;
        // The lambda runs directly inside click, so the count is complete when click returns. A
        // button connected twice would give 2.
        QObject::connect(&dialog, &CertUpdateDialog::signalShowUploadLogDialog, [&] { ++asked; });
        (button == 0 ? dialog.pushButtonTrust : dialog.pushButtonOK)->click();
        EXPECT_EQ(1, asked) << button;
        EXPECT_EQ(QDialog::Accepted, dialog.result());
        EXPECT_TRUE(main.calls.isEmpty());
        // The controller is shared by both passes, so this also covers what the first pass might
        // have left behind.
        EXPECT_TRUE(controller_.calls.empty());
    }
    EXPECT_FALSE(QFileInfo::exists(Q(tmp_ / "config/Cert.txt")));
}

TEST_F(CertDialog, UpdateExitAndCancelInConnectionMode)
{
    RecordingMainWindow main;
    CertUpdateDialog dialog(&main);
    dialog.setOpenMode(0);
    dialog.show();
    dialog.pushButtonOK->click();
    EXPECT_EQ(controller_.calls, std::vector<std::string>{"update"});
    // The dialog is shown again before the next two clicks, so that the isVisible checks after
    // them prove that the click closed it.
    dialog.show();
    dialog.pushButtonExit->click();
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    dialog.pushButtonCancel->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(controller_.calls, (std::vector<std::string>{"update", "cancel"}));
    // These are totals over the three clicks: two clears of the typed code on the main window,
    // against a single cancel sent to the controller.
    EXPECT_EQ(main.calls, (QStringList{QStringLiteral("clear"), QStringLiteral("clear")}));

    // In log-upload mode the typed code stays.
    main.calls.clear();
    dialog.setOpenMode(1);
    dialog.pushButtonCancel->click();
    EXPECT_TRUE(main.calls.isEmpty());
}

// Result 1 (the device served no bundle) shows the prompt again, saying so by network mode and
// offering Trust and Cancel; any other result reconnects without trust.
TEST_F(CertDialog, UpdateResultPrompts)
{
    struct Row {
        int networkMode;
        const char *text;
    } rows[] = {{0, "Certificate update failed"},
                {1, "Failed to update the certificate. Switch to the LAN and try again"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.networkMode);
        controller_.networkMode = r.networkMode;
        RecordingMainWindow main;
        CertUpdateDialog dialog(&main);
        QStringList seen;
        QTimer poll;
        // Both flags start as the opposite of what is expected, so the test cannot pass if the
        // timer never sees the dialog.
        bool trustOffered = false, updateOffered = true;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The prompt runs its own modal event loop inside the slot, and this timer is what
            // ends it by clicking Cancel. Ticks that come before the dialog is the active modal
            // window are skipped.
            if (QApplication::activeModalWidget() == &dialog && dialog.isVisible()) {
                seen << dialog.labelTips1->text();
                trustOffered = dialog.pushButtonTrust->isVisible() && dialog.pushButtonCancel->isVisible();
                updateOffered = dialog.pushButtonOK->isVisible();
                dialog.pushButtonCancel->click();
            }
        });
        // The timer must run before the slot is called, because the call does not return until the
        // prompt is closed.
        poll.start(10);
        dialog.slotUploadCertfileResult(1);
        poll.stop();
        // Exactly one prompt is expected, and the assertion also protects the front() call that
        // follows from an empty list.
        ASSERT_EQ(1, seen.size());
        EXPECT_TRUE(seen.front().startsWith(QString::fromUtf8(r.text))) << seen.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(trustOffered);
        EXPECT_FALSE(updateOffered);
        // The controller's list grows across both rows, so just the last entry is compared; the
        // main window is new for each row and can be compared whole.
        EXPECT_EQ(controller_.calls.back(), "cancel");
        EXPECT_EQ(main.calls, (QStringList{QStringLiteral("clear"), QStringLiteral("clear")}));
        // The timer is stopped by now, so a prompt opened here would never be closed. The call has
        // to return by itself, adding one reconnect without trust.
        dialog.slotUploadCertfileResult(0);
        EXPECT_EQ(main.calls, (QStringList{QStringLiteral("clear"), QStringLiteral("clear"), QStringLiteral("reconnect:0")}));
    }
}

// The order is the header's declaration order, with the signal first, and moc numbers the methods
// by it. Adding, moving or renaming a signal or slot there means changing this list too. No dialog
// is built, so the fixture is not needed.
TEST(CertUpdateDialogMeta, MethodOrder)
{
    aids_test::ExpectMethods(&CertUpdateDialog::staticMetaObject,
                             {{"signalShowUploadLogDialog()", QMetaMethod::Signal},
                              {"on_pushButtonExit_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonOK_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonCancel_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonTrust_clicked()", QMetaMethod::Slot},
                              {"slotHandleDownLoadCertFile(bool)", QMetaMethod::Slot},
                              {"slotUploadCertfileResult(int)", QMetaMethod::Slot}});
}

} // namespace

#include "cert_dialog_test.moc"
