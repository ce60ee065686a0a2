/*
 * Fills a settings window from the stored configuration and the share controller, and writes the
 * choices back when OK is pressed. Construction builds the widgets, then init() and initParas()
 * load the saved values and hide rows that the device does not support. Slots from outside later
 * adjust the mouse and encoder rows while the window lives. OK stores and sends the values, hides
 * the window and, if the user agreed to a language restart, waits briefly for a disconnect before
 * ending the application's event loop. An event filter shows help bubbles while the pointer is
 * over the "?" labels.
 */
#include "SettingDialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QEventLoop>
#include <QIcon>
#include <QPointer>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>

#include <cmath>
#include <new>

#include "Config.h"
#include "ContentFit.h"
#include "ReConfirmation.h"
#include "SettingSnapshots.h"
#include "TipDialogs.h"
#include "TrayIcon.h"

using device::vyra::ShareEncodeMode;
using device::vyra::ShareMouseShape;

namespace {

// Handed to QCoreApplication::exit(), so it comes out as the return value of the application's
// exec().
constexpr int kRestartExitCode = 9527;
// Upper limit, in milliseconds, on the wait for the disconnect answer; when it runs out the exit
// goes ahead anyway.
constexpr int kRestartWaitMs = 3000;
// Shape values sent to the controller on OK: cursor index 0 sends 255, any other index sends 252.
constexpr int kMouseShapeLaser = 255;
constexpr int kMouseShapeCursor = 252;

// The help texts of the four "?" labels that share one bubble.
struct HelpText {
    // A pointer to member, not to a widget, so this static table can be built before a dialog
    // exists; eventFilter() resolves it with this->*.
    QLabel *Ui::SettingDialog::*label;
    const char *text;
};
// QT_TRANSLATE_NOOP marks the strings for extraction but leaves them untranslated. tr() looks them
// up on hover, and the context "SettingDialog" must match the class for that lookup to succeed.
const HelpText kHelpTexts[] = {
    {&Ui::SettingDialog::labelHWAhelp,
     QT_TRANSLATE_NOOP("SettingDialog",
                       "When enabled, the device prioritizes projection in hardcoding mode if the device supports it, "
                       "improving the projection resolution and frame rate and delivering better projection "
                       "experience. When disabled, the projection resolution and frame rate will decrease.")},
    // What the setting does first; then what "connected" means, the state it acts in.
    {&Ui::SettingDialog::labelKeepScreenOnHelp,
     QT_TRANSLATE_NOOP("SettingDialog",
                       "When enabled, this computer's screen stays on and does not lock while the client is connected "
                       "to an endpoint. The connected state means that an application is connected to the endpoint, "
                       "but service data (such as projection data) has not been transmitted.")},
    {&Ui::SettingDialog::labelP2Phelp,
     QT_TRANSLATE_NOOP("SettingDialog", "When enabled, the projection code card appears on the client home screen "
                                        "once Wi-Fi P2P conditions are met.")},
    {&Ui::SettingDialog::labelP2PAllhelp,
     QT_TRANSLATE_NOOP("SettingDialog", "When enabled, nearby endpoints that support Wi-Fi Direct can be detected.")},
};

// Makes the style evaluate its rules for the widget again, which Qt does not do by itself for
// every state a style sheet can select on.
void Repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

}  // namespace

