// The spprintmsg and spmsgcontent commands of the stream-processing family: the newest entries
// of VSPC's message record, newest first, and one kept message body shown as the record it
// carries.
//
// A content slot holds at most 256 bytes of a body: a record that is longer (the encoder
// configuration) was kept without its bytes, so only the records that fit a slot are printed.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "jbxv_stmproc_debug_internal.h"
#include "jbxv_stmproc_debug_lines.h"
#include "jbxv_stmproc_internal.h"
#include "stmproc_records.h"
#include "video_master_internal.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_stmproc_debug.h"

namespace {

constexpr uint32_t kEntries = JBXV_STMPROC_MSG_RECORD_NUM;
constexpr uint32_t kRowsPerSend = 15u;
// The decoder configuration's length and the byte of its re-creation flag.
constexpr uint32_t kDecConfigLen = JBXV_STMPROC_DEC_CFG_WORDS * 4u;

struct TaskName {
    uint32_t task;
    const char *name;
};
const TaskName kTaskNames[] = {{1u, "VCTL"}, {3u, "VIO"},   {5u, "VSPC"},  {6u, "CODEC"},    {10u, "VSPR"},
                               {11u, "VSPS"}, {12u, "VLCM"}, {13u, "VRMS"}, {1002u, "Unknow"}};

struct MsgName {
    uint32_t id;
    const char *name;
};
const MsgName kMsgNames[] = {
    {0x6000u, "MSG_APP_STMPROC_M3_CREATE_ENC"},       {0x6001u, "MSG_APP_STMPROC_M3_CREATE_DEC"},
    {0x6002u, "MSG_APP_STMPROC_M3_DELETE_ENC"},       {0x6003u, "MSG_APP_STMPROC_M3_DELETE_DEC"},
    {0x6004u, "MSG_APP_STMPROC_M3_PAUSE_DEC"},        {0x6005u, "MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE"},
    {0x6006u, "MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE"}, {0x6007u, "MSG_APP_STMPROC_M3_IFRAME_REQ"},
    {0x6008u, "MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL"}, {0x6009u, "MSG_APP_STMPROC_M3_FREEZE_DEC"},
    {0x600au, "MSG_APP_STMPROC_M3_UPDATE_ENC"},       {0x600bu, "MSG_APP_STMPROC_M3_UPDATE_DEC"},
    {0x600cu, "MSG_APP_STMPROC_SET_DEC_OUTPUT_MODE"}, {0x600du, "MSG_APP_STMPROC_SET_WALLPAPER_STM"},
    {0x600eu, "MSG_APP_STMPROC_CREATE_WP_DEC"},       {0x600fu, "MSG_APP_STMPROC_DELETE_WP_DEC"},
    {0x6011u, "MSG_APP_M3_SET_DEC_NEED_REPORT"},      {0x6012u, "MSG_APP_STMPROC_SET_IS_AUX_DELAY"},
    {0x6013u, "MSG_APP_STMPROC_SET_DEC_DISCARD_MODE"}, {0x6015u, "MSG_APP_STMPROC_SET_ENC_SEC_CAP"},
    {0x6016u, "MSG_APP_STMPROC_SET_DEC_SEC_CAP"},     {0x6017u, "MSG_APP_STMPROC_REMOTE_LOST_RATE"},
    {0x6018u, "MSG_APP_STMPROC_LOCAL_LOST_RATE"},     {0x6019u, "MSG_APP_STMPROC_SET_SEC_HP_MODE"},
    {0x601au, "MSG_APP_STMPROC_SET_SEC_CLOSE_TIME"},  {0x601bu, "MSG_APP_STMPROC_SET_FR_ADAPT_MODE"},
    {0x601cu, "MSG_APP_STMPROC_SET_ENC_START_FLAG"},  {0x6022u, "MSG_STMPROC_ONE_SECOND_TIMER"},
};

const char *TaskNameOf(uint32_t task)
{
    for (const TaskName &t : kTaskNames) {
        if (t.task == task) {
            return t.name;
        }
    }
    return "Unknown";
}

const char *MsgNameOf(uint32_t id)
{
    for (const MsgName &m : kMsgNames) {
        if (m.id == id) {
            return m.name;
        }
    }
    return "Unknown";
}

// One row of an entry behind what the buffer holds; false (traced) when it does not fit.
bool Row(JbxvSpBufSink &sink, uint32_t number, const JbxvStmProcMsgRecItem &e)
{
    char line[320];
    const JbxvSysTime &t = e.time;
    const int n = std::snprintf(
        line, sizeof line, "%4u (%3u)%-6s (%3u)%-6s %-40s 0x%-6x 0x%-8" PRIxPTR " 0x%-8x %4u  %4u-%02u-%02u %02u:%02u:%02u.%03u\n",
        number, e.msg.ulSenderPid, TaskNameOf(e.msg.ulSenderPid), e.msg.ulReceiverPid, TaskNameOf(e.msg.ulReceiverPid),
        MsgNameOf(e.msg.usMsgID), static_cast<unsigned>(e.msg.usSubMsgID), e.msg.ulParam1, e.msg.ulParam2,
        static_cast<uint32_t>(e.contentIdx), static_cast<unsigned>(t.year), static_cast<unsigned>(t.month),
        static_cast<unsigned>(t.day), static_cast<unsigned>(t.hour), static_cast<unsigned>(t.minute),
        static_cast<unsigned>(t.second), static_cast<unsigned>(t.millisecond));
    if (n < 0 || static_cast<size_t>(n) >= sizeof line) {
        VM_TRACE_ERR("%s is %d.", "tempStrLen", n);
        return false;
    }
    return sink.Put(line);
}

// ---- Printers -----------------------------------------------------------------------------------

// label[value] items: ",\t " between them, or one space where a line says so.
class Items {
public:
    Items() : sink_(JbxvSpDbgReplyBuf(), kJbxvSpDbgReplyLen - 1) {}
    void Add(const char *label, uint32_t v, bool signedValue = false)
    {
        char item[96];
        if (signedValue) {
            (void)std::snprintf(item, sizeof item, "%s%s[%d]", sep_, label, static_cast<int32_t>(v));
        } else {
            (void)std::snprintf(item, sizeof item, "%s%s[%u]", sep_, label, v);
        }
        ok_ = ok_ && sink_.Put(item);
        sep_ = spaces_ ? " " : ",\t ";
    }
    // The next items of the line are separated by single spaces.
    void Spaces()
    {
        spaces_ = true;
        if (*sep_ != '\0') {
            sep_ = " ";
        }
    }
    void EndLine()
    {
        ok_ = ok_ && sink_.Put("\n");
        sep_ = "";
        spaces_ = false;
    }
    void Send(int32_t out, uint32_t cookie) const
    {
        if (ok_) {
            JbxvSpDbgReplySend(out, cookie, sink_.Used());
        }
    }

private:
    JbxvSpBufSink sink_;
    const char *sep_ = "";
    bool spaces_ = false;
    bool ok_ = true;
};

uint32_t Word(const uint8_t *body, uint32_t word)
{
    uint32_t v = 0u;
    std::memcpy(&v, body + word * 4u, sizeof v);
    return v;
}

}  // namespace

