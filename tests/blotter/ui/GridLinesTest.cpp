// A live table's grid drawn once per paint looks exactly as the view's own grid.
#include "blotter/controller/widgets/GridLines.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableView>

#include <functional>
#include <memory>

namespace {

// The opaque form of the gridline-color in Table's style sheet. The two must change together, or
// gridPixels() finds nothing to count.
constexpr QRgb kGrid = 0xff3a7a3a;

struct Table {
    QStandardItemModel model{12, 6};
    QTableView view;
    // Both kinds of table are built by the same steps and differ only in drawGridOnce(), so a
    // differing pixel can be traced to it.
    explicit Table(bool once) {
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                model.setItem(r, c, new QStandardItem(QStringLiteral("%1.%2").arg(r).arg(c)));
        view.setModel(&model);
        view.setStyleSheet(QStringLiteral("QTableView { gridline-color: #3a7a3a; background: white; }"));
        view.resize(360, 220);
        // A hidden column, a hidden row and one section of another width keep the grid from being
        // evenly spaced.
        view.setColumnHidden(2, true);
        view.setRowHidden(3, true);
        view.horizontalHeader()->resizeSection(1, 90);
        if (once)
            drawGridOnce(&view);
        view.show();
    }
    QImage paint(const QRegion& region) {
        QImage image(view.viewport()->size(), QImage::Format_ARGB32);
        // Pixels outside the region keep this fill, so painting beyond it would show up in the
        // comparison.
        image.fill(Qt::black);
        view.viewport()->render(&image, QPoint(), region, QWidget::RenderFlags());
        return image;
    }
};

int gridPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == kGrid;
    return n;
}

TEST(GridLines, TheGridDrawnOnceIsThePixelsOfTheViewsOwn) {
    struct Case {
        const char* name;
        std::function<void(QTableView&)> set;
        std::function<QRegion(QTableView&)> region;
    };
    const auto whole = [](QTableView& v) { return QRegion(v.viewport()->rect()); };
    const std::vector<Case> cases{
        {"whole", [](QTableView&) {}, whole},
        {"two cells apart", [](QTableView&) {},
         [](QTableView& v) {
             const auto cell = [&](int r, int c) { return v.visualRect(v.model()->index(r, c)); };
             // Two separate rectangles, the second reaching 3 pixels left and 2 up into
             // neighbouring cells, so lines must come out right in partly repainted cells as well.
             return QRegion(cell(1, 0).adjusted(0, 0, 1, 1)) + QRegion(cell(5, 4).adjusted(-3, -2, 2, 1));
         }},
        {"scrolled both ways",
         [](QTableView& v) {
             v.verticalScrollBar()->setValue(2);
             v.horizontalScrollBar()->setValue(v.horizontalScrollBar()->maximum());
         },
         whole},
        {"past the last row and column",
         [](QTableView& v) {
             // Larger than the cells need, which leaves empty space beyond them; hiding row 11,
             // the last of the 12, makes row 10 the last visible one.
             v.resize(900, 600);
             v.setRowHidden(11, true);
         },
         whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh tables for each case, so scrolling or resizing does not carry over.
        Table own(false), once(true);
        c.set(own.view);
        c.set(once.view);
        const QRegion region = c.region(own.view);
        const QImage expected = own.paint(region);
        // Without this, two images that both lack a grid would compare equal and pass.
        ASSERT_GT(gridPixels(expected), 0);
        EXPECT_EQ(once.paint(region), expected);
    }
}

TEST(GridLines, ATableWithoutTheUsualGridKeepsItsOwn) {
    Table dotted(false);
    dotted.view.setGridStyle(Qt::DotLine);
    // Called after the style is set, unlike in Table's constructor, because the style the view has
    // at this moment is what is being tested.
    drawGridOnce(&dotted.view);
    EXPECT_EQ(dotted.view.gridStyle(), Qt::DotLine);
    // Switched off later, the grid drawn once goes too.
    Table once(true);
    once.view.setShowGrid(false);
    EXPECT_EQ(gridPixels(once.paint(QRegion(once.view.viewport()->rect()))), 0);
}

}  // namespace
