// Inside encoder management: what the look-ups, the plug-in callbacks, the configuration, the
// requests and the timers share: the link map of capture-graph nodes to image numbers, the
// per-channel locks and the message helpers.
#ifndef JBXV_CODEC_ENC_INTERNAL_H
#define JBXV_CODEC_ENC_INTERNAL_H

#include "jbxv_codec_enc_ctrl.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "jbxv_codec_api_adapt.h"
#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_enc_stream.h"
#include "jbxv_codec_uvc.h"
#include "jbxv_img.h"
#include "video_codec_open_dynamic.h"
#include "jbxv_codec_common.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_debug_switches.h"
#include "vyra_video_device_info.h"
#include "vyra_video_timer.h"

#define ENC_LOG_INFO(...)           \
    do {                            \
        VM_TRACE_INFO(__VA_ARGS__); \
        VM_LOG_INFO(__VA_ARGS__);   \
    } while (0)

namespace jbxv_enc {

constexpr uint32_t kNone = JBXV_ENC_NUM;
constexpr uint32_t kMaxBitRate = 8000000u;

// Node starts the capture graph announced: link id -> image number, at most one link per image.
inline std::unordered_map<uint32_t, uint32_t> &LinkMap()
{
    static std::unordered_map<uint32_t, uint32_t> *map = [] {
        auto *m = new std::unordered_map<uint32_t, uint32_t>();
        m->max_load_factor(1.0f);
        return m;
    }();
    return *map;
}
inline OsSem g_linkMapSem;
inline std::once_flag g_linkMapSemOnce;
inline bool g_linkMapSemOk = false;

inline std::atomic<uint32_t> g_isAuxDelay{0u};

// Per index, kept across a record's reset.
inline std::atomic<uint32_t> g_tsCounter[JBXV_ENC_NUM];

inline std::atomic<uint32_t> g_idrPending[JBXV_ENC_NUM];

inline std::mutex g_bucketLock[JBXV_ENC_NUM + 1u]; // the last one serves the MJPEG record

inline std::mutex &BucketLock(const JbxvEncMgnt *rec)
{
    uint32_t i = rec->encIdx < JBXV_ENC_NUM ? rec->encIdx : JBXV_ENC_NUM;
    return g_bucketLock[i];
}

inline uint32_t *Cfg(JbxvEncMgnt *rec)
{
    return rec->config;
}

inline uint32_t Now()
{
    return JbxvCodecNow();
}

using jbxv_codec::SendLocal;

class IdxLock {
public:
    explicit IdxLock(uint32_t idx) : sem_(JBXV_CodecGetEncSemByIdx(idx))
    {
        if (sem_ != nullptr) {
            JBXV_sm_p(sem_);
        }
    }
    ~IdxLock()
    {
        if (sem_ != nullptr) {
            JBXV_sm_v(sem_);
        }
    }
    IdxLock(const IdxLock &) = delete;
    IdxLock &operator=(const IdxLock &) = delete;
    bool ok() const
    {
        return sem_ != nullptr;
    }

private:
    OsSem *sem_;
};

inline void EnsureLinkMapSem()
{
    std::call_once(g_linkMapSemOnce, [] {
        if (JbxvSemCreate(&g_linkMapSem, 0, 1u) != 0) {
            CODEC_LOG_ERR("Create g_jbxvCodecEncImgNoLinkMapSem Fail!");
            return;
        }
        g_linkMapSemOk = true;
    });
}

class MapLock {
public:
    MapLock()
    {
        EnsureLinkMapSem();
        if (g_linkMapSemOk) {
            JBXV_sm_p(&g_linkMapSem);
        }
    }
    ~MapLock()
    {
        if (g_linkMapSemOk) {
            JBXV_sm_v(&g_linkMapSem);
        }
    }
    MapLock(const MapLock &) = delete;
    MapLock &operator=(const MapLock &) = delete;
};

inline uint32_t MaxBitRateOf(uint32_t bitRate)
{
    uint64_t triple = static_cast<uint64_t>(bitRate) * 3u;
    return triple >= 2u * kMaxBitRate ? kMaxBitRate : static_cast<uint32_t>(triple / 2u);
}

}  // namespace jbxv_enc

#endif  // JBXV_CODEC_ENC_INTERNAL_H
