// The input task's reports of the "Audio" debug module: the task state with its input ports,
// input jitter buffers and ultrasound switch; the input device table; the USB-audio input. They
// read the input task's records without a lock, as copies of plain words; fields a report names
// that the input task does not keep print as 0.
#include <cstring>
#include <initializer_list>

#include "../input/auds_ai_internal.h"
#include "acm_ajb.h"
#include "aud_dbg.h"
#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "aud_dbg_table_cells.h"
#include "audio_device.h"
#include "audm_dev_caps.h"
#include "audm_log.h"
#include "auds_ai_ajb.h"
#include "auds_aitask.h"
#include "auds_dbg_dec_site.h"
#include "auds_sdlocn.h"
#include "audm_xml_cfg.h"
#include "vyra_audio_common.h"

namespace {

// Inclusive bound, so loops over the channels use <= and visit channels 0 to 108.
// AudDbgGetAIInputInfo also relies on it to stay inside the input table, which it indexes by
// channel.
constexpr uint32_t kLastInputChannel = 108u;
// An array rather than a pointer, because EquipName takes its length with sizeof: 13 bytes with
// the terminator, 12 compared.
constexpr char kEquipPrefix[] = "AUD_INPUT_E_";

// Values 0 to 2 index the table and anything larger gives the BUTT name, so a bad word in the task
// record still prints. The bound in the test must grow with the table.
const char *WorkModeName(uint32_t m)
{
    static const char *const kNames[] = {"MONO_WORK_MODE", "STEREO_WORK_MODE", "TREBLE_WORK_MODE"};
    return m < 3u ? kNames[m] : "WORK_MODE_BUTT";
}

const char *MicTypeName(uint32_t t)
{
    static const char *const kNames[] = {"AUDIO_E_MIC_TYPE_ARRAY", "AUDIO_E_MIC_TYPE_XLR"};
    return t < 2u ? kNames[t] : "AUDIO_E_MIC_TYPE_BUTT";
}

const char *InputDevName(uint32_t d)
{
    static const char *const kNames[] = {"DEV_MIC", "DEV_Brisa", "DEV_MICARRAY", "DEV_RCA", "DEV_TRS"};
    return d < 5u ? kNames[d] : "DEV_BUTT";
}

using Cells = AudDbgTableCells;

// The table cells are handed signed values. A counter of 2147483648 or more therefore shows as
// negative; 4294967295 prints as -1.
int32_t I(uint32_t v) { return static_cast<int32_t>(v); }

// Appends the task state to the caller's buffer and sends nothing itself; AudDbgGetAITaskInfo
// sends the buffer afterwards. The order of the calls is the order of the lines in the report.
void TaskBase(AudStrBuff *b)
{
    const audai::AiTaskInfo &t = audai::Task();
    Cells c(b);
    c.Title("***********************AI Task Info**********************");
    // Each of the three is read once into a local, so the number and the name on its line agree
    // even if the input task changes the value while the line is being built.
    const uint32_t mode = t.enAIWorkMode.load(), mic = t.enEffectMicType, dev = t.enAIInputDev;
    AudStrBuffAppend(b, "| %-20s :[0x%x] %s\r\n", "enAIWorkMode", mode, WorkModeName(mode));
    AudStrBuffAppend(b, "| %-20s :[0x%x] %s\r\n", "enEffectMicType", mic, MicTypeName(mic));
    AudStrBuffAppend(b, "| %-20s :[0x%x] %s\r\n", "enAIInputDev", dev, InputDevName(dev));
    c.D("bMicMute", I(t.bMicMute.load()));
    c.D("lineInType", I(t.lineInType.load()));
    c.D("muteMode", I(t.muteMode));
    c.D("sleepStatus", I(t.sleepStatus));
    c.D("bVolInfoSwitch", I(t.bVolInfoSwitch));
    c.D("bLineInToRemote", I(t.bLineInToRemote.load()));
    c.D("bLineInToLocalOut", I(t.bLineInToLocalOut.load()));
    c.D("bLineIn3A", I(t.bLineIn3A.load()));
    // The selection the debug command keeps is the one the input side reads.
    c.D("ulMicArrSel", I(AudAiGetMicArrSel()));
    c.D("bMicArr1Link", I(t.bMicArrLink[0]));
    c.D("bMicArr2Link", I(t.bMicArrLink[1]));
    c.D("bMicArr3Link", I(t.bMicArrLink[2]));
    c.D("primHalPlayStatue", I(t.primHalPlayStatue));
    c.D("primHalRecordStatue", I(t.primHalRecordStatue));
    c.D("upStreamPort", I(t.upStreamPort));
    c.D("bIsFirstPlay", I(t.bIsFirstPlay));
    c.D("bLineInsert", I(t.bLineInsert));
    c.D("bBeamAlg", I(t.format.bBeamAlg.load()));
    c.D("beamNeedRef", I(t.beamNeedRef));
    c.D("uacInQueFNeedCleanFlag", 0);
    c.D("lastPcUacOpenStatus", 0);
    c.Title("*********************** UAC Send Cnt Info **********************");
    c.D("OffsetChangeCnt", 0);
    // Relaxed loads are enough for counters that are only displayed. They give no order between
    // the counters, so two counts in one report may come from slightly different moments.
    c.D("ulAIProCnt", I(t.ulAIProCnt.load(std::memory_order_relaxed)));
    c.D("sndDataCnt", I(t.sndDataCnt.load(std::memory_order_relaxed)));
    c.D("getPulgInfoSucCnt", 0);
    c.D("ulUacInGetDataCount", I(t.ulUacInGetDataCount.load(std::memory_order_relaxed)));
    c.D("uacInQueFCleanCount", 0);
    c.D("getCodecCPUDataCnt", I(t.rcvCodecCpuRecords.load(std::memory_order_relaxed)));
    c.D("rcvAiDataBadFixedCnt", 0);
    c.D("rcvAiDataContFailedCnt", 0);
    c.D("auxapaenable", I(t.auxapaenable));
    c.D("auxairesenable", I(t.auxairesenable));
    c.End();
}

const char *PortColumns()
{
    return "equipId  Name       bEnable bInsert UserGain(dB) DftGain(dB)  GainVal(Q13)    DBu  Display  AdaptGain\n";
}

// The equipment name as the table keeps it, without the enumeration prefix; "NA" when unnamed.
const char *EquipName(const char *name)
{
    // The null test has to come before the first character is read.
    if (name == nullptr || name[0] == '\0') {
        return "NA";
    }
    const size_t n = sizeof(kEquipPrefix) - 1u;
    // "AUD_INPUT_E_MIC" gives "MIC", and a name without the prefix comes back whole. The result
    // points into the caller's string, so it is valid only as long as that string is.
    return std::strncmp(name, kEquipPrefix, n) == 0 ? name + n : name;
}

// The input ports in use, one row per sub-device, sent every ten rows with the column line
// again: false when the buffer could not be made.
bool PortTable(void *rc1, void *rc2)
{
    // The table uses a buffer of its own, apart from the one AudDbgGetAITaskInfo holds. This is
    // the one place where the function gives false; an empty table still counts as success.
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, "get ai inport info failed\r\n");
        return false;
    }
    AudStrBuffAppend(b.get(),
                     "**---------------------InPortInfo-------------------------------------------------------------**\r\n");
    AudStrBuffAppend(b.get(), "%s", PortColumns());
    uint32_t rows = 0u;
    for (uint32_t ch = 0; ch <= kLastInputChannel; ++ch) {
        const AudmDevCapacity *dev = AudmGetInDevCapByAdaptId(ch);
        // The null test must stay ahead of subDevNum, which is read through dev. Unused channels
        // and devices without sub-devices give no row.
        if (audai::Port(ch).bUsed.load() == 0u || dev == nullptr || dev->subDevNum == 0u) {
            continue;
        }
        // Both limits are needed: subDevNum says how many entries are filled, and AUDM_SUB_DEV_MAX
        // keeps the walk inside the array should the count be larger.
        for (uint32_t k = 0; k < dev->subDevNum && k < AUDM_SUB_DEV_MAX; ++k) {
            const AudmSubDevCap &s = dev->subDevs[k];
            // The id is used to look up the equipment record two lines on, so an id outside the
            // table is dropped here, before the lookup. Dropped entries do not count as rows.
            if (s.equipId >= AUDM_IN_EQUIP_NUM) {
                continue;
            }
            const audai::AiEquip &e = audai::Equip(s.equipId);
            AudStrBuffAppend(b.get(), "%-5d  %-12s %-7d %-7d  %-12d %-11d  %-12d  %-4d  %-6d  %-6f \n",
                             static_cast<int>(s.equipId), EquipName(s.subDevName), I(e.bEnable.load()),
                             I(e.bInsert.load()), static_cast<int>(e.userGain), static_cast<int>(e.dftGain),
                             static_cast<int>(e.gainVal), static_cast<int>(e.level.dBu),
                             static_cast<int>(e.level.display), static_cast<double>(e.adaptGain));
            ++rows;
        }
        // The test runs once after each listed device, not after each row, so the sub-devices of
        // one device stay together in one reply.
        if (rows % 10u == 9u) {
            AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
            // Without the reset the rows already sent would go out again. The column line is put
            // back so that the next reply can be read without the one before it.
            AudStrBuffReset(b.get());
            AudStrBuffAppend(b.get(), "%s", PortColumns());
        }
    }
    // Sends whatever remains. When no port is in use this is the title and the column line alone.
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return true;
}

