// The main menu drop-down on the offscreen platform with the program's look: the entries by
// log-upload availability (child processes with their own zone and language), the main-window
// slot behind each entry and whether leaveOut comes first, keys handed on to the main window,
// leaving on activation loss, hover pictures, the red dot and the meta-object order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <string>

#include "AppLook.h"
#include "ClientPaths.h"
#include "Config.h"
#include "SettingMenuDialog.h"
#include "aids_test_util.h"
#include "captured_log.h"
#include "gui_test_shots.h"
#include "vyra_test_qt.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

// Stands in for the main window: the entry slots and the keys it receives, in order with the
// menu's leaveOut.
class RecordingMainWindow : public QWidget {
    Q_OBJECT
public:
    RecordingMainWindow() { setObjectName(QStringLiteral("MainWindow")); }
    void Watch(SettingMenuDialog &menu)
    {
        // The slot runs inside the emit, so leaveOut is noted before whatever the menu calls next.
        // With this window as context object the connection ends with it.
        connect(&menu, &SettingMenuDialog::leaveOut, this, [this] { calls << QStringLiteral("leaveOut"); });
    }
    // Grows until a test clears it; signals, slots and keys share it because separate lists would
    // lose their order.
    QStringList calls;
public slots:
    // The menu finds these by name through QMetaObject::invokeMethod, so they must stay slots
    // without arguments, spelled like the strings passed to openFromParent. A misspelling shows at
    // run time, not when compiling.
    void slotSetting() { calls << QStringLiteral("slotSetting"); }
    void slotLogInfo() { calls << QStringLiteral("slotLogInfo"); }
    void slotCustomService() { calls << QStringLiteral("slotCustomService"); }
    void slotUploadLog() { calls << QStringLiteral("slotUploadLog"); }
    void slotCheckDeviceInfo() { calls << QStringLiteral("slotCheckDeviceInfo"); }
    void slotAbout() { calls << QStringLiteral("slotAbout"); }

protected:
    // Notes the numeric key code, so Qt::Key_A becomes "key:65".
    void keyPressEvent(QKeyEvent *e) override { calls << QStringLiteral("key:%1").arg(e->key()); }
};

// QIcon has no comparison, so icons are drawn at one size and turned into one pixel format; QImage
// equality then compares the pixels.
QImage IconImage(const QIcon &icon) { return icon.pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32); }
QImage Picture(const char *file)
{
    // Goes through QIcon as the dialog does, so both sides are scaled alike. A missing file gives
    // a null image, and two null images compare equal.
    return IconImage(QIcon(QStringLiteral(":/image/images/") + QLatin1String(file)));
}

// The client configuration of this program's own folder, with or without a newer version known.
class MenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The red-dot test needs the style sheet that comes with the look: setUpdateRedDot only
        // renames and repolishes the button, and the picture follows from that.
        vyra::client::InstallAppLook(*qobject_cast<QApplication *>(QCoreApplication::instance()), 2);
    }
    void SetUp() override { SetUpgrade(false); }
    void TearDown() override
    {
        // Config is shared by the whole process, so the instance and the file in the user folder
        // both go; otherwise a newer version set by one test could reach the next.
        Config::deleteSelf();
        QFile::remove(vyra::client::ClientPathsGet().userDir + QStringLiteral("APConfig.ini"));
    }
    static void SetUpgrade(bool known) { Config::getInstance()->setUpdate(known); }
};

