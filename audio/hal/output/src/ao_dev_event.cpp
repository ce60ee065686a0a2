// Device events of the output side: USB speakers (a list of the attached ones, the latest
// playing, the earliest remaining taking over), the line-out jack, and every other port type
// through its configured device: open or close, rate change, map flags and the port state.
#include <cstring>

#include "ao_dev_event.h"
#include "aud_hal_clock.h"
#include "aud_hal_names.h"

namespace {

// Values of event->portType. USB speakers and line-out have handlers of their own for connect
// changes, while the soft speaker takes the general path but is not reported through TellPort.
constexpr uint32_t kPortTypeUsbSpk = 17;
constexpr uint32_t kPortTypeLineOut = 9;
constexpr uint32_t kPortTypeSoftSpk = 23;
// The two equipments of the USB speaker; both are switched to the same value on every presence
// change.
constexpr uint32_t kUsbSpkEquipL = 25;
constexpr uint32_t kUsbSpkEquipR = 26;
// Pause between closing the USB device and the next open, used on insertion as well as on removal
// of the playing card.
constexpr uint32_t kSwitchWaitMs = 10;

// The event is valid only while used is true: removal clears the flag alone and leaves the old
// event in place.
struct UsbSpkSlot {
    bool used;
    AudMonitEventInfo event;
};
// Touched only on the engine's output task.
UsbSpkSlot g_usbSpk[AO_USB_SPK_SLOTS];

// All USB speakers share this one device record, so a new one can play only after the current one
// has been closed.
AudPcmDevInfo &UsbSpkDevice()
{
    return AoState().devices[AO_PCM_USB_SPK];
}

// Clears every slot holding the card, so a card announced twice disappears with one removal. A
// card that is not listed changes nothing.
void RemoveUsbSpk(int32_t cardId)
{
    for (uint32_t i = 0; i < AO_USB_SPK_SLOTS; ++i) {
        if (g_usbSpk[i].used && g_usbSpk[i].event.cardId == cardId) {
            g_usbSpk[i].used = false;
            AUD_HAL_INFO("delete USB SPK device info index = %d", static_cast<int>(i));
        }
    }
}

// The parameters go into the record first because the open call receives nothing but the record.
// Non-zero means the open failed.
uint32_t StartUsbSpk(const AudMonitEventInfo *event)
{
    AudPcmDevInfo &d = UsbSpkDevice();
    AudHalSetPcmDevParam(&d, event, AUD_PCM_DIRECT_OUT);
    return AudHalOpenPcmDev(&d);
}

// Takes the lowest used slot and tries to open it. A failure removes that card from the list
// before the next pass, so the loop must end after at most ten failures. Example: slot 0 holds
// card 3 and slot 2 card 5; if card 3 fails, slot 0 is cleared and card 5 is tried.
void FallBackToListedUsbSpk()
{
    for (;;) {
        // Reset on every pass, so that 0 is the last card id reported when the list runs out.
        AudHalSetUsbSpkCardId(0);
        const UsbSpkSlot *next = nullptr;
        for (const UsbSpkSlot &slot : g_usbSpk) {
            if (slot.used) {
                next = &slot;
                break;
            }
        }
        if (next == nullptr) {
            AudUsbSpkPortEventStatus(AO_PCM_USB_SPK, 0);
            return;
        }
        // A copy, so the card id passed to RemoveUsbSpk below does not depend on the slot being
        // cleared.
        const AudMonitEventInfo event = next->event;
        uint32_t ret = StartUsbSpk(&event);
        if (ret != 0) {
            AUD_HAL_ERROR("open next USB SPK filad, ret[%d] ", static_cast<int>(ret));
            RemoveUsbSpk(event.cardId);
            continue;
        }
        AudHalSetUsbSpkCardId(UsbSpkDevice().cardId);
        AudUsbSpkPortEventStatus(AO_PCM_USB_SPK, 1);
        AUD_HAL_INFO("open next USB SPK success");
        return;
    }
}

// Removal drops the card from the list and touches playback only if that card is the one in the
// device record. Insertion lists the card, closes the current speaker and opens the new one, with
// the list as fallback.
void UsbSpkEvent(const AudMonitEventInfo *event)
{
    AudPcmDevInfo &d = UsbSpkDevice();
    if (event->insert == 0) {
        RemoveUsbSpk(event->cardId);
        // The event's card id is signed and the record's is unsigned, hence the cast. Removing a
        // speaker that is merely listed leaves the playing one undisturbed.
        if (static_cast<uint32_t>(event->cardId) == d.cardId) {
            (void)AudHalClosePcmDev(&d);
            AudHalSleepMs(kSwitchWaitMs);
            FallBackToListedUsbSpk();
        }
        return;
    }
    // Takes the first free slot. With all ten in use the speaker is still opened below, but it is
    // not listed and so cannot be fallen back to later.
    for (uint32_t i = 0; i < AO_USB_SPK_SLOTS; ++i) {
        if (!g_usbSpk[i].used) {
            g_usbSpk[i].used = true;
            g_usbSpk[i].event = *event;
            AUD_HAL_INFO("save USB SPK device info index = %d", static_cast<int>(i));
            break;
        }
    }
    (void)AudHalClosePcmDev(&d);
    AudHalSetUsbSpkCardId(0);
    AudHalSleepMs(kSwitchWaitMs);
    uint32_t ret = StartUsbSpk(event);
    if (ret != 0) {
        // Must come before the fallback, which would otherwise find the card that just failed
        // still listed and could try it again.
        RemoveUsbSpk(event->cardId);
        FallBackToListedUsbSpk();
        AUD_HAL_ERROR("USB SPK open filad, ret[%d]", static_cast<int>(ret));
        return;
    }
    AudUsbSpkPortEventStatus(AO_PCM_USB_SPK, 1);
    AudHalSetUsbSpkCardId(d.cardId);
    AUD_HAL_INFO("USB SPK open success");
}

// Kind 0 reports a connection and kind 1 any other change of the port. A port outside the table or
// an empty callback slot drops the report silently.
void TellPort(uint32_t port, uint32_t kind, uint32_t value)
{
    const AoAdaptCallbackTable &cb = AoState().callback;
    if (port < AO_OUTPORT_NUM && cb.portEventFunc != nullptr) {
        cb.portEventFunc(port, kind, value);
    }
}

// Opens no PCM device: the insert state is passed on as command 14, then stored and reported. The
// command is sent even if no line-out is configured; only the port state and the report depend on
// the configuration.
void LineOutEvent(const AudMonitEventInfo *event)
{
    uint32_t insert = event->insert;
    (void)AoAdaptCmdControl(14, &insert);
    const AudOutPcmCap *cap = AudGetOutPcmCapByPortType(kPortTypeLineOut);
    if (cap == nullptr || cap->outPort >= AO_OUTPORT_NUM) {
        return;
    }
    // The port number is added to a base index in the shared state array, so the range check above
    // must stay ahead of this store.
    AoState().st[AO_ST_PORT_INSERT + cap->outPort].store(insert);
    TellPort(cap->outPort, 0, insert);
}

// Works in a fixed order: PCM device, map flags, port state, report. A missing configuration or a
// failed open or close returns early, so the flags and the port state then keep their previous
// values.
uint32_t PortEvent(const AudMonitEventInfo *event)
{
    HalAOInfo &s = AoState();
    const AudOutPcmCap *cap = AudGetOutPcmCapByPortType(event->portType);
    if (cap == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "config");
        return AO_ADAPT_NULL_PTR;
    }
    const AudOutDevItem *subDev = AudGetAoPcmSubDevByPortType(event->portType);
    if (subDev == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "subDev");
        return AO_ADAPT_NULL_PTR;
    }
    // A port configured without a PCM device skips this block but still gets its flags, state and
    // report.
    if (cap->openpcm != 0 && cap->dev.pcmDevID < AO_PCM_DEV_NUM) {
        AudPcmDevInfo *d = &s.devices[cap->dev.pcmDevID];
        if (event->eventType == AUD_MONIT_EVENT_SAMPLE_CHANGE) {
            AudHalPorcPcmSmapleChange(d, event);
        } else {
            AudHalSetPcmDevParam(d, event, event->direct);
            uint32_t ret = 0;
            if (event->insert != 0) {
                d->deviceIsUsed = 1;
                d->isReady.store(1);
                uint32_t rate = 0, channels = 0, format = 0;
                AudPcmGetFormat(d, &rate, &channels, &format);
                // With a rate below 8000, or a reopen already pending, nothing is opened here. ret
                // then stays 0 and the event counts as handled, with the device marked used and
                // ready.
                if (rate >= 8000 && d->needReOpen.load() == 0) {
                    ret = AudHalOpenPcmDev(d);
                }
            } else {
                ret = AudHalClosePcmDev(d);
            }
            if (ret != 0) {
                AUD_HAL_LOG(3, "ProOutPortDevEvent insert[%u] Failed to operate the PCM.", event->insert);
                return AO_ADAPT_FAILED;
            }
        }
    }
    uint32_t state = event->insert;
    // A stream without a usable rate counts as absent: insert 1 with hasRate set and rate 0 gives
    // state 0. Without hasRate the insert value stands.
    if (event->hasRate != 0 && event->pcmConfig.rate < 8000) {
        state = 0;
    }
    uint32_t first = 0;
    uint32_t count = 0;
    AudAoItemEquipRange(subDev, &first, &count);
    for (uint32_t e = first; e < first + count; ++e) {
        // The two flags are configured independently, so an item may have one, both or neither of
        // its maps switched.
        if (subDev->mapUsed != 0 && s.callback.setOutputMapUsedFunc != nullptr) {
            (void)s.callback.setOutputMapUsedFunc(e, state);
            AUD_HAL_INFO("set Output[%u] MapUsed[%u]", e, state);
        }
        if (subDev->mapEnable != 0 && s.callback.setOutputMapEnableFunc != nullptr) {
            (void)s.callback.setOutputMapEnableFunc(e, state);
            AUD_HAL_INFO("set Output[%u] enable[%u]", e, state);
        }
    }
    if (subDev->outPort < AO_OUTPORT_NUM) {
        // Stored before the callback runs, so a callback that reads the port state finds the new
        // value.
        s.st[AO_ST_PORT_INSERT + subDev->outPort].store(state);
    }
    if (event->portType != kPortTypeSoftSpk) {
        TellPort(subDev->outPort, event->eventType != AUD_MONIT_EVENT_CONNECT_CHANGE ? 1u : 0u, state);
    }
    // HDMI1's output enable is worked out again from the current main output type whenever that
    // port has an event.
    if (subDev->outPort == AO_PORT_HDMI1) {
        AudAoSwitchHdmi1OutEnable(s.mainOutPutType.load());
    }
    return AO_ADAPT_OK;
}

