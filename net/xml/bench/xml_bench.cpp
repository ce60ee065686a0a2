// Parsing and writing of the document library and parsing of the simple tree, each against
// tinyxml2 on the same documents: a small configuration file and a generated 1 MB document.
// Every ratio is the median of several rounds (VYRA_BENCH_ROUNDS, default 5).
#include "vyra_bench_median.h"
#include "vyra_qxml.h"
#include "vyra_xml.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Built on the first call and kept until the program ends, so the returned reference stays valid
// for every benchmark.
const std::string &SmallDoc()
{
    static const std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config version=\"2\">\n"
        "  <log level=\"3\" size=\"10485760\"><path>/var/log/vyra</path><keep>7</keep></log>\n"
        "  <net><proxy enabled=\"false\"/><timeout>5000</timeout><retry>3</retry></net>\n"
        "  <modules><m name=\"omlog\" on=\"1\"/><m name=\"omcfg\" on=\"1\"/><m name=\"omkey\" on=\"0\"/></modules>\n"
        "</config>\n";
    return doc;
}

const std::string &LargeDoc()
{
    static const std::string doc = [] {
        std::string d = "<?xml version=\"1.0\"?>\n<records>\n";
        // The size is checked before each record, so the text passes 1048576 bytes by less than
        // one record, plus the closing tag. Record 3, for example, has id 3 and value 21. The
        // &amp; in each name gives the parsers an entity to deal with.
        for (int i = 0; d.size() < (1u << 20); ++i) {
            d += "  <record id=\"" + std::to_string(i) + "\" kind=\"entry\"><name>item " + std::to_string(i) +
                 " &amp; more</name><value>" + std::to_string(i * 7) + "</value><empty/></record>\n";
        }
        d += "</records>\n";
        return d;
    }();
    return doc;
}

const std::string &Doc(int which)
{
    return which == 0 ? SmallDoc() : LargeDoc();
}