TEST_F(MenuTest, MetaObjectFormAndNoUnboundSlot)
{
    aids_test::ExpectMethods(&SettingMenuDialog::staticMetaObject,
                             {{"leaveOut()", QMetaMethod::Signal},
                              {"on_pushButtonAbout_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonLogInfo_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonSetting_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonCustomer_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonUpdateLogs_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonDeviceInfo_clicked()", QMetaMethod::Slot}});
    // Must exist before the menu is built: setupUi binds the on_..._clicked slots by name inside
    // the constructor, and Qt warns there about a slot that matches no object.
    CapturedLog log;
    RecordingMainWindow main;
    // The window is the menu's parent and both live on the stack. Declared second, the menu is
    // destroyed first and leaves the parent's child list; in the other order the parent would
    // delete a stack object. The tests below keep the same order.
    SettingMenuDialog menu(&main);
    for (const std::string &line : log.lines()) {
        EXPECT_EQ(std::string::npos, line.find("connectSlotsByName")) << line;
    }
    EXPECT_EQ(QStringLiteral("SettingMenuDialog"), menu.objectName());
    EXPECT_EQ(QStringLiteral("Menu"), menu.windowTitle());
    // Holds on the translucent branch of the constructor; the other branch sets the minimum height
    // to 0.
    EXPECT_EQ(QSize(180, 260), menu.minimumSize());
    EXPECT_EQ(QSize(180, 260), menu.maximumSize());
    EXPECT_TRUE(menu.windowFlags() & Qt::FramelessWindowHint);
    // windowType() masks out the hints, so the frameless flag does not disturb this comparison.
    EXPECT_EQ(Qt::Dialog, menu.windowType());
    const struct {
        QPushButton *button;
        const char *text;
        bool designFamily;
        Qt::CursorShape cursor;
    } rows[] = {{menu.pushButtonSetting, "Settings", true, Qt::PointingHandCursor},
                {menu.pushButtonLogInfo, "Logs", true, Qt::PointingHandCursor},
                {menu.pushButtonCustomer, "Customer Service", false, Qt::ArrowCursor},
                {menu.pushButtonUpdateLogs, "Upload Logs", true, Qt::ArrowCursor},
                {menu.pushButtonDeviceInfo, "Diagnosis", true, Qt::PointingHandCursor},
                {menu.pushButtonAbout, "About", true, Qt::PointingHandCursor}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(QLatin1String(r.text), r.button->text());
        EXPECT_LE(40, r.button->minimumHeight());
        EXPECT_EQ(r.designFamily, r.button->font().family() == QStringLiteral("Tarvek Sans"));
        EXPECT_EQ(r.cursor, r.button->cursor().shape());
        // The family that stands in draws the text at a real width.
        EXPECT_GT(QFontMetrics(r.button->font()).horizontalAdvance(r.button->text()), 0);
    }
}

TEST_F(MenuTest, TextsTranslatedInTheirContext)
{
    // Puts the context in front of the text. It is installed before the menu is built because
    // setupUi fetches the texts then, and the inner block ends the menu before the translator is
    // removed.
    aids_test::ContextTranslator translator;
    QCoreApplication::installTranslator(&translator);
    {
        SettingMenuDialog menu(nullptr);
        EXPECT_EQ(QStringLiteral("[SettingMenuDialog]Settings"), menu.pushButtonSetting->text());
        EXPECT_EQ(QStringLiteral("[SettingMenuDialog]Diagnosis"), menu.pushButtonDeviceInfo->text());
    }
    QCoreApplication::removeTranslator(&translator);
}

struct EntryRow {
    const char *slot;
    QStringList expected;
};

TEST_F(MenuTest, EntriesCallTheMainWindowWithLeaveOutFirstForThree)
{
    RecordingMainWindow main;
    SettingMenuDialog menu(&main);
    main.Watch(menu);
    const EntryRow rows[] = {
        {"on_pushButtonSetting_clicked", {"leaveOut", "slotSetting"}},
        {"on_pushButtonLogInfo_clicked", {"leaveOut", "slotLogInfo"}},
        {"on_pushButtonCustomer_clicked", {"slotCustomService"}},
        {"on_pushButtonUpdateLogs_clicked", {"slotUploadLog"}},
        {"on_pushButtonDeviceInfo_clicked", {"slotCheckDeviceInfo"}},
        {"on_pushButtonAbout_clicked", {"leaveOut", "slotAbout"}},
    };
    for (const EntryRow &r : rows) {
        main.calls.clear();
        // invokeMethod returns false for an unknown slot name, so a renamed slot stops the test
        // here instead of leaving an empty list.
        ASSERT_TRUE(QMetaObject::invokeMethod(&menu, r.slot));
        EXPECT_EQ(r.expected, main.calls) << r.slot;
    }
    // Clicking an entry reaches its slot exactly once.
    main.calls.clear();
    // Goes through the clicked signal this time: a slot bound by name and once more by hand would
    // be noted twice.
    menu.pushButtonDeviceInfo->click();
    EXPECT_EQ(QStringList{"slotCheckDeviceInfo"}, main.calls);
    // Without a main window the entries do nothing.
    SettingMenuDialog orphan(nullptr);
    // Stays 0 even for Setting, Logs and About, because openFromParent returns on a null parent
    // before it emits leaveOut.
    int leaves = 0;
    QObject::connect(&orphan, &SettingMenuDialog::leaveOut, [&leaves] { ++leaves; });
    for (const EntryRow &r : rows) {
        ASSERT_TRUE(QMetaObject::invokeMethod(&orphan, r.slot));
    }
    EXPECT_EQ(0, leaves);
}

TEST_F(MenuTest, KeyLeavesAndReachesTheMainWindow)
{
    RecordingMainWindow main;
    SettingMenuDialog menu(&main);
    main.Watch(menu);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // Delivered straight to the menu, which needs neither focus nor to be shown. The menu emits
    // leaveOut and then hands the same event to its parent.
    QCoreApplication::sendEvent(&menu, &key);
    EXPECT_EQ((QStringList{"leaveOut", QStringLiteral("key:%1").arg(Qt::Key_A)}), main.calls);
}

