// A uevent datagram through the parser and the key matcher, as the monitor thread reads it.
#include <cstddef>
#include <cstdint>

#include "hid_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vyra::hid::Uevent event;
    if (vyra::hid::ParseUevent(reinterpret_cast<const char *>(data), size, &event)) {
        (void)vyra::hid::MatchUevent(event, 0x12D1, 0x3B40);
        vyra::hid::HandleUevent(event);
    }
    return 0;
}
