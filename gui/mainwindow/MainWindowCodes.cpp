// Codes the computer found by itself: the nearby search's code list and the code heard by the
// ultrasonic scan, shown as code buttons on the code page and in the full code list.
#include <QDebug>
#include <QLabel>
#include <QStyle>

#include <new>

#include "CheckDeviceInfo.h"
#include "ClientPaths.h"
#include "Config.h"
#include "InputAssociationDialog.h"
#include "MainWindow.h"
#include "UltrasoundCodeDialog.h"

using namespace device::vyra;

// True takes three things: a share controller, a non-zero answer to its support query and the
// user's setting being on. The label's alignment is set before any check, so it also holds when
// the answer is false.
bool MainWindow::checkUltrasonicWaveCapability()
{
    ultrasonicWaveLayout->setAlignment(lblFind, Qt::AlignTop);
    if (mShareServiceController == nullptr) {
        return false;
    }
    if (mShareServiceController->IsSupportUltrasoundScan() != 0) {
        Config *config = Config::getInstance();
        if (config != nullptr && config->isOpenOfUltrasound()) {
            return true;
        }
        qDebug() << "the switch for ultrasonic scanning is off";
        return false;
    }
    qDebug() << "checkUltrasonicWaveCapability m_isSupportOfHardware=false";
    return false;
}

namespace {

// Each of these ends a style rule that codeButtonStyle() opens, so the closing brace belongs to
// the constant. A new background without it would leave the rule open.
const char kWaveP2p[] = "border-image:url(:/image/images/p2pWave.png);}";
const char kWaveBoth[] = "border-image:url(:/image/images/ultrasonicWave_p2p.png);}";
const char kWaveUltrasonic[] = "border-image:url(:/image/images/ultrasonicWave.png);}";

// Both settings must be on, and a missing Config counts as off. Callers need this besides the code
// list, because the list is read from Config without regard to these settings.
bool NearbySearchOn(Config *config)
{
    return config != nullptr && config->isOpenOfP2PCard() && config->isP2PEnable();
}

// The list last stored in Config, not one held by the window. It is empty when there is no Config,
// so callers can treat that case as "nothing found".
QStringList NearbyCodes()
{
    Config *config = Config::getInstance();
    return config != nullptr ? config->getTempData().projectCodes : QStringList();
}

} // namespace

QString MainWindow::codeButtonStyle(const char *background) const
{
    // A rate of zero or less means no scale has been applied yet and counts as 1. The cast cuts
    // the fraction off, so the text is never larger than the scaled size.
    const int size = static_cast<int>(kCodeButtonFontSize * (m_appliedRate > 0.0 ? m_appliedRate : 1.0));
    // arg() applies to the font-size piece alone, so a percent sign in the font family cannot be
    // taken for a placeholder.
    return QStringLiteral("QPushButton {font-weight: bold;color: #0D94FF;margin-top: 3px;") + QStringLiteral("font-family:") +
           m_fontFamily + QStringLiteral(";font-size:%1px;").arg(size) + QLatin1String(background);
}

// The button is unpolished and polished again so that the style works out its look anew from the
// sheet just set.
void MainWindow::setCodeButtonStyle(const char *background)
{
    projectionCode->setStyleSheet(codeButtonStyle(background));
    projectionCode->style()->unpolish(projectionCode);
    projectionCode->style()->polish(projectionCode);
}

void MainWindow::setCodeButtonText(QPushButton *button, QString code)
{
    // The dash goes in the middle, rounded down: "123456" becomes "123-456", and a seven-character
    // code splits three and four. The click handlers take the dash out again before connecting, so
    // a change of separator here must be made there too.
    code.insert(code.size() / 2, QLatin1Char('-'));
    button->setText(code);
}

void MainWindow::setStripVisible(bool visible)
{
    setCodePagePartVisible(ultrasonicWave, visible);
}

void MainWindow::setCodePagePartVisible(QWidget *part, bool visible)
{
    // The window keeps its place while the part changes its height.
    const bool dragging = m_dragging;
    // The old value is kept and put back, not simply set to false, so a drag that is really under
    // way goes on after the change.
    m_dragging = true;
    part->setVisible(visible);
    updateWidget(part->parentWidget());
    m_dragging = dragging;
}

