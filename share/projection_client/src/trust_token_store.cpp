/*
 * The trust token store: key-management ciphertext per device identity (serial number and
 * certificate fingerprint).
 */
#include "trust_token_store.h"

#include <openssl/crypto.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "projection_client_internal.h"
#include "session_links.h"
#include "vyra_om_keym_client.h"

namespace {

// Keeps one encrypted token per device in a process-wide map and gives clear text only to the
// caller's buffer. TrustCurrentDevice builds the identity, and the other functions turn it into a
// map key. Setting encrypts before it takes the store lock, and getting copies the ciphertext
// under the lock and decrypts after releasing it, so no key-management call runs with the lock
// held. The map lives in memory only, so tokens last no longer than the process.
std::mutex &StoreLock()
{
    static std::mutex *lock = new std::mutex; /* reader thread and dispatcher use it until exit */
    return *lock;
}

// Hold StoreLock() for as long as the returned map or an iterator into it is in use. Like the
// lock, the map is never freed, so a thread still running at exit cannot touch a destroyed one.
std::map<std::string, std::vector<uint8_t>> &Store()
{
    static auto *store = new std::map<std::string, std::vector<uint8_t>>;
    return *store;
}

// Serial "AB1" with fingerprint bytes 0x0F 0xA0 gives "AB1/0fa0". Without a fingerprint the key
// ends at the slash, so a token stored that way is not found once the certificate is known.
std::string IdentityKey(const TrustDeviceIdentity &id)
{
    static const char kHex[] = "0123456789abcdef";
    std::string key(id.sn, strnlen(id.sn, sizeof(id.sn)));
    key.push_back('/');
    for (uint32_t i = 0; i < id.fingerprintLen && i < TRUST_FINGERPRINT_LEN; ++i) {
        key.push_back(kHex[id.fingerprint[i] >> 4]);
        key.push_back(kHex[id.fingerprint[i] & 0xFu]);
    }
    return key;
}

/* The key-management client is started once by whoever needs it first; the key id exists once
 * the library start registered it, and is registered here when that has not happened yet. */
bool KeymReady(void)
{
    if (KeymIsReadyInit() == 0u && VyraOmKeymInit(PROJECTION_PROC_NAME) != 0u) {
        PC_LOGE("[BYOM] key management client start failed");
        return false;
    }
    return true;
}

bool Encrypt(const char *token, uint32_t length, std::vector<uint8_t> *cipher)
{
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[KEYM_SECRET_MAX]);
    if (!out) {
        return false;
    }
    uint32_t outLen = 0;
    uint32_t ret = VyraOmKeymEncrypt(TRUST_KEYM_KEY_ID, token, length, out.get(), &outLen);
    // One retry, and only when the key id check answers 3 and registering it succeeds; otherwise
    // the first error code is kept for the log.
    if (ret != 0u && VyraOmKeymIsExsit(TRUST_KEYM_KEY_ID) == 3u && VyraOmKeymRegister(TRUST_KEYM_KEY_ID) == 0u) {
        ret = VyraOmKeymEncrypt(TRUST_KEYM_KEY_ID, token, length, out.get(), &outLen);
    }
    // The reported length is checked even after success, because the assignment below reads that
    // many bytes from the buffer.
    if (ret != 0u || outLen == 0u || outLen > KEYM_SECRET_MAX) {
        PC_LOGE("[BYOM] token encryption failed, ret = %u", ret);
        return false;
    }
    cipher->assign(out.get(), out.get() + outLen);
    return true;
}

}  // namespace

