/*
 * Keeps the table of RTP channels and links it to the media process: controls are created into
 * table slots, and media-process events find their way back through the slot number held in the
 * low byte of each stream number. The first manager to initialise the media process is stored in a
 * process-wide pointer, which the event callback reads to reach ProcessEvent. The first channel
 * creates the shared buffer pool, and the removal of the last one releases it, at once or after a
 * delay. Creation, destruction, event handling and the delayed release run under the same
 * recursive lock, so the table stays consistent between them.
 */
#include "rtp_channel_manager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <new>

#include "media_capability.h"
#include "media_invoke_note.h"
#include "media_platform.h"
#include "media_stream.h"
#include "media_timer.h"
#include "rtp_channel.h"
#include "rtp_log.h"
#include "rtp_notify.h"
#include "rtp_video_callback.h"
#include "vyra_mediaprocess_client.h"
#include "vyra_os_queue.h"

namespace {

const char *const kUnit = "RtpChannelManager";
constexpr uint32_t kModulus = 2147483647u; // 2^31 - 1
constexpr int kNoteMs = 2000;

// Process-wide: the manager that initialised the media process and the queue server name.
std::atomic<RtpChannelManager *> g_registered{nullptr};
std::string g_octValue;

class MediaReleaseTimer : public RtpReleaseTimer {
public:
    void Start(int delayMs, std::function<void()> fire) override { timer_.Start(delayMs, false, std::move(fire)); }
    void Stop() override { timer_.Stop(); }
    bool IsRunning() const override { return timer_.IsRunning(); }

private:
    MediaTimer timer_;
};

// A failed allocation gives a null timer instead of an exception. The manager tests for null
// wherever it uses the timer, and DeInitGlobalBufferPool then releases the pool at once.
std::unique_ptr<RtpReleaseTimer> MakeMediaReleaseTimer()
{
    return std::unique_ptr<RtpReleaseTimer>(new (std::nothrow) MediaReleaseTimer());
}

std::atomic<RtpReleaseTimerFactory> g_timerFactory{MakeMediaReleaseTimer};

uint64_t SystemSeconds()
{
    return static_cast<uint64_t>(std::time(nullptr));
}

std::atomic<RtpSecondsClock> g_seconds{SystemSeconds};

// The slot goes in the low byte, which is how DestoryControl finds the table entry again. The
// shift drops the top 8 bits of the generated number. With the clock at 1 the generator gives
// 48271 (0xBC8F), so slot 5 gets the id 0xBC8F05. Channels made in the same second share the upper
// 24 bits and differ by their slot alone.
uint32_t GenerateControlId(uint32_t slot)
{
    return (RtpMinStdNext(g_seconds.load()()) << 8) | slot;
}

} // namespace

void RtpMediaProcessCallback(uint32_t eventId, uint32_t strmNo, void *data)
{
    SyncCallback call;
    call.SetCallback(
        [](uint32_t id, uint32_t strm, void *eventData) {
            // The manager is looked up when the call runs, not when the event arrives, so an event
            // that runs after the manager has deregistered is dropped.
            RtpChannelManager *manager = RtpChannelManager::Registered();
            if (manager != nullptr) {
                manager->ProcessEvent(id, strm, eventData);
            }
        },
        eventId, strmNo, data);
    // The call object and the event data belong to this stack frame and to the client, so the
    // handler must have finished before this function returns.
    call.Run();
}

// This has to be a macro so that __func__ and __LINE__ name the calling method. The note object
// lives until the end of the enclosing scope, so one scope can hold only one.
#define RTP_NOTE() InvokeNote note__(kUnit, __func__, __LINE__, kNoteMs)

// The factory is read once, in the manager's constructor, so a change reaches only managers made
// afterwards. A changed clock, by contrast, applies from the next control id on.
void RtpSetReleaseTimerFactoryForTest(RtpReleaseTimerFactory factory)
{
    g_timerFactory.store(factory != nullptr ? factory : MakeMediaReleaseTimer);
}

void RtpSetSecondsClockForTest(RtpSecondsClock clock)
{
    g_seconds.store(clock != nullptr ? clock : SystemSeconds);
}

