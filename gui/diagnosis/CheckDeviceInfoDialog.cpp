/* The diagnosis window's shell: construction, reset, the projection-code entry, the left list's
 * styles and their rescaling, the customer-service link and the stop of the check threads. */
#include "CheckDeviceInfoDialog.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <atomic>
#include <new>

#include "Config.h"

namespace {

/* The throttle of the customer-service link. */
constexpr qint64 kCustomServiceGapMs = 500;
/* The wait for the endpoint lookup. */
constexpr int kLookupLimitMs = 3000;
/* How long the destructor waits for each check thread. */
constexpr unsigned long kExitWaitMs = 5000;

// Bit n set makes NewThread return null for position n. The mask stays in force until the next
// store, so a test must put 0 back for later dialogs to get their threads.
std::atomic<unsigned> g_failThreads{0};

qint64 MonotonicMs()
{
    // The timer is created on the first call and never deleted, so it stays usable while other
    // statics are torn down. Readings start near 0 and, unlike wall-clock time, do not jump when
    // the system time is changed.
    static QElapsedTimer *clock = [] {
        auto *t = new QElapsedTimer;
        t->start();
        return t;
    }();
    return clock->elapsed();
}

template <typename T>
T *NewThread(int position, QObject *parent)
{
    // With a mask of 5 (binary 101), positions 0 and 2 give null while 1, 3 and 4 are allocated as
    // usual.
    if ((g_failThreads.load() & (1u << position)) != 0) {
        return nullptr;
    }
    // A failed allocation gives null here instead of an exception. The thread field then stays
    // null, which is why the stop code tests each pointer before using it.
    return new (std::nothrow) T(parent);
}

void Repolish(QWidget *w)
{
    // A style evaluates qproperty- values, such as a button's icon, when it polishes the widget,
    // so both steps are run to have them applied again.
    w->style()->unpolish(w);
    w->style()->polish(w);
}

} // namespace

void CheckDeviceInfoDialog::failThreadAllocation(unsigned positions)
{
    g_failThreads.store(positions);
}

void CheckDeviceInfoDialog::setUpForm(Ui::CheckDeviceInfoDialogClass &form, QDialog *dialog)
{
    form.setupUi(dialog);
}

