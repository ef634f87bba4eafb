// The top bar's menus and settings rows, on the whole page over a temporary store.
#include "home_fixture.h"

#include "body_editor.h"
#include "home_builders.h"
#include "top_menu_bar.h"

#include <QMenuBar>
#include <QPushButton>
#include <QSlider>

using namespace HomeTest;

// Same fixture as TstHome: each case opens the full page and works its top bar.
class TstTopMenuBar : public HomeTest::Fixture {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void fontSizeStopsAtItsLimits();
    void textScaleStoresTheDecimalOfTheStep();
    void darkModeToggleAlternates();
    void accountMenuFollowsTheLogin();
    void menuItemsAreMadeWhenTheirMenuOpens();
    void closeAsksFirst();
};

void TstTopMenuBar::fontSizeStopsAtItsLimits()
{
    openPage();
    TopMenuBar *bar = m_page->topMenuBar();
    // One plus click gives 15 in the restart case, so six from the same start reach 20, the
    // largest size, stored as "20.0"; a further click only shows the limit toast.
    for (int i = 0; i < 6; ++i)
        bar->fontPlusButton()->click();
    QCOMPARE(editorFontSizeProvider().get(), 20.0);
    QCOMPARE(bar->fontSizeLabel()->text(), u"20"_s);
    QCOMPARE(kv(u"editor_font_size"_s), u"20.0"_s);
    clearToasts();
    bar->fontPlusButton()->click();
    QCOMPARE(editorFontSizeProvider().get(), 20.0);
    QCOMPARE(m_host->currentToast(), u"已经是最大字号了"_s);

    // Set straight to 11 through the provider, a minus click stays at 11 with its toast, and the
    // body editor follows the provider's size.
    editorFontSizeProvider().set(11.0);
    clearToasts();
    bar->fontMinusButton()->click();
    QCOMPARE(editorFontSizeProvider().get(), 11.0);
    QCOMPARE(m_host->currentToast(), u"已经是最小字号了"_s);
    QCOMPARE(m_page->bodyEditor()->editorFontPixelSize(), 11.0);
}

void TstTopMenuBar::textScaleStoresTheDecimalOfTheStep()
{
    openPage();
    QSlider *slider = m_page->topMenuBar()->textScaleSlider();
    // The slider runs 8 to 12 and the stored scale is the step divided by ten, written with one
    // decimal: 11 becomes "1.1", 8 becomes "0.8".
    QCOMPARE(slider->minimum(), 8);
    QCOMPARE(slider->maximum(), 12);
    QCOMPARE(slider->value(), 10);
    QCOMPARE(m_page->topMenuBar()->textScaleLabel()->text(), u"1.0"_s);
    const QList<std::pair<int, QString>> steps = {{11, u"1.1"_s}, {12, u"1.2"_s}, {9, u"0.9"_s}, {8, u"0.8"_s}};
    for (const auto &[step, text] : steps) {
        slider->setValue(step);
        QCOMPARE(kv(u"text_scale"_s), text);
        QCOMPARE(m_page->topMenuBar()->textScaleLabel()->text(), text);
        QCOMPARE(textScaleNumProvider().get(), text.toDouble());
    }

    // A click on the track takes the step under the pointer, not one step towards it.
    QMenu *menu = m_page->topMenuBar()->settingsMenu();
    // The slider lives in the settings menu, so that menu is popped up first; clicks 2 pixels from
    // either end jump straight to 1.2 and 0.8.
    menu->popup(m_page->mapToGlobal(QPoint(100, 40)));
    QTRY_VERIFY(slider->isVisible());
    const QList<std::pair<int, QString>> clicks = {{slider->width() - 2, u"1.2"_s}, {2, u"0.8"_s}};
    for (const auto &[x, text] : clicks) {
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
        QCOMPARE(kv(u"text_scale"_s), text);
        QCOMPARE(m_page->topMenuBar()->textScaleLabel()->text(), text);
    }
    menu->close();
}

void TstTopMenuBar::darkModeToggleAlternates()
{
    openPage();
    QAction *dark = m_page->topMenuBar()->darkModeAction();
    // Dark mode starts on; each trigger flips it, relabels the action, shows a toast and stores
    // "true" or "false".
    QCOMPARE(dark->text(), u"夜间模式：开"_s);
    clearToasts();
    dark->trigger();
    QCOMPARE(isDarkProvider().get(), false);
    QCOMPARE(dark->text(), u"夜间模式：关"_s);
    QCOMPARE(m_host->currentToast(), u"已关闭夜间模式"_s);
    QCOMPARE(kv(u"is_dark"_s), u"false"_s);
    clearToasts();
    dark->trigger();
    QCOMPARE(isDarkProvider().get(), true);
    QCOMPARE(m_host->currentToast(), u"已打开夜间模式"_s);
    QCOMPARE(kv(u"is_dark"_s), u"true"_s);
}

