// The stream groups of the audio stream plug-in, one per stream type.
#ifndef AUDIO_STREAM_GROUPS_H
#define AUDIO_STREAM_GROUPS_H

#include "media_stream.h"

class AudioDecStreamGroup : public MediaStreamGroup {
public:
    AudioDecStreamGroup(int type, int maxStreams) : MediaStreamGroup(type, maxStreams) {}
    MediaStream *CreateStream() override;
    MediaStream *CreateStream(int fork) override;
    MediaStream *CreateStreamFromSource(int sourceType) override;
    void DestoryStream(unsigned streamId) override;
};

class AudioEncStreamGroup : public MediaStreamGroup {
public:
    AudioEncStreamGroup(int type, int maxStreams) : MediaStreamGroup(type, maxStreams) {}
    MediaStream *CreateStream() override;
    MediaStream *CreateStream(unsigned deviceId) override;
    MediaStream *CreateStream(int fork) override;
    MediaStream *CreateStreamFromSource(int sourceType) override;
    void DestoryStream(unsigned streamId) override;
};

// The transfer groups create their streams on a microphone or speaker device id only.
template <typename Stream>
class AudioTransferStreamGroup : public MediaStreamGroup {
public:
    AudioTransferStreamGroup(int type, int maxStreams) : MediaStreamGroup(type, maxStreams) {}
    MediaStream *CreateStream() override;
    MediaStream *CreateStream(unsigned deviceId) override;
    MediaStream *CreateStream(int fork) override;
    MediaStream *CreateStreamFromSource(int sourceType) override;
    void DestoryStream(unsigned streamId) override;
};

class AudioEncTransferStream;
class AudioDecTransferStream;
using AudioEncTransferStreamGroup = AudioTransferStreamGroup<AudioEncTransferStream>;
using AudioDecTransferStreamGroup = AudioTransferStreamGroup<AudioDecTransferStream>;

#endif
