// Stream users, sessions, channels and their tables.
#include "strm_model.h"
#include "strm_bwdetect.h"
#include "strm_session_timers.h"
#include "strm_stats.h"
#include "strm_strategy.h"
#include "strm_keepalive.h"
#include "strm_pass.h"
#include "strm_task.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "crypto_rtp_internal.h"
#include "rtp_pool.h"
#include "rtp_util.h"
#include "vyra_crypto_rtp.h"
#include "vyra_hid_link.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_os_queue.h"
#include "vyra_rtp_com.h"
#include "vyra_vidproc.h"

namespace {

// One instance of this holds the module's process-wide state. The user records, with their
// sessions and channels inside them, come from a single allocation, so a channel pointer stays
// readable after its channel is freed. StrmLockChannel depends on that.
struct StrmGlobals {
    OsMutex lock;
    StrmUser *users = nullptr;
    // 3 media types x 4 directions x 255 indexes, 3060 slots in all. An entry points into the
    // users array and owns nothing.
    std::atomic<StrmChannel *> table[STRM_SESSION_NUM][STRM_DIRECTIONS][STRM_TABLE_INDEXES];
    StrmAttachedQueue attached[STRM_ATTACHED_QUEUES];
    // Entries 0 to attachedCount - 1 are in use without gaps. Removal moves the later ones down,
    // so searches can stop at the count.
    uint32_t attachedCount = 0;
    uint8_t *cryptoChannels = nullptr; // 256 x 12 bytes
    MediaProcessLogThreshold *logThresholds[STRM_APP_TYPES] = {};
    std::atomic<StrmEventCallback> callback{nullptr};
    bool ready = false;
};

StrmGlobals g_strm;

// Indexed by StrmAppType, so the order must follow the enum. A type added there without a name
// here would leave a null pointer that StrmAppName returns.
const char *const kAppNames[STRM_APP_TYPES] = {"conf", "wiredless", "byom", "screen", "rdc", "processInner"};

// Holds the global lock for a scope. Functions here call each other while holding it, for example
// StreamDeInitStrmUser down to StrmFreeChannel and StrmDelQueue, so the lock has to stay
// recursive. StrmGlobalInit must have run before the first guard is made.
class StrmGuard {
public:
    StrmGuard() { (void)OsMutexLock(&g_strm.lock); }
    ~StrmGuard() { (void)OsMutexUnLock(&g_strm.lock); }
    StrmGuard(const StrmGuard &) = delete;
    StrmGuard &operator=(const StrmGuard &) = delete;
};

// The validity test has to come first, because the three parts decoded from the number index the
// table directly. Null means that the number has no slot.
std::atomic<StrmChannel *> *TableSlot(uint32_t strmNo)
{
    if (!MediaProcessStrmNoIsValid(strmNo)) {
        return nullptr;
    }
    return &g_strm.table[MediaProcessStrmMediaType(strmNo)][MediaProcessStrmDirection(strmNo)]
                        [MediaProcessStrmIndex(strmNo)];
}

// Leaves the channel free: zeroing sets its session to null, and that is the mark the other
// functions test. Whoever takes the channel sets strmNo and session afterwards.
void InitChannelRecord(StrmChannel *channel, StrmSession *session)
{
    std::memset(static_cast<void *>(channel), 0, sizeof(*channel));
    // Zero could be mistaken for a stream number, so a free record carries a value of its own.
    channel->strmNo = STRM_NO_FREE;
    channel->clockRate = STRM_CLOCK_RATE_DEFAULT;
    channel->jitterMs = STRM_JITTER_MS_DEFAULT;
    (void)session;
}

// Zeroing leaves owner null, which means not set up. StrmAllocSession turns the record into a live
// session later.
void InitSessionRecord(StrmSession *session, uint32_t mediaType)
{
    std::memset(static_cast<void *>(session), 0, sizeof(*session));
    session->mediaType = mediaType;
    session->lock = &g_strm.lock;
    for (StrmChannel &channel : session->channels) {
        InitChannelRecord(&channel, session);
    }
}

// Resets a whole slot, sessions and channels included. Timers, instances and crypto sessions must
// be released before this runs on a used slot, since their handles are erased here.
void InitUserRecord(StrmUser *user, uint32_t slot)
{
    std::memset(static_cast<void *>(user), 0, sizeof(*user));
    // Ids start at 1: slot 0 is user 1 and slot 5 is user 6. StrmGetUser subtracts the 1 again.
    user->userId = static_cast<uint8_t>(slot + 1);
    // Type 0 is STRM_APP_CONF, so a zeroed field would make an empty slot look like a conference
    // user.
    user->appId = STRM_APP_INVALID;
    user->lock = &g_strm.lock;
    for (uint32_t s = 0; s < STRM_SESSION_NUM; ++s) {
        InitSessionRecord(&user->sessions[s], s);
    }
}

// Returns a session to the state before StrmAllocSession. Runs under the global lock taken by
// StreamDeInitStrmUser, and does nothing for a session without an owner.
void ReleaseSession(StrmSession *session)
{
    if (session->owner == nullptr) {
        return;
    }
    // Send channels first, then receive channels, then whatever else is left.
    for (uint32_t pass = 0; pass < 3; ++pass) {
        for (StrmChannel &channel : session->channels) {
            // Channels freed in an earlier pass have a null session by now, so the last pass meets
            // only directions other than send and receive.
            if (channel.session == nullptr) {
                continue;
            }
            const uint32_t dir = MediaProcessStrmDirection(channel.strmNo);
            const bool take = (pass == 0 && dir == MEDIAPROCESS_DIR_SEND) ||
                              (pass == 1 && dir == MEDIAPROCESS_DIR_RECV) || pass == 2;
            if (take) {
                StrmFreeChannel(&channel);
            }
        }
    }
    // Items no channel holds any more would keep their RTCP channels (and registry slots)
    // for the life of the process.
    for (StrmRtcpItem &item : session->rtcpItems) {
        // Freeing the channels has already dropped their references through StrmFreeRtcpItem. A
        // count still above zero here comes from a reference that no channel gave back.
        if (item.refCount != 0) {
            RtpDestoryInstance(&item.rtcpChannel);
        }
        std::memset(static_cast<void *>(&item), 0, sizeof(item));
    }
    for (uint32_t dir = 0; dir < STRM_DIRECTIONS; ++dir) {
        CryptoSessionDestroy(&session->rtpCrypto[dir]);
        CryptoSessionDestroy(&session->rtcpCrypto[dir]);
    }
    // Stored protection records hold key material: wiped, not merely forgotten.
    CryptoWipe(session->encryptParam, sizeof(session->encryptParam));
    const uint32_t mediaType = session->mediaType;
    StrmDeleteTimer(&session->h460Timer);
    StrmDeleteTimer(&session->natTimer);
    StrmStopSessionTimers(session);
    std::memset(static_cast<void *>(&session->h460Remote), 0, sizeof(session->h460Remote));
    session->h460PayloadType = 0;
    session->h460Seq = 0;
    session->h460MuxId = 0;
    session->natKeepAliveMs = 0;
    std::memset(session->rtcpMuxId, 0, sizeof(session->rtcpMuxId));
    session->rtcpMuxFlag = 0;
    session->rtcpMuxSet = 0;
    session->callback = nullptr;
    session->auxSsrc = 0;
    session->auxMaxTs = 0;
    session->auxMaxSeq = 0;
    std::memset(static_cast<void *>(&session->auxRemote), 0, sizeof(session->auxRemote));
    std::memset(session->nonSocketQueues, 0, sizeof(session->nonSocketQueues));
    std::memset(session->rtpTransports, 0, sizeof(session->rtpTransports));
    std::memset(session->rtcpTransports, 0, sizeof(session->rtcpTransports));
    session->mediaType = mediaType;
    // Cleared last: StrmFreeChannel reads the owner above to find the queue bindings and the
    // application type. From here on StrmAllocSession will set the session up anew.
    session->owner = nullptr;
}

// Takes the first unused slot and returns null when all six are taken. It does not look for an
// existing user of the type; StreamInitStrmUser does that under the same lock.
StrmUser *AllocUser(uint32_t appId)
{
    StrmGuard guard;
    for (uint32_t slot = 0; slot < STRM_USER_NUM; ++slot) {
        StrmUser *user = &g_strm.users[slot];
        if (user->inUse != 0) {
            continue;
        }
        user->inUse = 1;
        user->appId = appId;
        user->tenMsCost = 0;
        user->secondCost = 0;
        user->windowElapsed = 0;
        user->windowCost = 0;
        user->sendLimitTimes = 0;
        // The product setting is global, so the latest user of type 0 to 3 decides it. Type 0 sets
        // 2, types 1 to 3 set 1, and types 4 and 5 leave it as it was: after a type 2 user and
        // then a type 4 user it is still 1.
        if (appId == STRM_APP_CONF) {
            MediaProcessSetProduct(2);
        } else if (appId >= STRM_APP_WIREDLESS && appId <= STRM_APP_SCREEN) {
            MediaProcessSetProduct(1);
        }
        StrgyRetransStart(&user->retrans, user);
        StrmStartStatTimer(user);
        return user;
    }
    STRM_ERR("StrmAllocUser error %u", appId);
    return nullptr;
}

// Gives back one reference on a queue. The caller holds the lock. A queue that is not in the table
// is ignored.
void AttachedQueueDrop(uint32_t queueId)
{
    for (uint32_t i = 0; i < g_strm.attachedCount; ++i) {
        StrmAttachedQueue &entry = g_strm.attached[i];
        if (entry.queueId != queueId) {
            continue;
        }
        if (entry.refCount > 0) {
            entry.refCount -= 1;
        }
        // Removed with its last reference only: a queue two streams share stays counted
        // until both are gone.
        if (entry.refCount == 0) {
            // Closes the gap. With 5 entries and i = 1, the 3 entries behind it move down one
            // place, the count becomes 4 and the stale copy in entry 4 is cleared. For the last
            // entry the length is 0 and nothing moves.
            std::memmove(&g_strm.attached[i], &g_strm.attached[i + 1],
                         (g_strm.attachedCount - i - 1) * sizeof(StrmAttachedQueue));
            g_strm.attachedCount -= 1;
            std::memset(&g_strm.attached[g_strm.attachedCount], 0, sizeof(StrmAttachedQueue));
        }
        return;
    }
}

StrmTransportEntry *TransportTable(StrmSession *session, uint32_t rtcp)
{
    return rtcp != 0 ? session->rtcpTransports : session->rtpTransports;
}

} // namespace

