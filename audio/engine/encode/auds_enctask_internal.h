// What the encoder sites' control handlers share with the site lifecycle: the site lookups, the
// message readers and the steps the handlers call.
#ifndef AUDS_ENCTASK_INTERNAL_H
#define AUDS_ENCTASK_INTERNAL_H

#include <stdint.h>

#include "audm_log.h"
#include "auds_enctask.h"
#include "enc_wire.h"

namespace encsite {

using encwire::RateHz;

// Codec protocol numbers.
enum : uint32_t {
    kG711u = 0, kG711a = 1, kG722_48 = 2, kG722_56 = 3, kG722_64 = 4, kG7231 = 5, kG728 = 6, kG729 = 7,
    kG729a = 8, kAacLd = 9, kAacLc = 10, kQvaLd = 11, kArm = 12, kG7221c = 13, kG7221b24 = 14, kG7221b32 = 15,
    kG719 = 16, kOpus = 17, kPcm = 18
};


inline bool NullMsg(const AudSerMsg *msg, const char *func)
{
    if (msg == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", func, "pstMsg");
        return true;
    }
    return false;
}

template <typename T>
const T *DataOf(const AudSerMsg *msg, const char *func)
{
    if (msg->sdwParam1 == 0 || msg->sdwParam2 < static_cast<int32_t>(sizeof(T))) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", func, "pstData");
        return nullptr;
    }
    return reinterpret_cast<const T *>(msg->sdwParam1);
}

inline uint32_t P1(const AudSerMsg *msg) { return static_cast<uint32_t>(msg->sdwParam1); }
inline uint32_t P2(const AudSerMsg *msg) { return static_cast<uint32_t>(msg->sdwParam2); }

// A site in use by index or by the codec port of its encode stream; null (logged) otherwise.
AudEncSiteInfo *SiteOf(uint32_t site, const char *func);
AudEncSiteInfo *SiteOfPort(uint32_t port, const char *func);
void SetSendTimeLen(AudEncSiteInfo &s);
int32_t NetAteInitParam(AudEncSiteInfo &s);
uint32_t AddEncoder(const AudSerMsg *msg);
uint32_t DelEncoder(const AudSerMsg *msg);
uint32_t SetFec(uint32_t site, float loss);

// The engine frame mode (rate mode, frame-length mode, samples per frame), kept for the logs.
extern uint32_t g_rateMode, g_frameMode, g_frameSamples;

}  // namespace encsite

#endif
