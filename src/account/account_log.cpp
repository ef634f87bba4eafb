/*
 * Defines the account logging category used by the account code's debug output.
 */
#include "account_log.h"

Q_LOGGING_CATEGORY(lcAccount, "yanqi.account")
