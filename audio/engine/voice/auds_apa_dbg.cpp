// The voice-processing debug commands. Each runs on the IAEDebug caller's thread, checks its
// arguments with the common rules, sends its change as a message and prints its text.
#include "aud_msg_ids.h"
#include "auds_apa_dbg.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "apa_d_api.h"
#include "aud_engine_msg.h"
#include "audm_log.h"
#include "audm_xml_apa.h"
#include "auds_ao_proc.h"
#include "auds_apa.h"
#include "auds_apa_dbg_internal.h"
#include "auds_fence.h"
#include "auds_sf.h"
#include "iae_api.h"
#include "vyra_audio_common.h"

namespace {


using apadbg::Fmt;
using apadbg::Out;

// Writes *v only on success, so a caller's preset value survives a refusal. The limits lo and hi
// are inclusive.
bool IntArg(uint32_t argc, char **argv, uint32_t i, int32_t lo, int32_t hi, int32_t *v)
{
    // The order matters: the index is checked before argv[i] is read, and the pointer before its
    // text is looked at.
    if (i >= argc || argv == nullptr || argv[i] == nullptr || AudioVerifyIntLimit(argv[i], lo, hi) == 0) {
        return false;
    }
    *v = AudioStrToInt(argv[i], 0);
    return true;
}

// Same contract as IntArg, but the text must pass AudioIsBoolValue in place of a range check.
bool BoolArg(uint32_t argc, char **argv, uint32_t i, int32_t *v)
{
    if (i >= argc || argv == nullptr || argv[i] == nullptr || AudioIsBoolValue(argv[i]) == 0) {
        return false;
    }
    *v = AudioStrToInt(argv[i], 0);
    return true;
}

// A 3A switch message: from the engine manager to the service control task, which passes it on.
uint32_t SendCtrl(uint32_t msgId, int32_t p1)
{
    AudSerMsg msg = {};
    msg.udwTaskID = TASKIDX_AUDCTRL;
    msg.uwMsgID = static_cast<uint16_t>(msgId);
    msg.sdwParam1 = p1;
    // The last argument is 0 because the two parameters carry everything; SendRecordChange passes
    // 1 since its first parameter is an address.
    return AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &msg, 0u);
}

// A change for the voice-processing task, sent as a data message it copies.
uint32_t SendRecordChange(const AudApaDbgParamChange &change)
{
    AudSerMsg msg = {};
    msg.udwTaskID = TASKIDX_AUDCTRL;
    msg.uwMsgID = static_cast<uint16_t>(AUD_MSG_APA_DBG_PARAM);
    // This is the address of a record on the caller's stack. It works only because the message is
    // sent as data and copied during the transfer; sent as a plain message, the task would receive
    // a pointer to a variable that may be gone.
    msg.sdwParam1 = reinterpret_cast<intptr_t>(&change);
    msg.sdwParam2 = static_cast<int32_t>(sizeof(change));
    return AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDMAEC, &msg, 1u);
}

// A change for the voice-processing task: a parameter-record field or one of its operations.
uint32_t SendChange(uint32_t offset, uint32_t width, uint32_t value, const char *text)
{
    // Zeroing first leaves index and gain at 0 for operations that do not use them, and text empty
    // when none is given.
    AudApaDbgParamChange change = {};
    change.offset = offset;
    change.width = width;
    change.value = value;
    if (text != nullptr) {
        const size_t n = std::strlen(text);
        // At most one byte less than the buffer is copied, so the zeroed last byte ends the
        // string; a longer text is cut.
        const size_t keep = n < sizeof(change.text) - 1u ? n : sizeof(change.text) - 1u;
        std::memcpy(change.text, text, keep);
    }
    return SendRecordChange(change);
}

// A parameter-record change for the voice-processing task, then the apply message.
uint32_t SetParam(size_t offset, uint32_t width, uint32_t value)
{
    // Two messages in a fixed order: the first has the voice-processing task write the field, the
    // second has it hand the record to the library. If the first cannot be sent, the second is not
    // tried.
    const uint32_t rc = SendChange(static_cast<uint32_t>(offset), width, value, nullptr);
    if (rc != 0u) {
        // A non-zero result means that a message was not sent. A field the task refuses to write
        // is not reported back here.
        return rc;
    }
    return SendCtrl(AUD_MSG_APA_SET_ALL_PARAM, 0);
}

// Expands to two values, offset and width, so one use fills two initialisers of a table row or two
// arguments of SetParam.
#define FIELD(f) offsetof(AudApaParamRecord, f), static_cast<uint32_t>(sizeof(AudApaParamRecord::f))

