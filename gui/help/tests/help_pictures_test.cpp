// The help window's topic pictures, made from the program's own windows: each is a part of a real
// window on this display of 144 DPI (scale 1.5), with the control the help step speaks of ringed
// in the program's blue, on a plain ground, 760 × 400 like the pictures it replaces.
//
// The program carries these pictures from gui/resources/help (compiled in beside the drawn ones).
// This test makes them anew on every run into <shots>/help_pictures and fails when a window has
// changed so much that a carried picture no longer shows it; gui/resources/help/remake.sh runs it
// and puts the new pictures in place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "AppLook.h"
#include "CheckDeviceInfoDialog.h"
#include "FailurePromptForm.h"
#include "MainWindow.h"
#include "gui_test_shots.h"
#include "sound_server_scope.h"
#include "settings_test_util.h"
#include "vyra_test_paths.h"
#include "vyra_test_qt.h"
#include "wlan_fixture.h"

namespace help_pictures {

using namespace settings_test;
using namespace device::vyra;

constexpr int kPictureWidth = 760;
constexpr int kPictureHeight = 400;
constexpr int kPictureMargin = 20;
// Share of a picture's pixels that may differ visibly from the carried one: room for a changed
// word, not for a moved control or another page.
constexpr double kStaleShare = 0.01;

// A window as it shows and the rectangle in it that the picture rings.
struct Take {
    QImage window;
    QRect mark;
};

QRect Around(const QWidget &top, std::initializer_list<const QWidget *> widgets)
{
    QRect r;
    for (const QWidget *w : widgets) {
        if (w != nullptr && w->isVisible()) {
            r |= QRect(w->mapTo(&top, QPoint(0, 0)), w->size());
        }
    }
    return r;
}

Take Photograph(QWidget &top, std::initializer_list<const QWidget *> marked)
{
    gui_test::Settle();
    return Take{top.grab().toImage().convertToFormat(QImage::Format_RGB32), Around(top, marked)};
}

// The part of the window around the mark that fits the picture at the window's own size (or, for
// a mark larger than that, the mark with a margin, made smaller to fit), framed on a plain ground,
// and the mark ringed.
QImage Compose(const Take &t)
{
    const QSize room(kPictureWidth - 2 * kPictureMargin, kPictureHeight - 2 * kPictureMargin);
    const QRect whole = t.window.rect();
    const QRect mark = t.mark.intersected(whole);
    const QRect wanted = mark.adjusted(-16, -16, 16, 16);
    double scale = 1.0;
    if (wanted.width() > room.width() || wanted.height() > room.height()) {
        scale = std::min(static_cast<double>(room.width()) / wanted.width(),
                         static_cast<double>(room.height()) / wanted.height());
    }
    QRect part(0, 0, std::min(whole.width(), static_cast<int>(room.width() / scale)),
               std::min(whole.height(), static_cast<int>(room.height() / scale)));
    part.moveCenter(mark.center());
    part.moveLeft(std::max(0, std::min(part.left(), whole.width() - part.width())));
    part.moveTop(std::max(0, std::min(part.top(), whole.height() - part.height())));

    QImage out(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    out.fill(QColor(0xEE, 0xF2, 0xF6));
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QSize shown(static_cast<int>(std::lround(part.width() * scale)),
                      static_cast<int>(std::lround(part.height() * scale)));
    const QRect target(QPoint((kPictureWidth - shown.width()) / 2, (kPictureHeight - shown.height()) / 2), shown);
    p.drawImage(target, t.window, part);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xC8, 0xD0, 0xD8), 1));
    p.drawRect(QRectF(target).adjusted(-0.5, -0.5, 0.5, 0.5));
    QRectF ring(target.left() + (mark.left() - part.left()) * scale, target.top() + (mark.top() - part.top()) * scale,
                mark.width() * scale, mark.height() * scale);
    ring = ring.adjusted(-6, -6, 6, 6).intersected(QRectF(target).adjusted(2, 2, -2, -2));
    p.setPen(QPen(QColor(0x0D, 0x94, 0xFF), 3));
    p.drawRoundedRect(ring, 8, 8);
    p.end();
    return out;
}

// The picture with a table of its 256 most frequent colours, every other colour drawn as the
// nearest of them: a window's few flat colours and the shades of its text edges stay, and the
// file takes a fraction of the bytes.
QImage WithColourTable(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int row = 0; row < rgb.height(); ++row) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(row));
        for (int col = 0; col < rgb.width(); ++col) {
            ++counts[line[col] | 0xFF000000u];
        }
    }
    std::vector<std::pair<int, QRgb>> byCount;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        byCount.emplace_back(-it.value(), it.key());
    }
    std::sort(byCount.begin(), byCount.end());
    QVector<QRgb> table;
    for (size_t i = 0; i < byCount.size() && i < 256; ++i) {
        table.push_back(byCount[i].second);
    }
    QHash<QRgb, uchar> index;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        int best = 0;
        long bestDistance = -1;
        for (int i = 0; i < table.size(); ++i) {
            const long dr = qRed(it.key()) - qRed(table[i]);
            const long dg = qGreen(it.key()) - qGreen(table[i]);
            const long db = qBlue(it.key()) - qBlue(table[i]);
            const long distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        index.insert(it.key(), static_cast<uchar>(best));
    }
    QImage out(rgb.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int row = 0; row < rgb.height(); ++row) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(row));
        uchar *to = out.scanLine(row);
        for (int col = 0; col < rgb.width(); ++col) {
            to[col] = index.value(line[col] | 0xFF000000u);
        }
    }
    return out;
}

double DifferingShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size()) {
        return 1.0;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    long differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            differing += d > 48 ? 1 : 0;
        }
    }
    return static_cast<double>(differing) / (static_cast<double>(x.width()) * x.height());
}

class PictureWindow : public MainWindow {
public:
    explicit PictureWindow(ShareServiceController *c) : MainWindow(c, nullptr) {}
    using MainWindow::applyConnectLabel;
    using MainWindow::dealOnSharingDisplay;
    using MainWindow::showShareWindow;
};

void Type(QWidget &w, std::initializer_list<int> keys)
{
    for (int key : keys) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString());
        QCoreApplication::sendEvent(&w, &press);
    }
}

// The pictures of one language from the main window's pages: the code page, a code being typed in
// digits and in letters, the share page offered, and sharing with BYOM on the device.
void FromMainWindow(bool zh, std::map<QString, Take> &takes)
{
    QStringList calls;
    RecordingController ctrl(&calls);
    wlan_test::SysTree sys; // no WLAN: no prompt over the windows
    Config *config = StartConfig(ShareValues(), &ctrl);
    ASSERT_NE(config, nullptr);
    config->setAgreePrivacy(true);
    config->setAutohide(false);
    auto window = std::make_unique<PictureWindow>(&ctrl);
    ASSERT_TRUE(window->checkPrivacyAndInit());
    window->move(100, 40);
    window->show();
    const QString word = zh ? QStringLiteral("ch") : QStringLiteral("en");
    PictureWindow &w = *window;
    if (!zh) {
        takes["helpImg1.png"] = Photograph(w, {w.labelTipGainCode});
    }
    Type(w, {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7});
    EXPECT_EQ(QStringLiteral("7"), w.labelNumShow7->text());
    if (!zh) {
        takes["helpImg2.png"] = Photograph(w, {w.labelNumShow1, w.labelNumShow8});
    }
    takes["Question_img1_1k_" + word + ".png"] = Photograph(w, {w.labelTipGainCode, w.labelNumShow1, w.labelNumShow8});
    Type(w, {Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace,
             Qt::Key_Backspace, Qt::Key_Backspace});
    Type(w, {Qt::Key_K, Qt::Key_W, Qt::Key_P, Qt::Key_T, Qt::Key_R, Qt::Key_M, Qt::Key_E});
    EXPECT_EQ(QStringLiteral("E"), w.labelNumShow7->text());
    takes["Question_img4_1k_" + word + ".png"] = Photograph(w, {w.labelNumShow1, w.labelNumShow8, w.labelTipEnterEnglish});

    w.showShareWindow();
    w.applyConnectLabel(w.tr("Connect:") + QStringLiteral(" Salle 4"));
    takes[zh ? "helpImg3.png" : "helpImg3En.png"] = Photograph(w, {w.pushButtonStop});
    if (!zh) {
        takes["byomImg2.png"] = Photograph(w, {w.labelConnectID->parentWidget()});
    }
    ctrl.shareStatus = 3;
    w.dealOnSharingDisplay();
    RemoteDeviceCapabilitys caps{};
    caps.isSupportBYOM = caps.byomSwitchStatus = caps.byomDriverStatus = 1;
    vyra::test::OnSdkThread([&] { w.HandRemoteDeviceCapability(&caps); });
    vyra::test::Drain();
    EXPECT_TRUE(w.widgetBYOMTips->isVisible());
    takes["selectscreen3_" + word + ".png"] = Photograph(w, {w.labelShowResultStop, w.pushButtonStop});
    if (!zh) {
        takes["byomImg1.png"] = Photograph(w, {w.widgetBYOMTips});
        takes["byomImg3.png"] = Photograph(w, {w.labelShowResultStop, w.widgetBYOMTips});
        w.stackedWidget_2->setCurrentIndex(1);
        takes["BYOMReal.png"] = Photograph(w, {w.widgetBYOMTips, w.stackedWidget_2});
    }
    ctrl.shareStatus = 0;
    window.reset();
    StopConfig();
}

