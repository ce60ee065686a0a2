// The permission guide of the macOS variant on the offscreen platform: the hidden singleton and
// its end with the application, the height anchor, the row heights by permission and language,
// the camera row that never shows, Skip after the rename, the row styles and the slot order.
#include <gtest/gtest.h>

#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "Config.h"
#include "PrefferSettingForMac.h"
#include "aids_test_util.h"
#include "vyra_test_qt.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

// Config is shared by the whole process, so a language set by one test would leak into the next.
// Restoring in the destructor also covers an ASSERT that returns early.
class LanguageGuard {
public:
    LanguageGuard() : old_(Config::getInstance()->getConfigData().language) {}
    ~LanguageGuard() { Config::getInstance()->setLanguage(old_); }

private:
    CORVALINK_LANGUAGE old_;
};

// Each test starts with a fresh singleton and ends it the way the program does.
class MacGuide : public ::testing::Test {
protected:
    void SetUp() override
    {
        guide_ = PrefferSettingForMac::getInstance();
        ASSERT_NE(nullptr, guide_.data());
    }
    void TearDown() override
    {
        // Invoked by name because aboutToQuit is a private signal that outside code cannot emit.
        // The connected lambda runs directly on this thread, so the guide is already gone at the
        // next line, while the application object lives on for the next test.
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
        EXPECT_TRUE(guide_.isNull()) << "the guide goes when the application is about to quit";
    }
    // Turns null by itself when the guide is deleted, which lets TearDown check the deletion
    // without touching freed memory.
    QPointer<PrefferSettingForMac> guide_;
};

TEST_F(MacGuide, OneHiddenInstanceThatRecordsTheAnchor)
{
    EXPECT_EQ(guide_.data(), PrefferSettingForMac::getInstance());
    EXPECT_FALSE(guide_->isVisible());
    EXPECT_EQ(nullptr, guide_->parentWidget());
    EXPECT_EQ(QStringLiteral(" "), guide_->windowTitle());
    // The mask keeps the window type and the three hints under test, so other flags do not affect
    // the comparison.
    EXPECT_EQ(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint,
              guide_->windowFlags() & (Qt::WindowType_Mask | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                                       Qt::WindowCloseButtonHint));
    // The limit before any startQueTimer call, which replaces the height with a fixed one.
    EXPECT_EQ(QSize(571, 460), guide_->maximumSize());
    EXPECT_EQ(QStringLiteral("Microphone "), guide_->labelSetAudio->text());
    EXPECT_TRUE(guide_->widgetCameraPri->isHidden());
    EXPECT_EQ(0, guide_->heightAnchorValue());
    guide_->setHeightAnchor(120);
    EXPECT_EQ(120, guide_->heightAnchorValue());
    EXPECT_FALSE(guide_->isVisible());
}

// One table row: the three permission flags go to startQueTimer in this order, hideSkip says
// whether hideSkipBtn runs before it, and height is the fixed height expected. The name becomes
// part of the test's name, so it must be unique and hold only letters, digits and underscores.
struct HeightCase {
    const char *name;
    bool audio, screen, accessibility, hideSkip;
    CORVALINK_LANGUAGE language;
    int height;
};

// English adds 30 per visible row: 490 + 90 = 580 for three rows, 310 + 60 = 370 for two without
// the skip button. The two rows without any permission expect the same value, since language and
// skip state change nothing when no row shows.
const HeightCase kHeights[] = {
    {"three_skip", true, true, true, false, CORVALINK_LANGUAGE_CHINESE, 490},
    {"three_skip_english", true, true, true, false, CORVALINK_LANGUAGE_ENGLISH, 580},
    {"three_noskip", true, true, true, true, CORVALINK_LANGUAGE_CHINESE, 440},
    {"two_skip", true, false, true, false, CORVALINK_LANGUAGE_CHINESE, 360},
    {"two_noskip_english", false, true, true, true, CORVALINK_LANGUAGE_ENGLISH, 370},
    {"one_skip", false, true, false, false, CORVALINK_LANGUAGE_CHINESE, 290},
    {"mic_noskip", true, false, false, true, CORVALINK_LANGUAGE_CHINESE, 240},
    {"mic_noskip_english", true, false, false, true, CORVALINK_LANGUAGE_ENGLISH, 270},
    {"none", false, false, false, false, CORVALINK_LANGUAGE_CHINESE, 16777215},
    {"none_english", false, false, false, true, CORVALINK_LANGUAGE_ENGLISH, 16777215},
};