void Ssh(const char *label, uint32_t argc, char **argv, int32_t result)
{
    AudmLogSshCmd(label, static_cast<int32_t>(argc), argv, result);
}

int32_t RemoveHF(uint32_t, char **, void *, void *)
{
    Out("Not supported\r\n");
    return 0;
}

int32_t SetResOddEven(uint32_t argc, char **argv, void *, void *)
{
    int32_t v = 0;
    if (argc != 1u || !BoolArg(argc, argv, 0, &v)) {
        return -1;
    }
    Out("");
    return 0;
}

int32_t SetMaecEq(uint32_t argc, char **argv, void *, void *)
{
    int32_t v = 0;
    Out(argc == 1u && IntArg(argc, argv, 0, 0, 17, &v) ? "Set Maec Eq Success!\r\n" : "Bad Param\r\n");
    return 0;
}

int32_t SetMaecResStep(uint32_t argc, char **argv, void *, void *)
{
    int32_t v = 0;
    // The one-character test comes on top of the range check, so 01 is refused whatever the
    // integer check makes of it.
    if (argc != 1u || std::strlen(argv[0]) != 1u || !IntArg(argc, argv, 0, 0, 1, &v)) {
        Out("invalid param\r\n");
        return -1;
    }
    Out(Fmt("Set Maec RES Step Success! ChnID1 bSwitch[%d]\r\n", v));
    return 0;
}

int32_t SetMaecSampleRate(uint32_t argc, char **argv, void *, void *)
{
    int32_t v = 0;
    if (argc != 1u || !IntArg(argc, argv, 0, 0, 1, &v)) {
        Out("invalid param\r\n");
        return -1;
    }
    // The argument is a choice, not a rate: 0 sends rate code 1 and 1 sends code 5. The text tells
    // only whether the message was sent.
    Out(SendCtrl(AUD_MSG_UPDATE_MAEC_SR, v == 0 ? 1 : 5) == 0u ? "Send Maec Sample Rate Msg ok.\r\n"
                                                         : "Send Maec Sample Rate Msg failed.\r\n");
    return 0;
}

// A one-switch or one-integer command that forwards its value as a message.
int32_t SendValue(uint32_t argc, char **argv, int32_t hi, bool isBool, uint32_t msgId, const char *what,
                  const char *label)
{
    int32_t v = 0;
    // The upper limit hi counts only for the integer form, whose range is 0 to hi; the switch form
    // ignores it.
    const bool ok = argc == 1u && (isBool ? BoolArg(argc, argv, 0, &v) : IntArg(argc, argv, 0, 0, hi, &v));
    if (!ok) {
        Out("invalid param\r\n");
        Ssh(label, argc, argv, -1);
        return -1;
    }
    // A failed send changes only the printed text; the command still returns 0 and is logged with
    // 0. The result -1 is kept for bad arguments.
    const bool sent = SendCtrl(msgId, v) == 0u;
    Out(Fmt("Send Set %s Msg %s.\r\n", what, sent ? "successfully" : "failed"));
    Ssh(label, argc, argv, 0);
    return 0;
}

int32_t SetAmVE(uint32_t argc, char **argv, void *, void *)
{
    return SendValue(argc, argv, 1, true, AUD_MSG_AM_VE_SET, "AM VE", "audio SetAmVE");
}

int32_t SetAEC(uint32_t argc, char **argv, void *, void *)
{
    return SendValue(argc, argv, 1, true, AUD_MSG_AEC_SET, "AEC", "audio SetAEC");
}

int32_t SetAGC(uint32_t argc, char **argv, void *, void *)
{
    return SendValue(argc, argv, 3, false, AUD_MSG_AGC_SET, "AGC", "audio SetAGC");
}

int32_t SwitchMaecChn(uint32_t, char **, void *, void *)
{
    Out("Switch Maec successfully\r\n");
    return 0;
}

int32_t ResetMaec(uint32_t argc, char **argv, void *, void *)
{
    int32_t v = 0;
    if (argc != 1u || !IntArg(argc, argv, 0, 0, 25, &v)) {
        Out("Error ChId\r\n");
        Ssh("audio ResetMaec", argc, argv, -1);
        return -1;
    }
    // The send is tried only for 25. For 0 to 24 the test ends at its first half, so no message
    // goes out and the other text is printed.
    if (v == 25 && SendCtrl(AUD_MSG_RESET_MAEC, 0) != 0u) {
        Out("Send Reset Maec Msg failed.\n");
    } else {
        Out("Send Reset Maec Msg successfully.\r\n");
    }
    Ssh("audio ResetMaec", argc, argv, 0);
    return 0;
}

