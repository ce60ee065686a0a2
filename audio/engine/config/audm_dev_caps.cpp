// The two device capacity tables and their operations (audm_dev_caps.h). One mutex guards both
// tables: the device monitor's threads add and delete entries while the engine's tasks walk them.
#include "audm_dev_caps.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "audm_dev_caps_internal.h"
#include "audm_log.h"
#include "vyra_audio_dev_monitor.h"

namespace audm_caps {
namespace {

// Keeps the input and output device tables, plus two growing lists of port types and up-stream
// pairs, behind one mutex. The helpers work on whichever table they are given, and the C functions
// at the end mostly pick the input or output table and forward to them. The helpers that touch a
// table or a list take the mutex themselves, so they must not be called with it held. Deleting an
// entry zeroes its slot in place, so tables can have holes and walks test slotUsed instead of
// stopping at the count. Readers get either pointers into the live slots or copies made under the
// lock, and the answer records are filled from an entry without locking.
struct Lists {
    std::vector<uint32_t> ports;
    std::vector<AudmUpStreamPort> upStream;
};

std::mutex g_mu;
Table g_in;
Table g_out;
// Allocated on first use and never freed, so the lists outlive static destruction. Callers hold
// g_mu while they use the vectors.
Lists &L()
{
    static Lists *lists = new Lists;
    return *lists;
}

// Separate arrays for input and output let one thread hold both lists at once. A further call for
// the same table on that thread overwrites the earlier list.
thread_local AudmDevCapacity *t_inList[AUDM_DEV_CAPS_MAX];
thread_local AudmDevCapacity *t_outList[AUDM_DEV_CAPS_MAX];

AudmDevCapacity **ListOf(Table &t, AudmDevCapacity **list, uint32_t *count)
{
    std::lock_guard<std::mutex> lock(g_mu);
    uint32_t n = 0;
    for (AudmDevCapacity &e : t.slots) {
        if (e.slotUsed != 0u) {
            list[n++] = &e;
        }
    }
    // Clears pointers left by an earlier, longer list. With all 25 slots used no null follows the
    // last entry, so walk by the count.
    for (uint32_t i = n; i < AUDM_DEV_CAPS_MAX; ++i) {
        list[i] = nullptr;
    }
    if (count != nullptr) {
        *count = t.count;
    }
    return list;
}

// Takes the first free slot, so slot order need not be order of arrival: after slots 0, 1 and 2
// are filled and 1 is deleted, the next device lands in slot 1 and the call returns 3. Port ids
// are not compared, so the same device added twice takes two slots.
uint32_t Add(Table &t, const AudmDevCapacity *entry, const char *func)
{
    if (entry == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", func, "devCap");
        return 0u;
    }
    std::lock_guard<std::mutex> lock(g_mu);
    if (t.count >= AUDM_DEV_CAPS_MAX) {
        return 0u;
    }
    for (AudmDevCapacity &e : t.slots) {
        if (e.slotUsed == 0u) {
            std::memcpy(&e, entry, sizeof(e));
            // Set after the copy, which would otherwise bring in the caller's own slotUsed value.
            e.slotUsed = 1u;
            return ++t.count;
        }
    }
    return t.count;
}

// Does not stop at the first match, so duplicates of a port id go too. The other entries stay
// where they are, which keeps pointers to them on the same device.
void Del(Table &t, uint32_t portId)
{
    std::lock_guard<std::mutex> lock(g_mu);
    for (AudmDevCapacity &e : t.slots) {
        if (e.slotUsed != 0u && e.portId == portId) {
            std::memset(&e, 0, sizeof(e));
            if (t.count > 0u) {
                --t.count;
            }
        }
    }
}

uint32_t CountJacks(const Table &t)
{
    std::lock_guard<std::mutex> lock(g_mu);
    uint32_t n = 0;
    for (const AudmDevCapacity &e : t.slots) {
        n += (e.slotUsed != 0u && e.phyJack == 1u) ? 1u : 0u;
    }
    return n;
}

// A name too long for the buffer is cut, not refused: with size 5, "Headset" is copied as "Head"
// plus the terminator. When 0 is returned, dst is left as it was.
uint32_t PluggedJackName(const Table &t, char *dst, uint32_t size)
{
    if (dst == nullptr || size < 1u || size > AUDM_DEV_NAME_LEN) {
        return 0u;
    }
    std::lock_guard<std::mutex> lock(g_mu);
    for (const AudmDevCapacity &e : t.slots) {
        if (e.slotUsed != 0u && e.phyJack == 1u && e.plugged != 0u) {
            size_t len = strnlen(e.devName, sizeof(e.devName) - 1u);
            if (len >= size) {
                len = size - 1u;
            }
            std::memcpy(dst, e.devName, len);
            dst[len] = '\0';
            return 1u;
        }
    }
    return 0u;
}

// A full table needs room for 25 entries of 17472 bytes, 436800 in all, which is a lot for a
// thread's stack. A result equal to max does not tell whether more entries were left out.
uint32_t CopyAll(const Table &t, AudmDevCapacity *out, uint32_t max)
{
    if (out == nullptr) {
        return 0u;
    }
    std::lock_guard<std::mutex> lock(g_mu);
    uint32_t n = 0;
    for (const AudmDevCapacity &e : t.slots) {
        if (n < max && e.slotUsed != 0u) {
            std::memcpy(&out[n++], &e, sizeof(e));
        }
    }
    return n;
}

// If several entries share the port id, the one in the lowest slot is copied.
uint32_t CopyByPort(const Table &t, uint32_t portId, AudmDevCapacity *out)
{
    if (out == nullptr) {
        return 0u;
    }
    std::lock_guard<std::mutex> lock(g_mu);
    for (const AudmDevCapacity &e : t.slots) {
        if (e.slotUsed != 0u && e.portId == portId) {
            std::memcpy(out, &e, sizeof(e));
            return 1u;
        }
    }
    return 0u;
}

// What both answer records carry: kind, port id, name, jack and plug words, the sub-device
// numbers and names, default and mute. False (the record zero) for null arguments or a name that
// does not fit.
template <typename Rsp>
bool FillCommon(const AudmDevCapacity *e, Rsp *rsp, const char *func)
{
    if (e == nullptr || rsp == nullptr) {
        AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", func, "devCap");
        return false;
    }
    // Zeroing first leaves the unused sub-device names as empty strings and the fields the caller
    // does not set at 0.
    std::memset(rsp, 0, sizeof(*rsp));
    rsp->devType = e->dev;
    rsp->portId = e->portId;
    rsp->phyJack = e->phyJack;
    rsp->plugDetect = e->plugDetect;
    rsp->subDevNum = e->subDevNum;
    rsp->isDefault = e->isDefault;
    rsp->mute = e->isMuted;
    // Bounds the walk to the entry's array: a subDevNum of 40 would still read only 32
    // sub-devices.
    const uint32_t n = e->subDevNum < AUDM_SUB_DEV_MAX ? e->subDevNum : AUDM_SUB_DEV_MAX;
    bool ok = strnlen(e->devName, AUDM_DEV_NAME_LEN) < VYRA_AUDIO_DEV_NAME_LEN;
    if (ok) {
        // The length was checked to be below the destination size, so the added 1 carries the
        // terminator across.
        std::memcpy(rsp->name, e->devName, strnlen(e->devName, AUDM_DEV_NAME_LEN) + 1u);
    }
    for (uint32_t i = 0; ok && i < n; ++i) {
        rsp->subDevIds[i] = e->subDevs[i].subDev;
        const size_t len = strnlen(e->subDevs[i].subDevName, AUDM_DEV_NAME_LEN);
        if (len >= VYRA_AUDIO_DEV_NAME_LEN) {
            AUDM_LOGE("[%s]set Input sebDev Name err. subdev[%d]", func, static_cast<int>(i));
            ok = false;
            break;
        }
        std::memcpy(rsp->subDevNames[i], e->subDevs[i].subDevName, len + 1u);
    }
    // A name may fail after other fields were written; wiping the record keeps a half-filled
    // answer from being sent.
    if (!ok) {
        std::memset(rsp, 0, sizeof(*rsp));
    }
    return ok;
}

}  // namespace

Table &In() { return g_in; }
Table &Out() { return g_out; }
std::mutex &Mutex() { return g_mu; }

void AppendSupportedPort(uint32_t portType)
{
    std::lock_guard<std::mutex> lock(g_mu);
    L().ports.push_back(portType);
}

void AppendUpStream(uint32_t key, uint32_t inport)
{
    std::lock_guard<std::mutex> lock(g_mu);
    L().upStream.push_back(AudmUpStreamPort{key, inport});
}

// Slots and count are reset under one lock, so no reader holding it sees one without the other.
void Restart(Table &t)
{
    std::lock_guard<std::mutex> lock(g_mu);
    std::memset(t.slots, 0, sizeof(t.slots));
    t.count = 0;
}

// Writes at index count without looking for a free slot, so the used slots must be contiguous from
// 0, as they are when filling after Restart. With slots 0 and 2 used, count is 2 and slot 2 would
// be overwritten; Add is the one that copes with holes.
uint32_t Store(Table &t, const AudmDevCapacity &entry)
{
    std::lock_guard<std::mutex> lock(g_mu);
    if (t.count >= AUDM_DEV_CAPS_MAX) {
        return 0u;
    }
    AudmDevCapacity &slot = t.slots[t.count];
    std::memcpy(&slot, &entry, sizeof(slot));
    slot.slotUsed = 1u;
    return ++t.count;
}

}  // namespace audm_caps