void TstTopMenuBar::accountMenuFollowsTheLogin()
{
    openPage();
    QMenu *menu = m_page->topMenuBar()->accountMenu();
    // In actionTexts "-" is a separator and an empty string an action without text; logging in
    // through userInfoProvider drops the login entry and puts the logout one last.
    QCOMPARE(actionTexts(menu), (QStringList{u"登录/注册"_s, u"-"_s, QString(), u"-"_s, u"账户详情"_s}));
    QCOMPARE(menu->findChild<QLabel *>(u"accountText"_s)->text(), u"当前账户：未登录"_s);
    userInfoProvider().set(UserInfo{u"writer@example.com"_s, u"2024-03-05T23:30:00Z"_s});
    QCOMPARE(actionTexts(menu), (QStringList{QString(), u"-"_s, u"账户详情"_s, u"-"_s, u"登出"_s}));
    // The last accountText label is read, so an earlier one still among the menu's children does
    // not decide the check.
    QTRY_COMPARE(menu->findChildren<QLabel *>(u"accountText"_s).last()->text(),
                 u"当前账户：writer@example.com"_s);
    QCOMPARE(actionTexts(m_page->topMenuBar()->fileMenu()),
             (QStringList{u"新建文章"_s, u"管理文章"_s, u"-"_s, u"退出 砚栖"_s}));
    QCOMPARE(actionTexts(m_page->topMenuBar()->helpMenu()),
             (QStringList{u"使用说明"_s, u"-"_s, u"检查更新"_s, u"提交反馈"_s, u"-"_s, u"关于"_s}));
}

// Hidden until then, they would only add to the first frame.
void TstTopMenuBar::menuItemsAreMadeWhenTheirMenuOpens()
{
    openPage();
    TopMenuBar *bar = m_page->topMenuBar();
    // Finds a top-level menu by its title in the menu bar, or gives nullptr.
    const auto barMenu = [bar](const QString &title) {
        const QList<QAction *> actions = bar->menuBar()->actions();
        const auto it = std::find_if(actions.cbegin(), actions.cend(),
                                     [&title](QAction *a) { return a->text() == title; });
        return it == actions.cend() ? nullptr : (*it)->menu();
    };
    QMenu *settings = barMenu(u"设置"_s);
    QMenu *account = barMenu(u"账户"_s);
    QVERIFY(settings && account);
    // Before the first popup the settings menu holds only the dark mode item and no slider, and
    // the account menu holds nothing.
    QCOMPARE(actionTexts(settings), QStringList{u"夜间模式：开"_s});
    QVERIFY(!settings->findChild<QSlider *>());
    QVERIFY(account->actions().isEmpty());

    // The font size is set before the popup and shows as 16, so the rows read the values current
    // when the menu opens.
    editorFontSizeProvider().set(16.0);
    settings->popup(bar->mapToGlobal(QPoint(0, bar->height())));
    QTRY_VERIFY(settings->isVisible());
    QCOMPARE(actionTexts(settings).size(), 5); // the dark mode item, then the two rows between separators
    auto *slider = settings->findChild<QSlider *>(u"textScaleSlider"_s);
    QVERIFY(slider && slider->isVisible());
    QCOMPARE(slider->value(), 10);
    QCOMPARE(settings->findChild<QLabel *>(u"fontSizeValue"_s)->text(), u"16"_s);
    settings->hide();

    account->popup(bar->mapToGlobal(QPoint(0, bar->height())));
    QTRY_VERIFY(account->isVisible());
    QCOMPARE(actionTexts(account), (QStringList{u"登录/注册"_s, u"-"_s, QString(), u"-"_s, u"账户详情"_s}));
    account->hide();
}

void TstTopMenuBar::closeAsksFirst()
{
    openPage();
    // The close button only asks: the page stays visible until the confirm button of "vrf" is
    // clicked.
    QTest::mouseClick(m_page->topMenuBar()->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(m_host->isShown(u"vrf"_s));
    QVERIFY(m_page->isVisible());
    QPushButton *confirm = nullptr;
    for (QPushButton *button : m_host->findChildren<QPushButton *>())
        if (button->text() == u"确认"_s && button->isVisible())
            confirm = button;
    QVERIFY(confirm);
    confirm->click();
    QTRY_VERIFY(!m_page->isVisible());
}

QTEST_MAIN(TstTopMenuBar)
#include "tst_top_menu_bar.moc"
