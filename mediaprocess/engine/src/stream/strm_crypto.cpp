// Stream protection. A session keeps per direction the protection record it was given and the
// RTP and RTCP crypto sessions made from it; a channel keeps its air session. The hooks on the
// transports find the stream of a packet's instance in the crypto channel table and protect or
// unprotect it with those sessions. A direction whose record asks for protection never lets a
// packet through in the clear when its session is missing: such packets are dropped and counted.
#include "strm_crypto.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "rtp_pool.h"
#include "vyra_crypto_rtp.h"
#include "vyra_mediaprocess_protocol.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_rtcp.h"
#include "vyra_rtp.h"
#include "vyra_rtp_com.h"
#include "vyra_rtp_transport.h"

// Turns protection on or off per stream and runs each packet through it. Enabling builds crypto
// sessions from the client's record, stores the record, and installs a hook on the transport with
// this table as its user pointer. For a packet, the hook looks up the instance's slot here, picks
// the crypto session by direction, and sets the state to TRANS_STATE_DONE only once the result
// holds a finished packet; an untouched state means the packet was not processed. Configuration
// and hooks share StrmLock, so a session is not destroyed while a hook is using it. An instance
// must be entered with strmSetCryptoChannelSession before its hooks can work.
StrmCryptoEntry g_encryptionSession[STRM_CRYPTO_CHANNELS];

