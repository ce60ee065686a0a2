// The SRTP map: one SRTP session per SSRC of a stream, filed by the one slot rule (SSRC minus
// the lowest SSRC of the range, else slot 0), created on demand for sending and on the first
// packet that decrypts for receiving; an SSRC without a slot of its own shares slot 0's session,
// which keeps each SSRC's state apart; and the registration of the SRTP families.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>

#include "srtp_internal.h"
#include "vyra_mediaprocess_toolkit.h"

namespace {

uint32_t SsrcOf(const uint8_t *in, uint32_t inLen)
{
    return inLen >= CRYPTO_RTP_FIXED_HEADER_LEN ? SrtpGet32(in + 8) : 0u;
}

// The slot of ssrc, or -1 (logged) when the range or the asynchronous mode refuses it.
int32_t CheckSlot(const SrtpMapSession *map, uint32_t ssrc, const char *function)
{
    const bool outside = map->Ssrc_min != 0 && map->Ssrc_max != 0 && (ssrc < map->Ssrc_min || ssrc > map->Ssrc_max);
    if (outside || map->Asynchronous != 0) {
        CryptoLog("ERROR", "[%s][%d] check ssrc %#x error, Asynchronous %d", function, __LINE__, ssrc,
                  static_cast<int>(map->Asynchronous));
        return -2;
    }
    return SrtpMpSlotOf(map, ssrc);
}

int32_t NewSrtp(const SrtpMapSession *map, void **session)
{
    if (kSrtpSessionType.Create(&kSrtpSessionType, &map->param, session) != 0) {
        SLOG("create srtp error");
        return 1;
    }
    return 0;
}

int32_t SrtpMpEncrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    auto *map = static_cast<SrtpMapSession *>(session);
    if (map == nullptr || in == nullptr || inLen < CRYPTO_RTP_FIXED_HEADER_LEN) {
        return 1;
    }
    const uint32_t ssrc = SsrcOf(in, inLen);
    const int32_t index = CheckSlot(map, ssrc, __FUNCTION__);
    if (index == -2) {
        return 1;
    }
    if (index >= 0 && map->slot[index].used == 0) {
        SrtpMapSlot &slot = map->slot[index];
        if (NewSrtp(map, &slot.session) != 0) {
            return 1;
        }
        slot.used = 1;
        slot.ssrc = ssrc;
        map->Mapped += 1;
        return kSrtpSessionType.Encrypt(slot.session, in, inLen, out, outLen);
    }
    if (index >= 0 && map->slot[index].ssrc == ssrc) {
        return kSrtpSessionType.Encrypt(map->slot[index].session, in, inLen, out, outLen);
    }
    if (map->slot[0].used != 0) {
        return kSrtpSessionType.Encrypt(map->slot[0].session, in, inLen, out, outLen);
    }
    SLOG("get srtp error");
    return 1;
}

int32_t SrtpMpDecrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    auto *map = static_cast<SrtpMapSession *>(session);
    if (map == nullptr || in == nullptr || inLen < CRYPTO_RTP_FIXED_HEADER_LEN) {
        return 1;
    }
    const uint32_t ssrc = SsrcOf(in, inLen);
    const int32_t index = CheckSlot(map, ssrc, __FUNCTION__);
    if (index == -2) {
        return 1;
    }
    if (index >= 0 && map->slot[index].used != 0 && map->slot[index].ssrc == ssrc) {
        return kSrtpSessionType.Decrypt(map->slot[index].session, in, inLen, out, outLen);
    }
    // Without a slot of its own, an SSRC goes to slot 0's session, which keeps the rollover
    // counter and replay window of each SSRC apart: replacing that session would forget them.
    if ((index < 0 || map->slot[index].used != 0) && map->slot[0].used != 0) {
        if (kSrtpSessionType.Decrypt(map->slot[0].session, in, inLen, out, outLen) != 0) {
            map->newDecErrCnt += 1;
            SLOG("srtp decrypt error");
            return 1;
        }
        return 0;
    }
    // A trial session for the new SSRC, kept only when the packet decrypts with it.
    void *trial = nullptr;
    if (NewSrtp(map, &trial) != 0) {
        return 1;
    }
    if (kSrtpSessionType.Decrypt(trial, in, inLen, out, outLen) != 0) {
        map->newDecErrCnt += 1;
        kSrtpSessionType.Destroy(&trial);
        SLOG("srtp decrypt error");
        return 1;
    }
    MediaProLog(MEDIAPRO_LOG_INFO, "Crypto", __FILE__, __LINE__, "Create decrypt map(type=CRYPTO_EN_SRTP) ssrc=%x",
                ssrc);
    if (index >= 0 && map->slot[index].used == 0) {
        map->slot[index].used = 1;
        map->slot[index].ssrc = ssrc;
        map->slot[index].session = trial;
        map->Mapped += 1;
    } else {
        kSrtpSessionType.Destroy(&trial);
    }
    return 0;
}

