/*
 * Presents the video engine's screen-capture inputs as device ports and opens a video capture on
 * the port whose device id the caller gives. Ports are set up at registration and refreshed at
 * boot. Controls are created and deleted under the same recursive media lock, so the two never
 * overlap across threads.
 */
#include "cast_in_manager.h"

#include <mutex>
#include <new>

#include "media_logger.h"
#include "video_capture.h"

namespace {
const char *const kFile = "CastInManager";
}

CastInManager::CastInManager() : MediaDeviceIn(static_cast<int>(kDeviceCastIn), "CastInManager") {}

CastInManager::~CastInManager()
{
    MediaConfigRemoveListener(*this);
}

void CastInManager::OnRegisterMedia(const Parameters &)
{
    // Before the screen-input device registers: it maps the screens onto these ports.
    InitDevice();
}

void CastInManager::onBootEvent()
{
    RefreshInfo();
}

void CastInManager::OnDeregisterMedia()
{
    ClearController();
}

MediaControl *CastInManager::CreateControl(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    PortInfo *port = GetDevicePortById(deviceId);
    if (port == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "CreateControl", kFile, __LINE__, "not such device %#x", deviceId);
        return nullptr;
    }
    // The nothrow form gives null when memory runs out, so callers get null here just as for an
    // unknown id.
    auto *capture = new (std::nothrow) VideoCapture(*this, port->GetVideoPort());
    if (capture == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "CreateControl", kFile, __LINE__, "=reate cast in error");
        return nullptr;
    }
    return capture;
}

void CastInManager::DestoryControl(MediaControl &control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}

bool CastInManager::IsVideoTypeMatch(int type)
{
    return type == kScreenCapturePortType;
}
