/* How the check threads' reports become what the diagnosis window shows: each item's value and
 * status icon (with the spinner of an item under check), the progress bars, the summaries and
 * the tips of the ultrasound and multicast checks. */
#include "CheckDeviceInfoDialog.h"
#include "SoundServer.h"

#include <QDebug>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QTransform>

#include "Config.h"
#include "InspectAnswer.h"

namespace {

// One turn takes four ticks of 90 degrees, so the spinner goes round once in 400 ms.
constexpr int kSpinnerMs = 100;
const char kSpinner[] = ":/image/images/31.png";

/* The picture of a state; null for a state without one. */
const char *StatePicture(int state)
{
    // The checking state has no picture here, because the spinner draws it and setLabelState
    // returns before it asks for one. A null answer makes setLabelState clear the label.
    switch (state) {
    case CheckStateUndiagnosed:
        return ":/image/images/Repair.png";
    case CheckStateNotice:
        return ":/image/images/96.png";
    case CheckStateAbnormal:
        return ":/image/images/30.png";
    case CheckStateNormal:
        return ":/image/images/135.png";
    case CheckStateWarning:
        return ":/image/images/check_result_warning.png";
    default:
        return nullptr;
    }
}

// Fits the picture into the size with its proportions kept, so one side may come out shorter than
// the label: a square picture for a 40 by 20 label becomes 20 by 20.
QPixmap Scaled(const char *picture, const QSize &size)
{
    return QPixmap(QString::fromLatin1(picture)).scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation);
}

} // namespace

// ---- Status icons ---------------------------------------------------------------------------

void CheckDeviceInfoDialog::registerIconLabel(QLabel *label)
{
    // The timer is a child of the dialog and dies with it. The lambda keeps the bare label
    // pointer, so the label must live as long as its timer can tick. Register a label once: a
    // second entry would replace the first in the table while the first timer stayed connected.
    auto *timer = new QTimer(this);
    timer->setInterval(kSpinnerMs);
    connect(timer, &QTimer::timeout, this, [this, label] { spinnerTick(label); });
    IconEntry entry;
    entry.timer = timer;
    entry.step = 0;
    // The entry starts in the checking state with its timer stopped: iconState reports checking at
    // once, but isSpinning stays false until setLabelState starts the timer.
    entry.state = CheckStateChecking;
    m_iconTable.insert(label, entry);
    label->installEventFilter(this);
}

// Draws one quarter turn for each timeout. The steps 0, 1, 2 and 3 give 0, 90, 180 and 270
// degrees, then the step wraps to 0. The picture is scaled again on each tick, so it follows a
// label that has changed its size.
void CheckDeviceInfoDialog::spinnerTick(QLabel *label)
{
    auto it = m_iconTable.find(label);
    if (it == m_iconTable.end()) {
        return;
    }
    QTransform turn;
    turn.rotate(it->step * 90);
    label->setPixmap(Scaled(kSpinner, label->size()).transformed(turn, Qt::FastTransformation));
    it->step = (it->step + 1) % 4;
}

// The one place where an icon changes its state. A checking state only starts the timer: the old
// picture stays until the first tick 100 ms later, and the spinner goes on from the angle where it
// last stopped. Every other state stops the timer and sets a fixed picture.
void CheckDeviceInfoDialog::setLabelState(QLabel *label, int state)
{
    if (label == nullptr) {
        return;
    }
    // The index operator adds an entry for a label that is not in the table yet, so the state of
    // an unregistered label is remembered too. Such a label has no timer and keeps its picture
    // when it is set to checking.
    IconEntry &entry = m_iconTable[label];
    entry.state = state;
    if (entry.timer != nullptr) {
        if (state == CheckStateChecking) {
            entry.timer->start();
            return;
        }
        // Stopped before the picture is set, since a timer left running would draw the spinner
        // over the status picture at its next tick.
        entry.timer->stop();
    } else if (state == CheckStateChecking) {
        return;
    }
    const char *picture = StatePicture(state);
    if (picture != nullptr) {
        label->setPixmap(Scaled(picture, label->size()));
    } else {
        label->setPixmap(QPixmap());
    }
}

