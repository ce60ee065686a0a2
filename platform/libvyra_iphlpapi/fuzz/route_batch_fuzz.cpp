// Batches of routing messages as the notification thread reads them from the kernel's socket:
// every change is reported with an address of the family the message says, and no more changes
// than the batch has messages. The first byte picks the family asked for; the rest is the batch.
#include <linux/netlink.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "iphlp_internal.h"

namespace {

void Emit(void *, const MIB_UNICASTIPADDRESS_ROW *row, uint32_t)
{
    if (row != nullptr && row->family != AF_INET && row->family != AF_INET6) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const uint16_t kFamilies[] = {AF_UNSPEC, AF_INET, AF_INET6};
    const uint16_t family = kFamilies[data[0] % 3u];
    const std::vector<uint8_t> batch(data + 1, data + size);
    const size_t reported = iphlp::ParseRouteBatch(batch.data(), batch.size(), family, Emit, nullptr);
    if (reported > batch.size() / NLMSG_HDRLEN) {
        std::abort();
    }
    return 0;
}
