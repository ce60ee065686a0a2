// "GetMaecStatus": the voice library's status answer, printed section by section. The answer is
// read into a view whose fields are named and whose lists carry a declared capacity; a count
// that the answer gives is never trusted beyond that capacity, and a list is printed only from a
// field that is a list.
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "apa_d_api.h"
#include "audm_xml_apa.h"
#include "auds_apa.h"
#include "auds_apa_dbg.h"
#include "auds_apa_dbg_internal.h"
#include "auds_fence.h"

namespace {

using apadbg::Fmt;
using apadbg::Out;

// The byte of an old position in the answer: the record's own named areas first, then the
// further library areas the status command reads. Null when len bytes from pos are not in one
// area.
const uint8_t *At(const AudApaStatusRecord *answer, uint32_t pos, uint32_t len)
{
    // The position helper takes a non-const record, so the const is cast away here; At itself
    // writes nothing through the pointer.
    auto *rec = const_cast<AudApaStatusRecord *>(answer);
    const uint8_t *first = ApaRecordHistoricalAt(rec, pos);
    if (first != nullptr) {
        // Looking up the last byte as well shows that the range lies in one piece. For four bytes
        // at 144, position 147 must map exactly three bytes behind 144; otherwise the value would
        // be read across two areas.
        return ApaRecordHistoricalAt(rec, pos + len - 1u) == first + len - 1u ? first : nullptr;
    }
    struct Area {
        uint32_t from;
        uint32_t len;
        size_t offset;
    };
// Size and offset come from the field, so an entry needs just the old position and the field name.
// The offsets are taken on AudApaParamRecord but applied to the status answer, so both types must
// place these fields alike.
#define AREA(from, f) {from, sizeof(AudApaParamRecord::f), offsetof(AudApaParamRecord, f)}
    static const Area kAreas[] = {
        AREA(3145, rsv3145), AREA(3408, rsv3408), AREA(3601, rsv3601), AREA(3728, rsv3728), AREA(3733, rsv3733),
        AREA(3744, rsv3744), AREA(3756, rsv3756), AREA(3778, rsv3778), AREA(4016, rsv4016),
    };
#undef AREA
    for (const Area &a : kAreas) {
        // The whole value has to fit, not just its first byte. The address is the field's offset
        // plus the distance from the area's start: 3760 is four bytes into rsv3756, provided the
        // area reaches that far.
        if (pos >= a.from && pos + len <= a.from + a.len) {
            return reinterpret_cast<const uint8_t *>(answer) + a.offset + (pos - a.from);
        }
    }
    return nullptr;
}

// Gives zero when the position is not covered, so a printed zero can also mean a field without
// room in the record. The bytes are copied, not dereferenced, because old positions need not be
// aligned: 3780 lies two bytes past the start of rsv3778.
template <typename T> T Get(const AudApaStatusRecord *answer, uint32_t pos)
{
    T v{};
    const uint8_t *p = At(answer, pos, sizeof(T));
    if (p != nullptr) {
        std::memcpy(&v, p, sizeof(T));
    }
    return v;
}

// Fills one band from tables of 112 bytes, which is room for 14 echo channels with two references
// of four bytes. Larger index limits would make the reads of one table run into the next.
void ReadBand(const AudApaStatusRecord *a, AudApaBandStatus *b, uint32_t base)
{
    // base: the position of the band's first word (ResetCnt); the others follow in 112-byte steps.
    for (uint32_t e = 0; e < AUD_APA_STATUS_ECHO_NUM; ++e) {
        for (uint32_t r = 0; r < AUD_APA_STATUS_REF_NUM; ++r) {
            // For echo channel 3 and reference 1, k is 28, so the low band's leak with base 872
            // comes from 872 + 672 + 28 = 1572.
            const uint32_t k = 8u * e + 4u * r;
            b->resetCnt[e][r] = Get<int32_t>(a, base + k);
            b->recoverCnt[e][r] = Get<int32_t>(a, base + 112u + k);
            b->adapted[e][r] = Get<int32_t>(a, base + 448u + k);
            b->screwedUp[e][r] = Get<int32_t>(a, base + 560u + k);
            b->leak[e][r] = Get<float>(a, base + 672u + k);
            b->stoFCnt[e][r] = Get<int32_t>(a, base + 784u + k);
            b->ftoSCnt[e][r] = Get<int32_t>(a, base + 896u + k);
            // The filter-energy addresses (base + 224, base + 336) have no room in this layout.
        }
    }
}

// Null selects the library. Being atomic, it can be replaced while a command runs on another
// thread without a data race.
std::atomic<AudApaStatusSourceFunc> g_source{nullptr};

// Converts the answer even when the call fails; the view then shows what the library wrote over
// the zeroed record. The code is returned, but the status command discards it.
int32_t ReadFromLibrary(uint32_t handle, AudApaStatusView *view)
{
    auto answer = std::make_unique<AudApaStatusRecord>();
    std::memset(answer.get(), 0, sizeof(*answer));
    const int32_t rc = ApaPreControl(handle, APA_CMD_GET_AEC_STATUS, answer.get());
    AudApaStatusFromRecord(answer.get(), view);
    return rc;
}

uint32_t Bound(uint32_t n, uint32_t cap)
{
    return n < cap ? n : cap;
}

// n values of an exported list, from the last to the first.
std::string Energies(const float *list, uint32_t n)
{
    std::string t;
    // Counting with i one above the index lets the unsigned loop stop at zero without wrapping:
    // three values print as list[2], list[1], list[0]. One Fmt call per value matters because Fmt
    // cuts its text at 511 characters.
    for (uint32_t i = Bound(n, AUD_APA_STATUS_FILTER_LEN); i > 0u; --i) {
        t += Fmt("%-6.2f ", static_cast<double>(list[i - 1u]));
    }
    return t;
}

// The head is itself a format string. It must take six integers and then one floating-point value,
// in the order of the arguments below, because the compiler cannot check a format passed in this
// way.
std::string Band(const AudApaBandStatus &b, uint32_t e, uint32_t r, uint32_t n, const char *head)
{
    std::string t = Fmt(head, b.stoFCnt[e][r], b.ftoSCnt[e][r], b.adapted[e][r], b.screwedUp[e][r], b.resetCnt[e][r],
                        b.recoverCnt[e][r], static_cast<double>(b.leak[e][r]));
    // The record conversion leaves both energy pointers null, so these lists appear only when an
    // installed status source supplies them.
    if (b.sFilterEnergy[e][r] != nullptr) {
        t += "S Filter Energy: \r\n" + Energies(b.sFilterEnergy[e][r], n);
    }
    if (b.fFilterEnergy[e][r] != nullptr) {
        t += "\r\nF Filter Energy: \r\n" + Energies(b.fFilterEnergy[e][r], n);
    }
    return t;
}

// Sends one text per echo channel instead of one for the whole section. Both counts come from the
// answer and index fixed arrays, hence the bounds.
void EchoChannels(const AudApaStatusView &v)
{
    for (uint32_t e = 0; e < Bound(v.echoChnNum, AUD_APA_STATUS_ECHO_NUM); ++e) {
        std::string t = Fmt("\r\n***************Echo Chan[%u] info***************\r\n", e);
        for (uint32_t r = 0; r < Bound(v.refChnNum, AUD_APA_STATUS_REF_NUM); ++r) {
            t += Fmt("\r\nRef Chan[%u] info: \r\n", r);
            t += Band(v.lf, e, r, v.filterLen,
                      "LF:*** \r\nStoFCnt: %d, FtoSCnt: %d, Adapted: %d, Screwed_Up: %d, ResetCnt: %d, RecoverCnt: "
                      "%d, Leak :%f\r\n");
            // The high band prints half as many energies as the low one: a filter length of 20
            // gives 20 values above and 10 here.
            t += Band(v.hf, e, r, v.filterLen / 2u,
                      "\r\nHF:*** \r\n StoFCnt: %d, FtoSCnt: %d, Adapted: %d, Screwed_Up: %d, ResetCnt: %d, "
                      "RecoverCnt: %d, Leak :%f\r\n");
        }
        t += Fmt("\r\nfStoE :%f, fFtoE:%f\r\n", static_cast<double>(v.fStoE[e]), static_cast<double>(v.fFtoE[e]));
        Out(t);
    }
}

std::string EqLists(const AudApaEqStatus &m, const char *freqHead, const char *gainHead)
{
    // A negative count has to become zero before the cast. Cast directly, -1 would turn into
    // 4294967295 and be bounded to the full list capacity instead of to nothing.
    const uint32_t n = m.bandCount > 0 ? Bound(static_cast<uint32_t>(m.bandCount), AUD_APA_STATUS_EQ_BANDS) : 0u;
    std::string t = freqHead;
    // The null test sits in the loop condition, so a missing list still leaves its heading in the
    // text.
    for (uint32_t i = 0; m.freqs != nullptr && i < n; ++i) {
        t += Fmt("%-7d", m.freqs[i]);
    }
    t += gainHead;
    for (uint32_t i = 0; m.gains != nullptr && i < n; ++i) {
        t += Fmt("%-7.1f", static_cast<double>(m.gains[i]));
    }
    return t;
}

void Equalisers(const AudApaStatusView &v)
{
    if (v.echoChnNum == 0u) {
        return;
    }
    std::string t = "\r\n***************EQ info***************";
    t += EqLists(v.postEq, "\r\nPostEq freg info: ", "\r\nPostEq gain info: ");
    // The view holds two channel equalisers. From a library answer they carry a band count but no
    // lists, so just their headings are printed.
    for (uint32_t c = 0; c < Bound(v.refChnNum, 2u); ++c) {
        const std::string f = Fmt("\r\nChan[%u] freg info: ", c + 1u);
        const std::string g = Fmt("\r\nChan[%u] gain info: ", c + 1u);
        t += EqLists(v.chnEq[c], f.c_str(), g.c_str());
        t += "\r\n";
    }
    Out(t);
}

void Switches(const AudApaStatusView &v)
{
    std::string t = "*************** Switch Info **************:\r\n"
                    "Adapt Ans Ansm AiRes Nlp Noise Eq Echo Ref MinGain AiDns Delay AnsDynGain AiDrb Hp Lp DeEsser "
                    "AecM Res MusicMode AecKl Use32ms Compute\r\n";
    // The three calls build one row under the heading: 6, 4 and 13 values for its 23 words. A new
    // switch needs its word and its value at the same place in both.
    t += Fmt("%-5u %-3u %-4d %-5u %-3u %-6u", v.adaptSwitch, v.nsSwitch, v.ansmSwitch, v.aiResSwitch, v.nlpSwitch,
             v.cngSwitch);
    t += Fmt("%-2u %-4d %-3d %-8u", v.eqSwitch, static_cast<int32_t>(v.echoChnNum), static_cast<int32_t>(v.refChnNum),
             static_cast<uint32_t>(v.minGain));
    t += Fmt(" %-5u %-5u %-10u %-5u %-2u %-2u %-7u %-4d %-3u %-9u %-5u %-7u %-7u\r\n", v.aiDenoise, v.delayEstSwitch,
             v.nsDynGain, v.aiDereverb, v.hpSwitch, v.lpSwitch, v.deEsserSwitch, static_cast<int32_t>(v.aecLevel),
             v.resSwitch, v.musicMode, v.kalmanSwitch, v.used32Ms, v.computeSwitch);
    Out(t);
}

// Mixes two sources: gains, mutes and delays come from the view, while the modes, the enhancer's
// bands and the channel list are read live and may be newer than the answer.
void Channels(const AudApaStatusView &v)
{
    const AudApaChnInfo *chn = AudApaGetChnCtx();
    std::string t = "*******************ChnEnable Info*******************\r\n";
    t += Fmt("fence:%u, mcse:%u, sdlocn: %u ", chn->fenceType, chn->mcseMode, chn->sdlocnMode);
    const AudMcseSetting *m = AudsGetMcseSetting();
    if (m->splitNum != 0u) {
        // The first band has no split in front of it; later bands print the split that separates
        // them from their predecessor. Three bands read as mask 0, split 0, mask 1, split 1, mask
        // 2.
        t += Fmt("[%u %.4f]", static_cast<uint32_t>(m->maskMode[0]), static_cast<double>(m->mask[0]));
        for (uint32_t k = 1; k < Bound(m->splitNum, AUDM_MCSE_BAND_MAX); ++k) {
            t += Fmt(" %u [%u %.4f]", static_cast<uint32_t>(m->maskSplit[k - 1u]), static_cast<uint32_t>(m->maskMode[k]),
                     static_cast<double>(m->mask[k]));
        }
    }
    t += "\r\n";
    // The record describes 14 channels: an echo count beyond them names no more lines.
    const uint32_t n = chn->echoCnt <= AUD_APA_STATUS_CHN_NUM ? Bound(chn->echoCnt, AUD_APA_STATUS_ECHO_NUM) : 0u;
    // The same index reads the live channel list and the view's arrays. This relies on the
    // parameter record having been filled in list order, as the re-creation does.
    for (uint32_t i = 0; chn->echoList != nullptr && i < n; ++i) {
        const AudmApaItem *item = chn->echoList[i];
        const char *port = item != nullptr ? AudmGetPortName(static_cast<uint32_t>(item->echoID)) : nullptr;
        // The mute flag is inverted, so an unmuted channel prints 1. A missing item or port name
        // becomes an empty text, since a null pointer must not reach a string conversion.
        t += Fmt("ChnId Active Status: [%u], gain: [%.2f], id: [%s], mode : [%u], dely : [%d], smootdB : [%f]\r\n",
                 v.chnMute[i] == 0u ? 1u : 0u, static_cast<double>(v.chnGain[i]), port != nullptr ? port : "",
                 static_cast<uint32_t>(v.aecMode[i]), v.chnDelay[i], static_cast<double>(v.smoothDb[i]));
    }
    Out(t);
}

void StatusInfo(const AudApaStatusView &v)
{
    std::string t = "*********************Delay Info*********************\r\n";
    t += Fmt("AdjustDelay: [%d], EstDelayBlock: [%d] SaturateCnt[%u]\r\n", v.adjustDelay, v.estDelayBlock,
             v.saturateCnt);
    t += "*********************VAD Info*********************\r\n";
    t += Fmt("SIN_VAD :[%u], RIN_VAD[%u] \r\n", v.sinVad, v.rinVad);
    t += "*********************Mdf Info*********************\r\n";
    t += Fmt("iUpdateFlag :[%d], ConvergedFlg:[%u], iKarstCnt:[%d]\r\n", v.updateFlag, v.convergedFlag, v.karstCnt);
    t += "*********************Thrd Info*********************\r\n";
    t += Fmt("fMdfUpdateThrd:[%f], SinLowTld:[%f], FanProcess:[%d]\r\n", static_cast<double>(v.mdfUpdateThrd),
             static_cast<double>(v.sinLowThrd), v.fanProcess);
    t += Fmt("switchChan1:[%d], switchChan2:[%d]\r\n", v.switchChan[0], v.switchChan[1]);
    // The 64-bit counters are cast because uint64_t may be a different type from the one that the
    // format names.
    t += Fmt("writeNode:[%u], readNode:[%u], nodeFullCnt:[%u]\r\ninCnt:[%llu], outCnt:[%llu], ansErrCnt:[%u]\r\n",
             v.writeNode, v.readNode, v.nodeFullCnt, static_cast<unsigned long long>(v.inCnt),
             static_cast<unsigned long long>(v.outCnt), v.ansErrCnt);
    Out(t);
}

// Names the level by comparing the mask with 0.4, 0.25 and 0.1, a smaller mask being a higher
// level. The tolerance of 0.01 absorbs float rounding: 0.405 is "low", while 0.3 matches nothing
// and gives an empty text.
const char *DereverbLevel(const AudApaStatusView &v)
{
    if (v.aiDereverb == 0u) {
        return "off";
    }
    const float f = v.aiDereverbMask;
    if (std::fabs(f - 0.4f) <= 0.01f) {
        return "low";
    }
    if (std::fabs(f - 0.25f) <= 0.01f) {
        return "middle";
    }
    if (std::fabs(f - 0.1f) <= 0.01f) {
        return "high";
    }
    return "";
}

void Dnn(const AudApaStatusView &v)
{
    std::string t = "*********************Dnn  Info*********************\r\n";
    // The prefix needs both the automatic flag and dereverberation itself, so the bracket can read
    // "auto-low" but not "auto-off".
    t += Fmt("proCnt: aiRes[%d] aiDns[%d] aiDrb[%d]   maskThreshold: aiDns[%f] aiDrb[%f][%s%s]\r\nswitchDrbRt60:[%u], "
             "rt60Result:[%f]\r\n",
             v.aiResCnt, v.aiDenoiseCnt, v.aiDereverbCnt, static_cast<double>(v.aiDenoiseMask),
             static_cast<double>(v.aiDereverbMask), v.dereverbAuto != 0u && v.aiDereverb != 0u ? "auto-" : "",
             DereverbLevel(v), v.dereverbAuto, static_cast<double>(v.rt60Result));
    Out(t);
}

void Motor(const AudApaStatusView &v)
{
    const AudmApaCfg *apa = AudmGetApaCfg();
    if (apa == nullptr || apa->itemCount == 0u) {
        return;
    }
    std::string t = "*******************Motor Status*******************\r\n";
    t += Fmt("pan[%d]  tilt[%d] zoom[%d] focus[%d]\r\n", v.motor[0], v.motor[1], v.motor[2], v.motor[3]);
    t += Fmt("deEsserWeight[%f] sharpness[%f]\r\n", static_cast<double>(v.deEsserWeight),
             static_cast<double>(v.sharpness));
    t += Fmt("ansGroupCnt : %u | ansGroup [%u, %u, %u, %u]\r\n", v.groupNum, v.groupChnNum[0], v.groupChnNum[1],
             v.groupChnNum[2], v.groupChnNum[3]);
    t += Fmt("enhanceNoise [%u, %u, %u, %u]\r\n", v.enhanceNoise[0], v.enhanceNoise[1], v.enhanceNoise[2],
             v.enhanceNoise[3]);
    Out(t);
}

// The record conversion fills the count but not the table pointer, so this section stays silent
// for library answers and needs an installed source.
void DelayAdjust(const AudApaStatusView &v)
{
    if (v.delayNum == 0u || v.delayTable == nullptr) {
        return;
    }
    std::string t = "***************delay adjust info***************\r\nNo.    EstDly    AdjustDly    ActiveDly\r\n";
    for (uint32_t i = 0; i < Bound(v.delayNum, AUD_APA_STATUS_DELAY_NUM); ++i) {
        const AudApaDelayEntry &d = v.delayTable[i];
        t += Fmt("%-3u    %-6d    %-9d    %-9d\r\n", i, d.estDelay, d.adjustDelay, d.activeDelay);
    }
    Out(t);
}

} // namespace