int CheckDeviceInfoDialog::iconState(QLabel *label) const
{
    // Looks the label up without adding it: an unknown label gives the state of a default entry.
    return m_iconTable.value(label).state;
}

bool CheckDeviceInfoDialog::isSpinning(QLabel *label) const
{
    const IconEntry e = m_iconTable.value(label);
    return e.timer != nullptr && e.timer->isActive();
}

// Puts one text on each line. False means that there was nothing to show and that the label still
// has its old text, so the caller must set its own fallback. An empty list and a list of one empty
// text both give false, but two empty texts join to a line break and count as text.
bool CheckDeviceInfoDialog::setLabelTextList(QLabel *label, const QStringList &texts)
{
    const QString text = texts.join(QLatin1Char('\n'));
    if (text.isEmpty()) {
        return false;
    }
    label->setText(text);
    return true;
}

// Folds the container away when the text takes fewer than two lines and lifts the height limit
// otherwise. It measures the text the label has now, so call it after the text is set.
void CheckDeviceInfoDialog::adjustDetailHeight(QWidget *container, QLabel *label)
{
    const int lines = getTextLinesForLabel(label, label->text());
    container->setMaximumHeight(lines < 2 ? 0 : QWIDGETSIZE_MAX);
}

// ---- Progress and summary -------------------------------------------------------------------

void CheckDeviceInfoDialog::setProgress(QProgressBar *bar, int index)
{
    // Late reports give values beyond 100, which the bar's range leaves unchanged.
    bar->setValue(index * 100 / m_numCheckCount + 100 / m_numCheckCount);
}

// Reads the counters that all checks share, so it must be called after the last item has been
// counted and before another run resets them.
QString CheckDeviceInfoDialog::summary() const
{
    return tr("Abnormal(%1) , Warning(%2)").arg(m_abnormalCount).arg(m_warningCount);
}

// ---- Basic check ----------------------------------------------------------------------------

void CheckDeviceInfoDialog::slotCheckBasicInfoResult(int index, QStringList texts)
{
    qInfo() << index << " slotCheckBasicInfoResult: list =" << texts;
    // Recorded first, because a cancel takes this index as the last item that was reported and
    // marks the rows after it as undiagnosed.
    m_numCheckIndex = index;
    int state = CheckStateNormal;
    if (texts.isEmpty()) {
        state = CheckStateAbnormal;
        ++m_abnormalCount;
    }
    // The position in this table is the item number the thread reports, and the start and stop
    // handlers list their rows in the same order. The last row has no detail container to fold.
    const Item rows[] = {
        {labelBasicIconSys, labelBasicValueSys, widgetBasicSys},
        {labelBasicIconNet, labelBasicValueNet, widgetBasicNet},
        {labelBasicIconGra, labelBasicValueGra, widgetBasicGra},
        {labelBasicIconVis, labelBasicValueVis, nullptr},
    };
    if (index >= 0 && index < 4) {
        const Item &row = rows[index];
        if (!setLabelTextList(row.value, texts)) {
            row.value->setText(tr("Could not be read"));
        }
        if (row.detail != nullptr) {
            adjustDetailHeight(row.detail, row.value);
        }
        setLabelState(row.icon, state);
    }
    // The count divides in setProgress, so a report that comes before any run has set it must stop
    // here.
    if (m_numCheckCount < 1) {
        return;
    }
    setProgress(progressBarBasic, index);
    // The run ends with the report of the highest index, not after a number of reports, so the
    // thread has to report its items in rising order.
    if (index == m_numCheckCount - 1) {
        progressBarBasic->setValue(100);
        stopAllThreads();
        stackedWidgetBasicOpr->setCurrentIndex(2);
        labelCheckBasicResult->setText(summary());
        labelCheckBasicResultTip->setText(tr("Diagnostics Completed"));
    }
}

// ---- Network check --------------------------------------------------------------------------

