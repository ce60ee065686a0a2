// Reactions to the start and exit of the services the server's media depend on: streams that
// depended on an exited service are announced as gone and freed; a restarted service gets its
// client initialised again and the southbound side is announced ready. The peer server on a
// two-processor device is kept informed with numbered sync codes.
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "media.h"
#include "media_absent_interfaces.h"
#include "media_config.h"
#include "media_init_module.h"
#include "media_json.h"
#include "media_platform.h"
#include "media_resource_manager.h"
#include "media_server_internal.h"
#include "media_server_resource.h"
#include "media_server_stream.h"
#include "rtp_channel_interface.h"
#include "speaker_manager_interface.h"
#include "vyra_om_config_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_thread.h"

namespace {

const char *const kFile = "media_server_impl_resource";
// The message number under which both servers carry their sync codes; the code itself travels as
// the message data.
constexpr uint32_t kMsgServiceStateSync = SERVICE_STATE_SYNC;
constexpr int32_t kResourceEventOmSsh = 4;
// Marks that no slave has reported yet. It lets the first report be told apart from a report under
// a changed pid, which restarts the video streams.
constexpr uint32_t kNoSlavePid = 0xFFFFFFFFu;
// A second of sleep follows each failed attempt, so a service that never answers keeps the thread
// busy for ten seconds plus the time of the calls themselves.
constexpr int kMpInitAttempts = 10;

// Codes of the peer sync message.
enum SyncCode : uint32_t {
    // These values travel between the two servers as a bare 32-bit number and are the keys of
    // MediaProcSyncHandlers, so both processors must agree on them; changing one on a single side
    // makes the other side answer -1 or run another reaction.
    SYNC_SLAVE_VIDEO_START = 0,
    SYNC_OM_SSH_START = 4,
    SYNC_OM_LOG_START = 8,
    SYNC_OM_LOG_EXIT = 9,
    SYNC_SLAVE_REPORT = 10,
    SYNC_ASK_SLAVE_REPORT = 12,
    SYNC_RESET_UVC = 16,
};

// The audio and video lists share no type, so the exit of one of these services leaves the streams
// of the other alone.
const uint32_t kAudioStreamTypes[] = {0x4070000, 0x4080000, 0x4090000, 0x40a0000,
                                      0x4270000, 0x4280000, 0x41c0000, 0x41d0000};
const uint32_t kVideoStreamTypes[] = {0x4010000, 0x4020000, 0x4030000, 0x4040000, 0x4050000, 0x4060000,
                                      0x40b0000, 0x40c0000, 0x40d0000, 0x40e0000, 0x40f0000, 0x4120000,
                                      0x4130000, 0x4140000, 0x4150000, 0x4160000, 0x4170000, 0x4190000,
                                      0x4180000, 0x41a0000, 0x41b0000, 0x41e0000, 0x41f0000, 0x4200000};
// Overlaps both lists above: 0x4070000 is an audio type too and 0x4010000 a video type. A stream
// of such a type is released by whichever of its services exits first.
const uint32_t kMediaProcessStreamTypes[] = {0x4010000, 0x4020000, 0x4030000, 0x4040000, 0x4240000, 0x4230000,
                                             0x4050000, 0x4070000, 0x4080000, 0x4090000, 0x40a0000, 0x40b0000,
                                             0x40c0000, 0x40d0000, 0x40e0000, 0x4110000, 0x4120000, 0x4130000,
                                             0x4140000, 0x4160000, 0x41d0000, 0x41f0000, 0x4060000};

// One slot for the whole process: a later registration replaces the earlier one, and null means
// nobody listens. Atomic, so a registration may run beside a reaction that reads it.
std::atomic<void (*)(ResourceImpl::EventType)> g_subsFunc{nullptr};
std::atomic<uint32_t> g_slavePid{kNoSlavePid};

// Stream id to stream type; each stream once.
using StreamCollection = std::unordered_map<uint32_t, int32_t>;

// Takes a snapshot of ids and types and keeps no stream pointers, so the result can be held across
// the long sleeps of the exit reactions. N is deduced from the array, which keeps the list and its
// length together.
template <size_t N> StreamCollection CollectStreams(const uint32_t (&types)[N])
{
    StreamCollection streams;
    for (uint32_t type : types) {
        for (MediaStream *stream : IMediaStream::GetStream(static_cast<MediaStreamType>(type))) {
            if (stream != nullptr) {
                // emplace leaves an existing entry alone, so a stream found under two types keeps
                // the type that stands earlier in the list and is announced and freed once.
                streams.emplace(stream->StreamId(), static_cast<int32_t>(type));
            }
        }
    }
    return streams;
}

StreamCollection MediaImplGetAudioStream()
{
    StreamCollection streams = CollectStreams(kAudioStreamTypes);
    MEDIA_SRV_LOG(INFO, "MediaImplGetAudioStream", kFile, "Audio stream num:%d!", static_cast<int>(streams.size()));
    return streams;
}

StreamCollection MediaImplGetVideoStream()
{
    StreamCollection streams = CollectStreams(kVideoStreamTypes);
    MEDIA_SRV_LOG(INFO, "MediaImplGetVideoStream", kFile, "Video stream num:%d!", static_cast<int>(streams.size()));
    return streams;
}

StreamCollection MediaImplGetMpStream()
{
    StreamCollection streams = CollectStreams(kMediaProcessStreamTypes);
    MEDIA_SRV_LOG(INFO, "MediaImplGetMpStream", kFile, "MediaProcess stream num:%u!",
                  static_cast<unsigned>(streams.size()));
    return streams;
}

void PublishServiceStatus(const MediaJson &payload)
{
    std::string text = payload.ToStyledString();
    // The length includes the terminating zero, so the receiver gets a complete C string.
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_SERVICE_STATUS, text.c_str(), static_cast<unsigned>(text.size() + 1));
}

