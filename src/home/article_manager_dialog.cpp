/*
 * Lists every stored article by title in a narrow column on the right, shows the selected
 * article's stored content read-only on the left, and offers export, copy and delete for the
 * selection. getAtcs fills AtcListModel from DbHelper; a change of current row runs through
 * onCurrentRowChanged and selectArticle into loadPreview, which numbers each read with
 * m_previewSerial so that only the newest answer reaches m_preview. The buttons share
 * m_selectedId, m_previewId and m_preview, checking whether the loaded preview belongs to the
 * selection before they use it. A deletion reloads the whole list, and once the overlay's dialog
 * task completes, HomePage::showManageAtcDialog reconciles the session's current article with the
 * articles that are left.
 */
#include "article_manager_dialog.h"

#include "article_session.h"

#include "color_scheme.h"
#include "db_helper.h"
#include "dialog_kit.h"
#include "export_dialog.h"
#include "export_texts.h"
#include "home_builders.h"
#include "home_log.h"
#include "home_page.h"
#include "overlay_host.h"
#include "state_cells.h"
#include "theme_style.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The overlay key under which the dialog is shown, checked for with isShown and dismissed; the
// back button and showManageAtcDialog must use the same tag.
const QString managerTag = u"atcMgr"_s;
// Used only for the delete button's text; QColor::name() turns it into the #rrggbb form the style
// sheet takes, dropping the alpha byte.
constexpr QRgb deleteRed = 0xFFE53935;
constexpr int listWidth = 180;
constexpr int rowGap = 8; // the divider's height between two rows
constexpr int rowTextSize = 13;

// Shown only in place of an empty title; the model keeps the empty title, so export and delete
// still see the article as untitled.
QString untitledRow() { return u"<无标题>"_s; }

} // namespace

// The rows of the list: (id, title, isEmpty) triples, never a body.
class AtcListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // A full reset, not row inserts: every load replaces the whole list, so the view loses its
    // current index and getAtcs sets it again afterwards.
    void setArticles(QList<AtcInfo> articles)
    {
        beginResetModel();
        m_articles = std::move(articles);
        endResetModel();
    }
    const QList<AtcInfo> &articles() const { return m_articles; }
    // A linear scan by id; -1 when the id is not listed, as after a deletion or for m_selectedId
    // -1, which selectedInfo turns into nullptr.
    int rowOf(qint64 id) const
    {
        for (qsizetype i = 0; i < m_articles.size(); ++i) {
            if (m_articles.at(i).id == id)
                return int(i);
        }
        return -1;
    }

    // A flat list: any valid parent has no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_articles.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_articles.size())
            return {};
        const AtcInfo &info = m_articles.at(index.row());
        // The display text may be the placeholder, so the id travels separately under
        // Qt::UserRole, which onCurrentRowChanged reads.
        if (role == Qt::DisplayRole)
            return info.title.isEmpty() ? untitledRow() : info.title;
        if (role == Qt::UserRole)
            return info.id;
        return {};
    }

private:
    QList<AtcInfo> m_articles;
};

namespace {

// A row: the title with 8 units left and right and 6 above and below, the selected one on a rounded
// on-secondary background, and a divider in the 8 units below it.
class AtcRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Text height plus 6 above and 6 below plus the divider gap; with a font height of 18 a
        // row is 18 + 12 + 8 = 38 units tall. The list uses uniform sizes, so this is effectively
        // taken once for all rows.
        return {option.rect.width(), QFontMetrics(homeFont(rowTextSize)).height() + 12 + rowGap};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ColorScheme &s = currentScheme();
        // The background box leaves out the bottom rowGap strip, which holds the divider.
        const QRectF box = QRectF(option.rect).adjusted(0, 0, 0, -rowGap);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        if (option.state & QStyle::State_Selected) {
            painter->setBrush(s.onSecondary);
            painter->drawRoundedRect(box, 6, 6);
        } else if (option.state & QStyle::State_MouseOver) {
            painter->setBrush(s.hover);
            painter->drawRoundedRect(box, 8, 8);
        }
        // The last row draws no divider; the others draw a 1-unit line halfway into the gap, 4
        // units below the box.
        if (index.row() + 1 < index.model()->rowCount())
            painter->fillRect(QRectF(box.left(), box.bottom() + rowGap / 2.0, box.width(), 1), s.outlineVariant);
        const QFont font = homeFont(rowTextSize);
        painter->setFont(font);
        painter->setPen(s.onSurface);
        const QRectF textBox = box.adjusted(8, 6, -8, -6);
        // Titles wider than the padded box are cut with an ellipsis at the right instead of
        // wrapping.
        const QString text = QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, int(textBox.width()));
        painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }
};