// Appends one block for each jitter buffer that currently has a handle and leaves the sending to
// the caller. Nothing is written for the others, so the text is empty when no buffer exists.
void AjbBlocks(AudStrBuff *b)
{
    struct Named {
        const char *name;
        uint32_t index;
    };
    // The order here is the order of the blocks in the report. The index is what AudAiGetAjbInfo
    // is asked for, so a new buffer needs only a new entry.
    static const Named kAjbs[] = {{"soft Ajb", AUDAI_AJB_SOFT},    {"primHal Ajb", AUDAI_AJB_PRIMHAL},
                                  {"hdmi1 Ajb", AUDAI_AJB_HDMI1},  {"typeC Ajb", AUDAI_AJB_TYPEC},
                                  {"typeC2 Ajb", AUDAI_AJB_TYPEC2}, {"typeC3 Ajb", AUDAI_AJB_TYPEC3},
                                  {"ops Ajb", AUDAI_AJB_OPS},      {"byom Ajb", AUDAI_AJB_BYOM},
                                  {"share Ajb", AUDAI_AJB_SHARE}};
    for (const Named &n : kAjbs) {
        AudAiAjbInfo *a = AudAiGetAjbInfo(n.index);
        if (a == nullptr || a->handle == nullptr) {
            continue;
        }
        AudStrBuffAppend(b, "\r\n***************\t\t %s \t\t******************\n", n.name);
        // The created field is a constant 1 because a slot without a handle never gets this far.
        // The packet count at the end is a constant 0.
        AudStrBuffAppend(b,
                         "| created:[%u]\treInitCnt[%d]\tpkgSize:[%u]\tfill Success:[%u]\tget Success:[%u]\tdec "
                         "Success:[%u]\tmissAdd[%d]\tpktNum in AJB:[%d]\t\n",
                         1u, static_cast<int>(a->rebuilds), a->packetSize, a->added, a->taken,
                         AudAiGetAjbDecodeCnt(a), static_cast<int>(a->starved), 0);
        JbxRunParams p = {};
        const uint32_t ret = AcmAjb_GetStatus(a->handle, &p);
        // A failed status call ends this block after its heading, counters and error line, and the
        // loop goes on with the next buffer. The fields of p are printed only when the call gave
        // 0.
        if (ret != 0u) {
            AudStrBuffAppend(b, "Get ajb stat failed[%d].\n", static_cast<int>(ret));
            continue;
        }
        const JbxRunChannel &c0 = p.astChannel[0];
        const JbxRunChannel &c1 = p.astChannel[1];
        // Entries 0, 1 and 2 of ausLevel are the decoder, concealment and playout lengths in that
        // order, and each line shows channel 0 and then channel 1.
        AudStrBuffAppend(b, "| %-20s : %u %u\n", "decOutLen", c0.ausLevel[0], c1.ausLevel[0]);
        AudStrBuffAppend(b, "| %-20s : %u %u\n", "plcOutLen", c0.ausLevel[1], c1.ausLevel[1]);
        AudStrBuffAppend(b, "| %-20s : %u %u\n", "playOutLen", c0.ausLevel[2], c1.ausLevel[2]);
        Cells c(b);
        c.D("initDepth", I(p.ulStartupDelay));
        c.D("AJBMode", 1);
        c.D("PackeTimeLen", 0);
        c.D("PlcCount", I(c0.ulPlcCount));
        c.D("TsmCount", I(c0.ulTsmCount));
        c.D("TSMDataSample[ch0]", I(c0.ulTsmSamples));
        c.D("TSMDataSample[ch1]", I(c1.ulTsmSamples));
        for (const char *zero : {"MaxJBDelay", "JBTotalLostPacketNum", "PacketsReceivedNum_sum", "PacketsLostNum_sum",
                                 "PacketsReceivedNum", "PacketsLostNum", "PacketsJBLostNum", "DataLenBlocked"}) {
            c.D(zero, 0);
        }
        c.End();
        // The two averages have fractions, so they are appended directly with two decimals instead
        // of going through the integer cells. That is why the cells are ended before this line and
        // started again after it.
        AudStrBuffAppend(b, "| %-20s : %.2f\n| %-20s : %.2f\n", "AveNetDelay", p.dAveNetDelay, "AveJitter", p.dAveJitter);
        c.D("EstTotalDelay", p.lEstDelay);
        c.D("EstTotalDelayPeriod", p.lNetDelay);
        c.D("CurrentBuffingDelay", p.lCurDelay);
        c.D("Block_flog", I(p.ulStoreState));
        c.D("CurrentJitter", p.lCurJitter);
        c.D("NetOutOfOrder", I(p.ulOutOfOrderNum));
        c.D("MaxOutOfOrderInterval", I(p.ulMaxOutOfOrderJump));
        c.D("OutOfOrderThreshOld", p.lOutOfOrderThreshold);
        // Derived here, not kept by the task: it becomes 1 once sinceInput reaches
        // AUDAI_AJB_STARVE_CALLS and is 0 below that.
        c.D("rcvStop", I(a->sinceInput >= AUDAI_AJB_STARVE_CALLS ? 1u : 0u));
        c.End();
    }
}

}  // namespace