// Publishes one message per stream, in no particular order, and nothing for an empty collection.
// Callers run it before DestroyStreams, so the subscribers are told before the server begins to
// free the streams.
void Notfiy(const StreamCollection &streams)
{
    for (const auto &entry : streams) {
        MediaJson payload;
        payload["streamId"] = MediaJson(static_cast<unsigned>(entry.first));
        payload["status"] = MediaJson(1);
        payload["streamType"] = MediaJson(static_cast<int>(entry.second));
        PublishServiceStatus(payload);
        MEDIA_SRV_LOG(INFO, "Notfiy", kFile, "Notify process exit, stream id:%#x type:%s destroy!", entry.first,
                      MediaStreamTypeName(static_cast<uint32_t>(entry.second)).c_str());
    }
}

// Works by id alone. Each stream is stopped before it is freed, and the result of the free is
// ignored so that one failure doesn't keep the remaining streams from being released.
void DestroyStreams(const StreamCollection &streams)
{
    for (const auto &entry : streams) {
        MediaStreamStop(entry.first);
        (void)MediaFreeStream(entry.first);
        MEDIA_SRV_LOG(INFO, "DestroyStreams", kFile, "stream id:%#x type:%s destroy!", entry.first,
                      MediaStreamTypeName(static_cast<uint32_t>(entry.second)).c_str());
    }
}

// The ready signal. Reactions send it last, after the service's client and the devices have been
// set up, because subscribers may start using the media again once they see it.
void NotifySouthernStart()
{
    MediaJson payload;
    payload["southernStart"] = MediaJson(1);
    PublishServiceStatus(payload);
}

void SendSyncToSlave(uint32_t code, bool wait)
{
    // The payload is just the 4-byte code, exactly the length OnProcSyncEvent accepts at the other
    // end.
    SendAsyncEventToSlave(kMsgServiceStateSync, &code, sizeof(code), wait);
}

void SendSyncToMaster(uint32_t code, bool wait)
{
    SendAsyncEventToMaster(kMsgServiceStateSync, &code, sizeof(code), wait);
}


// Looked up anew at each call and possibly null, so callers test the result and don't keep it for
// later events.
UvcOutInterface *UvcOut()
{
    return MediaInterfaceOf<UvcOutInterface>(kDeviceUvcOut);
}

LayoutInterface *Layout()
{
    return MediaInterfaceOf<LayoutInterface>(kDeviceLayout);
}

