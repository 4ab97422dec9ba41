#include "foundation/LogCategories.h"

Q_LOGGING_CATEGORY(lcFoundation, "tarnwick.foundation")
Q_LOGGING_CATEGORY(lcTransfer, "tarnwick.transfer")
