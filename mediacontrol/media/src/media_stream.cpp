#include "media_stream.h"

#include <algorithm>
#include <mutex>

std::unordered_map<int, MediaStreamGroup *> MediaStreamGroup::mediaStreamGroup;
std::unordered_map<int, uint32_t> MediaStreamGroup::idCounters;

namespace {

constexpr unsigned kTypeMask = 0x0FFF0000u;
constexpr unsigned kSlotMask = 0xFFFFu;

} // namespace

// ---- IMediaStream statics ----

IMediaStream::~IMediaStream() = default;

std::string IMediaStream::StateName(State state)
{
    static const char *const kNames[] = {"INVAILD", "CREATE", "READY", "STOP", "SUSPEND", "RUNNING", "DESTORY", "END"};
    int index = static_cast<int>(state);
    return index >= 0 && index <= END ? kNames[index] : "";
}

MediaStream *IMediaStream::CreateStream(int type)
{
    MediaStreamGroup *group = MediaStreamGroup::GetGroup(type);
    if (group == nullptr) {
        return nullptr;
    }
    // Taking an id and constructing the stream that takes its slot is one step.
    std::lock_guard<std::recursive_mutex> guard(group->mutex);
    return group->CreateStream();
}

MediaStream *IMediaStream::CreateStream(int type, unsigned deviceId)
{
    MediaStreamGroup *group = MediaStreamGroup::GetGroup(type);
    if (group == nullptr) {
        return nullptr;
    }
    // Taking an id and constructing the stream that takes its slot is one step.
    std::lock_guard<std::recursive_mutex> guard(group->mutex);
    return group->CreateStream(deviceId);
}

MediaStream *IMediaStream::CreateStream(int type, int fork)
{
    MediaStreamGroup *group = MediaStreamGroup::GetGroup(type);
    if (group == nullptr) {
        return nullptr;
    }
    // Taking an id and constructing the stream that takes its slot is one step.
    std::lock_guard<std::recursive_mutex> guard(group->mutex);
    return group->CreateStream(fork);
}

MediaStream *IMediaStream::CreateStreamFromSource(int type, int source)
{
    MediaStreamGroup *group = MediaStreamGroup::GetGroup(type);
    if (group == nullptr) {
        return nullptr;
    }
    // Taking an id and constructing the stream that takes its slot is one step.
    std::lock_guard<std::recursive_mutex> guard(group->mutex);
    return group->CreateStreamFromSource(source);
}

MediaStream *IMediaStream::CreateForkStreamFromStreamId(int type, unsigned streamId)
{
    MediaStreamGroup *group = MediaStreamGroup::GetGroup(type);
    if (group == nullptr) {
        return nullptr;
    }
    // Taking an id and constructing the stream that takes its slot is one step.
    std::lock_guard<std::recursive_mutex> guard(group->mutex);
    return group->ForkStreamFromStreamId(streamId);
}

MediaStream *IMediaStream::QueryStream(int type)
{
    MediaStreamGroup *group = MediaStreamGroup::GetGroup(type);
    return group == nullptr ? nullptr : group->GetAvailableStream();
}

MediaStream *IMediaStream::QueryStreamById(unsigned id)
{
    MediaStreamGroup *group = MediaStreamGroup::GetGroup(static_cast<int>(id & kTypeMask));
    return group == nullptr ? nullptr : group->GetStream(id);
}

bool IMediaStream::StreamCreateable(int type)
{
    return MediaStreamGroup::GetGroup(type) != nullptr;
}

std::vector<MediaStream *> IMediaStream::GetStream(MediaStreamType type)
{
    std::vector<MediaStream *> streams;
    MediaStreamGroup *group = MediaStreamGroup::GetGroup(type);
    if (group == nullptr) {
        return streams;
    }
    for (MediaStream *stream : group->GetStreamByType(type)) {
        if (stream != nullptr) {
            streams.push_back(stream);
        }
    }
    return streams;
}

void IMediaStream::FlushStreamsDisplay(MediaStreamType type, const std::vector<unsigned> &streamIds)
{
    MediaStreamGroup *group = MediaStreamGroup::GetGroup(type);
    if (group != nullptr) {
        group->FlushStreamsDisplay(streamIds);
    }
}

// ---- StreamNotify ----