void TellSubscribedResource(ResourceImpl::EventType event)
{
    // Loaded once into a local, so the pointer that is tested is also the one called, even if
    // RegSubsFunc swaps it in between.
    void (*callback)(ResourceImpl::EventType) = g_subsFunc.load();
    if (callback != nullptr) {
        callback(event);
    }
}

void RestartSlaveVideoStreams(uint32_t uvcState)
{
    // Only the two low bytes count, and either one being nonzero is enough. A state of 0x0100 has
    // a zero low byte but 1 in the second, so the streams are restarted; 0x10000 has zero in both
    // and nothing happens.
    if ((uvcState & 0xFFu) == 0 && ((uvcState >> 8) & 0xFFu) == 0) {
        return;
    }
    StreamCollection streams = MediaImplGetVideoStream();
    Notfiy(streams);
    DestroyStreams(streams);
    // Leaves a second between the release of the old streams and the announcement that invites new
    // ones.
    MediaSrvSleepMs(1000);
    NotifySouthernStart();
}

// ---- start reactions ----

int OnAudioStart(TagMsgBlock *)
{
    // The restarted audio service needs the client bound again and the events subscribed
    // anew before the speaker and the UVC output reload their audio.
    InitAudioServer();
    auto *speaker = MediaInterfaceOf<SpeakerManagerInterface>(kDeviceSpeaker);
    if (speaker == nullptr) {
        MEDIA_SRV_LOG(ERROR, "OnAudioStart", kFile, "speaker interface is null!");
        return -1;
    }
    speaker->LoadAudio();
    UvcOutInterface *uvc = UvcOut();
    // The speaker has already reloaded its audio by now; without a UVC output the reaction still
    // ends with -1 and no ready signal is sent.
    if (uvc == nullptr) {
        MEDIA_SRV_LOG(ERROR, "OnAudioStart", kFile, "uvc interface is null!");
        return -1;
    }
    uvc->OnAudioRestart();
    NotifySouthernStart();
    MEDIA_SRV_LOG(INFO, "OnAudioStart", kFile, "Audio process restart succeed!");
    return 0;
}

// Takes one of two paths after the common initialisation. On the slave chip the master is told and
// the UVC status reset; on the master chip, or when there is no UVC output at all, the display is
// restarted instead.
int OnVideoStart(TagMsgBlock *)
{
    MEDIA_SRV_LOG(INFO, "OnVideoStart", kFile, "Video process start!");
    InitVideoServer();
    IMedia::BroadcastEvent(IMedia::MEDIA_RESOURCE_EVENT);
    UvcOutInterface *uvc = UvcOut();
    if (uvc != nullptr && !uvc->IsMasterChip()) {
        MediaSrvSleepMs(4000);
        // On the master this code ends in OnSlaveVideoStart, which may release and announce its
        // video streams again.
        SendSyncToMaster(SYNC_SLAVE_VIDEO_START, true);
        // Fetched again because four seconds and a message to the peer have passed since the first
        // lookup. A missing interface is only logged here: the ready signal still goes out and the
        // result is 0.
        uvc = UvcOut();
        if (uvc == nullptr) {
            MEDIA_SRV_LOG(ERROR, "ResetUvcStatus", kFile, "uvc interface is null!");
        } else {
            uvc->ResetStatusAfterVideoStart();
        }
        NotifySouthernStart();
        return 0;
    }
    // Without device management (always on this platform) the display follows the service.
    LayoutInterface *display = Layout();
    if (display == nullptr) {
        MEDIA_SRV_LOG(ERROR, "OnVideoStart", kFile, "Not found display device");
        return -1;
    }
    display->OnVideoServiceStart();
    NotifySouthernStart();
    return 0;
}

// Sets up this server's log client, then passes the event on. The slave runs OnSyncOmLogStart,
// which sends nothing back, so the code can't bounce between the two.
int OnOmLogStart(TagMsgBlock *)
{
    MediaOmLogServerInit("MC");
    SendSyncToSlave(SYNC_OM_LOG_START, false);
    return 0;
}

