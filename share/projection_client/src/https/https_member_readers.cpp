/*
 * The readers of the members of the device's HTTPS answers. The answers are read as the device
 * writes them, by substring search over a NUL-terminated text of at most 4096 bytes: a member's
 * value is what follows its quoted name, up to the next quote (or backslash in the escaped
 * form of the older devices); numbers are unsigned decimals.
 */
#include "https_session.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "projection_client_internal.h"

namespace {

uint32_t CopyUntil(const char *begin, char stop, char *field, uint32_t size)
{
    const char *end = std::strchr(begin, stop);
    if (end == nullptr) {
        PC_LOGE("find ValueEnd failed!");
        return 1u;
    }
    const size_t len = static_cast<size_t>(end - begin);
    if (len == 0u) {
        PC_LOGE("ValueLen is 0");
        return 1u;
    }
    if (len >= size) {
        PC_LOGE("valueLen len less than ulValueLen");
        return 1u;
    }
    std::memcpy(field, begin, len);
    field[len] = '\0';
    return 0u;
}

/* Finds the member name in text by the quoting pattern (plain or escaped JSON) and copies its
 * value up to the end character. A name is refused when its pattern needs patternCap bytes or
 * more, so both forms take names of the same greatest length. */
uint32_t ReadMemberText(const char *text, const char *name, char *field, uint32_t size, const char *patternFormat,
                        int patternCap, char end)
{
    if (text == nullptr || name == nullptr || field == nullptr || size == 0u) {
        PC_LOGE("invalid params!");
        return 1u;
    }
    std::memset(field, 0, size);
    char pattern[HTTPS_ID_LEN + 12u] = {0};
    if (std::snprintf(pattern, sizeof(pattern), patternFormat, name) >= patternCap) {
        PC_LOGE("invalid params!");
        return 1u;
    }
    const char *value = ProjectionHttpsFindMember(text, pattern);
    if (value == nullptr) {
        PC_LOGE("find header failed");
        return 1u;
    }
    return CopyUntil(value, end, field, size);
}

}  // namespace

const char *ProjectionHttpsFindMember(const char *text, const char *pattern)
{
    const char *p = std::strstr(text, pattern);
    return p != nullptr ? p + std::strlen(pattern) : nullptr;
}

/* Reads an unsigned decimal number as the "%u" of the answer templates did. */
bool ProjectionHttpsParseUnsigned(const char *p, uint32_t *out)
{
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    if (*p < '0' || *p > '9') {
        return false;
    }
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10u + static_cast<uint32_t>(*p - '0');
        if (v > 0xFFFFFFFFull) {
            v = 0xFFFFFFFFull;
        }
        ++p;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

bool ProjectionHttpsBase64Decode(const char *text, uint32_t len, uint8_t **out, uint32_t *outLen)
{
    if (text == nullptr || out == nullptr || outLen == nullptr || len == 0u || len % 4u != 0u) {
        return false;
    }
    auto *buf = new (std::nothrow) uint8_t[len / 4u * 3u + 1u]();
    if (buf == nullptr) {
        return false;
    }
    const int n = EVP_DecodeBlock(buf, reinterpret_cast<const unsigned char *>(text), static_cast<int>(len));
    if (n < 0) {
        delete[] buf;
        return false;
    }
    const uint32_t pad = (text[len - 1u] == '=' ? 1u : 0u) + (len > 1u && text[len - 2u] == '=' ? 1u : 0u);
    *out = buf;
    *outLen = static_cast<uint32_t>(n) - pad;
    return true;
}

uint32_t ProjectionHttpsReadNumber(const char *text, const char *name, uint32_t *out)
{
    if (text == nullptr || name == nullptr || out == nullptr) {
        PC_LOGE("invalid params!");
        return 1u;
    }
    char pattern[HTTPS_ID_LEN + 4u] = {0};
    if (std::snprintf(pattern, sizeof(pattern), "\"%s\":", name) >= static_cast<int>(sizeof(pattern))) {
        PC_LOGE("invalid params!");
        return 1u;
    }
    const char *value = ProjectionHttpsFindMember(text, pattern);
    if (value == nullptr) {
        PC_LOGE("find pValueBegin failed!");
        return 1u;
    }
    if (!ProjectionHttpsParseUnsigned(value, out)) {
        PC_LOGE("int value get fail!");
        return 1u;
    }
    return 0u;
}

uint32_t ProjectionHttpsReadText(const char *text, const char *name, char *field, uint32_t size)
{
    return ReadMemberText(text, name, field, size, "\"%s\":\"", static_cast<int>(HTTPS_ID_LEN + 8u), '"');
}

uint32_t ProjectionHttpsReadId(const char *text, const char *name, char *field, uint32_t size)
{
    if (ProjectionHttpsReadText(text, name, field, size) != 0u) {
        return 1u;
    }
    /* The identifier goes back to the device in a request header: a line break in it would
     * start a header of the device's choosing. */
    for (const char *p = field; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20u || c == 0x7Fu) {
            PC_LOGE("%s refused: control character 0x%02x", name, static_cast<unsigned>(c));
            std::memset(field, 0, size);
            return 1u;
        }
    }
    return 0u;
}

uint32_t ProjectionHttpsReadEscapedText(const char *text, const char *name, char *field, uint32_t size)
{
    return ReadMemberText(text, name, field, size, "\\\"%s\\\":\\\"", static_cast<int>(HTTPS_ID_LEN + 12u), '\\');
}