void CheckDeviceInfoDialog::slotCheckNetInfoResult(int index, QStringList texts)
{
    // Set before the two handlers below, which read the member and not a parameter to find their
    // row.
    m_numCheckIndex = index;
    int state = CheckStateNormal;
    if (texts.isEmpty()) {
        state = CheckStateAbnormal;
        // An empty LAN answer (item 2) is "not checked", counted by its own handling.
        if (index >= 0 && index <= 1) {
            ++m_abnormalCount;
        }
    }
    // The first handler takes the items 0 to 4 and returns false for others, which then go to the
    // handler of the items 5 to 9.
    if (!handleCheckNetInfoResult(texts, state)) {
        handleCheckWifiInfoResult(texts, state);
    }
    if (m_numCheckCount < 1) {
        return;
    }
    setProgress(progressBarNet, index);
    if (index == m_numCheckCount - 1) {
        // The division in setProgress rounds down: with nine items the last one gives 8 * 100 / 9
        // + 100 / 9 = 88 + 11 = 99, so the full bar is set by hand.
        progressBarNet->setValue(100);
        stopAllThreads();
        int wifiState;
        // The flag starts as true for each run, and failed wireless items clear it. The single
        // wireless row then adds one to exactly one counter, before summary() reads them. A run in
        // which everything passes therefore ends with Abnormal(0) and Warning(1).
        if (m_isP2PAvailable) {
            labelNetValueWIFI->setText(tr("Available"));
            wifiState = CheckStateNotice;
            ++m_warningCount;
        } else {
            labelNetValueWIFI->setText(tr("Unavailable"));
            wifiState = CheckStateAbnormal;
            ++m_abnormalCount;
        }
        pushButtonCheckWifiInfo->show();
        setLabelState(labelNetIconWIFI, wifiState);
        stackedWidgetNetOpr->setCurrentIndex(1);
        labelCheckNetResult->setText(summary());
        labelCheckNetResultTip->setText(tr("Diagnostics Completed"));
    }
}

// Returns true when the item belongs to this handler, whether it passed or failed. False means
// only that the number is outside 0 to 4.
bool CheckDeviceInfoDialog::handleCheckNetInfoResult(const QStringList &texts, int state)
{
    switch (m_numCheckIndex) {
    case 0:
        if (!setLabelTextList(labelNetValueLocal, texts)) {
            labelNetValueLocal->setText(tr("Abnormal"));
        }
        adjustDetailHeight(widgetNetLocal, labelNetValueLocal);
        setLabelState(labelNetIconLoacl, state);
        return true;
    case 1:
        if (!setLabelTextList(labelNetValueEndpoint, texts)) {
            labelNetValueEndpoint->setText(tr("Abnormal"));
        }
        adjustDetailHeight(widgetNetEndPoint, labelNetValueEndpoint);
        setLabelState(labelNetIconEndpoint, state);
        return true;
    case 2: {
        qInfo() << "GetNetCapability 第2项";
        // No answer, or one without the state, means the device did not check: "not checked"
        // with the reason, never a failure of the network.
        int lanState = diagnosis::kNetDiagNotChecked;
        if (texts.isEmpty()) {
            qInfo() << "GetNetCapability result.isEmpty()!";
        } else {
            // Only the first text is read, as the JSON answer of the endpoint. An object without
            // members is logged and still goes to NetDiagState, which decides the state.
            const QJsonObject object = diagnosis::ReadAnswerObject(texts.first());
            if (object.isEmpty()) {
                qInfo() << "GetNetCapability jsonObject.isEmpty()!";
            }
            lanState = diagnosis::NetDiagState(object);
        }
        // The call fills the details page as well as giving the verdict, so it has to run for
        // every state and not just for a failure.
        if (showNetDiagState(lanState)) {
            labelNetValueConnect->setText(tr("Normal"));
            setLabelState(labelNetIconConnect, CheckStateNormal);
        } else if (lanState == diagnosis::kNetDiagNotChecked) {
            labelNetValueConnect->setText(tr("Not checked"));
            setLabelState(labelNetIconConnect, CheckStateUndiagnosed);
            pushButtonNetDetail->show();
        } else {
            // Counted here because the slot counts only empty answers of the items 0 and 1. The
            // value text is hidden and the details button shown in its stead; slotStartNet brings
            // the text back for the next run. The "not checked" branch above leaves both counters
            // alone.
            ++m_abnormalCount;
            labelNetValueConnect->hide();
            pushButtonNetDetail->show();
            setLabelState(labelNetIconConnect, CheckStateAbnormal);
        }
        return true;
    }
    case 3:
        // The thread always sends two texts; an empty list is a failed item, never read.
        setLabelState(labelOsVersionP2PIcon,
                      !texts.isEmpty() && texts.first() == QLatin1String("0") ? state : CheckStateAbnormal);
        // The first text is the verdict, with "0" for passed, and the second is the text to show.
        // With fewer than two there is nothing to show, and the wireless verdict at the end of the
        // run becomes unavailable.
        if (texts.size() < 2) {
            labelOsVersionP2PValue->setText(tr("Abnormal"));
            m_isP2PAvailable = false;
        } else {
            labelOsVersionP2PValue->setText(texts.at(1));
        }
        return true;
    case 4:
        if (!setLabelTextList(labelWIFIValueNetType, texts)) {
            labelWIFIValueNetType->setText(tr("None"));
            m_isP2PAvailable = false;
        }
        setLabelState(labelWIFIIconNetType, state);
        return true;
    default:
        return false;
    }
}