void BM_Tinyxml2_Parse(benchmark::State &state)
{
    // Argument 0 picks the small document and 1 the large one. Fetching it before the loop keeps
    // its construction out of the timing.
    const std::string &d = Doc(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Declared inside the loop so that tearing the tree down is timed too, as the explicit
        // free is in the other parse benchmarks.
        tinyxml2::XMLDocument doc;
        doc.Parse(d.c_str(), d.size());
        benchmark::DoNotOptimize(doc.RootElement());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}

void BM_Vyra_Parse(benchmark::State &state)
{
    const std::string &d = Doc(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        XmlNode *root = nullptr;
        VQSP_XML_Parse(d.c_str(), &root);
        benchmark::DoNotOptimize(root);
        VQSP_XML_FreeNode(root);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}

// Differs from the heap benchmark only in the parse call; the same free function releases the
// tree, so the two timings compare directly.
void BM_Vyra_ParseSession(benchmark::State &state)
{
    const std::string &d = Doc(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        XmlNode *root = nullptr;
        VQSP_XML_ParseEx(d.c_str(), &root);
        benchmark::DoNotOptimize(root);
        VQSP_XML_FreeNode(root);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}

// What the heap form cannot avoid: every node and every text of the document is a block of its
// own that is freed on its own. The same blocks (sizes taken from the parsed tree) are
// allocated and freed in document order, with no parsing at all.
std::vector<size_t> HeapBlocks(const std::string &d)
{
    std::vector<size_t> sizes;
    XmlNode *root = nullptr;
    // A failed parse yields an empty list, and the benchmark then reports 0 blocks.
    if (VQSP_XML_Parse(d.c_str(), &root) != 0) {
        return sizes;
    }
    auto texts = [&sizes](const XmlNode *n) {
        sizes.push_back(sizeof(XmlNode));
        // A name or value counts only when its owned flag is set, while a prefix counts whenever
        // present. An owned name "keep" adds 5 bytes, its terminator included.
        for (const char *t : {n->nameOwned ? n->name : nullptr, n->valueOwned ? n->value : nullptr, n->prefix}) {
            if (t != nullptr) {
                sizes.push_back(std::strlen(t) + 1);
            }
        }
    };
    for (const XmlNode *n = root; n != nullptr; n = VQSP_XML_Iterator(n)) {
        texts(n);
        // Attributes are XmlNode objects too, but hang on a list of their own, so each element's
        // list is walked separately.
        for (const XmlNode *a = n->firstAttr; a != nullptr; a = a->nextSibling) {
            texts(a);
        }
    }
    // The list holds plain sizes and no pointers into the tree, so the tree can go before the
    // sizes are used.
    VQSP_XML_FreeNode(root);
    return sizes;
}

void BM_Part_HeapBlocks(benchmark::State &state)
{
    std::vector<size_t> sizes = HeapBlocks(Doc(static_cast<int>(state.range(0))));
    // Sized ahead of the loop so that only the blocks themselves are allocated during timing.
    std::vector<void *> blocks(sizes.size());
    for (auto _ : state) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            blocks[i] = std::malloc(sizes[i]);
            // Keeps the compiler from dropping a malloc and free pair whose memory is never used.
            benchmark::DoNotOptimize(blocks[i]);
        }
        // Freeing starts only after the last allocation, so all blocks are alive together, as they
        // are in a finished tree.
        for (void *b : blocks) {
            std::free(b);
        }
    }
    state.counters["blocks"] = static_cast<double>(sizes.size());
}

void BM_Qxml_Parse(benchmark::State &state)
{
    const std::string &d = Doc(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QxmlNode *root = nullptr;
        qxmlParseBufferEx(d.c_str(), &root);
        benchmark::DoNotOptimize(root);
        qxmlNode_free(root);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}

void BM_Tinyxml2_Print(benchmark::State &state)
{
    const std::string &d = Doc(static_cast<int>(state.range(0)));
    // Parsed once outside the loop, so only printing is timed. The printer is new in each round
    // and pays for growing its buffer every time, just as the transform below produces a new text
    // every time.
    tinyxml2::XMLDocument doc;
    doc.Parse(d.c_str(), d.size());
    for (auto _ : state) {
        tinyxml2::XMLPrinter printer;
        doc.Print(&printer);
        benchmark::DoNotOptimize(printer.CStr());
    }
}

void BM_Vyra_Transform(benchmark::State &state)
{
    const std::string &d = Doc(static_cast<int>(state.range(0)));
    XmlNode *root = nullptr;
    if (VQSP_XML_Parse(d.c_str(), &root) != 0) {
        state.SkipWithError("parse failed");
        // SkipWithError only marks the run as failed; the return is what leaves the function.
        return;
    }
    for (auto _ : state) {
        char *text = nullptr;
        VQSP_XML_Transform(root, &text);
        benchmark::DoNotOptimize(text);
        // The text belongs to the caller and is released in each round, so memory does not grow
        // with the iteration count.
        VQSP_XML_FreeMem(text);
    }
    VQSP_XML_FreeNode(root);
}

// Each Arg becomes a suffix of the registered name, such as BM_Vyra_Parse/0. The pairs in main
// refer to these exact names, so a renamed function or changed argument must be changed there as
// well.
BENCHMARK(BM_Tinyxml2_Parse)->Arg(0)->Arg(1);
BENCHMARK(BM_Vyra_Parse)->Arg(0)->Arg(1);
BENCHMARK(BM_Vyra_ParseSession)->Arg(0)->Arg(1);
BENCHMARK(BM_Qxml_Parse)->Arg(0)->Arg(1);
BENCHMARK(BM_Part_HeapBlocks)->Arg(0)->Arg(1);
BENCHMARK(BM_Tinyxml2_Print)->Arg(0)->Arg(1);
BENCHMARK(BM_Vyra_Transform)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    std::vector<vyra::bench::MedianRatios::Pair> pairs;
    for (const char *size : {"0", "1"}) {
        std::string s = size;
        std::string what = s == "0" ? " (small config)" : " (1 MB)";
        // Each pair holds the measured name, the baseline name and a label. For size "0" this
        // compares BM_Vyra_Parse/0 with BM_Tinyxml2_Parse/0 under a label ending in "(small
        // config)".
        pairs.push_back({"BM_Vyra_Parse/" + s, "BM_Tinyxml2_Parse/" + s, "parse heap / tinyxml2" + what});
        pairs.push_back({"BM_Vyra_ParseSession/" + s, "BM_Tinyxml2_Parse/" + s, "parse session / tinyxml2" + what});
        pairs.push_back({"BM_Qxml_Parse/" + s, "BM_Tinyxml2_Parse/" + s, "simple tree parse / tinyxml2" + what});
        // The baseline here is the whole tinyxml2 parse, so the ratio shows how much of that time
        // the heap form would spend on its blocks before parsing anything.
        pairs.push_back({"BM_Part_HeapBlocks/" + s, "BM_Tinyxml2_Parse/" + s,
                         "the heap form's blocks alone, allocated and freed / tinyxml2 parse" + what});
        pairs.push_back({"BM_Vyra_Transform/" + s, "BM_Tinyxml2_Print/" + s, "serialise / tinyxml2 XMLPrinter" + what});
    }
    vyra::bench::MedianRatios(pairs).Run();
    return 0;
}
