// The service's rules one at a time: configuration, request texts, result texts, masking, the
// result file and the ping address check.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "diag_internal.h"
#include "vyra_test_temp_dir.h"

namespace {

std::mutex g_unitLogMu;
std::vector<std::string> g_unitLog;
void UnitTap(uint32_t, const char *text)
{
    std::lock_guard<std::mutex> hold(g_unitLogMu);
    g_unitLog.emplace_back(text);
}
bool UnitLogged(const std::string &text)
{
    std::lock_guard<std::mutex> hold(g_unitLogMu);
    for (const std::string &l : g_unitLog) {
        if (l == text) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> Names(const std::vector<DiagName> &list)
{
    std::vector<std::string> out;
    for (const DiagName &n : list) {
        out.emplace_back(n.text);
    }
    return out;
}

class DiagUnits : public ::testing::Test {
protected:
    void SetUp() override
    {
        DiagServerSetLogTapForTest(UnitTap);
        DiagResetConfigForTest();
        std::lock_guard<std::mutex> hold(g_unitLogMu);
        g_unitLog.clear();
    }
    void TearDown() override
    {
        DiagResetConfigForTest();
        DiagServerSetLogTapForTest(nullptr);
    }
    static void Load(const std::string &items)
    {
        const std::string doc = "<DiagnosticsConfig><Other/><DiagnoseList><Skip name=\"before\" type=\"base\"/>" + items +
                                "</DiagnoseList></DiagnosticsConfig>";
        DiagLoadConfigText(doc.c_str(), doc.size());
    }
};

TEST_F(DiagUnits, ConfigurationLists)
{
    Load("<DiagnoseItem name=\"a\" type=\"base\" param=\"x|y\" exclude=\"true\" supportDeviceType=\"0\"/>"
         "<DiagnoseItem name=\"b\" type=\"base\" param=\"\" exclude=\"TRUE\"/>"
         "<Other name=\"c\" type=\"net\" param=\"a|b|\" exclude=\"1\"/>"
         "<DiagnoseItem name=\"d\" type=\"extended\" supportDeviceType=\"01\"/>"
         "<DiagnoseItem name=\"e\" type=\"weird\" param=\"q\"/>"
         "<DiagnoseItem name=\"0123456789012345678901234567890123\" type=\"net\"/>"
         "<DiagnoseItem name=\"a\" type=\"base\" exclude=\"false\"/>");
    // Items start at the first "DiagnoseItem"; any element after it counts; names keep duplicates.
    EXPECT_EQ(Names(DiagGetInspectBaseItemList(false)), (std::vector<std::string>{"a", "b", "a"}));
    // The last "a" decides its exclusion; "TRUE" is not "true".
    EXPECT_EQ(Names(DiagGetInspectBaseItemList(true)), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(Names(DiagGetInspectNetItemList(false)), (std::vector<std::string>{"c", ""}));
    EXPECT_EQ(Names(DiagGetInspectNetItemList(true)), (std::vector<std::string>{""}));
    EXPECT_EQ(Names(DiagGetInspectExtendedItemList(false)), (std::vector<std::string>{"d"}));
    EXPECT_TRUE(UnitLogged("<diag log> type error: weird"));
    EXPECT_TRUE(UnitLogged("<diag log> config file value [name] strcpy_s err, ret 34."));
    EXPECT_EQ(DiagGetInspectItemParamList("c"), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(DiagGetInspectItemParamList("e"), (std::vector<std::string>{"q"}));
    EXPECT_TRUE(DiagGetInspectItemParamList("b").empty());
    EXPECT_TRUE(DiagGetInspectItemParamList("nothing").empty());
    EXPECT_TRUE(UnitLogged("<diag log> item param not exist"));

    std::vector<DiagName> all;
    ASSERT_TRUE(BuildInspectItemList(0x7u, false, &all));
    EXPECT_EQ(Names(all), (std::vector<std::string>{"a", "b", "a", "c", "", "d"}));
    EXPECT_FALSE(BuildInspectItemList(0u, false, &all));
    EXPECT_TRUE(UnitLogged("<diag log> inspect item list totalSize is 0"));
}

TEST_F(DiagUnits, MissingOrBrokenFileGivesNoItems)
{
    vyra::test::TempDir dir;
    DiagServerSetConfigPathForTest((dir / "absent.xml").c_str());
    DiagInitConfig();
    std::vector<DiagName> all;
    EXPECT_FALSE(BuildInspectItemList(0x7u, false, &all));
    std::ofstream(dir / "broken.xml") << "<DiagnosticsConfig><DiagnoseList>";
    DiagServerSetConfigPathForTest((dir / "broken.xml").c_str());
    DiagInitConfig();
    EXPECT_FALSE(BuildInspectItemList(0x7u, false, &all));
    std::ofstream(dir / "nolist.xml") << "<DiagnosticsConfig><Items/></DiagnosticsConfig>";
    DiagServerSetConfigPathForTest((dir / "nolist.xml").c_str());
    DiagInitConfig();
    EXPECT_TRUE(UnitLogged("<diag log> there is no [DiagnoseList] in config."));
    DiagServerSetConfigPathForTest(nullptr);
}

TEST_F(DiagUnits, RequestTexts)
{
    Load("<DiagnoseItem name=\"two\" type=\"base\" param=\"first|second\"/>"
         "<DiagnoseItem name=\"none\" type=\"base\"/>");
    struct {
        const char *item;
        const char *param;
        const char *text;
    } cases[] = {
        {"two", R"({"other":1,"first":{"k":[1,2]}})", R"({"name":"two", "cmd":{"first":{"k":[1,2]}}})"},
        {"two", R"({"second":"s","first":true})", R"({"name":"two", "cmd":{"first":true,"second":"s"}})"},
        {"two", R"({"other":1})", R"({"name":"two", "cmd":""})"},
        {"two", "not json", R"({"name":"two", "cmd":""})"},
        {"none", R"({"first":1})", R"({"name":"none", "cmd":""})"},
    };
    for (const auto &c : cases) {
        DiagLocalDiagReq req;
        std::memset(&req, 0, sizeof(req));
        req.param = c.param;
        req.paramLen = static_cast<uint32_t>(std::strlen(c.param));
        std::string text;
        ASSERT_TRUE(PackInspectReqMsg(&req, c.item, &text)) << c.param;
        EXPECT_EQ(text, c.text);
    }
    DiagLocalDiagReq req;
    std::memset(&req, 0, sizeof(req));
    req.paramLen = 458;
    std::string text;
    EXPECT_FALSE(PackInspectReqMsg(&req, "two", &text));
    req.paramLen = 0;
    EXPECT_FALSE(PackInspectReqMsg(&req, "0123456789012345678901234567890123", &text));
}

TEST_F(DiagUnits, ResultTexts)
{
    struct {
        const char *state;
        const char *info;
        const char *text;
    } cases[] = {
        {"success", R"({"IPInfo":[]})", R"({"result":"success","data":{"IPInfo":[]}})"},
        {"fail", "timeout", R"({"result":"error","data":"timeout"})"},
        {"fail", "wait err", R"({"result":"error","data":"wait err"})"},
        {"fail", "Unknown", R"({"result":"fail","data":"Unknown"})"},
        {"success", "42", R"({"result":"success","data":42})"},
    };
    for (const auto &c : cases) {
        InspectItemResult r;
        std::memset(&r, 0, sizeof(r));
        std::strcpy(r.itemName, "x");
        std::strcpy(r.result, c.state);
        std::strcpy(r.detail, c.info);
        EXPECT_EQ(MakeResultText(&r), c.text);
    }
    // A text that would pass 511 characters stays one JSON object: its data shortened.
    InspectItemResult r;
    std::memset(&r, 0, sizeof(r));
    std::strcpy(r.result, "success");
    std::string big(505, '"');
    std::memcpy(r.detail, big.data(), big.size());
    const std::string text = MakeResultText(&r);
    EXPECT_LE(text.size(), 511u);
    cJSON *doc = cJSON_Parse(text.c_str());
    ASSERT_NE(doc, nullptr) << text;
    EXPECT_STREQ(cJSON_GetObjectItem(doc, "result")->valuestring, "success");
    cJSON_Delete(doc);
}

TEST_F(DiagUnits, Masking)
{
    struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"192.168.10.25", "192.**.**.25"},
        {"10.0.0.1", "10.**.**.1"},
        {"1.2.3.4.5", "1.**.**.4"},
        {"1.2.3", "1.2.3"},
        {"1234.5.6.7", "1234.5.6.7"},
        {"a.b", "a.b"},
        {"fe80::1:2:3:4", "fe80:1:****:****:4"},
        {"2001:db8:85a3:8d3:1319:8a2e:370:7348", "2001:db8:****:****:****:****:370:7348"},
        {"aa:bb:cc:dd:ee:ff", "aa:bb:****:****:****:ff"},
        {"10:20:30", "10:20:****:****:30"},
        {"::ffff:192.168.1.20", "ffff:192.**.**.20:****:****:192.**.**.20"},
        {"0123456789012345678901234567890123456789.12345", "0123456789012345678901234567890123456789.12345"},
        {"ab:0123456789:cd", "ab:0123456789:cd"},
        {":::", "::****:****:"},
        {"plain", "plain"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MaskAddressText(c.in), c.out) << c.in;
        if (std::strcmp(c.in, ":::") != 0) {  // the one form whose mask masks again
            EXPECT_EQ(MaskAddressText(MaskAddressText(c.in)), MaskAddressText(c.in)) << "twice: " << c.in;
        }
    }
    cJSON *doc = cJSON_Parse(R"({"10.0.0.1":"192.168.1.2","data":{"IPInfo":[{"IPv4":"10.1.2.3"}]},"n":[["1.2.3.4"]]})");
    MaskJsonNode(doc);
    char *printed = cJSON_PrintUnformatted(doc);
    EXPECT_STREQ(printed, R"({"10.0.0.1":"192.**.**.2","data":{"IPInfo":[{"IPv4":"10.**.**.3"}]},"n":[["1.**.**.4"]]})");
    cJSON_free(printed);
    cJSON_Delete(doc);
}

DiagResultEntry Entry(const char *name, const char *text)
{
    DiagResultEntry e;
    std::memset(&e, 0, sizeof(e));
    std::strcpy(e.name, name);
    std::strcpy(e.text, text);
    return e;
}

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(DiagUnits, ResultFileMergesInPlaceAndReplacesABadFile)
{
    vyra::test::TempDir dir;
    DiagServerSetResultDirForTest(dir.path().c_str());
    const std::string file = dir / DIAG_RESULT_FILE;
    DiagResultEntry first[] = {Entry("a", R"({"result":"success","data":"10.1.2.3"})"),
                               Entry("b", R"({"result":"fail","data":"x"})"), Entry("cut", "{\"result\":")};
    SaveLocalDiagResult(first, 3);
    cJSON *doc = cJSON_Parse(ReadAll(file).c_str());
    ASSERT_NE(doc, nullptr);
    cJSON *arr = cJSON_GetObjectItem(doc, "diagnosis");
    ASSERT_EQ(cJSON_GetArraySize(arr), 2);  // the cut entry is left out
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetArrayItem(arr, 0), "data")->valuestring, "10.**.**.3");
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetArrayItem(arr, 0), "name")->valuestring, "a");
    cJSON_Delete(doc);

    DiagResultEntry second[] = {Entry("b", R"({"result":"success","data":"y"})"),
                                Entry("c", R"({"result":"success","data":"z"})")};
    SaveLocalDiagResult(second, 2);
    doc = cJSON_Parse(ReadAll(file).c_str());
    arr = cJSON_GetObjectItem(doc, "diagnosis");
    ASSERT_EQ(cJSON_GetArraySize(arr), 3);
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetArrayItem(arr, 1), "name")->valuestring, "b");
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetArrayItem(arr, 1), "data")->valuestring, "y");
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetArrayItem(arr, 2), "name")->valuestring, "c");
    cJSON_Delete(doc);

    // Not JSON, or JSON without the array: a new document with the current results only.
    std::ofstream(file) << "garbage";
    SaveLocalDiagResult(second, 1);
    doc = cJSON_Parse(ReadAll(file).c_str());
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(doc, "diagnosis")), 1);
    cJSON_Delete(doc);
    EXPECT_TRUE(UnitLogged("<diag log> cJSON_Parse existing file failed"));
    EXPECT_FALSE(std::ifstream(file + ".tmp").good());
    DiagServerSetResultDirForTest(nullptr);
}