namespace {

// Counts drops of all streams and hooks together. It is atomic, so it can be read without
// StrmLock.
std::atomic<uint32_t> g_dropped{0};

// The mask keeps the index inside the four names, so an odd value such as 5 prints as "send"
// instead of reading past the table.
const char *DirName(uint32_t dir)
{
    static const char *const kNames[] = {"unknown", "send", "recv", "sendrecv"};
    return kNames[dir & 3u];
}

// Reads the type from the first four bytes of the stored record, so type must stay the first field
// of MediaProcessEncryptParam. A wiped record reads as 0. The per-direction arrays are indexed by
// the direction value itself, not by value minus one.
uint32_t StoredType(const StrmSession *session, uint32_t dir)
{
    uint32_t type = 0;
    std::memcpy(&type, session->encryptParam[dir], sizeof(type));
    return type;
}

// Decides whether a packet without a crypto session is dropped or copied through. A new protection
// type has to be added here too, or its packets would pass in the clear whenever its session could
// not be created.
bool Protected(uint32_t type)
{
    return type == MEDIAPROCESS_CRYPTO_SEC || type == MEDIAPROCESS_CRYPTO_SRTP || type == MEDIAPROCESS_CRYPTO_AIR;
}

// Wipes the whole slot before copying, so no key bytes of an earlier record remain behind a
// shorter one. Since the slot is cleared first, param must not point into it.
void StoreRecord(StrmSession *session, uint32_t dir, const MediaProcessEncryptParam *param)
{
    explicit_bzero(session->encryptParam[dir], sizeof(session->encryptParam[dir]));
    std::memcpy(session->encryptParam[dir], param, sizeof(*param));
}

// Compares raw bytes, so a difference in padding or unused fields also counts as a change. That
// only costs a rebuild of the session.
bool SameRecord(const StrmSession *session, uint32_t dir, const MediaProcessEncryptParam *param)
{
    return std::memcmp(session->encryptParam[dir], param, sizeof(*param)) == 0;
}

// The entry of an instance, or null (logged).
StrmCryptoEntry *EntryOf(void *user, uint32_t instance, const char *hook)
{
    auto *table = static_cast<StrmCryptoEntry *>(user);
    // Different instances can map to the same slot over time. Comparing the full handle rejects a
    // packet whose instance has since been replaced there, instead of using another stream's keys.
    StrmCryptoEntry *entry = table != nullptr ? &table[RtpComSlotOf(instance)] : nullptr;
    if (entry == nullptr || entry->handle != instance) {
        STRM_ERR("[%-5d][%s]cipher channel %#x, instance %#x\r\n", __LINE__, hook, entry != nullptr ? entry->handle : 0u,
                instance);
        return nullptr;
    }
    if (entry->session == nullptr) {
        STRM_ERR("[%-5d][%s]instance %#x get crypto session error\r\n", __LINE__, hook, instance);
        return nullptr;
    }
    return entry;
}

// The entry of a hook's call with both packets, or null.
StrmCryptoEntry *HookEntry(void *user, uint32_t instance, const QueueBuffer *src, const QueueBuffer *result,
                           const char *hook)
{
    if (src == nullptr || result == nullptr) {
        STRM_ERR("[%-5d][%s]input data is null\r\n", __LINE__, hook);
        return nullptr;
    }
    return EntryOf(user, instance, hook);
}

// When both pointers are the same buffer the packet is already in place and only the state is set.
// If the deep copy fails, the state stays as it was and the packet does not count as done.
void Copy(QueueBuffer *src, QueueBuffer *result, volatile uint32_t *state)
{
    if (src == result || RtpApiDeepCopyBuffer(src, result) == 0) {
        *state = TRANS_STATE_DONE;
    }
}

// Room a protected packet may need beyond its plain length: tag, MKI and index.
constexpr uint32_t kProtectRoom = 160;
// Longest packet accepted. With the extra room it sizes the scratch buffer at 65536 + 160 = 65696
// bytes.
constexpr uint32_t kPacketMax = 65536;

// Protects (direction 1) or unprotects (2) src into result with the crypto session. A packet
// unprotected in place goes through a scratch copy first.
void Run(void *crypto, uint32_t direction, QueueBuffer *src, QueueBuffer *result, volatile uint32_t *state)
{
    // One buffer per thread keeps these 64 KB off the stack and keeps hooks on different threads
    // apart. Both directions write here first, so src and result may be the same buffer.
    thread_local uint8_t scratch[kPacketMax + kProtectRoom];
    // Space from the result's offset to its end, or 0 when the offset lies at or past the end,
    // where the unsigned subtraction would wrap.
    const uint32_t room = result->size > result->offset ? result->size - result->offset : 0u;
    // With size 2048 and offset 100 the room is 1948, so a packet to protect may be up to 1788
    // bytes long and one of 1789 is refused. The length is tested first, which also keeps the sum
    // from overflowing. Unprotecting needs no extra room.
    if (src->len > kPacketMax || room < src->len + (direction == TRANS_ENCRYPT ? kProtectRoom : 0u)) {
        return;
    }
    uint32_t outLen = 0;
    const int32_t ret = direction == TRANS_ENCRYPT
                            ? CryptoSessionEncrypt(crypto, src->data, src->len, scratch, &outLen)
                            : CryptoSessionDecrypt(crypto, src->data, src->len, scratch, &outLen);
    // On failure neither result nor state has been touched, because the output went to the scratch
    // buffer.
    if (ret != 0 || outLen > room || outLen > sizeof(scratch)) {
        return;
    }
    std::memcpy(result->data, scratch, outLen);
    result->len = outLen;
    *state = TRANS_STATE_DONE;
}

// With a crypto session the packet is protected; without one it passes only when its
// direction asks for no protection.
void WithSessionOrClear(void *crypto, uint32_t storedType, uint32_t direction, QueueBuffer *src, QueueBuffer *result,
                        volatile uint32_t *state, const char *hook)
{
    if (crypto != nullptr) {
        Run(crypto, direction, src, result, state);
        return;
    }
    if (Protected(storedType)) {
        // fetch_add returns the old count, so n includes this drop. Only drops 1, 1001, 2001 and
        // so on are logged, which keeps a stream without keys from flooding the log.
        const uint32_t n = g_dropped.fetch_add(1) + 1;
        if (n % 1000 == 1) {
            STRM_ERR("[%-5d][%s]no crypto session for protected type %u, drop %u\r\n", __LINE__, hook, storedType, n);
        }
        return;
    }
    Copy(src, result, state);
}

// The hook's direction is used directly as index into arrays filled under MEDIAPROCESS_DIR_SEND
// and MEDIAPROCESS_DIR_RECV. TRANS_ENCRYPT and its counterpart must therefore keep the same values
// as those two.
void SessionProtect(StrmCryptoEntry *entry, uint32_t direction, QueueBuffer *src, QueueBuffer *result,
                    volatile uint32_t *state, const char *hook)
{
    StrmSession *session = entry->session;
    WithSessionOrClear(session->rtpCrypto[direction], StoredType(session, direction), direction, src, result, state,
                       hook);
}

void SetMediaHook(StrmChannel *channel, uint32_t dir, bool on)
{
    if (channel->rtpTransport == 0) {
        return;
    }
    // Audio has its own hook because of its exempt payload type; video and aux share the other
    // one. Switching off clears both the hook and its table pointer.
    TransCryptFunc hook =
        channel->session->mediaType == MEDIAPROCESS_MEDIA_AUDIO ? StrmAudioEncrytProtect : StrmVideoEncrytProtect;
    (void)TransportSetEncryption(channel->rtpTransport, dir, on ? g_encryptionSession : nullptr, on ? hook : nullptr);
}

void SetRtcpHook(StrmChannel *channel, uint32_t dir, bool on)
{
    if (channel->rtcpTransport == 0) {
        return;
    }
    (void)TransportSetRtcpEncryption(channel->rtcpTransport, dir, on ? g_encryptionSession : nullptr,
                                     on ? StrmRtcpEncrytProtect : nullptr);
}

uint32_t Opposite(uint32_t dir)
{
    return dir == MEDIAPROCESS_DIR_SEND ? MEDIAPROCESS_DIR_RECV : MEDIAPROCESS_DIR_SEND;
}

// RTCP of an SRTP stream flows both ways on its RTCP transport: its own reports out, the peer's
// feedback in (or the other way for a receive stream). Both are protected, never taken in clear.
void SetRtcpHooks(StrmChannel *channel, bool on)
{
    SetRtcpHook(channel, MEDIAPROCESS_DIR_SEND, on);
    SetRtcpHook(channel, MEDIAPROCESS_DIR_RECV, on);
}

// The SRTCP session for RTCP travelling one way: the session of that direction's record, else,
// when the session has SRTP only the other way, that one's (the keys the stream was given).
void *RtcpCryptoFor(const StrmSession *session, uint32_t direction, uint32_t *storedType)
{
    *storedType = StoredType(session, direction);
    // When this direction's record asks for SRTP its own session is returned even if it is null.
    // The caller then drops the packet instead of trying the other direction's keys.
    if (*storedType == MEDIAPROCESS_CRYPTO_SRTP || session->rtcpCrypto[direction] != nullptr) {
        return session->rtcpCrypto[direction];
    }
    // With SRTP set for sending only, an incoming report has stored type 0 and no session of its
    // own, so it takes the send side's SRTCP session. The type is reported as SRTP as well, so
    // that a missing session there means a drop and not a clear copy.
    const uint32_t other = Opposite(direction);
    if (StoredType(session, other) == MEDIAPROCESS_CRYPTO_SRTP) {
        *storedType = MEDIAPROCESS_CRYPTO_SRTP;
        return session->rtcpCrypto[other];
    }
    return nullptr;
}

// A channel without RTCP transport borrows the first one of the opposite direction.
void BorrowRtcpTransport(StrmSession *session, StrmChannel *channel, uint32_t dir)
{
    // A transport the channel already has is never replaced.
    if (channel->rtcpTransport != 0) {
        return;
    }
    const uint32_t opposite = Opposite(dir);
    for (StrmChannel &other : session->channels) {
        if (other.session == nullptr || other.rtcpTransport == 0 ||
            MediaProcessStrmDirection(other.strmNo) != opposite) {
            continue;
        }
        // The channel takes its own reference on the borrowed transport, so its handle does not
        // depend on the other channel's. If no reference can be had, the channel stays without an
        // RTCP transport; no further candidate is tried.
        const uint32_t ref = RtpComRefInstance(other.rtcpTransport);
        if (ref != 0) {
            channel->rtcpTransport = ref;
            StreamAddSessionTransport(ref, session, 1);
        }
        return;
    }
}

uint32_t EnableSec(StrmSession *session, StrmChannel *channel, uint32_t dir, uint8_t force,
                   const MediaProcessEncryptParam *param)
{
    // An unchanged record without force keeps the running session, so configuring the same keys
    // again does not restart it. CryptoSessionDestroy takes the pointer's address and has to leave
    // it null, because the next test relies on that to create a new one.
    if (force != 0 || !SameRecord(session, dir, param)) {
        CryptoSessionDestroy(&session->rtpCrypto[dir]);
    }
    // The record is stored even when creation fails. The hook then finds a protected type without
    // a session and drops the packets. A kept session needs no store, since its record is the
    // same.
    if (session->rtpCrypto[dir] == nullptr) {
        if (CryptoSessionCreate(CRYPTO_SESSION_SEC_SYNCH, &param->sec, &session->rtpCrypto[dir]) != 0) {
            STRM_ERR("create sec session failed, stm=%#x", channel->strmNo);
        }
        StoreRecord(session, dir, param);
    }
    SetMediaHook(channel, dir, true);
    return 0;
}

// Unlike the other types, the crypto session belongs to the channel and is rebuilt on every call,
// while the record is stored per direction in the session. A channel using the air hook without a
// session of its own therefore drops its packets once the record says AIR.
uint32_t EnableAir(StrmSession *session, StrmChannel *channel, uint32_t dir, const MediaProcessEncryptParam *param)
{
    // Has to be read before the destroy below, as it tells a key change from the first key.
    const bool had = channel->cryptoSession[0] != nullptr;
    CryptoSessionDestroy(&channel->cryptoSession[0]);
    if (CryptoSessionCreate(CRYPTO_SESSION_AIR, &param->air, &channel->cryptoSession[0]) != 0) {
        STRM_ERR("create air session failed, stm=%#x", channel->strmNo);
    }
    // The air protection keeps the one configured IV for every packet, as the room device
    // expects; said once per session, since it is no protection against a replayed nonce.
    if (session->airWarned == 0) {
        session->airWarned = 1;
        STRM_ERR("AIR protection of stm=%#x uses one fixed IV for every packet", channel->strmNo);
    }
    // After a key change the receiver asks the sender for a full intra frame, so that decoding can
    // restart under the new key. The first key sends no request, and neither does a channel that
    // lacks its RTP instance or RTCP channel.
    if (dir == MEDIAPROCESS_DIR_RECV && had && channel->rtpInstance != 0 && channel->rtcpChannel != 0) {
        (void)RtcpSendPSFB(channel->rtcpChannel, channel->rtpInstance, RTCP_PSFB_FIR);
        STRM_INFO("AIR key update on recv, send FIR strmNo=%#x", channel->strmNo);
    }
    StoreRecord(session, dir, param);
    // Set directly and not through SetMediaHook, because the air hook takes its crypto session
    // from the channel instead of the session.
    if (channel->rtpTransport != 0) {
        (void)TransportSetEncryption(channel->rtpTransport, dir, g_encryptionSession, StrmAirEncrytProtect);
    }
    return 0;
}

uint32_t EnableSrtp(StrmSession *session, StrmChannel *channel, uint32_t dir, uint8_t force,
                    const MediaProcessEncryptParam *param)
{
    // The comparison must come before StoreRecord: once the new record is stored it would equal
    // itself, and a key change would keep the old sessions.
    if (force != 0 || !SameRecord(session, dir, param)) {
        CryptoSessionDestroy(&session->rtpCrypto[dir]);
        CryptoSessionDestroy(&session->rtcpCrypto[dir]);
    }
    StoreRecord(session, dir, param);
    // RTP and RTCP sessions are tested separately, so a repeated call with the same record creates
    // just the one that failed earlier and leaves the other running.
    if (session->rtpCrypto[dir] == nullptr) {
        if (CryptoSessionCreate(CRYPTO_SESSION_SRTP_MP, &param->srtp, &session->rtpCrypto[dir]) != 0) {
            STRM_ERR("create srtp session failed, stm=%#x", channel->strmNo);
        } else {
            // A limit on the SSRC range that was set before encryption was enabled is kept in the
            // session and reaches the new crypto session here.
            const StrmRestrictSsrc &pair = session->restrictSsrc[dir];
            (void)SrtpMpSetRestrict(session->rtpCrypto[dir], pair.maximum, pair.minimum);
        }
    }
    if (session->rtcpCrypto[dir] == nullptr &&
        CryptoSessionCreate(CRYPTO_SESSION_SRTCP, &param->srtp, &session->rtcpCrypto[dir]) != 0) {
        STRM_ERR("create srtcp session failed, stm=%#x", channel->strmNo);
    }
    // Borrowing comes before the RTCP hooks, because SetRtcpHook skips a channel that has no RTCP
    // transport.
    BorrowRtcpTransport(session, channel, dir);
    SetRtcpHooks(channel, true);
    SetMediaHook(channel, dir, true);
    return 0;
}

// The crypto sessions are shared by the direction, so switching off one channel ends them for the
// other channels of that direction too. The caller must hold StrmLock, which keeps hooks out
// between the destroy and the wipe of the record.
void Disable(StrmSession *session, StrmChannel *channel, uint32_t dir)
{
    CryptoSessionDestroy(&session->rtpCrypto[dir]);
    if (channel->rtpTransport != 0) {
        (void)TransportSetEncryption(channel->rtpTransport, dir, nullptr, nullptr);
    }
    CryptoSessionDestroy(&session->rtcpCrypto[dir]);
    explicit_bzero(session->encryptParam[dir], sizeof(session->encryptParam[dir]));
    // The hooks stay while the other direction still protects the RTCP with its keys.
    if (StoredType(session, Opposite(dir)) != MEDIAPROCESS_CRYPTO_SRTP) {
        SetRtcpHooks(channel, false);
    }
}

} // namespace