// ---- Engine ----

uint32_t StrmGlobalInit()
{
    // The flag is tested without the lock, because the lock itself is created further down. The
    // first call must therefore finish before other threads use the module.
    if (g_strm.ready) {
        return 0;
    }
    g_strm.users = static_cast<StrmUser *>(std::calloc(STRM_USER_NUM, sizeof(StrmUser)));
    if (g_strm.users == nullptr) {
        STRM_ERR("alloc pstUserArray error");
        return 1;
    }
    (void)OsMutexInitRecursive(&g_strm.lock);
    for (uint32_t slot = 0; slot < STRM_USER_NUM; ++slot) {
        InitUserRecord(&g_strm.users[slot], slot);
    }
    for (auto &media : g_strm.table) {
        for (auto &dir : media) {
            for (auto &entry : dir) {
                entry.store(nullptr, std::memory_order_relaxed);
            }
        }
    }
    g_strm.cryptoChannels = static_cast<uint8_t *>(std::calloc(STRM_CRYPTO_CHANNELS, 12));
    // Only the user array is essential. If this block or a log threshold cannot be allocated, the
    // error is logged, the pointer stays null and the call still returns 0.
    if (g_strm.cryptoChannels == nullptr) {
        STRM_ERR("alloc g_encryptionSession error");
    }
    for (uint32_t i = 0; i < STRM_APP_TYPES; ++i) {
        g_strm.logThresholds[i] =
            static_cast<MediaProcessLogThreshold *>(std::calloc(1, sizeof(MediaProcessLogThreshold)));
        if (g_strm.logThresholds[i] == nullptr) {
            STRM_ERR("alloc g_logPrintTh[%u] error", i);
        }
    }
    // Set last. After a failed user allocation it stays false, so lookups such as StrmGetUser
    // return null and a later call can try again.
    g_strm.ready = true;
    return 0;
}

