// The settings window on the offscreen platform, with a recording SDK controller and the client
// configuration over the real configuration service: which screens can be chosen and which is
// stored, the thumbnail files, the selection border, the driver tip, what "Save" stores and calls
// in which order, the language restart, the help bubbles and the meta-object order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMetaType>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "ReConfirmation.h"
#include "TipDialogs.h"
#include "TrayIcon.h"
#include "aids_test_util.h"
#include "captured_log.h"
#include "settings_test_util.h"
#include "vyra_test_qt.h"

// Drives a real SettingDialog through the shared fixture: Start() builds the window and its
// configuration, ctrl supplies screens and device flags, and a test then calls the dialog's slots
// or clicks its widgets. What this sets off is gathered in calls, one list shared with
// PromptAnswerer, so comparing it checks the order as well as the content. Results are read from
// the widgets, from config and from the stored strings that ShareConfig returns. Tests that go
// through a table with a fresh window per case end each round with dialog.reset() and then
// StopConfig(), so the window goes before the configuration it works with. The restart tests run
// the application's own event loop and judge by its exit code.
VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace settings_test;
using device::vyra::ShareAppScreenType;

// Qt binds slots named on_<object>_<signal> by name. The extend button has the signal clicked()
// but no signal click(), so this one slot stays unbound and Qt prints exactly this line while the
// form is built. Two tests compare the whole text, so renaming the slot or the button changes
// both.
const char kExpectedWarning[] = "QMetaObject::connectSlotsByName: No matching signal for on_pushButtonExtendScreen_click()";

