#pragma once

#include "bktstrategy.pb.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>

#include <array>
#include <optional>

// The one-row totals table of a basket tab: the basket's latest totals in eleven columns.
// Amounts are "$" and the amount in the terminal's number convention; percentages come
// already in percent and show two decimals. UI thread only.
class BasketTotalsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        BasketName,
        NBuy,
        NSell,
        TotalAmount,
        TotalAmountDone,
        TotalAmountLeft,
        AmountPercDone,
        AmountPercLeft,
        TotalQty,
        TotalQtyDone,
        TotalQtyLeft,
        ColumnCount
    };
    static constexpr int SortRole = Qt::UserRole;

    // One slice pair of the tab's progress pies, named as the totals name them.
    struct Pie {
        QString title;
        QString firstName;
        double first = 0;
        QString secondName;
        double second = 0;
        // What was neither done nor is left (cancelled or refused); empty name: no such slice.
        QString thirdName = QString();
        double third = 0;
    };

    explicit BasketTotalsModel(QObject* parent = nullptr);

    // The row's basket; its orders are not read.
    void setBasket(const messages::Basket& basket);
    const std::optional<messages::Basket>& basket() const { return basket_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static double value(const messages::Basket& basket, int column);
    static QString text(const messages::Basket& basket, int column);
    // "$1.234.567,89": at most two decimals, half-even, the minus after the sign.
    static QString amountText(double value);
    // "45,50%": two decimals, half-up on the shortest decimal form of the value.
    static QString percentText(double value);
    // "12.500.000", "10,5", "0,004": every decimal the value has.
    static QString quantityText(double value);

    // Sides (order counts), amount (percentages done, left and cancelled) and quantity (done,
    // left and cancelled).
    static std::array<Pie, 3> pies(const messages::Basket& basket);

private:
    std::optional<messages::Basket> basket_;
};
