// The conference's three moments that touch every stream at once (start, end and the 10 ms send
// tick that makes the local-stream task flush its ready rings) and the feedback function through
// which main control reports encoder events to the input/output logic.
#include "conf_internal.h"
#include "vyra_video_timer.h"

const JBXV_S_MESSAGE kJbxvSendStmMsgP10ms{TASKIDX_VLCM, 0x2006u, 0u, 0u, 0u};

namespace {

// Created by VLCM's start and every conference start, deleted by VCTL or the service's exit:
// exchanged, so that two deleters never delete one timer twice.
std::atomic<uint32_t> g_sendTimerId{0u};
std::atomic<JBXV_FXN_FEEDBACK_VIO> g_pJBXVFxnFeedbackVIO{nullptr};

// Creates the periodic timer; the id is published only once the timer exists.
uint32_t CreateSendTimer(bool secondLine)
{
    uint32_t id = 0u;
    const int rc = JBXV_SetTimer(1u, TASKIDX_VLCM, 1u, &kJbxvSendStmMsgP10ms, &id);
    if (rc != 0) {
        CONF_FAIL("Err[%d] to create SEND_STMMSG_P10MS timer.", rc);
        if (secondLine) {
            CONF_FAIL("failed to set timer.");
        }
        return 1u;
    }
    const uint32_t old = g_sendTimerId.exchange(id);
    if (old != 0u) {
        // A second creator raced us: keep one timer.
        (void)JBXV_DelTimer(&old);
    }
    return 0u;
}

// Deletes the timer when there is one; false when there was none.
bool DeleteSendTimer()
{
    const uint32_t id = g_sendTimerId.exchange(0u);
    if (id == 0u) {
        return false;
    }
    const int rc = JBXV_DelTimer(&id);
    VM_LOG_INFO("succeed to delete SEND_STMMSG_P10MS timer,ret[%d].", rc);
    return true;
}

}  // namespace

uint32_t JbxvConfSeamSendTimerId()
{
    return g_sendTimerId.load();
}

uint32_t JBXV_Conf_Initial(void)
{
    if (g_sendTimerId.load() != 0u) {
        return 0u;
    }
    VM_TRACE_INFO("set 10 ms timer for message's sending.");
    return CreateSendTimer(true);
}

uint32_t JBXV_SetStmSend10MSTimer(void)
{
    return CreateSendTimer(false);
}

uint32_t JBXV_KillStmSend10MSTimer(void)
{
    if (!DeleteSendTimer()) {
        CONF_FAIL("invalid timer ID.");
        return 1u;
    }
    return 0u;
}

uint32_t JbxvConfDeInitial(void)
{
    (void)DeleteSendTimer();
    return 0u;
}

uint32_t JBXV_McInitConf(void)
{
    VM_TRACE_INFO("Initial EncStm[%u~%u], DecStm[%u~%u], EncPort[0~%u], DecPort[0~%u].", VIDEO_LOC_STREAM_FIRST,
                  VIDEO_LOC_STREAM_BUTT, 0u, VIDEO_REM_STREAM_BUTT, JBXV_ENC_PORT_BUTT, JBXV_DEC_PORT_BUTT);
    for (uint32_t stm = VIDEO_LOC_STREAM_FIRST; stm < VIDEO_LOC_STREAM_BUTT; ++stm) {
        JBXV_StmEnc_Initial(stm);
    }
    for (uint32_t stm = 0; stm < VIDEO_REM_STREAM_BUTT; ++stm) {
        if (JBXV_IsStmAirAux(stm) != 0u) {
            continue;
        }
        VM_TRACE_DEBUG("Dec StmNo(%d) init.", static_cast<int>(stm));
        JBXV_StmDec_Initial(stm);
    }
    for (uint32_t port = 0; port < JBXV_ENC_PORT_BUTT; ++port) {
        VM_TRACE_DEBUG("Enc(%d) init.", static_cast<int>(port));
        JBXV_Enc_Initial(port);
        VM_LOG_INFO("initconf, init enc port info, encPortNo[%u]", port);
    }
    for (uint32_t port = 0; port < JBXV_DEC_PORT_BUTT; ++port) {
        if (JbxvIsAirAuxDecPort(port) != 0u) {
            continue;
        }
        VM_TRACE_DEBUG("Dec(%d) init.", static_cast<int>(port));
        JBXV_Dec_Initial(port);
    }
    // The end of the previous conference deleted the send timer; without it VLCM would stop
    // flushing its ready rings towards the switch for the rest of the service's life.
    (void)JBXV_Conf_Initial();
    VM_TRACE_INFO("initial CommAdp, Stm, Conf.");
    JbxvInitCommAdpStartConf();
    return JbxvInitStmInConf();
}

