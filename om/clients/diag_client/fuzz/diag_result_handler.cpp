// The diagnostics client's handling of event 10 with any data: it never reads past the data,
// frees nothing, and shows the callbacks only data whose head announces exactly the entries
// behind it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vyra_om_diag_client.h"
#include "vyra_os_msg.h"

namespace {

size_t g_dataLen = 0;
uint32_t g_calls = 0;

void Check(uint32_t cbId, uint32_t, uint32_t, const void *data)
{
    ++g_calls;
    if (cbId != DIAG_CB_LOCAL_RESULT || data == nullptr) {
        std::abort();
    }
    LocalDiagResult head;
    std::memcpy(&head, data, sizeof(head));
    if (sizeof(head) + static_cast<uint64_t>(head.resultLen) != g_dataLen) {
        std::abort();
    }
    // Every announced entry byte is readable (ASan checks the copy's bounds).
    volatile uint8_t sum = 0;
    const uint8_t *entries = DIAG_LOCAL_RESULT_ENTRIES(data);
    for (uint32_t i = 0; i < head.resultLen; ++i) {
        sum = static_cast<uint8_t>(sum + entries[i]);
    }
    (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool registered = [] {
        VyraOmDiagNotifyCallback(Check);
        return true;
    }();
    (void)registered;
    // The bus hands the handler its own copy of the data; so does this target.
    std::vector<uint8_t> copy(data, data + size);
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.msgId = DIAG_EVENT_LOCAL_RESULT;
    msg.data = copy.empty() ? nullptr : copy.data();
    msg.dataLen = static_cast<uint32_t>(size);
    g_dataLen = size;
    const uint32_t before = g_calls;
    const int ret = DiagClientMsgHandler(&msg);
    const bool shown = g_calls != before;
    if ((ret == 0) != shown) {
        std::abort();
    }
    // The handler leaves the data as it was given.
    if (size != 0u && std::memcmp(copy.data(), data, size) != 0) {
        std::abort();
    }
    return 0;
}
