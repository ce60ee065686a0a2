// The link's interface to the media-process service and its stream layer: the callbacks, the
// conditions of opening, client messages with their resend store, and the switch status.
#include <time.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "hid_interface.h"
#include "mp_config.h"
#include "usb_control.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_os_queue.h"

namespace {

constexpr uint32_t kResendSlots = 10;
constexpr uint32_t kResendWindowMs = 2000;

struct ResendEntry {
    uint32_t msgId;
    uint8_t data[HID_REPORT_LEN];
    uint32_t length;
};

struct Interface {
    std::recursive_mutex lock; // open, close request, TryToOpen
    std::atomic<HidNotifyCallback> notify{nullptr};
    std::atomic<HidSwitchStatusCallback> switchStatus{nullptr};
    std::atomic<bool> streamTaskReady{false};
    std::atomic<bool> openRequested{false};

    std::mutex statusLock; // the last status with its time and the resend store
    uint8_t lastStatus = 0;
    uint32_t lastTime = 0;
    ResendEntry resend[kResendSlots] = {};
    uint32_t resendIndex = 0;
    uint32_t resendCount = 0;
};

Interface &Iface()
{
    static Interface *iface = new Interface();
    return *iface;
}

uint32_t RealNowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

int64_t RealWallSeconds()
{
    return static_cast<int64_t>(time(nullptr));
}

std::atomic<uint32_t (*)()> g_now{RealNowMs};
std::atomic<int64_t (*)()> g_wall{RealWallSeconds};
std::atomic<uint32_t> g_testIds{0};

uint32_t Get16(const uint8_t *at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8;
}

void TryToOpen()
{
    Interface &iface = Iface();
    std::lock_guard<std::recursive_mutex> hold(iface.lock);
    USBcontrol *control = USBcontrol::GetInstance();
    if (control->State() == OPENED) {
        HID_INFO("state %d, return", static_cast<int>(control->State()));
        return;
    }
    const bool callback = iface.notify.load() != nullptr;
    const bool ready = iface.streamTaskReady.load();
    const bool requested = iface.openRequested.load();
    if (!callback || !ready || !requested) {
        HID_ERR("usb open failed %s %d %d", callback ? "not null" : "null", ready ? 1 : 0, requested ? 1 : 0);
        return;
    }
    LinuxHIDEvent::SetEnable(true);
    const int32_t res = control->Open();
    HID_INFO("usb open res %d", res);
}

uint32_t ConfiguredId(const char *key)
{
    uint32_t value = 0;
    if (MediaProcessConfigGetU32(key, &value) != 0) {
        return 0;
    }
    return value;
}

// Only a whole report is sent: anything shorter is refused before a byte of it is read.
bool WholeReport(const uint8_t *message, uint32_t length)
{
    return message != nullptr && length >= HID_REPORT_LEN;
}

} // namespace

uint32_t HidNowMs()
{
    return g_now.load(std::memory_order_acquire)();
}

int64_t HidWallSeconds()
{
    return g_wall.load(std::memory_order_acquire)();
}

void HidLinkIds(uint16_t *vendorId, uint16_t *productId)
{
    const uint32_t ids = g_testIds.load();
    if (ids != 0) {
        *vendorId = static_cast<uint16_t>(ids >> 16);
        *productId = static_cast<uint16_t>(ids);
        return;
    }
    const uint32_t vendor = ConfiguredId(HID_CONFIG_VENDOR_ID);
    const uint32_t product = ConfiguredId(HID_CONFIG_PRODUCT_ID);
    // An id that does not fit 16 bits names no USB device.
    *vendorId = vendor <= 0xFFFFu ? static_cast<uint16_t>(vendor) : 0;
    *productId = product <= 0xFFFFu ? static_cast<uint16_t>(product) : 0;
}

bool HidSwitchCallbackSet()
{
    return Iface().switchStatus.load() != nullptr;
}

void HidCallSwitchCallback(uint8_t status)
{
    HidSwitchStatusCallback callback = Iface().switchStatus.load();
    if (callback != nullptr) {
        callback(status);
    }
}

void HidPassUp(const uint8_t *message)
{
    HidNotifyCallback callback = Iface().notify.load();
    if (callback == nullptr) {
        return;
    }
    uint8_t copy[HID_REPORT_LEN];
    std::memcpy(copy, message, sizeof(copy));
    callback(MEDIAPROCESS_NOTIFY_HID_DATA, 0, copy);
}

