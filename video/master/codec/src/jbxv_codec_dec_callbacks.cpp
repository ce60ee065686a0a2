// The plug-in's callbacks on its own threads: decoded pictures, picture formats, re-create and
// display errors, and the picture size an H.264 SPS gives; each report goes out to the device
// manager or the wireless auxiliary input it belongs to.

#include "jbxv_codec_dec_internal.h"

using namespace jbxv_dec;

namespace {

// Turns what the plug-in reports on its threads into messages to TASKIDX_VCTL, pictures for the
// render side and updates of the decoder's record. A decoded picture and an SPS size both pass
// through ReportDecInfo, while a format notice goes to CheckFormat directly; CheckFormat decides
// under the channel's g_fmtLock whether the stored format is out of date. For a wireless auxiliary
// stream a change also claims an entry in g_waux under g_wauxLock and sends its plug and port
// records. The picture path checks the format first, because the port it then writes into the
// picture comes from the entry claimed there.
constexpr uint32_t kNameLen = 192u;
// Byte offsets into a plug record. The first name field takes bytes 244 to 435 and the second
// starts at 437, so byte 436 between them is not touched when the names are written.
constexpr uint32_t kPlugPresentOff = 20u;
constexpr uint32_t kPlugName1Off = 244u;
constexpr uint32_t kPlugName2Off = 437u;
constexpr uint32_t kPlugStreamOff = 676u;
constexpr uint32_t kPlugPluggedOff = 956u;

// A buffer copy sent to VCTL; the buffer comes back when the send fails.
int SendCopy(uint16_t id, uint16_t sub, const void *data, uint32_t len)
{
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, len, __func__, __LINE__);
    if (buf == nullptr) {
        CODEC_LOG_ERR("JBXV_GET_CMD_BUFF return null");
        return 1;
    }
    std::memcpy(buf, data, len);
    int rc = Send(TASKIDX_VCTL, id, sub, reinterpret_cast<uintptr_t>(buf), len, buf);
    // After a successful send the buffer belongs to the message, so it goes back here only on
    // failure; giving it back in both cases would take it from a message still in the queue.
    if (rc != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(buf, len, JBXV_BUFFER_QMSG, __func__, __LINE__);
    }
    return rc;
}

// The port of a decoder's entry, taking the first free one; false when all 16 are used.
bool WauxTake(uint32_t decNo, uint32_t *port, uint8_t plug[JBXV_WAUX_PLUG_LEN])
{
    // Search and claim share one hold of the lock, so two callback threads cannot take the same
    // free entry.
    std::lock_guard<std::mutex> g(g_wauxLock);
    WauxEntry *found = nullptr;
    // The decoder's own entry is looked for before a free one, so a repeated report keeps its
    // port; taking a free entry at once would give one decoder two ports.
    for (WauxEntry &e : g_waux) {
        if (e.inUse != 0u && e.decNo == decNo) {
            found = &e;
            break;
        }
    }
    if (found == nullptr) {
        for (WauxEntry &e : g_waux) {
            if (e.inUse == 0u) {
                found = &e;
                break;
            }
        }
    }
    if (found == nullptr) {
        return false;
    }
    found->inUse = 1u;
    found->decNo = decNo;
    // The entry's position in g_waux is also the index of its record: for the fourth entry the
    // pointer difference is 3 and the record is g_wauxPlug[3].
    uint8_t *rec = g_wauxPlug[found - g_waux];
    uint32_t one = 1u;
    std::memcpy(rec + kPlugPresentOff, &one, 4u);
    char name[kNameLen];
    (void)std::snprintf(name, sizeof name, "AirAuxIn_%u", found->port);
    // Both fields are zeroed over their full length because the name is copied without its
    // terminator. The zeros behind it end the string, and no tail of a longer, older name can
    // remain.
    std::memset(rec + kPlugName1Off, 0, kNameLen);
    std::memset(rec + kPlugName2Off, 0, kNameLen);
    std::memcpy(rec + kPlugName1Off, name, std::strlen(name));
    std::memcpy(rec + kPlugName2Off, name, std::strlen(name));
    rec[kPlugPluggedOff] = 1u;
    std::memcpy(rec + kPlugStreamOff, &decNo, 4u);
    // The caller gets its own copy, so it can send after the lock is released even if another
    // thread changes the stored record meanwhile.
    std::memcpy(plug, rec, JBXV_WAUX_PLUG_LEN);
    *port = found->port;
    return true;
}

