// The Intel encoder core keeps its configuration in step with each picture: memory kind, encoded
// size, the VPP's input, output and rotation; any change rebuilds at once. And the load of a
// system-memory picture into an NV12 surface.
#include <algorithm>

#include "codec_log.h"
#include "h26x_intel_encoder.h"
#include "osv_graphic_buffer.h"
#include "vyra_video_adapt_common.h"

namespace {

// Stores the coded size, which callers pass already aligned. The fields are 16 bits wide, so a
// value above 65535 would be cut short by the cast.
void SetSize(mfxFrameInfo &fi, uint32_t w, uint32_t h)
{
    fi.Width = static_cast<mfxU16>(w);
    fi.Height = static_cast<mfxU16>(h);
}

// The crop is the visible picture inside the coded size. It starts at the top left corner and is
// stored as given, without alignment.
void SetCrop(mfxFrameInfo &fi, uint32_t w, uint32_t h)
{
    fi.CropX = fi.CropY = 0;
    fi.CropW = static_cast<mfxU16>(w);
    fi.CropH = static_cast<mfxU16>(h);
}

// FourCC and chroma format are written together so that the two cannot disagree.
void SetNv12(mfxFrameInfo &fi)
{
    fi.FourCC = MFX_FOURCC_NV12;
    fi.ChromaFormat = FourCCToChroma(MFX_FOURCC_NV12);
}

// Rotation counts in steps of 18 degrees, so 5 is 90 and 15 is 270: the two angles that swap width
// and height. 10, or 180 degrees, keeps them and gives false.
bool Turned(uint32_t rotation)
{
    return rotation == 5 || rotation == 15;
}

} // namespace