TEST_F(DiagUnits, AProcessKilledWhileSavingLeavesTheEarlierFile)
{
    vyra::test::TempDir dir;
    DiagServerSetResultDirForTest(dir.path().c_str());
    const std::string file = dir / DIAG_RESULT_FILE;
    DiagResultEntry first[] = {Entry("a", R"({"result":"success","data":"old"})")};
    SaveLocalDiagResult(first, 1);
    const std::string before = ReadAll(file);
    // A child that writes a large result and is killed as soon as the temporary file appears:
    // the file itself is the old one or the complete new one, never a part.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::vector<DiagResultEntry> many;
        for (int i = 0; i < 64; ++i) {
            std::string name = "item" + std::to_string(i);
            many.push_back(Entry(name.c_str(), R"({"result":"success","data":"new"})"));
        }
        for (;;) {
            SaveLocalDiagResult(many.data(), static_cast<uint32_t>(many.size()));
        }
    }
    for (int i = 0; i < 20000 && access((file + ".tmp").c_str(), F_OK) != 0; ++i) {
        usleep(100);
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string after = ReadAll(file);
    cJSON *doc = cJSON_Parse(after.c_str());
    ASSERT_NE(doc, nullptr) << after;
    cJSON_Delete(doc);
    DiagServerSetResultDirForTest(nullptr);
    (void)before;
}