// Looks up the port a decoder already holds and claims nothing; 0 when it holds none. The scan may
// stop at the first hit, since WauxTake gives a decoder at most one entry.
uint32_t WauxPortOf(uint32_t decNo)
{
    std::lock_guard<std::mutex> g(g_wauxLock);
    for (const WauxEntry &e : g_waux) {
        if (e.inUse != 0u && e.decNo == decNo) {
            return e.port;
        }
    }
    return 0u;
}

// The plug record (as a copy) and the input-port record of a wireless auxiliary stream to VCTL.
void WauxReport(JbxvDecMgnt *d, uint32_t width, uint32_t height)
{
    uint32_t decNo = DecNoOf(d);
    VM_TRACE_INFO("need report dec format stmNo=%u", decNo);
    uint32_t port = 0u;
    uint8_t plug[JBXV_WAUX_PLUG_LEN];
    if (!WauxTake(decNo, &port, plug)) {
        VM_TRACE_ERR("no free wireless auxiliary input for stmNo=%u", decNo);
        return;
    }
    int rc = SendCopy(VIDEO_HDMI_VI_PLUG_STATUS, static_cast<uint16_t>(port), plug, JBXV_WAUX_PLUG_LEN);
    // A failed plug message is only traced, and the port record below still goes out.
    VM_TRACE_INFO("send msg VIDEO_HDMI_VI_PLUG_STATUS ret = %d", rc);
    auto *info = static_cast<JbxvWauxInPortInfo *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, JBXV_WAUX_INPORT_LEN, __func__, __LINE__));
    if (info == nullptr) {
        CODEC_LOG_ERR("JBXV_GET_CMD_BUFF return null");
        return;
    }
    // Words not written below, such as 3 and 7, go out as 0.
    std::memset(info, 0, sizeof *info);
    info->words[0] = port;
    info->words[1] = decNo;
    info->words[2] = 16u;
    info->words[4] = 1u;
    info->words[5] = 3u;
    info->words[6] = 2u;
    info->words[8] = width;
    info->words[9] = height;
    info->words[10] = JBXV_CodecChooseCorrectFrame(Ld(d->decIdx));
    rc = Send(TASKIDX_VCTL, VIDEO_HDMI_VI_PORT_INFO, static_cast<uint16_t>(port), reinterpret_cast<uintptr_t>(info),
              JBXV_WAUX_INPORT_LEN, info);
    if (rc != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(info, JBXV_WAUX_INPORT_LEN, JBXV_BUFFER_QMSG, __func__, __LINE__);
    }
    VM_TRACE_INFO("send msg VIDEO_HDMI_VI_PORT_INFO ret = %d", rc);
}

// ---- Picture format -----------------------------------------------------------------------------

struct Fmt {
    uint32_t width;
    uint32_t height;
    uint32_t colorDepth;
    uint32_t colorGamut;
    uint32_t dynamicRange;
    uint32_t profile;
};

// Rewrites the size in place before it is compared and stored. A side outside 64 to 3840 is only
// traced, not refused, so even 0 x 0 goes on to the next steps.
void AdjustSize(uint32_t decNo, Fmt *f)
{
    if (f->width < 64u || f->width > 3840u || f->height < 64u || f->height > 3840u) {
        VM_TRACE_INFO("Dec[%u] report format[%u, %u]!", decNo, f->width, f->height);
    }
    (void)JBXV_CodecAdjustSpecialDecFormat(&f->width, &f->height);
    // Tested on the size as the call above left it. 1344 x 752 is 84 by 47 macroblocks; 756 is the
    // height that makes the picture exactly 16:9, as 1344 * 9 / 16 = 756.
    if (f->width == 1344u && f->height == 752u) {
        f->height = 756u;
    }
}

