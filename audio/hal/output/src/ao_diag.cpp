// The output library's debug commands: the engine's debug shell looks them up by name and shows
// the texts they send back through the engine's debug-send slot.
#include <cstring>

#include "ao_state.h"
#include "aud_hal_names.h"
#include "aud_hal_report.h"
#include "vyra_audio_common.h"

namespace {

// Size given to the buffer of each table report here; a report that gains rows has to fit into it.
constexpr uint32_t kReportBytes = 6072;
// The port table covers ports 0 to 21; higher port numbers are not shown.
constexpr uint32_t kReportPorts = 22;
constexpr uint32_t kPcmHdmi1 = 2;
constexpr uint32_t kPortUsbSpk = 13;

// Read from the state on each call instead of being cached, so a callback table registered later
// takes effect at once.
AudHalDebugSend DebugSend()
{
    return AoState().callback.debugSendFunc;
}

// first and second are handed through unchanged from the command to the send slot, here and in the
// helpers below.
void Send(uint32_t first, uint32_t second, const char *text)
{
    AudHalDebugSendText(DebugSend(), first, second, text);
}

// The failure text goes along with the request, so callers that get null just return -1 and send
// nothing themselves.
AudStrBuff *ReportBuffer(uint32_t first, uint32_t second)
{
    return AudHalReportBuffer(DebugSend(), first, second, kReportBytes, "Malloc Mem Fail\r\n");
}

// The last use of the buffer in each report: no caller touches or frees it afterwards, and new
// code should keep to that.
void SendAndDestroy(uint32_t first, uint32_t second, AudStrBuff *b)
{
    AudHalSendReport(DebugSend(), first, second, b);
}

// False means the command was given arguments it does not take; callers then return -1 without a
// message of their own.
bool NoArguments(uint32_t argc, uint32_t first, uint32_t second)
{
    return AudHalNoArguments(DebugSend(), argc, first, second);
}

// Returns -1 if there is no buffer, which makes AudhaoDbgGetHalAOInfo skip the reports that
// follow.
int32_t SendBaseStatus(uint32_t first, uint32_t second)
{
    AudStrBuff *b = ReportBuffer(first, second);
    if (b == nullptr) {
        return -1;
    }
    const HalAOInfo &s = AoState();
    AudioTableTitle(b, "-------------------------HalAO Base Status---------------------");
    // All values are collected before the first one is printed, yet each atomic is loaded on its
    // own, so the rows need not describe one single instant. The braces also reject narrowing: a
    // signed variable would need a cast to uint32_t.
    const struct {
        const char *name;
        uint32_t value;
    } cells[] = {
        {"terminalType", s.terminalType},
        {"is3ACpu", s.is3ACpu},
        {"waOn", s.waOn.load()},
        {"srEnable", s.srEnable.load()},
        {"isCodecCpu", s.isCodecCpu},
        {"isOpsOnCpu", s.isOpsOnCpu},
        {"aioMapTest", s.st[AO_ST_AIO_MAP_TEST].load()},
        {"isMasterCpu", s.isMasterCpu},
        {"waLocalPlay", s.waLocalPlay.load()},
        {"enableFarrow", s.enableFarrow.load()},
        {"activeAoThread", s.activeAoThread[kPcmHdmi1].load()},
        {"audSleepState", s.audSleepState.load()},
        {"iisNeedReset", s.iisNeedReset.load()},
        {"iisReopenTest", s.iisReopenTest.load()},
        {"lineOutInsert", s.st[AO_ST_PORT_INSERT + AO_PORT_LINE_OUT].load()},
        {"usbSpkInsert", s.st[AO_ST_PORT_INSERT + kPortUsbSpk].load()},
        {"freqSplitReady", s.freqSplitReady.load()},
        {"aoThreadRunFlag", s.aoThreadRunFlag.load()},
        {"primHalPlayStatus", s.st[AO_ST_PRIM_HAL_PLAY_STATUS].load()},
        {"setSlotTypeSucCnt", s.st[AO_ST_SET_SLOT_TYPE_SUC_CNT].load()},
        {"mainPlayDevMode", s.mainPlayDevMode.load()},
        {"mainOutPutType", s.mainOutPutType.load()},
        {"mainLineOutMode", s.mainLineOutMode.load()},
        {"PcmReopenScheme", s.PcmReopenScheme.load()},
        {"farrowFilterReady", s.farrowFilterReady.load()},
        {"spkFreqSplitEnable", s.spkFreqSplitEnable.load()},
        {"setSlotTypeFailCnt", s.st[AO_ST_SET_SLOT_TYPE_FAIL_CNT].load()},
        {"sysSpeakMute", s.sysSpeakMute.load()},
        {"lowFreqSpkSplitEnable", s.lowFreqSpkSplitEnable.load()},
    };
    for (const auto &c : cells) {
        // The name column is exactly as wide as lowFreqSpkSplitEnable, the longest name with 21
        // characters. A longer name would push its value out of line.
        AudioTableCellAppend(b, "| %-21s : %-7u", c.name, c.value);
    }
    // Kept out of the table above because it is printed as signed: a stored 0xFFFFFFFF shows as
    // -1.
    AudioTableCellAppend(b, "| %-21s : %-7d", "scoSample", static_cast<int32_t>(s.scoSample.load()));
    SendAndDestroy(first, second, b);
    return 0;
}

// Puts two tables into one buffer, the counters and then the insert state of the ports. That state
// is what the device events store, so this is the place to see whether an insertion arrived.
int32_t SendCountsAndPorts(uint32_t first, uint32_t second)
{
    AudStrBuff *b = ReportBuffer(first, second);
    if (b == nullptr) {
        return -1;
    }
    const HalAOInfo &s = AoState();
    AudioTableTitle(b, "-------------------------HalAO Count Info---------------------");
    AudioTableCellAppend(b, "| %-20s : %-10u", "iis1OutProCnt", s.st[AO_ST_IIS1_OUT_PRO_CNT].load());
    // The run time is held in an unsigned slot but read as signed, so it cannot join the list of
    // plain counters below.
    AudioTableCellAppend(b, "| %-20s : %-10d", "iisOut1RunTime", static_cast<int32_t>(s.st[AO_ST_IIS_OUT1_RUN_TIME].load()));
    // Holds state indexes rather than values; each counter is loaded only when its row is printed.
    const struct {
        const char *name;
        uint32_t index;
    } counters[] = {
        {"iisResetCnt", AO_ST_IIS_RESET_CNT},
        {"pcmDeviceReopenTimes", AO_ST_PCM_DEVICE_REOPEN_TIMES},
        {"pcmReOpenSecTime", AO_ST_PCM_REOPEN_SEC_TIME},
        {"driveAOCnt", AO_ST_DRIVE_AO_CNT},
        {"procOutputDataCnt", AO_ST_PROC_OUTPUT_DATA_CNT},
        {"wrongPorcDataLenCnt", AO_ST_WRONG_PROC_DATA_LEN_CNT},
        {"spkFreqSplitCnt", AO_ST_SPK_FREQ_SPLIT_CNT},
        {"spkFreqSplitFailCnt", AO_ST_SPK_FREQ_SPLIT_FAIL_CNT},
        {"farrowFilterCnt", AO_ST_FARROW_FILTER_CNT},
        {"farrowFilterFailCnt", AO_ST_FARROW_FILTER_FAIL_CNT},
    };
    for (const auto &c : counters) {
        AudioTableCellAppend(b, "| %-20s : %-10u", c.name, s.st[c.index].load());
    }
    AudStrBuffAppend(b, "\r\n");
    AudioTableTitle(b, "-------------------------HalAO Port Info---------------------");
    for (int i = 0; i < 3; ++i) {
        // Uses the widths 20 and 6 of the port cells below so that headings and values line up;
        // change them together.
        AudioTableCellAppend(b, "| %-20s : %-6s", "outPortId", "isert");
    }
    for (uint32_t port = 0; port < kReportPorts; ++port) {
        AudioTableCellAppend(b, "| %-20s : %-6u", AudsOutPortShortName(AudsGetOutPortName(static_cast<int32_t>(port))),
                             s.st[AO_ST_PORT_INSERT + port].load());
    }
    SendAndDestroy(first, second, b);
    return 0;
}

// Creates its buffer directly, so unlike the other reports it has to send the failure text itself
// before returning -1.
int32_t SendEquipments(uint32_t first, uint32_t second)
{
    AudStrBuff *b = AudStrBuffCreate(kReportBytes);
    if (b == nullptr) {
        Send(first, second, "Malloc Mem Fail\r\n");
        return -1;
    }
    const HalAOInfo &s = AoState();
    AudStrBuffAppend(b, "\r\n-------------------------HalAO output equip Info---------------------\r\n");
    AudStrBuffAppend(b, "\r\n  %-27s %-27s %-27s\r\n", "[id] name          enable", "[id] name         enable",
                     "[id] name          enable");
    AudStrBuffAppend(b, "-------------------------------------------------------------------------\n");
    // Counts printed entries from 1: it reaches 3 after the second entry and 6 after the fifth,
    // and a line break follows both times.
    uint32_t counter = 1;
    for (uint32_t e = 0; e < AUD_OUTPUT_EQUIP_NUM; ++e) {
        const char *name = AudsGetOutputEquipEnumName(static_cast<int32_t>(e));
        // Leaves out equipments with no name, with a name of 13 characters or fewer, or with ALL
        // in the name. The null test must come first because strlen needs a string. Skipped
        // entries do not move the counter, so they leave no gaps in the rows.
        if (name == nullptr || strlen(name) <= 13 || strstr(name, "ALL") != nullptr) {
            continue;
        }
        // Shows the equipment's number in the engine's numbering, which stays usable when the
        // short name alone is unclear.
        AudStrBuffAppend(b, "| [%-2d]%-15s :%-5u", static_cast<int>(e), AudsOutputEquipShortName(name),
                         s.st[AO_ST_EQUIP_ON + e].load());
        // The counter moves before the check: the first line holds two entries, the others three.
        if (++counter % 3 == 0) {
            AudStrBuffAppend(b, "\r\n");
        }
    }
    SendAndDestroy(first, second, b);
    return 0;
}

// Sends one device as a report of its own, so the length of the output grows with the number of
// devices and not with the size of one buffer.
int32_t SendDevice(uint32_t first, uint32_t second, const AudPcmDevInfo &d)
{
    AudStrBuff *b = ReportBuffer(first, second);
    if (b == nullptr) {
        return -1;
    }
    AudioTableTitle(b, "**********%s INFO***********************", d.pcmName);
    // Every value travels as uint32_t, and isSigned marks those whose bits are to be printed as
    // signed. A new int32_t field needs both a cast and the flag, since the braces do not accept a
    // narrowing conversion.
    const struct {
        const char *name;
        uint32_t value;
        bool isSigned;
    } cells[] = {
        {"pcmDevID", d.pcmDevID, false},
        {"deviceIsUsed", d.deviceIsUsed, false},
        {"pcmOpenFlag", d.pcmOpenFlag.load(), false},
        {"isReady", d.isReady.load(), false},
        {"pcmStatus", d.pcmStatus.load(), false},
        {"cardId", d.cardId, false},
        {"retryCount", d.retryCount, true},
        {"devicesId", d.devicesId, false},
        {"subDvcId", d.subDvcId, false},
        {"enaleTimeRecord", d.enaleTimeRecord.load(), false},
        {"threadCreated", d.threadCreated.load(), false},
        {"createTheadFiledCnt", d.createTheadFiledCnt, false},
        {"tryCreateTheadCnt", d.tryCreateTheadCnt, false},
        {"processFailedCnt", d.processFailedCnt, false},
        {"runTimes", d.runTimes, false},
        {"fillZeroTimes", d.fillZeroTimes, false},
        {"retNoneZreoTime", d.retNoneZreoTime, false},
        {"pcmMaxBlockTime", d.pcmMaxBlockTime, true},
        {"pcmBlockTime", d.pcmBlockTime, true},
        {"pcmCallTime", d.pcmCallTime, true},
        {"pcmMaxCallTime", d.pcmMaxCallTime, true},
        {"blockTimeOut", d.blockTimeOut, false},
        {"callTimeOut", d.callTimeOut, false},
        {"blockTimeLess", d.blockTimeLess, false},
        {"pcmReturnErrTimes", d.pcmReturnErrTimes, false},
        {"reOpenPcmDevTimes", d.reOpenPcmDevTimes, false},
        {"taskAffinity", d.taskAffinity, false},
        {"isDriver", d.isDriver.load(), false},
        {"streamMaxErrCnt", d.streamMaxErrCnt, false},
        {"getEmptyCnt", d.getEmptyCnt, false},
        {"contEmptyCnt", d.contEmptyCnt, false},
        {"AudioType", d.AudioType, false},
        {"pcmCfg.channels", d.pcmCfg.channels, false},
        {"pcmCfg.rate", d.pcmCfg.rate, false},
        {"reOpenCnt", d.reOpenCnt, false},
        {"pcmCfg.format", d.pcmCfg.format, false},
        {"pcmCfg.period_size", d.pcmCfg.period_size, false},
        {"pcmCfg.period_count", d.pcmCfg.period_count, false},
        {"halBlockMaxTime", d.halBlockMaxTime, true},
    };
    for (const auto &c : cells) {
        // The same bits read differently: 0xFFFFFFFF prints as -1 with the flag and as 4294967295
        // without it.
        if (c.isSigned) {
            AudioTableCellAppend(b, "| %-20s : %-10d", c.name, static_cast<int32_t>(c.value));
        } else {
            AudioTableCellAppend(b, "| %-20s : %-10u", c.name, c.value);
        }
    }
    AudStrBuffAppend(b, "\r\n");
    SendAndDestroy(first, second, b);
    return 0;
}

// The entry count is fixed, so values must point to at least AUD_PCM_RECORD_NUM elements; the
// pointer itself carries no length.
void SendIntervals(uint32_t first, uint32_t second, const AudPcmDevInfo &d, const char *what, const uint32_t *values)
{
    AudHalSendIntervals(DebugSend(), first, second, d.pcmName, what, values, AUD_PCM_RECORD_NUM);
}

}  // namespace

