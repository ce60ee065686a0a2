// The Mirror & Control panel against a recording controller: device status and screens, the
// controls' requests, looks that change only on the device's notifications, the permission list
// and the host role.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>

#include "MirrorCastDialog.h"
#include "PerssionMenuItemDialog.h"
#include "corvalink_projection_records.h"
#include "dialog_test_util.h"
#include "mirror_test_util.h"
#include "recording_controller.h"

using device::vyra::RemoteServiceStatus;
using device::vyra::ShareAppCastAuthInfo;
using device::vyra::ShareAppCastClientInfo;
using vyra::test::CastClient;
using vyra::test::Child;
using vyra::test::ModalAnswer;
using vyra::test::QtLogCatcher;
using vyra::test::RecordingController;

// Static readers for two members of the panel that the tests reach only through here, while
// isReverseControl and m_remoteServiceStatus are read directly. It stands at global scope, where a
// friend declaration of this name would find it; inside the unnamed namespace below it would be a
// different type.
class MirrorCastDialogProbe {
public:
    static uint32_t HostClientId(MirrorCastDialog &p) { return p.m_hostClientId; }
    static bool IsPermission(MirrorCastDialog &p) { return p.isPermission; }
};

namespace {

// Every signal of the panel, as one line each ("help 3", "touchShown 1").
class PanelSignals {
public:
    // Lambdas that capture this are connected without a context object, so the connections last as
    // long as the panel does. The recorder must therefore be alive whenever the panel emits.
    explicit PanelSignals(MirrorCastDialog &p)
    {
        // The event pointer is dropped on purpose of lifetime: in the Escape test the event is a
        // local of the loop body and is gone before the lines are read.
        QObject::connect(&p, &MirrorCastDialog::signalShowNormal, [this](QKeyEvent *) { lines << "normal"; });
        QObject::connect(&p, &MirrorCastDialog::signalShowHelpDialog, [this](int id) { Add("help", id); });
        QObject::connect(&p, &MirrorCastDialog::signalLeaveMeeting, [this](int s) { Add("leave", s); });
        // The bool widens to int in Add, so true is written as 1 and false as 0.
        QObject::connect(&p, &MirrorCastDialog::signalReverseControlClicked, [this](bool b) { Add("touchShown", b); });
        QObject::connect(&p, &MirrorCastDialog::signalMark, [this](bool b) { Add("mark", b); });
        QObject::connect(&p, &MirrorCastDialog::signalHome, [this](bool b) { Add("home", b); });
        QObject::connect(&p, &MirrorCastDialog::signalBack, [this](bool b) { Add("back", b); });
        QObject::connect(&p, &MirrorCastDialog::signalReverseControlEnabled, [this](bool b) { Add("touchUsable", b); });
        QObject::connect(&p, &MirrorCastDialog::setReverseControlStyleSheet, [this] { lines << "touchForcedOff"; });
    }
    // Emptying the list on reading means that a check sees just the signals since the previous
    // Take. Tests compare the whole list, so an extra signal or a changed order fails as surely as
    // a missing one. A test that wants to ignore the signals of its preparation calls this and
    // drops the result.
    QStringList Take()
    {
        QStringList out = lines;
        lines.clear();
        return out;
    }
    QStringList lines;

private:
    // The two arg calls run one after the other, so the name put in first must not contain a place
    // marker such as %1, or the number would land inside it.
    void Add(const char *what, int v) { lines << QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(v); }
};

// A device status with screens given as (index, property) pairs.
RemoteServiceStatus Status(std::initializer_list<std::pair<int, int>> screens, int mirrored)
{
    // Zero-initialised, so the table entries after the given screens stay zero. The loop below
    // does not check a bound: the list has to fit the table, which is why the test with 33 screens
    // passes two pairs and raises screenNum afterwards.
    RemoteServiceStatus s{};
    // The tests expect these fixed values back: volume 9 and brightness 60 as slider positions,
    // isMute 1 as the 146_2 picture, isCameraMute 0 as the plain 147 one, annotationState 1 as
    // "mark 1", homePageState 1 as "home 1" and rollBackState 0 as "back 0".
    s.isMute = 1;
    s.isCameraMute = 0;
    s.volume = 9;
    s.brightness = 60;
    s.isChairman = 1;
    s.homePageState = 1;
    s.rollBackState = 0;
    s.annotationState = 1;
    s.screenNum = int(screens.size());
    s.mirrorProjectScreen = mirrored;
    int i = 0;
    for (const auto &sc : screens) {
        s.screenProperty[i].index = sc.first;
        // Property 0 stands for the primary screen and 1 for a secondary one. With {10, 0} and
        // {11, 1}, mirroring 10 checks radioButtonMianScreen and mirroring 11 checks
        // radioButtonAuxinliaryScreen.
        s.screenProperty[i].screenProperty = sc.second;
        ++i;
    }
    return s;
}

// Builds the exact style sheet of a picture button; a single arg call fills the same marker in all
// three places. Look("146_2") names 146_2_4x.png for the normal and hover states and
// 146_2_Click.png for the pressed one. The comparison is letter by letter, so a blank added to the
// panel's style sheet breaks it.
QString Look(const char *stem)
{
    const QString s = QLatin1String(stem);
    return QStringLiteral("QPushButton{border-image:url(:/image/images/%1_4x.png);}QPushButton:hover{border-image:url("
                          ":/image/images/%1_4x.png);}QPushButton:pressed{border-image:url(:/image/images/%1_Click.png);}")
        .arg(s);
}

// GoogleTest builds a new fixture for each test, so no status or request carries over. The member
// order matters: the panel receives the addresses of controller and window, which must exist
// before it and, as destruction runs backwards, outlive it. No test here has to switch touch
// control on first, because a new panel starts with isReverseControl true.
class Panel : public ::testing::Test {
protected:
    template <class W>
    W *C(const char *name) { return Child<W>(panel, name); }
    // Reads what the panel shows, as opposed to m_remoteServiceStatus.volume, which is what it
    // remembers. The two differ while the speaker is off: 0 shown, 11 stored.
    int Volume() { return C<QSlider>("horizontalSliderVolumes")->value(); }