int32_t SetAnsExpectNoise(uint32_t argc, char **argv, void *, void *)
{
    int32_t v = 0;
    if (argc != 1u || !IntArg(argc, argv, 0, 50, 90, &v)) {
        Out("invalid param\r\n");
        Ssh("audio SetAnsExpectNoise", argc, argv, -1);
        return -1;
    }
    Out(Fmt("Set Ans Expect Noise Level Success! ChnID1 ulValue[%u]\r\n", static_cast<unsigned>(v)));
    Ssh("audio SetAnsExpectNoise", argc, argv, 0);
    return 0;
}

int32_t SetMaecAnsMinGain(uint32_t argc, char **argv, void *, void *)
{
    int32_t v = 0;
    if (argc != 1u || !IntArg(argc, argv, 0, 0, 5, &v)) {
        // Bad arguments are refused without any text; only the command log shows the call.
        Ssh("audio SetMaecAnsMinGain", argc, argv, -1);
        return -1;
    }
    // The value lands in nsMode, the field that the NoiseMode handler writes as well, so the later
    // of the two settings holds.
    const uint32_t rc = SetParam(FIELD(nsMode), static_cast<uint32_t>(v));
    if (rc != 0u) {
        Out(Fmt("AudsTransferMsg Failed! ret[%d]\r\n", static_cast<int>(rc)));
        Ssh("audio SetMaecAnsMinGain", argc, argv, -1);
        return -1;
    }
    Out(Fmt("Switch Maec Ans Min Gain Success! lAnsMinGain[%d]\r\n", v) +
        Fmt("Switch Maec Ans Min Gain Success! ChnID1 lAnsMinGain[%d]\r\n", v));
    Ssh("audio SetMaecAnsMinGain", argc, argv, 0);
    return 0;
}

int32_t SetNoiseMode(uint32_t argc, char **argv, void *, void *)
{
    int32_t v = 0;
    if (argc != 1u || !IntArg(argc, argv, 0, 0, 1, &v)) {
        Out("invalid param\r\n");
        Ssh("audio SetNoiseMode", argc, argv, -1);
        return -1;
    }
    const uint32_t rc = SendCtrl(AUD_MSG_NOISE_MODE, v);
    Out(Fmt("set noise mode(%#x) success!!!!", static_cast<unsigned>(rc)));
    Ssh("audio SetNoiseMode", argc, argv, 0);
    return 0;
}

int32_t SetMaecAnsEnhance(uint32_t argc, char **argv, void *, void *)
{
    int32_t group = 0;
    int32_t v = 0;
    if (argc != 2u || !IntArg(argc, argv, 0, 1, 14, &group) || !BoolArg(argc, argv, 1, &v)) {
        Out("invalid param\r\n");
        Ssh("audio SetMaecAnsEnhance", argc, argv, -1);
        return -1;
    }
    // Groups count from 1, so group 3 needs a groupNum of at least 3. A group beyond it gets a
    // text and the result 0, and nothing is sent.
    if (AudApaGetParam()->groupNum < static_cast<uint32_t>(group)) {
        Out("Channel not Create!\r\n");
        Ssh("audio SetMaecAnsEnhance", argc, argv, 0);
        return 0;
    }
    // Position 3130 + group: the group's byte of the per-group enhancement switches.
    const size_t offset = offsetof(AudApaParamRecord, nsDynGain) + static_cast<size_t>(group);
    // The width is one byte whatever the group. The voice-processing task writes it only if this
    // offset and width match a row of kAllowed.
    const uint32_t rc = SetParam(offset, 1u, static_cast<uint32_t>(v));
    if (rc != 0u) {
        Out(Fmt("apa no use, ret = [%d]\r\n", static_cast<int>(rc)));
        Ssh("audio SetMaecAnsEnhance", argc, argv, -1);
        return -1;
    }
    Out("set Maec ans enhance successfully\r\n");
    Ssh("audio SetMaecAnsEnhance", argc, argv, 0);
    return 0;
}

// The two-argument form: index 0..21 and a switch.
struct SwitchRow {
    // kNone prints at most a text, kParam changes a record field, kMsg sends a control message,
    // and kEq is a field change that first needs a library instance.
    enum Kind { kNone, kParam, kMsg, kEq } kind;
    // The offset and width serve kParam and kEq, while msgId serves kMsg; the fields a kind does
    // not use are 0.
    size_t offset;
    uint32_t width;
    uint32_t msgId;
    const char *ok;   // printed with the value
    const char *fail; // null: the row cannot fail
};

