// The wallpaper decoders (channels 28 and 29): their create and delete messages on VCODEC and
// the pictures they hand to the render graph at 30 frames per second; the wallpaper streams:
// the two paths set by VCODEC, each file read whole into memory and cut into frames, and the
// frame VDECSTM asks for copied out and decoded.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "vyra_os_file.h"
#include "vyra_video_buffer.h"
#include "vyra_video_msg_record.h"

#include "jbxv_codec_api_adapt.h"
#include "jbxv_codec_dec_ctrl.h"
#include "jbxv_codec_enc_stream.h"
#include "jbxv_codec_common.h"
#include "video_master_internal.h"
#include "vyra_video_timer.h"

#include <atomic>
#include <string>

namespace {

// Stamped on each picture by JBXV_CodecWallpaperDecOutput as a fixed value; it is not read from
// the stream.
constexpr uint32_t kWallpaperFr = 30u;
constexpr uint32_t kWallpaperCodecType = VYRA_VIDEO_CODEC_TYPE_H265_HW;

// What a wallpaper decoder keeps beside its plug-in record.
struct WallpaperDecInfo {
    // Zero until the first notice after a create has been handled, which forces a format report
    // even when that notice carries a size of 0 by 0.
    uint32_t formatReported;
    uint32_t streamNumber;
    // Taken from the create message and used twice per picture: as the image number and as the
    // port argument of the send.
    uint32_t osDecPort;
    uint32_t outputValue;
    uint32_t received;
    uint32_t handedOn;
    uint32_t width;
    uint32_t height;
};
// One lock per location for the g_wpInfo entry of the same index. It is separate from the stream
// lock, and the active flag is an atomic outside both.
std::mutex g_wpLock[JBXV_WALLPAPER_NUM];
WallpaperDecInfo g_wpInfo[JBXV_WALLPAPER_NUM];

// One frame of a loaded wallpaper stream: a piece of the file buffer.
struct WallpaperFrame {
    // Points into the stream's file buffer and owns nothing, so a frame entry must not outlive
    // that buffer.
    const uint8_t *data;
    uint32_t length;
    // Counts from 1, while nextIndex counts from 0: the entry at index 0 is frame 1.
    uint32_t frameNo;
};

// A location's stream. Load (VCODEC) replaces it while the frame fetch (VDECSTM) copies from
// it: both hold the location's lock.
struct WallpaperStream {
    std::mutex lock;
    // Nonzero only while buffer and frames describe a completely loaded file; the frame fetch
    // refuses to work otherwise.
    uint32_t loaded = 0u;
    // Number of fetches turned away because nothing was loaded. It appears only in the trace and
    // goes back to 0 only in the reset.
    uint32_t noInitNum = 0u;
    uint32_t nextIndex = 0u;
    // Owned by the stream and allocated with malloc, so it has to be released with free.
    uint8_t *buffer = nullptr;
    std::vector<WallpaperFrame> frames;
};
WallpaperStream g_stream[JBXV_WALLPAPER_NUM];
// Becomes 1 once a pair of paths has been stored. Until then a set message is never treated as
// unchanged.
std::atomic<uint32_t> g_wpSetFlag{0u};
// Loads started, loads finished, file buffers freed.
std::atomic<uint32_t> g_wpStat[3];

// Releases the file buffer and drops the frames with it, since their pointers lead into that
// buffer. It leaves the loaded mark alone, so a caller working on a shared stream must hold the
// lock and clear the mark itself.
void FreeStream(WallpaperStream &st)
{
    std::free(st.buffer);
    st.buffer = nullptr;
    st.frames.clear();
    st.nextIndex = 0u;
    g_wpStat[2].fetch_add(1u);
}

// The result points into the given path: "/data/a.h265" gives "a.h265", and a path without a slash
// comes back whole.
const char *FileNameOf(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// The absolute form of a path of at most 260 characters; false when it cannot be made.
bool AbsolutePath(const char *path, uint32_t maxLength, char (&out)[PATH_MAX])
{
    // The bounded length copes with a path that has no terminator within maxLength. To recognise a
    // path that is too long, the caller must pass more than the limit: with 261, a path of 300
    // characters measures 261 and is refused.
    size_t len = strnlen(path, maxLength);
    if (len > JBXV_WALLPAPER_PATH_MAX || len == 0u) {
        return false;
    }
    // realpath needs a terminated string, which the input need not be. It also fails for a file
    // that does not exist, so success here means that the path resolved at this moment.
    std::string copy(path, len);
    return realpath(copy.c_str(), out) != nullptr;
}

void LocLimit(uint32_t location)
{
    CODEC_LOG_ERR("%s (%u) exceeds the limit (%s)(%u)!", "wallpaperloc", location, "JBX_V_WALLPAPER_BUTT",
                  JBXV_WALLPAPER_NUM);
}

void Trace(const char *name, const JBXV_S_MESSAGE *msg)
{
    VyraVideoMsgTrace(static_cast<int>(JBXV_GetVideoTracLevel()), JBXV_TRACE_INFO, name, msg);
}

}  // namespace

// Reads the location from ulParam2, the stream number from ulParam1 and the output port from
// usSubMsgID. A location that already has a decoder is refused, so changing its port or stream
// number takes a delete first.
int JBXV_CodecDealCreateWallpaperDec(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "userMsg");
        return 1;
    }
    uint32_t loc = msg->ulParam2;
    if (loc >= JBXV_WALLPAPER_NUM) {
        LocLimit(loc);
        CODEC_LOG_ERR("%s is NULL!", "wallpaperDecMnt");
        return 1;
    }
    JbxvWallpaperDecMnt *w = JBXV_GetWallpaperDecMnt(static_cast<int>(loc));
    // Location 0 uses channel 28 and location 1 uses channel 29.
    uint32_t channel = JBXV_WALLPAPER_DEC_IDX + loc;
    if (JbxvAtomicLoad(w->bIsActive) != 0u) {
        CODEC_LOG_ERR("wallpaperloc[%u] Create Dec[%u] Fail! already exist", loc, channel);
        return 1;
    }
    {
        // The port and stream number are in place before the active flag is set, because the
        // output path uses them as soon as it sees the flag.
        std::lock_guard<std::mutex> g(g_wpLock[loc]);
        std::memset(&g_wpInfo[loc], 0, sizeof g_wpInfo[loc]);
        g_wpInfo[loc].streamNumber = static_cast<uint32_t>(msg->ulParam1);
        g_wpInfo[loc].osDecPort = msg->usSubMsgID;
        g_wpInfo[loc].outputValue = JbxvCodecGetOsDecportByWallpaperLoc(static_cast<int>(loc));
    }
    // The create call below receives only the channel and a flag, so the parameters and callbacks
    // are put into the location's record beforehand. Clearing first keeps values of an earlier
    // decoder out of the fields not set here.
    std::memset(&w->decParams, 0, sizeof w->decParams);
    VyraVideoCodecDecParam &p = w->decParams.decParam;
    p.codecType = kWallpaperCodecType;
    p.channel = channel;
    p.streamType = 4u;
    p.decCallback.decDataOutProcess = JBXV_CodecDecOutput;
    p.decCallback.decNotify = JBXV_DecNotifyError;
    p.decCallback.reportDecFinish = JBXV_ReportDecFinish;
    p.decCallback.annoImgOutput = JBXV_CodecAnnoImgNotifyOutput;
    p.decCallback.getClockTime = JBXV_CLK_getltime;
    p.decCallback.reportDecFormat = JBXV_ReportDecFormat;
    p.decCallback.reportDecInfo = JbxvReportVpDecInfo;
    p.flag = 1u;
    p.maxWidth = 3840u;
    p.maxHeight = 2160u;
    int rc = JBXV_CodeciMediaCreDec(channel, false);
    if (rc != 0) {
        CODEC_LOG_ERR("wallpaperloc[%u] Create Dec[%u] Fail!lRet[0x%08x]", loc, channel, static_cast<uint32_t>(rc));
        return rc;
    }
    // Set only after creation succeeded. After a failure the flag stays 0, so output is refused
    // and a new create message is accepted.
    JbxvAtomicStore(w->bIsActive, 1u);
    VM_TRACE_INFO("wallpaperloc[%u]", loc);
    return 0;
}

