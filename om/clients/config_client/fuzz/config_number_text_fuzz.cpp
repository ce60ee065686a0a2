// The configuration client's number texts on any value text: a text a routine converts is a
// decimal number within the signed 32-bit range (the routines' common converter), each routine
// stores that number cut to its type, and a number written with the set routines converts
// back to itself.
#include "vyra_om_config_client.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
void Fail(const char *what, const char *text)
{
    std::fprintf(stderr, "%s: [%s]\n", what, text);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ConfigValueRecord value;
    std::memset(&value, 0, sizeof(value));
    const size_t n = size < VYRA_OM_CONFIG_VALUE_LEN - 1u ? size : VYRA_OM_CONFIG_VALUE_LEN - 1u;
    std::memcpy(value.data, data, n);
    value.len = static_cast<uint32_t>(strlen(value.data));
    const char *text = value.data;

    int32_t i32 = 0;
    const int strRet = VyraConfigStrToIntValue(text, &i32);
    if (strRet == 0) {
        errno = 0;
        char *end = nullptr;
        const long long ref = std::strtoll(text, &end, 10);
        if (end == text || *end != '\0' || ref < INT32_MIN || ref > INT32_MAX || ref != i32) {
            Fail("converter accepted what is no 32-bit number", text);
        }
    }
    const bool digits = IsDig(text, 1) == 0;
    int64_t i64 = 0;
    if (VyraOmConfigstr2I64Value(&i64, value) == 0) {
        if (!digits || strRet != 0 || i64 != i32) {
            Fail("64-bit signed result differs from the converter", text);
        }
    }
    uint32_t u32 = 0;
    if (VyraOmConfigstr2U32Value(&u32, value) == 0 && (strRet != 0 || u32 != static_cast<uint32_t>(i32))) {
        Fail("unsigned 32-bit result differs from the converter", text);
    }
    uint8_t u8 = 0;
    if (VyraOmConfigstr2U8Value(&u8, value) == 0 && (strRet != 0 || u8 != static_cast<uint8_t>(i32))) {
        Fail("8-bit result differs from the converter", text);
    }
    // Numbers written by the set routines read back (within the converter's range).
    int64_t number = 0;
    std::memcpy(&number, data, size < sizeof(number) ? size : sizeof(number));
    number = static_cast<int32_t>(number);
    ConfigValueRecord written;
    std::memset(&written, 0, sizeof(written));
    if (VyraOmConfigsetIntValue(&written, number) != 0) {
        Fail("a 32-bit number could not be written", text);
    }
    int64_t back = 0;
    if (VyraOmConfigstr2I64Value(&back, written) != 0 || back != number || CheckVal(&written) != 0) {
        Fail("a written number does not read back", written.data);
    }
    const uint64_t unsignedNumber = static_cast<uint32_t>(number) & 0x7FFFFFFFu;
    std::memset(&written, 0, sizeof(written));
    uint64_t ub = 0;
    if (VyraOmConfigsetUintValue(&written, unsignedNumber) != 0 || VyraOmConfigstr2U64Value(&ub, written) != 0 ||
        ub != unsignedNumber) {
        Fail("a written unsigned number does not read back", written.data);
    }
    return 0;
}
