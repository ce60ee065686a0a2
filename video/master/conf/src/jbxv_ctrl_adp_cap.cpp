// The capture API: the input/output logic registers its feedback function, lists the cameras,
// reads and writes an input engine's capture parameters and connects an input engine to an
// encoder stream, which is when main control is asked to build the stream's encoder.
#include <cstring>

#include "jbxv_ctrl_adp.h"
#include "vyra_video_device_info.h"

namespace {

// The capture semaphore taken within 20 ms, for a scope; given back only when taken.
class CapWait {
public:
    // A return of 1 from the timed take is the one result that counts as holding the semaphore.
    // Callers must check taken() before touching a camera record, because construction also
    // succeeds when the 20 ms run out.
    CapWait() : taken_(JBXV_sm_p_timeout(&m_stJbxvMcCapSem, 20u) == 1) {}
    // Runs on each return path of the function that owns the object, so early error returns need
    // no give of their own. Giving without a successful take would let a second task in beside the
    // real holder.
    ~CapWait()
    {
        if (taken_) {
            JBXV_sm_v(&m_stJbxvMcCapSem);
        }
    }
    // A copy would carry taken_ along and give the semaphore a second time.
    CapWait(const CapWait &) = delete;
    CapWait &operator=(const CapWait &) = delete;
    bool taken() const { return taken_; }

private:
    bool taken_;
};

bool EngineOk(uint32_t inEngNo)
{
    if (inEngNo >= VIO_E_IN_ENG_INDEX_BUTT) {
        CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "inEngNo", inEngNo, "VIO_E_IN_ENG_INDEX_BUTT",
                  VIO_E_IN_ENG_INDEX_BUTT);
        return false;
    }
    return true;
}

// Copies at most max characters and the NUL; false when the source is longer.
bool BoundedCopy(char *dst, size_t dstLen, const char *src, size_t srcLen, size_t max)
{
    // strnlen stops at srcLen, so a source array with no NUL is not read past its end. With max 7
    // and dstLen 8, a 7-character text fits with its NUL, while 8 characters are refused. Nothing
    // is cut short, and dst stays untouched on refusal.
    const size_t n = strnlen(src, srcLen);
    if (n > max || n >= dstLen) {
        return false;
    }
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return true;
}

}  // namespace

// Any nonzero result of the registration is reduced to 1, so callers learn that it failed but not
// why.
uint32_t JbxvEngineSetMsgCallbackByVio(JBXV_FXN_FEEDBACK_VIO fxnMsg)
{
    if (fxnMsg == nullptr) {
        CONF_FAIL("%s is NULL!", "fxnMsg");
        return 1u;
    }
    if (JBXV_MC_SetMsgFxnFeedbackVIO(fxnMsg) != 0u) {
        CONF_FAIL("JBXV_MC_SetMsgFxnFeedbackVIO failed!");
        return 1u;
    }
    VM_LOG_INFO("VIO Input CALLBACK fxnMsg Success!");
    return 0u;
}

uint32_t JbxvCaptureGetCameraCount(uint32_t *puiCount)
{
    if (puiCount == nullptr) {
        CONF_FAIL("%s is NULL!", "puiCount");
        return 1u;
    }
    *puiCount = JBXV_McGetCameraCount();
    return 0u;
}