// Here the location comes from usSubMsgID, whereas the create message carries it in ulParam2 and
// uses usSubMsgID for the port.
int JBXV_CodecDealDeleteWallpaperDec(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "userMsg");
        return 1;
    }
    uint32_t loc = msg->usSubMsgID;
    if (loc >= JBXV_WALLPAPER_NUM) {
        LocLimit(loc);
        return 1;
    }
    JbxvWallpaperDecMnt *w = JBXV_GetWallpaperDecMnt(static_cast<int>(loc));
    uint32_t channel = JBXV_WALLPAPER_DEC_IDX + loc;
    if (JbxvAtomicLoad(w->bIsActive) == 0u) {
        CODEC_LOG_ERR("wallpaperLoc[%u] Create Dec[%u] Fail! not exist", loc, channel);
        return 1;
    }
    // If this fails, the function returns with the flag still set, so the decoder counts as
    // existing and the delete can be sent again.
    int rc = JBXV_CodeciMediaDelDec(channel);
    if (rc != 0) {
        CODEC_LOG_ERR("wallpaperLoc[%u] delete Dec[%u] Fail! ret[0x%08x]", loc, channel, static_cast<uint32_t>(rc));
        return rc;
    }
    // Cleared before the info is zeroed: a picture that checks the flag from here on is turned
    // away instead of being sent with port 0.
    JbxvAtomicStore(w->bIsActive, 0u);
    {
        std::lock_guard<std::mutex> g(g_wpLock[loc]);
        std::memset(&g_wpInfo[loc], 0, sizeof g_wpInfo[loc]);
    }
    VM_TRACE_INFO("wallpaperLoc[%u] delete Dec[%u] success!", loc, channel);
    return 0;
}