TEST_F(MenuTest, LosingTheActivationLeaves)
{
    RecordingMainWindow main;
    main.resize(300, 400);
    main.show();
    QWidget other;
    other.resize(100, 100);
    other.show();
    SettingMenuDialog menu(&main);
    main.Watch(menu);
    menu.showDialog();
    QApplication::setActiveWindow(&menu);
    ASSERT_EQ(&menu, QApplication::activeWindow());
    EXPECT_TRUE(main.calls.isEmpty()) << main.calls.join(',').toStdString();
    QApplication::setActiveWindow(&other);
    ASSERT_EQ(&other, QApplication::activeWindow());
    // The menu only armed a zero timer when it lost the activation; leaveOut comes when the event
    // loop runs.
    QCoreApplication::processEvents();
    // The number is left open: each activation event that finds another window active arms its own
    // timer, and nothing here hides the menu in between.
    EXPECT_FALSE(main.calls.isEmpty());
    for (const QString &c : main.calls) {
        EXPECT_EQ(QStringLiteral("leaveOut"), c);
    }
}

// The main window's activation that comes after the menu opened (the click on the menu button
// activated it, and no window manager put the two in order) leaves the menu shown; a press on
// the main window beside the menu folds it away, and one on the menu button is taken, so that
// its click does not open the menu again.
TEST_F(MenuTest, TheMainWindowTellsByThePressNotByItsActivation)
{
    RecordingMainWindow main;
    main.resize(300, 400);
    QPushButton more(&main);
    more.setObjectName(QStringLiteral("pushButtonMore"));
    more.setGeometry(250, 350, 40, 40);
    int clicks = 0;
    QObject::connect(&more, &QPushButton::clicked, [&clicks] { ++clicks; });
    main.show();
    SettingMenuDialog menu(&main);
    main.Watch(menu);
    // Keeps the menu clear of the places pressed below: 180 by 260 from (10, 10) reaches roughly
    // to (190, 270) in the window, while the button starts at (250, 350) and the bare spot is
    // (200, 300).
    menu.move(main.pos() + QPoint(10, 10));
    menu.showDialog();
    QApplication::setActiveWindow(&menu);
    // On its way to the main window the keyboard passes through no window.
    QApplication::setActiveWindow(nullptr);
    // Comes before the timers run. The check armed while no window was active now finds the main
    // window and stays silent; done at once, it would have emitted leaveOut.
    QApplication::setActiveWindow(&main);
    QCoreApplication::processEvents();
    EXPECT_TRUE(main.calls.isEmpty()) << main.calls.join(',').toStdString();
    ASSERT_TRUE(menu.isVisible());

    // The application-wide filter takes the press, so the button never goes down and the release
    // makes no click.
    QTest::mouseClick(&more, Qt::LeftButton);
    EXPECT_EQ(QStringList{QStringLiteral("leaveOut")}, main.calls);
    EXPECT_EQ(0, clicks) << "the press that folded the menu away also clicked the button";
    main.calls.clear();
    // hideEvent removes the application-wide filter, which is why the next click gets through.
    menu.hide();
    QTest::mouseClick(&more, Qt::LeftButton);
    EXPECT_EQ(1, clicks) << "the button takes clicks again once the menu is away";
    EXPECT_TRUE(main.calls.isEmpty());

    menu.showDialog();
    QTest::mouseClick(&main, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
    EXPECT_EQ(QStringList{QStringLiteral("leaveOut")}, main.calls);
}

struct HoverRow {
    // A pointer to member, not to a button, so one table serves the new menu built in each round.
    QPushButton *Ui::SettingMenuDialog::*button;
    const char *enter;
    const char *leave;
};

TEST_F(MenuTest, HoverPicturesAndTheRedDot)
{
    // Repeats the file names of the dialog's own table, which is private to its source file; a
    // changed picture must be changed in both.
    const HoverRow rows[] = {
        {&Ui::SettingMenuDialog::pushButtonSetting, "76.png", "78.png"},
        {&Ui::SettingMenuDialog::pushButtonLogInfo, "71.png", "74.png"},
        {&Ui::SettingMenuDialog::pushButtonCustomer, "online_customer_service_on.png", "online_customer_service.png"},
        {&Ui::SettingMenuDialog::pushButtonUpdateLogs, "71.png", "74.png"},
        {&Ui::SettingMenuDialog::pushButtonDeviceInfo, "DisEnter.png", "DisLeave.png"},
        {&Ui::SettingMenuDialog::pushButtonAbout, "67.png", "70.png"},
    };
    for (bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "newer version known" : "no newer version");
        SetUpgrade(newer);
        RecordingMainWindow main;
        SettingMenuDialog menu(&main);
        for (const HoverRow &r : rows) {
            QPushButton *b = menu.*r.button;
            const bool red = newer && b == menu.pushButtonAbout;
            QEvent enter(QEvent::Enter);
            // The menu is the button's event filter and sees this even for entries hidden in the
            // current zone.
            QCoreApplication::sendEvent(b, &enter);
            EXPECT_EQ(Picture(red ? "About_reddot_hover.png" : r.enter), IconImage(b->icon())) << r.enter;
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(b, &leave);
            EXPECT_EQ(Picture(red ? "About_reddot.png" : r.leave), IconImage(b->icon())) << r.leave;
        }
    }
    // Guards the comparisons above, which two missing pictures would also pass.
    for (const char *p : {"67.png", "About_reddot.png", "About_reddot_hover.png"}) {
        EXPECT_FALSE(Picture(p).isNull()) << p;
    }
}