uint32_t StrmCryptoDroppedForTest()
{
    return g_dropped.load();
}

// Enters an instance in the table. The slot is overwritten without a check, so the handle that was
// there before is refused by EntryOf from now on. The table needs an entry for every slot
// RtpComSlotOf can return.
void strmSetCryptoChannelSession(uint32_t handle, StrmCryptoEntry *table, StrmSession *session, StrmChannel *channel)
{
    if (table == nullptr || handle == 0) {
        return;
    }
    // The three fields change under the lock the hooks take, so no hook sees a new handle with an
    // old session.
    StrmLock guard;
    StrmCryptoEntry &entry = table[RtpComSlotOf(handle)];
    entry.handle = handle;
    entry.session = session;
    entry.channel = channel;
    STRM_INFO("[%-5d][%s]instance %#x set crypto session %#x %#x\r\n", __LINE__, __func__, handle,
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(session)),
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(channel)));
}

// Checks the stream, its user, session and channel, then hands over to the handler of the record's
// type. It returns 0 when a handler ran and 1 when the stream was refused. Once param is known not
// to be null, every path ends in the wipe at the bottom, so a caller cannot use the record again
// after the call.
uint32_t StreamSsnEnableEncryption(uint32_t strmNo, uint8_t enable, uint8_t force, MediaProcessEncryptParam *param)
{
    uint32_t ret = 1;
    const int32_t userId = StrmGetUserIdOfStream(strmNo);
    const uint32_t dir = MediaProcessStrmDirection(strmNo);
    if (param == nullptr) {
        return 1;
    }
    if (userId <= 0) {
        STRM_ERR("Not found user %u", static_cast<uint32_t>(userId));
    } else if (dir != MEDIAPROCESS_DIR_SEND && dir != MEDIAPROCESS_DIR_RECV) {
        STRM_ERR("Not found a %#x channel", strmNo);
    } else {
        const uint32_t type = MediaProcessStrmMediaType(strmNo);
        if (enable != 0) {
            static const char *const kSessions[] = {"audio", "video", "aux"};
            STRM_INFO("Enable encryption, stm= %#x session=%s dir=%s userid=%u enable=%d", strmNo,
                     type < 3 ? kSessions[type] : "unknown", DirName(dir), static_cast<uint32_t>(userId), enable);
        }
        StrmLock guard;
        StrmUser *user = StrmGetUser(static_cast<uint32_t>(userId));
        // The type is checked against STRM_SESSION_NUM before it indexes the sessions. A session
        // without an owner is treated as absent just below.
        StrmSession *session = user != nullptr && type < STRM_SESSION_NUM ? &user->sessions[type] : nullptr;
        StrmChannel *channel = StrmGetChannel(strmNo);
        if (session == nullptr || session->owner == nullptr) {
            STRM_ERR("Not found session type=%u", type);
        } else if (channel == nullptr || channel->session != session) {
            STRM_ERR("Not found a %#x channel", strmNo);
        } else if (enable == 0) {
            Disable(session, channel, dir);
            ret = 0;
        } else if (param->type == MEDIAPROCESS_CRYPTO_SEC) {
            ret = EnableSec(session, channel, dir, force, param);
        } else if (param->type == MEDIAPROCESS_CRYPTO_AIR) {
            ret = EnableAir(session, channel, dir, param);
        } else if (param->type == MEDIAPROCESS_CRYPTO_SRTP) {
            ret = EnableSrtp(session, channel, dir, force, param);
        } else {
            SetMediaHook(channel, dir, true);
            ret = 0;
        }
    }
    // The record carries keys, so the caller's copy is cleared on success and failure alike.
    // explicit_bzero is used because a plain memset could be optimised away.
    explicit_bzero(param, sizeof(*param));
    return ret;
}