    RecordingController controller;
    QWidget window; // the mirror window, parent of the confirmations
    MirrorCastDialog panel{&controller, &window};
    PanelSignals out{panel};
};

TEST_F(Panel, StatusWithTwoScreensMirroringThePrimary)
{
    panel.SetRemoteSericeStatusResultMirror(Status({{10, 0}, {11, 1}}, 10));
    // isVisibleTo tells whether the widget would appear if the panel were shown. The panel stays
    // hidden in this test, so isVisible would be false whatever the panel had decided.
    EXPECT_TRUE(C<QWidget>("widgetMirrorTool3Screens")->isVisibleTo(&panel));
    EXPECT_TRUE(C<QRadioButton>("radioButtonMianScreen")->isChecked());
    EXPECT_FALSE(C<QRadioButton>("radioButtonAuxinliaryScreen")->isChecked());
    EXPECT_EQ(9, Volume());
    EXPECT_EQ(60, C<QSlider>("horizontalSliderMirrorLuma")->value());
    EXPECT_EQ(Look("146_2"), C<QPushButton>("pushButtonMirrorMic")->styleSheet());
    EXPECT_EQ(Look("147"), C<QPushButton>("pushButtonMirrorCamera")->styleSheet());
    EXPECT_EQ(QStringList{QStringLiteral("CorvalinkMirrorTouchSwitch 1")}, controller.Take());
    // The status is passed on in a fixed order: first touch control, then mark, home and back.
    // Screen 10 is the primary and the wish is on, so touch control is reported both usable and
    // shown.
    EXPECT_EQ((QStringList{"touchUsable 1", "touchShown 1", "mark 1", "home 1", "back 0"}), out.Take());

    // The secondary screen mirrored: touch control off on the device, the wish kept.
    panel.SetRemoteSericeStatusResultMirror(Status({{10, 0}, {11, 1}}, 11));
    EXPECT_TRUE(C<QRadioButton>("radioButtonAuxinliaryScreen")->isChecked());
    EXPECT_EQ(QStringList{QStringLiteral("CorvalinkMirrorTouchSwitch 0")}, controller.Take());
    // No touchShown line here: for a secondary screen the status path sends touchForcedOff in its
    // place.
    EXPECT_EQ((QStringList{"touchUsable 0", "touchForcedOff", "mark 1", "home 1", "back 0"}), out.Take());
    // The user's wish must survive the forced switch-off, as it decides whether touch control
    // comes back when the primary screen is mirrored again.
    EXPECT_TRUE(panel.isReverseControl);
}

TEST_F(Panel, StatusWithOneScreenHidesTheScreenRow)
{
    // Set before the status arrives, because the status handler reads the wish to decide whether
    // to ask the device. With it off, neither the request nor touchUsable follows, just touchShown
    // 0.
    panel.isReverseControl = false;
    panel.SetRemoteSericeStatusResultMirror(Status({{4, 0}}, 4));
    EXPECT_FALSE(C<QWidget>("widgetMirrorTool3Screens")->isVisibleTo(&panel));
    EXPECT_TRUE(controller.Take().isEmpty()); // touch control not wished: nothing asked
    EXPECT_EQ((QStringList{"touchShown 0", "mark 1", "home 1", "back 0"}), out.Take());
}

TEST_F(Panel, StatusWithMoreThan32ScreensKeepsOnlyThePlainFields)
{
    // A valid status first gives the panel a table and control positions to keep. Its requests and
    // signals are dropped, so the empty lists checked below speak for the oversized status alone.
    panel.SetRemoteSericeStatusResultMirror(Status({{10, 0}, {11, 1}}, 10));
    controller.Take();
    out.Take();
    // Different indexes, property order, mirrored screen and volume from the first status, so that
    // anything copied by mistake would show up in the checks.
    RemoteServiceStatus big = Status({{20, 1}, {21, 0}}, 21);
    // One more than the accepted 32. The table itself still holds two real entries; it is the
    // count that makes the panel refuse.
    big.screenNum = 33;
    big.volume = 3;
    QtLogCatcher log;
    panel.SetRemoteSericeStatusResultMirror(big);
    EXPECT_TRUE(log.Contains(QStringLiteral("SetRemoteSericeStatusResultMirror error:")));
    EXPECT_EQ(33, panel.m_remoteServiceStatus.screenNum);
    EXPECT_EQ(3, panel.m_remoteServiceStatus.volume);
    EXPECT_EQ(10, panel.m_remoteServiceStatus.screenProperty[0].index); // the table is untouched
    EXPECT_EQ(9, Volume());                                             // and so are the controls
    EXPECT_TRUE(out.Take().isEmpty());
    // The refused count of 33 is now stored in the panel, so whatever walks the screen table later
    // has to check it again. The button and the switch notification both must log an error and
    // stop before asking the device or emitting a signal.
    C<QRadioButton>("radioButtonAuxinliaryScreen")->click();
    EXPECT_TRUE(log.Contains(QStringLiteral("on_radioButtonAuxinliaryScreen_clicked error:")));
    panel.HandleRemoteScreenSwitchStatusNotify(5);
    EXPECT_TRUE(log.Contains(QStringLiteral("HandleRemoteScreenSwitchStatusNotify error:")));
    EXPECT_TRUE(controller.Take().isEmpty());
    EXPECT_TRUE(out.Take().isEmpty());
}

TEST_F(Panel, ScreenButtonsSwitchOnlyToAScreenNotMirroredYet)
{
    // Two secondary screens, to show that the button for them is not tied to a single index.
    panel.SetRemoteSericeStatusResultMirror(Status({{10, 0}, {11, 1}, {12, 1}}, 10));
    controller.Take();
    out.Take();
    C<QRadioButton>("radioButtonMianScreen")->click(); // already mirrored
    EXPECT_TRUE(controller.Take().isEmpty());
    EXPECT_EQ(QStringList{QStringLiteral("help 3")}, out.Take());
    // One request for each entry with property 1, in table order: 11, then 12. Screen 10 has
    // property 0 and gets none.
    C<QRadioButton>("radioButtonAuxinliaryScreen")->click(); // every secondary screen
    EXPECT_EQ((QStringList{"MirrorSwitchScreen 11", "MirrorSwitchScreen 12"}), controller.Take());
    EXPECT_TRUE(out.Take().isEmpty());
    // Not confirmed yet: the primary is still the mirrored one.
    C<QRadioButton>("radioButtonMianScreen")->click();
    // The click on the other radio button has already moved the check mark, so the panel has to
    // decide by the stored mirrored screen, still 10, and not by which button is checked. It gives
    // the same tip as before and sends nothing.
    EXPECT_TRUE(controller.Take().isEmpty());
    EXPECT_EQ(QStringList{QStringLiteral("help 3")}, out.Take());
}

TEST_F(Panel, DeviceConfirmsTheScreenSwitch)
{
    panel.SetRemoteSericeStatusResultMirror(Status({{10, 0}, {11, 1}}, 10));
    controller.Take();
    out.Take();
    panel.HandleRemoteScreenSwitchStatusNotify(10); // the same screen: nothing
    EXPECT_TRUE(out.Take().isEmpty());
    panel.HandleRemoteScreenSwitchStatusNotify(11); // hidden panel: no tip
    EXPECT_TRUE(C<QRadioButton>("radioButtonAuxinliaryScreen")->isChecked());
    EXPECT_EQ(11, panel.m_remoteServiceStatus.mirrorProjectScreen);
    EXPECT_EQ(QStringList{QStringLiteral("CorvalinkMirrorTouchSwitch 0")}, controller.Take());
    // Unlike a full status, a switch notification also emits touchShown with the kept wish before
    // touchForcedOff, even for a secondary screen.
    EXPECT_EQ((QStringList{"touchUsable 0", "touchShown 1", "touchForcedOff"}), out.Take());

    // The tips depend on visibility. On a hidden panel the first line of a switch is touchUsable,
    // as just seen; on a shown one it is the help line, which the loop reads at position 0.
    panel.show();
    // One confirmed switch: the screen reported, the wish at that moment, and the tip and the
    // touch request that must follow.
    struct Tip {
        int screen;
        bool wish;
        const char *tip;
        const char *touch;
    };
    // The order of the rows matters. The panel stands at 11 when the loop starts, and the rows go
    // 10, 11, 10, 11, so each one is a real change; the same screen twice running would be ignored
    // and give no tip. Touch control is requested on just in the first row, where the primary
    // screen and the wish come together.
    for (const Tip &t : {Tip{10, true, "help 4", "CorvalinkMirrorTouchSwitch 1"},
                         Tip{11, true, "help 5", "CorvalinkMirrorTouchSwitch 0"},
                         Tip{10, false, "help 9", "CorvalinkMirrorTouchSwitch 0"},
                         Tip{11, false, "help 8", "CorvalinkMirrorTouchSwitch 0"}}) {
        // Written directly instead of through ReverseControlClicked, whose own request and signals
        // would mix with those of the switch.
        panel.isReverseControl = t.wish;
        panel.HandleRemoteScreenSwitchStatusNotify(t.screen);
        const QStringList lines = out.Take();
        // value(0) yields an empty string for an empty list, so a missing tip fails the comparison
        // instead of stopping the program. The touch signals after the tip are not compared here.
        EXPECT_EQ(QString::fromLatin1(t.tip), lines.value(0)) << t.screen << t.wish;
        EXPECT_EQ(QStringList{QString::fromLatin1(t.touch)}, controller.Take());
    }
}

TEST_F(Panel, TouchControlButtonOfTheToolBar)
{
    panel.SetRemoteSericeStatusResultMirror(Status({{10, 0}, {11, 1}}, 10));
    controller.Take();
    out.Take();
    // The wish starts on, so the first press turns it off with tip 7 and the second turns it on
    // again with tip 6. Each press emits touchShown before its tip.
    panel.ReverseControlClicked();
    EXPECT_FALSE(panel.isReverseControl);
    EXPECT_EQ(QStringList{QStringLiteral("CorvalinkMirrorTouchSwitch 0")}, controller.Take());
    EXPECT_EQ((QStringList{"touchShown 0", "help 7"}), out.Take());
    panel.ReverseControlClicked();
    EXPECT_EQ((QStringList{"touchShown 1", "help 6"}), out.Take());
    controller.Take();

    // The wish is on again at this point. If the press below were obeyed on secondary screen 11,
    // it would become false, so the check for true has something to catch.
    panel.HandleRemoteScreenSwitchStatusNotify(11);
    controller.Take();
    out.Take();
    QtLogCatcher log;
    panel.ReverseControlClicked(); // secondary screen: nothing changes
    EXPECT_TRUE(panel.isReverseControl);
    EXPECT_TRUE(controller.Take().isEmpty());
    EXPECT_TRUE(out.Take().isEmpty());
    EXPECT_TRUE(log.Contains(QStringLiteral("The secondary screen status cannot be controlled reversely.")));
}

// Delivers a bare release, with no press before it, straight to the slider. The handler runs
// before sendEvent returns, and the event stays on the stack because sendEvent does not take
// ownership. The x may lie outside the slider, as after a drag past its end; y is kept at half
// height.
void Release(QSlider *slider, double x, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent e(QEvent::MouseButtonRelease, QPointF(x, slider->height() / 2.0), button, Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &e);
}

TEST_F(Panel, SliderReleaseSendsTheValueUnderThePointer)
{
    QSlider *volume = C<QSlider>("horizontalSliderVolumes");
    // A fixed width makes the sums certain whatever the layout would choose: 150 pixels over the
    // range 0 to 15 is 10 pixels a step.
    volume->setFixedWidth(150);
    struct Case {
        double x;
        int sent;
    };
    // At 10 pixels a step, x 75 is 7.5 and rounds up to 8, while 400 and -30 are held to the ends,
    // 15 and 0. The fractional cases show that x is first rounded to a whole pixel: 74.6 becomes
    // 75 and gives 8, though 7.46 alone would give 7. In the same way 4.4 becomes 4 and gives 0,
    // and 4.5 becomes 5 and gives 1.
    for (const Case &c : {Case{400, 15}, Case{-30, 0}, Case{75, 8}, Case{74.6, 8}, Case{0, 0}, Case{150, 15},
                          Case{4.4, 0}, Case{4.5, 1}}) {
        Release(volume, c.x);
        EXPECT_EQ(QStringList{QStringLiteral("SetRemoteSpeakerVolume %1").arg(c.sent)}, controller.Take()) << c.x;
    }
    Release(volume, 75, Qt::RightButton); // only the left button sends
    EXPECT_TRUE(controller.Take().isEmpty());
    EXPECT_EQ(0, Volume()); // the slider shows the device's answer, not the request

    QSlider *luma = C<QSlider>("horizontalSliderMirrorLuma");
    luma->setFixedWidth(200);
    QtLogCatcher log;
    // 150 of 200 pixels on a scale to 100 gives 75. The value is checked through the log, and the
    // two blanks before 75 belong to the expected text.
    Release(luma, 150);
    EXPECT_TRUE(log.Contains(QStringLiteral("set Brightness value =  75")));

    // Without a controller the release must come to nothing: the handler has to test the pointer
    // before it even logs the value.
    MirrorCastDialog alone(nullptr, nullptr);
    QtLogCatcher quiet;
    Release(Child<QSlider>(alone, "horizontalSliderVolumes"), 10);
    EXPECT_FALSE(quiet.Contains(QStringLiteral("set volume value")));
}

TEST_F(Panel, LooksChangeOnlyOnTheDevicesNotifications)
{
    QPushButton *mic = C<QPushButton>("pushButtonMirrorMic");
    QPushButton *camera = C<QPushButton>("pushButtonMirrorCamera");
    const QString micBefore = mic->styleSheet();
    const QString cameraBefore = camera->styleSheet();
    mic->click();
    camera->click();
    EXPECT_EQ((QStringList{"SetRemoteMicMute 1", "SetRemoteCameraMute 1"}), controller.Take());
    EXPECT_EQ(micBefore, mic->styleSheet());
    EXPECT_EQ(cameraBefore, camera->styleSheet());
    // The device has not answered, yet 0 goes out now: the value sent follows the previous press,
    // not the picture, which still shows the state before both.
    mic->click(); // the local toggle goes back
    EXPECT_EQ(QStringList{QStringLiteral("SetRemoteMicMute 0")}, controller.Take());

    // For the microphone true means muted, and the muted picture is the one with _2.
    panel.HandleUpdateMicMuteNotify(true);
    EXPECT_EQ(Look("146_2"), mic->styleSheet());
    EXPECT_EQ(1, panel.m_remoteServiceStatus.isMute);
    panel.HandleUpdateMicMuteNotify(false);
    EXPECT_EQ(Look("146"), mic->styleSheet());
    // The camera's argument has the opposite sense: false means that the camera is off, so
    // isCameraMute becomes 1 and the _2 picture appears. Treating it like the microphone's would
    // swap the two looks.
    panel.HandleUpdateCameraMuteNotfiy(false);
    EXPECT_EQ(Look("147_2"), camera->styleSheet());
    EXPECT_EQ(1, panel.m_remoteServiceStatus.isCameraMute);
    panel.HandleUpdateCameraMuteNotfiy(true);
    EXPECT_EQ(Look("147"), camera->styleSheet());

    panel.HandleUpdateSpeakerVolumeNotify(11);
    EXPECT_EQ(11, Volume());
    // Here too true means that sound is on. The stored 11 must not be overwritten by the shown 0,
    // since it is what the slider returns to when the speaker comes back.
    panel.HandleUpdateSpeakerMuteNotify(false); // speaker off shows 0, keeps the volume
    EXPECT_EQ(0, Volume());
    EXPECT_EQ(11, panel.m_remoteServiceStatus.volume);
    panel.HandleUpdateSpeakerMuteNotify(true);
    EXPECT_EQ(11, Volume());
    panel.HandleRemoteBrightnessStatusNotify(42);
    EXPECT_EQ(42, C<QSlider>("horizontalSliderMirrorLuma")->value());

    panel.HandleRemoteAnnotationStatusNotify(0);
    // The signal carries just zero or not zero, so 3 goes out as "home 1", while the raw 3 is kept
    // in the stored status.
    panel.HandleRemoteHomeStatusNotify(3);
    panel.HandleRemoteBackStatusNotify(0);
    EXPECT_EQ((QStringList{"mark 0", "home 1", "back 0"}), out.Take());
    EXPECT_EQ(3, panel.m_remoteServiceStatus.homePageState);
}

TEST_F(Panel, LeaveMeetingFollowsTheConferenceState)
{
    QPushButton *leave = C<QPushButton>("pushButtonLeaveMeeting");
    // State 1 shows the button, 0 and 2 hide it.
    panel.HandleDevConfStatusNotify(0);
    EXPECT_FALSE(leave->isVisibleTo(&panel));
    panel.HandleUpdateChairManNotify(0); // leaves it as it is
    EXPECT_FALSE(leave->isVisibleTo(&panel));
    // Becoming chairman shows the button even though the last conference state was 0, whereas
    // losing the role does not hide it. The handler is therefore not a plain copy of its argument
    // to the visibility.
    panel.HandleUpdateChairManNotify(1);
    EXPECT_TRUE(leave->isVisibleTo(&panel));
    panel.HandleDevConfStatusNotify(2);
    EXPECT_FALSE(leave->isVisibleTo(&panel));
    panel.HandleDevConfStatusNotify(1);
    EXPECT_TRUE(leave->isVisibleTo(&panel));
    leave->click();
    // The number is the stored chairman flag. It was set to 1 before the conference states 2 and 1
    // arrived, and they left it alone; after the notification of 0 the same button reports 0.
    EXPECT_EQ(QStringList{QStringLiteral("leave 1")}, out.Take());
    panel.HandleUpdateChairManNotify(0);
    leave->click();
    EXPECT_EQ(QStringList{QStringLiteral("leave 0")}, out.Take());
    EXPECT_TRUE(controller.Take().isEmpty()); // the mirror window asks and calls
}


TEST_F(Panel, PermissionListWithTheModeratorSecond)
{
    // The numbers after the name are type, permission value and status. Value 5 marks the
    // moderator, put second so that a panel taking the first client as host would fail. The list
    // has to be set before the click, which is what fetches it.
    controller.clients = {CastClient(1, "Tablet", 0, 3, 0), CastClient(2, "Moderator PC", 0, 5, 0), CastClient(3, "Phone", 0, 0, 0)};
    C<QPushButton>("pushButtonPermission")->click();
    EXPECT_EQ(QStringList{QStringLiteral("GetCastClientAuthList")}, controller.Take());
    EXPECT_EQ(1, panel.getCurrentIndex());
    QListWidget *list = C<QListWidget>("listWidgetInfoList");
    // Fatal on a wrong count, because item(i) returns null past the end and the loop uses it at
    // once.
    ASSERT_EQ(3, list->count());
    const char *names[] = {"Tablet", "Moderator PC", "Phone"};
    for (int i = 0; i < 3; ++i) {
        QListWidgetItem *item = list->item(i);
        // The visible name is drawn by the row widget laid over the item, so the item itself
        // carries the name for assistive tools. Its height of 72 matches the fixed height of that
        // widget.
        EXPECT_EQ(QString::fromLatin1(names[i]), item->data(Qt::AccessibleTextRole).toString());
        EXPECT_EQ(72, item->sizeHint().height());
        auto *row = qobject_cast<PerssionMenuItemDialog *>(list->itemWidget(item));
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(QString::fromLatin1(names[i]), Child<QLabel>(*row, "labelDeviceName")->text());
    }
    EXPECT_EQ(2u, MirrorCastDialogProbe::HostClientId(panel));
    EXPECT_EQ(QStringLiteral("Connected Device (3)"), C<QLabel>("labelToolInfo")->text());
    EXPECT_EQ(QStringLiteral("background-color:#4D4D4D;color:#FFFFFF;font-family: 'Microsoft YaHei UI';"
                             "font-size:16px;border-radius:20px;"),
              C<QPushButton>("pushButtonHostEnd")->styleSheet());
    EXPECT_EQ(Qt::ScrollBarAlwaysOff, list->horizontalScrollBarPolicy());

    // A row's button asks the controller the panel was given, with the mirror window as the
    // parent of its confirmation.
    auto *moderator = qobject_cast<PerssionMenuItemDialog *>(list->itemWidget(list->item(1)));
    QWidget *asked = nullptr;
    // Has to be in place before the click: the confirmation is modal, so the click does not return
    // until the question is answered.
    ModalAnswer answer("pushButtonReOK", [&](QWidget *modal) { asked = modal->parentWidget(); });
    Child<QPushButton>(*moderator, "itemPushButtonMirror")->click();
    EXPECT_EQ(&window, asked);
    // Client 2, permission kind 0 for mirroring, new value 0: the moderator's value 5 includes
    // mirroring, so the press takes it away.
    EXPECT_EQ(QStringList{QStringLiteral("SetCastAuth 2 0 0")}, controller.Take());

    // A refresh without a moderator keeps the last one; an empty list shows none.
    QList<ShareAppCastClientInfo> none;
    panel.freshListInfo(none);
    EXPECT_EQ(0, list->count());
    EXPECT_EQ(QStringLiteral("Connected Device (0)"), C<QLabel>("labelToolInfo")->text());
    EXPECT_EQ(2u, MirrorCastDialogProbe::HostClientId(panel));
    C<QPushButton>("pushButtonBack")->click();
    EXPECT_EQ(0, panel.getCurrentIndex());
}

TEST_F(Panel, AuthInfoShowsTheModeratorsControls)
{
    struct Case {
        int value;
        bool moderator;
        int page;
    };
    panel.showPageIndex(1);
    // The moderator needs both 1 and 4 in the value: 5 is 4+1 and 7 is 4+2+1, while 3 lacks the 4
    // and a lone 4 lacks the 1.
    for (const Case &c : {Case{5, true, 1}, Case{7, true, 1}, Case{3, false, 0}, Case{4, false, 0}, Case{1, false, 0}}) {
        ShareAppCastAuthInfo info{};
        info.mirrorAuthValue = c.value;
        // Back to the permission page for each case. A client that is no moderator is sent to page
        // 0, and without this the next such case would find page 0 already there and prove
        // nothing.
        panel.showPageIndex(1);
        panel.SetAuthInfo(info);
        EXPECT_EQ(c.moderator, MirrorCastDialogProbe::IsPermission(panel)) << c.value;
        // (one of them is on the page not shown)
        EXPECT_EQ(c.moderator, !C<QWidget>("widgetPermission")->isHidden()) << c.value;
        EXPECT_EQ(c.moderator, !C<QWidget>("pushButtonHostEnd")->isHidden()) << c.value;
        EXPECT_EQ(c.page, panel.getCurrentIndex()) << c.value;
    }
}

TEST_F(Panel, RemoteBlockNeedsACameraAMicrophoneOrTheModerator)
{
    struct Case {
        uint32_t camera;
        uint32_t mic;
        int auth;
        bool remote;
    };
    // Just the value 1 counts as a device that is present, hence the last row, where 2 and 2 show
    // nothing. That row also follows the moderator's, so it proves that the block is hidden again
    // and not merely left hidden.
    for (const Case &c : {Case{0, 0, 0, false}, Case{1, 0, 0, true}, Case{0, 1, 0, true}, Case{0, 0, 5, true},
                          Case{2, 2, 0, false}}) {
        ShareAppCastAuthInfo info{};
        info.mirrorAuthValue = c.auth;
        panel.SetAuthInfo(info);
        RemoteDeviceCapabilitys caps{};
        caps.camera = c.camera;
        caps.microphone = c.mic;
        panel.setRemoteDeviceCapabilitys(caps);
        // Despite its name, widgetSpeaker follows the camera capability.
        EXPECT_EQ(c.camera == 1, C<QWidget>("widgetSpeaker")->isVisibleTo(&panel));
        EXPECT_EQ(c.mic == 1, C<QWidget>("widgetMicphone")->isVisibleTo(&panel));
        EXPECT_EQ(c.remote, C<QWidget>("widgetMirrorTool3Remote")->isVisibleTo(&panel))
            << c.camera << c.mic << c.auth;
    }
}

TEST_F(Panel, ReleasingTheHostRoleAsksFirst)
{
    // The panel learns its host id from the client with value 5 when the list is loaded, and the
    // release request names that id, 8. Without this step there would be no id to send.
    controller.clients = {CastClient(8, "Me", 0, 5, 0)};
    C<QPushButton>("pushButtonPermission")->click();
    controller.Take();
    struct Case {
        int value;
        const char *button;
        QStringList sent;
    };
    // Kind 1 is the host role, next to 0 for mirroring and 2 for projection in the rows. The last
    // number is the opposite of the current role: with value 5 it is 0, with value 1 it is 1.
    // Cancelling, or closing the question (the null button), sends nothing.
    for (const Case &c : {Case{5, "pushButtonReOK", {QStringLiteral("SetCastAuth 8 1 0")}},
                          Case{1, "pushButtonReOK", {QStringLiteral("SetCastAuth 8 1 1")}},
                          Case{5, "pushButtonReCancel", {}}, Case{5, nullptr, {}}}) {
        ShareAppCastAuthInfo info{};
        info.mirrorAuthValue = c.value;
        panel.SetAuthInfo(info);
        QString question;
        QWidget *parent = nullptr;
        // The title and parent are read while the question is open, since the dialog may be gone
        // once the click returns.
        ModalAnswer answer(c.button, [&](QWidget *modal) {
            question = Child<QLabel>(*modal, "labelTitle")->text();
            parent = modal->parentWidget();
        });
        // With value 1 the panel has hidden this button, but click() works on a hidden button as
        // long as it is enabled.
        C<QPushButton>("pushButtonHostEnd")->click();
        EXPECT_EQ(QStringLiteral("After the host role is released, you will automatically exit Permissions. Continue?"),
                  question);
        EXPECT_EQ(&window, parent);
        EXPECT_EQ(c.sent, controller.Take()) << c.value << (c.button ? c.button : "close");
    }
}

TEST_F(Panel, EscapeAsksForNormalSizeAndTheFormStaysPut)
{
    panel.show();
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Space)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // A new event counts as accepted, so it is first marked as ignored; otherwise the check
        // below would pass even if the panel did nothing.
        press.ignore();
        QCoreApplication::sendEvent(&panel, &press);
        EXPECT_TRUE(press.isAccepted());
    }
    // One line for two keys: Escape emits the signal, and Space is swallowed without one.
    EXPECT_EQ(QStringList{QStringLiteral("normal")}, out.Take());
    // By default a QDialog closes on Escape, so staying visible shows that the key does not get
    // through to that handling.
    EXPECT_TRUE(panel.isVisible());
}