OsMutex *StrmGlobalLock()
{
    return &g_strm.lock;
}

void StrmSetEventCallback(StrmEventCallback callback)
{
    // Release here pairs with acquire in StrmGetEventCallback, so a thread that sees the new
    // pointer also sees what was written before it was stored. Sessions already set up keep the
    // callback they copied.
    g_strm.callback.store(callback, std::memory_order_release);
}

StrmEventCallback StrmGetEventCallback()
{
    return g_strm.callback.load(std::memory_order_acquire);
}

const char *StrmAppName(uint32_t appId)
{
    return appId < STRM_APP_TYPES ? kAppNames[appId] : "unknown";
}

// ---- Users ----

StrmUser *StrmGetUser(uint32_t userId)
{
    // The range is checked before the subtraction below: id 0 would wrap to a huge index. No lock
    // is taken, so a caller that goes on to use the user should hold it.
    if (!g_strm.ready || userId < MEDIAPROCESS_USER_MIN || userId > MEDIAPROCESS_USER_MAX) {
        return nullptr;
    }
    StrmUser *user = &g_strm.users[userId - 1];
    return user->inUse != 0 ? user : nullptr;
}

StrmUser *StrmGetUserByApp(uint32_t appId)
{
    // Tested before the guard, since the lock does not exist until StrmGlobalInit has run.
    if (!g_strm.ready) {
        return nullptr;
    }
    StrmGuard guard;
    for (uint32_t slot = 0; slot < STRM_USER_NUM; ++slot) {
        if (g_strm.users[slot].inUse != 0 && g_strm.users[slot].appId == appId) {
            return &g_strm.users[slot];
        }
    }
    return nullptr;
}

