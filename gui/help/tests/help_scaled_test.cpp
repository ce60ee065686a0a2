// The help window on a nested X display of HELP_TEST_DPI (96 or 144: scale 1.0 or 1.5) with the
// program's look: titles cut to 400 px times the scale, the list and question marking at the
// scale, the window opaque without a compositing manager, and photographs of its pages in both
// languages in HELP_SHOTS_DIR.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <memory>

#include "AppLook.h"
#include "HelpInterfaceDialog.h"
#include "help_test_util.h"
#include "vyra_test_qt.h"
#include "vyra_test_paths.h"

VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1920, 1080}}, HELP_TEST_DPI})

namespace {

constexpr double kRate = HELP_TEST_DPI / 96.0;

#define HELP_CAT(a, b) a##b
#define HELP_SUITE(a, b) HELP_CAT(a, b)
#define HelpScaled HELP_SUITE(HelpScaledAt, HELP_TEST_DPI)

int Trunc(double v) { return static_cast<int>(v); }

// Lets pending layouts, resizes and paints run: what the window asked of the display has been
// answered and delivered (the help window starts no timers of its own, so nothing comes later).
void Settle()
{
    QGuiApplication::sync();
    vyra::test::Drain();
}

void Shoot(QWidget &w, const QString &name)
{
    Settle();
    const QString dir = QString::fromUtf8(HELP_SHOTS_DIR);
    QDir().mkpath(dir);
    const QString file = QStringLiteral("%1/help_%2_%3.png").arg(dir, name).arg(HELP_TEST_DPI);
    const QPixmap shot = w.grab();
    EXPECT_FALSE(shot.isNull()) << name.toStdString();
    EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();
}

class HelpScaled : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        vyra::client::InstallAppLook(*qobject_cast<QApplication *>(QCoreApplication::instance()), 2);
    }
    // Shown as the main window shows it: placed, rescaled, shown.
    std::unique_ptr<HelpInterfaceDialog> Open()
    {
        auto d = std::make_unique<HelpInterfaceDialog>(nullptr);
        d->move(100, 50);
        d->resizeWindow();
        d->show();
        d->resizeWindow();
        d->showDialog();
        Settle();
        return d;
    }
};

TEST_F(HelpScaled, TitlesAreCutToTheScale)
{
    auto d = Open();
    const int limit = Trunc(400 * kRate);
    QLabel *titles[] = {d->labelQS1, d->labelQS3, d->labelQS6, d->labelQS7, d->labelQSB, d->labelQSBYOMError2,
                        d->labelHelpMirrorMulticast1Title, d->labelHelpSharePlayNotSounds1Title};
    for (QLabel *l : titles) {
        const QString full = l->property("FULLTITLE").toString();
        ASSERT_FALSE(full.isEmpty());
        const QFontMetrics fm(l->font());
        if (fm.horizontalAdvance(full) <= limit) {
            EXPECT_EQ(full, l->text()) << l->objectName().toStdString();
        } else {
            EXPECT_TRUE(l->text().endsWith(QChar(0x2026))) << l->objectName().toStdString();
            EXPECT_LE(fm.horizontalAdvance(l->text()), limit) << l->objectName().toStdString();
        }
    }
    // A second pass at the same scale cuts nothing further.
    const QString once = d->labelQS6->text();
    d->resizeWindow();
    EXPECT_EQ(once, d->labelQS6->text());
}

TEST_F(HelpScaled, MarkingAtTheScale)
{
    auto d = Open();
    const QString list = QStringLiteral(
        "color:#333333;font-family:Microsoft YaHei UI;font-size:%1px;text-align:left;padding-right:%2px;padding-left:%2px;"
        "qproperty-icon:url(:/image/images/From.png);qproperty-iconSize:%3px %3px;border-radius:%4px;background-color: #0F000000;")
                             .arg(Trunc(14 * kRate))
                             .arg(Trunc(20 * kRate))
                             .arg(Trunc(24 * kRate))
                             .arg(Trunc(8 * kRate));
    EXPECT_EQ(list, d->pushButtonHowToPro->styleSheet());

    d->btnChooseGreyMAC(d->pushButtonHowToProMAC);
    d->widChooseGreyMAC(d->labelMACQS2);
    if (HELP_TEST_DPI == 144) {
        EXPECT_EQ(QStringLiteral("border-radius:0px;font-family:PingFangSC-Regular;text-align:left;qproperty-iconSize:48px 48px;"
                                 "font-size:24px;background-color: #80000000;color:#FFFFFFFF;padding-left:54px;"),
                  d->pushButtonHowToProMAC->styleSheet());
        EXPECT_TRUE(d->pushButtonFAQSMAC->styleSheet().endsWith(QLatin1String("macnormal.png);")));
        EXPECT_EQ(QStringLiteral("font-family:Microsoft YaHei UI;padding-top:10px;padding-bottom:10px;padding-right:30px;"
                                 "padding-left:72px;font-size:21px;background-color: #80000000;color:#FFFFFFFF;"),
                  d->labelMACQS2->styleSheet());
    } else {
        EXPECT_EQ(QStringLiteral("border-radius:0px;font-family:PingFangSC-Regular;text-align:left;qproperty-iconSize:32px 32px;"
                                 "font-size:16px;background-color: #80000000;color:#FFFFFFFF;padding-left:36px;"),
                  d->pushButtonHowToProMAC->styleSheet());
    }
}

