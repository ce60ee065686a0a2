/*
 * Screen information between its JSON form (what the service sends and expects) and the record
 * trees the caller reads: screens, their layout trees, content, views and background views.
 * Reading checks every range and bounds the tree's depth; a failed read releases what it built.
 */
#include <cstring>
#include <string>

#include "media_client_layout_internal.h"

namespace {

// What a read found beyond a single node's failure.
struct ReadState {
    bool tooDeep = false;
    bool tooLarge = false;
    uint32_t nodes = 0u;  // layout nodes read or allocated so far

    // Takes n more nodes from the budget of one read; false once it is spent.
    bool TakeNodes(uint32_t n)
    {
        if (nodes + n > VYRA_MEDIA_MAX_LAYOUT_NODES) {
            if (!tooLarge) {
                MEDIA_CLI_ERR("layout holds more than %d nodes!", VYRA_MEDIA_MAX_LAYOUT_NODES);
            }
            tooLarge = true;
            return false;
        }
        nodes += n;
        return true;
    }
    bool Refused() const { return tooDeep || tooLarge; }
};

MediaJson AppJson(const VyraMediaApplicationInfo &app)
{
    MediaJson j;
    j["packageName"] = MediaJson(app.packageName != nullptr ? app.packageName : "");
    j["className"] = MediaJson(app.className != nullptr ? app.className : "");
    return j;
}

void ReleaseApp(VyraMediaApplicationInfo &app)
{
    MediaCliRelease(app.packageName);
    MediaCliRelease(app.className);
    app.packageName = nullptr;
    app.className = nullptr;
}

void ReleaseLayoutNode(VyraMediaLayout *layout)
{
    if (layout != nullptr) {
        MediaCliReleaseLayout(*layout);
        MediaCliRelease(layout);
    }
}

void ReleaseGrid(VyraMediaLayout ***grid, uint32_t rows, uint32_t columns)
{
    if (grid == nullptr) {
        return;
    }
    for (uint32_t r = 0u; r < rows; ++r) {
        if (grid[r] == nullptr) {
            continue;
        }
        for (uint32_t c = 0u; c < columns; ++c) {
            ReleaseLayoutNode(grid[r][c]);
        }
        MediaCliRelease(grid[r]);
    }
    MediaCliRelease(grid);
}

void ReleaseScreen(VyraMediaScreen *screen)
{
    if (screen != nullptr) {
        MediaCliReleaseLayout(screen->foregroundLayout);
        ReleaseLayoutNode(screen->floatingLayout);
        MediaCliRelease(screen);
    }
}

void ReleaseScreenInfo(VyraMediaScreenInfo *info)
{
    ReleaseScreen(info->primaryScreen);
    ReleaseScreen(info->secondaryScreen);
    if (info->backgroundView != nullptr) {
        for (int32_t i = 0; i < info->backgroundViewCount; ++i) {
            ReleaseApp(info->backgroundView[i].applicationInf);
        }
        MediaCliRelease(info->backgroundView);
    }
    MediaCliRelease(info);
}

// ---- Writing ------------------------------------------------------------------------------------

MediaJson ContentJson(const VyraMediaLayoutContent &c)
{
    MediaJson j;
    MediaJson &size = j["scaleSize"];
    size["x"] = MediaJson(static_cast<int>(c.scaleSize.x));
    size["y"] = MediaJson(static_cast<int>(c.scaleSize.y));
    size["width"] = MediaJson(static_cast<int>(c.scaleSize.width));
    size["height"] = MediaJson(static_cast<int>(c.scaleSize.height));
    j["displayAttr"] = MediaJson(static_cast<int>(c.displayAttr));
    j["displayRestriction"] = MediaJson(static_cast<unsigned int>(c.displayRestriction));
    j["renderMode"] = MediaJson(static_cast<int>(c.renderMode));
    j["applicationInf"] = AppJson(c.applicationInf);
    j["taskId"] = MediaJson(static_cast<int>(c.taskId));
    j["viewInfo"] = MediaCliViewJson(c.viewInfo);
    return j;
}

bool WriteLayout(const VyraMediaLayout &l, MediaJson &j, int depth)
{
    if (depth > VYRA_MEDIA_MAX_LAYOUT_DEPTH) {
        MEDIA_CLI_ERR("layout deeper than %d levels!", VYRA_MEDIA_MAX_LAYOUT_DEPTH);
        return false;
    }
    j["viewId"] = MediaJson(static_cast<unsigned int>(l.viewId));
    j["mode"] = MediaJson(static_cast<int>(l.mode));
    if (l.largeLayout != nullptr && !WriteLayout(*l.largeLayout, j["largeLayout"], depth + 1)) {
        return false;
    }
    if (l.gridNum != 0u) {
        j["maxGridRow"] = MediaJson(static_cast<unsigned int>(l.maxGridRow));
        j["maxGridColumn"] = MediaJson(static_cast<unsigned int>(l.maxGridColumn));
        j["gridNum"] = MediaJson(static_cast<unsigned int>(l.gridNum));
        for (uint32_t r = 0u; l.gridLayout != nullptr && r < l.maxGridRow; ++r) {
            for (uint32_t c = 0u; l.gridLayout[r] != nullptr && c < l.maxGridColumn; ++c) {
                const VyraMediaLayout *cell = l.gridLayout[r][c];
                if (cell == nullptr || r * l.maxGridColumn + c >= l.gridNum) {
                    continue;
                }
                if (!WriteLayout(*cell, j["gridLayout"][static_cast<int>(r)][static_cast<int>(c)], depth + 1)) {
                    return false;
                }
            }
        }
    }
    if (l.content != nullptr) {
        j["content"] = ContentJson(*l.content);
    }
    return true;
}

bool WriteScreen(const VyraMediaScreen &s, MediaJson &j)
{
    j["screenId"] = MediaJson(static_cast<unsigned int>(s.screenId));
    j["screenWidth"] = MediaJson(static_cast<unsigned int>(s.screenWidth));
    j["screenHeight"] = MediaJson(static_cast<unsigned int>(s.screenHeight));
    j["isSwitched"] = MediaJson(s.isSwitched != 0u);
    j["isCloned"] = MediaJson(s.isCloned != 0u);
    j["isEnable"] = MediaJson(s.isEnable != 0u);
    j["isOperable"] = MediaJson(s.isOperable != 0u);
    j["canSwitch"] = MediaJson(s.canSwitch != 0u);
    if (!WriteLayout(s.foregroundLayout, j["foregroundLayout"], 1)) {
        return false;
    }
    return s.floatingLayout == nullptr || WriteLayout(*s.floatingLayout, j["floatingLayout"], 1);
}

MediaJson BackgroundJson(const VyraMediaBackgroundView &v)
{
    MediaJson j;
    j["streamId"] = MediaJson(static_cast<unsigned int>(v.streamId));
    j["viewType"] = MediaJson(static_cast<int>(v.viewType));
    j["applicationInf"] = AppJson(v.applicationInf);
    j["taskId"] = MediaJson(static_cast<int>(v.taskId));
    return j;
}

// ---- Reading ------------------------------------------------------------------------------------

// A signed member within [low, high]; false (field untouched) outside it.
bool ReadRanged(const MediaJson &j, const char *key, int low, int high, int32_t &field)
{
    if (!j.IsMember(key)) {
        return true;
    }
    int v = j[key].AsInt();
    if (v < low || v > high) {
        return false;
    }
    field = v;
    return true;
}

void ReadInt(const MediaJson &j, const char *key, int32_t &field)
{
    if (j.IsMember(key)) {
        field = j[key].AsInt();
    }
}

void ReadUInt(const MediaJson &j, const char *key, uint32_t &field)
{
    if (j.IsMember(key)) {
        field = j[key].AsUInt();
    }
}

bool ReadContent(const MediaJson &j, VyraMediaLayoutContent &c)
{
    if (j.IsMember("scaleSize")) {
        const MediaJson &s = j["scaleSize"];
        ReadInt(s, "x", c.scaleSize.x);
        ReadInt(s, "y", c.scaleSize.y);
        ReadInt(s, "width", c.scaleSize.width);
        ReadInt(s, "height", c.scaleSize.height);
    }
    if (!ReadRanged(j, "displayAttr", 0, 3, c.displayAttr)) {
        return false;
    }
    ReadUInt(j, "displayRestriction", c.displayRestriction);
    if (!ReadRanged(j, "renderMode", 0, 1, c.renderMode)) {
        return false;
    }
    ReadInt(j, "taskId", c.taskId);
    if (j.IsMember("applicationInf") && !MediaCliReadApplicationInfo(j["applicationInf"], c.applicationInf)) {
        MEDIA_CLI_ERR("DeserializeApplicationInfo failed!");
        return false;
    }
    if (j.IsMember("viewInfo") && !MediaCliReadView(j["viewInfo"], c.viewInfo)) {
        MEDIA_CLI_ERR("DeserializeViewInfo failed!");
        return false;
    }
    return true;
}

bool ReadLayout(const MediaJson &j, VyraMediaLayout &l, int depth, ReadState &state);

// The grid of l from the three counts of j: false (nothing kept) when they are wrong or the grid
// cannot be allocated. Cells that do not read stay as far as they were read.
bool ReadGrid(const MediaJson &j, VyraMediaLayout &l, int depth, ReadState &state)
{
    const auto rows = static_cast<uint8_t>(j["maxGridRow"].AsUInt());
    const auto columns = static_cast<uint8_t>(j["maxGridColumn"].AsUInt());
    const auto cells = static_cast<uint8_t>(j["gridNum"].AsUInt());
    if (columns == 0u) {
        MEDIA_CLI_ERR("layout.maxGridColumn is error %d!", 0);
        return false;
    }
    if (cells == 0u || rows == 0u || static_cast<uint32_t>(rows) * columns < cells) {
        return false;
    }
    // A grid's cells are allocated from its counts alone: they come out of the read's budget
    // before any memory is taken for them.
    if (!state.TakeNodes(cells)) {
        return false;
    }
    auto ***grid = MediaCliNew<VyraMediaLayout **>(rows);
    bool complete = grid != nullptr;
    for (uint32_t r = 0u; complete && r < rows; ++r) {
        grid[r] = MediaCliNew<VyraMediaLayout *>(columns);
        complete = grid[r] != nullptr;
    }
    for (uint32_t k = 0u; complete && k < cells; ++k) {
        VyraMediaLayout *&cell = grid[k / columns][k % columns];
        cell = MediaCliNew<VyraMediaLayout>();
        complete = cell != nullptr;
    }
    if (!complete) {
        ReleaseGrid(grid, grid != nullptr ? rows : 0u, columns);
        return false;
    }
    l.maxGridRow = rows;
    l.maxGridColumn = columns;
    l.gridNum = cells;
    l.gridLayout = grid;
    const MediaJson &table = j["gridLayout"];
    for (uint32_t k = 0u; k < cells; ++k) {
        const int r = static_cast<int>(k / columns);
        const int c = static_cast<int>(k % columns);
        (void)ReadLayout(table[r][c], *grid[r][c], depth + 1, state);
    }
    return true;
}

bool ReadLayout(const MediaJson &j, VyraMediaLayout &l, int depth, ReadState &state)
{
    if (depth > VYRA_MEDIA_MAX_LAYOUT_DEPTH) {
        if (!state.tooDeep) {
            MEDIA_CLI_ERR("layout deeper than %d levels!", VYRA_MEDIA_MAX_LAYOUT_DEPTH);
        }
        state.tooDeep = true;
        return false;
    }
    if (state.tooLarge) {
        return false;
    }
    ReadUInt(j, "viewId", l.viewId);
    if (!ReadRanged(j, "mode", 0, VYRA_MEDIA_LAYOUT_MODE_MAX, l.mode)) {
        return false;
    }
    if (j.IsMember("largeLayout")) {
        if (!state.TakeNodes(1u)) {
            return false;
        }
        // Without memory for it the layout goes on without its large layout.
        VyraMediaLayout *large = MediaCliNew<VyraMediaLayout>();
        if (large != nullptr) {
            if (!ReadLayout(j["largeLayout"], *large, depth + 1, state)) {
                ReleaseLayoutNode(large);
                return false;
            }
            l.largeLayout = large;
        }
    }
    if (j.IsMember("maxGridRow") && j.IsMember("maxGridColumn") && j.IsMember("gridNum") &&
        !ReadGrid(j, l, depth, state)) {
        ReleaseLayoutNode(l.largeLayout);
        l.largeLayout = nullptr;
        return false;
    }
    if (j.IsMember("content")) {
        l.content = MediaCliNew<VyraMediaLayoutContent>();
        if (l.content != nullptr) {
            (void)ReadContent(j["content"], *l.content);
        }
    }
    return true;
}

bool ReadScreen(const MediaJson &j, VyraMediaScreen &s, ReadState &state)
{
    ReadUInt(j, "screenId", s.screenId);
    ReadUInt(j, "screenWidth", s.screenWidth);
    ReadUInt(j, "screenHeight", s.screenHeight);
    if (j.IsMember("isSwitched")) {
        s.isSwitched = j["isSwitched"].AsBool() ? 1u : 0u;
    }
    if (j.IsMember("isCloned")) {
        s.isCloned = j["isCloned"].AsBool() ? 1u : 0u;
    }
    if (j.IsMember("isEnable")) {
        s.isEnable = j["isEnable"].AsBool() ? 1u : 0u;
    }
    if (j.IsMember("isOperable")) {
        s.isOperable = j["isOperable"].AsBool() ? 1u : 0u;
    }
    if (j.IsMember("canSwitch")) {
        s.canSwitch = j["canSwitch"].AsBool() ? 1u : 0u;
    }
    if (j.IsMember("foregroundLayout") && !ReadLayout(j["foregroundLayout"], s.foregroundLayout, 1, state)) {
        MEDIA_CLI_ERR("DeserializeLayout failed!");
        MEDIA_CLI_ERR("DeserializeForegroundLayout failed!");
        return false;
    }
    if (j.IsMember("floatingLayout")) {
        if (!state.TakeNodes(1u)) {
            return false;
        }
        s.floatingLayout = MediaCliNew<VyraMediaLayout>();
        if (s.floatingLayout == nullptr) {
            MEDIA_CLI_ERR("new VyraMediaLayout failed!");
            return false;
        }
        if (!ReadLayout(j["floatingLayout"], *s.floatingLayout, 1, state)) {
            MEDIA_CLI_ERR("DeserializeLayout failed!");
            return false;
        }
    }
    return true;
}

bool ReadBackground(const MediaJson &j, VyraMediaBackgroundView &v)
{
    ReadUInt(j, "streamId", v.streamId);
    if (!ReadRanged(j, "viewType", 0, VYRA_MEDIA_VIEW_TYPE_MAX, v.viewType)) {
        return false;
    }
    if (j.IsMember("applicationInf")) {
        ReadInt(j, "taskId", v.taskId);
        if (!MediaCliReadApplicationInfo(j["applicationInf"], v.applicationInf)) {
            MEDIA_CLI_ERR("DeserializeApplicationInfo failed!");
            return false;
        }
    }
    return true;
}

// Reads one screen member of the top record into a new screen stored in slot.
bool ReadScreenMember(const MediaJson &root, const char *key, VyraMediaScreen *&slot, ReadState &state)
{
    slot = MediaCliNew<VyraMediaScreen>();
    if (slot == nullptr) {
        MEDIA_CLI_ERR("memory no enough!");
        return false;
    }
    if (!ReadScreen(root[key], *slot, state)) {
        MEDIA_CLI_ERR("DeserializeScreen failed!");
        return false;
    }
    return true;
}

bool ReadScreenInfo(const MediaJson &root, VyraMediaScreenInfo &info, ReadState &state)
{
    if (root.IsMember("primaryScreen")) {
        if (!ReadScreenMember(root, "primaryScreen", info.primaryScreen, state)) {
            return false;
        }
    } else {
        MEDIA_CLI_WARN("no member[primaryScreen]!");
    }
    if (root.IsMember("secondaryScreen") && !ReadScreenMember(root, "secondaryScreen", info.secondaryScreen, state)) {
        return false;
    }
    if (!root.IsMember("backgroundView") || !root.IsMember("backgroundViewCount")) {
        return true;
    }
    const int count = root["backgroundViewCount"].AsInt();
    if (count < 1 || count > VYRA_MEDIA_MAX_BACKGROUND_VIEWS) {
        return false;
    }
    info.backgroundView = MediaCliNew<VyraMediaBackgroundView>(static_cast<size_t>(count));
    if (info.backgroundView == nullptr) {
        MEDIA_CLI_ERR("memory no enough!");
        return false;
    }
    info.backgroundViewCount = count;
    const MediaJson &views = root["backgroundView"];
    for (int i = 0; i < count; ++i) {
        if (!ReadBackground(views[i], info.backgroundView[i])) {
            MEDIA_CLI_ERR("DeserializeBackgroundView failed!");
            return false;
        }
    }
    return true;
}

}  // namespace