extern "C" {

// Sends the report in parts: the task state, the port table from PortTable, the jitter buffer
// blocks, and last the ultrasound line. One buffer serves every part but the port table and is
// reset between them.
int32_t AudDbgGetAITaskInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    int32_t fail = 0;
    // When no buffer comes back, the helper has set fail to the value this command must return.
    AudDbgBuff b = AudDbgNoArgsReportBuffer(argc, rc1, rc2, &fail);
    if (!b) {
        return fail;
    }
    TaskBase(b.get());
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    // The result is kept instead of returned at once, so a port table that could not be built
    // makes the command give -1 but does not hold back the parts after it.
    int32_t result = PortTable(rc1, rc2) ? 0 : -1;
    // The task state has been sent but is still in the buffer; without this it would be repeated
    // in front of the jitter buffer blocks.
    AudStrBuffReset(b.get());
    AjbBlocks(b.get());
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    AudStrBuffReset(b.get());
    // The ultrasound receive is configured when any of its switches is set.
    const AudAiUltraSwitch &u = audai::Task().ultraInfo;
    // The bitwise or reads all three switches and keeps any set bit, so 0, 0 and 1 give "true".
    const bool ultra = (u.scanActive.load() | u.inspectActive.load() | u.detectActive.load()) != 0u;
    AudStrBuffAppend(b.get(), " | %-20s %7s\n", "ultraInfo.config", ultra ? "true" : "false");
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return result;
}

