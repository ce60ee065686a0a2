// The codec stream registry: the decode and encode stream of each conference site, and the
// routing of each site's decoded PCM to local play, remote play and android play. The decode
// task, the encode task and the debug printout reach the same records from their own threads:
// every operation runs under the registry's one lock (an uncontended lock per 8 ms block and
// per control message).
#include <sys/time.h>

#include <cstring>
#include <mutex>
#include <new>

#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_dev_caps.h"
#include "audm_log.h"
#include "auds_codec_stream.h"
#include "auds_queue.h"

#include "auds_dectask.h"

namespace {

// Keeps one decode and one encode record per site and moves decoded PCM from them to the playback
// queues. A stream is added or removed by AudsDecStreamOnEncStreamRelease, opened for data by the
// start calls and routed by AudsDecodeStreamConnectOutput, which sets slot flags and drives the
// matrix and mixer through registered callbacks. AudsDecodeSiteOutDataSendOut collects blocks in
// the decode record, cuts them into frames and posts a copy to each active slot. A stream must be
// added before it can be started or routed, and the callbacks must be registered before matrix or
// mixer routes can succeed.
constexpr uint32_t kLoopPorts[] = {0u, AUDS_CODEC_DEC_PORT_BASE, AUDS_CODEC_ENC_PORT_BASE};
// The first queue of a range: the channel number is added, so channel 3 plays locally through
// queue 151.
constexpr uint32_t kLocalQueue = 148u;
constexpr uint32_t kRemoteQueue = 47u;
constexpr uint32_t kAndroidQueue = 287u;
// Stands in the android slot of channel 0, which gets no queue from the android range.
constexpr uint32_t kNoQueue = 407u;
// Each channel takes two neighbouring matrix inputs, 100 + 2 * c and the next one: channel 3 has
// 106 and 107.
constexpr uint32_t kMatrixInBase = 100u;
constexpr uint32_t kMixerInBase = 69u;
// Encode channel e uses mixer switch 27 + e. The range up to 38 covers twelve switches.
constexpr uint32_t kEncMixerSwitchBase = 27u;
constexpr uint32_t kEncMixerSwitchLast = 38u;
constexpr uint32_t kDevMixerSwitch = 24u;
constexpr uint32_t kFramePool = Q_RAW_DATA_8MS_E;
// Indexes both the slots of a record and kSlotNames, so the two must keep the same order.
enum Slot : uint32_t { kLocal = 0, kRemote = 1, kAndroid = 2, kDevice = 3 };
const char *const kSlotNames[AUDS_CODEC_SLOT_NUM] = {"local_play", "remote_play", "android_play", ""};
enum DevType : uint32_t { kDevAndroid = 19, kDevMatrix = 23, kDevMixer = 24, kDevLocal = 26 };
constexpr uint32_t kMatrixOuts[2] = {85u, 86u};

// Held while the registered callbacks run. Being recursive, it lets a callback call back into the
// registry on the same thread, but a callback must not wait for another thread that needs this
// lock.
std::recursive_mutex g_mu;
// Both callbacks start as null; until they are registered, routes that need them return
// AUDS_CODEC_ERR_NO_CB.
AudsMapCtrlCb g_mapCtrl = nullptr;
AudsMixerInCtrlCb g_mixerIn = nullptr;

// The table is allocated once, on first use, and is not freed. A failed allocation is remembered
// as null and not tried again.
AudsCodecStream *Records()
{
    static AudsCodecStream *r = [] {
        auto *t = new (std::nothrow) AudsCodecStream[AUDS_CODEC_SITE_NUM * 2u];
        if (t != nullptr) {
            std::memset(t, 0, sizeof(AudsCodecStream) * AUDS_CODEC_SITE_NUM * 2u);
            for (uint32_t i = 0; i < AUDS_CODEC_SITE_NUM * 2u; ++i) {
                t[i].codecPort = AUDS_CODEC_PORT_NONE;
                t[i].channel = -1;
            }
        }
        return t;
    }();
    return r;
}

// The two records of a site lie side by side, so site 3 with direct 1 is record 7. Returns null
// for an index out of range or when the table could not be allocated.
AudsCodecStream *Rec(uint32_t site, uint32_t direct)
{
    AudsCodecStream *r = Records();
    if (r == nullptr || site >= AUDS_CODEC_SITE_NUM || direct > AUDS_CODEC_DIRECT_ENC) {
        return nullptr;
    }
    return &r[site * 2u + direct];
}

// The bare base ports count as loop ports, while HasForm accepts only ports above a base, so the
// two tests do not overlap there.
bool IsLoopPort(uint32_t port)
{
    for (uint32_t p : kLoopPorts) {
        if (p == port) {
            return true;
        }
    }
    return false;
}

// True from base + 1 to base + 39; the base itself is excluded.
bool HasForm(uint32_t port, uint32_t base)
{
    return port > base && port <= base + 39u;
}

// Searches the streams in use for the port; the caller holds the lock. A record's channel equals
// its site index, so the result can be handed back to Rec. Returns -1 when nothing matches.
int32_t ChannelOf(uint32_t port, uint32_t direct)
{
    for (uint32_t site = 0; site < AUDS_CODEC_SITE_NUM; ++site) {
        const AudsCodecStream *r = Rec(site, direct);
        if (r != nullptr && r->inUse != 0u && r->codecPort == port) {
            return r->channel;
        }
    }
    return -1;
}

void Stamp(AudsCodecStream *r)
{
    timeval tv = {};
    (void)gettimeofday(&tv, nullptr);
    r->updateSec = static_cast<uint32_t>(tv.tv_sec);
    r->updateUsec = static_cast<uint32_t>(tv.tv_usec);
}

// Only channel 0 starts with local play switched on; the other slots wait for a connect call. The
// device slot shares the queue of the remote slot. The counters begin at 0.
void DefaultSlots(AudsCodecStream *r, uint32_t c)
{
    r->slots[kLocal] = {c == 0u ? 1u : 0u, kLocalQueue + c, 0, 0};
    r->slots[kRemote] = {0u, kRemoteQueue + c, 0, 0};
    r->slots[kAndroid] = {0u, c == 0u ? kNoQueue : kAndroidQueue + c, 0, 0};
    r->slots[kDevice] = {0u, kRemoteQueue + c, 0, 0};
}

uint32_t ToCtrl(uint16_t id, intptr_t p1, int32_t p2)
{
    AudSerMsg m = {};
    m.uwMsgID = id;
    m.sdwParam1 = p1;
    m.sdwParam2 = p2;
    return AudsTransferMsg(TASKIDX_AUDDEC, TASKIDX_AUDCTRL, &m, 0u);
}

// Sets the slot flag before the matrix is touched, so the flag keeps the requested value even when
// the callback is missing or fails.
uint32_t LocalPlay(AudsCodecStream *r, uint32_t c, uint32_t sw)
{
    r->slots[kLocal].enable = sw;
    AUDM_LOGI("switch[%u] decChannel[%d] outport[%s]", sw, static_cast<int>(c), kSlotNames[kLocal]);
    if (g_mapCtrl == nullptr) {
        AUDM_LOGE("mapCtrlCb not register");
        return AUDS_CODEC_ERR_NO_CB;
    }
    // Joins the channel's input pair to outputs 0 and 2: for channel 1, input 102 goes to output 0
    // and input 103 to output 2.
    const uint32_t maps[2][2] = {{0u, kMatrixInBase + 2u * c}, {2u, kMatrixInBase + 2u * c + 1u}};
    uint32_t result = 0u;
    // Both sides are tried even if the first fails; the last failure is returned.
    for (const auto &m : maps) {
        const uint32_t ret = g_mapCtrl(m[0], &m[1], 1u, sw);
        if (ret != 0u) {
            AUDM_LOGE("set local play matrix inport[%u] map[%u] to outPort[%u] failed, ret:0x%x", m[1], sw, m[0], ret);
            result = ret;
        } else {
            AUDM_LOGI("set local play matrix inport[%u] map[%u] to outPort[%u] success", m[1], sw, m[0]);
        }
    }
    return result;
}

// Switches mixer input 69 + c for one mixer switch; channel 2 is input 71.
uint32_t MixerIn(uint32_t c, uint32_t mixerSwitch, uint32_t sw)
{
    if (g_mixerIn == nullptr) {
        AUDM_LOGE("mixerInCtrlCb not register");
        return AUDS_CODEC_ERR_NO_CB;
    }
    const uint32_t ret = g_mixerIn(kMixerInBase + c, mixerSwitch, sw);
    if (ret != 0u) {
        AUDM_LOGE("switch[%u] remote mixer inport for decChannel[%d] failed, ctrl failed, ret:0x%x", sw,
                  static_cast<int>(c), ret);
        return ret;
    }
    AUDM_LOGI("switch[%u] mixer decChannel[%d] to outport[%d] ok", sw, static_cast<int>(c),
              static_cast<int>(mixerSwitch));
    return 0u;
}

// As in LocalPlay, the flag is set first and is not undone when the mixer call fails.
uint32_t RemotePlay(AudsCodecStream *r, uint32_t c, uint32_t mixerSwitch, uint32_t sw)
{
    r->slots[kRemote].enable = sw;
    return MixerIn(c, mixerSwitch, sw);
}

// Looks up the type of the output device and picks the route from it: a message to the control
// task, the matrix, the mixer or local play. Any other type gives AUDS_CODEC_ERR_PARAM.
uint32_t ConnectDevice(AudsCodecStream *r, uint32_t c, uint32_t decPort, uint32_t outPort, uint32_t sw)
{
    // A copy taken under the device table's own lock.
    AudmDevCapacity found;
    const AudmDevCapacity *cap = AudmCopyOutDevCapByPortId(outPort, &found) == 1u ? &found : nullptr;
    if (cap == nullptr) {
        AUDM_LOGE("set decodePort[0x%x] connect[%u] to outPort[0x%x] failed, portCapPtr is NULL", decPort, sw, outPort);
        return AUDS_CODEC_ERR_PARAM;
    }
    switch (cap->dev) {
        case kDevAndroid: {
            r->slots[kAndroid].enable = sw;
            // The control task is told which queue to read, so the queue number travels with the
            // switch value.
            const uint32_t ret = ToCtrl(AUD_MSG_ANDROID_OUT_DECODE_SOURCE,
                                        static_cast<intptr_t>(r->slots[kAndroid].queId), static_cast<int32_t>(sw));
            return ret;
        }
        case kDevMatrix: {
            if (g_mapCtrl == nullptr) {
                AUDM_LOGE("mapCtrlCb not register");
                return AUDS_CODEC_ERR_NO_CB;
            }
            const uint32_t ins[2] = {kMatrixInBase + 2u * c, kMatrixInBase + 2u * c + 1u};
            uint32_t result = 0u;
            // Unlike local play, both outputs receive both inputs of the channel: for channel 2,
            // inputs 104 and 105 go to 85 and also to 86. No slot flag changes here.
            for (uint32_t out : kMatrixOuts) {
                const uint32_t ret = g_mapCtrl(out, ins, 2u, sw);
                if (ret != 0u) {
                    result = ret;
                }
            }
            return result;
        }
        case kDevMixer:
            r->slots[kDevice].enable = sw;
            return MixerIn(c, kDevMixerSwitch, sw);
        case kDevLocal: return LocalPlay(r, c, sw);
        default: return AUDS_CODEC_ERR_PARAM;
    }
}

// One frame of D samples per channel from the front of the accumulation buffers to a queue.
bool PostFrame(const AudsCodecStream *r, uint32_t channels, uint32_t d, uint32_t queId)
{
    AcmQueMgr *mgr = AudGetSysQueMgr();
    if (mgr == nullptr) {
        return false;
    }
    uint32_t err = ACM_QUE_ERR_UNSET;
    // The node belongs to this function until the post succeeds. A failed post hands it back to
    // its pool, which would otherwise lose a node with each failure.
    AcmQueNode *node = AcmQueGet(mgr, kFramePool, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return false;
    }
    auto *out = static_cast<int16_t *>(AcmQueNodePayload(node));
    for (uint32_t ch = 0; ch < channels; ++ch) {
        // The payload is planar: with d = 384 the second channel starts at sample 384.
        std::memcpy(out + ch * d, r->acc[ch], d * sizeof(int16_t));
    }
    node->channels = channels;
    node->samples = d;
    node->user1 = AUDS_CODEC_FRAME_TYPE;
    if (AcmQuePost(mgr, node, queId) != ACM_QUE_OK) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        return false;
    }
    return true;
}

}  // namespace

