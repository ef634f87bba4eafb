/*
 * Defines the logging category lcSearch under the name "yanqi.search", which logging filter rules
 * match.
 */
#include "search_log.h"

Q_LOGGING_CATEGORY(lcSearch, "yanqi.search")