// Sets used first, then enable, and stops at the first failure. An empty callback slot counts as a
// failure, unlike in PortEvent, which skips it. Returns 0 or 1, not the callback's own code.
uint32_t SetOutEquipMap(const AoAdaptCallbackTable &cb, uint32_t equip, uint32_t value)
{
    int32_t ret = cb.setOutputMapUsedFunc != nullptr ? cb.setOutputMapUsedFunc(equip, value) : AO_ADAPT_NULL_PTR;
    if (static_cast<uint32_t>(ret) != AO_ADAPT_OK) {
        AUD_HAL_ERROR("set Output[%u] MapUsed  failed, ret[%d]", equip, ret);
        return 1;
    }
    ret = cb.setOutputMapEnableFunc != nullptr ? cb.setOutputMapEnableFunc(equip, value) : AO_ADAPT_NULL_PTR;
    if (static_cast<uint32_t>(ret) != AO_ADAPT_OK) {
        AUD_HAL_ERROR("set Output[%u] MapEnable  failed, ret[%d]", equip, ret);
        return 1;
    }
    return 0;
}

}  // namespace

void AudUsbSpkPortEventStatus(uint32_t device, uint32_t inserted)
{
    AUD_HAL_INFO("Usb SpkPort EventStatus port[%u],Insert[%u]", device, inserted);
    if (device != AO_PCM_USB_SPK) {
        return;
    }
    HalAOInfo &s = AoState();
    s.st[AO_ST_PORT_INSERT + AO_PORT_USB_SPK].store(inserted);
    TellPort(AO_PORT_USB_SPK, 0, inserted);
    // A failure on the left equipment is only logged; the right one and the automatic output are
    // still updated.
    if (SetOutEquipMap(s.callback, kUsbSpkEquipL, inserted) != 0) {
        AUD_HAL_ERROR("set usb spk L failed, ret[%d]", 1);
    }
    if (SetOutEquipMap(s.callback, kUsbSpkEquipR, inserted) != 0) {
        AUD_HAL_ERROR("set usb spk R failed, ret[%d]", 1);
    }
    AudAoProcAutoOutputModeDevChange(AO_AUTO_DEV_USB_SPK, inserted);
}