// Looks a camera up by the first byte of its ID, not by its slot: a record whose ID begins with
// byte 3 is returned for index 3 wherever it sits in the table. The output is valid only when 0 is
// returned, since the ID is already written when the name copy fails.
uint32_t JbxvCaptureEnumCamera(uint32_t index, JBX_V_CAMERA_DESC *pstCamera)
{
    if (pstCamera == nullptr) {
        CONF_FAIL("%s is NULL!", "pstCamera");
        return 1u;
    }
    // The index is compared with an ID byte, so JBXV_CAMERA_ENUM_NUM itself is still accepted, one
    // more than the last slot number.
    if (index >= JBXV_CAMERA_ENUM_NUM + 1u) {
        CONF_FAIL("Input index(%u) is Error!", index);
        return 1u;
    }
    // This take has no timeout, unlike CapWait, and no scope object gives it back. The code down
    // to the give must therefore not return early, which is why failures are gathered in result.
    JBXV_sm_p(&m_stJbxvMcCapSem);
    const JbxvCameraMgnt *found = nullptr;
    for (uint32_t i = 0; i < JBXV_CAMERA_ENUM_NUM && found == nullptr; ++i) {
        const JbxvCameraMgnt *cam = JBXV_McGetCameraMgntByStreamNo(i);
        // The cast matters where char is signed: an ID byte of 0x80 or more would otherwise turn
        // into a huge unsigned value and never equal the index.
        if (cam != nullptr && static_cast<uint8_t>(cam->szCameraID[0]) == index) {
            found = cam;
        }
    }
    uint32_t result = 0u;
    if (found == nullptr) {
        CONF_FAIL("Find camera failed! index[%u]", index);
        result = 1u;
    } else if (!BoundedCopy(pstCamera->szCameraID, sizeof pstCamera->szCameraID, found->szCameraID,
                            sizeof found->szCameraID, JBXV_CAMERA_ID_LEN - 1u)) {
        CONF_FAIL("JBX_V_Capture_EnumCamera strncpy_s CamerID Fail");
        result = 1u;
    } else if (!BoundedCopy(pstCamera->szCameraName, sizeof pstCamera->szCameraName, found->szCameraName,
                            sizeof found->szCameraName, JBXV_CAMERA_NAME_LEN - 1u)) {
        CONF_FAIL("JBX_V_Capture_EnumCamera strncpy_s CameraName Fail");
        result = 1u;
    }
    JBXV_sm_v(&m_stJbxvMcCapSem);
    return result;
}

// Replaces the camera's whole parameter set with the caller's. The values are not range-checked
// here, and bParamChanged stays as it was, unlike in JbxvCaptureSetParamsEx.
uint32_t JbxvCaptureSetParams(uint32_t inEngNo, const JBX_V_CAPTURE_PARAMS *pstCapParams)
{
    if (!EngineOk(inEngNo)) {
        return 1u;
    }
    if (pstCapParams == nullptr) {
        CONF_FAIL("%s is NULL!", "pstCapParams");
        return 1u;
    }
    const JBX_V_CAPTURE_PARAMS &c = *pstCapParams;
    // Traced before the wait, so a call that then times out still leaves its requested values in
    // the trace.
    VM_TRACE_INFO("inEngNo[%u], uiWidth[%u], uiHeight[%u], uiFrameRate[%u], uiActualFrameRate[%u], "
                  "eRotationType[%u], colorDepth[%u], colorGamut[%u], dynamicRange[%u]",
                  inEngNo, c.uiWidth, c.uiHeight, c.uiFrameRate, c.uiActualFrameRate, c.eRotationType, c.colorDepth,
                  c.colorGamut, c.dynamicRange);
    CapWait wait;
    if (!wait.taken()) {
        // Never touch the camera record while another task holds it.
        CONF_FAIL("wait sem timeout error!");
        return 1u;
    }
    JbxvCameraMgnt *cam = JBXV_McGetCameraMgntByStreamNo(inEngNo);
    if (cam == nullptr) {
        CONF_FAIL("Input is Error!inEngNo[%u]", inEngNo);
        return 1u;
    }
    cam->stCapParams = c;
    VM_TRACE_INFO("inEngNo=%d, w=%d, h=%d", static_cast<int>(inEngNo), static_cast<int>(c.uiWidth),
                  static_cast<int>(c.uiHeight));
    return 0u;
}

// Copies the record out while the semaphore is held, so a JbxvCaptureSetParams from another task
// cannot change it halfway through the copy. On failure the caller's structure is left unwritten.
uint32_t JbxvCaptureGetParams(uint32_t inEngNo, JBX_V_CAPTURE_PARAMS *pstCapParams)
{
    if (!EngineOk(inEngNo)) {
        return 1u;
    }
    if (pstCapParams == nullptr) {
        CONF_FAIL("%s is NULL!", "pstCapParams");
        return 1u;
    }
    CapWait wait;
    if (!wait.taken()) {
        CONF_FAIL("wait sem timeout error!");
        return 1u;
    }
    const JbxvCameraMgnt *cam = JBXV_McGetCameraMgntByStreamNo(inEngNo);
    if (cam == nullptr) {
        CONF_FAIL("Input is Error!inEngNo[%u]", inEngNo);
        return 1u;
    }
    VM_TRACE_INFO("uiWidth[%d] uiHeight[%d]", static_cast<int>(cam->stCapParams.uiWidth),
                  static_cast<int>(cam->stCapParams.uiHeight));
    *pstCapParams = cam->stCapParams;
    return 0u;
}

