// The microphone's observers and table set-up on the audio devices' test rig.
#ifndef MIC_ENV_H
#define MIC_ENV_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "mic_manager_interface.h"
#include "mic_notify.h"
#include "speaker_env.h"

namespace mic_test {

// A microphone observer of the test with the kind given; each call noted as text.
class MicObserver : public MicNotify {
public:
    // Whether the microphone's calls arrive depends on this kind: the tests give kMicKind to an
    // observer that should hear them and 0 to one that must stay silent.
    explicit MicObserver(uint32_t observerKind) { kind = observerKind; }
    void OnInputVolume(const std::vector<uint32_t> &levels) override
    {
        // Each level follows the word after a space, so {5, 0, 0, 7} becomes "levels 5 0 0 7".
        std::string text = "levels";
        for (uint32_t v : levels) {
            text += " " + std::to_string(v);
        }
        Note(text);
    }
    void OnAudioAbnormal(uint32_t, const std::string &json) override { Note("abnormal " + json); }
    void OnControlStatus(uint32_t deviceId, uint32_t running) override
    {
        Note("control " + Hex(deviceId) + " " + std::to_string(running));
    }
    void OnMuteStateChange(uint32_t mediaType, uint32_t mute) override
    {
        Note("mute " + Hex(mediaType) + " " + std::to_string(mute));
    }
    void OnMicEvent(const std::string &json) override { Note("event " + json); }
    void OnPortStateChange(uint32_t deviceId, uint32_t state, uint32_t inUse, const std::string &name) override
    {
        Note("port " + Hex(deviceId) + " " + std::to_string(state) + " " + std::to_string(inUse) + " " + name);
    }
    void OnDefaultDeviceChange(uint32_t type, uint32_t deviceId) override
    {
        Note("default " + std::to_string(type) + " " + Hex(deviceId));
    }
    // Swapping under the lock hands over the calls in order and leaves the list empty, so each
    // Take covers just what came since the one before.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<std::string> out;
        out.swap(calls_);
        return out;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_.size();
    }

private:
    // "%#x" puts 0x before nonzero values only, so zero reads "0"; that is why the tests expect
    // "default 0 0". The longest text, "0xffffffff", fits the buffer.
    static std::string Hex(uint32_t v)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%#x", v);
        return text;
    }
    void Note(const std::string &call)
    {
        // The lock lets a call be noted on one thread while the test body reads the list on
        // another.
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(call);
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
};

// The rig with the microphone's inputs: a built-in microphone (default), a line input with
// plug-detect 0, a USB microphone of 40 sub-devices, the virtual microphones "VyraByom" and
// "VyraByom2", and the speakerphone.
class MicTest : public spk_test::SpeakerTest {
protected:
    void SetUp() override
    {
        spk_test::SpeakerTest::SetUp();
        spk_test::Script([](spk_test::Engine &e) {
            VyraAudioInDevCap builtIn = spk_test::Input(0xAA000001, "Built-in Mic", 5);
            builtIn.isDefault = 1;
            builtIn.micInput = 1;
            VyraAudioInDevCap lineIn = spk_test::Input(0xAA000002, "LINE IN", 0, 0);
            lineIn.micInput = 1;
            // Type 4, plug-detect 1 and 40 sub-devices; 40 exceeds the 32 that the table keeps, so
            // the limit is exercised.
            VyraAudioInDevCap usb = spk_test::Input(0xAA000003, "USB Mic", 4, 1, 40);
            usb.micInput = 1;
            usb.gainLevel = 30;
            VyraAudioInDevCap sonelle = spk_test::Input(0xAA000006, "Sonelle", 4);
            sonelle.micInput = 1;
            // The order decides the ids: "USB Mic" stands third and becomes 0x10e0003.
            e.inputs = {builtIn, lineIn, usb, spk_test::Input(0xAA000004, "VyraByom", 13),
                        spk_test::Input(0xAA000005, "VyraByom2", 13), sonelle};
        });
        OnServer([] {
            (void)Mic().SelectMic(0xFFFFFFFFu);
            Mic().OnCallStatusChange(0);
            Mic().ReloadMicInfo();
        });
        // Cleared last, so that a test finds only its own log lines and requests.
        spk_test::ClearLog();
        ClearRequests();
    }
    static Media &MicMedia()
    {
        Media *media = IMedia::GetMedia(static_cast<int>(kDeviceMic));
        EXPECT_NE(media, nullptr);
        return *media;
    }
    // Interfaces() gives a void pointer, so the cast holds only while the media returns its
    // MicManagerInterface part.
    static MicManagerInterface &Mic() { return *static_cast<MicManagerInterface *>(MicMedia().Interfaces()); }
};

} // namespace mic_test

#endif
