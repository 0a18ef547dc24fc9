// A live table's scroll bar under rows coming every frame: it repaints when its handle moves or
// reaches an end, and not for a change that leaves every pixel where it was.
#include "blotter/controller/widgets/LiveScrollBar.h"
#include "support/EventCount.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <functional>

TEST(LiveScrollBar, RepaintsOnlyWhenItsHandleMovesOrReachesAnEnd) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new LiveScrollBar(Qt::Vertical, &window);
    layout->addWidget(bar);
    bar->setRange(0, 100000);
    bar->setPageStep(10);
    bar->setValue(1);
    window.resize(40, 300);
    window.show();
    QCoreApplication::processEvents();
    EventCount paints(QEvent::Paint);
    bar->installEventFilter(&paints);

    struct Case {
        const char* what;
        std::function<void()> change;
        bool repaints;
    };
    const Case cases[] = {
        {"a row more in a long list", [&] { bar->setMaximum(bar->maximum() + 1); }, false},
        {"a row down in a long list", [&] { bar->setValue(bar->value() + 1); }, false},
        {"back to the top", [&] { bar->setValue(0); }, true},
        {"to the end", [&] { bar->setValue(bar->maximum()); }, true},
        {"a row more, off the end", [&] { bar->setMaximum(bar->maximum() + 1); }, true},
        {"a short list", [&] { bar->setRange(0, 20); }, true},
        {"the same short list", [&] { bar->setRange(0, 20); }, false},
    };
    for (const Case& c : cases) {
        const int before = paints.count;
        c.change();
        QCoreApplication::processEvents();
        EXPECT_EQ(paints.count > before, c.repaints) << c.what;
    }
}
