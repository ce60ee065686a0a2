// The encoder reports of the main control on buffers of any bytes and length: the rate and state
// report, the parameter update, the wireless auxiliary report, the overload status and the
// create and delete acknowledgements, against ports that are ready or not. Each handler gives
// its buffer back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "conf_internal.h"
#include "jbxv_main_ctrl_enc_internal.h"
#include "vyra_video_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        JBXV_InitMcSemaphore();
        JbxvInitStm();
        JBXV_StmInit();
        return true;
    }();
    (void)ready;
    if (size < 2u) {
        return 0;
    }
    using Handler = void (*)(const JBXV_S_MESSAGE *);
    static const struct {
        uint16_t id;
        Handler fn;
    } handlers[] = {{0x2015u, JBXV_McDealEncReportStateMsg},   {0x2014u, JBXV_McDealEncUpdateParamsMsg},
                    {0x201au, JBXV_McDealAirEncReportStateMsg}, {0x2011u, JBXV_McDealEncOverloadStautsReportMsg},
                    {0x2009u, JBXV_McDealEncCreateResultMsg},  {0x200au, JBXV_McDealEncDeleteResultMsg}};
    const auto &h = handlers[data[0] % (sizeof handlers / sizeof handlers[0])];
    // The ready ports and their streams from the second byte.
    for (uint32_t port = 0u; port < JBXV_ENC_PORT_BUTT; ++port) {
        JBXV_Enc_SetReady(port, (data[1] >> (port % 8u)) & 1u);
        JbxvEncPortInfo *p = JBXV_Enc_GetPortInfoPtr(port);
        if (p != nullptr) {
            p->ulStreamNo = VIDEO_LOC_STREAM_FIRST + port;
        }
    }
    const size_t len = size - 2u;
    if (len == 0u || len > 1024u) {
        return 0;
    }
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, static_cast<uint32_t>(len), __func__, __LINE__);
    if (buf == nullptr) {
        return 0;
    }
    std::memcpy(buf, data + 2, len);
    const JBXV_S_MESSAGE msg{TASKIDX_VCODEC, h.id, 0u, reinterpret_cast<uintptr_t>(buf), static_cast<uint32_t>(len)};
    h.fn(&msg);
    return 0;
}
