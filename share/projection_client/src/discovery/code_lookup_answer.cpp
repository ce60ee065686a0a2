/*
 * The lookup server's answer: a form-encoded text "IPAddress=...&tmpKey=...&resultCode=...".
 * The address is later connected to, so only a literal address is taken from it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>

#include <openssl/crypto.h>

#include <cstring>
#include <string_view>

#include "code_lookup.h"
#include "vyra_encrypt.h"

namespace {

constexpr std::string_view kAddrKey = "IPAddress=";
constexpr std::string_view kTmpKey = "tmpKey=";
// Kept without the '=', which ParseResultCode checks itself; the two keys above include theirs, so
// FindValue's value starts right behind the match.
constexpr std::string_view kResultKey = "resultCode";
// An encoded key of 31 characters still passes; one of 32 fails the whole answer.
constexpr size_t kTmpKeyTextMax = 31u;

/* The value after key up to the next '&' (or the end of the text); false when key is absent. */
bool FindValue(const char *text, std::string_view key, std::string_view &value)
{
    // The first match anywhere in the text counts, not only one that follows a '&'. The keys come
    // from string literals, so key.data() ends in a NUL as strstr needs.
    const char *p = std::strstr(text, key.data());
    if (p == nullptr) {
        return false;
    }
    p += key.size();
    const char *end = std::strchr(p, '&');
    // The value borrows from text and has no NUL at its own end, so callers must go by its size.
    value = std::string_view(p, end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p));
    return true;
}

bool IsLiteralAddress(const char *text)
{
    unsigned char buf[sizeof(struct in6_addr)];
    return inet_pton(AF_INET, text, buf) == 1 || inet_pton(AF_INET6, text, buf) == 1;
}

uint32_t ParseAddress(const char *text, DiscoverResult *rec)
{
    std::string_view value;
    if (!FindValue(text, kAddrKey, value)) {
        PC_LOGE("IPAddress null");
        return CODE_LOOKUP_FAIL;
    }
    // The strict bound leaves at least one byte of the field for the terminator.
    if (value.empty() || value.size() >= DISCOVER_ADDR_LEN) {
        PC_LOGE("data assign fail!");
        return CODE_LOOKUP_FAIL;
    }
    // No terminator is copied: ProjectionClientEuaParseAnswer has zeroed the record, and the byte
    // behind the address is still 0 when IsLiteralAddress reads it as a C string.
    std::memcpy(rec->addr[0], value.data(), value.size());
    if (!IsLiteralAddress(rec->addr[0])) {
        PC_LOGE("IPAddress is not a literal address");
        std::memset(rec->addr[0], 0, sizeof(rec->addr[0]));
        return CODE_LOOKUP_FAIL;
    }
    return CODE_LOOKUP_OK;
}

// The key is optional: a missing or empty one leaves rec->key zero and counts as success, while
// one that is too long or cannot be decoded fails the answer.
uint32_t ParseTmpKey(const char *text, DiscoverResult *rec)
{
    std::string_view value;
    if (!FindValue(text, kTmpKey, value)) {
        PC_LOGE("tmpKey null");
        return CODE_LOOKUP_OK;
    }
    if (value.size() > kTmpKeyTextMax) {
        PC_LOGE("sscanf_s pcTemp fail!");
        return CODE_LOOKUP_FAIL;
    }
    if (value.empty()) {
        PC_LOGE("acTemp null");
        return CODE_LOOKUP_OK;
    }
    unsigned char *decoded = nullptr;
    uint32_t n = VYRA_BASE64Decode(value.data(), static_cast<uint32_t>(value.size()), &decoded);
    if (n == 0u || decoded == nullptr) {
        PC_LOGE("tmpKey decode fail");
        return CODE_LOOKUP_FAIL;
    }
    size_t copy = n < DISCOVER_KEY_LEN - 1u ? n : DISCOVER_KEY_LEN - 1u;
    std::memcpy(rec->key, decoded, copy);
    // The decoded key is wiped before its buffer goes back, so that no copy stays on the heap.
    OPENSSL_cleanse(decoded, n);
    VYRA_BASE64Free(reinterpret_cast<void **>(&decoded));
    return CODE_LOOKUP_OK;
}

uint32_t ParseResultCode(const char *text, DiscoverResult *rec)
{
    const char *p = std::strstr(text, kResultKey.data());
    if (p == nullptr) {
        PC_LOGE("resultCode null");
        return CODE_LOOKUP_FAIL;
    }
    p += kResultKey.size();
    /* "resultCode=" and a decimal number that fits 32 bits. */
    uint64_t v = 0;
    size_t digits = 0;
    if (*p == '=') {
        // The loop stops as soon as v leaves 32 bits, so the 64-bit value cannot overflow:
        // "4294967296" ends with v one above the limit and is refused below.
        for (++p; *p >= '0' && *p <= '9' && v <= 0xFFFFFFFFu; ++p, ++digits) {
            v = v * 10u + static_cast<uint64_t>(*p - '0');
        }
    }
    if (digits == 0u || v > 0xFFFFFFFFu) {
        PC_LOGE("data assign fail!");
        return CODE_LOOKUP_FAIL;
    }
    rec->result = static_cast<uint32_t>(v);
    PC_LOGI("uiResultCode:[%u]", rec->result);
    return CODE_LOOKUP_OK;
}

}  // namespace

uint32_t ProjectionClientEuaParseAnswer(const char *buf, uint32_t len, DiscoverResult *rec)
{
    if (rec == nullptr || !ProjectionClientCheckJsonText(buf, len)) {
        PC_LOGE("pcResponseBuf check failed");
        return CODE_LOOKUP_FAIL;
    }
    std::memset(rec, 0, sizeof(*rec));
    uint32_t ret = ParseAddress(buf, rec);
    if (ret == CODE_LOOKUP_OK) {
        ret = ParseTmpKey(buf, rec);
    }
    if (ret == CODE_LOOKUP_OK) {
        ret = ParseResultCode(buf, rec);
    }
    if (ret != CODE_LOOKUP_OK) {
        // A failure in a later field also clears the address and key already stored, so the caller
        // gets an all-zero record.
        OPENSSL_cleanse(rec, sizeof(*rec));
        return ret;
    }
    rec->addrNum = 1u;
    return CODE_LOOKUP_OK;
}

// The server's code counts only when the request itself succeeded. Any server code other than the
// two tested here maps to success.
EuaOutcome ProjectionClientEuaMapOutcome(uint32_t requestRet, uint32_t serverCode)
{
    if (requestRet == CODE_LOOKUP_LOCKED) {
        return {CODE_LOOKUP_FORMAT, CODE_LOOKUP_FORMAT};
    }
    if (requestRet == CODE_LOOKUP_AUTH) {
        return {CODE_LOOKUP_REFUSED, CODE_LOOKUP_REFUSED};
    }
    if (requestRet != CODE_LOOKUP_OK) {
        return {CODE_LOOKUP_FAIL, 0u};
    }
    if (serverCode == EUA_RESULT_NOT_AUTHORISED) {
        return {CODE_LOOKUP_REFUSED, CODE_LOOKUP_REFUSED};
    }
    if (serverCode == EUA_RESULT_LOCKED) {
        return {CODE_LOOKUP_FORMAT, CODE_LOOKUP_FORMAT};
    }
    return {CODE_LOOKUP_OK, 0u};
}
