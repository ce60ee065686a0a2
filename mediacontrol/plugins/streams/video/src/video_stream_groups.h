// The stream groups of the video stream plug-in: one per stream type, each creating its
// streams with its own failure texts. The decode group also runs the display-mode timer: some
// time after the server named the streams on screen, the views of those that have not decoded
// yet are refreshed with a placeholder picture.
#ifndef VIDEO_STREAM_GROUPS_H
#define VIDEO_STREAM_GROUPS_H

#include <cstdint>
#include <vector>

#include "media_stream.h"
#include "media_sync_callback.h"
#include "media_timer.h"

class VideoEncodeStreamGroup : public MediaStreamGroup {
public:
    VideoEncodeStreamGroup(int type, int maxStreams) : MediaStreamGroup(type, maxStreams) {}
    MediaStream *CreateStream() override;
    MediaStream *CreateStream(unsigned deviceId) override;
    MediaStream *CreateStream(int value) override;
    MediaStream *CreateStreamFromSource(int sourceType) override;
    void DestoryStream(unsigned streamId) override;
};

class VideoDecodeStreamGroup : public MediaStreamGroup {
public:
    // How long the views wait before the refresh.
    static constexpr int kDisplayModeDelayMs = 1500;

    VideoDecodeStreamGroup(int type, int maxStreams);
    ~VideoDecodeStreamGroup() override;
    MediaStream *CreateStream() override;
    MediaStream *CreateStream(int value) override;
    MediaStream *CreateStreamFromSource(int sourceType) override;
    void DestoryStream(unsigned streamId) override;
    void FlushStreamsDisplay(const std::vector<unsigned> &streamIds) override;

private:
    // Runs on the server task.
    void RefreshDisplay();

    std::vector<uint32_t> displayed;
    // Declared before the timer, so that the timer's thread has ended when it goes.
    SyncCallback refresh;
    MediaTimer timer;
};

class VideoLocalLoopStreamGroup : public MediaStreamGroup {
public:
    VideoLocalLoopStreamGroup(int type, int maxStreams) : MediaStreamGroup(type, maxStreams) {}
    // The in-conference loop over the streams of a conference.
    MediaStream *CreateStream() override;
    // The local preview loop on the source type's default device.
    MediaStream *CreateStreamFromSource(int sourceType) override;
    void DestoryStream(unsigned streamId) override;
};

class VideoRemoteLoopStreamGroup : public MediaStreamGroup {
public:
    VideoRemoteLoopStreamGroup(int type, int maxStreams) : MediaStreamGroup(type, maxStreams) {}
    MediaStream *CreateStream() override;
    void DestoryStream(unsigned streamId) override;
};

#endif