// Handles the message for its effect only: a failure is logged here and does not reach the caller.
void JBXV_CodecDealCreateWallpaperMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "userMsg");
        return;
    }
    Trace("MSG_APP_STMPROC_CREATE_WP_DEC", msg);
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    int rc = JBXV_CodecDealCreateWallpaperDec(msg);
    if (rc != 0) {
        CODEC_LOG_ERR("MSG_APP_STMPROC_M3_CREATE_DEC FAIL!ret[0x%08x]", static_cast<uint32_t>(rc));
    }
}

void JBXV_CodecDealDeleteWallpaperMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "userMsg");
        return;
    }
    Trace("MSG_APP_STMPROC_DELETE_WP_DEC", msg);
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    int rc = JBXV_CodecDealDeleteWallpaperDec(msg);
    if (rc != 0) {
        CODEC_LOG_ERR("MSG_APP_STMPROC_DELETE_WP_DEC FAIL!ret[0x%08x]", static_cast<uint32_t>(rc));
    }
}

// Runs for each decoder notice: it maps the channel back to a location, updates the bookkeeping
// under the lock, and then labels and sends the picture without the lock. The return value is that
// of the send, or 0 for a notice with no picture.
int JBXV_CodecWallpaperDecOutput(VyraVideoDecImgNotice *img, uint32_t channel)
{
    uint32_t loc = JbxvCodecGetWallpaperLocByDecIdx(channel);
    if (loc >= JBXV_WALLPAPER_NUM) {
        LocLimit(loc);
        CODEC_LOG_ERR("%s is NULL!", "wallpaperMnt");
        return 1;
    }
    if (img == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "decImgInfo");
        return 1;
    }
    JbxvWallpaperDecMnt *w = JBXV_GetWallpaperDecMnt(static_cast<int>(loc));
    if (JbxvAtomicLoad(w->bIsActive) == 0u) {
        VM_TRACE_ERR("DecNo[%u] not active!", channel);
        return 1;
    }
    uint32_t port = 0u;
    uint32_t value = 0u;
    {
        std::lock_guard<std::mutex> g(g_wpLock[loc]);
        WallpaperDecInfo &i = g_wpInfo[loc];
        i.received += 1u;
        // Zero and values with the top bit set both count as 0: a width of 0x80000000 is negative
        // as a signed number and is stored as 0.
        uint32_t width = static_cast<int32_t>(img->width) < 1 ? 0u : img->width;
        uint32_t height = static_cast<int32_t>(img->height) < 1 ? 0u : img->height;
        // The format is reported for the first notice and after each change of size. Two notices
        // of 1920 by 1080 followed by one of 1280 by 720 cause two reports. A failed report does
        // not hold back the picture.
        if (width != i.width || height != i.height || i.formatReported == 0u) {
            int rc = JBXV_CodecRePortWallpaperDecFormat(static_cast<int>(i.streamNumber));
            if (rc != 0) {
                CODEC_LOG_ERR("wallpaper report dec format failed! ret[0x%08x]", static_cast<uint32_t>(rc));
            }
            i.width = width;
            i.height = height;
            i.formatReported = 1u;
            VM_TRACE_INFO("wallpaper dec OK, width:%u height:%u", width, height);
        }
        i.handedOn += 1u;
        // Copied out so that the send below can run after the lock is released, without reading
        // g_wpInfo again.
        port = i.osDecPort;
        value = i.outputValue;
    }
    // A notice without a picture only carries the size.
    tagOS_S_VIDEO_CODEC_IMG_INFO *picture = img->picture;
    if (picture == nullptr) {
        return 0;
    }
    picture->imgNo = port;
    picture->codecType = w->decParams.decParam.codecType;
    picture->frameRate = kWallpaperFr;
    int rc = JBXV_DecSendOSOneFrame(port, value, picture);
    // JBXV_OS_FRAME_NOT_TAKEN is left out of the error trace but is still returned, so the caller
    // can tell it from success.
    if (rc != 0 && rc != JBXV_OS_FRAME_NOT_TAKEN) {
        VM_TRACE_ERR("DecNo[%u] JBXV_DecSendOSOneFrame failed! ret[0x%08x]", channel, static_cast<uint32_t>(rc));
    }
    return rc;
}

