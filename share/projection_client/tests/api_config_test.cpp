#include "projection_env.h"