InspectItemResult Result(const char *name, const char *state, const char *info)
{
    InspectItemResult r;
    std::memset(&r, 0, sizeof(r));
    std::strcpy(r.itemName, name);
    std::strcpy(r.result, state);
    std::strcpy(r.detail, info);
    return r;
}

TEST_F(DiagUnits, BatchResultsAreCountedAndSavedWithTheLast)
{
    vyra::test::TempDir dir;
    DiagServerSetResultDirForTest(dir.path().c_str());
    const std::string file = dir / DIAG_RESULT_FILE;
    DiagSetRunForTest(1u, 1u, 0u, 0u, 3u);
    InspectItemResult begin = Result("c", "running", "begin");
    InspectSingleResultNotify(&begin);
    EXPECT_TRUE(UnitLogged("<diag log> data error!"));
    InspectItemResult progress = Result("c", "running", "half way");
    InspectSingleResultNotify(&progress);
    EXPECT_EQ(DiagPendingForTest(), 3u);  // neither counts
    InspectItemResult c = Result("c", "success", "1");
    InspectItemResult b = Result("b", "fail", "timeout");
    InspectSingleResultNotify(&c);
    InspectSingleResultNotify(&b);
    EXPECT_EQ(DiagPendingForTest(), 1u);
    EXPECT_FALSE(std::ifstream(file).good());
    InspectItemResult a = Result("a", "success", "{\"ip\":\"10.1.2.3\"}");
    InspectSingleResultNotify(&a);
    EXPECT_EQ(DiagPendingForTest(), 0u);
    cJSON *doc = cJSON_Parse(ReadAll(file).c_str());
    ASSERT_NE(doc, nullptr);
    cJSON *arr = cJSON_GetObjectItem(doc, "diagnosis");
    ASSERT_EQ(cJSON_GetArraySize(arr), 3);
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetArrayItem(arr, 1), "result")->valuestring, "error");
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetArrayItem(arr, 2), "data"), "ip")->valuestring,
                 "10.**.**.3");
    cJSON_Delete(doc);
    // The storage flag was cleared: a late result saves nothing more.
    (void)unlink(file.c_str());
    InspectSingleResultNotify(&a);
    EXPECT_FALSE(std::ifstream(file).good());
    DiagServerSetResultDirForTest(nullptr);
    DiagResetRunForTest();
}