SettingDialog::SettingDialog(QWidget *parent, device::vyra::ShareServiceController *controller)
    : QVDialog(parent),
      m_chooseScreen(0),
      m_controller(nullptr),
      m_parent(parent),
      m_isSupportMouseChoice(true),
      m_isSupportMouse(true),
      m_helpBubble(nullptr),
      m_ultrasonicHelpBubble(nullptr),
      m_isSupportHardEncoder(true),
      m_extendTipDialog(nullptr),
      m_extendScreenDisabled(0)
{
    // Must come first: every widget used below and in init() is created here.
    setupUi(this);
    if (controller != nullptr) {
        // Set before init(), which asks the controller what the device supports. With a null
        // controller the window still opens, and the steps that need one are skipped.
        m_controller = controller;
    }
    m_parent = parent;
    // The second desktop and the extended screen appear only when a scan finds them.
    widget_2->hide();
    widget_4->hide();
    init();
    saveChildrenInfo();
    // Four of these labels are found through kHelpTexts; labalUltrasonicWaveHelp has its own
    // branch in eventFilter() and its own bubble.
    for (QLabel *help : {labelHWAhelp, labalUltrasonicWaveHelp, labelKeepScreenOnHelp, labelP2Phelp, labelP2PAllhelp}) {
        help->installEventFilter(this);
    }
    widgetKeepScreenOn->show();
    if (Config::getInstance()->getConfigData().language != CORVALINK_LANGUAGE_CHINESE) {
        qInfo() << " labelKeepScreenOn " << "true";
        // Text in languages other than Chinese may run longer, so the label is allowed to break
        // into several lines.
        labelKeepScreenOn->setWordWrap(true);
    }
    if (!TranslucentWindows()) {
        // Without translucency the spacers around the window body are taken out. Counting down
        // keeps the remaining indexes valid, since removing item 3 shifts items 4 and up.
        // removeItem() gives up ownership, hence the delete.
        for (int i = gridLayoutMain->count() - 1; i >= 0; --i) {
            QLayoutItem *item = gridLayoutMain->itemAt(i);
            if (item->spacerItem() != nullptr) {
                gridLayoutMain->removeItem(item);
                delete item;
            }
        }
        widgetWindow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        gridLayoutMain->setAlignment(widgetWindow, Qt::AlignTop);
        setMinimumHeight(0);
    }
}

SettingDialog::~SettingDialog() = default;

void SettingDialog::init()
{
    genCoustomComboxView(comboBoxCursor);
    genCoustomComboxView(comboBoxLanguage);
    // Runs before the ultrasound and P2P rows are set up, because it checks radioButtonOpenP2P as
    // a default that the saved card setting then overrides.
    initParas();
    Config *config = Config::getInstance();
    if (m_controller != nullptr) {
        // Passes the saved encoder choice to the controller at start-up; any stored value other
        // than 1 is sent as 0.
        m_controller->SetEncodeMode(
            static_cast<ShareEncodeMode>(config->getConfigData().dataHardAccelerate == 1 ? 1 : 0));
    }
    widgetDigits->hide();
    widgetP2P->hide();
    widgetP2PALL->hide();
    const bool ultrasound = m_controller != nullptr && m_controller->IsSupportUltrasoundScan() != 0;
    // A client without the scan shows no switch for it.
    ultrasonicWaveShare->setVisible(ultrasound);
    labelPermissionTipsMac->hide();
    (config->isOpenOfUltrasound() ? ultrasonicWaveOpen : ultrasonicWaveClose)->setChecked(true);
    (config->isOpenOfP2PCard() ? radioButtonOpenP2P : radioButtonCloseP2P)->setChecked(true);
    // The card row needs both ultrasound support and P2P switched on, while the P2P switch itself
    // needs just the support. With support present and P2P off, widgetP2PALL shows and widgetP2P
    // stays hidden.
    const bool isOpenP2PWidget = ultrasound && config->isP2PEnable();
    qInfo() << " isOpenP2PWidget " << isOpenP2PWidget;
    widgetP2P->setVisible(isOpenP2PWidget);
    widgetP2PALL->setVisible(ultrasound);
    if (config->getConfigData().language != CORVALINK_LANGUAGE_CHINESE) {
        labelP2PSelect->setWordWrap(true);
    }
    initWindows(widgetWindow, gridLayoutMain);
    connect(pushButtonExtendScreen, &QPushButton::pressed, this, &SettingDialog::slotPushButtonExtendScreenPressed);
}

