// The video port notifications: engine port records built byte by byte reach the device media
// that own the ports, the mutex-group media, the screen input and the decoder, with the log
// and system log lines of the inputs and outputs.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "media_absent_interfaces.h"
#include "media_device.h"
#include "media_video_port.h"
#include "media_video_server.h"
#include "port_env.h"
#include "screen_in_interface.h"
#include "video_codec_interface.h"

using port_test::Log;

namespace {

// Guards g_calls, which is touched only through Note and Take. A new helper that reads or changes
// the list has to take this lock as well, because a notification may be noted from a thread other
// than the test's.
std::mutex g_lock;
std::vector<std::string> g_calls;

void Note(const std::string &call)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls.push_back(call);
}

// Hands over the notes and leaves the list empty, so each check sees just what arrived since the
// previous Take. A test that skips a Take finds the older notes at the front of its next
// comparison.
std::vector<std::string> Take()
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<std::string> out;
    out.swap(g_calls);
    return out;
}

// The # flag puts 0x before a nonzero value, so 0x1030000 prints as "0x1030000", while zero prints
// as plain "0". The longest result, ten characters and the terminator, fits the 16 bytes.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%#x", value);
    return text;
}

// A device media that notes the records and errors it receives.
class PortDevice : public MediaDevice {
public:
    explicit PortDevice(uint32_t type) : MediaDevice(static_cast<int>(type), "port_test") {}
    // Creates a port under the device id and gives it the video port number that the engine
    // records carry. Returning the port lets a test go on to set its state, as the output test
    // does with SetLinkState.
    PortInfo *Add(uint32_t deviceId, uint32_t videoPort, bool output = false)
    {
        PortInfo *port = AddDevicePort(deviceId);
        // The number is set through JSON: video port 2 gives {"videoPort":2,"deviceName":"P2"}.
        // Lookups such as GetPortIn(2) in the tests rely on it, not on the device id.
        port->UpdateDeviceInfo("{\"videoPort\":" + std::to_string(videoPort) + ",\"deviceName\":\"P" +
                               std::to_string(videoPort) + "\"}");
        port->SetIsOutput(output);
        return port;
    }
    void RecvPluginEvent(uintptr_t value) override { Note(Hex(static_cast<uint32_t>(Type())) + " plug " + Record(value)); }
    void RecvResolutionEvent(uintptr_t value) override
    {
        Note(Hex(static_cast<uint32_t>(Type())) + " format " + Record(value));
    }
    // The device id is noted in hex and the code in decimal, as in "0x1010000 error 0x1010001
    // 16010022".
    void OnRecvErrorEvent(unsigned deviceId, unsigned code) override
    {
        Note(Hex(static_cast<uint32_t>(Type())) + " error " + Hex(deviceId) + " " + std::to_string(code));
    }
    // The record is the notification's: its first word is the port.
    static std::string Record(uintptr_t value)
    {
        uint32_t port = 0;
        // The value is an address, so the port is copied out during the call and only text is
        // kept; the note stays valid after the record's bytes are gone. memcpy also makes no
        // demand on the record's alignment.
        std::memcpy(&port, reinterpret_cast<const void *>(value), sizeof(port));
        return std::to_string(port);
    }
};

// Being a PortDevice too, it notes plug events under its own type, which lets a test compare its
// place in the order with that of the port's owner.
class MutexDevice : public PortDevice, public MutexGroupInterface {
public:
    MutexDevice() : PortDevice(kDeviceMutexGroup) {}
    // The cast has to come before the conversion to void*. With several base classes the interface
    // part may lie at another address than the object, and a void* can only be cast back to the
    // exact type it was made from.
    void *Interfaces() override { return static_cast<MutexGroupInterface *>(this); }
    void RecvThirdPartyUsage(uint32_t port, bool inUse) override
    {
        Note("mutex usage " + std::to_string(port) + " " + std::to_string(inUse));
    }
    std::vector<PortInfo *> GetMutexPortList(uint32_t) override { return {}; }
};

class ScreenIn : public Media, public IScreenInManager {
public:
    ScreenIn() : Media(static_cast<int>(kDeviceScreenIn), "screen_in_test") {}
    void *Interfaces() override { return static_cast<IScreenInManager *>(this); }
    int UpdateSource(uint32_t) override { return 0; }
    uint32_t GetScreenInDeviceId(uint32_t) override { return 0; }
    int SetFilterWindow(uint32_t, uintptr_t, bool) override { return 0; }
    void NotifyPortEvent(int32_t event, int32_t data, int32_t screenIndex) override
    {
        Note("screen " + std::to_string(event) + " " + std::to_string(data) + " " + std::to_string(screenIndex));
    }
    // The tests count on this 4: a capture event on port 6 is expected with screen index 2, and
    // one on port 3, below the first port, with index 0.
    int32_t GetFirstVideoPort() override { return 4; }
};

