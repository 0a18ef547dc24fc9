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

// The grid a book table draws itself takes the colour a new sheet gives it, from the next paint.
TEST(BookTable, ItsGridTakesTheColourOfANewSheet) {
    BookSideModel side(BookSideModel::Side::Bid);
    side.replaceAll(
        {std::make_shared<const OrderBookEntry>("id", std::nullopt, "SQM-B", "7777", "X", messages::BCS, 500, 10)});
    BookTableView table;
    table.setModel(&side);
    table.resize(300, 200);
    table.show();
    QCoreApplication::processEvents();
    const QPoint onLine(table.columnViewportPosition(0) + table.columnWidth(0) - 1,
                        table.rowViewportPosition(0) + table.rowHeight(0) / 2);
    for (const QColor colour : {QColor(0xff, 0x00, 0x00), QColor(0x00, 0xc0, 0x40)}) {
        table.setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(colour.name()));
        QCoreApplication::processEvents();
        const QImage shown = table.viewport()->grab().toImage();
        EXPECT_EQ(QColor(shown.pixel(onLine)), colour) << colour.name().toStdString();
    }
}