void RtpResetEncryption(uint32_t strmNo)
{
    if (MediaProcessStrmMediaType(strmNo) != MEDIAPROCESS_MEDIA_AUX) {
        return;
    }
    // StreamSsnEnableEncryption takes StrmLock again further down on the same thread, so the lock
    // has to stay re-entrant.
    StrmLock guard;
    StrmChannel *channel = StrmGetChannel(strmNo);
    if (channel == nullptr || channel->session == nullptr) {
        return;
    }
    StrmSession *session = channel->session;
    // Goes on only for a conference user with an aux SSRC whose remote RTP address differs from
    // the one remembered. The new address is stored before the sessions are rebuilt, so a repeated
    // call with the same address stops here.
    if (session->owner == nullptr || session->owner->appId != STRM_APP_CONF || session->auxSsrc == 0 ||
        std::memcmp(&channel->remoteRtpInUse, &session->auxRemote, sizeof(session->auxRemote)) == 0) {
        return;
    }
    STRM_INFO("stream %#X reset encryption because of aux tx addr change", strmNo);
    session->auxRemote = channel->remoteRtpInUse;
    // The sessions and records belong to the direction, so the first channel found for each
    // direction is enough and the inner loop then ends.
    for (uint32_t dir : {MEDIAPROCESS_DIR_SEND, MEDIAPROCESS_DIR_RECV}) {
        for (const StrmChannel &other : session->channels) {
            if (other.session == nullptr || MediaProcessStrmDirection(other.strmNo) != dir) {
                continue;
            }
            // A copy is needed: the call wipes its param, and StoreRecord clears the slot before
            // reading from it, so passing the slot itself would lose the keys. Force is 1 because
            // the record is unchanged and the old session would otherwise be kept. A stored type
            // of 0 becomes a disable.
            MediaProcessEncryptParam stored;
            std::memcpy(&stored, session->encryptParam[dir], sizeof(stored));
            (void)StreamSsnEnableEncryption(other.strmNo, stored.type != 0 ? 1 : 0, 1, &stored);
            break;
        }
    }
}

