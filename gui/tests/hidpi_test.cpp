// The program's small pictures on a screen the toolkit scales to two device pixels a point (as
// the program runs there: high-density pictures asked for): each icon, style-sheet picture and
// the tray icon comes out with two device pixels a point, drawn at that size, not blown up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <cstdlib>

#include "TrayIcon.h"
#include "vyra_test_qt.h"

namespace {

struct SmallPicture {
    const char *name;
    int width; // points
    int height;
};

const SmallPicture kSmall[] = {
    {"help.png", 20, 20},         {"helpHover.png", 20, 20}, {"help_tip.png", 20, 20},
    {"101.png", 132, 20},         {"97.png", 32, 32},        {"pushButtonExpand.png", 26, 26},
    {"113.png", 24, 24},          {"check_result_warning.png", 32, 32},
};

QString Path(const char *name) { return QStringLiteral(":/image/images/") + QLatin1String(name); }

QString TwiceName(const char *name)
{
    QString n = Path(name);
    return n.insert(n.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
}

TEST(HighDensity, TheScreenHasTwoDevicePixelsAPoint)
{
    EXPECT_DOUBLE_EQ(2.0, qApp->devicePixelRatio());
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_UseHighDpiPixmaps));
}

TEST(HighDensity, EverySmallIconHasTwoDevicePixelsAPoint)
{
    for (const SmallPicture &s : kSmall) {
        const QSize points(s.width, s.height);
        const QPixmap pm = QIcon(Path(s.name)).pixmap(points);
        EXPECT_DOUBLE_EQ(2.0, pm.devicePixelRatio()) << s.name;
        EXPECT_EQ(points * 2, pm.size()) << s.name;
        // The picture of that size as drawn, not the small one stretched.
        const QImage drawn(TwiceName(s.name));
        ASSERT_EQ(points * 2, drawn.size()) << s.name;
        EXPECT_TRUE(drawn.convertToFormat(QImage::Format_ARGB32) ==
                    pm.toImage().convertToFormat(QImage::Format_ARGB32))
            << s.name << " is not the picture drawn at its device size";
        // The plain picture keeps its size in points.
        EXPECT_EQ(points, QImage(Path(s.name)).size()) << s.name;
    }
}

// A style sheet's picture (here a button's border image, stretched over the button) is loaded
// the same way: the dense file, its pixels as they are.
TEST(HighDensity, StyleSheetPicturesTakeTheDenseFile)
{
    QWidget host;
    host.setStyleSheet(QStringLiteral("QPushButton { border: none; border-image: url(:/image/images/113.png); }"));
    auto *button = new QPushButton(&host);
    button->setGeometry(0, 0, 24, 24);
    host.resize(24, 24);
    const QPixmap shot = button->grab();
    EXPECT_DOUBLE_EQ(2.0, shot.devicePixelRatio());
    const QImage img = shot.toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(QSize(48, 48), img.size());
    // The dot's rim is a smooth edge in device pixels: the dense picture's own pixels, not the
    // small one's stretched (whose rim is twice as wide and shifted).
    // The dense picture over the button's ground (its corner, where the dot is clear).
    QImage drawn(48, 48, QImage::Format_ARGB32);
    drawn.fill(img.pixel(0, 0));
    {
        QImage dense(TwiceName("113.png"));
        dense.setDevicePixelRatio(1.0); // pixel for pixel
        QPainter p(&drawn);
        p.drawImage(0, 0, dense);
    }
    int differ = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            differ += std::abs(qGray(img.pixel(x, y)) - qGray(drawn.pixel(x, y))) > 8 ? 1 : 0;
        }
    }
    EXPECT_EQ(0, differ);
}

// The tray icon at the sizes a notification area gives (16 to 48 points): each at two device
// pixels a point, the logo drawn at that device size.
TEST(HighDensity, TheTrayIconIsDrawnAtTheDeviceSize)
{
    TrayIcon tray(QStringLiteral("Corvalink"), nullptr);
    for (int points : {16, 24, 32, 48}) {
        const QPixmap pm = tray.icon().pixmap(QSize(points, points));
        EXPECT_DOUBLE_EQ(2.0, pm.devicePixelRatio()) << points;
        EXPECT_EQ(QSize(points * 2, points * 2), pm.size()) << points;
        QImage drawn;
        QImageReader reader(QStringLiteral(":/image/images/100.ico"));
        do {
            const QImage entry = reader.read();
            if (entry.width() == points * 2) {
                drawn = entry;
            }
        } while (drawn.isNull() && reader.jumpToNextImage());
        ASSERT_FALSE(drawn.isNull()) << "the icon file has no " << points * 2 << " px logo";
        EXPECT_TRUE(drawn.convertToFormat(QImage::Format_ARGB32) == pm.toImage().convertToFormat(QImage::Format_ARGB32))
            << "the tray's " << points << " point logo is not the one drawn at its device size";
    }
}

}  // namespace

VYRA_QT_LSAN_SUPPRESSIONS

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
    unsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    int result;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
