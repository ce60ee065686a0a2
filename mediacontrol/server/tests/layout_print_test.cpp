// Summaries of layouts for the event history: the short line by mode and view type, the
// description in the log, and layouts nested or sized beyond what they hold.
#include <gtest/gtest.h>

#include "media_server.h"
#include "media_server_observers.h"
#include "server_env.h"

using namespace server_test;

namespace {
std::string Cell(unsigned viewId, int viewType, unsigned streamId)
{
    return "{\"viewId\":" + std::to_string(viewId) + ",\"content\":{\"viewInfo\":{\"streamId\":" +
           std::to_string(streamId) + ",\"viewAttr\":{\"viewType\":" + std::to_string(viewType) + "}}}}";
}

std::string Screen(const std::string &node)
{
    return "{\"foregroundLayout\":" + node + "}";
}

std::string Full(unsigned viewId, int viewType, unsigned streamId)
{
    std::string cell = Cell(viewId, viewType, streamId);
    return "{\"mode\":256," + cell.substr(1);
}

std::string Summary(const std::string &layout)
{
    return PrintLayoutChangeParams(layout.c_str(), static_cast<uint32_t>(layout.size() + 1));
}
} // namespace

TEST(LayoutSummary, ShortLinesByModeAndViewType)
{
    const std::string gallery = "{\"mode\":1536,\"gridNum\":2,\"maxGridColumn\":2,\"maxGridRow\":1,\"gridLayout\":[[" +
                                Cell(1, 0, 0x11) + "," + Cell(2, 257, 0x22) + "]]}";
    const std::string pop = "{\"mode\":769,\"gridLayout\":[[" + Cell(3, 258, 1) + "],[" + Cell(4, 771, 2) + "]]}";
    const std::string lr = "{\"mode\":768,\"gridLayout\":[[" + Full(5, 256, 1) + "," + Full(6, 770, 2) + "]]}";
    const std::string pip = "{\"mode\":512,\"largeLayout\":" + Full(7, 1024, 1) + ",\"gridLayout\":[[" +
                            Full(8, 2000, 2) + "]]}";
    struct Case {
        std::string layout;
        std::string summary;
    };
    const Case cases[] = {
        {"{\"primaryScreen\":" + Screen(Full(5, 256, 9)) + "}", "[P]FULL viewId:0x5 loc_vid"},
        {"{\"primaryScreen\":" + Screen(gallery) + "}", "[P]GALLERY"},
        {"{\"primaryScreen\":" + Screen(pop) + "}", "[P]POP2_UBBS viewId:0x3 Loc_aux viewId:0x4 wired"},
        {"{\"primaryScreen\":" + Screen(lr) + "}", "[P]LR FULL viewId:0x5 loc_vid FULL viewId:0x6 wirless"},
        // A view type past the table reads as type 0.
        {"{\"primaryScreen\":" + Screen(pip) + "}", "[P]PIP_LT FULL viewId:0x7 home FULL viewId:0x8 invalid"},
        {"{\"primaryScreen\":" + Screen("{\"mode\":2304}") + "}", "[P]"},
        {"{\"primaryScreen\":{}, \"secondaryScreen\":" + Screen(Full(1, 512, 3)) + "}", "[P] [S]FULL viewId:0x1 app"},
        {"not json", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        EXPECT_EQ(Summary(c.layout), c.summary);
    }
}

TEST(LayoutSummary, DescriptionsGoToTheLog)
{
    const std::string gallery = "{\"mode\":1536,\"gridNum\":4,\"maxGridColumn\":2,\"maxGridRow\":2,\"gridLayout\":[[" +
                                Cell(1, 0, 0x11) + "," + Cell(2, 257, 0x22) + "],[" + Cell(3, 256, 0x33) +
                                ",{}]]}";
    ClearLines();
    EXPECT_EQ(Summary("{\"primaryScreen\":{\"foregroundLayout\":" + gallery + ",\"floatingLayout\":" +
                      Cell(9, 773, 0x99) + "}}"),
              "[P]GALLERY");
    EXPECT_TRUE(HasLine("PrintLayoutChangeParams|layoutChange: [P]GALLERY grid:[1,1]INV[1,2]RM:0x22[2,1]loc_vid:0x33"
                        "[2,2] FLOAT mirror:0x99"));
}

TEST(LayoutSummary, ContentUpdatesReadTheLayoutInfo)
{
    const std::string primary = "\"primaryScreen\":" + Screen(Full(5, 256, 9));
    const std::string secondary = "\"secondaryScreen\":" + Screen(Full(6, 259, 1));
    auto print = [](const std::string &text) {
        return PrintContentUpdateParams(text.c_str(), static_cast<uint32_t>(text.size() + 1));
    };
    EXPECT_EQ(print("{" + primary + "}"), "");
    EXPECT_EQ(print("{\"layoutInfo\":{" + primary + "},\"config_remote\":{\"a\":1}}"), "[P]FULL viewId:0x5 loc_vid");
    EXPECT_EQ(print("{\"layoutInfo\":{" + primary + "," + secondary + "},\"config_remote\":{\"a\":1}}"),
              "[P]FULL viewId:0x5 loc_vid [S]FULL viewId:0x6 rmt_aux cfg_rmt:{\n\t\"a\" : 1\n}\n");
}

TEST(LayoutSummary, NestingAndGridSizesAreBoundedByTheLayout)
{
    // Picture-in-picture nodes nested far deeper than any screen holds.
    std::string node = Full(1, 256, 1);
    for (int i = 0; i < 200; ++i) {
        node = "{\"mode\":512,\"largeLayout\":" + node + "}";
    }
    std::string summary = Summary("{\"primaryScreen\":" + Screen(node) + "}");
    EXPECT_EQ(summary.find("FULL"), std::string::npos);
    EXPECT_LT(summary.size(), 16u * 16u);

    // Counts far past the arrays they describe print only what the arrays hold.
    const std::string flex = "{\"mode\":1792,\"gridNum\":4000000000,\"maxGridColumn\":4000000000,"
                             "\"maxGridRow\":4000000000,\"gridLayout\":[[" + Cell(1, 256, 1) + "]]}";
    EXPECT_EQ(Summary("{\"primaryScreen\":" + Screen(flex) + "}"), "[P]FLEX viewId:0x1 loc_vid");
}

TEST(LayoutSummary, TheHistoryShowsTheSummary)
{
    const std::string layout = "{\"primaryScreen\":" + Screen(Full(5, 256, 9)) + "}";
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_LAYOUT_CHANGE, layout.c_str(), static_cast<unsigned>(layout.size() + 1));
    std::string history = MediaSrvPrintNotifyEvent(1);
    EXPECT_NE(history.find("LAYOUT_CHANGE"), std::string::npos);
    EXPECT_NE(history.find("[P]FULL viewId:0x5 loc_vid"), std::string::npos) << history;
}
