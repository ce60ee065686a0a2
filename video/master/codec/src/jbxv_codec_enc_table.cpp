// Encoder management's look-ups: the encoder channel table by encoder number, image number and
// index, the auxiliary-delay and test words, and the link map's test seams.

#include "jbxv_codec_enc_internal.h"

using namespace jbxv_enc;

// ---- Look-ups ----------------------------------------------------------------------------

uint32_t JBXV_CodecGetReadyEncIdxByEncNo(uint32_t encNo)
{
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(i);
        if (rec->encNo != encNo) {
            continue;
        }
        if (rec->ready == 1u) {
            return i;
        }
        VM_TRACE_INFO("Find encIdx[%u] by encNo[%u], but not ready", i, encNo);
    }
    VM_TRACE_ERR("Can't find encIdx by encNo[%u]", encNo);
    return kNone;
}

uint32_t JBXV_CodecGetEncNoByImgNo(uint32_t imgNo)
{
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(i);
        if (rec->config[kCfgImgType] == imgNo && rec->ready == 1u) {
            uint32_t encNo = rec->config[kCfgEncNo];
            if (encNo < kNone) {
                return encNo;
            }
            break;
        }
    }
    VM_TRACE_INFO("Can't find encoder by imgNo[%u],Create message may not be received", imgNo);
    return kNone;
}

uint32_t JBXV_CodecGetEncImgNoByIdx(uint32_t encIdx)
{
    if (encIdx < JBXV_ENC_NUM) {
        return JBXV_CodecGetEncMgntByIdx(encIdx)->config[kCfgImgType];
    }
    if (encIdx > JBXV_ENC_NUM) {
        uint32_t stm = encIdx >= JBXV_UVC_FIRST_ENC_IDX ? encIdx - JBXV_UVC_FIRST_ENC_IDX : 0u;
        JbxvCodecUvcMgnt *uvc = JbxvCodecGetUvcMgnt(stm);
        if (uvc != nullptr) {
            return uvc->imgNo;
        }
    }
    VM_TRACE_ERR("%s is NULL!", "encMgnt");
    return 234u;
}

uint32_t JBXV_CodecSetTimeStepByIdx(uint32_t encIdx, uint32_t step)
{
    if (encIdx >= JBXV_ENC_NUM) {
        return 1u;
    }
    g_tsCounter[encIdx].store(step);
    return 0u;
}

uint32_t JBXV_CodecGetIsAuxDelay(void)
{
    return g_isAuxDelay.load();
}

void JBXV_CodecSetIsAuxDelay(uint32_t value)
{
    g_isAuxDelay.store(value);
}

int32_t JBXV_CodecGetTestValue(uint32_t n)
{
    return n < JBXV_TEST_VALUE_NUM ? __atomic_load_n(&m_asdwJBXVTestValue[n], __ATOMIC_RELAXED) : 0;
}

void JBXV_CodecSetTestValue(uint32_t n, int32_t value)
{
    if (n < JBXV_TEST_VALUE_NUM) {
        __atomic_store_n(&m_asdwJBXVTestValue[n], value, __ATOMIC_RELAXED);
    }
}

void JBXV_CodecDeInitEncInfo(uint32_t encIdx)
{
    JbxvEncMgnt *rec = JBXV_CodecGetEncMgntByIdx(encIdx);
    if (rec == nullptr) {
        return;
    }
    std::memset(rec, 0, sizeof *rec);
    rec->encIdx = encIdx;
    rec->encNo = 0xFFFFFFFFu;
}

// ---- Seams ---------------------------------------------------------------------------------

bool JbxvCodecSeamLinkMapFind(uint32_t linkId, uint32_t *imgNo)
{
    MapLock l;
    auto it = LinkMap().find(linkId);
    if (it == LinkMap().end()) {
        return false;
    }
    *imgNo = it->second;
    return true;
}

void JbxvCodecSeamLinkMapClear()
{
    MapLock l;
    LinkMap().clear();
}

uint32_t JbxvCodecSeamIdrPending(uint32_t encIdx)
{
    return encIdx < JBXV_ENC_NUM ? g_idrPending[encIdx].load() : 0u;
}

void JbxvCodecSeamSetCloseEnc(uint32_t value)
{
    __atomic_store_n(&g_bCloseEnc, value, __ATOMIC_RELAXED);
}

void JbxvCodecSeamSetRunTime(uint32_t value)
{
    __atomic_store_n(&g_bCodecRunTime, value, __ATOMIC_RELAXED);
}

uint32_t JbxvCodecEncCloseFlag()
{
    return __atomic_load_n(&g_bCloseEnc, __ATOMIC_RELAXED);
}

uint32_t JbxvCodecEncRunTimeFlag()
{
    return __atomic_load_n(&g_bCodecRunTime, __ATOMIC_RELAXED);
}