// The command's first argument is the position in this table, so a row put in between would
// renumber the commands behind it. Index 7, for example, is resSwitch. Index 4 is accepted without
// any text, and 19 is dealt with before the table is read.
const SwitchRow kSwitchRows[22] = {
    {SwitchRow::kParam, offsetof(AudApaParamRecord, nsEnhance), 1u, 0,
     "Switch Enhance Noise Process Success! ChnID1 switch[%u]\r\n",
     "Switch Enhance Noise Process fail! ChnID1 switch[%u]\r\n"},
    {SwitchRow::kEq, FIELD(eqSwitch), 0, "Switch Maec Eq Success! ChnID1 enable[%u]\r\n", "ApaChnInfo is NULL\r\n"},
    {SwitchRow::kParam, FIELD(adaptSwitch), 0, "Switch Maec ADAPT Success! ChnID1 bSwitch[%u]\r\n",
     "Switch Maec ADAPT Fail! ChnID1 bSwitch[%u]\r\n"},
    {SwitchRow::kMsg, 0, 0, AUD_MSG_ANS_SET, "Switch Maec ANS Success! bSwitch[%u]\r\n",
     "Switch Maec ANS Fail!, bSwitch[%u]\r\n"},
    {SwitchRow::kNone, 0, 0, 0, nullptr, nullptr},
    {SwitchRow::kNone, 0, 0, 0, "Switch Maec ANS CTRANCE1 Success! ChnID1 bSwitch[%u]\r\n", nullptr},
    {SwitchRow::kParam, FIELD(nlpSwitch), 0, "Switch NLP Success! ChnID1 bSwitch[%u]\r\n",
     "Switch NLP Fail! ChnID1 bSwitch[%u]\r\n"},
    {SwitchRow::kParam, FIELD(resSwitch), 0,
     "Maec SWITCH_RES Success! ChnID1 bSwitch[%u]\r\nSwitch Res Success! ChnID1 bSwitch[%u]\r\n",
     "Switch Res Fail! ChnID1 bSwitch[%u]\r\n"},
    {SwitchRow::kParam, FIELD(hpSwitch), 0, "Switch Hp Success! ChnID1 bSwitch[%u]\r\n",
     "Switch Hp Fail! ChnID1 bSwitch[%u]\r\n"},
    {SwitchRow::kNone, 0, 0, 0, "Maec SWITCH_ANS_FAN_SF Success! ChnID1 bSwitch[%u]\r\n", nullptr},
    {SwitchRow::kParam, FIELD(ansmSwitch), 0, "Switch Motor Ans Success! bSwitch[%u]\r\n",
     "Switch Motor Ans Fail! bSwitch[%u]\r\n"},
    {SwitchRow::kParam, FIELD(cngSwitch), 0, "Switch addNoise Success! ChnID1 bSwitch[%u]\r\n",
     "Switch addNoise Fail! ChnID1 bSwitch[%u]\r\n"},
    {SwitchRow::kParam, FIELD(nsDynGain), 0,
     "Maec SWITCH_ANS_DYN_GAIN Success! ChnID1 bSwitch[%u]\r\nSwitch ANS dynGain Success! ChnID1 bSwitch[%u]\r\n",
     "Switch ANS dynGain Fail! ChnID1 bSwitch[%u]\r\n"},
    {SwitchRow::kNone, 0, 0, 0, "Switch Fan process Success! ChnID1 bSwitch[%u]\r\n", nullptr},
    {SwitchRow::kParam, FIELD(delayEstSwitch), 0, "Switch DelayEstimator Success! ChnID1 bSwitch[%u]\r\n",
     "Switch DelayEstimator Fail! ChnID1 bSwitch[%u]\r\n"},
    {SwitchRow::kParam, FIELD(deEsserSwitch), 0, "Switch Eq DeEsser Success! bSwitch[%u]\r\n",
     "Switch Eq DeEsser Fail! bSwitch[%u]\r\n"},
    {SwitchRow::kMsg, 0, 0, AUD_MSG_DNN_DEREVERB_SET, "Switch DNN Dereverb Success! bSwitch[%u]\r\n",
     "Switch DNN Dereverb Fail! bSwitch[%u]\r\n"},
    {SwitchRow::kMsg, 0, 0, AUD_MSG_BURST_DENOISE_LEVEL, "Switch DNN Denoise Success! bSwitch[%u]\r\n",
     "Switch DNN Denoise Fail! bSwitch[%u]\r\n"},
    {SwitchRow::kMsg, 0, 0, AUD_MSG_DNN_RES_SET, "Switch DNN RES Success! bSwitch[%u]\r\n",
     "Switch DNN RES Fail! bSwitch[%u]\r\n"},
    {SwitchRow::kNone, 0, 0, 0, nullptr, nullptr},  // 19: the frequency-shift switch, below
    {SwitchRow::kParam, FIELD(aeqSwitch), 0, "Switch Aeq Success! ChnID1 bSwitch[%u]\r\n",
     "Switch Aeq Fail! ChnID1 bSwitch[%u]\r\n"},
    {SwitchRow::kParam, FIELD(computeSwitch), 0, "Switch Compute Success! bSwitch[%u]\r\n",
     "Switch Compute Fail! bSwitch[%u]\r\n"},
};

