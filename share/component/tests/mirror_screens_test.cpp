// The mirror windows on a nested X display of three monitors side by side (1920 x 1080,
// 1366 x 768, 1024 x 768) at MIRROR_TEST_DPI (96 or 144: scale 1.0 or 1.5): the mirror window's
// normal geometry on each monitor, and photographs of the mirror window with each of its tool
// windows, of both panel pages and of cast client rows in MIRROR_SHOTS_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "MirrorCastDialog.h"
#include "MirrorShowDialog.h"
#include "MirrorToolDialog.h"
#include "MirrorToolHome.h"
#include "PerssionMenuItemDialog.h"
#include "dialog_test_util.h"
#include "mirror_test_util.h"
#include "mirror_window_probe.h"
#include "recording_controller.h"
#include "vyra_test_qt.h"
#include "vyra_test_paths.h"

using device::vyra::RemoteServiceStatus;
using device::vyra::ShareAppCastAuthInfo;
using device::vyra::ShareAppCastClientInfo;
using vyra::test::CastClient;
using vyra::test::Child;
using vyra::test::RecordingController;


namespace {

using Probe = MirrorShowDialogProbe;

#define MIRROR_CAT(a, b) a##b
#define MIRROR_SUITE(a, b) MIRROR_CAT(a, b)
#define MirrorScreens MIRROR_SUITE(MirrorScreensAt, MIRROR_TEST_DPI)

void Settle() { vyra::test::QtWaitFor([] { return false; }, 150); }

QScreen *ScreenOfSize(int w, int h)
{
    for (QScreen *s : QGuiApplication::screens()) {
        if (s->geometry().size() == QSize(w, h)) {
            return s;
        }
    }
    return nullptr;
}

class MirrorScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QFile sheet(QStringLiteral(":/qss/Corvalink.qss"));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    static void TearDownTestSuite() { qApp->setStyleSheet(QString()); }
};

struct GeometryCase {
    QSize screen;
    QRect normal; // within the screen
};

TEST_F(MirrorScreens, NormalGeometryOnEachMonitorKeepsToThatMonitor)
{
    ASSERT_EQ(3, QGuiApplication::screens().size());
    const GeometryCase cases[] = {
        {{1920, 1080}, {320, 140, 1280, 800}},
        {{1366, 768}, {228, 100, 910, 568}},
        {{1024, 768}, {122, 100, 780, 568}}, // the minimum width wins
    };
    RecordingController controller;
    MirrorShowDialog window(&controller, nullptr);
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.width() << "x" << c.screen.height());
        QScreen *screen = ScreenOfSize(c.screen.width(), c.screen.height());
        ASSERT_NE(nullptr, screen);
        // Stand on that monitor, then ask for the normal geometry.
        window.setGeometry(QRect(screen->geometry().topLeft() + QPoint(5, 5), QSize(800, 600)));
        window.resizeWindow();
        EXPECT_EQ(c.normal.translated(screen->geometry().topLeft()), window.geometry());
    }
    // The second and third monitors do not start at the origin: their offset is added.
    EXPECT_NE(QPoint(0, 0), ScreenOfSize(1366, 768)->geometry().topLeft());
}

TEST_F(MirrorScreens, OnlyTheWindowSystemsMovesCarryTheToolBar)
{
    RecordingController controller;
    MirrorShowDialog window(&controller, nullptr);
    window.mirrorDialogShow();
    ShareAppCastAuthInfo control{};
    control.mirrorControlType = 1;
    control.mirrorAuthValue = 1;
    window.setAuthInfo(control);
    MirrorToolDialog *bar = Probe::Bar(window);
    ASSERT_TRUE(bar->isVisible());
    Settle();
    const QPoint offset = bar->pos() - window.pos();
    const QPoint barBefore = bar->pos();
    // By code: the X server's confirmation of the move is no drag.
    window.move(window.pos() + QPoint(30, 20));
    Settle();
    EXPECT_EQ(barBefore, bar->pos());
    // As a window manager's drag of the title bar would: the X window moves under the widget.
    const QRect before = window.geometry();
    window.windowHandle()->setPosition(window.windowHandle()->position() + QPoint(-70, 40));
    EXPECT_TRUE(vyra::test::QtWaitFor([&] { return window.geometry() != before; }));
    Settle();
    EXPECT_EQ(offset, bar->pos() - window.pos());
}

