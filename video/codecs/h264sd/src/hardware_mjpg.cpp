// Motion-JPEG decoding through oneVPL.
#include "hardware_mjpg.h"

#include <atomic>
#include <cstring>

#include "codec_log.h"

namespace {

// Decodes one JPEG picture per call through oneVPL into a single NV12 surface in system memory and
// shows its planes to the caller's callback before returning. The constructor takes the session
// from a source that must be installed beforehand. DecodeMjpg creates the decoder when first
// needed and sets up the stream and its surface again when the caller's width or height changes.
// Deinit undoes this, so a later call starts afresh.
std::atomic<MjpgSessionSource> g_sessionSource{nullptr};
// In milliseconds, so the default is five minutes. It is read for each picture, whereas the
// session source is read only in the constructor.
std::atomic<uint32_t> g_syncWaitMs{300000};

// The memory type and value the session is asked for (system memory, the adapter's value 16).
constexpr int kSessionMemoryType = 0;
constexpr unsigned kSessionValue = 16;

uint32_t Align32(uint32_t v)
{
    // Adding 31 and clearing the low five bits rounds up to a multiple of 32: 1080 becomes 1088,
    // and 1920 stays.
    return (v + 31u) & ~31u;
}

} // namespace

void MjpgSeamSetSessionSource(MjpgSessionSource source)
{
    g_sessionSource.store(source);
}

void MjpgSeamSetSyncWaitMs(uint32_t waitMs)
{
    g_syncWaitMs.store(waitMs);
}

MjpgSurfaceGeometry MjpgGeometryFor(uint32_t requestWidth, uint32_t requestHeight)
{
    MjpgSurfaceGeometry g{};
    g.width = Align32(requestWidth);
    g.height = Align32(requestHeight);
    // NV12 needs 12 bits per pixel, a full luma plane and half as many chroma bytes. A 1920x1080
    // request gives 1920x1088, 3133440 bytes with the chroma at 2088960. The 64-bit product keeps
    // the factor 12 from overflowing.
    g.frameBytes = static_cast<uint32_t>(static_cast<uint64_t>(g.width) * g.height * 12u / 8u);
    g.uvOffset = g.width * g.height;
    g.pitch = g.width;
    return g;
}