extern "C" uint32_t StreamInitStrmUser(uint32_t appId, uint32_t *userId)
{
    if (!g_strm.ready || userId == nullptr) {
        return 1;
    }
    // Held from the lookup to the end, so two callers asking for the same type cannot both find
    // nothing and create two users.
    StrmGuard guard;
    if (StrmUser *existing = StrmGetUserByApp(appId)) {
        STRM_INFO("Stream user already exist return it %u", existing->userId);
        *userId = existing->userId;
        return 0;
    }
    StrmUser *user = AllocUser(appId);
    if (user == nullptr) {
        STRM_ERR("Alloc RTP user error strmuser=%u %s", appId, "STRM_ERR_INITUSER");
        return 1;
    }
    if (user->inUse == 0) {
        STRM_ERR("Init user, invaild user %d", user->userId);
        return 1;
    }
    for (uint32_t s = 0; s < STRM_SESSION_NUM; ++s) {
        // All three sessions are set up at once, which StrmAllocChannel relies on: it refuses a
        // session without an owner.
        if (StrmAllocSession(user, s) == nullptr) {
            STRM_ERR("Alloc session failed");
        }
    }
    StrmStartSendMachinery();
    StrmStartStreamLog();
    STRM_INFO("Init stream user:%#x succeed!", user->userId);
    *userId = user->userId;
    return 0;
}

// Tears the user down in dependency order: sessions with their channels first, then the timers and
// controls of the user, then the record itself. The lock is held throughout, so no other holder
// sees a half-released user.
extern "C" uint32_t StreamDeInitStrmUser(uint32_t userId)
{
    STRM_INFO("DeInit stream user:%#x", userId);
    StrmGuard guard;
    StrmUser *user = StrmGetUser(userId);
    if (user == nullptr) {
        STRM_ERR("Not found streamuser");
        return 1;
    }
    if (user->inUse != 0) {
        // Has to run while the loss history is still there; InitUserRecord zeroes it below.
        StrmPrintLossSummary(user);
    }
    for (StrmSession &session : user->sessions) {
        ReleaseSession(&session);
    }
    // These stops work on the user record, so they come before it is zeroed and its timer ids and
    // pointers are lost.
    StrmStopStatTimer(user);
    StrmBdDetectSwitch(user, false);
    StrgyRetransStop(&user->retrans);
    const uint32_t slot = static_cast<uint32_t>(user->userId) - 1;
    InitUserRecord(user, slot);
    StrmStopSendMachineryIfIdle();
    // The slot was reset above, so this user no longer counts. The stream log stops only when the
    // last user is gone.
    bool anyUser = false;
    for (uint32_t id = MEDIAPROCESS_USER_MIN; id <= MEDIAPROCESS_USER_MAX; ++id) {
        anyUser = anyUser || StrmGetUser(id) != nullptr;
    }
    if (!anyUser) {
        StrmStopStreamLog();
    }
    return 0;
}

// Releases the users but keeps the arrays, the lock and the ready flag, so new users can be
// created straight away.
void StrmCleanAllResource()
{
    if (!g_strm.ready) {
        return;
    }
    for (uint32_t id = MEDIAPROCESS_USER_MIN; id <= MEDIAPROCESS_USER_MAX; ++id) {
        if (StrmGetUser(id) != nullptr) {
            (void)StreamDeInitStrmUser(id);
        }
    }
    STRM_INFO("Clean userId:%u resource!", MEDIAPROCESS_USER_MAX);
}

// ---- Sessions and channels ----

