// The encoder stream API's run calls, which the input/output logic makes when it binds a capture
// input to a stream: region, CPU, annotation page, the recreate and start flags, start, stop,
// re-creation and frame-rate changes.
#include "jbxv_ctrl_adp.h"

uint32_t JBX_V_Encoder_ReCreate(uint32_t encStmNo)
{
    if (encStmNo == VIDEO_STREAM_NO_BUTT) {
        CONF_FAIL("encStrmNo is invalid!");
        return 0x70000809u;
    }
    const uint32_t stm = encStmNo & 0xFFFFu;
    VM_LOG_INFO("Encoder ReCreate Input encStrmNo[%u], ulEncStmNo[%u]", encStmNo, stm);
    if (!IsEncStm(encStmNo)) {
        CONF_FAIL("invalid %s: %u.", "ulEncStmNo", encStmNo);
        return 0x70000801u;
    }
    if (JbxvConfPost(TASKIDX_VCTL, 0x201Du, 0u, encStmNo, 0u) != 0) {
        CONF_FAIL("Send VIDEO_RECREATE_ENC_STM Fail!ulEncStmNo[%u]", encStmNo);
        return 0x70000809u;
    }
    return 0u;
}

uint32_t JBX_V_Encoder_Start(uint32_t encStmNo, uint32_t startMode)
{
    if (!IsEncStm(encStmNo)) {
        CONF_FAIL("input ulEncStmNo is invalid!ulEncStmNo = %u", encStmNo);
        return 1u;
    }
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm  Info Fail!");
        return 1u;
    }
    const uint32_t setFmt = ConfLoad(enc->bSetFmtFlag);
    const uint32_t type = ConfLoad(enc->udwStreamType);
    VM_TRACE_INFO("bSetFmtFlag=%d udwStreamType=%d", static_cast<int>(setFmt), static_cast<int>(type));
    if (setFmt != 1u && type != 2u) {
        CONF_FAIL("Enc Stm Target Format not set!ulEncStmNo[%u]", encStmNo);
        return 1u;
    }
    const uint32_t rc = JBXV_MC_EncStart(encStmNo, startMode != 0u ? 1u : 0u);
    if (rc != 0u) {
        VM_TRACE_ERR("ulEncStmNo[%u] Recreate Fail!", encStmNo);
    }
    ConfStore(enc->bStarted, 1u);
    VM_TRACE_INFO("JBX_V_Encoder_Start stmNo[%u] start ret[%u]", encStmNo, rc);
    return 0u;
}

uint32_t JBX_V_Set_EncStart(uint32_t encStmNo)
{
    if (encStmNo == VIDEO_STREAM_NO_BUTT) {
        CONF_FAIL("Input encStrmNo is invalid!");
        return 1u;
    }
    VM_LOG_INFO("Input encStrmNo[%u]", encStmNo);
    if (JBXV_StmEnc_GetStmInfoPtr(encStmNo) == nullptr) {
        CONF_FAIL("Get encStrmNo[%u] Info Fail!", encStmNo);
        return 1u;
    }
    if (JbxvConfPost(TASKIDX_VCTL, 0x202Eu, static_cast<uint16_t>(encStmNo), 1u, 0u) != 0) {
        CONF_FAIL("Send VIDEO_SET_ENC_START_FLAG Fail!EncStmNo[%u]", encStmNo);
        return 1u;
    }
    return 0u;
}

uint32_t JBX_V_Encoder_Stop(uint32_t encStmNo)
{
    if (encStmNo == VIDEO_STREAM_NO_BUTT) {
        CONF_FAIL("Input encStmNo is invalid!");
        return 1u;
    }
    VM_TRACE_INFO("begin to stop encoder, Input encStmNo[%d]", static_cast<int>(encStmNo));
    if (JbxvConfPost(TASKIDX_VCTL, 0x202Eu, static_cast<uint16_t>(encStmNo), 0u, 0u) != 0) {
        CONF_FAIL("Send VIDEO_SET_ENC_START_FLAG Fail!EncStmNo[%u] encStartFlag[%u]", encStmNo, 0u);
        return 1u;
    }
    VM_LOG_INFO("stop encoder success, Input encStmNo[%d] encStartFlag[%u]", static_cast<int>(encStmNo), 0u);
    return 0u;
}