int OnOmSshStart(TagMsgBlock *)
{
    MEDIA_SRV_LOG(INFO, "OnOmSshStart", kFile, "Om ssh process start!");
    TellSubscribedResource(kResourceEventOmSsh);
    SendSyncToSlave(SYNC_OM_SSH_START, false);
    return 0;
}

int OnOmDevmStart(TagMsgBlock *)
{
    MEDIA_SRV_LOG(INFO, "OnOmDevmStart", kFile, "Om devm process start!");
    return 0;
}

int OnOmInspectStart(TagMsgBlock *)
{
    MEDIA_SRV_LOG(INFO, "OnOmInspectStart", kFile, "Om inspect process start!");
    MediaLoomerReportAllPeripherals();
    return 0;
}

int OnOmConfigStart(TagMsgBlock *)
{
    MEDIA_SRV_LOG(INFO, "OnOmConfigStart", kFile, "Om config process start!");
    // OnOmConfigExit shut the config client down, so it is set up again before the watches on
    // configuration values are renewed.
    MediaOmConfigServerInit();
    MediaConfigReWatchValue();
    return 0;
}

int OnMediaProcessStart(TagMsgBlock *)
{
    pthread_t thread;
    // Runs on a thread of its own because the retries can last ten seconds and more, which would
    // hold up the thread delivering the event. A result of 0 therefore says only that the thread
    // started; the handle isn't kept, since the thread detaches itself.
    int ret = OsPthreadCreate(&thread, nullptr, RepeatTryToInitMediaProcess, nullptr);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "OnMediaProcessStart", kFile, "RepeatTryToInitMediaProcess error ret[%d]!", ret);
        return -1;
    }
    return 0;
}

int OnCpProcessStart(TagMsgBlock *)
{
    auto *t120 = MediaInterfaceOf<T120Interface>(kMediaChannelT120);
    if (t120 == nullptr) {
        MEDIA_SRV_LOG(ERROR, "OnCpProcessStart", kFile, "OnCpProcessStart get t120 interface failed!");
        return -1;
    }
    return t120->Reinitialize();
}

// ---- exit reactions ----

int OnAudioExit(TagMsgBlock *)
{
    MEDIA_SRV_LOG(INFO, "OnAudioExit", kFile, "Audio process exit!");
    // Collected before the wait on purpose: streams created during these three seconds, for
    // instance after a quick restart of the service, are not in the snapshot and survive.
    StreamCollection streams = MediaImplGetAudioStream();
    MediaSrvSleepMs(3000);
    Notfiy(streams);
    DestroyStreams(streams);
    return 0;
}

int OnVideoExit(TagMsgBlock *)
{
    MEDIA_SRV_LOG(INFO, "OnVideoExit", kFile, "Video process exit!");
    // As for audio, the snapshot precedes the wait, so streams created during the five seconds are
    // spared.
    StreamCollection streams = MediaImplGetVideoStream();
    MediaSrvSleepMs(5000);
    Notfiy(streams);
    DestroyStreams(streams);
    LayoutInterface *display = Layout();
    // A missing display is only a warning here, since the streams have been released already;
    // OnVideoStart treats the same case as an error.
    if (display == nullptr) {
        MEDIA_SRV_LOG(WARN, "OnVideoExit", kFile, "Not found display device");
    } else {
        display->OnVideoServiceExit();
    }
    return 0;
}

int OnMediaProcessExit(TagMsgBlock *)
{
    MEDIA_SRV_LOG(INFO, "OnMediaProcessExit", kFile, "MediaProcess process exit!");
    StreamCollection streams = MediaImplGetMpStream();
    Notfiy(streams);
    DestroyStreams(streams);
    return 0;
}

// Releases what the exited client process held: by the pid its exit notice carries, or by
// its name.
void ReleaseClientProcess(TagMsgBlock *msg, const std::string &name)
{
    // More than 3 bytes means a whole 32-bit pid can be read. The pid is preferred because it
    // names one process exactly; a shorter or absent payload falls back to the name.
    if (msg->data != nullptr && msg->dataLen > 3) {
        MediaResourceManager::GetInstance().DeregProcess(MediaReadU32(msg->data, 0));
    } else {
        MediaResourceManager::GetInstance().DeregProcess(name);
    }
}