// ==== Wallpaper streams ============================================================================

uint32_t JbxvGetFileSize(const char *path, unsigned maxLength)
{
    if (path == nullptr || maxLength == 0u) {
        CODEC_LOG_ERR("input fileName is nullptr!");
        return 0u;
    }
    char abs[PATH_MAX];
    if (!AbsolutePath(path, maxLength, abs)) {
        // The path may lack a terminator within maxLength, so the log prints a bounded copy.
        CODEC_LOG_ERR("fileName invalid, fileName[%s]", std::string(path, strnlen(path, maxLength)).c_str());
        return 0u;
    }
    FILE *fp = OsFopen(abs, "rb");
    if (fp == nullptr) {
        CODEC_LOG_ERR("errno=%d", errno);
        return 0u;
    }
    long size = -1;
    if (std::fseek(fp, 0, SEEK_END) == 0) {
        size = std::ftell(fp);
    }
    (void)OsFclose(fp);
    if (size < 0) {
        CODEC_LOG_ERR("errno=%ld", static_cast<long>(errno));
        return 0u;
    }
    // Where long has 64 bits, a larger size is held at UINT32_MAX instead of losing its upper
    // bits; a file of 4294967297 bytes would otherwise be reported as 1 byte.
    return size > static_cast<long>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(size);
}