// Schrage's method: 48271 * seed mod (2^31 - 1) without overflow (quotient 44488, rest 3399).
uint32_t RtpMinStdNext(uint64_t seconds)
{
    int64_t seed = static_cast<int64_t>(seconds % kModulus);
    // A zero seed would give a zero product, and the control id of slot 0 would then be 0, which
    // CreateControl refuses.
    if (seed == 0) {
        seed = 1;
    }
    // Splitting the seed keeps both products small: 48271 * 44488 + 3399 is exactly 2^31 - 1, so
    // each whole 44488 in the seed can be replaced by subtracting 3399. A seed of 44488 gives hi 1
    // and lo 0, so r is -3399, and adding the modulus makes it 2147480248.
    const int64_t hi = seed / 44488;
    const int64_t lo = seed % 44488;
    int64_t r = 48271 * lo - 3399 * hi;
    if (r < 0) {
        r += kModulus;
    }
    return static_cast<uint32_t>(r);
}

RtpChannelManager::RtpChannelManager()
    : Media(static_cast<int>(kMediaChannelRtp), "RtpChannel"), slots_(kRtpChannelSlots, nullptr),
      thresholds_(kRtpLogLines, RtpLogThreshold{0, 0, 0}), releaseTimer_(g_timerFactory.load()())
{
    userHandles_.max_load_factor(1.0f);
    // Bound here, before any timer can be started, because the timer's function does nothing but
    // run this call.
    releaseCall_.SetCallback([this] { DeferredPoolRelease(); });
}

RtpChannelManager::~RtpChannelManager()
{
    // The timer's function uses this object and releaseCall_, and releaseCall_ is destroyed before
    // releaseTimer_ because it is declared later. Stopping first, which waits for a run in
    // progress, keeps the timer's thread from touching a destroyed member.
    if (releaseTimer_ != nullptr) {
        releaseTimer_->Stop();
    }
    // The exchange clears the registration only when it still names this manager. It needs a local
    // copy because a failed exchange overwrites its expected value.
    RtpChannelManager *self = this;
    (void)g_registered.compare_exchange_strong(self, nullptr);
}

RtpChannelManager *RtpChannelManager::Registered()
{
    return g_registered.load();
}

void *RtpChannelManager::Interfaces()
{
    // The cast comes before the conversion to void * because the interface is a second base and
    // may lie at another address than the Media part. The caller must cast the result back to
    // RtpManagerInterface and to no other type.
    return static_cast<RtpManagerInterface *>(this);
}

IMediaDevice *RtpChannelManager::DeviceInterface()
{
    return nullptr;
}

RtpChannel *RtpChannelManager::Slot(uint32_t index) const
{
    // The bound check matters because callers pass the low byte of a stream number, which can
    // reach 255 while the table has 128 slots.
    return index < slots_.size() ? slots_[index] : nullptr;
}

void RtpChannelManager::OnRegisterMedia(const Parameters &params)
{
    // Stored before the initialisation below, which reads it and fails when it is empty.
    g_octValue = params.GetOctValue();
    RTP_LOG(INFO, "OnRegisterMedia", kUnit, "on register rtp channel %s", g_octValue.c_str());
    // When the platform defers the initialisation, the first CreateControl does it instead. A
    // process where a manager is already registered is not initialised a second time.
    if (!MediaPlatformDeferMpInit() && g_registered.load() == nullptr) {
        InitMediaProcess();
    }
}

// Every channel is closed while the table still finds it, then the tables are emptied: an
// emptied table first would leave the closed channels undeleted.
void RtpChannelManager::OnDeregisterMedia()
{
    ClearController();
    std::fill(slots_.begin(), slots_.end(), nullptr);
    users_.clear();
    RtpChannelManager *self = this;
    (void)g_registered.compare_exchange_strong(self, nullptr);
}

static uint32_t SendLogThreshold(uint32_t lineId, const RtpLogThreshold &threshold)
{
    MediaProcessLogThreshold record;
    // Zeroes whatever the record holds besides the three fields set below, so no stack content
    // reaches the client.
    std::memset(&record, 0, sizeof(record));
    record.lossPercent = threshold.loss;
    record.jitterMs = threshold.jitter;
    record.delayMs = threshold.delay;
    return VyraMediaProcessSetLogThreshold(lineId, &record);
}

