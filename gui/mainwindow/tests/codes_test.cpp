// The codes the computer found by itself on the code page (offscreen): the strip of code buttons
// and the first button's picture over nearby codes, the heard code and the nearby-search switch;
// a click starts discovery with certificate checking; the full code list's place over the window,
// the blur behind it, and its end when a screen is plugged in.
#include <gtest/gtest.h>

#include <QFile>
#include <QGraphicsBlurEffect>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QRect>

#include <thread>

#include "SettingSnapshots.h"
#include "UltrasoundCodeDialog.h"
#include "road_fixture.h"

namespace {

using namespace road_test;
using vyra::client::SettingSnapshotPath;

class CodesFixture : public SessionFixture {
protected:
    void Open(bool nearbySearch)
    {
        config->setOpenOfP2PCard(nearbySearch ? 1 : 0);
        config->setP2PEnable(nearbySearch ? 1 : 0);
        config->setOpenOfUltrasound(1);
        Build();
        window->show();
    }
    // Which picture the first code button shows.
    std::string Background() const
    {
        const QString style = window->projectionCode->styleSheet();
        for (const char *name : {"ultrasonicWave_p2p", "ultrasonicWave", "p2pWave"}) {
            if (style.contains(QStringLiteral("/%1.png").arg(QLatin1String(name)))) {
                return name;
            }
        }
        return "";
    }
    UltrasoundCodeDialog *Panel() const { return window->findChild<UltrasoundCodeDialog *>(); }
};

struct StripRow {
    const char *what;
    bool nearbySearch;
    QStringList nearby;
    const char *heard; // "" for none
    int heardTimes;
    // expected
    bool strip;
    const char *first;  // text of projectionCode
    const char *second; // text of a shown projectionCode02, "" when hidden
    bool expand;
    const char *background;
};

TEST_F(CodesFixture, StripAndPictureFollowTheNearbyAndHeardCodes)
{
    const StripRow rows[] = {
        {"one nearby", true, {"12345678"}, "", 0, true, "1234-5678", "", false, "p2pWave"},
        {"one nearby, heard the same", true, {"12345678"}, "12345678", 1, true, "1234-5678", "", false,
         "ultrasonicWave_p2p"},
        {"one nearby, heard another", true, {"12345678"}, "ABCDEFGH", 1, true, "ABCD-EFGH", "1234-5678", false,
         "ultrasonicWave"},
        {"two nearby", true, {"12345678", "23456789"}, "", 0, true, "1234-5678", "2345-6789", false, "p2pWave"},
        {"two nearby, heard a third", true, {"12345678", "23456789"}, "ABCDEFGH", 1, true, "ABCD-EFGH", "1234-5678",
         true, "ultrasonicWave"},
        {"two nearby, heard the second", true, {"12345678", "23456789"}, "23456789", 1, true, "2345-6789",
         "1234-5678", false, "ultrasonicWave_p2p"},
        {"three nearby", true, {"12345678", "23456789", "345678"}, "", 0, true, "1234-5678", "2345-6789", true,
         "p2pWave"},
        {"six-character code", true, {"345678"}, "", 0, true, "345-678", "", false, "p2pWave"},
        {"none nearby", true, {}, "", 0, false, "", "", false, "p2pWave"},
        // The layout of an empty or switched-off nearby list hides the strip; the heard code
        // shows it again the next time it is heard.
        {"none nearby, heard once", true, {}, "ABCDEFGH", 1, false, "ABCD-EFGH", "", false, "ultrasonicWave"},
        {"none nearby, heard twice", true, {}, "ABCDEFGH", 2, true, "ABCD-EFGH", "", false, "ultrasonicWave"},
        {"search off, heard twice", false, {"12345678"}, "12345678", 2, true, "1234-5678", "", false,
         "ultrasonicWave"},
        {"search off, nearby only", false, {"12345678"}, "", 0, false, "", "", false, "p2pWave"},
    };
    for (const StripRow &r : rows) {
        SCOPED_TRACE(r.what);
        // A window for each nearby-search setting (it is read as the window starts); between
        // rows the window forgets the codes, as when nothing is near and nothing is heard, and
        // shows the strip of a new window.
        if (window == nullptr || (&r != &rows[0] && r.nearbySearch != (&r)[-1].nearbySearch)) {
            window.reset();
            Open(r.nearbySearch);
        } else {
            window->dealUpdateCodeList({});
            window->slotOnUltrasoundScanResult(QString());
            ASSERT_FALSE(window->ultrasonicWave->isVisible());
            ASSERT_FALSE(window->projectionCode02->isVisible());
            ASSERT_FALSE(window->pushButtonExpand->isVisible());
            ASSERT_TRUE(window->m_ultrasoundCode.isEmpty());
            ASSERT_EQ(Background(), "p2pWave");
        }
        window->dealUpdateCodeList(r.nearby);
        for (int i = 0; i < r.heardTimes; ++i) {
            window->slotOnUltrasoundScanResult(QString::fromLatin1(r.heard));
        }
        EXPECT_EQ(window->ultrasonicWave->isVisible(), r.strip);
        if (*r.first != '\0') {
            EXPECT_EQ(window->projectionCode->text().toStdString(), r.first);
        }
        EXPECT_EQ(window->projectionCode02->isVisible(), *r.second != '\0');
        if (*r.second != '\0') {
            EXPECT_EQ(window->projectionCode02->text().toStdString(), r.second);
        }
        EXPECT_EQ(window->pushButtonExpand->isVisible(), r.expand);
        EXPECT_EQ(Background(), r.background);
        EXPECT_TRUE(window->projectionCode->styleSheet().startsWith(
            "QPushButton {font-weight: bold;color: #0D94FF;margin-top: 3px;font-family:"));
        EXPECT_TRUE(config->getTempData().projectCodes == r.nearby);
    }
}

TEST_F(CodesFixture, ForgettingTheHeardCodeHidesTheStrip)
{
    Open(false);
    window->slotOnUltrasoundScanResult("ABCDEFGH");
    window->slotOnUltrasoundScanResult("ABCDEFGH");
    ASSERT_TRUE(window->ultrasonicWave->isVisible());
    window->slotOnUltrasoundScanResult(""); // the scan heard nothing more
    EXPECT_FALSE(window->ultrasonicWave->isVisible());
    EXPECT_TRUE(window->m_ultrasoundCode.isEmpty());
    EXPECT_EQ(Background(), "p2pWave");
    // With the ultrasonic switch off a heard code is forgotten at once.
    config->setOpenOfUltrasound(0);
    window->slotOnUltrasoundScanResult("ABCDEFGH");
    EXPECT_TRUE(window->m_ultrasoundCode.isEmpty());
}

// A scan without a microphone: the code page says that it cannot hear, under the keyboard tip,
// while the ultrasonic discovery is on; the scan's next result (it hears again) or the switch
// turned off takes the line away; off the code page it goes with the page.
TEST_F(CodesFixture, TheCodePageSaysWhileTheScanHasNoMicrophone)
{
    Open(false);
    const auto line = [&] { return window->findChild<QLabel *>(QStringLiteral("labelUltrasoundNoMicrophone")); };
    const auto shown = [&] { return line() != nullptr && line()->isVisible(); };
    // Told on the SDK's thread, the window takes it on its own.
    const auto noMicrophone = [&] {
        std::thread sdk([&] { window->HandleOnUltrasoundScanNoMicrophone(); });
        sdk.join();
        QCoreApplication::sendPostedEvents(window.get());
    };
    EXPECT_FALSE(shown());
    noMicrophone();
    ASSERT_TRUE(shown());
    EXPECT_EQ(line()->text().toStdString(),
              "Ultrasonic Discovery cannot hear: the default recording device is no microphone.");
    const QRect tip(window->labelTipEnterEnglish->mapTo(window.get(), QPoint(0, 0)),
                    window->labelTipEnterEnglish->size());
    const QRect at(line()->mapTo(window.get(), QPoint(0, 0)), line()->size());
    EXPECT_GE(at.top(), tip.bottom()) << "under the keyboard tip";
    EXPECT_LE(at.bottom(), window->height()) << "inside the window";

    window->slotOnUltrasoundScanResult(QString());  // the scan hears again, nothing yet
    EXPECT_FALSE(shown());
    noMicrophone();
    EXPECT_TRUE(shown());
    window->stackedWidget->setCurrentIndex(1);
    EXPECT_FALSE(shown()) << "only on the code page";
    window->stackedWidget->setCurrentIndex(0);
    EXPECT_TRUE(shown());

    // The user switches the ultrasonic discovery off: the scan stops and the line goes; a late
    // word of the stopped scan shows nothing.
    config->setOpenOfUltrasound(0);
    window->slotFromSettingDismissUltrasonicShareCode();
    EXPECT_FALSE(shown());
    noMicrophone();
    EXPECT_FALSE(shown());
    config->setOpenOfUltrasound(1);
    noMicrophone();
    EXPECT_TRUE(shown());
}

TEST_F(CodesFixture, CodeListsOffTheCodePageChangeNothing)
{
    Open(true);
    window->stackedWidget->setCurrentIndex(1);
    window->dealUpdateCodeList({"12345678"});
    EXPECT_TRUE(config->getTempData().projectCodes.isEmpty());
    EXPECT_FALSE(window->ultrasonicWave->isVisible());
}

TEST_F(CodesFixture, ClickedCodeIsDiscoveredWithCertificateChecking)
{
    Open(true);
    window->dealUpdateCodeList({"12345678", "23456789"});
    calls.clear();
    window->projectionCode->click();
    EXPECT_TRUE(window->m_connectTimer->isActive()) << "the answer is awaited a bounded time";
    // A second code while the first is being looked up is not started.
    window->projectionCode02->click();
    EXPECT_EQ(calls, QStringList({"SetTLS:1", "Discover:12345678,,0"}));
    window->stopWaitSign();
    window->projectionCode02->click();
    EXPECT_EQ(calls, QStringList({"SetTLS:1", "Discover:12345678,,0", "SetTLS:1", "Discover:23456789,,0"}));

    // A heard code is the first button's code.
    window->stopWaitSign();
    window->slotOnUltrasoundScanResult("ABCDEFGH");
    calls.clear();
    window->projectionCode->click();
    EXPECT_EQ(calls, QStringList({"SetTLS:1", "Discover:ABCDEFGH,,0"}));
}

TEST(CodeListGeometry, RowsAndScaleGiveThePlace)
{
    struct Row {
        int rows;
        double scale;
        QRect rect;
    } rows[] = {
        {0, 1.0, {44, 313, 272, 117}},  {2, 1.0, {44, 313, 272, 117}},  {3, 1.0, {44, 313, 272, 186}},
        {4, 1.0, {44, 313, 272, 186}},  {5, 1.0, {44, 313, 272, 256}},  {6, 1.0, {44, 313, 272, 256}},
        {7, 1.0, {44, 313, 272, 335}},  {12, 1.0, {44, 313, 272, 335}}, {7, 1.5, {66, 470, 408, 502}},
        {3, 1.25, {55, 391, 340, 232}}, {5, 0.0, {44, 313, 272, 256}},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(TestWindow::codeListGeometry(r.rows, r.scale), r.rect) << r.rows << " rows at " << r.scale;
    }
}

TEST_F(CodesFixture, FullListOpensBlurredAndAScreenPlugClosesIt)
{
    Open(true);
    window->dealUpdateCodeList({"12345678", "23456789"});
    window->slotOnUltrasoundScanResult("ABCDEFGH"); // a third code: three rows
    ASSERT_NE(Panel(), nullptr);
    window->pushButtonExpand->click();
    EXPECT_TRUE(Panel()->isVisible());
    EXPECT_EQ(Panel()->geometry(), TestWindow::codeListGeometry(3, window->Rate()));
    EXPECT_FALSE(window->frameKeys->isEnabled());
    auto *keysBlur = qobject_cast<QGraphicsBlurEffect *>(window->frameKeys->graphicsEffect());
    auto *tipBlur = qobject_cast<QGraphicsBlurEffect *>(window->labelTipEnterEnglish->graphicsEffect());
    ASSERT_NE(keysBlur, nullptr);
    ASSERT_NE(tipBlur, nullptr);
    EXPECT_EQ(keysBlur->blurRadius(), 10.0);
    EXPECT_TRUE(keysBlur->isEnabled());
    EXPECT_TRUE(tipBlur->isEnabled());

    // A screen plugged in: the list placed for the old screens goes, the keypad is usable again.
    ShareAppScreenInfo info{};
    std::thread sdk([&] { window->HandleScreenPlugStatusChange(info); });
    sdk.join();
    ASSERT_TRUE(QtWaitFor([&] { return Panel() == nullptr; }));
    EXPECT_TRUE(window->frameKeys->isEnabled());
    EXPECT_FALSE(keysBlur->isEnabled());
    EXPECT_FALSE(tipBlur->isEnabled());
    // The next layout makes the list again.
    window->dealUpdateCodeList({"12345678", "23456789", "345678"});
    EXPECT_NE(Panel(), nullptr);
}

TEST_F(CodesFixture, SnapshotFromTheSdkThreadIsStoredForTheSettings)
{
    qRegisterMetaType<ShareAppScreenType>("ShareAppScreenType");
    Open(true);
    QSignalSpy done(window.get(), &MainWindow::signalSnapshotFinish);
    // 4 x 2 pixels, ARGB32 as the SDK hands them (blue, green, red, alpha in memory).
    std::vector<uint8_t> pixels(4 * 2 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<uint8_t>(i);  // blue
        pixels[i + 1] = 0x40;                 // green
        pixels[i + 2] = 0x80;                 // red
        pixels[i + 3] = 0xFF;                 // alpha
    }
    const ShareAppScreenType extended = static_cast<ShareAppScreenType>(2);
    QFile::remove(SettingSnapshotPath(extended));
    ShareAppSnapshot snap{extended, ShareAppRawFormat(0), 4, 2, static_cast<uint32_t>(pixels.size()), pixels.data()};
    std::thread([&] { window->HandleSnapshotFinish(&snap); }).join();
    ASSERT_TRUE(QtWaitFor([&] { return done.count() == 1; }));
    const QString path = SettingSnapshotPath(extended);
    EXPECT_TRUE(path.endsWith("/setting-extend.png")) << path.toStdString();
    QImage stored(path);
    ASSERT_EQ(stored.size(), QSize(4, 2));
    EXPECT_EQ(stored.pixel(1, 0), qRgba(0x80, 0x40, 4, 0xFF));
    EXPECT_EQ(stored.pixel(3, 1), qRgba(0x80, 0x40, 28, 0xFF));

    // A buffer shorter than width x height x 4 is refused: the stored picture stays.
    ShareAppSnapshot shortSnap{extended, ShareAppRawFormat(0), 64, 64, static_cast<uint32_t>(pixels.size()),
                               pixels.data()};
    std::thread([&] { window->HandleSnapshotFinish(&shortSnap); }).join();
    EXPECT_EQ(QImage(path).size(), QSize(4, 2));
    // No pixels at all: nothing is written and nothing is announced.
    ShareAppSnapshot empty{extended, ShareAppRawFormat(0), 4, 2, 0, nullptr};
    std::thread([&] { window->HandleSnapshotFinish(&empty); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(done.count(), 2);
}

} // namespace
