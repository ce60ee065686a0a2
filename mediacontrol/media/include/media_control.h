// Controls: one working instance of a media object for one device (an open camera input, a
// running encoder, a channel endpoint). Media objects create their controls on request,
// streams chain controls together, and a control serves a fixed number of streams at once.
#ifndef MEDIA_CONTROL_H
#define MEDIA_CONTROL_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libvyra_mediacontrol_Media_export.h"
#include "media.h"

class MediaStream;

class VYRA_MEDIACONTROL_MEDIA_API IMediaControl : public MediaInterface::Interface {
public:
    enum ControlState : int32_t {
        CONTROL_IDLE = 0,
        CONTROL_CREATED = 1,
        CONTROL_STOPPED = 2,
        CONTROL_RUNNING = 3,
    };

    virtual IMedia *ControlledMedia() const = 0;
    virtual int MediaType() const = 0;
    virtual int Start() = 0;
    virtual int Stop() = 0;
    virtual void Suspend() = 0;
    virtual uint32_t GetControlId() const = 0;
    virtual uint32_t GetDeviceId() const = 0;
    virtual std::string Print() = 0;
    virtual ControlState ControlStatus() const = 0;
    virtual std::string MediaName() = 0;
};

class VYRA_MEDIACONTROL_MEDIA_API MediaControl : public IMediaControl, public Subject<IMediaControl> {
public:
    MediaControl(IMedia &media, int streamSlots);
    ~MediaControl() override;

    void *Interfaces() override;
    IMediaDevice *DeviceInterface() override;
    IMedia *ControlledMedia() const override;
    int MediaType() const override;
    int Start() override;
    int Stop() override;
    void Suspend() override;
    uint32_t GetControlId() const override;
    uint32_t GetDeviceId() const override;
    std::string Print() override;
    ControlState ControlStatus() const override;
    std::string MediaName() override;

    virtual int OnStart(MediaStream *stream) = 0;
    virtual int OnStop(MediaStream *stream) = 0;
    virtual void OnSuspend(MediaStream *stream);
    virtual int OnCreate() = 0;
    virtual void OnDestroy() = 0;
    virtual void SetParam(Parameters &params) = 0;
    virtual std::unique_ptr<Parameters> GetParam();
    virtual int CreateQueue(unsigned &queueId);
    virtual int CreateQueue(unsigned a, unsigned &queueId);
    virtual int CreateQueue(unsigned a, unsigned b, unsigned &queueId);
    virtual int CreateQueue(std::vector<std::pair<unsigned, unsigned>> &queues);
    virtual void DestoryQueue(unsigned queueId);
    virtual void ActivateQueue(unsigned queueId, bool active);
    virtual void ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer);
    virtual void ConnectQueue(std::vector<std::pair<unsigned, unsigned>> &queues, MediaControl &peer);
    virtual void DisconnectQueue(unsigned queueId, MediaControl &peer);
    virtual std::vector<unsigned> GetQueue();

    std::recursive_mutex &GetLock();
    void SetControlId(unsigned id);
    void SetDeviceId(unsigned id);
    void SetStatus(ControlState state);
    bool IsBusy() const;
    void CloseSelf();
    int ConnectToStream(MediaStream &stream);
    int ConnectToStream(MediaStream &stream, MediaControl &after);
    void DisconnectFromStream(MediaStream &stream);
    std::vector<MediaStream *> GetOrignalStream() const;
    std::string GetOrignalStreamStr();

private:
    int TakeSlot(MediaStream &stream);

    uint32_t controlId = 0xFFFFFFFF;
    uint32_t deviceId = 0xFFFFFFFF;
    ControlState status = CONTROL_IDLE;
    std::vector<MediaStream *> streams;
    IMedia *media;
};

class VYRA_MEDIACONTROL_MEDIA_API ControlNotify : public Observer<IMediaControl> {
public:
    void Listen(IMediaControl &control);
    void Quit(IMediaControl &control);
};

#endif