std::string SenderName(const TagMsgBlock *msg)
{
    // The length is bounded by the field, so a name that fills it without a terminating zero is
    // still read correctly.
    return std::string(msg->sendProcName, strnlen(msg->sendProcName, sizeof(msg->sendProcName)));
}

int OnConfAppExit(TagMsgBlock *msg)
{
    std::string name = SenderName(msg);
    MEDIA_SRV_LOG(INFO, "OnConfAppExit", kFile, "%s exit!", name.c_str());
    ReleaseClientProcess(msg, name);
    // The conference application can no longer report the end of its call, so the status is put
    // back to 0, NOT_IN_CONF. The exit of dpClient leaves the call status as it is.
    MediaSetCallStatus(0);
    return 0;
}

int OnDpClientExit(TagMsgBlock *msg)
{
    MEDIA_SRV_LOG(INFO, "OnDpClientExit", kFile, "dpClient process exit!");
    ReleaseClientProcess(msg, SenderName(msg));
    return 0;
}

int OnOmLogExit(TagMsgBlock *)
{
    (void)VyraOmLogClientUnInit();
    SendSyncToSlave(SYNC_OM_LOG_EXIT, false);
    return 0;
}

int OnOmConfigExit(TagMsgBlock *)
{
    MEDIA_SRV_LOG(INFO, "OnOmConfigExit", kFile, "Om config process exit!");
    (void)VyraOmConfigUnInit("Mediactrl");
    return 0;
}

int OnOmSshExit(TagMsgBlock *)
{
    MEDIA_SRV_LOG(INFO, "OnOmSshExit", kFile, "Om ssh process exit!");
    return 0;
}

int OnOmDevmExit(TagMsgBlock *)
{
    MEDIA_SRV_LOG(INFO, "OnOmDevmExit", kFile, "Om devm process exit!");
    return 0;
}

int OnOmInspectExit(TagMsgBlock *)
{
    MEDIA_SRV_LOG(INFO, "OnOmInspectExit", kFile, "Om inspect process exit!");
    return 0;
}

// Does nothing, but its table entry makes OnProcExitEvent answer 0 for this process instead of the
// -1 of an unknown one.
int OnCpProcessExit(TagMsgBlock *)
{
    return 0;
}

// ---- peer sync reactions ----

int OnSlaveVideoStart(TagMsgBlock *)
{
    UvcOutInterface *uvc = UvcOut();
    if (uvc == nullptr) {
        MEDIA_SRV_LOG(ERROR, "OnSlaveVideoStart", kFile, "uvc interface is null!");
        return -1;
    }
    RestartSlaveVideoStreams(uvc->GetUvcState());
    return 0;
}

int OnSyncOmSshStart(TagMsgBlock *)
{
    TellSubscribedResource(kResourceEventOmSsh);
    return 0;
}

int OnSyncOmLogStart(TagMsgBlock *)
{
    MediaOmLogServerInit("MC");
    return 0;
}

int OnSyncOmLogExit(TagMsgBlock *)
{
    (void)VyraOmLogClientUnInit();
    return 0;
}

// Uses the pid of the reporting message to notice that the slave's server was restarted. With
// nothing stored, a report from 500 only records 500; a further report from 500 changes nothing;
// one from 620 restarts the video streams if the UVC output is in use, then records 620.
int OnMediaSlaveUvcStart(TagMsgBlock *msg)
{
    UvcOutInterface *uvc = UvcOut();
    if (uvc == nullptr) {
        MEDIA_SRV_LOG(ERROR, "OnMediaSlaveUvcStart", kFile, "uvc interface is null!");
        return -1;
    }
    uint32_t state = uvc->GetUvcState();
    uint32_t pid = msg->pid;
    uint32_t stored = g_slavePid.load();
    if (stored == kNoSlavePid) {
        MEDIA_SRV_LOG(INFO, "OnMediaSlaveUvcStart", kFile, "slave pid update from %u to %u", stored, pid);
        g_slavePid.store(pid);
    } else if (stored != pid) {
        RestartSlaveVideoStreams(state);
        MEDIA_SRV_LOG(INFO, "OnMediaSlaveUvcStart", kFile, "slave pid update from %u to %u", stored, pid);
        // Stored after the restart, which can sleep for a second; until then MediaResourceSlavePid
        // still gives the old pid.
        g_slavePid.store(pid);
    }
    return 0;
}

