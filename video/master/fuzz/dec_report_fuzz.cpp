// The decoder side of main control fed what the codec and stream-processing tasks could send:
// the first byte picks the handler (state report, format report, need-report, wallpaper
// parameter, mouse data to the switch or to VIO, OS-layer mouse data), the second the sub id,
// and the rest is the message's buffer (or, for the plain messages, its two parameters). A
// decoder on port 5 has a CPU list taken from the input. No task of the service runs: every send
// fails, so the failure paths give their buffers back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "conf_internal.h"
#include "main_ctrl_dec_side.h"
#include "vyra_video_buffer.h"
#include "vyra_video_main_ctrl.h"

namespace {

constexpr uint32_t kStm = 5u;
constexpr size_t kMaxBody = 8192u;

void Prepare(uint8_t cpus, uint8_t type)
{
    JBXV_StmDec_Initial(kStm);
    JBXV_Dec_Initial(kStm);
    JBXV_Stm_SetEnableIcon(kStm, 1u);
    JBXV_StmDec_GetStmCfgInfoPtr(kStm)->DecPortNo = static_cast<int32_t>(kStm);
    JbxvStmDecInfo *s = JBXV_StmDec_GetStmInfoPtr(kStm);
    JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(kStm);
    s->StreamType = type % 4u;
    p->ulStreamNo = kStm;
    // Up to 18 entries: a list longer than the record allows must be refused.
    const uint32_t n = cpus % 19u;
    s->pstDecCpuIdArr.actualIndex = n;
    p->pstDecCpuIdArr.actualIndex = n;
    for (uint32_t i = 0; i < n && i < JBXV_DEC_CPU_ID_NUM; ++i) {
        const uint32_t id = (cpus & 0x80u) != 0u ? 0xFFFFFFFFu : i + 1u;
        s->pstDecCpuIdArr.cpuId[i] = id;
        p->pstDecCpuIdArr.cpuId[i] = id;
    }
    JBXV_Dec_SetReady(kStm, (type & 0x10u) != 0u ? 1u : 0u);
}

JBXV_S_MESSAGE BufferView(uint16_t id, uint16_t sub, const uint8_t *data, size_t size)
{
    JBXV_S_MESSAGE v{};
    v.usMsgID = id;
    v.usSubMsgID = sub;
    const auto len = static_cast<uint32_t>(size);
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, len != 0u ? len : 1u, __func__, __LINE__);
    if (buf != nullptr && len != 0u) {
        std::memcpy(buf, data, len);
    }
    v.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    v.ulParam2 = len;
    return v;
}

uint32_t Word(const uint8_t *data, size_t size, size_t at)
{
    uint32_t w = 0u;
    if (at + 4u <= size) {
        std::memcpy(&w, data + at, 4u);
    }
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::once_flag once;
    std::call_once(once, [] {
        JBXV_InitMcSemaphore();
        JbxvInitStm();
        JBXV_StmInit();
    });
    if (size < 4u || size > kMaxBody) {
        return 0;
    }
    Prepare(data[2], data[3]);
    JBXV_SetLocLoopNoConf((data[3] & 0x20u) != 0u ? 1u : 0u);
    const uint16_t sub = data[1];
    const uint8_t *body = data + 4;
    const size_t len = size - 4u;
    JBXV_S_MESSAGE v{};
    switch (data[0] % 9u) {
    case 0:
        v = BufferView(0x2016u, sub, body, len);
        JBXV_McDealDecReportStateMsg(&v);
        break;
    case 1:
        v = BufferView(0x200eu, sub, body, len);
        JBXV_McDealDecReportFmtMsg(&v);
        break;
    case 2:
        v = BufferView(0x202fu, sub, body, len);
        JBXV_McDealSetDecNeedReportMsg(&v);
        break;
    case 3:
        v = BufferView(0x2029u, sub, body, len);
        JBXV_McDealWallpaperMsg(&v);
        break;
    case 4:
        v = BufferView(0x2041u, sub, body, len);
        VyraVideoDealSendMouseInfoMsg(&v);
        break;
    case 5:
        v = BufferView(0x2040u, sub, body, len);
        JBXV_DealUpdateMouseInfoMsg(&v);
        break;
    case 6:
        (void)JBXV_Mouse_ProcessOsOutputMouseInfo(body, static_cast<uint32_t>(len), sub);
        break;
    case 7:
        v.usMsgID = 0x2018u;
        v.ulParam1 = Word(body, len, 0u);
        v.ulParam2 = Word(body, len, 4u);
        JBXV_McDealDecReportRecvIFrameMsg(&v);
        break;
    default:
        v.usMsgID = 0x203cu;
        v.usSubMsgID = sub;
        v.ulParam1 = Word(body, len, 0u);
        JBXV_McDealSetDecTNDCapMsg(&v);
        break;
    }
    return 0;
}