void JBXVStmProc_PrintEncConfigStruct(int32_t out, uint32_t cookie, const StmProcEncConfig *c)
{
    if (c == nullptr) {
        return;
    }
    Items p;
    p.Add("udwEncNo", c->udwEncNo);
    p.Add("udwStmNo", c->udwStmNo);
    p.Add("udwSndStmNo", c->udwSndStmNo);
    p.Add("udwStmType", c->udwStmType);
    p.Add("udwDstTaskID", c->udwDstTaskID);
    p.EndLine();
    p.Add("udwViFramRate", c->udwViFramRate);
    p.Add("udwEncProto", c->udwEncProto);
    p.Add("udwEncFormat", c->udwEncFormat);
    p.Add("udwEncFrmRate", c->udwEncFrmRate);
    p.Add("udwEncBitRate", c->udwEncBitRate);
    p.EndLine();
    p.Add("udwRefFrameNum", c->udwRefFrameNum);
    p.Add("udwImgWidth", c->udwImgWidth);
    p.Add("udwImgHeight", c->udwImgHeight);
    p.Add("udwIFrameInterval", c->udwIFrameInterval);
    p.Add("udwSecCap", c->udwSecCap);
    p.EndLine();
    p.Add("udwLostRate", c->udwLostRate);
    p.Add("udwSecEnable", c->udwSecEnable);
    p.Add("udwRTPPacketMode", c->udwRTPPacketMode);
    p.Add("udwRtpHeadCC", c->udwRtpHeadCC);
    p.Add("udwSendBlueFlag", c->udwSendBlueFlag);
    p.EndLine();
    p.Add("udwIsPlasterIcon", c->udwIsPlasterIcon);
    p.Add("udwMaxSliceSize", c->udwMaxSliceSize);
    p.Add("bInEncryptConf", c->bInEncryptConf);
    p.Add("udwClearOrSmooth", c->udwClearOrSmooth);
    p.Add("udwPosX", c->udwPosX);
    p.EndLine();
    p.Add("udwPosY", c->udwPosY);
    p.Add("udwEffectiveW", c->udwEffectiveW);
    p.Add("udwEffectiveH", c->udwEffectiveH);
    p.Add("udwInPicWidth", c->udwInPicWidth);
    p.Add("udwInPicHeight", c->udwInPicHeight);
    p.Add("udwCameraIdx", c->udwCameraIdx);
    p.EndLine();
    p.Add("udwViContrast", c->udwViContrast);
    p.Add("stEncCap.udwMBTYPE", c->stEncCap.udwMBTYPE);
    p.Add("stEncCap.udwEnableCABAC", c->stEncCap.udwEnableCABAC);
    p.Add("stEncCap.udwEnableTrans8x8Mode", c->stEncCap.udwEnableTrans8x8Mode);
    p.EndLine();
    p.Add("stEncCap.udwH264EncLevel", c->stEncCap.udwH264EncLevel);
    p.Add("stEncCap.udwH264EncProfile", c->stEncCap.udwH264EncProfile);
    p.Add("stEncCap.udwH264EncPT", c->stEncCap.udwH264EncPT);
    p.Add("stEncCap.udwH263EncPT", c->stEncCap.udwH263EncPT);
    p.EndLine();
    p.Spaces();
    p.Add("udwMultiSliceMode", c->udwMultiSliceMode);
    p.Add("bInnerReCreate", c->bInnerReCreate);
    p.Add("bIsSvc", c->bIsSvc);
    p.Add("eSvcResType", c->eSvcResType);
    p.Add("stEncCap.h265EncProfile", c->stEncCap.h265EncProfile);
    p.EndLine();
    p.Spaces();
    p.Add("encColorDepth", c->encColorDepth);
    p.Add("cfgColorGamut", c->cfgColorGamut);
    p.Add("encColorGamut", c->encColorGamut);
    p.Add("dynamicRange", c->dynamicRange);
    p.EndLine();
    p.Spaces();
    p.Add("bAnnotation", c->bAnnotation);
    p.Add("isAnnoPageSrc", c->isAnnoPageSrc);
    p.EndLine();
    p.Send(out, cookie);
}