void SettingDialog::initParas()
{
    Config *config = Config::getInstance();
    // A local copy, so the rows below are filled from one set of values even if a handler called
    // on the way changes the configuration.
    const ConfigData data = config->getConfigData();
    (data.closebutton == 0 ? radioButtonCloseAndExit : radioButtonCloseToMin)->setChecked(true);
    // Minimising to the tray is offered only where the desktop has one.
    radioButtonCloseToMin->setVisible(TrayIcon::trayAvailable());
    (data.codemode == 0 ? radioButtonDigitsEightOrSix : radioButtonDigitsOverEight)->setChecked(true);
    (data.keepAwakeOnConnect ? radioButtonOpenKeepScreenOn : radioButtonCloseKeepScreenOn)->setChecked(true);
    radioButtonOpenP2P->setChecked(true);
    (config->isP2PEnable() ? radioButtonOpenP2PAll : radioButtonCloseP2PAll)->setChecked(true);
    checkBoxAutoHide->setChecked(data.autohide);
    // Index 0 is Chinese and index 1 stands for every other language; the OK handler maps the
    // index back the same way.
    comboBoxLanguage->setCurrentIndex(data.language == CORVALINK_LANGUAGE_CHINESE ? 0 : 1);
    comboBoxCursor->setCurrentIndex(static_cast<int>(data.cursorChoice));
    qInfo() << "CONFIGINSTANCE->getConfigData().chooseScreen " << data.chooseScreen;
    // Restores the screen choice through the same handlers the buttons use, so selection and
    // appearance stay in step. 0 is left, 1 is right, and any other value selects the extended
    // screen.
    if (data.chooseScreen == 0) {
        on_pushButtonLeftScreen_clicked();
    } else if (data.chooseScreen == 1) {
        on_pushButtonRightScreen_clicked();
    } else {
        on_pushButtonExtendScreen_click();
    }
    updateMouseRow();
    // May replace the cursor index set above, when the mouse flags do not allow a free choice.
    setComboBoxCursor();
    widgetHWA->hide();
    if (m_controller != nullptr) {
        // Without a controller the flag keeps its initial true, so the encoder row is shown.
        m_isSupportHardEncoder = m_controller->IsSupportHardEncoder();
    }
    widgetHWA->setVisible(m_isSupportHardEncoder);
    (data.dataHardAccelerate == 1 ? radioButtonOpenHWA : radioButtonCloseHWA)->setChecked(true);
}

void SettingDialog::updateMouseRow()
{
    // The row shows while the device supports mouse shapes and the share status is below 3: status
    // 2 shows it, status 3 hides it. Without a controller its visibility is left alone.
    if (m_controller != nullptr) {
        widgetMouse->setVisible(m_controller->IsSupportMouseShape() && m_controller->GetShareStatus() < 3);
    }
}

void SettingDialog::initUltrasoundSwitch()
{
    Config *config = Config::getInstance();
    ultrasonicWaveShare->setVisible(m_controller != nullptr && m_controller->IsSupportUltrasoundScan() != 0);
    labelPermissionTipsMac->hide();
    (config->isOpenOfUltrasound() ? ultrasonicWaveOpen : ultrasonicWaveClose)->setChecked(true);
}

void SettingDialog::initP2PCardSwitch()
{
    (Config::getInstance()->isOpenOfP2PCard() ? radioButtonOpenP2P : radioButtonCloseP2P)->setChecked(true);
}

void SettingDialog::showDialog()
{
    if (!TranslucentWindows()) {
        updateWidget(widgetBody);
    }
    ShowFitted(*this, widgetWindow, gridLayoutMain);
}

void SettingDialog::setComboBoxCursor()
{
    qInfo() << " setComboBoxCursor m_isSupportMouse " << m_isSupportMouse << " m_isSupportMouseChoice "
            << m_isSupportMouseChoice;
    // Three cases: with both flags set, the saved choice is shown and can be edited; with mouse
    // support but no choice, index 0 is fixed; without mouse support, index 1 is fixed.
    if (m_isSupportMouse && m_isSupportMouseChoice) {
        comboBoxCursor->setCurrentIndex(static_cast<int>(Config::getInstance()->getConfigData().cursorChoice));
        comboBoxCursor->setEnabled(true);
    } else if (m_isSupportMouse) {
        comboBoxCursor->setCurrentIndex(0);
        comboBoxCursor->setEnabled(false);
    } else {
        comboBoxCursor->setCurrentIndex(1);
        comboBoxCursor->setEnabled(false);
    }
    Repolish(comboBoxCursor);
}

void SettingDialog::initFirstUltrasonicWaveStatus() { qInfo() << " initFirstUltrasonicWaveStatus "; }

// Replaces any earlier hook. An empty function is accepted, and saveP2PCodeCard() then skips the
// call.
void SettingDialog::setProjectionCodeListHook(std::function<void()> hook) { m_projectionCodeListHook = std::move(hook); }

// ---------------------------------------------------------------- saving

