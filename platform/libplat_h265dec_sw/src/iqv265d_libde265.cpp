// The IQV265D calls over libde265 (LGPL, linked dynamically). libde265 keeps the decoder state;
// this layer feeds it NAL units, draws its picture memory from the caller's allocator, tells a
// damaged picture from a clean one and gives out one picture per call.
#include "iqv265d.h"

#include <libde265/de265.h>

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <new>

#include "nal_scan.h"

namespace {

constexpr uint32_t kMagic = 0x48323635u; // "H265"
constexpr uint32_t kDamageRing = 64;     // more pictures than can wait between start and output
constexpr int kPlanePadding = 64;        // libde265's kernels read a little past a plane's end
constexpr int kMaxDecodeSteps = 4096;    // bound on de265_decode calls for one buffer
constexpr uint32_t kMaxThreads = 16;
constexpr uint32_t kPromptOutputsToTrust = 2;
constexpr uint32_t kNalVps = 32, kNalSps = 33, kNalPps = 34;
constexpr size_t kParamSetKept = 1024; // larger parameter sets are always passed on

// libde265's library-wide set-up is reference counted; creation and deletion take turns.
std::mutex g_lifeMutex;

struct Instance {
    uint32_t magic;
    IQV265D_INIT_PARAM init;
    de265_decoder_context *ctx;
    bool holdingPicture;   // the last call's picture is still at the head of libde265's queue
    uint64_t pictureSerial; // pictures whose first slice came in
    uint32_t pictureCount;
    uint8_t damaged[kDamageRing];
    uint32_t allocFault; // set by the picture allocator for the running call
    // Pictures built from a missing or damaged reference are never put out. To tell such a
    // picture from one that waits for reordering, the stream's output is watched: once pictures
    // have come out as soon as they were complete and none has come out late, a complete
    // picture that does not come out was dropped as faulty.
    uint64_t completedSerial; // highest picture known to be complete
    uint64_t outputSerial;    // highest picture put out
    uint32_t promptOutputs;
    bool reorderSeen;
    // The last VPS, SPS and PPS passed to libde265, as they came. libde265 reads a parameter set
    // sent again (as encoders do before every key picture) partly from memory it never set, and
    // may take the repeat for a new set and end the coded video sequence: the pictures after a
    // CRA that refer to pictures before it are then lost. A repeat of the set last passed, byte
    // for byte, changes nothing in the stream, so it is not passed on.
    uint8_t paramSet[3][kParamSetKept];
    uint32_t paramSetLength[3];
};

void *Context(const Instance *inst)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(inst->init.uiChannelId));
}

