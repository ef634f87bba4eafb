#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <type_traits>

// Runs a task to its end on a local event loop (tests only). A task that has not finished within
// timeoutMs fails the test at the caller's line and unwinds it, so a hung flow costs seconds, not the
// whole CTest time-out.
namespace AwaitDetail {

inline constexpr int defaultTimeoutMs = 10'000;

template <typename T>
struct State {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

// The state is shared, so a task that finishes after a time-out writes into live memory.
template <typename T>
QCoro::Task<> run(std::shared_ptr<State<T>> state, QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            state->value.emplace(co_await task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

// Runs task on a local event loop for at most timeoutMs; true when it finished (its error rethrown).
template <typename T>
bool finishWithin(const std::shared_ptr<State<T>> &state, QCoro::Task<T> &&task, int timeoutMs)
{
    run(state, std::move(task));
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    if (state->error)
        std::rethrow_exception(state->error);
    return state->done;
}

template <typename T>
void wait(const std::shared_ptr<State<T>> &state, QCoro::Task<T> &&task, int timeoutMs, std::source_location where)
{
    if (finishWithin(state, std::move(task), timeoutMs))
        return;
    const QByteArray message = "await: the task did not finish within " + QByteArray::number(timeoutMs) + " ms";
    QTest::qFail(message.constData(), where.file_name(), int(where.line()));
    // Unwinds the test function: nothing after the await can run on a result that never came.
    throw std::runtime_error(message.toStdString());
}

} // namespace AwaitDetail

template <typename T>
T await(QCoro::Task<T> &&task, int timeoutMs = AwaitDetail::defaultTimeoutMs,
        std::source_location where = std::source_location::current())
{
    auto state = std::make_shared<AwaitDetail::State<T>>();
    AwaitDetail::wait(state, std::move(task), timeoutMs, where);
    return std::move(*state->value);
}

inline void await(QCoro::Task<> &&task, int timeoutMs = AwaitDetail::defaultTimeoutMs,
                  std::source_location where = std::source_location::current())
{
    AwaitDetail::wait(std::make_shared<AwaitDetail::State<void>>(), std::move(task), timeoutMs, where);
}
