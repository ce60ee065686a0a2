/*
 * BYOM: the room device's camera and microphone as virtual devices of this computer, and its
 * speaker for this computer's audio. Opening and closing a device on the room device (50001),
 * the device's answers and notices (51001, 51002), the virtual camera's picture (the device's
 * decoded picture or the placeholder), the BYOM receive streams, the camera reception watch and
 * the BYOM status callback.
 */
#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "conference_family.h"
#include "ctrl_frame.h"
#include "session_links.h"
#include "share_media_seams.h"
#include "vyra_os_thread.h"
#include "vyra_os_timer.h"

namespace {

// The count includes the line feed but not the terminating null: a text of 2046 bytes passes and
// one of 2047 is refused. SendRequest adds the null, so at most 2047 bytes go out.
constexpr uint32_t kByomJsonMax = 2046u;
// Ceiling for the bandwidth asked of the device in an open: announced parameters of 6000 are
// requested, and stored locally, as 4096.
constexpr uint32_t kByomBandwidthMax = 4096u;
constexpr uint32_t kByomAudioBitrate = 64000u;
constexpr uint32_t kByomAudioPayload = 116u;
constexpr uint32_t kWatchPeriodMs = 1000u;
// Counted in watch ticks: at one tick per 1000 ms, the default image is asked for after about five
// seconds without a packet.
constexpr uint32_t kWatchNoPacketTicks = 5u;
// Lower bound for a nonzero result only: 1500 is raised to 2048, while 0 means there is no value
// yet and leads to kWatchBandwidthFirst.
constexpr uint32_t kWatchBandwidthFloor = 2048u;
constexpr uint32_t kWatchBandwidthFirst = 4096u;
constexpr uint32_t kBandwidthEventByomActive = 0x2000u;  // 8192 kbit/s
constexpr uint32_t kSpeakerStopPauseMs = 200u;
constexpr uint32_t kRootTypeLen = 128u;
// Values of byom.displayMode, which says what the virtual camera stream carries. Both Show
// functions return early when their own mode is already set, so the mode must go back to
// kDisplayNone whenever a picture is torn down.
constexpr uint32_t kDisplayNone = 0u;
constexpr uint32_t kDisplayPlaceholder = 1u;
constexpr uint32_t kDisplayDevice = 2u;
// Camera states order by number: the Show functions refuse a status of 0 or 1, and a status above
// kCameraStateOpened counts as showing a picture.
constexpr uint32_t kCameraStateOpened = 2u;
constexpr uint32_t kCameraStatePlaceholder = 3u;
constexpr uint32_t kCameraStateDevice = 4u;

// A negative value means no override, so ConfByomUsable asks ProjectionClientIsByomUsable; 0
// forces "not usable" and a positive value forces "usable".
std::atomic<int32_t> g_usableOverride{-1};

/* What one 50001 open asks of the device. */
struct ByomRequest {
    // One of the BYOM_DEV values, sent as "cmdID"; BYOM_DEV_ALL makes an open carry the
    // capabilities of camera, microphone and speaker together.
    uint32_t device;
    // 1 opens and 0 closes. A close leaves the fields below at zero, because they are written into
    // the text only for an open.
    uint32_t requestCmd;
    uint32_t codecType;
    uint32_t profile;
    uint32_t level;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t bandwidth;
    uint32_t fecs;
    ByomAudioParams encode; /* the device's microphone, as it encodes it */
    ByomAudioParams decode; /* this computer's audio, as the device's speaker decodes it */
};

// The test works in one direction: BYOM_DEV_ALL covers the camera, but a request for the camera
// alone does not cover BYOM_DEV_ALL.
bool Covers(uint32_t device, uint32_t one)
{
    return device == BYOM_DEV_ALL || device == one;
}

Json::Value AudioJson(const ByomAudioParams &a)
{
    Json::Value v(Json::objectValue);
    v["sampleRate"] = a.sampleRate;
    v["channels"] = a.channels;
    v["isPCMData"] = a.pcm;
    v["codecType"] = a.codecType;
    v["netATE"] = a.netAte;
    // Bit rate and payload type are fixed for both directions; the rest comes from the negotiated
    // audio setting.
    v["bitrate"] = kByomAudioBitrate;
    v["payload"] = kByomAudioPayload;
    return v;
}

/* The 50001 text: compact JSON and a line feed; "BYOMCaps" only for an open. */
bool MakeRequestJson(const ByomRequest &r, std::string *out)
{
    Json::Value root(Json::objectValue);
    root["rootType"] = "BYOMCapsReq";
    root["cmdID"] = r.device;
    root["requestCmd"] = r.requestCmd;
    HttpsClientGlbMngr *https = ProjectionClientGetHttpsClientGlbMngr();
    // Without the HTTPS manager the port goes out as 0 and the request is still built.
    root["BYOMPort"] = https != nullptr ? https->localRtpPort : 0u;
    if (r.requestCmd == 1u) {
        Json::Value caps(Json::objectValue);
        if (Covers(r.device, BYOM_DEV_CAMERA)) {
            Json::Value v(Json::objectValue);
            v["codecType"] = r.codecType;
            v["profile"] = r.profile;
            v["level"] = r.level;
            v["frameRate"] = r.frameRate;
            v["bandWidth"] = r.bandwidth;
            v["fecs"] = r.fecs;
            Json::Value res(Json::objectValue);
            res["width"] = r.width;
            res["height"] = r.height;
            v["resolution"] = res;
            caps["videoEncode"] = v;
        }
        if (Covers(r.device, BYOM_DEV_MIC)) {
            caps["audioEncode"] = AudioJson(r.encode);
        }
        if (Covers(r.device, BYOM_DEV_SPEAKER)) {
            caps["audioDecode"] = AudioJson(r.decode);
        }
        root["BYOMCaps"] = caps;
    }
    *out = ConfCompactJson(root) + "\n";
    // Measured after the line feed has been added, so the limit holds for the text exactly as it
    // is sent. On failure the text stays in *out, and SendRequest drops it.
    if (out->size() > kByomJsonMax) {
        PC_LOGE("jsonString buffer is not enough");
        return false;
    }
    return true;
}

// Returning 0 means that the request was handed to the control link, not that the device has
// opened or closed anything. The outcome arrives later in ConfOnByomDeviceResult, which changes
// the flags and streams.
uint32_t SendRequest(const ByomRequest &r)
{
    std::string text;
    if (!MakeRequestJson(r, &text)) {
        PC_LOGE("[BYOM][50001] MakeRemoteDeviceRequestJsonString failed, ret = %u", 1u);
        return 1u;
    }
    PC_LOGI("[BYOM][50001] Request: %s", text.c_str());
    // Only an open stores the common capabilities, and it does so before sending: if they cannot
    // be stored, the device is never asked. A close leaves them as they are.
    if (r.requestCmd == 1u) {
        uint32_t ret = AirCM_SetByomCommonCaps();
        if (ret != 0u) {
            PC_LOGE("[BYOM][50001] ProjectionClientSetByomCommonCaps failed, ret = %u", ret);
            return ret;
        }
    }
    // The length includes the terminating null: a text of 300 bytes, line feed included, is sent
    // as 301.
    uint32_t ret = ProjectionClientSentTlsCtrlMessage(CTRL_MSG_CLT_BYOM_DEVICE_REQ, 0u,
                                                      static_cast<uint32_t>(text.size() + 1u), text.c_str());
    if (ret != 0u) {
        PC_LOGE("[BYOM][50001] ProjectionClientSentTlsCtrlMessage fail, ret = %u", ret);
    }
    return ret;
}

bool MediaCapsReceived(void)
{
    return ProjectionClientMediaCapsReceived() != 0u;
}

/* Trust and usability before an open; 0 pass. */
uint32_t OpenChecks(ProjectionClientTcpGlbMngr *m, uint32_t device)
{
    if (!ConfByomUsable()) {
        PC_LOGE("[BYOM][50001] Open failed, Reason: Not supported [40004] !");
        return 1u;
    }
    // The speaker needs usability only; the trust check below applies to the camera, the
    // microphone and BYOM_DEV_ALL.
    if (device == BYOM_DEV_SPEAKER) {
        return 0u;
    }
    const uint32_t flags = m->byom.flags.load();
    // A device whose flag is already set only causes a warning, and the request goes out again.
    // When the answer comes, ApplyDeviceResult leaves a camera that is already open alone.
    if (Covers(device, BYOM_DEV_MIC) && (flags & BYOM_FLAG_MIC) != 0u) {
        PC_LOGW("[BYOM][50001] Mic already opened ?");
    }
    if (Covers(device, BYOM_DEV_CAMERA) && (flags & BYOM_FLAG_CAMERA) != 0u) {
        PC_LOGW("[BYOM][50001] Cam already opened ?");
    }
    const uint32_t status = m->trust.byomTrustStatus.load();
    // A refusal ends the open at once, before the serial number is looked at, and no new trust
    // request is made.
    if (status == CONF_TRUST_REFUSED) {
        PC_LOGE("[BYOM][50001] Need trust, cur status is AIR_CLIENT_TRUST_REJECT");
        return 1u;
    }
    bool hasSn = false;
    {
        // The lock covers only the look at the first character and is released before
        // ProjectionRequestTrust is called.
        std::lock_guard<std::mutex> guard(m->devCap.snLock);
        hasSn = m->devCap.deviceSn[0] != '\0';
    }
    PC_LOGI("[BYOM][50001] Trust state checking, dev [%d] do [%d]", static_cast<int>(device), hasSn ? 1 : 0);
    // A device that has given no serial number passes without trust. With a serial number, only
    // CONF_TRUST_TRUSTED passes; any other status leads to a trust request.
    if (!hasSn || status == CONF_TRUST_TRUSTED) {
        return 0u;
    }
    PC_LOGI("[BYOM][50001] Need trust, cur status is [%d]", static_cast<int>(status));
    (void)ProjectionRequestTrust(CONF_TRUST_CMD_BYOM);
    // The open fails even though trust has just been requested, since nothing here waits for the
    // answer. A later open passes once the status is CONF_TRUST_TRUSTED.
    return 1u;
}

void FillOpenRequest(uint32_t device, uint32_t width, uint32_t height, ByomRequest *r)
{
    // Everything starts at zero because a failed read of the parameters returns early. SendRequest
    // then calls AirCM_SetByomCommonCaps, which reads the same parameters and stops the send if
    // they are still unavailable.
    std::memset(r, 0, sizeof(*r));
    r->device = device;
    r->requestCmd = 1u;
    ByomRecvParams p{};
    if (ProjectionClientGetByomRecvParams(&p) != 0u) {
        return;
    }
    r->codecType = p.videoCodecType;
    r->profile = p.profile;
    r->level = p.level;
    // Width and height are limited separately: announced 1920x1080 with 1280x720 asked gives
    // 1280x720, but with 1280x1080 asked it gives 1280x1080, so the shape of the picture may
    // change.
    r->width = std::min(p.width, width);
    r->height = std::min(p.height, height);
    r->frameRate = p.frameRate;
    r->bandwidth = std::min(p.bandwidth, kByomBandwidthMax);
    r->fecs = p.fecs;
    /* One negotiated audio setting serves both directions. */
    r->encode = p.audio;
    r->decode = p.audio;
    // The limited values are written back before WriteByomCapsParam stores them, so that the
    // camera's decoder is later set up for the size and bandwidth requested, not for the larger
    // announced ones.
    p.width = r->width;
    p.height = r->height;
    p.bandwidth = r->bandwidth;
    WriteByomCapsParam(&p);
}

void *DisableCameraThread(void *)
{
    (void)OsPthreadSetName("CAMERA_DISABLE_TIMER");
    // Nobody waits for this thread, so a failure can only be logged; the function that started it
    // has already returned.
    uint32_t ret = ProjectionVDevDisableCamera();
    if (ret != 0u) {
        PC_LOGE("[BYOM] ProjectionClientDisableCamera failed, ret = %u", ret);
    }
    return nullptr;
}

/* The virtual camera is switched off on a thread of its own: the driver call may block. */
void DisableCameraAsync(void)
{
    // The thread is detached after creation, so it gives back its own resources when it ends and
    // must not be joined.
    pthread_t thread;
    int err = OsPthreadCreate(&thread, nullptr, DisableCameraThread, nullptr);
    if (err != 0) {
        PC_LOGE("OsPthreadCreate error!, ret %#x", static_cast<uint32_t>(err));
        return;
    }
    (void)OsPthreadDetach(thread);
}

void WatchTick(ProjectionClientTcpGlbMngr *m)
{
    // The lock keeps a tick from overlapping a change of picture or the opening and closing of the
    // camera decoder, which take the same lock.
    std::lock_guard<std::recursive_mutex> guard(m->byom.lock);
    uint32_t packets = 0;
    uint32_t loss = 0;
    (void)ProjectionClientByomCameraStatistics(&packets, &loss);
    // ProjectionClientByomCameraStatistics sets both results to 0 when it cannot read them, so a
    // missing stream or unreadable statistics count as a tick without packets too.
    if (packets == 0u) {
        // The count stops at 5 and cannot overflow. Every further tick without packets finds it at
        // 5 and asks for the default image again, until one tick with packets sets it back to 0.
        if (m->byom.noPacketTicks < kWatchNoPacketTicks) {
            ++m->byom.noPacketTicks;
        }
        if (m->byom.noPacketTicks >= kWatchNoPacketTicks) {
            SetDefaultImage();
        }
    } else {
        m->byom.noPacketTicks = 0u;
    }
    uint32_t bandwidth = 0;
    /* The machine's thresholds are percentages (3, 11, 26): the rounded loss percentage, not its
     * tens, which would count every loss below a quarter as clean. */
    (void)FlowCtrlBandWidthCalc(loss, &bandwidth);
    // A result of 0 means no new value, so the last one stays in force. If there is none either,
    // 4096 is used: with both stored values at 0, the first such tick requests 4096 and the next
    // one sends nothing.
    if (bandwidth == 0u) {
        bandwidth = m->byom.bandwidth;
    }
    if (bandwidth == 0u) {
        bandwidth = kWatchBandwidthFirst;
    } else if (bandwidth < kWatchBandwidthFloor) {
        bandwidth = kWatchBandwidthFloor;
    }
    m->byom.bandwidth = bandwidth;
    // A request goes out only when the value differs from the last one requested, so a steady line
    // causes no request each second.
    if (bandwidth != m->byom.requestedBandwidth) {
        PC_LOGI("Send  RTCP_RTPFB_TMMBR %d --> %d", static_cast<int>(m->byom.requestedBandwidth),
                static_cast<int>(bandwidth));
        (void)ProjectionClientRequestByomBandwidth(bandwidth);
        m->byom.requestedBandwidth = bandwidth;
    }
}

void WatchTimerFired(void *)
{
    // The shared lock is taken before the manager is fetched and held until the tick ends, so
    // whoever takes that mutex exclusively waits for a running tick and keeps new ones out.
    const std::shared_lock<std::shared_mutex> pass = ProjectionClientTimerPass();
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m != nullptr) {
        WatchTick(m);
    }
}