// Writes the icon and the explanation of the details page and returns true for a good connection.
// State 1 is the failure and kNetDiagNotChecked the missing answer; any other value is shown as a
// success.
bool CheckDeviceInfoDialog::showNetDiagState(int state)
{
    // The details page says what was checked, and what came of it.
    const QString what = tr("Checked: whether the endpoint and this computer reach each other on the "
                            "projection ports 4999 and 1444.");
    if (state == 1) {
        setLabelState(labelNetDiagStateIcon, CheckStateAbnormal);
        labelNetDiagStateValue->setText(
            tr("The local computer and the endpoint are not on the same network or port 4999/1444 is disabled. "
               "Check the network or firewall policy, or contact the administrator."));
        return false;
    }
    if (state == diagnosis::kNetDiagNotChecked) {
        setLabelState(labelNetDiagStateIcon, CheckStateUndiagnosed);
        labelNetDiagStateValue->setText(what + QLatin1Char('\n') +
                                        tr("Not checked: the endpoint gave no answer to this check."));
        return false;
    }
    setLabelState(labelNetDiagStateIcon, CheckStateNormal);
    labelNetDiagStateValue->setText(what + QLatin1Char('\n') + tr("Result: they do."));
    return true;
}

void CheckDeviceInfoDialog::handleCheckWifiInfoResult(const QStringList &texts, int state)
{
    // Keeps the table access below in bounds: only the items 5 to 9 have a row here, and another
    // number changes nothing.
    if (m_numCheckIndex < 5 || m_numCheckIndex > 9) {
        return;
    }
    struct Row {
        Item item;
        QString fallback;
    };
    // Built on each call, so the fallback texts are translated at the time of use. The rows follow
    // the item numbers: 5 is the first row, 7 the third and 9 the fifth.
    const Row rows[] = {
        {{labelWIFIIconNetID, labelWIFIValueNetID, widgetWIFINetID}, tr("Abnormal")},
        {{labelWIFIIconLocal, labelWIFIValueLocal, nullptr}, tr("Off")},
        {{labelAdapterP2PIcon, labelAdapterP2PValue, nullptr}, tr("No")},
        {{labelWIFIIconSwith, labelWIFIValueSwith, nullptr}, tr("Wi-Fi Direct projection matching failure")},
        {{labelNetIconWIFI, labelNetValueWIFI, nullptr}, tr("Unavailable")},
    };
    const Row &row = rows[m_numCheckIndex - 5];
    QLabel *value = row.item.value;
    QLabel *icon = row.item.icon;
    QWidget *detail = row.item.detail;
    const QString &fallback = row.fallback;
    const bool set = setLabelTextList(value, texts);
    if (!set) {
        value->setText(fallback);
        // One wireless item without text is enough to make the final verdict "Unavailable". The
        // slot reads the flag after this handler has run, so a failure of the last item still
        // counts.
        m_isP2PAvailable = false;
    }
    if (detail != nullptr) {
        adjustDetailHeight(detail, value);
    }
    // Item 7 with a text gets the notice icon instead of the normal one; without a text it keeps
    // the state the slot passed in.
    if (m_numCheckIndex == 7 && set) {
        state = CheckStateNotice;
    } else if (m_numCheckIndex == 9) {
        state = CheckStateNotice;
    }
    setLabelState(icon, state);
}