// Builds the whole table in one buffer and sends it as a single reply. If the device list or the
// input table is missing, the loop does not run and the versions and headings are sent alone.
int32_t AudDbgGetAIInputInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    int32_t fail = 0;
    AudDbgBuff b = AudDbgNoArgsReportBuffer(argc, rc1, rc2, &fail);
    if (!b) {
        return fail;
    }
    AudStrBuff *t = b.get();
    AudStrBuffAppend(t, "arrayMicVersion:%s\r\n", AudAiDbgGetMaVersion(0u));
    AudStrBuffAppend(t, "arrayMicVersion:%s\r\n", AudAiDbgGetMaVersion(1u));
    AudStrBuffAppend(t, "**---------------------InputInfo---------------------------------------------**\r\n");
    AudStrBuffAppend(t, "portId     deviceId name             bUsed bKey plug mute ToAm ToAo bitSize chnnl\n");
    uint32_t count = 0u;
    AudmDevCapacity **devs = AudmGetInputDevCaps(&count);
    const AudAiInputInfo *table = AudAiGetInputInfoTable();
    for (uint32_t i = 0; devs != nullptr && table != nullptr && i < count; ++i) {
        const AudmDevCapacity *d = devs[i];
        // An adaptId above the last channel is refused because it becomes the index into the input
        // table.
        if (d == nullptr || d->slotUsed == 0u || d->adaptId > kLastInputChannel) {
            continue;
        }
        const uint32_t ch0 = d->adaptId;
        // A device on one of these four channels spreads over consecutive channels, one for each
        // sub-device. Any other device has one row, under its own name.
        const bool multi = ch0 == 0u || ch0 == 24u || ch0 == 36u || ch0 == 39u;
        // A sub-device count above AUDM_SUB_DEV_MAX is cut to it, and a count of 0 gives such a
        // device no rows at all.
        const uint32_t rows = multi ? (d->subDevNum < AUDM_SUB_DEV_MAX ? d->subDevNum : AUDM_SUB_DEV_MAX) : 1u;
        // A device at channel 39 with four sub-devices fills rows 39 to 42. The second test stops
        // a run that would pass channel 108 and leave the table.
        for (uint32_t k = 0; k < rows && ch0 + k <= kLastInputChannel; ++k) {
            const uint32_t ch = ch0 + k;
            // The status of the call below is dropped, so these zeros are what prints for any flag
            // it leaves unwritten. Its output order is plug, key, mute, while the row prints key
            // before plug to match the heading.
            uint32_t plug = 0u, key = 0u, mute = 0u;
            (void)AudAiDbgGetPortFlags(ch, &plug, &key, &mute);
            const AudAiInputInfo &p = table[ch];
            const char *name = multi ? d->subDevs[k].subDevName : d->devName;
            AudStrBuffAppend(t, "%#-13x %-5d %-18s %-4u %-4u %-4u %-4u %-4u %-5u %-6u %u\r\n", d->portId,
                             static_cast<int>(ch), name, p.bUsed.load(), key, plug, mute, p.toAm.load(), p.toAo.load(),
                             p.bitSize.load(), p.chnnl.load());
        }
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}