// Fills the buffer with exactly length bytes or returns 1. One read for the whole length is tried
// first; if it comes up short, the file is reopened and read from the start in pieces. With length
// 1000 and pieces of 600 and 400, the second pass ends at its second read. After a failure the
// buffer may hold part of the file.
int JBXV_CodecReadFileSafety(const char *path, void *buffer, unsigned length)
{
    if (path == nullptr || buffer == nullptr || length == 0u) {
        CODEC_LOG_ERR("input null.");
        return 1;
    }
    char abs[PATH_MAX];
    // One more than the limit, so that a path that is too long is measured as such and refused
    // rather than cut.
    if (!AbsolutePath(path, JBXV_WALLPAPER_PATH_MAX + 1u, abs)) {
        CODEC_LOG_ERR("realpath fail.");
        return 1;
    }
    const char *name = FileNameOf(abs);
    FILE *fp = OsFopen(abs, "rb");
    if (fp == nullptr) {
        CODEC_LOG_ERR("open %s once failed! len[%u].", name, length);
        return 1;
    }
    VM_TRACE_INFO("read [%s] once begin, len[%u].", name, length);
    size_t count = OsFread(buffer, 1u, length, fp);
    (void)OsFclose(fp);
    if (count == length) {
        VM_TRACE_INFO("read [%s] once ok! len[%u].", name, length);
        return 0;
    }
    CODEC_LOG_ERR("read %s once failed! count[%d], len[%u].", name, static_cast<int>(count), length);
    fp = OsFopen(abs, "rb");
    if (fp == nullptr) {
        CODEC_LOG_ERR("open %s second failed!", name);
        return 1;
    }
    long size = std::fseek(fp, 0, SEEK_END) == 0 ? std::ftell(fp) : -1;
    // The second pass runs only if the file still has the expected size, since otherwise the
    // pieces could not add up to length. The seek back to the start is needed because measuring
    // left the position at the end.
    if (size != static_cast<long>(length) || std::fseek(fp, 0, SEEK_SET) != 0) {
        CODEC_LOG_ERR("fileSize[%d] not equal wait len[%d], path[%s].", static_cast<int>(size),
                      static_cast<int>(length), name);
        (void)OsFclose(fp);
        return 1;
    }
    VM_TRACE_INFO("read [%s] second begin, len[%u].", name, length);
    size_t done = 0u;
    auto *out = static_cast<uint8_t *>(buffer);
    // The bound ends the loop even if each read delivers only a few bytes.
    for (int times = 1; times <= 19; ++times) {
        size_t got = OsFread(out + done, 1u, length - done, fp);
        // Zero means end of file or a read error, so further tries would gain nothing. A count
        // above the remainder would make length - done wrap around in the next pass.
        if (got == 0u || got > length - done) {
            CODEC_LOG_ERR("read %s failed! len[%u], count[%d], countTmp[%d], timeCnt[%d].", name, length,
                          static_cast<int>(done), static_cast<int>(got), times);
            (void)OsFclose(fp);
            return 1;
        }
        done += got;
        if (done == length) {
            VM_TRACE_INFO("read [%s] second ok, len[%u], countTmp[%d], timeCnt[%d].", name, length,
                          static_cast<int>(got), times);
            (void)OsFclose(fp);
            return 0;
        }
        VM_TRACE_INFO("read [%s] continue, len[%u], timeCnt[%d], countTmp[%d].", name, length, times,
                      static_cast<int>(got));
    }
    CODEC_LOG_ERR("read [%s] max time failed! len[%u]", name, length);
    (void)OsFclose(fp);
    return 1;
}

// Runs with the location's lock held.
static int ReadStmToBuffByFrame(const char *fileName, uint32_t fileLength, WallpaperStream &st)
{
    if (fileName == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "fileName");
        return 1;
    }
    g_wpStat[0].fetch_add(1u);
    // A file above the cap is refused as an allocation failure: the whole file is held in memory.
    auto *buf = fileLength != 0u && fileLength <= JBXV_WALLPAPER_FILE_CAP
                    ? static_cast<uint8_t *>(std::malloc(fileLength))
                    : nullptr;
    if (buf == nullptr) {
        CODEC_LOG_ERR("malloc wallpaper buff error! fileLength:%u", fileLength);
        return 1;
    }
    VM_TRACE_INFO("load main wallpaper stm fileLength:%u begin!", fileLength);
    int rc = JBXV_CodecReadFileSafety(fileName, buf, fileLength);
    if (rc != 0) {
        CODEC_LOG_ERR("read file safety err! ret[0x%x]", static_cast<uint32_t>(rc));
        std::free(buf);
        return 1;
    }
    st.frames.clear();
    JbxvRawStmInfo raw{0u, 1u, 0u, JBXV_RAW_STM_PROTO_H265, buf, fileLength, 0u};
    // Each pass takes the bytes between the old and the new usedBytes as one frame. If usedBytes
    // goes from 0 to 500 and then to 1200, frame 1 has 500 bytes at offset 0 and frame 2 has 700
    // bytes at offset 500.
    while (raw.usedBytes < fileLength) {
        const uint32_t from = raw.usedBytes;
        // Requiring usedBytes to grow keeps the loop from running forever and rules out frames of
        // length 0. Frames found before the stop are kept.
        if (JBXV_CodecReadH265Stm(&raw) != 0 || raw.usedBytes <= from) {
            break;  // no picture starts in the rest
        }
        const uint32_t frameNo = static_cast<uint32_t>(st.frames.size()) + 1u;
        // One frame too many refuses the whole file; it is not shortened to the frames that fit.
        // The frame list is cleared too, as its pointers lead into the freed buffer.
        if (frameNo > JBXV_WALLPAPER_MAX_FRAMES) {
            CODEC_LOG_ERR("read wallpaper stm error! frameNo:%d", static_cast<int>(frameNo));
            std::free(buf);
            st.frames.clear();
            return 1;
        }
        st.frames.push_back(WallpaperFrame{buf + from, raw.usedBytes - from, frameNo});
    }
    if (st.frames.empty()) {
        CODEC_LOG_ERR("read wallpaper stm error! frameNo:%d", 0);
        std::free(buf);
        return 1;
    }
    st.buffer = buf;
    st.nextIndex = 0u;
    g_wpStat[1].fetch_add(1u);
    return 0;
}