// The fixed size and the ARGB32 format matter because QImage's == compares size and format as well
// as pixels; without the conversion two equal pictures could count as different.
QImage IconImage(const QPushButton *b) { return b->icon().pixmap(QSize(96, 54)).toImage().convertToFormat(QImage::Format_ARGB32); }
QImage PictureImage(const QString &path)
{
    // The file goes through a QIcon like the button's own picture, so both are scaled the same way
    // and can be compared pixel by pixel.
    return QIcon(QPixmap(path)).pixmap(QSize(96, 54)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Which screen button carries the selection border: 0, 1, 2, or -1 when not exactly one.
int Selected(SettingDialog &d)
{
    // The border colour in the style sheet is the mark: screenButtonStyle() puts #0D94FF on the
    // chosen button and #B7B7B7 on the others. If the left and the extend button both carried the
    // blue, found would be 2 and count 2, giving -1. So a test that expects 0 also proves that the
    // other two buttons have lost the border.
    int found = -1;
    int count = 0;
    const QPushButton *buttons[] = {d.pushButtonLeftScreen, d.pushButtonRightScreen, d.pushButtonExtendScreen};
    for (int i = 0; i < 3; ++i) {
        if (buttons[i]->styleSheet().contains(QStringLiteral("#0D94FF"))) {
            found = i;
            ++count;
        }
    }
    return count == 1 ? found : -1;
}

// Answers every confirmation window that opens: "Restart now" when accept, else "Restart later";
// the text it showed is recorded.
class PromptAnswerer {
public:
    // A click on Save does not return until the prompt is answered, so the answer has to come from
    // a timer that fires in the event loop running inside that click. The list is held by pointer
    // and must outlive this object; the connection ends with timer_, so nothing is answered once
    // the object is gone.
    PromptAnswerer(bool accept, QStringList *calls)
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [accept, calls] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *c = qobject_cast<ReConfirmation *>(w);
                // Hidden confirmation windows are passed over. One that was answered may still
                // exist as a top-level widget, and without this test the next tick would record
                // and click it again.
                if (c == nullptr || !c->isVisible()) {
                    continue;
                }
                // The button texts go into the list before the click, so the prompt entry stands
                // ahead of everything the answer sets off. The expected lists rely on that order.
                auto *ok = c->findChild<QPushButton *>(QStringLiteral("pushButtonReOK"));
                auto *later = c->findChild<QPushButton *>(QStringLiteral("pushButtonReCancel"));
                *calls << QStringLiteral("prompt:%1/%2").arg(ok->text(), later->text());
                (accept ? ok : later)->click();
            }
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

class Settings : public SettingsFixture {
protected:
    // Saves the widgets as the test left them: no initParas() runs here, since it would load the
    // stored values over them. The list is cleared after the window is shown, so calls holds just
    // what the click causes. Showing the window first gives a later check that it is hidden its
    // meaning.
    void Save()
    {
        dialog->showDialog();
        calls.clear();
        dialog->pushButtonOK->click();
    }
};

// ---------------------------------------------------------------- fixed orders

TEST_F(Settings, MetaObjectOrderAndTheOneUnmatchedName)
{
    using aids_test::MethodRow;
    // The rows must stand in the meta-object's order, where moc puts the signals before the slots,
    // each group as declared. A signal or slot added to or moved in SettingDialog needs the same
    // change here. Parameter types are compared as text, so they appear as the header spells them,
    // without a namespace.
    aids_test::ExpectMethods(&SettingDialog::staticMetaObject,
                             {{"signalDisconnect()", QMetaMethod::Signal},
                              {"signalShowMatrixDialog(uint32_t)", QMetaMethod::Signal},
                              {"signalDismissUltrasonicShareCode()", QMetaMethod::Signal},
                              {"signalKeepScreenOn()", QMetaMethod::Signal},
                              {"signalEnableBtnStop(bool)", QMetaMethod::Signal},
                              {"on_pushButtonOK_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonCancel_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonExit_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonLeftScreen_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonRightScreen_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonExtendScreen_click()", QMetaMethod::Slot},
                              {"resizeWindow()", QMetaMethod::Slot},
                              {"slotDisconnect()", QMetaMethod::Slot},
                              {"slotSetIsSupportMouseChoice(bool)", QMetaMethod::Slot},
                              {"slotDeviceTypeIsSupportMouse(bool)", QMetaMethod::Slot},
                              {"slotUpdateSnapshot(ShareAppScreenType)", QMetaMethod::Slot},
                              {"slotSnapshotFailed(ShareAppScreenType)", QMetaMethod::Slot},
                              {"dealScreenStatusChange(ShareAppScreenInfo)", QMetaMethod::Slot},
                              {"slotShowWidgetHWA(bool)", QMetaMethod::Slot},
                              {"slotPushButtonExtendScreenPressed()", QMetaMethod::Slot}});
    // The log has to be captured before Start(), because the by-name connection runs while the
    // form is built and its warning would otherwise be missed.
    CapturedLog log;
    Start();
    int warnings = 0;
    for (const std::string &line : log.lines()) {
        // rfind with position 0 is a prefix test. Any warning of this kind is counted and
        // compared, so a second unmatched slot name fails the test even though the known one is
        // still there.
        if (line.rfind("QMetaObject::connectSlotsByName", 0) == 0) {
            EXPECT_EQ(kExpectedWarning, line);
            ++warnings;
        }
    }
    EXPECT_EQ(1, warnings);
    // Each button bound by name runs its slot once per click.
    log.clear();
    // Right first, then left, so the selection must end on 0. The log lines are compared whole,
    // including their trailing space; a button connected both by name and by hand would give a
    // count of 2.
    dialog->pushButtonRightScreen->click();
    dialog->pushButtonLeftScreen->click();
    int right = 0;
    int left = 0;
    for (const std::string &line : log.lines()) {
        right += line == "on_pushButtonRightScreen_clicked " ? 1 : 0;
        left += line == "on_pushButtonLeftScreen_clicked " ? 1 : 0;
    }
    EXPECT_EQ(1, right);
    EXPECT_EQ(1, left);
    EXPECT_EQ(0, Selected(*dialog));
}

TEST_F(Settings, FormNamesSizesAndTexts)
{
    Start();
    EXPECT_EQ(QSize(620, 620), dialog->minimumSize());
    EXPECT_EQ(QSize(620, 620), dialog->maximumSize());
    EXPECT_EQ(QStringLiteral("Settings"), dialog->windowTitle());
    EXPECT_EQ(QStringLiteral("Settings"), dialog->labelTitle->text());
    EXPECT_EQ(QStringLiteral("Save"), dialog->pushButtonOK->text());
    // The positions matter as much as the texts: other tests choose Chinese as index 0 and English
    // as index 1, and the pointer list's index is the value stored as cursorChoice. The two
    // leading spaces are part of the text.
    EXPECT_EQ(QStringLiteral("  简体中文"), dialog->comboBoxLanguage->itemText(0));
    EXPECT_EQ(QStringLiteral("  English"), dialog->comboBoxLanguage->itemText(1));
    EXPECT_EQ(QStringLiteral("  Laser pointer"), dialog->comboBoxCursor->itemText(0));
    EXPECT_EQ(QStringLiteral("  Cursor"), dialog->comboBoxCursor->itemText(1));
    EXPECT_EQ(QStringLiteral("Extended screen"), dialog->labelExtendScreen->text());
    EXPECT_NE(nullptr, dialog->findChild<QLabel *>(QStringLiteral("labalUltrasonicWaveHelp")));
    EXPECT_TRUE(dialog->labelPermissionTipsMac->text().contains(QStringLiteral("Enable it now")));
    EXPECT_TRUE(dialog->labelPermissionTipsMac->isHidden());
    EXPECT_TRUE(dialog->widgetDigits->isHidden());
    // A braced list in a range-for needs a single element type, hence the casts to QWidget.
    for (QWidget *box : {static_cast<QWidget *>(dialog->widget_2), static_cast<QWidget *>(dialog->widget_3),
                         static_cast<QWidget *>(dialog->widget_4)}) {
        EXPECT_EQ(QSize(104, 78), box->minimumSize()) << box->objectName().toStdString();
    }
    EXPECT_EQ(QSize(96, 54), dialog->pushButtonLeftScreen->iconSize());
}

TEST_F(Settings, TextsTranslatedInTheirContext)
{
    // This translator puts the context in front of the source text, so a label looked up under
    // another class name would show a different prefix. It is installed before Start() because the
    // labels are read right after the form is built.
    aids_test::ContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    Start();
    EXPECT_EQ(QStringLiteral("[SettingDialog]Settings"), dialog->labelTitle->text());
    EXPECT_EQ(QStringLiteral("[SettingDialog]Choose Screen"), dialog->labelChooseScreen->text());
    QCoreApplication::removeTranslator(&translator);
}

// The toolkit's own warnings (they carry no source file; ours do).
class ToolkitWarnings {
public:
    // The handler is process-wide, so the previous one is kept and the destructor puts it back.
    // While this object lives, messages are collected or dropped and do not reach the earlier
    // handler.
    ToolkitWarnings() { old_ = qInstallMessageHandler(&ToolkitWarnings::Handler); }
    ~ToolkitWarnings() { qInstallMessageHandler(old_); }
    static QStringList &Lines()
    {
        // Qt's message handler is a plain function pointer with no place for an object, so the
        // lines live in a static list. They outlast the object, and a test has to clear them
        // before it starts.
        static QStringList lines;
        return lines;
    }

private:
    static void Handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
    {
        // The offscreen platform's notice that it cannot raise windows is no fault of a window.
        if (type != QtDebugMsg && type != QtInfoMsg && context.file == nullptr &&
            !msg.startsWith(QStringLiteral("This plugin does not support"))) {
            Lines() << msg;
        }
    }
    QtMessageHandler old_ = nullptr;
};

TEST_F(Settings, NoToolkitWarningButTheUnmatchedName)
{
    // The list is emptied and the handler installed before Start(), since the one expected warning
    // comes while the window is built. The steps after it open the window, show both help bubbles,
    // press the extend button and save; the final comparison allows no further line from any of
    // them.
    ToolkitWarnings::Lines().clear();
    ToolkitWarnings warnings;
    Start();
    ctrl.screens = {Screen(1, 0, 1), Screen(1, 1, 1, 1920), Screen(1, 2, 1, 3840)};
    dialog->screenShot();
    dialog->initParas();
    dialog->showDialog();
    dialog->resizeWindow();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(dialog->labelP2Phelp, &enter);
    QCoreApplication::sendEvent(dialog->labalUltrasonicWaveHelp, &enter);
    dialog->slotPushButtonExtendScreenPressed();
    // No PromptAnswerer runs in this test, so the language must stay as it is: a restart prompt
    // would wait with nothing to answer it.
    Save();
    EXPECT_EQ(QStringList{QLatin1String(kExpectedWarning)}, ToolkitWarnings::Lines());
}

// ---------------------------------------------------------------- rows shown

struct RowCase {
    const char *name;
    bool ultrasound;
    // Written to the stored setting before the window is built, as the string "0" or "1".
    const char *p2pEnable;
    bool mouse;
    int shareStatus;
    bool encoder;
    // The expected visibility of each row, in the order in which the test checks them.
    bool ultrasoundRow, p2pAllRow, p2pRow, mouseRow, hwaRow;
};

TEST_F(Settings, OptionalRowsFollowTheClientAndDevice)
{
    // Without ultrasound support the two P2P rows disappear along with the ultrasound row, even
    // with "1" stored, as in "no_scan". With support, widgetP2PALL shows in either case while
    // widgetP2P also needs the stored "1". The mouse row needs the mouse flag and a share status
    // other than 3; 0 and 2 both show it. The HWA row follows the encoder flag alone.
    const RowCase cases[] = {
        {"all", true, "1", true, 0, true, true, true, true, true, true},
        {"p2p_off", true, "0", true, 2, true, true, true, false, true, true},
        {"no_scan", false, "1", true, 0, false, false, false, false, true, false},
        {"sharing_ended", true, "1", true, 3, true, true, true, true, false, true},
        {"no_mouse_shape", true, "1", false, 0, true, true, true, true, false, true},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The flags are set before Start(), because the rows are checked straight after it with no
        // refresh in between.
        ctrl.ultrasound = c.ultrasound;
        ctrl.mouseShape = c.mouse;
        ctrl.shareStatus = c.shareStatus;
        ctrl.hardEncoder = c.encoder;
        ShareValues v;
        v.v[SHARE_CONFIG_SHOW_P2P_ENABLE] = c.p2pEnable;
        Start(v);
        // The window is not shown in this test, so isVisible() would be false for every row.
        // isHidden() tells whether the row itself was hidden.
        EXPECT_EQ(c.ultrasoundRow, !dialog->ultrasonicWaveShare->isHidden());
        EXPECT_EQ(c.p2pAllRow, !dialog->widgetP2PALL->isHidden());
        EXPECT_EQ(c.p2pRow, !dialog->widgetP2P->isHidden());
        EXPECT_EQ(c.mouseRow, !dialog->widgetMouse->isHidden());
        EXPECT_EQ(c.hwaRow, !dialog->widgetHWA->isHidden());
        dialog.reset();
        StopConfig();
    }
}

// Minimising to the tray is offered only where the desktop has a tray.
TEST_F(Settings, TrayChoiceOnlyWithATray)
{
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray);
        TrayIcon::setTrayAvailableForTest(tray ? 1 : 0);
        Start();
        dialog->initParas();
        EXPECT_EQ(tray, !dialog->radioButtonCloseToMin->isHidden());
        EXPECT_FALSE(dialog->radioButtonCloseAndExit->isHidden());
        dialog.reset();
        StopConfig();
    }
    // The override is static and would carry over into later tests, so it is set back to -1 after
    // the last round.
    TrayIcon::setTrayAvailableForTest(-1);
}