// Clears the view first, so a null answer yields zeros and null lists. Fields that the record
// names are copied directly; the others are fetched by their old byte position through Get.
extern "C" void AudApaStatusFromRecord(const AudApaStatusRecord *a, AudApaStatusView *v)
{
    std::memset(v, 0, sizeof(*v));
    if (a == nullptr) {
        return;
    }
    v->echoChnNum = a->echoChnNum;
    v->refChnNum = a->refChnNum;
    v->used32Ms = a->used32Ms;
    v->dereverbAuto = a->dereverbLevelZero;
    v->musicMode = a->musicMode;
    v->computeSwitch = a->computeSwitch;
    // The view's size decides how much is copied, so the record's arrays must be at least that
    // large and hold the same element type.
    std::memcpy(v->chnMute, a->chnMute, sizeof(v->chnMute));
    std::memcpy(v->aecMode, a->aecMode, sizeof(v->aecMode));
    std::memcpy(v->chnGain, a->chnGain, sizeof(v->chnGain));
    v->inCnt = Get<uint64_t>(a, 144);
    v->outCnt = Get<uint64_t>(a, 152);
    v->writeNode = Get<uint32_t>(a, 160);
    v->readNode = Get<uint32_t>(a, 164);
    v->nodeFullCnt = Get<uint32_t>(a, 168);
    v->adaptSwitch = a->adaptSwitch;
    v->delayEstSwitch = a->delayEstSwitch;
    v->aecLevel = a->aecLevel;
    v->saturateCnt = Get<uint32_t>(a, 492);
    v->estDelayBlock = Get<int32_t>(a, 520);
    v->adjustDelay = static_cast<int32_t>(a->coefDelay);
    v->delayNum = Get<uint32_t>(a, 528);
    v->karstCnt = Get<int32_t>(a, 536);
    v->filterLen = Get<uint32_t>(a, 540);
    v->updateFlag = Get<int32_t>(a, 548);
    v->mdfUpdateThrd = Get<float>(a, 556);
    v->sinLowThrd = Get<float>(a, 560);
    v->convergedFlag = Get<uint32_t>(a, 564);
    v->sinVad = Get<uint32_t>(a, 568);
    v->rinVad = Get<uint32_t>(a, 572);
    for (uint32_t e = 0; e < AUD_APA_STATUS_ECHO_NUM; ++e) {
        v->fStoE[e] = Get<float>(a, 576 + 4 * e);
        v->fFtoE[e] = Get<float>(a, 640 + 4 * e);
        v->chnDelay[e] = static_cast<int32_t>(a->chnDelay[e]);
        v->smoothDb[e] = Get<float>(a, 760 + 4 * e);
    }
    // The two bands lie 1008 bytes apart, which is nine tables of 112 bytes. ReadBand applies the
    // same offsets to both.
    ReadBand(a, &v->lf, 872);
    ReadBand(a, &v->hf, 1880);
    v->nsSwitch = a->nsSwitch;
    v->ansmSwitch = a->ansmSwitch;
    v->nsDynGain = a->nsDynGain;
    std::memcpy(v->enhanceNoise, a->nsEnhance, sizeof(v->enhanceNoise));
    v->fanProcess = Get<int32_t>(a, 3148);
    v->ansErrCnt = Get<uint32_t>(a, 3152);
    v->minGain = static_cast<int32_t>(a->nsMode);
    for (uint32_t k = 0; k < 4u; ++k) {
        v->motor[k] = Get<int32_t>(a, 3408 + 4 * k);
        v->groupChnNum[k] = a->groupChnNum[k];
    }
    v->groupNum = a->groupNum;
    v->resSwitch = a->resSwitch;
    v->aiResSwitch = a->aiResSwitch;
    v->aiResCnt = Get<int32_t>(a, 3716);
    v->aiDenoise = a->aiDenoise;
    v->aiDenoiseMask = a->aiDenoiseFactor;
    v->aiDenoiseCnt = Get<int32_t>(a, 3728);
    v->aiDereverb = a->aiDereverb;
    v->rt60Result = Get<float>(a, 3736);
    v->aiDereverbMask = a->dereverbFactor;
    v->aiDereverbCnt = Get<int32_t>(a, 3744);
    v->switchChan[0] = Get<int32_t>(a, 3756);
    v->switchChan[1] = Get<int32_t>(a, 3760);
    v->hpSwitch = a->hpSwitch;
    v->eqSwitch = a->eqSwitch;
    v->deEsserSwitch = a->deEsserSwitch;
    v->deEsserWeight = Get<float>(a, 3780);
    v->sharpness = Get<float>(a, 3784);
    v->chnEq[0].bandCount = Get<int32_t>(a, 4020);
    v->chnEq[1].bandCount = Get<int32_t>(a, 4036);
    v->postEq.bandCount = static_cast<int32_t>(a->inEqBandNum);
    // Just the pointers are handed over, so the storage behind the lists must outlast the view's
    // use.
    v->postEq.freqs = a->inEqFreqs;
    v->postEq.gains = a->inEqGains;
    v->nlpSwitch = a->nlpSwitch;
    v->cngSwitch = a->cngSwitch;
    v->kalmanSwitch = a->kalmanSwitch;
    v->lpSwitch = Get<uint8_t>(a, 4203);
}