void JBXVStmProc_PrintEncParamStruct(int32_t out, uint32_t cookie, const StmProcEncParam *c)
{
    if (c == nullptr) {
        return;
    }
    Items p;
    p.Add("udwEncNo", c->udwEncNo);
    p.Add("udwSubEncNo", c->udwSubEncNo);
    p.Add("udwEncFrmRate", c->udwEncFrmRate);
    p.Add("udwBitRate", c->udwBitRate);
    p.Add("udwViEncFrmRate", c->udwViEncFrmRate);
    p.EndLine();
    p.Add("udwIFrameInterval", c->udwIFrameInterval);
    p.Add("udwSetEncQP", c->udwSetEncQP);
    p.Add("udwIFreshEnable", c->udwIFreshEnable);
    p.Add("udwEncPT", c->udwEncPT);
    p.EndLine();
    p.Add("udwSecCap", c->udwSecCap);
    p.Add("udwLostRate", c->udwLostRate);
    p.Add("udwSecEnable", c->udwSecEnable);
    p.Add("udwRtpPackMode", c->udwRtpPackMode);
    p.Add("udwRtpPackStmNo", c->udwRtpPackStmNo);
    p.EndLine();
    p.Add("udwMTU", c->udwMTU);
    p.Add("udwRtpCCVal", c->udwRtpCCVal);
    p.Add("udwSecEncRefNo", c->udwSecEncRefNo);
    p.Add("udwEncNalSize", c->udwEncNalSize);
    p.EndLine();
    p.Add("udwEncResult", c->udwEncResult);
    p.Add("udwEncPureColor", c->udwEncPureColor);
    p.Add("udwEnableIcon", c->udwEnableIcon);
    p.Add("udwMainStrmEncReviseFlag", c->udwMainStrmEncReviseFlag);
    p.EndLine();
    p.Send(out, cookie);
}

