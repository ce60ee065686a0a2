// The audio outputs as a private sound server has them: the sinks with the installer's own among
// them, named as the user sees them, the default sink, a default changed by the server's own tool
// read back at once; and, with the server gone, the sound cards' list standing in with one line
// on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pcm_list.h"
#include "vyra_mmdevice.h"
#include "vyra_test_files.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"

namespace {

using vyra::test::PulseServer;

// What the installer loads: the projection audio device and the microphone over its monitor
// (the installer's own names and description), beside the PC's own speaker.
std::vector<std::string> ServerScript()
{
    return {"load-module module-null-sink sink_name=spk rate=48000 channels=2 "
            "sink_properties=device.description=Speaker",
            "load-module module-null-sink sink_name=CorvalinkVAudio "
            "sink_properties=device.description=Sonelle(App)",
            "load-module module-remap-source source_name=CorvalinkVAudioMic master=CorvalinkVAudio.monitor "
            "source_properties=device.description=Sonelle(App)",
            "load-module module-null-sink sink_name=hdmi sink_properties=device.description=Corvalink_Display_Audio",
            "set-default-sink spk"};
}

struct Answers {
    std::vector<std::string> names;
    int defaultIndex = -1;
    std::string defaultName;
};

Answers Ask()
{
    Answers a;
    int count = -1;
    EXPECT_EQ(VYRA_MMDEVICE_OK, VyraAudioOutputCount(&count));
    for (int i = 0; i < count; ++i) {
        char name[VYRA_MMDEVICE_NAME_SIZE];
        EXPECT_EQ(VYRA_MMDEVICE_OK, VyraAudioOutputName(i, name, sizeof(name))) << i;
        a.names.emplace_back(name);
    }
    if (VyraAudioOutputDefault(&a.defaultIndex) == VYRA_MMDEVICE_OK && a.defaultIndex >= 0 &&
        a.defaultIndex < int(a.names.size())) {
        a.defaultName = a.names[size_t(a.defaultIndex)];
    } else {
        a.defaultIndex = -1;
    }
    return a;
}

// Standard error of this process while it lives, read back as text.
class StderrCapture {
public:
    explicit StderrCapture(const std::string &path) : path_(path)
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { Stop(); }
    std::string Stop()
    {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
    int saved_ = -1;
};

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(MmdeviceServer, SinksByDescriptionAndTheDefaultReadAfresh)
{
    PulseServer pulse(ServerScript());
    ASSERT_TRUE(pulse.ready());
    // A sound-card list the server's answers must not be mixed with.
    vyra::test::TempDir proc("mmdevice_proc");
    ::mkdir((proc.path() + "/asound").c_str(), 0755);
    std::ofstream(proc.path() + "/asound/pcm") << "00-00: Analog : Card Speaker : playback 1\n";
    vyra::mmdevice::SetProcRootForTest(proc.path());

    Answers a = Ask();
    EXPECT_EQ(a.names, (std::vector<std::string>{"Speaker", "Sonelle(App)", "Corvalink_Display_Audio"}));
    EXPECT_EQ(a.defaultName, "Speaker");

    // The user moves the default to the projection audio device and away again: each change is
    // seen by the next call.
    ASSERT_EQ(pulse.Pactl("set-default-sink CorvalinkVAudio"), 0);
    a = Ask();
    EXPECT_EQ(a.defaultIndex, 1);
    EXPECT_EQ(a.defaultName, "Sonelle(App)");
    ASSERT_EQ(pulse.Pactl("set-default-sink hdmi"), 0);
    EXPECT_EQ(Ask().defaultName, "Corvalink_Display_Audio");

    // A sink without a description of its own is named as the server describes it.
    ASSERT_EQ(pulse.Pactl("load-module module-null-sink sink_name=bare"), 0);
    a = Ask();
    ASSERT_EQ(a.names.size(), 4u);
    EXPECT_FALSE(a.names[3].empty());
    vyra::mmdevice::SetProcRootForTest("");
}

TEST(MmdeviceServer, WithoutAServerTheCardsStandInAndSayItOnce)
{
    vyra::test::TempDir proc("mmdevice_proc");
    ::mkdir((proc.path() + "/asound").c_str(), 0755);
    std::ofstream(proc.path() + "/asound/pcm") << "00-00: Analog : Card Speaker : playback 1\n"
                                                  "01-03: HDMI 0 : HDMI 0 : playback 1\n";
    vyra::mmdevice::SetProcRootForTest(proc.path());
    const std::string line = "no sound server answers";
    {
        PulseServer pulse(ServerScript());
        ASSERT_TRUE(pulse.ready());
        StderrCapture err(proc.path() + "/stderr_before");
        EXPECT_EQ(Ask().defaultName, "Speaker");
        EXPECT_EQ(Count(err.Stop(), line), 0u);
        // The server goes away as a crash would; its socket stays behind.
        pulse.Kill();
        StderrCapture err2(proc.path() + "/stderr_gone");
        for (int i = 0; i < 3; ++i) {
            const Answers a = Ask();
            EXPECT_EQ(a.names, (std::vector<std::string>{"Card Speaker", "HDMI 0"}));
            EXPECT_EQ(a.defaultName, "Card Speaker");
        }
        EXPECT_EQ(Count(err2.Stop(), line), 1u) << "one line however many calls";
        // A server answering again is used again; losing it later is told again, once.
        pulse.Start();
        ASSERT_TRUE(pulse.ready());
        EXPECT_EQ(Ask().defaultName, "Speaker");
        pulse.Kill();
        StderrCapture err3(proc.path() + "/stderr_again");
        (void)Ask();
        (void)Ask();
        EXPECT_EQ(Count(err3.Stop(), line), 1u);
    }
    vyra::mmdevice::SetProcRootForTest("");
}

}  // namespace