// Some success texts print the value once and some twice. The value is passed twice for both, as
// snprintf ignores surplus arguments.
std::string Twice(const char *format, uint32_t v)
{
    // A text longer than 511 characters is cut, not overrun.
    char buf[512];
    (void)std::snprintf(buf, sizeof(buf), format, v, v);
    return buf;
}

int32_t SwitchTwo(uint32_t argc, char **argv)
{
    int32_t index = 0;
    int32_t v = 0;
    // A bad index or switch returns -1 without any text; the caller still logs the command.
    if (!IntArg(argc, argv, 0, 0, 21, &index) || !BoolArg(argc, argv, 1, &v)) {
        return -1;
    }
    const uint32_t value = static_cast<uint32_t>(v);
    if (index == 19) {
        // The frequency-shift switch belongs to the voice-processing task's shift module: it is
        // switched there, on that task's thread, and the new value is announced.
        (void)SendChange(AUD_APA_DBG_OP_SF_ENABLE, 0u, value, nullptr);
        Out(Fmt("Switch Sf Enable bSwitch[%u]\r\n", value));
        return 0;
    }
    const SwitchRow &row = kSwitchRows[index];
    switch (row.kind) {
        case SwitchRow::kNone:
            if (row.ok != nullptr) {
                Out(Fmt(row.ok, value));
            }
            return 0;
        case SwitchRow::kEq:
            // The equaliser row is the only one that looks for an instance before sending; without
            // one it returns -1 and the record is not changed.
            if (AudApaGetChnCtx() == nullptr || AudApaGetChnCtx()->apaHandle == 0u) {
                Out(row.fail);
                return -1;
            }
            (void)SetParam(row.offset, row.width, value);
            Out(Fmt(row.ok, value));
            return 0;
        case SwitchRow::kMsg:
            // Whether the message went out shows only in the text; the result is 0 both ways.
            Out(Fmt(SendCtrl(row.msgId, v) == 0u ? row.ok : row.fail, value));
            return 0;
        case SwitchRow::kParam:
            // Fails only when a message cannot be sent. The result is 0 here too, so a script has
            // to read the text to notice it.
            if (SetParam(row.offset, row.width, value) != 0u) {
                Out(Fmt(row.fail, value));
                return 0;
            }
            Out(Twice(row.ok, value));
            return 0;
    }
    return 0;
}

// Four or more arguments: the enhancer's band split.
int32_t SwitchMcse(uint32_t argc, char **argv)
{
    // The shared setting is written in place on the calling thread and takes effect with the
    // AudsMcseControl call below.
    AudMcseSetting *s = AudsGetMcseSetting();
    // The first band needs only a mode and a mask, as no split lies before it. The caller has made
    // sure of four arguments, so argv[3] exists.
    s->maskMode[0] = AudioStrToInt(argv[2], 0);
    s->mask[0] = AudioStrTofloat(argv[3], 0.0f);
    uint32_t splits = 1u;
    // Each further band takes three arguments: split, mode and mask. With 10 arguments the loop
    // runs at 4 and 7 and gives three bands; with 9 it stops after 4, and the last two arguments
    // are ignored.
    for (uint32_t at = 4u; at + 2u < argc && splits < AUDM_MCSE_BAND_MAX; at += 3u) {
        // Split k - 1 lies before band k, so the split index is always one behind the mode and
        // mask index.
        s->maskSplit[splits - 1u] = AudioStrToInt(argv[at], 0);
        s->maskMode[splits] = AudioStrToInt(argv[at + 1u], 0);
        s->mask[splits] = AudioStrTofloat(argv[at + 2u], 0.0f);
        ++splits;
    }
    // Counts the bands, not the split points: one band without any split gives 1.
    s->splitNum = splits;
    (void)AudsMcseControl();
    std::string text = Fmt("mask: [%d %f]", s->maskMode[0], static_cast<double>(s->mask[0]));
    for (uint32_t k = 1u; k < splits; ++k) {
        text += Fmt(" |%u| [%d %f]", static_cast<unsigned>(s->maskSplit[k - 1u]), s->maskMode[k],
                    static_cast<double>(s->mask[k]));
    }
    Out(text);
    return 0;
}

