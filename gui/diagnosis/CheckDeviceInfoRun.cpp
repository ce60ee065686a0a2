/* How the diagnosis window drives its checks: the page openers, start, stop and restart of each
 * check, the one set of counters they share, the exit button, the error toast, the percentage
 * labels, and the network check with its endpoint lookup. */
#include "CheckDeviceInfoDialog.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <new>

#include "Config.h"
#include "QHelpDialog.h"
#include "corvalink_sdk_interfaces.h"

namespace {

/* The multicast stop is ignored this soon after a multicast result. */
constexpr qint64 kMulticastStopGuardMs = 200;

} // namespace

// Clears what the last run left and sets the icons spinning. The detail container is not touched,
// so callers may pass null for it.
void CheckDeviceInfoDialog::startItems(const QList<Item> &items)
{
    for (const Item &item : items) {
        setLabelState(item.icon, CheckStateChecking);
        item.value->setText(QString());
    }
}

// The index -1 stands for "no item reported yet", which makes every row count as undiagnosed if
// the run is cancelled at once. The total is not reset here: the caller sets m_numCheckCount for
// its own check.
void CheckDeviceInfoDialog::resetRun()
{
    m_numCheckIndex = -1;
    m_abnormalCount = 0;
    m_warningCount = 0;
}

// Also ends the spinner, through setLabelState. The text is set before the height is adjusted,
// because the height is measured from it.
void CheckDeviceInfoDialog::markUndiagnosed(const Item &item)
{
    setLabelState(item.icon, CheckStateUndiagnosed);
    item.value->setText(tr("Undiagnosed"));
    if (item.detail != nullptr) {
        adjustDetailHeight(item.detail, item.value);
    }
}

// ---- Page openers ---------------------------------------------------------------------------

void CheckDeviceInfoDialog::on_pushButtonNew_clicked()
{
    qInfo() << "on_pushButtonNew_clicked";
    updateNavButtonStyle(pushButtonNew);
    // Without a controller nothing can tell whether ultrasound works: the entry stays hidden.
    const bool ultrasound = m_controller != nullptr && m_controller->IsSupportUltrasoundScan() != 0;
    ultrasonicWaveWidget->setVisible(ultrasound);
    qInfo() << "ultrasonicWaveDiagnosis state:" << (ultrasound ? "true" : "false");
    multicastWidget->show();
    widgetNewFuncTitle->show();
    // The section has no page of its own, so it opens on the BYOM page, and that call also stops
    // the checks that are running.
    on_pushButtonNewBYOM_clicked();
}

void CheckDeviceInfoDialog::on_pushButtonNewBYOM_clicked()
{
    qInfo() << "on_pushButtonNewBYOM_clicked";
    // The flag is cleared by the exit button. The first visit after that starts at the strip's
    // first page with the list hidden; later visits keep the results of the last run.
    if (!m_byomOpened) {
        m_byomOpened = true;
        scrollAreaBYOMInfoList->hide();
        stackedWidgetBYOMOpr->setCurrentIndex(0);
    }
    updateNavButtonStyle(pushButtonNewBYOM);
    stopAllDiagnosis();
    stackedWidgetAllInfo->setCurrentIndex(2);
    updateSubEntryStyle();
    showConnectHints();
}

void CheckDeviceInfoDialog::on_ultrasonicWaveDiagnosis_clicked()
{
    qInfo() << "on_ultrasonicWaveDiagnosis_clicked ";
    widgetOnlineCustomerService->hide();
    if (!m_ultrasonicOpened) {
        m_ultrasonicOpened = true;
        stackedUltrasonic->setCurrentIndex(0);
    }
    stopAllDiagnosis();
    stackedWidgetAllInfo->setCurrentIndex(4);
    updateSubEntryStyle();
}

void CheckDeviceInfoDialog::on_multicastDiagnosis_clicked()
{
    qInfo() << "on_multicastDiagnosis_clicked ";
    updateNavButtonStyle(multicastDiagnosis);
    if (!m_multicastOpened) {
        m_multicastOpened = true;
        // Done before the strip goes back to page 0: stopAllDiagnosis knows a running multicast
        // check by page 1, so the other order would leave it running.
        stopAllDiagnosis();
        scrollAreaMulticastInfoList->hide();
        stackedWidgetMulticast->setCurrentIndex(0);
    }
    stackedWidgetAllInfo->setCurrentIndex(6);
    updateSubEntryStyle();
    showConnectHints();
}