// Stores a new format and reports it: true when it was a change (or a report was asked for).
// profileOnlySilent: a change of the profile alone is stored without a report.
bool CheckFormat(JbxvDecMgnt *d, Fmt f, bool profileOnlySilent, bool *reported)
{
    // The remainder keeps the lock index inside the array whatever the record holds; a valid index
    // is unchanged by it.
    uint32_t decIdx = Ld(d->decIdx) % JBXV_DEC_NUM;
    uint32_t decNo = DecNoOf(d);
    std::lock_guard<std::mutex> g(g_fmtLock[decIdx]);
    bool need = Ld(d->bNeedReport) == 1u;
    // The gamut is not compared: a picture that differs in gamut alone is no change, and its gamut
    // is stored only along with some other change or a requested report.
    bool same = f.width == d->realWidth && f.height == d->realHeight && f.colorDepth == d->colorDepth &&
                f.dynamicRange == d->dynamicRange;
    *reported = false;
    if (same && f.profile == d->profile && !need) {
        return false;
    }
    VM_TRACE_INFO("DecNo[%u] [W, H, colorD, colorG, dynamicR, profile],NEW[%d, %d, %d, %d, %d, %d] OLD[%d, %d, %d, "
                  "%d, %d, %d]",
                  decNo, f.width, f.height, f.colorDepth, f.colorGamut, f.dynamicRange, f.profile, d->realWidth,
                  d->realHeight, d->colorDepth, d->colorGamut, d->dynamicRange, d->profile);
    // The record is filled before the report because JBXV_CodecRePortDecFormat is given only the
    // record. The new values stay stored even when the report fails.
    St(d->realWidth, f.width);
    St(d->realHeight, f.height);
    St(d->colorDepth, f.colorDepth);
    St(d->colorGamut, f.colorGamut);
    St(d->dynamicRange, f.dynamicRange);
    St(d->profile, f.profile);
    // A stream that stays at 1920 x 1080 and only changes its profile ends here when the flag is
    // set; with the flag clear the same change is reported.
    if (profileOnlySilent && same && !need) {
        return false;
    }
    int rc = JBXV_CodecRePortDecFormat(d, 1);
    if (rc == 0) {
        // The request is withdrawn only once the report has gone out. If it fails, a pending
        // bNeedReport stays at 1 and the next picture tries again even with an unchanged format.
        St(d->bNeedReport, 0u);
        *reported = true;
    } else {
        CODEC_LOG_ERR("DecNo[%u] report dec format failed! ret[0x%08x]", decNo, static_cast<uint32_t>(rc));
    }
    // True speaks of the change, not of the report: it is returned after a failed report too, and
    // only *reported tells the two apart.
    return true;
}

// The format check of a picture (also the size from a parameter set, without a picture).
void ReportDecInfo(const VyraVideoDecImgNotice *img, JbxvDecMgnt *d, uint32_t streamType)
{
    Fmt f{};
    // A value with its top bit set reads as negative and becomes 0, so 0xFFFFFFF0 is not taken for
    // a huge width.
    f.width = static_cast<int32_t>(img->width) < 1 ? 0u : img->width;
    f.height = static_cast<int32_t>(img->height) < 1 ? 0u : img->height;
    f.colorDepth = 2u;
    f.colorGamut = 1u;
    f.dynamicRange = 0u;
    JbxvDecImgColorInfo colour{};
    colour.colorDepth = img->colorDepth;
    colour.colorGamut = img->colorGamut;
    colour.dynamicRange = img->dynamicRange;
    uint32_t cd = 2u;
    uint32_t cg = 1u;
    uint32_t dr = 0u;
    // The results go into separate variables and are taken over only on success, so a failing call
    // cannot leave half of its values in place of the defaults 2, 1 and 0.
    if (JBXV_CodecHandleColorInfo(static_cast<int>(DecNoOf(d)), &colour, &cd, &cg, &dr) == 0) {
        f.colorDepth = cd;
        f.colorGamut = cg;
        f.dynamicRange = dr;
    }
    f.profile = img->profile;
    AdjustSize(DecNoOf(d), &f);
    bool reported = false;
    // CheckFormat has released g_fmtLock by now, so the sends in WauxReport do not hold up other
    // users of that lock.
    if (CheckFormat(d, f, false, &reported) && streamType == kStreamWaux) {
        WauxReport(d, f.width, f.height);
    }
}

}  // namespace

// ==== Plug-in callbacks ===========================================================================