/* Under the BYOM lock. */
void StartCameraWatch(ProjectionClientTcpGlbMngr *m)
{
    // One watch serves the camera. Opening the decoder again while it runs keeps the timer and its
    // count.
    if (m->byom.camWatchTimer != nullptr) {
        PC_LOGI("byomCamNoMediaCheckTimer already create");
        return;
    }
    OsRelTimerHandle timer = OsCreateRelTimerM(WatchTimerFired, OS_RELTIMER_MODE_PERIOD, __LINE__, __FILE__);
    if (timer == nullptr) {
        PC_LOGE("createreltimer byomCamNoMediaCheckTimer fail");
        return;
    }
    // The handle is stored only after the start succeeded, so a timer that did not start is freed
    // here and camWatchTimer stays null.
    int32_t ret = OsStartRelTimer(timer, kWatchPeriodMs, nullptr);
    if (ret != 0) {
        PC_LOGE("StartRelTimer byomCamNoMediaCheckTimer fail: 0x%x", static_cast<uint32_t>(ret));
        (void)OsFreeRelTimer(timer);
        return;
    }
    // The timer is already running at this point, but a first tick waits for the BYOM lock held by
    // the caller and so finds the count reset and the handle stored.
    m->byom.noPacketTicks = 0u;
    m->byom.camWatchTimer = timer;
    PC_LOGI("create byomCamNoMediaCheckTimer timer success");
}