void RtpChannelManager::InitMediaProcess()
{
    // Registered first: the first-time initialisation is never tried again, even when the
    // media process could not be reached.
    g_registered.store(this);
    (void)InitializeMediaProcess();
    // Sends the thresholds that SetLogPrintTh stored before the media process was registered.
    // Lines that were never set are sent as zeros.
    for (uint32_t line = 0; line < lineCount_; ++line) {
        const RtpLogThreshold &t = thresholds_[line];
        const uint32_t ret = SendLogThreshold(line, t);
        RTP_LOG(INFO, "InitMediaProcess", kUnit, "set log threshold ret %d, lineId %u, loss %u, jitter %u, delay %u",
                static_cast<int>(ret), line, t.loss, t.jitter, t.delay);
    }
}

// Returns 0 or -1 and leaves the registration untouched. InitMediaProcess registers the manager
// itself and ignores this result, while other callers of the interface can read it.
int RtpChannelManager::InitializeMediaProcess()
{
    RTP_NOTE();
    if (g_octValue.empty()) {
        RTP_LOG(ERROR, "InitializeMediaProcess", kUnit, "Init mp failed, g_octValue is empty!");
        return -1;
    }
    const uint32_t ret = VyraMediaProcessInitialize(2, g_octValue.c_str(), RtpMediaProcessCallback);
    if (ret != 0) {
        RTP_LOG(ERROR, "InitializeMediaProcess", kUnit, "MediaProcess init failed:%#x!", ret);
        return -1;
    }
    RTP_LOG(INFO, "InitializeMediaProcess", kUnit, "MediaProcess:%s init succeed!", g_octValue.c_str());
    return 0;
}

MediaControl *RtpChannelManager::CreateControl(unsigned)
{
    RTP_NOTE();
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // Takes the lowest free slot, so the slot of a deleted channel is reused by a later one.
    auto free = std::find(slots_.begin(), slots_.end(), nullptr);
    if (free == slots_.end()) {
        RTP_LOG(ERROR, "CreateControl", kUnit, "No resource");
        return nullptr;
    }
    const uint32_t slot = static_cast<uint32_t>(free - slots_.begin());
    const uint32_t id = GenerateControlId(slot);
    // Only slot 0 can end up here, since any other slot sets bits in the low byte. The table has
    // not been changed yet, so nothing needs undoing.
    if (id == 0) {
        RTP_LOG(ERROR, "CreateControl", kUnit, "No resource");
        return nullptr;
    }
    auto *channel = new (std::nothrow) RtpChannel(*this, id);
    if (channel == nullptr) {
        RTP_LOG(ERROR, "CreateControl", kUnit, "create controller failed.");
        return nullptr;
    }
    *free = channel;
    if (g_registered.load() == nullptr) {
        InitMediaProcess();
    }
    // Cancels a pending pool release before the pool is asked for. A channel created 2 seconds
    // into the 3-second delay thus finds poolQueue_ still set and goes on using the same pool. If
    // the timer has already expired, DeferredPoolRelease sees the channel in the table and keeps
    // the pool.
    if (releaseTimer_ != nullptr && releaseTimer_->IsRunning()) {
        releaseTimer_->Stop();
    }
    InitGlobalBufferPool();
    return channel;
}

// Finds the channel by comparing addresses instead of casting the control down, so a control that
// is not in this table gives null. The cast to MediaControl is needed because that base is not the
// first one of RtpChannel, and the two addresses may differ.
RtpChannel *RtpChannelManager::ChannelOfControl(const MediaControl &control) const
{
    for (RtpChannel *channel : slots_) {
        if (channel != nullptr && static_cast<const MediaControl *>(channel) == &control) {
            return channel;
        }
    }
    return nullptr;
}

void RtpChannelManager::DestoryControl(MediaControl &control)
{
    RTP_NOTE();
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    RtpChannel *channel = ChannelOfControl(control);
    if (channel == nullptr) {
        return;
    }
    const uint32_t slot = channel->ChannelId() & 0xFFu;
    if (slot < slots_.size() && slots_[slot] != nullptr && slots_[slot]->ChannelId() == channel->ChannelId()) {
        // The slot is emptied before the delete so that table searches made while the destructor
        // runs, such as BroadcastFixedSsrc, do not meet a half-destroyed channel.
        slots_[slot] = nullptr;
        delete channel;
    }
    // Comes after the slot is cleared, because the pool is released only when the whole table is
    // empty.
    DeInitGlobalBufferPool();
}