// Creates the full code list on first use and may be called again at any time. It can leave the
// dialog null when memory runs out, so callers check the pointer afterwards.
void MainWindow::initUltrasoundCodeDialog()
{
    if (m_ultrasoundCodeDialog == nullptr) {
        m_ultrasoundCodeDialog = new (std::nothrow) UltrasoundCodeDialog(this);
        if (m_ultrasoundCodeDialog == nullptr) {
            return;
        }
        m_ultrasoundCodeDialog->hide();
    }
    // Remembers which dialog has its signals connected. Without this, each further call would
    // connect them again and one click in the list would start the slot several times.
    if (m_panelConnected == m_ultrasoundCodeDialog) {
        return;
    }
    m_panelConnected = m_ultrasoundCodeDialog;
    connect(m_ultrasoundCodeDialog, &UltrasoundCodeDialog::signalSendProjectCode, this,
            &MainWindow::sendUltrasoundListCode);
    connect(m_ultrasoundCodeDialog, &UltrasoundCodeDialog::signalHideUltrasonicWave, this,
            &MainWindow::hideUltrasoundListWave);
    // A code heard before the dialog existed could not be passed on then, so it is handed over
    // here.
    if (!m_ultrasoundCode.isEmpty()) {
        m_ultrasoundCodeDialog->setUltrasoundCode(m_ultrasoundCode);
    }
}

// The strip, the blur and the list are put away first, so the wait sign started by
// discoverChosenCode() appears on an uncovered code page.
void MainWindow::sendUltrasoundListCode(QString code)
{
    setStripVisible(false);
    setBlurEffectWindow(false);
    if (m_ultrasoundCodeDialog != nullptr) {
        m_ultrasoundCodeDialog->hide();
    }
    discoverChosenCode(code);
}

void MainWindow::hideUltrasoundListWave()
{
    qInfo() << " signalHideUltrasonicWave ";
    setStripVisible(false);
    setBlurEffectWindow(false);
}

void MainWindow::dealUpdateCodeList(QStringList codes)
{
    // Page 0 is the one with the code buttons; on another page the new list is dropped and Config
    // keeps the old one.
    if (stackedWidget->currentIndex() != 0) {
        qInfo() << "dealUpdateCodeList: projection code has been connected.";
        return;
    }
    if (m_inputAssociationList == nullptr) {
        qInfo() << "m_inputAssociationList is null";
        return;
    }
    if (Config *config = Config::getInstance()) {
        // Stored before the redraw below, because dealUpdateProjectionCodeList() and
        // updateUltrasoundBackground() take no list and read it back through NearbyCodes().
        config->setProjectCodes(codes);
    }
    dealUpdateProjectionCodeList();
    updateUltrasoundBackground();
    if (m_isSixCode) {
        // Only this function's own copy is emptied; Config already has the full list, so the code
        // buttons still show it.
        codes.clear(); // no suggestions for six-character codes
    }
    // Suggestions are refreshed only while the index is 1 to 7. At 0 or from 8 on, the association
    // list keeps what it had.
    if (m_codeIndex > 0 && m_codeIndex < 8) {
        m_inputAssociationList->setAssociationList(codes);
        m_inputAssociationList->updateItemStyles();
    }
}