char *MediaCliCopyText(const std::string &s)
{
    char *copy = MediaCliNew<char>(s.size() + 1u);
    if (copy == nullptr) {
        MEDIA_CLI_ERR("allocate buffer failed!");
        return nullptr;
    }
    std::memcpy(copy, s.c_str(), s.size() + 1u);
    return copy;
}

MediaJson MediaCliViewJson(const VyraMediaViewInfo &view)
{
    MediaJson j;
    MediaJson &attr = j["viewAttr"];
    attr["viewType"] = MediaJson(static_cast<int>(view.viewAttr.viewType));
    attr["scaleMode"] = MediaJson(static_cast<int>(view.viewAttr.scaleMode));
    attr["horizontalOff"] = MediaJson(static_cast<int>(view.viewAttr.horizontalOff));
    attr["verticalOff"] = MediaJson(static_cast<int>(view.viewAttr.verticalOff));
    attr["horizontalFactor"] = MediaJson(static_cast<int>(view.viewAttr.horizontalFactor));
    attr["verticalFactor"] = MediaJson(static_cast<int>(view.viewAttr.verticalFactor));
    j["streamId"] = MediaJson(static_cast<unsigned int>(view.streamId));
    j["isLocked"] = MediaJson(view.isLocked != 0u);
    return j;
}

