// The About window and the new-version prompt on the offscreen platform: the version labels by
// new-version state and application id, the download page by language (through a recording
// stand-in for xdg-open), refused address schemes, markup shown as text, the reused legal-text
// viewer, and the meta-object orders.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTextDocument>

#include <fstream>
#include <string>
#include <sys/stat.h>

#include "AboutDialog.h"
#include "ClientPaths.h"
#include "Config.h"
#include "Upgradedialog.h"
#include "aids_test_util.h"
#include "gui_test_files.h"
#include "privacyStatementdialog.h"
#include "vyra_test_files.h"
#include "vyra_test_qt.h"
#include "vyra_test_temp_dir.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using gui_test::FileGuard;

// The two addresses differ, so the recorded one tells which setting was read.
const char kUrlCn[] = "https://download.example.com/corvalink/cn";
const char kUrlEn[] = "https://download.example.com/corvalink/en";

// The client configuration with the given download pages, reloaded from its files, and a
// stand-in xdg-open first on PATH that appends every address it gets to a file.
class UpgradeEnv : public ::testing::Test {
protected:
    void SetUp() override { Load(QLatin1String(kUrlCn), QLatin1String(kUrlEn)); }
    void TearDown() override
    {
        // Puts back the PATH saved by the first Load and drops the configuration object, so that
        // the next test does not go on with this one's values.
        qputenv("PATH", oldPath_);
        Config::deleteSelf();
    }

    void Load(const QString &cn, const QString &en)
    {
        // The old object goes before the file is written, so the getInstance below builds a new
        // one from the new addresses.
        Config::deleteSelf();
        {
            // The inner block matters: QSettings writes its pending values out when it is
            // destroyed, which has to happen before Config reads the file.
            QSettings s(eua_, QSettings::IniFormat);
            s.setValue(QStringLiteral("SYSTEM/upgrade-url"), cn);
            s.setValue(QStringLiteral("SYSTEM/upgrade-url-en"), en);
        }
        ASSERT_NE(nullptr, Config::getInstance());
        const std::string script = tmp_ / "xdg-open";
        // The script appends each argument as a line of its own. The temporary stream closes at
        // the end of this statement, so the script is complete before it is made executable.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (tmp_ / "opened.txt") << "'\n";
        ::chmod(script.c_str(), 0755);
        // Saved once only. A test may call Load again, and by then PATH already starts with the
        // temporary folder; saving that would make TearDown restore a path to a folder that is
        // gone.
        if (oldPath_.isEmpty()) {
            oldPath_ = qgetenv("PATH");
        }
        qputenv("PATH", QByteArray::fromStdString(tmp_.path()) + ":" + oldPath_);
    }

