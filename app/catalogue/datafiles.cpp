#include "catalogue/datafiles.h"
