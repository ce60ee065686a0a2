/* The diagnosis items that other services measure, asked through the inspection service: the
 * ultrasound pick-up, the multicast capability and the network path toward a room device.
 *
 * One request waits at a time. The waiter records the item it waits for: an answer of another
 * item (a late answer of a cancelled request) updates that item's text but does not release it.
 * Every wait is bounded by the item's own time-out plus a margin and then gives the item's
 * failure value. */
#include "CheckDeviceInfo.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <atomic>
#include <cstring>

#include "InspectAnswer.h"
#include "vyra_om_inspect_client.h"

namespace {

const char kUltrasoundItem[] = "aud_ultraSoundHighFreExist_ft";
const char kMulticastItem[] = "dp_client_multicast_detect_ft";
const char kNetDiagItem[] = "dp_client_net_diag_ft";
const char kUltrasoundRequest[] = "{ \"name\":\"aud_ultraSoundHighFreExist_ft\"}";
const char kMulticastRequest[] = "{ \"name\":\"dp_client_multicast_detect_ft\"}";
const char kAbnormal[] = "Abnormal";

/* The items' own time-outs at the services that answer them, and the margin added to them. */
constexpr int kUltrasoundTimeoutMs = 6000;
constexpr int kMulticastTimeoutMs = 6000;
constexpr int kNetDiagTimeoutMs = 20000;
constexpr int kWaitMarginMs = 5000;

constexpr size_t kFixedRequestBuffer = 128;

std::atomic<int> g_boundOverrideMs{0};

/* The one wait state of the process: made before the first request, never destroyed (the
 * inspection client's thread may still call back while the process exits). */
struct InspectWait {
    QMutex mutex;
    QWaitCondition condition;
    bool answered = false;
    QString waitingFor;
    QString inspectResult = kAbnormal;
    QString netDiagResult;
};

InspectWait &Wait()
{
    static InspectWait *state = new InspectWait;
    return *state;
}

/* Marks the item as awaited and clears the flag, before the request goes out. */
void BeginWait(const char *item)
{
    InspectWait &w = Wait();
    QMutexLocker hold(&w.mutex);
    w.answered = false;
    w.waitingFor = QString::fromLatin1(item);
}

void CancelWait()
{
    InspectWait &w = Wait();
    QMutexLocker hold(&w.mutex);
    w.waitingFor.clear();
}

/* Waits for the answer or a release; false when the bound ran out first. */
bool AwaitAnswer(int itemTimeoutMs)
{
    const int override = g_boundOverrideMs.load();
    const qint64 bound = override > 0 ? override : itemTimeoutMs + kWaitMarginMs;
    InspectWait &w = Wait();
    QElapsedTimer clock;
    clock.start();
    QMutexLocker hold(&w.mutex);
    while (!w.answered) {
        const qint64 left = bound - clock.elapsed();
        if (left <= 0) {
            break;
        }
        w.condition.wait(&w.mutex, static_cast<unsigned long>(left));
    }
    const bool answered = w.answered;
    w.waitingFor.clear();
    return answered;
}

int Send(const char *item, const char *data, uint32_t dataLen)
{
    InspectItemInfo request;
    std::memset(&request, 0, sizeof(request));
    std::strncpy(request.itemName, item, sizeof(request.itemName) - 1u);
    request.paramLen = dataLen;
    request.param = data;
    return VyraOmInspectASyncRequest(&request);
}

/* The two fixed requests: the text in a zeroed buffer, its length without the NUL. */
int SendFixed(const char *item, const char *text)
{
    char buffer[kFixedRequestBuffer] = {0};
    const size_t len = std::strlen(text);
    std::memcpy(buffer, text, len);
    return Send(item, buffer, static_cast<uint32_t>(len));
}

/* The network diagnosis requests: indented JSON, the length counting the NUL. */
int SendNetDiag(const QJsonObject &cmd)
{
    QJsonObject root;
    root.insert("name", kNetDiagItem);
    root.insert("cmd", cmd);
    const QByteArray text = QJsonDocument(root).toJson();
    return Send(kNetDiagItem, text.constData(), static_cast<uint32_t>(text.size() + 1));
}

} // namespace

