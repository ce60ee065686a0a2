// Pieces of the transfer library that tests and the fuzz target reach directly.
#ifndef VYRA_HTTPTRANS_INTERNAL_H
#define VYRA_HTTPTRANS_INTERNAL_H

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vyra::httptrans {

// Splits one received header line ("Name: value\r\n") into a trimmed name and value. False for a
// status line, the empty line ending the headers, or a line without a name.
bool ParseHeaderLine(std::string_view line, std::string &name, std::string &value);

// The transfer result for a libcurl code.
uint32_t ResultFromCurl(CURLcode code);

// OpenSSL's name of a cipher-suite identifier (0x0300 in the upper half); null when unknown.
const char *CipherSuiteName(uint32_t suite);

}  // namespace vyra::httptrans

#endif  // VYRA_HTTPTRANS_INTERNAL_H