class VideoSource : public Media, public VideoSourceInterface {
public:
    // The port is borrowed from the device that owns it, so the source must not be asked for it
    // once that device has dropped the port.
    explicit VideoSource(PortInfo *current) : Media(static_cast<int>(kDeviceVideoSource), "source_test"), current(current) {}
    void *Interfaces() override { return static_cast<VideoSourceInterface *>(this); }
    PortInfo *GetCurSourceInfo() override { return current; }
    int OnLogicLinkStateChange(int) override { return 0; }
    int VideoSourceUpdate(uint32_t) override { return 0; }
    PortInfo *current;
};

// The defaults describe an HDMI input that is plugged in and runs 1920x1080 at 60 Hz; a test
// changes just the fields its case is about.
struct Vi {
    uint32_t port = 2;
    const char *name = "HDMI2";
    uint32_t decoder = 0;
    // Selects the device media: in these tests 3 leads to 0x1030000, 0 to 0x1010000 and 16 to
    // 0x1120000, whatever the port number is.
    uint32_t type = 3;
    // Read differently by the two notifications. For a plug, 1 is in and 0 is out; for a pixel
    // format, 1 gives a format line, 2 an unsupported pixel and 3 no signal.
    uint32_t status = 1;
    uint8_t cover = 0;
    uint32_t width = 1920;
    uint32_t height = 1080;
    uint32_t fps = 60;
    uint32_t x = 5;
    uint32_t y = 6;
    uint8_t progressive = 1;
};

// Writes the word in host byte order at any offset, aligned or not. The four bytes must already
// lie inside the vector, since nothing here grows it.
void Put(std::vector<uint8_t> &r, size_t offset, uint32_t value)
{
    std::memcpy(r.data() + offset, &value, sizeof(value));
}

std::vector<uint8_t> ViRecord(const Vi &vi)
{
    // The filler is nonzero on purpose of the check: a field read from an offset that is not set
    // below yields 0xEE bytes and not a harmless zero.
    std::vector<uint8_t> r(kViPortInfoLen, 0xEE);
    Put(r, 0, vi.port);
    // The name field covers bytes 4 to 67. It is cleared first because the copy below brings no
    // terminator, and "HDMI2" would otherwise run on into the filler. A name must stay under 64
    // characters to keep a closing zero.
    std::memset(r.data() + 4, 0, 64);
    std::memcpy(r.data() + 4, vi.name, std::strlen(vi.name));
    Put(r, 68, vi.decoder);
    Put(r, 72, vi.type);
    Put(r, 136, vi.status);
    // A one-byte field: Put would overwrite the three bytes after it too.
    r[154] = vi.cover;
    Put(r, 180, vi.width);
    Put(r, 184, vi.height);
    Put(r, 188, vi.fps);
    Put(r, 192, vi.x);
    Put(r, 196, vi.y);
    r[200] = vi.progressive;
    return r;
}

// Builds an output record for a 3840x2160 display. The zero fill already ends the name "OUT", so
// no separate clearing is needed as in ViRecord; byte 112 is what the log shows as the "p" after
// the size.
std::vector<uint8_t> VoRecord(uint32_t port, uint32_t type, uint32_t link)
{
    std::vector<uint8_t> r(kVoPortInfoLen, 0);
    Put(r, 0, port);
    std::memcpy(r.data() + 4, "OUT", 3);
    Put(r, 68, type);
    Put(r, 84, link);
    Put(r, 100, 3840);
    Put(r, 104, 2160);
    r[112] = 1;
    return r;
}

// Packs event arguments back to back, four bytes each: {6, 0, 1} becomes 12 bytes. The vector is
// grown before each Put, which needs the room to exist.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> r;
    for (uint32_t w : words) {
        r.resize(r.size() + 4);
        Put(r, r.size() - 4, w);
    }
    return r;
}

class VideoPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Prepare runs before the notes are dropped, so whatever the previous test's teardown or
        // this preparation caused does not count as a result of the new test.
        port_test::Prepare();
        (void)Take();
        hdmi = new PortDevice(DEVICE_HDMI_IN);
        // Port 2 belongs to the HDMI input and port 1 to the camera; the tests use these two
        // numbers to tell which device was picked.
        hdmi->Add(0x1030002, 2);
        camera = new PortDevice(DEVICE_CAMERA);
        camera->Add(0x1010001, 1);
        Register(*hdmi);
        Register(*camera);
    }
    void TearDown() override
    {
        // Holds every type that a test in this file registers. A test that registers another type
        // needs an entry here, or its media stays registered for the tests that follow.
        for (int type : {0x1030000, 0x1010000, 0x1120000, 0x1040000, static_cast<int>(kDeviceMutexGroup),
                         static_cast<int>(kDeviceScreenIn), static_cast<int>(kDeviceVideoSource)}) {
            Media *media = Media::GetRegisterMedia(type);
            // Null is normal here: most tests register only some of these types, and one shuts the
            // HDMI input down itself.
            if (media != nullptr) {
                media->Shutdown();
            }
        }
    }
    static void Register(Media &media) { Media::RegisterMedia(media, Parameters()); }
    // Enters at the engine callback itself, so the choice of handler by id and the length check
    // are covered along with the handler.
    static void Raise(uint32_t id, const std::vector<uint8_t> &data)
    {
        OnVideoCallBack(id, data.data(), static_cast<uint32_t>(data.size()));
    }
    static bool Logged(const std::string &text) { return Log().Contains(text); }
    PortDevice *hdmi = nullptr;
    PortDevice *camera = nullptr;
};

} // namespace

TEST_F(VideoPortTest, InputPlugsReachTheMutexGroupThenTheOwningDevice)
{
    Register(*new MutexDevice());
    Raise(102, ViRecord(Vi{}));
    EXPECT_EQ(Take(), (std::vector<std::string>{Hex(kDeviceMutexGroup) + " plug 2", "0x1030000 plug 2"}));
    EXPECT_TRUE(Logged("3|OnViPlugStateNotify|Vi plug[2] in [x:5 y:6] cover[0] portType[3]"));
    EXPECT_TRUE(Logged("3|Init|VideoIn[HDMI2] plug in."));
    EXPECT_TRUE(Logged("1|OnViPlugStateNotify|OnViPlugStateNotify portStatus:1 port:2 portName:HDMI2"));

    // A camera input updates its port's privacy cover and is no peripheral batch item.
    Vi cam;
    cam.port = 1;
    cam.type = 0;
    cam.cover = 1;
    cam.status = 0;
    cam.name = "CAM";
    Raise(102, ViRecord(cam));
    EXPECT_TRUE(IMediaDevice::GetPortIn(1)->GetIsSupportPrivacyCover());
    // Only the last note is compared, because the mutex group may have noted the same plug before
    // the owner.
    EXPECT_EQ(Take().back(), "0x1010000 plug 1");
    EXPECT_TRUE(Logged("3|Init|VideoIn[CAM] plug out."));
    EXPECT_FALSE(Logged("portName:CAM"));

    // Third-party inputs are only traced; unknown port types have no device.
    Vi third;
    third.type = 11;
    third.port = 7;
    Raise(102, ViRecord(third));
    // An empty list shows that the mutex group is not told either, not just that no device is
    // found.
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(Logged("3|OnViPlugStateNotify|ignore vi plug[7]  in"));
    Vi unknown;
    unknown.type = 9;
    Raise(102, ViRecord(unknown));
    // The log prints the type in decimal; 25690113 is 0x1880001.
    EXPECT_TRUE(Logged("1|OnViPlugStateNotify|get MediaDevice failed, devType:25690113"));

    std::vector<uint8_t> shortRecord = ViRecord(Vi{});
    // One byte under the full 1376 is enough for the record to be refused.
    shortRecord.pop_back();
    Raise(102, shortRecord);
    EXPECT_TRUE(Logged("1|OnViPlugStateNotify|VyraVideoInPortInfo is null! or wrong len[1375], target len[1376]"));
    // 0x66 is event 102, and 0xffffffff is the handler's -1 printed as unsigned.
    EXPECT_TRUE(Logged("Handle event:0x66 failed:0xffffffff!"));
    // Two records were raised since the last Take, but there is one note. It stems from the type 9
    // record, which passed the mutex group before its device lookup failed; the short one was
    // refused before anybody was told.
    EXPECT_EQ(Take(), std::vector<std::string>{Hex(kDeviceMutexGroup) + " plug 2"});
}

