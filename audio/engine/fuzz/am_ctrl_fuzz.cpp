// The automixer's control handlers on arbitrary messages from the service control task: every
// id of its table with any parameters and, for the ids that carry data, any data block and
// length; then a frame through the whole frame path (line-in nodes of any length included).
//
// Input: records of {u8 op, u8 arg, u16 length (little end), length bytes}. Op bits 0..4 pick
// the message among the table's ids (27: a frame with a line-in node of arg x 8 samples); arg and
// the first bytes give the parameters; bit 7 sends the bytes as a data block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "acm_queue.h"
#include "aud_ser_comm.h"
#include "auds_automixer.h"
#include "auds_queue.h"
#include "vyra_os_msg.h"

namespace {

const bool g_init = [] {
    AudSerSetSenderCheckMode(AUD_SER_CHECK_ENGINE);
    (void)OsMsgInit(AUD_SER_PROC_NAME);
    (void)AudsInitSysQue();
    (void)AudAMInit();
    return true;
}();

const uint16_t kIds[] = {1011, 2007, 2046, 2026, 1509, 1512, 1251, 1294, 2008, 1208, 1004, 1225, 1223, 1226,
                         1244, 1247, 1817, 2038, 2831, 2039, 1255, 1256, 1268, 2621, 1217, 1271, 2058};

void Frame(uint8_t arg, const std::vector<uint8_t> &block)
{
    AcmQueMgr *q = AudGetSysQueMgr();
    for (uint32_t queue : {static_cast<uint32_t>(Q_APA_OUT_F), static_cast<uint32_t>(Q_E_RCA_APA_MIX_F)}) {
        uint32_t err = 0;
        AcmQueNode *node = AcmQueGet(q, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            return;
        }
        const size_t n = block.size() < 2880u ? block.size() : 2880u;
        if (n != 0u) {
            std::memcpy(AcmQueNodePayload(node), block.data(), n);
        }
        node->channels = arg & 3u;
        node->samples = queue == Q_APA_OUT_F ? 384u : static_cast<uint32_t>(arg) * 8u;
        if (AcmQuePost(q, node, queue) != 0u) {
            (void)AcmQueReturn(q, node, __FILE__, __LINE__);
        }
    }
    AudAMProData();
    for (uint32_t id = 0; id < AUDS_QUE_NUM; ++id) {
        if (AudsGetQueTable()[id].isPool == 0u) {
            (void)AcmQueClear(q, id, __FILE__, __LINE__);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)g_init;
    size_t at = 0;
    while (at + 4 <= size) {
        const uint8_t op = data[at], arg = data[at + 1];
        size_t len = static_cast<size_t>(data[at + 2]) | static_cast<size_t>(data[at + 3]) << 8;
        at += 4;
        if (len > size - at) {
            len = size - at;
        }
        std::vector<uint8_t> block(data + at, data + at + len);
        at += len;
        const uint32_t pick = (op & 0x1fu) % 28u;
        if (pick == 27u) {
            Frame(arg, block);
            continue;
        }
        AudSerMsg m = {};
        m.udwTaskID = TASKIDX_AUDCTRL;
        m.uwMsgID = kIds[pick];
        m.uwSubMsgID = arg;
        if ((op & 0x80u) != 0u) {
            m.sdwParam1 = block.empty() ? 0 : reinterpret_cast<intptr_t>(block.data());
            m.sdwParam2 = static_cast<int32_t>(block.size());
            m.udwForm = AUD_MSG_FORM_DATA;
        } else {
            int32_t p2 = 0;
            if (!block.empty()) {
                std::memcpy(&p2, block.data(), block.size() < 4 ? block.size() : 4);
            }
            m.sdwParam1 = arg;
            m.sdwParam2 = p2;
            m.udwForm = AUD_MSG_FORM_PLAIN;
        }
        (void)AudAMProCtrlMsg(&m);
    }
    return 0;
}