CheckDeviceInfoDialog::CheckDeviceInfoDialog(QWidget *parent, device::vyra::ShareServiceController *controller)
    : QVDialog(parent), m_clock(&MonotonicMs)
{
    // Starting 1000 ms in the past, more than the 500 ms throttle, lets the very first click on
    // the service link through, even right after the window is built.
    m_lastActionTime = nowMs() - 1000;
    setUpForm(*this, this);
    m_controller = controller;
    initWindows(widgetWindow, gridLayoutMain);

    // These labels are meant for m_iconTable, the table in which eventFilter looks up a resized
    // label to draw its icon again.
    QLabel *const icons[] = {
        labelBasicIconSys,     labelBasicIconGra,     labelBasicIconNet,     labelBasicIconVis,
        labelNetIconLoacl,     labelNetIconEndpoint,  labelNetIconWIFI,      labelNetIconConnect,
        labelOsVersionP2PIcon, labelWIFIIconNetType,  labelWIFIIconNetID,    labelWIFIIconLocal,
        labelAdapterP2PIcon,   labelWIFIIconSwith,    labelBYOMIconPC,       labelBYOMIconEndPoint,
        labelBYOMIconSwith,    labelBYOMIconDriver,   labelUltrasonicMicIcon, labelEndpointIcon,
        labelMulticastIcon,    labelNetworkIcon,
    };
    for (QLabel *label : icons) {
        registerIconLabel(label);
    }
    saveChildrenInfo();

    pushButtonNewBYOM->setProperty("RADIOBTN", 8);
    for (QPushButton *b : {pushButtonReStartBac, pushButtonStopBac, pushButtonStartBac, pushButtonReStartNet,
                           pushButtonStopNet}) {
        b->setProperty("RADIOBTN", 16);
    }
    pushButtonStartNet->setProperty("RADIOBTN", 20);
    for (QPushButton *b : {pushButtonReStartBYOM, pushButtonStopBYOM, pushButtonStartBYOM, pushButtonStartUltrasonic,
                           pushButtonStopUltrasonic, pushButtonReStartUltrasonic, pushButtonStartMulticast,
                           pushButtonStopMulticast, pushButtonReStartMulticast}) {
        b->setProperty("RADIOBTN", 16);
    }

    // The network start waits for the lookup answer in this state, not in a nested loop.
    m_lookupTimer = new QTimer(this);
    m_lookupTimer->setSingleShot(true);
    m_lookupTimer->setTimerType(Qt::CoarseTimer);
    m_lookupTimer->setInterval(kLookupLimitMs);
    // The wait has two ends, this time limit and the arrival of an answer through
    // signalFinishDicover. Both lead to finishLookup, so a lookup that never answers cannot hold
    // the network check forever.
    connect(m_lookupTimer, &QTimer::timeout, this, [this] { finishLookup(); });
    connect(this, &CheckDeviceInfoDialog::signalFinishDicover, this, [this] { finishLookup(); });

    // The threads do not exist yet: this runs the basic and network stop handling on the form's
    // running pages without touching a thread.
    on_pushButtonBas_clicked();

    // openCusService takes no argument, so the link's address is dropped and the click alone
    // matters.
    connect(labelCheckTips, SIGNAL(linkActivated(QString)), this, SLOT(openCusService()));
    connect(labelCheckTipsUltrasonicWave, SIGNAL(linkActivated(QString)), this, SLOT(openCusService()));

    // The array position is the code position, 0 to 7. A six-character code uses positions 1 to 6,
    // and the outer two are hidden.
    QLabel *const boxes[] = {labelAssociationListNum0, labelAssociationListNum1, labelAssociationListNum2,
                             labelAssociationListNum3, labelAssociationListNum4, labelAssociationListNum5,
                             labelAssociationListNum6, labelAssociationListNum7};
    QFrame *const lines[] = {lineNum0, lineNum1, lineNum2, lineNum3, lineNum4, lineNum5, lineNum6, lineNum7};
    for (int i = 0; i < 8; ++i) {
        m_codeLabels[i] = boxes[i];
        m_codeLines[i] = lines[i];
    }

    fillTextTables();

    createThreads();
}

CheckDeviceInfoDialog::~CheckDeviceInfoDialog()
{
    m_lookupPending = false;
    // The labels are child widgets and are deleted by the base destructors, after m_iconTable is
    // gone. Taking the filter off first keeps late events of theirs away from this object.
    for (auto it = m_iconTable.begin(); it != m_iconTable.end(); ++it) {
        it.key()->removeEventFilter(this);
    }
    // A thread is never destroyed while it runs: stop each, wait within a bound, and leave one
    // that does not end alive (it holds no pointer to this dialog).
    if (m_netThread != nullptr) {
        (void)m_netThread->stopNetCapability();
    }
    QVThread *const threads[] = {m_basicThread, m_byomThread, m_netThread, m_ultrasoundThread, m_multicastThread};
    // All threads are told to stop before the first wait, so they wind down side by side. The
    // waits themselves run one after another, which bounds them at 5 times 5000 ms, 25 seconds, in
    // the worst case.
    for (QVThread *t : threads) {
        if (t != nullptr) {
            t->disconnect(this);
            t->stop();
        }
    }
    for (QVThread *t : threads) {
        if (t == nullptr) {
            continue;
        }
        // wait returns false when the time runs out. Deleting a QThread that still runs ends the
        // program, so the delete depends on this result.
        if (t->wait(kExitWaitMs)) {
            delete t;
        } else {
            qWarning() << "check thread still running at exit:" << t->objectName();
        }
    }
}