bool TrustCurrentDevice(TrustDeviceIdentity *id)
{
    ProjectionClientTcpGlbMngr *m = ProjectionClientGetTcpClientGlbMngr();
    if (id == nullptr || m == nullptr) {
        return false;
    }
    std::memset(id, 0, sizeof(*id));
    {
        std::lock_guard<std::mutex> guard(m->devCap.snLock);
        std::memcpy(id->sn, m->devCap.deviceSn, strnlen(m->devCap.deviceSn, sizeof(m->devCap.deviceSn)));
    }
    if (id->sn[0] == '\0') {
        return false;
    }
    uint32_t len = 0;
    // A missing or oversized fingerprint is no failure: the identity then carries length 0 and
    // rests on the serial number alone.
    if (ProjectionClientGetDeviceCertFingerprint(id->fingerprint, sizeof(id->fingerprint), &len) != 0u ||
        len > sizeof(id->fingerprint)) {
        len = 0u;
    }
    id->fingerprintLen = len;
    return true;
}

bool TrustTokenGet(const TrustDeviceIdentity &id, char *out, uint32_t size)
{
    // A size of 64 is refused and 65 is the smallest accepted, which leaves room for the longest
    // token and its NUL.
    if (out == nullptr || size <= TRUST_TOKEN_MAX) {
        return false;
    }
    out[0] = '\0';
    std::vector<uint8_t> cipher;
    {
        std::lock_guard<std::mutex> guard(StoreLock());
        auto it = Store().find(IdentityKey(id));
        if (it == Store().end()) {
            return false;
        }
        // Copied so that a concurrent set or clear cannot invalidate the entry while it is being
        // decrypted.
        cipher = it->second;
    }
    if (!KeymReady()) {
        return false;
    }
    std::unique_ptr<char[]> plain(new (std::nothrow) char[KEYM_PLAIN_MAX]);
    if (!plain) {
        return false;
    }
    uint32_t plainLen = 0;
    uint32_t ret = VyraOmKeymDecrypt(TRUST_KEYM_KEY_ID, cipher.data(), static_cast<uint32_t>(cipher.size()), plain.get(),
                                     &plainLen);
    bool ok = false;
    if (ret != 0u) {
        PC_LOGE("[BYOM] token decryption failed, ret = %u", ret);
    } else {
        const size_t n = strnlen(plain.get(), KEYM_PLAIN_MAX);
        if (n == 0u || n > TRUST_TOKEN_MAX) {
            PC_LOGE("[BYOM] stored token of %u characters refused", static_cast<uint32_t>(n));
        } else {
            std::memcpy(out, plain.get(), n);
            out[n] = '\0';
            ok = true;
        }
    }
    // Reached after a failed decryption too. OPENSSL_cleanse is used because a plain memset just
    // before the buffer is freed may be optimised away.
    OPENSSL_cleanse(plain.get(), KEYM_PLAIN_MAX);
    return ok;
}

bool TrustTokenSet(const TrustDeviceIdentity &id, const char *token, uint32_t length)
{
    const std::string key = IdentityKey(id);
    if (token == nullptr || length == 0u) {
        std::lock_guard<std::mutex> guard(StoreLock());
        (void)Store().erase(key);
        return true;
    }
    // A NUL inside the token is refused, since TrustTokenGet reads back only up to the first one:
    // "ab", NUL, "c" with length 4 measures 2.
    if (length > TRUST_TOKEN_MAX || strnlen(token, length) != length) {
        PC_LOGE("[BYOM] token of %u characters refused", length);
        return false;
    }
    std::vector<uint8_t> cipher;
    // Encryption comes before the map is touched, so a failure leaves the device's earlier token
    // in place.
    if (!KeymReady() || !Encrypt(token, length, &cipher)) {
        return false;
    }
    std::lock_guard<std::mutex> guard(StoreLock());
    Store()[key] = std::move(cipher);
    return true;
}

void TrustTokenStoreClearForTest(void)
{
    std::lock_guard<std::mutex> guard(StoreLock());
    Store().clear();
}

std::vector<uint8_t> TrustTokenStoreCipherForTest(const TrustDeviceIdentity &id)
{
    std::lock_guard<std::mutex> guard(StoreLock());
    auto it = Store().find(IdentityKey(id));
    return it != Store().end() ? it->second : std::vector<uint8_t>();
}
