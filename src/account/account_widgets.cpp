/*
 * Building blocks shared by the account dialogs: a themed card, a line edit with icon, clear and
 * show-password actions, a resend countdown, the mail-code row built from them, a slot for one
 * error line, a loading guard and a helper that shows a dialog. Widgets take their colors from the
 * dark-mode provider and apply them again when it reports a change. The countdown ticks through
 * the overlay host's clock; each start or stop bumps a run counter, so ticks scheduled by an
 * earlier run do nothing.
 */
#include "account_widgets.h"

#include "account_texts.h"
#include "app_fonts.h"
#include "color_scheme.h"
#include "dialog_kit.h"
#include "overlay_host.h"
#include "state_cells.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const ColorScheme &scheme()
{
    // Looked up on each call, so callers get the scheme for the current dark setting.
    return ColorScheme::forDark(isDarkProvider().get());
}

} // namespace

QColor accountSecondaryColor()
{
    return scheme().secondary;
}

AccountCard::AccountCard(int width, const QMargins &padding, QWidget *parent) : FocusScope(parent)
{
    setFixedWidth(width);
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(padding);
    m_content->setSpacing(0);
    // The theme is applied once now, and again whenever the provider reports a change.
    const auto applyTheme = [this] {
        setPalette(scheme().toPalette());
        update();
    };
    applyTheme();
    isDarkProvider().observe(this, applyTheme);
}

void AccountCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme().surfaceContainerHigh);
    // The card paints its own rounded background, radius 8, in the surface color.
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

AccountField::AccountField(const QString &hint, const QString &iconName, Kind kind, QWidget *parent)
    : QLineEdit(parent), m_iconName(iconName), m_kind(kind)
{
    setPlaceholderText(hint);
    setFont(AppFonts::oppo());
    setMinimumHeight(36);
    // The leading action is added first, so applyTheme finds it as actions().first().
    addAction(new QAction(this), QLineEdit::LeadingPosition); // the icon, drawn by applyTheme
    m_clear = new QAction(this);
    m_clear->setVisible(false);
    m_clear->setObjectName(u"clear"_s);
    m_clear->setToolTip(u"清空"_s);
    connect(m_clear, &QAction::triggered, this, [this] {
        clear();
        setFocus(Qt::OtherFocusReason);
    });
    // Trailing actions line up from the right edge: the clear button ends the row, the eye comes before it.
    addAction(m_clear, QLineEdit::TrailingPosition);
    // Only password fields get the eye; otherwise m_eye stays null, which syncTrailing and
    // applyTheme check.
    if (m_kind == Password) {
        setEchoMode(QLineEdit::Password);
        m_eye = new QAction(this);
        m_eye->setObjectName(u"eye"_s);
        connect(m_eye, &QAction::triggered, this, [this] { setShowPsw(!isShowingPsw()); });
        addAction(m_eye, QLineEdit::TrailingPosition);
    }
    connect(this, &QLineEdit::textChanged, this, [this] { syncTrailing(); });
    syncTrailing();
    applyTheme();
    isDarkProvider().observe(this, [this] { applyTheme(); });
}

void AccountField::setShowPsw(bool show)
{
    if (m_kind != Password)
        return;
    // The eye icon depends on the echo mode, so the theme is applied again.
    setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    applyTheme();
}

void AccountField::setSpacedWhileFilled(bool spaced)
{
    m_spaced = spaced;
    syncTrailing();
}

void AccountField::setClearable(bool clearable)
{
    m_clearable = clearable;
    syncTrailing();
}

void AccountField::syncTrailing()
{
    const bool filled = !text().isEmpty();
    // Clear and eye show only while there is text; a spaced field also gets 2 pixels of letter
    // spacing only while filled.
    m_clear->setVisible(filled && m_clearable);
    if (m_eye)
        m_eye->setVisible(filled);
    if (m_spaced) {
        QFont f = font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, filled ? 2 : 0);
        setFont(f);
    }
}

void AccountField::applyTheme()
{
    const ColorScheme &s = scheme();
    const QColor fill = getEditTextContainerBgColor(isDarkProvider().get());
    // On focus, the 1-pixel border comes with 1 pixel less padding, so the text does not shift.
    setStyleSheet(u"QLineEdit { background-color: %1; color: %2; border: none; border-radius: 6px; padding: 4px 4px; }"
                  u"QLineEdit:focus { border: 1px solid %3; padding: 3px 3px; }"_s.arg(
                      fill.name(QColor::HexArgb), s.onSurface.name(QColor::HexArgb), s.primary.name(QColor::HexArgb)));
    const QList<QAction *> all = actions();
    if (!all.isEmpty())
        all.first()->setIcon(AppFonts::icon(m_iconName, s.onSurfaceVariant, 18));
    if (m_eye)
        m_eye->setIcon(AppFonts::icon(isShowingPsw() ? u"visibility_off"_s : u"visibility"_s, s.onSurfaceVariant, 16));
    m_clear->setIcon(AppFonts::icon(u"close"_s, s.onSurfaceVariant, 16));
}

