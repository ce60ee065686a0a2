// Inside the adapter library: its log line and the seams its tests reach it through.
#ifndef ADAPT_INTERNAL_H
#define ADAPT_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "vyra_om_log_client.h"
#include "vyra_video_adapt_common.h"
#include "vyra_video_log.h"

VyraOmLogTap AdaptLogTap();
// Records go to the video private log ("Video.log"), the default log before it exists.
#define ADAPT_LOG(level, ...) \
    VYRA_OM_LIB_LOG(AdaptLogTap(), VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO), (level), __VA_ARGS__)
#define ADAPT_ERR(...) ADAPT_LOG(VYRA_OM_LOG_LEVEL_ERROR, __VA_ARGS__)
#define ADAPT_WARN(...) ADAPT_LOG(VYRA_OM_LOG_LEVEL_WARNING, __VA_ARGS__)
#define ADAPT_INFO(...) ADAPT_LOG(VYRA_OM_LOG_LEVEL_INFO, __VA_ARGS__)

// Bytes of one picture of width x height in format (I420 chroma rounded up), with the plane
// strides; 0 for an unknown format or a size past the buffer limit.
struct AdaptPlaneLayout {
    uint32_t stride[3];
    size_t offset[3];
    size_t bytes;
};
bool AdaptLayout(uint32_t format, uint32_t width, uint32_t height, AdaptPlaneLayout *layout);

// The BMP parser over bytes in memory (the file reader's core): 24- or 32-bit pixels into packed
// B, G, R rows, top row first, in *bgr (new uint8_t[], delete[]). 0, or 1 with a log line.
int AdaptParseBmp(const uint8_t *data, size_t size, uint8_t **bgr, uint32_t *width, uint32_t *height);
// The JPEG decoder over bytes in memory: I420 in *yuv (new uint8_t[], delete[]). 0, or 1.
int AdaptDecodeJpeg(const uint8_t *data, size_t size, uint8_t **yuv, uint32_t *width, uint32_t *height);
// Largest picture file the readers take.
constexpr size_t kAdaptMaxPictureFile = 256u * 1024u * 1024u;

// The dispatcher's filters for a hardware implementation with an AVC encoder.
struct VyraVplTable;
bool AdaptVplFilterHardwareAvc(const VyraVplTable &vpl, struct _mfxLoader *loader);
// Held while a loader or session is made or ended, the probe's and the encoder's alike: the
// runtimes behind the dispatcher keep process-wide state that two at once tear between them.
std::mutex &AdaptVplSessionMutex();

// ---- Seams for the tests -------------------------------------------------------------------------
void AdaptSeamSetLogTap(VyraOmLogTap tap);
// The system queries read their overrides from the environment again at the next call.
void AdaptSeamResetQueries();
// DMI strings, /proc/cpuinfo and /etc/os-release are read under root (empty: the real root).
void AdaptSeamSetSystemRoot(const std::string &root);
// Libraries are opened from folder (empty: the library's own folder, then the system's search);
// the handles opened so far are closed and forgotten.
void AdaptSeamSetLibraryFolder(const std::string &folder);
// The counters of a statistics handle: false for an unknown handle.
bool AdaptSeamStreamQiCounters(uintptr_t handle, uint64_t *in, uint64_t *out);

// The oneVPL table the probe uses (null: the dispatcher's own).
struct VyraVplTable;
void AdaptSeamSetVplTable(const VyraVplTable *table);
// The next VyraVplGetTable opens the library again (the one opened before stays loaded).
void AdaptSeamForgetVpl();

// The software decoder's use-delay setting in the text of a terminal file: true only for an
// element <sw_dec_use_delay> of the root holding 1.
bool AdaptSwDecUseDelayFromXml(const char *text, size_t length);

#endif
