/*
 * Turns the views held in a DisplayParamGroup into one VyraVideoOutMultiPic record and hands it to
 * the video output engine of a port. Callers request a parameter id, set a view under it, which
 * scales its rectangle from virtual to real pixels, and then call SubmitDisplay, which resolves
 * the shown views to capture or decoder numbers and writes an entry for those that resolve.
 * OnStart opens the engine and fills engineNo and voParam; OnStop blanks, stops and closes it.
 * That pair is shared state: engineNo addresses the engine in the driver calls, and voParam's size
 * decides which views count as full screen.
 */
#include "display_control.h"

#include <cinttypes>
#include <cstring>

#include "media_absent_interfaces.h"
#include "media_device.h"
#include "media_invoke_note.h"
#include "media_logger.h"
#include "media_platform.h"
#include "media_stream.h"
#include "media_system_event.h"
#include "video_capture_interface.h"
#include "video_codec_interface.h"
#include "virtual_image_interface.h"

namespace {

const char *const kFile = "DisplayControl";
constexpr uint32_t kNoteLimitMs = 2000;
constexpr uint32_t kDecoderMedia = 0x2030000;
constexpr int kVideoDecodeStream = 0x4020000;
// The virtual image that GetVideoDecParam puts in place of a decoder whose stream is not running.
constexpr int32_t kTransitionImage = 7;
// The same value as DisplayViewParam::SHOW_MODE_MEMC; it is compared both with a view's mode and
// with the md field of a sub-picture.
constexpr uint32_t kMemcMode = 4;
// The lower bound, in real pixels, that CalScaleParam puts on a view's width; height has no such
// bound.
constexpr uint32_t kMinScaledWidth = 256;
constexpr uint32_t kScaleModeItem = 8;

// A macro rather than a function so that __LINE__ is the line of the caller. The level is pasted
// after MediaLogger:: and must therefore be a bare enumerator name such as INFO.
#define DISPLAY_LOG(level, function, ...) \
    MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)

size_t EntryOffset(uint32_t index)
{
    // Entry i starts at 4 + 164 * i of the record; its sub-picture 20 bytes later.
    return VYRA_VIDEO_SUBPIC_OFFSET - sizeof(uint32_t) + VYRA_VIDEO_SUBPIC_LEN * index;
}

// Finds the interface T of a control by a dynamic_cast, which also works across sibling base
// classes. The result is null for a null control, for one whose Interfaces() is null and for one
// that does not implement T, so callers need just one check.
template <typename T> T *InterfaceOf(MediaControl *control)
{
    return control != nullptr && control->Interfaces() != nullptr ? dynamic_cast<T *>(control) : nullptr;
}

// Multiplies before dividing to keep precision, and the division truncates toward zero: 101 at
// real 1280 and virtual 1920 gives 129280 / 1920 = 67. The caller must make sure that virt is not
// 0, as CalScaleParam does.
int32_t Scaled(int32_t value, int32_t real, int32_t virt)
{
    // In 64 bits, so that a large value cannot overflow on the way; the result is the 32-bit one.
    return static_cast<int32_t>(static_cast<int64_t>(value) * real / virt);
}

} // namespace

// The group may be null: the methods that use it test for that first and then fail or do nothing.
DisplayControl::DisplayControl(IMedia &media, uint32_t port, DisplayParamGroup *group)
    : MediaControl(media, 1), phyPort(port), paramGroup(group)
{
}

DisplayControl::~DisplayControl() = default;

// The id carries the upper 16 bits of this control's media type. Without a group the answer is
// 0xFFFFFFFF, which callers must treat as a failure and not as an id.
uint32_t DisplayControl::RequestParamId()
{
    if (paramGroup == nullptr) {
        DISPLAY_LOG(ERROR, "RequestParamId", "%#x has no param group!", GetControlId());
        return 0xFFFFFFFFu;
    }
    return paramGroup->RequestParamId(static_cast<uint32_t>(MediaType()));
}

bool DisplayControl::IsParamIdValid(uint32_t paramId)
{
    return paramGroup != nullptr && paramGroup->CheckParamIdValid(paramId);
}

// Stores a scaled copy of the view and makes it the most recent one of the group. Nothing reaches
// the screen until SubmitDisplay runs. The group ignores an unknown id, and the result is 0 in
// that case too.
int DisplayControl::SetParam(uint32_t paramId, const DisplayViewParam &view)
{
    if (paramGroup == nullptr) {
        DISPLAY_LOG(ERROR, "SetParam", "%#x has no param group!", GetControlId());
        return -1;
    }
    // The result of the scaling is ignored on purpose of keeping the view: CalScaleParam copies
    // all fields before it can fail, so without port information the view is stored with its
    // rectangle unscaled.
    DisplayViewParam scaled;
    (void)CalScaleParam(view, scaled);
    paramGroup->SetParam(paramId, scaled);
    MediaLogger::TracePrint(MediaLogger::INFO, "SetParam", kFile, __LINE__, "%#x SetParam %#x!", GetControlId(),
                            paramId);
    return 0;
}

// Answers with a pointer to the member answered, so the next call overwrites what an earlier call
// returned; copy the view to keep it. An unknown id or a missing group gives a view with the
// defaults, not null. The rectangle is the scaled one that SetParam stored.
const DisplayViewParam *DisplayControl::GetParam(uint32_t paramId)
{
    answered = DisplayViewParam();
    if (paramGroup != nullptr) {
        for (const auto &entry : paramGroup->GetDisplayParams()) {
            if (entry.first == paramId && entry.second != nullptr) {
                entry.second->CopyTo(answered);
                break;
            }
        }
    }
    return &answered;
}

void DisplayControl::FreeParamId(uint32_t paramId)
{
    MediaLogger::TracePrint(MediaLogger::INFO, "FreeParamId", kFile, __LINE__, "%#x FreeParamId %#x!", GetControlId(),
                            paramId);
    if (paramGroup != nullptr) {
        paramGroup->FreeParamId(paramId);
    }
}

void DisplayControl::ClearDisplayParam()
{
    if (paramGroup != nullptr) {
        paramGroup->ClearDisplayParam();
    }
}

PortInfo *DisplayControl::Port()
{
    return IMediaDevice::GetDeviceInfo(GetDeviceId());
}

