// The GUI's audio output questions over fixture trees of /proc: the neutral answers without
// sound support (0, an empty name, an empty list), and the outputs and default of a PC with
// two sound cards.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "AudioRecognitionDialog.h"
#include "pcm_list.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"

namespace {

struct Case {
    const char *name;
    const char *pcm;  // null: no sound support
    QStringList outputs;
    QString defaultOutput;
};

const Case kCases[] = {
    {"no_sound_support", nullptr, {}, QString()},
    {"no_outputs", "00-00: Mic : Mic : capture 1\n", {}, QString()},
    {"two_cards",
     "00-00: Analog : Analog Speaker : playback 1 : capture 1\n"
     "00-02: Alt : Alt Analog : capture 1\n"
     "01-03: HDMI 0 : Corvalink Display Audio : playback 1\n",
     {"Analog Speaker", "Corvalink Display Audio"}, "Analog Speaker"},
    {"no_default", "01-00: Dock : Dock Speaker : playback 1\n", {"Dock Speaker"}, QString()},
};

class DefaultOutputTrees : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        root_ = vyra::test::MakeTempDir("default_output_test");
        vyra::mmdevice::SetProcRootForTest(root_);
        // A PC without a sound server: the sound cards' list answers.
        ::setenv("PULSE_SERVER", ("unix:" + root_ + "/no-server").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("PULSE_SERVER");
        vyra::mmdevice::SetProcRootForTest("");
        std::system(("rm -rf '" + root_ + "'").c_str());
    }
    std::string root_;
};

TEST_P(DefaultOutputTrees, CountListAndDefault)
{
    const Case &c = GetParam();
    if (c.pcm != nullptr) {
        ::mkdir((root_ + "/asound").c_str(), 0755);
        std::ofstream(root_ + "/asound/pcm") << c.pcm;
    }
    EXPECT_EQ(c.outputs.size(), DefaultOutput::GetOutputDeviceCount());
    EXPECT_EQ(c.outputs, DefaultOutput::GetOutputDeviceList());
    EXPECT_EQ(c.defaultOutput, DefaultOutput::GetDefaultOutputDevice());
    EXPECT_TRUE(DefaultOutput::InitDeviceAudio().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, DefaultOutputTrees, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The same questions on a PC whose sound server has the installer's sinks: the outputs by the
// names the user sees, the default as the server has it, and the product-device test over those
// real names (the installer's own description does not carry the product word).
TEST(DefaultOutputServer, OutputsAndTheProductTestOverTheSoundServersNames)
{
    vyra::test::PulseServer pulse({"load-module module-null-sink sink_name=spk sink_properties=device.description=Speaker",
                                   "load-module module-null-sink sink_name=CorvalinkVAudio "
                                   "sink_properties=device.description=Sonelle(App)",
                                   "load-module module-null-sink sink_name=key "
                                   "sink_properties=device.description=Corvalink_Key_Speakerphone",
                                   "load-module module-null-sink sink_name=hdmi "
                                   "sink_properties=device.description=Corvalink_Display_Audio",
                                   "set-default-sink hdmi"});
    ASSERT_TRUE(pulse.ready());
    const QStringList outputs = DefaultOutput::GetOutputDeviceList();
    ASSERT_EQ(outputs, (QStringList{"Speaker", "Sonelle(App)", "Corvalink_Key_Speakerphone", "Corvalink_Display_Audio"}));
    EXPECT_EQ(4, DefaultOutput::GetOutputDeviceCount());
    EXPECT_EQ(QStringLiteral("Corvalink_Display_Audio"), DefaultOutput::GetDefaultOutputDevice());
    std::vector<bool> product;
    for (const QString &name : outputs) {
        product.push_back(DefaultOutput::isCorvalinkKeyDevice(name));
    }
    EXPECT_EQ(product, (std::vector<bool>{false, false, false, true}));
    ASSERT_EQ(pulse.Pactl("set-default-sink CorvalinkVAudio"), 0);
    EXPECT_EQ(QStringLiteral("Sonelle(App)"), DefaultOutput::GetDefaultOutputDevice());
}

}  // namespace