TEST_F(VideoPortTest, TheMainSourcePortIsReportedUnderItsOwnName)
{
    // The arguments are port type and port. No video source is registered yet, so the current port
    // is logged as 4294967295, which is -1 in 32 unsigned bits, and port 2 keeps the name of its
    // type.
    EXPECT_EQ(ViPlugBatchItemDeviceType(3, 2), "VYRA_VIDEO_IN_HDMI");
    EXPECT_TRUE(Logged("1|ViPlugBatchItemDeviceType|ViPlugBatchItemDeviceType srcPort[2], mainSourcePort[255] "
                       "curVideoPort[4294967295]"));
    // Makes port 2 the current source, so the same arguments now give the main source name.
    Register(*new VideoSource(IMediaDevice::GetPortIn(2)));
    EXPECT_EQ(ViPlugBatchItemDeviceType(3, 2), "HDMI_MAIN_SOURCE");
    EXPECT_EQ(ViPlugBatchItemDeviceType(6, 3), "VYRA_VIDEO_IN_USB_CAMERA");
    port_test::ConfigureSourcePorts(4, 255);
    // The video source still reports port 2, yet the plain name is back: the configured ports take
    // part in the choice as well.
    EXPECT_EQ(ViPlugBatchItemDeviceType(3, 2), "VYRA_VIDEO_IN_HDMI");
    EXPECT_EQ(ViPlugBatchItemDeviceType(8, 2), "");
}

TEST_F(VideoPortTest, PixelFormatsAreLoggedAndReachTheDevice)
{
    struct Case {
        Vi vi;
        std::string line;
    };
    Vi p1080;
    Vi i720;
    i720.height = 720;
    i720.width = 1280;
    i720.fps = 30;
    i720.progressive = 0;
    Vi noSignal;
    noSignal.status = 3;
    Vi unsupported;
    unsupported.status = 2;
    // 1920x1080 is shortened to "1080p", while the 1280x720 case is spelled out with both sizes.
    // No signal and unsupported pixels have lines of their own without a size.
    const Case cases[] = {{p1080, "3|Init|VideoIn[HDMI2] format [1080p 60Hz]."},
                          {i720, "3|Init|VideoIn[HDMI2] format [1280x720 30Hz]."},
                          {noSignal, "3|Init|VideoIn[HDMI2] is no signal."},
                          {unsupported, "3|Init|VideoIn[HDMI2]'s pixel is not supported."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Raise(103, ViRecord(c.vi));
        EXPECT_TRUE(Logged(c.line));
        // The device is told once in all four cases, including those without a usable picture.
        EXPECT_EQ(Take(), std::vector<std::string>{"0x1030000 format 2"});
    }
    EXPECT_TRUE(Logged("3|OnViPixelInfoNotify|Vi pixel[2][1][x:5 y:6][1920x1080 p 60Hz]"));

    // A wireless input without a frame rate still reaches its device.
    auto *wireless = new PortDevice(DEVICE_WIRLESS_IN);
    // This device has no ports at all, and the record names port 9; it still gets the event
    // because it is found by port type.
    Register(*wireless);
    Vi air;
    air.type = 16;
    air.port = 9;
    air.fps = 0;
    air.name = "AIR";
    air.height = 720;
    Raise(103, ViRecord(air));
    EXPECT_TRUE(Logged("1|OnViPixelInfoNotify|MEDIA_VIDEO_DEC is not exist!"));
    EXPECT_TRUE(Logged("1|OnViPixelInfoNotify|decode status notify failed!"));
    // A rate of 0 leaves its place empty, hence the blank before the bracket. The width is the
    // default 1920, as only the height was changed.
    EXPECT_TRUE(Logged("3|Init|VideoIn[AIR] format [1920x720 ]."));
    EXPECT_EQ(Take(), std::vector<std::string>{"0x1120000 format 9"});

    // A pixel record must be whole, as a plug record.
    Raise(103, std::vector<uint8_t>(200, 0));
    EXPECT_TRUE(Logged("1|OnViPixelInfoNotify|VyraVideoInPortInfo is null! or wrong len[200], target len[1376]"));
    EXPECT_TRUE(Take().empty());
}

TEST_F(VideoPortTest, InputEventsGoToTheScreenInputAndTheMutexGroup)
{
    Raise(105, Words({6, 0, 1}));
    // With no screen input registered the event ends in this error and leaves no note, so the list
    // compared below starts with the second event.
    EXPECT_TRUE(Logged("1|OnViEventNotify|no screen in source."));
    Register(*new ScreenIn());
    Register(*new MutexDevice());
    // The words are port, event and data. Events 0, 1 and 3 reach the screen input as 2, 4 and 5,
    // and only event 0 carries a screen index; event 2 goes to the mutex group, and the unknown
    // event 9 reaches nobody.
    Raise(105, Words({6, 0, 1}));
    Raise(105, Words({3, 0, 1}));
    Raise(105, Words({6, 1, 7}));
    Raise(105, Words({6, 3, 2}));
    Raise(105, Words({2, 2, 0x101}));
    Raise(105, Words({6, 9, 1}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"screen 2 1 2", "screen 2 1 0", "screen 4 7 0", "screen 5 2 0",
                                                "mutex usage 2 1"}));
    // Without a microphone the usage cannot be passed on.
    EXPECT_TRUE(Logged("Handle event:0x69 failed:0xffffffff!"));
    EXPECT_TRUE(Logged("3|OnViEventNotify|CAPTURE_STATE info 1, screenIndex 2"));
    // The data sent was 0x101, or 257, but both this line and the mutex group's note show 1.
    EXPECT_TRUE(Logged("3|OnViEventNotify|MOTION_THIRD_PARTY_USAGE info 1"));
}