// Takes SetUp and TearDown from MacGuide, so each table row gets its own guide. That matters
// because hideSkipBtn has no counterpart that brings the button back.
class MacGuideHeights : public MacGuide, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(MacGuideHeights, RowsAndHeight)
{
    const HeightCase &c = GetParam();
    LanguageGuard guard;
    // Has to precede startQueTimer, which reads the language once while it works out the height.
    Config::getInstance()->setLanguage(c.language);
    if (c.hideSkip) {
        guide_->hideSkipBtn();
        EXPECT_TRUE(guide_->pushButtonSkip->isHidden());
        EXPECT_EQ(0, guide_->widgetSkip->maximumHeight());
    }
    guide_->startQueTimer(c.audio, c.screen, c.accessibility);
    EXPECT_EQ(c.height, guide_->maximumHeight());
    if (c.height != 16777215) { // the toolkit keeps no minimum of the widget maximum
        EXPECT_EQ(c.height, guide_->minimumHeight());
    }
    // isHidden reports an explicit hide even though the dialog itself was never shown; isVisible
    // would be false for every row here and prove nothing.
    EXPECT_EQ(!c.audio, guide_->widgetAudioPri->isHidden());
    EXPECT_EQ(!c.screen, guide_->widgetCavePri->isHidden());
    EXPECT_EQ(!c.accessibility, guide_->widgetAssitantPri->isHidden());
    EXPECT_TRUE(guide_->widgetCameraPri->isHidden()) << "the camera row never shows";
    ASSERT_NE(nullptr, guide_->pollTimer());
    EXPECT_EQ(100, guide_->pollTimer()->interval());
    EXPECT_TRUE(guide_->pollTimer()->isActive());
}

INSTANTIATE_TEST_SUITE_P(Table, MacGuideHeights, ::testing::ValuesIn(kHeights),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MacGuide, SkipAcceptsAfterTheRename)
{
    EXPECT_EQ(QStringLiteral("pushButtonYesToCheck"), guide_->pushButtonSkip->objectName());
    guide_->show();
    // -1 is neither Accepted nor Rejected, so the Accepted found below can only come from the
    // click.
    guide_->setResult(-1);
    // The click still reaches on_pushButtonSkip_clicked because the connection was made while the
    // button had its old name, and renaming an object does not undo connections. accept() then
    // hides the dialog, which is why it is shown first.
    QTest::mouseClick(guide_->pushButtonSkip, Qt::LeftButton);
    EXPECT_EQ(QDialog::Accepted, guide_->result());
    EXPECT_FALSE(guide_->isVisible());
}

TEST_F(MacGuide, CentredOnItsScreen)
{
    // The constructor has already centred the dialog, so it is moved away to make the next call do
    // the work.
    guide_->move(7, 9);
    guide_->resizeWindow();
    const QRect s = guide_->screen()->geometry();
    const QRect r = guide_->rect();
    // The two halves are rounded separately, as in the dialog code. Halving the difference instead
    // can be one pixel off: 1920 / 2 - 459 / 2 = 731, but (1920 - 459) / 2 = 730.
    EXPECT_EQ(QPoint((s.left() + s.right()) / 2 - (r.left() + r.right()) / 2,
                     (s.top() + s.bottom()) / 2 - (r.top() + r.bottom()) / 2),
              guide_->pos());
}

TEST_F(MacGuide, PermissionRowStyles)
{
    aids_test::ContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    guide_->pushButtonSetAudio->setEnabled(true);
    guide_->updatePermissionRow(guide_->labelSetAudioPic, guide_->pushButtonSetAudio);
    EXPECT_EQ(QStringLiteral("labelYesToCheckPic"), guide_->labelSetAudioPic->objectName());
    EXPECT_EQ(QStringLiteral("pushButtonYesToCheck"), guide_->pushButtonSetAudio->objectName());
    // The bracketed prefix shows the translation context, so looking the text up under the class's
    // own name would fail here.
    EXPECT_EQ(QStringLiteral("[QObject]unopened"), guide_->pushButtonSetAudio->text());
    // The same widgets go through the other state, which shows that the second call replaces the
    // names and text left by the first.
    guide_->pushButtonSetAudio->setEnabled(false);
    guide_->updatePermissionRow(guide_->labelSetAudioPic, guide_->pushButtonSetAudio);
    EXPECT_EQ(QStringLiteral("labelNoToCheckPic"), guide_->labelSetAudioPic->objectName());
    EXPECT_EQ(QStringLiteral("pushButtonNoToCheck"), guide_->pushButtonSetAudio->objectName());
    EXPECT_EQ(QStringLiteral("[QObject]Enabled"), guide_->pushButtonSetAudio->text());
    QCoreApplication::removeTranslator(&translator);
}

// moc numbers slots in the order they are declared, so moving a declaration in the header shifts
// the method indexes. This list follows the header's order and has to change along with it.
TEST_F(MacGuide, SlotOrder)
{
    aids_test::ExpectMethods(&PrefferSettingForMac::staticMetaObject,
                             {{"on_pushButtonAssitant_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonECave_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonSetAudio_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonSkip_clicked()", QMetaMethod::Slot},
                              {"slotQueryPermission()", QMetaMethod::Slot},
                              {"resizeWindow()", QMetaMethod::Slot},
                              {"setHeightAnchor(int)", QMetaMethod::Slot}});
    // moc lists the direct base classes by name in qt_metacast, so a non-null result shows that
    // the form class is still a base.
    EXPECT_NE(nullptr, guide_->qt_metacast("Ui::PrefferSettingForMac"));
}

} // namespace