uint32_t JbxvCaptureSetParamsEx(uint32_t inEngNo, const JBX_V_CAPTURE_PARAMS_EX *pstCapParamsEx)
{
    if (!EngineOk(inEngNo)) {
        return 1u;
    }
    if (pstCapParamsEx == nullptr) {
        CONF_FAIL("%s is NULL!", "pstCapParamsEx");
        return 1u;
    }
    VM_LOG_INFO("inEngNo[%u], eAdaptMode[%u]", inEngNo, pstCapParamsEx->eAdaptMode);
    CapWait wait;
    if (!wait.taken()) {
        CONF_FAIL("wait sem timeout 20ms error!");
        return 1u;
    }
    JbxvCameraMgnt *cam = JBXV_McGetCameraMgntByStreamNo(inEngNo);
    if (cam == nullptr) {
        CONF_FAIL("Input is Error!inEngNo[%u]", inEngNo);
        return 1u;
    }
    // Mode and change mark are written under one hold, so whoever reads them under the same
    // semaphore never sees the mark without the new mode.
    cam->eAdaptMode = pstCapParamsEx->eAdaptMode;
    cam->bParamChanged = 1u;
    VM_LOG_INFO("JBX_V_Capture_SetParamsEx Mode[%u]!inEngNo[%u]", pstCapParamsEx->eAdaptMode, inEngNo);
    return 0u;
}

// Fills in eAdaptMode alone and leaves bParamChanged as it is, so reading the mode does not use up
// a pending change.
uint32_t JbxvCaptureGetParamsEx(uint32_t inEngNo, JBX_V_CAPTURE_PARAMS_EX *pstCapParamsEx)
{
    if (!EngineOk(inEngNo)) {
        return 1u;
    }
    if (pstCapParamsEx == nullptr) {
        CONF_FAIL("%s is NULL!", "pstCapParamsEx");
        return 1u;
    }
    CapWait wait;
    if (!wait.taken()) {
        CONF_FAIL("wait sem timeout 20ms error!");
        return 1u;
    }
    const JbxvCameraMgnt *cam = JBXV_McGetCameraMgntByStreamNo(inEngNo);
    if (cam == nullptr) {
        CONF_FAIL("Input is Error!inEngNo[%u]", inEngNo);
        return 1u;
    }
    pstCapParamsEx->eAdaptMode = cam->eAdaptMode;
    return 0u;
}