// The output task's frequency shift (thousandths of a hertz): a single word the output chain
// reads once a period, set from any thread.
int32_t SwitchAoShift(char **argv)
{
    AudAoSetFreqShift(AudioStrToInt(argv[1], 0));
    Out("set ao sf success");
    return 0;
}

// Exactly three arguments: band b of channel 0's equaliser gain map := the third argument. The
// map is written and applied by the voice-processing task; the lines printed here show the map
// with the new gain.
int32_t SwitchEqBand(char **argv)
{
    if (AudApaGetChnCtx()->apaHandle == 0u) {
        Out("ApaChnInfo is NULL\r\n");
        Out("success!\r\n");
        return 0;
    }
    const ApaRecordEqMap &map = AudApaGetParam()->eqMap[0];
    const int32_t band = AudioStrToInt(argv[1], 0);
    const float gain = AudioStrTofloat(argv[2], 0.0f);
    // The band is checked against the map before it is sent, and the voice-processing task checks
    // it again. A band outside the map sends nothing, but the map is still printed.
    const bool set = band >= 0 && band < map.bandCount && map.gains != nullptr;
    if (set) {
        AudApaDbgParamChange change = {};
        change.offset = AUD_APA_DBG_OP_EQ_GAIN;
        change.index = static_cast<uint32_t>(band);
        // The gain travels in its own float field, since value is an unsigned word.
        change.gain = gain;
        (void)SendRecordChange(change);
    }
    std::string text;
    for (int32_t k = 0; map.freqs != nullptr && map.gains != nullptr && k < map.bandCount; ++k) {
        // The change may still be waiting in the task's queue, so the new gain is put in for this
        // band by hand; the other lines come from the map as it stands.
        const float g = set && k == band ? gain : map.gains[k];
        text += Fmt("%d==%d==%-7.1f\n\n", k, map.freqs[k], static_cast<double>(g));
    }
    Out(text);
    Out("success!\r\n");
    return 0;
}

// The number of arguments is looked at first: two select a row of kSwitchRows. With three or more
// the first argument decides: 0 is the frequency-shift check and 1 the output shift. Any other
// value sets the band split with four or more arguments, and an equaliser band with exactly three.
int32_t SwitchMaec(uint32_t argc, char **argv, void *, void *)
{
    // Starts as refused, so each branch that does nothing, or fails to send, ends with -1 without
    // setting it.
    int32_t result = -1;
    int32_t a = 0;
    if (argc == 2u) {
        result = SwitchTwo(argc, argv);
    } else if (argc < 3u || argv == nullptr) {
        // Fewer than two arguments: refused without output.
    } else if (!IntArg(argc, argv, 0, -2147483647, 2147483647, &a)) {
        Out("Not supported\r\n");
    } else if (a == 0) {
        // The frequency-shift check, started or stopped on the voice-processing task's thread.
        const int32_t b = AudioStrToInt(argv[1], 0);
        // Only 1 starts the check; any other second argument stops it and passes the third
        // argument as text. At least three arguments are certain here, so argv[2] can be read.
        const uint32_t rc = b == 1 ? SendChange(AUD_APA_DBG_OP_SF_START, 0u, 0u, nullptr)
                                   : SendChange(AUD_APA_DBG_OP_SF_STOP, 0u, 0u, argv[2]);
        // When the message cannot be sent nothing is printed, and the result stays -1.
        if (rc == 0u) {
            Out("sf proce success");
            result = 0;
        }
    } else if (a == 1) {
        result = SwitchAoShift(argv);
    } else if (argc >= 4u) {
        result = SwitchMcse(argc, argv);
    } else {
        result = SwitchEqBand(argv);
    }
    Ssh("audio SwitchMaec", argc, argv, result);
    return result;
}

