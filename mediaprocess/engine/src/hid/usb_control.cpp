// The key's device side: framing, open and close, the receive thread, reassembly of the key's
// stream messages into the bound queue, and the statistics timer.
#include "usb_control.h"

#include <pthread.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <system_error>

#include "hid_interface.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_os_queue.h"
#include "vyra_os_timer.h"

namespace {

constexpr int32_t kReadTimeoutMs = 1;
constexpr uint32_t kReadErrorsToClose = 3;
constexpr uint32_t kStatisticMs = 5000;
constexpr uint32_t kFrequentLogEvery = 12;
constexpr uint32_t kMediaHeaderLen = 12;
constexpr const char *kStateNames[] = {"NOT_OPEN", "OPENED", "END", "END_CAN_REOPEN"};

const char *StateName(int32_t state)
{
    return state >= 0 && state < 4 ? kStateNames[state] : "UNKNOWN";
}

void Put16(uint8_t *at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

uint32_t Get16(const uint8_t *at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8;
}

uint32_t Get32(const uint8_t *at)
{
    return Get16(at) | Get16(at + 2) << 16;
}

void StatisticTick(void *)
{
    USBcontrol::GetInstance()->UpdateStatisticInfo();
}

void SleepMs(uint32_t ms)
{
    timespec ts = {0, static_cast<long>(ms) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

} // namespace

void HidHeaderToReport(const uint8_t *message, uint8_t *report)
{
    std::memmove(report + 1, message, HID_PAYLOAD_OFFSET - 1);
    report[0] = 1;
    if (report != message) {
        std::memcpy(report + HID_PAYLOAD_OFFSET, message + HID_PAYLOAD_OFFSET, HID_PAYLOAD_LEN);
    }
}

void HidHeaderFromReport(const uint8_t *report, uint32_t n, uint8_t *message)
{
    if (n > HID_REPORT_LEN) {
        n = HID_REPORT_LEN;
    }
    std::memset(message, 0, HID_REPORT_LEN);
    std::memcpy(message, report + 1, HID_PAYLOAD_OFFSET - 1);
    message[HID_PAYLOAD_OFFSET - 1] = 0;
    if (n > HID_PAYLOAD_OFFSET) {
        std::memcpy(message + HID_PAYLOAD_OFFSET, report + HID_PAYLOAD_OFFSET, n - HID_PAYLOAD_OFFSET);
    }
}

// ---- HidSender ----

void HidSender::Attach(VyraHidDevice *device)
{
    std::lock_guard<std::mutex> hold(lock_);
    device_ = device;
}

VyraHidDevice *HidSender::Detach()
{
    std::lock_guard<std::mutex> hold(lock_);
    VyraHidDevice *device = device_;
    device_ = nullptr;
    return device;
}

int32_t HidSender::WriteReport()
{
    if (device_ == nullptr) {
        HID_ERR("m_sender is null.");
        return -1;
    }
    const int ret = HidWrite(device_, report_, HID_REPORT_LEN);
    if (ret < 0) {
        HID_ERR("HidWrite erro");
        return -1;
    }
    return 0;
}

int32_t HidSender::WriteSignal(const uint8_t *message)
{
    std::lock_guard<std::mutex> hold(lock_);
    HidHeaderToReport(message, report_);
    return WriteReport();
}

int32_t HidSender::WriteStream(uint32_t mediaType, const uint8_t *data, uint32_t length)
{
    uint16_t id = 0;
    if (mediaType == 1) {
        id = HID_MSG_STREAM_RTP;
    } else if (mediaType == 2) {
        // The key rebuilds the fixed header itself.
        if (length <= kMediaHeaderLen) {
            HID_ERR("data len %u too short for media type %u.", length, mediaType);
            return -1;
        }
        id = HID_MSG_STREAM_PAYLOAD;
        data += kMediaHeaderLen;
        length -= kMediaHeaderLen;
    } else {
        HID_ERR("invalid media type %d.", static_cast<int>(mediaType));
        return -1;
    }
    if (length == 0 || data == nullptr) {
        HID_ERR("data len %u, nothing to send.", length);
        return -1;
    }
    if (length > 2 * HID_PAYLOAD_LEN) {
        HID_ERR("data len %u unsupported.", length);
        return -1;
    }
    std::lock_guard<std::mutex> hold(lock_);
    msgId_ = id;
    const uint32_t more = (length - 1) / HID_PAYLOAD_LEN;
    // The first chunk carries what is left over the last full chunk, so a second chunk is always
    // full; 2000 bytes go as 1000 and 1000.
    const uint32_t first = more == 0 ? length : length - HID_PAYLOAD_LEN;
    uint32_t done = 0;
    for (uint32_t index = 0; index <= more; ++index) {
        const uint32_t n = index == 0 ? first : HID_PAYLOAD_LEN;
        std::memset(report_, 0, sizeof(report_));
        report_[0] = 1;
        Put16(report_ + 1, msgId_);
        Put16(report_ + 3, subId_);
        Put16(report_ + 5, more);
        Put16(report_ + 7, index);
        Put16(report_ + 9, n);
        std::memcpy(report_ + HID_PAYLOAD_OFFSET, data + done, n);
        if (WriteReport() != 0) {
            return -1;
        }
        done += n;
    }
    return 0;
}

int32_t HidSender::Read(uint8_t *report, uint32_t size, int32_t timeoutMs)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (device_ == nullptr) {
        return 0;
    }
    return HidReadTimeout(device_, report, size, timeoutMs);
}

// ---- USBcontrol ----

USBcontrol *USBcontrol::GetInstance()
{
    // Created on first use and kept for the process: the receive and monitor threads may run
    // until the process ends.
    static USBcontrol *instance = new USBcontrol();
    return instance;
}

USBcontrol::USBcontrol()
{
    InitHidMonitorThread();
}

USBcontrol::~USBcontrol()
{
    Try2Close();
    SetUSBcontrolState(END);
}

void USBcontrol::SetUSBcontrolState(UsbState state)
{
    const UsbState old = state_.exchange(state, std::memory_order_acq_rel);
    HID_INFO("USBcontrol state change: [%s] - > [%s]", StateName(old), StateName(state));
}

void USBcontrol::InitHidMonitorThread()
{
    try {
        std::thread(HidMonitorTask).detach();
    } catch (const std::system_error &e) {
        HID_ERR("monitor Thread create failed, ret %d.", e.code().value());
    }
}

int32_t USBcontrol::InitRecvThread()
{
    recvStop_.store(false);
    try {
        recvThread_ = std::thread(&USBcontrol::RecvLoop, this);
    } catch (const std::system_error &e) {
        HID_ERR("recv Thread create failed, ret %d.", e.code().value());
        return 1;
    }
    return 0;
}

void USBcontrol::InitStatisticTimer()
{
    if (statisticTimer_ == nullptr) {
        statisticTimer_ = OsCreateRelTimerM(StatisticTick, OS_RELTIMER_MODE_PERIOD, __LINE__, __FILE__);
        if (statisticTimer_ == nullptr) {
            HID_ERR("createreltimer statisticTimer fail");
            return;
        }
    }
    const int32_t ret = OsStartRelTimer(statisticTimer_, kStatisticMs, nullptr);
    if (ret != 0) {
        HID_ERR("StartRelTimer statisticTimer fail: %#x", static_cast<uint32_t>(ret));
        (void)OsFreeRelTimer(statisticTimer_);
        statisticTimer_ = nullptr;
        return;
    }
    HID_INFO("StartRelTimer statisticTimer success");
}

int32_t USBcontrol::Open()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    HID_INFO("start open hid");
    if (State() == OPENED) {
        HID_INFO("state is %d return", static_cast<int>(State()));
        return 0;
    }
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    HidLinkIds(&vendorId, &productId);
    if (vendorId == 0 || productId == 0) {
        HID_ERR("hid vendor id %#x product id %#x not configured, link disabled", vendorId, productId);
        return 1;
    }
    LinuxHIDEvent::SetKeyIds(vendorId, productId);
    const int init = HidInit();
    if (init < 0) {
        HID_ERR("HidInit failed, ret %d", init);
        SetUSBcontrolState(END);
        return 1;
    }
    VyraHidDevice *device = HidOpen(vendorId, productId, nullptr);
    if (device == nullptr) {
        HID_ERR("open usb device gen2 failed.");
        gen2_.store(false);
        SetUSBcontrolState(END);
        return 1;
    }
    gen2_.store(true);
    sender_.Attach(device);
    HID_INFO("Start Receive Thread");
    if (InitRecvThread() != 0) {
        (void)sender_.Detach();
        HidClose(device);
        (void)HidExit();
        HID_ERR("InitThread failed");
        SetUSBcontrolState(END);
        return 1;
    }
    SetUSBcontrolState(OPENED);
    InitStatisticTimer();
    (void)NotifyAppInitResult();
    HID_INFO("Open USB Device Successed.");
    return 0;
}

void USBcontrol::Try2Close()
{
    HID_INFO("IN");
    std::thread ending;
    VyraHidDevice *device = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (State() != OPENED) {
            HID_INFO("OUT current usb state is not opened.");
            return;
        }
        SetUSBcontrolState(END);
        device = sender_.Detach();
        recvStop_.store(true);
        ending = std::move(recvThread_);
        ClearReadQueue();
    }
    // No write or read reaches the detached device; the receive thread ends before it is closed
    // (unless it is the caller, which reads no more once this returns).
    if (ending.joinable()) {
        if (ending.get_id() == std::this_thread::get_id()) {
            ending.detach();
        } else {
            ending.join();
        }
    }
    HidClose(device);
    HID_INFO("OUT");
}

