// Binding a capture input to an encoder stream: the logic's connection table, then the
// connection in the media engine; the switch of a stream to another input, which has the encoder
// built again; and the encoder start request.
#include <cstdint>

#include "vio_debug.h"
#include "vio_input_engine.h"
#include "vio_input_setting.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_logic_state.h"
#include "vio_output_setting.h"
#include "video_master_internal.h"
#include "vyra_video_conf.h"

namespace {

// Also stands in for a handle wider than 32 bits, so both cases take the same error path in
// VIO_LogicCtrlSetEncStart.
constexpr uint32_t kStreamNone = 255u;

}  // namespace

// The input and stream go into the table through SetCapConInfo before the two Jbxv connect calls,
// so a refused entry returns before either call is made. Returns 0 on success, -1 for a null
// request, an output image type out of range or a refused entry, and 1 for an input without a
// valid image type or a failed Jbxv step. Callers that test for nonzero catch both failure values.
int32_t VIO_LogicCtrlSetCaptureConnect(VIO_S_CAPTURE_CONNECT *req, uint32_t flag)
{
    if (req == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return -1;
    }
    const uint32_t inEngNo = req->udwViPort;
    const uint32_t stmNo = req->hEncHandle;
    VM_TRACE_INFO("Set capture connect, ViPort[%u], strmNo[%u], StreamType[%u].", inEngNo, stmNo,
                  static_cast<uint32_t>(req->ucStreamType));
    const uint32_t outImgType = JBXV_StmEnc_GetImageType(stmNo);
    // The range test has to come before VIO_LogicCtrlGetImage, because the image it returns is
    // written through at once.
    if (outImgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "udwOutImgType", outImgType, "VIO_E_IMAGE_TYPE_BUTT");
        return -1;
    }
    tagVIO_S_IMAGE_INFO *out = VIO_LogicCtrlGetImage(outImgType);
    out->codecType = JBXV_StmEnc_GetCodecType(stmNo);
    // Taken when the image is still enabled but its stream is neither enabled nor connected. With
    // flag 0, bEnable 1 and both queries answering 0 the block runs; with flag 1, as
    // VIO_LogicCtrlSetStmIn passes, it is skipped whatever the image's state.
    if (flag != 1u && out->bEnable != 0u && JBXV_Stm_IsEnabled(stmNo) != 1u && JBXV_StmEnc_IsConnectd(stmNo) != 1u) {
        // A picture left over from an earlier encoder of this image: taken off its output first.
        VM_TRACE_ERR("StreamNo:%u, ImgType:%u, bRecreateFlag[%u], bEnable[%u] aready, disable it!", stmNo, outImgType,
                     flag, out->bEnable);
        out->bEnable = 0u;
        // Dots 65, 66 and 67 bracket the two locked steps: a thread that stops in the first has
        // counted 65 but not 66, one that stops in the second 66 but not 67.
        VIO_TestDotAdd(65u);
        VioEngineLock();
        (void)VIO_LogicCtrlSetOutEngine(1u, out->EngNum);
        VioEngineUnlock();
        VIO_TestDotAdd(66u);
        // The engine lock was released after the first step and is taken afresh, so another holder
        // can run between the two.
        VioEngineLock();
        VIO_LogicCtrlEnableLogicCfg();
        VioEngineUnlock();
        VIO_TestDotAdd(67u);
    }
    const uint32_t inImgType = VIO_LogicCtrlViGetImgType(inEngNo);
    if (inImgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VM_LOG_ERR("Get imgNo failed, inEngNo[%u]", inEngNo);
        return 1;
    }
    if (SetCapConInfo(inEngNo, stmNo, req->ucStreamType, inImgType) != 0) {
        return -1;
    }
    if (JbxvSetEncoderConnect(inEngNo, stmNo) != 0u) {
        VM_LOG_ERR("Set inEngNo[%u] to encStmNo[%d] faild", inEngNo, static_cast<int>(stmNo));
        return 1;
    }
    const uint32_t ret = JbxvCaptureConnect(inEngNo, stmNo, VioLogicCtlGetEncoderLocationByInEngNo(inEngNo));
    if (ret != 0u) {
        VIO_DBG("ERROR: Captrue connect failed. ViPort[%u], udwStreamNo[%u]. ", inEngNo, stmNo);
        VM_LOG_ERR("Captrue connect failed. ViPort[%u], udwStreamNo[%u]. ", inEngNo, stmNo);
        return 1;
    }
    VM_TRACE_INFO("----VIO_LogicCtrlSetCaptureConnect viPort[%u] stmNo[%u] ret=%d", inEngNo, stmNo, 0);
    VIO_DBG("vio logic set capture connect viPort[%u] stmNo[%u] ret=%d", inEngNo, stmNo, 0);
    return 0;
}

