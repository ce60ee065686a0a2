// The audio output notice (reports, enabling, hiding, the bottom-right placement and rescaling
// while dragged) and the product-device test on the offscreen platform.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include "AudioRecognitionDialog.h"
#include "aids_test_util.h"

namespace {

// Each test builds its own notice and drives it by calling the slots directly or by sending
// made-up key and mouse events, so results can be read at once without an event loop.
// slotSetAudioRecognitionThreadStates(true) has to come before slotShowInfo, because a report that
// arrives while the state is off leaves the notice hidden. The report table feeds one
// parameterised test, and Corner computes the place that the placement test expects. The last test
// leaves the notice aside and checks the matching of device names.
struct ReportCase {
    const char *name;
    bool enabled;
    const char *device;
    bool shown;
    const char *named = nullptr;  // the device the notice names, when not the reported name
};

// Rows that leave out the last field keep named null, and the test then expects the reported name
// itself. In the last row the expected name is the text inside the outer parentheses.
const ReportCase kReports[] = {
    {"enabled_name", true, "Speakers (Corvalink VAudio)", true},
    {"enabled_empty", true, "", false},
    {"disabled_name", false, "Speakers (Corvalink VAudio)", false},
    {"disabled_empty", false, "", false},
    // The projection device's own speaker endpoint: the device is named, as the user picks it.
    {"projection_speaker", true, "VyraSpeakerphone(App) (Sonelle(App))", true, "Sonelle(App)"},
};

class AudioReports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(AudioReports, ShowOnlyWhileEnabledAndNamed)
{
    const ReportCase &c = GetParam();
    AudioRecognitionDialog notice(nullptr);
    notice.slotSetAudioRecognitionThreadStates(c.enabled);
    EXPECT_FALSE(notice.isVisible()) << "enabling never shows";
    notice.slotShowInfo(QString::fromUtf8(c.device));
    EXPECT_EQ(c.shown, notice.isVisible());
    if (c.shown) {
        // The text is compared only for rows that show the notice. For "enabled_name" it ends in
        // "Speakers (Corvalink VAudio)."
        EXPECT_EQ(QStringLiteral("The audio output is abnormal. You are advised to set the audio adapter to %1.")
                      .arg(QString::fromUtf8(c.named != nullptr ? c.named : c.device)),
                  notice.labelFailTip->text());
    }
    notice.hide();
}

// The name field becomes the suffix of the test name, so it must be unique within the table.
INSTANTIATE_TEST_SUITE_P(Table, AudioReports, ::testing::ValuesIn(kReports),
                         [](const auto &info) { return std::string(info.param.name); });

// QRect::right() is left + width - 1, hence the + 1. In an 800 by 800 area at the origin, a 360 by
// 210 notice goes to (799 - 360 + 1, 799 - 210 + 1) = (440, 590).
QPoint Corner(const QWidget &w)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return QPoint(area.right() - w.width() + 1, area.bottom() - w.height() + 1);
}

TEST(AudioNotice, HiddenByTheUserUntilTheNextReport)
{
    AudioRecognitionDialog notice(nullptr);
    notice.slotSetAudioRecognitionThreadStates(true);
    // A failed ASSERT here returns from the lambda only; the test itself goes on to its next step.
    const auto show = [&] {
        notice.slotShowInfo(QStringLiteral("CorvalinkVAudio"));
        ASSERT_TRUE(notice.isVisible());
    };
    show();
    notice.pushButtonOK->click();
    EXPECT_FALSE(notice.isVisible());
    show();
    notice.pushButtonExit->click();
    EXPECT_FALSE(notice.isVisible());
    show();
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&notice, &escape);
    EXPECT_FALSE(notice.isVisible());
    show();
    notice.slotShowInfo(QString());
    EXPECT_FALSE(notice.isVisible()) << "the device is back";
    show();
    notice.slotSetAudioRecognitionThreadStates(false);
    EXPECT_FALSE(notice.isVisible()) << "switching audio sharing off hides it";
    // The off state lasts: a later report with a valid name still shows nothing.
    notice.slotShowInfo(QStringLiteral("CorvalinkVAudio"));
    EXPECT_FALSE(notice.isVisible());
}

