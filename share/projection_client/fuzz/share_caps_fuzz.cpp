// The room device's capability documents as a device may send them: the media capabilities of
// 31005 with the BYOM negotiation over them, the hardware capabilities of 40004, the extension of
// an encoder setting, and the status notice 42001 and the tool-bar notices 42000 into the mirror
// block. The first byte picks the document. What must hold: texts stay
// terminated inside their fields, each audio row holds only the copies of its own entry, the
// negotiation never asks for more than its defaults nor for an unknown FEC or audio choice, and
// the capability values keep their ranges.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mirror_cast.h"
#include "projection_client_internal.h"
#include "share_records.h"

namespace {

void Check(bool cond)
{
    if (!cond) {
        std::abort();
    }
}

void Quiet(uint32_t, const char *, uint32_t, const char *) {}

void MediaCaps(const char *text, uint32_t len)
{
    MediaCapRecord rec;
    if (CapsParseMediaCaps(text, len, &rec) != CAPS_PARSE_OK) {
        return;
    }
    Check(memchr(rec.rootType, 0, sizeof(rec.rootType)) != nullptr);
    for (const CapsAudio *a : {&rec.audioEnc, &rec.audioDec}) {
        for (uint32_t k = 0; k < CAPS_AUDIO_ROWS; ++k) {
            // Row k holds copies of one entry in its first slots (at most 7 - k), zeros after.
            const uint32_t most = k < 7 ? 7 - k : 0;
            const CapsAudioSlot zero{};
            bool copies = true;
            for (uint32_t j = 0; j < CAPS_AUDIO_SLOTS; ++j) {
                const CapsAudioSlot &s = a->rows[k][j];
                Check(s.netAte <= 1u);
                const bool isZero = std::memcmp(&s, &zero, sizeof(s)) == 0;
                if (j >= most) {
                    Check(isZero);
                } else if (j > 0) {
                    const bool same = std::memcmp(&s, &a->rows[k][0], sizeof(s)) == 0;
                    copies = copies && same;
                    Check(copies || isZero);
                }
            }
        }
    }
    for (uint32_t usable = 0; usable < 2; ++usable) {
        CapsNegotiation n{};
        CapsLoadByomDefaults(&n.params);
        CapsNegotiateByom(rec, usable, &n);
        Check(uint64_t{n.params.width} * n.params.height <= 1920ull * 1080ull);
        Check(n.params.fecs <= 3u);
        Check(n.areaIndex < CAPS_VIDEO_ENTRIES && n.levelIndex < CAPS_VIDEO_ENTRIES);
        Check(n.deviceSupportsOpus <= 1u && n.deviceSupportsNetAte <= 1u);
        Check(n.params.audio.pcm <= 1u);
        if (n.params.audio.pcm != 0u) {
            Check(n.params.audio.codecType == CAPS_PCM_CODEC && n.params.audio.netAte == 0u);
            Check(n.params.audio.channels == rec.audioDec.pcmChannel);
        } else {
            Check(n.params.audio.codecType == CAPS_OPUS_CODEC && n.deviceSupportsOpus == 1u);
        }
    }
}

void DeviceCaps(const char *text, uint32_t len)
{
    DeviceCapParse parse;
    std::memset(&parse, 0, sizeof(parse));
    if (CapsParseDeviceCaps(text, len, &parse) != CAPS_PARSE_OK) {
        return;
    }
    Check(memchr(parse.rootType, 0, sizeof(parse.rootType)) != nullptr);
    Check(memchr(parse.rec.deviceSn, 0, sizeof(parse.rec.deviceSn)) != nullptr);
    Check(parse.rec.byomSwitchStatus <= 1u);
    Check(parse.rec.reserved == 0u && parse.rec.byomDriverStatus == 0u && parse.rec.isBYOMDriverError == 0u);
}

void EncoderExt(const uint8_t *data, uint32_t len)
{
    ShareEncoderExt ext;
    const uint32_t ret = ShareParseEncoderExt(data, len, &ext);
    Check(ret <= 1u);
    if (len < SHARE_ENC_EXT_MIN_DATA) {
        Check(ret == 1u && ext.present == 0u);
    }
    if (ret != 0u) {
        Check(ext.present == 0u && ext.startCast == 1u && ext.isMultiCastPresent == 0u);
    }
}

void DeviceStatus(const char *text, uint32_t len)
{
    (void)ProjectionBoardNoticeDevicesStatus(reinterpret_cast<const uint8_t *>(text), len + 1u, 0u, 0u);
    Check(ProjectionClientWithMirrorBlock([](MirrorBasic &b) {
        Check(b.status.touchState == 0u && b.stopRequested == 0u);
        Check(b.status.homePageState <= 1u && b.status.rollbackState <= 1u);
        Check(b.status.annotationState <= 1u && b.status.screenshotState <= 1u);
    }));
}

void ToolBarNotice(const char *text, uint32_t len)
{
    MirrorStatusRecord before{};
    Check(ProjectionClientWithMirrorBlock([&](MirrorBasic &b) { before = b.status; }));
    const uint32_t ret = MirrorCastDeviceNoticeDispatch(reinterpret_cast<const uint8_t *>(text), len + 1u, 0u, 0u);
    Check(ret <= 1u);
    // A notice touches at most one value of the record, and never the screens.
    Check(ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
        Check(std::memcmp(before.screens, b.status.screens, sizeof(before.screens)) == 0);
        Check(before.camera == b.status.camera && before.mic == b.status.mic && before.volume == b.status.volume);
        Check(before.screenNum == b.status.screenNum);
        b.status = MirrorStatusRecord{};
    }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        ProjectionClientLogSeamSetTap(Quiet);
        return MirrorCastBlockInit() == 0u;
    }();
    Check(ready);
    if (size < 1 || size > PROJECTION_JSON_TEXT_MAX + 1u) {
        return 0;
    }
    // The text as the handlers pass it: up to its first NUL, in a copy of its own size.
    std::vector<char> text(data + 1, data + size);
    text.push_back('\0');
    const uint32_t len = static_cast<uint32_t>(strnlen(text.data(), text.size()));
    switch (data[0] % 5u) {
        case 0:
            MediaCaps(text.data(), len);
            break;
        case 1:
            DeviceCaps(text.data(), len);
            break;
        case 2:
            EncoderExt(data + 1, static_cast<uint32_t>(size - 1));
            break;
        case 3:
            DeviceStatus(text.data(), len);
            break;
        default:
            ToolBarNotice(text.data(), len);
            break;
    }
    return 0;
}
