// The nearby endpoints panel and the code suggestion popup on the offscreen platform (scale 1.0;
// the panel's sizes follow the rate the main window gives it).
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <memory>

#include "AssociationDropDownMenu.h"
#include "Config.h"
#include "InputAssociationDialog.h"
#include "UltrasoundCodeDialog.h"
#include "aids_test_util.h"
#include "vyra_test_qt.h"

using aids_test::ExpectMethods;
using aids_test::RecordingMainWindow;

namespace {

// ---------------------------------------------------------------- nearby endpoints panel

struct Cell {
    // Cells fill two columns from left to right, so the code with index i stands at row i / 2,
    // column i % 2; index 4 is at (2, 0).
    int row;
    int column;
    // The code as shown, with a hyphen after length / 2 characters.
    const char *text;
    // One picture for a code that is both heard and nearby, one for a code only heard, and one for
    // a code only nearby.
    const char *picture;
};

struct GridCase {
    const char *name;
    // The code heard by ultrasound; empty means none was heard.
    const char *ultrasound;
    QStringList nearby;
    // In the order the panel adds them to the layout, which is also the order the test reads them
    // back.
    std::vector<Cell> cells;
    // True for a single row of cells; from the third code on, the scroll bar may appear as needed.
    bool scrollOff;
    // Depends on the number of rows: 117, 186, 256 and 335 for one to four. The steps are 69, 70
    // and 79, so a further row count cannot be extrapolated from these.
    int baseHeight; // Refresh height at rate 1
};

// The heard code comes first and is then left out of the nearby ones: hearing C3 among A1, B2, C3,
// D4 gives C3, A1, B2, D4. The comparison respects case, and equal codes within the nearby list
// are not merged.
const GridCase kGrid[] = {
    {"heard_and_nearby", "AB12CD34", {"AB12CD34", "EF56GH78"},
     {{0, 0, "AB12-CD34", "ultrasonicWave_p2p.png"}, {0, 1, "EF56-GH78", "p2pWave.png"}}, true, 117},
    {"five_nearby", "", {"A1", "B2", "C3", "D4", "E5"},
     {{0, 0, "A-1", "p2pWave.png"}, {0, 1, "B-2", "p2pWave.png"}, {1, 0, "C-3", "p2pWave.png"},
      {1, 1, "D-4", "p2pWave.png"}, {2, 0, "E-5", "p2pWave.png"}},
     false, 256},
    {"heard_only", "AB12CD34", {}, {{0, 0, "AB12-CD34", "ultrasonicWave.png"}}, true, 117},
    {"case_matters", "ab12cd34", {"AB12CD34"},
     {{0, 0, "ab12-cd34", "ultrasonicWave.png"}, {0, 1, "AB12-CD34", "p2pWave.png"}}, true, 117},
    {"duplicate_shown_twice", "", {"AB12CD34", "AB12CD34"},
     {{0, 0, "AB12-CD34", "p2pWave.png"}, {0, 1, "AB12-CD34", "p2pWave.png"}}, true, 117},
    {"heard_plus_two", "XY", {"A1", "B2"},
     {{0, 0, "X-Y", "ultrasonicWave.png"}, {0, 1, "A-1", "p2pWave.png"}, {1, 0, "B-2", "p2pWave.png"}},
     false, 186},
    {"seven", "", {"A1", "B2", "C3", "D4", "E5", "F6", "G7"},
     {{0, 0, "A-1", "p2pWave.png"}, {0, 1, "B-2", "p2pWave.png"}, {1, 0, "C-3", "p2pWave.png"},
      {1, 1, "D-4", "p2pWave.png"}, {2, 0, "E-5", "p2pWave.png"}, {2, 1, "F-6", "p2pWave.png"},
      {3, 0, "G-7", "p2pWave.png"}},
     false, 335},
    {"heard_among_four", "C3", {"A1", "B2", "C3", "D4"},
     {{0, 0, "C-3", "ultrasonicWave_p2p.png"}, {0, 1, "A-1", "p2pWave.png"}, {1, 0, "B-2", "p2pWave.png"},
      {1, 1, "D-4", "p2pWave.png"}},
     false, 186},
};

// Holds a panel inside a hidden host. Tests that look at visibility or at the show event must call
// host.show() themselves, since a child is not visible while its parent is hidden.
class PanelTest : public ::testing::Test {
protected:
    PanelTest() : panel(new UltrasoundCodeDialog(&host))
    {
        // This button lends its size and font to the code buttons, which is where the 120 by 64
        // cells and the font-size:15px in the grid test come from.
        reference.resize(120, 64);
        QFont f = reference.font();
        f.setPixelSize(15);
        reference.setFont(f);
        panel->setProjectCodeSize(&reference);
        // Refresh keeps this x, y and width and replaces the height, so 58 is merely a starting
        // value.
        panel->setGeometry(10, 20, 270, 58);
    }

