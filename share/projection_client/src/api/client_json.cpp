/*
 * Typed reads of members of a parsed JSON object, the check that a received buffer holds a
 * terminated text, and the log names of the HTTPS response types.
 */
#include <json/json.h>

#include <cstring>
#include <string>

#include "corvalink_device_json.h"
#include "projection_client_internal.h"

namespace {

/* The member named by key, or null. A key length shorter than the key's text is logged and the
 * whole text is used. */
const Json::Value *Member(const Json::Value &obj, const char *key, uint32_t keyLen)
{
    if (keyLen < std::strlen(key)) {
        PC_LOGE("keyLen fail");
    }
    return corvalink::DeviceJsonMember(obj, key);
}

}  // namespace

// Returns 0 with a terminated copy in buf, or 1 on failure. A missing member, or one that does not
// read as a string, leaves buf as it was, so callers must go by the return value.
uint32_t ProjectionClientJsonGetString(const Json::Value &obj, const char *key, uint32_t keyLen, char *buf,
                                       uint32_t bufSize)
{
    if (key == nullptr || buf == nullptr) {
        return 1u;
    }
    const Json::Value *v = Member(obj, key, keyLen);
    std::string text;
    if (v == nullptr || !corvalink::DeviceJsonAsString(*v, &text)) {
        PC_LOGE("get key fail = %s", key);
        return 1u;
    }
    const size_t len = text.size();
    // The zero needs a byte of its own: a bufSize of 8 takes a text of 7 bytes and refuses one of
    // 8. A text is never cut short; buf is made empty instead.
    if (len >= bufSize) {
        if (bufSize != 0u) {
            buf[0] = '\0';
        }
        PC_LOGE("securc func cpy str fail");
        return 1u;
    }
    std::memcpy(buf, text.data(), len);
    buf[len] = '\0';
    return 0u;
}

uint32_t ProjectionClientJsonGetInt(const Json::Value &obj, const char *key, uint32_t keyLen, uint32_t *out)
{
    if (key == nullptr || out == nullptr) {
        PC_LOGE("input param error");
        return 1u;
    }
    const Json::Value *v = Member(obj, key, keyLen);
    if (v == nullptr || !corvalink::DeviceJsonAsUInt32(*v, out)) {
        PC_LOGE("get int %s fail", key);
        return 1u;
    }
    return 0u;
}

// Gives the value as 1 or 0. *out is written only on success, so a default the caller put there
// survives a failure.
uint32_t ProjectionClientJsonGetBool(const Json::Value &obj, const char *key, uint32_t keyLen, uint32_t *out)
{
    if (key == nullptr || out == nullptr) {
        PC_LOGE("input param error");
        return 1u;
    }
    bool value = false;
    // Member serves for the key length log and the presence test; DeviceJsonGetBool then looks the
    // key up in obj again.
    if (Member(obj, key, keyLen) == nullptr || !corvalink::DeviceJsonGetBool(obj, key, &value)) {
        PC_LOGE("get int %s fail", key);
        return 1u;
    }
    *out = value ? 1u : 0u;
    return 0u;
}

// len must count the zero: the text {} fails with a len of 2 and passes with 3. The zero may also
// come before the last byte.
bool ProjectionClientCheckJsonText(const char *text, uint32_t len)
{
    if (text == nullptr) {
        PC_LOGE("str is nullptr");
        return false;
    }
    // Tested before the scan, so memchr never walks more than PROJECTION_JSON_TEXT_MAX bytes.
    if (len > PROJECTION_JSON_TEXT_MAX) {
        PC_LOGE("json string lenth[%u] error!", len);
        return false;
    }
    if (len == 0u) {
        return false;
    }
    return std::memchr(text, '\0', len) != nullptr;
}

const char *ProjectionClientHttpsResponseName(uint32_t type)
{
    // The position in the table is the type number, so a new name has to stand at its own number.
    static const char *const kNames[] = {
        "PROJECTION_HTTPS_RESPONSE_SESSIONID",     "PROJECTION_HTTPS_RESPONSE_CERTIFICATE",
        "PROJECTION_HTTPS_RESPONSE_NOPASSWORD",    "PROJECTION_HTTPS_RESPONSE_AUTHRESULT",
        "PROJECTION_HTTPS_RESPONSE_LOGOUT",        "PROJECTION_HTTPS_RESPONSE_SUBMIT",
        "PROJECTION_HTTPS_RESPONSE_MAILBOX",       "PROJECTION_HTTPS_RESPONSE_MICOPR",
        "PROJECTION_HTTPS_RESPONSE_SPEAKEROPR",    "PROJECTION_HTTPS_RESPONSE_REMOTEKEYOPR",
        "PROJECTION_HTTPS_RESPONSE_SETEDITBOXSTRING", "PROJECTION_HTTPS_RESPONSE_ENTERCAMCONTROL",
        "PROJECTION_HTTPS_RESPONSE_CALNUMBER",     "PROJECTION_HTTPS_RESPONSE_HANGUPCALL",
        "PROJECTION_HTTPS_RESPONSE_SPEAKERVOLUME", "PROJECTION_HTTPS_RESPONSE_CAMCONTROL",
        "PROJECTION_HTTPS_RESPONSE_SECONDDAIL",    "PROJECTION_HTTPS_RESPONSE_CANCELCALL",
        "PROJECTION_HTTPS_RESPONSE_ENDCONF"};
    // Only the low byte counts: 0x102 gives index 2, PROJECTION_HTTPS_RESPONSE_NOPASSWORD. The
    // last index is 18, so 19 gives the unknown name.
    uint32_t index = type & 0xFFu;
    return index < sizeof(kNames) / sizeof(kNames[0]) ? kNames[index] : "Unknown state";
}

void ProjectionClientGetAirBasic(void **out)
{
    if (out != nullptr) {
        *out = ProjectionClientGetAirBasicBlock();
    }
}
