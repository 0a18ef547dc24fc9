#pragma once

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <memory>

// Another window of the program's own, shown over `window` and a margin round it, as the
// ten-book window lies over the main window; empty when it could not be shown.
inline std::unique_ptr<QWidget> coverWindow(const QWidget& window) {
    auto cover = std::make_unique<QWidget>();
    cover->setGeometry(window.frameGeometry().adjusted(-10, -10, 10, 10));
    cover->show();
    if (!QTest::qWaitForWindowExposed(cover.get()))
        return nullptr;
    return cover;
}
