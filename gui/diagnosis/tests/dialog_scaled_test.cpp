// The diagnosis window on a nested X display of DIAG_TEST_DPI (96, 120 or 144: scale 1.0, 1.25,
// 1.5) with the program's look: the style sheets cut to the scale, a status icon that follows its
// rescaled label, and photographs of every check page at its start, checking and result states
// in DIAG_SHOTS_DIR. The check threads are not created here: the pages are driven by hand.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QDir>
#include <QKeyEvent>
#include <QPixmap>

#include "AppLook.h"
#include "CheckDeviceInfoDialog.h"
#include "Config.h"
#include "vyra_test_qt.h"
#include "vyra_test_paths.h"

namespace {

// Drives the diagnosis window by hand at one display scale, fixed at build time, and checks its
// style text, title width and icon pixels before saving pictures of its pages. Window builds the
// dialog with thread creation refused, so the tests move the pages by calling slots directly.
// Shoot lets pending events run before it grabs a picture. Expected sizes derive from kRate, which
// is 1.25 at 120 DPI.
constexpr double kRate = DIAG_TEST_DPI / 96.0;

// Two levels are needed because ## pastes its operands unexpanded: DIAG_SUITE first turns
// DIAG_TEST_DPI into its number, then DIAG_CAT joins the parts. At 120 the suite is named
// DiagnosisScaledAt120.
#define DIAG_CAT(a, b) a##b
#define DIAG_SUITE(a, b) DIAG_CAT(a, b)
#define Scaled DIAG_SUITE(DiagnosisScaledAt, DIAG_TEST_DPI)

int Trunc(double v) { return static_cast<int>(v); }

// The condition never holds, so this spends the full 150 ms limit.
void Settle() { vyra::test::QtWaitFor([] { return false; }, 150); }

// Saves one picture under the page name and DPI, such as diagnosis_basic_start_120.png, so runs at
// different scales don't overwrite each other.
void Shoot(QWidget &w, const QString &name)
{
    Settle();
    const QString dir = QString::fromUtf8(DIAG_SHOTS_DIR);
    QDir().mkpath(dir);
    const QString file = QStringLiteral("%1/diagnosis_%2_%3.png").arg(dir, name).arg(DIAG_TEST_DPI);
    const QPixmap shot = w.grab();
    EXPECT_FALSE(shot.isNull()) << name.toStdString();
    EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();
}

// Owns a shown, parentless dialog whose five check threads were refused.
struct Window {
    std::unique_ptr<CheckDeviceInfoDialog> d;
    Window()
    {
        // The mask is static, with one bit per thread. It must be set before the constructor runs
        // and cleared right after, or later windows in the process would lose their threads too.
        CheckDeviceInfoDialog::failThreadAllocation(0x1F);
        d.reset(new CheckDeviceInfoDialog(nullptr, nullptr));
        CheckDeviceInfoDialog::failThreadAllocation(0);
        d->setLookupLimitMs(1);
        d->show();
        d->resizeWindow();
        Settle();
    }
};

TEST(Scaled, StyleSheetsAreCutToTheScale)
{
    ASSERT_TRUE(vyra::client::InstallAppLook(*qobject_cast<QApplication *>(QCoreApplication::instance()), 2));
    Window w;
    CheckDeviceInfoDialog &d = *w.d;
    ASSERT_DOUBLE_EQ(d.getCurrentRate(&d), kRate);
    const QString nav = QStringLiteral("font-size:%1px;border-radius:%2px;qproperty-iconSize:%3px %3px;"
                                       "padding-right:%4px;padding-left:%4px;")
                            .arg(Trunc(14 * kRate))
                            .arg(Trunc(8 * kRate))
                            .arg(Trunc(24 * kRate))
                            .arg(Trunc(20 * kRate));
    EXPECT_TRUE(d.pushButtonBas->styleSheet().contains(nav)) << d.pushButtonBas->styleSheet().toStdString();
    d.on_multicastDiagnosis_clicked();
    // Sub-entry font sizes keep their fraction instead of going through Trunc; the 'g' format
    // writes a whole value without decimals, so 12 * 1.25 gives "15".
    const QString size = QString::number(12 * kRate, 'g');
    EXPECT_EQ(d.multicastDiagnosis->styleSheet(),
              QStringLiteral("QPushButton{background-color:#0F000000;font-size: %1px;}").arg(size));
    EXPECT_EQ(d.ultrasonicWaveDiagnosis->styleSheet(),
              QStringLiteral("QPushButton{background-color:#FFFFFF;font-size: %1px;}").arg(size));
    // Literal numbers at 1.25 guard against an error shared by the formula above and the dialog.
    if (DIAG_TEST_DPI == 120) {
        EXPECT_TRUE(nav.startsWith("font-size:17px;border-radius:10px;qproperty-iconSize:30px 30px;padding-right:25px"));
        EXPECT_EQ(size, "15");
    }
}

// The window's title fits its place at every scale.
TEST(Scaled, TitleFits)
{
    ASSERT_TRUE(vyra::client::InstallAppLook(*qobject_cast<QApplication *>(QCoreApplication::instance()), 2));
    Window w;
    QLabel *title = w.d->labelHelpTitle;
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width())
        << title->text().toStdString() << " " << title->width();
}

