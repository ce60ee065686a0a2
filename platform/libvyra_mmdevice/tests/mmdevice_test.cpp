// The audio outputs over fixture trees of /proc: no sound support, cards with playback and
// capture devices, a card 0 whose device 0 only records, odd lines, and the bounds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pcm_list.h"
#include "vyra_mmdevice.h"
#include "vyra_test_temp_dir.h"

namespace {

using vyra::mmdevice::SetProcRootForTest;

// Points the library at a temporary directory for as long as the object lives. The root and the
// environment variable belong to the whole process, so only one tree can be in use at a time.
class ProcTree {
public:
    ProcTree()
    {
        root_ = vyra::test::MakeTempDir("mmdevice_test");
        SetProcRootForTest(root_);
        // These trees are what a PC without a sound server shows: no server may answer.
        ::setenv("PULSE_SERVER", ("unix:" + root_ + "/no-server").c_str(), 1);
    }
    ~ProcTree()
    {
        ::unsetenv("PULSE_SERVER");
        SetProcRootForTest("");
        std::system(("rm -rf '" + root_ + "'").c_str());
    }
    // May be called again on the same tree: a failing mkdir on the existing directory is ignored,
    // and opening the stream truncates the old list.
    void WritePcm(const std::string &text)
    {
        ::mkdir((root_ + "/asound").c_str(), 0755);
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the library reads it.
        std::ofstream(root_ + "/asound/pcm") << text;
    }
    const std::string &Root() const { return root_; }

private:
    std::string root_;
};

struct Answers {
    int count = -1;
    std::vector<std::string> names;
    // 1 is none of the library's result codes, so a result that was never stored cannot pass for a
    // real one.
    int defaultResult = 1;
    int defaultIndex = -1;
};

// Each library call reads the list again, so the tree must stay unchanged while the count, the
// names and the default are gathered.
Answers Ask()
{
    Answers a;
    EXPECT_EQ(VYRA_MMDEVICE_OK, VyraAudioOutputCount(&a.count));
    for (int i = 0; i < a.count; ++i) {
        char name[VYRA_MMDEVICE_NAME_SIZE];
        EXPECT_EQ(VYRA_MMDEVICE_OK, VyraAudioOutputName(i, name, sizeof(name))) << i;
        a.names.emplace_back(name);
    }
    // The count is the first index past the end. The index is checked before the name's length, so
    // a short buffer still gets ERR_NO_DEVICE and not ERR_SPACE.
    char past[8];
    EXPECT_EQ(VYRA_MMDEVICE_ERR_NO_DEVICE, VyraAudioOutputName(a.count, past, sizeof(past)));
    a.defaultResult = VyraAudioOutputDefault(&a.defaultIndex);
    return a;
}

struct TreeCase {
    const char *name;
    const char *pcm;  // null: no sound support
    std::vector<std::string> names;
    int defaultIndex;  // -1: none
};

// The default is a position among the playing devices, not a device number. In two_cards the
// capture-only 00-02 is dropped, so HDMI 0 comes third; in default_not_first 00-00 is the second
// line, giving 1. In card_zero_only_records 01-00 plays but is not on card 0, so there is no
// default. The odd lines fail in turn for having no colon, a letter in the card number and too few
// fields.
const TreeCase kTrees[] = {
    {"no_sound_support", nullptr, {}, -1},
    {"no_devices", "", {}, -1},
    {"two_cards",
     "00-00: ALC887-VD Analog : ALC887-VD Analog : playback 1 : capture 1\n"
     "00-01: ALC887-VD Digital : ALC887-VD Digital : playback 1\n"
     "00-02: ALC887-VD Alt Analog : ALC887-VD Alt Analog : capture 1\n"
     "01-03: HDMI 0 : HDMI 0 : playback 1\n",
     {"ALC887-VD Analog", "ALC887-VD Digital", "HDMI 0"}, 0},
    {"card_zero_only_records",
     "00-00: USB Audio : USB Audio : capture 1\n"
     "01-00: USB Audio : USB Audio : playback 1\n",
     {"USB Audio"}, -1},
    {"default_not_first",
     "01-00: Dock : Dock Speaker : playback 1\n"
     "00-00: Built-in : Built-in Speaker : playback 1\n",
     {"Dock Speaker", "Built-in Speaker"}, 1},
    {"odd_lines_skipped",
     "garbage\n"
     "0a-00: x : y : playback 1\n"
     "00-00: only two fields\n"
     "00-00: Analog : Analog: Front : playback 1\n",
     {"Analog: Front"}, 0},
};

class OutputTrees : public ::testing::TestWithParam<TreeCase> {};

TEST_P(OutputTrees, CountNamesAndDefault)
{
    const TreeCase &c = GetParam();
    ProcTree tree;
    // With null the file is missing and opening it fails; with an empty text it opens and holds no
    // lines. Both must give no outputs.
    if (c.pcm != nullptr) {
        tree.WritePcm(c.pcm);
    }
    const Answers a = Ask();
    EXPECT_EQ(static_cast<int>(c.names.size()), a.count);
    EXPECT_EQ(c.names, a.names);
    if (c.defaultIndex < 0) {
        EXPECT_EQ(VYRA_MMDEVICE_ERR_NO_DEVICE, a.defaultResult);
    } else {
        EXPECT_EQ(VYRA_MMDEVICE_OK, a.defaultResult);
        EXPECT_EQ(c.defaultIndex, a.defaultIndex);
    }
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, OutputTrees, ::testing::ValuesIn(kTrees),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OutputBounds, ArgumentsListLengthAndNameSize)
{
    ProcTree tree;
    std::string pcm;
    // 74 lines that would all be accepted, since device numbers 0 to 73 fit the three-digit limit;
    // reading stops after 64.
    for (int i = 0; i < VYRA_MMDEVICE_MAX_OUTPUTS + 10; ++i) {
        pcm += "02-" + std::to_string(i) + ": id : Output " + std::to_string(i) + " : playback 1\n";
    }
    pcm += "00-00: long : " + std::string(300, 'n') + " : playback 1\n";
    tree.WritePcm(pcm);
    int count = 0;
    ASSERT_EQ(VYRA_MMDEVICE_OK, VyraAudioOutputCount(&count));
    EXPECT_EQ(VYRA_MMDEVICE_MAX_OUTPUTS, count) << "the list is cut at its bound";

    // The long name now stands alone, so it is output 0; its 300 bytes are cut to 95, which fill
    // the buffer below together with the zero.
    tree.WritePcm("00-00: long : " + std::string(300, 'n') + " : playback 1\n");
    char name[VYRA_MMDEVICE_NAME_SIZE];
    ASSERT_EQ(VYRA_MMDEVICE_OK, VyraAudioOutputName(0, name, sizeof(name)));
    EXPECT_EQ(std::string(VYRA_MMDEVICE_NAME_SIZE - 1, 'n'), name) << "names are cut to fit";
    // The 95-byte name is refused, not shortened, when the caller's buffer is too small.
    char small[4];
    EXPECT_EQ(VYRA_MMDEVICE_ERR_SPACE, VyraAudioOutputName(0, small, sizeof(small)));

    EXPECT_EQ(VYRA_MMDEVICE_ERR_PARAM, VyraAudioOutputCount(nullptr));
    EXPECT_EQ(VYRA_MMDEVICE_ERR_PARAM, VyraAudioOutputName(0, nullptr, 8));
    EXPECT_EQ(VYRA_MMDEVICE_ERR_PARAM, VyraAudioOutputName(0, name, 0));
    EXPECT_EQ(VYRA_MMDEVICE_ERR_PARAM, VyraAudioOutputName(-1, name, sizeof(name)));
    EXPECT_EQ(VYRA_MMDEVICE_ERR_PARAM, VyraAudioOutputDefault(nullptr));
}

TEST(OutputBounds, AListLinkIsNotFollowed)
{
    ProcTree tree;
    const std::string target = tree.Root() + "/elsewhere";
    // The target holds a valid playback line, so following the link would give a count of 1.
    std::ofstream(target) << "00-00: x : Linked : playback 1\n";
    ::mkdir((tree.Root() + "/asound").c_str(), 0755);
    // Asserted because a missing list also counts 0, and the test would then pass without any
    // link.
    ASSERT_EQ(0, ::symlink(target.c_str(), (tree.Root() + "/asound/pcm").c_str()));
    int count = -1;
    // The refused open is treated like a PC without sound support: the call succeeds and
    // overwrites the -1 with 0.
    ASSERT_EQ(VYRA_MMDEVICE_OK, VyraAudioOutputCount(&count));
    EXPECT_EQ(0, count);
}

}  // namespace