void JBXV_EndConf(void)
{
    VM_TRACE_INFO("cancel title of conf");
    (void)JBXV_SetAddMoreSkipIcon(0u);
    (void)JBXV_SetReDecModeIcon(0u);
    (void)JBXV_McSetIsAuxDelay(0u);
    JBXV_SetSvcConfIcon(0u);
    VM_TRACE_INFO("delete all Enc-streams.");
    for (uint32_t stm = VIDEO_LOC_STREAM_FIRST; stm < VIDEO_LOC_STREAM_BUTT; ++stm) {
        if (JBXV_MC_DeleteEnc(stm, 0u) != 0u) {
            JBXV_StmEnc_Initial(stm);
        } else {
            VM_TRACE_INFO("succeed to delete  airaux EncStm %u.", stm);
        }
    }
    VM_TRACE_INFO("delete all Dec-streams:");
    for (uint32_t stm = 0; stm < VIDEO_REM_STREAM_BUTT; ++stm) {
        if (JBXV_MC_DeleteDec(stm, 0u) != 0u) {
            JBXV_StmDec_Initial(stm);
        } else {
            VM_TRACE_INFO("succeed to delete DecStm %u.", stm);
        }
    }
    JBXV_McDelAllSwhvRoute();
    (void)DeleteSendTimer();
    VM_TRACE_INFO("succeed to de-initial conf.");
}

uint32_t JBXV_MC_SetMsgFxnFeedbackVIO(JBXV_FXN_FEEDBACK_VIO fxnMsg)
{
    if (fxnMsg == nullptr) {
        CONF_FAIL("%s is NULL!", "fxnMsg");
        return 1u;
    }
    g_pJBXVFxnFeedbackVIO.store(fxnMsg);
    return 0u;
}

JBXV_FXN_FEEDBACK_VIO JBXV_MC_GetMsgFxnFeedbackVIO(void)
{
    return g_pJBXVFxnFeedbackVIO.load();
}

// ---- Which port or stream is the wireless auxiliary (air-aux) one --------------------------

uint32_t JBXV_bIsAirAuxEncPort(uint32_t encPortNo)
{
    JbxvEncPortInfo *p = JBXV_Enc_GetPortInfoPtr(encPortNo);
    return p != nullptr && ConfLoad(p->ready) != 0u && ConfLoad(p->ulStmType) == 2u ? 1u : 0u;
}

uint32_t JbxvIsAirAuxDecPort(uint32_t decPortNo)
{
    JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(decPortNo);
    return p != nullptr && ConfLoad(p->ulStmType) == 2u && __atomic_load_n(&p->ready, __ATOMIC_RELAXED) != 0u ? 1u
                                                                                                             : 0u;
}

uint32_t JBXV_IsStmAirAux(uint32_t stm)
{
    if (stm >= VIDEO_LOC_STREAM_FIRST && stm < VIDEO_LOC_STREAM_BUTT) {
        return JBXV_bIsAirAuxEncPort(JBXV_StmEnc_GetPortNo(stm));
    }
    if (stm < VIDEO_REM_STREAM_BUTT) {
        JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(JBXV_StmDec_GetPortNo(stm));
        return p != nullptr && ConfLoad(p->ulStmType) == 2u ? 1u : 0u;
    }
    VM_TRACE_WARN("Abnormal StmNo %d\n", static_cast<int>(stm));
    return 0u;
}
