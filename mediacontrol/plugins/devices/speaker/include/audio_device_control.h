// The control of the speaker and the microphone media: it only tracks its state; the audio path
// of a stream is made by the codec controls and the device media. The texts are the device's:
// its log source name, the line of a second start and the line of a stop that finds it stopped.
#ifndef AUDIO_DEVICE_CONTROL_H
#define AUDIO_DEVICE_CONTROL_H

#include <string>

#include "media.h"
#include "media_control.h"
#include "media_logger.h"

struct AudioDeviceControlTexts {
    const char *file;
    const char *started;
    const char *stopped;
};

template <const AudioDeviceControlTexts &Texts>
class AudioDeviceControl : public MediaControl, public MediaInterface::AsInterface {
public:
    static constexpr int kStreamSlots = 16;

    explicit AudioDeviceControl(IMedia &media) : MediaControl(media, kStreamSlots) {}
    void *Interfaces() override { return static_cast<MediaInterface::AsInterface *>(this); }
    IMediaDevice *DeviceInterface() override { return nullptr; }
    std::string Print() override { return std::string(); }
    int OnCreate() override
    {
        SetStatus(CONTROL_CREATED);
        return 0;
    }
    int OnStart(MediaStream *) override
    {
        if (ControlStatus() == CONTROL_RUNNING) {
            MediaLogger::LogPrint(MediaLogger::ERROR, "OnStart", Texts.file, __LINE__, "%s", Texts.started);
            return 0;
        }
        SetStatus(CONTROL_RUNNING);
        return 0;
    }
    int OnStop(MediaStream *) override
    {
        if (ControlStatus() == CONTROL_RUNNING) {
            SetStatus(CONTROL_STOPPED);
        } else {
            MediaLogger::LogPrint(MediaLogger::WARN, "OnStop", Texts.file, __LINE__, "%s", Texts.stopped);
        }
        return 0;
    }
    void OnDestroy() override { SetStatus(CONTROL_IDLE); }
    void SetParam(Parameters &) override {}
};

#endif
