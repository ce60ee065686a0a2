/*
 * What the engine still answers for the BYOM virtual devices while they are not built: the
 * virtual camera's state values, and device events that reach nobody.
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

uint32_t SwitchUltrasoundScan(uint32_t on)
{
    (void)on;
    return 1u;
}

uint32_t ProjectionClientActiveByomAudioShare(uint32_t on)
{
    (void)on;
    return 0u;
}

uint32_t ProjectionClientByomDriverInit(void)
{
    PC_LOGI("[BYOM] process elevated: %u", geteuid() == 0 ? 1u : 0u);
    return 0u;
}

/* ---- BYOM virtual devices and streams, mirror requests of the trust answers ----
 * Without a media engine the virtual devices exist only as their state values: the camera is
 * inactive (a test may make it active), streams open without moving a picture, no statistics
 * exist and the mirror requests reach nobody. */

namespace {

std::atomic<uint32_t> g_vdevCameraStatus{0};
std::atomic<uint32_t> g_vdevCameraState{0};

}  // namespace

uint32_t ProjectionVDevCameraStatus(void) { return g_vdevCameraStatus.load(); }
void ProjectionVDevSetCameraState(uint32_t state) { g_vdevCameraState.store(state); }
uint32_t ProjectionVDevGetCameraState(void) { return g_vdevCameraState.load(); }
void ProjectionClientSeamSetVDevCameraStatus(uint32_t status) { g_vdevCameraStatus.store(status); }

uint32_t ProjectionVDevDisableCamera(void)
{
    g_vdevCameraState.store(0u);
    return 0u;
}

void ProjectionVDevEnableAll(void) {}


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

namespace {
std::atomic<ProjectionVDevEventWatch> g_vdevEventWatch{nullptr};
}  // namespace

void ProjectionVDevRunEventSlot(uint32_t slot, int32_t width, int32_t height, int32_t fps)
{
    PC_LOGI("[BYOM] virtual device event %u: no device manager in this build", slot);
    ProjectionVDevEventWatch watch = g_vdevEventWatch.load();
    if (watch != nullptr) {
        watch(slot, width, height, fps);
    }
}

void ProjectionClientSeamWatchVDevEvents(ProjectionVDevEventWatch watch)
{
    g_vdevEventWatch.store(watch);
}

void ProjectionClientDisableVirtualDevices(void)
{
}

void ProjectionClientVDevUpdate(uint32_t, uint32_t, uint32_t)
{
}

void ProjectionClientVDevCameraInUse(void)
{
}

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

/* Reverse control is not part of this build: starting and stopping it only counts. */
void ProjectionClientReverseCtrlStart(void)
{
    Count(&MediaSeamCounts::reverseStart);
}

void ProjectionClientReverseCtrlStop(void)
{
    Count(&MediaSeamCounts::reverseStop);
}
