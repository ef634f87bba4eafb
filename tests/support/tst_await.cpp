#include "await_task.h"

#include <QCoro/QCoroSignal>
#include <QTest>
#include <QTimer>

#include <stdexcept>

// A public signal of our own: Qt's private signals carry a tag argument that QCoro passes as a null reference.
class Answerer : public QObject {
    Q_OBJECT
public:
    void answer() { Q_EMIT answered(); }
Q_SIGNALS:
    void answered();
};

namespace {

QCoro::Task<int> answerLater(Answerer *sender)
{
    co_await qCoro(sender, &Answerer::answered);
    co_return 42;
}

QCoro::Task<> failLater()
{
    Answerer sender;
    QTimer::singleShot(0, &sender, [&sender] { sender.answer(); });
    co_await qCoro(&sender, &Answerer::answered);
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
    Answerer sender;
    QTimer::singleShot(0, &sender, [&sender] { sender.answer(); });
    QCOMPARE(await(answerLater(&sender)), 42);
}

void TstAwait::hungTaskStopsAtTheTimeOut()
{
    Answerer silent; // never signals
    auto state = std::make_shared<AwaitDetail::State<int>>();
    QVERIFY(!AwaitDetail::finishWithin(state, answerLater(&silent), 50));
    // A late answer lands in the shared state, not on a dead stack frame.
    silent.answer();
    QTRY_VERIFY(state->done);
    QCOMPARE(state->value, std::optional<int>(42));
}

void TstAwait::errorReachesTheCaller()
{
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(failLater()));
}

QTEST_GUILESS_MAIN(TstAwait)
#include "tst_await.moc"
