#include "startup/startupdata.h"
