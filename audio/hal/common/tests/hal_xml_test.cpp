// The HAL XML access and the text helpers on real files.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "aud_hal_xml.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

namespace {

// Counts the entries of /proc/self/fd, or gives -1 if it can't be opened. The result is higher
// than the number of files the program holds, since ".", ".." and the descriptor of the directory
// stream itself are counted too. That surplus is the same on each call, so two results can be
// compared with each other but not with an absolute number.
int OpenFdCount()
{
    int n = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    while (readdir(dir) != nullptr) {
        ++n;
    }
    // Without this each call would leave one descriptor open and raise the next count by one.
    closedir(dir);
    return n;
}

// Gives each test a directory of its own, as gtest builds a new fixture object per test. Write
// returns the full path, which the tests pass on to the parser and look for in its messages.
class HalXml : public ::testing::Test {
protected:
    std::string Write(const std::string &name, const std::string &text)
    {
        std::string path = dir_.path() + "/" + name;
        vyra::test::WriteBytes(path, text.data(), text.size());
        return path;
    }
    vyra::test::TempDir dir_;
};

TEST_F(HalXml, WellFormedFileGivesItsTree)
{
    // The children are pcm, port, pcm in that order, so a search by name has a node of another
    // name to step over, and the escaped ampersand shows that text comes back decoded.
    std::string path = Write("ao.xml",
                             "<audio>\n  <pcm name=\"spk\" rate=\"48000\">text &amp; more</pcm>\n"
                             "  <port id=\"1\"/>\n  <pcm name=\"mic\"/>\n</audio>\n");
    AudXmlDoc *doc = AudioCreateXmlDocument();
    ASSERT_NE(doc, nullptr);
    AudXmlNode *root = AudioGetXmlRoot(doc, path.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(AudioGetNodeName(root), "audio");
    AudXmlNode *pcm = AudioGetXmlChildNode(root);
    EXPECT_STREQ(AudioGetNodeAttr(pcm, "rate"), "48000");
    EXPECT_EQ(AudioGetNodeAttr(pcm, "missing"), nullptr);
    EXPECT_STREQ(AudioGetNodeText(pcm), "text & more");
    EXPECT_STREQ(AudioGetNodeName(AudioGetXmlNextNode(pcm)), "port");
    // The search begins after the node passed in: from the first "pcm" it steps over "port" and
    // finds "mic", and from "mic" it finds nothing.
    AudXmlNode *second = AudioGetXmlNextNodeByName(pcm, "pcm");
    EXPECT_STREQ(AudioGetNodeAttr(second, "name"), "mic");
    EXPECT_EQ(AudioGetXmlNextNodeByName(second, "pcm"), nullptr);
    EXPECT_EQ(AudioGetXmlChildNodeByName(root, "port"), AudioGetXmlNextNode(pcm));
    // All nodes belong to the document, so none of them is used from here on.
    AudioDeleteXmlDocument(doc);
    AudioDeleteXmlDocument(nullptr);
}

TEST_F(HalXml, MissingAndMalformedFilesGiveNullAndLeaveNoFileOpen)
{
    // The pcm element is still open when audio is closed, so the tags don't nest and the parse
    // fails.
    std::string bad = Write("bad.xml", "<audio><pcm></audio>");
    AudXmlDoc *doc = AudioCreateXmlDocument();
    // Taken before the capture starts and compared after it has ended, because gtest's stdout
    // capture holds descriptors of its own in between.
    int before = OpenFdCount();
    testing::internal::CaptureStdout();
    EXPECT_EQ(AudioGetXmlRoot(doc, (dir_.path() + "/absent.xml").c_str()), nullptr);
    // Twenty failed parses on one document make a leak of one descriptor per call show up as a
    // difference of twenty.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(AudioGetXmlRoot(doc, bad.c_str()), nullptr);
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(OpenFdCount(), before);
    EXPECT_NE(out.find("Failed to open file [path: " + dir_.path() + "/absent.xml]\n"), std::string::npos);
    EXPECT_NE(out.find("not found xml[path: " + bad + "]\n"), std::string::npos);
    EXPECT_EQ(AudioGetXmlRoot(nullptr, bad.c_str()), nullptr);
    EXPECT_EQ(AudioGetXmlRoot(doc, nullptr), nullptr);
    EXPECT_EQ(AudioGetXmlChildNode(nullptr), nullptr);
    EXPECT_EQ(AudioGetNodeAttr(nullptr, "a"), nullptr);
    AudioDeleteXmlDocument(doc);
}

TEST_F(HalXml, SharedDocumentIsReplacedByTheHoldersNextParse)
{
    std::string a = Write("a.xml", "<first><x/></first>");
    std::string b = Write("b.xml", "<second/>");
    {
        // The inner block ends this hold before the threads start. Each of them needs a hold of
        // its own, so keeping this one across the join would block for ever.
        const AudXmlSharedHold hold;
        AudXmlNode *rootA = AudioParseXmlGetRoot(hold, a.c_str());
        ASSERT_NE(rootA, nullptr);
        EXPECT_STREQ(AudioGetNodeName(rootA), "first");
        AudXmlNode *rootB = AudioParseXmlGetRoot(hold, b.c_str());
        // From here on rootA is not touched, because the second parse replaced the tree it pointed
        // into.
        ASSERT_NE(rootB, nullptr);
        EXPECT_STREQ(AudioGetNodeName(rootB), "second");
        EXPECT_EQ(AudioParseXmlGetRoot(hold, nullptr), nullptr);
    }
    // Parses from two threads at once (the engine's and a device thread) replace the document
    // one after the other, never into each other.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The counter t is captured by value because the loop changes it while the threads run.
        // The paths can be captured by reference, as they outlive the join.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const AudXmlSharedHold hold;
                (void)AudioParseXmlGetRoot(hold, (t % 2) ? a.c_str() : b.c_str());
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    const AudXmlSharedHold hold;
    EXPECT_STREQ(AudioGetNodeName(AudioParseXmlGetRoot(hold, a.c_str())), "first");
}

// A user walks its tree while another thread parses another file: the other parse waits for the
// end of the hold, and the tree walked stays whole (a freed tree would be read under ASan).
TEST_F(HalXml, TheSharedTreeStaysWholeForItsHolder)
{
    std::string a = Write("a.xml", "<first><x n=\"1\"/><x n=\"2\"/></first>");
    std::string b = Write("b.xml", "<second/>");
    // The flags fix the order of the two threads: parsedA lets the other one ask for the hold,
    // released is set just before this one gives it up, and otherWaited keeps what the other one
    // saw.
    std::atomic<bool> parsedA{false}, released{false}, otherWaited{false};
    std::thread other([&] {
        // Without this wait the other thread could take the hold first and read released as false,
        // though nothing had gone wrong.
        while (!parsedA.load()) {
            std::this_thread::yield();
        }
        const AudXmlSharedHold hold;
        // Read after the hold is obtained, so it is true only if the first holder had already
        // finished walking.
        otherWaited = released.load();
        EXPECT_STREQ(AudioGetNodeName(AudioParseXmlGetRoot(hold, b.c_str())), "second");
    });
    {
        const AudXmlSharedHold hold;
        AudXmlNode *root = AudioParseXmlGetRoot(hold, a.c_str());
        parsedA = true;
        int whole = 0;
        for (int i = 0; i < 2000 && root != nullptr; ++i) {
            const char *n = AudioGetNodeAttr(AudioGetXmlNextNodeByName(AudioGetXmlChildNodeByName(root, "x"), "x"), "n");
            // Each round walks from the root to the second x and counts 1 if its n is still "2",
            // so one damaged round keeps the sum below 2000.
            whole += (n != nullptr && std::string(n) == "2") ? 1 : 0;
            std::this_thread::yield();
        }
        EXPECT_EQ(whole, 2000);
        // Set while the hold still lasts. After the closing brace the other thread could get in
        // first and read false.
        released = true;
    }
    other.join();
    EXPECT_TRUE(otherWaited.load());
}

TEST(HalText, SplitCountsAndParses)
{
    struct Case {
        const char *text;
        const char *delimiter;
        std::vector<std::string> fields;
    } cases[] = {
        {"1,2,3", ",", {"1", "2", "3"}},
        {"1,2,3,", ",", {"1", "2", "3", ""}},
        {"1,,3", ",", {"1", "", "3"}},
        {"solo", ",", {"solo"}},
        {"", ",", {""}},
        {"a::b", "::", {"a", "b"}},
    };
    // Every delimiter ends a field, even an empty one, so "1,2,3," has four fields and the empty
    // text has one. A null text has none. The count must agree with the split in each case.
    for (const auto &c : cases) {
        EXPECT_EQ(AudioSplitString(c.text, c.delimiter), c.fields) << c.text;
        EXPECT_EQ(AudioGetStrSplitSize(c.text, c.delimiter), c.fields.size()) << c.text;
    }
    EXPECT_EQ(AudioGetStrSplitSize(nullptr, ","), 0u);

    // The 9s mark the elements that a call leaves alone. Four fields go into five places, so the
    // last 9 stays, and "x" becomes 0.
    int32_t ints[5] = {9, 9, 9, 9, 9};
    AudioGetStrToInt(ints, 5, "1,-2,x,4", ",");
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 5), (std::vector<int32_t>{1, -2, 0, 4, 9}));
    // With room for two, the third field is dropped and ints[2] keeps the 0 from the call before.
    AudioGetStrToInt(ints, 2, "7,8,9", ",");
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 5), (std::vector<int32_t>{7, 8, 0, 4, 9}));
    float floats[3] = {5.f, 5.f, 5.f};
    AudioGetStrToFloat(floats, 3, "0.5;1.5", ";");
    EXPECT_FLOAT_EQ(floats[0], 0.5f);
    EXPECT_FLOAT_EQ(floats[1], 1.5f);
    EXPECT_FLOAT_EQ(floats[2], 5.f);

    EXPECT_EQ(AudsParseBoolStr("true"), 1);
    EXPECT_EQ(AudsParseBoolStr("TRUE"), 1);
    EXPECT_EQ(AudsParseBoolStr("True"), 0);
    EXPECT_EQ(AudsParseBoolStr("1"), 0);
    EXPECT_EQ(AudsParseBoolStr(nullptr), 0);
}

}  // namespace
