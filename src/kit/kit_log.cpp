/*
 * Defines the lcKit logging category, named yanqi.kit, for the kit's debug output.
 */
#include "kit_log.h"

Q_LOGGING_CATEGORY(lcKit, "yanqi.kit")