void Shoot(const QPixmap &shot, const QString &name)
{
    const QString dir = QString::fromUtf8(MIRROR_SHOTS_DIR);
    QDir().mkpath(dir);
    const QString file = QStringLiteral("%1/%2_%3.png").arg(dir, name).arg(MIRROR_TEST_DPI);
    EXPECT_FALSE(shot.isNull()) << name.toStdString();
    EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();
}

// The mirror window with whichever companion windows show, as the screen shows them.
QPixmap Composite(MirrorShowDialog &window)
{
    Settle();
    QPixmap shot = window.grab();
    QPainter p(&shot);
    for (QWidget *tool : {static_cast<QWidget *>(Probe::Panel(window)), static_cast<QWidget *>(Probe::Bar(window)),
                          static_cast<QWidget *>(Probe::Side(window))}) {
        if (tool != nullptr && tool->isVisible()) {
            p.drawPixmap(tool->geometry().topLeft() - window.geometry().topLeft(), tool->grab());
        }
    }
    p.end();
    return shot;
}


TEST_F(MirrorScreens, Photographs)
{
    RecordingController controller;
    controller.clients = {CastClient(1, "Conference Room PC", 0, 5, 1), CastClient(2, "Tablet", 1, 3, 6),
                          CastClient(3, "Touch Board", 7, 0, 4), CastClient(4, "Projection Key", 51, 2, 0),
                          CastClient(5, "A laptop whose name is far too long to fit in its row", 3, 1, 3)};
    MirrorShowDialog window(&controller, nullptr);
    window.setGeometry(QRect(QPoint(100, 100), QSize(800, 600)));
    window.resizeWindow();
    window.initAllDialog();
    RemoteServiceStatus s{};
    s.volume = 10;
    s.brightness = 70;
    s.screenNum = 2;
    s.mirrorProjectScreen = 0;
    s.screenProperty[0] = {0, 0};
    s.screenProperty[1] = {1, 1};
    s.homePageState = 1;
    s.rollBackState = 1;
    s.annotationState = 1;
    window.slotSetRemoteSericeStatusResultMirror(s);
    window.slotDevConfStatusNotify(1);
    window.mirrorDialogShow();
    ShareAppCastAuthInfo host{};
    host.mirrorControlType = 1;
    host.mirrorAuthValue = 5;
    window.setAuthInfo(host);
    ASSERT_TRUE(Probe::Bar(window)->isVisible());
    Shoot(Composite(window), QStringLiteral("mirror_window_toolbar"));
    // The pill of the tool bar is dark grey where no button lies (its left margin).
    const QImage bar = Probe::Bar(window)->grab().toImage();
    const QColor pill = bar.pixelColor(8, bar.height() / 2);
    EXPECT_LT(pill.red(), 0x90);
    EXPECT_EQ(pill.red(), pill.blue());

    Child<QPushButton>(*Probe::Bar(window), "pushButtonMirrorShrinking")->click();
    ASSERT_TRUE(Probe::Side(window)->isVisible());
    Shoot(Composite(window), QStringLiteral("mirror_window_sidetool"));

    Child<QPushButton>(*Probe::Side(window), "pushButtonMirrorSide")->click();
    Child<QPushButton>(*Probe::Bar(window), "pushButtonMirrorMore")->click();
    MirrorCastDialog *panel = Probe::Panel(window);
    ASSERT_TRUE(panel->isVisible());
    Shoot(Composite(window), QStringLiteral("mirror_window_panel_controls"));
    Child<QPushButton>(*panel, "pushButtonPermission")->click();
    ASSERT_EQ(1, panel->getCurrentIndex());
    ASSERT_EQ(5, Child<QListWidget>(*panel, "listWidgetInfoList")->count());
    Shoot(Composite(window), QStringLiteral("mirror_window_panel_permissions"));
    Shoot(panel->grab(), QStringLiteral("mirror_panel_permission_rows"));
    EXPECT_EQ(QStringLiteral("Connected Device (5)"), Child<QLabel>(*panel, "labelToolInfo")->text());
    // The long name ends in an ellipsis that the row shows: its label has the room to.
    QListWidget *list = Child<QListWidget>(*panel, "listWidgetInfoList");
    QLabel *name = Child<QLabel>(*list->itemWidget(list->item(4)), "labelDeviceName");
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026)));
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width());
}

}  // namespace

VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1920, 1080}, {1366, 768}, {1024, 768}}, MIRROR_TEST_DPI})
