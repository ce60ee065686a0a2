/*
 * Layout requests: a layout mode with its grid maxima, and the views and nested requests placed
 * into its large area and grid cells, held as JSON text that every placement rewrites.
 */
#include <cstring>
#include <string>

#include "media_client_layout_internal.h"

namespace {

struct ModeMaxima {
    VyraMediaLayoutMode mode;
    int maxGridRows;
    int maxGridColumns;
};

// The supported modes and their grid maxima.
constexpr ModeMaxima kModes[] = {
    {256, 0, 0},   {512, 1, 1},   {513, 1, 1},   {514, 1, 1},  {515, 1, 1},  {768, 1, 2},
    {769, 2, 1},   {770, 1, 2},   {771, 1, 2},   {1024, 2, 1}, {1025, 1, 2}, {1026, 1, 2},
    {1280, 6, 1},  {1281, 1, 6},  {1282, 1, 6},  {1536, 5, 5}, {1537, 1, 9}, {2048, 1, 3},
    {2049, 1, 8},  {2050, 1, 7},  {2051, 1, 10}, {2052, 1, 13},
};
static_assert(sizeof(kModes) / sizeof(kModes[0]) == 22u, "22 supported modes");

const ModeMaxima *FindMode(VyraMediaLayoutMode mode)
{
    for (const ModeMaxima &m : kModes) {
        if (m.mode == mode) {
            return &m;
        }
    }
    return nullptr;
}

// The smallest rows and columns a mode takes from its creator; -1 when it ignores them.
int GivenMinimum(VyraMediaLayoutMode mode)
{
    switch (mode) {
        case 1280:
        case 1281:
        case 1282:
            return 0;
        case 768:
        case 1536:
        case 1537:
            return 1;
        default:
            return -1;
    }
}

// Stores json's text as the request's new text; without memory the old text stays.
void WriteBack(VyraMediaLayoutRequest &request, const MediaJson &json)
{
    char *text = MediaCliCopyText(json.ToStyledString());
    if (text == nullptr) {
        return;
    }
    MediaCliRelease(request.json);
    request.json = text;
}

// The content node a placed view becomes.
MediaJson ViewNode(const VyraMediaViewInfo &view)
{
    MediaJson node;
    node["mode"] = MediaJson(VYRA_MEDIA_LAYOUT_MODE_CONTENT);
    node["content"]["viewInfo"] = MediaCliViewJson(view);
    return node;
}

bool ParseRequest(const VyraMediaLayoutRequest &request, MediaJson &json)
{
    if (GetJsonValue(request.json, json) != 0) {
        MEDIA_CLI_ERR("json parse failed!");
        return false;
    }
    return true;
}

// The checks of a grid placement: a parsable text with both maxima and a cell within them.
bool ParseForCell(const VyraMediaLayoutRequest &request, int column, int row, MediaJson &json)
{
    if (!ParseRequest(request, json)) {
        return false;
    }
    const MediaJson &root = json;
    if (!root.IsMember("maxGridRows") || !root.IsMember("maxGridColumns")) {
        MEDIA_CLI_ERR("no member[maxGridRows] [maxGridColumns]!");
        return false;
    }
    if (column < 0 || row < 0 || column >= root["maxGridColumns"].AsInt() || row >= root["maxGridRows"].AsInt()) {
        MEDIA_CLI_ERR("col[%d] row[%d] err!", column, row);
        return false;
    }
    return true;
}

// A sub-request's text as JSON; a text that does not parse gives null in its place.
MediaJson SubJson(const VyraMediaLayoutRequest &sub)
{
    MediaJson json;
    (void)GetJsonValue(sub.json, json);
    return json;
}

}  // namespace

