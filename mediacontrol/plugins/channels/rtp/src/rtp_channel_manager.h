// The RTP channel media (type 0x3000000, "CHANNEL_RTP"): the channel table, the stream users,
// the global RTP buffer pool, the log thresholds and the dispatch of media-process events to
// the right channel on the media-control server task.
#ifndef RTP_CHANNEL_MANAGER_H
#define RTP_CHANNEL_MANAGER_H

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "media.h"
#include "media_control.h"
#include "media_sync_callback.h"
#include "rtp_channel_interface.h"

class RtpChannel;

// The media-process client's notification callback: (event id, stream number, the event's
// data). The event is handled on the server task while the client's task waits.
void RtpMediaProcessCallback(uint32_t eventId, uint32_t strmNo, void *data);

constexpr uint32_t kRtpChannelSlots = 128;
constexpr uint32_t kRtpLogLines = 6;
constexpr uint32_t kRtpDefaultPoolSize = 12000;
constexpr int kRtpPoolReleaseDelayMs = 3000;
constexpr uint32_t kRtpEventDataLen = 1024;

// The one-shot timer of the deferred pool release. The manager starts it with the delay and
// the function to run on the timer's thread, and stops it (waiting for a run in progress).
class RtpReleaseTimer {
public:
    virtual ~RtpReleaseTimer() = default;
    virtual void Start(int delayMs, std::function<void()> fire) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
};
// Makes the timer of each new manager; tests give one whose expiry they choose. Null restores
// the MediaTimer-based one.
using RtpReleaseTimerFactory = std::unique_ptr<RtpReleaseTimer> (*)();
void RtpSetReleaseTimerFactoryForTest(RtpReleaseTimerFactory factory);
// The clock the control ids are seeded from (seconds); null restores the system clock.
using RtpSecondsClock = uint64_t (*)();
void RtpSetSecondsClockForTest(RtpSecondsClock clock);
// One step of the minimal-standard generator (multiplier 48271, modulus 2^31 - 1) from the
// seed the clock gives: seconds mod (2^31 - 1), 0 taken as 1.
uint32_t RtpMinStdNext(uint64_t seconds);

class RtpChannelManager : public Media, public RtpManagerInterface {
public:
    RtpChannelManager();
    ~RtpChannelManager() override;

    void *Interfaces() override;
    IMediaDevice *DeviceInterface() override;
    void OnRegisterMedia(const Parameters &params) override;
    void OnDeregisterMedia() override;
    MediaControl *CreateControl(unsigned deviceId) override;
    void DestoryControl(MediaControl &control) override;

    int InitializeMediaProcess() override;
    int RequestMultiFlowControl(std::unordered_map<uint32_t, uint32_t> &bitRates) override;
    int SetLogPrintTh(uint32_t lineId, const RtpLogThreshold &threshold) override;
    void UpdateRtpStatisticInfo(std::unordered_map<uint32_t, RtpParametersImpl *> &streams) override;
    int DispatchMsg(const char *data, uint32_t length) override;
    int RequestLocalAddress(RtpLocalAddress &in, RtpLocalAddress &out) override;
    int FreeLocalAddress(RtpLocalAddress &address) override;

    // What the channels call.
    void AttachStrmUser(RtpChannel &channel);
    void DetachStrmUser(RtpChannel &channel);
    void BroadcastFixedSsrc(uint32_t strmNo, uint32_t ssrc);
    void RegisterVideoQueue(uint32_t codecQueue, uint32_t strmNo);
    void UnregisterVideoQueue(uint32_t codecQueue);
    uint32_t PoolQueue() const { return poolQueue_; }

    // The media-process event, run on the server task.
    void ProcessEvent(uint32_t eventId, uint32_t strmNo, void *data);
    // The manager that initialised the media process, or null.
    static RtpChannelManager *Registered();
    // The channel in the slot, or null (for tests and the status of the table).
    RtpChannel *Slot(uint32_t index) const;

private:
    void InitMediaProcess();
    void InitGlobalBufferPool();
    void DeInitGlobalBufferPool();
    void ReleasePool();
    void DeferredPoolRelease();
    bool SlotsEmpty() const;
    RtpChannel *ChannelOfControl(const MediaControl &control) const;
    // The channel in the slot of the stream number's low byte, when it owns that stream.
    RtpChannel *ChannelOfStrmNo(uint32_t strmNo) const;
    RtpChannel *ChannelOfStream(uint32_t streamId, const char *function);
    void NotifyMediaObservers(const void *data, uint32_t length);

    std::vector<RtpChannel *> slots_;
    std::vector<std::list<RtpChannel *>> users_;
    std::unordered_map<uint32_t, uint32_t> userHandles_;
    uint32_t poolQueue_ = 0;
    uint32_t lineCount_ = kRtpLogLines;
    std::vector<RtpLogThreshold> thresholds_;
    std::unique_ptr<RtpReleaseTimer> releaseTimer_;
    SyncCallback releaseCall_;
};

#endif