StreamNotify::~StreamNotify() = default;
void StreamNotify::OnRunStatus(IMediaStream &, IMediaStream::State) {}
void StreamNotify::OnResolution(IMediaStream &, uint32_t) {}
void StreamNotify::OnSourceUpdate(IMediaStream &, uint32_t, uint32_t) {}
void StreamNotify::ApplicationNotify(IMediaStream &, const std::string &, const std::string &) {}
void StreamNotify::FirRequest(IMediaStream &) {}
void StreamNotify::FrashFrameRequest(IMediaStream &) {}
void StreamNotify::FlowIndication(IMediaStream &, std::vector<StreamFlowInfo>) {}
void StreamNotify::RateLimit(IMediaStream &, uint32_t) {}
void StreamNotify::KeyFrameRequest(IMediaStream &) {}
void StreamNotify::FlowRequest(IMediaStream &, std::vector<StreamFlowInfo>) {}
void StreamNotify::ReservedRequest(IMediaStream &) {}
void StreamNotify::ReservedValue(IMediaStream &, uint32_t) {}
void StreamNotify::PreviewStatus(IMediaStream &, bool) {}
void StreamNotify::CaptureArea(IMediaStream &, StreamRect) {}

// Streams passed as IMediaStream are always MediaStream objects.
void StreamNotify::Listen(IMediaStream &stream)
{
    MediaObserverLink::Attach<IMediaStream>(static_cast<MediaStream &>(stream), *this);
}

void StreamNotify::Quit(IMediaStream &stream)
{
    MediaObserverLink::Detach<IMediaStream>(static_cast<MediaStream &>(stream), *this);
}

// ---- MediaStream ----

MediaStream::MediaStream(MediaStreamGroup &owner, unsigned id) : streamId(id), group(&owner)
{
    group->AddStream(*this);
}

MediaStream::~MediaStream()
{
    // Observers hear of the end while the chain still stands.
    RunStatusNotify(DESTORY);
    ClearController();
    history.clear();
    group->DelStream(*this);
}

void MediaStream::Suspend()
{
    RunStatusNotify(SUSPEND);
}

IMediaStream::State MediaStream::RunStatus() const
{
    return runStatus;
}

std::string MediaStream::RunStatusString() const
{
    return StateName(runStatus);
}

unsigned MediaStream::StreamId() const
{
    return streamId;
}

int MediaStream::StreamType()
{
    return group->GroupType();
}

MediaControl *MediaStream::SourceControl()
{
    return GetInput();
}

MediaControl *MediaStream::OutputControl()
{
    return GetOutput();
}

std::vector<MediaControl *> MediaStream::GetController()
{
    return controls;
}

MediaControl *MediaStream::GetController(int mediaType) const
{
    for (MediaControl *control : controls) {
        IMedia *media = control->ControlledMedia();
        if (media != nullptr && media->Type() == mediaType) {
            return control;
        }
    }
    return nullptr;
}

int MediaStream::SetParameters(Parameters &)
{
    return -1;
}

int MediaStream::GetParameters(Parameters &)
{
    return -1;
}

std::unique_ptr<Parameters> MediaStream::GetParameters()
{
    return nullptr;
}

int MediaStream::UpdateSource(unsigned)
{
    return -1;
}

int MediaStream::UpdateSourceByStreamId(unsigned)
{
    return -1;
}

std::vector<unsigned> MediaStream::GetSourceHistory() const
{
    return {};
}

int MediaStream::StartPreview(Parameters &)
{
    return -1;
}

int MediaStream::SetDisplayParam(Parameters &)
{
    return -1;
}

int MediaStream::EraseDisplayParam(unsigned long long)
{
    return -1;
}

void MediaStream::UpdatePreview() {}

int MediaStream::StopPreview()
{
    return -1;
}

std::string MediaStream::PrintStream()
{
    return "media stream base class !";
}

void MediaStream::OnMediaStreamEvent(MediaStream &, EventType) {}

MediaControl *MediaStream::CreateControl(int mediaType, unsigned deviceId)
{
    Media *media = Media::GetRegisterMedia(mediaType);
    if (media == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "CreateControl", "MediaStream", __LINE__,
                              "mediaType:%x, GetMedia failed!", static_cast<unsigned>(mediaType));
        return nullptr;
    }
    MediaControl *control = media->OpenControlById(deviceId);
    if (control == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "CreateControl", "MediaStream", __LINE__,
                              "mediaType:%#x, OpenControl failed!", static_cast<unsigned>(mediaType));
        return nullptr;
    }
    if (control->ConnectToStream(*this) != 0) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "CreateControl", "MediaStream", __LINE__,
                              "mediaType:%x, ConnectToStream failed!", static_cast<unsigned>(mediaType));
        control->CloseSelf();
        return nullptr;
    }
    return control;
}