StrmSession *StrmAllocSession(StrmUser *user, uint32_t mediaType)
{
    if (user == nullptr || mediaType >= STRM_SESSION_NUM) {
        return nullptr;
    }
    StrmGuard guard;
    StrmSession *session = &user->sessions[mediaType];
    if (session->owner != nullptr) {
        return session;
    }
    // Set before the timers start, so the session already counts as set up when they are given it.
    session->owner = user;
    session->randomValue = RtpUtilRand();
    session->rmtSockMode = 0;
    session->localSockMode = 0;
    session->callback = StrmGetEventCallback();
    StrmStartSessionTimers(session);
    return session;
}

// Takes a free channel record and enters it in the global table. Returns null for an invalid
// number, a session that is not set up, a session whose 34 channels are used, or a stream number
// that already has a channel.
StrmChannel *StrmAllocChannel(StrmSession *session, uint32_t strmNo)
{
    std::atomic<StrmChannel *> *slot = TableSlot(strmNo);
    if (session == nullptr || slot == nullptr) {
        return nullptr;
    }
    StrmGuard guard;
    if (session->owner == nullptr) {
        STRM_ERR("Not found session type=%u", session->mediaType);
        return nullptr;
    }
    for (StrmChannel &channel : session->channels) {
        // An occupied table slot makes every record fail this test, so a duplicate stream number
        // ends in the error below and does not replace the first channel.
        if (channel.session != nullptr || slot->load(std::memory_order_acquire) != nullptr) {
            continue;
        }
        InitChannelRecord(&channel, session);
        channel.strmNo = strmNo;
        channel.session = session;
        if (session->owner->appId == STRM_APP_WIREDLESS && session->mediaType == MEDIAPROCESS_MEDIA_VIDEO) {
            channel.ownDelayEstimate = 1;
        }
        // Published last and with release order: StrmGetChannel reads the slot without the lock,
        // and must not find a channel whose fields are still being filled.
        slot->store(&channel, std::memory_order_release);
        return &channel;
    }
    STRM_ERR("StrmAllocChannel failed userid=%d, type=%#x", session->owner->userId, session->mediaType);
    return nullptr;
}