// Finds running checks by the page their strip shows, not by asking the threads. A strip must
// therefore be on its running page for as long as its check runs. The stop handlers move their
// strip to the result page, so a cancelled check is not cancelled a second time.
void CheckDeviceInfoDialog::stopAllDiagnosis()
{
    qInfo() << "stopAllDiagnosis";
    if (stackedWidgetBasicOpr->currentIndex() == 1) {
        on_pushButtonStopBac_clicked();
    }
    // The network strip has no start page: 0 is its running page and 1 its result page, where the
    // other strips use 1 and 2.
    if (stackedWidgetNetOpr->currentIndex() == 0) {
        on_pushButtonStopNet_clicked();
    }
    if (stackedWidgetBYOMOpr->currentIndex() == 1) {
        on_pushButtonStopBYOM_clicked();
    }
    if (stackedUltrasonic->currentIndex() == 1) {
        on_pushButtonStopUltrasonic_clicked();
    }
    if (stackedWidgetMulticast->currentIndex() == 1) {
        on_pushButtonStopMulticast_clicked();
    }
}

void CheckDeviceInfoDialog::on_pushButtonExit_clicked()
{
    qInfo() << "on_pushButtonExit_clicked";
    // With the flags cleared, each page begins at its start page when it is next opened, instead
    // of showing old results.
    m_basicOpened = false;
    m_netOpened = false;
    m_byomOpened = false;
    m_ultrasonicOpened = false;
    m_multicastOpened = false;
    close();
}

void CheckDeviceInfoDialog::showErrorToast(int errCode)
{
    qInfo() << "showErrorToast errCode =" << errCode;
    // Made on first use and kept for later errors; as a child of the dialog it is deleted with it.
    // If there is no memory for it, the message is dropped and the dialog goes on.
    if (m_errorToast == nullptr) {
        m_errorToast = new (std::nothrow) QHelpDialog(this);
        if (m_errorToast == nullptr) {
            return;
        }
    }
    m_errorToast->SetTipsID(static_cast<HELPDIALOGBYOMTIPS>(errCode));
}

// ---- Basic check ----------------------------------------------------------------------------

void CheckDeviceInfoDialog::on_pushButtonStartBac_clicked()
{
    qInfo() << "on_pushButtonStartBac_clicked";
    scrollAreaBasicInfoList->show();
    startItems({{labelBasicIconSys, labelBasicValueSys, nullptr},
                {labelBasicIconNet, labelBasicValueNet, nullptr},
                {labelBasicIconGra, labelBasicValueGra, nullptr},
                {labelBasicIconVis, labelBasicValueVis, nullptr}});
    stackedWidgetBasicOpr->setCurrentIndex(1);
    progressBarBasic->setValue(0);
    // All checks share one index and one set of counters, so the threads are stopped before
    // resetRun clears them for the new run.
    stopAllThreads();
    if (m_basicThread != nullptr) {
        // Set before the thread starts, because the result slot divides by it and uses it to
        // recognise the last item. It must match the number of rows.
        m_numCheckCount = 4;
        resetRun();
        m_basicThread->start();
    }
}

void CheckDeviceInfoDialog::on_pushButtonStopBac_clicked()
{
    qInfo() << "on_pushButtonStopBac_clicked";
    cancelFourItems(labelCheckBasicResultTip, scrollAreaBasicInfoList, stackedWidgetBasicOpr, labelCheckBasicResult,
                    {{labelBasicIconSys, labelBasicValueSys, widgetBasicSys},
                     {labelBasicIconNet, labelBasicValueNet, widgetBasicNet},
                     {labelBasicIconGra, labelBasicValueGra, widgetBasicGra},
                     {labelBasicIconVis, labelBasicValueVis, nullptr}});
}

// Shared by the basic and the BYOM check. The items have to be in the order in which the thread
// reports them, because the position in the list is compared with the last reported index.
// Cancelled after item 1, the rows 0 and 1 keep their results, the rows 2 and 3 become undiagnosed
// and the summary says 3 - 1 = 2. Before any report the index is -1 and the number is 4.
void CheckDeviceInfoDialog::cancelFourItems(QLabel *tip, QWidget *list, QStackedWidget *strip, QLabel *result,
                                            const QList<Item> &items)
{
    tip->setText(tr("Diagnostics canceled"));
    list->show();
    strip->setCurrentIndex(2);
    // Three less the index for the basic and the BYOM check alike, whatever the BYOM total.
    result->setText(tr("Abnormal(%1) , Warning(%2) , Undiagnosed(%3)")
                        .arg(m_abnormalCount)
                        .arg(m_warningCount)
                        .arg(3 - m_numCheckIndex));
    stopAllThreads();
    for (int position = 0; position < items.size(); ++position) {
        if (position > m_numCheckIndex) {
            markUndiagnosed(items.at(position));
        }
    }
}

