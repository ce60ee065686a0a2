// Streams and stream groups. A stream is a chain of controls through which one media flow
// runs; each stream plug-in registers one group per stream type, and the group creates,
// numbers, finds and destroys the streams of its type. A stream id holds the slot in bits 0-15,
// the group's stream type in bits 16-27 and a generation in bits 28-31 that counts the ids
// handed out for the type, so an id of a destroyed stream does not find its successor.
#ifndef MEDIA_STREAM_H
#define MEDIA_STREAM_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "libvyra_mediacontrol_Media_export.h"
#include "media_control.h"
#include "media_observer.h"
#include "media_parameters.h"

typedef int MediaStreamType;

class VYRA_MEDIACONTROL_MEDIA_API IMediaStream {
public:
    enum State : int32_t {
        INVAILD = 0,
        CREATE = 1,
        READY = 2,
        STOP = 3,
        SUSPEND = 4,
        RUNNING = 5,
        DESTORY = 6,
        END = 7,
    };

    virtual ~IMediaStream();
    virtual int Start() = 0;
    virtual void Suspend() = 0;
    virtual int Stop() = 0;
    virtual State RunStatus() const = 0;
    virtual std::string RunStatusString() const = 0;
    virtual int Release() = 0;
    virtual unsigned StreamId() const = 0;
    virtual int StreamType() = 0;
    virtual MediaControl *SourceControl() = 0;
    virtual MediaControl *OutputControl() = 0;
    virtual std::vector<MediaControl *> GetController() = 0;
    virtual MediaControl *GetController(int mediaType) const = 0;
    virtual int SetParameters(Parameters &params) = 0;
    virtual int GetParameters(Parameters &params) = 0;
    virtual std::unique_ptr<Parameters> GetParameters() = 0;
    virtual int UpdateSource(unsigned deviceId) = 0;
    virtual int UpdateSourceByStreamId(unsigned streamId) = 0;
    virtual std::vector<unsigned> GetSourceHistory() const = 0;
    virtual int StartPreview(Parameters &params) = 0;
    virtual int SetDisplayParam(Parameters &params) = 0;
    virtual int EraseDisplayParam(unsigned long long displayId) = 0;
    virtual void UpdatePreview() = 0;
    virtual int StopPreview() = 0;
    virtual std::string PrintStream() = 0;

    // The state's name ("INVAILD" ... "END"); "" for any other value.
    static std::string StateName(State state);

    static class MediaStream *CreateStream(int type);
    static class MediaStream *CreateStream(int type, unsigned deviceId);
    static class MediaStream *CreateStream(int type, int fork);
    static class MediaStream *CreateStreamFromSource(int type, int source);
    static class MediaStream *CreateForkStreamFromStreamId(int type, unsigned streamId);
    // The stream in the lowest occupied slot of the type's group.
    static class MediaStream *QueryStream(int type);
    static class MediaStream *QueryStreamById(unsigned id);
    static bool StreamCreateable(int type);
    static std::vector<class MediaStream *> GetStream(MediaStreamType type);
    static void FlushStreamsDisplay(MediaStreamType type, const std::vector<unsigned> &streamIds);
};

// One element of a flow list that channel streams report.
struct StreamFlowInfo {
    uint32_t ssrc;
    uint32_t rate;
    std::string remoteIp;
};

// A capture area, by value.
struct StreamRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// The observer of streams. Streams call its operations by position, so the order is fixed for
// every piece of the framework; each operation does nothing unless a derived observer
// overrides it.
class VYRA_MEDIACONTROL_MEDIA_API StreamNotify : public Observer<IMediaStream> {
public:
    ~StreamNotify() override;
    virtual void OnRunStatus(IMediaStream &stream, IMediaStream::State state);
    virtual void OnResolution(IMediaStream &stream, uint32_t updateType);
    virtual void OnSourceUpdate(IMediaStream &stream, uint32_t sourceDevice, uint32_t targetDevice);
    virtual void ApplicationNotify(IMediaStream &stream, const std::string &packageName, const std::string &className);
    virtual void FirRequest(IMediaStream &stream);
    virtual void FrashFrameRequest(IMediaStream &stream);
    virtual void FlowIndication(IMediaStream &stream, std::vector<StreamFlowInfo> flows);
    virtual void RateLimit(IMediaStream &stream, uint32_t recvTotalBandwidth);
    virtual void KeyFrameRequest(IMediaStream &stream);
    virtual void FlowRequest(IMediaStream &stream, std::vector<StreamFlowInfo> flows);
    virtual void ReservedRequest(IMediaStream &stream);
    virtual void ReservedValue(IMediaStream &stream, uint32_t value);
    virtual void PreviewStatus(IMediaStream &stream, bool runStatus);
    virtual void CaptureArea(IMediaStream &stream, StreamRect area);

