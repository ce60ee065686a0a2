/*
 * Ties a control to the streams that use it and to the media object that owns it. The control
 * keeps a fixed row of stream slots: connecting takes a slot and then links the control into the
 * stream's chain, disconnecting frees the slot and then delinks it. A control with any slot taken
 * is busy and cannot be closed. Status changes into or out of running are passed on to the media
 * object, and many of the remaining operations are plain defaults for derived controls.
 */
#include "media_control.h"

#include <algorithm>

#include "media_stream.h"

// streamSlots limits how many streams can share the control, and no method here resizes the row.
// Zero or a negative count gives no slots, so every ConnectToStream then returns -1.
MediaControl::MediaControl(IMedia &owner, int streamSlots)
    : streams(static_cast<size_t>(streamSlots > 0 ? streamSlots : 0), nullptr), media(&owner)
{
}

MediaControl::~MediaControl() = default;

void *MediaControl::Interfaces()
{
    return nullptr;
}

IMediaDevice *MediaControl::DeviceInterface()
{
    return nullptr;
}

IMedia *MediaControl::ControlledMedia() const
{
    return media;
}

int MediaControl::MediaType() const
{
    return media->Type();
}

// Start, Stop and Suspend act without a stream and pass null, so overrides of OnStart, OnStop and
// OnSuspend must cope with a null pointer.
int MediaControl::Start()
{
    return OnStart(nullptr);
}

int MediaControl::Stop()
{
    return OnStop(nullptr);
}

void MediaControl::Suspend()
{
    OnSuspend(nullptr);
}

uint32_t MediaControl::GetControlId() const
{
    return controlId;
}

uint32_t MediaControl::GetDeviceId() const
{
    return deviceId;
}

std::string MediaControl::Print()
{
    return "type:" + MediaName() + "\n" + "id:" + std::to_string(controlId) + "\n" + GetOrignalStreamStr() + "\n";
}

IMediaControl::ControlState MediaControl::ControlStatus() const
{
    return status;
}

std::string MediaControl::MediaName()
{
    return media->Name();
}

void MediaControl::OnSuspend(MediaStream *) {}

std::unique_ptr<Parameters> MediaControl::GetParam()
{
    return nullptr;
}

int MediaControl::CreateQueue(unsigned &)
{
    return -1;
}

int MediaControl::CreateQueue(unsigned, unsigned &)
{
    return -1;
}

int MediaControl::CreateQueue(unsigned, unsigned, unsigned &)
{
    return -1;
}

int MediaControl::CreateQueue(std::vector<std::pair<unsigned, unsigned>> &)
{
    return -1;
}

void MediaControl::DestoryQueue(unsigned) {}
void MediaControl::ActivateQueue(unsigned, bool) {}
void MediaControl::ConnectQueue(std::vector<unsigned> &, MediaControl &) {}
void MediaControl::ConnectQueue(std::vector<std::pair<unsigned, unsigned>> &, MediaControl &) {}
void MediaControl::DisconnectQueue(unsigned, MediaControl &) {}

std::vector<unsigned> MediaControl::GetQueue()
{
    return {};
}

std::recursive_mutex &MediaControl::GetLock()
{
    return static_cast<Media *>(media)->GetLock();
}

void MediaControl::SetControlId(unsigned id)
{
    controlId = id;
    MediaLogger::TracePrint(MediaLogger::INFO, "SetControlId", "MediaControl", __LINE__, "set %#x", id);
}

void MediaControl::SetDeviceId(unsigned id)
{
    deviceId = id;
}

// A repeated state returns early, so only real changes get through. The new state is stored before
// OnControlStatusUpdate runs, so a hook that reads ControlStatus sees it. A change between two
// states other than running is traced but not reported.
void MediaControl::SetStatus(ControlState state)
{
    if (state == status) {
        return;
    }
    MediaLogger::TracePrint(MediaLogger::INFO, "SetStatus", "MediaControl", __LINE__, "%#x change from %d to %d",
                            controlId, static_cast<int>(status), static_cast<int>(state));
    ControlState old = status;
    status = state;
    if (state == CONTROL_RUNNING || old == CONTROL_RUNNING) {
        static_cast<Media *>(media)->OnControlStatusUpdate(controlId);
    }
}

bool MediaControl::IsBusy() const
{
    return std::any_of(streams.begin(), streams.end(), [](MediaStream *s) { return s != nullptr; });
}

// The test keeps a busy control away from CloseControl, which would log an error. A successful
// close can free this object, so no member may be used afterwards.
void MediaControl::CloseSelf()
{
    if (IsBusy()) {
        return;
    }
    media->CloseControl(*this);
}

// The slot index taken for the stream, or -1 with the failure logged.
int MediaControl::TakeSlot(MediaStream &stream)
{
    if (streams.empty()) {
        return -1;
    }
    // Reached when the stream already holds a slot. A second slot would outlive
    // DisconnectFromStream, which clears the first match only, and the control would stay busy.
    if (std::find(streams.begin(), streams.end(), &stream) != streams.end()) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "ConnectToStream", "MediaControl", __LINE__, "linkHead no found");
        return -1;
    }
    auto free = std::find(streams.begin(), streams.end(), nullptr);
    if (free == streams.end()) {
        // No slot is null at this point, so every entry can be dereferenced.
        for (MediaStream *occupied : streams) {
            MediaLogger::LogPrint(MediaLogger::ERROR, "ConnectToStream", "MediaControl", __LINE__,
                                  "no space left, connencted streamId:%u", occupied->StreamId());
        }
        return -1;
    }
    *free = &stream;
    return static_cast<int>(free - streams.begin());
}

int MediaControl::ConnectToStream(MediaStream &stream)
{
    if (TakeSlot(stream) < 0) {
        return -1;
    }
    // The slot comes first, so a refused connection leaves the stream's chain untouched.
    stream.LinkControl(*this);
    return 0;
}

int MediaControl::ConnectToStream(MediaStream &stream, MediaControl &after)
{
    if (TakeSlot(stream) < 0) {
        return -1;
    }
    stream.InsertControl(*this, after);
    return 0;
}

// A stream without a slot is ignored. The slot is emptied before DelinkControl, so the control no
// longer counts this stream while it is being delinked.
void MediaControl::DisconnectFromStream(MediaStream &stream)
{
    auto it = std::find(streams.begin(), streams.end(), &stream);
    if (it == streams.end()) {
        return;
    }
    *it = nullptr;
    stream.DelinkControl(*this);
}

std::vector<MediaStream *> MediaControl::GetOrignalStream() const
{
    std::vector<MediaStream *> connected;
    for (MediaStream *stream : streams) {
        if (stream != nullptr) {
            connected.push_back(stream);
        }
    }
    return connected;
}

// Ids are decimal and each is followed by a space: streams 5 and 9 give "stream:5 9 ".
std::string MediaControl::GetOrignalStreamStr()
{
    std::string text = "stream:";
    for (MediaStream *stream : GetOrignalStream()) {
        text += std::to_string(stream->StreamId()) + " ";
    }
    return text;
}

void ControlNotify::Listen(IMediaControl &control)
{
    MediaObserverLink::Attach<IMediaControl>(static_cast<MediaControl &>(control), *this);
}

void ControlNotify::Quit(IMediaControl &control)
{
    MediaObserverLink::Detach<IMediaControl>(static_cast<MediaControl &>(control), *this);
}