// Gives out the live record, not a copy, so its values change as the stream runs. The pointer
// stays valid because the table is never freed. It may be null.
extern "C" const AudsCodecStream *AudsGetCodecStreamInfo(uint32_t site, uint32_t direct)
{
    return Rec(site, direct);
}

// Returns 1 when both values were written. On 0 the outputs are untouched.
extern "C" uint32_t AudsGetCodecStreamPortInfo(uint32_t site, uint32_t direct, uint32_t *codecPort, uint32_t *channel)
{
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    const AudsCodecStream *r = Rec(site, direct);
    if (r == nullptr || r->inUse == 0u || codecPort == nullptr || channel == nullptr) {
        return 0u;
    }
    *codecPort = r->codecPort;
    *channel = static_cast<uint32_t>(r->channel);
    return 1u;
}

// A free record also yields AUDS_CODEC_PORT_NONE, since its port is reset on removal.
extern "C" uint32_t AudsGetCodecStreamPort(uint32_t site, uint32_t direct)
{
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    const AudsCodecStream *r = Rec(site, direct);
    return r != nullptr ? r->codecPort : AUDS_CODEC_PORT_NONE;
}

extern "C" int32_t AudsGetCodecStreamChannel(uint32_t codecPort, uint32_t direct)
{
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    return ChannelOf(codecPort, direct);
}

