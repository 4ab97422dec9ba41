#include "foundation/LogCategories.h"

Q_LOGGING_CATEGORY(lcFoundation, "tarnwick.foundation")
