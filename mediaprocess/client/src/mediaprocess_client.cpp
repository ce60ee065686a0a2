// The media-process client library. Its request calls are yet to come; what it exports now is
// the toolkit linked into it whole (vyra_mediaprocess_toolkit.h).
#include "vyra_mediaprocess_toolkit.h"