void CheckDeviceInfoDialog::on_pushButtonReStartBac_clicked()
{
    qInfo() << "on_pushButtonReStartBac_clicked";
    on_pushButtonStartBac_clicked();
    progressBarBasic->setValue(0);
}

void CheckDeviceInfoDialog::on_progressBarBasic_valueChanged(int value)
{
    // Only %1 is replaced and the second percent sign stays in the text, so 25 is shown as 25%.
    labelProgressBasValue->setText(QStringLiteral("%1%").arg(value));
}

void CheckDeviceInfoDialog::on_progressBarNet_valueChanged(int value)
{
    labelProgressNetValue->setText(QStringLiteral("%1%").arg(value));
}

void CheckDeviceInfoDialog::on_progressBarBYOM_valueChanged(int value)
{
    labelProgressBYOMValue->setText(QStringLiteral("%1%").arg(value));
}

// ---- BYOM check -----------------------------------------------------------------------------

void CheckDeviceInfoDialog::on_pushButtonStartBYOM_clicked()
{
    qInfo() << "on_pushButtonStartBYOM_clicked";
    scrollAreaBYOMInfoList->show();
    startItems({{labelBYOMIconPC, labelBYOMValuePC, nullptr},
                {labelBYOMIconDriver, labelBYOMValueDriver, nullptr},
                {labelBYOMIconEndPoint, labelBYOMValueEndPoint, nullptr},
                {labelBYOMIconSwith, labelBYOMValueSwith, nullptr}});
    stackedWidgetBYOMOpr->setCurrentIndex(1);
    progressBarBYOM->setValue(0);
    stopAllThreads();
    // Two items can be checked without an endpoint, and this is also the total when there is no
    // controller. A share status of 2 or less adds the endpoint and the switch check. The result
    // slot recognises the short run by this total and fills in the two remaining rows.
    m_numCheckCount = 2;
    if (m_controller != nullptr && m_controller->GetShareStatus() <= 2) {
        m_numCheckCount = 4;
    }
    if (m_byomThread != nullptr) {
        resetRun();
        m_byomThread->start();
    }
}

void CheckDeviceInfoDialog::on_pushButtonStopBYOM_clicked()
{
    qInfo() << "on_pushButtonStopBYOM_clicked";
    cancelFourItems(labelCheckBYOMResultTip, scrollAreaBYOMInfoList, stackedWidgetBYOMOpr, labelCheckBYOMResult,
                    {{labelBYOMIconPC, labelBYOMValuePC, nullptr},
                     {labelBYOMIconDriver, labelBYOMValueDriver, nullptr},
                     {labelBYOMIconEndPoint, labelBYOMValueEndPoint, nullptr},
                     {labelBYOMIconSwith, labelBYOMValueSwith, nullptr}});
}

void CheckDeviceInfoDialog::on_pushButtonReStartBYOM_clicked()
{
    qInfo() << "on_pushButtonReStartBYOM_clicked";
    on_pushButtonStartBYOM_clicked();
}

// ---- Ultrasound check -----------------------------------------------------------------------

void CheckDeviceInfoDialog::on_pushButtonStartUltrasonic_clicked()
{
    qInfo() << "on_pushButtonStartUltrasonic_clicked";
    Config *config = Config::getInstance();
    // Checked before anything is changed: with ultrasound switched off, the page keeps its last
    // result and no thread is stopped.
    if (config == nullptr || !config->isOpenOfUltrasound()) {
        showErrorToast(HELP_TIP_ENABLE_ULTRASOUND);
        return;
    }
    scrollAreaInfoList->show();
    startItems({{labelUltrasonicMicIcon, labelUltrasonicMicResult, nullptr}});
    labelCheckUltrasonicResult->hide();
    labelWarningDeviceTips->setWordWrap(true);
    labelWarningDeviceTips->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    widgetUltrasonicDevice->hide();
    stackedUltrasonic->setCurrentIndex(1);
    progressBarUltrasonic->setValue(0);
    stopAllThreads();
    if (m_ultrasoundThread != nullptr) {
        // There is one item, so its report gives 0 + 100 = 100 percent and ends the run.
        m_numCheckCount = 1;
        resetRun();
        m_ultrasoundThread->start();
    }
}

