// The code page: typing the projection code into its boxes, the suggestion list under them, and
// the road from a complete code through discovery to the connected device and back.
#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QTimer>

#include <mutex>

#include "ClientPaths.h"
#include "Config.h"
#include "ErrorDialog.h"
#include "InputAssociationDialog.h"
#include "MainWindow.h"
#include "SettingDialog.h"

using namespace device::vyra;

namespace {

const char kCursorLine[] = "QFrame{background-color:#0D94FF;border:none;max-height:1px;border-radius: 1.09px;}";
const char kOtherLine[] = "QFrame{background-color:#B7B7B7;border:none;max-height:1px;border-radius: 1.09px;}";

// Mouse pointer shapes the device draws: the arrow, or the client's own cursor.
constexpr int kMouseShapeArrow = 255;
constexpr int kMouseShapeOwn = 252;

} // namespace

// Returns a copy made under the record lock, so the caller can read it without holding the lock;
// later changes to the record do not reach that copy.
device::vyra::DiscoverResult MainWindow::discoveredDevice() const
{
    std::lock_guard<std::mutex> lock(m_recordLock);
    return m_discoverResult;
}

// Copies the whole record under the same lock, so its fields belong to one moment. A caller that
// needs newer values has to ask again.
RemoteDeviceCapabilitys MainWindow::storedCapabilities() const
{
    std::lock_guard<std::mutex> lock(m_recordLock);
    return m_DeviceCapablility;
}

// ---- Code entry

bool MainWindow::isWaitSignRunning() const
{
    // startWaitSign creates the timer on first use, so a null pointer simply means that no wait
    // has begun.
    return m_waitTimer != nullptr && m_waitTimer->isActive();
}

// slotReconnect discovers with this code. connectionProcess stores the code it reads from the
// boxes; a connection begun another way has to set it here for a retry to reach the same device.
void MainWindow::setLastCode(const QString &code)
{
    m_lastCode = code;
}

// Empty while no device is connected: dealOnConnect fills the name and dealDisconnect clears it.
QString MainWindow::connectedDevice() const
{
    return m_connectedDevice;
}

void MainWindow::keyPressEvent(QKeyEvent *e)
{
    // Keys are dropped while the wait sign runs, so typing cannot alter the boxes or start a
    // second discovery during an attempt. The keypad buttons come through here too and are held
    // back in the same way.
    if (isWaitSignRunning()) {
        return;
    }
    const ErrorDialog *toast = errorToast();
    if (toast != nullptr && toast->isVisible()) {
        return;
    }
    const int key = e->key();
    // Space, and Return where it completes no code, click the button Tab outlined (the window's
    // own keyboard, which names that button in its "keyboardButton" property).
    const bool completes = stackedWidget->currentIndex() == 0 && m_inputAssociationList != nullptr &&
                           m_inputAssociationList->hasMatches() && m_codeIndex >= 1;
    if ((key == Qt::Key_Space || ((key == Qt::Key_Return || key == Qt::Key_Enter) && !completes)) &&
        !property("keyboardButton").toString().isEmpty()) {
        QVDialog::keyPressEvent(e);
        return;
    }
    // Code entry belongs to page 0 of the stack; on the other pages the remaining keys do nothing.
    if (stackedWidget->currentIndex() != 0) {
        return;
    }
    qInfo() << " keyPressEvent ";
    const bool matches = m_inputAssociationList != nullptr && m_inputAssociationList->hasMatches();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        // An empty string is the request to delete.
        KeyPressAddDeleteKey(QString());
    } else if (key == Qt::Key_Escape) {
        on_pushButtonClear_clicked();
    } else if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        // Qt's key values for A to Z and 0 to 9 equal the character codes of the capitals and
        // digits, so a letter lands in its box as a capital whether or not Shift is held.
        KeyPressAddDeleteKey(QString(QChar(key)));
        // Called after each character; it returns at once until the cursor has passed the last
        // box.
        connectionProcess();
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && matches && m_codeIndex >= 1) {
        // The grey completion is taken as typed.
        if (m_codeIndex < 8) {
            // The cursor can already be 8, one past the last underline, hence the test before
            // indexing.
            m_digitLines[m_codeIndex]->setStyleSheet(QLatin1String(kOtherLine));
        }
        // connectionProcess takes the code from the boxes, and showCodeCompletion has already put
        // the grey characters there. Moving the cursor to 8 is therefore enough to make the code
        // count as complete.
        m_codeIndex = 8;
        applyCodeFonts(displayRate());
        connectionProcess();
    } else if ((key == Qt::Key_Up || key == Qt::Key_Down) && matches) {
        m_inputAssociationList->moveSelection(key);
    }
}