    QGridLayout *Grid() { return panel->gridLayout_3; }

    // An entry is null when the layout item is not a widget, for example a spacer, so callers must
    // check before using it.
    std::vector<QWidget *> GridWidgets()
    {
        std::vector<QWidget *> out;
        for (int i = 0; i < Grid()->count(); ++i) {
            out.push_back(Grid()->itemAt(i)->widget());
        }
        return out;
    }

    // Counts within the grid only; a label taken out of the layout but still alive is not seen
    // here.
    int NoDeviceLabels()
    {
        int n = 0;
        for (QWidget *w : GridWidgets()) {
            n += w != nullptr && w->objectName() == QLatin1String("m_label") ? 1 : 0;
        }
        return n;
    }

    // Must be declared before panel, because members are built in declaration order and the
    // panel's constructor receives this widget's address.
    QWidget host;
    QPushButton reference;
    UltrasoundCodeDialog *panel; // owned by host
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second ::testing::Test base.
class PanelGrid : public PanelTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(PanelGrid, CellsPicturesScrollBarAndRefreshHeight)
{
    const GridCase &c = GetParam();
    // Both setters come before slotShowProjectCodes, which builds the cells from the codes they
    // hand over.
    panel->setUltrasoundCode(QLatin1String(c.ultrasound));
    panel->setProjectCodes(c.nearby);
    panel->slotShowProjectCodes();

    // An ASSERT, because the loop below indexes the layout by the expected cells.
    ASSERT_EQ(c.cells.size(), static_cast<size_t>(Grid()->count()));
    for (size_t i = 0; i < c.cells.size(); ++i) {
        auto *button = qobject_cast<QPushButton *>(Grid()->itemAt(static_cast<int>(i))->widget());
        ASSERT_NE(nullptr, button);
        // Starting at -1 makes a position that was never filled in fail, where 0 could pass for
        // the first cell. The two spans are required by the call but not checked.
        int row = -1, column = -1, rs = 0, cs = 0;
        Grid()->getItemPosition(static_cast<int>(i), &row, &column, &rs, &cs);
        EXPECT_EQ(c.cells[i].row, row) << i;
        EXPECT_EQ(c.cells[i].column, column) << i;
        EXPECT_EQ(QLatin1String(c.cells[i].text), button->text());
        // The sheet is compared as a whole, so a change in the order or spacing of its properties
        // fails too.
        EXPECT_EQ(QStringLiteral("QPushButton {font-weight: bold;color: #0D94FF;margin-top: 3px;"
                                 "font-family:Microsoft YaHei UI;font-size:15px;border-image:url(:/image/images/") +
                      QLatin1String(c.cells[i].picture) + QStringLiteral(");}"),
                  button->styleSheet());
        EXPECT_EQ(QSize(120, 64), button->minimumSize());
        EXPECT_EQ(QSize(120, 64), button->maximumSize());
    }
    EXPECT_EQ(c.scrollOff ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded,
              panel->scrollArea->verticalScrollBarPolicy());
    EXPECT_EQ(0, NoDeviceLabels());