// Splits the file in a local stream, so the loaded wallpapers are untouched and no lock is needed.
// It does move the shared load and free counters. The output is written only on success.
int JBXV_CodecCountWallpaperFrames(const char *path, uint32_t *frameNum)
{
    if (path == nullptr || frameNum == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", path == nullptr ? "path" : "frameNum");
        return 1;
    }
    // The same split as the decoding side's load, so that both agree on every frame index.
    WallpaperStream st;
    const uint32_t size = JbxvGetFileSize(path, JBXV_WALLPAPER_PATH_LEN);
    const int rc = ReadStmToBuffByFrame(path, size, st);
    if (rc == 0) {
        *frameNum = static_cast<uint32_t>(st.frames.size());
        FreeStream(st);
    }
    return rc;
}

// Replaces the location's stream with the file whose path is currently stored. The lock is held
// throughout the reading and splitting, so a fetch for this location waits until the load is over.
int JBXV_CodecLoadWallpaper(unsigned location)
{
    if (location >= JBXV_WALLPAPER_NUM) {
        LocLimit(location);
        return 1;
    }
    VM_TRACE_INFO("begin to load wallpaperloc[%u]", location);
    WallpaperStream &st = g_stream[location];
    // Taken before the lock, so the logged cost includes any wait for a fetch in progress.
    uint32_t start = JbxvCodecNow();
    std::lock_guard<std::mutex> g(st.lock);
    if (st.loaded != 0u) {
        VM_TRACE_WARN("wallpaperloc[%u] already isInited", location);
        // The old stream goes before the new file is read. If the load then fails, the location
        // stays unloaded and fetches are refused rather than served from freed memory.
        st.loaded = 0u;
        FreeStream(st);
    }
    char *path = nullptr;
    (void)JBXV_GetWallpaperFileInfo(static_cast<int>(location), &path);
    uint32_t size = JbxvGetFileSize(path, JBXV_WALLPAPER_PATH_LEN);
    int rc = ReadStmToBuffByFrame(path, size, st);
    if (rc != 0) {
        CODEC_LOG_ERR("wallpaperloc[%u] read stm by frame error! ret:0x%x", location, static_cast<uint32_t>(rc));
        return 1;
    }
    st.loaded = 1u;
    VM_LOG_INFO("load wallpaperloc[%u] success! costTimeMs[%u]", location, JbxvCodecNow() - start);
    return 0;
}