// The preview's rounded panel, 10 units below the top, with its label over the top edge.
class PreviewPanel : public QWidget {
public:
    explicit PreviewPanel(QWidget *view)
    {
        auto *layout = new QVBoxLayout(this);
        // The rounded background begins 10 units below the widget's top, and 20 more units keep
        // the view below the label, which sits outside the layout and straddles that edge.
        layout->setContentsMargins(15, 10 + 20, 5, 15);
        layout->addWidget(view);
        m_label = new QLabel(u"内容预览"_s, this);
        m_label->setFont(homeFont(12));
        applyTheme();
        isDarkProvider().observe(this, [this] { applyTheme(); });
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_label->adjustSize();
        // Centres the label vertically on the y = 10 edge where paintEvent starts the background;
        // raise keeps it above the preview view.
        m_label->move(8, 10 - m_label->height() / 2);
        m_label->raise();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentScheme().onSecondary);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0, 10, 0, 0), 12, 12);
    }

private:
    void applyTheme()
    {
        ThemeStyle::setPaletteColor(m_label, QPalette::WindowText, currentScheme().secondary);
        update();
    }

    QLabel *m_label = nullptr;
};

// The QPointer makes the delayed call do nothing when the widget is gone by then. The overlay
// host's clock is used when a host exists, else a plain single-shot timer; both are given the
// widget as context.
void focusLater(QWidget *widget)
{
    QPointer<QWidget> target(widget);
    const auto give = [target] {
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    };
    if (OverlayHost *host = OverlayHost::instance())
        host->clock().callAfter(100, widget, give);
    else
        QTimer::singleShot(100, widget, give);
}

} // namespace

// The maximum size is the size hint, 580 by 380. The builders must run before applyTheme and
// getAtcs, which use the list, model and preview view they create; the list task is started but
// not awaited, so the dialog is shown before the articles arrive.
ArticleManagerDialog::ArticleManagerDialog(QWidget *parent) : FocusScope(parent)
{
    setObjectName(u"articleManager"_s);
    setMaximumSize(sizeHint());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    column->addWidget(cDialogTitile(u"文章管理"_s));
    column->addSpacing(15);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildPreview(), 1);
    row->addSpacing(10);
    row->addWidget(buildListColumn());
    column->addLayout(row, 1);
    column->addSpacing(15);
    column->addWidget(buildButtons());

    applyTheme();
    isDarkProvider().observe(this, [this] { applyTheme(); });
    getAtcs();
}

QSize ArticleManagerDialog::sizeHint() const
{
    return {maxContentWidth + 2 * padding, maxContentHeight + 2 * padding};
}

QWidget *ArticleManagerDialog::buildPreview()
{
    // Read-only with the horizontal scroll bar off, so long lines wrap; the transparent viewport
    // lets the panel's rounded fill show through.
    m_previewView = new QPlainTextEdit;
    m_previewView->setObjectName(u"atcPreview"_s);
    m_previewView->setReadOnly(true);
    m_previewView->setFrameShape(QFrame::NoFrame);
    m_previewView->setFont(homeFont(13));
    m_previewView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_previewView->viewport()->setAutoFillBackground(false);
    return new PreviewPanel(m_previewView);
}

QWidget *ArticleManagerDialog::buildListColumn()
{
    auto *box = new QWidget;
    box->setFixedWidth(listWidth);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CText(u"文章列表"_s, {.color = currentScheme().secondary, .size = 13}));
    layout->addSpacing(10);

    // The model is owned by the dialog; the delegate below is owned by the list.
    m_model = new AtcListModel(this);
    m_list = new QListView;
    m_list->setObjectName(u"atcList"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new AtcRowDelegate(m_list));
    // Every row is as tall as the first: 10,000 rows cost no more than one to lay out.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    // Connected after setModel, because setModel gives the view a new selection model and a
    // connection made earlier would stay on the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { onCurrentRowChanged(current); });
    layout->addWidget(m_list, 1);
    return box;
}

