// What the stream plug-ins' server tests share with their control plug-in, which stands in for
// the device and codec plug-ins the streams chain: the four source devices, the video encoder
// and decoder, the screen device with one output port, the display device, the mouse encoder
// and decoder, the transfer device, the virtual-in device and the virtual camera out device,
// the audio encoder and decoder, the microphone and speaker media, the video source media with
// a current source, the HDMI, Type-C and OPS capture inputs with one port each, the
// virtual input's pictures, and the presentation encode stream types whose streams note the events
// other streams send them.
// Every control call is noted in the script in order; the script says which calls fail and
// what the encoder reports. The plug-in registers a media object of type kStrmTestScriptType
// whose Interfaces() is the script.
#ifndef STRMTEST_CONTROLS_H
#define STRMTEST_CONTROLS_H

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class MediaControl;

constexpr uint32_t kStrmTestScriptType = 0x7E50000;
// The screen device's one output port (video port 0).
constexpr uint32_t kStrmTestScreenPort = 0x1050001;
// Decoder queues are numbered from here.
constexpr uint32_t kStrmTestFirstDecQueue = 0x7400;
// The audio decoder's channel id.
constexpr uint32_t kStrmTestAudioDecChannel = 0x33;
// The video source media's ports (named in the script's sourceNames).
constexpr uint32_t kStrmTestVideoSourcePort1 = 0x10b0001;
constexpr uint32_t kStrmTestVideoSourcePort2 = 0x10b0002;
// The capture inputs' ports: names "HDMI IN", "TYPE-C", "OPS", video ports 3, 4, 6, linked.
constexpr uint32_t kStrmTestHdmiPort = 0x1030001;
constexpr uint32_t kStrmTestTypeCPort = 0x1090001;
constexpr uint32_t kStrmTestOpsPort = 0x10a0001;

struct StrmTestScript {
    std::mutex lock;
    // One line per control call, in order ("<media> <operation> <details>").
    std::vector<std::string> events;
    // Calls that fail: "<media> <operation>" (for example "encoder OnStart", "display SubmitDisplay").
    std::set<std::string> failing;
    // What the encoder's UpdateFromVideoCodec reports, and its result.
    // Codec queues made in the server's real queue map instead of numbered from
    // kStrmTestFirstDecQueue (for the real media-process service).
    bool realQueues = false;
    uint32_t originBitRate = 0;
    uint32_t bitRate = 0;
    int fillResult = 0;

    // The microphone media: device names by id (GetMicrophoneInfo; unknown ids fail), input
    // ports by name (GetPortIdByName, -1 otherwise) and the virtual inputs by device id.
    std::map<uint32_t, std::string> micNames;
    std::map<std::string, int32_t> micPorts;
    std::map<uint32_t, int32_t> virtualMicPorts;
    // The speaker media: output ports by device id (GetSpeakerInfo; unknown ids fail).
    std::map<uint32_t, uint32_t> speakerPorts;
    // The video source media's current source port (0: none).
    uint32_t currentSource = 0;
    // Capture inputs whose control stays in status 0 (waiting for a resolution) when opened,
    // and those that report no resolution (width and height 0).
    std::set<uint32_t> waitingInputs;
    std::set<uint32_t> noResolution;
    // Whether the display controls show the motion-fluency mode, and the mode of the last view
    // a display control was given.
    bool memc = false;
    uint32_t lastViewMode = 0;

    // Set by the plug-in: a decoder control tells its observers (from the calling thread).
    void (*decoderStatus)(MediaControl &decoder, bool decoding) = nullptr;
    // The audio encoder control tells its observers the audio service's bandwidth.
    void (*audioBandwidth)(MediaControl &encoder, int32_t bandwidth) = nullptr;
    // The video source media tells its observers that the current source changed.
    void (*sourceChange)(uint32_t oldDeviceId, uint32_t newDeviceId) = nullptr;
    // The capture control of the device tells its observers that its source changed.
    void (*captureUpdate)(uint32_t deviceId, unsigned updateType) = nullptr;
    // The media of the device's type tells its observers of an unplug (state 0) or a plug.
    void (*devicePlugin)(uint32_t deviceId, uint32_t state) = nullptr;
    void (*decoderFrameRequest)(MediaControl &decoder) = nullptr;

    void Note(const std::string &text)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(text);
    }
    bool Fails(const std::string &call)
    {
        std::lock_guard<std::mutex> guard(lock);
        return failing.count(call) != 0;
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        events.clear();
        failing.clear();
        originBitRate = 0;
        bitRate = 0;
        fillResult = 0;
    }
    // Forgets the device tables as well (at every load of the plug-in).
    void Reset()
    {
        Clear();
        std::lock_guard<std::mutex> guard(lock);
        micNames.clear();
        micPorts.clear();
        virtualMicPorts.clear();
        speakerPorts.clear();
        currentSource = 0;
        waitingInputs.clear();
        noResolution.clear();
        memc = false;
        lastViewMode = 0;
    }
};

#endif
