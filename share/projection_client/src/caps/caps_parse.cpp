/*
 * The device's capability documents: the media capabilities of 31005 with the BYOM negotiation
 * over them, the hardware capabilities of 40004, and the extension of the encoder setting. Each
 * parser takes device text as it arrived and checks every member's type before it uses it.
 */
#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "corvalink_device_json.h"
#include "projection_client_internal.h"
#include "share_media_seams.h"
#include "share_records.h"

namespace {

// These defaults are the client's side of the BYOM negotiation. CapsLoadByomDefaults puts them
// into the parameters, and CapsNegotiateByom lowers the picture size only when the device's area
// is smaller than 1920 x 1080 = 2073600.
constexpr uint32_t kDefaultCodecType = 1u;
constexpr uint32_t kDefaultProfile = 66u;
constexpr uint32_t kDefaultLevel = 301u;
constexpr uint32_t kDefaultWidth = 1920u;
constexpr uint32_t kDefaultHeight = 1080u;
constexpr uint32_t kDefaultFrameRate = 30u;
constexpr uint32_t kDefaultBandwidth = 8192u;
constexpr uint32_t kDefaultFecs = 2u;
// The negotiated value as soon as either side is above kDefaultFecs.
constexpr uint32_t kFecsStrong = 3u;
// Longest capability name that is kept. The name buffer has one byte more for the terminator, and
// a longer name is cut, so it matches none of the short names it is compared with.
constexpr uint32_t kCapNameMax = 63u;

/* Device capability texts go through the one reader of device JSON, which refuses too deep a
 * nesting and never throws. */
bool Parse(const char *text, uint32_t length, Json::Value *root)
{
    // Only the nesting error is logged here. Other failures just return false, and the callers log
    // them in their own words.
    const corvalink::DeviceJsonStatus st = corvalink::DeviceJsonParse(text, length, root);
    if (st == corvalink::DeviceJsonStatus::kTooDeep) {
        PC_LOGE("json nesting too deep: %s", corvalink::DeviceJsonStatusName(st));
    }
    return st == corvalink::DeviceJsonStatus::kOk;
}

/* The member when the object has it (any type but null). */
const Json::Value *Get(const Json::Value &obj, const char *key)
{
    return corvalink::DeviceJsonMember(obj, key);
}

/* Takes the member into out only when it is an unsigned number; true when taken. */
bool TakeUInt(const Json::Value &obj, const char *key, uint32_t *out)
{
    // Callers rely on out keeping its old value when this returns false: a default or a zero set
    // beforehand then stands for a missing or wrongly typed member.
    return corvalink::DeviceJsonGetUInt32(obj, key, out);
}

// Copies a string member into a fixed buffer, cut to fit and always terminated once a string was
// found. Without a string member buf is left as it was, so the caller has to initialise it. The
// size must be at least 1, since size - 1u would wrap at 0.
void TakeText(const Json::Value &obj, const char *key, char *buf, size_t size)
{
    const Json::Value *v = Get(obj, key);
    if (v == nullptr || !v->isString()) {
        return;
    }
    // The pointer pair gives the length without searching for a terminator. Both point into the
    // JSON value, so they are good only while it lives.
    const char *begin = nullptr;
    const char *end = nullptr;
    (void)v->getString(&begin, &end);
    // One byte is held back for the terminator: with size 64, a text of 70 bytes gives len 63 and
    // the zero goes to buf[63]. The cut counts bytes, so it can fall inside a multi-byte
    // character.
    size_t len = std::min(static_cast<size_t>(end - begin), size - 1u);
    std::memcpy(buf, begin, len);
    buf[len] = '\0';
}

// The present flag tells a zero the device sent from a member it did not send. It is only ever set
// here, not cleared, so the record must have been zeroed first.
void TakeOptional(const Json::Value &common, const char *key, CapsOptional *out)
{
    if (TakeUInt(common, key, &out->value)) {
        out->present = 1u;
    } else {
        PC_LOGI("there is no %s", key);
    }
}

// Fills the video entries in the order of the device's list. Members that are missing stay at the
// zero CapsParseMediaCaps wrote, and a zero width, height or level is what makes CapsNegotiateByom
// pass over a pair.
void ReadVideoCaps(const Json::Value &root, MediaCapRecord *out)
{
    const Json::Value *video = Get(root, "videoCaps");
    const Json::Value *list = video != nullptr ? Get(*video, "videoEncodeCaps") : nullptr;
    if (list == nullptr || !list->isArray()) {
        return;
    }
    // The device decides the length of the list, the record has a fixed array: entries past
    // CAPS_VIDEO_ENTRIES are dropped.
    const uint32_t count = std::min<uint32_t>(list->size(), CAPS_VIDEO_ENTRIES);
    for (uint32_t k = 0; k < count; ++k) {
        const Json::Value &e = (*list)[k];
        CapsVideoEntry &v = out->video[k];
        (void)TakeUInt(e, "codecType", &v.codecType);
        (void)TakeUInt(e, "profile", &v.profile);
        (void)TakeUInt(e, "level", &v.level);
        const Json::Value *res = Get(e, "maxResolution");
        if (res != nullptr) {
            (void)TakeUInt(*res, "width", &v.width);
            (void)TakeUInt(*res, "height", &v.height);
            PC_LOGI("video caps: width = %u, height = %u", v.width, v.height);
        }
        (void)TakeUInt(e, "frameRate", &v.frameRate);
        (void)TakeUInt(e, "bandWidth", &v.bandWidth);
        if (TakeUInt(e, "fecs", &v.fecs)) {
            PC_LOGI("[pre_research] Video fecs: %u", v.fecs);
        }
        PC_LOGI("Video cap: [%u] profile: %u, level: %u, w*h: %u*%u, fs: %u, mbps: %u, fec: %u", v.codecType,
                v.profile, v.level, v.width, v.height, v.frameRate, v.bandWidth, v.fecs);
    }
}

/* Row k holds entry k, repeated in slots 0.. once for each m from k + 1 up to min(7, size): the
 * device's table is read the way its first receivers read it, so entry 8 and later are dropped. */
void ReadAudioCaps(const Json::Value &audio, const char *key, CapsAudio *out)
{
    // The key selects the encode or the decode side; both have the same layout and differ only in
    // the record they fill.
    const Json::Value *caps = Get(audio, key);
    if (caps == nullptr) {
        return;
    }
    // The PCM values stand apart from the codec list, so they are taken even when codecInfo is
    // missing. On the decode side they are what the negotiation uses when Opus is not chosen.
    const Json::Value *pcm = Get(*caps, "PCMInfo");
    if (pcm != nullptr) {
        (void)TakeUInt(*pcm, "sampleRate", &out->pcmSampleRate);
        (void)TakeUInt(*pcm, "channel", &out->pcmChannel);
        PC_LOGI("Audio cap: [PCM] sampleRate: %u, channel: %u", out->pcmSampleRate, out->pcmChannel);
    }
    const Json::Value *list = Get(*caps, "codecInfo");
    if (list == nullptr || !list->isArray()) {
        return;
    }
    const uint32_t size = list->size();
    // With 3 entries last is 3: entry 0 is written for m = 1, 2, 3, entry 1 for m = 2, 3 and entry
    // 2 for m = 3, as far as CAPS_AUDIO_SLOTS allows. In the last row m starts above last, so that
    // row stays zero, and the negotiation does not look at it.
    const uint32_t last = std::min<uint32_t>(CAPS_AUDIO_ROWS - 1u, size);
    for (uint32_t k = 0; k < CAPS_AUDIO_ROWS && k < size; ++k) {
        const Json::Value &e = (*list)[k];
        // A fresh zeroed slot for each entry, so that a missing member reads as zero and not as
        // the value of the entry before.
        CapsAudioSlot entry{};
        (void)TakeUInt(e, "codecType", &entry.codecType);
        (void)TakeUInt(e, "sampleRate", &entry.sampleRate);
        (void)TakeUInt(e, "channel", &entry.channel);
        uint32_t netAte = 0u;
        // Only the number 1 counts as support. A missing member, another type or a value such as 2
        // gives 0.
        entry.netAte = (TakeUInt(e, "netATE", &netAte) && netAte == 1u) ? 1u : 0u;
        uint32_t slot = 0;
        for (uint32_t m = k + 1u; m <= last && slot < CAPS_AUDIO_SLOTS; ++m) {
            out->rows[k][slot++] = entry;
        }
    }
}

uint64_t Area(const CapsVideoEntry &e)
{
    // The width is widened before the multiplication. In 32 bits 65536 x 65536 would wrap to 0 and
    // the entry would look as if it had no picture size.
    return uint64_t{e.width} * e.height;
}

}  // namespace