uint32_t StreamSsnSetRestrictSsrc(uint32_t userId, uint32_t strmNo, uint32_t maximum, uint32_t minimum)
{
    StrmLock guard;
    StrmUser *user = StrmGetUser(userId);
    if (user == nullptr) {
        STRM_ERR("Not found user %u", userId);
        return 1;
    }
    const uint32_t type = MediaProcessStrmMediaType(strmNo);
    const uint32_t dir = MediaProcessStrmDirection(strmNo);
    if (type >= STRM_SESSION_NUM || user->sessions[type].owner == nullptr) {
        STRM_ERR("Not found session type=%u", type);
        return 1;
    }
    StrmSession *session = &user->sessions[type];
    // The braces take the minimum first, while the parameters come with the maximum first.
    session->restrictSsrc[dir] = {minimum, maximum};
    StrmChannel *channel = StrmGetChannel(strmNo);
    // Decrypt retry is switched on when the two limits differ. An equal pair such as 0 and 0
    // leaves the transport's setting as it is.
    if (maximum != minimum && channel != nullptr && channel->session == session && channel->rtpTransport != 0) {
        (void)TransportSetDecryptRetry(channel->rtpTransport, 1);
    }
    // A running session gets the limits at once; one created later picks them up in EnableSrtp, so
    // the two calls may come in either order.
    if (session->rtpCrypto[dir] != nullptr) {
        (void)SrtpMpSetRestrict(session->rtpCrypto[dir], maximum, minimum);
    }
    return 0;
}

