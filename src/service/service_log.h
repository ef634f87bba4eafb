#pragma once

#include <QLoggingCategory>

// Paths, statuses and "ret" codes only: never a token, a password or a request body.
Q_DECLARE_LOGGING_CATEGORY(lcService)
