// Capability table internals for tests: the table back to its built-in state (loaded flag
// cleared), and the parsers of the two files on their own (for the fuzz target).
#ifndef MEDIA_CAPABILITY_INTERNAL_H
#define MEDIA_CAPABILITY_INTERNAL_H

#include <cstddef>

void MediaCapabilityResetForTest();
// Applies a capability file / AI configuration file given as text; false when it does not parse.
bool MediaCapabilityParseForTest(const char *text, size_t len);
bool MediaCapabilityParseAiForTest(const char *text, size_t len);

#endif
