// The lane split of scripts/test_lanes.py: which tests join the e2e lanes of one test at a time
// on a small machine, from CTest's test list and the tree's test times; and scripts/test_lanes.sh
// with a command beside the e2e lanes (the rest of a fresh tree's build), over a CTest tree of
// shell tests.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vyra_test_exec.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace {

struct Lanes {
    std::string serial, extra;
    std::vector<std::string> e2e;
};

size_t Count(const std::string &regex)
{
    if (regex.empty()) {
        return 0;
    }
    size_t n = 1;
    for (char c : regex) {
        n += c == '|';
    }
    return n;
}

// 2 e2e programs, a long test, ten of a minute and 40 of a second; costs as given.
Lanes Split(const std::string &costs, int jobs, int restJobs)
{
    vyra::test::TempDir dir;
    std::ostringstream list;
    list << "{\"tests\": [";
    auto test = [&list](const std::string &name, const std::string &props, bool first = false) {
        list << (first ? "" : ",") << "{\"name\": \"" << name << "\", \"properties\": [" << props << "]}";
    };
    test("a_e2e_test", "{\"name\": \"LABELS\", \"value\": [\"e2e\"]}", true);
    test("b_e2e_test", "{\"name\": \"LABELS\", \"value\": [\"e2e\"]}");
    test("long_test", "");
    for (int i = 0; i < 10; ++i) {
        test("mid_" + std::to_string(i) + "_test", "");
    }
    for (int i = 0; i < 40; ++i) {
        test("small_" + std::to_string(i) + "_test", "");
    }
    list << "]}";
    std::ofstream(dir / "tests.json") << list.str();
    std::ofstream(dir / "costs.txt") << costs << "---\n";
    int status = -1;
    const std::string cmd = "python3 '" + std::string(SOURCE_ROOT) + "/scripts/test_lanes.py' " +
                            std::to_string(jobs) + " 2 '" + dir.path() + "/costs.txt' 2 " +
                            std::to_string(restJobs) + " < '" + dir.path() + "/tests.json'";
    const std::string out = vyra::test::RunCapturingOutput({"/bin/sh", "-c", cmd}, vyra::test::EnvironmentWith({}), &status);
    EXPECT_EQ(status, 0) << out;
    Lanes lanes;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        const std::string kind = line.substr(0, tab), regex = tab == std::string::npos ? "" : line.substr(tab + 1);
        if (kind == "serial") {
            lanes.serial = regex;
        } else if (kind == "extra") {
            lanes.extra = regex;
        } else if (kind == "e2e") {
            lanes.e2e.push_back(regex);
        }
    }
    return lanes;
}

std::string Costs(const std::string &more)
{
    std::string c = "a_e2e_test 10 100\nb_e2e_test 10 90\nlong_test 10 61\n";
    for (int i = 0; i < 10; ++i) {
        c += "mid_" + std::to_string(i) + "_test 10 60\n";
    }
    for (int i = 0; i < 40; ++i) {
        c += "small_" + std::to_string(i) + "_test 10 1\n";
    }
    return c + more;
}

TEST(TestLanes, TheLongestOtherTestsJoinTheE2eLanesUntilTheyHoldTheRestsShare)
{
    // 891 s over two e2e lanes and three rest jobs: about 178 s a lane.
    const Lanes lanes = Split(Costs(""), 4, 3);
    ASSERT_EQ(lanes.e2e.size(), 2u);
    EXPECT_EQ(lanes.e2e[0].find("b_e2e_test"), std::string::npos) << "both e2e programs in one lane";
    EXPECT_NE(lanes.extra.find("long_test"), std::string::npos) << lanes.extra;
    EXPECT_LT(Count(lanes.extra), 51u) << "every other test joined: " << lanes.extra;
}

// A damaged time (CTest's cost file once held 7.6e8 s for one test) made the balancing target so
// large that every test joined the lanes that run one test at a time.
TEST(TestLanes, ADamagedTimeDoesNotSendEveryTestToTheOneAtATimeLanes)
{
    const size_t sane = Count(Split(Costs(""), 12, 10).extra);
    for (const char *damaged : {"small_3_test 95 7.55501e+08\n", "small_3_test 95 nan\n", "small_3_test 95 -5\n"}) {
        SCOPED_TRACE(damaged);
        std::string costs = Costs("");
        const std::string entry = "small_3_test 10 1\n";
        costs.replace(costs.find(entry), entry.size(), damaged);
        const Lanes lanes = Split(costs, 12, 10);
        EXPECT_LE(Count(lanes.extra), sane + 1) << lanes.extra;
    }
}

// A CTest tree of three shell tests: an e2e program, a test of the rest and a serial one. The
// e2e test says it started through a FIFO that the command beside it waits on; the others fail
// unless that command has run before them; each leaves a file saying it ran.
struct LaneTree {
    vyra::test::TempDir dir;

    LaneTree()
    {
        const std::string d = dir.path();
        EXPECT_EQ(mkfifo((d + "/started").c_str(), 0600), 0);
        std::ofstream(dir / "CTestTestfile.cmake")
            << "add_test(a_e2e_test sh -c \"touch '" << d << "/e2e.ran'; echo go > '" << d << "/started'\")\n"
            << "set_tests_properties(a_e2e_test PROPERTIES LABELS e2e)\n"
            << "add_test(rest_test sh -c \"touch '" << d << "/rest.ran'; test -f '" << d << "/built'\")\n"
            << "add_test(serial_test sh -c \"touch '" << d << "/serial.ran'; test -f '" << d << "/built'\")\n"
            << "set_tests_properties(serial_test PROPERTIES RUN_SERIAL ON)\n";
    }

    bool Has(const std::string &name) { return access((dir.path() + "/" + name).c_str(), F_OK) == 0; }

    // test_lanes.sh in the tree with <beside> as the command beside the e2e lanes.
    std::string Run(const std::string &beside, int *status)
    {
        const std::string cmd = "cd '" + dir.path() + "' && bash '" + std::string(SOURCE_ROOT) +
                                "/scripts/test_lanes.sh' --beside \"$BESIDE\" 4 --output-on-failure --timeout 120 -- 2>&1";
        return vyra::test::RunCapturingOutput({"/bin/bash", "-c", cmd},
                                              vyra::test::EnvironmentWith({"BESIDE=" + beside}), status);
    }
};

TEST(TestLanes, TheE2eLanesRunWhileTheCommandBesideThemRunsAndTheOthersAfterIt)
{
    LaneTree tree;
    // The command ends only once the e2e test has started (bounded, so that a fault fails the
    // test instead of hanging it).
    const std::string d = tree.dir.path();
    int status = -1;
    const std::string out = tree.Run("timeout 120 sh -c \"read line < '" + d + "/started'\" && touch '" + d + "/built'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(tree.Has("e2e.ran") && tree.Has("rest.ran") && tree.Has("serial.ran")) << out;
    EXPECT_NE(out.find("100% tests passed, 0 tests failed out of 3"), std::string::npos) << out;
}

TEST(TestLanes, WhenTheCommandBesideFailsTheRunFailsWithItsCodeAndTheOtherTestsDoNotRun)
{
    LaneTree tree;
    const std::string d = tree.dir.path();
    int status = -1;
    const std::string out = tree.Run("timeout 120 sh -c \"read line < '" + d + "/started'\"; exit 3", &status);
    EXPECT_EQ(status, 3) << out;
    EXPECT_TRUE(tree.Has("e2e.ran")) << out;
    EXPECT_FALSE(tree.Has("rest.ran") || tree.Has("serial.ran")) << out;
}

}  // namespace
