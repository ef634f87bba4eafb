#pragma once

// The home page shown in a 1000 x 640 window with an overlay host on a hand-stepped clock, as the page's
// tests open it. For tests that link the home library.

#include "home_page.h"
#include "manual_clock.h"
#include "overlay_host.h"

#include <QTest>

#include <memory>

// False when the window was never exposed.
inline bool showHomePage(std::unique_ptr<HomePage> &page, OverlayHost *&host, std::shared_ptr<ManualClock> &clock)
{
    page = std::make_unique<HomePage>();
    page->resize(1000, 640);
    host = OverlayHost::install(page.get());
    clock = std::make_shared<ManualClock>();
    host->setClock(clock);
    page->show();
    return QTest::qWaitForWindowExposed(page.get());
}