// Copies in to out and converts the rectangle from the port's virtual to its real pixels. The
// ratio of the widths serves both axes, so the shape of the view is kept. With real 3840 and
// virtual 1920, a view at 100,50 of 960x540 becomes one at 200,100 of 1920x1080. On -1 out is
// still a complete, unscaled copy.
int DisplayControl::CalScaleParam(const DisplayViewParam &in, DisplayViewParam &out)
{
    // CopyTo transfers just the fields that DisplayViewParam declares, so the part inherited from
    // Parameters has to be assigned separately.
    static_cast<Parameters &>(out) = static_cast<const Parameters &>(in);
    in.CopyTo(out);
    PortInfo *port = Port();
    if (port == nullptr) {
        DISPLAY_LOG(ERROR, "CalScaleParam", "no such id[%#x] device info", GetDeviceId());
        return -1;
    }
    int32_t real = static_cast<int32_t>(port->GetFormat().first.width);
    int32_t virt = static_cast<int32_t>(port->GetVirtualFormat().width);
    // A zero virtual width would be a division by zero in Scaled, and a zero real width would
    // shrink every view to nothing.
    if (real == 0 || virt == 0) {
        return -1;
    }
    out.rect.x = Scaled(in.rect.x, real, virt);
    out.rect.y = Scaled(in.rect.y, real, virt);
    out.rect.w = Scaled(in.rect.w, real, virt);
    out.rect.h = Scaled(in.rect.h, real, virt);
    // Applied after the scaling: a virtual width of 100 at twice the size gives 200 and is raised
    // to 256. The height stays as scaled, so such a narrow view changes its shape.
    if (out.rect.w <= static_cast<int32_t>(kMinScaledWidth)) {
        out.rect.w = static_cast<int32_t>(kMinScaledWidth);
    }
    return 0;
}

// Rebuilds the whole record from the group and sends it, so a view that is no longer shown
// disappears by being left out. A disabled port and a frozen display count as success with nothing
// sent; a missing engine is a failure.
int DisplayControl::SubmitDisplay()
{
    PortInfo *port = Port();
    // Only a known and disabled port stops here; without port information the submission goes on
    // and relies on the engine check below.
    if (port != nullptr && !port->GetIsEnable()) {
        DISPLAY_LOG(INFO, "SubmitDisplay", "device[%#x] can't submitDisplay", GetDeviceId());
        return 0;
    }
    if (engineNo == -1) {
        DISPLAY_LOG(ERROR, "SubmitDisplay", "engineNo is not enabled! deviceId[%#x]", GetDeviceId());
        return -1;
    }
    // The views stay in the group while frozen, so FreezeDisplay(false) can show their latest
    // state with a single submission.
    if (frozen) {
        DISPLAY_LOG(INFO, "SubmitDisplay", "engNo %u is freezing", static_cast<uint32_t>(engineNo));
        return 0;
    }
    // The record holds the entries of all sub-pictures, so it lives on the heap rather than on the
    // stack. The parentheses value-initialize it, and GetUserDisplayParam counts up from the
    // picNum found here.
    std::unique_ptr<VyraVideoOutMultiPic> multiPic(new VyraVideoOutMultiPic());
    if (GetUserDisplayParam(*multiPic) != 0) {
        DISPLAY_LOG(ERROR, "SubmitDisplay", "GetUserDisplayParam failed");
        return -1;
    }
    if (TriggerSubmit(*multiPic) != 0) {
        return -1;
    }
    DISPLAY_LOG(INFO, "SubmitDisplay", "engNo:%u", static_cast<uint32_t>(engineNo));
    return 0;
}

int DisplayControl::TriggerSubmit(const VyraVideoOutMultiPic &multiPic)
{
    InvokeNote note(kFile, "TriggerSubmit", __LINE__, kNoteLimitMs);
    int ret = VyraVideoVoSetSrc(static_cast<uint32_t>(engineNo), &multiPic);
    if (ret != 0) {
        DISPLAY_LOG(ERROR, "TriggerSubmit", "VyraVideoVoSetSrc failed[%d]", ret);
        return -1;
    }
    return 0;
}

// Appends an entry to multiPic for each view that is shown, wins against its competitors and has a
// usable source. A view whose source cannot be resolved is skipped while the others go on. A
// missing group, or a decoder that is absent in multi-process mode, fails the whole call, and the
// caller then sends nothing.
int DisplayControl::GetUserDisplayParam(VyraVideoOutMultiPic &multiPic)
{
    if (paramGroup == nullptr) {
        DISPLAY_LOG(ERROR, "GetUserDisplayParam", "%#x has no param group!", GetControlId());
        return -1;
    }
    // The map runs by ascending id, and entries are written in that order, so a view created later
    // lies above an earlier one where they overlap. Recency of SetParam does not change this
    // order.
    for (auto &entry : paramGroup->GetDisplayParams()) {
        if (entry.second == nullptr || !entry.second->display) {
            continue;
        }
        DisplayViewParam &view = *entry.second;
        // Counts entries already written, not views in the group, so hidden or skipped views do
        // not use up places. When the record is full, the views with the highest ids are the ones
        // dropped.
        if (multiPic.picNum >= VYRA_VIDEO_MAX_SUBPIC_NUM) {
            DISPLAY_LOG(ERROR, "GetUserDisplayParam", "not enough display view num, pass controller %#x", view.id);
            continue;
        }
        if (!IsNeedDisplay(entry.first)) {
            continue;
        }
        // Checked before GetVideoViewParam because the outcome differs: there a missing control
        // costs one view, while here it returns -1 and leaves the picture on the screen as it was.
        if (MediaPlatformIsMultiProcess() && view.type == kDecoderMedia) {
            Media *decoders = IMedia::GetMedia(static_cast<int>(kDecoderMedia));
            if (decoders == nullptr) {
                DISPLAY_LOG(ERROR, "GetController", "media is null!");
                DISPLAY_LOG(ERROR, "GetUserDisplayParam", "controller[%#x] is nullptr", view.id);
                return -1;
            }
            if (decoders->GetControllerById(view.id) == nullptr) {
                DISPLAY_LOG(ERROR, "GetUserDisplayParam", "controller[%#x] is nullptr", view.id);
                return -1;
            }
        }
        VyraVideoSubPicFullParam subPic{};
        if (GetVideoViewParam(view, subPic) != 0) {
            DISPLAY_LOG(ERROR, "GetUserDisplayParam", "%#x GetVideoViewParam failed!", entry.first);
            continue;
        }
        // Written back into the stored view, so that GetParam reports which source was last
        // submitted. For a decoder replaced by its placeholder image df is 0, and the view is then
        // marked as not coming from a decoder.
        view.isDecoderSource = subPic.df != 0;
        view.sourceNo = subPic.vi;
        WriteEntry(multiPic, multiPic.picNum, subPic);
        ++multiPic.picNum;
    }
    PrintVideoDisplayViewsParam(multiPic);
    return 0;
}