int JBXV_CodecDecOutput(int channel, VyraVideoDecImgNotice *img)
{
    if (img == nullptr) {
        NullMsg("pDecImgInfo");
        return 1;
    }
    uint32_t ch = static_cast<uint32_t>(channel);
    // This test comes before the range check, so it is given the channel number unchecked.
    if (JbxvIsWallpaperDecoder(channel)) {
        return JBXV_CodecWallpaperDecOutput(img, ch);
    }
    // The cast turned a negative channel into a large number, so one comparison refuses both ends:
    // -1 arrives as 4294967295.
    if (ch >= JBXV_DEC_NUM) {
        LimitMsg("channelID", ch, "(28)", JBXV_DEC_NUM);
        return 1;
    }
    JbxvDecMgnt *d = Rec(ch);
    if (!Active(d)) {
        VM_TRACE_ERR("Dec[%u] bIsActive is false!", ch);
        return 1;
    }
    uint32_t decNo = DecNoOf(d);
    VM_TRACE_DEBUG("Output dec img start, DecNo[%u]", decNo);
    bool stats = Ld(g_bCodecRunTime) != 0u;
    uint32_t streamType;
    uint32_t osPort;
    uint32_t outValue;
    uint32_t codecType;
    {
        // The words are copied in one hold because an update rewrites the whole configuration
        // under this lock; reading them later one by one could mix old and new values. The block
        // must end before ReportDecInfo, which takes the same non-recursive mutex again.
        std::lock_guard<std::mutex> g(g_fmtLock[ch]);
        if (stats) {
            JBXV_CodecCalcDecImgTimeDiff(&d->outStat);
        }
        streamType = d->stProcCfgInfo.streamType;
        osPort = d->stProcCfgInfo.osDecPort;
        outValue = d->stProcCfgInfo.outputValue;
        codecType = d->decParams.decParam.codecType;
    }
    ReportDecInfo(img, d, streamType);
    // What goes on to the render graph is the picture's descriptor; the notice stays the decoder's.
    tagOS_S_VIDEO_CODEC_IMG_INFO *picture = img->picture;
    // A notice without a descriptor has served the format check above. It ends here as a success
    // and is not counted as an output picture.
    if (picture == nullptr) {
        return 0;
    }
    if (Ld(d->outCount) == 0u) {
        VM_TRACE_INFO("Dec[%u] send first decoder img to os.", ch);
    }
    Add(d->outCount, 1u);
    Add(d->outPeriod, 1u);
    if (streamType == kStreamWaux) {
        picture->inPort = WauxPortOf(decNo);
    }
    picture->imgNo = osPort;
    picture->codecType = codecType;
    picture->frameRate = Ld(d->ulRealFr);
    uint32_t start = stats ? JbxvCodecNow() : 0u;
    int rc = JBXV_DecSendOSOneFrame(osPort, outValue, picture);
    if (stats) {
        // The lock is taken only to update the ring; the hand-over itself runs without it, so a
        // slow receiver does not block an update of the channel.
        std::lock_guard<std::mutex> g(g_fmtLock[ch]);
        JBXV_CodecCalcDecImgSendTime(d->handOverRing, &d->handOverIdx, JbxvCodecNow() - start);
    }
    if (rc != 0) {
        VM_TRACE_ERR("DecNo[%u] JBXV_DecSendOSOneFrame failed! ret[0x%08x]", decNo, static_cast<uint32_t>(rc));
        return rc;
    }
    VM_TRACE_DEBUG("Output dec img succeed, DecNo[%u]", decNo);
    return 0;
}

