// Parsing and writing of the document library and parsing of the simple tree, each against
// tinyxml2 on the same documents: a small configuration file and a generated 1 MB document.
#include "vyra_bench_ratio.h"
#include "vyra_qxml.h"
#include "vyra_xml.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <string>

namespace {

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
    const std::string &d = Doc(static_cast<int>(state.range(0)));
    for (auto _ : state) {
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
        return;
    }
    for (auto _ : state) {
        char *text = nullptr;
        VQSP_XML_Transform(root, &text);
        benchmark::DoNotOptimize(text);
        VQSP_XML_FreeMem(text);
    }
    VQSP_XML_FreeNode(root);
}

BENCHMARK(BM_Tinyxml2_Parse)->Arg(0)->Arg(1);
BENCHMARK(BM_Vyra_Parse)->Arg(0)->Arg(1);
BENCHMARK(BM_Vyra_ParseSession)->Arg(0)->Arg(1);
BENCHMARK(BM_Qxml_Parse)->Arg(0)->Arg(1);
BENCHMARK(BM_Tinyxml2_Print)->Arg(0)->Arg(1);
BENCHMARK(BM_Vyra_Transform)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *size : {"0", "1"}) {
        std::string s = size;
        std::string what = s == "0" ? " (small config)" : " (1 MB)";
        reporter.PrintRatio("BM_Vyra_Parse/" + s, "BM_Tinyxml2_Parse/" + s, ("parse heap / tinyxml2" + what).c_str());
        reporter.PrintRatio("BM_Vyra_ParseSession/" + s, "BM_Tinyxml2_Parse/" + s,
                            ("parse session / tinyxml2" + what).c_str());
        reporter.PrintRatio("BM_Qxml_Parse/" + s, "BM_Tinyxml2_Parse/" + s, ("simple tree parse / tinyxml2" + what).c_str());
        reporter.PrintRatio("BM_Vyra_Transform/" + s, "BM_Tinyxml2_Print/" + s,
                            ("serialise / tinyxml2 XMLPrinter" + what).c_str());
    }
    return 0;
}