void JBXVStmProc_PrintDecConfigStruct(int32_t out, uint32_t cookie, const void *record)
{
    if (record == nullptr) {
        return;
    }
    // The decoder configuration by the words (and the one byte) the stream processing reads.
    const auto *b = static_cast<const uint8_t *>(record);
    Items p;
    p.Add("udwDecNo", Word(b, kDecCfgDecNo));
    p.Add("udwStmType", Word(b, kDecCfgStmType));
    p.Add("udwDstTaskID", Word(b, kDecCfgDstTaskId));
    p.Add("udwSendTaskID", Word(b, kDecCfgSendTaskId));
    p.Add("udwDecProto", Word(b, kDecCfgProto));
    p.EndLine();
    p.Add("udwDecFormat", Word(b, kDecCfgDecFormat));
    p.Add("udwDecBitRate", Word(b, kDecCfgDecBitRate));
    p.Add("udwDecViFrameRate", Word(b, kDecCfgDecViFrameRate));
    p.Add("udwDecVoFrameRate", Word(b, kDecCfgDecVoFrameRate));
    p.EndLine();
    p.Add("udwRefFrameNum", Word(b, kDecCfgRefFrameNum));
    p.Add("udwDecImgWidth", Word(b, kDecCfgDecImgWidth));
    p.Add("udwDecImgHeight", Word(b, kDecCfgDecImgHeight));
    p.Add("udwSecCap", Word(b, kDecCfgSecCap));
    p.EndLine();
    p.Add("udwSecEnable", Word(b, kDecCfgSecEnable));
    p.Add("udwRTPPacketMode", Word(b, kDecCfgRtpPacketMode));
    p.Add("udwDecTIP", Word(b, kDecCfgDecTIP));
    p.Add("udwFreezeFlag", Word(b, kDecCfgFreezeFlag));
    p.EndLine();
    p.Add("udwPrivate4CIF", Word(b, kDecCfgPrivate4CIF));
    p.Add("udwFreezeFrame", Word(b, kDecCfgFreezeFrame));
    p.Add("udwFreezeStartTime", Word(b, kDecCfgFreezeStartTime));
    p.Add("udwConfType", Word(b, kDecCfgConfType));
    p.EndLine();
    p.Add("udwPolycomMCUFlag", Word(b, kDecCfgPolycomMCUFlag));
    p.Add("udwImageType", Word(b, kDecCfgImageType));
    p.Add("bSTG", Word(b, kDecCfgIsSTG));
    p.EndLine();
    p.Spaces();
    p.Add("bIsRemoteLyncGw", Word(b, kDecCfgIsRemoteLyncGw));
    p.Add("bIsSvc", Word(b, kDecCfgIsSvc));
    p.Add("eSvcResType", Word(b, kDecCfgSvcResType));
    p.EndLine();
    p.Add("stDecCap.h265DecProfile", Word(b, kDecCfgH265DecProfile));
    p.Add("stDecCap.udwH264DecLevel", Word(b, kDecCfgH264DecLevel));
    p.EndLine();
    p.Add("stDecCap.udwH264DecProfile", Word(b, kDecCfgH264DecProfile));
    p.Add("stDecCap.udwH264DecPT", Word(b, kDecCfgH264DecPT));
    p.Add("stDecCap.udwH263DecPT", Word(b, kDecCfgH263DecPT));
    p.Spaces();
    // One byte in the stream processing's record.
    p.Add("isReCreate", static_cast<uint32_t>(static_cast<int8_t>(b[kDecCfgReCreateByte])), true);
    p.EndLine();
    p.Send(out, cookie);
}

void JBXVStmProc_PrintDecParamStruct(int32_t out, uint32_t cookie, const StmProcDecParam *c)
{
    if (c == nullptr) {
        return;
    }
    Items p;
    p.Add("udwDecNo", c->udwDecNo);
    p.Add("udwSubDecNo", c->udwSubDecNo);
    p.Add("udwDecFreeze", c->udwDecFreeze);
    p.Add("udwSecCap", c->udwSecCap);
    p.EndLine();
    p.Add("udwSecEnable", c->udwSecEnable);
    p.Add("udwDecResult", c->udwDecResult);
    p.Add("udwImgFormat", c->udwImgFormat);
    p.Add("udwImgWidth", c->udwImgWidth);
    p.EndLine();
    p.Add("udwImgHeight", c->udwImgHeight);
    p.Add("udwIsEncField", c->udwIsEncField);
    p.Add("udwDecFrameRate", c->udwDecFrameRate);
    p.Spaces();
    p.Add("imgColorDepth", c->imgColorDepth);
    p.EndLine();
    p.Add("imgColorGamut", c->imgColorGamut);
    p.Add("imgDynamicRange", c->imgDynamicRange);
    p.EndLine();
    p.Send(out, cookie);
}