bool MediaCliReadView(const MediaJson &json, VyraMediaViewInfo &view)
{
    if (json.IsMember("viewAttr")) {
        const MediaJson &a = json["viewAttr"];
        VyraMediaViewAttr &attr = view.viewAttr;
        if (!ReadRanged(a, "viewType", 0, VYRA_MEDIA_VIEW_TYPE_MAX, attr.viewType) ||
            !ReadRanged(a, "scaleMode", 0, 3, attr.scaleMode)) {
            MEDIA_CLI_ERR("DeserializeViewAttr failed!");
            return false;
        }
        ReadInt(a, "horizontalOff", attr.horizontalOff);
        ReadInt(a, "verticalOff", attr.verticalOff);
        ReadInt(a, "horizontalFactor", attr.horizontalFactor);
        ReadInt(a, "verticalFactor", attr.verticalFactor);
    }
    ReadUInt(json, "streamId", view.streamId);
    if (json.IsMember("isLocked")) {
        view.isLocked = json["isLocked"].AsBool() ? 1u : 0u;
    }
    if (json.IsMember("isDisplayReady")) {
        view.isDisplayReady = json["isDisplayReady"].AsBool() ? 1u : 0u;
    }
    return true;
}

bool MediaCliReadApplicationInfo(const MediaJson &json, VyraMediaApplicationInfo &app)
{
    if (json.IsMember("packageName")) {
        app.packageName = MediaCliCopyText(json["packageName"].AsString());
        if (app.packageName == nullptr) {
            return false;
        }
    }
    if (json.IsMember("className")) {
        app.className = MediaCliCopyText(json["className"].AsString());
        if (app.className == nullptr) {
            return false;
        }
    }
    return true;
}