// Compares the picture with the current configuration, edits the encoder and VPP parameters where
// they differ, then calls Reset once. Returns 0 when nothing has to be rebuilt, -2 when a hardware
// picture has no surface, and otherwise the status of the rotation buffer step or of the rebuild.
int H26xIntelEncoder::CheckImageIfEncNeedChange(const RawImage &raw)
{
    bool changed = false;
    mfxFrameInfo &enc = _mfxEncParams.mfx.FrameInfo;
    mfxFrameInfo &vin = _mfxVppParams.vpp.In;
    mfxFrameInfo &vout = _mfxVppParams.vpp.Out;
    uint32_t targetW = 0, targetH = 0;
    // The encoder reads from the same kind of memory the VPP writes to, so both patterns must be
    // switched together.
    auto setPatterns = [this](uint32_t memType) {
        const bool video = memType == MEM_TYPE_VIDEO || memType == MEM_TYPE_VIDEO_SHARED;
        _mfxEncParams.IOPattern = video ? MFX_IOPATTERN_IN_VIDEO_MEMORY : MFX_IOPATTERN_IN_SYSTEM_MEMORY;
        _mfxVppParams.IOPattern = video ? (MFX_IOPATTERN_IN_VIDEO_MEMORY | MFX_IOPATTERN_OUT_VIDEO_MEMORY)
                                        : (MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY);
    };
    if (raw.memType == OSV_SURFACE_SYSTEM_MEMORY) {
        if (_memType != MEM_TYPE_SYSTEM) {
            _memType = MEM_TYPE_SYSTEM;
            setPatterns(_memType);
            CODEC_TRACE(JBXV_TRACE_INFO, "memType change to %d", static_cast<int>(_memType));
            changed = true;
        }
        // Upright system-memory pictures are finished here and do not reach the common part below.
        // The flag carries a change of memory kind along, so that equal sizes alone do not skip
        // the rebuild.
        if (raw.rotation == 0) {
            return HandleSurfDefaultRotate0(raw, changed ? 1 : 0);
        }
        // For a rotated system-memory picture the encoded size comes from the crop, which is
        // compared below with the turned picture to decide on scaling.
        targetW = R16(raw.cropWidth);
        targetH = R16(raw.cropHeight);
        if (_ctrlW != targetW || _ctrlH != targetH) {
            CODEC_TRACE(JBXV_TRACE_INFO, "Size different, convert size[%d, %d] to [%d, %d]", _ctrlW, _ctrlH, targetW,
                        targetH);
            SetCrop(enc, raw.cropWidth, raw.cropHeight);
            SetSize(enc, targetW, targetH);
            SetSize(vout, targetW, targetH);
            SetCrop(vout, raw.cropWidth, raw.cropHeight);
            _ctrlW = targetW;
            _ctrlH = targetH;
            changed = true;
        }
    } else {
        auto *provider = static_cast<GraphicSurface *>(raw.surfaceProvider);
        if (provider == nullptr) {
            CODEC_ERR("Get surface handle fail!");
            return -2;
        }
        TagSurfaceImage image{};
        uint32_t w = raw.width, h = raw.height;
        // The surface is mapped only to learn its real size, which takes precedence over the size
        // in the picture. If mapping fails, the picture's own width and height stay in use.
        if (provider->Map(&image) == 0) {
            w = image.width;
            h = image.height;
            (void)provider->Unmap();
        }
        targetW = R16(w);
        targetH = R16(h);
        if (_ctrlW != targetW || _ctrlH != targetH) {
            CODEC_INFO("Size different, convert size[%d, %d] to [%d, %d]", _ctrlW, _ctrlH, targetW, targetH);
            SetSize(vout, targetW, targetH);
            SetCrop(vout, raw.cropWidth, raw.cropHeight);
            SetSize(enc, targetW, targetH);
            SetCrop(enc, raw.cropWidth, raw.cropHeight);
            _ctrlW = targetW;
            _ctrlH = targetH;
            changed = true;
        }
        // Two hardware kinds are told apart; whatever else arrives is treated as system memory.
        const uint32_t memType = raw.memType == OSV_SURFACE_VIDEO_MEMORY ? MEM_TYPE_VIDEO
                                 : raw.memType == OSV_SURFACE_MAPPABLE  ? MEM_TYPE_VIDEO_SHARED
                                                                        : MEM_TYPE_SYSTEM;
        if (memType != _memType) {
            CODEC_TRACE(JBXV_TRACE_INFO, "Memtype different, convert _memType [%d] to [%d]",
                        static_cast<int>(_memType), static_cast<int>(memType));
            _memType = memType;
            changed = true;
        }
        // Runs for each picture of this branch, not just after a change, so the patterns follow
        // _memType in any case.
        setPatterns(_memType);
    }
    // The common part: rotated system-memory pictures and every hardware picture.
    const uint32_t w = Turned(raw.rotation) ? raw.height : raw.width;
    // The size as seen after turning: a 640x480 picture with rotation 5 gives w = 480 and h = 640.
    const uint32_t h = Turned(raw.rotation) ? raw.width : raw.height;
    const uint32_t alignedW = R16(w), alignedH = RH(h, enc.PicStruct);
    // Scaling is needed only if the turned, aligned picture misses the target. Rotation alone
    // leaves this false; the rotation branch further down asks for the VPP itself.
    const bool vppNeeded = alignedW != targetW || alignedH != targetH;
    if (!vppNeeded) {
        // Without scaling, the encoder's crop is the turned picture size, and it replaces a crop
        // taken from cropWidth and cropHeight above.
        if (w != enc.CropW || h != enc.CropH) {
            CODEC_TRACE(JBXV_TRACE_INFO, "FrameInfo.Crop[%d, %d], frameWidth %d, frameHeight %d", enc.CropW,
                        enc.CropH, w, h);
            _alignedW = targetW;
            _alignedH = targetH;
            SetSize(enc, targetW, targetH);
            SetCrop(enc, w, h);
            SetNv12(enc);
            changed = true;
        }
        // Catches an encoder size that is off although the crop already fits. If the block above
        // has just run, the sizes agree and this is passed over.
        if (targetW != enc.Width || targetH != enc.Height) {
            CODEC_TRACE(JBXV_TRACE_INFO, "FrameInfo.Width %d, FrameInfo.Height %d, alignTarget[%d, %d], image._crop[%d, %d]",
                        enc.Width, enc.Height, targetW, targetH, raw.cropWidth, raw.cropHeight);
            SetSize(enc, targetW, targetH);
            SetCrop(enc, raw.cropWidth, raw.cropHeight);
            SetSize(vout, targetW, targetH);
            SetCrop(vout, raw.cropWidth, raw.cropHeight);
            _ctrlW = targetW;
            _ctrlH = targetH;
            changed = true;
        }
    } else {
        CODEC_TRACE(JBXV_TRACE_DEBUG, "alignWidth %d, alignHeight %d, alignTargetW %d, alignTargetH %d", alignedW,
                    alignedH, targetW, targetH);
        // With scaling, the parameters are rewritten only if the input size, output crop or output
        // size moved since the last setup. A steady stream of equal pictures leaves changed as it
        // was.
        if (_vppInputW != raw.width || _vppInputH != raw.height || vout.CropW != raw.cropWidth ||
            vout.CropH != raw.cropHeight || vout.Width != targetW || vout.Height != targetH) {
            CODEC_TRACE(JBXV_TRACE_INFO, "Change vpp size[%d, %d] to [%d, %d], target[%d, %d], alignTarget[%d, %d]",
                        _vppInputW, _vppInputH, raw.width, raw.height, raw.cropWidth, raw.cropHeight, targetW,
                        targetH);
            // The VPP input keeps the picture's stored orientation, while output and encoder use
            // the target. Width and height are therefore not swapped here, even for a turned
            // picture.
            SetSize(vin, R16(raw.width), RH(raw.height, vin.PicStruct));
            SetCrop(vin, raw.width, raw.height);
            SetSize(vout, targetW, targetH);
            SetCrop(vout, raw.cropWidth, raw.cropHeight);
            _vppInputW = raw.width;
            _vppInputH = raw.height;
            SetNv12(vin);
            SetNv12(vout);
            SetNv12(enc);
            SetSize(enc, targetW, targetH);
            SetCrop(enc, raw.cropWidth, raw.cropHeight);
            _alignedW = targetW;
            _alignedH = targetH;
            changed = true;
        }
    }
    if (raw.rotation == 0) {
        if (_vppRotation != 0) {
            // The previous picture was rotated. Its buffer must go, or the VPP would keep turning
            // upright pictures. This path goes on to the rebuild without asking whether anything
            // else changed.
            _mfxVppParams.RemoveExtBuffer(MFX_EXTBUFF_VPP_ROTATION);
            _vppRotation = 0;
            _needVpp = vppNeeded ? 1 : 0;
        } else {
            _needVpp = vppNeeded ? 1 : 0;
            // The early exit also requires that a VPP exists exactly when one is needed. A
            // leftover VPP, or one still to be created, leads to the rebuild even with equal
            // sizes.
            if (!changed && _p_mfxVPP == vppNeeded) {
                return 0;
            }
        }
    } else if (raw.rotation == _vppRotation && !changed) {
        _needVpp = 1;
        // Same angle and nothing changed: done if the VPP is there, otherwise the rebuild has to
        // provide it.
        if (_p_mfxVPP) {
            return 0;
        }
    } else {
        if (raw.rotation != _vppRotation) {
            // The buffer is touched only for a new angle. On failure the method leaves before
            // _vppRotation is updated, so the next picture with this angle tries again.
            const int st = MfxErrorToStatus("CheckImageIfEncNeedChange", [&]() -> mfxStatus {
                auto *rot = _mfxVppParams.AddExtBuffer<mfxExtVPPRotation>(MFX_EXTBUFF_VPP_ROTATION);
                // The SDK wants degrees: 5 * 18 = 90, 10 * 18 = 180, 15 * 18 = 270.
                rot->Angle = static_cast<mfxU16>(raw.rotation * 18);
                return MFX_ERR_NONE;
            });
            if (st != MFX_ERR_NONE) {
                return st;
            }
        }
        SetSize(vin, R16(raw.width), RH(raw.height, vin.PicStruct));
        SetCrop(vin, raw.width, raw.height);
        _vppInputW = raw.width;
        _vppInputH = raw.height;
        SetNv12(vin);
        SetNv12(vout);
        SetNv12(enc);
        SetSize(enc, targetW, targetH);
        _alignedW = targetW;
        _alignedH = targetH;
        // Recorded only now that the rotation buffer holds this angle, since later pictures are
        // compared with it.
        _vppRotation = raw.rotation;
        _needVpp = 1;
    }
    // Rebuild: one process-wide claim, taken only if nobody holds it (a forced reset may).
    uint8_t expected = 0;
    // The flag goes from 0 to 1 only if it was 0. Reset runs either way; the result only tells who
    // has to clear the flag.
    const bool claimed = g_bResetingMFX.compare_exchange_strong(expected, 1);
    const int result = Reset();
    // Clearing it without having claimed it would end somebody else's claim.
    if (claimed) {
        g_bResetingMFX = 0;
    }
    // Requested whatever Reset returned.
    _keyFrameRequest = 1;
    return result;
}