uint32_t JBX_V_Encoder_SetRecreateFlag(uint32_t encStmNo)
{
    if (encStmNo == VIDEO_STREAM_NO_BUTT) {
        CONF_FAIL("Input encStrmNo is invalid!");
        return 1u;
    }
    const uint32_t stm = encStmNo & 0xFFFFu;
    VM_LOG_INFO("Set recreateflag encStrmNo[%u], ulEncStreamNo[%u]", encStmNo, stm);
    JbxvStmEncCfgInfo *cfg = JBXV_StmEnc_GetStmCfgInfoPtr(stm);
    if (cfg == nullptr) {
        CONF_FAIL("Null Ptr! Get StmCfgInfoPtr fail!");
        return 1u;
    }
    ConfStore(cfg->bRecreateFlag, 1u);
    return 0u;
}

uint32_t JBX_V_Encoder_ModifyFR(uint32_t encStmNo, uint32_t frameRate)
{
    VM_TRACE_INFO("Input EncStmNo[%u] FR[%u]", encStmNo, frameRate);
    if (JbxvConfPost(TASKIDX_VCTL, 0x2021u, static_cast<uint16_t>(encStmNo), frameRate, 1u) != 0) {
        CONF_FAIL("Send VIDEO_SET_IMAGE_QUALITY Fail!EncStmNo[%u]", encStmNo);
        return 1u;
    }
    return 0u;
}

uint32_t JBX_V_Encoder_SetEncRegion(uint32_t encStmNo, const JBX_V_IMG_ENCORRENDER_INUT_PARAM *region,
                                    uint32_t encLinkNum)
{
    if (region == nullptr) {
        CONF_FAIL("Input pstEncRegion is NULL!");
        return 1u;
    }
    // Main control reads the region whole: it is written under the main-control semaphore.
    ConfLock lock;
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm Info Fail!ulEncStreamNo(%u)", encStmNo);
        return 1u;
    }
    if (ConfLoad(enc->bConnect) != 1u) {
        CONF_FAIL("Enc Stm not connectted!ulEncStreamNo(%u)", encStmNo);
        return 1u;
    }
    enc->stEncRegion = *region;
    enc->udwEncLinkNum = encLinkNum;
    ConfStore(enc->bSetFmtFlag, 1u);
    return 0u;
}

uint32_t JBX_V_Encoder_SetEncAnnoPageSrcFlag(uint32_t encStmNo, uint32_t flag)
{
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm Info Fail! encStreamNo(%u)", encStmNo);
        return 1u;
    }
    VM_TRACE_INFO("encStreamNo(%u) set isAnnoPageSrc to %u", encStmNo, flag);
    ConfStore(enc->isAnnoPageSrc, flag);
    return 0u;
}

uint32_t JBX_V_Encoder_SetCpuId(uint32_t encStmNo, uint32_t cpuId)
{
    VM_LOG_INFO("Set EncCpuId[%u]", cpuId);
    if (cpuId >= 7u) {
        CONF_FAIL("Output EncCpuId[%u] is invalid!", cpuId);
        return 1u;
    }
    VM_TRACE_INFO("EncStmNo[%u] set EncCpuId[%u]", encStmNo, cpuId);
    JbxvStmEncInfo *enc = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (enc == nullptr) {
        CONF_FAIL("Get Enc Stm Info Fail!");
        return 1u;
    }
    if (ConfLoad(enc->bConnect) != 1u) {
        CONF_FAIL("Enc Stm not connectted!ulEncStmNo(%u)", encStmNo);
        return 1u;
    }
    ConfStore(enc->udwEncCpuId, cpuId);
    return 0u;
}