// Undoes StrmAllocChannel and all that was attached since. A second call finds the session null
// and returns. The final reset must stay at the end, because the steps before it need the stream
// number, the handles and the session.
void StrmFreeChannel(StrmChannel *channel)
{
    if (channel == nullptr) {
        return;
    }
    StrmGuard guard;
    StrmSession *session = channel->session;
    if (session == nullptr) {
        return;
    }
    // Stopped first, while the instance and the fields they belong to still exist.
    StrmStrgyStopTxQCtrl(&channel->txq);
    StrmDeleteTimer(&channel->logTimer);
    if (std::atomic<StrmChannel *> *slot = TableSlot(channel->strmNo)) {
        // Clears the slot only if it still points to this channel, so an entry for another channel
        // is left alone.
        StrmChannel *expected = channel;
        (void)slot->compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
    if (channel->rtpInstance != 0) {
        RtpDestoryInstance(&channel->rtpInstance);
    }
    // The video processing's records of the stream go with it.
    const uint32_t user = channel->strmNo >> 16;
    // Looks at the upper 16 bits of the stream number: 0x00010005 gives 1 and 0x00020005 gives 2,
    // and both reach the video processing. Other values skip it.
    if (user == 1 || user == 2) {
        (void)VidProcDeleteChannel(channel->strmNo);
    }
    if (channel->rtcpChannel != 0) {
        // Gives back one reference only. The RTCP channel lives on while other streams of the
        // session share it.
        StrmFreeRtcpItem(session, channel->rtcpChannel);
        channel->rtcpChannel = 0;
    }
    // Only a screen user's stream over the HID link (kind 1) has this receiver. It is stopped by
    // its queue, so before the binding is removed and boundQueue is reset.
    if (channel->transportKind == 1 && session->owner != nullptr && session->owner->appId == STRM_APP_SCREEN) {
        StopHidStreamRecv(channel->boundQueue);
    }
    if (session->owner != nullptr) {
        StrmDelQueue(session->owner, channel->strmNo);
    }
    if (channel->rtcpTransport != 0) {
        // The table entry is found by the transport id, so it goes before the destroy call, which
        // is handed the address of that id.
        StreamDelSessionTransport(channel->rtcpTransport, session, 1);
        RtpDestoryInstance(&channel->rtcpTransport);
    }
    if (channel->rtpTransport != 0) {
        StreamDelSessionTransport(channel->rtpTransport, session, 0);
        RtpDestoryInstance(&channel->rtpTransport);
    }
    CryptoSessionDestroy(&channel->cryptoSession[0]);
    CryptoSessionDestroy(&channel->cryptoSession[1]);
    InitChannelRecord(channel, nullptr);
}

// The result may be freed or reused by another thread as soon as it is returned. Callers pass it
// to StrmLockChannel and then compare strmNo before relying on it.
StrmChannel *StrmGetChannel(uint32_t strmNo)
{
    std::atomic<StrmChannel *> *slot = TableSlot(strmNo);
    return slot != nullptr ? slot->load(std::memory_order_acquire) : nullptr;
}

bool StrmLockChannel(StrmChannel *channel)
{
    if (channel == nullptr) {
        return false;
    }
    (void)OsMutexLock(&g_strm.lock);
    // Checked only now, since the channel could have been freed while this thread waited for the
    // lock. False means that the lock is not held, so StrmUnlockChannel must not be called.
    if (channel->session == nullptr) {
        (void)OsMutexUnLock(&g_strm.lock);
        return false;
    }
    return true;
}

// There is one lock for all channels, so the argument does not matter. Each true result of
// StrmLockChannel needs exactly one call.
void StrmUnlockChannel(StrmChannel *channel)
{
    (void)channel;
    (void)OsMutexUnLock(&g_strm.lock);
}

int32_t StrmGetUserIdOfStream(uint32_t strmNo)
{
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (!StrmLockChannel(channel)) {
        return -1;
    }
    int32_t id = -1;
    // The record may have been freed and given to another stream between lookup and lock; the
    // comparison catches that.
    if (channel->strmNo == strmNo && channel->session->owner != nullptr) {
        id = channel->session->owner->userId;
    }
    StrmUnlockChannel(channel);
    return id;
}

// Video is tried before aux. With mediaSet 3 and only an aux channel at the index, the aux stream
// number is returned; with mediaSet 1 the result is -1. No lock is taken, so the stream may be
// gone by the time the caller uses the number.
int32_t StrmGetStreamOfIndex(uint32_t index, uint32_t direction, uint32_t mediaSet)
{
    if (index >= STRM_TABLE_INDEXES || direction >= STRM_DIRECTIONS) {
        return -1;
    }
    const uint32_t media[2] = {MEDIAPROCESS_MEDIA_VIDEO, MEDIAPROCESS_MEDIA_AUX};
    for (uint32_t i = 0; i < 2; ++i) {
        if ((mediaSet & (1u << i)) == 0) {
            continue;
        }
        StrmChannel *channel = g_strm.table[media[i]][direction][index].load(std::memory_order_acquire);
        if (channel != nullptr) {
            return static_cast<int32_t>(MediaProcessMakeStrmNo(media[i], direction, index));
        }
    }
    return -1;
}

// ---- RTCP items and session transports ----

uint32_t StrmGetRtcpItem(StrmSession *session, const TransSockAddr *addr, uint32_t key, uint8_t flag)
{
    if (session == nullptr || addr == nullptr) {
        return 0;
    }
    StrmGuard guard;
    StrmRtcpItem *free = nullptr;
    for (StrmRtcpItem &item : session->rtcpItems) {
        if (item.refCount == 0) {
            free = &item;
            continue;
        }
        // The address is compared byte for byte, so unused bytes in the structure must be equal as
        // well for two requests to share an item.
        if (item.key == key && item.flag == flag && std::memcmp(&item.remoteTxAddr, addr, sizeof(*addr)) == 0) {
            item.refCount += 1;
            return item.rtcpChannel;
        }
    }
    if (free == nullptr) {
        return 0;
    }
    uint32_t id = 0;
    if (RtpCreateInstance(session, &g_strm.lock, RTP_COM_TYPE_RTCP, RTP_COM_DIR_SENDRECV, &id, 0, flag) != 0) {
        return 0;
    }
    free->rtcpChannel = id;
    free->refCount = 1;
    free->flag = flag;
    free->key = key;
    std::memcpy(&free->remoteTxAddr, addr, sizeof(*addr));
    return id;
}

// The instance is destroyed with the last reference: two streams sharing an item take the count
// from 2 to 1 and then to 0, and only the second call destroys it and empties the item.
void StrmFreeRtcpItem(StrmSession *session, uint32_t rtcpChannel)
{
    if (session == nullptr || rtcpChannel == 0) {
        return;
    }
    StrmGuard guard;
    for (StrmRtcpItem &item : session->rtcpItems) {
        if (item.refCount == 0 || item.rtcpChannel != rtcpChannel) {
            continue;
        }
        STRM_INFO("StrmFreeRtcpItem free hRtcpChannel=%#x, ref=%u", rtcpChannel, item.refCount);
        item.refCount -= 1;
        if (item.refCount == 0) {
            RtpDestoryInstance(&item.rtcpChannel);
            STRM_INFO("StrmFreeRtcpItem real free hRtcpChannel=%#x, ref=%u", rtcpChannel, item.refCount);
            std::memset(static_cast<void *>(&item), 0, sizeof(item));
        }
    }
}

// Counts how many times a transport is used in the session, separately for RTP and RTCP. This is
// bookkeeping only; the transport itself is neither created nor held here.
void StreamAddSessionTransport(uint32_t transport, StrmSession *session, uint32_t rtcp)
{
    if (transport == 0 || session == nullptr) {
        STRM_ERR("memcpy_s is error!");
        return;
    }
    StrmGuard guard;
    StrmTransportEntry *table = TransportTable(session, rtcp);
    StrmTransportEntry *free = nullptr;
    for (uint32_t i = 0; i < STRM_SESSION_TRANSPORTS; ++i) {
        if (table[i].refCount != 0 && table[i].transport == transport) {
            table[i].refCount += 1;
            return;
        }
        // The first empty entry is only remembered while the search goes on, because removals
        // leave gaps. With A, an empty entry and B, adding B must reach the third entry and raise
        // its count, not fill the gap with a second B.
        if (free == nullptr && table[i].refCount == 0) {
            free = &table[i];
        }
    }
    if (free != nullptr) {
        free->transport = transport;
        free->refCount = 1;
    }
}

// Drops one use. Destroying the transport is left to the caller, as StrmFreeChannel does. An
// unknown transport changes nothing.
void StreamDelSessionTransport(uint32_t transport, StrmSession *session, uint32_t rtcp)
{
    if (transport == 0 || session == nullptr) {
        STRM_ERR("memcpy_s is error!");
        return;
    }
    StrmGuard guard;
    StrmTransportEntry *table = TransportTable(session, rtcp);
    for (uint32_t i = 0; i < STRM_SESSION_TRANSPORTS; ++i) {
        if (table[i].refCount != 0 && table[i].transport == transport) {
            table[i].refCount -= 1;
            if (table[i].refCount == 0) {
                table[i].transport = 0;
            }
            return;
        }
    }
}

uint32_t StrmSessionTransportRefs(const StrmSession *session, uint32_t transport, uint32_t rtcp)
{
    if (session == nullptr) {
        return 0;
    }
    StrmGuard guard;
    // Chosen here directly because TransportTable takes a session that is not const.
    const StrmTransportEntry *table = rtcp != 0 ? session->rtcpTransports : session->rtpTransports;
    for (uint32_t i = 0; i < STRM_SESSION_TRANSPORTS; ++i) {
        if (table[i].refCount != 0 && table[i].transport == transport) {
            return table[i].refCount;
        }
    }
    return 0;
}

// ---- Queues ----

uint32_t StrmBindQueue(StrmUser *user, StrmChannel *channel, uint32_t queueId, uint8_t active)
{
    if (user == nullptr || channel == nullptr) {
        return 1;
    }
    StrmGuard guard;
    // The channel may have been freed before the lock was taken, and its stream number would then
    // be STRM_NO_FREE.
    if (channel->session == nullptr) {
        return 1;
    }
    bool counted = false;
    for (uint32_t i = 0; i < g_strm.attachedCount; ++i) {
        if (g_strm.attached[i].queueId == queueId) {
            g_strm.attached[i].refCount += 1;
            counted = true;
            break;
        }
    }
    // The queue service takes one attachment per client name: a queue counted here is
    // attached already, and one whose bindings all went stays attached until it is freed.
    if (!counted && OsShmAdvancedInitQueue(queueId, STRM_QUEUE_CLIENT) != 0) {
        OsShmPoolHandle info;
        // A refused attachment is accepted if the queue can still be queried, which covers a queue
        // left attached after its last binding went. It is an error only when both calls fail.
        if (OSShmAdvancedGetQueinfoByID(queueId, &info) != 0) {
            STRM_ERR("OsShmAdvancedInitQueue queue %#x failed", queueId);
            return 1;
        }
    }
    if (!counted && g_strm.attachedCount < STRM_ATTACHED_QUEUES) {
        g_strm.attached[g_strm.attachedCount] = {1, queueId};
        g_strm.attachedCount += 1;
    }
    bool bound = false;
    for (uint32_t i = 0; i < user->codecQueueCount; ++i) {
        StrmQueueBinding &binding = user->codecQueues[i];
        // A stream has one binding in the table, so a repeated call updates that entry in place.
        // dropFlag and lastSeq keep their values.
        if (binding.strmNo == channel->strmNo) {
            binding.queueId = queueId;
            binding.active = active;
            bound = true;
            break;
        }
    }
    if (!bound && user->codecQueueCount < STRM_QUEUE_TABLE_SIZE) {
        StrmQueueBinding &binding = user->codecQueues[user->codecQueueCount];
        binding = {queueId, channel->strmNo, 0, 0, active};
        user->codecQueueCount += 1;
    }
    channel->boundQueue = queueId;
    return 0;
}

void StrmDelQueue(StrmUser *user, uint32_t strmNo)
{
    if (user == nullptr) {
        return;
    }
    StrmGuard guard;
    for (uint32_t i = 0; i < user->codecQueueCount; ++i) {
        if (user->codecQueues[i].strmNo != strmNo) {
            continue;
        }
        // Copied out first, because the move below overwrites this entry with the next one.
        const uint32_t queueId = user->codecQueues[i].queueId;
        std::memmove(&user->codecQueues[i], &user->codecQueues[i + 1],
                     (user->codecQueueCount - i - 1) * sizeof(StrmQueueBinding));
        user->codecQueueCount -= 1;
        std::memset(&user->codecQueues[user->codecQueueCount], 0, sizeof(StrmQueueBinding));
        AttachedQueueDrop(queueId);
        return;
    }
}

uint32_t StrmAttachedQueueRefs(uint32_t queueId)
{
    StrmGuard guard;
    for (uint32_t i = 0; i < g_strm.attachedCount; ++i) {
        if (g_strm.attached[i].queueId == queueId) {
            return g_strm.attached[i].refCount;
        }
    }
    return 0;
}

void StrmFreeQueue(uint32_t queueId)
{
    StrmGuard guard;
    // The RTP pool's own queue is given back through the pool and not destroyed here. The test for
    // 0 keeps an id of 0 from being taken for the pool.
    if (queueId != 0 && queueId == RtpPoolGetId()) {
        RtpPoolRelease();
        return;
    }
    // A queue that streams are still bound to is left in place. The call has no result, so the log
    // line is the only sign; it has to be repeated once the bindings are gone.
    if (StrmAttachedQueueRefs(queueId) != 0) {
        STRM_INFO("queue %#x is busy", queueId);
        return;
    }
    (void)OsShmAdvancedDestroyQueue(queueId, STRM_QUEUE_CLIENT);
}

extern "C" uint32_t StreamSsnDetachAppCtrlQueue(uint32_t strmNo)
{
    // This call releases the lock before the guard below takes it, so the user is looked up again
    // by id under the guard. A stream without a channel gives -1 and ends in the error.
    const int32_t userId = StrmGetUserIdOfStream(strmNo);
    StrmGuard guard;
    StrmUser *user = userId > 0 ? StrmGetUser(static_cast<uint32_t>(userId)) : nullptr;
    if (user == nullptr) {
        STRM_ERR("Not found user %u! streamNo %#x", static_cast<uint32_t>(userId), strmNo);
        return 1;
    }
    for (auto &table : user->appCtrlQueues) {
        for (StrmAppCtrlQueue &entry : table) {
            // Both directions are searched to the end and matching entries are emptied in place.
            // Unlike the codec table, this one is not closed up, so gaps are normal.
            if (entry.strmNo == strmNo) {
                entry = {0, 0};
            }
        }
    }
    return 0;
}

void StrmResetForTest()
{
    if (!g_strm.ready) {
        return;
    }
    // Runs before the attached table is cleared, since freeing the channels still looks up their
    // queues there. The arrays and the ready flag stay, so StrmGlobalInit need not run again.
    StrmCleanAllResource();
    StrmGuard guard;
    std::memset(g_strm.attached, 0, sizeof(g_strm.attached));
    g_strm.attachedCount = 0;
    MediaProcessSetProduct(0);
    StrmSetH460Mode(0);
}