// Handles upright system-memory pictures, which are encoded without a VPP. The coded size comes
// from the aligned picture size and the crop from the picture's crop. A nonzero changed forces the
// rebuild even if the sizes match.
int H26xIntelEncoder::HandleSurfDefaultRotate0(const RawImage &raw, int changed)
{
    mfxFrameInfo &enc = _mfxEncParams.mfx.FrameInfo;
    const uint32_t alignedW = R16(raw.width), alignedH = R16(raw.height);
    // A picture of the encoded size turned by 90 degrees is a size change like any other: it is
    // rebuilt, not loaded into surfaces of the other orientation. A VPP left from a rotated
    // picture goes as well.
    if (changed == 0 && _ctrlW == alignedW && _ctrlH == alignedH && enc.CropW == raw.cropWidth &&
        enc.CropH == raw.cropHeight && enc.FourCC == MFX_FOURCC_NV12 && !_p_mfxVPP && _vppRotation == 0) {
        // Steady state: sizes, crop and format match and no VPP or rotation is left over.
        return 0;
    }
    CODEC_INFO("_ctrl[%d, %d], image[%d, %d], FrameInfo.Crop[%d, %d], image._crop[%d, %d] FourCC[%d]", _ctrlW, _ctrlH,
               raw.width, raw.height, enc.CropW, enc.CropH, raw.cropWidth, raw.cropHeight,
               static_cast<int>(enc.FourCC));
    SetSize(enc, alignedW, alignedH);
    SetCrop(enc, raw.cropWidth, raw.cropHeight);
    SetNv12(enc);
    _keyFrameRequest = 1;
    _ctrlW = alignedW;
    _ctrlH = alignedH;
    _alignedW = alignedW;
    _alignedH = alignedH;
    // Logged before and after the query, so the two lines show what the query altered.
    auto paramLine = [this, &enc]() {
        auto *co2 =
            reinterpret_cast<mfxExtCodingOption2 *>(_mfxEncParams.GetExtBuffer(MFX_EXTBUFF_CODING_OPTION2));
        CODEC_TRACE(JBXV_TRACE_INFO,
                    "AsyncDepth %d Protected %d IOPattern %d ExtBRC %d FourCC %d Chroma %d Profile %d TargetKbps %d "
                    "size[%d, %d] [%d, %d]",
                    _mfxEncParams.AsyncDepth, _mfxEncParams.Protected, _mfxEncParams.IOPattern,
                    co2 != nullptr ? co2->ExtBRC : 0, static_cast<int>(enc.FourCC), enc.ChromaFormat,
                    _mfxEncParams.mfx.CodecProfile, _mfxEncParams.mfx.TargetKbps, enc.Width, enc.Height, enc.CropW,
                    enc.CropH);
    };
    paramLine();
    if (!_p_mfxEncoder) {
        return -2;
    }
    // Input and output are the same structure, so values corrected by the SDK land directly in the
    // configuration that Reset works with. The status is only logged; the caller gets the result
    // of Reset.
    const mfxStatus st = m_vpl->EncodeQuery(MfxSession(), &_mfxEncParams, &_mfxEncParams);
    CODEC_TRACE(JBXV_TRACE_INFO, "_p_mfxEncoder->Query return %d", st);
    paramLine();
    _mfxVppParams.RemoveExtBuffer(MFX_EXTBUFF_VPP_ROTATION);
    _vppRotation = 0;
    _needVpp = 0;
    const int result = Reset();
    _keyFrameRequest = 1;
    return result;
}