// The fields of a 51001 that matter here. "cmd" is the device the answer is for; "action" is 1 for
// an open and 0 for a close, like requestCmd in the request.
struct ByomAnswer {
    char rootType[kRootTypeLen];
    uint32_t cmd;
    uint32_t result;
    uint32_t action;
};

/* Steps 2 to 6 of a 51001 that reports success (or a failed close). */
void ApplyDeviceResult(ProjectionClientTcpGlbMngr *m, const ByomAnswer &a)
{
    PC_LOGI("[BYOM] RemoteDeviceRequestResultProcess called");
    if (!m->byomCallbackRegistered.load()) {
        PC_LOGE("[BYOM] status callback is not registered");
        return;
    }
    std::atomic<uint32_t> &flags = m->byom.flags;
    // Speaker answers stand apart: they touch neither the BYOM status nor the other two flags. An
    // answer for BYOM_DEV_ALL takes the branches below, which deal with camera and microphone.
    if (a.cmd == BYOM_DEV_SPEAKER) {
        if (a.action == 1u) {
            // The flag follows the device's answer, not the local stream. Even if the stream
            // cannot be made, ProjectionByomStopAllDevices still asks the device to close its
            // speaker.
            flags.fetch_or(BYOM_FLAG_SPEAKER);
            if (CreateAudioShareStream() != 0u) {
                PC_LOGE("CreateAudioShareStream failed.");
            } else if (ProjectionClientStartMediaStream(BYOM_STREAM_SHARE_AUDIO) != 0u) {
                PC_LOGE("StartMediaStream audio.");
            }
        } else {
            flags.fetch_and(~static_cast<uint32_t>(BYOM_FLAG_SPEAKER));
        }
    } else if (a.action == 0u) {
        // The flag test makes a repeated close answer harmless for the camera: the second one
        // finds the flag clear and leaves the picture alone.
        if (Covers(a.cmd, BYOM_DEV_CAMERA) && (flags.load() & BYOM_FLAG_CAMERA) != 0u) {
            (void)ProjectionClientByomShowPlaceholderPicture();
            flags.fetch_and(~static_cast<uint32_t>(BYOM_FLAG_CAMERA));
        }
        if (Covers(a.cmd, BYOM_DEV_MIC)) {
            (void)CloseMediaDecoder(BYOM_STREAM_MIC);
            flags.fetch_and(~static_cast<uint32_t>(BYOM_FLAG_MIC));
        }
        // Status 0 is reported only when neither device is left: with both open, closing the
        // microphone keeps the status, and closing the camera afterwards reports 0.
        if ((flags.load() & (BYOM_FLAG_CAMERA | BYOM_FLAG_MIC)) == 0u) {
            ProjectionClientByomStatusCallback(0u);
        }
    } else {
        // Reported before any stream is opened, so the bandwidth change it triggers comes ahead of
        // the camera's media.
        ProjectionClientByomStatusCallback(1u);
        bool stop = false;
        // With the flag already set the decoder and virtual stream stay untouched, so a second
        // open answer does not interrupt the picture.
        if (Covers(a.cmd, BYOM_DEV_CAMERA) && (flags.load() & BYOM_FLAG_CAMERA) == 0u) {
            if (ProjectionClientByomShowDevicePicture() != 0u) {
                (void)ProjectionClientByomShowPlaceholderPicture();
                // When the answer covers all devices, a camera that cannot show the device's
                // picture also keeps the microphone from being opened. An answer for the
                // microphone alone never gets here.
                stop = true;
            } else {
                flags.fetch_or(BYOM_FLAG_CAMERA);
            }
        }
        // The flag is set only once the decoder is open, so a set microphone flag stands for a
        // receive stream that was started.
        if (!stop && Covers(a.cmd, BYOM_DEV_MIC) && ProjectionClientByomOpenMediaDecoder(BYOM_STREAM_MIC) == 0u) {
            flags.fetch_or(BYOM_FLAG_MIC);
        }
    }
    PC_LOGI("[BYOM][51001] Operation: %u, BYOM : %u,", a.action, flags.load());
}

}  // namespace

