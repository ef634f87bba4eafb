#pragma once

#include "focus_scope.h"

#include <QCoro/QCoroTask>

#include <QLineEdit>
#include <QPointer>

class QAction;
class QPushButton;
class QVBoxLayout;

// The card of the account dialogs: a rounded surface (radius 8) of fixed width; Tab stays inside it.
class AccountCard : public FocusScope {
    Q_OBJECT
public:
    AccountCard(int width, const QMargins &padding, QWidget *parent = nullptr);
    QVBoxLayout *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_content = nullptr;
};

// A text field of the account dialogs: a leading icon, the dialogs' field fill, and at its end a clear
// button (and, for passwords, an eye button toggling clear text) while it is not empty.
class AccountField : public QLineEdit {
    Q_OBJECT
public:
    enum Kind { Plain, Password };
    AccountField(const QString &hint, const QString &iconName, Kind kind = Plain, QWidget *parent = nullptr);

    bool isShowingPsw() const { return echoMode() == QLineEdit::Normal && m_kind == Password; }
    void setShowPsw(bool show);
    QAction *eyeAction() const { return m_eye; }
    QAction *clearAction() const { return m_clear; }
    // Letters drawn 2 units apart while the field is not empty (the verification code).
    void setSpacedWhileFilled(bool spaced);
    void setClearable(bool clearable);

private:
    void applyTheme();
    void syncTrailing();

    QString m_iconName;
    Kind m_kind;
    QAction *m_eye = nullptr;
    QAction *m_clear = nullptr;
    bool m_spaced = false;
    bool m_clearable = true;
};

// The resend countdown of a verification-code button: 120 seconds stepped through the overlay host's clock,
// so it stops with its owner and tests step it by hand.
class MailCodeCountdown : public QObject {
    Q_OBJECT
public:
    static constexpr int seconds = 120;
    explicit MailCodeCountdown(QObject *parent);
    bool isCounting() const { return m_counting; }
    int countDown() const { return m_countDown; }
    void start();
    void stop();

Q_SIGNALS:
    void changed();

private:
    void scheduleTick();

    bool m_counting = false;
    int m_countDown = seconds;
    quint64 m_run = 0; // ticks of a stopped run are ignored
};

// The verification-code row: digits only, at most 6, and the "发送验证码" button that shows the countdown.
class MailCodeRow : public QWidget {
    Q_OBJECT
public:
    explicit MailCodeRow(QWidget *parent = nullptr);
    AccountField *field() const { return m_field; }
    QPushButton *sendButton() const { return m_send; }
    MailCodeCountdown *countdown() const { return m_countdown; }
    QString code() const;

private:
    void redraw();

    AccountField *m_field = nullptr;
    QPushButton *m_send = nullptr;
    MailCodeCountdown *m_countdown = nullptr;
};

// The red error line slot under a dialog's fields: shows inDialogErrMsg while the text is not empty.
class ErrorLineSlot : public QWidget {
    Q_OBJECT
public:
    explicit ErrorLineSlot(QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
    QPointer<QWidget> m_line;
};

// The loading indicator for the time of one request; it comes down on every way out.
class LoadingGuard {
public:
    LoadingGuard();
    ~LoadingGuard() { end(); }
    void end();
    LoadingGuard(const LoadingGuard &) = delete;
    LoadingGuard &operator=(const LoadingGuard &) = delete;

private:
    bool m_ended = false;
};

// Keeps a second press of a request button from sending a second request while the first is on its way.
class BusyFlag {
public:
    bool isBusy() const { return m_busy; }
    struct Hold {
        explicit Hold(BusyFlag *flag, QObject *owner) : m_flag(flag), m_owner(owner) { m_flag->m_busy = true; }
        ~Hold()
        {
            if (m_owner)
                m_flag->m_busy = false;
        }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        BusyFlag *m_flag;
        QPointer<QObject> m_owner; // the flag lives in owner; once owner is gone there is nothing to reset
    };

private:
    bool m_busy = false;
};

// Shows dialog under tag with the focus on focus (the host would otherwise pick the first control);
// completes when the tag is dismissed.
QCoro::Task<> showAccountDialog(const QString &tag, QWidget *dialog, QWidget *focus);

// Theme helpers of the account dialogs.
QColor accountSecondaryColor();