// The asynchronous forms refuse: no operation of the system sets the asynchronous mode.
int32_t SrtpMpAsyncEncrypt(void *, void *, CryptoDone, const uint8_t *, uint32_t, uint8_t *, uint32_t *)
{
    return 1;
}

int32_t SrtpMpAsyncDecrypt(void *, void *, CryptoDone, const uint8_t *, uint32_t, uint8_t *, uint32_t *)
{
    return 1;
}

uint32_t SrtpMpDisplayCtx(char *text, uint32_t size, void *session)
{
    auto *map = static_cast<SrtpMapSession *>(session);
    if (map == nullptr || text == nullptr || size == 0) {
        return 0;
    }
    int n = std::snprintf(text, size, "\r\nSsrc_min=%x Ssrc_max=%x Mapped=%u Range=%u Asynchronous=%d newDecErrCnt=%u\r\n",
                          map->Ssrc_min, map->Ssrc_max, map->Mapped, map->Ssrc_max - map->Ssrc_min + 1u,
                          static_cast<int>(map->Asynchronous), map->newDecErrCnt);
    if (n < 0 || static_cast<uint32_t>(n) >= size) {
        SLOG("snprintf_s pszString error!");
        return 0;
    }
    uint32_t used = static_cast<uint32_t>(n);
    for (const SrtpMapSlot &slot : map->slot) {
        if (slot.used == 0) {
            continue;
        }
        const uint32_t more = kSrtpSessionType.Display(text + used, size - used, slot.session);
        if (more == 0) {
            SLOG("snprintf_s pszString error!");
            return 0;
        }
        used += more;
    }
    return used;
}

void SrtpMpDestroy(void **session)
{
    if (session == nullptr || *session == nullptr) {
        return;
    }
    auto *map = static_cast<SrtpMapSession *>(*session);
    for (SrtpMapSlot &slot : map->slot) {
        if (slot.session != nullptr) {
            kSrtpSessionType.Destroy(&slot.session);
        }
    }
    CryptoWipe(map, sizeof(*map));
    std::free(map);
    *session = nullptr;
}

int32_t SrtpMpCreate(const CryptoSessionType *type, const void *param, void **session)
{
    const auto *p = static_cast<const SrtpParam *>(param);
    if (type == nullptr || p == nullptr || session == nullptr || p->mkiNum == 0 ||
        p->mkiNum > MEDIAPROCESS_SRTP_KEYS_ROOM || p->keyIndex >= p->mkiNum) {
        SLOG("param invaild");
        return 1;
    }
    auto *map = static_cast<SrtpMapSession *>(std::calloc(1, sizeof(SrtpMapSession)));
    if (map == nullptr) {
        SLOG("malloc");
        return 1;
    }
    map->type = *type;
    map->param = *p;
    *session = map;
    return 0;
}

} // namespace

extern const CryptoSessionType kSrtpMapSessionType = {CRYPTO_SESSION_SRTP_MP, SrtpMpEncrypt,      SrtpMpDecrypt,
                                                      SrtpMpAsyncEncrypt,     SrtpMpAsyncDecrypt, SrtpMpCreate,
                                                      SrtpMpDestroy,          SrtpMpDisplayCtx,   nullptr};

void SrtpRegisterSessionTypes(void)
{
    (void)CryptoRegisterDefaultSessionType(&kSrtpSessionType);
    (void)CryptoRegisterDefaultSessionType(&kSrtpMapSessionType);
    (void)CryptoRegisterDefaultSessionType(&kSrtcpSessionType);
    (void)CryptoRegisterDefaultSessionType(&kSecSessionType);
    (void)CryptoRegisterDefaultSessionType(&kSecSynchSessionType);
    (void)CryptoRegisterDefaultSessionType(&kAirSessionType);
}