void USBcontrol::SetCanReOpen()
{
    UsbState expected = END;
    if (state_.compare_exchange_strong(expected, END_CAN_REOPEN)) {
        HID_INFO("USBcontrol state change: [%s] - > [%s]", StateName(END), StateName(END_CAN_REOPEN));
        return;
    }
    HID_ERR("usb state is not End, can not set re open.");
}

void USBcontrol::Try2Reopen()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (State() != END) {
        HID_ERR("Can not set to reopen, current state is %d", static_cast<int>(State()));
        return;
    }
    SetUSBcontrolState(END_CAN_REOPEN);
    HID_INFO("reopen hid device");
    (void)Open();
    if (State() == OPENED && HidSwitchCallbackSet()) {
        SwitchStatusNotify(1);
    }
}

void USBcontrol::SwitchStatusNotify(uint8_t status)
{
    HID_INFO("SwitchStatusNotify:%d.", static_cast<int>(status));
    HidCallSwitchCallback(status);
}

int32_t USBcontrol::WriteDataToSendQueue(const uint8_t *message)
{
    if (State() != OPENED) {
        return -1;
    }
    const int32_t id = static_cast<int16_t>(Get16(message));
    if (id < 0) {
        HID_ERR("error msg id = %d", id);
        return -1;
    }
    if (sender_.WriteSignal(message) != 0) {
        HID_ERR("Hid send 0 error.");
        return -1;
    }
    counters.sendSignal.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

int32_t USBcontrol::WriteDataToSendQueue(uint32_t mediaType, const uint8_t *data, uint32_t length)
{
    if (State() != OPENED) {
        return -1;
    }
    if (sender_.WriteStream(mediaType, data, length) != 0) {
        return -1;
    }
    counters.sendData.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void USBcontrol::RecvLoop()
{
    (void)pthread_setname_np(pthread_self(), "HidRecvTask");
    uint8_t report[HID_REPORT_LEN];
    uint32_t errors = 0;
    while (!recvStop_.load(std::memory_order_acquire)) {
        const int32_t n = sender_.Read(report, sizeof(report), kReadTimeoutMs);
        if (n < 0) {
            errors += 1;
            if (errors >= kReadErrorsToClose) {
                errors = 0;
                if (State() == OPENED) {
                    HID_ERR("hid recv persist failed, try to close hid device");
                    SwitchStatusNotify(0);
                    Try2Close();
                    return;
                }
            }
            SleepMs(5);
            continue;
        }
        errors = 0;
        if (n < static_cast<int32_t>(HID_PAYLOAD_OFFSET)) {
            SleepMs(5);
            continue;
        }
        counters.recv.fetch_add(1, std::memory_order_relaxed);
        ReadHidDataCallBack(report, static_cast<uint32_t>(n));
    }
}

void USBcontrol::ReadHidDataCallBack(const uint8_t *report, uint32_t n)
{
    uint8_t message[HID_REPORT_LEN];
    HidHeaderFromReport(report, n, message);
    const uint32_t id = Get16(message);
    if (id == 0) {
        HID_ERR("msgId is 0");
        return;
    }
    if (id > HID_MSG_MAX) {
        return;
    }
    if (id == HID_MSG_STREAM_RECV) {
        ReadStream(message, n);
        return;
    }
    if (id == HID_MSG_FREQUENT) {
        if ((frequentCount_.fetch_add(1, std::memory_order_relaxed) + 1) % kFrequentLogEvery == 0) {
            HID_INFO("usb data msgID %d", static_cast<int>(id));
        }
    } else {
        HID_INFO("usb data msgID %d", static_cast<int>(id));
    }
    HidPassUp(message);
}

void USBcontrol::ReadStream(const uint8_t *message, uint32_t reportLength)
{
    std::lock_guard<std::recursive_mutex> hold(streamLock_);
    if (boundQueue_ == 0) {
        return;
    }
    counters.recvStream.fetch_add(1, std::memory_order_relaxed);
    const bool last = Get32(message + 12) == 1;
    // The key's length field is trusted no further than the bytes the report carried.
    uint32_t n = Get32(message + 16);
    const uint32_t room = reportLength > HID_PAYLOAD_OFFSET ? reportLength - HID_PAYLOAD_OFFSET : 0;
    n = n < room ? n : room;
    n = n < HID_PAYLOAD_LEN ? n : HID_PAYLOAD_LEN;
    if (reassemblyLen_ + n >= HID_REASSEMBLY_LEN) {
        counters.lenError.fetch_add(1, std::memory_order_relaxed);
        if (!last) {
            counters.tagError.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        HID_ERR("error stream, reject error data. curData len %u last data len %u", reassemblyLen_, n);
        reassemblyLen_ = 0;
        return;
    }
    std::memcpy(reassembly_ + reassemblyLen_, message + HID_PAYLOAD_OFFSET, n);
    reassemblyLen_ += n;
    if (last) {
        WriteDateToQueue(reassembly_, reassemblyLen_);
        reassemblyLen_ = 0;
    }
}

void USBcontrol::WriteDateToQueue(const uint8_t *data, uint32_t length)
{
    std::lock_guard<std::recursive_mutex> hold(streamLock_);
    QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(boundQueue_, 0);
    if (buf == nullptr) {
        HID_ERR("alloc buffer error %#x.", boundQueue_);
        return;
    }
    if (buf->data == nullptr || length > buf->len) {
        HID_ERR("memcpy failed.");
        (void)OsShmAdvancedMemFreeBuffer(buf);
        return;
    }
    std::memcpy(buf->data, data, length);
    buf->len = length;
    QueueBuffer *one[1] = {buf};
    const int ret = OsShmAdvancedWriteBulkQueue(boundQueue_, one, 1);
    if (ret != 0) {
        HID_ERR("WriteBulkBufferQue error %#x", static_cast<uint32_t>(ret));
        (void)OsShmAdvancedMemFreeBuffer(buf);
        return;
    }
    counters.writeQueue.fetch_add(1, std::memory_order_relaxed);
}

void USBcontrol::ClearReadQueue()
{
    std::lock_guard<std::recursive_mutex> hold(streamLock_);
    reassemblyLen_ = 0;
    HID_INFO("read queue is empty.");
}

void USBcontrol::StartStreamRecv(uint32_t queueId)
{
    std::lock_guard<std::recursive_mutex> hold(streamLock_);
    HID_INFO("start hid stream recv, queue %#x", queueId);
    boundQueue_ = queueId;
    reassemblyLen_ = 0;
}

void USBcontrol::StopStreamRecv(uint32_t queueId)
{
    std::lock_guard<std::recursive_mutex> hold(streamLock_);
    if (boundQueue_ != queueId) {
        return;
    }
    HID_INFO("stop hid stream recv, queue %#x", queueId);
    boundQueue_ = 0;
    reassemblyLen_ = 0;
}

void USBcontrol::UpdateStatisticInfo()
{
    const uint32_t now[5] = {counters.recv.load(), counters.sendData.load(), counters.sendSignal.load(),
                             counters.recvStream.load(), counters.writeQueue.load()};
    for (int i = 3; i > 0; --i) {
        std::memcpy(snapshots[i], snapshots[i - 1], sizeof(snapshots[i]));
    }
    std::memcpy(snapshots[0], now, sizeof(now));
    for (int i = 0; i < 4; ++i) {
        HID_INFO("last %d second recv %u sendData %u sendSignal %u recv stream %u writeQueuNum %u", i * 5,
                 snapshots[i][0], snapshots[i][1], snapshots[i][2], snapshots[i][3], snapshots[i][4]);
    }
    if (counters.lenError.load() != 0) {
        HID_ERR("recveStream len error %u, tag error %u", counters.lenError.load(), counters.tagError.load());
        counters.lenError.store(0);
        counters.tagError.store(0);
    }
}

int32_t USBcontrol::NotifyAppInitResult()
{
    const time_t now = static_cast<time_t>(HidWallSeconds());
    tzset();
    tm local{};
    (void)localtime_r(&now, &local);
    const int32_t zone = static_cast<int32_t>(timezone / -60);
    HID_INFO("sec %d min %d hour %d mday %d mon %d year %d wday %d yday %d isdst %d gmtoff %d zone %d", local.tm_sec,
             local.tm_min, local.tm_hour, local.tm_mday, local.tm_mon, local.tm_year, local.tm_wday, local.tm_yday,
             local.tm_isdst, static_cast<int>(local.tm_gmtoff), zone);
    uint8_t message[HID_REPORT_LEN] = {};
    Put16(message, HID_MSG_TIME);
    Put16(message + 18, 1);
    char date[32];
    const int n = std::snprintf(date, sizeof(date), "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (n < 0 || n >= static_cast<int>(sizeof(date))) {
        HID_ERR("sprintf_s failed %d", n);
        return -1;
    }
    std::memcpy(message + HID_PAYLOAD_OFFSET, date, static_cast<size_t>(n) + 1);
    std::memcpy(message + HID_PAYLOAD_OFFSET + 32, &zone, sizeof(zone));
    HID_INFO("date:%s, zone:%d", date, zone);
    const int32_t ret = WriteDataToSendQueue(message);
    HID_INFO("notify key, app init ok ret %d.", ret);
    return ret;
}

void USBcontrol::ResetForTest()
{
    Try2Close();
    {
        std::lock_guard<std::recursive_mutex> hold(streamLock_);
        boundQueue_ = 0;
        reassemblyLen_ = 0;
    }
    frequentCount_.store(0);
    counters.recv.store(0);
    counters.sendData.store(0);
    counters.sendSignal.store(0);
    counters.recvStream.store(0);
    counters.writeQueue.store(0);
    counters.lenError.store(0);
    counters.tagError.store(0);
    std::memset(snapshots, 0, sizeof(snapshots));
    if (statisticTimer_ != nullptr) {
        (void)OsFreeRelTimer(statisticTimer_);
        statisticTimer_ = nullptr;
    }
    state_.store(NOT_OPEN);
}

uint32_t USBcontrol::ReassemblyLengthForTest()
{
    std::lock_guard<std::recursive_mutex> hold(streamLock_);
    return reassemblyLen_;
}

uint32_t USBcontrol::BoundQueueForTest()
{
    std::lock_guard<std::recursive_mutex> hold(streamLock_);
    return boundQueue_;
}

bool USBcontrol::ReceiveThreadRunningForTest()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return recvThread_.joinable();
}