// Compares one view with every other shown view of the group and refuses it if one of them
// replaces it. Two full-screen views of the same level show the rule: the one set last stays, the
// earlier one is left out. Partly overlapping views of different sizes do not exclude each other;
// they are composed in id order.
bool DisplayControl::IsNeedDisplay(uint32_t paramId)
{
    if (paramGroup == nullptr) {
        return false;
    }
    const DisplayParamGroup::Params &views = paramGroup->GetDisplayParams();
    auto found = views.find(paramId);
    if (found == views.end() || found->second == nullptr) {
        DISPLAY_LOG(ERROR, "IsNeedDisplay", "id[%#x]no need to display! reason: id not found!", paramId);
        return false;
    }
    const DisplayViewParam &cur = *found->second;
    for (const auto &entry : views) {
        if (entry.first == paramId || entry.second == nullptr || !entry.second->display) {
            continue;
        }
        const DisplayViewParam &other = *entry.second;
        // Both views must fill the screen for the priority to matter. Two DEVICE_WIRLESS_IN views
        // are exempt, so both are composed even when each fills the screen.
        if (IsFullScreen(cur.rect) && IsFullScreen(other.rect) && ComparePriority(other, cur) &&
            !(cur.type == DEVICE_WIRLESS_IN && other.type == DEVICE_WIRLESS_IN)) {
            DISPLAY_LOG(ERROR, "IsNeedDisplay", "id[%#x]ctrl[%#x]no need to display : higher priority displaying",
                        paramId, other.id);
            return false;
        }
        // The argument order matters: IsSameView also asks that its first view has the larger
        // priority. With the arguments swapped, the newer of two identical views would be dropped
        // instead of the older.
        if (IsSameView(other, cur)) {
            DISPLAY_LOG(ERROR, "IsNeedDisplay", "id[%#x]ctrl[%#x]no need to display : same view", paramId, other.id);
            return false;
        }
    }
    return true;
}

// Compares the size alone, not the position, with the engine's output size in voParam. This works
// because SetParam has already scaled the rectangle to real pixels.
bool DisplayControl::IsFullScreen(const DisplayRect &rect)
{
    return static_cast<uint32_t>(rect.w) == voParam.width && static_cast<uint32_t>(rect.h) == voParam.height;
}

// Finds the control behind the view by type and id, lets GetControlParam fill in the source
// fields, and then adds what belongs to the view itself: surface, mode, mirroring, rotation and
// rectangle.
int DisplayControl::GetVideoViewParam(DisplayViewParam &view, VyraVideoSubPicFullParam &subPic)
{
    Media *media = IMedia::GetMedia(static_cast<int>(view.type));
    if (media == nullptr) {
        DISPLAY_LOG(ERROR, "GetVideoViewParam", "media is null!");
        return -1;
    }
    auto *control = static_cast<MediaControl *>(media->GetControllerById(view.id));
    if (control == nullptr) {
        DISPLAY_LOG(ERROR, "GetVideoViewParam", "device %#x is null, type %#x!", view.id, view.type);
        return -1;
    }
    if (GetControlParam(*control, subPic, view) != 0) {
        DISPLAY_LOG(ERROR, "GetVideoViewParam", "GetControlParam failed!");
        return -1;
    }
    subPic.isSf = 1;
    // The field has 32 bits, so only the low half of the view's 64-bit surface value is passed on.
    subPic.sf = static_cast<uint32_t>(view.surface & 0xFFFFFFFFu);
    subPic.md = GetVideoShowMode(view.mode);
    subPic.isMr = view.mirror ? 1 : 0;
    subPic.ra = GetVideoRotationAngle(view.angle);
    SetVideoRect(view.rect, subPic.p);
    SetVideoRect(view.rect, subPic.p2);
    // Motion compensation is given up for a view that is too small, and the mode falls back to 0
    // rather than to the default 5. The stored view keeps its mode, so it gets MEMC again once its
    // rectangle is large enough.
    if (subPic.md == kMemcMode && !IsSurfaceSizeSupportMemc(view.rect)) {
        subPic.md = 0;
    }
    return 0;
}

// The view must be more than half as wide and more than half as high as the port's real format.
bool DisplayControl::IsSurfaceSizeSupportMemc(const DisplayRect &rect)
{
    PortInfo *port = Port();
    if (port == nullptr) {
        DISPLAY_LOG(ERROR, "IsSurfaceSizeSupportMemc", "no such id[%u] device info", GetDeviceId());
        return false;
    }
    MediaResolution real = port->GetFormat().first;
    // Doubling the view avoids the rounding of halving the screen. The comparison is strict: on
    // 3840x2160 a view of 1920x1080 gives 3840 > 3840 and is refused, while 1922x1082 passes.
    if (2u * static_cast<uint32_t>(rect.w) > real.width && 2u * static_cast<uint32_t>(rect.h) > real.height) {
        return true;
    }
    DISPLAY_LOG(INFO, "IsSurfaceSizeSupportMemc", "Size no need set MEMC. w[%d] h[%d] screen[w[%d] h[%d]]", rect.w,
                rect.h, static_cast<int>(real.width), static_cast<int>(real.height));
    return false;
}

// Chooses by the media type of the control how its source number is found. Types that capture
// directly share one path; the source types and virtual images lead to a capture through another
// control; decoders have a path of their own. An unlisted type fails, which makes
// GetUserDisplayParam skip the view, so a new input type needs a case here.
int DisplayControl::GetControlParam(MediaControl &control, VyraVideoSubPicFullParam &subPic,
                                    const DisplayViewParam &view)
{
    uint32_t type = static_cast<uint32_t>(control.MediaType());
    switch (type) {
    case DEVICE_CAMERA:
    case DEVICE_HDMI_IN:
    case DEVICE_TYPE_C:
    case DEVICE_OPS_IN:
    case DEVICE_WALLPAPER:
    case DEVICE_WIRLESS_IN:
    case DEVICE_USB_IN:
        if (GetVideoCaptureParam(control, subPic) != 0) {
            DISPLAY_LOG(ERROR, "GetControlParam", "get GetVideoCaptureParam failed!");
            return -1;
        }
        return 0;
    case DEVICE_VIDEO_SOURCE:
        if (GetVideoSourceParam(control, subPic) != 0) {
            DISPLAY_LOG(ERROR, "GetControlParam", "get GetVideoSourceParam failed!");
            return -1;
        }
        return 0;
    case DEVICE_PRESENTATION_SOURCE:
        if (GetPresentationSourceParam(control, subPic) != 0) {
            DISPLAY_LOG(ERROR, "GetControlParam", "get GetPresentationSourceParam failed!");
            return -1;
        }
        return 0;
    case DEVICE_VIRTUAL_IN:
        if (GetVirtualImageParam(control, subPic) != 0) {
            DISPLAY_LOG(ERROR, "GetControlParam", "get GetVirtualImageParam failed!");
            return -1;
        }
        return 0;
    case kDecoderMedia:
        if (GetVideoDecParam(control, subPic, view) != 0) {
            DISPLAY_LOG(ERROR, "GetControlParam", "get GetVideoDecParam failed!");
            return -1;
        }
        return 0;
    default:
        DISPLAY_LOG(ERROR, "GetControlParam", "Unsupport media[0x%x]!", type);
        return -1;
    }
}

