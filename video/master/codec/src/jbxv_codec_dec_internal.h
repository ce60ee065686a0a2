// Inside the decoder channels: what the control messages, the plug-in callbacks, the frame-rate
// timer and the frame intake share. Words the callbacks, the timer and the intake share are
// relaxed atomics; the picture-format state has a small lock of its own.
#ifndef JBXV_CODEC_DEC_INTERNAL_H
#define JBXV_CODEC_DEC_INTERNAL_H

#include "jbxv_codec_dec_ctrl.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "jbxv_bitstream_parser.h"
#include "jbxv_codec_api_adapt.h"
#include "jbxv_codec_enc_stream.h"
#include "jbxv_codec_common.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_debug_switches.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_msg_record.h"
#include "vyra_video_timer.h"
#include "vyra_os_trace.h"
#include "video_service_internal.h"

namespace jbxv_dec {

constexpr uint32_t kProtoH263 = 1u;
constexpr uint32_t kProtoH264 = 2u;
constexpr uint32_t kStreamWaux = 2u;

template <typename T>
T Ld(const T &w)
{
    return __atomic_load_n(&w, __ATOMIC_RELAXED);
}
template <typename T>
void St(T &w, T v)
{
    __atomic_store_n(&w, v, __ATOMIC_RELAXED);
}
template <typename T>
void Add(T &w, T v)
{
    (void)__atomic_fetch_add(&w, v, __ATOMIC_RELAXED);
}

inline std::atomic<bool> g_cvFreeNoted{false};
inline std::atomic<uint32_t> g_discardMode{2u};
inline std::atomic<bool> g_holdTimer{false};

// Per decoder number.
inline uint32_t g_rawStmInfo[JBXV_DEC_NUM];     // frames given to decoding in the period
inline uint32_t g_recvRawStmInfo[JBXV_DEC_NUM]; // packets received in the period
inline uint32_t g_recvFullIFrame[JBXV_DEC_NUM];
inline uint32_t g_ecDecErr[JBXV_DEC_NUM][JBXV_EC_ERR_SLOTS];

// The format state of a channel, written by the plug-in's picture and format callbacks.
inline std::mutex g_fmtLock[JBXV_DEC_NUM];

// The wireless-auxiliary input table.
struct WauxEntry {
    uint32_t port;
    uint32_t decNo;
    uint8_t inUse;
};
inline std::mutex g_wauxLock;
inline WauxEntry g_waux[JBXV_WAUX_PORT_NUM] = {
    {52u, 0u, 0u}, {53u, 0u, 0u}, {54u, 0u, 0u}, {55u, 0u, 0u}, {56u, 0u, 0u}, {57u, 0u, 0u},
    {58u, 0u, 0u}, {59u, 0u, 0u}, {60u, 0u, 0u}, {61u, 0u, 0u}, {62u, 0u, 0u}, {63u, 0u, 0u},
    {64u, 0u, 0u}, {65u, 0u, 0u}, {66u, 0u, 0u}, {67u, 0u, 0u}};
inline uint8_t g_wauxPlug[JBXV_WAUX_PORT_NUM][JBXV_WAUX_PLUG_LEN];

// The repeat decoder's lock.
inline std::mutex g_repeatLock;

inline void LimitMsg(const char *what, uint32_t value, const char *limitName, uint32_t limit)
{
    CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", what, value, limitName, limit);
}

inline void NullMsg(const char *what)
{
    CODEC_LOG_ERR("%s is NULL!", what);
}

inline void OutOfRange(uint32_t decIdx)
{
    CODEC_LOG_ERR("Get decIdx out of range! decIdx = %d", static_cast<int>(decIdx));
}

// Every decoder path takes the channel's semaphore. The "msgCVFree" setting that used to turn
// that off is noted once and otherwise has no effect: without the lock a delete could zero a
// record a frame is being decoded from.
class DecLock {
public:
    explicit DecLock(uint32_t decIdx) : sem_(JBXV_CodecGetDecSemByIdx(decIdx))
    {
        if (DecMsgCVFree() != 0u && !g_cvFreeNoted.exchange(true)) {
            VM_LOG_WARN("codec capability msgCVFree[%u] is set; decoder paths keep their semaphore",
                        static_cast<uint32_t>(DecMsgCVFree()));
        }
        if (sem_ != nullptr) {
            JBXV_sm_p(sem_);
        }
    }
    ~DecLock()
    {
        if (sem_ != nullptr) {
            JBXV_sm_v(sem_);
        }
    }
    DecLock(const DecLock &) = delete;
    DecLock &operator=(const DecLock &) = delete;

private:
    OsSem *sem_;
};

inline int Send(uint32_t receiver, uint16_t id, uint16_t sub, uintptr_t p1, uint32_t p2, void *buffer)
{
    return jbxv_codec::SendLocal(receiver, buffer != nullptr ? 1u : 0u,
                                 buffer != nullptr ? static_cast<uint32_t>(JBXV_BUFFER_QMSG)
                                                   : static_cast<uint32_t>(JBXV_BUFFER_BUTT),
                                 id, sub, p1, p2);
}

inline JbxvDecMgnt *Rec(uint32_t decIdx)
{
    return JBXV_CodecGetDecMgntByIdx(decIdx);
}

inline bool Active(const JbxvDecMgnt *d)
{
    return __atomic_load_n(&d->bIsActive, __ATOMIC_RELAXED) != 0u;
}

inline uint32_t DecNoOf(const JbxvDecMgnt *d)
{
    return __atomic_load_n(&d->DecNo, __ATOMIC_RELAXED);
}

// The frame-rate report reads the picture-format words the callbacks write: under their lock.
inline int ReportFrameRate(JbxvDecMgnt *d)
{
    std::lock_guard<std::mutex> g(g_fmtLock[Ld(d->decIdx) % JBXV_DEC_NUM]);
    return JBXV_CodecRePortDecFormat(d, 0);
}

inline uint32_t CfgRate(const JbxvDecMgnt *d)
{
    return d->stProcCfgInfo.frameRate;
}

// ---- SPS / PPS checks -------------------------------------------------------------------------

struct SpsValues {
    uint32_t profileIdc;
    uint32_t pocType;
    uint32_t log2MaxPocLsbMinus4;
    uint32_t widthInMbsMinus1;
    uint32_t heightInMapUnitsMinus1;
};

// Checks of an H.264 SPS or PPS the intake meets; 0 when it parses.
int CheckSps(const uint8_t *frame, uint32_t length, SpsValues *out);
int CheckPps(const uint8_t *frame, uint32_t length);

}  // namespace jbxv_dec

#endif  // JBXV_CODEC_DEC_INTERNAL_H