template <typename T>
void CheckDeviceInfoDialog::createThread(T *&field, int position, void (CheckDeviceInfoDialog::*slot)(int, QStringList))
{
    // A second call leaves an existing thread alone and adds no second connection, which would
    // deliver each report twice. A field left null by a failed allocation can be filled by calling
    // again.
    if (field != nullptr) {
        return;
    }
    field = NewThread<T>(position, this);
    if (field != nullptr) {
        // The queued connection makes the slot run from the GUI thread's event loop, where widgets
        // may be touched, whichever thread emits. A report already queued can therefore still
        // arrive after its thread was told to stop.
        connect(field, &T::signalInfoResult, this, slot, Qt::QueuedConnection);
    }
}

void CheckDeviceInfoDialog::createThreads()
{
    // The numbers are the bit positions that NewThread tests, so they must stay in step with the
    // bits documented for failThreadAllocation.
    createThread(m_basicThread, 0, &CheckDeviceInfoDialog::slotCheckBasicInfoResult);
    createThread(m_byomThread, 1, &CheckDeviceInfoDialog::slotCheckBYOMInfoResult);
    createThread(m_netThread, 2, &CheckDeviceInfoDialog::slotCheckNetInfoResult);
    createThread(m_ultrasoundThread, 3, &CheckDeviceInfoDialog::slotCheckUltrasoundInfoResult);
    createThread(m_multicastThread, 4, &CheckDeviceInfoDialog::slotCheckMulticastInfoResult);
}

void CheckDeviceInfoDialog::fillTextTables()
{
    // The keys are fixed codes and only the values are translated, so lookups do not depend on the
    // interface language.
    m_ultrasoundTips.insert("Normal", tr("The current microphone can pick up ultrasonic waves normally."));
    m_ultrasoundTips.insert(
        "UseErr", tr("The microphone cannot pick up sound normally. Check whether the microphone is available."));
    m_ultrasoundTips.insert("RateErr", tr("Check whether the computer is equipped with a microphone and whether the "
                                          "microphone sampling rate is set to 48 kHz."));
    m_ultrasoundTips.insert(
        "Warning", tr("The current ultrasonic wave picked up by the microphone is weak:\n1. The microphone of the "
                      "computer may be faulty. \n2. It may be due to the microphone&apos;s audio settings. \n3. "
                      "There may be no large screen sending ultrasonic wave nearby."));

    const QString notSupported = tr("Not supported");
    m_multicastResultTexts.insert("supported", {tr("Supported")});
    m_multicastResultTexts.insert("not_supported", {notSupported});
    m_multicastResultTexts.insert("not_connected", {tr("Connect to endpoint first")});
    m_multicastResultTexts.insert("multicast_detect_err", {notSupported});
    m_multicastResultTexts.insert("mirror_control_err", {notSupported});
    m_multicastResultTexts.insert("unicast_err", {notSupported});
    m_multicastResultTexts.insert("proj_network_err", {notSupported, QString()});
    m_multicastResultTexts.insert("network_err", {notSupported});

    m_byomDriverTexts.insert("0", tr("Normal"));
    m_byomDriverTexts.insert(
        "1", tr("The BYOM driver has not been installed. Reinstall the client and select Install BYOM driver."));
    m_byomDriverTexts.insert("2", tr("BYOM service not started"));
    m_byomDriverTexts.insert("3", notSupported);

    m_multicastUnsupportedTip = tr("The current endpoint version does not support multicast environment diagnosis. "
                                   "Only 24.1.0 and later versions support this diagnosis.");
    m_mirrorUnsupportedTip = tr("The current endpoint does not support mirror & control the Large Screen.");
}

void CheckDeviceInfoDialog::resetPages()
{
    stackedWidgetAllInfo->setCurrentIndex(0);
    stackedWidgetBasicOpr->setCurrentIndex(0);
    scrollAreaBasicInfoList->hide();
    scrollAreaInfoList->hide();
    scrollAreaMulticastInfoList->hide();
    updateNavButtonStyle(pushButtonBas);
    widgetNewFuncTitle->hide();
    ultrasonicWaveWidget->hide();
    multicastWidget->hide();
    labelNetValueWIFI->hide();
    // The basic page is showing now, yet pageOpened(0) answers false until its button is clicked.
    m_basicOpened = false;
    m_netOpened = false;
    m_byomOpened = false;
    m_ultrasonicOpened = false;
    m_multicastOpened = false;
    showConnectHints();
}