int OnAskSlaveReport(TagMsgBlock *)
{
    // The code alone is enough as an answer, because the master takes the pid from the message
    // itself.
    SendSyncToMaster(SYNC_SLAVE_REPORT, false);
    return 0;
}

int ResetUvcStatus(TagMsgBlock *)
{
    UvcOutInterface *uvc = UvcOut();
    if (uvc == nullptr) {
        MEDIA_SRV_LOG(ERROR, "ResetUvcStatus", kFile, "uvc interface is null!");
    } else {
        uvc->ResetStatus();
    }
    return 0;
}

} // namespace

// Keys must equal the sender's process name exactly, case included. The table is a function-local
// static, so it is complete at first use, whatever the order in which other files' globals are
// initialised.
const std::unordered_map<std::string, MediaProcReaction> &MediaProcStartHandlers()
{
    static const std::unordered_map<std::string, MediaProcReaction> table = {
        {"AUDIO_MAIN", OnAudioStart},     {"VIDEO", OnVideoStart},         {"omlog", OnOmLogStart},
        {"omssh", OnOmSshStart},          {"omdevm", OnOmDevmStart},       {"ominspect", OnOmInspectStart},
        {"omconfig", OnOmConfigStart},    {"MediaProcess", OnMediaProcessStart}, {"CP_SERVICE", OnCpProcessStart},
    };
    return table;
}

// VyraUIConf and dpClient appear here but not among the start handlers: they are clients whose
// leftovers must be released, while their start needs no reaction from this table.
const std::unordered_map<std::string, MediaProcReaction> &MediaProcExitHandlers()
{
    static const std::unordered_map<std::string, MediaProcReaction> table = {
        {"VyraUIConf", OnConfAppExit}, {"dpClient", OnDpClientExit},     {"AUDIO_MAIN", OnAudioExit},
        {"VIDEO", OnVideoExit},        {"omlog", OnOmLogExit},           {"omssh", OnOmSshExit},
        {"omdevm", OnOmDevmExit},      {"ominspect", OnOmInspectExit},   {"omconfig", OnOmConfigExit},
        {"MediaProcess", OnMediaProcessExit}, {"CP_SERVICE", OnCpProcessExit},
    };
    return table;
}

const std::unordered_map<uint32_t, MediaProcReaction> &MediaProcSyncHandlers()
{
    static const std::unordered_map<uint32_t, MediaProcReaction> table = {
        {SYNC_SLAVE_VIDEO_START, OnSlaveVideoStart}, {SYNC_OM_SSH_START, OnSyncOmSshStart},
        {SYNC_OM_LOG_START, OnSyncOmLogStart},       {SYNC_OM_LOG_EXIT, OnSyncOmLogExit},
        {SYNC_SLAVE_REPORT, OnMediaSlaveUvcStart},   {SYNC_ASK_SLAVE_REPORT, OnAskSlaveReport},
        {SYNC_RESET_UVC, ResetUvcStatus},
    };
    return table;
}

namespace {
// The comma expression calls all three functions for their side effect, so the tables exist once
// the library is loaded and no event has to build them.
const bool g_reactionTablesBuilt = (MediaProcStartHandlers(), MediaProcExitHandlers(), MediaProcSyncHandlers(), true);
} // namespace

int OnProcStartEvent(TagMsgBlock *msg)
{
    auto found = MediaProcStartHandlers().find(SenderName(msg));
    return found == MediaProcStartHandlers().end() ? -1 : found->second(msg);
}

int OnProcExitEvent(TagMsgBlock *msg)
{
    auto found = MediaProcExitHandlers().find(SenderName(msg));
    return found == MediaProcExitHandlers().end() ? -1 : found->second(msg);
}