void SettingDialog::on_pushButtonOK_clicked()
{
    // restartAfterDisconnect() runs a nested event loop, so another OK can arrive during the wait;
    // without this guard a second save and a second wait would start inside the first.
    if (m_restartPending) {
        qInfo() << "on_pushButtonOK_clicked: a restart is pending, ignored";
        return;
    }
    qInfo() << "on_pushButtonOK_clicked";
    Config *config = Config::getInstance();
    const CORVALINK_LANGUAGE language =
        comboBoxLanguage->currentIndex() == 0 ? CORVALINK_LANGUAGE_CHINESE : CORVALINK_LANGUAGE_ENGLISH;
    bool restart = false;
    // Asks just when the choice differs from both the running language and the stored one. Running
    // English with Chinese already stored, picking Chinese again brings no question and no
    // restart.
    if (language != config->getCurrentLang() && language != config->getConfigData().language) {
        // exec() below spins a nested event loop in which this dialog can be deleted. The
        // confirmation is its child and would go with it, so both are watched by QPointer;
        // deleting a null pointer afterwards does nothing.
        QPointer<SettingDialog> self(this);
        QPointer<ReConfirmation> confirm = new (std::nothrow) ReConfirmation(this, TIPS_RESTART_FOR_LANGUAGE);
        if (confirm != nullptr) {
            // Lines up the two centres. With this window at (100, 100), its centre at (300, 200)
            // and the question's centre at (150, 80), the question goes to (250, 220). It is
            // worked out again after showDialog(), in case showing changed the centre.
            const auto place = [this, &confirm] { return pos() + getWindowCenter() - confirm->getWindowCenter(); };
            confirm->move(place());
            confirm->showDialog();
            confirm->move(place());
            confirm->setModal(true);
            restart = confirm->exec() != 0;
            delete confirm.data();
        }
        if (self == nullptr) {
            return; // the window went while the question was open
        }
    }
    // Stored whatever the answer was; declining, or failing to create the question, just leaves
    // restart false.
    config->setLanguage(language);

    const int cursorIndex = comboBoxCursor->currentIndex();
    const uint32_t enhance = radioButtonOpenHWA->isChecked() ? 1 : 0;
    if (m_controller != nullptr) {
        // isVisibleTo(this) asks whether the row would show together with the dialog, regardless
        // of whether the dialog itself is on screen. A hidden row leaves the encoder setting
        // untouched, and an unchanged value is not sent again.
        if (widgetHWA->isVisibleTo(this) && enhance != config->getConfigData().dataHardAccelerate) {
            m_controller->SetEncodeMode(static_cast<ShareEncodeMode>(enhance));
            config->setHardAccelerate(enhance);
        }
        m_controller->SetMouseShape(static_cast<ShareMouseShape>(cursorIndex == 0 ? kMouseShapeLaser : kMouseShapeCursor));
        qInfo() << " chooseShareScreen --> " << m_chooseScreen;
    }
    config->setCursorChoice(cursorIndex != 0 ? 1 : 0);
    config->setChooseScreen(m_chooseScreen);
    config->setAutohide(checkBoxAutoHide->isChecked());
    config->setClosebutton(radioButtonCloseAndExit->isChecked() ? 0 : 1);
    config->setKeepScreenOn(radioButtonOpenKeepScreenOn->isChecked());

    // Emitted after the values above are stored, so directly connected receivers read the new
    // ones. Ultrasound and P2P are saved later, so those receivers still find the old values for
    // them.
    emit signalKeepScreenOn();
    emit signalShowMatrixDialog(config->getConfigData().chooseScreen);
    saveUltrasound();
    saveP2PCodeCard();

    qInfo() << "radioButtonCloseAndExit: " << radioButtonCloseAndExit->isChecked();
    qInfo() << "radioButtonCloseToMin: " << radioButtonCloseToMin->isChecked();
    qInfo() << "comboBoxLanguage: " << comboBoxLanguage->currentIndex();
    qInfo() << "comboBoxCursor: " << comboBoxCursor->currentIndex();
    qInfo() << "radioButtonCloseHWA: " << radioButtonCloseHWA->isChecked();
    qInfo() << "radioButtonOpenHWA: " << radioButtonOpenHWA->isChecked();
    qInfo() << "checkBoxAutoHide: " << checkBoxAutoHide->isChecked();
    qInfo() << "chosenShareScreen: " << m_chooseScreen;
    // Hidden before the restart step, which can block here for up to three seconds.
    hide();
    if (restart) {
        restartAfterDisconnect();
    }
}

