// The encoder channel and USB-camera stream records with their semaphores.
#include "jbxv_codec_enc_records.h"

#include <cstring>

#include "video_master_internal.h"
#include "vyra_video_buffer.h"

namespace {

JbxvEncMgnt g_astJbxvEncChnInfo[JBXV_ENC_NUM];
JbxvEncMgnt g_stMjpegEncMgnt;
// Created once, outside the records a delete zeroes.
OsSem g_encSem[JBXV_ENC_NUM];
bool g_encSemCreated = false;
JbxvCodecUvcMgnt g_uvcMgnt[JBXV_UVC_STM_NUM];
OsSem g_uvcSem[JBXV_UVC_STM_NUM];
bool g_uvcSemCreated = false;

}  // namespace

// Indices 0 to 11 map to the array and 23 to the separate MJPEG record; a value such as 12 or 22
// is traced and gives null, so callers passing an unchecked index must test the result.
JbxvEncMgnt *JBXV_CodecGetEncMgntByIdx(uint32_t encIdx)
{
    if (encIdx < JBXV_ENC_NUM) {
        return &g_astJbxvEncChnInfo[encIdx];
    }
    if (encIdx == JBXV_ENC_MJPEG_IDX) {
        return &g_stMjpegEncMgnt;
    }
    VM_TRACE_ERR("Get EncIdx Out of range, EncIdx(%d).", static_cast<int>(encIdx));
    return nullptr;
}

// Narrower than the record getter: index 23 has a record but no semaphore in this array, so it
// gives null here.
OsSem *JBXV_CodecGetEncSemByIdx(uint32_t encIdx)
{
    if (encIdx >= JBXV_ENC_NUM) {
        VM_TRACE_ERR("EncIdx Out of range, EncIdx(%d).", static_cast<int>(encIdx));
        return nullptr;
    }
    return &g_encSem[encIdx];
}

void JBXV_CodecInitAllEncInfo(void)
{
    std::memset(&g_stMjpegEncMgnt, 0, sizeof g_stMjpegEncMgnt);
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        // Once the semaphores exist, the codec timers may be reading the record.
        if (g_encSemCreated) {
            JBXV_sm_p(&g_encSem[i]);
        }
        std::memset(&g_astJbxvEncChnInfo[i], 0, sizeof g_astJbxvEncChnInfo[i]);
        g_astJbxvEncChnInfo[i].encIdx = i;
        // Written after the memset, which would otherwise leave encNo at 0, the same value a real
        // number could have.
        g_astJbxvEncChnInfo[i].encNo = 0xFFFFFFFFu;
        if (g_encSemCreated) {
            JBXV_sm_v(&g_encSem[i]);
        }
    }
    // A repeated call resets the records but must not create the semaphores again, since another
    // thread may be holding or waiting on one.
    if (g_encSemCreated) {
        return;
    }
    for (OsSem &s : g_encSem) {
        if (JbxvSemCreate(&s, 0, 1u) != 0) {
            VM_TRACE_ERR("Create m_stJbxvCodecEncSem Fail!");
            return;
        }
    }
    // Set after all twelve creates have succeeded; until then the reset loop above skips the take
    // and give.
    g_encSemCreated = true;
}

JbxvCodecUvcMgnt *JbxvCodecGetUvcMgnt(uint32_t stmNo)
{
    if (stmNo >= JBXV_UVC_STM_NUM) {
        VM_TRACE_ERR("uvcStmNo is bigger than UVC_MAX_STM_NUM");
        return nullptr;
    }
    return &g_uvcMgnt[stmNo];
}

// Gives null until all eight stream semaphores exist, as well as for a stream number out of range.
OsSem *JbxvCodecGetUvcSem(uint32_t stmNo)
{
    return stmNo < JBXV_UVC_STM_NUM && g_uvcSemCreated ? &g_uvcSem[stmNo] : nullptr;
}

void JbxvCodecInitUvcInfo(void)
{
    std::memset(g_uvcMgnt, 0, sizeof g_uvcMgnt);
    if (g_uvcSemCreated) {
        return;
    }
    for (OsSem &s : g_uvcSem) {
        if (JbxvSemCreate(&s, 0, 1u) != 0) {
            VM_TRACE_ERR("Create m_stJbxvCodecUvcSem Fail!");
            return;
        }
    }
    g_uvcSemCreated = true;
}