using audm_caps::In;
using audm_caps::Out;

extern "C" {

// Restart locks the mutex itself and the mutex is not recursive, so both calls come before the
// guard. The clearing is therefore not one atomic step: another thread can find the tables empty
// and the lists still filled.
void AudmDevCapsClear(void)
{
    audm_caps::Restart(In());
    audm_caps::Restart(Out());
    std::lock_guard<std::mutex> lock(audm_caps::Mutex());
    // Swapping with a temporary releases the storage, which clear() would keep.
    std::vector<uint32_t>().swap(audm_caps::L().ports);
    std::vector<AudmUpStreamPort>().swap(audm_caps::L().upStream);
}

AudmDevCapacity **AudmGetInputDevCaps(uint32_t *count)
{
    return audm_caps::ListOf(In(), audm_caps::t_inList, count);
}

AudmDevCapacity **AudmGetOutputDevCaps(uint32_t *count)
{
    return audm_caps::ListOf(Out(), audm_caps::t_outList, count);
}

// The pointer leads into the vector and is used after the lock is released. A later append may
// move the storage and a clear frees it, so it holds only until then. An empty list gives null.
AudmUpStreamPort *AudmGetAndroidRemoteCaps(uint32_t *count)
{
    std::lock_guard<std::mutex> lock(audm_caps::Mutex());
    std::vector<AudmUpStreamPort> &v = audm_caps::L().upStream;
    if (count != nullptr) {
        *count = static_cast<uint32_t>(v.size());
    }
    return v.empty() ? nullptr : v.data();
}

// The same lifetime applies as for the up-stream pairs: the pointer ends with the next append or
// clear.
uint32_t *AudmGetPortSupportList(uint32_t *count)
{
    std::lock_guard<std::mutex> lock(audm_caps::Mutex());
    std::vector<uint32_t> &v = audm_caps::L().ports;
    if (count != nullptr) {
        *count = static_cast<uint32_t>(v.size());
    }
    return v.empty() ? nullptr : v.data();
}

// Passes its own name down, so a null entry is logged under the public function and not under Add.
uint32_t AudmAddInDeviceCapacity(const AudmDevCapacity *entry)
{
    return audm_caps::Add(In(), entry, __FUNCTION__);
}

uint32_t AudmAddOutDeviceCapacity(const AudmDevCapacity *entry)
{
    return audm_caps::Add(Out(), entry, __FUNCTION__);
}

void AudmDelInDeviceCapacity(uint32_t portId)
{
    audm_caps::Del(In(), portId);
}

void AudmDelOutDeviceCapacity(uint32_t portId)
{
    audm_caps::Del(Out(), portId);
}

// The board is asked before the lock is taken, so the tables are not held up by that call. Unlike
// deletion by port id, it stops after one entry.
void AudmDelSideTypecCapacity(void)
{
    if (AudioBspCheckSideTypecSupport() != 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(audm_caps::Mutex());
    audm_caps::Table &t = In();
    for (AudmDevCapacity &e : t.slots) {
        if (e.slotUsed != 0u && e.portType == AUDM_PORT_AI_TYPEC3) {
            std::memset(&e, 0, sizeof(e));
            if (t.count > 0u) {
                --t.count;
            }
            return;
        }
    }
}

uint32_t AudmCountJackInputs(void)
{
    return audm_caps::CountJacks(In());
}

uint32_t AudmCountJackOutputs(void)
{
    return audm_caps::CountJacks(Out());
}

uint32_t AudmGetPluggedJackInputName(char *dst, uint32_t size)
{
    return audm_caps::PluggedJackName(In(), dst, size);
}

uint32_t AudmGetPluggedJackOutputName(char *dst, uint32_t size)
{
    return audm_caps::PluggedJackName(Out(), dst, size);
}

uint32_t AudmCopyInputDevCaps(AudmDevCapacity *out, uint32_t max)
{
    return audm_caps::CopyAll(In(), out, max);
}

uint32_t AudmCopyOutputDevCaps(AudmDevCapacity *out, uint32_t max)
{
    return audm_caps::CopyAll(Out(), out, max);
}

uint32_t AudmCopyInDevCapByPortId(uint32_t portId, AudmDevCapacity *out)
{
    return audm_caps::CopyByPort(In(), portId, out);
}

uint32_t AudmCopyOutDevCapByPortId(uint32_t portId, AudmDevCapacity *out)
{
    return audm_caps::CopyByPort(Out(), portId, out);
}

// Takes no lock, so pass a copy from one of the Copy functions, or hold the tables' lock. It may
// be called with that lock held.
uint32_t AudmFillInDevCapRsp(const AudmDevCapacity *entry, VyraAudioInDevCap *rsp)
{
    if (!audm_caps::FillCommon(entry, rsp, "AudmGetInputDevCaps")) {
        return 1u;
    }
    rsp->gainCtrl = entry->gainCtrl;
    rsp->enableCtrl = entry->enableCtrl;
    rsp->volDisplay = entry->volDisplay;
    rsp->micInput = entry->micInput;
    // The volume is a percentage, so 0 to 100 fits in the byte; the cast keeps just the low eight
    // bits.
    rsp->gainLevel = static_cast<uint8_t>(entry->volume);
    return 0u;
}

uint32_t AudmFillOutDevCapRsp(const AudmDevCapacity *entry, VyraAudioOutDevCaps *rsp)
{
    if (!audm_caps::FillCommon(entry, rsp, "AudmGetOutputDevCaps")) {
        return 1u;
    }
    rsp->connectState = entry->plugged;
    rsp->volume = static_cast<uint8_t>(entry->volume);
    return 0u;
}

// While this is held, the same thread must not call the add, delete, list, count or copy
// functions, which would lock the mutex again. The thread that locked must also be the one to
// unlock.
void AudmDevCapsLock(void)
{
    audm_caps::Mutex().lock();
}

void AudmDevCapsUnlock(void)
{
    audm_caps::Mutex().unlock();
}

}  // extern "C"