// Filters by number before searching: port 1 and the 39 ports above each base may have a channel.
// Port 0 and the bare bases give -1 even if a stream uses them.
extern "C" int32_t AudsCodecPortToChannel(uint32_t codecPort, uint32_t direct)
{
    if (codecPort != 1u && !HasForm(codecPort, AUDS_CODEC_DEC_PORT_BASE) &&
        !HasForm(codecPort, AUDS_CODEC_ENC_PORT_BASE)) {
        return -1;
    }
    return AudsGetCodecStreamChannel(codecPort, direct);
}

// Accepts 1 to 40. This count starts at 1, unlike the site index of the records, which starts at
// 0.
extern "C" uint32_t AudsIsValidSiteChannel(uint32_t value)
{
    return value >= 1u && value <= 40u ? 1u : 0u;
}

// Taking the lock keeps the callback from being swapped during a route change. Passing null
// unregisters it.
extern "C" uint32_t AudsCodecStreamRegMapCtrlCb(AudsMapCtrlCb cb)
{
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    g_mapCtrl = cb;
    AUDM_LOGI("register mapCtrlCb");
    return 0u;
}

extern "C" uint32_t AudsCodecStreamRegMixerInCtrlCb(AudsMixerInCtrlCb cb)
{
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    g_mixerIn = cb;
    AUDM_LOGI("register mixerInCtrlCb");
    return 0u;
}

