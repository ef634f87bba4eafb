#pragma once

#include <QObject>
#include <QString>

struct StoreFailure;

// Watches the store's writes (the store logs each failure itself): the writer is told once per episode,
// from the first failure until a write succeeds again, what went wrong and that the text is kept.
class StoreFailureNotice : public QObject {
    Q_OBJECT
public:
    explicit StoreFailureNotice(QObject *parent = nullptr);

    static QString message(const StoreFailure &failure);

Q_SIGNALS:
    // The first failure of an episode, with the text to show.
    void episodeStarted(const QString &message);

private:
    void onFailed(const StoreFailure &failure);
    void onRecovered();

    bool m_inEpisode = false;
};
