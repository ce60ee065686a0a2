// The tray icon's menu on the offscreen platform (no notification area there, so the menu object
// is checked directly): the entry sets by log-upload availability, sizes and styles at factor 1,
// hover icons, the red dot, the menu modes and the main-window slot behind every entry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <string>

#include "TrayIcon.h"
#include "aids_test_util.h"
#include "gui_test_shots.h"
#include "vyra_test_qt.h"

// Builds real TrayIcon objects and checks their menus through currentMenu(), entryCount() and
// aboutEntry(), with a recording object as the parent whose slots the entries call. The entry sets
// are checked across two processes: TrayEntries starts a child for a row of kSets, and TrayChild
// reads the row's name from the environment and compares the menu with it. The other tests run in
// the parent process, where either entry set may apply, so they rely only on what both sets share:
// a first entry, About and a last entry, Exit.
VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

// Stands in for the main window: the slots the entries call, recorded by name.
class RecordingMainWindow : public QObject {
    Q_OBJECT
public:
    QStringList calls;
public slots:
    // TrayIcon connects with SLOT() strings, so these names are matched at run time. A renamed
    // slot still compiles, but its click records nothing.
    void slotSetting() { calls << QStringLiteral("slotSetting"); }
    void slotCustomService() { calls << QStringLiteral("slotCustomService"); }
    void slotUploadLog() { calls << QStringLiteral("slotUploadLog"); }
    void slotLogInfo() { calls << QStringLiteral("slotLogInfo"); }
    void slotCheckDeviceInfo() { calls << QStringLiteral("slotCheckDeviceInfo"); }
    void slotAbout() { calls << QStringLiteral("slotAbout"); }
    void slotExit() { calls << QStringLiteral("slotExit"); }
};

