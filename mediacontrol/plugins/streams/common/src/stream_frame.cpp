/*
 * Carries out the plug-in entry points over a library's table of stream groups, and holds the
 * logging, printing, queue connection and deletion that the groups share. Load turns rows into
 * registered groups, and from then on a group is found again by its type through the registry, as
 * Unload and DestroySelf do. Nothing here keeps state between calls, so a plug-in's behaviour
 * comes from its table and its texts.
 */
#include "stream_frame.h"

#include <cstdarg>
#include <cstdio>

#include "rtp_channel_interface.h"

namespace stream_frame {

void Query(const Library &library, std::vector<uint32_t> *types)
{
    if (types == nullptr) {
        return;
    }
    // A non-null list replaces the rows entirely: with queryCount 0 the library reports no types,
    // even if it has rows.
    if (library.queryTypes != nullptr) {
        types->insert(types->end(), library.queryTypes, library.queryTypes + library.queryCount);
        return;
    }
    for (size_t i = 0; i < library.rowCount; ++i) {
        types->push_back(library.rows[i].type);
    }
}

int Load(const Library &library, LoadInfo *info)
{
    if (info == nullptr) {
        return -1;
    }
    for (size_t i = 0; i < library.rowCount; ++i) {
        const GroupRow &row = library.rows[i];
        MediaStreamGroup *group = row.create(static_cast<int>(row.type), row.maxStreams);
        if (group == nullptr) {
            continue;
        }
        if (library.order == Order::AppendThenRegister) {
            info->registeredTypes.push_back(row.type);
        }
        if (MediaStreamGroup::RegisterGroup(*group) != 0) {
            // A group of the type is registered already (a second load of the library): this
            // one would be reachable from nowhere, and the type is not this load's.
            delete group;
            // The type pushed just above is still the last entry, so pop_back takes back this
            // row's type and leaves those of earlier rows.
            if (library.order == Order::AppendThenRegister) {
                info->registeredTypes.pop_back();
            }
            continue;
        }
        if (library.order == Order::RegisterThenAppend) {
            info->registeredTypes.push_back(row.type);
        }
    }
    // Skipped rows do not change the result; which types were loaded shows only in
    // registeredTypes.
    return 0;
}

void Unload(uint32_t type)
{
    MediaStreamGroup *group = MediaStreamGroup::GetGroup(static_cast<int>(type));
    if (group != nullptr) {
        group->Shutdown();
    }
}

void LogText(const CreatorTexts &texts, const Text &text, int groupType, unsigned streamId, int line, int result)
{
    if (text.text == nullptr || text.text[0] == '\0') {
        return;
    }
    // Except for None, the text is itself the printf format, so its conversions must match its
    // Args: one unsigned for Id and Result, two for TypeId. A None text goes through "%s", so a
    // percent sign in it prints as it stands.
    switch (text.args) {
    case Args::None:
        MediaLogger::LogPrint(MediaLogger::ERROR, texts.function, texts.unit, line, "%s", text.text);
        break;
    case Args::Id: {
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, text.text, streamId);
        MediaLogger::LogPrint(MediaLogger::ERROR, texts.function, texts.unit, line, "%s", buffer);
        break;
    }
    case Args::Result: {
        char buffer[256];
        // The cast prints a negative result as its unsigned value: -1 under %x gives ffffffff.
        std::snprintf(buffer, sizeof buffer, text.text, static_cast<unsigned>(result));
        MediaLogger::LogPrint(MediaLogger::ERROR, texts.function, texts.unit, line, "%s", buffer);
        break;
    }
    case Args::TypeId: {
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, text.text, static_cast<unsigned>(groupType), streamId);
        MediaLogger::LogPrint(MediaLogger::ERROR, texts.function, texts.unit, line, "%s", buffer);
        break;
    }
    }
}

MediaStream *NotSupported(const char *function, const char *unit, const char *text)
{
    MediaLogger::LogPrint(MediaLogger::ERROR, function, unit, __LINE__, "%s", text);
    return nullptr;
}

std::string PrintBlock(const char *header, const char *format, ...)
{
    char line[128];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the full length without the terminator, so 127 characters still fit and
    // 128 count as cut off.
    if (n < 0 || static_cast<size_t>(n) >= sizeof line) {
        return std::string("get ") + header + " param failed!";
    }
    return std::string("[") + header + "]\r\n" + line;
}

void ConnectThroughChannel(MediaControl &codec, MediaControl &rtpChannel, unsigned queue)
{
    std::vector<unsigned> queues{queue};
    // The cast is unchecked: rtpChannel must be a control whose interface, if it has one, is an
    // RtpInterface.
    auto *rtp = static_cast<RtpInterface *>(rtpChannel.Interfaces());
    if (rtp != nullptr) {
        queues.push_back(rtp->GetBufferPoolQueue());
    }
    codec.ConnectQueue(queues, rtpChannel);
    rtpChannel.ConnectQueue(queues, codec);
}

void DestroyInGroup(MediaStreamGroup &group, unsigned streamId)
{
    MediaStream *stream = group.GetStream(streamId);
    if (stream != nullptr) {
        delete stream;
    }
}

void DestroySelf(MediaStream &stream)
{
    MediaStreamGroup *group = MediaStreamGroup::GetGroup(stream.StreamType());
    if (group != nullptr) {
        // The id is read before the call, and stream is not touched after it, since the reference
        // may then dangle.
        group->DestoryStream(stream.StreamId());
    }
}

} // namespace stream_frame