MediaControl *MediaStream::CreateControl(int mediaType, MediaControl &existing)
{
    Media *media = Media::GetRegisterMedia(mediaType);
    if (media == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "CreateControl", "MediaStream", __LINE__,
                              "mediaType:%x, GetMedia failed!", static_cast<unsigned>(mediaType));
        return nullptr;
    }
    MediaControl *control = media->OpenControlById(0);
    if (control == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "CreateControl", "MediaStream", __LINE__, "OpenControlById failed!");
        return nullptr;
    }
    if (existing.ConnectToStream(*this) != 0) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "CreateControl", "MediaStream", __LINE__, "ConnectToStream failed!");
        control->CloseSelf();
        return nullptr;
    }
    if (control->ConnectToStream(*this, existing) != 0) {
        existing.DisconnectFromStream(*this);
        control->CloseSelf();
        MediaLogger::LogPrint(MediaLogger::ERROR, "CreateControl", "MediaStream", __LINE__,
                              "newControl ConnectToStream failed!");
        return nullptr;
    }
    return control;
}

// Takes old's place in the chain: old is disconnected and closed, and the new control is
// brought into the state old was in.
void MediaStream::ConnectAndStart(MediaControl &newControl, MediaControl &old)
{
    IMediaControl::ControlState oldState = old.ControlStatus();
    old.DisconnectFromStream(*this);
    old.CloseSelf();
    if (oldState == IMediaControl::CONTROL_STOPPED || oldState == IMediaControl::CONTROL_RUNNING) {
        newControl.Start();
    }
    if (oldState == IMediaControl::CONTROL_STOPPED) {
        newControl.Stop();
    }
}

MediaControl *MediaStream::UpdateControl(int mediaType, unsigned deviceId, MediaControl &old)
{
    Media *media = Media::GetRegisterMedia(mediaType);
    if (media == nullptr) {
        return nullptr;
    }
    MediaControl *control = media->OpenControlById(deviceId);
    if (control == nullptr) {
        return nullptr;
    }
    if (control->ConnectToStream(*this, old) != 0) {
        control->CloseSelf();
        return nullptr;
    }
    ConnectAndStart(*control, old);
    return control;
}

int MediaStream::UpdateControl(MediaControl &newControl, MediaControl &old)
{
    if (newControl.ConnectToStream(*this, old) != 0) {
        return -1;
    }
    ConnectAndStart(newControl, old);
    return 0;
}

void MediaStream::DestroyControl(int mediaType)
{
    MediaControl *control = GetControl(mediaType);
    if (control != nullptr) {
        control->DisconnectFromStream(*this);
        control->CloseSelf();
    }
}

void MediaStream::ClearController()
{
    std::vector<MediaControl *> chain = controls;
    for (MediaControl *control : chain) {
        control->DisconnectFromStream(*this);
        control->CloseSelf();
    }
    controls.clear();
}

MediaControl *MediaStream::GetControl(int mediaType)
{
    for (MediaControl *control : controls) {
        if (control->MediaType() == mediaType) {
            return control;
        }
    }
    return nullptr;
}

MediaControl *MediaStream::GetInput() const
{
    return controls.empty() ? nullptr : controls.front();
}

MediaControl *MediaStream::GetOutput() const
{
    return controls.empty() ? nullptr : controls.back();
}

MediaControl *MediaStream::NextControl(MediaControl &control) const
{
    auto it = std::find(controls.begin(), controls.end(), &control);
    if (it == controls.end() || it + 1 == controls.end()) {
        return nullptr;
    }
    return *(it + 1);
}

MediaControl *MediaStream::PrevControl(MediaControl &control) const
{
    auto it = std::find(controls.begin(), controls.end(), &control);
    if (it == controls.end() || it == controls.begin()) {
        return nullptr;
    }
    return *(it - 1);
}

void MediaStream::LinkControl(MediaControl &control)
{
    controls.push_back(&control);
}

void MediaStream::DelinkControl(MediaControl &control)
{
    controls.erase(std::remove(controls.begin(), controls.end(), &control), controls.end());
}

void MediaStream::InsertControl(MediaControl &control, MediaControl &after)
{
    auto it = std::find(controls.begin(), controls.end(), &after);
    if (it == controls.end()) {
        controls.push_back(&control);
        return;
    }
    controls.insert(it + 1, &control);
}

std::vector<StreamNotify *> MediaStream::NotifyList()
{
    std::vector<StreamNotify *> list;
    for (Observer<IMediaStream> *observer : GetObservers()) {
        // Stream observers attach through StreamNotify::Listen only.
        list.push_back(static_cast<StreamNotify *>(observer));
    }
    return list;
}

void MediaStream::RunStatusNotify(State state)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    if (state == runStatus) {
        return;
    }
    runStatus = state;
    for (StreamNotify *observer : NotifyList()) {
        observer->OnRunStatus(*this, state);
    }
}

