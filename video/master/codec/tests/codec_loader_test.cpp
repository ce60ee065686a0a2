// The codec plug-in loader against the test plug-ins, opened with dlopen from codec lists the
// tests write.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "master_test_support.h"
#include "vyra_test_paths.h"
#include "video_codec_open_dynamic.h"

using video_master_test::Lines;

namespace {

// The result holds a slash, so dlopen opens exactly that file instead of searching the library
// path. The variant "full", for instance, becomes vcodec_test_full.so in the plug-in folder.
std::string Plugin(const char *variant)
{
    return std::string(CODEC_TEST_PLUGIN_DIR) + "/vcodec_test_" + variant + ".so";
}

// The type goes in unchecked, so a case can write -3 or 8 to probe the range handling. The name is
// not escaped either and must hold no XML markup characters.
std::string Lib(int type, const std::string &name)
{
    return "<lib codecType=\"" + std::to_string(type) + "\">" + name + "</lib>";
}

// Wraps finished CPU elements. An empty argument still gives well-formed XML with an empty root,
// which the loader answers differently from text that does not parse.
std::string List(const std::string &cpus)
{
    return "<?xml version=\"1.0\"?>\n<codecLibs>" + cpus + "</codecLibs>\n";
}

// Writes both groups even when their text is empty. A case that needs another group, or an element
// without cpuId, spells its XML out by hand.
std::string Cpu(int cpuId, const std::string &enc, const std::string &dec, const std::string &more = "")
{
    return "<cpu cpuId=\"" + std::to_string(cpuId) + "\"><enc>" + enc + "</enc><dec>" + dec + "</dec>" + more +
           "</cpu>";
}

// Sets bit i when encoder slot i has its init bound, so slots 1 and 2 give 0x06. A slot whose
// binding stopped later, at another export, still counts here; the per-case checks look at the
// remaining members.
uint32_t EncMask(const VyraVideoDlopen &l)
{
    uint32_t m = 0;
    for (uint32_t i = 0; i < VYRA_VIDEO_CODEC_SLOT_NUM; ++i) {
        m |= l.EncTable(i).init != nullptr ? 1u << i : 0u;
    }
    return m;
}

// The decoder counterpart of EncMask: slots 1 and 3 give 0x0A.
uint32_t DecMask(const VyraVideoDlopen &l)
{
    uint32_t m = 0;
    for (uint32_t i = 0; i < VYRA_VIDEO_CODEC_SLOT_NUM; ++i) {
        m |= l.DecTable(i).init != nullptr ? 1u << i : 0u;
    }
    return m;
}

// Gives each test a list file of its own under the fixture's folder. A test either owns a private
// loader through Load or installs the process-wide one, which it must shut down again before it
// ends.
class CodecLoaderTest : public video_master_test::VideoConfigDirTest {
protected:
    std::string ListPath() const { return dir_.path() + "/" VYRA_VIDEO_CODEC_LIB_XML; }
    // Works in two steps: the constructor reads the names from the list, and InitDynamicFunction
    // then opens the libraries and binds their exports. The 0 expected here does not mean that
    // anything was bound, since lists that do not parse or name absent files return it too. The
    // caller owns the loader.
    std::unique_ptr<VyraVideoDlopen> Load(const std::string &text)
    {
        video_master_test::WriteText(ListPath(), text);
        auto loader = std::make_unique<VyraVideoDlopen>(ListPath().c_str());
        EXPECT_EQ(loader->InitDynamicFunction(), 0);
        return loader;
    }
};

// One list text with what it must lead to: the slots whose init is bound, log lines that must
// appear, and an optional look at the loader. Lines not named here are not an error, and a null
// check is skipped.
struct ListCase {
    const char *what;
    std::string list;
    uint32_t encMask;
    uint32_t decMask;
    std::vector<std::string> lines;
    std::function<void(const VyraVideoDlopen &)> check;
};

TEST_F(CodecLoaderTest, ListFilesGiveSlotStatesAndLines)
{
    const std::string full = Plugin("full");
    const std::string longName(260, 'a');
    // The prefix has 13 characters, so 13 + 246 gives 259, the longest name these cases expect to
    // be kept. The file need not exist: the case looks at the stored name and at the failed dlopen
    // line.
    const std::string name259 = "/nonexistent/" + std::string(246, 'b');
    // The masks follow from the slots in the list. The first case names encoders 1 and 2 and
    // decoders 1 and 3, hence 0x06 and 0x0A. The check for the 259-byte name captures the string
    // by reference, which holds because the cases run inside this function.
    const std::vector<ListCase> cases = {
        {"full encoder and decoder set", List(Cpu(0, Lib(1, full) + Lib(2, full), Lib(1, full) + Lib(3, full))),
         0x06, 0x0A,
         {"EncLib[1] is loaded successfully.", "EncLib[2] is loaded successfully.", "DecLib[0] is not supported.",
          "DecLib[3] is loaded successfully.", "EncLib[0] is not supported."},
         [](const VyraVideoDlopen &l) {
             // An encoder slot gets the shared members plus the encoder ones, and the decoder
             // members stay null. The decoder slot below is the mirror image, so a caller can tell
             // the kind of a table from its pointers.
             const VideoCodecDynamicFun &e = l.EncTable(1);
             EXPECT_TRUE(e.regThreadPool && e.getAbility && e.setCapReport && e.creEnc && e.delEnc && e.pauseEnc &&
                         e.updateEnc && e.encImage && e.getDot && e.setDebugTrace);
             EXPECT_EQ(e.creDec, nullptr);
             const VideoCodecDynamicFun &d = l.DecTable(3);
             EXPECT_TRUE(d.regThreadPool && d.getAbility && d.setCapReport && d.creDec && d.delDec && d.pauseDec &&
                         d.updateDec && d.decStream && d.relaseDec && d.getDot && d.setDebugTrace);
             EXPECT_EQ(d.creEnc, nullptr);
         }},
        {"encoder without VyraVideoEncOneImage",
         List(Cpu(0, Lib(1, Plugin("enc_noimage")) + Lib(2, full), Lib(1, full))), 0x02, 0x02,
         {"codecEncFun[1].encImage is NULL!", "Init dynamic function failed, initEncret[1], initDecret[0], initCbret[0]",
          "DecLib[1] is loaded successfully."},
         [](const VyraVideoDlopen &l) {
             // Binding stops at the first absent export. Members bound before it keep their
             // values, those after it stay null, and the encoders that follow are not opened. The
             // decoders are still loaded, so the decoder mask is 0x02 here.
             const VideoCodecDynamicFun &e = l.EncTable(1);
             EXPECT_TRUE(e.init && e.updateEnc);
             EXPECT_EQ(e.encImage, nullptr);
             EXPECT_EQ(e.getDot, nullptr);
             EXPECT_EQ(e.setCapReport, nullptr);
             EXPECT_NE(l.EncLibHandle(1), nullptr);  // stays open
             EXPECT_EQ(l.EncLibHandle(2), nullptr);  // never opened
             EXPECT_EQ(Lines().Count("EncLib[2]"), 0u);
         }},
        {"decoder without VyraVideoRelaseDecBuffer", List(Cpu(0, "", Lib(1, Plugin("dec_norelease")))), 0, 0x02,
         {"codecDecFun[1].relaseDec is NULL!"},
         [](const VyraVideoDlopen &l) {
             // The empty encoder group does not keep the decoders from loading. The slot keeps
             // what was bound before the absent export, which is why its bit is still set in the
             // mask.
             const VideoCodecDynamicFun &d = l.DecTable(1);
             EXPECT_TRUE(d.creDec && d.delDec && d.pauseDec && d.updateDec && d.decStream);
             EXPECT_EQ(d.relaseDec, nullptr);
             EXPECT_EQ(d.setCapReport, nullptr);
         }},
        {"duplicate cpuId: the first wins",
         List(Cpu(0, Lib(1, full), "") + Cpu(0, Lib(2, full), Lib(1, full))), 0x02, 0, {}, nullptr},
        {"codecType -3 and 0 fill slot 0, 8 is skipped",
         List(Cpu(0, Lib(-3, full) + Lib(8, full), Lib(0, full))), 0x01, 0x01, {"invalid codecType: 8."}, nullptr},
        {"element without codecType fills slot 0", List(Cpu(0, "<lib>" + full + "</lib>", "")), 0x01, 0, {}, nullptr},
        {"a 260-byte name ends the parse, the names before stay",
         List(Cpu(0, Lib(1, full) + Lib(2, longName) + Lib(3, full), Lib(1, full))), 0x02, 0,
         {"retVal is Invalid!"},
         [](const VyraVideoDlopen &l) {
             // The overlong name ends the whole parse and not just its own group: encoder 3 and
             // the decoder list after it stay empty too. Encoder 1 was stored before that point
             // and still loads, which gives the mask 0x02.
             EXPECT_STREQ(l.EncLibName(2), "");
             EXPECT_STREQ(l.EncLibName(3), "");
             EXPECT_STREQ(l.DecLibName(1), "");
         }},
        {"a 259-byte name is kept", List(Cpu(0, Lib(4, name259), "")), 0, 0, {"Enc dlopen[" + name259},
         [&](const VyraVideoDlopen &l) { EXPECT_EQ(std::string(l.EncLibName(4)), name259); }},
        {"an empty name ends the parse", List(Cpu(0, Lib(1, "") + Lib(2, full), "")), 0, 0, {"retVal is Invalid!"},
         nullptr},
        {"an unknown group is skipped",
         List("<cpu cpuId=\"0\"><video>" + Lib(1, full) + "</video><enc>" + Lib(2, full) + "</enc></cpu>"), 0x04, 0,
         {"Unidentified node name: video"}, nullptr},
        {"no element for the local CPU", List(Cpu(5, Lib(1, full), Lib(1, full))), 0, 0, {"Can't find cpuId[0]"},
         nullptr},
        {"elements without cpuId are skipped", List("<cpu>" + Lib(1, full) + "</cpu>" + Cpu(0, Lib(3, full), "")),
         0x08, 0, {}, nullptr},
        {"no CPU element at all", List(""), 0, 0, {"codecLib is NULL!"}, nullptr},
        {"not XML", "<codecLibs><cpu", 0, 0, {"Load xml failed"}, nullptr},
        {"every name opened as written",
         List(Cpu(0, Lib(1, full + ".1") + Lib(2, "vcodec_test_nodot") + Lib(3, full), "")), 0x08, 0,
         {"Enc dlopen[" + full + ".1] failed! " + full + ".1:", "Enc dlopen[vcodec_test_nodot] failed! vcodec_test_nodot:",
          "EncLib[3] is loaded successfully."},
         nullptr},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing before the load keeps a line logged by an earlier case from satisfying this
        // one.
        Lines().Clear();
        std::unique_ptr<VyraVideoDlopen> loader = Load(c.list);
        EXPECT_EQ(EncMask(*loader), c.encMask);
        EXPECT_EQ(DecMask(*loader), c.decMask);
        for (const std::string &line : c.lines) {
            EXPECT_TRUE(Lines().Contains(line)) << line;
        }
        if (c.check) {
            c.check(*loader);
        }
    }
}

// The codec list the system ships: the software H.264 encoder for type 1, the hardware one for
// type 2, the software decoder for H.264 and H.265. Each name is a plain file name of the
// build's library folder, where the service's own library lives, and that file binds whole.
TEST_F(CodecLoaderTest, TheShippedListNamesThePluginsTheBuildMakes)
{
    // Only the constructor runs on the shipped list, so the names can be compared as written
    // without opening a library.
    const std::string shipped = std::string(SHIPPED_VIDEO_CONFIG_DIR) + "/" VYRA_VIDEO_CODEC_LIB_XML;
    std::unique_ptr<VyraVideoDlopen> names = std::make_unique<VyraVideoDlopen>(shipped.c_str());
    EXPECT_FALSE(Lines().Contains("Failed to open file: " + shipped));
    // The software decoder file appears twice because types 1 and 3 share it. The loop below turns
    // these rows into both the expected names and the expected masks.
    const struct {
        bool enc;
        uint32_t type;
        const char *file;
    } slots[] = {{true, 1, "libvyra_video_h264se.so"},
                 {true, 2, "libvyra_video_h264he.so"},
                 {false, 1, "libvyra_video_h264sd.so"},
                 {false, 3, "libvyra_video_h264sd.so"}};
    std::string enc, dec;
    uint32_t encMask = 0, decMask = 0;
    for (const auto &slot : slots) {
        SCOPED_TRACE(slot.file);
        EXPECT_STREQ(slot.enc ? names->EncLibName(slot.type) : names->DecLibName(slot.type), slot.file);
        // The shipped names have no folder part, so a second list is built with full paths into
        // the build's library folder. That way the libraries can be opened wherever the test
        // program runs.
        const std::string built = std::string(CODEC_LIBRARY_DIR) + "/" + slot.file;
        (slot.enc ? enc : dec) += Lib(static_cast<int>(slot.type), built);
        (slot.enc ? encMask : decMask) |= 1u << slot.type;
    }
    // Slots outside the table must have no name, so an entry added to the shipped list needs a row
    // above as well. The shift binds tighter than the mask: with 0x06, slot 2 gives 1 and is
    // skipped, while slot 3 gives 0 and is checked.
    for (uint32_t i = 0; i < VYRA_VIDEO_CODEC_SLOT_NUM; ++i) {
        if ((encMask >> i & 1u) == 0u) {
            EXPECT_STREQ(names->EncLibName(i), "") << i;
        }
        if ((decMask >> i & 1u) == 0u) {
            EXPECT_STREQ(names->DecLibName(i), "") << i;
        }
    }
    EXPECT_STREQ(names->CbLibName(), "");
    // The files of those names where the build installs them bind every export.
    Lines().Clear();
    // The masks prove that init was bound in the wanted slots, and the absence of a NULL line
    // covers the other exports. The lines were cleared just before, so this speaks for this load
    // alone.
    std::unique_ptr<VyraVideoDlopen> built = Load(List(Cpu(0, enc, dec)));
    EXPECT_EQ(EncMask(*built), encMask);
    EXPECT_EQ(DecMask(*built), decMask);
    EXPECT_FALSE(Lines().Contains("is NULL!"));
}

TEST_F(CodecLoaderTest, MissingFileLeavesEverySlotAbsent)
{
    // A list that cannot be opened is not an initialisation error: the call returns 0 and leaves
    // the tables empty. The line for slot 7 shows that the pass over the slots still ran to the
    // end.
    VyraVideoDlopen loader((dir_.path() + "/none.xml").c_str());
    EXPECT_EQ(loader.InitDynamicFunction(), 0);
    EXPECT_EQ(EncMask(loader), 0u);
    EXPECT_EQ(DecMask(loader), 0u);
    EXPECT_TRUE(Lines().Contains("Failed to open file: " + dir_.path() + "/none.xml"));
    EXPECT_TRUE(Lines().Contains("DecLib[7] is not supported."));
}

TEST_F(CodecLoaderTest, CopyOutMatrix)
{
    const std::string full = Plugin("full");
    // One encoder in slot 1 and one decoder in slot 3 leave the opposite slots empty, so the same
    // loader serves both the bound and the unbound answers.
    std::unique_ptr<VyraVideoDlopen> l = Load(List(Cpu(0, Lib(1, full), Lib(3, full))));
    VideoCodecDynamicFun out;
    const VideoCodecDynamicFun zero{};
    unsigned char pattern[sizeof out];

    // The 0xAB fill separates a table that was left alone from one that was zeroed. Starting from
    // zeros, the two results would look the same.
    std::memset(&out, 0xAB, sizeof out);
    std::memcpy(pattern, &out, sizeof out);
    // An out-of-range type answers 2 and leaves the caller's table untouched, unlike an empty
    // slot, which answers 1 and zeroes it.
    EXPECT_EQ(l->UseEncDynamicFunction(VYRA_VIDEO_CODEC_TYPE_BUTT, &out), 2);
    EXPECT_EQ(l->UseDecDynamicFunction(VYRA_VIDEO_CODEC_TYPE_BUTT, &out), 2);
    EXPECT_EQ(std::memcmp(&out, pattern, sizeof out), 0);
    EXPECT_TRUE(Lines().Contains("invalid codecType: 8."));

    // The types are valid here, so the answer 1 comes from the null table pointer.
    EXPECT_EQ(l->UseEncDynamicFunction(VYRA_VIDEO_CODEC_TYPE_H264_SW, nullptr), 1);
    EXPECT_EQ(l->UseDecDynamicFunction(VYRA_VIDEO_CODEC_TYPE_H265_SW, nullptr), 1);
    EXPECT_TRUE(Lines().Contains("dynamicFun is NULL!"));

    // Slot 3 has only a decoder: the encoder copy answers 1 with the table zeroed.
    EXPECT_EQ(l->UseEncDynamicFunction(VYRA_VIDEO_CODEC_TYPE_H265_SW, &out), 1);
    EXPECT_EQ(std::memcmp(&out, &zero, sizeof out), 0);
    EXPECT_TRUE(Lines().Contains("codecEncFun[codecType].init is NULL!"));
    // The encoder call has just zeroed the table, so the pattern is written again before the
    // decoder call. Otherwise its zeroing could not be seen.
    std::memset(&out, 0xAB, sizeof out);
    EXPECT_EQ(l->UseDecDynamicFunction(VYRA_VIDEO_CODEC_TYPE_H264_SW, &out), 1);
    EXPECT_EQ(std::memcmp(&out, &zero, sizeof out), 0);
    EXPECT_TRUE(Lines().Contains("DynamicFunction for codecType:1 is null"));

    // A bound slot: only that kind's members, and they reach the plug-in.
    std::memset(&out, 0xAB, sizeof out);
    ASSERT_EQ(l->UseEncDynamicFunction(VYRA_VIDEO_CODEC_TYPE_H264_SW, &out), 0);
    // The whole struct is compared, so the copy has to overwrite all of the 0xAB fill, members
    // that stay null included.
    EXPECT_EQ(std::memcmp(&out, &l->EncTable(1), sizeof out), 0);
    EXPECT_EQ(out.creDec, nullptr);
    EXPECT_EQ(out.codecBufferCreBuffQue, nullptr);
    VyraVideoEncAdaptInfo enc{};
    EXPECT_EQ(out.creEnc(&enc), 0);
    std::memset(&out, 0xAB, sizeof out);
    ASSERT_EQ(l->UseDecDynamicFunction(VYRA_VIDEO_CODEC_TYPE_H265_SW, &out), 0);
    EXPECT_EQ(out.creEnc, nullptr);
    EXPECT_EQ(out.encImage, nullptr);
    EXPECT_EQ(out.codecBufferTransformToOsImgInfo, nullptr);
    EXPECT_NE(out.relaseDec, nullptr);
    tagOS_S_VIDEO_CODEC_IMG_INFO img{};
    EXPECT_EQ(out.relaseDec(&img), 0);

    // Encoder slot 1 and decoder slot 3 name the same file, and dlopen maps a file once per
    // process. The counters reached through the encoder handle therefore also hold the decoder's
    // calls.
    auto calls = reinterpret_cast<int (*)(int)>(dlsym(l->EncLibHandle(1), "VcodecTestCalls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls(4), 1);   // one create of an encoder
    EXPECT_EQ(calls(14), 1);  // one release of a decoded image

    // No codec-buffer library: its copy answers 1 with the table zeroed.
    std::memset(&out, 0xAB, sizeof out);
    // With no codec-buffer library listed, a real table is zeroed and a null one is refused, both
    // with 1. InitCbDynamicFunction still returns 0, so its result does not tell whether a library
    // was bound.
    EXPECT_EQ(l->UseCbDynamicFunction(&out), 1);
    EXPECT_EQ(std::memcmp(&out, &zero, sizeof out), 0);
    EXPECT_EQ(l->UseCbDynamicFunction(nullptr), 1);
    EXPECT_TRUE(Lines().Contains("codecBufferFun.codecBufferCreBuffQue is NULL!"));
    EXPECT_EQ(l->InitCbDynamicFunction(), 0);
    EXPECT_TRUE(Lines().Contains("Couldn't find CodecBufferLib"));
}

TEST_F(CodecLoaderTest, InstallsOnceAndShutsDownExplicitly)
{
    video_master_test::WriteText(ListPath(), List(Cpu(0, Lib(1, Plugin("full")), "")));
    // The loader is process-wide, so this holds only if earlier tests shut down what they
    // installed.
    ASSERT_EQ(GetDlHandle(), nullptr);
    // A null path fails with 1 while nothing is installed, and it must leave nothing behind. Once
    // a loader is in place, the same call answers 0.
    EXPECT_EQ(JbxvCodecInitDlopen(nullptr), 1);
    EXPECT_EQ(GetDlHandle(), nullptr);
    ASSERT_EQ(JbxvCodecInitDlopen(ListPath().c_str()), 0);
    VyraVideoDlopen *first = GetDlHandle();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->EncTable(1).init, nullptr);
    EXPECT_TRUE(Lines().Contains("set g_dlHandle"));
    // Repeated calls succeed without replacing the loader. The unchanged pointer matters because
    // callers may already hold it.
    EXPECT_EQ(JbxvCodecInitDlopen(ListPath().c_str()), 0);
    EXPECT_EQ(JbxvCodecInitDlopen(nullptr), 0);
    EXPECT_EQ(GetDlHandle(), first);
    JbxvCodecDeInitDlopen();
    EXPECT_EQ(GetDlHandle(), nullptr);
}

// The installed loader is read without a lock by the codec tasks and plug-in threads alike.
TEST_F(CodecLoaderTest, CopyOutFromManyThreads)
{
    const std::string full = Plugin("full");
    // Both slots name one file, so the handle of encoder 2 gives the counts for the decoder calls
    // as well.
    video_master_test::WriteText(ListPath(), List(Cpu(0, Lib(2, full), Lib(1, full))));
    ASSERT_EQ(JbxvCodecInitDlopen(ListPath().c_str()), 0);
    auto calls = reinterpret_cast<int (*)(int)>(dlsym(GetDlHandle()->EncLibHandle(2), "VcodecTestCalls"));
    ASSERT_NE(calls, nullptr);
    (void)calls(-1);
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Threads share only the installed loader; the tables and info records are locals of each
        // round. Nothing is asserted inside the thread: a failed copy skips its call and shows up
        // as a shortfall in the totals below.
        threads.emplace_back([] {
            for (int i = 0; i < kRounds; ++i) {
                VideoCodecDynamicFun enc{}, dec{};
                VyraVideoDlopen *l = GetDlHandle();
                if (l->UseEncDynamicFunction(VYRA_VIDEO_CODEC_TYPE_H264_HW, &enc) == 0 && enc.updateEnc != nullptr) {
                    VyraVideoEncAdaptInfo info{};
                    (void)enc.updateEnc(&info);
                }
                if (l->UseDecDynamicFunction(VYRA_VIDEO_CODEC_TYPE_H264_SW, &dec) == 0 && dec.decStream != nullptr) {
                    VyraVideoDecAdaptInfo info{};
                    const uint8_t frame[4] = {0, 0, 0, 1};
                    (void)dec.decStream(&info, frame, 4);
                }
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    // The totals must be exact: 4 threads of 500 rounds give 2000 calls of each kind. They are
    // read after the joins, when no test thread can still be adding to them.
    EXPECT_EQ(calls(7), kThreads * kRounds);  // updateEnc
    EXPECT_EQ(calls(13), kThreads * kRounds); // decStream
    JbxvCodecDeInitDlopen();
}

// A process that loads the plug-ins, runs a plug-in thread and ends normally: its libraries stay
// mapped while that thread runs, so the exit does not crash.
TEST_F(CodecLoaderTest, ProcessWithPluginThreadExitsNormally)
{
    // In this style the child process starts the test program afresh and runs this test up to the
    // statement. It does not inherit a copy of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    video_master_test::WriteText(ListPath(), List(Cpu(0, Lib(1, Plugin("full")), Lib(1, Plugin("full")))));
    const std::string path = ListPath();
    EXPECT_EXIT(
        {
            if (JbxvCodecInitDlopen(path.c_str()) != 0 || GetDlHandle() == nullptr) {
                // A different code for each failing step tells them apart: 3 for the install, 4
                // for the copy-out, 5 for the absent export. _Exit skips the exit handlers, so a
                // failed step ends at once, whereas the good path calls std::exit and runs them.
                std::_Exit(3);
            }
            VideoCodecDynamicFun fun{};
            if (GetDlHandle()->UseEncDynamicFunction(VYRA_VIDEO_CODEC_TYPE_H264_SW, &fun) != 0) {
                std::_Exit(4);
            }
            uint32_t tableWord = 0;
            (void)fun.init(2, &tableWord, 77);
            auto runs = reinterpret_cast<int (*)()>(dlsym(GetDlHandle()->EncLibHandle(1), "VcodecTestThreadRuns"));
            if (runs == nullptr) {
                std::_Exit(5);
            }
            while (runs() == 0) {
                // Waits until the plug-in reports a run of its thread, so that the exit below
                // really happens with the thread started.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
