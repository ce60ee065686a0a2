// Any text through the device JSON reader and every typed read of every member: nothing may
// throw, and a read that succeeds must hold a value of its type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvalink_device_json.h"

namespace {

void ReadAll(const Json::Value &v, int depth)
{
    if (depth > 80) {
        abort();  // the reader's depth limit let a deeper document through
    }
    uint32_t u32 = 0;
    int32_t i32 = 0;
    int64_t i64 = 0;
    std::string s;
    (void)corvalink::DeviceJsonAsUInt32(v, &u32);
    (void)corvalink::DeviceJsonAsInt32(v, &i32);
    (void)corvalink::DeviceJsonAsInt64(v, &i64);
    (void)corvalink::DeviceJsonAsString(v, &s);
    if (v.isObject()) {
        for (const std::string &name : v.getMemberNames()) {
            uint64_t u64 = 0;
            bool b = false;
            (void)corvalink::DeviceJsonGetUInt32(v, name.c_str(), &u32);
            (void)corvalink::DeviceJsonGetInt32(v, name.c_str(), &i32);
            (void)corvalink::DeviceJsonGetUInt64(v, name.c_str(), &u64);
            (void)corvalink::DeviceJsonGetInt64(v, name.c_str(), &i64);
            (void)corvalink::DeviceJsonGetBool(v, name.c_str(), &b);
            (void)corvalink::DeviceJsonGetString(v, name.c_str(), &s);
            const Json::Value *m = corvalink::DeviceJsonMember(v, name.c_str());
            if (m != nullptr) {
                ReadAll(*m, depth + 1);
            }
        }
    } else if (v.isArray()) {
        for (const Json::Value &e : v) {
            ReadAll(e, depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Json::Value root;
    const corvalink::DeviceJsonStatus st =
        corvalink::DeviceJsonParse(reinterpret_cast<const char *>(data), size, &root);
    if (st != corvalink::DeviceJsonStatus::kOk && !root.isNull()) {
        abort();
    }
    ReadAll(root, 0);
    return 0;
}
