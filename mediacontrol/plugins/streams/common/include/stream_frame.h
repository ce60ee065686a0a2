// What every stream plug-in does alike: its three entry points driven by one table of stream
// groups, the creation steps a group runs for a new stream with the group's own failure texts,
// the printed stream block, and the calls of a stream's observers.
//
// The frame is compiled into each stream plug-in with hidden visibility, so every plug-in
// carries its own copy and exports nothing beyond its entry points. The groups belong to the
// object model's group registry once registered: the frame keeps no pointer to them.
#ifndef STREAM_FRAME_H
#define STREAM_FRAME_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "media_logger.h"
#include "media_module.h"
#include "media_stream.h"

#define STREAM_LOG(level, function, unit, ...) \
    MediaLogger::LogPrint(MediaLogger::level, function, unit, __LINE__, __VA_ARGS__)

namespace stream_frame {

// One stream type of a library: its group is made with (type, maximum streams).
struct GroupRow {
    uint32_t type;
    int maxStreams;
    // Makes the group with non-throwing allocation; null when it cannot.
    MediaStreamGroup *(*create)(int type, int maxStreams);
};

// Whether a library registers a group before it reports the type or after.
enum class Order { RegisterThenAppend, AppendThenRegister };

struct Library {
    const GroupRow *rows;
    size_t rowCount;
    Order order;
    // The types the library reports to the query, in order; null: the rows' types in order.
    const uint32_t *queryTypes = nullptr;
    size_t queryCount = 0;
};

// Appends the library's query types.
void Query(const Library &library, std::vector<uint32_t> *types);
// Makes, registers and reports one group per row; a group that cannot be made is skipped. 0.
int Load(const Library &library, LoadInfo *info);
// Shuts the group of the type down (its streams are deleted without a stop), if it exists.
void Unload(uint32_t type);

// What a failure text of a group prints after it.
enum class Args {
    None,    // nothing
    Id,      // the new stream id
    TypeId,  // the group type, then the new stream id
    Result,  // the failed step's result
};

struct Text {
    const char *text;
    Args args;
};

// The group's texts of one creator, logged at ERROR under the creator's name.
struct CreatorTexts {
    const char *function;
    const char *unit;
    const char *noFreeId;
    const char *noMemory;
    Text noController;
    // Null text: the stream class has no connection step; empty text: the step logs its own
    // failures.
    Text noConnection;
};

void LogText(const CreatorTexts &texts, const Text &text, int groupType, unsigned streamId, int line, int result = 0);

// The creation steps of every creating group operation: an id, the stream, its controllers
// (make(stream) != 0 fails), its queue connection where it has one (connect(stream) != 0
// fails). A failed step releases the half-built stream, which leaves no slot and no control.
// The controllers are made without the stream's observer lock: no event reaches the stream
// before it subscribes to a control, and a control's media takes its own lock while opening,
// the same lock under which the control later tells its events to the stream, which then takes
// the observer lock; holding both the other way round could deadlock.
template <typename Stream, typename Make, typename Connect>
Stream *CreateStream(MediaStreamGroup &group, const CreatorTexts &texts, Make make, Connect connect)
{
    unsigned id = group.GenerateId();
    if (id == 0) {
        MediaLogger::LogPrint(MediaLogger::ERROR, texts.function, texts.unit, __LINE__, "%s", texts.noFreeId);
        return nullptr;
    }
    Stream *stream = new (std::nothrow) Stream(group, id);
    if (stream == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, texts.function, texts.unit, __LINE__, "%s", texts.noMemory);
        return nullptr;
    }
    if (make(*stream) != 0) {
        LogText(texts, texts.noController, group.GroupType(), id, __LINE__);
        stream->Release();
        return nullptr;
    }
    int connected = 0;
    if (texts.noConnection.text != nullptr && (connected = connect(*stream)) != 0) {
        LogText(texts, texts.noConnection, group.GroupType(), id, __LINE__, connected);
        stream->Release();
        return nullptr;
    }
    return stream;
}

// A creator the group does not offer: logged at ERROR, no stream.
MediaStream *NotSupported(const char *function, const char *unit, const char *text);

// "[<header>]\r\n" and one data line formatted into 128 bytes; when the line does not fit or
// cannot be formatted, "get <header> param failed!".
std::string PrintBlock(const char *header, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Calls call(observer) on each stream observer in list order, under the stream's observer
// lock, over a copy of the list (an observer may quit during the call).
template <typename Call>
void TellObservers(MediaStream &stream, Call call)
{
    std::lock_guard<std::recursive_mutex> guard(stream.SubjectMutex());
    std::vector<Observer<IMediaStream> *> copy = stream.GetObservers();
    for (Observer<IMediaStream> *observer : copy) {
        // Stream observers attach through StreamNotify::Listen only.
        call(*static_cast<StreamNotify *>(observer));
    }
}

// The stream's run state read under its observer lock, under which the state is written: for
// the events of controls, media and configuration that arrive on threads of their own.
inline IMediaStream::State RunStatusOf(MediaStream &stream)
{
    std::lock_guard<std::recursive_mutex> guard(stream.SubjectMutex());
    return stream.RunStatus();
}

// Connects a codec and an RTP channel through the queue: both sides get the list {queue, the
// channel's buffer pool queue} (the queue alone when the channel has no interface); their
// results are not examined.
void ConnectThroughChannel(MediaControl &codec, MediaControl &rtpChannel, unsigned queue);

// Deletes the stream of the id when the group holds it: what every group's DestoryStream does.
void DestroyInGroup(MediaStreamGroup &group, unsigned streamId);

// The group of the stream's type destroys the stream; after this the stream is gone.
void DestroySelf(MediaStream &stream);

} // namespace stream_frame

// The library's three entry points, driven by library (a stream_frame::Library).
#define STREAM_FRAME_ENTRY_POINTS(library)                                                             \
    MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types) \
    {                                                                                                  \
        stream_frame::Query(library, types);                                                          \
    }                                                                                                  \
    MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)                               \
    {                                                                                                  \
        return stream_frame::Load(library, info);                                                     \
    }                                                                                                  \
    MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)                             \
    {                                                                                                  \
        stream_frame::Unload(type);                                                                   \
    }

#endif