namespace {

// The source's current control: a virtual image's parameters when it is one, else a capture's.
int SourceOf(DisplayControl &display, MediaControl &control, VyraVideoSubPicFullParam &subPic, const char *function,
             const char *missing)
{
    // Both source types come through here and differ just in the texts they log, which is why the
    // function name and the message are parameters.
    auto *source = InterfaceOf<VideoSourceControlInterface>(&control);
    if (source == nullptr) {
        DISPLAY_LOG(ERROR, function, "%s", missing);
        return -1;
    }
    MediaControl *current = source->GetCurrentSourceControl();
    if (current == nullptr) {
        DISPLAY_LOG(ERROR, function, "GetSource failed!");
        return -1;
    }
    // A virtual image has no capture number of its own and takes one more step, to the capture
    // that feeds it, before GetVideoCaptureParam can read the number.
    int ret = static_cast<uint32_t>(current->MediaType()) == DEVICE_VIRTUAL_IN
                  ? display.GetVirtualImageParam(*current, subPic)
                  : display.GetVideoCaptureParam(*current, subPic);
    if (ret != 0) {
        DISPLAY_LOG(ERROR, function, "GetVideoCaptureParam failed!");
        return -1;
    }
    return 0;
}

} // namespace

int DisplayControl::GetVideoSourceParam(MediaControl &control, VyraVideoSubPicFullParam &subPic)
{
    return SourceOf(*this, control, subPic, "GetVideoSourceParam", "videoSource is nullptr!");
}

int DisplayControl::GetPresentationSourceParam(MediaControl &control, VyraVideoSubPicFullParam &subPic)
{
    return SourceOf(*this, control, subPic, "GetPresentationSourceParam", "presentationSource is nullptr!");
}

// Follows the image to the capture it is drawn from and fills subPic from that capture. It
// therefore yields capture parameters, with df 0, also when it stands in for a decoder.
int DisplayControl::GetVirtualImageParam(MediaControl &control, VyraVideoSubPicFullParam &subPic)
{
    auto *image = InterfaceOf<IVirtualImage>(&control);
    if (image == nullptr) {
        DISPLAY_LOG(ERROR, "GetVirtualImageParam", "virtualImage is nullptr!");
        return -1;
    }
    MediaControl *capture = image->GetSource();
    // InterfaceOf accepts null, so this one test covers both an image without a source and a
    // source that is not a capture. It must come before capture is dereferenced below.
    if (InterfaceOf<IVideoCapture>(capture) == nullptr) {
        DISPLAY_LOG(ERROR, "GetVirtualImageParam", "videoCapture is nullptr!");
        return -1;
    }
    if (GetVideoCaptureParam(*capture, subPic) != 0) {
        DISPLAY_LOG(ERROR, "GetVirtualImageParam", "GetVideoCaptureParam failed!");
        return -1;
    }
    return 0;
}

// The end of the chain for all sources but a running decoder: it sets the colour space, the
// capture number in vi and df 0, which marks vi as a capture number rather than a decoder engine.
int DisplayControl::GetVideoCaptureParam(MediaControl &control, VyraVideoSubPicFullParam &subPic)
{
    auto *capture = InterfaceOf<IVideoCapture>(&control);
    if (capture == nullptr) {
        DISPLAY_LOG(ERROR, "GetVideoCaptureParam", "get videoCapture  failed!");
        return -1;
    }
    // A wireless input without a size yet is refused, which leaves its view out of this
    // submission. It appears with a later SubmitDisplay once both width and height are known.
    if (static_cast<uint32_t>(control.MediaType()) == DEVICE_WIRLESS_IN &&
        (capture->GetWidth() == 0 || capture->GetHeight() == 0)) {
        DISPLAY_LOG(ERROR, "GetVideoCaptureParam", "waitting resolution event");
        return -1;
    }
    subPic.cs = GetVideoColorSpace(capture->GetColorSpace());
    subPic.df = 0;
    subPic.vi = capture->GetCaptureId();
    return 0;
}

// Uses the decoder's engine while its first stream is active, and otherwise a placeholder image if
// the view asks for one.
int DisplayControl::GetVideoDecParam(MediaControl &control, VyraVideoSubPicFullParam &subPic,
                                     const DisplayViewParam &view)
{
    std::vector<MediaStream *> streams = control.GetOrignalStream();
    if (streams.empty() || streams.front() == nullptr) {
        return -1;
    }
    IMediaStream *stream = streams.front();
    // RUNNING and SUSPEND both count as active, so a suspended stream keeps its decoder as the
    // source. With showVirtualWhenStopped false, the decoder is used whatever the state of the
    // stream.
    if (view.showVirtualWhenStopped && stream->StreamType() == kVideoDecodeStream &&
        stream->RunStatus() != IMediaStream::RUNNING && stream->RunStatus() != IMediaStream::SUSPEND) {
        Media *virtualMedia = IMedia::GetMedia(static_cast<int>(DEVICE_VIRTUAL_IN));
        auto *manager = virtualMedia != nullptr && virtualMedia->Interfaces() != nullptr
                            ? dynamic_cast<IVirtualImageManager *>(virtualMedia)
                            : nullptr;
        if (manager == nullptr) {
            DISPLAY_LOG(ERROR, "GetVideoDecParam", "virtualManger is nullptr");
            return -1;
        }
        MediaControl *placeholder = manager->GetVirtualControl(kTransitionImage);
        if (placeholder == nullptr) {
            DISPLAY_LOG(ERROR, "GetVideoDecParam", "vir is nullptr");
            return -1;
        }
        return GetVirtualImageParam(*placeholder, subPic);
    }
    auto *codec = InterfaceOf<VideoCodecInterface>(&control);
    if (codec == nullptr) {
        DISPLAY_LOG(ERROR, "GetVideoDecParam", "get videoCodecInterface failed!");
        return -1;
    }
    // With df 1, vi is the number of a decoder engine and not of a capture. The source size is
    // given as 3840x2160 regardless of the stream.
    subPic.df = 1;
    subPic.vi = codec->GetEngineNo();
    subPic.w = 3840;
    subPic.h = 2160;
    return 0;
}