TEST(AudioNotice, BottomRightAndARescaleWhileDraggedKeepsThePlace)
{
    AudioRecognitionDialog notice(nullptr);
    notice.slotSetAudioRecognitionThreadStates(true);
    notice.slotShowInfo(QStringLiteral("CorvalinkVAudio"));
    ASSERT_TRUE(notice.isVisible());
    EXPECT_EQ(Corner(notice), notice.pos());
    // pos() includes a window frame and geometry() does not, so both checks pass together only
    // when no frame shifts the notice.
    EXPECT_EQ(QGuiApplication::primaryScreen()->availableGeometry().bottomRight(), notice.geometry().bottomRight());

    // The user holds the notice: a rescale leaves it where it is.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(notice.pos() + QPoint(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&notice, &press);
    // Stands in for the drag: a place well away from the corner, so a jump back would be noticed.
    notice.move(100, 120);
    notice.resizeWindow();
    EXPECT_EQ(QPoint(100, 120), notice.pos());
    // The global point is the moved position plus the local one: (100 + 5, 120 + 5).
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(105, 125), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&notice, &release);
    notice.resizeWindow();
    EXPECT_EQ(Corner(notice), notice.pos()) << "released: back in the corner";
    notice.hide();
}

TEST(AudioNotice, FormTextsFlagsAndMethods)
{
    aids_test::ContextTranslator translator;
    // Installed before the notice is built, because the form texts are looked up during
    // construction, and removed only after slotShowInfo has looked up the tip.
    QCoreApplication::installTranslator(&translator);
    AudioRecognitionDialog notice(nullptr);
    notice.slotSetAudioRecognitionThreadStates(true);
    notice.slotShowInfo(QStringLiteral("X"));
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(QStringLiteral("[AudioRecognitionDialog]The audio output is abnormal. You are advised to set the audio "
                             "adapter to X."),
              notice.labelFailTip->text()) << "translated first, then the name put in";
    // The form's own texts use the context with the "Class" suffix, while the tip set in code uses
    // the plain class name.
    EXPECT_EQ(QStringLiteral("[AudioRecognitionDialogClass]Corvalink  "), notice.labelTitle->text());
    EXPECT_EQ(QStringLiteral("[AudioRecognitionDialogClass]No Sound"), notice.labelNetTitle->text());
    // The task bar and the window switcher name the notice as its card does.
    EXPECT_EQ(notice.labelNetTitle->text(), notice.windowTitle());
    EXPECT_EQ(QStringLiteral("[AudioRecognitionDialogClass] OK "), notice.pushButtonOK->text());
    // The whole flag value is compared, so one flag more or less fails.
    EXPECT_EQ(0x40841, static_cast<int>(notice.windowFlags()));
    EXPECT_EQ(QSize(360, 210), notice.maximumSize());
    notice.hide();
    // moc lists a slot with a default argument twice, first with the argument and then without it.
    aids_test::ExpectMethods(&AudioRecognitionDialog::staticMetaObject,
                             {{"on_pushButtonExit_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonOK_clicked()", QMetaMethod::Slot},
                              {"slotShowInfo(QString)", QMetaMethod::Slot},
                              {"slotSetAudioRecognitionThreadStates(bool)", QMetaMethod::Slot},
                              {"slotSetAudioRecognitionThreadStates()", QMetaMethod::Slot},
                              {"resizeWindow()", QMetaMethod::Slot}});
}

TEST(DefaultOutputTest, ProductDeviceByName)
{
    struct Case {
        const char *name;
        bool product;
    };
    // Matching depends on case: "Corvalink speakerphone" counts as a product device, "Corvalink
    // Speakerphone" does not.
    for (const Case &c : {Case{"CorvalinkVAudio", true}, Case{"Speakers (Corvalink Virtual Audio)", true},
                          Case{"Corvalink Speakerphone", false}, Case{"corvalink vaudio", false},
                          Case{"CORVALINK", false}, Case{"Corvalink speakerphone", true},
                          Case{"Built-in Audio Analog Stereo", false}, Case{"", false}}) {
        EXPECT_EQ(c.product, DefaultOutput::isCorvalinkKeyDevice(QString::fromUtf8(c.name))) << c.name;
    }
    EXPECT_TRUE(DefaultOutput::InitDeviceAudio().isEmpty());
}

}  // namespace