// The values are positional, so a change in the member order of ByomAudioParams has to be followed
// in both presets.
const ByomAudioParams kCapsOpusPreset = {CAPS_OPUS_CODEC, 1u, 48000u, 16u, 0u, 0u};
// CapsLoadByomDefaults copies this preset whole. CapsNegotiateByom later writes codec, channels,
// sample rate, pcm and netAte, and what it does not write stays as set here.
const ByomAudioParams kCapsPcmPreset = {CAPS_PCM_CODEC, 2u, 48000u, 16u, 1u, 0u};

// Turns the media capability text into a record. Only a JSON object with a commonCaps member is
// required; each other section may be missing and the result is still CAPS_PARSE_OK. The out
// pointer must not be null, because it is cleared before any check.
uint32_t CapsParseMediaCaps(const char *text, uint32_t length, MediaCapRecord *out)
{
    // Clearing comes first so that a failed parse leaves an all-zero record, and because the
    // helpers below write only the members that the text has.
    std::memset(out, 0, sizeof(*out));
    if (text == nullptr || length == 0u) {
        PC_LOGE("json input error len:%u", length);
        return CAPS_PARSE_EMPTY;
    }
    Json::Value root;
    const Json::Value *common = nullptr;
    // The order of the tests matters: the member is looked up only after the root is known to be
    // an object. The pointer in common refers into root, so root has to live until the last use.
    if (!Parse(text, length, &root) || !root.isObject() || (common = Get(root, "commonCaps")) == nullptr) {
        PC_LOGE("parse media capability json string fail");
        return CAPS_PARSE_NOT_JSON;
    }
    TakeText(root, "rootType", out->rootType, sizeof(out->rootType));
    TakeOptional(*common, "EncryptCTR", &out->encryptCtr);
    TakeOptional(*common, "displayMode", &out->displayMode);
    TakeOptional(*common, "projectPort", &out->projectPort);
    TakeOptional(*common, "castAuthValue", &out->castAuthValue);
    TakeOptional(*common, "projectionControlType", &out->projectionControlType);
    TakeOptional(*common, "mirrorControlType", &out->mirrorControlType);
    const Json::Value *audio = Get(root, "audioCaps");
    // Either section is enough. A device that sends only audioCaps gets hasByomCaps = 1 with zero
    // video entries, and the negotiation then keeps its video defaults.
    if (Get(root, "videoCaps") == nullptr && audio == nullptr) {
        PC_LOGI("Json string does not contain videoEncCaps and audioDecCaps");
    } else {
        out->hasByomCaps = 1u;
        ReadVideoCaps(root, out);
        if (audio != nullptr) {
            ReadAudioCaps(*audio, "audioEncodeCaps", &out->audioEnc);
            ReadAudioCaps(*audio, "audioDecodeCaps", &out->audioDec);
        }
    }
    const Json::Value *mirror = Get(root, "mirrorProjection");
    if (mirror == nullptr) {
        PC_LOGI("Json string does not contain mirrorProjection");
    } else {
        // The flag says that the section came, not that its content was usable.
        out->hasMirrorCaps = 1u;
        ProjectionClientParseMirrorVideoEncodeCaps(*mirror, out);
    }
    return CAPS_PARSE_OK;
}

