// The stream groups of the mouse stream plug-in, one per stream type.
#ifndef MOUSE_STREAM_GROUPS_H
#define MOUSE_STREAM_GROUPS_H

#include "media_stream.h"

class MouseEncStreamGroup : public MediaStreamGroup {
public:
    MouseEncStreamGroup(int type, int maxStreams) : MediaStreamGroup(type, maxStreams) {}
    MediaStream *CreateStream() override;
    MediaStream *CreateStream(int value) override;
    MediaStream *CreateStreamFromSource(int sourceType) override;
    MediaStream *ForkStreamFromStreamId(unsigned streamId) override;
    void DestoryStream(unsigned streamId) override;
};

// The decode groups create their streams on a previous stream that has a video decoder: by its
// id, or (CreateStream(int)) as the first stream of a stream type.
class MouseDecStreamGroup : public MediaStreamGroup {
public:
    MouseDecStreamGroup(int type, int maxStreams) : MediaStreamGroup(type, maxStreams) {}
    MediaStream *CreateStream() override;
    MediaStream *CreateStream(int streamType) override;
    MediaStream *CreateStreamFromSource(int sourceType) override;
    MediaStream *ForkStreamFromStreamId(unsigned previousId) override;
    void DestoryStream(unsigned streamId) override;
};

class MouseDataDecStreamGroup : public MouseDecStreamGroup {
public:
    MouseDataDecStreamGroup(int type, int maxStreams) : MouseDecStreamGroup(type, maxStreams) {}
    MediaStream *ForkStreamFromStreamId(unsigned previousId) override;
};

// At most one stream: a new one replaces the old.
class MouseTransferStreamGroup : public MediaStreamGroup {
public:
    MouseTransferStreamGroup(int type, int maxStreams) : MediaStreamGroup(type, maxStreams) {}
    MediaStream *CreateStream(int sourceType) override;
    void DestoryStream(unsigned streamId) override;
};

#endif