void MediaStream::ResolutionNotify(unsigned updateType)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    std::vector<StreamNotify *> list = NotifyList();
    MediaLogger::LogPrint(MediaLogger::INFO, "ResolutionNotify", "MediaStream", __LINE__,
                          "RecvResolution, Stream[0x%x] has %u observers, updateType[%u].", streamId,
                          static_cast<unsigned>(list.size()), updateType);
    for (StreamNotify *observer : list) {
        observer->OnResolution(*this, updateType);
    }
}

void MediaStream::SourceUpdateNotify(unsigned sourceDevice, unsigned targetDevice)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    for (StreamNotify *observer : NotifyList()) {
        observer->OnSourceUpdate(*this, sourceDevice, targetDevice);
    }
}

// ---- MediaStreamGroup ----

MediaStreamGroup::MediaStreamGroup(int type, int capacity)
    : groupType(type), slots(static_cast<size_t>(capacity > 0 ? capacity : 0), nullptr)
{
}

MediaStreamGroup::~MediaStreamGroup() = default;

MediaStream *MediaStreamGroup::CreateStream()
{
    return nullptr;
}

MediaStream *MediaStreamGroup::CreateStream(unsigned)
{
    return nullptr;
}

MediaStream *MediaStreamGroup::CreateStream(int)
{
    return nullptr;
}

MediaStream *MediaStreamGroup::CreateStreamFromSource(int)
{
    return nullptr;
}

MediaStream *MediaStreamGroup::ForkStreamFromStreamId(unsigned)
{
    return nullptr;
}

void MediaStreamGroup::DestoryStream(unsigned) {}
void MediaStreamGroup::FlushStreamsDisplay(const std::vector<unsigned> &) {}

MediaStreamGroup *MediaStreamGroup::GetGroup(int type)
{
    auto it = mediaStreamGroup.find(type);
    return it == mediaStreamGroup.end() ? nullptr : it->second;
}

int MediaStreamGroup::RegisterGroup(MediaStreamGroup &group)
{
    if (mediaStreamGroup.count(group.groupType) != 0) {
        return -1;
    }
    mediaStreamGroup[group.groupType] = &group;
    return 0;
}

unsigned MediaStreamGroup::GenerateId()
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    auto free = std::find(slots.begin(), slots.end(), nullptr);
    if (free == slots.end()) {
        return 0;
    }
    uint32_t n = 0;
    {
        // One table for every group: groups number their streams on different threads.
        static std::mutex counterLock;
        std::lock_guard<std::mutex> counterGuard(counterLock);
        n = idCounters[groupType]++;
    }
    uint32_t slot = static_cast<uint32_t>(free - slots.begin());
    return slot | ((n + 1u) << 28) | (static_cast<uint32_t>(groupType) & kTypeMask);
}

void MediaStreamGroup::AddStream(MediaStream &stream)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    size_t slot = stream.StreamId() & kSlotMask;
    if (slot < slots.size()) {
        slots[slot] = &stream;
    }
}

void MediaStreamGroup::DelStream(MediaStream &stream)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    size_t slot = stream.StreamId() & kSlotMask;
    if (slot < slots.size() && slots[slot] == &stream) {
        slots[slot] = nullptr;
    }
}

MediaStream *MediaStreamGroup::GetStream(unsigned id)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    size_t slot = id & kSlotMask;
    if (slot >= slots.size() || (id & kTypeMask) != static_cast<unsigned>(groupType)) {
        return nullptr;
    }
    MediaStream *stream = slots[slot];
    return stream != nullptr && stream->StreamId() == id ? stream : nullptr;
}

std::vector<MediaStream *> MediaStreamGroup::GetStreamByType(int)
{
    std::lock_guard<std::recursive_mutex> guard(mutex);
    return slots;
}

MediaStream *MediaStreamGroup::GetAvailableStream() const
{
    for (MediaStream *stream : slots) {
        if (stream != nullptr) {
            return stream;
        }
    }
    return nullptr;
}

void MediaStreamGroup::CleanUp()
{
    for (MediaStream *&stream : slots) {
        MediaStream *doomed = stream;
        // The stream's destructor frees its own slot; the slot is cleared first so a stream
        // built with a foreign id cannot leave it behind.
        stream = nullptr;
        delete doomed;
    }
}

void MediaStreamGroup::Shutdown()
{
    CleanUp();
    int type = groupType;
    auto it = mediaStreamGroup.find(type);
    if (it == mediaStreamGroup.end()) {
        return;
    }
    MediaStreamGroup *registered = it->second;
    mediaStreamGroup.erase(it);
    delete registered;
}