// ---- Commands -----------------------------------------------------------------------------------

int JBXVStmProcDbgPrintMsg(int argc, char **argv, int32_t out, uint32_t cookie)
{
    const JbxvStmProcMsgRecord *rec = JbxvStmprocGetMsgRecord();
    const uint32_t asked = argc == 1 && argv != nullptr ? JbxvSpDbgArg(argv[0]) : kJbxvSpDbgBadArg;
    if (rec == nullptr || asked > kEntries) {
        return 1;
    }
    const uint32_t sum = rec->SumCount;
    const uint32_t want = asked == 0u ? kEntries : asked;
    const uint32_t shown = want < sum ? want : sum;
    (void)JbxvSpDbgReplyText(out, cookie, "SumCount is %u, now print %u msgs.\n%s", sum, shown,
                             " No |  SrcTask |  DstTask |             Message ID              |  SubMsg  |  Param1  "
                             "|  Param2  | content |      time  \n");
    if (shown == 0u) {
        // Nothing to list: the empty send is refused with its trace.
        JBXV_DebugSendToClient(static_cast<uint32_t>(out), cookie, JbxvSpDbgReplyBuf(), 0);
        return 0;
    }
    JbxvSpBufSink sink(JbxvSpDbgReplyBuf(), kJbxvSpDbgReplyLen);
    uint32_t index = rec->next < kEntries ? rec->next : 0u;
    uint32_t number = sum;
    for (uint32_t i = 0; i < shown; ++i) {
        index = index == 0u ? kEntries - 1u : index - 1u;
        if (!Row(sink, number, rec->items[index])) {
            return 1;
        }
        --number;
        if (index % kRowsPerSend == 0u) {
            JbxvSpDbgReplySend(out, cookie, sink.Used());
            sink = JbxvSpBufSink(JbxvSpDbgReplyBuf(), kJbxvSpDbgReplyLen);
        }
    }
    JbxvSpDbgReplySend(out, cookie, sink.Used());
    return 0;
}

int JBXVStmProcDbgPrintMsgContent(int argc, char **argv, int32_t out, uint32_t cookie)
{
    const JbxvStmProcMsgRecord *rec = JbxvStmprocGetMsgRecord();
    const uint32_t index =
        argc == 1 && argv != nullptr && argv[0] != nullptr ? JbxvSpDbgArg(argv[0]) : kJbxvSpDbgBadArg;
    if (rec == nullptr || index >= kEntries) {
        return 1;
    }
    const JbxvStmProcMsgContent &slot = rec->contents[index];
    static_assert(sizeof(StmProcEncParam) <= JBXV_STMPROC_MSG_CONTENT_LEN, "encoder parameters fit a slot");
    static_assert(sizeof(StmProcDecParam) <= JBXV_STMPROC_MSG_CONTENT_LEN, "decoder parameters fit a slot");
    static_assert(kDecConfigLen <= JBXV_STMPROC_MSG_CONTENT_LEN, "the decoder configuration fits a slot");
    switch (slot.msgId) {
    case MSG_APP_STMPROC_M3_CREATE_DEC:
    case MSG_APP_STMPROC_M3_UPDATE_DEC:
        JBXVStmProc_PrintDecConfigStruct(out, cookie, slot.data);
        return 0;
    case MSG_APP_STMPROC_M3_DELETE_ENC: {
        StmProcEncParam p;
        std::memcpy(&p, slot.data, sizeof p);
        JBXVStmProc_PrintEncParamStruct(out, cookie, &p);
        return 0;
    }
    case MSG_APP_STMPROC_M3_DELETE_DEC: {
        StmProcDecParam p;
        std::memcpy(&p, slot.data, sizeof p);
        JBXVStmProc_PrintDecParamStruct(out, cookie, &p);
        return 0;
    }
    default:
        // The encoder configuration (328 bytes) is longer than a slot and was kept without its
        // bytes: it cannot be printed either.
        (void)JbxvSpDbgReplyText(out, cookie, "Can not print index[%u] message content", index);
        return 0;
    }
}