// Takes a format that arrives without a picture. Unlike the picture path it stores a change of the
// profile alone silently, and it sends no wireless auxiliary records.
int JBXV_ReportDecFormat(int channel, VyraVideoDecFormatInfo *fmt)
{
    if (fmt == nullptr) {
        NullMsg("decFmtInfo");
        return 1;
    }
    uint32_t ch = static_cast<uint32_t>(channel);
    if (ch >= JBXV_DEC_NUM) {
        LimitMsg("channelID", ch, "(28)", JBXV_DEC_NUM);
        return 1;
    }
    // The annotation event goes out before the active check, so it is sent for an inactive decoder
    // too. If the send fails, the notice ends here and its format is not looked at.
    if (fmt->annotation != 0u && Send(TASKIDX_VCTL, VIDEO_ANNOTATION_READY, 0u, ch, 0u, nullptr) != 0) {
        CODEC_LOG_ERR("report annotation decode I frame event fail!");
        return 1;
    }
    JbxvDecMgnt *d = Rec(ch);
    if (!Active(d)) {
        VM_TRACE_ERR("Dec[%u] bIsActive is false!", ch);
        return 1;
    }
    if (Ld(g_bCodecRunTime) != 0u) {
        std::lock_guard<std::mutex> g(g_fmtLock[ch]);
        JBXV_CodecCalcDecImgTimeDiff(&d->outStat);
    }
    Fmt f{};
    f.width = static_cast<int32_t>(fmt->width) < 1 ? 0u : fmt->width;
    f.height = static_cast<int32_t>(fmt->height) < 1 ? 0u : fmt->height;
    f.colorDepth = 2u;
    f.colorGamut = 1u;
    f.dynamicRange = 0u;
    (void)JBXV_CodecHandleFmtInfo(static_cast<int>(DecNoOf(d)), fmt, &f.colorDepth, &f.colorGamut, &f.dynamicRange);
    f.profile = fmt->profile;
    AdjustSize(DecNoOf(d), &f);
    bool reported = false;
    (void)CheckFormat(d, f, true, &reported);
    return 0;
}

// The channel number travels as the message's parameter, without a buffer, so there is nothing to
// give back when the send fails. The number is passed on without a range check, as it is in
// JBXV_ReportDisplayError.
int JBXV_ReportReCreateDone(int channel)
{
    uint32_t ch = static_cast<uint32_t>(channel);
    VM_LOG_INFO("report reCreate send msg in, channelId[%u]", ch);
    if (Send(TASKIDX_VCTL, VID_SUB_RECREATE_DEC_DONE, 0u, ch, 0u, nullptr) != 0) {
        CODEC_LOG_ERR("DecNo %d report format fail!", channel);
        return 1;
    }
    VM_LOG_INFO("report reCreate send msg end, channelId[%u]", ch);
    return 0;
}

int JBXV_ReportDisplayError(int channel)
{
    uint32_t ch = static_cast<uint32_t>(channel);
    if (Send(TASKIDX_VCTL, VIDEO_REPORT_DISPLAY_ABNORMAL, 0u, ch, 0u, nullptr) != 0) {
        CODEC_LOG_ERR("dec Display abnormal Channel[%u] report fail!", ch);
        return 1;
    }
    VM_LOG_INFO("report dec Display abnormal send msg end, Channel[%u]", ch);
    return 0;
}

// On the device manager's operating-system kind 8 a hardware H.264 decoder's size goes out from
// its first SPS, before the first picture. The type is the plug-in record's: the north value 2
// would be H.263, which never reaches the H.264 intake.
int JBXV_CodecH264ReportSizeBySps(JbxvDecMgnt *dec, uint32_t widthInMbsMinus1, uint32_t heightInMapUnitsMinus1)
{
    if (dec == nullptr) {
        NullMsg("seqParamSet");
        return 1;
    }
    constexpr uint32_t kOsKindWithSpsSize = 8u;
    // Other system kinds and codec types answer 0, which is no error: they just get no size ahead
    // of the first picture.
    if (VideoServiceVdmSystemOs() != kOsKindWithSpsSize ||
        dec->decParams.decParam.codecType != VYRA_VIDEO_CODEC_TYPE_H264_HW) {
        return 0;
    }
    VyraVideoDecImgNotice img{};
    // The SPS gives both counts less one, in macroblocks of 16 pixels: 119 and 67 become 1920 x
    // 1088. This is the coded size, without any cropping.
    img.width = (widthInMbsMinus1 + 1u) * 16u;
    img.height = (heightInMapUnitsMinus1 + 1u) * 16u;
    img.colorDepth = 2u;
    img.colorGamut = 1u;
    // The notice carries no picture and a profile of 0, so only the format check runs. A first
    // picture with another profile then counts as a change again, even at the same size.
    ReportDecInfo(&img, dec, dec->stProcCfgInfo.streamType);
    return 0;
}
