// Device lookups, the sub-device maps, port state and the sub-device lists (audio_device.h).
// Every walk of the capacity tables holds their lock; messages and logs go out after it is
// released.
#include "aud_msg_ids.h"
#include "audio_device.h"

#include <cstring>
#include <mutex>

#include "aud_engine_msg.h"
#include "audm_dev_caps_internal.h"
#include "audm_log.h"

namespace {

using audm_caps::Table;

constexpr uint32_t kInnerMicKind = 5u;

using Guard = std::lock_guard<std::mutex>;

template <typename Match>
AudmDevCapacity *Find(Table &t, Match match)
{
    Guard lock(audm_caps::Mutex());
    for (AudmDevCapacity &e : t.slots) {
        if (e.slotUsed != 0u && match(e)) {
            return &e;
        }
    }
    return nullptr;
}

struct MapSlot {
    uint32_t equipId;
    uint32_t adaptId;
    uint32_t portId;
    bool valid;
};

template <uint32_t N>
struct EquipMap {
    std::once_flag once;
    MapSlot slots[N];
};
EquipMap<AUDM_IN_EQUIP_NUM> g_inMap;
EquipMap<AUDM_OUT_EQUIP_NUM> g_outMap;

// A map is built once, by its first lookup from whichever thread.
template <uint32_t N>
uint32_t EquipOf(EquipMap<N> &map, Table &t, uint32_t subDev)
{
    if (subDev >= N) {
        return N;
    }
    std::call_once(map.once, [&] {
        Guard lock(audm_caps::Mutex());
        for (const AudmDevCapacity &e : t.slots) {
            if (e.slotUsed == 0u) {
                continue;
            }
            const uint32_t n = e.subDevNum < AUDM_SUB_DEV_MAX ? e.subDevNum : AUDM_SUB_DEV_MAX;
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t num = e.subDevs[k].subDev;
                if (num < N) {
                    map.slots[num] = MapSlot{e.subDevs[k].equipId, e.adaptId, e.portId, true};
                }
            }
        }
    });
    return map.slots[subDev].valid ? map.slots[subDev].equipId : N;
}

// What an update changed, read under the lock and reported after it.
struct Change {
    bool changed = false;
    uint32_t portId = 0;
    char name[AUDM_DEV_NAME_LEN] = {0};
};

Change Update(Table &t, uint32_t adaptId, uint32_t state, uint8_t AudmDevCapacity::*field)
{
    Change c;
    Guard lock(audm_caps::Mutex());
    for (AudmDevCapacity &e : t.slots) {
        if (e.slotUsed == 0u || e.adaptId != adaptId) {
            continue;
        }
        // The new state is compared as given: 5 differs from a stored 1 and is stored as 1.
        if (static_cast<uint32_t>(e.*field) != state) {
            e.*field = state != 0u ? 1u : 0u;
            c.changed = true;
            c.portId = e.portId;
            std::memcpy(c.name, e.devName, sizeof(c.name));
            c.name[sizeof(c.name) - 1u] = '\0';
        }
        break;
    }
    return c;
}

struct Report {
    const char *changeLine;
    const char *errLine;
    uint16_t msgId;
};

const Report kInPlug = {"audio update in port[%s:%u] plug[%u].", "Send port plug state err[0x%x]. port[%u] plug[%u]",
                        AUDS_MSG_SYS_INPUT_DEV_EVENT};
const Report kInUse = {"audio update in port[%s:%u] use[%u].", "Send port use state err[0x%x]. port[%u] use[%u]",
                       AUDS_MSG_SYS_INPUT_DEV_EVENT};
const Report kOutPlug = {"audio update out port[%s:%u] plug[%u].",
                         "Send port plug state err[0x%x]. port[%u] plug[%u]", AUDS_MSG_SYS_OUTPUT_DEV_EVENT};
const Report kOutUse = {"audio update out port[%s:%u] use[%u].", "Send port use state err[0x%x]. port[%u] use[%u]",
                        AUDS_MSG_SYS_OUTPUT_DEV_EVENT};

void UpdateAndReport(Table &t, uint32_t adaptId, uint32_t state, uint8_t AudmDevCapacity::*field, const Report &r)
{
    const Change c = Update(t, adaptId, state, field);
    if (!c.changed) {
        return;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    (void)AudsSlaveLog(1, __FILE__, __LINE__, r.changeLine, c.name, adaptId, state);
    if (c.portId == 0u) {
        return;
    }
    AudSerMsg m;
    std::memset(&m, 0, sizeof(m));
    m.uwMsgID = r.msgId;
    m.sdwParam1 = static_cast<intptr_t>(c.portId);
    const uint32_t ret = AudsSendSimpleMsgToAudmCtrl(&m);
    if (ret != 0u) {
        (void)AudsSlaveLog(3, __FILE__, __LINE__, r.errLine, ret, c.portId, state);
    }
#pragma GCC diagnostic pop
}

uint8_t PluggedOf(Table &t, uint32_t adaptId)
{
    Guard lock(audm_caps::Mutex());
    for (const AudmDevCapacity &e : t.slots) {
        if (e.slotUsed != 0u && e.adaptId == adaptId) {
            return e.plugged;
        }
    }
    return 0u;
}

void ListSubDevs(Table &t, AudmSubDevList *list, bool skipType5)
{
    if (list == nullptr) {
        AUDM_CHECK_PTR_LOG("subDevList");
        return;
    }
    Guard lock(audm_caps::Mutex());
    for (const AudmDevCapacity &e : t.slots) {
        if (e.slotUsed == 0u || (skipType5 && e.dev == kInnerMicKind)) {
            continue;
        }
        const uint32_t n = e.subDevNum < AUDM_SUB_DEV_MAX ? e.subDevNum : AUDM_SUB_DEV_MAX;
        for (uint32_t k = 0; k < n && list->count < AUDM_SUB_DEV_LIST_MAX; ++k) {
            list->items[list->count++] = AudmSubDevItem{e.subDevs[k].equipId, e.subDevs[k].subDevName};
        }
    }
}

}  // namespace