void Log(const Instance *inst, int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
void Log(const Instance *inst, int level, const char *format, ...)
{
    if (inst->init.pfnLog == nullptr) {
        return;
    }
    char line[256];
    va_list ap;
    va_start(ap, format);
    (void)vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    inst->init.pfnLog(Context(inst), level, "%s", line);
}

int GetBuffer(de265_decoder_context *, de265_image_spec *spec, de265_image *img, void *userdata)
{
    auto *inst = static_cast<Instance *>(userdata);
    if (spec->format != de265_image_format_YUV420P8 || de265_get_bits_per_pixel(img, 0) != 8 ||
        de265_get_bits_per_pixel(img, 1) != 8) {
        inst->allocFault = IQV265D_ERR_FORMAT;
        return 0;
    }
    if (spec->visible_width <= 0 || spec->visible_height <= 0 ||
        static_cast<uint32_t>(spec->visible_width) > inst->init.uiMaxWidth ||
        static_cast<uint32_t>(spec->visible_height) > inst->init.uiMaxHeight) {
        inst->allocFault = IQV265D_ERR_TOO_LARGE;
        return 0;
    }
    const int align = spec->alignment > 0 ? spec->alignment : 16;
    const int widths[3] = {spec->width, (spec->width + 1) / 2, (spec->width + 1) / 2};
    const int heights[3] = {spec->height, (spec->height + 1) / 2, (spec->height + 1) / 2};
    void *planes[3] = {};
    for (int c = 0; c < 3; ++c) {
        const int stride = (widths[c] + align - 1) / align * align;
        const long long bytes = static_cast<long long>(stride) * heights[c] + kPlanePadding;
        if (bytes > 0x7FFFFFFFLL) {
            planes[c] = nullptr;
        } else {
            planes[c] = inst->init.pfnMalloc(Context(inst), static_cast<int>(bytes));
        }
        if (planes[c] == nullptr) {
            for (int k = 0; k < c; ++k) {
                inst->init.pfnFree(Context(inst), planes[k]);
            }
            inst->allocFault = IQV265D_ERR_MEMORY;
            return 0;
        }
        de265_set_image_plane(img, c, planes[c], stride, planes[c]);
    }
    return 1;
}

void ReleaseBuffer(de265_decoder_context *, de265_image *img, void *userdata)
{
    auto *inst = static_cast<Instance *>(userdata);
    for (int c = 0; c < 3; ++c) {
        void *plane = de265_get_image_plane_user_data(img, c);
        if (plane != nullptr) {
            inst->init.pfnFree(Context(inst), plane);
        }
    }
}

const de265_image_allocation kAllocation = {GetBuffer, ReleaseBuffer};

Instance *FromHandle(void *handle)
{
    auto *inst = static_cast<Instance *>(handle);
    return inst != nullptr && inst->magic == kMagic ? inst : nullptr;
}

// Warnings that say the picture was built from something missing or broken.
bool IsDamage(de265_error warning)
{
    switch (warning) {
    case DE265_WARNING_NO_WPP_CANNOT_USE_MULTITHREADING:
    case DE265_WARNING_WARNING_BUFFER_FULL:
    case DE265_WARNING_NUMBER_OF_THREADS_LIMITED_TO_MAXIMUM:
        return false;
    default:
        return true;
    }
}

uint32_t Worse(uint32_t have, uint32_t next)
{
    // The first fault of a call is the one reported; a damage note never hides an error.
    if (have == IQV265D_OK || (have == IQV265D_ERR_DAMAGED && next != IQV265D_OK)) {
        return next;
    }
    return have;
}

void PushUnit(Instance *inst, const uint8_t *nal, size_t length, de265_PTS pts, uint32_t *fault, bool *vcl)
{
    if (length < 2) {
        Log(inst, 1, "IQV265D: unit of %zu bytes has no header", length);
        *fault = Worse(*fault, IQV265D_ERR_STREAM);
        return;
    }
    const uint32_t type = (nal[0] >> 1) & 0x3Fu;
    if (type >= kNalVps && type <= kNalPps) {
        const uint32_t k = type - kNalVps;
        if (length == inst->paramSetLength[k] && std::memcmp(inst->paramSet[k], nal, length) == 0) {
            return;
        }
        inst->paramSetLength[k] = 0;
        if (length <= kParamSetKept) {
            std::memcpy(inst->paramSet[k], nal, length);
            inst->paramSetLength[k] = static_cast<uint32_t>(length);
        }
    }
    if (type <= 21u) {
        *vcl = true;
        if (length >= 3 && (nal[2] & 0x80u) != 0) {
            // first_slice_segment_in_pic_flag: a new picture begins with this unit, so the one
            // before it is complete.
            inst->completedSerial = inst->pictureSerial;
            ++inst->pictureSerial;
            inst->damaged[inst->pictureSerial % kDamageRing] = 0;
        }
    }
    if (de265_push_NAL(inst->ctx, nal, static_cast<int>(length), pts,
                       reinterpret_cast<void *>(static_cast<uintptr_t>(inst->pictureSerial))) != DE265_OK) {
        *fault = Worse(*fault, IQV265D_ERR_MEMORY);
        return;
    }
    // An access unit delimiter, an end of sequence or of bitstream: the picture before it is
    // complete, so it need not wait for the next picture's first slice.
    if (type == 35u || type == 36u || type == 37u) {
        de265_push_end_of_frame(inst->ctx);
        inst->completedSerial = inst->pictureSerial;
    }
}

uint32_t DecodePending(Instance *inst)
{
    uint32_t fault = IQV265D_OK;
    int more = 1;
    for (int step = 0; more != 0 && step < kMaxDecodeSteps; ++step) {
        inst->allocFault = IQV265D_OK;
        de265_error err = de265_decode(inst->ctx, &more);
        if (inst->allocFault != IQV265D_OK) {
            fault = Worse(fault, inst->allocFault);
        }
        if (err == DE265_ERROR_WAITING_FOR_INPUT_DATA || err == DE265_ERROR_IMAGE_BUFFER_FULL) {
            break;
        }
        if (err != DE265_OK) {
            if (!de265_isOK(err)) {
                Log(inst, 1, "IQV265D: decode error %d (%s)", static_cast<int>(err), de265_get_error_text(err));
                fault = Worse(fault, IQV265D_ERR_STREAM);
            } else if (IsDamage(err)) {
                fault = Worse(fault, IQV265D_ERR_DAMAGED);
            }
        }
    }
    for (int i = 0; i < 256; ++i) {
        de265_error warning = de265_get_warning(inst->ctx);
        if (warning == DE265_OK) {
            break;
        }
        if (IsDamage(warning)) {
            Log(inst, 2, "IQV265D: %s", de265_get_error_text(warning));
            fault = Worse(fault, IQV265D_ERR_DAMAGED);
        }
    }
    return fault;
}

} // namespace

