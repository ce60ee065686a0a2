#include "speaker_manager.h"

namespace {
constexpr int kStreamSlots = 16;
}

Speaker::Speaker(IMedia &media) : MediaControl(media, kStreamSlots) {}

void *Speaker::Interfaces()
{
    return static_cast<MediaInterface::AsInterface *>(this);
}

IMediaDevice *Speaker::DeviceInterface()
{
    return nullptr;
}

std::string Speaker::Print()
{
    return std::string();
}

int Speaker::OnCreate()
{
    SetStatus(CONTROL_CREATED);
    return 0;
}

int Speaker::OnStart(MediaStream *)
{
    if (ControlStatus() == CONTROL_RUNNING) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "OnStart", "Speaker", __LINE__, "The Speaker is started.");
        return 0;
    }
    SetStatus(CONTROL_RUNNING);
    return 0;
}

int Speaker::OnStop(MediaStream *)
{
    if (ControlStatus() == CONTROL_RUNNING) {
        SetStatus(CONTROL_STOPPED);
    } else {
        MediaLogger::LogPrint(MediaLogger::WARN, "OnStop", "Speaker", __LINE__, "Speaker have been stop.");
    }
    return 0;
}

void Speaker::OnDestroy()
{
    SetStatus(CONTROL_IDLE);
}

void Speaker::SetParam(Parameters &) {}
