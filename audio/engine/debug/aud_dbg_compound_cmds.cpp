// The prompt-tone report of the "Audio" debug module: the main table of built-in tones, the
// stored tones' flash list and the suspended looping tone. The playback task's tables are copied
// into the handler's own records first, each by its own size (the flash list record carries a
// pointer and so differs between 32- and 64-bit builds).
#include <cstdarg>
#include <cstdio>

#include "aud_dbg.h"
#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "audm_log.h"
#include "auds_compound.h"
#include "auds_dbg_dec_site.h"
#include "vyra_audio_common.h"

namespace {

const char *const kCompoundTypes[] = {"AUDIO_E_COMPOUND_NONE", "AUDIO_E_COMPOUND_START", "AUDIO_E_COMPOUND_DIAL",
                                      "AUDIO_E_COMPOUND_WARN", "AUDIO_E_COMPOUND_TEST",  "AUDIO_E_COMPOUND_SNAP",
                                      "AUDIO_E_COMPOUND_RING1"};

const char *CompoundTypeName(uint32_t type)
{
    return type < sizeof(kCompoundTypes) / sizeof(kCompoundTypes[0]) ? kCompoundTypes[type] : "AUDIO_E_COMPOUND_BUTT";
}

// Appends one formatted text only when it fits whole in the reply buffer; false (logged with the
// part's name) when it does not.
bool __attribute__((format(printf, 3, 4))) Put(AudStrBuff *b, const char *part, const char *format, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(text) || AudStrBufLen(b) + static_cast<uint32_t>(n) + 1u > AUD_DBG_BUF_LEN) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]the text does not fit the reply", part);
        return false;
    }
    AudStrBuffAppend(b, "%s", text);
    return true;
}

struct CompoundCopy {
    AudsCompoundMainTable table;
    AudsCompoundFlashList flash;
    AudsCompoundPlayState play;
};

// The built-in tones' total lengths and rate: this engine's main table keeps none of them, they
// print as 0.
bool MainData(AudStrBuff *b, const CompoundCopy &c)
{
    const char *p = "AudGetCompoundMainData";
    uint32_t enabled = 0u;
    for (const AudsCompoundVoice &v : c.table.voices) {
        enabled += v.active != 0u ? 1u : 0u;
    }
    for (uint32_t i = 0; i < c.flash.nodeNum && c.flash.nodes != nullptr; ++i) {
        enabled += c.flash.nodes[i].active != 0u ? 1u : 0u;
    }
    if (!Put(b, p, "************Compound_Info_start*************\r\n\n") ||
        !Put(b, p, "CompoundEnableFlag : %-u\r\n", AudIsCompoundEnable()) ||
        !Put(b, p, "CompoundEnableNum  : %-u\r\n\n", enabled) || !Put(b, p, "-------Compound Info-------\r\n") ||
        !Put(b, p, "Compound                 CompTotalLen SilcTotalLen Samples\r\n")) {
        return false;
    }
    for (const AudsCompoundVoice &v : c.table.voices) {
        if (!Put(b, p, "%-22s: ", CompoundTypeName(v.id)) || !Put(b, p, " %-12u", 0u) || !Put(b, p, " %-12u", 0u) ||
            !Put(b, p, " %-s\r\n", AudsDbgSampleRateName(0u))) {
            return false;
        }
    }
    return true;
}

// The built-in tones' enable flags and remaining lengths: the silence flag and both lengths are
// not kept by this engine's main table and print as 0.
bool NodeInfo(AudStrBuff *b, const CompoundCopy &c)
{
    const char *p = "AudGetCompoundNodeInfo";
    if (!Put(b, p, "\nCompound                 CompEnableFlag SilcEnableFlag CompLeftLen  SilcLeftLen\r\n")) {
        return false;
    }
    for (const AudsCompoundVoice &v : c.table.voices) {
        if (!Put(b, p, "%-22s: ", CompoundTypeName(v.id)) || !Put(b, p, " %-14u", v.active) ||
            !Put(b, p, " %-14u", 0u) || !Put(b, p, " %-12u", 0u) || !Put(b, p, " %-14u\r\n", 0u)) {
            return false;
        }
    }
    return true;
}

bool FlashInfo(AudStrBuff *b, const CompoundCopy &c)
{
    const char *p = "AudGetCompoundFlashInfo";
    if (!Put(b, p, "\n--------Flash Info-------\r\n") || !Put(b, p, "FlashType NodeNum UsedNum LastIndex LastType\r\n") ||
        !Put(b, p, "%-9u %-7u %-10u %-10u %-7u\r\n", c.flash.flashType, c.flash.nodeNum, c.flash.usedNum, c.play.id,
             c.play.state) ||
        !Put(b, p, "Num ulIndex Sample bUsed bEnable ulTotalLen ulLeftLen name\r\n")) {
        return false;
    }
    const char *q = "AudGetCompoundFlashNodeInfo";
    for (uint32_t i = 0; i < c.flash.nodeNum && c.flash.nodes != nullptr; ++i) {
        const AudsFlashNode &n = c.flash.nodes[i];
        char name[AUDS_COMPOUND_NAME_LEN + 1u] = {};
        for (uint32_t k = 0; k < AUDS_COMPOUND_NAME_LEN && n.name[k] != '\0'; ++k) {
            name[k] = n.name[k];
        }
        if (!Put(b, q, "%-3u", i) || !Put(b, q, " %-7u", n.id) || !Put(b, q, " %-6u", n.sampleRate) ||
            !Put(b, q, " %-5u", n.used) || !Put(b, q, " %-7u", n.active) || !Put(b, q, " %-10u", n.totalLen) ||
            !Put(b, q, " %-9u", n.remainLen) || !Put(b, q, " %s\r\n", name)) {
            return false;
        }
    }
    return Put(b, p, "\n************Compound_Info_End**************\r\n");
}

}  // namespace

extern "C" int32_t AudDbgGetCompoundInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argv;
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    CompoundCopy c = {};
    int32_t ret = AudCopyCompoundMainTable(&c.table, sizeof(c.table));
    if (ret == 0) {
        ret = AudCopyCompoundFlashState(&c.flash, sizeof(c.flash));
    }
    if (ret == 0) {
        ret = AudCopyCompoundPlayState(&c.play, sizeof(c.play));
    }
    if (ret != 0) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]copy the prompt-tone tables failed, ret[%d]", "AudDbgGetCompoundInfo",
                 static_cast<int>(ret));
        return ret;
    }
    AudDbgBuff b = AudDbgNewBuffer(AUD_DBG_BUF_LEN, rc1, rc2);
    if (!b) {
        return -1;
    }
    if (!MainData(b.get(), c)) {
        return -1;
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    AudStrBuffReset(b.get());
    if (!NodeInfo(b.get(), c)) {
        return -1;
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    AudStrBuffReset(b.get());
    if (!FlashInfo(b.get(), c)) {
        return -1;
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}