void SettingDialog::restartAfterDisconnect()
{
    m_restartPending = true;
    QEventLoop loop;
    // Needed besides quit(): if the answer arrives inside Disconnect(), the loop is not running
    // yet and quit() has no effect. The flag then makes the code skip the wait.
    bool disconnected = false;
    const auto done = [&loop, &disconnected] {
        disconnected = true;
        loop.quit();
    };
    // Connected before the request, so an answer that comes at once is not missed.
    const QMetaObject::Connection byAnswer = connect(this, &SettingDialog::signalDisconnect, &loop, done);
    // Ends the wait as well if the dialog is destroyed, since its timer child dies with it and
    // could no longer stop the loop.
    const QMetaObject::Connection byEnd = connect(this, &QObject::destroyed, &loop, done);
    QPointer<SettingDialog> self(this);
    QPointer<QTimer> timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("restartWaitTimer"));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (m_controller != nullptr) {
        m_controller->Disconnect();
    }
    // Disconnect() may already have brought the answer or destroyed the dialog; in either case
    // there is nothing to wait for.
    if (!disconnected && self != nullptr) {
        timer->start(kRestartWaitMs);
        loop.exec();
    }
    // Members may be touched just while the dialog still exists. If it is gone, its timer and the
    // connections from it went with it.
    if (self != nullptr) {
        disconnect(byAnswer);
        disconnect(byEnd);
        delete timer.data();
        m_restartPending = false;
    } else {
        qWarning() << "settings window closed while waiting for the disconnect";
    }
    // Reached after an answer, a timeout or the loss of the dialog. The call is static, so it does
    // not need this object.
    QCoreApplication::exit(kRestartExitCode);
}

void SettingDialog::saveUltrasound()
{
    // Without a controller or scan support the stored switch keeps its value, and no signal is
    // sent.
    if (m_controller == nullptr || m_controller->IsSupportUltrasoundScan() == 0) {
        qInfo() << "saveUltrasound:IsSupportUltrasoundScan = false";
        return;
    }
    Config *config = Config::getInstance();
    const bool open = ultrasonicWaveOpen->isChecked();
    // Pressing OK with the switch untouched must not start or stop a scan, nor dismiss the share
    // code.
    if (open == config->isOpenOfUltrasound()) {
        qInfo() << "saveUltrasound: The switch status is not changed.";
        return;
    }
    qInfo() << "ultrasonicWaveOpen: " << open;
    if (!open) {
        m_controller->StopUltrasoundScan();
    } else if (!config->getTempData().isConnected) {
        qInfo() << " StartUltrasoundScan ";
        m_controller->StartUltrasoundScan();
    }
    config->setOpenOfUltrasound(open ? 1 : 0);
    // Sent for both directions of a change, after the new value is stored.
    emit signalDismissUltrasonicShareCode();
}

void SettingDialog::saveP2PCodeCard()
{
    Config *config = Config::getInstance();
    qInfo() << "radioButtonOpenP2P: " << radioButtonOpenP2P->isChecked();
    // Written on each OK without comparing to the old value, unlike the ultrasound switch.
    config->setOpenOfP2PCard(radioButtonOpenP2P->isChecked() ? 1 : 0);
    if (radioButtonOpenP2PAll->isChecked()) {
        widgetP2P->show();
    }
    config->setP2PEnable(radioButtonOpenP2PAll->isChecked() ? 1 : 0);
    // Called last, so the hook can read both P2P values just stored. The else branch means that no
    // hook is set; no cast takes place here.
    if (m_projectionCodeListHook) {
        m_projectionCodeListHook();
        qInfo() << "SettingDialog: Successfully called dealUpdateProjectionCodeList in MainWindow";
    } else {
        qWarning() << "SettingDialog: Failed to cast parent to MainWindow or parent is null.";
    }
}

void SettingDialog::on_pushButtonCancel_clicked()
{
    qInfo() << "on_pushButtonCancel_clicked : reject SettingDialog ";
    // Hides without storing or sending anything; the controls are not set back to their saved
    // values here.
    hide();
}

void SettingDialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked : exit and hide SettingDialog ";
    hide();
}

void SettingDialog::resizeWindow()
{
    QVDialog::resizeWindow();
    updateScreenButtonStyle();
}

// ---------------------------------------------------------------- signals of the main window

void SettingDialog::slotDisconnect() { emit signalDisconnect(); }

