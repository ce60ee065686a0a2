/*
 * Motion-JPEG pictures decoded to NV12 through oneVPL: one decoder per object, one picture per
 * call, handed to the caller's function. The oneVPL session comes from a session source (the
 * video adapter library's session factory where one exists); without a session, and so without a
 * oneVPL runtime, nothing is decoded and every call fails with its log line.
 */
#ifndef H264SD_HARDWARE_MJPG_H
#define H264SD_HARDWARE_MJPG_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <vpl/mfxjpeg.h>
#include <vpl/mfxvideo++.h>

/* One decoded picture; the planes are the decoder's until its next call. */
struct tagWinDecodeOut {
    uint32_t width;  /* crop width */
    uint32_t height; /* crop height */
    uint32_t lumaPitch;
    uint32_t chromaPitch;
    uint8_t *y;
    uint8_t *uv; /* interleaved */
};

/* Gives the oneVPL session for (memory type, value), or null when there is none. */
using MjpgSessionSource = MFXVideoSessionBase *(*)(int memoryType, unsigned value);
/* Tests and the adapter's factory: where sessions come from (null: none on this platform). */
void MjpgSeamSetSessionSource(MjpgSessionSource source);
/* Tests: the wait for a decoded picture (300000 ms unless set). */
void MjpgSeamSetSyncWaitMs(uint32_t waitMs);

/* The one surface of a picture size: sizes rounded up to 32, NV12 bytes, where UV begins. */
struct MjpgSurfaceGeometry {
    uint32_t width;
    uint32_t height;
    uint32_t frameBytes;
    uint32_t uvOffset;
    uint32_t pitch;
};
MjpgSurfaceGeometry MjpgGeometryFor(uint32_t requestWidth, uint32_t requestHeight);

namespace JBXVJpegCodec {

class DecodecMjpg {
public:
    DecodecMjpg();
    ~DecodecMjpg();
    DecodecMjpg(const DecodecMjpg &) = delete;
    DecodecMjpg &operator=(const DecodecMjpg &) = delete;

    int Init();
    int DecoderInit(mfxBitstream &bitstream);
    int DecodeMjpg(unsigned char *data, unsigned length, unsigned width, unsigned height,
                   std::function<int(tagWinDecodeOut &)> onPicture);
    int Deinit();
    static int FindFreeSurfaceIndex(const std::vector<mfxFrameSurface1> &surfaces, int exclude);

    bool SupportsMfx() const { return m_isSupportMfx; }

private:
    MFXVideoSessionBase *m_session = nullptr; /* not owned */
    mfxVideoParam m_param{};
    std::unique_ptr<MFXVideoDECODE> m_decoder;
    bool m_isInit = false;
    bool m_streamInit = false;
    unsigned m_width = 0;
    unsigned m_height = 0;
    std::vector<mfxFrameSurface1> m_surfaces;
    std::vector<uint8_t> m_surfaceMemory;
    int m_surfaceIndex = MFX_ERR_NOT_FOUND;
    bool m_isSupportMfx = true;
};

} // namespace JBXVJpegCodec

#endif