// ---- BYOM check -----------------------------------------------------------------------------

void CheckDeviceInfoDialog::slotCheckBYOMInfoResult(int index, QStringList texts)
{
    m_numCheckIndex = index;
    if (texts.isEmpty()) {
        ++m_abnormalCount;
        return;
    }
    // The first text is the item's result code, and "0" means passed. Any other code counts as one
    // abnormal item.
    const bool passed = texts.first() == QLatin1String("0");
    int state = CheckStateNormal;
    if (!passed) {
        state = CheckStateAbnormal;
        ++m_abnormalCount;
    }
    switch (index) {
    case 0:
        setLabelState(labelBYOMIconPC, state);
        labelBYOMValuePC->setText(texts.size() < 2 ? tr("Abnormal") : texts.at(1));
        break;
    case 1:
        setLabelState(labelBYOMIconDriver, state);
        // The driver check sends a code, not a text to show. A code that is not in the map is
        // shown as not supported.
        labelBYOMValueDriver->setText(m_byomDriverTexts.value(texts.first(), tr("Not supported")));
        break;
    case 2:
        setLabelState(labelBYOMIconEndPoint, state);
        labelBYOMValueEndPoint->setText(passed ? tr("Supported") : tr("Not supported"));
        break;
    case 3: {
        setLabelState(labelBYOMIconSwith, state);
        Config *config = Config::getInstance();
        // What the endpoint can do comes before the result of the switch check: if it lacks BYOM
        // the row says "Not supported", even when the check passed. Without a configuration the
        // endpoint counts as lacking it.
        const bool endpointByom = config != nullptr && config->getTempData().isSupportBYOM;
        labelBYOMValueSwith->setText(endpointByom ? (passed ? tr("Enabled") : tr("Disabled")) : tr("Not supported"));
        break;
    }
    default:
        break;
    }
    if (m_numCheckCount < 1) {
        return;
    }
    setProgress(progressBarBYOM, index);
    // A total of two means that only the PC and the driver are checked. The start handler set all
    // four icons spinning, so the two rows that get no report are stopped and explained here, and
    // the summary below adds them as Undiagnosed(2).
    if (m_numCheckCount == 2 && index == 1) {
        setLabelState(labelBYOMIconSwith, CheckStateUndiagnosed);
        setLabelState(labelBYOMIconEndPoint, CheckStateUndiagnosed);
        labelBYOMValueSwith->setText(tr("Connect to endpoint first"));
        labelBYOMValueEndPoint->setText(tr("Connect to endpoint first"));
    }
    if (index == m_numCheckCount - 1) {
        progressBarBYOM->setValue(100);
        stopAllThreads();
        stackedWidgetBYOMOpr->setCurrentIndex(2);
        QString text = summary();
        if (m_numCheckCount == 2) {
            text += tr(" , Undiagnosed(%1)").arg(2);
        }
        labelCheckBYOMResult->setText(text);
        labelCheckBYOMResultTip->setText(tr("Diagnostics Completed"));
    }
}

// ---- Ultrasound check -----------------------------------------------------------------------

