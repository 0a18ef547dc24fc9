/*
 * Keeps the latest totals of one basket and serves them as a single table row. setBasket() stores
 * the message without its orders and signals the views, which read back through data(): shown text
 * comes from text(), raw sort values from value(), both chosen by column number. The amount,
 * percentage and quantity formatters are separate because each rounds in its own way. pies() works
 * from a basket passed to it and does not touch the stored row.
 */
#include "blotter/model/orders/BasketTotalsModel.h"

#include "blotter/base/ShownText.h"
#include "blotter/utils/GridFormats.h"
#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/utils/Decimal.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// headerData() indexes this list by column number, so a column added to the enumeration needs its
// header at the same position here.
const char* const kHeaders[] = {
    "Basket",        "Qty Buy",       "Qty Sell",  "Total Amount (PxQ)", "Total Amount Done", "Total Amount Left",
    "Amount % Done", "Amount % Left", "Total Qty", "Total Qty Done",     "Total Qty Left"};

// "#,##0.##" with the terminal's symbols, made once on the UI thread.
const DecimalFormat& upToTwoDecimals() {
    // Built at the first call and kept, so a default locale set after that does not reach it.
    static const DecimalFormat format = GridFormats::make("#,##0.##", QLocale());
    return format;
}

const DecimalFormat& everyDecimal() {
    static const DecimalFormat format = GridFormats::make(GridFormats::kEveryDecimal, QLocale());
    return format;
}

// A figure that is not one reads as the mark that says so, with no "$" or "%" around it.
QString notAFigure(double value) { return QString::fromStdString(NumberGenerator::shown(upToTwoDecimals(), value)); }

}  // namespace

BasketTotalsModel::BasketTotalsModel(QObject* parent) : QAbstractTableModel(parent) {}

// The first basket creates the row; each later one replaces its contents, and the row is never
// taken away.
void BasketTotalsModel::setBasket(const messages::Basket& basket) {
    // The copy drops its order list before it is stored, so the model does not hold a second set
    // of the basket's orders.
    messages::Basket totals = basket;
    totals.clear_orders();
    if (!basket_) {
        // rowCount() reads basket_, so it must go from 0 to 1 between the begin and end calls for
        // the views to count the row correctly.
        beginInsertRows({}, 0, 0);
        basket_ = std::move(totals);
        endInsertRows();
        return;
    }
    basket_ = std::move(totals);
    // Every cell is announced, without comparing old and new totals.
    emit dataChanged(index(0, 0), index(0, ColumnCount - 1));
}

int BasketTotalsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() || !basket_ ? 0 : 1; }
int BasketTotalsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant BasketTotalsModel::data(const QModelIndex& index, int role) const {
    if (!basket_ || !index.isValid() || index.row() != 0 || index.column() >= ColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return text(*basket_, index.column());
    // Sorting gets numbers rather than shown texts: as text "$1.000" would come before "$9".
    case SortRole:
        if (index.column() == BasketName)
            return QString::fromStdString(basket_->basketid());
        return value(*basket_, index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(index.column() == BasketName ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter)
                                                                : Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant BasketTotalsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromUtf8(kHeaders[section]);
}

// The name column has no number and falls to 0, so data() and text() deal with it before they come
// here.
double BasketTotalsModel::value(const messages::Basket& b, int column) {
    switch (column) {
    case NBuy:
        return b.nbuy();
    case NSell:
        return b.nsell();
    case TotalAmount:
        return b.totalamount();
    case TotalAmountDone:
        return b.totalamountdone();
    case TotalAmountLeft:
        return b.totalamountleft();
    case AmountPercDone:
        return b.amountpercdone();
    case AmountPercLeft:
        return b.amountpercleft();
    case TotalQty:
        return b.totalqty();
    case TotalQtyDone:
        return b.totalqtydone();
    case TotalQtyLeft:
        return b.totalqtyleft();
    default:
        return 0;
    }
}

QString BasketTotalsModel::text(const messages::Basket& b, int column) {
    switch (column) {
    case BasketName:
        return ShownText::of(b.basketid());
    case TotalAmount:
    case TotalAmountDone:
    case TotalAmountLeft:
        return amountText(value(b, column));
    case AmountPercDone:
    case AmountPercLeft:
        return percentText(value(b, column));
    // The two order counts and the three quantities land here.
    default:
        return quantityText(value(b, column));
    }
}

// Ties go to the even digit: 0.125 gives "$0,12" with a decimal comma, where percentText() gives
// "0,13%".
QString BasketTotalsModel::amountText(double value) {
    if (!NumberGenerator::isFigure(value))
        return notAFigure(value);
    return QStringLiteral("$") + QString::fromStdString(upToTwoDecimals().format(value));
}

QString BasketTotalsModel::percentText(double value) {
    if (!NumberGenerator::isFigure(value))
        return notAFigure(value);
    // The shortest decimal that reads back as the value, rounded from there: 0.125 gives 0,13.
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed).ptr;
    const auto decimal = Decimal::parse(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    // If the digits do not parse as a decimal, the locale formats the number with two decimals,
    // rounding the binary value instead of its shortest form.
    if (!decimal)
        return QStringLiteral("%1%").arg(QLocale().toString(value, 'f', 2));
    // Rounding the decimal digits matters for ties: 2.675 is stored slightly below that value, so
    // rounding the double gives 2.67, while the digits "2.675" give 2.68.
    const std::string rounded = decimal->setScale(2, RoundingMode::HALF_UP).toPlainString();
    QString out = QString::fromStdString(rounded);
    // The plain string has a dot and no grouping, so one replacement localises it: 1234.5 reads
    // "1234,50%" with a decimal comma.
    out.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return out + QStringLiteral("%");
}

QString BasketTotalsModel::quantityText(double value) {
    // A basket may hold 0,004 of a fund: no quantity is rounded away.
    return QString::fromStdString(GridFormats::everyDecimal(everyDecimal(), value));
}

std::array<BasketTotalsModel::Pie, 3> BasketTotalsModel::pies(const messages::Basket& b) {
    // The cancelled slice is the remainder: 45.5% done and 50% left give 4.5; a total of 1000 with
    // 600 done and 300 left gives 100. The max() keeps a slice from going negative when the parts
    // exceed the whole, and since its first argument is 0.0 it also turns a NaN remainder into 0.
    // The sides pie leaves the third name empty and so has no such slice.
    return {{
        {QString::fromUtf8("Órdenes por lado"), QStringLiteral("Buy"), b.nbuy(), QStringLiteral("Sell"), b.nsell()},
        {QString::fromUtf8("Avance del monto"), QStringLiteral("Total Amount Done"), b.amountpercdone(),
         QStringLiteral("Amount Left"), b.amountpercleft(), QStringLiteral("Cancelado"),
         std::max(0.0, 100 - b.amountpercdone() - b.amountpercleft())},
        {QString::fromUtf8("Avance de la cantidad"), QStringLiteral("Qty Done"), b.totalqtydone(),
         QStringLiteral("Qty Left"), b.totalqtyleft(), QStringLiteral("Cancelado"),
         std::max(0.0, b.totalqty() - b.totalqtydone() - b.totalqtyleft())},
    }};
}
