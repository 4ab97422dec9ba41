#include "backup/RunLog.h"
