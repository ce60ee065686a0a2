// Scale factor of a window's screen and the root dialog of a widget.
#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include "CommenMethod.h"
#include "commen_method_internal.h"

namespace {

// Checks the table that turns a logical DPI into a scale factor, the factor a widget gets from the
// screen its root dialog lies on, the search for that root dialog, and the rule for offering log
// upload. The screen tests mark a QDialog with the RootDialog property, put a button below it and
// ask RateProbe for the button's rate. RateProbe derives from CommenMethod so that a test can set
// m_appliedRate, the value handed back when no screen can be found.
struct DpiCase {
    double dpi;
    double factor;
};

TEST(ScaleFactor, StepsByLogicalDpi)
{
    // Rows sit close to both sides of some steps: 105.5 still gives 1.0 while 110 gives 1.25, and
    // 307.1 gives 3.0 while 308 gives 3.5. The factor is not simply dpi / 96: 264 / 96 is 2.75,
    // yet 2.5 is expected. The top step is a cap, so 1000 gives 3.5 as well.
    const DpiCase cases[] = {{96, 1.0},   {100, 1.0},  {105.5, 1.0}, {110, 1.25}, {120, 1.25}, {134, 1.25},
                             {144, 1.5},  {168, 1.75}, {192, 2.0},   {216, 2.25}, {240, 2.5},  {264, 2.5},
                             {268.7, 2.5}, {288, 3.0}, {300, 3.0},   {307.1, 3.0}, {308, 3.5}, {336, 3.5},
                             {1000, 3.5}};
    for (const DpiCase &c : cases) {
        EXPECT_DOUBLE_EQ(vyra::client::ScaleFactorForDpi(c.dpi), c.factor) << "dpi " << c.dpi;
    }
}

class RateProbe : public CommenMethod {
public:
    void setApplied(double r) { m_appliedRate = r; }
};

TEST(ScaleFactor, NoWidgetGivesLastAppliedFactor)
{
    RateProbe probe;
    EXPECT_DOUBLE_EQ(probe.getCurrentRate(nullptr), 0.0);
    probe.setApplied(1.75);
    EXPECT_DOUBLE_EQ(probe.getCurrentRate(nullptr), 1.75);
}

TEST(ScaleFactor, WindowOffEveryScreenGivesLastAppliedFactor)
{
    // The probe is held at y <= 720, so only a point left of every screen lies on none.
    QDialog root;
    root.setProperty("RootDialog", true);
    root.move(-50000, 100);
    QPushButton child(&root);
    RateProbe probe;
    probe.setApplied(2.25);
    EXPECT_DOUBLE_EQ(probe.getCurrentRate(&child), 2.25);
}

TEST(ScaleFactor, WindowOnScreenGivesItsStep)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QDialog root;
    root.setProperty("RootDialog", true);
    root.setGeometry(QRect(screen->geometry().topLeft() + QPoint(10, 10), QSize(200, 100)));
    QPushButton child(&root);
    RateProbe probe;
    EXPECT_DOUBLE_EQ(probe.getCurrentRate(&child), vyra::client::ScaleFactorForDpi(screen->logicalDotsPerInch()));
    // The window starts 10 pixels inside the screen and measures 200 by 100, so its corner and its
    // centre lie on the same screen and both settings must give the same factor.
    probe.m_useWindowCenter = true;
    EXPECT_DOUBLE_EQ(probe.getCurrentRate(&child), vyra::client::ScaleFactorForDpi(screen->logicalDotsPerInch()));
}

TEST(RootDialog, NearestMarkedAncestorOrTheObjectItself)
{
    EXPECT_EQ(CommenMethod::findFinalParent(nullptr), nullptr);

    QObject top;
    QObject marked(&top);
    QObject middle(&marked);
    QObject leaf(&middle);
    marked.setProperty("RootDialog", true);
    top.setProperty("RootDialog", true);
    // Both marked and top carry the property, so this shows that the search stops at the first
    // marked object on its way up.
    EXPECT_EQ(CommenMethod::findFinalParent(&leaf), &marked);
    EXPECT_EQ(CommenMethod::findFinalParent(&marked), &marked);

    // A property that is false, or not convertible to true, does not mark a root.
    QObject plain;
    QObject falseRoot(&plain);
    QObject child(&falseRoot);
    falseRoot.setProperty("RootDialog", false);
    plain.setProperty("RootDialog", QStringLiteral("0"));
    // QVariant reads the string "0" as false, so nothing in the chain is marked and the search
    // falls back to its starting object, not to the topmost parent.
    EXPECT_EQ(CommenMethod::findFinalParent(&child), &child);
}

TEST(UploadLogs, OfferedOnlyForChinaAndChineseLanguages)
{
    // Country and language must both fit: Germany with zh-CN fails on the first, China with en-US
    // on the second. The language is compared exactly, so zh-cn and a bare zh are refused.
    const struct {
        int country;
        const char *lang;
        bool offered;
    } cases[] = {{QLocale::China, "zh-CN", true},  {QLocale::China, "zh-HK", true},  {QLocale::China, "zh-MO", true},
                 {QLocale::China, "zh-CHS", true}, {QLocale::China, "zh-SG", true},  {QLocale::China, "zh-TW", true},
                 {QLocale::China, "zh-CHT", true}, {QLocale::China, "zh-cn", false}, {QLocale::China, "en-US", false},
                 {QLocale::China, "zh", false},    {QLocale::China, "", false},      {QLocale::Germany, "zh-CN", false},
                 {QLocale::Taiwan, "zh-TW", false}};
    for (const auto &c : cases) {
        EXPECT_EQ(vyra::client::UploadLogsOffered(c.country, QString::fromLatin1(c.lang)), c.offered)
            << c.country << " " << c.lang;
    }
}

} // namespace
