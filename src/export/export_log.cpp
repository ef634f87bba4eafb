/*
 * Defines the lcExport logging category, named "yanqi.export".
 */
#include "export_log.h"

Q_LOGGING_CATEGORY(lcExport, "yanqi.export")