// The step headings wrap inside the page: none runs under the scroll bar or past the page's edge.
TEST_F(HelpScaled, StepHeadingsStayInsideThePage)
{
    auto d = Open();
    for (QLabel *l : {d->labelHowTitle1, d->labelHowTitle2, d->labelHowTitle3}) {
        SCOPED_TRACE(l->objectName().toStdString());
        QAbstractScrollArea *area = nullptr;
        for (QWidget *p = l->parentWidget(); p && !area; p = p->parentWidget()) {
            area = qobject_cast<QAbstractScrollArea *>(p);
        }
        ASSERT_NE(nullptr, area);
        QWidget *view = area->viewport();
        const QRect inView(l->mapTo(view, QPoint(0, 0)), l->size());
        EXPECT_LE(inView.right(), view->width() - 1);
        // The whole text has the room it needs at the width it has.
        EXPECT_GE(l->height(), l->heightForWidth(l->width()));
        EXPECT_LE(l->fontMetrics().boundingRect(QRect(0, 0, l->width(), 10000), Qt::TextWordWrap, l->text()).width(),
                  l->width());
    }
}

// Without a compositing manager the window is drawn opaque: no see-through margin, no shadow.
TEST_F(HelpScaled, OpaqueWithoutACompositor)
{
    auto d = Open();
    EXPECT_FALSE(d->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(nullptr, d->widgetWindow->graphicsEffect());
    // No grey band where the shadow would be: the content takes the window but for a thin edge.
    EXPECT_EQ(QRect(1, 1, d->width() - 2, d->height() - 2), d->widgetWindow->geometry());
}

TEST_F(HelpScaled, Photographs)
{
    for (CORVALINK_LANGUAGE language : {CORVALINK_LANGUAGE_ENGLISH, CORVALINK_LANGUAGE_CHINESE}) {
        help_test::LanguageGuard guard(language);
        const bool zh = language == CORVALINK_LANGUAGE_CHINESE;
        const QString lang = zh ? QStringLiteral("zh") : QStringLiteral("en");
        // As the program starts in that language: its catalogues as well as its pictures.
        ASSERT_TRUE(vyra::client::InstallAppLook(*qobject_cast<QApplication *>(QCoreApplication::instance()), zh ? 1 : 2));
        auto d = Open();
        Shoot(*d, QStringLiteral("howto_%1").arg(lang));
        d->on_pushButtonFAQSList_clicked();
        Shoot(*d, QStringLiteral("faq_list_%1").arg(lang));
        d->on_pushButtonQS2_clicked();
        Shoot(*d, QStringLiteral("faq_answer_qs2_%1").arg(lang));
        d->on_pushButtonNew_clicked();
        Shoot(*d, QStringLiteral("new_functions_%1").arg(lang));
        const std::pair<const char *, std::function<void()>> pages[] = {
            {"new_byom", [&] { d->on_pushButtonAdd1_clicked(); }},
            {"new_p2p", [&] { d->on_pushButtonAdd2_clicked(); }},
            {"new_mirror", [&] { d->on_pushButtonAdd3_clicked(); }},
            {"new_ultrasonic", [&] { d->on_pushButtonUltrasonic1_clicked(); }},
        };
        for (const auto &p : pages) {
            d->on_pushButtonNew_clicked();
            p.second();
            Shoot(*d, QStringLiteral("%1_%2").arg(QLatin1String(p.first), lang));
        }
    }
    vyra::client::InstallAppLook(*qobject_cast<QApplication *>(QCoreApplication::instance()), 2);
}

}  // namespace
