// The audio engine's shared records and messages, as the tree holds them.
//
// The loaded configuration is written by its loader alone: no production source outside the
// configuration reader takes the loader's writable record.
//
// The records several tasks reach have one owner: the engine's frame-queue manager is created and
// released by the service control task alone, freed by its own holder count and kept in no
// variable of its readers; the voice library's localisation pair is stored and read whole through
// the voice-processing task's pair; the voice-processing state's run counters that other tasks
// show are read there as whole words.
//
// The audio engine's message ids are defined once, in the engine's id header, under the names its
// traces give them: no other source of the audio tree defines a message id again, and no handler
// table, dispatch or send of its production code names a message by a bare number. The header
// itself is checked against the trace tables (every traced id has its enumerator, named after
// its trace name) so that a grep for a trace name finds the handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tree_files.h"
#include "vyra_test_paths.h"

namespace {

namespace fs = std::filesystem;

const char *const kIdHeader = "audio/engine/common/aud_msg_ids.h";
// The two trace tables: engine ids in the service's table, internal ids in the engine's own.
const char *const kEngineTraceTable = "audio/api/common/aud_ser_comm.cpp";
const char *const kInternalTraceTable = "audio/engine/common/aud_msg_names.cpp";
// Every place that speaks the engine's messages: the engine, its service and API, the plug-ins of
// platform/extlib, the audio test tree and the benchmarks.
const char *const kScanDirs[] = {"audio", "platform/extlib", "tests/audio", "bench"};

// Constants whose names say MSG but that are no message id, though their value is one.
const std::set<std::string> kNotIds = {
    "AUDM_CAP_MSG_DATA_MAX",  // a size in bytes
};

using treefiles::IsSource;
using treefiles::Read;

bool IsProduction(const std::string &rel)
{
    return !treefiles::IsTestCode(rel);
}

struct Source {
    std::string rel;
    std::string text;
};

std::vector<Source> AudioSources(const fs::path &root)
{
    std::vector<Source> out;
    for (const char *dir : kScanDirs) {
        const fs::path top = root / dir;
        if (!fs::exists(top)) {
            continue;
        }
        for (const auto &e : fs::recursive_directory_iterator(top)) {
            if (e.is_regular_file() && IsSource(e.path())) {
                out.push_back({fs::relative(e.path(), root).generic_string(), Read(e.path())});
            }
        }
    }
    return out;
}

// Comments and string literals blanked (line breaks kept), so that a trace name in a log line or
// an id in a comment is not taken for code.
std::string CodeOnly(const std::string &s)
{
    std::string out = s;
    enum { kCode, kLine, kBlock, kStr, kChr } st = kCode;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = s[i];
        const char n = i + 1 < s.size() ? s[i + 1] : '\0';
        switch (st) {
        case kCode:
            if (c == '/' && n == '/') {
                st = kLine;
                out[i] = ' ';
            } else if (c == '/' && n == '*') {
                st = kBlock;
                out[i] = ' ';
            } else if (c == '"') {
                st = kStr;
            } else if (c == '\'') {
                st = kChr;
            }
            break;
        case kLine:
            if (c == '\n') {
                st = kCode;
            } else {
                out[i] = ' ';
            }
            break;
        case kBlock:
            if (c == '*' && n == '/') {
                out[i] = out[i + 1] = ' ';
                ++i;
                st = kCode;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        case kStr:
        case kChr:
            if (c == '\\') {
                out[i] = ' ';
                if (i + 1 < out.size() && s[i + 1] != '\n') {
                    out[++i] = ' ';
                }
            } else if (c == (st == kStr ? '"' : '\'')) {
                st = kCode;
            } else if (c != '\n') {
                out[i] = ' ';
            }
            break;
        }
    }
    return out;
}

struct Enumerator {
    std::string name;
    unsigned value;
    std::string line;
};

// The header's enumerators, per enum (engine ids first, internal ids second).
std::vector<std::vector<Enumerator>> HeaderEnums(const std::string &text)
{
    std::vector<std::vector<Enumerator>> enums;
    const std::regex open(R"(^enum \w+ \{$)"), entry(R"(^    (\w+) = (\d+)u,)");
    std::istringstream lines(text);
    std::string line;
    bool in = false;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, open)) {
            enums.emplace_back();
            in = true;
        } else if (in && line == "};") {
            in = false;
        } else if (in && std::regex_search(line, m, entry)) {
            enums.back().push_back({m[1], static_cast<unsigned>(std::stoul(m[2])), line});
        }
    }
    return enums;
}