extern "C" VyraMediaLayoutRequest *VyraMediaCreateLayoutRequest(VyraMediaLayoutMode mode, int rows, int columns)
{
    MEDIA_CLI_NOTE();
    const ModeMaxima *m = FindMode(mode);
    if (m == nullptr) {
        MEDIA_CLI_ERR("unsupport mode[%d]!", mode);
        return nullptr;
    }
    MediaJson json;
    json["maxGridRows"] = MediaJson(m->maxGridRows);
    json["maxGridColumns"] = MediaJson(m->maxGridColumns);
    json["mode"] = MediaJson(static_cast<int>(mode));
    const int minimum = GivenMinimum(mode);
    if (minimum >= 0) {
        if (rows < minimum || columns < minimum || rows > m->maxGridRows || columns > m->maxGridColumns) {
            MEDIA_CLI_ERR("rows[%d] columns[%d] err!", rows, columns);
            return nullptr;
        }
        json["maxGridRows"] = MediaJson(rows);
        json["maxGridColumns"] = MediaJson(columns);
    }
    auto *request = MediaCliNew<VyraMediaLayoutRequest>();
    if (request == nullptr) {
        MEDIA_CLI_ERR("new VyraMediaLayoutRequest failed!");
        return nullptr;
    }
    request->mode = mode;
    request->reserved = 0;
    request->json = MediaCliCopyText(json.ToStyledString());
    return request;
}

extern "C" int VyraMediaSetLargeViewToLayoutRequest(VyraMediaLayoutRequest *request, const VyraMediaViewInfo *view)
{
    MEDIA_CLI_NOTE();
    if (request == nullptr || view == nullptr || request->json == nullptr) {
        MEDIA_CLI_ERR("param is nullptr!");
        return -1;
    }
    MediaJson json;
    if (!ParseRequest(*request, json)) {
        return -1;
    }
    if (request->mode == VYRA_MEDIA_LAYOUT_MODE_CONTENT) {
        MediaJson content;
        content["viewInfo"] = MediaCliViewJson(*view);
        json["content"] = content;
    } else {
        json["largeLayout"] = ViewNode(*view);
    }
    WriteBack(*request, json);
    return 0;
}

extern "C" int VyraMediaSetGridViewToLayoutRequest(VyraMediaLayoutRequest *request, int column, int row,
                                                   const VyraMediaViewInfo *view)
{
    MEDIA_CLI_NOTE();
    if (request == nullptr || view == nullptr || request->json == nullptr) {
        MEDIA_CLI_ERR("param is nullptr!");
        return -1;
    }
    MediaJson json;
    if (!ParseForCell(*request, column, row, json)) {
        return -1;
    }
    json["gridLayout"][row][column] = ViewNode(*view);
    WriteBack(*request, json);
    return 0;
}

extern "C" int VyraMediaSetSubLargeLayout(VyraMediaLayoutRequest *request, const VyraMediaLayoutRequest *sub)
{
    MEDIA_CLI_NOTE();
    if (request == nullptr || sub == nullptr || request->json == nullptr || sub->json == nullptr) {
        MEDIA_CLI_ERR("param is nullptr!");
        return -1;
    }
    MediaJson json;
    if (!ParseRequest(*request, json)) {
        return -1;
    }
    json["largeLayout"] = SubJson(*sub);
    WriteBack(*request, json);
    return 0;
}

extern "C" int VyraMediaSetSubGridLayout(VyraMediaLayoutRequest *request, int column, int row,
                                         const VyraMediaLayoutRequest *sub)
{
    MEDIA_CLI_NOTE();
    if (request == nullptr || sub == nullptr || request->json == nullptr || sub->json == nullptr) {
        MEDIA_CLI_ERR("param is nullptr!");
        return -1;
    }
    MediaJson json;
    if (!ParseForCell(*request, column, row, json)) {
        return -1;
    }
    json["gridLayout"][row][column] = SubJson(*sub);
    WriteBack(*request, json);
    return 0;
}

extern "C" void VyraMediaFreeLayoutRequest(VyraMediaLayoutRequest **request)
{
    MEDIA_CLI_NOTE();
    if (request == nullptr || *request == nullptr) {
        MEDIA_CLI_ERR("request is nullptr!");
        return;
    }
    MediaCliRelease((*request)->json);
    MediaCliRelease(*request);
    *request = nullptr;
}
