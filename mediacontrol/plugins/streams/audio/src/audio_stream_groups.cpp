#include "audio_stream_groups.h"

#include <type_traits>

#include "audio_streams.h"
#include "stream_frame.h"

namespace {

const char *const kDecUnit = "AudioDecStreamGroup";
const char *const kEncUnit = "AudioEncStreamGroup";
const char *const kEncTransferUnit = "AudioEncTransferStreamGroup";
const char *const kDecTransferUnit = "AudioDecTransferStreamGroup";

const stream_frame::CreatorTexts kDec = {
    "CreateStream",
    kDecUnit,
    "the number of stream exceeds the maximum.",
    "audio new dec stream failed!",
    {"audio dec create controller failed!", stream_frame::Args::None},
    {"audio dec connect failed:%#x!", stream_frame::Args::Result},
};

const stream_frame::CreatorTexts kEnc = {
    "CreateStream",
    kEncUnit,
    "audio enc stream, get streamId failed!",
    "audio new enc stream failed!",
    {"stream init err.", stream_frame::Args::None},
    {nullptr, stream_frame::Args::None},
};

const stream_frame::CreatorTexts kEncTransfer = {
    "CreateStream",
    kEncTransferUnit,
    "audio enc stream, get streamId failed!",
    "audio new enc stream failed!",
    {"stream init err.", stream_frame::Args::None},
    {nullptr, stream_frame::Args::None},
};

const stream_frame::CreatorTexts kDecTransfer = {
    "CreateStream",
    kDecTransferUnit,
    "audio dec transfer stream, get streamId failed!",
    "audio new dec transfer stream failed!",
    {"stream init err.", stream_frame::Args::None},
    {nullptr, stream_frame::Args::None},
};

int NoConnection(MediaStream &)
{
    return 0;
}

} // namespace

// ---- AudioDecStreamGroup ----

MediaStream *AudioDecStreamGroup::CreateStream()
{
    return stream_frame::CreateStream<AudioDecStream>(
        *this, kDec, [](AudioDecStream &s) { return s.CreateController(); },
        [](AudioDecStream &s) { return s.ConnectControllers(); });
}

MediaStream *AudioDecStreamGroup::CreateStream(int)
{
    return stream_frame::NotSupported("CreateStream", kDecUnit, "create fork is not supported!");
}

MediaStream *AudioDecStreamGroup::CreateStreamFromSource(int)
{
    return stream_frame::NotSupported("CreateStreamFromSource", kDecUnit, "create from source is not supported!");
}

void AudioDecStreamGroup::DestoryStream(unsigned streamId)
{
    stream_frame::DestroyInGroup(*this, streamId);
}

// ---- AudioEncStreamGroup ----

MediaStream *AudioEncStreamGroup::CreateStream()
{
    return CreateStream(static_cast<unsigned>(kAudioMicDevice));
}

MediaStream *AudioEncStreamGroup::CreateStream(unsigned deviceId)
{
    return stream_frame::CreateStream<AudioEncStream>(
        *this, kEnc, [deviceId](AudioEncStream &s) { return s.CreateController(deviceId); }, NoConnection);
}

MediaStream *AudioEncStreamGroup::CreateStream(int)
{
    return stream_frame::NotSupported("CreateStream", kEncUnit, "not support.");
}

MediaStream *AudioEncStreamGroup::CreateStreamFromSource(int)
{
    return stream_frame::NotSupported("CreateStreamFromSource", kEncUnit, "not support.");
}

void AudioEncStreamGroup::DestoryStream(unsigned streamId)
{
    stream_frame::DestroyInGroup(*this, streamId);
}

// ---- the transfer groups ----

namespace {

template <typename Stream>
const char *TransferUnit()
{
    return std::is_same<Stream, AudioEncTransferStream>::value ? kEncTransferUnit : kDecTransferUnit;
}

} // namespace

template <typename Stream>
MediaStream *AudioTransferStreamGroup<Stream>::CreateStream()
{
    return stream_frame::NotSupported("CreateStream", TransferUnit<Stream>(), "not support.");
}

template <typename Stream>
MediaStream *AudioTransferStreamGroup<Stream>::CreateStream(unsigned deviceId)
{
    const stream_frame::CreatorTexts &texts =
        std::is_same<Stream, AudioEncTransferStream>::value ? kEncTransfer : kDecTransfer;
    return stream_frame::CreateStream<Stream>(
        *this, texts, [deviceId](Stream &s) { return s.CreateController(deviceId); }, NoConnection);
}

template <typename Stream>
MediaStream *AudioTransferStreamGroup<Stream>::CreateStream(int)
{
    return stream_frame::NotSupported("CreateStream", TransferUnit<Stream>(), "not support.");
}

template <typename Stream>
MediaStream *AudioTransferStreamGroup<Stream>::CreateStreamFromSource(int)
{
    return stream_frame::NotSupported("CreateStreamFromSource", TransferUnit<Stream>(), "not support.");
}

template <typename Stream>
void AudioTransferStreamGroup<Stream>::DestoryStream(unsigned streamId)
{
    stream_frame::DestroyInGroup(*this, streamId);
}

template class AudioTransferStreamGroup<AudioEncTransferStream>;
template class AudioTransferStreamGroup<AudioDecTransferStream>;