// id -> trace name of a table of {id, "NAME"} rows; from `from` on only.
std::map<unsigned, std::string> TraceNames(const std::string &text, const std::string &table, unsigned from)
{
    std::map<unsigned, std::string> names;
    const size_t at = text.find(table);
    if (at == std::string::npos) {
        return names;
    }
    const std::string body = text.substr(at, text.find("\n};", at) - at);
    const std::regex row(R"re(\{(\d+)u, "(\w+)"\})re");
    for (std::sregex_iterator it(body.begin(), body.end(), row), end; it != end; ++it) {
        const unsigned id = static_cast<unsigned>(std::stoul((*it)[1]));
        if (id >= from) {
            names.emplace(id, (*it)[2]);  // the first name of an id is the one traced
        }
    }
    return names;
}

struct Ids {
    std::map<unsigned, std::string> engine;    // value -> enumerator
    std::map<unsigned, std::string> internal;
    std::set<std::string> names;
};

class MsgIdsTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root_ = new fs::path(SOURCE_ROOT);
        header_ = new std::string(Read(*root_ / kIdHeader));
        enums_ = new std::vector<std::vector<Enumerator>>(HeaderEnums(*header_));
        ids_ = new Ids;
        if (enums_->size() == 2u) {
            for (const Enumerator &e : (*enums_)[0]) {
                ids_->engine.emplace(e.value, e.name);
                ids_->names.insert(e.name);
            }
            for (const Enumerator &e : (*enums_)[1]) {
                ids_->internal.emplace(e.value, e.name);
                ids_->names.insert(e.name);
            }
        }
    }
    static void TearDownTestSuite()
    {
        delete root_;
        delete header_;
        delete enums_;
        delete ids_;
    }
    static fs::path *root_;
    static std::string *header_;
    static std::vector<std::vector<Enumerator>> *enums_;
    static Ids *ids_;
};
fs::path *MsgIdsTree::root_ = nullptr;
std::string *MsgIdsTree::header_ = nullptr;
std::vector<std::vector<Enumerator>> *MsgIdsTree::enums_ = nullptr;
Ids *MsgIdsTree::ids_ = nullptr;

