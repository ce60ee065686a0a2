// The callbacks given to the encoder plug-ins: their messages, the macroblock-rate excess, the
// software encoder's re-create and the real picture size, and the encoding capability.

#include "jbxv_codec_enc_internal.h"

using namespace jbxv_enc;

// ---- Callbacks -----------------------------------------------------------------------------

int JBXV_CodecCallback(int hHandle, int eMsg, int param)
{
    if (hHandle == 0) {
        VM_TRACE_ERR("%s is NULL!", "hHandle");
        return 1;
    }
    // Filled for an encode error alone; the other two events go out with 0.
    uint16_t sub = 0u;
    switch (static_cast<uint32_t>(eMsg)) {
    case VIDEO_REPORT_ENCODE_ERROR:
        VM_TRACE_INFO("callback ENCODE_ERROR, eMsg:%u!", static_cast<uint32_t>(eMsg));
        // The message field has 16 bits, so a param of 0x12345 arrives as 0x2345.
        sub = static_cast<uint16_t>(param);
        break;
    case VIO_E_MSG_DISCONNECT_ENC_ENGING:
        VM_TRACE_INFO("callback DISCONNECT_ENC_ENGING, eMsg:%u!", static_cast<uint32_t>(eMsg));
        break;
    case VIO_E_MSG_ENC_IS_UPDATED:
        VM_TRACE_INFO("callback ENC_IS_UPDATED, eMsg:%u!", static_cast<uint32_t>(eMsg));
        break;
    default:
        VM_TRACE_ERR("Msg type is invalid, eMsg:%u!", static_cast<uint32_t>(eMsg));
        // An unlisted message ends here, before anything is built or sent.
        return 1;
    }
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    // Marks the message as carrying no buffer, so the receiver has nothing to give back.
    req.ulBuffType = JBXV_BUFFER_BUTT;
    req.usMsgID = static_cast<uint16_t>(eMsg);
    req.usSubMsgID = sub;
    // The configuration's 32-bit handle word carries the encoder's stream number; VIO knows an
    // encoder by the address of its stream's number word, so the two encoder events go out with
    // that address, as main control's own reports do.
    if (static_cast<uint32_t>(eMsg) == VIO_E_MSG_DISCONNECT_ENC_ENGING ||
        static_cast<uint32_t>(eMsg) == VIO_E_MSG_ENC_IS_UPDATED) {
        const uint32_t *encHandle = JbxvStmEncResolveHandle(static_cast<uint32_t>(hHandle));
        // Without a matching stream there is no address to name the encoder by, so the event is
        // not sent.
        if (encHandle == nullptr) {
            VM_TRACE_ERR("callback eMsg:%u, no encoder stream[%u]!", static_cast<uint32_t>(eMsg),
                         static_cast<uint32_t>(hHandle));
            return 1;
        }
        req.ulParam1 = reinterpret_cast<uintptr_t>(encHandle);
    } else {
        // An encode error carries the stream number itself. The receiver therefore has to read
        // ulParam1 according to the message number: a number here, an address in the branch above.
        req.ulParam1 = static_cast<uint32_t>(hHandle);
    }
    if (JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCODEC, JBXV_GetMasterCpuId(), TASKIDX_VIO, req) != 0) {
        CODEC_LOG_ERR("callback eMsg:%u, but send msg Fail!", static_cast<uint32_t>(eMsg));
        return 1;
    }
    return 0;
}

int JBXV_ReportExMacblockPerSec(int excess)
{
    // A return of 0 says that the message was sent, not that the shortage has been dealt with.
    if (SendLocal(TASKIDX_VCTL, 0u, 0u, 0x2010u, 0u, static_cast<uint32_t>(excess), 0u) != 0) {
        CODEC_LOG_ERR("enc Resource Insufficient [%d]report fail!", excess);
        return 1;
    }
    VM_TRACE_INFO("report enc Resource Insufficient send msg end, excMacroblock[%d]", excess);
    return 0;
}

int JBXV_CodecRecreateSWEnc(int encStrNo)
{
    // The encoder is not touched here: the request goes to another task, so the plug-in is not
    // torn down inside its own callback.
    if (SendLocal(TASKIDX_VCTL, 0u, 0u, 0x201Eu, 0u, static_cast<uint32_t>(encStrNo), 0u) != 0) {
        CODEC_LOG_ERR("recreate sw encoder [%u] report fail!", static_cast<uint32_t>(encStrNo));
        return 1;
    }
    VM_TRACE_INFO("recreate sw encoder send msg end, encStrNo[%u]", static_cast<uint32_t>(encStrNo));
    return 0;
}

int JBXV_CodecRealSizeReport(int encStrNo, int width, int height)
{
    // Three values have to fit one message: the stream number goes into the 16-bit sub-message
    // field, width and height into the two parameters.
    if (SendLocal(TASKIDX_VCTL, 0u, 0u, 0x2034u, static_cast<uint16_t>(encStrNo), static_cast<uint32_t>(width),
                  static_cast<uint32_t>(height)) != 0) {
        CODEC_LOG_ERR("report encoder[%u] real size fail!", static_cast<uint32_t>(encStrNo));
        return 1;
    }
    VM_TRACE_INFO("report encoder real size, encStrNo[%u] width[%u] height[%u]", static_cast<uint32_t>(encStrNo),
                  static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    return 0;
}

uint32_t JBXV_ComputeEncCapability(void)
{
    // The sum is in macroblocks per second and is kept in 64 bits until the return.
    uint64_t sum = 0u;
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        const JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(i);
        uint32_t t = rec->codecType;
        // Software encoders and records not yet created add nothing to the load.
        if (rec->created == 1u && (t == VYRA_VIDEO_CODEC_TYPE_H264_HW || t == VYRA_VIDEO_CODEC_TYPE_H265_HW)) {
            const VyraVideoCodecEncParam &p = rec->encParams.encParam;
            // A macroblock has 16 x 16 = 256 pixels, hence the shift by 8: 1920 x 1080 at 30
            // frames is 62208000 pixels, or 243000 macroblocks. The first factor is widened so
            // that the product cannot overflow 32 bits.
            sum += (static_cast<uint64_t>(p.width) * p.height * p.frameRate) >> 8;
        }
    }
    return static_cast<uint32_t>(sum);
}