void StrmAudioEncrytProtect(uint32_t instance, void *user, uint32_t direction, QueueBuffer *src, QueueBuffer *result,
                            volatile uint32_t *state)
{
    // Held for the whole packet, so the session and its keys cannot be destroyed or replaced while
    // they are in use.
    StrmLock guard;
    StrmCryptoEntry *entry = HookEntry(user, instance, src, result, __func__);
    if (entry == nullptr) {
        return;
    }
    StrmSession *session = entry->session;
    // The exemption holds for sending under SEC only. The length test protects the read of the
    // second RTP header byte below.
    if (direction == TRANS_ENCRYPT && StoredType(session, MEDIAPROCESS_DIR_SEND) == MEDIAPROCESS_CRYPTO_SEC &&
        src->len >= 2) {
        // Packets of the exempt payload type (the first send channel's) go out as they are.
        for (const StrmChannel &channel : session->channels) {
            if (channel.session != nullptr && MediaProcessStrmDirection(channel.strmNo) == MEDIAPROCESS_DIR_SEND) {
                // The low seven bits are the payload type and the top bit is the RTP marker: 0xE5
                // and 0x65 both give 101.
                if ((src->data[1] & 0x7Fu) == channel.exemptPayloadType) {
                    STRM_INFO("[%-5d][%s]audio stream crypto copy buffer\r\n", __LINE__, __func__);
                    Copy(src, result, state);
                    return;
                }
                // Only the first send channel's exempt type counts, so the search ends here even
                // without a match and the packet is protected.
                break;
            }
        }
    }
    SessionProtect(entry, direction, src, result, state, __func__);
}

void StrmVideoEncrytProtect(uint32_t instance, void *user, uint32_t direction, QueueBuffer *src, QueueBuffer *result,
                            volatile uint32_t *state)
{
    StrmLock guard;
    StrmCryptoEntry *entry = HookEntry(user, instance, src, result, __func__);
    if (entry != nullptr) {
        SessionProtect(entry, direction, src, result, state, __func__);
    }
}