void CheckDeviceInfoDialog::slotCheckUltrasoundInfoResult(int index, QStringList texts)
{
    m_numCheckIndex = index;
    qInfo() << "slotCheckUltrasoundInfoResult m_numCheckIndex =" << index;
    int state = CheckStateNormal;
    // Every answer without the word "Normal" is counted as abnormal, and a missing answer is too.
    // "Warning" then changes only the icon, not the counter.
    if (!texts.contains(QStringLiteral("Normal"))) {
        state = CheckStateAbnormal;
        ++m_abnormalCount;
    }
    if (index == 0) {
        if (texts.contains(QStringLiteral("Warning"))) {
            state = CheckStateWarning;
        }
        setLabelState(labelUltrasonicMicIcon, state);
        labelUltrasonicMicResult->setText(getUltrasoundVerdict(texts));
        // A microphone that hears nothing for want of a sound server is not at fault: the cause
        // is named instead of the microphone's possible faults.
        if (state != CheckStateNormal && !vyra::client::SoundServerAnswers()) {
            labelWarningDeviceTips->setText(tr("No sound server is running on this computer, so no microphone can be "
                                               "heard. Start the sound server and check again."));
        } else {
            labelWarningDeviceTips->setText(getUltrasoundInspectTips(texts, m_ultrasoundTips));
        }
        // The start handler hid this block, so an old tip does not show during a new check.
        widgetUltrasonicDevice->show();
    }
    if (m_numCheckCount < 1) {
        return;
    }
    setProgress(progressBarUltrasonic, index);
    if (index == m_numCheckCount - 1) {
        progressBarUltrasonic->setValue(100);
        widgetOnlineCustomerService->show();
        stopAllThreads();
        stackedUltrasonic->setCurrentIndex(2);
        labelCheckUltrasonicResultTip->setText(tr("Diagnostics Completed"));
    }
}

// Turns the service's word into a translated one, going by the first text alone. An empty list and
// an unknown word both read as abnormal.
QString CheckDeviceInfoDialog::getUltrasoundVerdict(const QStringList &texts)
{
    if (texts.isEmpty()) {
        return tr("Abnormal");
    }
    if (texts.first() == QLatin1String("Normal")) {
        return tr("Normal");
    }
    if (texts.first() == QLatin1String("Warning")) {
        return tr("Warning");
    }
    return tr("Abnormal");
}

// Looks the tip up by the first text. Without an answer or a matching tip it logs the case and
// returns an empty string, which leaves the tip label blank.
QString CheckDeviceInfoDialog::getUltrasoundInspectTips(const QStringList &result, const QMap<QString, QString> &tips)
{
    if (result.isEmpty()) {
        qInfo() << "getUltrasoundInspectTips error! Inspect res is isEmpty.";
        return QString();
    }
    auto it = tips.constFind(result.first());
    if (it != tips.constEnd()) {
        return it.value();
    }
    qInfo() << "getUltrasoundInspectTips error! tips is not exit.inspectRes =" << result.first();
    return QString();
}

// ---- Multicast check ------------------------------------------------------------------------

