// The cast client row: what it shows for each client, the permission requests its buttons send,
// the one-second lock and the moderator's confirmation.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QTimer>
#include <QTimerEvent>

#include <memory>

#include "PerssionMenuItemDialog.h"
#include "dialog_test_util.h"
#include "mirror_test_util.h"
#include "recording_controller.h"
#include "vyra_test_qt.h"

using device::vyra::ShareAppCastClientInfo;
using vyra::test::CastClient;
using vyra::test::Child;
using vyra::test::ModalAnswer;
using vyra::test::QtLogCatcher;
using vyra::test::RecordingController;

// Reads the two lock timers of a row. The pointers stay with the row and are null until the
// matching button has been pressed for the first time, so a test must check them before use.
class PerssionMenuItemDialogProbe {
public:
    static QTimer *MirrorTimer(PerssionMenuItemDialog &row) { return row.m_mirrorTimer; }
    static QTimer *ProjectionTimer(PerssionMenuItemDialog &row) { return row.m_projectionTimer; }
};

namespace {


// These strings are compared letter by letter with the widgets' style sheets. The ON and OFF
// pictures name what a press would do, not what is granted: a client without the mirror permission
// gets the ON picture, one that has it gets OFF.
const char *const kMirrorOn = "background-color: #FF000000;border-image:url(:/image/images/Mirror_Perssion_ON.png);";
const char *const kMirrorOff = "background-color: #FF000000;border-image:url(:/image/images/Mirror_Perssion_OFF.png);";
const char *const kProjOn =
    "background-color: #FF000000;border-image:url(:/image/images/Projection_Perssion_ON.png);";
const char *const kProjOff =
    "background-color: #FF000000;border-image:url(:/image/images/Projection_Perssion_OFF.png);";
const char *const kPc = "border-image:url(:/image/images/icon_pc.png);";
const char *const kPhone = "border-image:url(:/image/images/icon_phone.png);";
const char *const kTouch = "border-image:url(:/image/images/TOUCH_icon.png);";
const char *const kKey = "border-image:url(:/image/images/Key.png);";

// The three numbers go into the client record; the four strings are what the row must show for
// them.
struct RowCase {
    int auth;
    int status;
    int type;
    const char *mirror;
    const char *projection;
    const char *text;
    const char *icon;
};

// In the permission value, 1 is mirroring and 2 is projection, and the moderator needs 4 and 1
// together: 5 and 7 say "Moderator", 4 does not. In the status, 1 adds "Projecting", 2 "BYOM" and
// 4 "Mirroring", the last joined without a separator, so 5 reads "ProjectingMirroring". A status
// with none of these, such as 0 or 8, reads "Connected". Types without a picture of their own, -1
// included, fall back to the PC.
const RowCase kRows[] = {
    {5, 0, 0, kMirrorOff, kProjOn, "Moderator | Connected", kPc},
    {7, 1, 3, kMirrorOff, kProjOff, "Moderator | Projecting", kPc},
    {0, 3, 1, kMirrorOn, kProjOn, "Projecting | BYOM", kPhone},
    {2, 2, 2, kMirrorOn, kProjOff, "BYOM", kPhone},
    {1, 4, 4, kMirrorOff, kProjOn, "Mirroring", kPhone},
    {4, 5, 5, kMirrorOn, kProjOn, "ProjectingMirroring", kPhone},
    {3, 7, 7, kMirrorOff, kProjOff, "Projecting | BYOMMirroring", kTouch},
    {0, 6, 50, kMirrorOn, kProjOn, "BYOMMirroring", kKey},
    {0, 0, 51, kMirrorOn, kProjOn, "Connected", kKey},
    {0, 8, 6, kMirrorOn, kProjOn, "Connected", kPc},
    {0, 0, 102, kMirrorOn, kProjOn, "Connected", kPc},
    {0, 0, 8, kMirrorOn, kProjOn, "Connected", kPc},
    {0, 0, -1, kMirrorOn, kProjOn, "Connected", kPc},
};

TEST(CastClientRow, ShowsImagesTextAndIconOfEachClient)
{
    // One row serves all cases, so each record must fully replace the pictures and text of the one
    // before. Showing data needs no controller.
    PerssionMenuItemDialog row(nullptr, nullptr);
    for (const RowCase &c : kRows) {
        SCOPED_TRACE(testing::Message() << "auth " << c.auth << " status " << c.status << " type " << c.type);
        ShareAppCastClientInfo client = CastClient(9, "Room PC", c.type, c.auth, c.status);
        row.SetItemData(client);
        EXPECT_EQ(QString::fromUtf8(c.mirror), Child<QPushButton>(row, "itemPushButtonMirror")->styleSheet());
        EXPECT_EQ(QString::fromUtf8(c.projection), Child<QPushButton>(row, "pushButtonProjection")->styleSheet());
        EXPECT_EQ(QString::fromUtf8(c.icon), Child<QLabel>(row, "labelIcon")->styleSheet());
        EXPECT_EQ(QString::fromUtf8(c.text), Child<QLabel>(row, "labelHostStatus")->text());
        EXPECT_EQ(QStringLiteral("Room PC"), Child<QLabel>(row, "labelDeviceName")->text());
    }
}

TEST(CastClientRow, FormAndLongNames)
{
    PerssionMenuItemDialog row(nullptr, nullptr);
    EXPECT_EQ(QStringLiteral("Permissions"), row.windowTitle());
    EXPECT_EQ(72, row.minimumHeight());
    EXPECT_EQ(72, row.maximumHeight());
    EXPECT_EQ(QStringLiteral("border-radius:0px;background-color: #FF000000;"), row.styleSheet());
    // Shown before a record has been set, so a new row does not start blank.
    EXPECT_EQ(QStringLiteral("Connected"), Child<QLabel>(row, "labelHostStatus")->text());
    for (const char *b : {"itemPushButtonMirror", "pushButtonProjection"}) {
        EXPECT_EQ(QSize(28, 28), Child<QPushButton>(row, b)->maximumSize());
    }
    QLabel *name = Child<QLabel>(row, "labelDeviceName");
    EXPECT_EQ(QSize(250, 33), name->maximumSize());

    // Sixty of a wide letter, far more than the label's 250 pixels can hold at 16 pixels a letter
    // height.
    const QString longName = QString(60, QLatin1Char('W'));
    ShareAppCastClientInfo client = CastClient(1, longName.toUtf8().constData(), 0, 0, 0);
    row.SetItemData(client);
    // The cut name ends in the single ellipsis character, not in three dots.
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
    // A font from a style sheet reaches a widget when it is polished, normally at its first show.
    // This row is not shown, so without the call the measurement could use another font.
    name->ensurePolished(); // the label's own 16-pixel font, as it is shown
    EXPECT_EQ(16, name->font().pixelSize());
    EXPECT_LE(QFontMetrics(name->font()).horizontalAdvance(name->text()), 250);
    // A name that fits stays whole, outside bytes included.
    ShareAppCastClientInfo plain = CastClient(1, "Tablet <b>&amp;", 1, 0, 0);
    row.SetItemData(plain);
    EXPECT_EQ(QStringLiteral("Tablet <b>&amp;"), name->text());
    EXPECT_EQ(Qt::PlainText, name->textFormat()); // a name from the network is never markup
}

// A button, the client's permission value and the one request its press must send.
struct PressCase {
    const char *button;
    int auth;
    const char *sent;
};

TEST(CastClientRow, PressesSendTheOppositeOfTheShownPermission)
{
    // A request reads client, permission kind, new value. Mirroring is kind 0 and looks at the 1
    // in the value, projection is kind 2 and looks at the 2. So 6, which is 4+2, lacks mirroring
    // and sends "0 1", and 5, which is 4+1, lacks projection and sends "2 1".
    const PressCase cases[] = {
        {"itemPushButtonMirror", 0, "SetCastAuth 42 0 1"},
        {"itemPushButtonMirror", 1, "SetCastAuth 42 0 0"},
        {"itemPushButtonMirror", 6, "SetCastAuth 42 0 1"},
        {"pushButtonProjection", 0, "SetCastAuth 42 2 1"},
        {"pushButtonProjection", 2, "SetCastAuth 42 2 0"},
        {"pushButtonProjection", 5, "SetCastAuth 42 2 1"}, // the moderator is not asked here
    };
    for (const PressCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << " auth " << c.auth);
        // A new controller and row for each case, so neither a locked button nor a recorded
        // request carries over.
        RecordingController controller;
        PerssionMenuItemDialog row(nullptr, &controller);
        ShareAppCastClientInfo client = CastClient(42, "Laptop", 0, c.auth, 0);
        row.SetItemData(client);
        QtLogCatcher log;
        Child<QPushButton>(row, c.button)->click();
        EXPECT_EQ(QStringList{QString::fromUtf8(c.sent)}, controller.Take());
        // The log holds the client's whole permission value, for instance 6, not the single value
        // sent.
        EXPECT_TRUE(log.Contains(QStringLiteral("SetCastAuth clientID:42; castAuthValue :%1").arg(c.auth)));
    }
}

