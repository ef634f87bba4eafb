#pragma once

#include <QCoro/QCoroTask>

#include "kit_dialog_frame.h"

class QPushButton;

// The fixed page of usage tips: texts, the picture and the button that closes it.
class UseTipDialog : public KitDialogFrame {
    Q_OBJECT
public:
    explicit UseTipDialog(QWidget *parent = nullptr);
    QPushButton *okButton() const { return m_ok; }

private:
    QPushButton *m_ok = nullptr;
};

// Shows UseTipDialog (tag "usetip") with the focus on its button; completes when it is closed.
QCoro::Task<> showUseTipDialog();
