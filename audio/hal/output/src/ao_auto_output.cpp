// Which output plays: the automatic output mode (Bluetooth, USB speaker, line out, built-in
// speaker in this order of preference), the built-in speaker decision, the first HDMI output
// that plays only in HDMI mode, and the routing matrix handed to the engine.
#include "ao_state.h"

namespace {

// Picks the playing output from a pair of state slots per automatic device, one for plugged and
// one for selected. A plug change and a new output type both end in
// AudAoAutoSwitchOutPutTypeEvent, which clears the old selection, finds the first plugged device,
// tells the engine and stores the selection and mode. Then it updates the first HDMI output and
// the built-in speaker, whose decision in mode 0 reads the selection just stored. AudAOInitAOMap
// works apart from this and gives the engine the routing matrix.
std::atomic<uint32_t> &Inserted(uint32_t device)
{
    return AoState().st[AO_ST_AUTO_DEV + 2u * device];
}

std::atomic<uint32_t> &Selected(uint32_t device)
{
    return AoState().st[AO_ST_AUTO_DEV + 2u * device + 1u];
}

// Either callback may be missing and is then skipped; the results are ignored.
void SetEquipMap(const AoAdaptCallbackTable &cb, uint32_t equip, uint32_t value)
{
    if (cb.setOutputMapUsedFunc != nullptr) {
        (void)cb.setOutputMapUsedFunc(equip, value);
    }
    if (cb.setOutputMapEnableFunc != nullptr) {
        (void)cb.setOutputMapEnableFunc(equip, value);
    }
}

void UpdateInnerSpeaker(HalAOInfo &s, uint32_t mode)
{
    const AoAdaptCallbackTable &cb = s.callback;
    // Mode 1 forces the speaker on, mode 0 follows the automatic selection, and every other mode
    // turns it off.
    uint32_t on = (mode == 1u || (mode == 0u && Selected(AO_AUTO_DEV_INNER_SPK).load() != 0)) ? 1u : 0u;
    if (on != 0 && s.innerSpkOn == 0) {
        // The speaker may still hold what it played before it went off: play silence first.
        s.st[AO_ST_SPK_CLEAR_LEN].store(AO_SPK_CLEAR_CYCLES);
        // Called without a null test; AudAoAutoSwitchOutPutTypeEvent has already returned if this
        // slot is empty.
        s.st[AO_ST_SPK_CLEAR_START].store(cb.getProcTimesFunc());
        // Raised last, so whoever sees the flag finds the length and start time already stored.
        s.st[AO_ST_SPK_CLEAR_FLAG].store(1);
        AUD_HAL_INFO("clear spk data within %d times.", static_cast<int>(AO_SPK_CLEAR_CYCLES));
    }
    s.innerSpkOn = on;
    AUD_HAL_INFO("update inner spk enable %u", on);
    if (cb.setAOInfoFunc != nullptr) {
        (void)cb.setAOInfoFunc(1, &on);
    }
}

}  // namespace

uint32_t AudAOInitAOMap(void)
{
    const AoAdaptCallbackTable &cb = AoState().callback;
    if (cb.setMatrixMapFunc == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "AudAoCallback()->setMatrixMapFunc");
        return AO_ADAPT_NULL_PTR;
    }
    const AudMatrixInfo *m = AudGetMaxtrixInfoPtr();
    int32_t ret = cb.setMatrixMapFunc(m->inNodeNum, m->outNodeNum, m->inNodes, m->outNodes, m->outPortMaps);
    if (static_cast<uint32_t>(ret) != AO_ADAPT_OK) {
        AUD_HAL_ERROR("Config Board AO Matrix Failed!");
        // The engine reports success as AO_ADAPT_OK, while this function uses 0. An engine result
        // of 0 is therefore a failure and is replaced, or callers would take it for success.
        return static_cast<uint32_t>(ret) != 0 ? static_cast<uint32_t>(ret) : AO_ADAPT_FAILED;
    }
    AUD_HAL_INFO("AO map init success!!!");
    return 0;
}