// Blanks the output by sending an empty record. The views in the group are untouched, so the next
// SubmitDisplay brings them back.
int DisplayControl::ClearDisplay()
{
    InvokeNote note(kFile, "ClearDisplay", __LINE__, kNoteLimitMs);
    if (ControlStatus() != CONTROL_RUNNING) {
        DISPLAY_LOG(ERROR, "ClearDisplay", "display is not running!");
        return -1;
    }
    std::unique_ptr<VyraVideoOutMultiPic> multiPic(new VyraVideoOutMultiPic());
    int ret = VyraVideoVoSetSrc(static_cast<uint32_t>(engineNo), multiPic.get());
    if (ret != 0) {
        DISPLAY_LOG(ERROR, "ClearDisplay", "VyraVideoVoSetSrc failed[%d]", ret);
        return -1;
    }
    DISPLAY_LOG(INFO, "ClearDisplay", "Clear display succeed engNo = %u", static_cast<uint32_t>(engineNo));
    return 0;
}

// Sends the current composition without one source. capHandle is compared with the type of the
// views, so it names a media type; the first shown view of that type gives the capture number to
// remove. The group is not changed, so a later SubmitDisplay shows the view again.
int DisplayControl::ClearDisplay(uint32_t capHandle)
{
    InvokeNote note(kFile, "ClearDisplay", __LINE__, kNoteLimitMs);
    uint32_t captureId = 0;
    if (GetVideoCaptureId(capHandle, captureId) != 0) {
        return -1;
    }
    DISPLAY_LOG(INFO, "ClearDisplay", "deviceType:%#x, capHandle:%#x, captureId:%u.",
                static_cast<uint32_t>(MediaType()), capHandle, captureId);
    if (engineNo == -1) {
        DISPLAY_LOG(ERROR, "ClearDisplay", "engineNo is not enabled!");
        return -1;
    }
    std::unique_ptr<VyraVideoOutMultiPic> multiPic(new VyraVideoOutMultiPic());
    if (GetUserDisplayParam(*multiPic) != 0) {
        DISPLAY_LOG(ERROR, "ClearDisplay", "GetUserDisplayParam failed");
        return -1;
    }
    // Only the first entry with this capture number is taken out, and the loop ends there because
    // the indexes behind it have moved.
    for (uint32_t i = 0; i < multiPic->picNum; ++i) {
        if (ReadEntry(*multiPic, i).vi != captureId) {
            continue;
        }
        DISPLAY_LOG(INFO, "ClearDisplay", "find clear index:%u.", i);
        // Closes the gap so that the used entries stay contiguous and keep their stacking order.
        // With picNum 3 and i 1, entry 2 is copied to place 1, picNum becomes 2, and the old place
        // 2 is cleared below.
        for (uint32_t j = i; j + 1 < multiPic->picNum; ++j) {
            WriteEntry(*multiPic, j, ReadEntry(*multiPic, j + 1));
        }
        --multiPic->picNum;
        if (multiPic->picNum == 0) {
            std::memset(multiPic.get(), 0, sizeof(VyraVideoOutMultiPic));
        } else {
            // The entry behind the last one moved up holds nothing.
            std::memset(multiPic->bytes + EntryOffset(multiPic->picNum) - VYRA_VIDEO_SUBPIC_LAYER_OFFSET, 0,
                        VYRA_VIDEO_SUBPIC_LEN);
        }
        break;
    }
    int ret = VyraVideoVoSetSrc(static_cast<uint32_t>(engineNo), multiPic.get());
    if (ret != 0) {
        DISPLAY_LOG(ERROR, "ClearDisplay", "VyraVideoVoSetSrc failed[%d]", ret);
        return -1;
    }
    DISPLAY_LOG(INFO, "ClearDisplay", "ClearDisplay succeed engNo = %u", static_cast<uint32_t>(engineNo));
    return 0;
}

// Takes the first view, by ascending id, that is shown and has the given type, and asks its
// control for the capture number. If that control is missing or is not a capture, the call fails
// without trying further views. captureId is written only on success.
int DisplayControl::GetVideoCaptureId(uint32_t capHandle, uint32_t &captureId)
{
    if (paramGroup == nullptr) {
        return -1;
    }
    for (const auto &entry : paramGroup->GetDisplayParams()) {
        if (entry.second == nullptr || !entry.second->display || entry.second->type != capHandle) {
            continue;
        }
        Media *media = IMedia::GetMedia(static_cast<int>(capHandle));
        if (media == nullptr) {
            DISPLAY_LOG(ERROR, "GetVideoCaptureId", "media is null!");
            return -1;
        }
        auto *control = static_cast<MediaControl *>(media->GetControllerById(entry.second->id));
        if (control == nullptr) {
            DISPLAY_LOG(ERROR, "GetVideoCaptureId", "device is null!");
            return -1;
        }
        auto *capture = InterfaceOf<IVideoCapture>(control);
        if (capture == nullptr) {
            DISPLAY_LOG(ERROR, "GetVideoCaptureId", "videoCapture is nullptr!");
            return -1;
        }
        captureId = capture->GetCaptureId();
        DISPLAY_LOG(INFO, "GetVideoCaptureId", "GetVideoCaptureId:%u.", captureId);
        return 0;
    }
    return -1;
}

// Changes the format of a running engine. When the display is not running it returns 0 and keeps
// nothing of the request, because OnStart takes the format from the port.
int DisplayControl::SetFormat(const DisplayFormat &format)
{
    InvokeNote note(kFile, "SetFormat", __LINE__, kNoteLimitMs);
    if (ControlStatus() != CONTROL_RUNNING) {
        DISPLAY_LOG(INFO, "SetFormat", "isn't running[%u]", static_cast<uint32_t>(engineNo));
        return 0;
    }
    // Resolution, scan type and frame rate must all match for the driver call to be skipped; a
    // change from 60 to 50 at the same size still goes through.
    if (format.resolution.width == voParam.width && format.resolution.height == voParam.height &&
        format.resolution.isProgressive == (voParam.isProgressive != 0) && format.frameRate == voParam.frameRate) {
        DISPLAY_LOG(INFO, "SetFormat", "same param, no need to update[%u]", static_cast<uint32_t>(engineNo));
        return 0;
    }
    voParam.width = format.resolution.width;
    voParam.height = format.resolution.height;
    voParam.isProgressive = format.resolution.isProgressive ? 1 : 0;
    voParam.frameRate = format.frameRate;
    int ret = VyraVideoVoSetParam(static_cast<uint32_t>(engineNo), &voParam);
    if (ret != 0) {
        DISPLAY_LOG(ERROR, "SetFormat", "VyraVideoVoSetParam error[%#x]!", static_cast<unsigned>(ret));
        return -1;
    }
    return 0;
}