// A failed engine disconnect is logged but does not stop the table entry from being cleared. The
// return value therefore reports the table alone: 0 can follow an engine error.
int32_t VIO_LogicCtrlSetCaptureDisconnect(VIO_S_CAPTURE_CONNECT *req)
{
    if (req == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return -1;
    }
    const uint32_t inEngNo = req->udwViPort;
    const uint32_t stmNo = req->hEncHandle;
    VM_TRACE_INFO("Set capture disconnect, ViPort[%u], strmNo[%u], StreamType[%u].", inEngNo, stmNo,
                  static_cast<uint32_t>(req->ucStreamType));
    if (JbxvCaptureDisconnect(inEngNo, stmNo) != 0u) {
        VIO_DBG("ERROR: Captrue disconnect failed. ViPort[%u], strmNo[%u]. ", inEngNo, stmNo);
        VM_LOG_ERR("Captrue disconnect failed. ViPort[%u], strmNo[%u]. ", inEngNo, stmNo);
    }
    if (ClearCapConInfo(stmNo) != 0) {
        VM_LOG_ERR("Clear connection info failed. ViPort[%u], strmNo[%u]. ", inEngNo, stmNo);
        return -1;
    }
    return 0;
}

// Moves a stream to another input in a fixed order: the port must be open, the recreate flag is
// set, the old table entry goes, the new connection is made, and deferred work is applied last.
// Every failure that ends the switch returns -1.
int32_t VIO_LogicCtrlSetStmIn(VIO_S_CAPTURE_CONNECT *req)
{
    if (req == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return -1;
    }
    const uint32_t inEngNo = req->udwViPort;
    const uint32_t stmNo = req->hEncHandle;
    VM_TRACE_INFO("SetStmIn inEngNo[%u] stmNo[%u]", inEngNo, stmNo);
    VM_LOG_INFO("SetStmIn inEngNo[%u] stmNo[%u]", inEngNo, stmNo);
    uint32_t state = 0u;
    if (VIO_InEngCtrlGetState(inEngNo, &state) != 0) {
        VM_TRACE_ERR("Get vi port state failed ! udwInEngNo:%u ", inEngNo);
        return -1;
    }
    if (state != 1u) {
        VM_LOG_ERR("ViPort is not opened, VIO_LogicCtrlSetStmIn failed!, udwInEngNo:%u", inEngNo);
        return -1;
    }
    // Set before the table is touched, so a failure here leaves the stream's existing entry in
    // place.
    if (JBX_V_Encoder_SetRecreateFlag(stmNo) != 0u) {
        VM_LOG_ERR("JBX_V_Encoder_SetRecreateFlag failed!");
        return -1;
    }
    // A failed clear is only a warning here, unlike in the disconnect, and the new connection is
    // still attempted.
    if (ClearCapConInfo(stmNo) != 0) {
        VM_TRACE_WARN("Clear connection info failed. ViPort[%u], strmNo[%u]. ", inEngNo, stmNo);
    }
    // The connect can return 1 or -1; both become -1 for this function's caller.
    if (VIO_LogicCtrlSetCaptureConnect(req, 1u) != 0) {
        VM_LOG_ERR("VIO_LogicCtrlSetCaptureConnect failed!");
        return -1;
    }
    VioLogicCtrlApplyDeferred();
    return 0;
}

int32_t VIO_LogicCtrlSetEncStart(uintptr_t encHandle)
{
    // The message carries the encoder's stream number itself (main control posts it by value, so
    // no address could outlive the post); a word that cannot be one is no stream.
    const uint32_t stmNo = encHandle <= UINT32_MAX ? static_cast<uint32_t>(encHandle) : kStreamNone;
    // A handle of 7 gives stream 7; 0x100000000 exceeds UINT32_MAX, becomes 255 and is refused
    // just like a handle of 255.
    if (stmNo == kStreamNone) {
        VIO_DBG("ERROR: vio set enc start fail, enchandle:%u", stmNo);
        VM_LOG_ERR("vio set enc start fail, enchandle:%u", stmNo);
        return -1;
    }
    VIO_S_SYS_TIME t{};
    VIO_GetSysTimeEx(&t);
    VM_TRACE_INFO("encStrmNo[%u] Start at %uhour:%uminute:%usecond:%ums", stmNo, t.hour, t.minute, t.second,
                  t.millisecond);
    VM_LOG_INFO("encStrmNo[%u] Start at %uhour:%uminute:%usecond:%ums", stmNo, t.hour, t.minute, t.second,
                t.millisecond);
    if (JBX_V_Set_EncStart(stmNo) != 0u) {
        VIO_DBG("ERROR: set enc start flag failed! , encStrmNo:%u", stmNo);
        VM_LOG_ERR("set enc start flag failed! , encStrmNo:%u", stmNo);
        return -1;
    }
    return 0;
}

// Stream type 0 gives port type 1, types 1 and 3 give 2, and every other value gives 0.
uint32_t VIO_LogicCtrlGetPortTypeByStmNo(uint32_t encStmNo)
{
    const uint32_t type = JBXV_StmEnc_GetStreamType(encStmNo);
    if (type == 0u) {
        return 1u;
    }
    return type == 1u || type == 3u ? 2u : 0u;
}