TEST_F(VideoPortTest, OutputPlugsAndDdcReachTheOutputDevice)
{
    auto *out = new PortDevice(DEVICE_HDMI_OUT);
    // The link starts up, so that the first record below reports a state the port already has.
    out->Add(0x1040001, 1, true)->SetLinkState(PortInfo::LINK_UP);
    Register(*out);
    Raise(100, VoRecord(1, 1, 1));
    EXPECT_TRUE(Logged("3|OnVoPlugStateNotify|Vo 1 already in"));
    EXPECT_TRUE(Take().empty());
    // Link 0 differs from the port's state, so this time the device is told.
    Raise(100, VoRecord(1, 1, 0));
    Raise(101, VoRecord(1, 1, 0));
    // The display data arrives through the resolution event, so it is noted as "format".
    EXPECT_EQ(Take(), (std::vector<std::string>{"0x1040000 plug 1", "0x1040000 format 1"}));
    EXPECT_TRUE(Logged("3|OnVoPlugStateNotify|Vo[OUT][1] plug out, portType:1"));
    EXPECT_TRUE(Logged("3|Init|VideoOut[OUT] plug out."));
    EXPECT_TRUE(Logged("3|OnVoDdcInfoNotify|Vo[OUT][1] ddc info, portType:1, portState:0, [3840x2160]p"));
    // Type 14 leads to 0x11a0000, which no test registers.
    Raise(100, VoRecord(3, 14, 1));
    EXPECT_TRUE(Logged("1|OnVoPlugStateNotify|get MediaDevice failed, devType:0x11a0000"));
    Raise(101, std::vector<uint8_t>(2375, 0));
    EXPECT_TRUE(Logged("1|OnVoDdcInfoNotify|VyraVideoOutPortInfo is null! or wrong len[2375], target len[2376]"));
}

TEST_F(VideoPortTest, CameraControlResultsBecomeDeviceErrors)
{
    // The words are port, control command and error code. Codes 14 and 13 become device errors
    // 16010022 and 16010021, sent to the device that owns the port under that port's device id.
    Raise(108, Words({1, 4, 14}));
    Raise(108, Words({2, 4, 13}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"0x1010000 error 0x1010001 16010022", "0x1030000 error 0x1030002 16010021"}));
    EXPECT_TRUE(Logged("3|OnCameraControlResultNotify|recv Camera Control Result [0x6c]! port=[1] errCode[14] camCtrlCmd[4]"));
    Raise(108, Words({1, 4, 5}));
    EXPECT_TRUE(Logged("1|OnCameraControlResultNotify|Invalid errCode [5] for phyport[1]."));
    Raise(108, Words({8, 4, 13}));
    EXPECT_TRUE(Logged("1|OnCameraControlResultNotify|get phyport[8] failed"));
    Media::GetRegisterMedia(0x1030000)->Shutdown();
    // Port 1 belongs to the camera, which is still registered, but the result is dropped because
    // the HDMI input media is gone; the log names 0x1030000.
    Raise(108, Words({1, 4, 13}));
    EXPECT_TRUE(Logged("1|OnCameraControlResultNotify|[0x1030000] is null!"));
    // Covers the three results since the last Take: a bad code, an unknown port and the missing
    // media all leave the devices untold.
    EXPECT_TRUE(Take().empty());
}
