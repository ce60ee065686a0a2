// The protection session types and their dispatch, the SSRC restriction of SRTP maps, the hex
// printer and the crypto log.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <openssl/crypto.h>

#include "crypto_rtp_internal.h"
#include "vyra_crypto_rtp.h"

namespace {

constexpr uint32_t kTypeSlots = 8; // types 1..5 and 7
constexpr uint32_t kLogLen = 1024;

std::mutex g_typesLock;
CryptoSessionType g_types[kTypeSlots];
std::atomic<bool> g_typeSet[kTypeSlots];
std::atomic<CryptoPrintFunc> g_print{nullptr};

bool KnownType(uintptr_t type)
{
    return (type >= CRYPTO_SESSION_SEC && type <= CRYPTO_SESSION_SRTCP) || type == CRYPTO_SESSION_AIR;
}

CryptoSessionType *HeadOf(void *session)
{
    return static_cast<CryptoSessionType *>(session);
}

std::atomic<CryptoWipeObserver> g_wipeObserver{nullptr};

} // namespace

void CryptoWipe(void *record, size_t size)
{
    if (record == nullptr) {
        return;
    }
    OPENSSL_cleanse(record, size);
    const CryptoWipeObserver observer = g_wipeObserver.load(std::memory_order_acquire);
    if (observer != nullptr) {
        observer(record, size);
    }
}

void CryptoSetWipeObserverForTest(CryptoWipeObserver observer)
{
    g_wipeObserver.store(observer, std::memory_order_release);
}

extern "C" int32_t CryptoRegisterSessionType(const CryptoSessionType *type)
{
    if (type == nullptr || !KnownType(type->type)) {
        return 1;
    }
    std::lock_guard<std::mutex> guard(g_typesLock);
    g_types[type->type] = *type;
    g_typeSet[type->type].store(true, std::memory_order_release);
    return 0;
}

extern "C" int32_t CryptoRegisterDefaultSessionType(const CryptoSessionType *type)
{
    if (type == nullptr || !KnownType(type->type)) {
        return 1;
    }
    std::lock_guard<std::mutex> guard(g_typesLock);
    if (!g_typeSet[type->type].load(std::memory_order_acquire)) {
        g_types[type->type] = *type;
        g_typeSet[type->type].store(true, std::memory_order_release);
    }
    return 0;
}

extern "C" int32_t CryptoSessionCreate(uint32_t type, const void *param, void **session)
{
    static std::once_flag builtIn;
    std::call_once(builtIn, SrtpRegisterSessionTypes);
    if (!KnownType(type) || !g_typeSet[type].load(std::memory_order_acquire) || g_types[type].Create == nullptr) {
        return 1;
    }
    return g_types[type].Create(&g_types[type], param, session);
}

extern "C" void CryptoSessionDestroy(void **session)
{
    if (session == nullptr || *session == nullptr) {
        return;
    }
    void *s = *session;
    *session = nullptr;
    if (HeadOf(s)->Destroy != nullptr) {
        HeadOf(s)->Destroy(&s);
    }
}

extern "C" int32_t CryptoSessionEncrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out,
                                        uint32_t *outLen)
{
    if (session == nullptr || HeadOf(session)->Encrypt == nullptr) {
        return 1;
    }
    return HeadOf(session)->Encrypt(session, in, inLen, out, outLen);
}

extern "C" int32_t CryptoSessionDecrypt(void *session, const uint8_t *in, uint32_t inLen, uint8_t *out,
                                        uint32_t *outLen)
{
    if (session == nullptr || HeadOf(session)->Decrypt == nullptr) {
        return 1;
    }
    return HeadOf(session)->Decrypt(session, in, inLen, out, outLen);
}

extern "C" int32_t CryptoSessionAsyncEncrypt(void *session, void *record, CryptoDone done, const uint8_t *in,
                                             uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    if (session == nullptr || HeadOf(session)->AsyncEncrypt == nullptr) {
        return 1;
    }
    return HeadOf(session)->AsyncEncrypt(session, record, done, in, inLen, out, outLen);
}

extern "C" int32_t CryptoSessionAsyncDecrypt(void *session, void *record, CryptoDone done, const uint8_t *in,
                                             uint32_t inLen, uint8_t *out, uint32_t *outLen)
{
    if (session == nullptr || HeadOf(session)->AsyncDecrypt == nullptr) {
        return 1;
    }
    return HeadOf(session)->AsyncDecrypt(session, record, done, in, inLen, out, outLen);
}

extern "C" uint32_t CryptoSessionDisplay(char *text, uint32_t size, void *session)
{
    if (session == nullptr || HeadOf(session)->Display == nullptr) {
        return 0;
    }
    return HeadOf(session)->Display(text, size, session);
}

extern "C" int32_t SrtpMpSetRestrict(void *session, uint32_t maxSsrc, uint32_t minSsrc)
{
    if (session == nullptr || HeadOf(session)->type != CRYPTO_SESSION_SRTP_MP) {
        return 1;
    }
    auto *map = static_cast<SrtpMapSession *>(session);
    CryptoLog("FUNC", "[%s][%d] min_ssrc=%x max_ssrc=%x", __FUNCTION__, __LINE__, minSsrc, maxSsrc);
    map->Ssrc_min = minSsrc;
    map->Ssrc_max = maxSsrc;
    SrtpMapSlot kept[SRTP_MAP_SLOTS];
    uint32_t keptCount = 0;
    for (SrtpMapSlot &slot : map->slot) {
        if (slot.used == 0) {
            continue;
        }
        const bool bounded = minSsrc != 0 && maxSsrc != 0;
        if (bounded && (slot.ssrc < minSsrc || slot.ssrc > maxSsrc)) {
            CryptoSessionDestroy(&slot.session);
        } else {
            kept[keptCount++] = slot;
        }
        std::memset(&slot, 0, sizeof(slot));
    }
    map->Mapped = 0;
    for (uint32_t i = 0; i < keptCount; ++i) {
        const int32_t index = SrtpMpSlotOf(map, kept[i].ssrc);
        if (index < 0 || map->slot[index].used != 0) {
            CryptoSessionDestroy(&kept[i].session);
            continue;
        }
        map->slot[index] = kept[i];
        map->Mapped += 1;
    }
    return 0;
}

extern "C" int32_t SrtpMpSlotOf(const SrtpMapSession *map, uint32_t ssrc)
{
    if (map == nullptr) {
        return -1;
    }
    const uint32_t index = map->Ssrc_min != 0 ? ssrc - map->Ssrc_min : 0u;
    return index < SRTP_MAP_SLOTS ? static_cast<int32_t>(index) : -1;
}

extern "C" uint32_t CryptoHexPrint(char *text, uint32_t room, const uint8_t *bytes, uint32_t count)
{
    if (text == nullptr || bytes == nullptr || count == 0 || room == 0) {
        return 0;
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (n + 3u > room) {
            CryptoLog("ERROR", "[%s][%d] snprintf_s pszString error!", __FUNCTION__, __LINE__);
            return 0;
        }
        (void)std::snprintf(text + n, room - n, "%02x", bytes[i]);
        n += 2;
    }
    return n;
}

extern "C" void CryptoSetPrintFunc(CryptoPrintFunc print)
{
    if (print != nullptr) {
        g_print.store(print, std::memory_order_release);
    }
}

extern "C" void CryptoLog(const char *level, const char *format, ...)
{
    const CryptoPrintFunc print = g_print.load(std::memory_order_acquire);
    if (print == nullptr || level == nullptr || format == nullptr) {
        return;
    }
    char text[kLogLen];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n >= 0) {
        print("[%s]%s\r\n", level, text);
    }
}