// Adds a stream when inUse is nonzero and removes it when it is 0; info->channel doubles as the
// site index. On removal the routes are taken down before the record is cleared. Routing failures
// are logged but do not stop the removal, so the call still returns 0.
extern "C" uint32_t AudsDecStreamOnEncStreamRelease(const AudsCodecStreamInfo *info, uint32_t direct, uint32_t inUse)
{
    if (info == nullptr) {
        AUDM_CHECK_PTR_LOG("pstStreamInfo");
        return AUDS_CODEC_ERR_ARG;
    }
    const uint32_t c = info->channel;
    const uint32_t port = info->codecPort;
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    AudsCodecStream *r = Rec(c, direct);
    if (r == nullptr) {
        AUDM_LOGE("update[%u 0:del 1:add] codec channel using status failed, invalid paramschannel[%d]-codecPort[0x%x]",
                  inUse, static_cast<int>(c), port);
        return AUDS_CODEC_ERR_CHANNEL;
    }
    if (inUse == 0u && direct == AUDS_CODEC_DIRECT_DEC) {
        uint32_t ret = LocalPlay(r, c, 0u);
        if (ret != 0u) {
            AUDM_LOGE("dec stream release, set decodePort[0x%x] disconnect local outPort failed, ret[0x%x]", port, ret);
        }
        uint32_t remote = 0u;
        // The record does not list which encoders it was connected to, so each switch from 27 to
        // 38 is turned off.
        for (uint32_t sw = kEncMixerSwitchBase; sw <= kEncMixerSwitchLast; ++sw) {
            const uint32_t one = RemotePlay(r, c, sw, 0u);
            // Keeps the last failure while still going through the remaining switches.
            remote = one != 0u ? one : remote;
        }
        if (remote != 0u) {
            AUDM_LOGE("dec stream release, set decodePort[0x%x] disconnect all encodePort failed, ret[0x%x]", port,
                      remote);
        }
        if (ret == 0u && remote == 0u) {
            AUDM_LOGI("dec stream release, set decodePort[0x%x] disconnect all outPort success", port);
        }
    }
    if (inUse == 0u && direct == AUDS_CODEC_DIRECT_ENC) {
        if (IsLoopPort(port)) {
            AUDM_LOGI("local loop enc stream release, no need set all dec stream disconnect encodePort[%#x]", port);
        } else {
            // Takes the leaving encoder away from each decode stream in use: for encode channel 2
            // this is switch 29 on their mixer inputs.
            for (uint32_t site = 0; site < AUDS_CODEC_SITE_NUM; ++site) {
                AudsCodecStream *d = Rec(site, AUDS_CODEC_DIRECT_DEC);
                // Rec cannot return null here: the record found above proves the table exists, and
                // the loop stays inside its range.
                if (d->inUse != 0u && d->channel >= 0) {
                    (void)RemotePlay(d, static_cast<uint32_t>(d->channel), kEncMixerSwitchBase + c, 0u);
                }
            }
        }
    }
    if (inUse == 0u && direct == AUDS_CODEC_DIRECT_DEC && r->watermark != 0u) {
        // Cleared before sending, so the control task gets this message once per marked stream.
        r->watermark = 0u;
        if (ToCtrl(AUD_MSG_SET_WATER_MARK_ENABLE, 0, 0) != 0u) {
            AUDM_LOGE("transfer watermark enable to dec fail");
        }
    }
    r->inUse = inUse != 0u ? 1u : 0u;
    // A newly added stream takes no data until it is started, and with muted at 0 its first blocks
    // will be silent.
    r->started = 0u;
    r->muted = 0u;
    Stamp(r);
    if (inUse == 0u) {
        r->codecPort = AUDS_CODEC_PORT_NONE;
        r->channel = -1;
    } else {
        r->codecPort = port;
        r->channel = static_cast<int32_t>(c);
        // Discards samples and statistics of the previous user of this record.
        r->blocks = r->overflows = r->fill = r->total = 0u;
        r->capacity = AUDS_CODEC_ACC_CAPACITY;
        DefaultSlots(r, c);
        // Sent for numbered decode ports only; the bare base port does not pass HasForm. A failure
        // to send is logged and the stream stays added.
        if (HasForm(port, AUDS_CODEC_DEC_PORT_BASE)) {
            const uint32_t ret = ToCtrl(AUD_MSG_TRIGGER_CLOUD_CONF_AUX_EVENT, 0, 0);
            if (ret != 0u) {
                AUDM_LOGE("send notify msg for decodePort[0x%x] decodeChannel[%d] failed, ret:0x%x", port,
                          static_cast<int>(c), ret);
            }
        }
    }
    AUDM_LOGI("%s codec chnl, chnl[%d]-codecPort[0x%x] success", inUse != 0u ? "add" : "del", static_cast<int>(c), port);
    return 0u;
}