QWidget *ArticleManagerDialog::buildButtons()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    m_exportButton = cTextButton(u"导出"_s);
    m_copyButton = cTextButton(u"复制全文"_s);
    m_deleteButton = cTextButton(u"删除"_s);
    m_deleteButton->setStyleSheet(u"QPushButton { color: %1; }"_s.arg(QColor::fromRgba(deleteRed).name()));
    m_backButton = cFilledButton(u"返回"_s);
    m_backButton->setFixedWidth(80);
    layout->addWidget(m_exportButton);
    layout->addWidget(m_copyButton);
    layout->addWidget(m_deleteButton);
    layout->addStretch(1);
    layout->addWidget(m_backButton);

    connect(m_exportButton, &QPushButton::clicked, this, &ArticleManagerDialog::exportSelected);
    connect(m_copyButton, &QPushButton::clicked, this, [this] { copyAll(); });
    connect(m_deleteButton, &QPushButton::clicked, this, &ArticleManagerDialog::delCurArticle);
    // Closes the dialog through the overlay; without a host the button does nothing.
    connect(m_backButton, &QPushButton::clicked, this, [] {
        if (OverlayHost *host = OverlayHost::instance())
            host->dismiss(managerTag);
    });
    return row;
}

void ArticleManagerDialog::applyTheme()
{
    const ColorScheme &s = currentScheme();
    setPalette(s.toPalette());
    // The preview and list backgrounds stay transparent so the rounded fills painted by
    // PreviewPanel and paintEvent show; colours are set again on each theme change.
    m_previewView->setStyleSheet(u"QPlainTextEdit { background: transparent; color: %1; }"_s.arg(s.onSurface.name()));
    m_list->setStyleSheet(u"QListView { background: transparent; }"_s);
    update();
}

void ArticleManagerDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentScheme().surfaceContainerHigh);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

const QList<AtcInfo> &ArticleManagerDialog::articles() const
{
    return m_model->articles();
}

// Finds the selection by id, not by row, so after a reload that moved or dropped the article it
// returns the new row or nullptr. The pointer lasts only until the next setArticles.
const AtcInfo *ArticleManagerDialog::selectedInfo() const
{
    const int row = m_model->rowOf(m_selectedId);
    return row < 0 ? nullptr : &m_model->articles().at(row);
}

// The dialog can be closed and destroyed while a read waits, so members are touched only after
// checking self. On a failed read the list and the preview stay as they were.
QCoro::Task<> ArticleManagerDialog::getAtcs()
{
    QPointer<ArticleManagerDialog> self(this);
    QList<AtcInfo> ls;
    try {
        ls = co_await DbHelper::instance().getAllAtcInfoLs();
    } catch (const std::exception &e) {
        qCWarning(lcHome) << "reading the article list failed:" << e.what();
        if (self)
            focusLater(m_backButton);
        co_return;
    }
    if (!self)
        co_return;
    // The first article becomes the selection, or -1 for an empty list. m_selectedId is set before
    // the reset so that setCurrentIndex's currentChanged reaches onCurrentRowChanged with an id
    // equal to m_selectedId and starts no second read.
    m_selectedId = ls.isEmpty() ? -1 : ls.constFirst().id;
    m_model->setArticles(std::move(ls));
    if (m_selectedId >= 0) {
        m_list->setCurrentIndex(m_model->index(0));
        // Awaited so that listLoaded follows the preview of the new first article.
        co_await loadPreview(m_selectedId);
        if (!self)
            co_return;
    } else {
        ++m_previewSerial; // an answer still on its way is for an article that is gone
        m_previewId = -1;
        m_preview.clear();
        m_previewView->clear();
    }
    update();
    focusLater(m_backButton);
    Q_EMIT listLoaded();
}

QCoro::Task<> ArticleManagerDialog::selectArticle(qint64 id)
{
    m_selectedId = id;
    const int row = m_model->rowOf(id);
    if (row >= 0 && m_list->currentIndex().row() != row)
        m_list->setCurrentIndex(m_model->index(row));
    co_await loadPreview(id);
}

void ArticleManagerDialog::onCurrentRowChanged(const QModelIndex &current)
{
    // No current row gives -1, and a row whose id is already selected is ignored; the task from
    // selectArticle is not awaited.
    const qint64 id = current.isValid() ? current.data(Qt::UserRole).toLongLong() : -1;
    if (id >= 0 && id != m_selectedId)
        selectArticle(id);
}

QCoro::Task<> ArticleManagerDialog::loadPreview(qint64 id)
{
    QPointer<ArticleManagerDialog> self(this);
    // Each read takes a new number. For example, selecting A takes 5 and then selecting B takes 6;
    // if A's answer arrives last it finds 5 != 6 and is dropped.
    const quint64 serial = ++m_previewSerial;
    std::optional<Article> article;
    try {
        article = co_await DbHelper::instance().getArticle(id);
    } catch (const std::exception &e) {
        qCWarning(lcHome) << "reading article" << id << "for the preview failed:" << e.what();
        // A failed read leaves the preview unchanged and emits no previewLoaded.
        co_return;
    }
    // Only the answer for the latest selection is shown.
    if (!self || serial != m_previewSerial)
        co_return;
    m_previewId = id;
    // An article missing from the store shows an empty preview, with m_previewId still set to its
    // id.
    m_preview = article ? article->content : QString();
    m_previewView->setPlainText(m_preview);
    Q_EMIT previewLoaded();
}