// The program's style sheet, so the entries read their design font and icon size from it.
class AppLook {
public:
    // Must exist before the TrayIcon: createMenuButton reads the font and icon size during
    // construction and writes the scaled values into each button's own style sheet.
    AppLook()
    {
        QFile f(QStringLiteral(":/qss/Corvalink.qss"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(f.readAll()));
    }
    ~AppLook() { qApp->setStyleSheet(QString()); }
};

// Walks the layout rather than the menu's children, so the list has the order the entries are laid
// out in, which the tests index by. A null menu or one without a layout gives an empty list.
QList<QPushButton *> Entries(QMenu *menu)
{
    QList<QPushButton *> out;
    if (menu != nullptr && menu->layout() != nullptr) {
        for (int i = 0; i < menu->layout()->count(); ++i) {
            if (auto *b = qobject_cast<QPushButton *>(menu->layout()->itemAt(i)->widget())) {
                out << b;
            }
        }
    }
    return out;
}

// QIcon has no comparison by content, so both sides are rendered at the same requested size and
// compared as images.
QImage IconImage(const QIcon &icon) { return icon.pixmap(QSize(40, 40)).toImage(); }
QImage Picture(const char *file)
{
    return IconImage(QIcon(QStringLiteral(":/image/images/") + QLatin1String(file)));
}

// One expected menu. The three lists run in parallel: index i is one entry's object name, its text
// and the slot its click must reach.
struct EntrySet {
    const char *name;
    const char *tz;
    const char *language;
    QStringList objects;
    QStringList texts;
    QStringList targets;
    // The height in the menu's style sheet at factor 1, 40 for each entry: 6 * 40 = 240 or 5 * 40
    // = 200.
    int height;
};

const EntrySet kSets[] = {
    {"offered", "Asia/Shanghai", "zh_CN",
     {"pushButtonSetting", "pushButtonCustomer", "pushButtonUpdateLogs", "pushButtonDeviceInfo", "pushButtonAbout",
      "pushButtonMinExit"},
     {"Settings", "Customer Service", "Upload Logs", "Diagnosis", "About", "Exit"},
     {"slotSetting", "slotCustomService", "slotUploadLog", "slotCheckDeviceInfo", "slotAbout", "slotExit"},
     240},
    {"not_offered", "Europe/Berlin", "en_US",
     {"pushButtonSetting", "pushButtonLogInfo", "pushButtonDeviceInfo", "pushButtonAbout", "pushButtonMinExit"},
     {"Settings", "Logs", "Diagnosis", "About", "Exit"},
     {"slotSetting", "slotLogInfo", "slotCheckDeviceInfo", "slotAbout", "slotExit"},
     200},
};

// Does two jobs: its presence marks the process as a child, and its value picks the row of kSets.
const char kChildEnv[] = "CORVALINK_TRAY_ENTRY_SET";

// Runs in a child process whose zone and language decide the log-upload answer.
TEST(TrayChild, EntriesOfTheZoneAndLanguage)
{
    const char *which = std::getenv(kChildEnv);
    if (which == nullptr) {
        GTEST_SKIP() << "runs as the child of TrayEntries";
    }
    const EntrySet *set = nullptr;
    for (const EntrySet &s : kSets) {
        if (std::string(s.name) == which) {
            set = &s;
        }
    }
    // A name that matches no row stops the test here, before set is dereferenced.
    ASSERT_NE(nullptr, set);
    AppLook look;
    // Declared before the tray, which is its QObject child. Locals are destroyed in reverse order,
    // so the tray goes first and detaches itself; the other way round, the parent would delete an
    // object on the stack.
    RecordingMainWindow main;
    TrayIcon tray(QStringLiteral("ignored title"), &main);
    ASSERT_NE(nullptr, tray.currentMenu());
    // entryCount() is the number buildMenu chose from the log-upload answer, not a count of
    // buttons, so the buttons are counted separately below.
    EXPECT_EQ(set->objects.size(), tray.entryCount());
    EXPECT_EQ(tray.currentMenu(), tray.contextMenu());
    EXPECT_EQ(QStringLiteral("QMenu{ width:160px;height:%1px; background: 0XFFFFFF;}").arg(set->height),
              tray.currentMenu()->styleSheet());
    const QList<QPushButton *> entries = Entries(tray.currentMenu());
    ASSERT_EQ(set->objects.size(), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        QPushButton *b = entries[i];
        EXPECT_EQ(set->objects[i], b->objectName());
        EXPECT_EQ(set->texts[i], b->text());
        EXPECT_EQ(QSize(160, 40), b->size());
        // The design values of the program's style sheet times factor 1. A button without a pixel
        // font size would get no font-size part at all.
        EXPECT_EQ(QStringLiteral("qproperty-iconSize:20px 20px;font-size: 13px;"), b->styleSheet());
        // Exit is the last entry, and populateMenu replaces its pointing hand with the arrow.
        EXPECT_EQ(i + 1 == entries.size() ? Qt::ArrowCursor : Qt::PointingHandCursor, b->cursor().shape());
        // Cleared for each entry, so the comparison proves that this click called its own slot
        // once and no other.
        main.calls.clear();
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(QStringList{set->targets[i]}, main.calls) << b->objectName().toStdString();
    }
}

class TrayEntries : public ::testing::TestWithParam<EntrySet> {};

TEST_P(TrayEntries, ByLogUploadAvailability)
{
    const EntrySet &s = GetParam();
    // The last argument spells out the suite and test name of the child test above, so renaming
    // that test means changing this string too.
    EXPECT_TRUE(gui_test::RunInZone(kChildEnv, s.name, s.tz, s.language,
                                    QStringLiteral("TrayChild.EntriesOfTheZoneAndLanguage")));
}

// The row names become test name suffixes, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, TrayEntries, ::testing::ValuesIn(kSets),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Tray, ToolTipAndIconAreFixed)
{
    RecordingMainWindow main;
    TrayIcon tray(QStringLiteral("Some other title"), &main);
    EXPECT_EQ(QStringLiteral("Corvalink"), tray.toolTip());
    EXPECT_FALSE(tray.icon().isNull());
    // The constructor sets the icon and builds the menu but never calls show().
    EXPECT_FALSE(tray.isVisible());
    // No own signals or slots; both bases answer the cast.
    aids_test::ExpectMethods(&TrayIcon::staticMetaObject, {});
    EXPECT_NE(nullptr, tray.qt_metacast("TrayIcon"));
    EXPECT_NE(nullptr, tray.qt_metacast("CommenMethod"));
}

TEST(Tray, ToolTipTranslatedInItsContext)
{
    aids_test::ContextTranslator translator;
    // Installed before the tray is built, because the tool tip and entry texts are translated
    // once, during construction.
    QCoreApplication::installTranslator(&translator);
    {
        RecordingMainWindow main;
        TrayIcon tray(QStringLiteral("title"), &main);
        EXPECT_EQ(QStringLiteral("[TrayIcon]Corvalink"), tray.toolTip());
        EXPECT_EQ(QStringLiteral("[TrayIcon]About"), tray.aboutEntry()->text());
    }
    QCoreApplication::removeTranslator(&translator);
}

struct HoverRow {
    const char *name;
    const char *enter;
    const char *leave;
};

TEST(Tray, HoverIconsByObjectName)
{
    AppLook look;
    RecordingMainWindow main;
    TrayIcon tray(QStringLiteral("t"), &main);
    // Written out again because the table in TrayIcon.cpp is local to that file. The share-audio,
    // stop-share-audio and connect rows are left out, as this menu has no such entries.
    const HoverRow rows[] = {
        {"pushButtonAbout", "67.png", "70.png"},
        {"pushButtonAboutRed", "About_reddot_hover.png", "About_reddot.png"},
        {"pushButtonSetting", "76.png", "78.png"},
        {"pushButtonLogInfo", "71.png", "74.png"},
        {"pushButtonMinExit", "130.png", "129.png"},
        {"pushButtonUpdateLogs", "71.png", "74.png"},
        {"pushButtonCustomer", "online_customer_service_on.png", "online_customer_service.png"},
        {"pushButtonDeviceInfo", "DisEnter.png", "DisLeave.png"},
    };
    // One button can play every row: the event filter looks up the object name when the event
    // arrives, not when the button is created. value(0) gives null on an empty list, which the
    // next line catches.
    QPushButton *b = Entries(tray.currentMenu()).value(0);
    ASSERT_NE(nullptr, b);
    for (const HoverRow &r : rows) {
        b->setObjectName(QLatin1String(r.name));
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(b, &enter);
        EXPECT_EQ(Picture(r.enter), IconImage(b->icon())) << r.name;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(b, &leave);
        EXPECT_EQ(Picture(r.leave), IconImage(b->icon())) << r.name;
    }
    // Another name keeps its icon.
    b->setObjectName(QStringLiteral("pushButtonSomethingElse"));
    // The icon left by the last row, DisLeave.png. An unknown name matches nothing in the filter's
    // loop, so it must survive the Enter event.
    const QImage before = IconImage(b->icon());
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(b, &enter);
    EXPECT_EQ(before, IconImage(b->icon()));
}

TEST(Tray, RedDotRenamesOnce)
{
    RecordingMainWindow main;
    TrayIcon tray(QStringLiteral("t"), &main);
    QPushButton *about = tray.aboutEntry();
    ASSERT_NE(nullptr, about);
    int renames = 0;
    // Counts real name changes: the repeated true leaves the count at 1, and the return to false
    // makes it 2.
    QObject::connect(about, &QObject::objectNameChanged, [&renames] { ++renames; });
    tray.setAboutRedDot(true);
    tray.setAboutRedDot(true);
    EXPECT_EQ(1, renames);
    EXPECT_EQ(QStringLiteral("pushButtonAboutRed"), about->objectName());
    EXPECT_EQ(Picture("About_reddot.png"), IconImage(about->icon()));
    tray.setAboutRedDot(false);
    EXPECT_EQ(2, renames);
    EXPECT_EQ(QStringLiteral("pushButtonAbout"), about->objectName());
    EXPECT_EQ(Picture("70.png"), IconImage(about->icon()));
    // Clicking the red-dot entry still reaches the main window.
    tray.setAboutRedDot(true);
    // The connection belongs to the button object, so renaming it does not break the click.
    QTest::mouseClick(about, Qt::LeftButton);
    EXPECT_EQ(QStringList{QStringLiteral("slotAbout")}, main.calls);
}

TEST(Tray, MenuModes)
{
    RecordingMainWindow main;
    TrayIcon tray(QStringLiteral("t"), &main);
    // A QPointer turns null when its menu is deleted, so destruction shows even if the next menu
    // is allocated at the same address.
    QPointer<QMenu> first = tray.currentMenu();
    ASSERT_FALSE(first.isNull());
    // Only detaches the context menu; the tray keeps its own pointer to the menu.
    tray.setMenuMode(0);
    EXPECT_EQ(nullptr, tray.contextMenu());
    EXPECT_EQ(first.data(), tray.currentMenu()) << "mode 0 keeps the menu";
    // Matches neither branch, so the context menu stays detached from the step before.
    tray.setMenuMode(2);
    EXPECT_EQ(nullptr, tray.contextMenu());
    EXPECT_EQ(first.data(), tray.currentMenu());
    // Mode 1 deletes the old menu before calling buildMenu, which would otherwise return early
    // because the factor has not changed.
    tray.setMenuMode(1);
    EXPECT_TRUE(first.isNull()) << "the replaced menu is destroyed";
    ASSERT_NE(nullptr, tray.currentMenu());
    EXPECT_EQ(tray.currentMenu(), tray.contextMenu());
    EXPECT_EQ(tray.entryCount(), Entries(tray.currentMenu()).size());
    // A rebuilt menu starts without the red dot and its entries still reach the main window.
    EXPECT_EQ(QStringLiteral("pushButtonAbout"), tray.aboutEntry()->objectName());
    QTest::mouseClick(Entries(tray.currentMenu()).back(), Qt::LeftButton);
    EXPECT_EQ(QStringList{QStringLiteral("slotExit")}, main.calls);
    // The same factor again leaves the menu alone.
    QPointer<QMenu> second = tray.currentMenu();
    // buildMenu compares the stored factor with the current one and returns when they differ by
    // less than 0.001.
    tray.resizeMenu();
    EXPECT_EQ(second.data(), tray.currentMenu());
}

} // namespace

#include "tray_test.moc"