// Decides what the two code buttons, the expand button and the strip show, from the nearby list
// and the heard code. It leaves the page alone during a connection attempt, and while the full
// list is open it updates only that list.
void MainWindow::dealUpdateProjectionCodeList()
{
    if (!CheckDeviceInfo::getInstance()->IsSupportP2P()) {
        qInfo() << " not supportP2P ";
        projectionCode02->hide();
    }
    if (isWaitSignRunning()) {
        qInfo() << "Connectting...";
        return;
    }
    Config *config = Config::getInstance();
    const QStringList codes = NearbyCodes();
    if (m_ultrasoundCodeDialog != nullptr) {
        m_ultrasoundCodeDialog->setProjectCodes(codes);
        if (m_ultrasoundCodeDialog->isVisible()) {
            qInfo() << "ultrasoundCodeDialog isVisible true..";
            return;
        }
    }
    // From here on the list has at least one entry, which the later reads of codes[0] rely on.
    if (codes.isEmpty() || !NearbySearchOn(config)) {
        qInfo() << " no projectCode Zero ";
        pushButtonExpand->hide();
        projectionCode02->hide();
        setStripVisible(false);
        return;
    }
    // With a heard code the background is left to updateUltrasoundBackground(), which must also
    // know whether the nearby list contains that code.
    if (m_ultrasoundCode.isEmpty()) {
        qInfo() << " m_ultrasoundCode.isEmpty() ";
        setCodeButtonStyle(kWaveP2p);
    }
    const int n = codes.size();
    if (n == 1) {
        qInfo() << " nearProjectCodes.size() < 2 ";
        setCodeButtonText(projectionCode, codes[0]);
        projectionCode02->hide();
        pushButtonExpand->hide();
        // Two different codes need both buttons, the heard one first. With 111111 heard and 222222
        // nearby, they read "111-111" and "222-222". If both sources gave the same code, the
        // single button set above is enough.
        if (!m_ultrasoundCode.isEmpty() && m_ultrasoundCode != codes[0]) {
            qInfo() << "one different ultrasoundCode and one different nearProjectCode 002";
            setCodeButtonText(projectionCode02, codes[0]);
            projectionCode02->show();
            setCodeButtonText(projectionCode, m_ultrasoundCode);
        }
    } else {
        // Two buttons hold two codes, so the expand button is needed from three on. Two nearby
        // codes plus a heard one that is not among them also make three, which the next condition
        // covers.
        pushButtonExpand->setVisible(n != 2);
        if (n == 2 && !m_ultrasoundCode.isEmpty() && !codes.contains(m_ultrasoundCode)) {
            qInfo() << " two different nearProjectCode and one different ultrasoundCode ";
            pushButtonExpand->show();
        }
        initUltrasoundCodeDialog();
        if (m_ultrasoundCodeDialog != nullptr) {
            m_ultrasoundCodeDialog->setFontPixelSize(lblFind->font().pixelSize());
            m_ultrasoundCodeDialog->setProjectCodeSize(projectionCode);
            m_ultrasoundCodeDialog->setPushButtonPackUpSize(pushButtonExpand);
            // Given again although the list was passed above, because the dialog may have been
            // created only a moment ago by initUltrasoundCodeDialog().
            m_ultrasoundCodeDialog->setProjectCodes(codes);
        }
        if (!m_ultrasoundCode.isEmpty()) {
            qInfo() << " m_ultrasoundCode is not Empty ";
            // The first button stays with the heard code, so the second takes the first nearby
            // code that differs from it. With 222222 heard and the list 222222, 333333, it shows
            // "333-333". Blank entries are passed over.
            for (const QString &code : codes) {
                const QString simple = code.simplified();
                if (!simple.isEmpty() && simple != m_ultrasoundCode) {
                    qInfo() << " m_ultrasoundCode != nearProjectCode && nearProjectCode is Not Empty";
                    setCodeButtonText(projectionCode02, code);
                    projectionCode02->show();
                    break;
                }
            }
        } else {
            setCodeButtonText(projectionCode, codes[0]);
            // Index 1 exists here, since this branch runs only with two or more codes, but the
            // entry itself may be blank.
            if (!codes[1].simplified().isEmpty()) {
                setCodeButtonText(projectionCode02, codes[1]);
                projectionCode02->show();
            } else {
                qInfo() << " projectionCode02 nearProjectCode01 isEmpty! ";
                projectionCode02->hide();
            }
        }
    }
    // A strip already on screen needs no second showing, which would lay the page out again.
    if (ultrasonicWave->isVisible()) {
        return;
    }
    if (projectionCode02->text().simplified().isEmpty()) {
        qInfo() << " projectionCode02 isEmpty! ";
        projectionCode02->hide();
    }
    setStripVisible(true);
}

// Picks the picture by source: nearby only, heard only, or both when the heard code is also in the
// nearby list. With a heard code it does nothing on a hidden strip, so callers show the strip
// first.
void MainWindow::updateUltrasoundBackground()
{
    if (m_ultrasoundCode.isEmpty()) {
        qInfo() << "updateUltrasoundBackground m_ultrasoundCode.isEmpty ";
        setCodeButtonStyle(kWaveP2p);
        return;
    }
    if (!ultrasonicWave->isVisible()) {
        qInfo() << "ultrasonicWave is not visible";
        return;
    }
    qInfo() << "updateUltrasoundBackground  m_ultrasoundCode is not Empty";
    const char *background = NearbyCodes().contains(m_ultrasoundCode) ? kWaveBoth : kWaveUltrasonic;
    // The stored list can still hold the heard code after the nearby search was switched off, so
    // the "both" picture is overruled here.
    if (!NearbySearchOn(Config::getInstance())) {
        qInfo() << " p2p cards close only show ultrasonicWave ";
        background = kWaveUltrasonic;
    }
    setCodeButtonStyle(background);
}

