// The composition of a display's views into the engine's multi-picture record: the bytes give
// a set of views (place, level, recency, surface, mode, source), some of them on decoders that
// run, some on stopped decoders, some on sources that do not exist. The record never holds more
// than its 25 entries, every entry it holds is a picture of a view that could be shown, and
// nothing is written behind the last entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "display_control.h"
#include "media_test_objects.h"
#include "test_decoder.h"

namespace {

using devices_test::kDecoderMedia;
constexpr uint32_t kEngine = devices_test::kDecoderEngine;
constexpr size_t kViewBytes = 16;

// A 1920 x 1080 output.
class Display : public DisplayControl {
public:
    Display(IMedia &media, DisplayParamGroup &group) : DisplayControl(media, 1, &group)
    {
        VoParam().width = 1920;
        VoParam().height = 1080;
    }
};

// Two decoders whose streams run and one whose stream is stopped, registered once.
struct Sources {
    Sources() : group(0x4020000, 4)
    {
        Media::RegisterMedia(*decoders, Parameters());
        for (int i = 0; i < 3; ++i) {
            MediaControl *control = decoders->OpenControl(kDecoderMedia | 0x100);
            MediaStream *stream = group.CreateStream();
            (void)control->ConnectToStream(*stream);
            if (i < 2) {
                (void)stream->Start();
            }
            ids.push_back(control->GetControlId());
        }
    }
    devices_test::DecoderMedia *decoders = new devices_test::DecoderMedia();
    media_test::TestGroup group;
    std::vector<uint32_t> ids;
};

int16_t I16(const uint8_t *p)
{
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Sources *sources = new Sources();
    static Media *screen = new Media(static_cast<int>(DEVICE_SCREEN), "screen");
    DisplayParamGroup group;
    Display display(*screen, group);
    size_t shown = 0;
    for (size_t at = 0; at + kViewBytes <= size && at < 48 * kViewBytes; at += kViewBytes) {
        const uint8_t *p = data + at;
        DisplayViewParam view;
        view.display = (p[0] & 1) != 0;
        view.mirror = (p[0] & 2) != 0;
        view.showVirtualWhenStopped = (p[0] & 4) != 0;
        // A decoder, or a media that does not exist.
        uint32_t source = p[1] % 4;
        view.type = source < 3 ? kDecoderMedia : 0x1010000;
        view.id = source < 3 ? sources->ids[source] : p[1];
        view.rect = {I16(p + 2), I16(p + 4), I16(p + 6), I16(p + 8)};
        view.level = static_cast<int8_t>(p[10]) % 3;
        view.surface = p[11] % 4;
        view.mode = p[12];
        view.angle = p[13] * 45u;
        uint32_t id = (p[14] & 1) != 0 && !group.GetDisplayParams().empty()
                          ? group.GetDisplayParams().rbegin()->first  // set an existing view again
                          : display.RequestParamId();
        (void)display.SetParam(id, view);
        shown += view.display ? 1 : 0;
        if ((p[15] & 7) == 7) {
            display.FreeParamId(group.GetDisplayParams().begin()->first);
        }
    }
    std::unique_ptr<VyraVideoOutMultiPic> pic(new VyraVideoOutMultiPic());
    if (display.GetUserDisplayParam(*pic) != 0 || pic->picNum > VYRA_VIDEO_MAX_SUBPIC_NUM || pic->picNum > shown) {
        abort();
    }
    for (uint32_t i = 0; i < VYRA_VIDEO_MAX_SUBPIC_NUM; ++i) {
        VyraVideoSubPicFullParam entry = DisplayControl::ReadEntry(*pic, i);
        if (i < pic->picNum) {
            if (entry.df != 1 || entry.vi != kEngine || entry.isSf != 1 || entry.md > 5 || entry.w != 3840) {
                abort();
            }
            continue;
        }
        VyraVideoSubPicFullParam zero{};
        if (std::memcmp(&entry, &zero, sizeof zero) != 0) {
            abort();
        }
    }
    // The bytes before each entry's picture stay zero, and so does the record's tail.
    for (uint32_t i = 0; i < VYRA_VIDEO_MAX_SUBPIC_NUM; ++i) {
        for (size_t b = 0; b < VYRA_VIDEO_SUBPIC_LAYER_OFFSET; ++b) {
            if (pic->bytes[VYRA_VIDEO_SUBPIC_LEN * i + b] != 0) {
                abort();
            }
        }
    }
    return 0;
}
