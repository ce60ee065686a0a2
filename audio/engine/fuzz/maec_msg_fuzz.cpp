// The voice-processing task's message handler on arbitrary messages: the sender's task byte, the
// message id (either one of the control table's ids, chosen by index, or a raw id), two
// parameters and an optional data block, through the checked parse, the dispatch by sender, the
// control table and the data paths. No voice library is on the search path: every library call
// answers through the bridge's fallbacks.
//
// Input: one byte of sender task id, one byte choosing a table id (below 60) or else the raw id
// of the next two bytes (little-endian), four bytes each of param1 and param2, one byte choosing a
// data message, then the data block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "aud_clock.h"
#include "aud_engine_msg.h"
#include "aud_ser_comm.h"
#include "auds_apa.h"
#include "auds_apatask.h"
#include "auds_queue.h"
#include "auds_sf.h"
#include "vyra_os_msg.h"

namespace {

constexpr size_t kHead = 13;

void NoSleep(void *, uint32_t) {}

// The bus, the queues and the 3A state; a sleeper that returns at once.
const bool g_ready = [] {
    if (OsMsgInit(AUD_SER_PROC_NAME) != OS_MSG_OK) {
        return false;
    }
    static const AudClockOps kOps = {nullptr, NoSleep, nullptr};
    AudClockSetSeam(&kOps);
    if (AudsInitSysQue() != 0u) {
        return false;
    }
    AudApaInitProInfo();
    return AudApaCreateChn() == 0u;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < kHead || !g_ready) {
        return 0;
    }
    AudSerMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.udwTaskID = input[0] % (TASKIDX_BUTT + 1u);
    if (input[1] < AUDS_APA_CTRL_TABLE_LEN) {
        msg.uwMsgID = static_cast<uint16_t>(AudApaCtrlTableIds()[input[1]]);
    } else {
        memcpy(&msg.uwMsgID, input + 2, sizeof(msg.uwMsgID));
    }
    int32_t p1 = 0;
    memcpy(&p1, input + 4, sizeof(p1));
    memcpy(&msg.sdwParam2, input + 8, sizeof(msg.sdwParam2));
    msg.sdwParam1 = p1;
    const bool withData = (input[12] & 1u) != 0u && size > kHead;
    std::vector<uint8_t> data(input + kHead, input + size);
    if (withData) {
        msg.sdwParam1 = reinterpret_cast<intptr_t>(data.data());
        msg.sdwParam2 = static_cast<int32_t>(data.size());
    }
    TagMsgBlock header;
    memset(&header, 0, sizeof(header));
    AudSerPlaceMsg(&msg, &header, OS_MSG_TYPE_ASYN, withData);
    (void)AudSerCopyName(header.sendProcName, AUD_SER_PROC_NAME);
    (void)AudSerCopyName(header.sendTaskName, AudSerGetTaskName(msg.udwTaskID));
    (void)AudAPAMsgHandler(&header);
    // A check the input started must not keep its recording: stop it at once.
    if (AudSfGetState() != 0u) {
        AudSfStopDetect(nullptr);
        float frame[AUDS_APA_FRAME_SLOTS * AUDS_APA_FRAME_SLOT_LEN] = {};
        (void)AudSfProcessInput(frame, 1, 1);
        AudSfGetCtx()->stop.store(0u);
    }
    return 0;
}