struct CursorCase {
    bool mouse;
    bool choice;
    const char *stored;
    int index;
    bool enabled;
};

TEST_F(Settings, PointerListFollowsTheMouseFlags)
{
    // The stored choice counts only when both flags are true. Without a mouse the list is fixed at
    // index 1 whatever is stored; with a mouse but no choice it is fixed at 0, so {true, false,
    // "1"} shows 0 although 1 is stored. In both fixed cases the box is disabled.
    const CursorCase cases[] = {
        {true, true, "1", 1, true}, {true, true, "0", 0, true}, {true, false, "1", 0, false}, {false, true, "0", 1, false},
        {false, false, "0", 1, false},
    };
    for (const CursorCase &c : cases) {
        SCOPED_TRACE(std::string(c.mouse ? "mouse " : "no mouse ") + (c.choice ? "choice " : "no choice ") + c.stored);
        ShareValues v;
        v.v[SHARE_CONFIG_CURSOR_CHOICE] = c.stored;
        Start(v);
        dialog->slotDeviceTypeIsSupportMouse(c.mouse);
        dialog->slotSetIsSupportMouseChoice(c.choice);
        EXPECT_EQ(c.index, dialog->comboBoxCursor->currentIndex());
        EXPECT_EQ(c.enabled, dialog->comboBoxCursor->isEnabled());
        dialog.reset();
        StopConfig();
    }
}

// ---------------------------------------------------------------- screen choice

struct ScreenCase {
    const char *name;
    std::vector<ShareAppScreenInfo> screens;
    // The choice in the configuration before the scan; storedAfter is what the scan leaves there.
    // They differ when the stored screen cannot be kept.
    uint32_t stored;
    // desktop1 and extended are checked just when row is true, since the boxes lie inside the row.
    bool row, desktop1, extended;
    int selected;
    uint32_t storedAfter;
    // The values passed to the main window's stop button during the scan, in order. One entry
    // means it was told exactly once.
    std::vector<bool> stop;
    QStringList thumbnails;
    bool placeholderLeft;
};

// A thumbnail is asked for at 384 × 216, four times the 96 × 54 icon in each direction, which
// leaves enough pixels for larger display scales.
const QString kThumb0 = QStringLiteral("GetScreenThumnail:0,3,384x216");
const QString kThumb1 = QStringLiteral("GetScreenThumnail:1,3,384x216");