// Ties an input engine to an encoder stream in both records, then has the encoder rebuilt in place
// or asks VCTL to build it. Main control is held from the stream lookup to the return, so the
// parameter flags, the recreate flag and the post belong to one state of the stream. The H264,
// H265, encoder and pre-processing parameters must be set beforehand, as far as the codec calls
// for them.
uint32_t JbxvCaptureConnect(uint32_t inEngNo, uint32_t encStmNo, uint32_t encLocation)
{
    if (!EngineOk(inEngNo)) {
        return 1u;
    }
    ConfLock lock;
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm Info Fail!input stmNo(%u) is invalid!", encStmNo);
        return 1u;
    }
    VM_TRACE_INFO("-------inEngNo=%d, stmNo=%d------", static_cast<int>(inEngNo), static_cast<int>(encStmNo));
    // The connection is recorded before the parameter checks. A return of 1 further down does not
    // undo these fields or bConnect.
    enc->udwInEngNo = inEngNo;
    enc->udwEncLocation = encLocation;
    enc->udwCapImgType = JBXV_StmEnc_GetImageType(encStmNo);
    enc->udwCapStreamNo = inEngNo;
    ConfStore(enc->bConnect, 1u);

    // Codec values 0 and 1 need the H264 parameters, 4 and 5 the H265 ones. With eCodecType 4 and
    // H265ParamsFlag 0 the call ends here with 1, while a value such as 2 passes both tests and
    // needs only the two general sets checked next.
    const uint32_t codec = enc->stEncParams.eCodecType;
    if (codec <= 1u && enc->H264ParamsFlag == 0u) {
        CONF_FAIL("Enc Stm Info JBX_V_H264_PARAMS not set!");
        return 1u;
    }
    if ((codec == 4u || codec == 5u) && enc->H265ParamsFlag == 0u) {
        CONF_FAIL("Enc Stm Info JBX_V_H265_PARAMS not set!");
        return 1u;
    }
    if (enc->EncParamsFlag == 0u) {
        CONF_FAIL("Enc Stm Info JBX_V_ENC_PARAMS not set!");
        return 1u;
    }
    if (enc->PreParamsFlag == 0u) {
        CONF_FAIL("Enc Stm Info JBX_V_PRE_PROCESS_PARAMS not set!");
        return 1u;
    }
    {
        // The capture semaphore is taken inside the main-control hold, the same order as in
        // JbxvCaptureDisconnect. Code that takes the two the other way round could deadlock with
        // these functions. It is given back before the null check returns and before any rebuild
        // or post.
        JBXV_sm_p(&m_stJbxvMcCapSem);
        JbxvCameraMgnt *cam = JBXV_McGetCameraMgntByStreamNo(inEngNo);
        if (cam != nullptr) {
            cam->ulEncStreamNo = encStmNo;
        }
        JBXV_sm_v(&m_stJbxvMcCapSem);
        if (cam == nullptr) {
            CONF_FAIL("Input is Error!inEngNo[%u]", inEngNo);
            return 1u;
        }
    }
    JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(encStmNo);
    if (cfg == nullptr) {
        CONF_FAIL("Get Stm Info Fail!input EncStreamNo(%u) is invalid!", encStmNo);
        return 1u;
    }
    // A stream marked for recreation is rebuilt within this call, and no build message is posted
    // for it.
    if (ConfLoad(cfg->bRecreateFlag) == 1u) {
        VM_TRACE_INFO("inEngNo=%u, stmNo=%u JBXV_McDealEncReCreate", inEngNo, encStmNo);
        const uint32_t rc = JBXV_McDealEncReCreate(encStmNo, 1u, 0u);
        // Cleared only after the rebuild, so the flag still reads 1 while that runs. It is cleared
        // on failure too, so the next connect takes the message path unless the flag has been set
        // again.
        ConfStore(cfg->bRecreateFlag, 0u);
        if (rc != 0u) {
            CONF_FAIL("Deal JBX_V_Encoder_SrcChange fail!");
            return 1u;
        }
        return 0u;
    }
    // The stream number travels as the sub-id and the queue handle as the first parameter. Success
    // means the request is queued; the result of the build does not come back through this return
    // value.
    if (JbxvConfPost(TASKIDX_VCTL, 0x201Cu, static_cast<uint16_t>(encStmNo), enc->queHandle, 0u) != 0) {
        CONF_FAIL("Send VIDEO_ENC_ONE_STM Fail!");
        return 1u;
    }
    VM_TRACE_INFO("------------JBXV_McDealEncOneStmMsg successful--------");
    return 0u;
}

// Unlinks the camera from its stream; the encoder's own record is looked up as a check but not
// changed. A stream outside the encoder range counts as nothing to do and returns 0. Failures have
// three different codes here, so callers should test for nonzero rather than for 1.
uint32_t JbxvCaptureDisconnect(uint32_t inEngNo, uint32_t encStmNo)
{
    if (!EngineOk(inEngNo)) {
        return 1u;
    }
    if (!IsEncStm(encStmNo)) {
        VM_LOG_INFO("StmNo(%d) is not a sending stream.", static_cast<int>(encStmNo));
        return 0u;
    }
    ConfLock lock;
    if (JBXV_StmEnc_GetStmInfoPtr(encStmNo) == nullptr) {
        CONF_FAIL("Get Enc Stm Info Fail!input strmNo(%u) is invalid!", encStmNo);
        return 0x70000653u;
    }
    JBXV_sm_p(&m_stJbxvMcCapSem);
    JbxvCameraMgnt *cam = JBXV_McGetCameraMgntByStreamNo(inEngNo);
    if (cam != nullptr) {
        // VIDEO_STREAM_NO_BUTT stands for no stream connected.
        cam->ulEncStreamNo = VIDEO_STREAM_NO_BUTT;
    }
    JBXV_sm_v(&m_stJbxvMcCapSem);
    if (cam == nullptr) {
        CONF_FAIL("Input is Error!inEngNo[%u]", inEngNo);
        return 0x70000654u;
    }
    return 0u;
}

// ---- I-frame requests, the LED-wall check and the wallpaper settings -------------------------

namespace {

// Posts within the local CPU under a sender the caller names, whereas JbxvConfPost sends from
// VCTL. The two defaults suit messages that carry plain values; a message whose param1 is a buffer
// address must pass withData 1 and the buffer's type.
int PostFrom(uint32_t sender, uint32_t receiver, uint16_t msgId, uint16_t subId, uintptr_t param1, uint32_t param2,
             uint32_t withData = 0u, uint32_t bufType = 0u)
{
    const TagJbxvSmsg req{withData, bufType, msgId, subId, param1, param2};
    const uint32_t cpu = JBXV_GetLocalCpuId();
    return JBXV_SendMsg(cpu, sender, cpu, receiver, req);
}

}  // namespace

