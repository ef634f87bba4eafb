#pragma once

#include <QCoro/QCoroTask>

// The writer's "检查更新": loading indicator, then the update dialog, or a toast saying why not.
QCoro::Task<> goCheckUpdateHandly();
// The check on the first start of a day: shows the update dialog only for a readable, newer build; any
// other answer is dropped silently (a network failure is still told by the service client).
QCoro::Task<> goCheckUpdateAuto();