TEST_F(Settings, ScreenChoiceDecisions)
{
    // Screen() takes the link state, the screen type and the choice value, then an x position.
    // Choice 0 hides the whole row, 1 offers the screen and asks for its picture, 2 offers it
    // without asking. Where the row is hidden, the earlier choice stays: stored 1, selected 1. In
    // "primary_missing" stored 0 becomes 1, because screen 0 has no link. An extended screen is
    // shown at link 0 or 5 but can be kept at link 1: with link 5, stored 2 falls back to 0, while
    // "three_screens" keeps 2.
    const ScreenCase cases[] = {
        {"no_screen", {}, 1, false, false, false, 1, 1, {false}, {}, false},
        {"none_live", {Screen(0, 0, 1)}, 1, false, false, false, 1, 1, {false}, {}, false},
        {"choice_0", {Screen(1, 0, 0), Screen(1, 1, 1, 1920)}, 1, false, false, false, 1, 1, {true}, {}, false},
        {"single", {Screen(1, 0, 1)}, 1, true, false, false, 0, 0, {true}, {kThumb0}, false},
        {"mirrored", {Screen(1, 0, 1), Screen(1, 1, 1)}, 1, true, false, false, 0, 0, {true}, {kThumb0}, false},
        {"primary_missing", {Screen(0, 0, 1), Screen(1, 1, 1, 1920)}, 0, true, true, false, 1, 1, {true}, {kThumb1}, true},
        {"extended_link_0", {Screen(1, 0, 1), Screen(0, 2, 1, 1920)}, 2, true, false, true, 0, 0, {true}, {kThumb0}, false},
        {"extended_link_5_two_desktops",
         {Screen(1, 0, 1), Screen(1, 1, 1, 1920), Screen(5, 2, 1, 3840)}, 2, true, true, true, 0, 0, {true},
         {kThumb0, kThumb1}, false},
        {"three_screens", {Screen(1, 0, 1), Screen(1, 1, 1, 1920), Screen(1, 2, 1, 3840)}, 2, true, true, true, 2, 2,
         {true}, {kThumb0, kThumb1}, false},
        {"two_desktops_second_kept", {Screen(1, 0, 1), Screen(1, 1, 2, 1920)}, 1, true, true, false, 1, 1, {true},
         {kThumb0}, false},
    };
    Start();
    for (const ScreenCase &c : cases) {
        SCOPED_TRACE(c.name);
        config->setChooseScreen(c.stored);
        dialog->initParas();
        // What an earlier scan showed must not survive this one.
        ctrl.screens = {Screen(1, 0, 1), Screen(1, 1, 1, 1920), Screen(1, 2, 1, 3840)};
        // A full scan of three screens comes first, so all boxes are filled before the case's own
        // scan. The records are then cleared, and what follows belongs to the second scan alone.
        dialog->screenShot();
        ctrl.screens = c.screens;
        calls.clear();
        main.stopEnabled.clear();
        dialog->screenShot();
        EXPECT_EQ(c.row, !dialog->widgetScreen->isHidden());
        if (c.row) {
            // isVisibleTo() asks whether the box would show if the dialog did, which works here
            // although the window is not open.
            EXPECT_TRUE(dialog->widget_3->isVisibleTo(dialog.get()));
            EXPECT_EQ(c.desktop1, dialog->widget_2->isVisibleTo(dialog.get()));
            EXPECT_EQ(c.extended, dialog->widget_4->isVisibleTo(dialog.get()));
        }
        EXPECT_EQ(c.selected, Selected(*dialog));
        EXPECT_EQ(c.storedAfter, config->getConfigData().chooseScreen);
        EXPECT_EQ(c.stop, main.stopEnabled);
        // Other controller calls may stand in the list too, so the thumbnail requests are picked
        // out before their number and order are compared.
        QStringList thumbs;
        for (const QString &call : calls) {
            if (call.startsWith(QStringLiteral("GetScreenThumnail"))) {
                thumbs << call;
            }
        }
        EXPECT_EQ(c.thumbnails, thumbs);
        if (c.placeholderLeft) {
            EXPECT_EQ(PictureImage(QStringLiteral(":/image/images/def_snapshot_0.png")), IconImage(dialog->pushButtonLeftScreen));
        }
    }
}

TEST_F(Settings, PlaceholderForAScreenWithoutThumbnailAndAfterAFailedOne)
{
    // The pictures are proved to exist first. If one were missing, the expected image and the
    // button's image could both be empty and compare equal, and the checks below would pass for
    // nothing.
    for (const char *picture : {":image/images/def_snapshot_0.png", ":image/images/def_snapshot_1.png",
                                ":image/images/def_snapshot_2.png", ":/image/images/setting-extend.png"}) {
        ASSERT_FALSE(QPixmap(QLatin1String(picture)).isNull()) << picture;
    }
    Start();
    // Choice 2 on screen 0 means no picture is asked for, so its placeholder must come from the
    // scan itself. Screen 1 has choice 1 and gets its placeholder when the failure is reported.
    ctrl.screens = {Screen(1, 0, 2), Screen(1, 1, 1, 1920)};
    dialog->screenShot();
    EXPECT_EQ(PictureImage(QStringLiteral(":/image/images/def_snapshot_0.png")), IconImage(dialog->pushButtonLeftScreen));
    dialog->slotSnapshotFailed(device::vyra::SHARE_SCREEN_1);
    EXPECT_EQ(PictureImage(QStringLiteral(":/image/images/def_snapshot_1.png")), IconImage(dialog->pushButtonRightScreen));
    // The property keeps the unscaled size, from which the icon size at another display scale can
    // be worked out again; a new icon must not lose it.
    EXPECT_EQ(QVariant(QSize(96, 54)), dialog->pushButtonRightScreen->property("ICONSIZE"));
}

