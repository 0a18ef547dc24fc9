// A book table under live refills: a repaint of its rows paints its viewport only, which shows
// the sheet's table background where no row is, so nothing beneath it (the table's frame, the
// pane, the window) is painted again with it.
#include "blotter/controller/widgets/BookTableView.h"
#include "blotter/model/market/BookSideModel.h"
#include "support/EventCount.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

TEST(BookTable, ARowsRepaintPaintsTheViewportAloneOverTheSheetsBackground) {
    QWidget pane;
    pane.setStyleSheet(QStringLiteral("QWidget { background-color: #101010; } "
                                      "QTableView { background-color: #123456; border: 1px solid #ff0000; }"));
    auto* layout = new QVBoxLayout(&pane);
    auto* table = new BookTableView(&pane);
    layout->addWidget(table);
    BookSideModel side(BookSideModel::Side::Bid);
    table->setModel(&side);
    pane.resize(300, 300);
    pane.show();
    QCoreApplication::processEvents();

    EventCount underneath(QEvent::Paint);
    EventCount viewport(QEvent::Paint);
    pane.installEventFilter(&underneath);
    table->installEventFilter(&underneath);
    table->viewport()->installEventFilter(&viewport);
    table->viewport()->update();
    QCoreApplication::processEvents();
    EXPECT_GT(viewport.count, 0);
    EXPECT_EQ(underneath.count, 0);

    // No rows: the viewport shows the table's background all over.
    const QImage shown = table->viewport()->grab().toImage();
    for (const QPoint at :
         {QPoint(2, 2), QPoint(shown.width() / 2, shown.height() / 2), QPoint(shown.width() - 3, shown.height() - 3)})
        EXPECT_EQ(QColor(shown.pixel(at)), QColor(0x12, 0x34, 0x56)) << at.x() << "," << at.y();
}