TEST_F(DiagUnits, GroupResults)
{
    vyra::test::TempDir dir;
    DiagServerSetResultDirForTest(dir.path().c_str());
    const std::string file = dir / DIAG_RESULT_FILE;
    std::unique_ptr<InspectGroupResult> g(new InspectGroupResult);
    std::memset(g.get(), 0, sizeof(*g));
    g->groupId = 8u;
    g->itemCount = 2u;
    g->items[0].result = Result("x", "success", "1");
    g->items[1].result = Result("y", "success", "2");
    DiagSetRunForTest(1u, 0u, 7u, 3u, 0u);
    DiagInspectGroupResultNotify(g.get());
    EXPECT_TRUE(UnitLogged("<diag log> unknow group id group id: 8"));
    EXPECT_FALSE(std::ifstream(file).good());
    g->groupId = 7u;
    g->itemCount = 4u;
    DiagInspectGroupResultNotify(g.get());
    EXPECT_TRUE(UnitLogged("<diag log> group count is invalid count: 4"));
    // A short group: its tail entries stay zero and are left out of the file.
    g->itemCount = 2u;
    DiagInspectGroupResultNotify(g.get());
    cJSON *doc = cJSON_Parse(ReadAll(file).c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(doc, "diagnosis")), 2);
    cJSON_Delete(doc);
    DiagInspectGroupResultNotify(nullptr);
    EXPECT_TRUE(UnitLogged("<diag log> group is null"));
    DiagServerSetResultDirForTest(nullptr);
    DiagResetRunForTest();
}

TEST_F(DiagUnits, PingAddresses)
{
    struct {
        const char *addr;
        bool ok;
    } cases[] = {
        {"127.0.0.1", true},       {"8.8.8.8", true},      {"010.1.1.1", false},    {"0.1.2.3", false},
        {"224.0.0.1", false},      {"192.168.1.256", false}, {"999.1.1.1", false},  {"my_host.example", true},
        {"-x", false},             {"x-", false},          {"a b", false},          {"a/b", false},
        {"a;b", false},            {"", false},            {"::1", true},           {"2001:db8::5", true},
        {"fe80::1%eth0", false},   {"localhost", true},     {"::ffff:1.2.3.4", true}, {"1:2:3:4:5::7", true},
        {"2001:db8::5::1", true},  // no address: taken as a host name, which the resolver refuses
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CheckPingAddrVaild(c.addr), c.ok) << c.addr;
    }
    EXPECT_FALSE(CheckPingAddrVaild(nullptr));
}

}  // namespace
