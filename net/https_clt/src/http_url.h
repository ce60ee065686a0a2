// The one URL splitter of the HTTP client and its TLS layer.
#ifndef HTTP_URL_H
#define HTTP_URL_H

#include <cstddef>
#include <cstdint>

// A URL split into its parts (pointers into the URL): "http://", "https://" or no scheme, a
// host (a bracketed IPv6 literal allowed), a port of digits only from 1 to 65535, and the rest
// from the path, query or fragment on.
struct HttpUrlParts {
    const char *host;
    size_t hostLength;
    uint16_t port;
    bool bracketed;
    const char *rest;
};

bool HttpSplitUrl(const char *url, HttpUrlParts *parts);

#endif