// Types one character at the cursor, or deletes the one before it when the key is empty, then
// moves the blue underline and refreshes the suggestions.
void MainWindow::KeyPressAddDeleteKey(const QString &key)
{
    // Six-character codes use the middle boxes 1 to 6, eight-character codes use 0 to 7. The
    // cursor runs from first to last, where last is one past the final box and means the code is
    // full.
    const int first = m_isSixCode ? 1 : 0;
    const int last = m_isSixCode ? 7 : 8;
    // A reference, so the steps below move the member itself.
    int &c = m_codeIndex;
    if (!key.isEmpty()) {
        if (c < last) {
            m_digitLabels[c]->setText(key);
            ++c;
        } else {
            // With the code full there is no box at the cursor, so a further character replaces
            // the one in the final box.
            m_digitLabels[last - 1]->setText(key);
        }
        m_inputCode += key;
    } else {
        if (c > first) {
            --c;
        }
        m_digitLabels[c]->clear();
        m_inputCode = m_inputCode.left(c);
    }
    if (c + 1 < last) {
        m_digitLines[c + 1]->setStyleSheet(QLatin1String(kOtherLine));
    }
    if (c < last) {
        m_digitLines[c]->setStyleSheet(QLatin1String(kCursorLine));
    }
    if (c > first) {
        m_digitLines[c - 1]->setStyleSheet(QLatin1String(kOtherLine));
    }
    // Suggestions are offered for eight-character codes; typing in six-character mode does not
    // feed the list.
    if (!m_isSixCode && m_inputAssociationList != nullptr) {
        m_inputAssociationList->setInputText(m_inputCode);
    }
    if (c != first) {
        hideUltrasoundCodeDialog();
    }
}

// Shows or hides the two outer boxes and puts the cursor on the first box in use. It leaves the
// characters and underlines alone, so callers that want empty boxes run ResetBoxes afterwards.
void MainWindow::applyCodeLengthMode()
{
    const bool eight = !m_isSixCode;
    m_digitLabels[0]->setVisible(eight);
    m_digitLabels[7]->setVisible(eight);
    m_digitLines[0]->setVisible(eight);
    m_digitLines[7]->setVisible(eight);
    // The button names the length a click would switch to, not the current one: in six-character
    // mode it offers 8.
    pushButtonChooseKeyNum->setText(tr("     %1 digits/letters").arg(m_isSixCode ? 8 : 6));
    m_codeIndex = m_isSixCode ? 1 : 0;
}

// The cursor's underline blue, the later ones grey, every box empty, nothing typed.
static void ResetBoxes(QLabel *const labels[8], QFrame *const lines[8], int cursor)
{
    for (int i = 0; i < 8; ++i) {
        labels[i]->clear();
        if (i == cursor) {
            lines[i]->setStyleSheet(QLatin1String(kCursorLine));
        } else if (i > cursor) {
            lines[i]->setStyleSheet(QLatin1String(kOtherLine));
        }
    }
}

void MainWindow::on_pushButtonClear_clicked()
{
    qInfo() << "on_pushButtonClear_clicked";
    // Must come before ResetBoxes, which paints the blue underline at the cursor set here.
    applyCodeLengthMode();
    ResetBoxes(m_digitLabels, m_digitLines, m_codeIndex);
    stopWaitSign();
    if (m_inputAssociationList != nullptr) {
        m_inputAssociationList->setInputText(QString());
        m_inputAssociationList->hide();
    }
    m_inputCode.clear();
}

void MainWindow::on_pushButtonChooseKeyNum_clicked()
{
    qInfo() << "on_pushButtonChooseKeyNum_clicked";
    // The flag flips first because applyCodeLengthMode derives the visible boxes, the button text
    // and the cursor from it.
    m_isSixCode = !m_isSixCode;
    applyCodeLengthMode();
    ResetBoxes(m_digitLabels, m_digitLines, m_codeIndex);
    m_inputCode.clear();
    if (m_inputAssociationList != nullptr) {
        m_inputAssociationList->setInputText(QString());
        m_inputAssociationList->hide();
    }
}