void MediaCliReleaseLayout(VyraMediaLayout &layout)
{
    ReleaseLayoutNode(layout.largeLayout);
    layout.largeLayout = nullptr;
    ReleaseGrid(layout.gridLayout, layout.maxGridRow, layout.maxGridColumn);
    layout.gridLayout = nullptr;
    if (layout.content != nullptr) {
        ReleaseApp(layout.content->applicationInf);
        MediaCliRelease(layout.content);
        layout.content = nullptr;
    }
}

extern "C" int VyraMediaSerializeScreenInfo(const VyraMediaScreenInfo *info, char **text)
{
    MEDIA_CLI_NOTE();
    if (info == nullptr || text == nullptr) {
        MEDIA_CLI_ERR("param is nullptr!");
        return -1;
    }
    if (info->backgroundViewCount > VYRA_MEDIA_MAX_BACKGROUND_VIEWS) {
        MEDIA_CLI_ERR("view count is to more[%d]!", info->backgroundViewCount);
        return -1;
    }
    MediaJson root;
    bool ok = true;
    if (info->primaryScreen != nullptr) {
        ok = WriteScreen(*info->primaryScreen, root["primaryScreen"]);
    }
    if (ok && info->secondaryScreen != nullptr) {
        ok = WriteScreen(*info->secondaryScreen, root["secondaryScreen"]);
    }
    root["backgroundViewCount"] = MediaJson(static_cast<int>(info->backgroundViewCount));
    if (ok && info->backgroundViewCount > 0) {
        if (info->backgroundView == nullptr) {
            MEDIA_CLI_ERR("backgroundView is nullptr!");
            ok = false;
        } else {
            MediaJson &views = root["backgroundView"];
            for (int32_t i = 0; i < info->backgroundViewCount; ++i) {
                views[i] = BackgroundJson(info->backgroundView[i]);
            }
        }
    }
    if (!ok) {
        MEDIA_CLI_ERR("SerializeScreenInfo failed!");
        return -1;
    }
    const std::string styled = root.ToStyledString();
    char *copy = MediaCliNew<char>(styled.size() + 1u);
    if (copy == nullptr) {
        MEDIA_CLI_ERR("memory no enough!");
        return -1;
    }
    std::memcpy(copy, styled.c_str(), styled.size() + 1u);
    *text = copy;
    return 0;
}