TEST_F(Settings, ThumbnailFileIsShownAndDeleted)
{
    Start();
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        const auto t = static_cast<ShareAppScreenType>(type);
        const QColor colour = type == 0 ? QColor(200, 30, 40) : QColor(20, 160, 90);
        // One uint32_t per pixel in ARGB order: 384 × 216 is 82,944 pixels, or 331,776 bytes,
        // exactly the amount the size calls for.
        std::vector<uint32_t> pixels(384 * 216, colour.rgba());
        ASSERT_TRUE(vyra::client::SaveSettingSnapshot(t, reinterpret_cast<const uint8_t *>(pixels.data()),
                                                     pixels.size() * 4, 384, 216));
        const QString path = vyra::client::SettingSnapshotPath(t);
        EXPECT_EQ(vyra::client::SettingSnapshotFolder() +
                      (type == 0 ? QStringLiteral("setting-primary.png") : QStringLiteral("setting-extend.png")),
                  path);
        ASSERT_TRUE(QFile::exists(path));
        // Qt also reports what the current user may do, in separate bits. The mask drops those and
        // keeps owner, group and other, so the comparison shows that the owner can read and write
        // the file while group and others cannot read it.
        const int mode = static_cast<int>(QFile::permissions(path) &
                                          (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        EXPECT_EQ(static_cast<int>(QFile::ReadOwner | QFile::WriteOwner), mode);
        dialog->slotUpdateSnapshot(t);
        EXPECT_FALSE(QFile::exists(path));
        QPushButton *b = type == 0 ? dialog->pushButtonLeftScreen : dialog->pushButtonRightScreen;
        const QImage shown = IconImage(b);
        ASSERT_FALSE(shown.isNull());
        // The middle of the 96 × 54 icon is used, away from edges that scaling could blend. The
        // alpha byte is filled in because QColor::rgb() returns an opaque value.
        EXPECT_EQ(colour.rgb(), shown.pixel(48, 27) | 0xFF000000u);
        EXPECT_EQ(QSize(96, 54), b->iconSize());
        // A second delivery without a file keeps the picture.
        dialog->slotUpdateSnapshot(t);
        EXPECT_EQ(shown, IconImage(b));
    }
}

TEST(SettingSnapshots, RefusedSizesAndLinks)
{
    std::vector<uint8_t> bytes(384 * 216 * 4, 0x7F);
    // Each entry has one reason to be refused. 3841 × 1 and 1 × 2161 go one past a limit but bring
    // all their bytes, so the size check alone can reject them; the last has an allowed size and
    // is one byte short, 331,775 instead of 331,776.
    struct Refused {
        uint32_t w, h;
        size_t len;
    } refused[] = {{0, 216, bytes.size()}, {384, 0, bytes.size()}, {3841, 1, 3841 * 4}, {1, 2161, 2161 * 4},
                   {384, 216, bytes.size() - 1}};
    for (const Refused &r : refused) {
        // The buffer is exactly as long as the stated length, and at least one byte so that data()
        // points to real storage.
        std::vector<uint8_t> data(std::max<size_t>(r.len, 1), 0);
        EXPECT_FALSE(vyra::client::SaveSettingSnapshot(device::vyra::SHARE_SCREEN_0, data.data(), r.len, r.w, r.h))
            << r.w << "x" << r.h << " " << r.len;
    }
    EXPECT_FALSE(vyra::client::SaveSettingSnapshot(device::vyra::SHARE_SCREEN_0, nullptr, 0, 384, 216));
    // A link planted at the name is replaced, never written through, and never read.
    const QString path = vyra::client::SettingSnapshotPath(device::vyra::SHARE_SCREEN_1);
    const QString target = vyra::client::SettingSnapshotFolder() + QStringLiteral("snapshot-link-target.txt");
    {
        QFile t(target);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
        t.write("keep");
    }
    // QFile::link() fails when the name is taken, so a file left there by an earlier run has to go
    // first.
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(target, path));
    // The target holds text, not a picture, so the null result alone would not show that the link
    // was refused. What this step adds is the next line: a read with remove takes away the link
    // itself, and the file it points to stays.
    EXPECT_TRUE(vyra::client::ReadSettingSnapshot(device::vyra::SHARE_SCREEN_1, true).isNull());
    // exists() follows links and would answer for the target, so the name itself is asked whether
    // it is a link.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    ASSERT_TRUE(QFile::link(target, path));
    EXPECT_TRUE(vyra::client::SaveSettingSnapshot(device::vyra::SHARE_SCREEN_1, bytes.data(), bytes.size(), 384, 216));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    // The target must still hold "keep": neither the removal nor the save may have touched it. The
    // read after this proves that a real picture now stands at the name.
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("keep"), t.readAll());
    EXPECT_FALSE(vyra::client::ReadSettingSnapshot(device::vyra::SHARE_SCREEN_1, true).isNull());
    EXPECT_FALSE(QFile::exists(path));
    QFile::remove(target);
}

struct RateCase {
    double rate;
    QSize icon;
    int border;
    int radius;
};

TEST(SettingScreenButtons, IconSizeAndBorderByRate)
{
    // The icon size is rounded and the border width cut down. At 1.25 the height is 54 × 1.25 =
    // 67.5, giving 68, while the border is 3 × 1.25 = 3.75, giving 3. At 1.5 the border is 4.5,
    // giving 4, and the radius 4 × 1.5 = 6.
    const RateCase cases[] = {
        {1.0, {96, 54}, 3, 4}, {1.25, {120, 68}, 3, 5}, {1.5, {144, 81}, 4, 6}, {2.0, {192, 108}, 6, 8}};
    for (const RateCase &c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(c.icon, SettingDialog::screenIconSize(c.rate));
        const QString selected =
            QStringLiteral("QPushButton{border:%1px solid #0D94FF;border-radius: %2px;}").arg(c.border).arg(c.radius);
        EXPECT_EQ(selected, SettingDialog::screenButtonStyle(c.rate, true));
        // The two styles may differ in colour alone. With equal width and radius a button keeps
        // its layout when the selection moves.
        EXPECT_EQ(QString(selected).replace(QStringLiteral("#0D94FF"), QStringLiteral("#B7B7B7")),
                  SettingDialog::screenButtonStyle(c.rate, false));
    }
}

TEST_F(Settings, ExtendedScreenNeedsItsDriver)
{
    Start();
    ctrl.screens = {Screen(1, 0, 1), Screen(1, 2, 1, 1920, 1920, false)};
    dialog->screenShot();
    dialog->showDialog();
    ASSERT_EQ(0, Selected(*dialog));
    // The press and the release are sent separately because the extend button acts on the press;
    // the release returns the button to its normal state for the next try.
    QTest::mousePress(dialog->pushButtonExtendScreen, Qt::LeftButton);
    QTest::mouseRelease(dialog->pushButtonExtendScreen, Qt::LeftButton);
    auto *tip = dialog->findChild<FailureExtendTipDialog *>();
    ASSERT_NE(nullptr, tip);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(QStringLiteral("It is detected that the extended screen driver is not installed. Please use an "
                             "administrator account to reinstall the application."),
              tip->errorText->text());
    EXPECT_EQ(0, Selected(*dialog));
    tip->hide();
    // The driver flag changes in the controller with no new screenShot(), so the press itself has
    // to look up the current state instead of relying on the last scan.
    ctrl.screens.back().screenInstalled = true;
    QTest::mousePress(dialog->pushButtonExtendScreen, Qt::LeftButton);
    QTest::mouseRelease(dialog->pushButtonExtendScreen, Qt::LeftButton);
    EXPECT_EQ(2, Selected(*dialog));
    EXPECT_FALSE(tip->isVisible());
    // The tip window is kept and used again. A second one here would mean that presses pile up
    // hidden windows.
    EXPECT_EQ(1, dialog->findChildren<FailureExtendTipDialog *>().size());
}