// The 3A configuration: the mix-strategy header, then the channel's rates, widths and mode. The
// channel's rate word is the state record's 3A rate, its echo-number word the echo count and its
// mode word the 3A switch: the channel context keeps no words of its own for them.
int32_t GetMaecXmlInfo(uint32_t argc, char **, void *, void *)
{
    if (argc != 0u) {
        Out("invalid param\r\n");
        return -1;
    }
    Out("-------Mix mixStrategy info:\r\n"
        "id  isAnd  workMode  micArrNumEq  micArrNumLe  micArrNumGe  linkMicArrId  trs3A  acousticFence  aiRCA  "
        "aiTRS  aiMic  usbMicId\n");
    const AudApaChnInfo *chn = AudApaGetChnCtx();
    const AudApaInfo *info = AudApaGetState();
    // The first header is already printed by now, so a missing context adds an error line to it.
    // The result is still 0.
    if (chn == nullptr || info == nullptr) {
        Out("AudmGetMaecXmlChnl ERROR \n");
        return 0;
    }
    static const char kColumns[] =
        "chnId MaecSampRate SampRate noiseMode refNum echoNum echoBit  maecMode                enEchoBitsMode\n";
    // Fills both rate columns below; the channel has no second rate of its own.
    const uint32_t rate = info->MaecWorkSR;
    const uint32_t mode = chn->enableMaec;
    std::string text = "-------Maec Chnl info------\n";
    text += Fmt("chnCnt: %u \n", chn->echoCnt);
    text += kColumns;
    text += Fmt(" %u--%-9s", rate, AudmSampleRateToName(rate));
    text += Fmt(" %-8u", rate);
    text += Fmt(" %-6u %-7u", chn->enRefTrack, chn->echoCnt);
    text += Fmt(" %u--%-5s", chn->enEchoBitsMode, AudmEchoBitToName(chn->enEchoBitsMode));
    text += Fmt("%u--%-14s\n", mode, AudmGetEchoBitName(mode));
    text += "\n-------Maec Chnl Condition------\n";
    text += kColumns;
    Out(text);
    return 0;
}

// A command whose text cannot be had answers as when its output buffer cannot be had: an
// allocation failing while a text is built ends the command with the engine's text and -1, and
// nothing is thrown through the C table.
template <AudApaDbgCmdFunc H> int32_t Guarded(uint32_t argc, char **argv, void *reserved1, void *reserved2)
{
    try {
        return H(argc, argv, reserved1, reserved2);
    } catch (const std::bad_alloc &) {
        // A literal handed straight to the engine, so reporting the failed allocation does not
        // build another string. Other exception types are not caught here.
        AudioDebugSend(0u, nullptr, "Malloc Mem Fail\r\n");
        return -1;
    }
}

// Each handler is wrapped in Guarded, and a new one has to be as well; otherwise a failed
// allocation would leave through the C table as an exception.
const AudApaDbgCmd kCmds[] = {
    {"RemoveHF", Guarded<RemoveHF>},
    {"SetResOddEven", Guarded<SetResOddEven>},
    {"SetMaecEq", Guarded<SetMaecEq>},
    {"SetMaecResStep", Guarded<SetMaecResStep>},
    {"SetMaecSampleRate", Guarded<SetMaecSampleRate>},
    {"SetAmVE", Guarded<SetAmVE>},
    {"SwitchMaecChn", Guarded<SwitchMaecChn>},
    {"SetAEC", Guarded<SetAEC>},
    {"SetAGC", Guarded<SetAGC>},
    {"ResetMaec", Guarded<ResetMaec>},
    {"SetAnsExpectNoise", Guarded<SetAnsExpectNoise>},
    {"SetMaecAnsMinGain", Guarded<SetMaecAnsMinGain>},
    {"SetNoiseMode", Guarded<SetNoiseMode>},
    {"SwitchMaec", Guarded<SwitchMaec>},
    {"SetMaecAnsEnhance", Guarded<SetMaecAnsEnhance>},
    {"GetMaecXmlInfo", Guarded<GetMaecXmlInfo>},
    {"GetMaecStatus", Guarded<AudApaDbgGetMaecStatus>},
    {"GetMaecInfo", Guarded<AudApaDbgGetMaecInfo>},
};