TEST_F(MenuTest, RedDotRenamesAndRepolishes)
{
    RecordingMainWindow main;
    SettingMenuDialog menu(&main);
    EXPECT_EQ(Picture("70.png"), IconImage(menu.pushButtonAbout->icon()));
    // The slots were bound to the button object when the menu was built, so the new object name
    // changes the style but not the connection.
    menu.setUpdateRedDot(true);
    EXPECT_EQ(QStringLiteral("pushButtonAboutRed"), menu.pushButtonAbout->objectName());
    EXPECT_EQ(Picture("About_reddot.png"), IconImage(menu.pushButtonAbout->icon()));
    menu.setUpdateRedDot(false);
    EXPECT_EQ(QStringLiteral("pushButtonAbout"), menu.pushButtonAbout->objectName());
    EXPECT_EQ(Picture("70.png"), IconImage(menu.pushButtonAbout->icon()));
}

// ---------------------------------------------------------------- entries by log upload

struct EntrySet {
    // Handed to the child to pick its row and also used as the test's name suffix, so it must be
    // unique and made of letters, digits and underscores.
    const char *name;
    const char *tz;
    const char *language;
    // In the order findChildren returns the buttons, since whole lists are compared.
    QStringList shown;
};

const EntrySet kSets[] = {
    {"offered", "Asia/Shanghai", "zh_CN",
     {"pushButtonSetting", "pushButtonCustomer", "pushButtonUpdateLogs", "pushButtonDeviceInfo", "pushButtonAbout"}},
    {"not_offered", "Europe/Berlin", "en_US",
     {"pushButtonSetting", "pushButtonLogInfo", "pushButtonDeviceInfo", "pushButtonAbout"}},
};

const char kChildEnv[] = "CORVALINK_MENU_ENTRY_SET";

// Runs in a child process whose zone and language decide the log-upload answer.
TEST(MenuChild, EntriesOfTheZoneAndLanguage)
{
    const char *which = std::getenv(kChildEnv);
    // In an ordinary run the variable is not set and the test skips itself.
    if (which == nullptr) {
        GTEST_SKIP() << "runs as the child of MenuEntries";
    }
    const EntrySet *set = nullptr;
    for (const EntrySet &s : kSets) {
        // Keeps the match once found; an unknown name leaves null and fails at the assertion
        // below.
        set = std::string(s.name) == which ? &s : set;
    }
    ASSERT_NE(nullptr, set);
    RecordingMainWindow main;
    SettingMenuDialog menu(&main);
    QStringList shown;
    for (QPushButton *b : menu.widgetWindow->findChildren<QPushButton *>()) {
        // The menu is never shown here, so isVisible() would be false for every button.
        // isVisibleTo tells whether a button would appear with the menu, which is what the
        // constructor's setVisible calls decide.
        if (b->isVisibleTo(&menu)) {
            shown << b->objectName();
        }
    }
    EXPECT_EQ(set->shown, shown);
    // No fixture cleans up for this test, so it drops the shared Config itself.
    Config::deleteSelf();
}

class MenuEntries : public ::testing::TestWithParam<EntrySet> {};

TEST_P(MenuEntries, ByLogUploadAvailability)
{
    const EntrySet &s = GetParam();
    // The test name given here must stay equal to the suite and name of the child test above.
    EXPECT_TRUE(gui_test::RunInZone(kChildEnv, s.name, s.tz, s.language,
                                    QStringLiteral("MenuChild.EntriesOfTheZoneAndLanguage")));
}

INSTANTIATE_TEST_SUITE_P(Table, MenuEntries, ::testing::ValuesIn(kSets),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

#include "menu_test.moc"