// The low byte picks the slot and the full number must then match. Stream number 0x10305 (type 1,
// direction 3, low byte 5) leads to slot 5, but a late event for 0x00305 is refused there, because
// the channel in that slot now has another type.
RtpChannel *RtpChannelManager::ChannelOfStrmNo(uint32_t strmNo) const
{
    RtpChannel *channel = Slot(strmNo & 0xFFu);
    return channel != nullptr && channel->StrmNo() == strmNo ? channel : nullptr;
}

bool RtpChannelManager::SlotsEmpty() const
{
    return std::all_of(slots_.begin(), slots_.end(), [](const RtpChannel *c) { return c == nullptr; });
}

void RtpChannelManager::InitGlobalBufferPool()
{
    // A non-zero id means the pool exists, so each CreateControl can call this and only the first
    // call creates it.
    if (poolQueue_ != 0) {
        return;
    }
    uint32_t n = static_cast<uint32_t>(MediaGetCapability("network_pool_queue_num"));
    if (n == 0) {
        n = kRtpDefaultPoolSize;
    }
    (void)VyraMediaProcessBuffCreateQueue(0, &poolQueue_, n);
    (void)OsShmAdvancedInitQueue(poolQueue_, "MCServer");
    (void)OsShmAdvancedActivateQueue(poolQueue_, 1);
    RTP_LOG(INFO, "InitGlobalBufferPool", kUnit, "create buffer pool size %u id %u ", n, poolQueue_);
}

// Does nothing while a channel remains or when there is no pool. With video callback support the
// release waits 3 seconds, which lets a new channel take over the pool. Without that support, or
// without a timer, the pool goes immediately.
void RtpChannelManager::DeInitGlobalBufferPool()
{
    if (poolQueue_ == 0 || !SlotsEmpty()) {
        return;
    }
    if (MediaGetCapability("is_support_videocallback") != 0 && releaseTimer_ != nullptr) {
        // The timer's thread never waits for the server task: the release is posted to it.
        releaseTimer_->Stop();
        releaseTimer_->Start(kRtpPoolReleaseDelayMs, [this] { releaseCall_.Run(false); });
        return;
    }
    ReleasePool();
}

void RtpChannelManager::DeferredPoolRelease()
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // Both conditions are tested again under the lock, because a channel may have been created, or
    // the pool released, between the timer's expiry and this run.
    if (poolQueue_ != 0 && SlotsEmpty()) {
        ReleasePool();
    }
}

void RtpChannelManager::ReleasePool()
{
    (void)OsShmAdvancedActivateQueue(poolQueue_, 0);
    (void)OsShmAdvancedDestroyQueue(poolQueue_, "MCServer");
    (void)VyraMediaProcessBuffFreeQueue(poolQueue_);
    RTP_LOG(INFO, "ReleasePool", kUnit, "release buffer pool id %u", poolQueue_);
    // Zero marks the pool as absent and lets the next InitGlobalBufferPool create a new one. It is
    // set last because the calls above still need the id.
    poolQueue_ = 0;
}

// Channels with the same user id share one media-process user: the first channel initialises it
// and later ones take the stored handle. A channel without a user id, or one already in the list,
// is left as it is.
void RtpChannelManager::AttachStrmUser(RtpChannel &channel)
{
    const RtpParametersImpl &p = channel.Params();
    if (!p.IsSet(RtpParametersImpl::kUserContextId)) {
        return;
    }
    const uint32_t u = p.userContextId;
    if (u < users_.size()) {
        const auto &list = users_[u];
        if (std::find(list.begin(), list.end(), &channel) != list.end()) {
            return;
        }
    }
    if (static_cast<uint64_t>(u) >= users_.size()) {
        // A user id is a small number the server gives; an id beyond the table's reach is
        // refused instead of growing the table to it.
        if (u > 0xFFFFu) {
            RTP_LOG(ERROR, "AttachStrmUser", kUnit, "VyraMediaProcessInitUser error userid = %u", u);
            return;
        }
        // The table is indexed by user id, so id 5 grows a table of 2 entries to 6, with empty
        // lists for the ids in between.
        users_.resize(static_cast<size_t>(u) + 1);
    }
    if (users_[u].empty()) {
        const uint32_t ret = VyraMediaProcessInitUser(u, &userHandles_[u]);
        // On failure the channel is not added, so the list stays empty and the next attach for
        // this user tries the initialisation again.
        if (ret != 0) {
            RTP_LOG(ERROR, "AttachStrmUser", kUnit, "VyraMediaProcessInitUser error userid = %u", u);
            return;
        }
    }
    users_[u].push_back(&channel);
    channel.SetStrmUser(userHandles_[u]);
}

