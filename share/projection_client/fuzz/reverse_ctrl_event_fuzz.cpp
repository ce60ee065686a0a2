// The room device's reverse-control event record (control message 36102). Checks beyond "no
// crash": a body longer than the record is refused, any other is read as the zero-padded
// record (each field the little-endian word at its place), and the key number it carries maps
// to a virtual key of the table or to none.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "reverse_ctrl_event.h"

#define FUZZ_CHECK(cond)                                                          \
    do {                                                                          \
        if (!(cond)) {                                                            \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                         \
        }                                                                         \
    } while (0)

namespace {

uint32_t Word(const uint8_t *padded, uint32_t at)
{
    return uint32_t(padded[at]) | uint32_t(padded[at + 1]) << 8 | uint32_t(padded[at + 2]) << 16 |
           uint32_t(padded[at + 3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ReverseCtrlEvent ev;
    const uint32_t len = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
    const bool ok = ReverseCtrlEventRead(size == 0 ? reinterpret_cast<const uint8_t *>("") : data, len, &ev);
    FUZZ_CHECK(ok == (size <= REVERSE_CTRL_EVENT_LEN));
    if (!ok) {
        return 0;
    }
    uint8_t padded[REVERSE_CTRL_EVENT_LEN] = {0};
    if (size != 0) {
        std::memcpy(padded, data, size);
    }
    FUZZ_CHECK(ev.kind == Word(padded, REVERSE_CTRL_OFF_KIND));
    FUZZ_CHECK(ev.udwAction == Word(padded, REVERSE_CTRL_OFF_ACTION));
    FUZZ_CHECK(static_cast<uint32_t>(ev.wheelSteps) == Word(padded, REVERSE_CTRL_OFF_WHEEL));
    FUZZ_CHECK(static_cast<uint32_t>(ev.sdwX) == Word(padded, REVERSE_CTRL_OFF_X));
    FUZZ_CHECK(static_cast<uint32_t>(ev.sdwY) == Word(padded, REVERSE_CTRL_OFF_Y));
    FUZZ_CHECK(ev.udwButtonState == Word(padded, REVERSE_CTRL_OFF_BUTTONS));
    FUZZ_CHECK(ev.x[9] == Word(padded, REVERSE_CTRL_OFF_TOUCH_X + 36u));
    FUZZ_CHECK(ev.y[0] == Word(padded, REVERSE_CTRL_OFF_TOUCH_Y));
    FUZZ_CHECK(ev.pointCount == Word(padded, REVERSE_CTRL_OFF_POINTS));
    const uint32_t key = static_cast<uint32_t>(ev.sdwY);
    const uint32_t(*rows)[2] = nullptr;
    const size_t n = ReverseCtrlKeyTable(&rows);
    for (uint32_t k : {key, ReverseCtrlKeypadWithoutNumLock(key)}) {
        const uint32_t vk = ReverseCtrlVirtualKey(k);
        bool listed = false;
        for (size_t i = 0; i < n && !listed; ++i) {
            listed = rows[i][0] == k;
        }
        FUZZ_CHECK((vk != 0u) == listed);
    }
    FUZZ_CHECK(ReverseCtrlKeypadWithoutNumLock(ReverseCtrlKeypadWithoutNumLock(key)) ==
               ReverseCtrlKeypadWithoutNumLock(key));
    return 0;
}
