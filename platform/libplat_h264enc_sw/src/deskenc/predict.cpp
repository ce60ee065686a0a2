#include "predict.h"