TEST_F(Settings, ScreenChangeRescansOnlyWhenALinkChanged)
{
    Start();
    ctrl.screens = {Screen(1, 0, 1), Screen(1, 1, 1, 1920)};
    dialog->screenShot();
    dialog->showDialog();
    // Geometry only: hidden, no rescan.
    ctrl.screens[1].x = 2560;
    // The x position moved from 1920 to 2560 while the link stayed the same. The window closes,
    // but the timer has not even been created, which shows that it is made when first needed.
    dialog->dealScreenStatusChange(ctrl.screens[1]);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(nullptr, dialog->findChild<QTimer *>(QStringLiteral("screenRescanTimer")));
    // The device cannot choose: nothing at all.
    dialog->showDialog();
    dialog->dealScreenStatusChange(Screen(1, 1, 0));
    EXPECT_TRUE(dialog->isVisible());
    // A link lost: a rescan one second later (driven through its timer).
    ctrl.screens[1].linkState = 0;
    // The link goes from 1 to 0, compared with what the last scan saw, so a rescan is due besides
    // the closing of the window.
    dialog->dealScreenStatusChange(ctrl.screens[1]);
    EXPECT_FALSE(dialog->isVisible());
    auto *timer = dialog->findChild<QTimer *>(QStringLiteral("screenRescanTimer"));
    ASSERT_NE(nullptr, timer);
    // The interval has to be read before the timer is restarted, because start(0) below overwrites
    // it. That restart spares the test the one-second wait and still runs the dialog's own timeout
    // handler.
    EXPECT_EQ(1000, timer->interval());
    EXPECT_TRUE(timer->isSingleShot());
    const int before = ctrl.screenQueries;
    main.stopEnabled.clear();
    timer->start(0);
    // The query count rises when the rescan really asks the controller. Screen 1 now has no link,
    // so its box must be gone afterwards.
    ASSERT_TRUE(vyra::test::QtWaitFor([&] { return ctrl.screenQueries > before; }));
    EXPECT_EQ(std::vector<bool>{true}, main.stopEnabled);
    EXPECT_FALSE(dialog->widget_2->isVisibleTo(dialog.get()));
}

// ---------------------------------------------------------------- saving

TEST_F(Settings, SaveStoresEverythingInOrder)
{
    ShareValues v;
    // The switch starts as on, so closing it below is a real change and must stop the scan.
    v.v[SHARE_CONFIG_ULTRASOUND_FIND_SWITCH] = "1";
    Start(v);
    ctrl.screens = {Screen(1, 0, 1), Screen(1, 1, 1, 1920)};
    dialog->screenShot();
    dialog->initParas();
    dialog->pushButtonRightScreen->click();
    dialog->radioButtonCloseHWA->setChecked(true);
    dialog->comboBoxCursor->setCurrentIndex(1);
    dialog->checkBoxAutoHide->setChecked(false);
    dialog->radioButtonCloseToMin->setChecked(true);
    dialog->radioButtonCloseKeepScreenOn->setChecked(true);
    dialog->ultrasonicWaveClose->setChecked(true);
    dialog->radioButtonCloseP2P->setChecked(true);
    dialog->radioButtonOpenP2PAll->setChecked(true);
    PromptAnswerer answer(false, &calls);
    Save();
    // Each changed setting is passed on in this fixed order, and the code list is refreshed last.
    // The pointer choice 1 goes out as 252; SaveTable shows 255 for the choice left as it was.
    EXPECT_EQ((QStringList{"SetEncodeMode:0", "SetMouseShape:252", "SetDisplayScreen:1", "keepScreenOn", "matrix:1",
                           "StopUltrasoundScan", "dismiss", "codeList"}),
              calls);
    // The values are checked in memory first and then as the strings in the configuration service,
    // since Save has to update both.
    const ConfigData d = config->getConfigData();
    EXPECT_EQ(0u, d.dataHardAccelerate);
    EXPECT_EQ(1u, d.cursorChoice);
    EXPECT_EQ(1u, d.chooseScreen);
    EXPECT_FALSE(d.autohide);
    EXPECT_EQ(1u, d.closebutton);
    EXPECT_FALSE(d.keepAwakeOnConnect);
    EXPECT_FALSE(config->isOpenOfUltrasound());
    EXPECT_EQ("0", ShareConfig(SHARE_CONFIG_DATA_HARD_ACCELERATE));
    EXPECT_EQ("1", ShareConfig(SHARE_CONFIG_CURSOR_CHOICE));
    EXPECT_EQ("0", ShareConfig(SHARE_CONFIG_HIDE_WINDOW));
    EXPECT_EQ("1", ShareConfig(SHARE_CONFIG_CLOSE_BUTTON));
    EXPECT_EQ("0", ShareConfig(SHARE_CONFIG_ULTRASOUND_FIND_SWITCH));
    EXPECT_EQ("0", ShareConfig(SHARE_CONFIG_SHOW_P2P_CARD));
    EXPECT_EQ("1", ShareConfig(SHARE_CONFIG_SHOW_P2P_ENABLE));
    EXPECT_FALSE(dialog->isVisible());
    // The keep-awake value and the screen are in the user's file.
    Config::deleteSelf();
    // Dropping the instance loses what was held only in memory, so the values read after this come
    // from storage. The new instance knows no controller and has to be given one again.
    config = Config::getInstance();
    config->setShareServiceController(&ctrl);
    EXPECT_FALSE(config->getConfigData().keepAwakeOnConnect);
    EXPECT_EQ(1u, config->getConfigData().chooseScreen);
}

struct SaveCase {
    const char *name;
    // Runs after Start() and before Save(). Save() clears the list, so calls made while arranging
    // do not count towards the expected ones.
    std::function<void(Settings &, Config *, RecordingController &, SettingDialog &)> arrange;
    QStringList expected;
    std::function<void(Config *)> check;
};