namespace {
// Sets the started flag of the stream of port in direct and resets its start counter and
// statistics; false when no stream of that direction has the port.
bool SetStreamStart(uint32_t port, uint32_t direct, uint32_t started)
{
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    for (uint32_t site = 0; site < AUDS_CODEC_SITE_NUM; ++site) {
        AudsCodecStream *r = Rec(site, direct);
        if (r->inUse == 0u || r->codecPort != port) {
            continue;
        }
        r->started = started != 0u ? 1u : 0u;
        // Leftover samples go too, so a restarted stream does not begin with old audio. With
        // blocks back at 0 the initial dropping of blocks also starts over.
        r->blocks = r->overflows = r->fill = r->total = 0u;
        // The mute counter is reset on stop, not on start, so starting a running stream again does
        // not silence it a second time.
        if (started == 0u) {
            r->muted = 0u;
        }
        return true;
    }
    return false;
}
}  // namespace

extern "C" uint32_t AudsSetDecodeStreamStart(uint32_t decodePort, uint32_t started)
{
    if (SetStreamStart(decodePort, AUDS_CODEC_DIRECT_DEC, started)) {
        return 0u;
    }
    AUDM_LOGE("[%s]invalid decode port[0x%x]", __FUNCTION__, decodePort);
    return AUDS_CODEC_ERR_PARAM;
}