bool ConfByomUsable(void)
{
    int32_t over = g_usableOverride.load();
    if (over >= 0) {
        return over != 0;
    }
    return ProjectionClientIsByomUsable() != 0u;
}

// Checks run from the cheapest refusal to the request itself: mirroring, then usability and trust,
// then the media capabilities. Only a request that was sent returns 0; every refusal returns 1,
// including the mirroring case, where the user is notified instead.
uint32_t ProjectionByomOpenDevice(uint32_t device, uint32_t width, uint32_t height)
{
    PC_LOGI("[BYOM][50001] ProjectionByomOpenDevice dev %d in", static_cast<int>(device));
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("Get tcp param fail");
        return 1u;
    }
    uint32_t ret = 1u;
    if (GetAirStatus() == PROJECTION_C_STATUS_MIRRORING) {
        (void)ProjectionClientNotifyPlayBadNetworkDevice(device);
    } else if (OpenChecks(m, device) != 0u) {
        PC_LOGE("[BYOM][50001] ProjectionByomOpenDeviceTcp dev %d failed", static_cast<int>(device));
    } else if (!MediaCapsReceived()) {
        PC_LOGE("[BYOM][50001] Open failed, Reason: No media capability [31005] !");
        PC_LOGE("[BYOM][50001] ProjectionByomOpenDeviceConfig dev %d failed", static_cast<int>(device));
    } else {
        ByomRequest r;
        FillOpenRequest(device, width, height, &r);
        ret = SendRequest(r);
        // The camera state moves when the request is sent, before the device has answered. An open
        // for BYOM_DEV_ALL leaves the state as it is.
        if (ret == 0u && device == BYOM_DEV_CAMERA) {
            ProjectionVDevSetCameraState(kCameraStateDevice);
        }
    }
    PC_LOGI("[BYOM][50001] ProjectionByomOpenDevice dev %d out", static_cast<int>(device));
    return ret;
}