extern "C" {

// Shows the usual shape of a command: 0 when the text was sent, -1 when the arguments were
// refused.
int32_t AudhaoDbgGetVersion(uint32_t argc, char **, uint32_t first, uint32_t second)
{
    if (!NoArguments(argc, first, second)) {
        return -1;
    }
    Send(first, second, "Hal AO version: V2.1.0");
    return 0;
}

int32_t AudhaoDbgGetHalAOInfo(uint32_t argc, char **, uint32_t first, uint32_t second)
{
    if (!NoArguments(argc, first, second)) {
        return -1;
    }
    // The chain stops at the first report that fails. Those before it have already been sent, so
    // the reader may see part of the output together with a result of -1.
    if (SendBaseStatus(first, second) != 0 || SendCountsAndPorts(first, second) != 0 ||
        SendEquipments(first, second) != 0) {
        return -1;
    }
    return 0;
}

// Takes exactly one argument: "0" shows the devices in use, "1" only those of them that are open.
// argv[0] is that argument, not the command's name.
int32_t AudhaoDbgGetPcmDevInfo(uint32_t argc, char **argv, uint32_t first, uint32_t second)
{
    const char *mode = (argc == 1 && argv != nullptr) ? argv[0] : nullptr;
    // Compares whole strings, so "01" or "1 " is refused just like a missing argument.
    if (mode == nullptr || (strcmp(mode, "0") != 0 && strcmp(mode, "1") != 0)) {
        Send(first, second, "invalid param\r\n");
        return -1;
    }
    const bool openOnly = strcmp(mode, "1") == 0;
    const HalAOInfo &s = AoState();
    for (const AudPcmDevInfo &d : s.devices) {
        // Devices never put to use are left out in both modes. If none qualifies, the command
        // sends nothing and still returns 0.
        if (d.deviceIsUsed == 0 || (openOnly && d.pcmOpenFlag.load() == 0)) {
            continue;
        }
        (void)SendDevice(first, second, d);  // a device whose buffer fails is skipped
    }
    return 0;
}

// The first call for a device switches its recording on and then sends whatever the arrays hold at
// that moment, so a later call gives the useful figures. The command does not switch recording off
// again.
int32_t AudhaoDbgGetPcmCallTime(uint32_t argc, char **, uint32_t first, uint32_t second)
{
    if (!NoArguments(argc, first, second)) {
        return -1;
    }
    HalAOInfo &s = AoState();
    for (AudPcmDevInfo &d : s.devices) {
        if (d.deviceIsUsed == 0 || d.pcmOpenFlag.load() == 0) {
            continue;
        }
        // Only a device that is not yet recording is started, so repeated calls do not restart a
        // running record. The index is reset before the flag is stored, so that recording begins
        // at entry 0.
        if (d.enaleTimeRecord.load() == 0) {
            d.recordIndex = 0;
            d.enaleTimeRecord.store(1);
        }
        // Two separate reports per device, drawn from two arrays of the same length: the times
        // between calls and the times spent blocked.
        SendIntervals(first, second, d, "Call Interval", d.callTimes);
        SendIntervals(first, second, d, "Block Interval", d.blockTimes);
    }
    return 0;
}

}