int DisplayControl::SetScaleMode(uint32_t mode)
{
    InvokeNote note(kFile, "SetScaleMode", __LINE__, kNoteLimitMs);
    if (ControlStatus() != CONTROL_RUNNING) {
        DISPLAY_LOG(INFO, "SetScaleMode", "isn't running[%u]", static_cast<uint32_t>(engineNo));
        return 0;
    }
    // Every nonzero mode is reduced to 1, so modes 1 and 2 count as the same setting in the
    // comparison below.
    uint32_t wanted = mode != 0 ? 1u : 0u;
    if (voParam.scaleMode == wanted) {
        DISPLAY_LOG(INFO, "SetScaleMode", "same scale mode, no need to update[%u]", static_cast<uint32_t>(engineNo));
        return 0;
    }
    voParam.scaleMode = wanted;
    int ret = VyraVideoVoSetParam(static_cast<uint32_t>(engineNo), &voParam);
    if (ret != 0) {
        DISPLAY_LOG(ERROR, "SetScaleMode", "VyraVideoVoSetParam error[%#x]!", static_cast<unsigned>(ret));
        return -1;
    }
    DISPLAY_LOG(INFO, "SetScaleMode", "update scale mode[%d] engine[%u]", static_cast<int>(wanted),
                static_cast<uint32_t>(engineNo));
    return 0;
}

// Answers from voParam, the parameters last held for the engine, without asking the driver.
int DisplayControl::GetCurrentFormat(DisplayFormat &format)
{
    format.resolution.width = voParam.width;
    format.resolution.height = voParam.height;
    format.frameRate = voParam.frameRate;
    return 0;
}

// After OnStop engineNo is -1, which reads here as 0xFFFFFFFF.
uint32_t DisplayControl::GetEngine()
{
    return static_cast<uint32_t>(engineNo);
}

uint32_t DisplayControl::GetPhyPort()
{
    return phyPort;
}

// For 1920x1080 the result is 0x0000043800000780: 0x780 is the width and 0x438 the height. Without
// port information it is 0.
uint64_t DisplayControl::GetVirtualFormat()
{
    PortInfo *port = Port();
    MediaResolution virt = port != nullptr ? port->GetVirtualFormat() : MediaResolution{0, 0, 0, true};
    return static_cast<uint64_t>(virt.width) | (static_cast<uint64_t>(virt.height) << 32);
}

void DisplayControl::SetIsSupportMemc(bool support)
{
    supportMemc = support;
}

bool DisplayControl::IsSupportMemc()
{
    return supportMemc;
}

// The id is that of the control a view shows, not a parameter id. Hidden views count as well,
// since display is not tested, and the mode is the stored one, even where the view was too small
// and was submitted without MEMC.
bool DisplayControl::IsSupportMemc(uint32_t controlId)
{
    if (!supportMemc || paramGroup == nullptr) {
        return false;
    }
    for (const auto &entry : paramGroup->GetDisplayParams()) {
        if (entry.second != nullptr && entry.second->id == controlId && entry.second->mode == kMemcMode) {
            return true;
        }
    }
    return false;
}

int DisplayControl::FreezeDisplay(bool freeze)
{
    DISPLAY_LOG(INFO, "FreezeDisplay", "FreezeDisplay called, isFreeze=%d, engNo=%u", freeze ? 1 : 0,
                static_cast<uint32_t>(engineNo));
    // The flag must change before SubmitDisplay is called, which would otherwise still find the
    // display frozen and send nothing. Freezing itself sends nothing, so the last picture stays.
    frozen = freeze;
    if (!freeze) {
        return SubmitDisplay();
    }
    return 0;
}

// Moves the picture vertically by a third of the real height, or back to 0. Port information is
// needed just for enabling, so disabling works without it.
void DisplayControl::EnableHalfScreen(bool enable)
{
    int32_t offset = 0;
    if (enable) {
        PortInfo *port = Port();
        if (port == nullptr) {
            DISPLAY_LOG(ERROR, "EnableHalfScreen", "EnableHalfScreen fail. no such id[%u] device info.", GetDeviceId());
            return;
        }
        // A height of 2160 gives an offset of 720.
        offset = static_cast<int32_t>(port->GetFormat().first.height / 3);
    }
    int ret = VyraVideoVoSetOffset(static_cast<uint32_t>(engineNo), 0, offset);
    if (ret != 0) {
        DISPLAY_LOG(ERROR, "EnableHalfScreen", "VyraVideoVoSetOffset error[%d] [%d] [%#x]!", ret, offset,
                    static_cast<uint32_t>(engineNo));
    }
}

void DisplayControl::EnableByomSr(bool enable)
{
    DISPLAY_LOG(INFO, "EnableByomSr", "switch byomSr into %s", enable ? "open" : "close");
    (void)VyraVideoVoSetByomSrEnable(enable ? 1 : 0);
}

// The port must be known, enabled and linked, and for HDMI output the device must not be asleep.
// OnStart treats a false result as nothing to do, not as an error.
bool DisplayControl::CheckStartState()
{
    PortInfo *port = Port();
    if (port == nullptr) {
        return false;
    }
    if (!port->GetIsEnable()) {
        DISPLAY_LOG(INFO, "CheckStartState", "device[%#x] can't display", GetDeviceId());
        return false;
    }
    if (port->GetLinkState() != PortInfo::LINK_UP) {
        DISPLAY_LOG(INFO, "CheckStartState", "device[%#x] disconnect", GetDeviceId());
        return false;
    }
    if (static_cast<uint32_t>(MediaType()) == DEVICE_HDMI_OUT) {
        tagVyraOmDevmPwrState state{};
        // The display is held back only when the query succeeds and reports state 0; if the query
        // fails, the start goes ahead.
        if (MediaDevmLowPwrGetCurState(&state) == 0 && state.state == 0) {
            DISPLAY_LOG(INFO, "CheckStartState", "device is sleeping wakeUp=%u screenOn=%u!", state.state,
                        state.state);
            return false;
        }
    }
    return true;
}

