// VCTL's request handlers with bodies of the lengths they accept: many handlers drop a body that
// is not exactly their record's size, so the second byte picks one of those sizes and the input's
// tail fills it (zeros after the tail). First byte: a table entry, or 0xFF with the request id in
// the next two bytes, or 0xFE for the debug-shell commands with NUL-separated arguments.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "main_ctrl_internal.h"
#include "vyra_video_service.h"

namespace {

uint32_t KeepBus(const char *)
{
    return 0u;
}

int RefuseVio(const TagJbxvSmsg *)
{
    return 1;
}

// The record sizes the request handlers check for, and a few off by one.
constexpr uint32_t kSizes[] = {0u,   4u,   8u,   12u,  16u,   24u,   28u,   31u,   32u,   36u,  39u,
                               40u,  64u,  72u,  80u,  104u,  164u,  192u,  256u,  280u,  328u, 624u,
                               780u, 788u, 896u, 1024u, 1025u, 1080u, 1200u, 1552u, 1788u, 2048u, 4103u, 4104u};
constexpr uint32_t kSizeNum = sizeof kSizes / sizeof kSizes[0];

void ShellCommands(const uint8_t *data, size_t size)
{
    std::vector<std::string> args;
    std::string cur;
    for (size_t i = 0; i < size && args.size() < 4u; ++i) {
        if (data[i] == 0u) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(data[i]));
        }
    }
    if (args.size() < 4u && !cur.empty()) {
        args.push_back(cur);
    }
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const auto argc = static_cast<uint32_t>(args.size());
    uint32_t flag = 0u;
    if (JbxvSetPreviewLimitFlag(argc, argv.data(), &flag) && flag > 1u) {
        __builtin_trap();  // only 0 or 1 may pass
    }
    (void)JbxvSetPreviewLimitState(argc, argv.data(), 0u, 0u);
    (void)JbxvGetCameraInfo(argc, argv.data(), 0u, 0u);
    (void)JBXV_DbgGetMouseManagerInfo(argc, argv.data(), 0u, 0u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        JbxvSetMsgQueInitOk();
        (void)JbxvMcSeamSetDestroyBus(KeepBus);
        JbxvMcSeamMiscCalls().sendToVio = RefuseVio;
        (void)VideoInEngInit();
        (void)VideoOutEngInit();
        return true;
    }();
    (void)once;
    if (size < 6u) {
        return 0;
    }
    if (data[0] == 0xFEu) {
        ShellCommands(data + 1, size - 1u);
        return 0;
    }
    size_t at = 1u;
    uint32_t id = 0u;
    if (data[0] == 0xFFu) {
        if (size < 8u) {
            return 0;
        }
        id = data[1] | (static_cast<uint32_t>(data[2]) << 8);
        at = 3u;
    } else {
        const VyraVideoNorthEntry *table = VyraVideoNorthTable();
        id = table[data[0] % VYRA_VIDEO_NORTH_TABLE_NUM].msgId;
    }
    const uint8_t sizePick = data[at];
    VyraVideoNorthMsgHeader header;
    std::memset(&header, 0, sizeof header);
    header.msgId = static_cast<uint16_t>(id);
    header.ulParam1 = data[at + 1];
    header.ulParam2 = data[at + 2];
    header.uwSubMsgID = data[at + 3];
    at += 4u;
    const size_t tail = size - at;
    const size_t bodyLen = sizePick < kSizeNum ? kSizes[sizePick] : tail;
    std::vector<uint8_t> bytes(sizeof header + bodyLen, 0u);
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, data + at, tail < bodyLen ? tail : bodyLen);
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof msg);
    std::strcpy(msg.sendProcName, "RedarOdeDivOra");
    std::strcpy(msg.sendTaskName, "VAPI");
    std::strcpy(msg.recvProcName, "VIDEO");
    std::strcpy(msg.recvTaskName, "VCTL");
    msg.msgId = id;
    msg.data = bytes.data();
    msg.dataLen = static_cast<uint32_t>(bytes.size());
    (void)JBXV_MCHandler(&msg);
    return 0;
}