void StrmRtcpEncrytProtect(uint32_t instance, void *user, uint32_t direction, QueueBuffer *src, QueueBuffer *result,
                           volatile uint32_t *state)
{
    StrmLock guard;
    StrmCryptoEntry *entry = HookEntry(user, instance, src, result, __func__);
    if (entry != nullptr) {
        uint32_t storedType = 0;
        // The direction is the way the report travels, not the stream's own. The type comes back
        // from the lookup and may be the other direction's, so it must not be read from the record
        // again here.
        void *crypto = RtcpCryptoFor(entry->session, direction, &storedType);
        WithSessionOrClear(crypto, storedType, direction, src, result, state, __func__);
    }
}

void StrmAirEncrytProtect(uint32_t instance, void *user, uint32_t direction, QueueBuffer *src, QueueBuffer *result,
                          volatile uint32_t *state)
{
    if (src == nullptr || result == nullptr) {
        STRM_ERR("[%-5d][%s]input data is null\r\n", __LINE__, __func__);
        return;
    }
    // Marked packets were already protected by StrmProtectWithChannel and are only copied; running
    // them through the session again would protect them twice.
    if (src->protectedMark != 0) {
        Copy(src, result, state);
        return;
    }
    StrmLock guard;
    StrmCryptoEntry *entry = EntryOf(user, instance, __func__);
    if (entry == nullptr) {
        return;
    }
    StrmChannel *channel = entry->channel;
    if (channel == nullptr || channel->session == nullptr) {
        STRM_ERR("[%-5d][%s]instance %#x get stream channel error\r\n", __LINE__, __func__, instance);
        return;
    }
    // The keys come from the channel but the type from its session, so the rule on dropping
    // follows the record of the packet's direction.
    WithSessionOrClear(channel->cryptoSession[0], StoredType(channel->session, direction), direction, src, result,
                       state, __func__);
}

// Protects a packet into a new buffer with the channel's own crypto session and leaves src
// unchanged. The caller owns the returned buffer; null means that nothing was protected and
// nothing has to be freed. No lock is taken here, so the caller has to keep the crypto session
// alive during the call.
QueueBuffer *StrmProtectWithChannel(StrmChannel *channel, QueueBuffer *src)
{
    if (channel == nullptr || channel->cryptoSession[0] == nullptr || src == nullptr) {
        return nullptr;
    }
    QueueBuffer *fresh = RtpApiAllocBuffer();
    if (fresh == nullptr) {
        return nullptr;
    }
    // Run reports success only by changing this to TRANS_STATE_DONE, so any other value afterwards
    // is a failure and the buffer is given back.
    volatile uint32_t state = TRANS_STATE_HANDED;
    Run(channel->cryptoSession[0], TRANS_ENCRYPT, src, fresh, &state);
    if (state != TRANS_STATE_DONE) {
        (void)RtpApiFreeBuffer(fresh);
        return nullptr;
    }
    fresh->protectedMark = 1;
    return fresh;
}