// Looks the channel up by the user id in its current parameters, so that id must still be the one
// it was attached with. Otherwise the channel is not found and stays in its old list. A channel
// that was never attached is ignored.
void RtpChannelManager::DetachStrmUser(RtpChannel &channel)
{
    const uint32_t u = channel.Params().userContextId;
    if (u >= users_.size()) {
        return;
    }
    auto &list = users_[u];
    auto it = std::find(list.begin(), list.end(), &channel);
    if (it == list.end()) {
        return;
    }
    list.erase(it);
    // The last channel to leave ends the media-process user. Its handle is the one shared by all
    // channels of that user.
    if (list.empty()) {
        (void)VyraMediaProcessDeInitStrmUser(channel.StrmUser());
    }
}

// The channel that took the SSRC is left out by its stream number, so it does not check the value
// against itself.
void RtpChannelManager::BroadcastFixedSsrc(uint32_t strmNo, uint32_t ssrc)
{
    for (RtpChannel *channel : slots_) {
        if (channel != nullptr && channel->StrmNo() != strmNo) {
            channel->CheckFixedSsrc(strmNo, ssrc);
        }
    }
}

void RtpChannelManager::RegisterVideoQueue(uint32_t codecQueue, uint32_t strmNo)
{
    RtpVideoMapQueue(codecQueue, strmNo);
}

void RtpChannelManager::UnregisterVideoQueue(uint32_t codecQueue)
{
    RtpVideoUnmapQueue(codecQueue);
}

void RtpChannelManager::NotifyMediaObservers(const void *data, uint32_t length)
{
    // The list is copied under the subject mutex and walked after that mutex is released, so an
    // observer may register or unregister from its handler without disturbing the loop.
    std::vector<Observer<IMedia> *> observers;
    {
        std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
        observers = GetObservers();
    }
    for (Observer<IMedia> *observer : observers) {
        // The kind is what justifies the downcast below. Observers of other kinds are passed over.
        if (observer != nullptr && observer->kind == RtpNotify::kRtpKind) {
            static_cast<RtpNotify *>(observer)->OnChannelData(data, length);
        }
    }
}

void RtpChannelManager::ProcessEvent(uint32_t eventId, uint32_t strmNo, void *data)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    RtpChannel *channel = ChannelOfStrmNo(strmNo);
    // HID data is the one event that needs no channel, since it goes to the media's observers. Any
    // other event without a matching channel stops here, so the cases below can use the pointer
    // unchecked.
    if (channel == nullptr && eventId != MEDIAPROCESS_NOTIFY_HID_DATA) {
        RTP_LOG(ERROR, "ProcessEvent", kUnit, "ProcessEvent not find controller, strmNo = %#x, eventId:%d.", strmNo,
                static_cast<int>(eventId));
        return;
    }
    // A fast update is the one event whose handler takes no data. The other cases read through the
    // pointer, so they need it to be non-null.
    if (data == nullptr && eventId != MEDIAPROCESS_NOTIFY_FAST_UPDATE) {
        return;
    }
    switch (eventId) {
    case MEDIAPROCESS_NOTIFY_FLOW_REQUEST:
        channel->RecvFlowRequest(data);
        break;
    case MEDIAPROCESS_NOTIFY_FLOW_INDICATION:
        channel->RecvFlowIndication(data);
        break;
    case MEDIAPROCESS_NOTIFY_FAST_UPDATE:
        channel->RecvIframeRequest();
        break;
    case MEDIAPROCESS_NOTIFY_SEND_RATE: {
        uint32_t rate = 0;
        // The data comes as an untyped pointer with no promise of alignment, so the value is
        // copied out instead of being read through a cast.
        std::memcpy(&rate, data, sizeof(rate));
        channel->RecvRateAdjustRequest(rate);
        break;
    }
    case MEDIAPROCESS_NOTIFY_PT_CHANGED:
        channel->RecvPayloadChanged(*static_cast<const uint8_t *>(data));
        break;
    case MEDIAPROCESS_NOTIFY_QUEUE_CTRL: {
        uint32_t bitRate = 0;
        std::memcpy(&bitRate, data, sizeof(bitRate));
        channel->RecvReduceSendBitRate(bitRate);
        break;
    }
    case MEDIAPROCESS_NOTIFY_FEC_PARAM:
        channel->RecvAdjustFec(data);
        break;
    case MEDIAPROCESS_NOTIFY_HID_DATA:
        // No length comes with the event, so observers are told the fixed 1024 bytes.
        NotifyMediaObservers(data, kRtpEventDataLen);
        break;
    default:
        break;
    }
}

