#pragma once

#include <QObject>

#include <utility>

// A process-wide observable value: observers are called after the value is replaced by a different one.
class StateCellBase : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

template <typename T>
class StateCell : public StateCellBase {
public:
    explicit StateCell(T initial) : m_value(std::move(initial)) {}

    const T &get() const { return m_value; }

    void set(T value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        Q_EMIT changed();
    }

    // Calls f whenever the value changes, for as long as context lives.
    template <typename F>
    QMetaObject::Connection observe(const QObject *context, F &&f)
    {
        return QObject::connect(this, &StateCellBase::changed, context, std::forward<F>(f));
    }

private:
    T m_value;
};