extern "C" {

uint32_t IQV265D_Create(void **handle, const IQV265D_INIT_PARAM *init)
{
    if (handle == nullptr || init == nullptr || init->pfnMalloc == nullptr || init->pfnFree == nullptr) {
        return IQV265D_ERR_ARGUMENT;
    }
    if (init->uiMaxWidth == 0 || init->uiMaxHeight == 0 || init->uiBitDepth != 8 || init->uiChromaFormat != 1 ||
        init->uiThreadCount == 0 || init->uiThreadCount > kMaxThreads || init->uiStartCodeUnits != 1) {
        return IQV265D_ERR_ARGUMENT;
    }
    void *block = init->pfnMalloc(reinterpret_cast<void *>(static_cast<uintptr_t>(init->uiChannelId)),
                                  static_cast<int>(sizeof(Instance)));
    if (block == nullptr) {
        return IQV265D_ERR_MEMORY;
    }
    auto *inst = new (block) Instance{};
    inst->init = *init;
    {
        std::lock_guard<std::mutex> lock(g_lifeMutex);
        inst->ctx = de265_new_decoder();
    }
    if (inst->ctx == nullptr) {
        init->pfnFree(Context(inst), block);
        return IQV265D_ERR_MEMORY;
    }
    de265_set_image_allocation_functions(inst->ctx, const_cast<de265_image_allocation *>(&kAllocation), inst);
    de265_set_parameter_bool(inst->ctx, DE265_DECODER_PARAM_BOOL_SEI_CHECK_HASH, init->uiCheckSeiHash != 0);
    de265_set_parameter_bool(inst->ctx, DE265_DECODER_PARAM_DISABLE_DEBLOCKING, init->uiDisableDeblocking != 0);
    de265_set_parameter_bool(inst->ctx, DE265_DECODER_PARAM_DISABLE_SAO, init->uiDisableSao != 0);
    de265_set_parameter_bool(inst->ctx, DE265_DECODER_PARAM_SUPPRESS_FAULTY_PICTURES, 1);
    if (init->uiThreadCount > 1 &&
        de265_start_worker_threads(inst->ctx, static_cast<int>(init->uiThreadCount)) != DE265_OK) {
        Log(inst, 2, "IQV265D: no worker threads, decoding on the caller's thread");
    }
    inst->magic = kMagic;
    *handle = inst;
    Log(inst, 3, "IQV265D_Create channel %u, max %ux%u", init->uiChannelId, init->uiMaxWidth, init->uiMaxHeight);
    return IQV265D_OK;
}

uint32_t IQV265D_DecodeAU(void *handle, const IH265DEC_INARGS *in, IH265DEC_OUTARGS *out)
{
    Instance *inst = FromHandle(handle);
    if (inst == nullptr) {
        return IQV265D_ERR_HANDLE;
    }
    if (in == nullptr || out == nullptr || (in->pStream == nullptr && in->uiStreamLen != 0)) {
        return IQV265D_ERR_ARGUMENT;
    }
    std::memset(out, 0, sizeof(*out));
    out->uiChannelId = inst->init.uiChannelId;
    out->eFrameType = IH265DEC_FRAME_NONE;
    if (inst->holdingPicture) {
        de265_release_next_picture(inst->ctx);
        inst->holdingPicture = false;
    }
    const uint64_t completedBeforeCall = inst->completedSerial;
    const de265_PTS pts =
        static_cast<de265_PTS>((static_cast<uint64_t>(in->uiTimeStampHigh) << 32) | in->uiTimeStampLow);
    uint32_t fault = IQV265D_OK;
    bool vcl = false;
    if (in->uiStreamLen > 0) {
        for (const H265NalSpan &span : H265ScanUnits(in->pStream, in->uiStreamLen)) {
            PushUnit(inst, in->pStream + span.offset, span.length, pts, &fault, &vcl);
        }
        out->uiBytesUsed = in->uiStreamLen;
    }
    if (in->uiEndOfStream != 0) {
        (void)de265_flush_data(inst->ctx);
        inst->completedSerial = inst->pictureSerial;
    }
    fault = Worse(fault, DecodePending(inst));
    if (vcl && fault != IQV265D_OK) {
        inst->damaged[inst->pictureSerial % kDamageRing] = 1;
    }
    const de265_image *pic = de265_peek_next_picture(inst->ctx);
    if (pic == nullptr) {
        if (inst->completedSerial > completedBeforeCall && inst->completedSerial > inst->outputSerial &&
            !inst->reorderSeen && inst->promptOutputs >= kPromptOutputsToTrust) {
            Log(inst, 1, "IQV265D: picture %llu not put out, built from a missing or damaged reference",
                static_cast<unsigned long long>(inst->completedSerial));
            fault = Worse(fault, IQV265D_ERR_DAMAGED);
        }
        return fault;
    }
    inst->holdingPicture = true;
    if (de265_get_chroma_format(pic) != de265_chroma_420 || de265_get_bits_per_pixel(pic, 0) != 8) {
        return Worse(fault, IQV265D_ERR_FORMAT);
    }
    int strideY = 0, strideU = 0, strideV = 0;
    out->pucOutYUV[0] = const_cast<uint8_t *>(de265_get_image_plane(pic, 0, &strideY));
    out->pucOutYUV[1] = const_cast<uint8_t *>(de265_get_image_plane(pic, 1, &strideU));
    out->pucOutYUV[2] = const_cast<uint8_t *>(de265_get_image_plane(pic, 2, &strideV));
    out->uiDecWidth = static_cast<uint32_t>(de265_get_image_width(pic, 0));
    out->uiDecHeight = static_cast<uint32_t>(de265_get_image_height(pic, 0));
    out->uiYStride = static_cast<uint32_t>(strideY);
    out->uiUVStride = static_cast<uint32_t>(strideU);
    out->uiBitDepth = 8;
    out->uiChromaFormat = 1;
    int nalType = 0, layer = 0, tid = 0;
    const char *name = nullptr;
    de265_get_image_NAL_header(pic, &nalType, &name, &layer, &tid);
    out->uiNalUnitType = static_cast<uint32_t>(nalType);
    out->uiTemporalId = static_cast<uint32_t>(tid);
    // IRAP pictures (BLA, IDR, CRA and the reserved IRAP types) are intra; every other picture
    // counts as P, even one made of I slices only.
    out->eFrameType = (nalType >= 16 && nalType <= 23) ? IH265DEC_FRAME_I : IH265DEC_FRAME_P;
    out->uiFullRange = static_cast<uint32_t>(de265_get_image_full_range_flag(pic));
    out->uiColourPrimaries = static_cast<uint32_t>(de265_get_image_colour_primaries(pic));
    out->uiTransfer = static_cast<uint32_t>(de265_get_image_transfer_characteristics(pic));
    out->uiMatrix = static_cast<uint32_t>(de265_get_image_matrix_coefficients(pic));
    const uint64_t picPts = static_cast<uint64_t>(de265_get_image_PTS(pic));
    out->uiTimeStampLow = static_cast<uint32_t>(picPts);
    out->uiTimeStampHigh = static_cast<uint32_t>(picPts >> 32);
    const auto serial = reinterpret_cast<uintptr_t>(de265_get_image_user_data(pic));
    if (serial < inst->completedSerial) {
        inst->reorderSeen = true;
    } else if (serial == inst->completedSerial) {
        ++inst->promptOutputs;
    }
    if (serial > inst->outputSerial) {
        inst->outputSerial = serial;
    }
    out->uiDamaged = inst->damaged[serial % kDamageRing];
    out->uiHasPicture = 1;
    out->uiPictureCount = ++inst->pictureCount;
    if (out->uiDamaged != 0) {
        fault = Worse(fault, IQV265D_ERR_DAMAGED);
    }
    return fault;
}

uint32_t IQV265D_Delete(void *handle)
{
    Instance *inst = FromHandle(handle);
    if (inst == nullptr) {
        return IQV265D_ERR_HANDLE;
    }
    inst->magic = 0;
    {
        std::lock_guard<std::mutex> lock(g_lifeMutex);
        (void)de265_free_decoder(inst->ctx);
    }
    IQV265D_FreeFunc freeFunc = inst->init.pfnFree;
    void *context = Context(inst);
    inst->~Instance();
    freeFunc(context, inst);
    return IQV265D_OK;
}

} // extern "C"