// Sets the starting point of the negotiation. It has to run before CapsNegotiateByom, which
// compares the device's offer with the values it finds in the parameters and does not load them
// itself.
void CapsLoadByomDefaults(ByomRecvParams *params)
{
    params->videoCodecType = kDefaultCodecType;
    params->profile = kDefaultProfile;
    params->level = kDefaultLevel;
    params->width = kDefaultWidth;
    params->height = kDefaultHeight;
    params->frameRate = kDefaultFrameRate;
    params->bandwidth = kDefaultBandwidth;
    params->fecs = kDefaultFecs;
    params->audio = kCapsPcmPreset;
}

// Works in place on out->params, which must already hold the client's own values. A second run on
// the same record would start from the result of the first. The frame rate is not negotiated and
// stays as loaded.
void CapsNegotiateByom(const MediaCapRecord &caps, uint32_t byomUsable, CapsNegotiation *out)
{
    ByomRecvParams &p = out->params;
    /* Video: over each pair of neighbouring entries that both carry an area and a level, the
     * larger one wins; a later pair overrides an earlier one. */
    uint32_t areaIndex = 0u;
    // Area and level are tracked apart, so the two indexes can name different entries. Both stay 0
    // when no pair is complete, so a device with a single entry is judged by entry 0.
    uint32_t levelIndex = 0u;
    for (uint32_t k = 0; k + 1u < CAPS_VIDEO_ENTRIES; ++k) {
        const CapsVideoEntry &a = caps.video[k];
        const CapsVideoEntry &b = caps.video[k + 1u];
        if (Area(a) == 0u || Area(b) == 0u || a.level == 0u || b.level == 0u) {
            continue;
        }
        // The comparison is strict, so the earlier entry of a pair wins a tie. Areas of 1280 x 720
        // and 1920 x 1080 in entries 0 and 1 give index 1.
        areaIndex = Area(a) < Area(b) ? k + 1u : k;
        levelIndex = a.level < b.level ? k + 1u : k;
    }
    PC_LOGI("maxIndexInArray %u maxIndexLevelArray %d", areaIndex, static_cast<int>(levelIndex));
    const CapsVideoEntry &chosen = caps.video[areaIndex];
    PC_LOGI("[BYOM_TEST] height= %u", chosen.height);
    /* An entry without a picture size is no offer (no video capabilities came): the video
     * defaults stay rather than becoming a 0 x 0 picture at level 0 without FEC. */
    if (Area(chosen) != 0u) {
        // The device's values are taken only as a set and only for a smaller picture. 1280 x 720 =
        // 921600 is below 2073600, so its size, codec, profile and bandwidth replace the defaults.
        // An offer of 1920 x 1080 or more leaves all five as they were.
        if (Area(chosen) < uint64_t{p.width} * p.height) {
            p.width = chosen.width;
            p.height = chosen.height;
            p.videoCodecType = chosen.codecType;
            p.profile = chosen.profile;
            p.bandwidth = chosen.bandWidth;
        }
        // Above 2 on either side gives 3, otherwise the lower value counts. With 2 on the client's
        // side, a device value of 3 gives 3, 1 gives 1, and a member that was not sent gives 0.
        p.fecs = (chosen.fecs > kDefaultFecs || p.fecs > kDefaultFecs) ? kFecsStrong : std::min(chosen.fecs, p.fecs);
        if (caps.video[levelIndex].level < p.level) {
            p.level = chosen.level;
        }
    }
    PC_LOGI("nego fec %u level %u", p.fecs, p.level);
    out->areaIndex = areaIndex;
    out->levelIndex = levelIndex;

    /* Audio: the last of the decode rows 0..6 that offers Opus decides. */
    out->deviceSupportsOpus = 0u;
    out->deviceSupportsNetAte = 0u;
    const CapsAudioSlot *opus = nullptr;
    uint32_t opusRow = 0u;
    uint32_t opusSlot = 0u;
    // The break leaves only the inner loop, so a later row still replaces an earlier find. The
    // first match in a row is enough, because the parser fills a row with copies of one entry.
    for (uint32_t i = 0; i + 1u < CAPS_AUDIO_ROWS; ++i) {
        for (uint32_t j = 0; j < CAPS_AUDIO_SLOTS; ++j) {
            if (caps.audioDec.rows[i][j].codecType == CAPS_OPUS_CODEC) {
                opus = &caps.audioDec.rows[i][j];
                opusRow = i;
                opusSlot = j;
                break;
            }
        }
    }
    if (opus != nullptr) {
        out->deviceSupportsOpus = 1u;
        out->deviceSupportsNetAte = opus->netAte;
    }
    // When BYOM is not usable, Opus counts only together with netATE. An Opus entry with netAte 0
    // then clears deviceSupportsOpus and the audio falls to PCM, while one with netAte 1 keeps it.
    if (byomUsable == 0u) {
        out->deviceSupportsOpus = out->deviceSupportsNetAte;
    }
    PC_LOGI("[BYOM] opusIndexI %u,opusIndexJ %u", opusRow, opusSlot);
    PC_LOGI("[BYOM] isSupportOpus %d, isSupportNetATE %d, issupportBYOM %d", static_cast<int>(out->deviceSupportsOpus),
            static_cast<int>(out->deviceSupportsNetAte), static_cast<int>(byomUsable));
    // The pointer cannot be null when the flag is set, as both flags come from the entry it points
    // to. Both branches write pcm and netAte, so no value from the loaded preset is left in them.
    if (out->deviceSupportsOpus != 0u && opus != nullptr) {
        PC_LOGI("[pre_research] isSupportOpus");
        p.audio.codecType = opus->codecType;
        p.audio.channels = opus->channel;
        p.audio.sampleRate = opus->sampleRate;
        p.audio.netAte = opus->netAte;
        p.audio.pcm = 0u;
    } else {
        p.audio.codecType = CAPS_PCM_CODEC;
        p.audio.channels = caps.audioDec.pcmChannel;
        p.audio.sampleRate = caps.audioDec.pcmSampleRate;
        p.audio.pcm = 1u;
        p.audio.netAte = 0u;
    }
    PC_LOGI("<pre_research> netATE: %d", static_cast<int>(p.audio.netAte));
}