// Resizes a label after its state is set and expects the same state, with the picture redrawn from
// the image resource at the new size.
TEST(Scaled, RescaledIconKeepsItsState)
{
    Window w;
    CheckDeviceInfoDialog &d = *w.d;
    d.on_pushButtonStartBac_clicked();
    d.on_pushButtonStopBac_clicked();
    d.setLabelState(d.labelBasicIconNet, CheckStateAbnormal);
    // The extra 3 pixels move the label off the plain scaled size: 25 + 3 = 28 at 120 DPI.
    d.labelBasicIconNet->setFixedSize(Trunc(20 * kRate) + 3, Trunc(20 * kRate) + 3);
    Settle();
    EXPECT_EQ(d.iconState(d.labelBasicIconNet), CheckStateAbnormal);
    // The scaling mode must match the dialog's for a pixel comparison, and both sides are
    // converted to ARGB32 because QImage equality also compares formats.
    const QImage want = QPixmap(":/image/images/30.png")
                            .scaled(d.labelBasicIconNet->size(), Qt::KeepAspectRatio, Qt::FastTransformation)
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
    // Two null images would compare equal, so a missing picture has to fail here first.
    ASSERT_FALSE(d.labelBasicIconNet->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(d.labelBasicIconNet->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32), want);
}

TEST(Scaled, EveryPageAtStartCheckingAndResult)
{
    ASSERT_TRUE(vyra::client::InstallAppLook(*qobject_cast<QApplication *>(QCoreApplication::instance()), 2));
    Config *config = Config::getInstance();
    ASSERT_NE(config, nullptr);
    config->setOpenOfUltrasound(1);
    Window w;
    CheckDeviceInfoDialog &d = *w.d;

    d.resetPages();
    Shoot(d, "basic_start");
    d.on_pushButtonStartBac_clicked();
    Shoot(d, "basic_checking");
    d.on_pushButtonStopBac_clicked();
    Shoot(d, "basic_result");

    d.on_pushButtonNet_clicked();
    // Sent straight to the dialog, so keyboard focus doesn't matter; the picture shows a partly
    // entered code.
    for (Qt::Key k : {Qt::Key_A, Qt::Key_B, Qt::Key_C}) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString());
        QCoreApplication::sendEvent(&d, &press);
    }
    Shoot(d, "net_start");
    // The code is passed in directly; the three typed keys play no part in it.
    d.slotStartNet("ABCD1234");
    Shoot(d, "net_checking");
    d.on_pushButtonStopNet_clicked();
    Shoot(d, "net_result");
    d.on_pushButtonCheckWifiInfo_clicked();
    Shoot(d, "net_wifi");
    d.on_pushButtonBackFunc2_clicked();
    d.showNetDiagState(1);
    d.on_pushButtonNetDetail_clicked();
    Shoot(d, "net_lan");

    d.on_pushButtonNew_clicked();
    Shoot(d, "byom_start");
    d.on_pushButtonStartBYOM_clicked();
    Shoot(d, "byom_checking");
    d.on_pushButtonStopBYOM_clicked();
    Shoot(d, "byom_result");

    d.on_ultrasonicWaveDiagnosis_clicked();
    Shoot(d, "ultrasonic_start");
    d.on_pushButtonStartUltrasonic_clicked();
    Shoot(d, "ultrasonic_checking");
    d.on_pushButtonStopUltrasonic_clicked();
    Shoot(d, "ultrasonic_result");

    d.on_multicastDiagnosis_clicked();
    Shoot(d, "multicast_start");
    config->setIsConnected(true);
    d.on_pushButtonStartMulticast_clicked();
    Shoot(d, "multicast_checking");
    // Unlike the other pages, the result is reached by starting again while not connected, not by
    // pressing Stop.
    config->setIsConnected(false);
    d.on_pushButtonStartMulticast_clicked();
    Shoot(d, "multicast_result");
}

} // namespace

// The nested display takes its DPI from the same macro as kRate, so expectations and screen agree.
VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1280, 1024}}, DIAG_TEST_DPI})
