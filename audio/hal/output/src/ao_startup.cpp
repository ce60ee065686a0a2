// The output start-up: configuration, routing matrix and default output map to the engine, the
// engine's output algorithms, the six frequency splits, the 13 device records and the threads
// of the devices that open at start-up.
#include <cstdio>
#include <cstring>

#include "ao_startup.h"
#include "ao_play.h"

namespace {

// The loop that runs once makes the macro a single statement, so it also fits an if without
// braces. On a null slot it returns from the function that uses it, so that function must hold
// nothing that needs releasing at that point.
#define AO_CHECK_SLOT(slot, name, ret)                                       \
    do {                                                                     \
        if ((slot) == nullptr) {                                             \
            AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", (name));   \
            return (ret);                                                    \
        }                                                                    \
    } while (0)

// Device names by output PCM id, for log lines and thread names.
const char *const kDevOutNames[AO_PCM_DEV_NUM] = {"I2S1", "I2S2", "HDMI1", "HDMI2", "HDMI3", "UAC",      "UsbSpk",
                                                  "SOFT", "UVAC", "OPS",   "BYOM",  "SOFT_SPK", "MAIN_FAKE"};

// Marks each equipment of the default map as used and then as enabled in the engine. The first
// refusal ends the walk with the engine's code, and the entries already set stay set.
uint32_t AudSetAOOutputMap()
{
    const AoAdaptCallbackTable &cb = AoState().callback;
    uint32_t count = 0;
    const uint32_t *list = AudsGetDefaultOutMap(&count);
    // An empty map is logged but returns 0, so AudInitAOInfo goes on. The callbacks are then
    // neither checked nor called.
    if (list == nullptr || count == 0) {
        AUD_HAL_ERROR("Check pointer Failed ! %s is NULL ~!", "outputList");
        return 0;
    }
    AO_CHECK_SLOT(cb.setOutputMapUsedFunc, "AudAoCallback()->setOutputMapUsedFunc", AO_ADAPT_NULL_PTR);
    AO_CHECK_SLOT(cb.setOutputMapEnableFunc, "AudAoCallback()->setOutputMapEnableFunc", AO_ADAPT_NULL_PTR);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t ret = cb.setOutputMapUsedFunc(list[i], 1);
        // The callbacks return a signed number while AO_ADAPT_OK is compared as unsigned; the cast
        // keeps negative codes distinct and passes them on bit for bit.
        if (static_cast<uint32_t>(ret) != AO_ADAPT_OK) {
            AUD_HAL_ERROR("set Output Map failed, ret[%d]", ret);
            return static_cast<uint32_t>(ret);
        }
        ret = cb.setOutputMapEnableFunc(list[i], 1);
        if (static_cast<uint32_t>(ret) != AO_ADAPT_OK) {
            AUD_HAL_ERROR("set Output Map Enable failed, ret[%d]", ret);
            return static_cast<uint32_t>(ret);
        }
    }
    return 0;
}

// Passes three algorithm flags of the configuration to the engine, one call per type, and stops at
// the first refusal.
uint32_t AudSetAOInfoEnable()
{
    const AoAdaptCallbackTable &cb = AoState().callback;
    if (cb.setAOInfoFunc == nullptr) {
        AUD_HAL_ERROR("Invalid funcptr");
        return AO_ADAPT_NULL_PTR;
    }
    const AudsAoAlgCapacity *alg = AudsGetAoAlgCapacity();
    const struct {
        uint32_t type;
        // The value is held in the local array because the callback gets its address, which ends
        // with this function.
        uint32_t value;
    } infos[] = {{0, alg->ve}, {2, alg->spkAns}, {3, alg->agc}};
    for (const auto &info : infos) {
        int32_t ret = cb.setAOInfoFunc(info.type, &info.value);
        if (static_cast<uint32_t>(ret) != AO_ADAPT_OK) {
            AUD_HAL_ERROR("setAOInfoFunc type[%d] failed, ret[%d]", static_cast<int>(info.type), ret);
            return static_cast<uint32_t>(ret);
        }
    }
    return 0;
}

// Makes the two engine calls first and raises the flags after both succeed, so a failure leaves
// the equipment, thread and port flags as they were.
uint32_t AudInitAOInfo()
{
    HalAOInfo &s = AoState();
    uint32_t ret = AudSetAOOutputMap();
    if (ret != 0) {
        AUD_HAL_ERROR("Aud Set AO Output Map failed");
        return ret;
    }
    ret = AudSetAOInfoEnable();
    if (ret != 0) {
        AUD_HAL_ERROR("Aud Set AO Info Enable failed");
        return ret;
    }
    for (uint32_t e = 0; e < AUD_OUTPUT_EQUIP_NUM; ++e) {
        // Equipment flags follow the 67 port flags in the same array, so equipment 5 is st[67 +
        // 5], that is st[72].
        s.st[AO_ST_EQUIP_ON + e].store(1);
    }
    for (uint32_t id = 0; id < AO_PCM_DEV_NUM; ++id) {
        // A starting value for the 13 devices. AudInitPcmOutDevCfg later overwrites it for the
        // configured ones; a device the file does not list keeps 1.
        s.activeAoThread[id].store(1);
    }
    s.st[AO_ST_PORT_INSERT + AO_PORT_HDMI2].store(1);
    s.st[AO_ST_PORT_INSERT + AO_PORT_HDMI3].store(1);
    return 0;
}

// Needs the configuration to be read already, since its flags choose the steps. A flag of 0 skips
// its step, including the check of the callback, and still counts as success.
uint32_t AudAOInitAlgorithm()
{
    HalAOInfo &s = AoState();
    const AudsAoAlgCapacity *alg = AudsGetAoAlgCapacity();
    if (alg->farrowFilter != 0) {
        if (s.callback.initFarrowFilterFunc == nullptr) {
            AUD_HAL_ERROR("invalid ptr initFarrowFilterFunc");
            return AO_ADAPT_NULL_PTR;
        }
        int32_t ret = s.callback.initFarrowFilterFunc();
        if (static_cast<uint32_t>(ret) != AO_ADAPT_OK) {
            AUD_HAL_ERROR("initFarrowFilterFunc failed, ret[0x%x]", static_cast<uint32_t>(ret));
            return static_cast<uint32_t>(ret);
        }
        // Set after the engine's filter exists, so a thread that reads 1 here does not meet a
        // filter that failed to start.
        s.farrowFilterReady.store(1);
    }
    if (alg->split != 0) {
        uint32_t ret = AudInitAOSplit();
        if (ret != 0) {
            AUD_HAL_ERROR("Create Freq Split Failed!");
            return ret;
        }
    }
    AUD_HAL_INFO("Ao algorithm init success!!!");
    return 0;
}

// Fills the device records from the parsed configuration. It must run before AudInitPcmThread,
// which is handed these records.
void AudInitPcmOutDevCfg(AudPcmProcFunc playback)
{
    HalAOInfo &s = AoState();
    for (uint32_t id = 0; id < AO_PCM_DEV_NUM; ++id) {
        const AudOutPcmCap *cap = AudGetOutPcmCapById(id);
        if (cap == nullptr) {
            // A device that is missing from the configuration keeps its record untouched, without
            // even a name.
            continue;
        }
        AudPcmDevInfo &d = s.devices[id];
        int n = snprintf(d.pcmName, sizeof(d.pcmName), "%s", kDevOutNames[id]);
        // A name that is too long is cut and still terminated; a negative result means a
        // formatting error, which is logged without stopping the loop.
        if (n < 0) {
            AUD_HAL_LOG(3, "set aopcm[%d] name err", static_cast<int>(id));
        }
        const AudPcmCfg &c = cap->dev.pcmCfg;
        AUD_HAL_INFO("pcmConfig:{pcmName:%s, pcmDevID:%d,  cardId:%d, devicesId:%d, subDvcId:%d, deviceIsUsed:%d, "
                     "audioType:%d, defaultOpen:%d, isDriver:%d, taskAffinity:%d, endianSwap:%d, "
                     "pcmCfg:{channels:%d, rate:%d, period_size:%d, period_count:%d}}",
                     d.pcmName, static_cast<int>(id), static_cast<int>(cap->dev.cardId),
                     static_cast<int>(cap->dev.devicesId), static_cast<int>(cap->dev.subDvcId),
                     static_cast<int>(cap->dev.deviceIsUsed), static_cast<int>(cap->dev.audioType),
                     static_cast<int>(cap->dev.defaultOpen), static_cast<int>(cap->isDriver),
                     static_cast<int>(cap->dev.taskAffinity), static_cast<int>(cap->dev.endianSwap),
                     static_cast<int>(c.channels), static_cast<int>(c.rate), static_cast<int>(c.period_size),
                     static_cast<int>(c.period_count));
        AudInitPcmDevCfg(&d, &cap->dev, playback, AUD_PCM_DIRECT_OUT);
        AudPcmSetDownOps(&d, AudAoDownOps());
        // Ids 0 and 1 are I2S1 and I2S2. The card number found at run time replaces the configured
        // one; -1 leaves the record as it is. This follows AudInitPcmDevCfg, which receives the
        // configured card.
        if (id <= 1) {
            int32_t card = AudHalCheckI2sCardId();
            if (card != -1) {
                d.cardId = static_cast<uint32_t>(card);
            }
        }
        s.activeAoThread[id].store(cap->activeAoThread);
    }
    // Slot 13, one past the devices, keeps the first HDMI output's configured flag apart from the
    // live one in slot 2. The copy has to wait until the loop has stored that flag.
    s.activeAoThread[AO_ACTIVE_SAVED_HDMI1].store(s.activeAoThread[AO_PCM_HDMI1].load());
}

}  // namespace

// Deletes one split and clears its slot, so a second call on the same slot returns
// AO_SPLIT_MISSING instead of passing a freed handle to the engine.
uint32_t CheckDeleteFreqSplit(void **handleSlot)
{
    const AoAdaptCallbackTable &cb = AoState().callback;
    AO_CHECK_SLOT(handleSlot, "handleSlot", AO_SPLIT_MISSING);
    AO_CHECK_SLOT(*handleSlot, "*handleSlot", AO_SPLIT_MISSING);
    AO_CHECK_SLOT(cb.deleteFreqSplitFunc, "AudAoCallback()->deleteFreqSplitFunc", AO_SPLIT_MISSING);
    cb.deleteFreqSplitFunc(*handleSlot);
    *handleSlot = nullptr;
    return 0;
}

// Tries all six slots whatever the earlier results were. A slot that was never filled costs one
// error line and does not keep the others from being deleted.
void CheckAOInfoSp(HalAOInfo *info)
{
    const struct {
        uint32_t slot;
        const char *line;
    } order[] = {
        {AO_SPLIT_SPK_L, "delete spkL freq split error"},
        {AO_SPLIT_SPK_R, "delete spkR freq split error"},
        {AO_SPLIT_SPK_BASE_L, "delete spkBaseL freq split error"},
        {AO_SPLIT_SPK_BASE_R, "delete spkBaseR freq split error"},
        {AO_SPLIT_LINE_OUT_BASS_L, "delete lineOutBassL freq split error"},
        {AO_SPLIT_LINE_OUT_BASS_R, "delete lineOutBassR freq split error"},
    };
    for (const auto &o : order) {
        if (CheckDeleteFreqSplit(&info->freqSplit[o.slot]) != 0) {
            AUD_HAL_ERROR("%s", o.line);
        }
    }
}

uint32_t AudInitAOSplit(void)
{
    HalAOInfo &s = AoState();
    AO_CHECK_SLOT(s.callback.initSplitFunc, "AudAoCallback()->initSplitFunc", AO_SPLIT_MISSING);
    const struct {
        uint32_t slot;
        const float *first;
        const float *reversed;
    } splits[] = {
        {AO_SPLIT_LINE_OUT_BASS_L, AudGetFreqSplit48KOrder128To200HzHamming(), AudGetFreqSplit48KRevOrder128To200HzHamming()},
        {AO_SPLIT_LINE_OUT_BASS_R, AudGetFreqSplit48KOrder128To200HzHamming(), AudGetFreqSplit48KRevOrder128To200HzHamming()},
        {AO_SPLIT_SPK_L, AudGetFreqSplit48KOrder128To5KHzHamming(), AudGetFreqSplit48KRevOrder128To5KHzHamming()},
        {AO_SPLIT_SPK_R, AudGetFreqSplit48KOrder128To5KHzHamming(), AudGetFreqSplit48KRevOrder128To5KHzHamming()},
        {AO_SPLIT_SPK_BASE_L, AudGetFreqSplit48K3KHzHamming(), AudGetFreqSplit48KRev3KHzHamming()},
        {AO_SPLIT_SPK_BASE_R, AudGetFreqSplit48K3KHzHamming(), AudGetFreqSplit48KRev3KHzHamming()},
    };
    // The loop goes through all six even after a failure. If only spkR comes back null, the other
    // five are deleted, the spkR line is logged and the result is 0xEF003.
    bool complete = true;
    for (const auto &sp : splits) {
        // The parameter block lives for one pass of the loop, and so does the address given to the
        // engine.
        const AoFreqSplitParam param{sp.first, sp.reversed, AO_SPLIT_SAMPLES};
        s.freqSplit[sp.slot] = s.callback.initSplitFunc(&param);
        complete = complete && s.freqSplit[sp.slot] != nullptr;
    }
    if (!complete) {
        CheckAOInfoSp(&s);
        return AO_SPLIT_INCOMPLETE;
    }
    s.spkFreqSplitEnable.store(1);
    s.lowFreqSpkSplitEnable.store(AudsGetAoAlgCapacity()->spkFreqSplit);
    // Stored after the handles and the two enable flags. With the default ordering of atomics, a
    // thread that reads 1 here also sees the handles written above.
    s.freqSplitReady.store(1);
    return 0;
}

uint32_t AudsAOAdaptInit(const char *configDir, AudPcmProcFunc playback)
{
    HalAOInfo &s = AoState();
    // Each automatic device has two entries, inserted and selected. The built-in speaker is device
    // 3, so its entries are offsets 6 and 7, the last pair before AO_ST_TERM_SHUT_DOWN.
    s.st[AO_ST_AUTO_DEV + 2u * AO_AUTO_DEV_INNER_SPK].store(1);
    s.st[AO_ST_AUTO_DEV + 2u * AO_AUTO_DEV_INNER_SPK + 1u].store(1);
    // The later steps take their maps, flags and devices from this reading, so it comes first. It
    // succeeds at most once per load, which makes a second start-up return 1 here.
    if (AudioInitAoDevicesConfig(configDir) != 0) {
        AUD_HAL_ERROR("Aud Init AO config Failed!");
        return 1;
    }
    uint32_t ret = AudAOInitAOMap();
    if (ret != 0) {
        AUD_HAL_ERROR("AudInitAOMap Failed! ret<%#x>", ret);
        return 1;
    }
    s.terminalType = AudAoConfigTerminalType();
    ret = AudInitAOInfo();
    if (ret != 0) {
        AUD_HAL_ERROR("AudAOInitAOInfo Failed! ret<%#x>", ret);
        return 1;
    }
    ret = AudAOInitAlgorithm();
    if (ret != 0) {
        AUD_HAL_ERROR("AudAOInitAlgorithm Failed! ret<%#x>", ret);
        return 1;
    }
    AudInitPcmOutDevCfg(playback);
    // From here device threads may be running, so the flags and split handles they use have to be
    // in place before this call.
    ret = AudInitPcmThread(s.devices, AO_PCM_DEV_NUM);
    if (ret != 0) {
        AUD_HAL_ERROR("AudInitPcmOutThread failed,ret=%#x", ret);
        return 1;
    }
    // This callback is optional: a null slot is passed over without a log line and its result is
    // not looked at.
    if (s.callback.portSupportFunc != nullptr) {
        s.callback.portSupportFunc();
    }
    return 0;
}
