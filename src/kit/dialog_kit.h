#pragma once

#include <QCoro/QCoroTask>
#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QUrl;
class QPushButton;
class QWidget;

// Text options; each one left to the theme's default when absent.
struct CTextOptions {
    std::optional<Qt::Alignment> align = {};
    std::optional<QColor> color = {};
    std::optional<Qt::TextElideMode> overflow = {}; // set: one line, elided; absent: wraps
    std::optional<double> size = {};                // pixel size
    std::optional<int> weight = {};                 // 100..900
};

// A text view in the application font.
QLabel *CText(const QString &text, const CTextOptions &options = {});

// The dialog title: size 18, bold.
QWidget *cDialogTitile(const QString &title);

// A framed dialog (title, then the children one below the other, scrolling when taller than the window)
// under tag; completes when the tag is dismissed. The children carry their own buttons.
QCoro::Task<> showCDialog(const QString &tag, const QString &title, const QList<QWidget *> &children);

// The one-button alert (tag "alt"); completes when confirmed.
QCoro::Task<> showAlertDialog(const QString &message);

// The confirmation (tag "vrf"): "取消" closes it, "确认" closes it and then runs onConfirm once.
void showVerifyDialog(const QString &message, std::function<void()> onConfirm);

// The red error line shown under the fields of a dialog.
QWidget *inDialogErrMsg(const QString &message);

// Fill colour of the box around a text field in a dialog.
QColor getEditTextContainerBgColor(bool dark);

// The about dialog (tag "about"); returns at once.
void goShowAboutDialog();

// Opens an address in the browser; false when no browser could be started. The default asks the
// system (QDesktopServices); tests put their own in place.
using UrlOpener = std::function<bool(const QUrl &)>;
void setUrlOpener(UrlOpener opener); // an empty opener restores the default

// Buttons of the kit's look, used by every dialog.
QPushButton *cFilledButton(const QString &text);
QPushButton *cOutlinedButton(const QString &text);
QPushButton *cTextButton(const QString &text);

// The framed dialog widget that showCDialog shows, for callers that add to it before showing it with
// OverlayHost::showDialog (the frame is a focus scope with rounded corners of radius 8).
QWidget *cDialogFrame(const QString &title, const QList<QWidget *> &children);