extern "C" int VyraMediaDeserializeScreenInfo(const char *text, VyraMediaScreenInfo **info)
{
    if (text == nullptr || info == nullptr) {
        MEDIA_CLI_ERR("param is nullptr!");
        return MEDIA_ERR_INVALID_PARAM;
    }
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        MEDIA_CLI_ERR("json parse failed!");
        return MEDIA_ERR_INVALID_PARAM;
    }
    auto *top = MediaCliNew<VyraMediaScreenInfo>();
    if (top == nullptr) {
        MEDIA_CLI_ERR("memory no enough!");
        return MEDIA_ERR_INVALID_PARAM;
    }
    ReadState state;
    const MediaJson &root = json;
    // A tree deeper or larger than the limits is refused whole, also when the excess is in a cell.
    if (!ReadScreenInfo(root, *top, state) || state.Refused()) {
        MEDIA_CLI_ERR("DeserializeScreenInfo failed!");
        ReleaseScreenInfo(top);
        return MEDIA_ERR_BAD_RESPONSE;
    }
    *info = top;
    return 0;
}

extern "C" void VyraMediaFreeScreenInfo(VyraMediaScreenInfo **info)
{
    MEDIA_CLI_NOTE();
    if (info == nullptr || *info == nullptr) {
        MEDIA_CLI_ERR("screenInf is nullptr!");
        return;
    }
    ReleaseScreenInfo(*info);
    *info = nullptr;
}

extern "C" void VyraMediaFreeScreenSerializedInfo(char **text)
{
    MEDIA_CLI_NOTE();
    if (text == nullptr || *text == nullptr) {
        MEDIA_CLI_ERR("serializedInfo is nullptr!");
        return;
    }
    MediaCliRelease(*text);
    *text = nullptr;
}