extern "C" uint32_t AudsSetEncodeStreamStart(uint32_t encodePort, uint32_t started)
{
    return SetStreamStart(encodePort, AUDS_CODEC_DIRECT_ENC, started) ? 0u : AUDS_CODEC_ERR_PARAM;
}

// Chooses the route by the form of outPort: 0 is local play, 1 or a numbered encode port is the
// mixer path to that encoder, and anything else is looked up as a device port.
extern "C" uint32_t AudsDecodeStreamConnectOutput(uint32_t decodePort, uint32_t outPort, uint32_t sw)
{
    if (!HasForm(decodePort, AUDS_CODEC_DEC_PORT_BASE) && !IsLoopPort(decodePort)) {
        AUDM_LOGE("invalid decode port[0x%x]", decodePort);
        return AUDS_CODEC_ERR_ARG;
    }
    // Taken before the port lookup, so the record cannot be removed between finding and using it.
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    const int32_t c = ChannelOf(decodePort, AUDS_CODEC_DIRECT_DEC);
    AudsCodecStream *r = c >= 0 ? Rec(static_cast<uint32_t>(c), AUDS_CODEC_DIRECT_DEC) : nullptr;
    if (r == nullptr) {
        AUDM_LOGE("decChannel[%d] for decodePort[0x%x] is invalid", static_cast<int>(c), decodePort);
        return AUDS_CODEC_ERR_CHANNEL;
    }
    if (r->inUse == 0u) {
        AUDM_LOGE("decChannel[%d][%s] not inused, decodePort[0x%x]", static_cast<int>(c), "decode", decodePort);
        return AUDS_CODEC_ERR_NOT_USED;
    }
    const auto ch = static_cast<uint32_t>(c);
    uint32_t ret = 0u;
    if (outPort == 0u) {
        ret = LocalPlay(r, ch, sw);
    } else if (outPort == 1u || HasForm(outPort, AUDS_CODEC_ENC_PORT_BASE)) {
        const int32_t enc = ChannelOf(outPort, AUDS_CODEC_DIRECT_ENC);
        const AudsCodecStream *e = enc >= 0 ? Rec(static_cast<uint32_t>(enc), AUDS_CODEC_DIRECT_ENC) : nullptr;
        if (e == nullptr || e->inUse == 0u) {
            AUDM_LOGE("encChannel[%d] decodePort[0x%x] is invalid or not in used", static_cast<int>(enc), decodePort);
            ret = AUDS_CODEC_ERR_NOT_USED;
        } else {
            // The encoder's channel selects the mixer switch: a decode stream sent to encode
            // channel 4 uses switch 27 + 4 = 31.
            ret = RemotePlay(r, ch, kEncMixerSwitchBase + static_cast<uint32_t>(enc), sw);
        }
    } else {
        ret = ConnectDevice(r, ch, decodePort, outPort, sw);
    }
    if (ret != 0u) {
        AUDM_LOGE("set decodePort[0x%x] connect[%u] to outPort[0x%x] failed, ret[0x%x]", decodePort, sw, outPort, ret);
        return ret;
    }
    AUDM_LOGI("[%s]set decodePort[0x%x] connect[%u] to outPort[0x%x] success", __FUNCTION__, decodePort, sw, outPort);
    return 0u;
}

