/*
 * The reader of device JSON texts. The nesting is measured before JsonCpp sees the text, since
 * JsonCpp reports too deep a text by throwing; the parse itself is still guarded, and the typed
 * reads check type and range before any conversion (JsonCpp's as...() throw when out of range).
 */
#include "corvalink_device_json.h"

#include <cstring>
#include <exception>
#include <memory>

namespace corvalink {
namespace {

/* True when the arrays and objects of the text nest no deeper than the limit. Brackets inside
 * strings do not count; an unbalanced text is left for the parser to refuse. */
bool DepthWithin(const char *text, size_t len, uint32_t limit)
{
    uint32_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < len; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0u) {
            --depth;
        }
    }
    return true;
}

}  // namespace

DeviceJsonStatus DeviceJsonParse(const char *text, size_t len, Json::Value *root)
{
    if (root == nullptr) {
        return DeviceJsonStatus::kNoText;
    }
    *root = Json::Value();
    if (text == nullptr || len == 0u) {
        return DeviceJsonStatus::kNoText;
    }
    const size_t textLen = strnlen(text, len);
    if (textLen == 0u) {
        return DeviceJsonStatus::kNoText;
    }
    if (!DepthWithin(text, textLen, kDeviceJsonDepthMax)) {
        return DeviceJsonStatus::kTooDeep;
    }
    try {
        Json::CharReaderBuilder builder;
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        builder["stackLimit"] = static_cast<int>(kDeviceJsonDepthMax) + 1;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        Json::Value value;
        if (!reader->parse(text, text + textLen, &value, &errors)) {
            return DeviceJsonStatus::kNotJson;
        }
        root->swap(value);
    } catch (const std::exception &) {
        *root = Json::Value();
        return DeviceJsonStatus::kNotJson;
    }
    return DeviceJsonStatus::kOk;
}

DeviceJsonStatus DeviceJsonParseObject(const char *text, size_t len, Json::Value *root)
{
    DeviceJsonStatus st = DeviceJsonParse(text, len, root);
    if (st == DeviceJsonStatus::kOk && !root->isObject()) {
        *root = Json::Value();
        return DeviceJsonStatus::kNotObject;
    }
    return st;
}

const char *DeviceJsonStatusName(DeviceJsonStatus status)
{
    switch (status) {
        case DeviceJsonStatus::kOk:
            return "ok";
        case DeviceJsonStatus::kNoText:
            return "no text";
        case DeviceJsonStatus::kTooDeep:
            return "nested too deep";
        case DeviceJsonStatus::kNotJson:
            return "not json";
        case DeviceJsonStatus::kNotObject:
            return "not an object";
    }
    return "unknown";
}

const Json::Value *DeviceJsonMember(const Json::Value &obj, const char *key)
{
    if (key == nullptr || !obj.isObject()) {
        return nullptr;
    }
    const Json::Value *v = obj.find(key, key + std::strlen(key));
    return (v != nullptr && !v->isNull()) ? v : nullptr;
}

/* JsonCpp's is...() checks test the range (and integrality of a real) without throwing; the
 * matching as...() is safe only after them. */
bool DeviceJsonAsUInt32(const Json::Value &v, uint32_t *out)
{
    if (out == nullptr || !v.isUInt()) {
        return false;
    }
    *out = v.asUInt();
    return true;
}

bool DeviceJsonAsInt32(const Json::Value &v, int32_t *out)
{
    if (out == nullptr || !v.isInt()) {
        return false;
    }
    *out = v.asInt();
    return true;
}

bool DeviceJsonAsInt64(const Json::Value &v, int64_t *out)
{
    if (out == nullptr || !v.isInt64()) {
        return false;
    }
    *out = v.asInt64();
    return true;
}

bool DeviceJsonAsString(const Json::Value &v, std::string *out)
{
    if (out == nullptr || !v.isString()) {
        return false;
    }
    const char *begin = nullptr;
    const char *end = nullptr;
    if (!v.getString(&begin, &end)) {
        out->clear();
        return true;
    }
    out->assign(begin, static_cast<size_t>(end - begin));
    return true;
}

bool DeviceJsonGetUInt32(const Json::Value &obj, const char *key, uint32_t *out)
{
    const Json::Value *v = DeviceJsonMember(obj, key);
    return v != nullptr && DeviceJsonAsUInt32(*v, out);
}

bool DeviceJsonGetInt32(const Json::Value &obj, const char *key, int32_t *out)
{
    const Json::Value *v = DeviceJsonMember(obj, key);
    return v != nullptr && DeviceJsonAsInt32(*v, out);
}

bool DeviceJsonGetUInt64(const Json::Value &obj, const char *key, uint64_t *out)
{
    const Json::Value *v = DeviceJsonMember(obj, key);
    if (v == nullptr || out == nullptr || !v->isUInt64()) {
        return false;
    }
    *out = v->asUInt64();
    return true;
}

bool DeviceJsonGetInt64(const Json::Value &obj, const char *key, int64_t *out)
{
    const Json::Value *v = DeviceJsonMember(obj, key);
    return v != nullptr && DeviceJsonAsInt64(*v, out);
}

bool DeviceJsonGetBool(const Json::Value &obj, const char *key, bool *out)
{
    const Json::Value *v = DeviceJsonMember(obj, key);
    if (v == nullptr || out == nullptr || !v->isBool()) {
        return false;
    }
    *out = v->asBool();
    return true;
}

bool DeviceJsonGetString(const Json::Value &obj, const char *key, std::string *out)
{
    const Json::Value *v = DeviceJsonMember(obj, key);
    return v != nullptr && DeviceJsonAsString(*v, out);
}

}  // namespace corvalink