uint32_t ProjectionByomCloseDevice(uint32_t device)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("Get tcp param fail");
        return 1u;
    }
    if (!ConfByomUsable()) {
        PC_LOGE("[BYOM][50001] Not suport, connect stat: %u.", GetAirStatus());
        // The device cannot be asked here, but the virtual camera of this computer is still
        // switched off. The result is 1 all the same, because no close was sent.
        if (device == BYOM_DEV_CAMERA) {
            DisableCameraAsync();
        }
        return 1u;
    }
    if (!MediaCapsReceived()) {
        PC_LOGE("[BYOM][50001] No device capability [31005]");
        return 1u;
    }
    // Only a close for exactly the camera looks at trust. After a refusal the camera is switched
    // off locally and no close goes to the device.
    if (device == BYOM_DEV_CAMERA) {
        const uint32_t status = m->trust.byomTrustStatus.load();
        PC_LOGI("[BYOM][50001] Trust Status [%u]", status);
        if (status == CONF_TRUST_REFUSED) {
            DisableCameraAsync();
            return 1u;
        }
    }
    PC_LOGI("[BYOM][50001] Byom close device, dev = %d", static_cast<int>(device));
    ByomRequest r;
    // Zeroing sets requestCmd to 0, which is what makes this a close: the text then carries no
    // "BYOMCaps" and SendRequest leaves the common capabilities alone.
    std::memset(&r, 0, sizeof(r));
    r.device = device;
    return SendRequest(r);
}

