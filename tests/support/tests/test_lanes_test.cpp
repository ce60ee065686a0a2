// The lane split of scripts/test_lanes.py: which tests join the e2e lanes of one test at a time
// on a small machine, from CTest's test list and the tree's test times.
#include <gtest/gtest.h>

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

}  // namespace