// Converts the picture's buffer to NV12 directly in the mapped surface. Once the map has
// succeeded, each way out has to unmap, or the surface would stay locked.
int H26xIntelEncoder::MoveInputImageToSurfaceByBuffer(GraphicSurface *surface, const RawImage &raw)
{
    // A coarse check before mapping: with 1280x720 configured the room is 2000, which a 720x1280
    // picture also meets. The exact comparison with the mapped surface follows. When the VPP is in
    // use, the surface has to match its input, not the encoder.
    const uint32_t room = _needVpp != 0 ? _vppInputW + _vppInputH : _alignedW + _alignedH;
    if (surface == nullptr || raw.width + raw.height > room) {
        return -1;
    }
    TagSurfaceImage image{};
    int rc = surface->Map(&image);
    if (rc != 0) {
        CODEC_ERR("Allocator Lock fail code[%d]", rc);
        return rc;
    }
    // Width and height must match the surface exactly, because the conversion below writes the
    // full picture size without scaling.
    if (image.width != raw.width || image.height != raw.height || raw.buffer == nullptr) {
        (void)surface->Unmap();
        return -1;
    }
    OsvGraphicBufferAddr addr{};
    OsvGraphicBufferInfo info{};
    if (raw.buffer->GetImageAddr(addr) != 0 || raw.buffer->GetImageInfo(info) != 0) {
        (void)surface->Unmap();
        return -1;
    }
    if (info.format == VLINK_FORMAT_ARGB) {
        OsvGraphicBufferAddr dst{};
        dst.addr[0] = image.y;
        dst.addr[1] = image.uv;
        OsvGraphicBufferInfo dstInfo{};
        dstInfo.width = image.width;
        dstInfo.height = image.height;
        // NV12 interleaves U and V in one plane, so a chroma row takes as many bytes as a luma row
        // and both planes share the pitch.
        dstInfo.stride[0] = dstInfo.stride[1] = image.pitch;
        rc = ARGBToNV12(addr, info, dst, dstInfo);
    } else {
        // Any format other than ARGB is read as I420, with three separate planes and a stride for
        // each.
        rc = I420ToNV12(addr.addr[0], static_cast<int>(info.stride[0]), addr.addr[1], static_cast<int>(info.stride[1]),
                        addr.addr[2], static_cast<int>(info.stride[2]), image.y, static_cast<int>(image.pitch),
                        image.uv, static_cast<int>(image.pitch), static_cast<int>(raw.width),
                        static_cast<int>(raw.height));
    }
    if (rc != 0) {
        CODEC_ERR("I420ToNV12 failed [%d]", rc);
        CODEC_TRACE(JBXV_TRACE_ERROR, "I420ToNV12 failed [%d]", rc);
        (void)surface->Unmap();
        return -1;
    }
    // A failed unmap becomes the result, even though the pixels have been converted.
    rc = surface->Unmap();
    if (rc != 0) {
        CODEC_ERR("Allocator Unlock fail code[%d]", rc);
    }
    return rc;
}

