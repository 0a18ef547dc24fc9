/*
 * Gives a trade tape's table its shared look and works out how wide its pane must be. Setup swaps
 * in a new header, fixes the rows and the drawing, installs the column fitting and hands it back,
 * so the table needs its model beforehand. The width functions change nothing: two measure sample
 * texts in bold, and the third reads what the installed fitting says the columns need.
 */
#include "blotter/controller/watch/TapeTable.h"

#include "blotter/controller/orders/OrderCellDelegate.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/controller/widgets/ColumnFit.h"
#include "blotter/controller/widgets/LiveTable.h"
#include "blotter/controller/widgets/SortMarkHeader.h"
#include "blotter/controller/widgets/TableText.h"
#include "blotter/controller/widgets/GridLines.h"
#include "blotter/model/market/TradeTapeModel.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableView>

#include <algorithm>

ColumnFit* setUpTapeTable(QTableView* table) {
    // The sheets give a tape a tighter type and header than other tables, so its six columns
    // show side by side in a pane a laptop's screen leaves it.
    StyleSheet::setClass(table, QStringLiteral("tape"));
    // Room for the sort mark only where it shows; the new header takes the old one's settings
    // and the sorting is wired to it again.
    QHeaderView* old = table->horizontalHeader();
    auto* header = new SortMarkHeader(table);
    header->setStretchLastSection(old->stretchLastSection());
    header->setSectionsClickable(old->sectionsClickable());
    header->setHighlightSections(old->highlightSections());
    header->setDefaultAlignment(old->defaultAlignment());
    const bool sorting = table->isSortingEnabled();
    const int sortedBy = old->sortIndicatorSection();
    const Qt::SortOrder order = old->sortIndicatorOrder();
    // Sorting goes off before the swap so that setting the indicator on the new header sorts
    // nothing; turning it on again sorts by the column and order saved above. They are saved first
    // because setHorizontalHeader deletes the header it replaces.
    table->setSortingEnabled(false);
    table->setHorizontalHeader(header);
    header->setSortIndicator(sortedBy, order);
    table->setSortingEnabled(sorting);
    // Hidden columns are a state of the header, so this must follow the swap; set on the old
    // header it would be lost.
    table->setColumnHidden(TradeTapeModel::IdColumn, true);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(22);
    drawCellsWithoutShaping(table);
    drawGridOnce(table);
    table->setItemDelegate(new OrderCellDelegate(table));
    auto* fit = ColumnFit::install(table);
    // After the fitting, which may resize columns as rows come.
    paceLiveTable(table);
    return fit;
}

int tapeLeastWidth(const QTableView* table) {
    if (!table || !table->model())
        return 0;
    const QFontMetrics header = table->horizontalHeader()->fontMetrics();
    QFont bold = table->font();
    bold.setBold(true);
    const QFontMetrics cells(bold);
    const char* samples[] = {"00:00:00.000", "00.000,0000", "000.000"};
    int width = 2 * table->frameWidth();
    // The samples are indexed by column number, so their order must follow the model's first three
    // columns.
    for (int c = 0; c < 3; ++c) {
        const QString title = table->model()->headerData(c, Qt::Horizontal).toString();
        // A title gets 24 pixels of room and a value 12: a title 60 wide and a value 85 wide give
        // max(84, 97) = 97.
        width +=
            std::max(header.horizontalAdvance(title) + 24, cells.horizontalAdvance(QLatin1String(samples[c])) + 12);
    }
    return width;
}

int tapeWholeWidth(const QTableView* table) {
    if (!table || !table->model())
        return 0;
    QFont bold = table->font();
    bold.setBold(true);
    const QFontMetrics cells(bold);
    // Room for both sides of a cell: a style margin of 2 gives 2 * (2 + 1) = 6 pixels.
    const int margin = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    const auto sample = [](int column) -> QString {
        switch (column) {
        case TradeTapeModel::TimeColumn:
            return QStringLiteral("00:00:00.000");
        case TradeTapeModel::PriceColumn:
            return QStringLiteral("00.000,0000");
        case TradeTapeModel::QtyColumn:
            return QStringLiteral("000.000");
        case TradeTapeModel::SymbolColumn:
            return QStringLiteral("FALABELLA");
        // Columns without a case above, the seller's among them, are measured by this short text.
        default:
            return QStringLiteral("NQC");
        }
    };
    int width = 2 * table->frameWidth();
    for (int c = 0; c < table->model()->columnCount(); ++c)
        if (!table->isColumnHidden(c))
            width +=
                std::max(table->horizontalHeader()->sectionSizeHint(c), cells.horizontalAdvance(sample(c)) + margin);
    return width;
}

int tapeShownWidth(const QTableView* table) {
    if (!table || !table->model())
        return 0;
    const QHeaderView* header = table->horizontalHeader();
    const auto* fit = table->findChild<ColumnFit*>();
    // Without a fitting the list is empty, and a column past its end counts as 0 below, leaving
    // the title's hint to decide. A need of 80 against a hint of 64 adds 80; with no entry, 64 is
    // added.
    const QList<int> needed = fit ? fit->needed() : QList<int>();
    int width = 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width();
    // This walks the column numbers from time to seller, so a column numbered between them is
    // counted too unless it is hidden.
    for (int c = TradeTapeModel::TimeColumn; c <= TradeTapeModel::SellerColumn; ++c)
        if (!header->isSectionHidden(c))
            width += std::max(c < needed.size() ? needed[c] : 0, header->sectionSizeHint(c));
    return width;
}
