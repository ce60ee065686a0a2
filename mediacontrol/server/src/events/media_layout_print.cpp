// Summaries of the layouts of the room device's screens for the event history: a short line
// per layout and a longer description in the log. The layout comes from the display device,
// so its nesting and its array sizes are bounded here.
#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "media_json.h"
#include "media_server_internal.h"
#include "media_server_observers.h"
#include "media_server_stream.h"

namespace {
// Turns a screen layout in JSON into text by walking its tree of nodes. Each PrintLayoutNode call
// names the node's mode and then prints its parts: some modes recurse into child layouts, others
// print single cells or a whole grid. PrintScreens makes that walk twice per screen, with detail
// off for the summary and on for the description. The two exported printers parse the payload,
// return the summary and send the description to the log.
const char *const kFile = "media_server_layout_print";
// Nesting of layout nodes followed at most, and rows or columns of a grid read at most.
constexpr int kMaxLayoutDepth = 16;
// One past the highest view type in ViewTypeNames, so 1282 is the last value in range. A new type
// above it needs this bound raised as well as a row in the table, or it prints as invalid.
constexpr int kViewTypeEnd = 1283;
constexpr int kViewTypeApp = 512;
constexpr int kViewTypeRemoteVideo = 257;

const std::unordered_map<int, const char *> &LayoutModeNames()
{
    static const std::unordered_map<int, const char *> names = {
        {0x000, "INVAILD"},         {0x100, "FULL"},
        {0x200, "PIP_LT"},          {0x201, "PIP_RT"},
        {0x202, "PIP_LB"},          {0x203, "PIP_RB"},
        {0x300, "LR"},              {0x301, "POP2_UBBS"},
        {0x302, "POP2_LBRS"},       {0x303, "POP2_LERE"},
        {0x400, "POP3_LB1RS2"},     {0x401, "POP3_US2BB1"},
        {0x402, "POP3_UB1BS2"},     {0x500, "VIP_LBRS"},
        {0x501, "VIP_UBBS"},        {0x502, "VIP_USBB"},
        {0x600, "GALLERY"},         {0x601, "MULTI_SPLIT"},
        {0x700, "FLEX"},            {0x800, "EXTEND_US1BS2"},
        {0x801, "EXTEND_LTB_RSBS"}, {0x802, "EXTEND_LTB_RTB_LBB_RBS4"},
        {0x803, "EXTEND_LTB_RTB_LBS4_RBS4"}, {0x804, "EXTEND_MTB_LTS2_RTS2_BS8"},
        {0xF00, "USERDEFINE"},
    };
    return names;
}
[[maybe_unused]] const bool g_modesMade = (LayoutModeNames(), true);

// Read-only after its one-time construction: unlisted view types are looked up without
// entering them, so concurrent publishers never write it.
const std::unordered_map<int, const char *> &ViewTypeNames()
{
    static const std::unordered_map<int, const char *> names = {
        {0, "invalid"},       {256, "loc_vid"},  {257, "rmt_vid"},    {258, "Loc_aux"},
        {259, "rmt_aux"},     {512, "app"},      {768, "wb"},         {769, "annot"},
        {770, "wirless"},     {771, "wired"},    {772, "remote_wb"},  {773, "mirror"},
        {1024, "home"},       {1280, "preview"}, {1281, "color_test"}, {1282, "loc_loop"},
    };
    return names;
}

int ViewTypeOf(const MediaJson &cell)
{
    return cell["content"]["viewInfo"]["viewAttr"]["viewType"].AsInt();
}

// Values out of range are folded to 0 and read as invalid, while a gap inside the range gives an
// empty name: 2000 returns "invalid" and 300 returns "". The result points to a string literal, so
// it must not be freed.
const char *ViewTypeName(int viewType)
{
    if (viewType < 0 || viewType >= kViewTypeEnd) {
        viewType = 0;
    }
    auto found = ViewTypeNames().find(viewType);
    return found == ViewTypeNames().end() ? "" : found->second;
}

// The element at row, column of the node's grid; a null value outside the arrays.
const MediaJson &GridAt(const MediaJson &node, int row, int column)
{
    return node["gridLayout"][row][column];
}

// The two forms show different ids: with detail the type and stream id, such as rmt_vid:0x10,
// otherwise the view id and type, such as viewId:0x3 rmt_vid. A cell without content gives an
// empty string, and the separators its callers add remain.
std::string PrintLayoutCell(const MediaJson &cell, bool detail)
{
    if (!cell.IsMember("content")) {
        return "";
    }
    int viewType = ViewTypeOf(cell);
    const char *name = ViewTypeName(viewType);
    char buf[32];
    int n;
    if (detail) {
        uint32_t streamId = cell["content"]["viewInfo"]["streamId"].AsUInt();
        n = std::snprintf(buf, sizeof(buf), "%s:%#x", name, streamId);
        if (viewType == kViewTypeApp) {
            // A side effect of the detailed pass only, so building the summary does not trigger it
            // again.
            MediaPrintAppStreamInfo(streamId);
        }
    } else {
        n = std::snprintf(buf, sizeof(buf), "viewId:%#x %s", cell["viewId"].AsUInt(), name);
    }
    if (n < 0) {
        return "";
    }
    return buf;
}

// Rows and columns as the node gives them, never past the arrays it holds.
std::string PrintLayoutGrid(const MediaJson &node)
{
    if (!node.IsMember("gridNum") || !node.IsMember("maxGridColumn") || !node.IsMember("maxGridRow")) {
        return "";
    }
    const MediaJson &grid = node["gridLayout"];
    uint32_t rows = node["maxGridRow"].AsUInt();
    uint32_t columns = node["maxGridColumn"].AsUInt();
    if (rows == 0) {
        return "";
    }
    // The row count comes from the payload, so it is cut to the rows really held. std::max lifts a
    // negative size to 0 first, because the cast would turn it into a huge count. With maxGridRow
    // 4 and an array of 2, the loop runs twice.
    rows = std::min<uint32_t>(rows, static_cast<uint32_t>(std::max(grid.Size(), 0)));
    std::string out;
    for (uint32_t r = 0; r < rows; ++r) {
        // Each row is bounded by its own length, so with maxGridColumn 3 a row of 3 cells prints
        // three labels and a row of 1 prints one.
        uint32_t rowColumns = std::min<uint32_t>(columns, static_cast<uint32_t>(std::max(grid[static_cast<int>(r)].Size(), 0)));
        for (uint32_t c = 0; c < rowColumns; ++c) {
            // Labels count from 1, and they are written before the cell is tested, so an empty
            // cell still shows its place, as in [1,1]RM:0x10[1,2].
            out += "[" + std::to_string(r + 1) + "," + std::to_string(c + 1) + "]";
            const MediaJson &cell = grid[static_cast<int>(r)][static_cast<int>(c)];
            if (!cell.IsMember("content")) {
                continue;
            }
            int viewType = ViewTypeOf(cell);
            // Zero and out-of-range types are told apart here as INV and invalid; PrintLayoutCell
            // would give both the name invalid.
            if (viewType >= kViewTypeEnd || viewType < 0) {
                out += "invalid";
            } else if (viewType == 0) {
                out += "INV";
            } else if (viewType == kViewTypeRemoteVideo) {
                char buf[32];
                if (std::snprintf(buf, sizeof(buf), "RM:%#x", cell["content"]["viewInfo"]["streamId"].AsUInt()) < 0) {
                    out += "RM";
                } else {
                    out += buf;
                }
            } else {
                out += PrintLayoutCell(cell, true);
            }
        }
    }
    return out;
}

std::string PrintLayoutNode(const MediaJson &node, bool detail, int depth);

void AppendLargeAndGrid(std::string &out, const MediaJson &node)
{
    out += " large:" + PrintLayoutCell(node["largeLayout"], true);
    out += " grid:" + PrintLayoutGrid(node);
}

std::string PrintLayoutNode(const MediaJson &node, bool detail, int depth)
{
    // The depth starts at 0 in PrintScreenLayout and grows by one per recursive call, so levels 0
    // to 15 are printed and level 16 returns an empty string. This bounds the stack a deeply
    // nested payload can use.
    if (depth >= kMaxLayoutDepth) {
        return "";
    }
    int mode = node["mode"].AsInt();
    auto found = LayoutModeNames().find(mode);
    std::string out = found == LayoutModeNames().end() ? "" : found->second;
    switch (mode) {
    case 0x100:
        // In this mode the node is itself the cell, so the recursion ends here.
        out += " " + PrintLayoutCell(node, detail);
        break;
    case 0x200:
    case 0x201:
    case 0x202:
    case 0x203:
        // The large part and the first grid cell are layouts with a mode of their own, so they are
        // followed as nodes and not printed as cells.
        out += " " + PrintLayoutNode(node["largeLayout"], detail, depth + 1);
        out += " " + PrintLayoutNode(GridAt(node, 0, 0), detail, depth + 1);
        break;
    case 0x300:
    case 0x302:
    case 0x303:
    case 0x401:
    case 0x402:
        out += " " + PrintLayoutNode(GridAt(node, 0, 0), detail, depth + 1);
        out += " " + PrintLayoutNode(GridAt(node, 0, 1), detail, depth + 1);
        break;
    case 0x301:
    case 0x400:
        // These modes take column 0 of rows 0 and 1, and print them directly as cells, so a mode
        // nested inside them is not followed.
        out += " " + PrintLayoutCell(GridAt(node, 0, 0), detail);
        out += " " + PrintLayoutCell(GridAt(node, 1, 0), detail);
        break;
    case 0x500:
    case 0x501:
    case 0x502:
        if (detail) {
            AppendLargeAndGrid(out, node);
        }
        break;
    case 0x600:
    case 0x601:
        if (detail) {
            out += " grid:" + PrintLayoutGrid(node);
        }
        break;
    case 0x700:
        if (node.IsMember("gridNum")) {
            // Cells of the first row, as many as the count names and the row holds.
            uint32_t count = node["gridNum"].AsUInt();
            uint32_t held = static_cast<uint32_t>(std::max(node["gridLayout"][0].Size(), 0));
            // A gridNum of 5 over a row of 3 prints 3 cells.
            count = std::min(count, held);
            for (uint32_t i = 0; i < count; ++i) {
                out += " " + PrintLayoutCell(GridAt(node, 0, static_cast<int>(i)), detail);
            }
        }
        if (detail) {
            AppendLargeAndGrid(out, node);
        }
        break;
    default:
        break;
    }
    return out;
}

std::string PrintScreenLayout(const MediaJson &screen, bool detail)
{
    // Without a foreground mode the result is empty, floating part included, and PrintScreens then
    // writes just the screen's tag.
    if (!screen.IsMember("foregroundLayout") || !screen["foregroundLayout"].IsMember("mode")) {
        return "";
    }
    std::string out = PrintLayoutNode(screen["foregroundLayout"], detail, 0);
    if (detail && screen.IsMember("floatingLayout")) {
        out += " FLOAT " + PrintLayoutCell(screen["floatingLayout"], true);
    }
    return out;
}

// The summary of the screens of layout into summary, their description into description.
void PrintScreens(const MediaJson &layout, std::string &summary, std::string &description)
{
    if (layout.IsMember("primaryScreen")) {
        summary += "[P]" + PrintScreenLayout(layout["primaryScreen"], false);
        description += "[P]" + PrintScreenLayout(layout["primaryScreen"], true);
    }
    if (layout.IsMember("secondaryScreen")) {
        summary += " [S]" + PrintScreenLayout(layout["secondaryScreen"], false);
        description += "[S]" + PrintScreenLayout(layout["secondaryScreen"], true);
    }
}
} // namespace

