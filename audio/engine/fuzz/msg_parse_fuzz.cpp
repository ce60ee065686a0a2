// The checked parse of a bus header into an engine message, on arbitrary headers: the sender
// check in either rule, the read-back, and what a handler then reads through the data guard.
//
// Input: one byte choosing the rule (bit 0: the engine's), then the header's bytes from its
// start up to its data length word (missing bytes are zero), then the data block. As on the bus,
// the data pointer and length always describe the block that follows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "aud_engine_msg.h"
#include "aud_ser_comm.h"
#include "vyra_os_msg.h"

namespace {

constexpr size_t kHeadBytes = offsetof(TagMsgBlock, dataLen);

const bool g_bus = [] { return OsMsgInit(AUD_SER_PROC_NAME) == OS_MSG_OK; }();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 1u || !g_bus) {
        return 0;
    }
    AudSerSetSenderCheckMode((input[0] & 1u) != 0u ? AUD_SER_CHECK_ENGINE : AUD_SER_CHECK_UID);
    TagMsgBlock header;
    memset(&header, 0, sizeof(header));
    const size_t head = size - 1u < kHeadBytes ? size - 1u : kHeadBytes;
    memcpy(&header, input + 1, head);
    std::vector<uint8_t> data(input + 1 + head, input + size);
    header.dataLen = static_cast<uint32_t>(data.size());
    header.data = data.empty() ? nullptr : data.data();

    AudSerMsg msg;
    memset(&msg, 0, sizeof(msg));
    if (AudSerParseOsMsgBlockSafety(&header, &msg) != 0u) {
        return 0;
    }
    // What a handler does next: names for its trace, and the block only through the guard.
    volatile const char *names[] = {AudSerGetTaskName(msg.udwTaskID), AudGetIAEMsgStr(msg.uwMsgID),
                                    AudGetAudsMsgStr(msg.uwMsgID)};
    (void)names;
    (void)AudIAEMsg2AudsMsg(msg.uwMsgID);
    (void)AudAudsMsg2IAEMsg(msg.uwMsgID);
    // The guard compares the length only: a plain message whose second word equals the expected
    // length passes it with its first word as the "address". Only in-process audio tasks get
    // here, and a handler of a data message is handed one; the block is read when one came.
    const uint32_t expect = msg.sdwParam2 > 0 ? static_cast<uint32_t>(msg.sdwParam2) : 0u;
    const auto *block =
        header.dataLen != 0u ? static_cast<const uint8_t *>(AudSerMsgGetData(&msg, expect)) : nullptr;
    if (block != nullptr) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < expect; ++i) {
            sum += block[i];
        }
        volatile uint32_t sink = sum;
        (void)sink;
    }
    return 0;
}
