#include "await_task.h"

#include <QCoro/QCoroSignal>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

QCoro::Task<int> answerLater(QObject *sender)
{
    co_await qCoro(sender, &QObject::objectNameChanged);
    co_return 42;
}

QCoro::Task<> failLater()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await qCoro(&timer, &QTimer::timeout);
    throw std::runtime_error("store gone");
}

} // namespace

class TstAwait : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void finishedTaskGivesItsValue();
    void hungTaskStopsAtTheTimeOut();
    void errorReachesTheCaller();
};

void TstAwait::finishedTaskGivesItsValue()
{
    QObject sender;
    QTimer::singleShot(0, &sender, [&sender] { sender.setObjectName(QStringLiteral("x")); });
    QCOMPARE(await(answerLater(&sender)), 42);
}

void TstAwait::hungTaskStopsAtTheTimeOut()
{
    QObject silent; // never signals
    auto state = std::make_shared<AwaitDetail::State<int>>();
    QVERIFY(!AwaitDetail::finishWithin(state, answerLater(&silent), 50));
    // A late answer lands in the shared state, not on a dead stack frame.
    silent.setObjectName(QStringLiteral("late"));
    QTRY_VERIFY(state->done);
    QCOMPARE(state->value, std::optional<int>(42));
}

void TstAwait::errorReachesTheCaller()
{
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(failLater()));
}

QTEST_GUILESS_MAIN(TstAwait)
#include "tst_await.moc"