void InspectModuleCallBack(uint32_t msgId, uint32_t arg1, uint32_t arg2, const void *data)
{
    (void)arg1;
    (void)arg2;
    if (data == nullptr) {
        qInfo() << " inspectionItem is nullptr ";
        return;
    }
    diagnosis::InspectAnswer answer;
    if (!diagnosis::ReadInspectAnswer(msgId, *static_cast<const InspectItemResult *>(data), &answer)) {
        return;
    }
    const QString &name = answer.name;
    const QString &result = answer.result;
    const QString &text = answer.data;
    qDebug() << "InspectModuleCallBack msgid =" << msgId;
    qDebug() << "InspectModuleCallBack name =" << name << ",result =" << result << ",data=" << text;
    InspectWait &w = Wait();
    QMutexLocker hold(&w.mutex);
    if (name == kNetDiagItem) {
        w.netDiagResult = text;
    } else {
        w.inspectResult = text;
    }
    // Only the awaited item's answer releases the waiter; with nobody waiting the flag is set
    // as the next request clears it anyway.
    if (w.waitingFor.isEmpty() || w.waitingFor == name) {
        w.answered = true;
        w.condition.wakeOne();
    }
}

CheckDeviceInfo::CheckDeviceInfo() : m_facts(diagnosis::SystemFacts())
{
    (void)Wait();
    int ret = VyraOmInspectClientInit("CorvalinkUI", 11);
    qDebug() << "VyraOmInspectClientInit ret =" << ret;
    (void)VyraOmInspectNotifyCallback(InspectModuleCallBack);
    qInfo() << "CheckDeviceInfo Init.";
}

void CheckDeviceInfo::setInspectBoundMs(int ms)
{
    g_boundOverrideMs.store(ms > 0 ? ms : 0);
}

QString CheckDeviceInfo::GetMicrophonePickUp()
{
    BeginWait(kUltrasoundItem);
    int ret = SendFixed(kUltrasoundItem, kUltrasoundRequest);
    if (ret != 0) {
        CancelWait();
        qInfo() << "GetMicrophonePickUp error ret=" << ret;
        return kAbnormal;
    }
    if (!AwaitAnswer(kUltrasoundTimeoutMs)) {
        qInfo() << "GetMicrophonePickUp no answer in time";
        return kAbnormal;
    }
    InspectWait &w = Wait();
    QMutexLocker hold(&w.mutex);
    qInfo() << "GetMicrophonePickUp microphonePickUpResult.data=" << w.inspectResult;
    return w.inspectResult;
}

QStringList CheckDeviceInfo::GetMulticastCapability()
{
    BeginWait(kMulticastItem);
    int ret = SendFixed(kMulticastItem, kMulticastRequest);
    if (ret != 0) {
        CancelWait();
        qInfo() << "GetMulticastCapability error ret=" << ret;
        return {};
    }
    if (!AwaitAnswer(kMulticastTimeoutMs)) {
        qInfo() << "GetMulticastCapability no answer in time";
        return {};
    }
    QString text;
    {
        InspectWait &w = Wait();
        QMutexLocker hold(&w.mutex);
        text = w.inspectResult;
    }
    qInfo() << "GetMulticastCapability requestMsg.data=" << text;
    const char *why = nullptr;
    const QStringList values = diagnosis::ParseMulticastAnswer(text, &why);
    if (why != nullptr) {
        qInfo() << why;
    }
    return values;
}

QString CheckDeviceInfo::GetNetCapability(QString ip)
{
    QJsonObject cmd;
    cmd.insert("action", "start");
    cmd.insert("ip", ip);
    BeginWait(kNetDiagItem);
    int ret = SendNetDiag(cmd);
    InspectWait &w = Wait();
    if (ret != 0) {
        CancelWait();
        qInfo() << "GetNetCapability error ret=" << ret;
        QMutexLocker hold(&w.mutex);
        return w.netDiagResult;
    }
    qInfo() << "CheckDeviceInfo::GetNetCapability(QString ip) before ";
    if (!AwaitAnswer(kNetDiagTimeoutMs)) {
        qInfo() << "GetNetCapability no answer in time";
    }
    qInfo() << "CheckDeviceInfo::GetNetCapability(QString ip) after ";
    QString text;
    {
        QMutexLocker hold(&w.mutex);
        text = w.netDiagResult;
    }
    qInfo() << "GetNetCapability requestMsg.data=" << text;
    if (text.isEmpty()) {
        qInfo() << "GetNetCapability result.isEmpty()!";
    }
    return text;
}

bool CheckDeviceInfo::StopNetCapability()
{
    qInfo() << " StopNetCapability ";
    InspectWait &w = Wait();
    QMutexLocker hold(&w.mutex);
    w.answered = true;
    w.condition.wakeOne();
    return true;
}

bool CheckDeviceInfo::StopOmNetCapability()
{
    qInfo() << " StopOmNetCapability ";
    QJsonObject cmd;
    cmd.insert("action", "stop");
    int ret = SendNetDiag(cmd);
    if (ret != 0) {
        qInfo() << "GetNetCapability 0 error ret=" << ret;
    }
    return ret == 0;
}