// Unlike the media parser this one does not clear out. Members that the text does not carry keep
// what the caller put there, and the two early returns leave the record untouched. A missing
// section is at most logged and the result is still CAPS_PARSE_OK.
uint32_t CapsParseDeviceCaps(const char *text, uint32_t length, DeviceCapParse *out)
{
    PC_LOGI("ParseRemoteDevCapabilitysJsonString");
    if (text == nullptr || length == 0u) {
        PC_LOGE("json input error len:%u", length);
        return CAPS_PARSE_EMPTY;
    }
    Json::Value root;
    if (!Parse(text, length, &root) || !root.isObject()) {
        PC_LOGE("data is not json");
        return CAPS_PARSE_NOT_JSON;
    }
    DeviceCapRecord &rec = out->rec;
    TakeText(root, "rootType", out->rootType, sizeof(out->rootType));
    const Json::Value *devCap = Get(root, "deviceCap");
    // Devices send this section in two shapes: a list of named entries, or one object with a fixed
    // member for each value.
    if (devCap != nullptr && devCap->isArray()) {
        for (Json::ArrayIndex i = 0; i < devCap->size(); ++i) {
            const Json::Value &e = (*devCap)[i];
            // The buffer is cleared for each entry. An entry without a name then compares as an
            // empty text and is logged as unknown, rather than being taken for the entry before
            // it.
            char name[kCapNameMax + 1u] = {0};
            TakeText(e, "capbilityName", name, sizeof(name));
            if (std::strcmp(name, "Camera") == 0) {
                (void)TakeUInt(e, "isExists", &rec.camera);
            } else if (std::strcmp(name, "Mic") == 0) {
                (void)TakeUInt(e, "isExists", &rec.microphone);
            } else if (std::strcmp(name, "BYOM") == 0) {
                (void)TakeUInt(e, "isExists", &rec.isSupportBYOM);
            } else if (std::strcmp(name, "volume") == 0) {
                (void)TakeUInt(e, "maxValue", &rec.volume);
            } else if (std::strcmp(name, "isSupportTranscode") == 0) {
                (void)TakeUInt(e, "isExists", &rec.transcode);
            } else {
                PC_LOGE("input error deviceName:%s", name);
            }
        }
    } else if (devCap != nullptr && devCap->isObject()) {
        bool any = TakeUInt(*devCap, "hasCamera", &rec.camera);
        // The call stands to the left of the || so that it runs each time. With the operands
        // swapped, the first member found would stop all later ones from being read.
        any = TakeUInt(*devCap, "hasMic", &rec.microphone) || any;
        any = TakeUInt(*devCap, "MaxVolume", &rec.volume) || any;
        any = TakeUInt(*devCap, "maxBrightness", &rec.maxBrightness) || any;
        // The extra flag lets the caller tell a priority of 0 from one that was not sent.
        if (TakeUInt(*devCap, "supportRTPPriority", &rec.supportRTPPriority)) {
            out->hasRtpPriority = 1u;
            any = true;
        }
        if (!any) {
            PC_LOGE("root is not string and Array");
        }
    } else {
        PC_LOGE("root is not string and Array");
    }
    // This section is read after deviceCap, so its isSupport values for BYOM and transcoding
    // override the ones taken there.
    const Json::Value *control = Get(root, "controlCap");
    if (control != nullptr) {
        const Json::Value *byom = Get(*control, "BYOM");
        if (byom != nullptr) {
            (void)TakeUInt(*byom, "isSupport", &rec.isSupportBYOM);
            uint32_t status = 1u;
            // Only the number 0 switches BYOM off; a missing or wrongly typed status counts as on.
            // Without a BYOM member the switch word keeps its former value.
            if (TakeUInt(*byom, "status", &status) && status == 0u) {
                PC_LOGI("BYOM status == 0");
                rec.byomSwitchStatus = 0u;
            } else {
                rec.byomSwitchStatus = 1u;
            }
        }
        const Json::Value *trans = Get(*control, "transCode");
        if (trans != nullptr) {
            (void)TakeUInt(*trans, "isSupport", &rec.transcode);
            uint32_t status = 1u;
            // Transcoding has no switch word of its own in this parser, so a status of 0 clears
            // the support word. This must follow the reading of isSupport: isSupport 1 with status
            // 0 ends as 0.
            if (TakeUInt(*trans, "status", &status) && status == 0u) {
                PC_LOGI("status == 0");
                rec.transcode = 0u;
            }
        }
        /* The two image-control values: supported, then switched on. */
        uint32_t imageCtl[2] = {rec.imageCtlSupport, rec.imageCtlStatus};
        ProjectionClientParseMirrorProjectionCaps(*control, imageCtl, &rec.supportMultiDetection,
                                                  &rec.mirrorSupportAnnotate);
        rec.imageCtlSupport = imageCtl[0];
        rec.imageCtlStatus = imageCtl[1];
    }
    const Json::Value *sys = Get(root, "deviceSysInfo");
    if (sys == nullptr) {
        PC_LOGE("json parse deviceSysInfo is null");
    } else if (Get(*sys, "SNR") != nullptr && Get(*sys, "SNR")->isString()) {
        // The type was tested first, so a wrong SNR does not erase a known serial. The whole field
        // is cleared because TakeText writes no further than the terminator, and the rest of a
        // longer old serial would stay behind it.
        std::memset(rec.deviceSn, 0, sizeof(rec.deviceSn));
        TakeText(*sys, "SNR", rec.deviceSn, sizeof(rec.deviceSn));
        // Set for any string, an empty one included.
        out->hasSn = 1u;
    }
    return CAPS_PARSE_OK;
}

