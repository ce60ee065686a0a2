// The speaker and microphone plug-ins in the real media-control server of the test program: the
// server loads the initialiser and both plug-ins by name from a library list in a configuration folder of the
// test's, the initialiser's audio binding connects the real audio client to the stand-in audio
// service task on the same bus, and the real configuration service serves the keys.
#ifndef SPEAKER_ENV_H
#define SPEAKER_ENV_H

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media.h"
#include "media_stream.h"
#include "scripted_audioctrl.h"
#include "speaker_manager_interface.h"
#include "speaker_notify.h"
#include "vyra_audio_api.h"

namespace spk_test {

// An output record as the engine describes it.
VyraAudioOutDevCaps Output(uint32_t port, const char *name, uint32_t type = 3, uint32_t subDevices = 0);
VyraAudioInDevCap Input(uint32_t port, const char *name, uint32_t type = 5, uint32_t plugDetect = 1,
                        uint32_t subDevices = 0);
VyraAudioOutputMode Mode(uint32_t type, uint32_t port, uint32_t active, const char *name);

// What the stand-in audio service answers; every member may be changed while the server runs.
struct Engine {
    std::vector<VyraAudioOutDevCaps> outputs;
    // The count answered (outputs.size() unless set).
    int64_t count = -1;
    bool refuseCount = false;
    std::vector<VyraAudioOutputMode> modes;
    // The client keeps the first range it is told for the life of the process.
    uint32_t gainMin = 3;
    uint32_t gainMax = 90;
    std::vector<uint8_t> statistics;  // 32 bytes; empty refuses
    std::vector<VyraAudioInDevCap> inputs;
    std::map<uint32_t, uint32_t> inputStatus;  // link state by input port (1 when absent)
    std::vector<uint32_t> capability = std::vector<uint32_t>(16, 0);  // the engine's 16 words
};
// The engine script under its lock.
void Script(const std::function<void(Engine &)> &change);

// A speaker observer of the test with the kind given; each call noted as text.
class Observer : public SpeakerNotify {
public:
    explicit Observer(uint32_t observerKind);
    ~Observer() override;
    void OnOutputVolume(const std::vector<uint32_t> &values) override;
    void OnDiagnoseStatusChange(int32_t kind, uint8_t status) override;
    void OnSpeakerEvent(const std::string &json) override;
    void OnMuteStateChange(uint32_t mediaType, int32_t state) override;
    void OnPortStateChange(uint32_t deviceId, uint32_t state, uint32_t inUse, const std::string &name) override;
    void OnDefaultDeviceChange(int32_t type, uint32_t deviceId) override;
    void OnSpeakerModeChange(const SpeakerModeInfo &mode) override;
    void OnOutGainChange(const std::string &json) override;
    void OnAudioServerReady() override;
    std::vector<std::string> Calls();
    std::vector<std::string> Take();
    std::vector<SpeakerModeInfo> Modes();
    bool WaitCalls(size_t n);

private:
    void Note(const std::string &call);
    std::mutex lock_;
    std::vector<std::string> calls_;
    std::vector<SpeakerModeInfo> modes_;
};

class SpeakerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static Media &SpeakerMedia();
    static SpeakerManagerInterface &Spk();
    // Runs work on the server task, as the server runs every plug-in operation.
    static void OnServer(const std::function<void()> &work);
    // Rebuilds the speaker table from the engine script as an audio-service start does.
    static void Restart();
    // The configuration folder of the program.
    static std::string CfgDir();
    // Writes a configuration value through the real configuration service and waits until the
    // server task has handled the change.
    static void SetConfig(const std::string &key, const std::string &value);
    // Waits until a line containing part was logged by a handler on the server task and that
    // handler has returned.
    static void WaitLogged(const std::string &part);
    // Sends an engine event through the stand-in and the real audio binding, then waits until
    // the server task has handled it.
    static void RaiseEvent(uint32_t eventId, const std::vector<uint8_t> &data);
    // Requests the stand-in received since the test began, of msgId.
    static std::vector<audtest::Received> Requests(uint32_t msgId);
    static void ClearRequests();
    // The {port, flag} pairs of the plain requests of msgId the stand-in received since the
    // test began, once every request sent so far has arrived.
    static std::vector<std::pair<uint32_t, uint32_t>> Posted(uint32_t msgId);
};

// Media-control log lines as "<level>|<function>|<text>"; system-log and trace lines too.
bool Logged(const std::string &part);
size_t LoggedCount(const std::string &part);
void ClearLog();
std::vector<std::string> LogLines();

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words);

// A stream of the test's own in a group of the test's own; it opens what the test opens on it.
class TestStream : public MediaStream {
public:
    explicit TestStream(MediaStreamGroup &group) : MediaStream(group, group.GenerateId()) {}
    int Start() override { return 0; }
    int Stop() override { return 0; }
    int Release() override { return 0; }
    std::string PrintStream() override { return ""; }
};
// The raw-audio (AUD_RAW) stream group of the program, registered on first use; the wireless
// projection's audio decoders are found through its streams.
MediaStreamGroup &RawAudioGroup();

} // namespace spk_test

#endif