// ulParam1 holds the address of the path block and ulParam2 its length in bytes. The paths are
// stored first and then loaded in order of location; the first failed load ends the loop, so later
// locations are not reloaded.
int JBXV_CodecDealSetWallpaper(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0u) {
        CODEC_LOG_ERR("%s is NULL!", msg == nullptr ? "msg" : "msg->ulParam1");
        return 1;
    }
    VM_TRACE_INFO("Begin to set Wallpaper");
    // The two paths of the message, each read as at most 255 characters.
    char paths[JBXV_WALLPAPER_NUM][JBXV_WALLPAPER_PATH_LEN];
    std::memset(paths, 0, sizeof paths);
    // Copies no more than both slots hold. With slots of 256 bytes, a message of 300 bytes fills
    // the first slot and 44 bytes of the second; the rest stays zero from the memset.
    uint32_t len = msg->ulParam2 < sizeof paths ? msg->ulParam2 : static_cast<uint32_t>(sizeof paths);
    std::memcpy(paths, reinterpret_cast<const void *>(msg->ulParam1), len);
    for (auto &p : paths) {
        // Ends each path inside its own slot, so that strcmp cannot run on into the next one.
        p[JBXV_WALLPAPER_PATH_LEN - 1u] = '\0';
    }
    char *stored[JBXV_WALLPAPER_NUM] = {nullptr, nullptr};
    for (uint32_t i = 0; i < JBXV_WALLPAPER_NUM; ++i) {
        (void)JBXV_GetWallpaperFileInfo(static_cast<int>(i), &stored[i]);
    }
    // Both paths have to match for the reload to be skipped; a change in one of them reloads both
    // locations.
    if (g_wpSetFlag.load() == 1u && std::strcmp(paths[0], stored[0]) == 0 && std::strcmp(paths[1], stored[1]) == 0) {
        VM_TRACE_INFO("wallpaperStmCfg already isSeted and not change");
        return 0;
    }
    std::memcpy(JBXV_CodecGetWallpaperStmCfg(), paths, sizeof paths);
    // This must come before the loads, because JBXV_CodecLoadWallpaper takes no path and fetches
    // it through JBXV_GetWallpaperFileInfo.
    for (uint32_t i = 0; i < JBXV_WALLPAPER_NUM; ++i) {
        std::memcpy(stored[i], paths[i], JBXV_WALLPAPER_PATH_LEN);
    }
    g_wpSetFlag.store(1u);
    for (uint32_t i = 0; i < JBXV_WALLPAPER_NUM; ++i) {
        int rc = JBXV_CodecLoadWallpaper(i);
        if (rc != 0) {
            CODEC_LOG_ERR("Load Wallpaper[%u] Fail! ret[0x%08x]", i, static_cast<uint32_t>(rc));
            return 1;
        }
    }
    return 0;
}

void JBXV_CodecDealSetWallpaperMsg(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "userMsg");
        return;
    }
    Trace("MSG_APP_STMPROC_SET_WALLPAPER_STM", msg);
    JBXV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    int rc = JBXV_CodecDealSetWallpaper(msg);
    if (rc != 0) {
        CODEC_LOG_ERR("MSG_APP_STMPROC_SET_WALLPAPER_STM FAIL! ret[0x%08x]", static_cast<uint32_t>(rc));
    }
    // The path block is given back after success and failure alike. This has to come last, since
    // the handler reads the paths from it; what is kept afterwards are copies.
    if (msg->ulParam1 != 0u && msg->ulParam2 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(msg->ulParam1), msg->ulParam2, JBXV_BUFFER_QMSG,
                                         __func__, __LINE__);
    }
}

// The frame at the location's index (restarting at frame 1 for continue flag 0) copied into a
// type-12 buffer; the index walks on and wraps.
static int GetOneFrameWPStm(uint32_t loc, int continueFlag, uint32_t *outLength, uint8_t **outFrame)
{
    WallpaperStream &st = g_stream[loc];
    std::lock_guard<std::mutex> g(st.lock);
    if (st.loaded == 0u) {
        st.noInitNum += 1u;
        VM_TRACE_ERR("wallpaperLoc[%u] not isInited[%u] yet, noInitNum[%u]", loc, st.loaded, st.noInitNum);
        return 1;
    }
    if (continueFlag == 0) {
        st.nextIndex = 0u;
    }
    if (st.nextIndex >= JBXV_WALLPAPER_MAX_FRAMES || st.nextIndex >= st.frames.size()) {
        VM_TRACE_ERR("wallpaperLoc[%u], nodeindex:%u exceed limit!", loc, st.nextIndex);
        return 1;
    }
    const WallpaperFrame &f = st.frames[st.nextIndex];
    if (f.data == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "curNode->data");
        return 1;
    }
    // The frame is copied because a load may free the file buffer as soon as the lock is released,
    // while the decoder is still working on the data.
    auto *buf = static_cast<uint8_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QWP, f.length, __func__, __LINE__));
    if (buf == nullptr) {
        VM_TRACE_ERR("wallpaperLoc[%u], get QWP buff failed! datalenth:%u", loc, f.length);
        return 1;
    }
    uint32_t heap = JBXV_GetHeapSizeByBuffType(JBXV_BUFFER_QWP);
    // A reported size of 0 skips this check; otherwise a frame larger than the buffer type allows
    // is refused before the copy.
    if (heap != 0u && f.length > heap) {
        CODEC_LOG_ERR("memcpy_sp fail ! heapSize[%u]", heap);
        (void)JBXV_ReturnBuffer_FuncLine(buf, f.length, JBXV_BUFFER_QWP, __func__, __LINE__);
        return 1;
    }
    std::memcpy(buf, f.data, f.length);
    // Moves on only after the copy, so a failed fetch offers the same frame next time. With 3
    // frames the index runs 0, 1, 2 and then 0 again.
    st.nextIndex = st.nextIndex + 1u >= st.frames.size() ? 0u : st.nextIndex + 1u;
    *outLength = f.length;
    *outFrame = buf;
    return 0;
}