// Reads the optional JSON text behind the fixed part of the encoder setting. It returns 0 when an
// object was read and 1 otherwise. startCast is set to 1 before any check, so a setting without a
// usable extension still asks to start.
uint32_t ShareParseEncoderExt(const uint8_t *data, uint32_t length, ShareEncoderExt *out)
{
    std::memset(out, 0, sizeof(*out));
    out->startCast = 1u;
    PC_LOGI("ParseCodecInfoExt parse AirInCodecInfoExt");
    // The lower limit guards both the read of the length field and the subtraction for room below.
    // SHARE_ENC_EXT_MIN_DATA must therefore not be less than SHARE_ENC_EXT_OFFSET, or room would
    // wrap.
    if (data == nullptr || length < SHARE_ENC_EXT_MIN_DATA || length > SHARE_ENC_DATA_MAX) {
        PC_LOGE("data is null or datalen %u invalid", length);
        return 1u;
    }
    uint32_t extLength = 0;
    // Copied bytewise, because the field need not be aligned in the data.
    std::memcpy(&extLength, data + SHARE_ENC_EXT_LEN_OFFSET, sizeof(extLength));
    /* The extension is whatever lies in the data: a longer announced length is cut to it, and
     * the text need not be terminated. */
    const uint32_t room = length - SHARE_ENC_EXT_OFFSET;
    const uint32_t usable = std::min(extLength, room);
    const char *ext = reinterpret_cast<const char *>(data + SHARE_ENC_EXT_OFFSET);
    // The text ends at the first zero byte or at the limit. An announced length of 500 with a room
    // of 40 is searched for 40 bytes at most, and 25 characters followed by zeros give 25.
    const uint32_t textLen = static_cast<uint32_t>(strnlen(ext, usable));
    PC_LOGI("extLength=%d, extData=[%.*s]", static_cast<int>(extLength), static_cast<int>(textLen), ext);
    Json::Value root;
    if (textLen == 0u || !Parse(ext, textLen, &root) || !root.isObject()) {
        PC_LOGE("parse string failed");
        return 1u;
    }
    // Set only once the text is known to be an object, so present = 0 covers both a missing and an
    // unreadable extension.
    out->present = 1u;
    if (TakeUInt(root, "startCast", &out->startCast)) {
        PC_LOGI("parse AirInCodecInfoExt bIsStartCast=%u", out->startCast);
    }
    // The separate flag keeps an explicit 0 apart from a missing member. startCast needs none,
    // because its default of 1 stands when it is not sent.
    if (TakeUInt(root, "isMultiCast", &out->isMultiCast)) {
        out->isMultiCastPresent = 1u;
        PC_LOGI("parse AirInCodecInfoExt isMultiCast=%u", out->isMultiCast);
    }
    return 0u;
}
