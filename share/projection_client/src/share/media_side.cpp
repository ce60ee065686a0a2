/*
 * The mirror's receive status callback, and the count of the reverse control starts and stops
 * the engine asked for.
 */
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "projection_client_capture.h"
#include "projection_client_capture_stream.h"
#include "mirror_session.h"
#include "projection_client_internal.h"
#include "session_links.h"

namespace {

std::atomic<ProjectionMirrorStatusCallback> g_mirrorStatus{nullptr};

}  // namespace

void ProjectionMirrorRegitsterStatus(ProjectionMirrorStatusCallback callback)
{
    g_mirrorStatus.store(callback);
}

ProjectionMirrorStatusCallback ProjectionClientMirrorStatusCallback(void)
{
    return g_mirrorStatus.load();
}

/* ---- Reverse control ---------------------------------------------------------------------------------
 * The counters let the tests see what the negotiation asked for. */

#include <json/json.h>

#include "share_media_seams.h"
#include "share_records.h"

namespace {

struct ShareMediaState {
    std::mutex lock;
    MediaSeamCounts counts{};
};

ShareMediaState &ShareMedia()
{
    static ShareMediaState *state = new ShareMediaState;
    return *state;
}

void Count(uint32_t MediaSeamCounts::*field)
{
    std::lock_guard<std::mutex> guard(ShareMedia().lock);
    ++(ShareMedia().counts.*field);
}

}  // namespace

MediaSeamCounts MediaSeamGetCountsForTest(void)
{
    std::lock_guard<std::mutex> guard(ShareMedia().lock);
    return ShareMedia().counts;
}

void MediaSeamResetForTest(void)
{
    std::lock_guard<std::mutex> guard(ShareMedia().lock);
    ShareMedia().counts = MediaSeamCounts{};
}

void MediaSeamCountReverseCtrl(bool start)
{
    Count(start ? &MediaSeamCounts::reverseStart : &MediaSeamCounts::reverseStop);
}