// Fetches one frame for the location in usSubMsgID and decodes it; ulParam1 is the continue flag,
// where 0 starts over. The decode runs after the stream lock has been released, so it does not
// hold up a load.
int JBXV_CodecDealDecOneFrameWPStm(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "userMsg");
        return 1;
    }
    uint32_t loc = msg->usSubMsgID;
    if (loc >= JBXV_WALLPAPER_NUM) {
        LocLimit(loc);
        return 1;
    }
    uint32_t length = 0u;
    uint8_t *frame = nullptr;
    if (GetOneFrameWPStm(loc, static_cast<int>(msg->ulParam1), &length, &frame) != 0) {
        VM_TRACE_ERR("wallpaperLoc[%u] get Wallpaper stm failed, ret[0x%x]!", loc, 1u);
        return 1;
    }
    uint32_t channel = JBXV_WALLPAPER_DEC_IDX + loc;
    JbxvCodecSaveDecRawStm(channel, frame, length);
    int rc = 0;
    // The index has already moved on by now, so a frame refused here is not offered again until
    // the stream wraps or restarts. The result is kept in rc instead of returning at once, because
    // the buffer must still be given back below.
    if (JbxvAtomicLoad(JBXV_GetWallpaperDecMnt(static_cast<int>(loc))->bIsActive) == 0u) {
        VM_TRACE_ERR("DecIdx[%u] not active!", channel);
        rc = 1;
    } else {
        rc = JBXV_CodeciMediaDecOneStream(channel, frame, static_cast<int>(length), 0u);
        if (rc != 0) {
            VM_TRACE_ERR("DecIdx[%u] Decoder Error! ret:[%u]", channel, static_cast<uint32_t>(rc));
        }
    }
    if (rc != 0) {
        VM_TRACE_ERR("wallpaperLoc[%u] decoder failed, ret[0x%x]!", loc, static_cast<uint32_t>(rc));
    }
    (void)JBXV_ReturnBuffer_FuncLine(frame, length, JBXV_BUFFER_QWP, __func__, __LINE__);
    return rc;
}

// Needs no null check of its own: the called function tests msg first and returns 1.
void JBXV_CodecDealDecOneFrameWPStmMsg(JBXV_S_MESSAGE *msg)
{
    int rc = JBXV_CodecDealDecOneFrameWPStm(msg);
    if (rc != 0) {
        VM_TRACE_ERR("JBXV_CodecDealDecOneFrameWPStm failed, ret[0x%x]!", static_cast<uint32_t>(rc));
    }
}

// Index 0 gives loads started, 1 loads finished and 2 buffers freed; any other index gives 0.
uint32_t JbxvCodecSeamWallpaperStat(uint32_t which)
{
    return which < 3u ? g_wpStat[which].load() : 0u;
}

// Returns streams, counters and the set flag to their starting values, taking each stream's lock
// in turn. Decoder state, meaning g_wpInfo and the active flags, is not touched.
void JbxvCodecSeamResetWallpaper()
{
    for (WallpaperStream &st : g_stream) {
        std::lock_guard<std::mutex> g(st.lock);
        std::free(st.buffer);
        st.buffer = nullptr;
        st.frames.clear();
        st.loaded = 0u;
        st.noInitNum = 0u;
        st.nextIndex = 0u;
    }
    g_wpSetFlag.store(0u);
    for (auto &c : g_wpStat) {
        c.store(0u);
    }
}
