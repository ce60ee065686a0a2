// The frame a later copy of the program sends to the running one: a 32-bit little-endian length
// and that many bytes of text.
#ifndef VYRA_DESKTOP_INSTANCE_FRAME_H
#define VYRA_DESKTOP_INSTANCE_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace vyra::desktop {

// Appends the frame of `text` to `out`; false when the text is longer than the limit.
bool EncodeInstanceFrame(const char *text, size_t length, std::string *out);

// Reads one frame from the start of `data`: > 0 the frame's size with its text in
// [*text, *text + *length); 0 when more bytes are needed; -1 when the length is over the limit.
long DecodeInstanceFrame(const uint8_t *data, size_t size, const char **text, size_t *length);

}  // namespace vyra::desktop

#endif