// The function name is passed in so that the log lines show the calling method. A control that is
// not in this manager's table also gives null, but without a log line.
RtpChannel *RtpChannelManager::ChannelOfStream(uint32_t streamId, const char *function)
{
    MediaStream *stream = IMediaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        RTP_LOG(ERROR, function, kUnit, "get stream error, streamId %#x", streamId);
        return nullptr;
    }
    MediaControl *control = stream->GetControl(static_cast<int>(kMediaChannelRtp));
    if (control == nullptr) {
        RTP_LOG(ERROR, function, kUnit, "Get rtp from stream failed, streamId %#x.", streamId);
        return nullptr;
    }
    return ChannelOfControl(*control);
}

// At most 42 flows go in one request; a larger map is refused.
int RtpChannelManager::RequestMultiFlowControl(std::unordered_map<uint32_t, uint32_t> &bitRates)
{
    RTP_NOTE();
    // The upper limit also keeps info.count inside the flow array in the loop below.
    if (bitRates.empty() || bitRates.size() > MEDIAPROCESS_STAT_STREAMS_MAX) {
        RTP_LOG(ERROR, "RequestMultiFlowControl", kUnit, "flows num[%u] err", static_cast<unsigned>(bitRates.size()));
        return -1;
    }
    MediaProcessMultiFlowInfo info;
    std::memset(&info, 0, sizeof(info));
    uint32_t strmNo = 0;
    for (const auto &entry : bitRates) {
        RtpChannel *channel = ChannelOfStream(entry.first, "RequestMultiFlowControl");
        // One stream that cannot be resolved fails the whole request before anything has been
        // sent.
        if (channel == nullptr) {
            return -1;
        }
        info.flow[info.count].ssrc = channel->Params().ssrc;
        info.flow[info.count].rate = entry.second;
        ++info.count;
        // The request needs a single stream number, and the one kept is that of the entry visited
        // last. The map has no fixed order, so callers cannot count on which stream it is.
        strmNo = channel->StrmNo();
    }
    if (VyraMediaProcessSendMultiFlowRequest(strmNo, &info) != 0) {
        RTP_LOG(ERROR, "RequestMultiFlowControl", kUnit, "VyraMediaProcessSendMultiFlowRequest failed.");
        return -1;
    }
    return 0;
}

int RtpChannelManager::SetLogPrintTh(uint32_t lineId, const RtpLogThreshold &threshold)
{
    RTP_NOTE();
    if (lineId >= lineCount_) {
        RTP_LOG(ERROR, "SetLogPrintTh", kUnit, "invalid lineId %d", static_cast<int>(lineId));
        return -1;
    }
    // Stored even when the media process is not registered yet. The call then returns 0, and
    // InitMediaProcess sends the value later.
    thresholds_[lineId] = threshold;
    if (g_registered.load() == nullptr) {
        return 0;
    }
    const uint32_t ret = SendLogThreshold(lineId, threshold);
    RTP_LOG(INFO, "SetLogPrintTh", kUnit, "VyraMediaProcessSetLogThreshold ret %d, lineId %u, loss %u, jitter %u, delay %u",
            static_cast<int>(ret), lineId, threshold.loss, threshold.jitter, threshold.delay);
    // A failure of the client is returned as its own code, so callers should test for non-zero and
    // not only for -1.
    return static_cast<int>(ret);
}