    // The whole record since the start of the test, as a later Load does not clear it. An absent
    // file reads as an empty string: nothing has been opened yet.
    std::string Opened() const
    {
        QFile f(QString::fromStdString(tmp_ / "opened.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    // Waits until the stand-in has written want (bounded).
    bool OpenedBecomes(const std::string &want) const
    {
        return vyra::test::QtWaitFor([&] { return Opened() == want; }, 20000);
    }

    // dir_ and eua_ stay above the guards: members are initialised in the order of declaration,
    // and the guards' paths are built from these two.
    const QString dir_ = vyra::client::ClientPathsGet().userDir;
    const QString eua_ = vyra::client::ClientPathsGet().configDir + QStringLiteral("EUAConfig.ini");
    FileGuard apConfig_{dir_ + QStringLiteral("APConfig.ini")};
    FileGuard appId_{dir_ + QStringLiteral("ApplicationId.ini")};
    FileGuard euaFile_{eua_};
    vyra::test::TempDir tmp_;
    QByteArray oldPath_;
};

QString Plain(const QString &html)
{
    // Reads the text as a rich-text label would show it: tags that take effect vanish, while
    // escaped ones remain as visible characters.
    QTextDocument d;
    d.setHtml(html);
    return d.toPlainText();
}

// One row of the label table. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct VersionCase {
    const char *name;
    bool newVersion;
    const char *uuid;
    const char *shownId;
};

// The window shows characters 24 to 31 of the id: the 32-character id gives DEADBEEF, while 24
// characters or none leave nothing to show. Each length runs with and without a new version.
const VersionCase kVersions[] = {
    {"new_32", true, "0123456789abcdef01234567DEADBEEF", "DEADBEEF"},
    {"old_32", false, "0123456789abcdef01234567DEADBEEF", "DEADBEEF"},
    {"new_24", true, "0123456789abcdef01234567", ""},
    {"old_24", false, "0123456789abcdef01234567", ""},
    {"new_0", true, "", ""},
    {"old_0", false, "", ""},
};

class AboutVersions : public UpgradeEnv, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(AboutVersions, LabelsAndButton)
{
    const VersionCase &c = GetParam();
    QString uuid = QLatin1String(c.uuid);
    Config::getInstance()->setUUID(uuid);
    QString announced = QStringLiteral("V7.06.2.1");
    // Announced in every row, also where newVersion is false, so the test shows that the flag and
    // not the announced text brings up the label.
    Config::getInstance()->setServiceVison(announced);
    AboutDialog about(nullptr);
    about.initVersionInfo(c.newVersion);
    EXPECT_EQ(QStringLiteral("<font>App Id:&nbsp;&nbsp;&nbsp;</font><font color = #0D94FF >%1</font>")
                  .arg(QLatin1String(c.shownId)),
              about.labelAppId->text());
    EXPECT_EQ(QStringLiteral("<font color=#666666 >Version:&nbsp;&nbsp;&nbsp;</font><font color = #666666 "
                             ">V7.06.1.83</font>"),
              about.labelVersionValue->text());
    EXPECT_EQ(c.newVersion ? QStringLiteral("Update") : QStringLiteral("OK"), about.pushButtonOK->text());
    // isHidden, not isVisible: the window is never shown here, so isVisible would be false in all
    // rows.
    EXPECT_EQ(!c.newVersion, about.labelUpdat->isHidden());
    if (c.newVersion) {
        EXPECT_EQ(QStringLiteral("<font>New version:&nbsp;&nbsp;&nbsp;</font><font color = #0D94FF >V7.06.2.1</font>"),
                  about.labelUpdat->text());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AboutVersions, ::testing::ValuesIn(kVersions),
                         [](const auto &info) { return std::string(info.param.name); });

class AboutUpdate : public UpgradeEnv {};

TEST_F(AboutUpdate, MarkupInTheAnnouncedVersionShowsAsText)
{
    QString announced = QStringLiteral("<b>x</b>");
    Config::getInstance()->setServiceVison(announced);
    // The "<" is at index 23, just outside the part shown, which is therefore the eight characters
    // "i>y</i>z". The expected text also fixes the order, cut first and escape second; escaping
    // first would lengthen the id and move the cut.
    QString uuid = QStringLiteral("0123456789abcdef0123456<i>y</i>z");
    Config::getInstance()->setUUID(uuid);
    AboutDialog about(nullptr);
    about.initVersionInfo(true);
    // The plain text turns the non-breaking blanks into blanks.
    EXPECT_EQ(QStringLiteral("New version:   <b>x</b>"), Plain(about.labelUpdat->text()));
    EXPECT_EQ(QStringLiteral("App Id:   i>y</i>z"), Plain(about.labelAppId->text()));
}

// One row per interface language, with the address that must arrive at the opener.
struct UrlCase {
    const char *name;
    CORVALINK_LANGUAGE language;
    const char *url;
};

// The unknown row covers the fallback: only Chinese selects the first address.
const UrlCase kUrls[] = {
    {"chinese", CORVALINK_LANGUAGE_CHINESE, kUrlCn},
    {"english", CORVALINK_LANGUAGE_ENGLISH, kUrlEn},
    {"unknown", CORVALINK_LANGUAGE_UNKNOWN, kUrlEn},
};

class DownloadPages : public UpgradeEnv, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(DownloadPages, AboutUpdateOpensTheLanguagesPageAndHides)
{
    Config::getInstance()->setLanguage(GetParam().language);
    AboutDialog about(nullptr);
    // Without the true flag the button would read OK and the press would open nothing.
    about.initVersionInfo(true);
    // Shown first, so that the check after the click proves a hide and not a window that was never
    // visible.
    about.show();
    QTest::mouseClick(about.pushButtonOK, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_TRUE(OpenedBecomes(std::string(GetParam().url) + "\n")) << Opened();
}

TEST_P(DownloadPages, PromptDownloadOpensTheLanguagesPageAndHides)
{
    // The prompt needs no filling step: its OK button opens the page at every press.
    Config::getInstance()->setLanguage(GetParam().language);
    Upgradedialog prompt(nullptr);
    prompt.show();
    QTest::mouseClick(prompt.pushButtonOK, Qt::LeftButton);
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_TRUE(OpenedBecomes(std::string(GetParam().url) + "\n")) << Opened();
}

INSTANTIATE_TEST_SUITE_P(Table, DownloadPages, ::testing::ValuesIn(kUrls),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AboutUpdate, OkWithoutNewVersionOpensNothing)
{
    Config::getInstance()->setLanguage(CORVALINK_LANGUAGE_ENGLISH);
    AboutDialog about(nullptr);
    about.initVersionInfo(false);
    about.show();
    QTest::mouseClick(about.pushButtonOK, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    // A later Update shows that the OK press handed nothing to the opener.
    about.initVersionInfo(true);
    // The window is still hidden from the first press; QTest sends the click to the button itself,
    // so the slot runs all the same.
    QTest::mouseClick(about.pushButtonOK, Qt::LeftButton);
    EXPECT_TRUE(OpenedBecomes(std::string(kUrlEn) + "\n")) << Opened();
}

TEST_F(AboutUpdate, OnlyWebAddressesAreOpened)
{
    for (const char *bad : {"file:///etc/passwd", "javascript:alert(1)"}) {
        // Both settings get the refused address, so the choice of language cannot hide it. Load
        // replaces the configuration object, which is why the language is set again after it.
        Load(QLatin1String(bad), QLatin1String(bad));
        Config::getInstance()->setLanguage(CORVALINK_LANGUAGE_ENGLISH);
        AboutDialog about(nullptr);
        about.initVersionInfo(true);
        QTest::mouseClick(about.pushButtonOK, Qt::LeftButton);
        Upgradedialog prompt(nullptr);
        QTest::mouseClick(prompt.pushButtonOK, Qt::LeftButton);
    }
    // A refusal leaves nothing to wait for, so a good address is sent last as an end mark. Had one
    // of the four refused presses reached the opener, its line would stand in the record too and
    // the comparison would fail.
    Load(QLatin1String(kUrlCn), QLatin1String(kUrlEn));
    Config::getInstance()->setLanguage(CORVALINK_LANGUAGE_ENGLISH);
    Upgradedialog prompt(nullptr);
    QTest::mouseClick(prompt.pushButtonOK, Qt::LeftButton);
    EXPECT_TRUE(OpenedBecomes(std::string(kUrlEn) + "\n")) << "only the web address arrived: " << Opened();
}

TEST_F(AboutUpdate, PromptCancelAndCloseOpenNothingAndStoreNothing)
{
    Config::getInstance()->setLanguage(CORVALINK_LANGUAGE_ENGLISH);
    // Taken after the language is set, so a write caused by that call is not blamed on the prompt.
    const QByteArray before = apConfig_.Now();
    Upgradedialog prompt(nullptr);
    EXPECT_EQ(QStringLiteral("A new version is detected. Download now?"), prompt.labelUpdateLogoTips->text());
    EXPECT_EQ(QStringLiteral("Download"), prompt.pushButtonOK->text());
    EXPECT_EQ(QStringLiteral("Cancel"), prompt.pushButtonCancel->text());
    EXPECT_EQ(QSize(420, 276), prompt.maximumSize());
    // A wrong resource path gives a null pixmap and no error, so it would go unnoticed without
    // this check.
    ASSERT_FALSE(prompt.labelUpdateLogo->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(prompt.labelUpdateLogo->hasScaledContents());
    prompt.show();
    QTest::mouseClick(prompt.pushButtonCancel, Qt::LeftButton);
    EXPECT_FALSE(prompt.isVisible());
    prompt.show();
    QTest::mouseClick(prompt.pushButtonExit, Qt::LeftButton);
    EXPECT_FALSE(prompt.isVisible());
    // The end mark again: the one address from this press must be all that the record holds, with
    // Cancel and close before it.
    QTest::mouseClick(prompt.pushButtonOK, Qt::LeftButton);
    EXPECT_TRUE(OpenedBecomes(std::string(kUrlEn) + "\n")) << "Cancel and close opened nothing: " << Opened();
    EXPECT_EQ(before, apConfig_.Now());
}

TEST(About, LinksReuseOneViewer)
{
    AboutDialog about(nullptr);
    about.show();
    // The viewer is made by the first link, not with the window.
    EXPECT_EQ(nullptr, about.legalViewer());
    // Each link button with the value showType() must report after its press, which tells the four
    // documents apart.
    struct {
        QPushButton *button;
        int type;
    } const rows[] = {
        {about.pushButtonAgreement, 2},
        {about.pushButtonOpenSource, 3},
        {about.pushbuttonPrivacy, 0},
        {about.pushbuttonPrivacyReal, 1},
    };
    QPointer<privacyStatementdialog> first;
    for (const auto &r : rows) {
        QTest::mouseClick(r.button, Qt::LeftButton);
        ASSERT_NE(nullptr, about.legalViewer());
        // Taken from the first row; the later rows compare against it, so a second viewer made
        // beside it would show as a different pointer.
        if (first.isNull()) {
            first = about.legalViewer();
        }
        EXPECT_EQ(first.data(), about.legalViewer());
        EXPECT_EQ(r.type, about.legalViewer()->showType());
        EXPECT_TRUE(about.legalViewer()->isVisible());
        // The viewer opened from here offers no choice, as showViewer turns that part off before
        // each showing.
        EXPECT_TRUE(about.legalViewer()->widgetChoose->isHidden());
    }
    EXPECT_EQ(&about, first->parentWidget());
    // Called directly, as the rows above have no button for this slot. It must give the same
    // document as pushbuttonPrivacyReal, type 1, in the same viewer.
    about.on_pushButtonDataList_clicked();
    EXPECT_EQ(1, first->showType());
}

TEST(About, FormAndOrders)
{
    AboutDialog about(nullptr);
    // Equal minimum and maximum: the user cannot resize the window.
    EXPECT_EQ(QSize(420, 420), about.minimumSize());
    EXPECT_EQ(QSize(420, 420), about.maximumSize());
    EXPECT_FALSE(about.isModal());
    EXPECT_EQ(QStringLiteral("Personal Data Collection List"), about.pushbuttonPrivacy->text());
    EXPECT_EQ(QStringLiteral("Tarvek Corvalink User Agreement"), about.pushButtonAgreement->text());
    EXPECT_EQ(QStringLiteral("Open Source License"), about.pushButtonOpenSource->text());
    EXPECT_EQ(QStringLiteral("Privacy Statement"), about.pushbuttonPrivacyReal->text());
    // The form class is no QObject; the cast by name finds it because it is listed as a base of
    // the class that carries Q_OBJECT.
    EXPECT_NE(nullptr, about.qt_metacast("Ui::AboutDialog"));
    // Without a compositing manager the shadow spacer is gone.
    bool spacer = false;
    for (int i = 0; i < about.gridLayoutMain->count(); ++i) {
        spacer = spacer || about.gridLayoutMain->itemAt(i)->spacerItem() != nullptr;
    }
    // Checks both platforms with one line: the spacer must be there with translucency and gone
    // without it.
    EXPECT_EQ(Config::getInstance()->isSupportTranslucent(), spacer);
    // The list follows the header's order of declaration, which is the order moc numbers the slots
    // in; moving a slot in the header changes its index.
    aids_test::ExpectMethods(&AboutDialog::staticMetaObject,
                             {{"on_pushButtonExit_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonOK_clicked()", QMetaMethod::Slot},
                              {"on_pushbuttonPrivacy_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonOpenSource_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonAgreement_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonDataList_clicked()", QMetaMethod::Slot},
                              {"on_pushbuttonPrivacyReal_clicked()", QMetaMethod::Slot}});
    Upgradedialog prompt(nullptr);
    EXPECT_NE(nullptr, prompt.qt_metacast("Ui::Upgradedialog"));
    aids_test::ExpectMethods(&Upgradedialog::staticMetaObject,
                             {{"on_pushButtonCancel_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonExit_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonOK_clicked()", QMetaMethod::Slot}});
}

TEST(About, ShowDialogFitsTheWindowWithoutTranslucency)
{
    // With translucency the constructor keeps the spacers, so the plain sum of heights below is
    // checked only without it.
    if (Config::getInstance()->isSupportTranslucent()) {
        GTEST_SKIP() << "a compositing manager runs";
    }
    AboutDialog about(nullptr);
    about.initVersionInfo(false);
    about.showDialog();
    const QMargins m = about.gridLayoutMain->contentsMargins();
    // With no spacer left, the window is exactly its content plus the layout's top and bottom
    // margins.
    EXPECT_EQ(about.widgetWindow->height() + m.top() + m.bottom(), about.height());
    EXPECT_TRUE(about.isVisible());
}

} // namespace