// The type is passed on unchecked, and 0 means only that VCTL has the request in its queue.
uint32_t JbxvForceEncOrDecReqIFrame(uint32_t reqIFrameType)
{
    VM_TRACE_INFO("reqIFrameType[%d]", static_cast<int>(reqIFrameType));
    if (PostFrom(TASKIDX_VIO, TASKIDX_VCTL, 0x201Bu, 0u, reqIFrameType, 0u) != 0) {
        CONF_FAIL("Send VID_SUB_FORCE_REQIFRAME msg to VSCTL failed!");
        return 1u;
    }
    return 0u;
}

// The outcome of the check is not returned: 0 says that the message was queued, not that the
// layout fits.
uint32_t JbxvCheckLedLayoutMode(uint32_t videoOutput, uint32_t layoutMode)
{
    VM_TRACE_ERR("JbxvCheckLedLayoutMode enter");
    if (PostFrom(TASKIDX_VIO, TASKIDX_VCTL, 0x206Au, 0u, videoOutput, layoutMode) != 0) {
        CONF_FAIL("Send LED layout check msg to VCTL failed!");
        return 1u;
    }
    return 0u;
}

uint32_t JbxvSetDynamicWallpaper(const JbxvDynamicWallpaper *wallpaperParam)
{
    if (wallpaperParam == nullptr) {
        CONF_FAIL("%s is NULL!", "wallpaperParam");
        return 1u;
    }
    constexpr uint32_t kLen = sizeof(JbxvDynamicWallpaper);
    // The settings go into a message buffer because VCTL handles them after this call may have
    // returned, when the caller's structure can already be gone.
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, kLen, __func__, __LINE__);
    if (buf == nullptr) {
        CONF_FAIL("%s is NULL!", "paramTmp");
        return 1u;
    }
    std::memset(buf, 0, kLen);
    std::memcpy(buf, wallpaperParam, kLen);
    // The buffer belongs to the message once posted; a failed post gives it back here.
    if (PostFrom(TASKIDX_VIO, TASKIDX_VCTL, 0x2029u, 0u, reinterpret_cast<uintptr_t>(buf), kLen, 1u,
                 JBXV_BUFFER_QMSG) != 0) {
        CONF_FAIL("Send VID_SUB_SET_WALLPAPER_PATH TO TASKIDX_VCTL failed!");
        (void)JBXV_ReturnBuffer_FuncLine(buf, kLen, JBXV_BUFFER_QMSG, __func__, __LINE__);
        return 1u;
    }
    return 0u;
}