TEST_F(Panel, FormAndPlacement)
{
    EXPECT_EQ(QStringLiteral("Mirror & Control"), panel.windowTitle());
    EXPECT_EQ(QSize(447, 426), panel.minimumSize());
    EXPECT_EQ(672, panel.maximumWidth());
    EXPECT_EQ(QSize(447, 612), panel.size());
    EXPECT_TRUE(panel.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(0, panel.getCurrentIndex());
    EXPECT_EQ(2, C<QStackedWidget>("stackedWidgetMirror")->count());
    QSlider *volume = C<QSlider>("horizontalSliderVolumes");
    QSlider *luma = C<QSlider>("horizontalSliderMirrorLuma");
    EXPECT_EQ(0, volume->minimum());
    EXPECT_EQ(15, volume->maximum());
    EXPECT_EQ(100, luma->maximum());
    for (QSlider *s : {volume, luma}) {
        // With both steps at 0, step actions such as the arrow keys do not move the handle, which
        // would otherwise show a volume the device was never asked for.
        EXPECT_EQ(0, s->singleStep());
        EXPECT_EQ(0, s->pageStep());
    }
    EXPECT_EQ(QStringLiteral("Device Control\nPermissions"), C<QLabel>("labelPermission")->text());
    EXPECT_EQ(QStringLiteral("   Release Host Role   "), C<QPushButton>("pushButtonHostEnd")->text());
    EXPECT_EQ(QStringLiteral("Leave meeting"), C<QPushButton>("pushButtonLeaveMeeting")->text());
    for (QWidget *w : panel.findChildren<QWidget *>()) {
        // With no child able to take the focus, key presses go to the panel itself, where Escape
        // is handled.
        EXPECT_EQ(Qt::NoFocus, w->focusPolicy()) << w->objectName().toStdString();
    }

    // The point is the corner below and to the right of the panel, and 700 becomes its fixed
    // height. The width stays 447, so the left edge is 1279-447 = 832 and the top is 799-700 = 99.
    panel.moveToSpecified(QPoint(1279, 799), 700);
    EXPECT_EQ(700, panel.minimumHeight());
    EXPECT_EQ(700, panel.maximumHeight());
    EXPECT_EQ(QPoint(1279 - 447, 99), panel.pos());
    EXPECT_EQ(QStringLiteral("QWidget { background-color:rgba(0,0,0,0.9);border-radius:0px;}"),
              C<QWidget>("widgetMirrorMain")->styleSheet());
    // The base dialog's rescaling leaves the panel alone.
    vyra::test::RateSeam rate(1.5);
    panel.resizeWindow();
    EXPECT_EQ(QSize(447, 700), panel.size());
}

TEST(MirrorPanelMetaObject, InDeclaredOrder)
{
    QStringList seen;
    const QMetaObject &mo = MirrorCastDialog::staticMetaObject;
    // Starting at methodOffset leaves out the methods inherited from the base classes. The
    // on_..._clicked names follow Qt's connect-by-name pattern, in which the name alone ties a
    // slot to its button, so renaming a slot or a form object can cut a button off without a
    // compile error.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        seen << QString::fromLatin1(mo.method(i).methodSignature());
    }
    EXPECT_EQ((QStringList{"signalShowNormal(QKeyEvent*)", "signalShowHelpDialog(int)", "signalLeaveMeeting(int)",
                           "signalReverseControlClicked(bool)", "signalMark(bool)", "signalHome(bool)",
                           "signalBack(bool)", "signalReverseControlEnabled(bool)", "setReverseControlStyleSheet()",
                           "on_pushButtonMirrorMic_clicked()", "on_pushButtonMirrorCamera_clicked()",
                           "on_radioButtonMianScreen_clicked()", "on_radioButtonAuxinliaryScreen_clicked()",
                           "on_pushButtonLeaveMeeting_clicked()", "on_pushButtonPermission_clicked()",
                           "on_pushButtonBack_clicked()", "on_pushButtonHostEnd_clicked()", "resizeWindow()"}),
              seen);
}

}  // namespace