TEST_F(Settings, SaveTable)
{
    // The prompt appears when the chosen language differs from the running one, and it comes
    // before the other settings are passed on; "Restart later" still stores the language. With the
    // HWA row hidden, its radio button is ignored: the value stays 1 and no SetEncodeMode is sent.
    // Ultrasound switched on while connected is stored without starting the scan, so "dismiss"
    // appears but "StartUltrasoundScan" does not. On a device without ultrasound neither appears
    // and the switch stays off.
    const SaveCase cases[] = {
        {"language_unchanged",
         [](Settings &, Config *, RecordingController &, SettingDialog &d) { d.comboBoxLanguage->setCurrentIndex(1); },
         {"SetMouseShape:255", "keepScreenOn", "matrix:0", "codeList"},
         [](Config *c) { EXPECT_EQ(CORVALINK_LANGUAGE_ENGLISH, c->getConfigData().language); }},
        {"language_changed_back_to_the_running_one",
         [](Settings &, Config *c, RecordingController &, SettingDialog &d) {
             c->setCurrentLang(CORVALINK_LANGUAGE_CHINESE);
             d.comboBoxLanguage->setCurrentIndex(0);
         },
         {"SetMouseShape:255", "keepScreenOn", "matrix:0", "codeList"},
         [](Config *c) { EXPECT_EQ(CORVALINK_LANGUAGE_CHINESE, c->getConfigData().language); }},
        {"language_changed_restart_later",
         [](Settings &, Config *c, RecordingController &, SettingDialog &d) {
             c->setCurrentLang(CORVALINK_LANGUAGE_ENGLISH);
             d.comboBoxLanguage->setCurrentIndex(0);
         },
         {"prompt:Restart now/Restart later", "SetMouseShape:255", "keepScreenOn", "matrix:0", "codeList"},
         [](Config *c) { EXPECT_EQ(CORVALINK_LANGUAGE_CHINESE, c->getConfigData().language); }},
        {"enhancement_row_hidden",
         [](Settings &, Config *, RecordingController &, SettingDialog &d) {
             d.slotShowWidgetHWA(false);
             d.radioButtonCloseHWA->setChecked(true);
         },
         {"SetMouseShape:255", "keepScreenOn", "matrix:0", "codeList"},
         [](Config *c) { EXPECT_EQ(1u, c->getConfigData().dataHardAccelerate); }},
        {"device_without_mouse",
         [](Settings &, Config *, RecordingController &, SettingDialog &d) { d.slotDeviceTypeIsSupportMouse(false); },
         {"SetMouseShape:252", "keepScreenOn", "matrix:0", "codeList"},
         [](Config *c) { EXPECT_EQ(1u, c->getConfigData().cursorChoice); }},
        {"ultrasound_on_while_connected",
         [](Settings &, Config *c, RecordingController &, SettingDialog &d) {
             c->setIsConnected(true);
             d.ultrasonicWaveOpen->setChecked(true);
         },
         {"SetMouseShape:255", "keepScreenOn", "matrix:0", "dismiss", "codeList"},
         [](Config *c) {
             EXPECT_TRUE(c->isOpenOfUltrasound());
             EXPECT_EQ("1", ShareConfig(SHARE_CONFIG_ULTRASOUND_FIND_SWITCH));
         }},
        {"ultrasound_on",
         [](Settings &, Config *, RecordingController &, SettingDialog &d) { d.ultrasonicWaveOpen->setChecked(true); },
         {"SetMouseShape:255", "keepScreenOn", "matrix:0", "StartUltrasoundScan", "dismiss", "codeList"},
         [](Config *c) { EXPECT_TRUE(c->isOpenOfUltrasound()); }},
        {"ultrasound_unsupported",
         [](Settings &, Config *, RecordingController &r, SettingDialog &d) {
             // Support is withdrawn after the window was built, so Save has to ask again at the
             // time of saving.
             r.ultrasound = false;
             d.ultrasonicWaveOpen->setChecked(true);
         },
         {"SetMouseShape:255", "keepScreenOn", "matrix:0", "codeList"},
         [](Config *c) { EXPECT_FALSE(c->isOpenOfUltrasound()); }},
    };
    for (const SaveCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The controller outlasts the rounds while the window and the configuration do not, so a
        // flag that a case may change is set anew each time.
        ctrl.ultrasound = true;
        Start();
        c.arrange(*this, config, ctrl, *dialog);
        PromptAnswerer answer(false, &calls);
        Save();
        EXPECT_EQ(c.expected, calls);
        c.check(config);
        EXPECT_FALSE(dialog->isVisible());
        dialog.reset();
        StopConfig();
    }
}

TEST_F(Settings, WithoutTheHookSaveOnlyWarns)
{
    Start();
    // Without a hook Save must skip the code list refresh and log this line, which is compared
    // word for word.
    dialog->setProjectionCodeListHook(nullptr);
    CapturedLog log;
    Save();
    EXPECT_FALSE(calls.contains(QStringLiteral("codeList")));
    const auto lines = log.lines();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                     std::string("SettingDialog: Failed to cast parent to MainWindow or parent is null.")));
}

TEST_F(Settings, CancelAndCloseWriteNothing)
{
    Start();
    for (QPushButton *b : {dialog->pushButtonCancel, dialog->pushButtonExit}) {
        dialog->showDialog();
        // The edit is made after the window is open, and the window object is reused. The
        // initParas() below must therefore load the stored value over the abandoned edit, or the
        // next opening would show a choice that was not saved.
        dialog->radioButtonCloseToMin->setChecked(true);
        calls.clear();
        b->click();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_EQ(0u, config->getConfigData().closebutton);
        dialog->initParas();
        EXPECT_TRUE(dialog->radioButtonCloseAndExit->isChecked());
    }
}

// ---------------------------------------------------------------- restart

class SettingsRestart : public Settings {
protected:
    // Presses Save from the application's own loop and returns that loop's exit code.
    int SaveInTheApplicationLoop()
    {
        // English is set as the running language and index 0 is Chinese, so Save is bound to ask
        // about a restart.
        config->setCurrentLang(CORVALINK_LANGUAGE_ENGLISH);
        dialog->comboBoxLanguage->setCurrentIndex(0);
        dialog->showDialog();
        calls.clear();
        // The click is posted and runs once exec() has started. QCoreApplication::exit() has no
        // effect without a running loop, so a restart requested before exec() would be lost.
        QTimer::singleShot(0, dialog.get(), [this] { dialog->pushButtonOK->click(); });
        // A bound for a broken run: never reached when the code is right.
        QTimer guard;
        guard.setSingleShot(true);
        // -1 cannot be mistaken for the 9527 the tests expect, so a wait that does not end shows
        // up as a failure and not as a hang.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        guard.start(60000);
        return QCoreApplication::exec();
    }
};

