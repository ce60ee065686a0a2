// The texts of Wi-Fi Direct discovery: masking for logs and the projection codes that room
// devices put at the end of their device names.
#ifndef WFD_TEXT_H
#define WFD_TEXT_H

#include <stdint.h>

#include <string>

namespace wfd {

// The offset room devices subtract when they turn an address into a letter code. With it, a
// code of capital letters decodes to the address the projection library's own decoder gives.
constexpr uint32_t kLetterCodeOffset = 1784488599u;

std::string MaskText(const std::string &text);
// The text after the last '_' of a device name; false when there is none.
bool ExtractCodeSuffix(const std::string &name, std::string *code);
bool IsProjectionCode(const std::string &text);
// The address a letter code carries, empty for a numeric or malformed code.
std::string DecodeLetterCode(const std::string &code);

}  // namespace wfd

#endif
