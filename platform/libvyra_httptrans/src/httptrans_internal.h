// Pieces of the transfer library that tests and the fuzz target reach directly.
#ifndef VYRA_HTTPTRANS_INTERNAL_H
#define VYRA_HTTPTRANS_INTERNAL_H

#include <curl/curl.h>
#include <openssl/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vyra_httptrans.h"

namespace vyra::httptrans {

// Splits one received header line ("Name: value\r\n") into a trimmed name and value. False for a
// status line, the empty line ending the headers, or a line without a name.
bool ParseHeaderLine(std::string_view line, std::string &name, std::string &value);

// The transfer result for a libcurl code.
uint32_t ResultFromCurl(CURLcode code);

// The response headers of received header lines, as the transfer collects them (a status line
// starts them over; at most 256 kept) and packs them into the one block callers get (free()).
HttpRspHeader *PackHeaderLines(const std::vector<std::string> &lines);

// The CA file, or every certificate file of a CA folder, as the text the TLS check trusts; false
// when it holds no certificate.
bool ReadCaFiles(const std::string &path, std::string &out);

// The identity of a server certificate as the verify callback is shown it.
void ServerCertInfo(X509 *cert, LoginCertInfo &info);

// OpenSSL's name of a cipher-suite identifier (0x0300 in the upper half); null when unknown.
const char *CipherSuiteName(uint32_t suite);

}  // namespace vyra::httptrans

#endif  // VYRA_HTTPTRANS_INTERNAL_H