void CheckDeviceInfoDialog::on_pushButtonStopUltrasonic_clicked()
{
    qInfo() << "on_pushButtonStopUltrasonic_clicked m_numCheckIndex =" << m_numCheckIndex;
    stackedUltrasonic->setCurrentIndex(2);
    labelCheckUltrasonicResultTip->setText(tr("Diagnostics canceled"));
    stopAllThreads();
    // An index of 0 means that the microphone has already reported, and its result then stays
    // visible after the cancel.
    if (m_numCheckIndex < 0) {
        markUndiagnosed({labelUltrasonicMicIcon, labelUltrasonicMicResult, nullptr});
    }
}

void CheckDeviceInfoDialog::on_pushButtonReStartUltrasonic_clicked()
{
    qInfo() << "pushButtonReStartUltrasonic_clicked";
    widgetOnlineCustomerService->hide();
    on_pushButtonStartUltrasonic_clicked();
}

// ---- Multicast check ------------------------------------------------------------------------

void CheckDeviceInfoDialog::on_pushButtonStartMulticast_clicked()
{
    qInfo() << "on_pushButtonStartMulticast_clicked";
    scrollAreaMulticastInfoList->show();
    Config *config = Config::getInstance();
    // Without an endpoint there is nothing to ask, so the result page is filled in directly and no
    // thread is started.
    if (config == nullptr || !config->getTempData().isConnected) {
        preMulticastDiagnostics();
        return;
    }
    // An earlier result may have hidden these two rows, so both are shown again before their icons
    // start to spin.
    widget_network->show();
    widget_Multicast62->show();
    startItems({{labelEndpointIcon, labelEndpointValue, nullptr},
                {labelMulticastIcon, labelMulticastValue, nullptr},
                {labelNetworkIcon, labelNetworkMulticastValue, nullptr}});
    labelEndpointCapabilityTips->hide();
    labelMulticastCapabilityTips->hide();
    labelNetworkCapabilityTips->hide();
    stackedWidgetMulticast->setCurrentIndex(1);
    progressBarMulticast->setValue(0);
    stopAllThreads();
    // One report carries the results of all three rows, so the total is 1 and not 3.
    m_numCheckCount = 1;
    if (m_multicastThread != nullptr) {
        resetRun();
        m_multicastThread->start();
    }
}

// Shows a finished page without a run. The numbers in the summary are fixed, since the shared
// counters may still belong to another check.
void CheckDeviceInfoDialog::preMulticastDiagnostics()
{
    qInfo() << "preMulticastDiagnostics";
    widget_network->show();
    widget_Multicast62->show();
    for (QLabel *icon : {labelEndpointIcon, labelMulticastIcon, labelNetworkIcon}) {
        setLabelState(icon, CheckStateUndiagnosed);
    }
    for (QLabel *value : {labelEndpointValue, labelMulticastValue, labelNetworkMulticastValue}) {
        value->setText(tr("Connect to endpoint first"));
    }
    labelEndpointCapabilityTips->hide();
    labelMulticastCapabilityTips->hide();
    labelNetworkCapabilityTips->hide();
    labelCheckMulticastResult->setText(tr("Abnormal(%1) , Warning(%2) , Undiagnosed(%3)").arg(0).arg(0).arg(3));
    stackedWidgetMulticast->setCurrentIndex(2);
    labelCheckMulticastResultTip->setText(tr("Diagnostics Completed"));
}

void CheckDeviceInfoDialog::on_pushButtonStopMulticast_clicked()
{
    qInfo() << "on_pushButtonStopMulticast_clicked";
    // A result that arrived just before the click wins. With a result at 1000 ms, a click at 1150
    // ms is 150 ms later and is ignored, while a click at 1200 ms goes through. The return leaves
    // the strip, the texts and the threads as the result slot left them.
    if (nowMs() - m_lastActionTime < kMulticastStopGuardMs) {
        qInfo() << "on_pushButtonStopMulticast_clicked diagnostics callback!";
        return;
    }
    stackedWidgetMulticast->setCurrentIndex(2);
    labelCheckMulticastResultTip->setText(tr("Diagnostics canceled"));
    stopAllThreads();
    if (m_numCheckIndex < 0) {
        markUndiagnosed({labelEndpointIcon, labelEndpointValue, nullptr});
        markUndiagnosed({labelMulticastIcon, labelMulticastValue, nullptr});
        markUndiagnosed({labelNetworkIcon, labelNetworkMulticastValue, nullptr});
    }
    // The three rows are reported together, so a cancelled run has either all of them or none. The
    // numbers are therefore fixed at three undiagnosed.
    labelCheckMulticastResult->setText(tr("Abnormal(%1) , Warning(%2) , Undiagnosed(%3)").arg(0).arg(0).arg(3));
}

