/*
 * The surfaces the application renders the mirrored screen into (internal message 40): in mode
 * 0 the surface text goes to the media-control service as it is; in mode 1 the client keeps the
 * surface's id and geometry and drives the decoder stream's preview itself.
 */
#include <json/json.h>

#include <cstring>
#include <mutex>
#include <string>

#include "conference_family.h"
#include "mirror_cast.h"
#include "mirror_session.h"
#include "projection_client_internal.h"
#include "vyra_mediacontrol_client.h"

namespace {

constexpr uint32_t kKindChanged = 0u;
constexpr uint32_t kKindShow = 1u;
constexpr uint32_t kKindDestroyed = 2u;
constexpr uint32_t kScreenDevice = 0x1050000u;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;

// Geometry remembered between messages: a changed notice in mode 1 fills it, a later show hands it
// to the preview and a destroyed notice reads the id. Everything is 0 until the first changed
// notice. Access it only with SurfaceLock held.
struct SurfaceGeometry {
    uint32_t id;
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
};

// The mutex and the geometry are created on first use and never deleted, so a call arriving while
// static objects are torn down at exit still finds both of them alive.
std::mutex &SurfaceLock()
{
    static std::mutex *lock = new std::mutex;
    return *lock;
}

SurfaceGeometry &Surface()
{
    static SurfaceGeometry *g = new SurfaceGeometry{};
    return *g;
}

/* Kind 0 of mode 1: the id whenever it is there, the geometry only when all of it is. */
uint32_t ParseSurfaceViewInfo(const char *text, uint32_t length)
{
    // The length excludes the terminating NUL, hence the + 1 that hands the parser the text
    // together with it. MirrorDealSurfaceInfo has already checked that this byte lies inside the
    // body.
    Json::Value root;
    if (ConfParseDeviceJson(reinterpret_cast<const uint8_t *>(text), length + 1u, &root) != ConfJsonResult::kOk) {
        PC_LOGE("parse json data failed");
        return 1u;
    }
    const Json::Value *id = root.find("surfaceId", "surfaceId" + std::strlen("surfaceId"));
    if (id == nullptr || !id->isUInt()) {
        PC_LOGE("parse surfaceId failed");
        return 1u;
    }
    // Held to the end of the function, so a show on another thread can't read the new id with
    // half-written geometry. Parsing is done before it is taken, and a text without a usable
    // surfaceId changes nothing.
    std::lock_guard<std::mutex> guard(SurfaceLock());
    SurfaceGeometry &g = Surface();
    g.id = id->asUInt();
    // A missing or incomplete size is only logged and the result is still 0. For example,
    // {"surfaceId":7,"size":{"x":-10,"y":0,"width":1920}} stores id 7, misses the height and keeps
    // the previous x, y, width and height.
    const Json::Value *size = root.find("size", "size" + std::strlen("size"));
    if (size == nullptr || !size->isObject()) {
        PC_LOGE("parse size failed");
    } else {
        // Indexing a const object with an absent key yields a null value, which fails the type
        // tests below, so missing and mistyped members take the same path. Negative x and y pass
        // isInt, while a negative width or height fails isUInt.
        const Json::Value &x = (*size)["x"];
        const Json::Value &y = (*size)["y"];
        const Json::Value &w = (*size)["width"];
        const Json::Value &h = (*size)["height"];
        const char *failed = !x.isInt() ? "parse x failed"
                             : !y.isInt() ? "parse y failed"
                             : !w.isUInt() ? "parse width failed"
                             : !h.isUInt() ? "parse height failed"
                                           : nullptr;
        if (failed != nullptr) {
            PC_LOGE("%s", failed);
            PC_LOGE("parse size failed");
        } else {
            g.x = x.asInt();
            g.y = y.asInt();
            g.width = w.asUInt();
            g.height = h.asUInt();
        }
    }
    PC_LOGI("parse surface succeed, %u %d %d %u %u", g.id, static_cast<int>(g.x), static_cast<int>(g.y), g.width,
            g.height);
    return 0u;
}

// Mode 1. A kind other than the three handled here changes nothing and returns 0.
uint32_t OwnSurface(uint32_t kind, uint32_t stream, const char *text, uint32_t length)
{
    uint32_t ret = 0u;
    if (kind == kKindDestroyed) {
        uint32_t id = 0u;
        {
            // Only the copy of the id is made under the lock; it is released before the service
            // calls, so they never run with SurfaceLock held.
            std::lock_guard<std::mutex> guard(SurfaceLock());
            id = Surface().id;
        }
        Json::Value doc(Json::objectValue);
        doc["cmd"] = "notifyWindowDestroyed";
        doc["windowId"] = id;
        // The service is told that the window is gone before the preview is stopped. The result
        // returned is that of this notification; the stop's own result is not looked at.
        ret = static_cast<uint32_t>(VyraMediaDeviceControl(kScreenDevice, ConfStyledJson(doc).c_str()));
        VyraMediaStopStreamPreview(stream);
    } else if (kind == kKindShow) {
        VyraMediaPreviewInfo preview;
        // Clears the members that are not assigned below, so the service gets no stack contents.
        std::memset(&preview, 0, sizeof(preview));
        {
            std::lock_guard<std::mutex> guard(SurfaceLock());
            const SurfaceGeometry &g = Surface();
            preview.streamId = stream;
            preview.renderTarget = g.id;
            // The service's structure holds unsigned positions, so a negative one travels as its
            // two's complement: x = -10 becomes 4294967286.
            preview.x = static_cast<uint32_t>(g.x);
            preview.y = static_cast<uint32_t>(g.y);
            preview.width = g.width;
            preview.height = g.height;
        }
        uint64_t shown = 0u; /* the size the service shows, not used here */
        ret = static_cast<uint32_t>(VyraMediaStartStreamPreview(stream, &preview, &shown));
    } else if (kind == kKindChanged) {
        ret = ParseSurfaceViewInfo(text, length);
        if (ret != 0u) {
            PC_LOGE("ParseSurfaceViewInfo failed");
        }
    }
    PC_LOGI("MirrorDealOdmSurfaceInfo %d ret %d", static_cast<int>(kind), static_cast<int>(ret));
    return ret;
}

// Mode 0. Changed and show are handled alike, and the text is not parsed here.
uint32_t ServiceSurface(uint32_t kind, uint32_t stream, const char *text)
{
    if (kind == kKindChanged || kind == kKindShow) {
        const int ret = VyraMediaSetSurfaceViewInfo(text);
        Json::Value doc(Json::objectValue);
        doc["cmd"] = "setMediaPictureMode";
        doc["state"] = 0;
        // Sent even when setting the surface failed. Its result is only logged; the caller gets
        // the result of the surface call.
        const int jitter = VyraMediaStreamControl(stream, ConfStyledJson(doc).c_str());
        PC_LOGI("set antijitter stmId %#x, ret %d", stream, jitter);
        return static_cast<uint32_t>(ret);
    }
    if (kind == kKindDestroyed) {
        (void)VyraMediaClearSurfaceViewInfo(text);
    }
    return 0u;
}

}  // namespace