void ArticleManagerDialog::exportSelected()
{
    const AtcInfo *info = selectedInfo();
    if (!info)
        return;
    // The preview may still be on its way; the list's flag says the same about the stored content.
    const bool hasContent = m_previewId == info->id ? !m_preview.isEmpty() : !info->isEmpty;
    if (info->title.isEmpty() && !hasContent) {
        showToast(ExportTexts::emptyArticle());
        return;
    }
    showExportDialog(info->id);
}

QCoro::Task<> ArticleManagerDialog::copyAll()
{
    const AtcInfo *info = selectedInfo();
    if (!info)
        co_return;
    // Id and title are copied before any wait, since a reload may drop or move the row that info
    // points to.
    const qint64 id = info->id;
    const QString title = info->title;
    if (m_previewId != id) {
        QPointer<ArticleManagerDialog> self(this);
        co_await loadPreview(id);
        // A newer selection may have replaced the preview during the wait; then m_previewId
        // differs and nothing is copied.
        if (!self || m_previewId != id)
            co_return;
    }
    // Title, a blank line, then the body: title "A" and body "b" give "A\n\nb"; an empty title
    // leaves the text starting with two line feeds.
    QApplication::clipboard()->setText(title + u"\n\n"_s + m_preview);
    showToast(u"文章已复制到剪贴板"_s);
}

void ArticleManagerDialog::delCurArticle()
{
    const AtcInfo *info = selectedInfo();
    if (!info) {
        showToast(u"没有文章可删除"_s);
        return;
    }
    const qint64 id = info->id;
    const QString name = info->title.isEmpty() ? ExportTexts::emptyTitle() : info->title;
    QPointer<ArticleManagerDialog> self(this);
    // The callback holds only the id and a QPointer, so it deletes the article named in the
    // question even if the selection changes meanwhile, and does nothing once the dialog is gone.
    showVerifyDialog(u"确认删除文章 "_s + name + u" 吗？\n该操作不可恢复"_s, [self, id] {
        if (self)
            self->deleteArticle(id);
    });
}

QCoro::Task<> ArticleManagerDialog::deleteArticle(qint64 id)
{
    QPointer<ArticleManagerDialog> self(this);
    try {
        co_await DbHelper::instance().delArticle(id);
    } catch (const std::exception &e) {
        // Nothing is said to the writer; the list stays as it was.
        qCWarning(lcHome) << "deleting article" << id << "failed:" << e.what();
        co_return;
    }
    if (self)
        co_await getAtcs();
}

// ---- after closing ---------------------------------------------------------------------------------------

QCoro::Task<> reconcileCurArticle(ArticleSession *session)
{
    QPointer<ArticleSession> self(session);
    const std::optional<QList<AtcInfo>> ls = co_await session->readAtcInfoLs();
    // A failed read has already been reported through the session's ListFailed notice; the current
    // article stays.
    if (!self || !ls)
        co_return;
    if (ls->isEmpty()) {
        // Every article was deleted: a new empty one becomes current.
        session->createNewArticle(*ls);
        co_return;
    }
    const std::optional<Article> &current = session->curArticle();
    if (current && std::any_of(ls->cbegin(), ls->cend(), [&](const AtcInfo &info) { return info.id == current->id; }))
        co_return;
    // A failure to switch is only logged; the session keeps its current article.
    if (!co_await session->switchToAtticle(ls->constFirst().id))
        qCWarning(lcHome) << "the first article" << ls->constFirst().id << "could not be made current";
}

QCoro::Task<> HomePage::showManageAtcDialog()
{
    OverlayHost *host = OverlayHost::instance();
    // Nothing happens without an overlay host or while a manager is already shown.
    if (!host || host->isShown(managerTag))
        co_return;
    QPointer<HomePage> self(this);
    // The manager previews what the editor holds, and no later save may bring back an article it deletes.
    syncCurArticle();
    // Reconciliation runs only after the dialog task completes, and only while the page still
    // exists.
    co_await host->showDialog(managerTag, new ArticleManagerDialog);
    if (self)
        co_await reconcileCurArticle(session());
}