namespace JBXVJpegCodec {

DecodecMjpg::DecodecMjpg()
{
    MjpgSessionSource source = g_sessionSource.load();
    m_session = source != nullptr ? source(kSessionMemoryType, kSessionValue) : nullptr;
    // Without a session there is no oneVPL runtime to decode with: every call says so.
    m_isSupportMfx = m_session != nullptr;
}

DecodecMjpg::~DecodecMjpg()
{
    if (m_streamInit && m_decoder) {
        (void)m_decoder->Close();
    }
    m_decoder.reset();
}

int DecodecMjpg::Init()
{
    m_param.mfx.CodecId = MFX_CODEC_JPEG;
    m_param.mfx.FrameInfo.FourCC = MFX_FOURCC_NV12;
    // System memory on both sides matches the surface, which DecoderInit builds on an ordinary
    // vector.
    m_param.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY | MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
    if (m_session != nullptr) {
        m_decoder.reset(new MFXVideoDECODE(static_cast<mfxSession>(*m_session)));
    }
    if (!m_decoder) {
        CODEC_ERR("m_decoder == nullptr");
        return -1;
    }
    m_isInit = true;
    return 0;
}

int DecodecMjpg::DecoderInit(mfxBitstream &bitstream)
{
    // The header fills m_param, which Init and the surface request then use. If it cannot be read,
    // the previous stream stays open.
    if (!m_decoder || m_decoder->DecodeHeader(&bitstream, &m_param) != MFX_ERR_NONE) {
        return -1;
    }
    if (m_streamInit) {
        (void)m_decoder->Close();
        m_surfaces.clear();
        m_streamInit = false;
    }
    if (m_decoder->Init(&m_param) != MFX_ERR_NONE) {
        return -1;
    }
    // Set directly after Init, so that a failure further down still leads to a Close on the next
    // attempt or in the destructor.
    m_streamInit = true;
    mfxFrameAllocRequest request{};
    if (m_decoder->QueryIOSurf(&m_param, &request) != MFX_ERR_NONE) {
        return -1;
    }
    MjpgSurfaceGeometry g = MjpgGeometryFor(request.Info.Width, request.Info.Height);
    m_surfaceMemory.assign(g.frameBytes, 0);
    m_surfaces.assign(1, mfxFrameSurface1{});
    mfxFrameSurface1 &s = m_surfaces[0];
    s.Info = m_param.mfx.FrameInfo;
    // The surface points into m_surfaceMemory, so that vector must not be resized while the
    // surface is in use.
    s.Data.Y = m_surfaceMemory.data();
    s.Data.UV = m_surfaceMemory.data() + g.uvOffset;
    // U and V bytes alternate in NV12, so V begins one byte after U.
    s.Data.V = s.Data.UV + 1;
    s.Data.Pitch = static_cast<mfxU16>(g.pitch);
    // The error code is negative and therefore excludes no index; the new surface is not locked,
    // so the result is 0.
    m_surfaceIndex = FindFreeSurfaceIndex(m_surfaces, MFX_ERR_NOT_FOUND);
    return 0;
}

int DecodecMjpg::DecodeMjpg(unsigned char *data, unsigned length, unsigned width, unsigned height,
                            std::function<int(tagWinDecodeOut &)> onPicture)
{
    if (!m_isSupportMfx) {
        CODEC_ERR("DecodeMjpg m_isSupportMfx");
        return -1;
    }
    if (!m_isInit && Init() != 0) {
        CODEC_ERR("DecodeMjpg m_isInit");
        return -1;
    }
    if (data == nullptr || length == 0) {
        CODEC_ERR("DecodeMjpg faild ret = %d", static_cast<int>(MFX_ERR_NULL_PTR));
        return -1;
    }
    mfxBitstream bitstream{};
    bitstream.Data = data;
    bitstream.DataOffset = 0;
    bitstream.DataLength = length;
    bitstream.MaxLength = length;
    // The caller's size only signals that the stream changed; the real dimensions come from the
    // header.
    if (width != m_width || height != m_height) {
        if (DecoderInit(bitstream) != 0) {
            return -1; // the stored size stays, so the next call tries again
        }
        m_width = width;
        m_height = height;
    }
    if (m_surfaceIndex < 0 || static_cast<size_t>(m_surfaceIndex) >= m_surfaces.size()) {
        CODEC_ERR("DecodeMjpg faild ret = %d", static_cast<int>(MFX_ERR_NOT_FOUND));
        return -1;
    }
    mfxFrameSurface1 *out = nullptr;
    mfxSyncPoint sync = nullptr;
    mfxStatus rc = m_decoder->DecodeFrameAsync(&bitstream, &m_surfaces[m_surfaceIndex], &out, &sync);
    // A request for more data is no failure: without a sync point the call ends with 0 and no
    // picture.
    if (rc != MFX_ERR_NONE && rc != MFX_ERR_MORE_DATA) {
        CODEC_ERR("DecodeMjpg faild ret = %d", static_cast<int>(rc));
        return -1;
    }
    // A wait that fails or runs out also returns 0, so only the callback tells the caller that a
    // picture came.
    if (sync == nullptr || out == nullptr || m_session->SyncOperation(sync, g_syncWaitMs.load()) != MFX_ERR_NONE) {
        return 0;
    }
    tagWinDecodeOut picture{};
    picture.width = out->Info.CropW;
    picture.height = out->Info.CropH;
    picture.lumaPitch = out->Data.Pitch;
    picture.chromaPitch = out->Data.Pitch;
    // These pointers lead into the decoder's surface, not to a copy, so the callback must finish
    // with them or copy the pixels before the next decode.
    picture.y = out->Data.Y;
    picture.uv = out->Data.UV;
    if (onPicture) {
        (void)onPicture(picture);
    }
    return 0;
}

int DecodecMjpg::Deinit()
{
    if (!m_streamInit) {
        return -1;
    }
    (void)m_decoder->Close();
    m_decoder.reset();
    m_isInit = false;
    m_streamInit = false;
    // Zero sizes make the next picture differ, which forces DecoderInit to run for the new
    // decoder.
    m_width = 0;
    m_height = 0;
    return 0;
}

int DecodecMjpg::FindFreeSurfaceIndex(const std::vector<mfxFrameSurface1> &surfaces, int exclude)
{
    for (size_t i = 0; i < surfaces.size(); ++i) {
        // A nonzero Locked means that oneVPL still uses the surface, so it must not be offered as
        // a target.
        if (surfaces[i].Data.Locked == 0 && static_cast<int>(i) != exclude) {
            return static_cast<int>(i);
        }
    }
    return MFX_ERR_NOT_FOUND;
}

} // namespace JBXVJpegCodec