// Serves as the summary printer of LAYOUT_CHANGE in the history catalogue, so it runs while Record
// holds the history lock. Nothing reached from here may record an event or print the history,
// because one thread cannot lock that std::mutex twice. The length is ignored: data must end with
// a terminator, which Record provides.
std::string PrintLayoutChangeParams(const char *data, uint32_t)
{
    MediaJson layout;
    if (data == nullptr || GetJsonValue(std::string(data), layout) != 0) {
        return "";
    }
    std::string summary;
    std::string description;
    PrintScreens(layout, summary, description);
    MEDIA_SRV_LOG(INFO, "PrintLayoutChangeParams", kFile, "layoutChange: %s", description.c_str());
    return summary;
}

std::string PrintContentUpdateParams(const char *data, uint32_t)
{
    MediaJson json;
    if (data == nullptr || GetJsonValue(std::string(data), json) != 0 || !json.IsMember("layoutInfo")) {
        return "";
    }
    const MediaJson &layout = json["layoutInfo"];
    std::string summary;
    std::string description;
    PrintScreens(layout, summary, description);
    // The remote configuration is added only when a secondary screen is present too, and it goes
    // into the summary but not into the log line.
    if (layout.IsMember("secondaryScreen") && json.IsMember("config_remote")) {
        summary += " cfg_rmt:" + json["config_remote"].ToStyledString();
    }
    MEDIA_SRV_LOG(INFO, "PrintContentUpdateParams", kFile, "contentUpdate: %s", description.c_str());
    return summary;
}