TEST(CastClientRow, EachButtonIsLockedForASecondAfterItsPress)
{
    RecordingController controller;
    PerssionMenuItemDialog row(nullptr, &controller);
    ShareAppCastClientInfo client = CastClient(3, "Phone", 1, 0, 0);
    row.SetItemData(client);
    QPushButton *mirror = Child<QPushButton>(row, "itemPushButtonMirror");
    QPushButton *projection = Child<QPushButton>(row, "pushButtonProjection");
    EXPECT_EQ(nullptr, PerssionMenuItemDialogProbe::MirrorTimer(row)); // made on first press

    mirror->click();
    QTimer *timer = PerssionMenuItemDialogProbe::MirrorTimer(row);
    ASSERT_NE(nullptr, timer);
    EXPECT_EQ(1000, timer->interval());
    EXPECT_TRUE(timer->isActive());
    EXPECT_FALSE(mirror->isEnabled());
    EXPECT_TRUE(projection->isEnabled()); // the other button keeps working
    mirror->click();                       // a disabled button takes no press
    // One entry for two clicks proves that the second was dropped.
    EXPECT_EQ(QStringList{QStringLiteral("SetCastAuth 3 0 1")}, controller.Take());

    // Handing the timer its own expiry event makes it fire at once, which saves a real second of
    // waiting. The event must carry this timer's id, as QTimer ignores others.
    QTimerEvent expiry(timer->timerId());
    QCoreApplication::sendEvent(timer, &expiry);
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(mirror->isEnabled());
    mirror->click();
    EXPECT_EQ(timer, PerssionMenuItemDialogProbe::MirrorTimer(row)); // reused
    // The same value 1 as before: a press does not change the permission the row remembers, just
    // new data from the device does.
    EXPECT_EQ(QStringList{QStringLiteral("SetCastAuth 3 0 1")}, controller.Take());

    projection->click();
    EXPECT_FALSE(projection->isEnabled());
    ASSERT_NE(nullptr, PerssionMenuItemDialogProbe::ProjectionTimer(row));
    EXPECT_EQ(1000, PerssionMenuItemDialogProbe::ProjectionTimer(row)->interval());
    // New data unlocks both buttons at once.
    row.SetItemData(client);
    // Both locks were running here, from the second mirror press and the projection press, so it
    // is the new data and not an expired timer that enables the buttons.
    EXPECT_TRUE(mirror->isEnabled());
    EXPECT_TRUE(projection->isEnabled());
}