void CheckDeviceInfoDialog::showConnectHints()
{
    // The advice to connect first is for a client that is not connected.
    Config *config = Config::getInstance();
    // Without a configuration object the client counts as not connected, and the hints are shown.
    const bool connected = config != nullptr && config->getTempData().isConnected;
    labelBYOMIns->setVisible(!connected);
    labelMulticastIns->setVisible(!connected);
}

// The numbers are page indexes of stackedWidgetAllInfo, the same ones that updateSubEntryStyle
// compares. An index not listed here counts as not opened.
bool CheckDeviceInfoDialog::pageOpened(int page) const
{
    switch (page) {
    case 0:
        return m_basicOpened;
    case 1:
        return m_netOpened;
    case 2:
        return m_byomOpened;
    case 4:
        return m_ultrasonicOpened;
    case 6:
        return m_multicastOpened;
    default:
        return false;
    }
}

void CheckDeviceInfoDialog::on_pushButtonBas_clicked()
{
    qInfo() << "on_pushButtonBasic_clicked";
    m_basicOpened = true;
    // Changing to this page cancels a running check. The constructor also comes through here while
    // the thread pointers are still null, so the stop handling must cope with that.
    stopAllDiagnosis();
    stackedWidgetAllInfo->setCurrentIndex(0);
    widgetNewFuncTitle->hide();
    ultrasonicWaveWidget->hide();
    multicastWidget->hide();
    updateNavButtonStyle(pushButtonBas);
}

void CheckDeviceInfoDialog::setClock(std::function<qint64()> nowMs)
{
    // An empty function selects the built-in clock again. m_clock is thus never empty, and nowMs
    // can call it without a test; calling an empty std::function would throw.
    m_clock = nowMs ? std::move(nowMs) : std::function<qint64()>(&MonotonicMs);
}

void CheckDeviceInfoDialog::setLookupLimitMs(int ms)
{
    // Zero or a negative limit restores the 3000 ms default.
    m_lookupTimer->setInterval(ms > 0 ? ms : kLookupLimitMs);
}

qint64 CheckDeviceInfoDialog::nowMs() const
{
    return m_clock();
}

void CheckDeviceInfoDialog::openCusService()
{
    const qint64 now = nowMs();
    // After a click accepted at 10000, one at 10499 is ignored and one at 10500 passes. An ignored
    // click does not move m_lastActionTime, so repeated clicking cannot prolong the block.
    if (now - m_lastActionTime < kCustomServiceGapMs) {
        qInfo() << " openCusService : is active!";
        return;
    }
    qInfo() << "openCusService";
    if (parent() != nullptr) {
        // Through the parent's meta-object: the main window's slot, or nothing for another parent.
        (void)QMetaObject::invokeMethod(parent(), "slotCustomService", Qt::DirectConnection);
    }
    // The time stored was read before the parent's slot ran. The call is direct, so a slot that
    // takes 600 ms has already used up the gap when it returns.
    m_lastActionTime = now;
}

void CheckDeviceInfoDialog::slotFinishDiscoverIP(QStringList ips)
{
    // The old addresses go first so that two lookups never mix. The list must be complete before
    // the signal, because the connected handler runs inside the emit and reads what arrived. An
    // empty answer ends the wait as well.
    m_discoveredIpList.clear();
    m_discoveredIpList.append(ips);
    emit signalFinishDicover();
}

