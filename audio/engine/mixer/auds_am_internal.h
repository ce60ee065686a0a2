// The automixer's parts shared between its files.
#ifndef AUDS_AM_INTERNAL_H
#define AUDS_AM_INTERNAL_H

#include <cstdint>

#include "acm_volume.h"
#include "auds_automixer.h"
#include "audm_log.h"

#define AM_LOGE(...) AUDS_LOG(AUDM_LOG_LEVEL_ERR, __VA_ARGS__)
#define AM_LOGW(...) AUDS_LOG(AUDM_LOG_LEVEL_WARN, __VA_ARGS__)
#define AM_LOGI(...) AUDS_LOG(AUDM_LOG_LEVEL_INFO, __VA_ARGS__)
#define AM_CHECK_PTR(fn, name) AM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", (fn), (name))

namespace audam {

constexpr uint32_t kTaskId = 8u;
constexpr uint32_t kEquipSoftMic = 30u;
constexpr uint32_t kEquipAmLeft = 92u;
constexpr uint32_t kEquipAmRight = 94u;

AudAMTaskCtx &Ctx();
uint32_t Send(uint32_t src, uint32_t dst, uint16_t id, intptr_t p1, int32_t p2);
// Posts channels x samples of planar data in a node of the 8 ms pool to queue: 0, or the code.
uint32_t PostFrame(const int16_t *data, uint32_t channels, uint32_t samples, uint32_t queue);

void SetEquipLevel(uint32_t equip, const AudVolInfo &vol);
AudVolInfo *EquipLevel(uint32_t equip);
int32_t EquipDisplay(uint32_t equip);
int32_t EquipGainVal(uint32_t equip);

}  // namespace audam

#endif