void ProjectionByomStopAllDevices(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr || !m->byomCallbackRegistered.load()) {
        PC_LOGE("[BYOM] status callback is not registered");
        return;
    }
    // One snapshot decides which devices to close. The flags are not cleared here; that happens
    // when the device's answers reach ApplyDeviceResult.
    const uint32_t flags = m->byom.flags.load();
    if ((flags & BYOM_FLAG_CAMERA) != 0u) {
        PC_LOGI("begin stop BYOM Camera");
        (void)ProjectionByomCloseDevice(BYOM_DEV_CAMERA);
    }
    if ((flags & BYOM_FLAG_MIC) != 0u) {
        PC_LOGI("begin stop BYOM Mic");
        (void)ProjectionByomCloseDevice(BYOM_DEV_MIC);
    }
    if ((flags & BYOM_FLAG_SPEAKER) != 0u) {
        PC_LOGI("begin stop BYOM SPK");
        (void)ProjectionByomCloseDevice(BYOM_DEV_SPEAKER);
        /* The device needs a moment to let go of the speaker before mirroring takes the audio. */
        OsSleepMs(kSpeakerStopPauseMs);
    }
}

uint32_t ProjectionClientByomShowPlaceholderPicture(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return 1u;
    }
    // The mutex is recursive because CloseMediaDecoder below locks it again on the same thread; a
    // plain mutex would block there.
    std::lock_guard<std::recursive_mutex> guard(m->byom.lock);
    if (ProjectionVDevCameraStatus() <= 1u) {
        PC_LOGE("[BYOM] Camera status not active");
        return 1u;
    }
    if (m->byom.displayMode.load() == kDisplayPlaceholder) {
        PC_LOGI("[BYOM] current display pic");
        return 0u;
    }
    // The virtual stream goes first, since it may be forked from the camera's decoder stream that
    // is closed next. A failure of either step is logged and does not keep the placeholder from
    // being tried.
    if (ProjectionClientFreeVirtualStreams() != 0u) {
        PC_LOGE("StopAndFreeVirtualDisplayStream failed");
    }
    uint32_t ret = CloseMediaDecoder(BYOM_STREAM_CAMERA);
    if (ret != 0u) {
        PC_LOGE("<BYOM+> StopAndFreeVideoDecStream failed:%d", static_cast<int>(ret));
    }
    m->byom.displayMode.store(kDisplayNone);
    if (CreateAndStartVirtualPicStream() != 0u) {
        PC_LOGE("<BYOM+> CreateAndStartVirtualPicStream failed !!");
        /* The device's picture is gone and no placeholder came: the camera shows nothing, so it
         * must not keep the state of a camera showing a picture, which a disable leaves on. */
        if (ProjectionVDevCameraStatus() > kCameraStateOpened) {
            ProjectionVDevSetCameraState(kCameraStateOpened);
        }
        return 1u;
    }
    m->byom.displayMode.store(kDisplayPlaceholder);
    ProjectionVDevSetCameraState(kCameraStatePlaceholder);
    return 0u;
}

uint32_t ProjectionClientByomShowDevicePicture(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return 1u;
    }
    // Held across the whole change, so a watch tick cannot see the decoder open while the virtual
    // stream is still missing. The calls below lock it again, which the recursive mutex allows.
    std::lock_guard<std::recursive_mutex> guard(m->byom.lock);
    if (ProjectionVDevCameraStatus() <= 1u) {
        PC_LOGE("[BYOM] Camera status not active");
        return 1u;
    }
    if (m->byom.displayMode.load() == kDisplayDevice) {
        PC_LOGI("[BYOM] current display dec");
        return 0u;
    }
    if (ProjectionClientFreeVirtualStreams() != 0u) {
        PC_LOGE("StopAndFreeVirtualDisplayStream failed");
    }
    /* The placeholder went with the virtual streams: until the device's picture shows, the camera
     * shows nothing. A failure leaves it so (mode 0, not showing a picture), and the placeholder
     * the caller then asks for is made again instead of being taken for still showing. */
    m->byom.displayMode.store(kDisplayNone);
    const auto showsNothing = [] {
        if (ProjectionVDevCameraStatus() > kCameraStateOpened) {
            ProjectionVDevSetCameraState(kCameraStateOpened);
        }
    };
    // The decoder has to come first, because the virtual display stream is forked from the stream
    // id it provides.
    uint32_t ret = ProjectionClientByomOpenMediaDecoder(BYOM_STREAM_CAMERA);
    if (ret != 0u) {
        PC_LOGE("<BYOM+> OpenMediaDecoder failed:%d", static_cast<int>(ret));
        showsNothing();
        return 1u;
    }
    ret = CreatAndStartVirtualDisplayStream();
    // Without a virtual stream the decoder has no use, so it is closed again; that also frees the
    // watch timer started with it.
    if (ret != 0u) {
        PC_LOGE("<BYOM+> CreatAndStartVirtualDisplayStream failed:%d", static_cast<int>(ret));
        (void)CloseMediaDecoder(BYOM_STREAM_CAMERA);
        showsNothing();
        return 1u;
    }
    m->byom.displayMode.store(kDisplayDevice);
    ProjectionVDevSetCameraState(kCameraStateDevice);
    return 0u;
}