// The keypad types through the key handler, as the keyboard does.
static void SendKey(QWidget *window, int key)
{
    // sendEvent delivers before it returns and does not take ownership, so the event may live on
    // the stack. Its text stays empty because the key handler goes by the key value.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString());
    QCoreApplication::sendEvent(window, &press);
}

void MainWindow::on_pushButtonNum0_clicked() { SendKey(this, Qt::Key_0); }
void MainWindow::on_pushButtonNum1_clicked() { SendKey(this, Qt::Key_1); }
void MainWindow::on_pushButtonNum2_clicked() { SendKey(this, Qt::Key_2); }
void MainWindow::on_pushButtonNum3_clicked() { SendKey(this, Qt::Key_3); }
void MainWindow::on_pushButtonNum4_clicked() { SendKey(this, Qt::Key_4); }
void MainWindow::on_pushButtonNum5_clicked() { SendKey(this, Qt::Key_5); }
void MainWindow::on_pushButtonNum6_clicked() { SendKey(this, Qt::Key_6); }
void MainWindow::on_pushButtonNum7_clicked() { SendKey(this, Qt::Key_7); }
void MainWindow::on_pushButtonNum8_clicked() { SendKey(this, Qt::Key_8); }
void MainWindow::on_pushButtonNum9_clicked() { SendKey(this, Qt::Key_9); }
void MainWindow::on_pushButtonDelete_clicked() { SendKey(this, Qt::Key_Backspace); }

// Previews a suggested code behind the typed characters. With "AB" typed and "AB12CD34" suggested,
// boxes 0 and 1 stay plain while boxes 2 to 7 show "12CD34" in grey. The cursor does not move, so
// the preview does not count as typed.
void MainWindow::showCodeCompletion(const QString &code)
{
    const double rate = displayRate();
    const int size = static_cast<int>(kCodeFontSize * rate);
    const QString plain = QStringLiteral("font-family:") + m_fontFamily + QStringLiteral(";font-size:%1px;").arg(size);
    const QString grey =
        QStringLiteral("font-family:") + m_fontFamily + QStringLiteral(";font-size:%1px; color:#b8bdc2;").arg(size);
    const int c = m_codeIndex;
    const bool matches = m_inputAssociationList != nullptr && m_inputAssociationList->hasMatches();
    if (matches) {
        for (int i = c; i < 8; ++i) {
            // A code shorter than eight characters leaves the remaining boxes empty.
            m_digitLabels[i]->setText(i < code.size() ? QString(code.at(i)) : QString());
            m_digitLabels[i]->setStyleSheet(grey);
        }
        for (int i = 0; i < c && i < 8; ++i) {
            m_digitLabels[i]->setStyleSheet(plain);
        }
        return;
    }
    for (int i = c; i < 8; ++i) {
        m_digitLabels[i]->clear();
    }
    // Starts one box before the cursor, since the character just typed may sit in a box still grey
    // from an earlier preview. At cursor 0 there is no such box.
    for (int i = c > 0 ? c - 1 : 0; i < 8; ++i) {
        m_digitLabels[i]->setStyleSheet(plain);
    }
}

void MainWindow::fillProjectionCode(const QString &code)
{
    // The list sets the cursor (its typed count) just before it hands a chosen code over.
    m_codeIndex = m_typedCount;
    // Any count other than 8 is not a full choice: the cursor is taken over but the boxes stay as
    // they are and nothing connects.
    if (m_codeIndex != 8) {
        return;
    }
    const double rate = displayRate();
    const QString plain = QStringLiteral("font-family:") + m_fontFamily +
                          QStringLiteral(";font-size:%1px;").arg(static_cast<int>(kCodeFontSize * rate));
    for (int i = 0; i < 8; ++i) {
        m_digitLabels[i]->setText(i < code.size() ? QString(code.at(i)) : QString());
        m_digitLabels[i]->setStyleSheet(plain);
        m_digitLines[i]->setStyleSheet(QLatin1String(kOtherLine));
    }
    // Has to follow the loop, because the code is read back from the boxes.
    connectionProcess();
}