TEST(CastClientRow, WithoutControllerButtonsDoNothing)
{
    PerssionMenuItemDialog row(nullptr, nullptr);
    // Value 5 would normally bring up the moderator's question. Nothing is set up to answer one
    // here, so the row has to notice the missing controller before asking.
    ShareAppCastClientInfo client = CastClient(3, "Phone", 1, 5, 0);
    row.SetItemData(client);
    for (const char *b : {"itemPushButtonMirror", "pushButtonProjection"}) {
        Child<QPushButton>(row, b)->click();
        // Still enabled: a press that cannot send must not start the lock either.
        EXPECT_TRUE(Child<QPushButton>(row, b)->isEnabled()) << b;
    }
    EXPECT_EQ(nullptr, PerssionMenuItemDialogProbe::MirrorTimer(row));
}

TEST(CastClientRow, ModeratorsMirrorButtonAsksFirst)
{
    // The button that answers the question, null for closing it, and the requests that may follow.
    struct Answer {
        const char *button;
        QStringList sent;
    };
    for (const Answer &a : {Answer{"pushButtonReOK", {QStringLiteral("SetCastAuth 77 0 0")}},
                            Answer{"pushButtonReCancel", {}}, Answer{nullptr, {}}}) {
        SCOPED_TRACE(a.button ? a.button : "close");
        RecordingController controller;
        QWidget owner;
        PerssionMenuItemDialog row(nullptr, &controller);
        // The row itself has no parent here, so a question that belongs to owner proves that this
        // setting is used.
        row.SetDialogParent(&owner);
        ShareAppCastClientInfo client = CastClient(77, "Moderator PC", 0, 5, 0);
        row.SetItemData(client);
        QString question;
        QWidget *parent = nullptr;
        // Created before the click, which blocks until the question is answered; the callback
        // looks at the dialog while it is still open.
        ModalAnswer answer(a.button, [&](QWidget *modal) {
            question = Child<QLabel>(*modal, "labelTitle")->text();
            parent = modal->parentWidget();
        });
        Child<QPushButton>(row, "itemPushButtonMirror")->click();
        EXPECT_TRUE(answer.Answered());
        EXPECT_EQ(QStringLiteral("Disabling Mirror & Control will automatically release the host role. Continue?"),
                  question);
        EXPECT_EQ(&owner, parent);
        EXPECT_EQ(a.sent, controller.Take());
        // Whatever the answer, the button stays locked until its timer runs out.
        EXPECT_FALSE(Child<QPushButton>(row, "itemPushButtonMirror")->isEnabled());
    }
}

