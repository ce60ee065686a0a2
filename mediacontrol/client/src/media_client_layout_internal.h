// The JSON form of screens, layouts and views that the layout calls share: the screen
// information reader and writer, the layout requests and the available-layout reader.
#ifndef MEDIA_CLIENT_LAYOUT_INTERNAL_H
#define MEDIA_CLIENT_LAYOUT_INTERNAL_H

#include <string>

#include "media_client_internal.h"
#include "media_json.h"

// A copy of s (up to its NUL) in an owned array; null with "allocate buffer failed!" when the
// memory cannot be had.
char *MediaCliCopyText(const std::string &s);

// A view as JSON ("viewAttr" with its six values, "streamId", "isLocked"; never
// "isDisplayReady").
MediaJson MediaCliViewJson(const VyraMediaViewInfo &view);
// Reads the members of a view that are present; false when "viewAttr" holds a value out of
// range (the field keeps what it had).
bool MediaCliReadView(const MediaJson &json, VyraMediaViewInfo &view);
// Reads "packageName" and "className" when present into owned copies; false when one cannot be
// allocated.
bool MediaCliReadApplicationInfo(const MediaJson &json, VyraMediaApplicationInfo &app);
// Releases a layout's sub-layouts, grid and content (not the node itself).
void MediaCliReleaseLayout(VyraMediaLayout &layout);

// The readers of the service's layout replies (text up to its NUL).
// Available layouts: 0 with *info a new record, or -1.
int MediaCliReadAvailableLayout(const char *text, VyraMediaAvailableLayoutInfo **info);
// A three-screen peer's current layout: 0, MEDIA_ERR_INVALID_PARAM or MEDIA_ERR_BAD_RESPONSE.
int MediaCliReadTripleScreen(const char *text, VyraMediaTripleScreenInfo *info);
// Its supported layouts into at most capacity records, *count set to the number written.
int MediaCliReadTripleModes(const char *text, VyraMediaTripleScreenInfo *modes, uint32_t capacity, int *count);

#endif