MailCodeCountdown::MailCodeCountdown(QObject *parent) : QObject(parent) {}

void MailCodeCountdown::start()
{
    // Bumping m_run leaves any tick already scheduled by an earlier run with nothing to do.
    ++m_run;
    m_counting = true;
    m_countDown = seconds;
    scheduleTick();
    Q_EMIT changed();
}

void MailCodeCountdown::stop()
{
    ++m_run;
    m_counting = false;
    m_countDown = seconds;
    Q_EMIT changed();
}

void MailCodeCountdown::scheduleTick()
{
    OverlayHost *host = OverlayHost::instance();
    // Without an overlay host no tick is scheduled, and the count stays at its start value while
    // counting.
    if (!host)
        return;
    const quint64 run = m_run;
    host->clock().callAfter(1000, this, [this, run] {
        // Each tick schedules the next until the count reaches 0. For example, with seconds at 3,
        // the ticks show 2 and 1, and the third ends counting and resets the count.
        if (run != m_run || !m_counting)
            return;
        if (--m_countDown <= 0) {
            m_counting = false;
            m_countDown = seconds;
        } else {
            scheduleTick();
        }
        Q_EMIT changed();
    });
}

MailCodeRow::MailCodeRow(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_field = new AccountField(AccountTexts::codeHint, u"shield"_s);
    m_field->setMaxLength(6);
    // The validator allows 0 to 6 digits, so partial input is accepted while typing.
    m_field->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,6}"_s), m_field));
    m_field->setSpacedWhileFilled(true);
    m_field->setClearable(false); // six digits need the room; the code row has no clear button
    layout->addWidget(m_field, 1);
    m_send = cTextButton(AccountTexts::sendCode);
    QFont small = m_send->font();
    small.setPixelSize(12);
    m_send->setFont(small);
    layout->addWidget(m_send);
    m_countdown = new MailCodeCountdown(this);
    connect(m_countdown, &MailCodeCountdown::changed, this, [this] { redraw(); });
    redraw();
}

QString MailCodeRow::code() const
{
    return m_field->text().trimmed();
}

void MailCodeRow::redraw()
{
    const bool counting = m_countdown->isCounting();
    m_send->setEnabled(!counting);
    // While counting, the button is disabled and shows the remaining seconds followed by the
    // resend suffix.
    m_send->setText(counting ? QString(QString::number(m_countdown->countDown()) + AccountTexts::resendSuffix)
                             : AccountTexts::sendCode);
}

ErrorLineSlot::ErrorLineSlot(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setVisible(false);
}

void ErrorLineSlot::setMessage(const QString &message)
{
    // The same message rebuilds nothing. Otherwise the old line is deleted (deleting null does
    // nothing), and a new line is added only for non-empty text.
    if (message == m_message)
        return;
    m_message = message;
    delete m_line;
    if (!message.isEmpty()) {
        m_line = inDialogErrMsg(message);
        layout()->addWidget(m_line);
    }
    setVisible(!message.isEmpty());
}

LoadingGuard::LoadingGuard()
{
    if (OverlayHost *host = OverlayHost::instance())
        host->showLoading();
}

void LoadingGuard::end()
{
    // A second call does nothing, so the loading indicator is dismissed at most once per guard.
    if (m_ended)
        return;
    m_ended = true;
    if (OverlayHost *host = OverlayHost::instance())
        host->dismissLoading();
}

QCoro::Task<> showAccountDialog(const QString &tag, QWidget *dialog, QWidget *focus)
{
    OverlayHost *host = OverlayHost::instance();
    if (!host) {
        // Without a host, the dialog is deleted here, so the caller must not use it after this
        // call.
        delete dialog;
        co_return;
    }
    // The task runs up to its first wait at once, so the dialog is on screen when it returns.
    QCoro::Task<> shown = host->showDialog(tag, dialog);
    // Focus is set only after the dialog is shown, and only when a target was given.
    if (QPointer<QWidget> target(focus); target)
        target->setFocus(Qt::OtherFocusReason);
    // This task completes when the host's dialog task finishes.
    co_await std::move(shown);
}