void CheckDeviceInfoDialog::on_pushButtonReStartMulticast_clicked()
{
    qInfo() << "on_pushButtonReStartMulticast_clicked";
    on_pushButtonStartMulticast_clicked();
}

// ---- Network check --------------------------------------------------------------------------

void CheckDeviceInfoDialog::on_pushButtonNet_clicked()
{
    qInfo() << "on_pushButtonNet_clicked";
    if (!m_netOpened) {
        m_netOpened = true;
        stackedWidgetNetCheck->setCurrentIndex(0);
        setLabelState(labelNetIconLoacl, CheckStateUndiagnosed);
        setLabelState(labelNetIconWIFI, CheckStateUndiagnosed);
        setLabelState(labelNetIconEndpoint, CheckStateUndiagnosed);
        setLabelState(labelNetIconConnect, CheckStateUndiagnosed);
    }
    // Leaves no check running behind the page that opens, the network check included: its strip on
    // page 0 counts as running.
    stopAllDiagnosis();
    stackedWidgetAllInfo->setCurrentIndex(1);
    widgetNewFuncTitle->hide();
    ultrasonicWaveWidget->hide();
    multicastWidget->hide();
    updateNavButtonStyle(pushButtonNet);
    m_codeIndex = codeFirst();
    updateCodeBoxes();
}

void CheckDeviceInfoDialog::on_pushButtonStartNet_clicked()
{
    QString code;
    // Joins the boxes from codeFirst() up to, but not including, codeEnd(). An empty box adds
    // nothing, so the code can be shorter than the number of boxes.
    for (int i = codeFirst(); i < codeEnd(); ++i) {
        code += m_codeLabels[i]->text();
    }
    qInfo() << "on_pushButtonStartNet_clicked";
    slotStartNet(code);
}

void CheckDeviceInfoDialog::slotStartNet(QString code)
{
    // If the lookup runs into its time limit, finishLookup hands this list to the thread as it is.
    // Addresses from an earlier code must not be in it.
    m_discoveredIpList.clear();
    stackedWidgetNetCheck->setCurrentIndex(1);
    m_codeIndex = codeFirst();
    updateCodeBoxes();
    setLabelState(labelNetIconLoacl, CheckStateChecking);
    setLabelState(labelNetIconWIFI, CheckStateChecking);
    setLabelState(labelNetIconEndpoint, CheckStateChecking);
    setLabelState(labelNetIconConnect, CheckStateChecking);
    labelNetValueConnect->setText(QString());
    // A failed connection hides this label to make room for the details button, so each start has
    // to show it again.
    labelNetValueConnect->show();
    labelNetValueEndpoint->setText(QString());
    labelNetValueWIFI->setText(QString());
    labelNetValueLocal->setText(QString());
    pushButtonCheckWifiInfo->hide();
    pushButtonNetDetail->hide();
    stackedWidgetNetOpr->setCurrentIndex(0);
    progressBarNet->setValue(0);
    // Wait for the lookup in a state of the dialog: the answer or the time limit ends it, a
    // cancel drops it. A start during the wait replaces the one that waits.
    m_pendingCode = code;
    // Set before the signal goes out. With a direct connection the answer could arrive inside the
    // emit, and finishLookup would ignore it if the flag were still false.
    m_lookupPending = true;
    m_lookupTimer->start();
    emit signalStartDiscoverIP(code);
}

// Starts the thread once the addresses are in or the time is up. Whichever comes first clears the
// flag and stops the timer, so the other finds nothing pending and a lookup starts at most one
// run.
void CheckDeviceInfoDialog::finishLookup()
{
    if (!m_lookupPending) {
        return; // a late answer: stored by slotFinishDiscoverIP, never used
    }
    m_lookupPending = false;
    m_lookupTimer->stop();
    stopAllThreads();
    if (m_netThread != nullptr) {
        // Nine items with the numbers 0 to 8, so the report of item 8 ends the run.
        m_numCheckCount = 9;
        resetRun();
        // Taken as available until an item says otherwise. The result slots only ever clear this
        // flag, so a run that did not set it would inherit the failure of the one before.
        m_isP2PAvailable = true;
        // The code and the addresses are handed over before start(), so that the thread has them
        // when it begins to run.
        m_netThread->setProjectCode(m_pendingCode);
        m_netThread->setIpList(m_discoveredIpList);
        m_netThread->start();
    }
}