extern "C" uint32_t MediaProcessConfigEncrypt(uint32_t strmNo, MediaProcessEncryptParam *param)
{
    if (param == nullptr) {
        return static_cast<uint32_t>(-1);
    }
    if (StrmGetUserIdOfStream(strmNo) <= 0) {
        // The keys are wiped here as well, because this path never reaches the wipe in
        // StreamSsnEnableEncryption.
        explicit_bzero(param, sizeof(*param));
        return static_cast<uint32_t>(-1);
    }
    // The parameters by type, never a key byte.
    switch (param->type) {
    case MEDIAPROCESS_CRYPTO_SEC: {
        const SecParam &p = param->sec.param[0];
        STRM_INFO("sec ConfigEncrypt: num[%u] needEncrypted[%d],EncryptAlgorith[%u], cipherKeySize[%u], "
                 "needAuthed[%d],autnAlg[%u], authKeyLen[%u], SyncFlag[%u], pt[%u], saltKeySize[%u]",
                 param->sec.num, p.needEncrypted, p.EncryptAlgorith, p.cipherKeySize, p.needAuthed, p.autnAlg,
                 p.authKeyLen, p.SyncFlag, p.pt, p.saltKeySize);
        break;
    }
    case MEDIAPROCESS_CRYPTO_SRTP: {
        const SrtpParam &p = param->srtp;
        STRM_INFO("srtp ConfigEncrypt: encAlg[%u],authAlg[%u], mkiMethod[%u],keyDeriveRate[%u],isRtpEnc[%d],"
                 "isRtpAuth[%d],isRtcpEnc[%d],isRtcpAuth[%d]",
                 p.encAlg, p.authAlg, p.mkiMethod, p.keyDeriveRate, p.isRtpEnc, p.isRtpAuth, p.isRtcpEnc,
                 p.isRtcpAuth);
        STRM_INFO("rtpKeyLen[%u],rtpAuthKeyLen[%u],rtpSaltLen[%u]rtcpKeyLen[%u],rtcpAuthKeyLen[%u],rtcpSaltLen[%u]",
                 p.rtpKeyLen, p.rtpAuthKeyLen, p.rtpSaltLen, p.rtcpKeyLen, p.rtcpAuthKeyLen, p.rtcpSaltLen);
        // The count comes from the client, so it is capped at 3 before it indexes the master keys.
        // The air keys below are capped at 2 in the same way.
        const uint32_t keys = p.mkiNum < 3 ? p.mkiNum : 3u;
        for (uint32_t i = 0; i < keys; ++i) {
            STRM_INFO("keyLife[%u],mkiLen[%u]", p.masterKey[i].keyLife, p.masterKey[i].mkiLen);
        }
        break;
    }
    case MEDIAPROCESS_CRYPTO_AIR: {
        const AirParam &p = param->air;
        for (uint32_t i = 0; i < 2 && i < p.keyNum; ++i) {
            STRM_INFO("air ConfigEncrypt: Algorith[%u],pt[%u], keylen[%u]", p.key[i].Algorith, p.key[i].pt,
                     p.key[i].keylen);
        }
        STRM_INFO("aireless ivlen[%u],addLen[%u]", p.ivlen, p.addLen);
        break;
    }
    default:
        // Type 0 also lands here and is logged, although the call below then takes it as a request
        // to switch protection off.
        STRM_ERR("invalid crypto type %d", static_cast<int>(param->type));
        break;
    }
    // Force is 0, so sending the same SEC or SRTP record again keeps the running sessions. The
    // result here is 0 or 1, while the early exits above return 0xFFFFFFFF.
    return StreamSsnEnableEncryption(strmNo, param->type != 0 ? 1 : 0, 0, param);
}

uint32_t StreamPrintStrmCrypto(uint32_t strmNo, uint32_t which, char *text, uint32_t size)
{
    if (text == nullptr || size == 0) {
        return 0;
    }
    const uint32_t dir = MediaProcessStrmDirection(strmNo);
    int n = 0;
    StrmLock guard;
    // The number is checked before the lookup, and the channel's own strmNo is compared
    // afterwards, so a channel that now serves another stream is reported as invalid.
    StrmChannel *channel = MediaProcessStrmNoIsValid(strmNo) ? StrmGetChannel(strmNo) : nullptr;
    if (channel == nullptr || channel->session == nullptr || channel->strmNo != strmNo ||
        (dir != MEDIAPROCESS_DIR_SEND && dir != MEDIAPROCESS_DIR_RECV)) {
        n = std::snprintf(text, size, "invalid strmNo %#x", strmNo);
    } else if (which > 1) {
        n = std::snprintf(text, size, "error dir %d", static_cast<int>(which));
    } else {
        static const char *const kMedia[] = {"audio", "video", "aux"};
        const StrmSession *session = channel->session;
        // Index 0 shows the RTP session and 1 the RTCP one. A crypto session held by the channel
        // itself takes precedence over the one shared by the direction.
        void *own = channel->cryptoSession[which];
        void *crypto = own != nullptr ? own : which == 0 ? session->rtpCrypto[dir] : session->rtcpCrypto[dir];
        n = std::snprintf(text, size, "\r\n %s: %s %s\r\n", own != nullptr ? "channelCrypto" : "sessionCrypt",
                          session->mediaType < 3 ? kMedia[session->mediaType] : "unknown", DirName(dir));
        // The details are appended only when the heading fitted, since otherwise text + n would
        // point past the buffer and the remaining size would wrap.
        if (n > 0 && static_cast<uint32_t>(n) < size && crypto != nullptr) {
            n += static_cast<int>(CryptoSessionDisplay(text + n, size - static_cast<uint32_t>(n), crypto));
        }
    }
    if (n < 0) {
        text[0] = '\0';
        return 0;
    }
    // snprintf returns the length it would have needed, so the result is cut to what the buffer
    // holds: 40 characters in a buffer of 16 return 15.
    return static_cast<uint32_t>(n) < size ? static_cast<uint32_t>(n) : size - 1u;
}