// The settings window with two and with three screens: the screen choice and its row.
void FromSettings(bool zh, std::map<QString, Take> &takes)
{
    const QString word = zh ? QStringLiteral("ch") : QStringLiteral("en");
    for (int screens : {2, 3}) {
        QStringList calls;
        RecordingController ctrl(&calls);
        RecordingMainWindow main(&calls);
        ASSERT_NE(StartConfig(ShareValues(), &ctrl), nullptr);
        ctrl.screens = {Screen(1, 0, 2), Screen(1, 1, 2, 1920)};
        if (screens == 3) {
            ctrl.screens.push_back(Screen(1, 2, 1, 3840));
        }
        {
            SettingDialog d(&main, &ctrl);
            main.Attach(d);
            // As the main window opens it.
            d.screenShot();
            d.initParas();
            d.initUltrasoundSwitch();
            d.initP2PCardSwitch();
            d.move(120, 40);
            d.resizeWindow();
            d.showDialog();
            d.resizeWindow();
            if (screens == 2) {
                takes["selectscreen1_" + word + ".png"] =
                    Photograph(d, {d.labelChooseScreen, d.pushButtonLeftScreen, d.pushButtonRightScreen});
            } else {
                takes["selectscreen2_" + word + ".png"] = Photograph(
                    d, {d.pushButtonLeftScreen, d.pushButtonRightScreen, d.pushButtonExtendScreen});
            }
        }
        StopConfig();
    }
}

// The failure window that sends the user to the help, and the diagnosis window's BYOM page.
void FromOtherWindows(bool zh, std::map<QString, Take> &takes)
{
    const QString word = zh ? QStringLiteral("ch") : QStringLiteral("en");
    {
        FailurePromptForm form(nullptr);
        ASSERT_TRUE(form.setErrorCode(static_cast<device::vyra::ShareAppErr>(1)));
        form.resizeWindow();
        form.show();
        form.showDialog();
        takes["Question_img3_1k_" + word + ".png"] = Photograph(form, {form.errorText});
    }
    if (!zh) {
        // The check threads are not made: the page shows as it opens.
        CheckDeviceInfoDialog::failThreadAllocation(0x1F);
        CheckDeviceInfoDialog d(nullptr, nullptr);
        CheckDeviceInfoDialog::failThreadAllocation(0);
        d.show();
        d.resizeWindow();
        d.on_pushButtonNew_clicked();
        takes["BYOMSettingReal.png"] = Photograph(d, {d.labelBYOMTitle, d.pushButtonStartBYOM});
    }
}

// Every topic picture the help window names, each with its language where it has one.
const char *const kPictureNames[] = {
    "helpImg1.png",           "helpImg2.png",           "helpImg3.png",           "helpImg3En.png",
    "byomImg1.png",           "byomImg2.png",           "byomImg3.png",           "BYOMReal.png",
    "BYOMSettingReal.png",    "Question_img1_1k_ch.png", "Question_img1_1k_en.png", "Question_img3_1k_ch.png",
    "Question_img3_1k_en.png", "Question_img4_1k_ch.png", "Question_img4_1k_en.png", "selectscreen1_ch.png",
    "selectscreen1_en.png",   "selectscreen2_ch.png",   "selectscreen2_en.png",   "selectscreen3_ch.png",
    "selectscreen3_en.png",
};

TEST(HelpPicturesAt144, CarriedPicturesShowTheWindowsAsTheyAre)
{
    qRegisterMetaType<ShareAppScreenType>("ShareAppScreenType");
    qRegisterMetaType<ShareAppScreenInfo>("ShareAppScreenInfo");
    // The pictures show the windows as a user with sound sees them: no "cannot be shared" line.
    SoundServerScope sound(true);
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    std::map<QString, Take> takes;
    for (bool zh : {false, true}) {
        SCOPED_TRACE(zh ? "zh" : "en");
        ASSERT_TRUE(vyra::client::InstallAppLook(*app, zh ? 1 : 2));
        FromMainWindow(zh, takes);
        FromSettings(zh, takes);
        FromOtherWindows(zh, takes);
    }
    vyra::client::InstallAppLook(*app, 2);

    const QString out = QString::fromUtf8(MAINWINDOW_SHOTS_DIR) + QStringLiteral("/help_pictures");
    ASSERT_TRUE(QDir().mkpath(out));
    EXPECT_EQ(std::size(kPictureNames), takes.size());
    for (const char *name : kPictureNames) {
        SCOPED_TRACE(name);
        const auto it = takes.find(QLatin1String(name));
        ASSERT_NE(it, takes.end());
        const Take &t = it->second;
        // The ringed control is on the window and inside the part shown.
        ASSERT_FALSE(t.mark.isEmpty());
        EXPECT_TRUE(t.window.rect().contains(t.mark));
        const QImage made = WithColourTable(Compose(t));
        EXPECT_TRUE(made.save(out + QLatin1Char('/') + QLatin1String(name), "PNG"));
        const QImage carried(QString::fromUtf8(HELP_PICTURES_DIR) + QLatin1Char('/') + QLatin1String(name));
        if (carried.isNull()) {
            ADD_FAILURE() << "no carried picture: gui/resources/help/remake.sh makes it";
            continue;
        }
        EXPECT_LE(DifferingShare(made, carried), kStaleShare)
            << "the window has changed since the picture was made: run gui/resources/help/remake.sh";
        // The program shows the carried picture.
        const QImage shown(QStringLiteral(":/image/images/") + QLatin1String(name));
        EXPECT_TRUE(carried.convertToFormat(QImage::Format_RGB32) == shown.convertToFormat(QImage::Format_RGB32))
            << "the program carries another picture than gui/resources/help: build it again";
    }
}

} // namespace help_pictures