// Null switches back to the library. A command that has already loaded the old function still
// calls it, so that function must remain callable.
extern "C" void AudApaDbgSetStatusSource(AudApaStatusSourceFunc source)
{
    g_source.store(source);
}

// Takes no arguments and answers -1 if given some. A missing instance is reported in the text but
// still returns 0.
extern "C" int32_t AudApaDbgGetMaecStatus(uint32_t argc, char **, void *, void *)
{
    if (argc != 0u) {
        Out("Bad Param\r\n");
        return -1;
    }
    const uint32_t handle = AudApaGetChnCtx()->apaHandle;
    if (handle == 0u) {
        Out("ApaChnInfo is NULL\r\n");
        return 0;
    }
    auto view = std::make_unique<AudApaStatusView>();
    // Loading once makes the null test and the call use the same pointer. The result is ignored,
    // so the sections are printed after a failure too, from a view that started out as zeros.
    const AudApaStatusSourceFunc source = g_source.load();
    (void)(source != nullptr ? source(handle, view.get()) : ReadFromLibrary(handle, view.get()));
    EchoChannels(*view);
    Equalisers(*view);
    Switches(*view);
    Channels(*view);
    StatusInfo(*view);
    Dnn(*view);
    Motor(*view);
    DelayAdjust(*view);
    return 0;
}