// Splits the message into kind, mode and text length, checks them, then picks the handler by mode.
// Returns 1 for a malformed message or when there is no mirror block.
uint32_t MirrorDealSurfaceInfo(const uint8_t *info, uint32_t len)
{
    if (info == nullptr || len < PROJECTION_SURFACE_HEAD_LEN) {
        PC_LOGE("surfaceViewInfo is null");
        return 1u;
    }
    uint32_t kind;
    int32_t mode;
    uint32_t length;
    // Kind, mode and length sit at offsets 0, 4 and 8. They are copied out because a byte pointer
    // need not be aligned for a 32-bit read.
    std::memcpy(&kind, info, 4u);
    std::memcpy(&mode, info + 4, 4u);
    // The check that follows first makes sure there is room for a NUL, so its unsigned subtraction
    // can't wrap. With 6 bytes after the head, the length may be at most 5, and the byte at that
    // index must be NUL.
    std::memcpy(&length, info + 8, 4u);
    /* The length is the application's word: the text and its NUL must lie inside the body. */
    if (len < PROJECTION_SURFACE_HEAD_LEN + 1u || length > len - PROJECTION_SURFACE_HEAD_LEN - 1u ||
        info[PROJECTION_SURFACE_HEAD_LEN + length] != '\0') {
        PC_LOGE("surface text of %u bytes in a notice of %u refused", length, len);
        return 1u;
    }
    const char *text = reinterpret_cast<const char *>(info + PROJECTION_SURFACE_HEAD_LEN);
    PC_LOGI("MirrorDealSurfaceInfo in %d %d %u", static_cast<int>(mode), static_cast<int>(kind), length);
    PC_LOGI("sf %s", text);
    uint32_t stream = kNoStream;
    // Takes a copy of the stream id through the accessor, so the handlers below work without the
    // mirror block.
    if (!ProjectionClientWithMirrorBlock([&](MirrorBasic &b) { stream = b.decoder.streamId; })) {
        PC_LOGE("[MIRROR] mirrorCastBasic null");
        return 1u;
    }
    if (mode == 1) {
        return OwnSurface(kind, stream, text, length);
    }
    if (mode == 0) {
        return ServiceSurface(kind, stream, text);
    }
    // Any other mode is accepted and ignored.
    return 0u;
}

void MirrorSurfaceResetForTest(void)
{
    std::lock_guard<std::mutex> guard(SurfaceLock());
    Surface() = SurfaceGeometry{};
}