    // setRate comes first and Refresh then applies it. The product is truncated: 117 * 1.25 =
    // 146.25 gives 146, and 335 * 1.25 = 418.75 gives 418.
    for (double rate : {1.0, 1.25, 1.5}) {
        panel->setRate(rate);
        panel->on_pushButtonRefresh_clicked();
        EXPECT_EQ(QRect(10, 20, 270, static_cast<int>(c.baseHeight * rate)), panel->geometry()) << rate;
        // The handler has returned by now, so it must leave the button usable again without
        // waiting for events.
        EXPECT_TRUE(panel->pushButtonRefresh->isEnabled());
        EXPECT_EQ(c.cells.size(), static_cast<size_t>(Grid()->count())) << "Refresh rebuilds the same grid";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PanelGrid, ::testing::ValuesIn(kGrid),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PanelTest, NoDeviceLabelStandsOnceAndGoesWithTheFirstCode)
{
    panel->setFontPixelSize(13);
    // Repeated to show that a second or third pass without codes does not stack up further labels.
    for (int i = 0; i < 3; ++i) {
        panel->slotShowProjectCodes();
        ASSERT_EQ(1, Grid()->count());
        EXPECT_EQ(1, NoDeviceLabels());
    }
    auto *label = qobject_cast<QLabel *>(GridWidgets()[0]);
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(QStringLiteral("No screen-casting device found"), label->text());
    EXPECT_EQ(QStringLiteral("text-align:left;font-size:13px;color:rgba(0,0,0,153);font-family:Microsoft YaHei UI;"),
              label->styleSheet());
    EXPECT_EQ(Qt::AlignHCenter, label->alignment());
    EXPECT_EQ(Qt::ScrollBarAlwaysOff, panel->scrollArea->verticalScrollBarPolicy());

    panel->setProjectCodes({QStringLiteral("AB12CD34")});
    // This call deletes the label, so the pointer taken above must not be used from here on.
    panel->slotShowProjectCodes();
    EXPECT_EQ(0, NoDeviceLabels());
    EXPECT_EQ(1, Grid()->count());
    // Searches all children of the panel, not just the grid. No events are processed in between,
    // so a label left to deleteLater would still be found.
    EXPECT_EQ(0, panel->findChildren<QLabel *>(QStringLiteral("m_label")).size()) << "the label was deleted";
}

TEST_F(PanelTest, AClickSendsTheCodeWithoutHyphens)
{
    // The odd length shows the rounding: 7 / 2 = 3, so the hyphen follows the third character.
    panel->setProjectCodes({QStringLiteral("ABC1234"), QStringLiteral("AB12CD34")});
    panel->slotShowProjectCodes();
    // The spy must exist before the clicks, as it records only signals emitted after its creation.
    QSignalSpy sent(panel, SIGNAL(signalSendProjectCode(QString)));
    auto *odd = qobject_cast<QPushButton *>(Grid()->itemAt(0)->widget());
    auto *even = qobject_cast<QPushButton *>(Grid()->itemAt(1)->widget());
    ASSERT_NE(nullptr, odd);
    ASSERT_NE(nullptr, even);
    EXPECT_EQ(QStringLiteral("ABC-1234"), odd->text()) << "hyphen after length / 2 characters";
    odd->click();
    even->click();
    ASSERT_EQ(2, sent.count());
    EXPECT_EQ(QStringLiteral("ABC1234"), sent.at(0).at(0).toString());
    EXPECT_EQ(QStringLiteral("AB12CD34"), sent.at(1).at(0).toString());

    // A sender that is not a button is ignored.
    QObject::connect(panel->scrollArea, SIGNAL(objectNameChanged(QString)), panel, SLOT(slotClickProjectCode()));
    // Changing the name emits objectNameChanged, so the slot runs with the scroll area as its
    // sender. The new name has to differ from the old one, or Qt emits nothing.
    panel->scrollArea->setObjectName(QStringLiteral("other"));
    EXPECT_EQ(2, sent.count());
}

TEST_F(PanelTest, FoldUpHidesThenEmitsAndADensityChangeEmitsThenHides)
{
    // Each entry is the panel's visibility at the moment of the signal, which reveals whether
    // hiding or emitting came first.
    std::vector<bool> visibleAtSignal;
    QObject::connect(panel, &UltrasoundCodeDialog::signalHideUltrasonicWave,
                     [&] { visibleAtSignal.push_back(panel->isVisible()); });
    // Without a visible host, isVisible() would be false throughout and the two orders could not
    // be told apart.
    host.show();
    panel->show();
    ASSERT_TRUE(panel->isVisible());
    panel->on_pushButtonPackUp_clicked();
    EXPECT_FALSE(panel->isVisible());

    panel->show();
    panel->desktopResizeEvent();
    EXPECT_FALSE(panel->isVisible());
    // The false comes from folding up, where the panel is already hidden, and the true from the
    // density change, where it is still visible.
    EXPECT_EQ((std::vector<bool>{false, true}), visibleAtSignal);

    // The fold-up button is bound by name, once.
    visibleAtSignal.clear();
    panel->show();
    // A real click this time, to test the connection made through the slot's name. A second,
    // explicit connection would record two entries.
    panel->pushButtonPackUp->click();
    EXPECT_EQ(std::vector<bool>{false}, visibleAtSignal);
    host.hide();
}

TEST_F(PanelTest, ShowEventSizesTheHeaderAndStylesTheScrollBar)
{
    QPushButton packRef;
    packRef.resize(19, 19);
    panel->setPushButtonPackUpSize(&packRef);
    panel->setFontPixelSize(14);
    panel->setRate(1.25);
    panel->setRate(0.0); // ignored
    // Set before the panel is shown, because the show event styles the scroll bar only when there
    // are nearby codes.
    panel->setProjectCodes({QStringLiteral("A1")});
    host.show();
    panel->show();
    EXPECT_EQ(31, panel->pushButtonRefresh->minimumHeight()); // 25 * 1.25 truncated
    EXPECT_EQ(31, panel->pushButtonRefresh->maximumHeight());
    EXPECT_EQ(QStringLiteral("color: rgba(13, 148, 255, 1);font-family: Microsoft YaHei UI;font-size: 14px;border:none;"),
              panel->pushButtonRefresh->styleSheet());
    EXPECT_EQ(QSize(19, 19), panel->pushButtonPackUp->minimumSize());
    EXPECT_EQ(QSize(19, 19), panel->pushButtonPackUp->maximumSize());
    // Only the maximum is checked for this label, whereas the Refresh button is fixed at both
    // ends.
    EXPECT_EQ(31, panel->lblUltrasoundFind->maximumHeight());
    EXPECT_TRUE(panel->scrollArea->styleSheet().contains(QStringLiteral("rgba(222, 237, 255, 255));width: 5px;}")));
    // The handle length keeps its fraction, unlike the header heights, which are cut to whole
    // pixels.
    EXPECT_TRUE(panel->scrollArea->styleSheet().contains(QStringLiteral("min-height: 186.25px;")));

    // Without nearby codes the scroll area keeps its sheet.
    panel->hide();
    // The emptied sheet acts as a marker: any text found after the next show would have been
    // written by the show event. The panel is hidden first because showing a visible widget sends
    // no such event.
    panel->scrollArea->setStyleSheet(QString());
    panel->setProjectCodes({});
    panel->show();
    EXPECT_TRUE(panel->scrollArea->styleSheet().isEmpty());
    host.hide();
}

TEST_F(PanelTest, TheBaseRescaleLeavesTheOwnersGeometry)
{
    panel->setRate(1.5);
    panel->setProjectCodes({QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C3")});
    // Three codes need two rows, so the height becomes 186 * 1.5 = 279, the value checked at the
    // end.
    panel->on_pushButtonRefresh_clicked();
    const QRect placed = panel->geometry();
    // The three ways a rescale can reach the panel are called one after another, and none may move
    // or resize it.
    panel->resizeWindow();
    panel->screenCountChange(2);
    panel->onLogicalDPIChanged(144);
    EXPECT_EQ(placed, panel->geometry());
    EXPECT_EQ(QRect(10, 20, 270, 279), placed);
}

TEST_F(PanelTest, CannotBeDraggedAndIsAFramelessChild)
{
    host.show();
    panel->show();
    const QPoint before = panel->pos();
    // Global points are the local ones plus the panel's offset (10, 20). A window that follows the
    // mouse would move by (45, 45) between this press and the move event.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(15, 25), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 50), QPointF(60, 70), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 50), QPointF(60, 70), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &press);
    QCoreApplication::sendEvent(panel, &move);
    QCoreApplication::sendEvent(panel, &release);
    EXPECT_EQ(before, panel->pos());
    EXPECT_FALSE(panel->isWindow());
    EXPECT_TRUE(panel->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(QStringLiteral("Projection Code"), panel->windowTitle());
    EXPECT_EQ(QStringLiteral("Nearby endpoints found"), panel->lblUltrasoundFind->text());
    EXPECT_EQ(QStringLiteral("Refresh"), panel->pushButtonRefresh->text());
    host.hide();
}

TEST(PanelMeta, MethodsInOrder)
{
    // The order is part of the check, since ExpectMethods compares by index; moving a slot within
    // the class means moving its row here.
    ExpectMethods(&UltrasoundCodeDialog::staticMetaObject,
                  {{"signalSendProjectCode(QString)", QMetaMethod::Signal},
                   {"signalHideUltrasonicWave()", QMetaMethod::Signal},
                   {"slotShowProjectCodes()", QMetaMethod::Slot},
                   {"slotClickProjectCode()", QMetaMethod::Slot},
                   {"on_pushButtonRefresh_clicked()", QMetaMethod::Slot},
                   {"on_pushButtonPackUp_clicked()", QMetaMethod::Slot},
                   {"desktopResizeEvent()", QMetaMethod::Slot}});
    ExpectMethods(&InputAssociationDialog::staticMetaObject, {{"resizeWindow()", QMetaMethod::Slot}});
    // An empty table means the class adds no signals or slots of its own; inherited ones lie below
    // methodOffset() and are not counted.
    ExpectMethods(&AssociationDropDownMenu::staticMetaObject, {});
}

// ---------------------------------------------------------------- suggestion popup

// A press and its release, sent straight to w (the release leaves no button held for later tests).
void Click(QWidget *w)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

// Joins a popup to a recording main window, so tests can read the hook calls from main.calls and
// the forwarded keys from main.keys.
class PopupTest : public ::testing::Test {
protected:
    PopupTest() : popup(new InputAssociationDialog(&main)) { popup->setHooks(main.Hooks()); }
    // Hides the popup while main is still whole. The hooks capture main, whose own members are
    // already gone when its QWidget base deletes the popup.
    ~PopupTest() override { popup->hide(); }

    QListWidget *List() { return popup->listWidgetInputAssociation; }

    // Gives null when the item carries no row widget, so a test that expects a row should check
    // the result or its text.
    AssociationDropDownMenu *Row(int i)
    {
        return qobject_cast<AssociationDropDownMenu *>(List()->itemWidget(List()->item(i)));
    }

    static QString Text(AssociationDropDownMenu *row)
    {
        QString t;
        // A row has eight cells with one character each; cells past a short code are empty and add
        // nothing, so "AB1" comes back unpadded.
        for (int c = 0; c < 8; ++c) {
            t += row->labelText(c);
        }
        return t;
    }

    QStringList Rows()
    {
        QStringList out;
        for (int i = 0; i < List()->count(); ++i) {
            out << Text(Row(i));
        }
        return out;
    }

    // Sent straight to the popup, whatever has the focus and even when it is hidden.
    void Key(int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(popup, &e);
    }

    // Must stay above popup, whose constructor call takes this object's address.
    RecordingMainWindow main;
    InputAssociationDialog *popup; // owned by main
};

struct MatchCase {
    const char *name;
    QStringList candidates;
    const char *typed;
    QStringList rows;        // top to bottom
    QStringList completions; // the hook calls of the last recomputation
};

// Each match is put above the earlier ones and announced as the completion, so the rows run
// opposite to the candidates and the last "complete:" names the top row. A code listed twice loses
// both copies: AA11BB22 does not appear at all. Without a match there is a single empty completion
// and no "move".
const MatchCase kMatches[] = {
    {"reversed", {"AB12CD34", "AB12EF56", "GH78JK90"}, "AB12", {"AB12EF56", "AB12CD34"},
     {"complete:AB12CD34", "complete:AB12EF56", "move"}},
    {"duplicate_dropped", {"AA11BB22", "AA11BB22", "AA11CC33"}, "AA11", {"AA11CC33"},
     {"complete:AA11CC33", "move"}},
    {"case_sensitive", {"AB12CD34", "ab12cd34"}, "ab", {"ab12cd34"}, {"complete:ab12cd34", "move"}},
    {"nothing_typed", {"AB12CD34"}, "", {}, {"complete:"}},
    {"no_match", {"AB12CD34"}, "X", {}, {"complete:"}},
    {"no_candidates", {}, "A", {}, {"complete:"}},
};

class PopupMatches : public PopupTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(PopupMatches, RowsCompletionAndVisibility)
{
    const MatchCase &c = GetParam();
    popup->setAssociationList(c.candidates);
    // Drops whatever the new candidate list itself triggered, so that only the calls caused by the
    // typed text are compared.
    main.calls.clear();
    popup->setInputText(QLatin1String(c.typed));
    EXPECT_EQ(c.completions, main.calls);
    EXPECT_EQ(c.rows, Rows());
    EXPECT_EQ(!c.rows.isEmpty(), popup->isVisible());
    EXPECT_EQ(!c.rows.isEmpty(), popup->hasMatches());
    if (!c.rows.isEmpty()) {
        EXPECT_EQ(0, List()->currentRow());
        popup->grab(); // painting shows the rows; the current row stays
        EXPECT_EQ(0, List()->currentRow());
        // The count of typed characters is also the count of blue cells: with "AB12", cells 0 to 3
        // are blue and 4 to 7 grey.
        const int typed = QString(QLatin1String(c.typed)).size();
        for (int r = 0; r < List()->count(); ++r) {
            for (int cell = 0; cell < 8; ++cell) {
                const QLabel *label = Row(r)->findChild<QLabel *>(QStringLiteral("labelAssociationListNum%1").arg(cell));
                ASSERT_NE(nullptr, label);
                EXPECT_TRUE(label->styleSheet().startsWith(cell < typed ? QStringLiteral("color:#0D94FF;")
                                                                        : QStringLiteral("color:#b8bdc2;")))
                    << r << "/" << cell << " " << label->styleSheet().toStdString();
                EXPECT_TRUE(label->styleSheet().contains(
                    QStringLiteral("border-top:2px solid rgba(0, 0, 0 ,0);border-bottom:2px solid rgba(0, 0, 0, 20);"
                                   " border - radius:0px; font-family:Microsoft YaHei UI;font-size:20px;")));
            }
            // The hyphen has its own label beside the eight cells, which is why the row texts
            // above contain none.
            EXPECT_EQ(QStringLiteral("-"), Row(r)->labelLine->text());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PopupMatches, ::testing::ValuesIn(kMatches),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PopupTest, UpAndDownWrapAndShowTheCompletion)
{
    popup->setAssociationList({"AB1", "AB2", "AB3"});
    popup->setInputText(QStringLiteral("AB"));
    ASSERT_EQ((QStringList{"AB3", "AB2", "AB1"}), Rows());
    struct Step {
        int key;
        int row;
        const char *code;
    };
    // Starts from row 0. The third Down wraps from the last row to the first, and the Up after it
    // wraps back to the last.
    const Step steps[] = {{Qt::Key_Down, 1, "AB2"}, {Qt::Key_Down, 2, "AB1"}, {Qt::Key_Down, 0, "AB3"},
                          {Qt::Key_Up, 2, "AB1"},   {Qt::Key_Up, 1, "AB2"}};
    for (const Step &s : steps) {
        // Cleared for each key, so the check below proves exactly one completion per key press.
        main.calls.clear();
        Key(s.key);
        EXPECT_EQ(s.row, List()->currentRow()) << s.code;
        EXPECT_EQ(QStringList{QStringLiteral("complete:") + QLatin1String(s.code)}, main.calls);
        for (int r = 0; r < 3; ++r) {
            // The highlighted sheet has no final semicolon here, while the one written by
            // updateItemStyles has one and also gives plain rows a radius. The strings are
            // compared exactly, so the two sets must not be merged.
            EXPECT_EQ(r == s.row ? QStringLiteral("border-radius:0px;background-color: #def2fa")
                                 : QStringLiteral("background-color:#FFFFFF;"),
                      Row(r)->styleSheet());
        }
    }
    EXPECT_TRUE(main.keys.empty()) << "arrows with matches stay in the popup";

    // The highlight survives a new candidate list while its code is still shown.
    popup->setAssociationList({"AB1", "AB2", "AB3", "AB4"});
    // The rows are now AB4, AB3, AB2, AB1, so AB2 has moved from row 1 to row 2. The calls made by
    // the rebuild are dropped to leave those of updateItemStyles.
    main.calls.clear();
    popup->updateItemStyles();
    EXPECT_EQ(QStringList{"complete:AB2"}, main.calls);
    EXPECT_EQ(QStringLiteral("border-radius:0px;background-color: #def2fa;"), Row(2)->styleSheet());
    EXPECT_EQ(QStringLiteral("border-radius:0px;background-color:#FFFFFF;"), Row(0)->styleSheet());

    // Gone from the rows: the first row stands highlighted.
    popup->setAssociationList({"AB7", "AB8"});
    // The rows are now AB8 and AB7, without AB2. The second call starts from the state the first
    // one leaves, so the check covers a highlight that has settled.
    popup->updateItemStyles();
    popup->updateItemStyles();
    EXPECT_EQ(QStringLiteral("border-radius:0px;background-color: #def2fa;"), Row(0)->styleSheet());
    EXPECT_EQ(QStringLiteral("border-radius:0px;background-color:#FFFFFF;"), Row(1)->styleSheet());
}

TEST_F(PopupTest, OtherKeysAndArrowsWithoutMatchesReachTheMainWindow)
{
    popup->setAssociationList({"AB1"});
    popup->setInputText(QStringLiteral("AB"));
    // A match is showing at this point, yet digits and Return still go to the main window; the
    // popup keeps just the arrows for itself.
    Key(Qt::Key_5);
    Key(Qt::Key_Return);
    // With no match left there is nothing to step through, so the arrows pass on as well.
    popup->setInputText(QStringLiteral("X"));
    Key(Qt::Key_Down);
    Key(Qt::Key_Up);
    EXPECT_EQ((std::vector<int>{Qt::Key_5, Qt::Key_Return, Qt::Key_Down, Qt::Key_Up}), main.keys);
}

struct HeightCase {
    int matches;
    int listHeight;
    // Stays 0 while all rows fit. From four rows on, 342 / n is truncated: 342 / 4 = 85.5 gives
    // 85, and 342 / 5 = 68.4 gives 68.
    int handle;
};

TEST_F(PopupTest, AtMostThreeRowsShowAndTheHandleShrinks)
{
    // Rate 1 on the offscreen screen: height 8 + min(n, 3) * 38, handle 3 * 38 * 3 / n from four rows.
    const HeightCase cases[] = {{1, 46, 0}, {2, 84, 0}, {3, 122, 0}, {4, 122, 85}, {5, 122, 68}, {9, 122, 38}};
    // The same popup serves all cases, so each one also checks that the former rows and heights
    // are replaced.
    for (const HeightCase &c : cases) {
        QStringList codes;
        for (int i = 0; i < c.matches; ++i) {
            // The codes must differ from each other, since repeated ones would be dropped and the
            // row count would fall short.
            codes << QStringLiteral("AB%1").arg(i);
        }
        popup->setAssociationList(codes);
        popup->setInputText(QStringLiteral("AB"));
        EXPECT_EQ(c.matches, List()->count());
        EXPECT_EQ(c.listHeight, List()->minimumHeight()) << c.matches;
        EXPECT_EQ(c.listHeight, List()->maximumHeight()) << c.matches;
        EXPECT_EQ(QStringLiteral("QScrollBar:vertical{width:4px;border:0px solid grey;}QScrollBar::handle:vertical{"
                                 "border-radius:2px;background-color:#DDDDDD;min-height:%1px;}"
                                 "QScrollBar::sub-line:vertical{height:1px;subcontrol-position:buttom;}")
                      .arg(c.handle),
                  List()->verticalScrollBar()->styleSheet());
        EXPECT_EQ(38, List()->item(0)->sizeHint().height());
    }
}

TEST_F(PopupTest, AMousePressFillsTheWholeCode)
{
    popup->setAssociationList({"AB12CD34", "AB12EF56"});
    popup->setInputText(QStringLiteral("AB"));
    main.calls.clear();
    // Row 1 is the first candidate, because the rows run in reverse.
    Click(Row(1));
    // The count is reported before the code is filled in, and it is the full length 8, not the two
    // characters typed so far.
    EXPECT_EQ((QStringList{"typed:8", "fill:AB12CD34"}), main.calls);
    EXPECT_EQ(8, main.typedCount);
    EXPECT_TRUE(popup->hasMatches());

    // A row without an owner ignores presses.
    AssociationDropDownMenu orphan(QStringLiteral("ZZ"), QString(), List());
    main.calls.clear();
    Click(&orphan);
    EXPECT_TRUE(main.calls.isEmpty());
    EXPECT_EQ(QStringLiteral("ZZ"), orphan.labelText(0) + orphan.labelText(1));
    EXPECT_TRUE(orphan.labelText(2).isEmpty()) << "cells past a short code stay empty";
    // Indexes just outside 0 to 7 give an empty text, so callers need no range check of their own.
    EXPECT_TRUE(orphan.labelText(8).isEmpty());
    EXPECT_TRUE(orphan.labelText(-1).isEmpty());
}

TEST_F(PopupTest, WithoutHooksItWarnsAndGoesOn)
{
    // Has main as its parent but was never given hooks, so main.calls must stay empty to the end.
    InputAssociationDialog bare(&main);
    bare.setAssociationList({"AB1"});
    bare.setInputText(QStringLiteral("A"));
    EXPECT_TRUE(bare.isVisible());
    auto *row = qobject_cast<AssociationDropDownMenu *>(
        bare.listWidgetInputAssociation->itemWidget(bare.listWidgetInputAssociation->item(0)));
    ASSERT_NE(nullptr, row);
    // Pressing a row would normally call two hooks; with neither set, the popup must survive and
    // keep its matches.
    Click(row);
    EXPECT_TRUE(bare.hasMatches());
    bare.setInputText(QString());
    EXPECT_FALSE(bare.isVisible());
    EXPECT_TRUE(main.calls.isEmpty());
}

TEST_F(PopupTest, FormAndWindowKind)
{
    EXPECT_TRUE(popup->isWindow()) << "its own top-level window";
    // Qt::Dialog consists of several bits, so the masked value is compared with the full
    // combination instead of being tested for non-zero.
    EXPECT_EQ(Qt::Dialog | Qt::FramelessWindowHint, popup->windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint));
    EXPECT_EQ(312, popup->minimumWidth());
    EXPECT_EQ(312, popup->maximumWidth());
    // Only an upper limit is checked for the height, as it varies with the number of rows, while
    // the width is fixed at 312.
    EXPECT_EQ(200, popup->maximumHeight());
    EXPECT_EQ(QStringLiteral("Available projection codes"), popup->labelAssoinfo->text());
    EXPECT_EQ(Qt::ScrollBarAlwaysOff, List()->horizontalScrollBarPolicy());
    // Translucent with a drop shadow on the card exactly when the platform shows translucency.
    const bool translucent = Config::getInstance()->isSupportTranslucent();
    EXPECT_EQ(translucent, popup->testAttribute(Qt::WA_TranslucentBackground));
    // The shadow is a graphics effect on the inner card, so a null pointer here means that none is
    // set.
    EXPECT_EQ(translucent, popup->associationMenu->graphicsEffect() != nullptr);
}

}  // namespace

VYRA_QT_TEST_MAIN_OFFSCREEN()