// Overwrites size, scan type, frame rate and scale mode with the port's settings and leaves any
// other field alone. Without port information param stays as it was.
void DisplayControl::UpdateVoParam(VyraVideoOutPortParam &param)
{
    PortInfo *port = Port();
    if (port == nullptr) {
        DISPLAY_LOG(ERROR, "UpdateVoParam", "no such id[%u] device info", GetDeviceId());
        return;
    }
    std::pair<MediaResolution, uint32_t> format = port->GetFormat();
    param.width = format.first.width;
    param.height = format.first.height;
    param.isProgressive = format.first.isProgressive ? 1 : 0;
    param.frameRate = format.second;
    param.scaleMode = port->GetConfigValueKey(static_cast<PortInfo::ConfigType>(kScaleModeItem)).value != 0 ? 1u : 0u;
    DISPLAY_LOG(INFO, "UpdateVoParam", "Update display w = %u h = %u isP = %u fps = %u mode = %d", param.width,
                param.height, static_cast<unsigned>(param.isProgressive), param.frameRate,
                static_cast<int>(param.scaleMode));
}

// Opens the engine, sets its parameters and starts it, in that order; only then does the status
// become CONTROL_RUNNING, on which SetFormat, SetScaleMode, ClearDisplay() and OnStop depend.
int DisplayControl::OnStart(MediaStream *)
{
    InvokeNote note(kFile, "OnStart", __LINE__, kNoteLimitMs);
    if (ControlStatus() == CONTROL_RUNNING) {
        DISPLAY_LOG(INFO, "OnStart", "already start m_engineNo[%u]!", static_cast<uint32_t>(engineNo));
        return 0;
    }
    DISPLAY_LOG(INFO, "OnStart", "Start display ControlStatus[%u]", static_cast<unsigned>(ControlStatus()));
    // Returns 0 with the status unchanged, so a caller that needs to know whether the display runs
    // must look at the status. A later start tries again.
    if (!CheckStartState()) {
        return 0;
    }
    uint32_t engine = 0;
    int ret = VyraVideoVoOpen(phyPort, &engine);
    if (ret != 0) {
        DISPLAY_LOG(ERROR, "OnStart", "VyraVideoVoOpen error[%#x]!", static_cast<unsigned>(ret));
        return -1;
    }
    engineNo = static_cast<int32_t>(engine);
    // Read first so that fields UpdateVoParam does not set go back to the engine as they came. A
    // failure is only logged, since the format itself is taken from the port.
    ret = VyraVideoVoGetParam(engine, &voParam);
    if (ret != 0) {
        DISPLAY_LOG(ERROR, "OnStart", "VyraVideoVoGetParam error[%#x]!", static_cast<unsigned>(ret));
    }
    UpdateVoParam(voParam);
    ret = VyraVideoVoSetParam(engine, &voParam);
    if (ret != 0) {
        DISPLAY_LOG(ERROR, "OnStart", "VyraVideoVoSetParam error[%#x]!", static_cast<unsigned>(ret));
        return -1;
    }
    ret = VyraVideoVoStart(engine);
    if (ret != 0) {
        DISPLAY_LOG(ERROR, "OnStart", "VyraVideoVoStart error[%#x]!", static_cast<unsigned>(ret));
        return -1;
    }
    SetStatus(CONTROL_RUNNING);
    DISPLAY_LOG(INFO, "OnStart", "Start display success %x", engine);
    return 0;
}

// Shuts the engine down completely even if a step fails: errors are logged and the next step still
// runs, so the result is 0. Calling it when not running does nothing.
int DisplayControl::OnStop(MediaStream *)
{
    InvokeNote note(kFile, "OnStop", __LINE__, kNoteLimitMs);
    if (ControlStatus() != CONTROL_RUNNING) {
        return 0;
    }
    uint32_t engine = static_cast<uint32_t>(engineNo);
    // An empty record is sent while the engine still runs, so that it lets go of the sources
    // before it is stopped and closed.
    std::unique_ptr<VyraVideoOutMultiPic> empty(new VyraVideoOutMultiPic());
    int ret = VyraVideoVoSetSrc(engine, empty.get());
    if (ret != 0) {
        DISPLAY_LOG(ERROR, "OnStop", "VyraVideoVoSetSrc failed[%d]", ret);
    }
    ret = VyraVideoVoStop(engine);
    if (ret != 0) {
        DISPLAY_LOG(ERROR, "OnStop", "VyraVideoVoStop error[%#x]!", static_cast<unsigned>(ret));
    }
    (void)VyraVideoVoClose(engine);
    SetStatus(CONTROL_CREATED);
    DISPLAY_LOG(INFO, "OnStop", "Stop display success engNo = %u", engine);
    // Marks the engine as gone, so that SubmitDisplay and ClearDisplay(capHandle) fail instead of
    // using a closed engine number.
    engineNo = -1;
    return 0;
}

int DisplayControl::OnCreate()
{
    SetStatus(CONTROL_CREATED);
    return 0;
}

// Stops first, because OnStop acts only while the status is CONTROL_RUNNING; setting CONTROL_IDLE
// before it would leave the engine open.
void DisplayControl::OnDestroy()
{
    (void)OnStop(nullptr);
    SetStatus(CONTROL_IDLE);
    DISPLAY_LOG(INFO, "OnDestroy", "Destroy display success");
}

// The generic parameter calls of the base class carry nothing here; views are set and read by
// parameter id through the overloads above.
void DisplayControl::SetParam(Parameters &) {}

std::unique_ptr<Parameters> DisplayControl::GetParam()
{
    return nullptr;
}

// The cast matters because the result is a void pointer: the IDisplayControl part may lie at
// another address than the object itself. Callers must convert it back to IDisplayControl and to
// no other type.
void *DisplayControl::Interfaces()
{
    return static_cast<IDisplayControl *>(this);
}

// Builds a record with a single entry that shows sourceNo over the whole output, at position 0,0
// with no mirroring or rotation. It only fills the record; sending it is up to the caller. If the
// parameters cannot be read, the size already in voParam is used.
int DisplayControl::FillInputSource(VyraVideoOutMultiPic &multiPic, uint32_t sourceNo)
{
    InvokeNote note(kFile, "FillInputSource", __LINE__, kNoteLimitMs);
    int ret = VyraVideoVoGetParam(static_cast<uint32_t>(engineNo), &voParam);
    if (ret != 0) {
        DISPLAY_LOG(ERROR, "FillInputSource", "VyraVideoVoGetParam error[%#x]!", static_cast<unsigned>(ret));
    }
    multiPic.picNum = 1;
    VyraVideoSubPicFullParam subPic{};
    subPic.vi = sourceNo;
    subPic.w = voParam.width;
    subPic.h = voParam.height;
    subPic.p[2] = voParam.width;
    subPic.p[3] = voParam.height;
    subPic.p2[2] = voParam.width;
    subPic.p2[3] = voParam.height;
    WriteEntry(multiPic, 0, subPic);
    return 0;
}