// Takes one planar block, with channel ch at pcm + ch * samples. It appends the block to the
// record's buffers, then posts as many whole frames as they hold; the remainder waits for the next
// block.
extern "C" uint32_t AudsDecodeSiteOutDataSendOut(uint32_t site, uint32_t channels, const int16_t *pcm, uint32_t samples)
{
    if (site >= AUDS_CODEC_SITE_NUM || pcm == nullptr) {
        return AUDS_CODEC_ERR_ARG;
    }
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    AudsCodecStream *r = Rec(site, AUDS_CODEC_DIRECT_DEC);
    // Data for a stream that is not running is dropped and reported as success.
    if (r->inUse == 0u || r->started == 0u) {
        return 0u;
    }
    bool silent = false;
    if (r->muted < AUDS_CODEC_SILENT_BLOCKS) {
        silent = true; // the first blocks after a start are silence
        ++r->muted;
    }
    if (channels == 0u || channels > AUDS_CODEC_MAX_CHANNELS) {
        return AUDS_CODEC_ERR_PARAM;
    }
    // Added in 64 bits, because a 32-bit sum could wrap around and pass the test. A block that
    // does not fit is refused whole, and what is already stored stays.
    if (static_cast<uint64_t>(r->fill) + samples > r->capacity) {
        ++r->overflows;
        AUDM_LOGE("[%s]site[%u] accumulation full, fill[%u] samples[%u]", __FUNCTION__, site, r->fill, samples);
        return AUDS_CODEC_ERR_NO_ROOM;
    }
    for (uint32_t ch = 0; ch < channels; ++ch) {
        if (silent) {
            // Silent blocks are stored as zeros instead of being skipped, so they take up the same
            // playing time as real ones.
            std::memset(r->acc[ch] + r->fill, 0, samples * sizeof(int16_t));
        } else {
            std::memcpy(r->acc[ch] + r->fill, pcm + static_cast<size_t>(ch) * samples, samples * sizeof(int16_t));
        }
    }
    r->fill += samples;
    r->total += samples;
    ++r->blocks;
    // The first blocks after a start are thrown away even though they were stored. blocks keeps
    // counting, which is what ends this phase.
    if (r->blocks <= AUDS_CODEC_DROPPED_BLOCKS) {
        r->fill = 0u;
        r->total = 0u;
        return 0u;
    }
    const uint32_t d = AudsDecGetSamplesPerFrame();
    // A length of 0 would keep the loop below from ever ending, as fill would not shrink.
    if (d == 0u || d > AUDS_CODEC_MAX_FRAME) {
        // No frame length to cut by: each enabled slot counts a failure and the block goes.
        for (AudsCodecStreamSlot &s : r->slots) {
            s.failed += s.enable != 0u ? 1u : 0u;
        }
        r->fill = 0u;
        return 0u;
    }
    // Block and frame length need not match. With blocks of 480 and d = 384, the first three
    // blocks give one frame each and leave 96, 192 and 288; the fourth makes 768, which gives two
    // frames and leaves 0.
    while (r->fill >= d) {
        for (uint32_t k = 0; k < AUDS_CODEC_SLOT_NUM; ++k) {
            AudsCodecStreamSlot &s = r->slots[k];
            // The device slot stays quiet while android play is on, even if it is enabled itself.
            if (s.enable == 0u || (k == kDevice && r->slots[kAndroid].enable != 0u)) {
                continue;
            }
            // Each slot gets a node of its own, so one full queue does not hold up the others. A
            // frame that fails is counted and not sent again.
            if (PostFrame(r, channels, d, s.queId)) {
                ++s.sent;
            } else {
                ++s.failed;
            }
        }
        const uint32_t rest = r->fill - d;
        for (uint32_t ch = 0; ch < channels; ++ch) {
            // The rest may be longer than d, so source and target can overlap; memcpy would not be
            // allowed here.
            std::memmove(r->acc[ch], r->acc[ch] + d, rest * sizeof(int16_t));
        }
        r->fill = rest;
    }
    return 0u;
}