void SettingDialog::slotSetIsSupportMouseChoice(bool isSupport)
{
    // The flag must change before the two updates, since setComboBoxCursor() decides from it; the
    // same holds for the next slot.
    m_isSupportMouseChoice = isSupport;
    updateMouseRow();
    setComboBoxCursor();
}

void SettingDialog::slotDeviceTypeIsSupportMouse(bool isSupport)
{
    m_isSupportMouse = isSupport;
    updateMouseRow();
    setComboBoxCursor();
}

void SettingDialog::slotShowWidgetHWA(bool isAvalible)
{
    qInfo() << "slotShowWidgetHWA" << isAvalible;
    // Affects saving too: while the row is hidden, OK skips the encoder mode.
    widgetHWA->setVisible(isAvalible);
}

// ---------------------------------------------------------------- help bubbles

bool SettingDialog::eventFilter(QObject *obj, QEvent *e)
{
    const bool enter = e->type() == QEvent::Enter;
    if (enter || e->type() == QEvent::Leave) {
        // Four labels share one bubble, so leaving any of them hides it and entering one gives it
        // that label's text and place.
        for (const HelpText &h : kHelpTexts) {
            if (obj == this->*h.label) {
                if (enter) {
                    showHelpBubble(tr(h.text), this->*h.label);
                } else if (m_helpBubble != nullptr) {
                    m_helpBubble->hide();
                }
            }
        }
        if (obj == labalUltrasonicWaveHelp) {
            if (enter) {
                showUltrasonicHelpBubble(labalUltrasonicWaveHelp);
            } else if (m_ultrasonicHelpBubble != nullptr) {
                m_ultrasonicHelpBubble->hide();
            }
        }
    }
    // The event is passed on rather than consumed, so the labels still get their normal enter and
    // leave handling.
    return QVDialog::eventFilter(obj, e);
}

QPoint SettingDialog::bubblePosition(BubbleDialog *bubble, QLabel *label)
{
    // The middle of the label's bottom edge, in label coordinates. A label 20 by 20 gives 9.5,
    // rounded to 10, and so (10, 19); subtracting the tip offset puts the bubble's tip on that
    // point.
    const QPoint anchor(static_cast<int>(std::lround((label->width() - 1) / 2.0)), label->height() - 1);
    return label->mapToGlobal(anchor) - bubble->tipOffset();
}

void SettingDialog::showHelpBubble(const QString &text, QLabel *label)
{
    // Created on first hover and then reused; as a child of the dialog it is deleted with it. If
    // allocation fails, no help appears.
    if (m_helpBubble == nullptr) {
        m_helpBubble = new (std::nothrow) BubbleDialog(this);
        if (m_helpBubble == nullptr) {
            return;
        }
    }
    m_helpBubble->setText(text);
    m_helpBubble->move(bubblePosition(m_helpBubble, label));
    m_helpBubble->resizeWindow();
    m_helpBubble->showDialog();
    // Placed a second time because the resize and showing can change the tip offset used for the
    // first position.
    m_helpBubble->move(bubblePosition(m_helpBubble, label));
    m_helpBubble->repaint();
}

void SettingDialog::showUltrasonicHelpBubble(QLabel *label)
{
    if (m_ultrasonicHelpBubble == nullptr) {
        m_ultrasonicHelpBubble = new (std::nothrow) BubbleDialog(this);
        if (m_ultrasonicHelpBubble == nullptr) {
            return;
        }
        // Set once at creation, as this bubble serves a single label; the text keeps the language
        // in use at the first hover.
        m_ultrasonicHelpBubble->setText(
            tr("When enabled, nearby endpoints that support ultrasonic wave can be detected."));
    }
    m_ultrasonicHelpBubble->move(bubblePosition(m_ultrasonicHelpBubble, label));
    m_ultrasonicHelpBubble->resizeWindow();
    // Translucent only where a compositing manager draws it so.
    if (TranslucentWindows()) {
        m_ultrasonicHelpBubble->setAttribute(Qt::WA_TranslucentBackground);
    }
    m_ultrasonicHelpBubble->show();
    m_ultrasonicHelpBubble->move(bubblePosition(m_ultrasonicHelpBubble, label));
    m_ultrasonicHelpBubble->showDialog();
    m_ultrasonicHelpBubble->repaint();
}