// The row's press handler is still waiting for the answer when the row is deleted. Once the
// question returns, it must find out that the row is gone before it touches a member or sends,
// even though the answer was yes.
TEST(CastClientRow, RowRemovedDuringTheQuestionSendsNothing)
{
    RecordingController controller;
    QWidget owner;
    // On the heap, because the callback below deletes it; a local row would be destroyed a second
    // time at the end of the test.
    auto *row = new PerssionMenuItemDialog(nullptr, &controller);
    row->SetDialogParent(&owner);
    ShareAppCastClientInfo client = CastClient(77, "Moderator PC", 0, 5, 0);
    row->SetItemData(client);
    // The list is rebuilt while the question is open: the row goes, then the user confirms.
    ModalAnswer answer("pushButtonReOK", [&](QWidget *) { delete row; });
    // Turns null by itself when the row is deleted, so it can be tested after the raw pointer has
    // become invalid.
    QPointer<PerssionMenuItemDialog> alive(row);
    // The click runs from the event loop, inside the wait below, as a user's press would.
    QTimer::singleShot(0, Child<QPushButton>(*row, "itemPushButtonMirror"), &QPushButton::click);
    EXPECT_TRUE(vyra::test::QtWaitFor([&] { return alive.isNull(); }));
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(controller.Take().isEmpty());
}

TEST(CastClientRow, MetaObjectInDeclaredOrder)
{
    const QStringList expected = {QStringLiteral("on_itemPushButtonMirror_clicked()"),
                                  QStringLiteral("on_pushButtonProjection_clicked()"),
                                  QStringLiteral("resizeWindow()")};
    const QMetaObject &mo = PerssionMenuItemDialog::staticMetaObject;
    QStringList seen;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        // The row declares slots and no signals of its own; inherited methods are left out by
        // starting at methodOffset.
        EXPECT_EQ(QMetaMethod::Slot, mo.method(i).methodType());
        seen << QString::fromLatin1(mo.method(i).methodSignature());
    }
    EXPECT_EQ(expected, seen);
}

}  // namespace