// The fields a change may name: the switches and values the commands above set.
struct Allowed {
    // A change matches when its width is equal and its offset lies within count times width bytes
    // from here.
    size_t offset;
    uint32_t width;
    size_t count; // consecutive bytes (per-group switches)
};
// A field added to kSwitchRows as kParam or kEq needs a row here too. Without it the task refuses
// the write, while the command, which sees only that its messages were sent, still prints its
// success text.
const Allowed kAllowed[] = {
    {FIELD(nsMode), 1}, {FIELD(eqSwitch), 1}, {FIELD(adaptSwitch), 1}, {FIELD(nlpSwitch), 1},
    {FIELD(resSwitch), 1}, {FIELD(hpSwitch), 1}, {FIELD(ansmSwitch), 1}, {FIELD(cngSwitch), 1},
    {FIELD(nsDynGain), 1}, {FIELD(delayEstSwitch), 1}, {FIELD(deEsserSwitch), 1}, {FIELD(aeqSwitch), 1},
    {FIELD(computeSwitch), 1}, {offsetof(AudApaParamRecord, nsEnhance), 1u, APA_PARAM_CHN_NUM},
};

// Band index of channel 0's map := gain, applied to the instance when there is one; 1 for a
// band the map does not have.
uint32_t ApplyEqGain(AudApaParamRecord *record, const AudApaDbgParamChange *change)
{
    ApaRecordEqMap &map = record->eqMap[0];
    // The band count is tested for being positive before the cast, since -1 would turn into a huge
    // limit. A gain that is not a number or is infinite is refused before it can reach the map.
    if (map.gains == nullptr || map.bandCount <= 0 || change->index >= static_cast<uint32_t>(map.bandCount) ||
        !std::isfinite(change->gain)) {
        return 1u;
    }
    // The map is changed even when no instance exists; only the library call below depends on the
    // handle.
    map.gains[change->index] = change->gain;
    const uint32_t handle = AudApaGetChnCtx()->apaHandle;
    if (handle != 0u) {
        (void)ApaPreControl(handle, APA_CMD_SET_PARAMS, record);
    }
    return 0u;
}

} // namespace

// Returns 0 when the change was carried out and 1 when it was refused. A field change only writes
// the record; the library takes it over with the apply message that SetParam sends afterwards.
extern "C" uint32_t AudApaDbgApplyParamChange(AudApaParamRecord *record, const AudApaDbgParamChange *change)
{
    if (record == nullptr || change == nullptr) {
        return 1u;
    }
    // One word serves two uses: below this base it is a byte offset into the record, from it
    // upwards an operation code. The base must therefore stay above the offset of every field
    // listed in kAllowed.
    if (change->offset >= AUD_APA_DBG_OP_BASE) {
        char text[AUD_APA_DBG_TEXT_LEN];
        std::memcpy(text, change->text, sizeof(text));
        // The text is copied out of the const message and its last byte forced to zero, so the
        // stop call gets a terminated string whatever the message holds.
        text[sizeof(text) - 1u] = '\0';
        switch (change->offset) {
            case AUD_APA_DBG_OP_SF_ENABLE:
                // The second argument is 1 here, while the FreqShiftEnable control message passes
                // 0.
                AudSfSetEnable(change->value != 0u ? 1u : 0u, 1u);
                return 0u;
            case AUD_APA_DBG_OP_SF_START:
                AudSfStartDetect();
                return 0u;
            case AUD_APA_DBG_OP_SF_STOP:
                AudSfStopDetect(text);
                return 0u;
            case AUD_APA_DBG_OP_EQ_GAIN:
                return ApplyEqGain(record, change);
            default:
                return 1u;
        }
    }
    for (const Allowed &a : kAllowed) {
        // For the per-group switches the offset may point at any byte of the run: nsEnhance + 3 is
        // the fourth group's switch if the run has at least four entries.
        if (change->width == a.width && change->offset >= a.offset && change->offset < a.offset + a.count * a.width) {
            auto *at = reinterpret_cast<uint8_t *>(record) + change->offset;
            // One-byte fields are switches and are stored as 0 or 1 whatever value was sent. Any
            // other width is copied as a whole 32-bit word, so a row with a new width needs a
            // branch of its own.
            if (a.width == 1u) {
                *at = static_cast<uint8_t>(change->value != 0u ? 1u : 0u);
            } else {
                std::memcpy(at, &change->value, sizeof(uint32_t));
            }
            return 0u;
        }
    }
    // Reached when no row matches; the record has not been touched.
    return 1u;
}

extern "C" const AudApaDbgCmd *AudApaDbgGetCmds(uint32_t *count)
{
    // The count is optional: with a null pointer the caller still gets the table, which is static
    // and need not be released.
    if (count != nullptr) {
        *count = static_cast<uint32_t>(sizeof(kCmds) / sizeof(kCmds[0]));
    }
    return kCmds;
}