// The special handlers take connect changes only; a rate change on a USB speaker or line-out port
// goes to PortEvent. They also report success whatever the outcome, while PortEvent returns its
// own result.
uint32_t AudHaoProMonitorEvent(const AudMonitEventInfo *event)
{
    AUD_CHECK_PTR(event, AO_ADAPT_NULL_PTR);
    const char *typeName = AudsGetPortTypeEnumName(static_cast<int32_t>(event->portType));
    AUD_HAL_INFO("Aud Hao Pro Monitor Event.portType: %s", typeName != nullptr ? typeName : "");
    if (event->eventType == AUD_MONIT_EVENT_CONNECT_CHANGE && event->portType == kPortTypeUsbSpk) {
        UsbSpkEvent(event);
        return AO_ADAPT_OK;
    }
    if (event->eventType == AUD_MONIT_EVENT_CONNECT_CHANGE && event->portType == kPortTypeLineOut) {
        LineOutEvent(event);
        return AO_ADAPT_OK;
    }
    return PortEvent(event);
}

// Forgets the list only; the device record and the port states in AoState stay as they are.
void AoDevEventResetForTest(void)
{
    memset(g_usbSpk, 0, sizeof(g_usbSpk));
}

// The pointer leads into the live slot, so its contents change if the slot is emptied and filled
// again.
const AudMonitEventInfo *AoUsbSpkSlot(uint32_t index)
{
    return index < AO_USB_SPK_SLOTS && g_usbSpk[index].used ? &g_usbSpk[index].event : nullptr;
}

// Failures are logged and not returned, so callers carry on as if the id had been taken.
extern "C" void AudHalSetUsbSpkCardId(uint32_t cardId)
{
    const AoAdaptCallbackTable &cb = AoState().callback;
    if (cb.setUsbSpkCardIdFunc == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "AudAoCallback()->setUsbSpkCardIdFunc");
        return;
    }
    int32_t ret = cb.setUsbSpkCardIdFunc(cardId);
    if (static_cast<uint32_t>(ret) != AO_ADAPT_OK) {
        AUD_HAL_LOG(3, "set Play Dev[%u] MapUsed  failed, ret[%d]", cardId, ret);
    }
}
