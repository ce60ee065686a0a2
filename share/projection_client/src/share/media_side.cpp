/*
 * The mirror's receive status callback, and the reverse control the engine starts and stops
 * (not part of this build: it only counts).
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
 * Not part of this build yet: the counters let the tests see what the negotiation asked for. */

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

namespace {
std::atomic<bool> g_reverseRunning{false};
std::atomic<int32_t> g_penType{0};
}  // namespace

/* Reverse control is not part of this build: starting and stopping it only counts and keeps
 * whether it runs (the presentation pen types keys only while it does). */
void ProjectionClientReverseCtrlStart(void)
{
    Count(&MediaSeamCounts::reverseStart);
    g_reverseRunning.store(true);
}

void ProjectionClientReverseCtrlStop(void)
{
    Count(&MediaSeamCounts::reverseStop);
    g_reverseRunning.store(false);
}

void ProjectionClientReverseCtrlForget(void)
{
    g_reverseRunning.store(false);
}

bool ProjectionClientReverseCtrlRunning(void)
{
    return g_reverseRunning.load();
}

/* Without reverse control the pointer stays where it is and no pen is seen. */
void ReverseCtrlMoveMouseToPos(void)
{
}

int32_t ProjectionClientCheckPenType(void)
{
    return g_penType.load();
}

void ProjectionClientSeamSetPenType(int32_t type)
{
    g_penType.store(type);
}