void MainWindow::slotOnUltrasoundScanResult(QString projectCode)
{
    qInfo() << "slotOnUltrasoundScanResult";
    // A result, with a code or without, comes from a scan that hears.
    m_ultrasoundNoMicrophone = false;
    updateUltrasoundNoMicrophoneLine();
    Config *config = Config::getInstance();
    // An empty code and a switched-off setting are handled alike: both fall through to the
    // dismissal below.
    if (!projectCode.isEmpty() && config != nullptr && config->isOpenOfUltrasound()) {
        // While the full list is open, a newly heard code is dropped, so the entries do not change
        // under the user's hand.
        if (m_ultrasoundCodeDialog != nullptr && m_ultrasoundCodeDialog->isVisible()) {
            qInfo() << " ultrasoundCodeDialog isVisible true ";
            return;
        }
        showUltrasonicShareCode(projectCode);
        return;
    }
    qInfo() << "slotOnUltrasoundScanResult Empty";
    slotFromSettingDismissUltrasonicShareCode();
}

void MainWindow::showUltrasonicShareCode(const QString &code)
{
    if (isWaitSignRunning()) {
        qInfo() << "Connectting...";
        return;
    }
    Config *config = Config::getInstance();
    // The strip is shown before the code is set, because updateUltrasoundBackground() skips a
    // hidden strip.
    if (stackedWidget->currentIndex() == 0 && config != nullptr && config->isOpenOfUltrasound() &&
        !ultrasonicWave->isVisible()) {
        setStripVisible(true);
        // The window is centred again only for the strip's first appearance; later ones leave it
        // where the user put it.
        if (m_isFirstWaveShow) {
            m_isFirstWaveShow = false;
            updateWindowCenter();
        }
    }
    if (!code.isEmpty()) {
        // Compared before the member is overwritten on the next line. A repeated scan of the same
        // code then skips the rebuild of the nearby buttons.
        const bool same = code == m_ultrasoundCode;
        m_ultrasoundCode = code;
        updateUltrasoundBackground();
        setCodeButtonText(projectionCode, code);
        if (m_ultrasoundCodeDialog != nullptr) {
            m_ultrasoundCodeDialog->setUltrasoundCode(code);
        }
        if (!same) {
            dealUpdateProjectionCodeList();
            // Repeated because the list update can change whether the strip is visible, and the
            // background call depends on that.
            updateUltrasoundBackground();
        }
    }
    qDebug() << "MainWindow showUltrasonicShareCode";
}

void MainWindow::onUltrasoundScanNoMicrophone()
{
    qInfo() << "onUltrasoundScanNoMicrophone";
    m_ultrasoundNoMicrophone = true;
    updateUltrasoundNoMicrophoneLine();
}

namespace {

// Pixels at scale 1. At a rate of 1.3 the product is 15.6, which is cut to 15.
constexpr double kNoMicrophoneFontSize = 12.0;

} // namespace

void MainWindow::updateUltrasoundNoMicrophoneLine()
{
    Config *config = Config::getInstance();
    // The line needs both the missing microphone and the setting, so switching the feature off
    // removes it without the flag being reset.
    const bool show = m_ultrasoundNoMicrophone && config != nullptr && config->isOpenOfUltrasound();
    if (m_labelUltrasoundNoMicrophone == nullptr) {
        // The label is built only when it must first be shown; until then there is nothing to
        // hide.
        if (!show) {
            return;
        }
        // Under the keyboard tip, on the code page only; it goes with the page.
        m_labelUltrasoundNoMicrophone = new (std::nothrow) QLabel(widget_2);
        if (m_labelUltrasoundNoMicrophone == nullptr) {
            return;
        }
        m_labelUltrasoundNoMicrophone->setObjectName(QStringLiteral("labelUltrasoundNoMicrophone"));
        // The look of the code page's grey tip, at the window's scale.
        const int size = static_cast<int>(kNoMicrophoneFontSize * (m_appliedRate > 0.0 ? m_appliedRate : 1.0));
        m_labelUltrasoundNoMicrophone->setStyleSheet(
            QStringLiteral("#labelUltrasoundNoMicrophone { font-family: \"DejaVu Sans\", \"Noto Sans CJK SC\"; "
                           "font-size: %1px; color: #999999; }")
                .arg(size));
        m_labelUltrasoundNoMicrophone->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_labelUltrasoundNoMicrophone->setWordWrap(true);
        m_labelUltrasoundNoMicrophone->setText(
            tr("Ultrasonic Discovery cannot hear: the default recording device is no microphone."));
        // Hidden explicitly before it joins the layout, because Qt shows a new child added to the
        // layout of a visible parent unless it was hidden by a call.
        m_labelUltrasoundNoMicrophone->hide();
        gridLayout_7->addWidget(m_labelUltrasoundNoMicrophone, 1, 0);
    }
    // isHidden() tells the label's own state, whereas isVisible() would also be false on a hidden
    // page. The two values are equal exactly when the state must change, so repeated calls do not
    // lay the page out again.
    if (m_labelUltrasoundNoMicrophone->isHidden() == show) {
        qInfo() << (show ? "the ultrasonic scan has no microphone: line shown" : "the ultrasonic scan hears: line hidden");
        // The page makes room for the line as for the strip: the keypad keeps its rows.
        setCodePagePartVisible(m_labelUltrasoundNoMicrophone, show);
    }
}