// Writes the stream table first, then the buffer and slot statistics of each record. Returns the
// number of characters without the terminator; text that does not fit is cut silently.
extern "C" uint32_t AudsPrintCodecStreamInOutCfg(char *buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0u) {
        return 0u;
    }
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    constexpr size_t kPart = 6072u;
    char part[kPart];
    size_t used = 0;
    // Holds back one byte for the terminator, so used never passes size - 1 and room cannot wrap.
    // With size 100 and used 90, at most 9 more characters are taken.
    auto Append = [&](const char *text, size_t n) {
        const size_t room = size - 1u - used;
        const size_t take = n < room ? n : room;
        std::memcpy(buffer + used, text, take);
        used += take;
        buffer[used] = '\0';
    };
    int n = std::snprintf(part, kPart, "%-10s%-10s%-12s%-8s%-8s%s\n", "SiteType", "Channel", "CodecPort", "InUsed",
                          "Start", "UpdateTime");
    size_t len = n > 0 ? static_cast<size_t>(n) : 0u;
    for (uint32_t direct = 0; direct < 2u; ++direct) {
        // snprintf returns the length it wanted, which can carry len past kPart. Stopping then
        // keeps kPart - len from wrapping around.
        for (uint32_t site = 0; site < AUDS_CODEC_SITE_NUM && len < kPart; ++site) {
            const AudsCodecStream *r = Rec(site, direct);
            const time_t sec = static_cast<time_t>(r->updateSec);
            tm t = {};
            (void)localtime_r(&sec, &t);
            char when[32];
            (void)std::strftime(when, sizeof(when), "%Y/%m/%d %H:%M:%S", &t);
            n = std::snprintf(part + len, kPart - len, "%-10s%-10u0x%-10x%-8s%-8s%s:%03u\n",
                              direct == 0u ? "decode" : "encode", site,
                              r->inUse != 0u ? r->codecPort : AUDS_CODEC_PORT_NONE, r->inUse != 0u ? "1" : "0",
                              r->started != 0u ? "1" : "0", when, r->updateUsec / 1000u);
            len += n > 0 ? static_cast<size_t>(n) : 0u;
        }
    }
    // When the text was cut, len is larger than what the buffer holds, so the count is limited to
    // its last character.
    Append(part, len < kPart ? len : kPart - 1u);
    for (uint32_t direct = 0; direct < 2u; ++direct) {
        for (uint32_t site = 0; site < AUDS_CODEC_SITE_NUM; ++site) {
            const AudsCodecStream *r = Rec(site, direct);
            // The part buffer is filled anew for each record and appended at once, so it has to
            // hold only one record's lines.
            n = std::snprintf(part, kPart, "%s[%u] BufLen[%u] TotalLen[%u] WritePos[%u] PutSuccess[%u] PutFailed[%u]\n",
                              direct == 0u ? "decode" : "encode", site, r->capacity, r->total, r->fill, r->blocks,
                              r->overflows);
            len = n > 0 ? static_cast<size_t>(n) : 0u;
            for (uint32_t k = 0; k < AUDS_CODEC_SLOT_NUM && len < kPart; ++k) {
                const AudsCodecStreamSlot &s = r->slots[k];
                n = std::snprintf(part + len, kPart - len,
                                  "  PortName[%s] Enable[%u] DstQueId[%u] SendSuccess[%u] SendFailed[%u]\n",
                                  kSlotNames[k], s.enable, s.queId, s.sent, s.failed);
                len += n > 0 ? static_cast<size_t>(n) : 0u;
            }
            Append(part, len < kPart ? len : kPart - 1u);
        }
    }
    return static_cast<uint32_t>(used);
}