void CheckDeviceInfoDialog::keyPressEvent(QKeyEvent *event)
{
    // Keys count only on the network page while its code entry shows. Elsewhere they are dropped
    // before QDialog sees them, so Escape does not close the window from here.
    if (stackedWidgetAllInfo->currentIndex() != 1 || stackedWidgetNetCheck->currentIndex() != 0) {
        qInfo() << " No Accept Key ";
        return;
    }
    qInfo() << " keyPressEvent ";
    const int key = event->key();
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        // m_codeIndex is the next box to fill. With eight boxes and index 3, boxes 0 to 2 are
        // filled; Backspace makes it 2, and updateCodeBoxes blanks box 2. The lower limit is 1 for
        // a six-character code.
        if (m_codeIndex > codeFirst()) {
            --m_codeIndex;
            updateCodeBoxes();
        }
        QDialog::keyPressEvent(event);
        return;
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        // updateCodeBoxes enables the start button once the last box is filled, so its state
        // serves as the test for a complete code.
        if (pushButtonStartNet->isEnabled()) {
            qInfo() << " Screen code is enough";
            return;
        }
        if (m_codeIndex >= codeFirst() && m_codeIndex < codeEnd()) {
            // Qt's key codes for letters and digits equal their upper-case character codes, so
            // typing a or A stores A.
            m_codeLabels[m_codeIndex]->setText(QString(QChar(key)));
            ++m_codeIndex;
        }
        updateCodeBoxes();
        QDialog::keyPressEvent(event);
        return;
    }
    QDialog::keyPressEvent(event);
}

void CheckDeviceInfoDialog::updateCodeBoxes()
{
    widgetSixLeft->setVisible(m_isSixCode);
    widgetSixRight->setVisible(m_isSixCode);
    labelAssociationListNum0->setVisible(!m_isSixCode);
    labelAssociationListNum7->setVisible(!m_isSixCode);
    lineNum0->setVisible(!m_isSixCode);
    lineNum7->setVisible(!m_isSixCode);
    for (int i = codeFirst(); i < codeEnd(); ++i) {
        // The line under the next box to fill is blue. With a complete code the index equals
        // codeEnd(), which the loop does not reach, and no line is blue.
        m_codeLines[i]->setStyleSheet(i == m_codeIndex ? QStringLiteral("background-color:#0D94FF;border:none;")
                                                       : QStringLiteral("background-color:#B7B7B7;border:none;"));
        if (i >= m_codeIndex) {
            m_codeLabels[i]->setText(QString());
        }
    }
    pushButtonStartNet->setEnabled(m_codeIndex == codeEnd());
    // The button names the length it would switch to, not the current one: in six-character mode
    // it offers 8.
    pushButtonKetNumChoose->setText(QObject::tr("     %1 digits/letters").arg(m_isSixCode ? 8 : 6));
}

void CheckDeviceInfoDialog::on_pushButtonKetNumChoose_clicked()
{
    m_isSixCode = !m_isSixCode;
    // Changing the length discards what was typed, since updateCodeBoxes blanks the boxes from the
    // first usable one onwards. Text left in hidden boxes 0 and 7 is blanked on the way back to
    // eight.
    m_codeIndex = codeFirst();
    updateCodeBoxes();
}