// Reserves a free wallpaper stream, fills its record and asks VCTL to create the decoder. The
// handle is the address of the stream number inside the stream's own record, so the caller must
// not free it and passes it back to JbxvWallpaperDecoderDelete.
uint32_t JbxvWallpaperDecoderCreate(const uint32_t **decHandle, uint32_t location,
                                    const JBX_V_DEC_START_PARAMS *startParams, uint32_t imageType)
{
    if (decHandle == nullptr) {
        CONF_FAIL("%s is NULL!", "decHandle");
        return 1u;
    }
    if (startParams == nullptr) {
        CONF_FAIL("%s is NULL!", "startParams");
        return 1u;
    }
    JbxvStreamInfo *info = nullptr;
    JbxvStmWallpaperInfo *w = nullptr;
    {
        // Finding the free stream and marking it used share one hold; otherwise two callers could
        // be given the same stream.
        ConfLock lock;
        info = JBXV_StmDec_GetWallpaperFreeStmNoPtr();
        if (info == nullptr) {
            CONF_FAIL("Get free Stm Fail!");
            return 1u;
        }
        w = JbxvStmWallpaperRecord(info->ulStreamNo);
        if (w == nullptr) {
            CONF_FAIL("Get Dec Stm Info Fail!");
            return 1u;
        }
        JBXV_Stm_SetEnableIcon(info->ulStreamNo, 1u);
        w->dec.ulStreamNo = info->ulStreamNo;
        w->dec.StreamType = 4u;
        w->ulImgType = imageType;
        w->isStop = 0u;
        // The limits and the codec value are fixed here and are not taken from startParams. The
        // codec goes into both the parameter set and the decoder record, which must agree.
        w->dec.stDecParams.uiMaxWidth = 3840u;
        w->dec.stDecParams.uiMaxHeight = 2160u;
        w->dec.stDecParams.eCodecType = 12u;
        w->dec.eCodecType = 12u;
    }
    const uint32_t stm = info->ulStreamNo;
    // A refused creation frees the stream again: two wallpaper streams are all there are.
    auto release = [stm]() {
        ConfLock lock;
        JBXV_Stm_SetEnableIcon(stm, 0u);
    };
    w->ulOsDecPort = startParams->ulOsDecPort;
    w->location = location;
    const uint32_t count = startParams->udwDecCpuIdNum;
    // With a limit of 16, a count of 3 stores 3 and copies three ids. A count of 17 stores 0,
    // copies sixteen ids and is refused at i = 16, with the stream released. A count of 0 is
    // accepted with an empty list.
    w->dec.pstDecCpuIdArr.actualIndex = count <= JBXV_DEC_CPU_ID_NUM ? count : 0u;
    for (uint32_t i = 0; i < count; ++i) {
        if (i >= JBXV_DEC_CPU_ID_NUM) {
            CONF_FAIL("%s (%u) exceeds the limit (%s)(%u)!", "i", i, "(16)", JBXV_DEC_CPU_ID_NUM);
            release();
            return 1u;
        }
        w->dec.pstDecCpuIdArr.cpuId[i] = startParams->udwDecCpuId[i];
    }
    *decHandle = &info->ulStreamNo;
    // The location goes in the 16-bit sub-id and the stream number in param1. The handle is
    // already stored at this point, so after a failed post the caller must go by the return value
    // and not use it.
    if (PostFrom(TASKIDX_VIO, TASKIDX_VCTL, 0x202Au, static_cast<uint16_t>(location), stm, 0u) != 0) {
        CONF_FAIL("Send VIDEO_WALLPAPER_DEC_CREATE Fail!");
        release();
        return 1u;
    }
    VM_LOG_INFO("Create Wallpaper Decoder Success. decStmNo[%u]", stm);
    return 0u;
}

uint32_t JbxvWallpaperDecoderDelete(const uint32_t *decHandle)
{
    if (decHandle == nullptr) {
        CONF_FAIL("%s is NULL!", "decHandle");
        return 1u;
    }
    const uint32_t stm = *decHandle;
    uint32_t location = 0u;
    {
        ConfLock lock;
        const JbxvStmWallpaperInfo *w = JbxvStmWallpaperRecord(stm);
        if (w == nullptr) {
            CONF_FAIL("Get Dec Stm Info Fail!");
            return 1u;
        }
        // The location is saved before the stream is freed, since a new creation may then take the
        // record and overwrite it. The message below uses only these local copies.
        location = w->location;
        JBXV_Stm_SetEnableIcon(stm, 0u);
    }
    if (PostFrom(TASKIDX_VIO, TASKIDX_VCTL, 0x202Bu, static_cast<uint16_t>(location), stm, 0u) != 0) {
        CONF_FAIL("Send VIDEO_WALLPAPER_DEC_DELETE Fail!");
        return 1u;
    }
    VM_LOG_INFO("delete Wallpaper Decoder Success. ulDecStmNo[%u]", stm);
    return 0u;
}

// Goes to VRMS, not to VCTL as the create and delete requests do; the rate is passed on without a
// range check.
uint32_t JBX_V_SetWallpaperOutputFrameRate(uint32_t frameRate)
{
    VM_TRACE_INFO("framerate[%d]", static_cast<int>(frameRate));
    if (PostFrom(TASKIDX_VIO, TASKIDX_VRMS, 0x202Du, 0u, frameRate, 0u) != 0) {
        CONF_FAIL("Send VIDEO_SET_WALLPAPER_FRAMERATE msg failed!");
        return 1u;
    }
    return 0u;
}

// Here the location travels in param1 and the stop value in param2, while create and delete carry
// the location in the sub-id. A receiver must not read the two kinds alike.
uint32_t JBX_V_SetWallpaperDecState(uint32_t location, uint32_t stop)
{
    if (PostFrom(TASKIDX_VIO, TASKIDX_VRMS, 0x202Cu, 0u, location, stop) != 0) {
        CONF_FAIL("Send VIDEO_SET_WALLPAPER_DEC_STATE msg failed!");
        return 1u;
    }
    return 0u;
}
