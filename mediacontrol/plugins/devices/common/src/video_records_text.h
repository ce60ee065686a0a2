// Helpers shared by the port texts.
#ifndef VIDEO_RECORDS_TEXT_H
#define VIDEO_RECORDS_TEXT_H

#include <cstddef>
#include <cstring>
#include <string>

namespace video_records {

// A fixed text field up to its first NUL, never beyond the field.
template <size_t N> std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

} // namespace video_records

#endif