extern "C" {

void HidSetNotifyCallback(HidNotifyCallback callback)
{
    Iface().notify.store(callback);
    (void)USBcontrol::GetInstance();
    TryToOpen();
}

void SetHidSwitchStatusNotifyCallback(HidSwitchStatusCallback callback)
{
    Iface().switchStatus.store(callback);
}

void HidSetStreamTaskResult(uint32_t result)
{
    Iface().streamTaskReady.store(result != 0);
    TryToOpen();
}

int32_t HidDispatchWriteData(const uint8_t *message, uint32_t length)
{
    if (!WholeReport(message, length)) {
        HID_ERR("check data failed, %d", static_cast<int>(length));
        return 1;
    }
    const uint32_t id = Get16(message);
    HID_INFO("usb HidDispatchMsg %d, submsgid:%d.", static_cast<int>(id), static_cast<int>(Get16(message + 2)));
    USBcontrol *control = USBcontrol::GetInstance();
    if (id == HID_MSG_CLOSE) {
        Interface &iface = Iface();
        std::lock_guard<std::recursive_mutex> hold(iface.lock);
        control->Try2Close();
        control->SwitchStatusNotify(0);
        LinuxHIDEvent::SetEnable(false);
        return 0;
    }
    if (id == HID_MSG_OPEN) {
        Iface().openRequested.store(true);
        TryToOpen();
        return 0;
    }
    if (control->WriteDataToSendQueue(message) == 0) {
        return 0;
    }
    // A message of id 0 that could not be sent is still a failure.
    return id != 0 ? static_cast<int32_t>(id) : 1;
}

int32_t HidDispatchCheckWriteDataRet(const uint8_t *message, uint32_t length)
{
    const int32_t ret = HidDispatchWriteData(message, length);
    // A refused message was never tried: there is nothing to send again.
    if (ret <= 0 || !WholeReport(message, length)) {
        return ret;
    }
    Interface &iface = Iface();
    std::lock_guard<std::mutex> hold(iface.statusLock);
    if (iface.lastStatus != 0) {
        return ret;
    }
    ResendEntry &entry = iface.resend[iface.resendIndex];
    entry.msgId = Get16(message);
    entry.length = length < HID_REPORT_LEN ? length : HID_REPORT_LEN;
    std::memset(entry.data, 0, sizeof(entry.data));
    std::memcpy(entry.data, message, entry.length);
    iface.resendCount = iface.resendCount < kResendSlots ? iface.resendCount + 1 : kResendSlots;
    HID_INFO("save nums:%d, index:%d, msgId:%d, dataLen:%d.", static_cast<int>(iface.resendCount),
             static_cast<int>(iface.resendIndex), static_cast<int>(entry.msgId), static_cast<int>(entry.length));
    iface.resendIndex = (iface.resendIndex + 1) % kResendSlots;
    return ret;
}

uint32_t HidSwitchStatusMsg(const uint8_t *status)
{
    if (status == nullptr) {
        HID_ERR("check data null.");
        return 1;
    }
    Interface &iface = Iface();
    const uint8_t now = status[0];
    const uint32_t time = HidNowMs();
    ResendEntry pending[kResendSlots];
    uint32_t count = 0;
    {
        std::lock_guard<std::mutex> hold(iface.statusLock);
        HID_INFO("Get status[%d:%d], times[%d:%d]", static_cast<int>(iface.lastStatus), static_cast<int>(now),
                 static_cast<int>(iface.lastTime), static_cast<int>(time));
        if (iface.lastStatus == 0 && now != 0) {
            // Milliseconds as a 32-bit difference: the window holds across the tick's wrap.
            const uint32_t elapsed = time - iface.lastTime;
            if (elapsed <= kResendWindowMs && iface.resendCount != 0) {
                const uint32_t first = (iface.resendIndex + kResendSlots - iface.resendCount) % kResendSlots;
                for (uint32_t i = 0; i < iface.resendCount; ++i) {
                    pending[count++] = iface.resend[(first + i) % kResendSlots];
                }
            }
        }
        iface.lastStatus = now;
        iface.lastTime = time;
        if (now != 0) {
            iface.resendCount = 0;
            iface.resendIndex = 0;
        }
    }
    // Sent outside the status lock: a send may report a status of its own.
    for (uint32_t i = 0; i < count; ++i) {
        HID_INFO("Resend index:%d, nums:%d, datalen:%d, msgid:%d.", static_cast<int>(i), static_cast<int>(count),
                 static_cast<int>(pending[i].length), static_cast<int>(pending[i].msgId));
        const int32_t ret = HidDispatchWriteData(pending[i].data, pending[i].length);
        if (ret != 0) {
            HID_ERR("Call HidDispatchMsg failed! ret:%d", ret);
        }
    }
    if (count != 0) {
        HID_INFO("Resend finish.");
    }
    return 0;
}

uint32_t HidSendPacket(uint32_t strmNo, const QueueBuffer *buf)
{
    if (buf == nullptr || buf->data == nullptr) {
        return 1;
    }
    const int32_t ret = USBcontrol::GetInstance()->WriteDataToSendQueue(strmNo >> 16, buf->data, buf->len);
    return ret == 0 ? 0u : 1u;
}

void StartHidStreamRecv(uint32_t queueId)
{
    USBcontrol::GetInstance()->StartStreamRecv(queueId);
}

void StopHidStreamRecv(uint32_t queueId)
{
    USBcontrol::GetInstance()->StopStreamRecv(queueId);
}

uint32_t MediaProcessDispatchMsg(const void *message, uint32_t length)
{
    return static_cast<uint32_t>(HidDispatchCheckWriteDataRet(static_cast<const uint8_t *>(message), length));
}

uint32_t MediaProcessHidSwitchStatusMsg(const void *status)
{
    return HidSwitchStatusMsg(static_cast<const uint8_t *>(status));
}

} // extern "C"

void HidSetClockForTest(uint32_t (*now)())
{
    g_now.store(now != nullptr ? now : RealNowMs);
}

void HidSetWallClockForTest(int64_t (*now)())
{
    g_wall.store(now != nullptr ? now : RealWallSeconds);
}

void HidSetIdsForTest(uint16_t vendorId, uint16_t productId)
{
    g_testIds.store(static_cast<uint32_t>(vendorId) << 16 | productId);
}

void HidLinkResetForTest()
{
    Interface &iface = Iface();
    USBcontrol::GetInstance()->ResetForTest();
    iface.notify.store(nullptr);
    iface.switchStatus.store(nullptr);
    iface.streamTaskReady.store(false);
    iface.openRequested.store(false);
    std::lock_guard<std::mutex> hold(iface.statusLock);
    iface.lastStatus = 0;
    iface.lastTime = 0;
    iface.resendCount = 0;
    iface.resendIndex = 0;
    LinuxHIDEvent::SetEnable(false);
}

uint32_t HidResendCountForTest()
{
    std::lock_guard<std::mutex> hold(Iface().statusLock);
    return Iface().resendCount;
}