// Values 0 to 4 pass unchanged and all others become 5, the default mode.
uint32_t DisplayControl::GetVideoShowMode(uint32_t mode)
{
    return mode <= 4 ? mode : 5;
}

// Only quarter turns are accepted; 45, for example, becomes 0.
uint32_t DisplayControl::GetVideoRotationAngle(uint32_t angle)
{
    return angle == 0 || angle == 90 || angle == 180 || angle == 270 ? angle : 0;
}

// Values above 4 become 4, the default colour space.
uint32_t DisplayControl::GetVideoColorSpace(uint32_t colorSpace)
{
    return colorSpace <= 4 ? colorSpace : 4;
}

// The target fields are unsigned, so a negative position is set to 0. The size is not reduced to
// match: a view at x -100 with width 800 is moved to 0 and stays 800 wide, not cropped to 700.
void DisplayControl::SetVideoRect(const DisplayRect &rect, uint32_t base[4])
{
    base[0] = static_cast<uint32_t>(rect.x < 0 ? 0 : rect.x);
    base[1] = static_cast<uint32_t>(rect.y < 0 ? 0 : rect.y);
    base[2] = static_cast<uint32_t>(rect.w);
    base[3] = static_cast<uint32_t>(rect.h);
}

MediaControl *DisplayControl::GetController(const DisplayViewParam &view)
{
    Media *media = IMedia::GetMedia(static_cast<int>(view.type));
    if (media == nullptr) {
        DISPLAY_LOG(ERROR, "GetController", "media is null!");
        return nullptr;
    }
    return static_cast<MediaControl *>(media->GetControllerById(view.id));
}

bool DisplayControl::ComparePriority(const DisplayViewParam &a, const DisplayViewParam &b)
{
    return DisplayParamGroup::ComparePriority(a, b);
}

// True when a covers exactly the place of b on the same surface and has the larger priority. It is
// not symmetric, so of two identical views just one can be judged replaced. The level is not
// considered here.
bool DisplayControl::IsSameView(const DisplayViewParam &a, const DisplayViewParam &b)
{
    return a.rect.x == b.rect.x && a.rect.y == b.rect.y && a.rect.w == b.rect.w && a.rect.h == b.rect.h &&
           a.surface == b.surface && a.priority > b.priority;
}

// Picks the format with the most pixels per second. On a tie the earlier one stays: 3840x2160 at
// 30 and 1920x1080 at 120 both give 248832000. An empty list gives a default format of zeros.
DisplayFormat DisplayControl::CalcMaxFormat(const std::vector<DisplayFormat> &formats)
{
    DisplayFormat best;
    uint32_t bestSize = 0;
    bool first = true;
    for (const DisplayFormat &format : formats) {
        uint32_t size = format.resolution.width * format.resolution.height * format.frameRate;
        // The flag lets the first format in even if its product is 0, so a list that is not empty
        // always yields one of its own members.
        if (first || size > bestSize) {
            best = format;
            bestSize = size;
            first = false;
        }
    }
    return best;
}

// Copies the sub-picture out of the byte array with memcpy, which needs no alignment of the entry.
// An index beyond the record gives a zeroed sub-picture.
VyraVideoSubPicFullParam DisplayControl::ReadEntry(const VyraVideoOutMultiPic &multiPic, uint32_t index)
{
    VyraVideoSubPicFullParam subPic{};
    if (index < VYRA_VIDEO_MAX_SUBPIC_NUM) {
        std::memcpy(&subPic, multiPic.bytes + EntryOffset(index), sizeof subPic);
    }
    return subPic;
}

// Writes only the sub-picture part of the entry and does not touch picNum, which the caller must
// keep in step. An index beyond the record is ignored.
void DisplayControl::WriteEntry(VyraVideoOutMultiPic &multiPic, uint32_t index, const VyraVideoSubPicFullParam &subPic)
{
    if (index < VYRA_VIDEO_MAX_SUBPIC_NUM) {
        std::memcpy(multiPic.bytes + EntryOffset(index), &subPic, sizeof subPic);
    }
}

void DisplayControl::PrintVideoDisplayViewsParam(const VyraVideoOutMultiPic &multiPic)
{
    uint32_t groupId = paramGroup != nullptr ? paramGroup->GetParamGroupId() : 0;
    // Bounded by both counts, so a picNum larger than the record cannot lead to lines for entries
    // that do not exist.
    for (uint32_t i = 0; i < multiPic.picNum && i < VYRA_VIDEO_MAX_SUBPIC_NUM; ++i) {
        VyraVideoSubPicFullParam s = ReadEntry(multiPic, i);
        DISPLAY_LOG(INFO, "PrintVideoDisplayViewsParam",
                    "df:%u vi:%u isSf:%d sf:%u h:%u w:%u isMr:%d md:%d ra:%d cs:%d p:x:%u y:%u w:%u h:%u g:0x%x",
                    static_cast<unsigned>(s.df), s.vi, static_cast<int>(s.isSf), s.sf, s.h, s.w,
                    static_cast<int>(s.isMr), static_cast<int>(s.md), static_cast<int>(s.ra), static_cast<int>(s.cs),
                    s.p[0], s.p[1], s.p[2], s.p[3], groupId);
    }
}

// Logs every stored view, hidden ones included, with the scaled rectangles;
// PrintVideoDisplayViewsParam in contrast logs what was written to a record.
void DisplayControl::PrintDisplayParams()
{
    if (paramGroup == nullptr) {
        return;
    }
    const DisplayParamGroup::Params &views = paramGroup->GetDisplayParams();
    DISPLAY_LOG(INFO, "PrintDisplayParams", "display param size[%u]", static_cast<unsigned>(views.size()));
    for (const auto &entry : views) {
        if (entry.second == nullptr) {
            continue;
        }
        const DisplayViewParam &v = *entry.second;
        DISPLAY_LOG(INFO, "PrintDisplayParams",
                    "%#x display[%d] type[%#x] id[%#x] mode[%d] surface[%" PRIu64
                    "] x[%d] y[%d] w[%d] h[%d] scale[%d] mirror[%d] angle[%d] colorSpace[%d]",
                    entry.first, v.display ? 1 : 0, v.type, v.id, static_cast<int>(v.mode), v.surface, v.rect.x,
                    v.rect.y, v.rect.w, v.rect.h, static_cast<int>(v.scale), v.mirror ? 1 : 0,
                    static_cast<int>(v.angle), static_cast<int>(v.colorSpace));
    }
}