extern "C" {

AudmDevCapacity *AudmGetInDevCapByPortId(uint32_t portId)
{
    return Find(audm_caps::In(), [portId](const AudmDevCapacity &e) { return e.portId == portId; });
}

AudmDevCapacity *AudmGetOutDevCapByPortId(uint32_t portId)
{
    return Find(audm_caps::Out(), [portId](const AudmDevCapacity &e) { return e.portId == portId; });
}

AudmDevCapacity *AudmGetInDevCapByAdaptId(uint32_t adaptId)
{
    return Find(audm_caps::In(), [adaptId](const AudmDevCapacity &e) { return e.adaptId == adaptId; });
}

AudmDevCapacity *AudmGetOutDevCapByAdaptId(uint32_t adaptId)
{
    return Find(audm_caps::Out(), [adaptId](const AudmDevCapacity &e) { return e.adaptId == adaptId; });
}

AudmDevCapacity *AudmGetInDevCapByEquipId(uint32_t equipId)
{
    return Find(audm_caps::In(), [equipId](const AudmDevCapacity &e) {
        const uint32_t n = e.subDevNum < AUDM_SUB_DEV_MAX ? e.subDevNum : AUDM_SUB_DEV_MAX;
        for (uint32_t k = 0; k < n; ++k) {
            if (e.subDevs[k].equipId == equipId) {
                return true;
            }
        }
        return false;
    });
}

AudmDevCapacity *AudmGetInDevCapByDeviceId(const AudWChar *id)
{
    if (id == nullptr) {
        IAEDebugLog(3u, __FILE__, __LINE__, "Get InCap ByDeviceId deviceId null");
        return nullptr;
    }
    AudmDevCapacity *e =
        Find(audm_caps::In(), [id](const AudmDevCapacity &c) { return audm_caps::SameDeviceId(c, id); });
    if (e == nullptr) {
        IAEDebugLog(3u, __FILE__, __LINE__, "GetInCapByDeviceId faill");
    }
    return e;
}

AudmDevCapacity *AudmGetOutDevCapByDeviceId(const AudWChar *id)
{
    if (id == nullptr) {
        return nullptr;
    }
    return Find(audm_caps::Out(), [id](const AudmDevCapacity &c) { return audm_caps::SameDeviceId(c, id); });
}

uint32_t AudmInEquipIdToPort(uint32_t subDev)
{
    return EquipOf(g_inMap, audm_caps::In(), subDev);
}

uint32_t AudmOutEquipIdToPort(uint32_t subDev)
{
    return EquipOf(g_outMap, audm_caps::Out(), subDev);
}

void AudUpdateInPortPlug(uint32_t adaptId, uint32_t state)
{
    UpdateAndReport(audm_caps::In(), adaptId, state, &AudmDevCapacity::plugged, kInPlug);
}

void AudUpdateInPortUse(uint32_t adaptId, uint32_t state)
{
    UpdateAndReport(audm_caps::In(), adaptId, state, &AudmDevCapacity::used, kInUse);
}

void AudUpdateOutPortPlug(uint32_t adaptId, uint32_t state)
{
    if (adaptId <= AUDM_OUT_ADAPT_MAX) {
        UpdateAndReport(audm_caps::Out(), adaptId, state, &AudmDevCapacity::plugged, kOutPlug);
    }
}

void AudUpdateOutPortUse(uint32_t adaptId, uint32_t state)
{
    if (adaptId <= AUDM_OUT_ADAPT_MAX) {
        UpdateAndReport(audm_caps::Out(), adaptId, state, &AudmDevCapacity::used, kOutUse);
    }
}

uint8_t AudIsInPortPlugged(uint32_t adaptId)
{
    return PluggedOf(audm_caps::In(), adaptId);
}

uint8_t AudIsOutPortPlugged(uint32_t adaptId)
{
    return PluggedOf(audm_caps::Out(), adaptId);
}

void AudmListInSubDevs(AudmSubDevList *list, bool skipType5)
{
    ListSubDevs(audm_caps::In(), list, skipType5);
}

void AudmListOutSubDevs(AudmSubDevList *list)
{
    ListSubDevs(audm_caps::Out(), list, false);
}

void AudmPrintSubDevList(const AudmSubDevList *list, AudStrBuff *text, const char *title)
{
    if (list == nullptr || text == nullptr) {
        AUDM_CHECK_PTR_LOG("subDevList");
        return;
    }
    AudStrBuffAppend(text, ">> <%s>--------------------------------------------\n", title != nullptr ? title : "");
    const uint32_t n = list->count < AUDM_SUB_DEV_LIST_MAX ? list->count : AUDM_SUB_DEV_LIST_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        const char *name = list->items[i].name != nullptr ? list->items[i].name : "";
        AudStrBuffAppend(text, "  |  %3u : %-20s", list->items[i].equipId, name);
        if ((i + 1u) % 3u == 0u) {
            AudStrBuffAppend(text, "\r\n");
        }
    }
    AudStrBuffAppend(text, "\r\n");
}

bool AudmSubDevListHas(const AudmSubDevList *list, uint32_t equipId)
{
    if (list == nullptr) {
        return false;
    }
    const uint32_t n = list->count < AUDM_SUB_DEV_LIST_MAX ? list->count : AUDM_SUB_DEV_LIST_MAX;
    for (uint32_t i = 0; i < n; ++i) {
        if (list->items[i].equipId == equipId) {
            return true;
        }
    }
    return false;
}

}  // extern "C"
