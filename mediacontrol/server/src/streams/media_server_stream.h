// The server's stream layer: its one stream observer, the stream commands over the object
// model's streams, the stream-type names, the creator records and the stream status texts.
#ifndef MEDIA_SERVER_STREAM_H
#define MEDIA_SERVER_STREAM_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "media_stream.h"

// Stream types the server treats specially.
constexpr uint32_t kStreamVideoEnc = 0x4010000;
constexpr uint32_t kStreamVideoDec = 0x4020000;
constexpr uint32_t kStreamPresentationEnc = 0x4030000;
constexpr uint32_t kStreamPresentationDec = 0x4040000;
constexpr uint32_t kStreamAudEnc = 0x4070000;
constexpr uint32_t kStreamAudDec = 0x4080000;
constexpr uint32_t kStreamMouseDec = 0x40d0000;
constexpr uint32_t kStreamMouseDataDec = 0x40e0000;
constexpr uint32_t kStreamLocalDisplay = 0x41a0000;
constexpr uint32_t kStreamVideoLocalLoopback = 0x41e0000;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;

// Every stream the server creates reports to this one observer, which turns what the stream
// tells into media events. It keeps no state of its own and runs on the reporting stream's
// thread, under that stream's lock.
class StreamNotifyImpl : public StreamNotify {
public:
    void OnRunStatus(IMediaStream &stream, IMediaStream::State state) override;
    void OnSourceUpdate(IMediaStream &stream, uint32_t sourceDevice, uint32_t targetDevice) override;
    void FirRequest(IMediaStream &stream) override;
    void FrashFrameRequest(IMediaStream &stream) override;
    void FlowIndication(IMediaStream &stream, std::vector<StreamFlowInfo> flows) override;
    void RateLimit(IMediaStream &stream, uint32_t recvTotalBandwidth) override;
    void FlowRequest(IMediaStream &stream, std::vector<StreamFlowInfo> flows) override;
    void PreviewStatus(IMediaStream &stream, bool runStatus) override;
    void CaptureArea(IMediaStream &stream, StreamRect area) override;
};

// The process-wide observer, made when the library is loaded.
StreamNotifyImpl &MediaStreamObserver();

// Stream commands; all run on the server task. 0 / -1 unless noted.
int MediaCreateStream(uint32_t streamType, uint32_t &streamId);
int MediaCreateStreamFromSource(uint32_t sourceDeviceType, uint32_t streamType, uint32_t &streamId);
int MediaCreateStreamFromDeviceId(uint32_t deviceId, uint32_t streamType, uint32_t &streamId);
int MediaCreateForkStream(uint32_t forkType, uint32_t streamType, uint32_t &streamId);
int MediaCreateForkStreamFromStreamId(uint32_t forkStreamId, uint32_t streamType, uint32_t &streamId);
int MediaStreamUpdateSource(uint32_t streamId, uint32_t deviceId);
int MediaStreamUpdateSourceByStreamId(uint32_t streamId, uint32_t sourceStreamId);
int MediaStreamStart(uint32_t streamId);
void MediaStreamStop(uint32_t streamId);
void MediaSuspendStream(uint32_t streamId);
int MediaFreeStream(uint32_t streamId);
int MediaGetStreamState(uint32_t streamId, int32_t &state);
int MediaGetStreamType(uint32_t streamId, uint32_t &streamType);
// The media type of the stream's source device; 0 when there is none.
uint32_t MediaGetStreamSourceDeviceType(uint32_t streamId);

// Stream parameters by parameter type (the media type of an element of the stream's chain).
// 0 / -1 unless noted.
int MediaStreamSetParam(uint32_t streamId, uint32_t parameterType, const char *text);
int MediaStreamGetParam(uint32_t streamId, uint32_t parameterType, char *buffer, uint32_t length);
int MediaStreamGetParamByStreamIdAndType(uint32_t parameterType, uint32_t streamId, char *buffer, uint32_t length);
struct MediaStreamParamEntry {
    uint32_t streamId;
    uint32_t mediaType;
};
// The parameters of many streams as one JSON document {"parameters": [...]}; the text and its
// terminator must fit into length bytes.
int MediaStreamGetParameters(const MediaStreamParamEntry *entries, uint32_t count, char *buffer, uint32_t length);
// The stream's SetParameters result, or -1.
int MediaStreamSetParameters(uint32_t streamId, const char *text);
// record: the crypto parameter record; zero when this returns.
int MediaStreamSetCryptoParam(uint32_t streamId, uint8_t *record);
// Hands text to the stream's SetParameters as a parameter set; its result.
int MediaStreamApplyText(IMediaStream &stream, const std::string &text);
// The parameter types of the setter table, in no particular order.
std::vector<uint32_t> MediaStreamSetterTypes();

// Preview, display and stream commands.
constexpr uint32_t kDisplayViewRecordLen = 48;
constexpr uint32_t kStopDisplayEntryLen = 16;
constexpr uint32_t kViewChangeEntryLen = 8;
class DisplayViewParam;
class IDisplayControl;
// The view parameters of a display view record (kDisplayViewRecordLen bytes).
void MediaFillDisplayView(const uint8_t *record, bool display, DisplayViewParam &view);
// record: a display view record. The stream's StartPreview result, or -1.
int MediaStartStreamPreview(uint32_t streamId, const uint8_t *record);
void MediaStopStreamPreview(uint32_t streamId);
// records: count display view records. The display submit result, or -1.
int MediaStartStreamsDisplay(uint32_t count, const uint8_t *records);
// entries: count entries of kStopDisplayEntryLen bytes.
void MediaStopStreamsDisplay(uint32_t count, const uint8_t *entries);
// entries: count entries of kViewChangeEntryLen bytes. 0.
int MediaNotifyViewChange(uint32_t count, const uint8_t *entries);
// text: a JSON command of length bytes with its terminator. The command's result, or -1.
int MediaStreamControl(uint32_t streamId, const char *text, uint32_t length);
// The display interface of the screen device's output port 0, or null.
IDisplayControl *GetDisplayInterface();
// Held while the display interface applies the views.
std::mutex &MediaDisplayMutex();
// The display map: display id → the stream last shown there.
std::vector<std::pair<uint64_t, uint32_t>> MediaDisplayMapForTest();
void MediaClearDisplayMapForTest();

// Stream-type names and creator records.
std::string MediaStreamTypeName(uint32_t streamType);
const std::vector<std::pair<uint32_t, std::string>> &MediaStreamTypeTable();
void MediaRecordStreamCreator(uint32_t streamId, const std::string &creator);
void MediaEraseStreamCreator(uint32_t streamId);
void MediaFreeStreamCreateByConf(const std::string &creator);
// The creator records, oldest first.
std::vector<std::pair<uint32_t, std::string>> MediaStreamCreators();
void MediaClearStreamCreatorsForTest();
std::string MediaStreamStatusText(IMediaStream &stream);
void MediaPrintAppStreamInfo(uint32_t streamId);

#endif