void CheckDeviceInfoDialog::on_pushButtonStopNet_clicked()
{
    qInfo() << "on_pushButtonStopNet_clicked";
    // A cancel during the lookup drops the start that waits for it.
    m_lookupPending = false;
    m_lookupTimer->stop();
    stackedWidgetNetOpr->setCurrentIndex(1);
    pushButtonCheckWifiInfo->show();
    labelCheckNetResultTip->setText(tr("Diagnostics canceled"));
    // The thread is told to stop before its waiting inspection is woken: a woken item then
    // reports nothing after the cancel.
    if (m_netThread != nullptr) {
        m_netThread->stop();
        (void)m_netThread->stopOmNetCapability();
    }
    stopAllThreads();

    // Copied because the member is reset at the end, while the rows and the summary still need the
    // last reported index.
    const int index = m_numCheckIndex;
    // A row of the main page is undiagnosed while the index is below its item number: 0 for the
    // local address, 1 for the endpoint, 2 for the connection. Rows that have reported keep their
    // result.
    if (index < 0) {
        markUndiagnosed({labelNetIconLoacl, labelNetValueLocal, widgetNetLocal});
    }
    if (index <= 0) {
        markUndiagnosed({labelNetIconEndpoint, labelNetValueEndpoint, widgetNetEndPoint});
    }
    if (index <= 1) {
        markUndiagnosed({labelNetIconConnect, labelNetValueConnect, nullptr});
    }
    // The wireless row sums up the items from 3 on. If none of them has reported it is
    // undiagnosed; if the cancel came among them the verdict is incomplete and the row says
    // "Unavailable".
    if (index <= 2) {
        markUndiagnosed({labelNetIconWIFI, labelNetValueWIFI, nullptr});
        markUndiagnosed({labelWIFIIconNetType, labelWIFIValueNetType, nullptr});
    } else {
        labelNetValueWIFI->setText(tr("Unavailable"));
        setLabelState(labelNetIconWIFI, CheckStateAbnormal);
    }
    if (index <= 3) {
        markUndiagnosed({labelOsVersionP2PIcon, labelOsVersionP2PValue, nullptr});
    }
    if (index <= 4) {
        markUndiagnosed({labelWIFIIconNetID, labelWIFIValueNetID, widgetWIFINetID});
    }
    if (index <= 5) {
        markUndiagnosed({labelWIFIIconLocal, labelWIFIValueLocal, nullptr});
    }
    if (index <= 6) {
        markUndiagnosed({labelWIFIIconSwith, labelWIFIValueSwith, nullptr});
    }
    if (index <= 7) {
        markUndiagnosed({labelAdapterP2PIcon, labelAdapterP2PValue, nullptr});
    }

    QString text = tr("Abnormal(%1) , Warning(%2)").arg(m_abnormalCount).arg(m_warningCount);
    // Counts the four rows of the main page only. A cancel before the first report gives 3 + 1 =
    // 4, a cancel after item 1 leaves the connection and the wireless row, 3 - 1 = 2. From item 3
    // on no main row is open and the part is left out.
    if (index <= 2) {
        text += tr(" , Undiagnosed(%1)").arg(3 - index);
    }
    labelCheckNetResult->setText(text);
    m_numCheckIndex = -1;
}

void CheckDeviceInfoDialog::on_pushButtonReStartNet_clicked()
{
    // Unlike the other checks, a restart does not run at once: it goes back to the page where the
    // code is entered.
    stackedWidgetNetCheck->setCurrentIndex(0);
    stopAllThreads();
}

void CheckDeviceInfoDialog::on_pushButtonCheckWifiInfo_clicked()
{
    // Only the page changes here and in the three handlers below. The results stay in their
    // labels, so the user can go to the details and back without a new check.
    stackedWidgetAllInfo->setCurrentIndex(3);
}

void CheckDeviceInfoDialog::on_pushButtonNetDetail_clicked()
{
    stackedWidgetAllInfo->setCurrentIndex(5);
}

void CheckDeviceInfoDialog::on_pushButtonBackFunc2_clicked()
{
    stackedWidgetAllInfo->setCurrentIndex(1);
}

void CheckDeviceInfoDialog::on_pushButtonBackFunc4_clicked()
{
    stackedWidgetAllInfo->setCurrentIndex(1);
}
