#pragma once

#include "drag_bar.h"

class CIconButton;
class HomePage;
class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QSlider;

// The top bar: logo, the four menus, the layout button and the three window buttons over a drag area,
// with the title centred across the whole bar.
class TopMenuBar : public DragBar {
    Q_OBJECT
public:
    explicit TopMenuBar(HomePage *page);

    QMenuBar *menuBar() const { return m_menuBar; }
    QMenu *fileMenu() const { return m_fileMenu; }
    // The account menu's items and the Settings menu's two rows of controls are made when the menu first
    // opens (hidden until then, they would only add to the first frame); these make them at once.
    QMenu *accountMenu();
    QMenu *settingsMenu() const { return m_settingsMenu; }
    QMenu *helpMenu() const { return m_helpMenu; }
    QAction *darkModeAction() const { return m_darkAction; }
    QAction *useTipAction() const { return m_useTipAction; }
    QAction *checkUpdateAction() const { return m_checkUpdateAction; }
    QSlider *textScaleSlider() { return settingsRowPart(m_scaleSlider); }
    QLabel *textScaleLabel() { return settingsRowPart(m_scaleLabel); }
    QLabel *fontSizeLabel() { return settingsRowPart(m_fontSizeLabel); }
    QAbstractButton *fontMinusButton() { return settingsRowPart(m_fontMinus); }
    QAbstractButton *fontPlusButton() { return settingsRowPart(m_fontPlus); }
    CIconButton *layoutButton() const { return m_layoutButton; }
    CIconButton *minimizeButton() const { return m_minimizeButton; }
    CIconButton *maximizeButton() const { return m_maximizeButton; }
    CIconButton *closeButton() const { return m_closeButton; }

    // The Settings menu's operations, also reachable without the menu.
    static void toggleDarkMode();
    static void setTextScaleStep(int step); // step 8..12 gives 0.8..1.2
    static void stepEditorFontSize(int delta);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QMenu *createMenu(const QString &title);
    void buildFileMenu();
    void buildSettingsMenu();
    void buildHelpMenu();
    void rebuildAccountMenu();
    void ensureSettingsRows();
    template <typename Part>
    Part *settingsRowPart(Part *const &part)
    {
        ensureSettingsRows();
        return part;
    }
    void styleSettingsRows();
    QWidget *textScaleRow();
    QWidget *fontSizeRow();
    QWidget *accountLine(const QString &text);
    void applyTheme();
    void syncSettings();

    HomePage *m_page;
    QLabel *m_title = nullptr;
    QWidget *m_row = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_accountMenu = nullptr;
    bool m_accountMenuBuilt = false;
    QMenu *m_settingsMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QAction *m_darkAction = nullptr;
    QAction *m_useTipAction = nullptr;
    QAction *m_checkUpdateAction = nullptr;
    QSlider *m_scaleSlider = nullptr;
    QLabel *m_scaleLabel = nullptr;
    QLabel *m_fontSizeLabel = nullptr;
    QAbstractButton *m_fontMinus = nullptr;
    QAbstractButton *m_fontPlus = nullptr;
    CIconButton *m_layoutButton = nullptr;
    CIconButton *m_minimizeButton = nullptr;
    CIconButton *m_maximizeButton = nullptr;
    CIconButton *m_closeButton = nullptr;
};