    // The names other parts of the framework use for the same operations. They come after the
    // operations above, so those keep their positions, and they are final: a derived observer
    // that writes one of these names where it meant to override does not compile.
    virtual void RunStatusChange(IMediaStream &stream, IMediaStream::State state) final { OnRunStatus(stream, state); }
    virtual void SourceUpdate(IMediaStream &stream, uint32_t sourceDevice, uint32_t targetDevice) final
    {
        OnSourceUpdate(stream, sourceDevice, targetDevice);
    }
    virtual void DecoderFrameRequest(IMediaStream &stream) final { FirRequest(stream); }
    virtual void TotalBandwidthNotify(IMediaStream &stream, uint32_t bandwidth) final { RateLimit(stream, bandwidth); }

    void Listen(IMediaStream &stream);
    void Quit(IMediaStream &stream);
};

class MediaStreamGroup;

class VYRA_MEDIACONTROL_MEDIA_API MediaStream : public IMediaStream, public Subject<IMediaStream> {
public:
    enum EventType : int32_t {};

    MediaStream(MediaStreamGroup &group, unsigned streamId);
    ~MediaStream() override;

    void Suspend() override;
    State RunStatus() const override;
    std::string RunStatusString() const override;
    unsigned StreamId() const override;
    int StreamType() override;
    MediaControl *SourceControl() override;
    MediaControl *OutputControl() override;
    std::vector<MediaControl *> GetController() override;
    MediaControl *GetController(int mediaType) const override;
    int SetParameters(Parameters &params) override;
    int GetParameters(Parameters &params) override;
    std::unique_ptr<Parameters> GetParameters() override;
    int UpdateSource(unsigned deviceId) override;
    int UpdateSourceByStreamId(unsigned streamId) override;
    std::vector<unsigned> GetSourceHistory() const override;
    int StartPreview(Parameters &params) override;
    int SetDisplayParam(Parameters &params) override;
    int EraseDisplayParam(unsigned long long displayId) override;
    void UpdatePreview() override;
    int StopPreview() override;
    std::string PrintStream() override;
    virtual void OnMediaStreamEvent(MediaStream &stream, EventType event);

    MediaControl *CreateControl(int mediaType, unsigned deviceId);
    MediaControl *CreateControl(int mediaType, MediaControl &existing);
    MediaControl *UpdateControl(int mediaType, unsigned deviceId, MediaControl &old);
    int UpdateControl(MediaControl &newControl, MediaControl &old);
    void DestroyControl(int mediaType);
    void ClearController();
    MediaControl *GetControl(int mediaType);
    MediaControl *GetInput() const;
    MediaControl *GetOutput() const;
    MediaControl *NextControl(MediaControl &control) const;
    MediaControl *PrevControl(MediaControl &control) const;
    void LinkControl(MediaControl &control);
    void DelinkControl(MediaControl &control);
    void InsertControl(MediaControl &control, MediaControl &after);
    void RunStatusNotify(State state);
    void ResolutionNotify(unsigned updateType);
    void SourceUpdateNotify(unsigned sourceDevice, unsigned targetDevice);

protected:
    // Derived streams may keep their source history here.
    std::vector<uint32_t> history;

private:
    // Copies of the observers in notification order, taken under the subject mutex.
    std::vector<StreamNotify *> NotifyList();
    void ConnectAndStart(MediaControl &newControl, MediaControl &old);

    unsigned streamId;
    MediaStreamGroup *group;
    std::vector<MediaControl *> controls;
    State runStatus = CREATE;
};

class VYRA_MEDIACONTROL_MEDIA_API MediaStreamGroup {
public:
    MediaStreamGroup(int type, int capacity);
    MediaStreamGroup(const MediaStreamGroup &) = delete;
    MediaStreamGroup &operator=(const MediaStreamGroup &) = delete;
    virtual ~MediaStreamGroup();
    virtual MediaStream *CreateStream();
    virtual MediaStream *CreateStream(unsigned deviceId);
    virtual MediaStream *CreateStream(int fork);
    virtual MediaStream *CreateStreamFromSource(int source);
    virtual MediaStream *ForkStreamFromStreamId(unsigned streamId);
    virtual void DestoryStream(unsigned streamId);
    virtual void FlushStreamsDisplay(const std::vector<unsigned> &streamIds);

    static MediaStreamGroup *GetGroup(int type);
    // -1 when a group of the same type is registered already.
    static int RegisterGroup(MediaStreamGroup &group);

    int GroupType() const { return groupType; }
    // The next stream id; 0 when every slot is taken. The slot is taken when a stream is
    // constructed with the id. Streams are created on several threads: the creators of
    // IMediaStream hold the group's mutex from the id to the constructed stream, and a group
    // that creates streams by other ways does the same.
    unsigned GenerateId();
    void AddStream(MediaStream &stream);
    void DelStream(MediaStream &stream);
    MediaStream *GetStream(unsigned id);
    std::vector<MediaStream *> GetStreamByType(int type);
    MediaStream *GetAvailableStream() const;
    // These two run on the thread that loads and unloads plug-ins only.
    void CleanUp();
    void Shutdown();

private:
    friend class MediaRegistrySnapshot;
    friend class IMediaStream;

    int groupType;
    std::vector<MediaStream *> slots;
    std::recursive_mutex mutex;

    static std::unordered_map<int, MediaStreamGroup *> mediaStreamGroup;
    static std::unordered_map<int, uint32_t> idCounters;
};

#endif