// The buffer helper used here reports no failure code, so a null buffer gives -1 whatever the
// cause.
int32_t AudDbgGetUacInCfgInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    AudDbgBuff b = AudDbgNoArgsNewBuffer(argc, rc1, rc2);
    if (!b) {
        return -1;
    }
    const audai::AiTaskInfo &t = audai::Task();
    AudStrBuff *s = b.get();
    // The insert, enable and concealment switches and the stream-open pair are not kept by the
    // input task: they print as 0.
    AudStrBuffAppend(s, "\r\n************UAC IN CFG INFO IN AI************\r\n");
    AudStrBuffAppend(s, "UACInInsert\t:%u\r\n", 0u);
    AudStrBuffAppend(s, "UACInEnable\t:%u\r\n", 0u);
    AudStrBuffAppend(s, "OpenUacInDevFlag\t:%u\r\n", t.openUacInDev.load());
    // Indexes 0 to 5 pass through and anything larger is looked up as 6, so a value of 9 and a
    // value of 6 print the same name.
    AudStrBuffAppend(s, "UACInSampleRate\t:%s\r\n", AudsDbgSampleRateName(t.uacInSampleRate < 6u ? t.uacInSampleRate : 6u));
    AudStrBuffAppend(s, "UACInSampleNum\t:%u\r\n", t.uacInSampleNum);
    AudStrBuffAppend(s, "UacInPlcSwitch\t:%u\r\n", 0u);
    AudStrBuffAppend(s, "OpsUacInStreamState\t:%u\r\n", t.opsUacInStreamState);
    AudStrBuffAppend(s, "streamOpen-ai\t:%u\r\n", 0u);
    AudStrBuffAppend(s, "streamOpen-ao\t:%u\r\n", 0u);
    AudDbgReply(rc1, rc2, AudStrBufStr(s));
    return 0;
}

}  // extern "C"