void RtpChannelManager::UpdateRtpStatisticInfo(std::unordered_map<uint32_t, RtpParametersImpl *> &streams)
{
    RTP_NOTE();
    if (streams.empty()) {
        return;
    }
    // One request carries at most 42 streams; the rest of a larger map is left out.
    std::vector<MediaProcessStatisticInfo> infos;
    // Leads from a stream number back to the caller's stream id, because the returned records are
    // matched by stream number while the caller's map is keyed by stream id.
    std::unordered_map<uint32_t, uint32_t> streamOfStrmNo;
    for (const auto &entry : streams) {
        if (infos.size() == MEDIAPROCESS_STAT_STREAMS_MAX) {
            break;
        }
        MediaProcessStatisticInfo info;
        std::memset(&info, 0, sizeof(info));
        MediaStream *stream = IMediaStream::QueryStreamById(entry.first);
        MediaControl *control = stream != nullptr ? stream->GetControl(static_cast<int>(kMediaChannelRtp)) : nullptr;
        RtpChannel *channel = control != nullptr ? ChannelOfControl(*control) : nullptr;
        if (stream == nullptr) {
            RTP_LOG(ERROR, "UpdateRtpStatisticInfo", kUnit, "get inst failed! streamId:%#x", entry.first);
        } else if (control == nullptr) {
            RTP_LOG(ERROR, "UpdateRtpStatisticInfo", kUnit, "get rtp control failled! streamId:%#x", entry.first);
        } else if (channel != nullptr) {
            info.strmNo = channel->StrmNo();
            streamOfStrmNo[info.strmNo] = entry.first;
        }
        // A stream that could not be resolved is still added, with stream number 0. It takes one
        // of the 42 places and is skipped when the answers are read.
        infos.push_back(info);
    }
    (void)VyraMediaProcessGetStatisticInfos(static_cast<uint32_t>(infos.size()), infos.data());
    for (const MediaProcessStatisticInfo &info : infos) {
        // Zero marks an unresolved entry and must be filtered out first: a channel in slot 0 that
        // has no stream yet also has the number 0 and would match.
        RtpChannel *channel = info.strmNo != 0 ? ChannelOfStrmNo(info.strmNo) : nullptr;
        if (channel == nullptr) {
            continue;
        }
        auto id = streamOfStrmNo.find(info.strmNo);
        auto target = id != streamOfStrmNo.end() ? streams.find(id->second) : streams.end();
        if (target != streams.end() && target->second != nullptr) {
            RtpMpStatistics stats;
            // The record is copied as raw bytes, so a size difference between the two structures
            // has to stop the build.
            static_assert(sizeof(stats) == sizeof(info.statistics), "statistics record");
            std::memcpy(&stats, info.statistics, sizeof(stats));
            channel->UpdateRealFromStatistic(*target->second, stats);
        }
    }
}

int RtpChannelManager::DispatchMsg(const char *data, uint32_t length)
{
    RTP_LOG(INFO, "DispatchMsg", kUnit, "DispatchMsg enter");
    return static_cast<int>(VyraMediaProcesssMsgDispatch(data, length));
}

int RtpChannelManager::RequestLocalAddress(RtpLocalAddress &in, RtpLocalAddress &out)
{
    MediaProcessAddr request;
    MediaProcessAddr granted;
    std::memset(&granted, 0, sizeof(granted));
    RtpToMpLocalAddress(in, request);
    const uint32_t ret = VyraMediaProcessRequestLocalAddress(&request, &granted);
    // On failure the client's code is returned and the caller's output address stays unwritten.
    if (ret != 0) {
        RTP_LOG(INFO, "RequestLocalAddress", kUnit, "RequestLocalAddress failed:%#x!", ret);
        return static_cast<int>(ret);
    }
    RtpFromMpLocalAddress(granted, out);
    return 0;
}

int RtpChannelManager::FreeLocalAddress(RtpLocalAddress &address)
{
    MediaProcessAddr record;
    RtpToMpLocalAddress(address, record);
    const uint32_t ret = VyraMediaProcessFreeLocalAddress(&record);
    if (ret != 0) {
        RTP_LOG(ERROR, "FreeLocalAddress", kUnit, "FreeLocalAddress failed:%#x!", ret);
    }
    return static_cast<int>(ret);
}