// Works on the local streams only: no request goes to the device and the flags stay as they are,
// which is why ProjectionClientByomEnable clears the camera flag itself.
void ProjectionClientByomShowPlaceholder(void)
{
    (void)ProjectionClientByomShowPlaceholderPicture();
    (void)CloseMediaDecoder(BYOM_STREAM_MIC);
}

uint32_t ProjectionClientByomOpenMediaDecoder(uint32_t kind)
{
    PC_LOGI("[BYOM] OpenMediaDecoder [In]");
    // Any failure to open the channel is reported as 8, whatever code came back; the original code
    // appears only in the log.
    uint32_t ret = ProjectionClientOpenByomChannel(kind);
    if (ret != 0u) {
        PC_LOGE("AirCM_OpenChannel fail: 0x%x", ret);
        return 8u;
    }
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (kind == BYOM_STREAM_CAMERA && m != nullptr) {
        std::lock_guard<std::recursive_mutex> guard(m->byom.lock);
        m->byom.frameRateDecTimer = nullptr;
        StartCameraWatch(m);
    }
    PC_LOGI("[BYOM] OpenMediaDecoder [Out]");
    return 0u;
}

uint32_t CloseMediaDecoder(uint32_t kind)
{
    PC_LOGI("[BYOM] CloseMediaDecoder Enter.");
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m != nullptr) {
        std::lock_guard<std::recursive_mutex> guard(m->byom.lock);
        if (m->byom.frameRateDecTimer != nullptr) {
            (void)OsFreeRelTimer(m->byom.frameRateDecTimer);
            m->byom.frameRateDecTimer = nullptr;
            PC_LOGI("Free pRealFrameRateDecTimer success");
        } else {
            PC_LOGI("pRealFrameRateDecTimer is null");
        }
        // Only closing the camera ends the watch, so closing the microphone stream while the
        // camera runs does not stop the check for missing video.
        if (kind == BYOM_STREAM_CAMERA && m->byom.camWatchTimer != nullptr) {
            (void)OsFreeRelTimer(m->byom.camWatchTimer);
            m->byom.camWatchTimer = nullptr;
            PC_LOGI("free byomCamNoMediaCheckTimer");
        }
    }
    HttpsClientGlbMngr *https = ProjectionClientGetHttpsClientGlbMngr();
    PC_LOGI("[BYOM] Delete BYOM Channel, Id: %u.", https != nullptr ? https->byomChannelId : 0u);
    // ProjectionClientStopByomStream returns nonzero only when the BYOM block is absent. A kind
    // whose stream does not exist counts as closed, so a second close returns 0.
    uint32_t ret = ProjectionClientStopByomStream(kind);
    if (ret == 0u) {
        PC_LOGI("[BYOM] ProjectionClientCloseByomChannel success");
    } else {
        PC_LOGE("ProjectionClientCloseByomChannel fail: 0x%x", ret);
    }
    return ret;
}

void ProjectionClientByomStatusCallback(uint32_t status)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(m->byom.lock);
    m->byomStatus.store(status);
    // Both values are stored, but only 1 triggers the bandwidth event, and it does so on each
    // call, also when the status was 1 before.
    if (status == 1u) {
        (void)TransActiveBandWidthCtrl(kBandwidthEventByomActive);
        PC_LOGI("[BYOM] Notify byom status: %u.", status);
    }
}

void ProjectionClientByomEnable(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    ProjectionVDevEnableAll();
    if (m->confState != 0u) {
        /* In a conference the device keeps its camera and microphone. */
        ProjectionClientByomShowPlaceholder();
        // The camera flag must be clear so that the next open answer calls
        // ProjectionClientByomShowDevicePicture; with the flag set, ApplyDeviceResult would skip
        // it and the placeholder would stay.
        m->byom.flags.fetch_and(~static_cast<uint32_t>(BYOM_FLAG_CAMERA));
    } else {
        ProjectionClientVDevUpdate(1u, 1u, 1u);
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    // The device's speaker is taken into use only while this computer is sending and its audio
    // switch is on.
    if (GetAirStatus() == PROJECTION_C_STATUS_SEND && cfg != nullptr && cfg->audioSwitch != 0u) {
        PC_LOGI("active speaker");
        (void)ProjectionClientActiveByomAudioShare(1u);
    }
}

void ProjectionClientByomDisable(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        return;
    }
    // The virtual devices go first, then all flags at once, then the status, so whoever sees
    // status 0 finds no device still marked as open.
    ProjectionClientDisableVirtualDevices();
    m->byom.flags.store(0u);
    ProjectionClientByomStatusCallback(0u);
}

void ProjectionClientByomCloseMicStream(void)
{
    (void)CloseMediaDecoder(BYOM_STREAM_MIC);
}