void AudAoProcAutoOutputModeDevChange(uint32_t device, uint32_t inserted)
{
    AUD_HAL_INFO("Auto Output Mode Device[%d] insert[%d]", static_cast<int>(device), static_cast<int>(inserted));
    if (device >= AO_AUTO_DEV_NUM) {
        return;
    }
    Inserted(device).store(inserted);
    // Unplugging takes the same path, so the next plugged device, or the built-in speaker, takes
    // over.
    AudAoAutoSwitchOutPutTypeEvent(AoState().mainOutPutType.load());
}

void AudAoAutoSwitchOutPutTypeEvent(uint32_t mode)
{
    HalAOInfo &s = AoState();
    const AoAdaptCallbackTable &cb = s.callback;
    if (cb.getProcTimesFunc == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "halAOInfoPtr->callback.getProcTimesFunc");
        return;
    }
    uint32_t previous = AO_AUTO_DEV_INNER_SPK;
    for (uint32_t d = 0; d < AO_AUTO_DEV_NUM; ++d) {
        if (Selected(d).load() != 0) {
            previous = d;
        }
        Selected(d).store(0);
    }
    // The built-in speaker is what plays when nothing else is plugged; the engine plays it
    // without being told.
    uint32_t next = AO_AUTO_DEV_INNER_SPK;
    // Device numbers are the order of preference and the first hit ends the search: with USB
    // speaker and line out both plugged, the USB speaker is chosen.
    for (uint32_t d = 0; d < AO_AUTO_DEV_INNER_SPK; ++d) {
        if (Inserted(d).load() != 0) {
            next = d;
            break;
        }
    }
    if (next != AO_AUTO_DEV_INNER_SPK) {
        AUD_HAL_INFO("Select this device[%d] to output in auto mode.", static_cast<int>(next));
        if (cb.setNeedPlayDevFunc == nullptr) {
            AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "AudAoCallback()->setNeedPlayDevFunc");
            return;
        }
        int32_t ret = cb.setNeedPlayDevFunc(next);
        // A refusal is only logged; the device is still recorded as selected.
        if (static_cast<uint32_t>(ret) != AO_ADAPT_OK) {
            AUD_HAL_LOG(3, "set need Play Dev[%d] failed = [%d]", static_cast<int>(next), ret);
        }
    }
    uint32_t oldMode = s.mainOutPutType.load();
    AUD_HAL_INFO("Auto Play DeviceChange [%d]-> [%d]; ModeChange[%d]->[%d]", static_cast<int>(previous),
                 static_cast<int>(next), static_cast<int>(oldMode), static_cast<int>(mode));
    Selected(next).store(1);
    s.mainOutPutType.store(mode);
    AudAoSwitchHdmi1OutEnable(mode);
    UpdateInnerSpeaker(s, mode);
}

void AudAoSwitchHdmi1OutEnable(uint32_t mode)
{
    HalAOInfo &s = AoState();
    // Starts from the saved value, so that an override made for an earlier mode does not linger
    // when the function returns early.
    s.activeAoThread[AO_PCM_HDMI1].store(s.activeAoThread[AO_ACTIVE_SAVED_HDMI1].load());
    const AudOutPcmCap *hdmi1 = AudGetOutPcmCapById(AO_PCM_HDMI1);
    if (hdmi1 == nullptr) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "hdmi1");
        return;
    }
    // A device the configuration already activates, or one without items, keeps the restored
    // value.
    if (hdmi1->activeAoThread != 0 || hdmi1->devItemNum == 0) {
        return;
    }
    uint32_t on = (mode == 4u && s.st[AO_ST_PORT_INSERT + AO_PORT_HDMI1].load() != 0) ? 1u : 0u;
    s.activeAoThread[AO_PCM_HDMI1].store(on);
    uint32_t first = 0;
    uint32_t count = 0;
    AudAoItemEquipRange(&hdmi1->items[0], &first, &count);
    // Covers the first item's equipments only: first 10 and count 2 would switch 10 and 11, and
    // count 0 none.
    for (uint32_t e = first; e < first + count; ++e) {
        SetEquipMap(s.callback, e, on);
    }
}
