// The USB HID link's device side: the sender that frames outgoing data into reports, and the
// one USBcontrol that opens and closes the key, runs its receive thread and statistics timer,
// and hands received messages to the client and stream messages to the bound queue.
#ifndef HID_USB_CONTROL_H
#define HID_USB_CONTROL_H

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "vyra_hid.h"
#include "vyra_hid_link.h"

#define HID_LOG(level, ...) MediaProLog((level), __func__, __FILE__, __LINE__, __VA_ARGS__)
#define HID_ERR(...) HID_LOG(MEDIAPRO_LOG_ERROR, __VA_ARGS__)
#define HID_INFO(...) HID_LOG(MEDIAPRO_LOG_INFO, __VA_ARGS__)

enum UsbState : int32_t { NOT_OPEN = 0, OPENED = 1, END = 2, END_CAN_REOPEN = 3 };

// A message moved between engine form (header at 0..22) and report form (report id at 0, header
// at 1..23); the payload stays at 24. n is the report's length (24..1024) on the way in.
void HidHeaderToReport(const uint8_t *message, uint8_t *report);
void HidHeaderFromReport(const uint8_t *report, uint32_t n, uint8_t *message);

class HidSender {
public:
    // The open device that writes and reads go to; Detach hands it back once no write or read
    // uses it any more.
    void Attach(VyraHidDevice *device);
    VyraHidDevice *Detach();
    // 0 every report written, -1 otherwise; the device's writes under the sender mutex.
    int32_t WriteSignal(const uint8_t *message);
    int32_t WriteStream(uint32_t mediaType, const uint8_t *data, uint32_t length);
    // A read of one report under the sender mutex, as HidReadTimeout answers (0 without device).
    int32_t Read(uint8_t *report, uint32_t size, int32_t timeoutMs);

private:
    int32_t WriteReport();
    std::mutex lock_;
    VyraHidDevice *device_ = nullptr;
    uint8_t report_[HID_REPORT_LEN] = {};
    uint16_t msgId_ = HID_MSG_STREAM_RTP;
    uint16_t subId_ = 1;
};

struct HidCounters {
    std::atomic<uint32_t> recv{0};
    std::atomic<uint32_t> sendData{0};
    std::atomic<uint32_t> sendSignal{0};
    std::atomic<uint32_t> recvStream{0};
    std::atomic<uint32_t> writeQueue{0};
    std::atomic<uint32_t> lenError{0};
    std::atomic<uint32_t> tagError{0};
};

class USBcontrol {
public:
    static USBcontrol *GetInstance();

    virtual ~USBcontrol();

    int32_t Open();
    void Try2Close();
    void Try2Reopen();
    void SetCanReOpen();
    void SwitchStatusNotify(uint8_t status);
    // Signalling (1024 bytes in engine form) and stream data; 0 sent, -1 otherwise.
    int32_t WriteDataToSendQueue(const uint8_t *message);
    int32_t WriteDataToSendQueue(uint32_t mediaType, const uint8_t *data, uint32_t length);
    void ReadStream(const uint8_t *message, uint32_t reportLength);
    void WriteDateToQueue(const uint8_t *data, uint32_t length);
    void ClearReadQueue();
    void UpdateStatisticInfo();
    int32_t NotifyAppInitResult();
    void SetUSBcontrolState(UsbState state);
    UsbState State() const
    {
        return state_.load(std::memory_order_acquire);
    }

    void StartStreamRecv(uint32_t queueId);
    void StopStreamRecv(uint32_t queueId);
    // One received report (24..1024 bytes).
    void ReadHidDataCallBack(const uint8_t *report, uint32_t n);

    HidCounters counters;
    // Snapshots of the first five counters: now, 5, 10 and 15 seconds ago.
    uint32_t snapshots[4][5] = {};

    // ---- Tests ----
    void ResetForTest();
    uint32_t ReassemblyLengthForTest();
    uint32_t BoundQueueForTest();
    bool ReceiveThreadRunningForTest();

private:
    USBcontrol();
    int32_t InitRecvThread();
    void InitHidMonitorThread();
    void InitStatisticTimer();
    void RecvLoop();

    std::atomic<UsbState> state_{NOT_OPEN};
    std::recursive_mutex lock_;
    HidSender sender_;
    std::thread recvThread_;
    std::atomic<bool> recvStop_{false};
    void *statisticTimer_ = nullptr;
    std::atomic<bool> gen2_{false};

    std::recursive_mutex streamLock_;
    uint32_t boundQueue_ = 0;
    uint32_t reassemblyLen_ = 0;
    uint8_t reassembly_[HID_REASSEMBLY_LEN] = {};
    std::atomic<uint32_t> frequentCount_{0};
};

// The plug-event side: the monitor thread's body and the event callback.
void HidMonitorTask();
void HidEventCallBack(int plugState);

// ---- Seams of the link (tests) ----
// Monotonic milliseconds of the switch-status window (null: the system's).
void HidSetClockForTest(uint32_t (*now)());
// Wall time of the time message (null: the system's).
void HidSetWallClockForTest(int64_t (*now)());
// Key ids used instead of the configuration items (0, 0: the items again).
void HidSetIdsForTest(uint16_t vendorId, uint16_t productId);
// Clears callbacks, flags, the resend store and the counters, and closes the link.
void HidLinkResetForTest();
uint32_t HidResendCountForTest();
uint32_t HidNowMs();

#endif
