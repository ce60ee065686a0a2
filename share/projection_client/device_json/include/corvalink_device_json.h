/*
 * The one reader of JSON texts sent by a room device. Every handler of device JSON parses through
 * it and takes members through its typed readers, so a hostile text can neither end the process
 * (JsonCpp throws on deep nesting and on out-of-range conversions) nor slip a wrong type or an
 * out-of-range number into a field.
 *
 * Plain C++ for use inside the projection library and the SDK; nothing here throws.
 */
#ifndef CORVALINK_DEVICE_JSON_H
#define CORVALINK_DEVICE_JSON_H

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvalink {

/* The deepest nesting of arrays and objects a device text may have; no device document comes near. */
constexpr uint32_t kDeviceJsonDepthMax = 64u;

enum class DeviceJsonStatus {
    kOk,
    kNoText,    // no text, or an empty one
    kTooDeep,   // nested deeper than kDeviceJsonDepthMax
    kNotJson,   // not one complete JSON value (syntax, trailing bytes, truncated)
    kNotObject, // valid JSON, but the caller asked for an object
};

/* Parses the text up to its first NUL or len bytes, whichever comes first, strictly (an array or
 * object at the root, nothing after it). root is left null on failure. */
DeviceJsonStatus DeviceJsonParse(const char *text, size_t len, Json::Value *root);

/* As DeviceJsonParse, and the value must be an object. */
DeviceJsonStatus DeviceJsonParseObject(const char *text, size_t len, Json::Value *root);

/* A short name of the status for log lines. */
const char *DeviceJsonStatusName(DeviceJsonStatus status);

/* The member named key of obj when obj is an object holding it with a non-null value, else null. */
const Json::Value *DeviceJsonMember(const Json::Value &obj, const char *key);

/* Typed member reads. Each is true and sets *out only when the member exists, has the asked type
 * and (for numbers) is integral and within the range of out; otherwise false and *out unchanged.
 * A number written with a fraction or exponent counts when its value is integral and in range. */
bool DeviceJsonGetUInt32(const Json::Value &obj, const char *key, uint32_t *out);
bool DeviceJsonGetInt32(const Json::Value &obj, const char *key, int32_t *out);
bool DeviceJsonGetUInt64(const Json::Value &obj, const char *key, uint64_t *out);
bool DeviceJsonGetInt64(const Json::Value &obj, const char *key, int64_t *out);
bool DeviceJsonGetBool(const Json::Value &obj, const char *key, bool *out);
bool DeviceJsonGetString(const Json::Value &obj, const char *key, std::string *out);

/* The same reads on a value itself (an array element). */
bool DeviceJsonAsUInt32(const Json::Value &v, uint32_t *out);
bool DeviceJsonAsInt32(const Json::Value &v, int32_t *out);
bool DeviceJsonAsInt64(const Json::Value &v, int64_t *out);
bool DeviceJsonAsString(const Json::Value &v, std::string *out);

}  // namespace corvalink

#endif
