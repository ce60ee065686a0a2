// The receive side of the packet path on packets of any bytes and any claimed length, as the
// switch hands them to VRMS from the network: the received-packet handling with its remote send
// and remote loop, the stream capture copy, the local loop delivery and the loss bookkeeping of
// both sides. Whatever the input, every buffer taken goes back to its heap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "buffer_queue_internal.h"
#include "conf_send_path.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_stm_capture.h"

namespace {

void *Alloc(int32_t length)
{
    return length > 0 ? std::malloc(static_cast<size_t>(length)) : nullptr;
}

int Return(void *buffer, int32_t)
{
    std::free(buffer);
    return 0;
}

bool Setup()
{
    tinyxml2::XMLDocument doc;
    const char *xml =
        "<video_memmory_queue terminal=\"0\"><platform chip=\"0\">"
        "<item name=\"QSDE\"><needInit>1</needInit><heapId>2</heapId><count>8</count><size>2048</size>"
        "<isMsc>0</isMsc></item>"
        "<item name=\"QSEE\"><needInit>1</needInit><heapId>3</heapId><count>8</count><size>2048</size>"
        "<isMsc>0</isMsc></item>"
        "<item name=\"QSCE\"><needInit>1</needInit><heapId>4</heapId><count>8</count><size>2560</size>"
        "<isMsc>0</isMsc></item></platform></video_memmory_queue>";
    if (doc.Parse(xml) != tinyxml2::XML_SUCCESS || ParseMemQueueDoc(doc) != 0 || JBXV_CreateQueue() != 0) {
        std::abort();
    }
    JBXV_InitMcSemaphore();
    JbxvInitStm();
    JBXV_StmInit();
    JbxvInitCommAdp();
    (void)JBXV_RegistVideoToSwitchQueue("SRV0", 96u, 17u, Alloc, Return);
    // Every received packet is also offered to the stream capture (no capture task runs here:
    // each copy is taken and given back).
    (void)DbgVidstmoutPort(JBXV_STM_CAP_DEAL_RM_STM, 1u);
    return true;
}

uint32_t Outstanding(uint32_t type)
{
    const JbxvQueueTbl &t = JBXV_GetQueueTblPtr()[type];
    return t.QLength - t.CurCount;
}

}  // namespace

// Input: a kind byte (which message, which records send or loop), the sub id's low byte, a
// 16-bit claimed length, then the packet bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = Setup();
    (void)ready;
    if (size < 4u) {
        return 0;
    }
    const uint8_t kind = data[0];
    const uint8_t sub = data[1];
    const uint32_t claimed = static_cast<uint32_t>(data[2]) | (static_cast<uint32_t>(data[3]) << 8);
    const uint8_t *packet = data + 4;
    const size_t n = size - 4u;

    JbxvStmResetTransTables();
    if ((kind & 1u) != 0u) {
        (void)JbxvSendRmStm(sub % kJbxvRmTransNum, sub, sub % JBXV_DEC_PORT_BUTT);
    }
    if ((kind & 2u) != 0u) {
        (void)JbxvLoopRmStm(sub % kJbxvRmTransNum, sub, 96u, 96u);
    }
    if ((kind & 4u) != 0u) {
        (void)JbxvLoopLcStm(sub % JBXV_ENC_PORT_BUTT, 0u, sub % JBXV_DEC_PORT_BUTT, kind >> 7);
    }
    JbxvDecPortInfo *port = JBXV_Dec_GetPortInfoPtr(sub % JBXV_DEC_PORT_BUTT);
    if (port != nullptr) {
        port->pstDecCpuIdArr.actualIndex = (kind >> 3) & 0x1Fu;
        std::memset(port->pstDecCpuIdArr.cpuId, 0, sizeof port->pstDecCpuIdArr.cpuId);
    }

    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QSDE, 2048u, __func__, __LINE__);
    if (buf == nullptr) {
        std::abort();
    }
    std::memset(buf, 0, 2048u);
    std::memcpy(buf, packet, n < 2048u ? n : 2048u);
    JBXV_S_MESSAGE msg{TASKIDX_SWHV, static_cast<uint16_t>((kind & 0x40u) != 0u ? 0x203du : 0x203eu), sub,
                       reinterpret_cast<uintptr_t>(buf), claimed};
    (void)JbxvProcRmStmMsgHandle(&msg);

    JBXV_CalcRecvLostRate(sub % kJbxvRmTransNum, packet, static_cast<uint32_t>(n));
    JBXV_CalcSendLostRate(sub % JBXV_ENC_PORT_BUTT, packet, static_cast<uint32_t>(n));

    // Nothing stays behind: queued loop copies are cleared, every buffer is back.
    JBXV_ClearLocalReadyStmFull();
    if (Outstanding(JBXV_BUFFER_QSDE) != 0u || Outstanding(JBXV_BUFFER_QSEE) != 0u ||
        Outstanding(JBXV_BUFFER_QSCE) != 0u) {
        std::abort();
    }
    return 0;
}