// Checks length and pointer before it reads the code. A 4-byte payload holding 12, for example,
// finds OnAskSlaveReport, which sends 10 back; an unlisted code such as 5 gives -1.
int OnProcSyncEvent(TagMsgBlock *msg)
{
    if (msg->dataLen != sizeof(uint32_t)) {
        MEDIA_SRV_LOG(ERROR, "OnProcSyncEvent", kFile, "wrong datalen!");
        return -1;
    }
    if (msg->data == nullptr) {
        MEDIA_SRV_LOG(ERROR, "OnProcSyncEvent", kFile, "data is null");
        return -1;
    }
    uint32_t code = MediaReadU32(msg->data, 0);
    auto found = MediaProcSyncHandlers().find(code);
    if (found == MediaProcSyncHandlers().end()) {
        return -1;
    }
    MEDIA_SRV_LOG(INFO, "OnProcSyncEvent", kFile, "OnProcSyncEvent %d!", static_cast<int>(code));
    return found->second(msg);
}

// Plays both the exit and the start of the video service in one pass: streams are announced and
// freed without a prior wait, the display is told of the exit, and after three seconds it is
// started again and the ready signal sent. A missing display or UVC output just skips its own
// steps.
void OnVideoProxyExit()
{
    MEDIA_SRV_LOG(INFO, "OnVideoProxyExit", kFile, "OnVideoProxyExit!");
    StreamCollection streams = MediaImplGetVideoStream();
    Notfiy(streams);
    DestroyStreams(streams);
    LayoutInterface *display = Layout();
    if (display != nullptr) {
        display->OnVideoServiceExit();
    }
    UvcOutInterface *uvc = UvcOut();
    // Only the master sends this, and the slave answers it by resetting its own UVC output in
    // ResetUvcStatus.
    if (uvc != nullptr && uvc->IsMasterChip()) {
        SendSyncToSlave(SYNC_RESET_UVC, true);
    }
    MediaSrvSleepMs(3000);
    if (display != nullptr) {
        display->OnVideoServiceStart();
    }
    NotifySouthernStart();
}

// Ends at once when there is no RTP interface at the outset. Otherwise it tries until the first
// success, which alone sends the ready signal; when all attempts fail, only the log tells of it.
void *RepeatTryToInitMediaProcess(void *)
{
    (void)OsPthreadDetach(OsPthreadSelf());
    (void)OsPthreadSetName("tryInitMp");
    // Taken again before each attempt: the channel plug-in may be unloaded meanwhile.
    if (MediaInterfaceOf<RtpManagerInterface>(kMediaChannelRtp) == nullptr) {
        MEDIA_SRV_LOG(ERROR, "RepeatTryToInitMediaProcess", kFile, "rtpInterface is nullptr!");
        return nullptr;
    }
    for (int attempt = 0; attempt < kMpInitAttempts; ++attempt) {
        auto *rtp = MediaInterfaceOf<RtpManagerInterface>(kMediaChannelRtp);
        // An interface that has vanished counts as a failed attempt and doesn't end the loop, so
        // it may come back before the next one. Success at the third attempt, for example, comes
        // after two sleeps.
        if (rtp != nullptr && rtp->InitializeMediaProcess() == 0) {
            NotifySouthernStart();
            MEDIA_SRV_LOG(INFO, "RepeatTryToInitMediaProcess", kFile, "InitializeMediaProcess succeed");
            return nullptr;
        }
        MediaSrvSleepMs(1000);
    }
    MEDIA_SRV_LOG(INFO, "RepeatTryToInitMediaProcess", kFile, "try to init MP %d time, all attempts failed",
                  kMpInitAttempts);
    return nullptr;
}

uint32_t MediaResourceSlavePid()
{
    return g_slavePid.load();
}

void MediaResourceResetForTest()
{
    // Puts both pieces of mutable state back to their startup values; the reaction tables are
    // constant and need no reset.
    g_slavePid.store(kNoSlavePid);
    g_subsFunc.store(nullptr);
}

void ResourceImpl::RegSubsFunc(void (*callback)(EventType))
{
    // Passing null switches the notification off, since TellSubscribedResource skips an empty
    // slot. Events that came before the registration are not delivered later.
    g_subsFunc.store(callback);
    MEDIA_SRV_LOG(INFO, "RegSubsFunc", kFile, "Reg subs resource event func!");
}