// Chooses the surface to encode from. With zero copy, out is the picture's own surface and the one
// passed in stays unused; no reference is taken here, so the picture must keep its surface alive.
// Otherwise the picture is loaded into the given surface.
int H26xIntelEncoder::MoveInputImageToSurface(GraphicSurface *surface, const RawImage &raw, GraphicSurface *&out)
{
    if (ZeroCopy(raw.memType)) {
        auto *own = static_cast<GraphicSurface *>(raw.surfaceProvider);
        if (own == nullptr) {
            CODEC_ERR("Get surfaceHandle failed");
            return -6;
        }
        out = own;
        return 0;
    }
    // Set before the load, so out is filled in even when loading fails; only the return value
    // tells.
    out = surface;
    return MoveInputImageToSurfaceByBuffer(surface, raw);
}

// ---- What the tests read ----------------------------------------------------------------------

H26xIntelEncoder::Snapshot H26xIntelEncoder::Snap()
{
    Snapshot s{};
    s.ctrlW = _ctrlW;
    s.ctrlH = _ctrlH;
    s.memType = _memType;
    s.needVpp = _needVpp;
    s.vppRotation = _vppRotation;
    s.keyFrameRequest = _keyFrameRequest;
    s.forceReset = _forceReset;
    s.deviceFailed = _deviceFailed;
    s.failCount = _failCount;
    s.busyDropCount = _busyDropCount;
    s.processed = _processedCount;
    s.skipped = _skippedCount;
    s.timestampStep = _timestampStep;
    s.maxStreamSize = _maxStreamSize;
    s.kbpsCapped = _kbpsCapped;
    s.extBrcInConf = _extBrcInConf;
    s.vppMoreSurface = _vppMoreSurface;
    s.hasVpp = _p_mfxVPP;
    s.sessionKey = m_sessionKey;
    s.encSurfaces = _encSurfaces.Size();
    s.encSurfacesFree = _encSurfaces.FreeCount();
    s.vppSurfaces = _vppSurfaces.Size();
    s.tasks = _taskPool.Size();
    s.tasksFree = _taskPool.FreeCount();
    // Keeps the largest output buffer among the tasks: lengths of 1000, 4000 and 2500 give 4000.
    // With no tasks the value stays 0.
    for (uint32_t i = 0; i < s.tasks; ++i) {
        if (IntelEncTask *t = _taskPool.TaskAt(i)) {
            s.taskBitstreamMax = std::max(s.taskBitstreamMax, static_cast<uint32_t>(t->bitstream.MaxLength));
        }
    }
    {
        // This lock ends with its block, before m_infoMutex is taken, so the two are not held
        // together here. The queued and in-flight counts therefore belong to slightly different
        // moments.
        std::lock_guard<std::mutex> lock(_encMutex);
        s.queued = _encQueue.size();
    }
    std::lock_guard<std::mutex> lock(m_infoMutex);
    s.inFlight = _encInfoMap.size();
    return s;
}

// Returned by value, so changing the fields of the result leaves the encoder's configuration
// alone.
mfxVideoParam H26xIntelEncoder::EncParams()
{
    return _mfxEncParams;
}

mfxVideoParam H26xIntelEncoder::VppParams()
{
    return _mfxVppParams;
}

// The pointer leads into the encoder's own parameters and holds only as long as that buffer stays
// attached. Null has to be expected, as the logging of ExtBRC does.
const mfxExtBuffer *H26xIntelEncoder::EncExtBuffer(mfxU32 id)
{
    return _mfxEncParams.GetExtBuffer(id);
}

// Shows, for example, whether the rotation buffer is attached: it is added for a rotated picture
// and removed when an upright one follows.
const mfxExtBuffer *H26xIntelEncoder::VppExtBuffer(mfxU32 id)
{
    return _mfxVppParams.GetExtBuffer(id);
}

// The caller receives a share in the ownership, so the session object lives at least as long as
// the returned pointer.
std::shared_ptr<IntelMsdkSession> H26xIntelEncoder::Session()
{
    return _msdkSession;
}