void MainWindow::moveAssociationDialog()
{
    if (m_inputAssociationList == nullptr || widgetPasswordShow == nullptr) {
        return;
    }
    const double rate = displayRate();
    // Centres the list under the code boxes, in screen coordinates, raised by 5 scaled pixels. A
    // window 1000 wide with a list 400 wide gives x = 300.
    auto place = [this, rate] {
        const int x = (width() - m_inputAssociationList->width()) / 2;
        const int y = widgetPasswordShow->mapTo(this, QPoint(0, 0)).y() + widgetPasswordShow->height();
        const QPoint at = mapToGlobal(QPoint(x, y));
        m_inputAssociationList->move(at.x(), at.y() - static_cast<int>(5 * rate));
    };
    place();
    m_inputAssociationList->resizeWindow();
    // Placed again because the centring depends on the list's width, which resizeWindow may have
    // changed.
    place();
}

void MainWindow::startWaitSign()
{
    // Created once and reused, so the timeout is connected a single time and each tick makes one
    // update. The window owns the timer.
    if (m_waitTimer == nullptr) {
        m_waitTimer = new QTimer(this);
        m_waitTimer->setInterval(200);
        connect(m_waitTimer, &QTimer::timeout, this, &MainWindow::slotTimerConnectingUpdate);
    }
    m_waitTimer->start();
    labelWaitSign->show();
}

void MainWindow::stopWaitSign()
{
    if (isWaitSignRunning()) {
        m_waitTimer->stop();
    }
    labelWaitSign->hide();
}

// ---- Discovery and connection

void MainWindow::setCertificateCheck(int mode)
{
    if (mShareServiceController == nullptr) {
        return;
    }
    const std::string ca = vyra::client::ClientPathsGet().caDir.toStdString();
    ShareTlsInfo tls;
    tls.caCertPath = ca;
    tls.clientCertPath = ca;
    tls.tlsVersion = mode;
    mShareServiceController->SetTLS(tls);
}

void MainWindow::connectAttemptStarted()
{
    m_connectTimer->start();
}

void MainWindow::connectAttemptEnded()
{
    m_connectTimer->stop();
    // The flag records that slotReconnect changed the mode. Clearing it here confines the change
    // to one attempt, whether that attempt connected, was disconnected or timed out.
    if (m_pinnedReconnect) {
        m_pinnedReconnect = false;
        setCertificateCheck(1);
    }
}

void MainWindow::connectionProcess()
{
    // The cursor is one past the last box when the code is complete: 7 for boxes 1 to 6, 8 for
    // boxes 0 to 7.
    if (m_codeIndex < (m_isSixCode ? 7 : 8)) {
        return;
    }
    QString code;
    for (int i = m_isSixCode ? 1 : 0; i < (m_isSixCode ? 7 : 8); ++i) {
        // Read from the boxes rather than from m_inputCode, which lacks the characters a
        // completion supplied.
        code += m_digitLabels[i]->text();
    }
    m_lastCode = code;
    startWaitSign();
    if (m_inputAssociationList != nullptr) {
        m_inputAssociationList->hide();
    }
    // A new code may follow a pinned reconnect that has not ended, so both the mode and its flag
    // go back to normal before discovery.
    setCertificateCheck(1);
    m_pinnedReconnect = false;
    m_inputCode.clear();
    qInfo() << "start discover";
    if (mShareServiceController == nullptr) {
        return;
    }
    {
        // Keeps the previous device's mirror control and BYOM support from being taken for the
        // next one's.
        std::lock_guard<std::mutex> lock(m_recordLock);
        m_DeviceCapablility.imageCtlSupport = 0;
        m_DeviceCapablility.isSupportBYOM = 0;
    }
    m_maxRangeValue = 21;
    const Config *config = Config::getInstance();
    const EuaData eua = config != nullptr ? config->getEuaData() : EuaData{};
    connectAttemptStarted();
    // Without an EUA address, discovery runs on the code alone, with an empty address and port 0.
    if (!eua.euaAddress.isEmpty()) {
        qInfo() << "Enter the online projection screen.";
        (void)mShareServiceController->Discover(code.toStdString(), eua.euaAddress.toStdString(), eua.euaPort);
    } else {
        qInfo() << "Enter the online projection screen[Not support EUA].";
        (void)mShareServiceController->Discover(code.toStdString(), std::string(), 0);
    }
    // Puts the cursor back at the start, so the code no longer counts as complete, yet leaves the
    // characters visible while the attempt runs.
    applyCodeLengthMode();
}