// Serves both the settings and an empty scan result. With the full list open, only the list loses
// the heard code; the strip and m_ultrasoundCode stay as they are.
void MainWindow::slotFromSettingDismissUltrasonicShareCode()
{
    qInfo() << " slotFromSettingDismissUltrasonicShareCode ";
    updateUltrasoundNoMicrophoneLine();
    if (m_ultrasoundCodeDialog != nullptr) {
        m_ultrasoundCodeDialog->setUltrasoundCode(QString());
        if (m_ultrasoundCodeDialog->isVisible()) {
            qInfo() << " ultrasoundCodeDialog isVisible true ";
            return;
        }
    }
    dismissUltrasonicShareCode();
    // Cleared before the background update, which then takes its "no heard code" branch and sets
    // the nearby picture even on a hidden strip.
    m_ultrasoundCode.clear();
    updateUltrasoundBackground();
}

void MainWindow::dismissUltrasonicShareCode()
{
    qDebug() << "MainWindow dismissUltrasonicShareCode";
    if (!ultrasonicWave->isVisible()) {
        return;
    }
    if (m_ultrasoundCodeDialog != nullptr && m_ultrasoundCodeDialog->isVisible()) {
        qInfo() << " m_ultrasoundCodeDialog show";
        return;
    }
    setStripVisible(false);
}

// Does nothing, the blur included, unless the list is really on screen, so a blur set for
// something else is not removed by this call.
void MainWindow::hideUltrasoundCodeDialog()
{
    if (m_ultrasoundCodeDialog == nullptr || !m_ultrasoundCodeDialog->isVisible()) {
        return;
    }
    qInfo() << "m_ultrasoundCodeDialog->hide()";
    setBlurEffectWindow(false);
    m_ultrasoundCodeDialog->hide();
    m_ultrasoundCodeDialog->on_pushButtonPackUp_clicked();
}

void MainWindow::on_projectionCode_clicked()
{
    qInfo() << "on_projectionCode_clicked.";
    // The first button shows the heard code whenever there is one, so the member is used directly.
    // Otherwise the code is read off the button: "123-456" gives "123456".
    const QString code =
        !m_ultrasoundCode.isEmpty() ? m_ultrasoundCode : projectionCode->text().remove(QLatin1Char('-'));
    discoverChosenCode(code);
}

void MainWindow::on_projectionCode02_clicked()
{
    qInfo() << "on_projectionCode02_clicked.";
    discoverChosenCode(projectionCode02->text().remove(QLatin1Char('-')));
}

// The shared way in for both buttons and the full list. A click during a running attempt is
// ignored, so one attempt is not started on top of another.
void MainWindow::discoverChosenCode(const QString &code)
{
    if (isWaitSignRunning()) {
        qInfo() << "Connectting...";
        return;
    }
    startWaitSign();
    if (m_inputAssociationList != nullptr) {
        m_inputAssociationList->hide();
    }
    Config *config = Config::getInstance();
    const EuaData eua = config != nullptr ? config->getEuaData() : EuaData();
    setLastCode(code);
    if (mShareServiceController != nullptr) {
        // Every discovery checks the device's certificate (verify mode 1); only the one
        // reconnect after the user trusted a shown certificate goes without. Its answer is
        // awaited for the same bounded time as a typed code's.
        setCertificateCheck(1);
        // The attempt is marked as started before Discover() is called, so that a quick answer
        // finds this state already in place.
        connectAttemptStarted();
        mShareServiceController->Discover(code.toStdString(), eua.euaAddress.toStdString(), eua.euaPort);
    }
    qInfo() << "Ultrasound connect!";
}