TEST_F(SettingsRestart, DisconnectAnswerEndsTheWaitAndTheProgramRestarts)
{
    Start();
    PromptAnswerer answer(true, &calls);
    // The answer is posted, not given inside the Disconnect call, so it arrives as a later event,
    // once that call has returned to the dialog.
    ctrl.onDisconnect = [this] { QTimer::singleShot(0, dialog.get(), &SettingDialog::slotDisconnect); };
    EXPECT_EQ(9527, SaveInTheApplicationLoop());
    // "Disconnect" comes last: everything has been saved and passed on before the connection is
    // given up. The language is already stored as well, so the restarted program can read it.
    EXPECT_EQ((QStringList{"prompt:Restart now/Restart later", "SetMouseShape:255", "keepScreenOn", "matrix:0",
                           "codeList", "Disconnect"}),
              calls);
    EXPECT_EQ(CORVALINK_LANGUAGE_CHINESE, config->getConfigData().language);
    // The wait timer must be gone, or it could fire later and ask for the exit a second time.
    EXPECT_EQ(nullptr, dialog->findChild<QTimer *>(QStringLiteral("restartWaitTimer")));
}

TEST_F(SettingsRestart, WithoutAnAnswerTheWaitEndsAfterThreeSeconds)
{
    Start();
    PromptAnswerer answer(true, &calls);
    QTimer driver;
    driver.setInterval(10);
    int seen = 0;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *wait = dialog->findChild<QTimer *>(QStringLiteral("restartWaitTimer"));
        // Finds the three-second wait and cuts it short. start(0) also changes the interval to 0,
        // so this condition does not hold again for the same timer and seen ends at 1. A wait of
        // another length would not be touched, and seen would stay 0.
        if (wait != nullptr && wait->isActive() && wait->interval() == 3000) {
            ++seen;
            EXPECT_TRUE(wait->isSingleShot());
            wait->start(0);
        }
    });
    driver.start();
    EXPECT_EQ(9527, SaveInTheApplicationLoop());
    EXPECT_EQ(1, seen);
    EXPECT_TRUE(calls.contains(QStringLiteral("Disconnect")));
}

TEST_F(SettingsRestart, WindowGoneDuringTheWait)
{
    Start();
    PromptAnswerer answer(true, &calls);
    SettingDialog *raw = dialog.get();
    // The reset is posted so that the dialog is not destroyed while its own Disconnect call is
    // still running.
    ctrl.onDisconnect = [this] {
        QTimer::singleShot(0, [this] { dialog.reset(); });
    };
    // A QPointer becomes null when its object is destroyed, so it proves that the window really
    // went during the wait. The exit code must still arrive, so ending the program cannot depend
    // on the dialog being alive.
    QPointer<SettingDialog> watch(raw);
    EXPECT_EQ(9527, SaveInTheApplicationLoop());
    EXPECT_TRUE(watch.isNull());
}

// ---------------------------------------------------------------- help bubbles

TEST_F(Settings, HelpBubblesAreReused)
{
    Start();
    dialog->showDialog();
    // These four labels share one bubble, whose text and place change on each entry. Just the
    // beginnings of the texts are compared.
    const struct {
        QLabel *label;
        const char *start;
    } shared[] = {{dialog->labelHWAhelp, "When enabled, the device prioritizes"},
                  {dialog->labelKeepScreenOnHelp, "When enabled, this computer's screen stays on"},
                  {dialog->labelP2Phelp, "When enabled, the projection code card"},
                  {dialog->labelP2PAllhelp, "When enabled, nearby endpoints that support Wi-Fi Direct"}};
    BubbleDialog *first = nullptr;
    for (int round = 0; round < 2; ++round) {
        for (const auto &s : shared) {
            // sendEvent() delivers at once, so the checks can follow directly and no real pointer
            // has to move.
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(s.label, &enter);
            const QList<BubbleDialog *> bubbles = dialog->findChildren<BubbleDialog *>();
            ASSERT_EQ(1, bubbles.size());
            first = first == nullptr ? bubbles[0] : first;
            EXPECT_EQ(first, bubbles[0]);
            EXPECT_TRUE(first->isVisible());
            EXPECT_TRUE(first->labelBubble->text().startsWith(QLatin1String(s.start))) << s.start;
            // Placed on the label's bottom centre less the bubble's offset.
            const QPoint anchor(static_cast<int>(std::lround((s.label->width() - 1) / 2.0)), s.label->height() - 1);
            EXPECT_EQ(s.label->mapToGlobal(anchor) - first->tipOffset(), first->pos());
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(s.label, &leave);
            EXPECT_FALSE(first->isVisible());
        }
    }
    for (int round = 0; round < 2; ++round) {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(dialog->labalUltrasonicWaveHelp, &enter);
        const QList<BubbleDialog *> bubbles = dialog->findChildren<BubbleDialog *>();
        // The ultrasonic label has a bubble of its own, which makes two, and the second round must
        // not add a third. The order of findChildren() is not relied on: the one that is not first
        // is taken.
        ASSERT_EQ(2, bubbles.size());
        BubbleDialog *ultra = bubbles[0] == first ? bubbles[1] : bubbles[0];
        EXPECT_TRUE(ultra->isVisible());
        // The scan listens through the audio service: the bubble explains the switch only.
        EXPECT_EQ(QStringLiteral("When enabled, nearby endpoints that support ultrasonic wave can be detected."),
                  ultra->labelBubble->text());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(dialog->labalUltrasonicWaveHelp, &leave);
        EXPECT_FALSE(ultra->isVisible());
    }
    // Switching ultrasonic discovery on brings up nothing: the scan can listen, so there is
    // nothing to explain, and no bubble is left standing over the code page.
    if (!dialog->ultrasonicWaveShare->isHidden()) {
        // The closed button is checked first so that the click on the open one is a real change; a
        // click on a radio button that is already checked would toggle nothing.
        dialog->ultrasonicWaveClose->setChecked(true);
        dialog->ultrasonicWaveOpen->click();
        for (BubbleDialog *b : dialog->findChildren<BubbleDialog *>()) {
            EXPECT_FALSE(b->isVisible());
        }
    }
}

}  // namespace