void CheckDeviceInfoDialog::updateNavButtonStyle(QPushButton *selected)
{
    // Kept so that resizeWindow can rebuild the sheets with the same button selected. With null,
    // no button is drawn as selected.
    m_currentNavButton = selected;
    const double r = getCurrentRate(this);
    // The arg calls apply to the last literal alone, so a percent sign in the font name is not
    // taken for a placeholder. Sizes are cut to whole pixels: at a rate of 1.25 the 14 px font
    // becomes 17.5 and is set as 17.
    const QString base = QStringLiteral("background-color:#FFFFFF;font-family:") + m_fontFamily +
                         QStringLiteral(";color:#333333;text-align:left;") +
                         QStringLiteral("font-size:%1px;border-radius:%2px;qproperty-iconSize:%3px %4px;"
                                        "padding-right:%5px;padding-left:%6px;")
                             .arg(static_cast<int>(14 * r))
                             .arg(static_cast<int>(8 * r))
                             .arg(static_cast<int>(24 * r))
                             .arg(static_cast<int>(24 * r))
                             .arg(static_cast<int>(20 * r))
                             .arg(static_cast<int>(20 * r));
    for (QPushButton *b : widgetLeftWinList->findChildren<QPushButton *>()) {
        QString sheet = base;
        // This entry shows selection by its arrow icon and bold text, the others by a grey
        // background. The additions come after the base text because the later of two equal
        // properties wins in a style sheet.
        if (b == pushButtonNew) {
            sheet += QStringLiteral("background-color: #FFFFFFFF;");
            sheet += b == selected ? QStringLiteral("qproperty-icon:url(:/image/images/Down.png);font-weight:600;")
                                   : QStringLiteral("qproperty-icon:url(:/image/images/From.png);font-weight:400;");
        } else {
            sheet += QStringLiteral("qproperty-icon:url(:/image/images/From.png);font-weight:400;");
            sheet += b == selected ? QStringLiteral("background-color: #0F000000; ")
                                   : QStringLiteral("background-color: #FFFFFFFF; ");
        }
        b->setStyleSheet(sheet);
        Repolish(b);
    }
}

void CheckDeviceInfoDialog::updateSubEntryStyle()
{
    const double r = getCurrentRate(ultrasonicWaveDiagnosis);
    // The fraction is kept here: 12 at a rate of 1.1 gives 13.2px.
    const QString s = QString::number(m_baseFontSize * r, 'g');
    const QString chosen = QStringLiteral("QPushButton{background-color:#0F000000;font-size: %1px;}").arg(s);
    const QString plain = QStringLiteral("QPushButton{background-color:#FFFFFF;font-size: %1px;}").arg(s);
    // The highlight follows the page on display, so this has to run after the page has been
    // changed. On a page other than 2, 4 or 6 all three entries are plain.
    const int page = stackedWidgetAllInfo->currentIndex();
    pushButtonNewBYOM->setStyleSheet(page == 2 ? chosen : plain);
    ultrasonicWaveDiagnosis->setStyleSheet(page == 4 ? chosen : plain);
    multicastDiagnosis->setStyleSheet(page == 6 ? chosen : plain);
}

void CheckDeviceInfoDialog::resizeWindow()
{
    QVDialog::resizeWindow();
    // The sheets carry absolute pixel sizes, so they are built again from the current rate after
    // the base class has done its part.
    updateNavButtonStyle(m_currentNavButton);
    if (stackedWidgetAllInfo->currentIndex() == 1 && stackedWidgetNetCheck->currentIndex() == 0) {
        // Typed characters survive this, because only boxes from m_codeIndex onwards are blanked.
        updateCodeBoxes();
    }
    updateSubEntryStyle();
}

bool CheckDeviceInfoDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        auto *label = qobject_cast<QLabel *>(watched);
        auto it = m_iconTable.constFind(label);
        if (label != nullptr && it != m_iconTable.constEnd()) {
            // Setting the stored state again lets the icon be redrawn for the label's new size.
            // The event is still passed on, so the label handles its own resize too.
            setLabelState(label, it->state);
        }
    }
    return QVDialog::eventFilter(watched, event);
}

void CheckDeviceInfoDialog::stopAllThreads()
{
    if (m_basicThread != nullptr) {
        m_basicThread->stop();
        // This wait has no time limit and blocks the caller until the run has ended, so the check
        // must react to stop promptly.
        m_basicThread->wait();
    }
    if (m_byomThread != nullptr) {
        m_byomThread->stop();
        m_byomThread->wait();
    }
    if (m_netThread != nullptr) {
        // Stopped first, then its waiting inspection woken, so the woken item reports nothing.
        m_netThread->stop();
        (void)m_netThread->stopNetCapability();
    }
    // No wait follows for this thread, the multicast one or the network one, so they may still be
    // running when this method returns.
    if (m_ultrasoundThread != nullptr) {
        m_ultrasoundThread->stop();
    }
    if (m_multicastThread != nullptr) {
        m_multicastThread->stop();
    }
}