void CheckDeviceInfoDialog::slotCheckMulticastInfoResult(int index, QStringList texts)
{
    // The stop handler compares its own time with this one, so the time is stored before the
    // result page is built.
    m_lastActionTime = nowMs();
    m_numCheckIndex = index;
    qInfo() << "slotCheckMulticastInfoResult resList =" << texts;
    // A usable answer has exactly three texts: endpoint, multicast and network, in this order. A
    // failed request gives an empty list and ends here, with all three rows marked abnormal.
    if (texts.size() != 3) {
        for (QLabel *icon : {labelEndpointIcon, labelMulticastIcon, labelNetworkIcon}) {
            setLabelState(icon, CheckStateAbnormal);
        }
        for (QLabel *value : {labelEndpointValue, labelMulticastValue, labelNetworkMulticastValue}) {
            value->setText(tr("Not supported"));
        }
        m_abnormalCount = 3;
    } else {
        widgetMulticastTips2->show();
        widgetNetworkTips2->show();
        // Runs before the cases below, because it shows tips and sets counters that they then hide
        // or overwrite. In the other order the hidden tips would come back.
        showMulticastItems(texts);
        const QString &endpoint = texts.at(0);
        if (endpoint == QLatin1String("not_connected")) {
            labelEndpointCapabilityTips->hide();
            labelMulticastCapabilityTips->hide();
            labelNetworkCapabilityTips->hide();
        } else if (endpoint == QLatin1String("supported")) {
            if (texts.at(1) != QLatin1String("supported")) {
                // The network row is hidden in this case, so its share of the counters must go as
                // well. For supported, unsupported and a good network, showMulticastItems has set
                // the warning count to 1; the assignments make the summary Abnormal(1) ,
                // Warning(0).
                m_abnormalCount = 1;
                m_warningCount = 0;
                widget_network->hide();
                widgetNetworkTips2->hide();
            }
        } else {
            m_abnormalCount = 1;
            m_warningCount = 0;
            // The list type is spelled out because labels and plain widgets are mixed, and the
            // compiler could not deduce one pointer type from them.
            for (QWidget *w : std::initializer_list<QWidget *>{widget_Multicast62, widgetMulticastTips2,
                                                                labelMulticastCapabilityTips, widget_network,
                                                                widgetNetworkTips2, labelNetworkCapabilityTips}) {
                w->hide();
            }
        }
    }
    labelCheckMulticastResult->setText(summary());
    progressBarMulticast->setValue(100);
    stopAllThreads();
    stackedWidgetMulticast->setCurrentIndex(2);
    labelCheckMulticastResultTip->setText(tr("Diagnostics Completed"));
}

void CheckDeviceInfoDialog::showMulticastItems(const QStringList &texts)
{
    const QString endpoint = texts.value(0);
    int state;
    if (endpoint != QLatin1String("supported")) {
        labelEndpointCapabilityTips->setText(endpoint == QLatin1String("multicast_detect_err")
                                                 ? m_multicastUnsupportedTip
                                                 : m_mirrorUnsupportedTip);
        labelEndpointCapabilityTips->show();
        state = CheckStateAbnormal;
    } else {
        labelEndpointCapabilityTips->hide();
        state = CheckStateNormal;
    }
    setLabelState(labelEndpointIcon, state);
    // The map holds a list of texts for each endpoint word. Both a missing word and an empty list
    // fall back to "Not supported", which also keeps first() from being called on an empty list.
    auto it = m_multicastResultTexts.constFind(endpoint);
    labelEndpointValue->setText(it != m_multicastResultTexts.constEnd() && !it->isEmpty() ? it->first()
                                                                                          : tr("Not supported"));

    if (texts.value(1) == QLatin1String("supported")) {
        labelMulticastValue->setText(tr("Supported"));
        labelMulticastCapabilityTips->hide();
        setLabelState(labelMulticastIcon, CheckStateNormal);
    } else {
        labelMulticastValue->setText(tr("Not supported"));
        labelMulticastCapabilityTips->show();
        setLabelState(labelMulticastIcon, CheckStateAbnormal);
    }

    // Anything except network_err counts as a warning, not as normal, so three good answers still
    // give Abnormal(0) , Warning(1). The count is assigned because this row is the only source of
    // warnings in this check.
    if (texts.value(2) != QLatin1String("network_err")) {
        labelNetworkMulticastValue->setText(tr("No abnormalities were diagnosed"));
        labelNetworkCapabilityTips->setText(tr("It is recommended to use the recommended router."));
        m_warningCount = 1;
        setLabelState(labelNetworkIcon, CheckStateWarning);
    } else {
        labelNetworkMulticastValue->setText(tr("Not supported"));
        labelNetworkCapabilityTips->setText(
            tr("The possible cause is that the network connected to the service does not support multicast, or the "
               "firewall of the computer has been enabled to block the Corvalink."));
        ++m_abnormalCount;
        setLabelState(labelNetworkIcon, CheckStateAbnormal);
    }
    labelNetworkCapabilityTips->show();
}