void MainWindow::slotStartDiscover(QString str)
{
    if (mShareServiceController == nullptr) {
        qInfo() << "mShareServiceController is null";
        return;
    }
    // Applied even when the string is empty; the lookup below needs a non-empty one.
    mShareServiceController->VyraSetNetWorkMode(0);
    if (str.isEmpty()) {
        return;
    }
    setCertificateCheck(1);
    m_pinnedReconnect = false;
    const Config *config = Config::getInstance();
    const EuaData eua = config != nullptr ? config->getEuaData() : EuaData{};
    qInfo() << "Enter projection screen.";
    const int ret = mShareServiceController->ResolveIP(str.toStdString(), eua.euaAddress.toStdString(), eua.euaPort);
    // A refused request is never answered; every other one is, once.
    if (ret != CORVALINK_INVALID_ARGUMENT) {
        ++m_lookupsAsked;
    }
}

// Repeats discovery with the last code, without the EUA address.
void MainWindow::slotReconnect(bool isSetSTL)
{
    qInfo() << " slotReconnect isSetSTL : " << isSetSTL;
    if (mShareServiceController == nullptr) {
        return;
    }
    if (isSetSTL) {
        // Only this attempt accepts the certificate the user trusted.
        setCertificateCheck(0);
        // Tells connectAttemptEnded to put the certificate mode back to 1.
        m_pinnedReconnect = true;
    }
    connectAttemptStarted();
    (void)mShareServiceController->Discover(m_lastCode.toStdString(), std::string(), 0);
}

void MainWindow::dealOnConnect(std::string siteName)
{
    emit signalCloseWndows();
    Config *config = Config::getInstance();
    if (config != nullptr) {
        config->setIsConnected(true);
    }
    if (checkUltrasonicWaveCapability()) {
        if (mShareServiceController != nullptr) {
            m_ultrasoundCode.clear();
            mShareServiceController->StopUltrasoundScan();
        }
        dismissUltrasonicShareCode();
    }
    qInfo() << "recv msg from EvtHandler";
    // Ends the attempt's timer before the share page opens and, after a pinned reconnect, restores
    // the certificate mode.
    connectAttemptEnded();
    stopWaitSign();
    on_pushButtonClear_clicked();
    if (mShareServiceController != nullptr && config != nullptr) {
        // Choice 0 selects the arrow; any other choice selects the client's own cursor.
        const int shape = config->getConfigData().cursorChoice == 0 ? kMouseShapeArrow : kMouseShapeOwn;
        mShareServiceController->SetMouseShape(static_cast<ShareMouseShape>(shape));
    }
    // The device names its site in UTF-8.
    m_connectedDevice = QString::fromUtf8(siteName.c_str());
    showShareWindow();
    m_isSharing = false;
    // Without a configuration, screen 0 is used.
    slotShowMatrixDialog(config != nullptr ? config->getConfigData().chooseScreen : 0);
    m_isMirroring = false;
    if (m_settingDialog != nullptr) {
        m_settingDialog->screenShot();
    }
}

void MainWindow::dealDisconnect()
{
    AudioRecognitionChange(false);
    // Mirroring is wound down first, while the connected device's name is still set.
    if (m_isMirroring) {
        slotOnMirrorStatusChanged(0);
    }
    emit signalCloseWndows();
    qInfo() << "disconnect ret.";
    // Also reached when an attempt fails before connecting, so the timer and certificate mode are
    // reset in that case too.
    connectAttemptEnded();
    m_connectedDevice.clear();
    showMainWindow();
}

void MainWindow::slotTimerConnectTimeout()
{
    // Stopped before Disconnect so that it cannot fire again meanwhile. connectAttemptEnded stops
    // it a second time, which does nothing to an idle timer, and restores the certificate mode
    // before the error is handled.
    m_connectTimer->stop();
    if (mShareServiceController != nullptr) {
        mShareServiceController->Disconnect();
    }
    qInfo() << "connect error";
    connectAttemptEnded();
    dealError(static_cast<ShareAppErr>(1));
}