uint32_t ConfOnByomDeviceResult(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("Get tcp param fail");
        return 1u;
    }
    Json::Value root;
    ConfJsonResult parsed = ConfParseDeviceJson(data, length, &root);
    if (parsed != ConfJsonResult::kOk) {
        PC_LOGE("%s", parsed == ConfJsonResult::kNoText ? "check pData failed" : "json parse failed");
        return 1u;
    }
    // Zeroed first because the results of the reads below are ignored. The answer's key is "cmdId"
    // while the request writes "cmdID"; JSON keys are case-sensitive, so the two spellings must
    // stay apart.
    ByomAnswer a;
    std::memset(&a, 0, sizeof(a));
    (void)ProjectionClientJsonGetString(root, "rootType", sizeof("rootType"), a.rootType, sizeof(a.rootType));
    (void)ProjectionClientJsonGetInt(root, "cmdId", sizeof("cmdId"), &a.cmd);
    (void)ProjectionClientJsonGetInt(root, "result", sizeof("result"), &a.result);
    (void)ProjectionClientJsonGetInt(root, "responseCmdType", sizeof("responseCmdType"), &a.action);
    PC_LOGI("[BYOM][51001] Result: [%u] cmd[%u] root[%s] action[%d]", a.result, a.cmd, a.rootType,
            static_cast<int>(a.action));
    // Only a failed open ends here. With result 5 and action 1 for the camera, reason 5 is
    // notified, the placeholder is shown and no flag changes. With action 0 the same result goes
    // on to ApplyDeviceResult, which treats the device as closed.
    if (a.result != 0u && a.action == 1u) {
        (void)ProjectionClientNotifyByomErrorReason(a.result);
        if (Covers(a.cmd, BYOM_DEV_CAMERA)) {
            (void)ProjectionClientByomShowPlaceholderPicture();
        }
        return 0u;
    }
    ApplyDeviceResult(m, a);
    return 0u;
}

uint32_t ConfOnByomDeviceNotice(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m == nullptr) {
        PC_LOGE("Get tcp param fail");
        return 1u;
    }
    Json::Value root;
    ConfJsonResult parsed = ConfParseDeviceJson(data, length, &root);
    if (parsed != ConfJsonResult::kOk) {
        PC_LOGE("%s", parsed == ConfJsonResult::kNoText ? "check pData failed" : "json parse failed");
        return 1u;
    }
    char rootType[kRootTypeLen] = {0};
    uint32_t device = 0;
    (void)ProjectionClientJsonGetString(root, "rootType", sizeof("rootType"), rootType, sizeof(rootType));
    // The device type is required here: without it the notice is refused, because a default could
    // close the wrong device.
    if (ProjectionClientJsonGetInt(root, "deviceType", sizeof("deviceType"), &device) != 0u) {
        return 1u;
    }
    PC_LOGI("[BYOM] Notice: Type [%s], device [%u]", rootType, device);
    std::atomic<uint32_t> &flags = m->byom.flags;
    // Each known device is first asked to close, with the result ignored, and then its local
    // streams and flag are cleared, so the local side is tidied up even if the request cannot be
    // sent. Status 0 follows once the device's answer finds the camera and microphone flags clear.
    switch (device) {
        case BYOM_DEV_ALL:
            (void)ProjectionByomCloseDevice(BYOM_DEV_ALL);
            (void)ProjectionClientByomShowPlaceholderPicture();
            (void)CloseMediaDecoder(BYOM_STREAM_MIC);
            (void)ProjectionClientFreeAudioShareStream();
            flags.store(0u);
            break;
        case BYOM_DEV_CAMERA:
            (void)ProjectionByomCloseDevice(BYOM_DEV_CAMERA);
            flags.fetch_and(~static_cast<uint32_t>(BYOM_FLAG_CAMERA));
            (void)ProjectionClientByomShowPlaceholderPicture();
            break;
        case BYOM_DEV_MIC:
            (void)ProjectionByomCloseDevice(BYOM_DEV_MIC);
            (void)CloseMediaDecoder(BYOM_STREAM_MIC);
            flags.fetch_and(~static_cast<uint32_t>(BYOM_FLAG_MIC));
            break;
        case BYOM_DEV_SPEAKER:
            (void)ProjectionByomCloseDevice(BYOM_DEV_SPEAKER);
            (void)ProjectionClientFreeAudioShareStream();
            flags.fetch_and(~static_cast<uint32_t>(BYOM_FLAG_SPEAKER));
            break;
        // An unknown device type changes nothing and still counts as handled.
        default:
            break;
    }
    return 0u;
}

// Any negative value gives the decision back to ProjectionClientIsByomUsable.
void ProjectionClientByomSeamSetUsable(int32_t usable)
{
    g_usableOverride.store(usable);
}

// Runs one tick without the timer: five calls in a row without packets reach the point where the
// default image is set.
void ProjectionClientByomCameraWatchTickForTest(void)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (m != nullptr) {
        WatchTick(m);
    }
}
