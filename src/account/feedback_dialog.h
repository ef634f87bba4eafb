#pragma once

#include "account_widgets.h"

#include <QCoro/QCoroTask>

#include <functional>

class BodyEditor;
class QLineEdit;
class QPushButton;

// What the writer typed into the feedback dialog and has not sent; the home page keeps it between openings.
struct FeedbackDraft {
    QString name;
    QString content;
    bool operator==(const FeedbackDraft &) const = default;
};

// A nickname and a short feedback text sent to the service.
class FeedbackDialog : public AccountCard {
    Q_OBJECT
public:
    static constexpr int maxContent = 200; // UTF-16 units, while typing and when sent
    static constexpr int minContent = 8;   // UTF-16 units after trimming, when sent
    static constexpr int closeDelayMs = 200;

    FeedbackDialog(const FeedbackDraft &initDraft, std::function<void(const FeedbackDraft &)> onSaveDraft,
                   QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    BodyEditor *contentEditor() const { return m_content; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *commitButton() const { return m_commit; }

    QCoro::Task<> goCommit();

private:
    void capContent();
    void applyTheme();

    QLineEdit *m_name = nullptr;
    BodyEditor *m_content = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_commit = nullptr;
    std::function<void(const FeedbackDraft &)> m_onSaveDraft;
    BusyFlag m_busy;
};

// Logged in: the feedback dialog under "fb" (not waited for); otherwise a login first.
void showFeedbackDialog(const FeedbackDraft &draft, std::function<void(const FeedbackDraft &)> onSaveDraft);