// ---- Localisation angles, the speaker check, the DSP configuration --------------------------

extern "C" {

// The localisation task keeps its back-talk switch, ring position and angle history; the band
// deltas and the back-talk counters and flags are not kept and print as 0 (no history entries
// while the position is -1).
int32_t AudDbgGetSdLocnAngle(uint32_t argc, char **, void *rc1, void *rc2)
{
    AudDbgBuff b = AudDbgNoArgsNewBuffer(argc, rc1, rc2);
    if (!b) {
        return -1;
    }
    AudSdlocnStatus st;
    // Cleared first, so that a field the status call leaves alone prints as 0 and not as stack
    // content.
    std::memset(&st, 0, sizeof(st));
    AudSdlocnGetStatus(&st);
    AudStrBuff *t = b.get();
    AudStrBuffAppend(t, "SDLOCN ANGLE\r\n");
    AudStrBuffAppend(t, "lBackTalkSwitch:%d\r\n", static_cast<int>(st.lBackTalkSwitch));
    AudStrBuffAppend(t, "afDeltaLowBand:%.2f %.2f %.2f %.2f\r\n", 0.0, 0.0, 0.0, 0.0);
    AudStrBuffAppend(t, "afDeltaHighBand:%.2f %.2f %.2f %.2f\r\n", 0.0, 0.0, 0.0, 0.0);
    AudStrBuffAppend(t, "ulRealBackCnt:%u\r\nulEngBackCnt:%u\r\nulSureBackCnt:%u\r\n", 0u, 0u, 0u);
    AudStrBuffAppend(t, "aiEngBackFlag:%d %d %d %d\r\n", 0, 0, 0, 0);
    AudStrBuffAppend(t, "aiRealBackFlag:%d %d %d %d\r\n", 0, 0, 0, 0);
    if (st.lCurrPos >= 0) {
        // Starting at 1 makes the slot after the current position come first and the current
        // position itself last. With five slots and position 2 the order is 3, 4, 0, 1, 2.
        for (uint32_t k = 1; k <= AUDSL_HISTORY; ++k) {
            const uint32_t i = (static_cast<uint32_t>(st.lCurrPos) + k) % AUDSL_HISTORY;
            const AudSdlocnHistory *h = AudSdlocnGetHistory(i);
            if (h == nullptr) {
                continue;
            }
            // The third time is worked out here from a count, at 0.016 for each unit: a count of
            // 100 prints as 1.600s.
            AudStrBuffAppend(t, "%d :%.3fs %.3fs %.3fs [%d] {", static_cast<int>(i), static_cast<double>(h->time),
                             static_cast<double>(h->age), static_cast<double>(h->count) * 0.016,
                             static_cast<int>(h->angle));
            // The ten raw values are a ring too and are read the same way: with index 7 the order
            // is 8, 9, 0 and so on up to 7.
            for (uint32_t v = 1; v <= 10u; ++v) {
                AudStrBuffAppend(t, "%.2f ", static_cast<double>(h->raw[(h->index + v) % 10u]));
            }
            AudStrBuffAppend(t, "}\r\n");
        }
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}

// No bar-speaker check runs on this platform: its thresholds print as 0.
int32_t AudDbgGetBarSpkCheckParam(uint32_t argc, char **, void *rc1, void *rc2)
{
    AudDbgBuff b = AudDbgNoArgsNewBuffer(argc, rc1, rc2);
    if (!b) {
        return -1;
    }
    AudStrBuffAppend(b.get(), "************GetBarSpkCheckParam************\r\n");
    AudStrBuffAppend(b.get(), "fMaxEngThld  :%f\r\nfMinEngThld   :%f\r\nfDeltaEng       :%f\r\n", 0.0, 0.0, 0.0);
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

// The configured DSP algorithm items; the beam input and output counts are not kept and print 0.
int32_t AudDbgGetAIDspCfg(uint32_t argc, char **, void *rc1, void *rc2)
{
    AudDbgBuff b = AudDbgNoArgsNewBuffer(argc, rc1, rc2);
    if (!b) {
        return -1;
    }
    const AudmDspItemCfg *cfg = AudmGetDspItemCfg();
    // A missing configuration becomes a count of 0, which also keeps the loop below from reading
    // through the null pointer.
    int32_t num = cfg != nullptr ? cfg->dspItemNum : 0;
    // The limits are applied while the number is still signed. A count of -1 becomes 0 here; cast
    // first, it would turn into 4294967295 and pass the lower limit.
    num = num < 0 ? 0 : (num > static_cast<int32_t>(AUDM_DSP_ITEM_NUM) ? static_cast<int32_t>(AUDM_DSP_ITEM_NUM) : num);
    AudStrBuff *t = b.get();
    AudStrBuffAppend(t, "dspNum: %u\r\n", static_cast<uint32_t>(num));
    for (uint32_t i = 0; i < static_cast<uint32_t>(num); ++i) {
        const AudmDspItem &d = cfg->dspItems[i];
        // The precision stops the print at the size of the field, so a name that fills it without
        // a terminator is not read past its end. The same holds for the entry name below.
        AudStrBuffAppend(t, "dsp[%u] name\t:%.*s\r\n", i, static_cast<int>(sizeof(d.name)), d.name);
        AudStrBuffAppend(t, "dsp[%u] entry\t:%.*s\r\n", i, static_cast<int>(sizeof(d.entry)), d.entry);
        AudStrBuffAppend(t, "dsp[%u] ana\t:%u\r\ndsp[%u] dsa\t:%u\r\ndsp[%u] hp\t:%u\r\n", i, d.ana, i, d.dsa, i, d.hp);
        AudStrBuffAppend(t, "dsp[%u] srp\t:%u\r\ndsp[%u] fft\t:%u\r\ndsp[%u] aie\t:%u\r\n", i, d.srp, i, d.fft, i, d.aie);
        AudStrBuffAppend(t, "-------------------dsp[%u] Alg Param------------------\r\n", i);
    }
    // No line end here, so that beamOut follows on the same line.
    AudStrBuffAppend(t, "| %-15s : %-6u", "beamIn", 0u);
    AudStrBuffAppend(t, "| %-15s : %-6u\r\n", "beamOut", 0u);
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}

}  // extern "C"