// A name written as the code's constants write it: kMsgSetLoop -> SET_LOOP, AUD_DEC_MSG_X -> X.
std::string Upper(const std::string &name)
{
    if (name.size() > 1 && name[0] == 'k' && std::isupper(static_cast<unsigned char>(name[1]))) {
        std::string out;
        for (size_t i = 1; i < name.size(); ++i) {
            const char c = name[i];
            if (i > 1 && std::isupper(static_cast<unsigned char>(c)) &&
                !std::isupper(static_cast<unsigned char>(name[i - 1]))) {
                out += '_';
            }
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return out;
    }
    return name;
}

bool EndsWith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Four or five digits in a row: the only numbers the bare-number search looks at.
bool HasIdSizedNumber(const std::string &line)
{
    size_t run = 0;
    for (char c : line) {
        run = std::isdigit(static_cast<unsigned char>(c)) ? run + 1 : 0;
        if (run == 4) {
            return true;
        }
    }
    return false;
}

TEST_F(MsgIdsTree, TheHeaderNamesEachIdOnceAfterItsTrace)
{
    ASSERT_EQ(enums_->size(), 2u) << kIdHeader << " holds the engine ids and the internal ids";
    ASSERT_GT((*enums_)[0].size(), 300u);
    ASSERT_GT((*enums_)[1].size(), 40u);
    std::set<std::string> seen;
    for (const auto &e : *enums_) {
        std::set<unsigned> values;
        for (const Enumerator &x : e) {
            EXPECT_TRUE(seen.insert(x.name).second) << x.name << " twice";
            EXPECT_TRUE(values.insert(x.value).second) << x.value << " twice: " << x.line;
        }
    }
    const std::string comm = Read(*root_ / kEngineTraceTable);
    const std::string names = Read(*root_ / kInternalTraceTable);
    const auto engine = TraceNames(comm, "kMsgNames[]", 1001u);
    const auto internal = TraceNames(names, "kAudsMsgNames[]", 0u);
    ASSERT_GT(engine.size(), 300u) << "the engine ids' trace table was not found in " << kEngineTraceTable;
    ASSERT_GT(internal.size(), 40u) << "the internal ids' trace table was not found in " << kInternalTraceTable;
    for (const auto &[traces, mine, prefix] :
         {std::make_tuple(&engine, &(*enums_)[0], std::string("AUD_")),
          std::make_tuple(&internal, &(*enums_)[1], std::string("AUDS_"))}) {
        std::map<unsigned, const Enumerator *> byValue;
        for (const Enumerator &x : *mine) {
            byValue.emplace(x.value, &x);
        }
        for (const auto &[id, trace] : *traces) {
            const auto it = byValue.find(id);
            ASSERT_NE(it, byValue.end()) << "traced id " << id << " (" << trace << ") has no enumerator";
            const std::string want = trace.rfind("AUD", 0) == 0 ? trace : prefix + trace;
            EXPECT_TRUE(it->second->name == want || it->second->line.find("traced as " + trace) != std::string::npos)
                << id << ": " << it->second->name << " is not named after its trace " << trace;
        }
    }
}

TEST_F(MsgIdsTree, NoOtherSourceDefinesAMessageId)
{
    ASSERT_FALSE(ids_->engine.empty());
    // #define X 1234, constexpr T X = 1234, T X = 1234, and an enumerator X = 1234 (one per line
    // or several on one line).
    const std::regex def(
        R"((?:#define\s+(\w+)\s+\(?|\b(\w+)\s*=\s*(?:static_cast<\w+>\()?)(0x[0-9A-Fa-f]+|\d+)[uU]?\b)");
    const std::vector<Source> sources = AudioSources(*root_);
    ASSERT_GT(sources.size(), 500u) << "the audio tree was not found under " << *root_;
    for (const Source &s : sources) {
        if (s.rel == kIdHeader) {
            continue;
        }
        std::istringstream lines(CodeOnly(s.text));
        std::string line;
        for (int n = 1; std::getline(lines, line); ++n) {
            if (line.find("MSG") == std::string::npos && line.find("Msg") == std::string::npos) {
                continue;
            }
            for (std::sregex_iterator it(line.begin(), line.end(), def), end; it != end; ++it) {
                const std::string name = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
                const size_t at = static_cast<size_t>(it->position(0));
                const bool member = at > 0 && (line[at - 1] == '.' || line[at - 1] == '>');  // m.uwMsgID = ...
                if ((name.find("MSG") == std::string::npos && name.find("Msg") == std::string::npos) || member ||
                    kNotIds.count(name) != 0u || line.find("==") != std::string::npos) {
                    continue;
                }
                const unsigned v = static_cast<unsigned>(std::stoul((*it)[3], nullptr, 0));
                // An engine id under any name; an internal id (small numbers that sizes and
                // indices share) when the name copies its trace name.
                const auto e = ids_->engine.find(v);
                const auto i = ids_->internal.find(v);
                const bool copy = e != ids_->engine.end() ||
                                  (i != ids_->internal.end() && EndsWith(Upper(name), i->second.substr(5)));
                EXPECT_FALSE(copy) << s.rel << ":" << n << ": " << name << " = " << v << " defines "
                                   << (e != ids_->engine.end() ? e->second : i->second) << " again";
            }
        }
    }
}

TEST_F(MsgIdsTree, NoHandlerTableDispatchOrSendNamesAMessageByNumber)
{
    ASSERT_FALSE(ids_->engine.empty());
    const std::string n = R"((\d{4,5})[uU]?)";
    // A table row keyed by an id with its handler or its targets, a routing row of an id range,
    // a dispatch on the id, and the id argument of a send.
    const std::vector<std::regex> places = {
        std::regex(R"(\{\s*)" + n + R"(\s*,\s*(?=[A-Za-z_&{]))"),
        std::regex(R"(\{\s*)" + n + R"(\s*,\s*)" + n + R"(\s*,\s*TASKIDX_)"),
        std::regex(R"(\bcase\s+)" + n + R"(\s*:)"),
        std::regex(R"(\b(?:uwMsgID|msgId|id)\s*(?:==|!=|=)\s*)" + n + R"(\b)"),
    };
    const std::regex send(R"(\b\w*(?:Send|Transfer|Broadcast|Post)\w*\s*\(([^;]*))");
    const std::regex arg(R"([(,]\s*)" + n + R"((?=\s*[,)]))");
    for (const Source &s : AudioSources(*root_)) {
        if (!IsProduction(s.rel) || s.rel == kEngineTraceTable || s.rel == kInternalTraceTable) {
            continue;
        }
        std::istringstream lines(CodeOnly(s.text));
        std::string line;
        for (int ln = 1; std::getline(lines, line); ++ln) {
            if (!HasIdSizedNumber(line)) {
                continue;
            }
            std::vector<unsigned> found;
            for (const std::regex &r : places) {
                for (std::sregex_iterator it(line.begin(), line.end(), r), end; it != end; ++it) {
                    for (size_t g = 1; g < it->size(); ++g) {
                        if ((*it)[g].matched) {
                            found.push_back(static_cast<unsigned>(std::stoul((*it)[g])));
                        }
                    }
                }
            }
            std::smatch sm;
            if (std::regex_search(line, sm, send)) {
                const std::string args = "(" + sm[1].str();
                for (std::sregex_iterator it(args.begin(), args.end(), arg), end; it != end; ++it) {
                    found.push_back(static_cast<unsigned>(std::stoul((*it)[1])));
                }
            }
            for (unsigned v : found) {
                const auto e = ids_->engine.find(v);
                EXPECT_TRUE(e == ids_->engine.end())
                    << s.rel << ":" << ln << ": message " << v << " by number, not as " << e->second << ": " << line;
            }
        }
    }
}

TEST_F(MsgIdsTree, OnlyTheLoaderWritesTheConfiguration)
{
    const std::regex use(R"(\bAudmXmlLoaderCfg\s*\()");
    size_t sources = 0;
    for (const Source &s : AudioSources(*root_)) {
        if (!IsProduction(s.rel) || s.rel.rfind("audio/engine/", 0) != 0) {
            continue;
        }
        ++sources;
        if (s.rel.rfind("audio/engine/config/", 0) == 0) {
            continue;
        }
        const std::string code = CodeOnly(s.text);
        EXPECT_FALSE(std::regex_search(code, use)) << s.rel << " writes the loaded configuration";
    }
    EXPECT_GT(sources, 300u);
}

// The engine's production sources with comments and strings blanked, read once.
const std::vector<Source> &EngineCode(const fs::path &root)
{
    static const std::vector<Source> code = [&root] {
        std::vector<Source> out;
        for (const Source &s : AudioSources(root)) {
            if (IsProduction(s.rel) && s.rel.rfind("audio/engine/", 0) == 0) {
                out.push_back({s.rel, CodeOnly(s.text)});
            }
        }
        return out;
    }();
    return code;
}

// Every line of the engine's production code outside the allowed files that holds one of the
// needles and where re matches, as "file:line".
std::vector<std::string> EngineUses(const fs::path &root, const std::vector<std::string> &needles,
                                    const std::regex &re, const std::set<std::string> &allowed, size_t *sources)
{
    std::vector<std::string> out;
    for (const Source &s : EngineCode(root)) {
        ++*sources;
        if (allowed.count(s.rel) != 0u) {
            continue;
        }
        std::istringstream code(s.text);
        std::string line;
        for (size_t ln = 1; std::getline(code, line); ++ln) {
            const bool near = std::any_of(needles.begin(), needles.end(),
                                          [&line](const std::string &n) { return line.find(n) != std::string::npos; });
            if (near && std::regex_search(line, re)) {
                out.push_back(s.rel + ":" + std::to_string(ln));
            }
        }
    }
    return out;
}

// A kind of line the engine's production code must not hold outside the allowed files.
struct UseRule {
    const char *what;
    std::vector<std::string> needles;  // a line holds one of them before re is tried
    std::regex re;
    std::set<std::string> allowed;
};

void ExpectNoUse(const fs::path &root, const std::vector<UseRule> &rules)
{
    for (const UseRule &r : rules) {
        size_t sources = 0;
        const std::vector<std::string> uses = EngineUses(root, r.needles, r.re, r.allowed, &sources);
        EXPECT_GT(sources, 300u);
        for (const std::string &u : uses) {
            ADD_FAILURE() << u << " " << r.what;
        }
    }
}

// The manager lives as long as a thread holds it: it is created and released by the service
// control task, freed by the queue wrappers' count alone, and no reader keeps its pointer in a
// variable that outlives the call that read it (the debug command's stand-in manager, set by
// tests, is no copy of it).
TEST_F(MsgIdsTree, TheQueueManagerHasOneOwner)
{
    const std::vector<UseRule> rules = {
        {"frees a queue manager", {"AcmQueFree"}, std::regex(R"(\bAcmQueFree\s*\()"),
         {"audio/engine/service/auds_queue.cpp", "audio/engine/common/acm_queue.cpp",
          "audio/engine/common/acm_queue.h"}},
        {"creates or releases the engine's manager", {"InitSysQue"}, std::regex(R"(\bAuds(Un)?InitSysQue\s*\()"),
         {"audio/engine/service/auds_queue.cpp", "audio/engine/service/auds_queue.h",
          "audio/engine/service/auds_ctrltask.cpp"}},
        // At namespace scope (no indentation) or static anywhere: a variable that outlives the call.
        {"keeps a queue manager in a lasting variable", {"AcmQueMgr"},
         std::regex(R"(^((\s+static|static)\s+)?(std::atomic\s*<\s*)?AcmQueMgr\s*\*\s*>?\s*\w+\s*(\{[^}]*\}|=[^;]*)?;)"),
         {"audio/engine/debug/aud_dbg_aomatrix_cmds.cpp"}},
    };
    ExpectNoUse(*root_, rules);
}

// Records of the voice-processing task that other tasks read: the library's localisation pair is
// named only where the task stores it (the localisation reads it whole through the task's pair),
// and the run counters other tasks show are read there as whole words and stored by the task as
// whole words. The automixer's local VAD counts and probability are named only where the
// automixer stores them and answers them whole.
TEST_F(MsgIdsTree, OtherTasksReadTheVoiceAndVadStatesWhole)
{
    const std::string counters = R"((frameCount|frameCostUs|apaProcessCnt|lastStat)\b)";
    const std::vector<std::string> kCounters = {"frameCount", "frameCostUs", "apaProcessCnt", "lastStat"};
    const std::vector<UseRule> rules = {
        {"names the localisation pair's fields", {"locEnergy", "locValid"}, std::regex(R"(\bloc(Energy|Valid)\b)"),
         {"audio/engine/voice/auds_apa.h", "audio/engine/voice/auds_apa.cpp"}},
        {"names the local VAD's counts", {"ReportCount", "lastProb"},
         std::regex(R"(\b(vadReportCount|silenceReportCount|lastProb)\b)"),
         {"audio/engine/mixer/auds_agc.h", "audio/engine/mixer/auds_ailocalvad.cpp"}},
        // A read through the state record's pointer that is not a whole-word load.
        {"reads a run counter of the voice state as a plain field", kCounters,
         std::regex(R"((^|[^&])\bapa\s*(->|\.)\s*)" + counters), {}},
        // A store of a counter that other tasks read, other than a whole-word store.
        {"stores a run counter of the voice state as a plain field", kCounters,
         std::regex(R"(\b(info|i|apa)\s*(->|\.)\s*)" + counters + R"(\s*([-+*/|&^]?=[^=]|\+\+|--))"), {}},
    };
    ExpectNoUse(*root_, rules);
}

}  // namespace
