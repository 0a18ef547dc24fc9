#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

class QTableView;
class TradeListModel;
class TradeSortProxy;
namespace Ui {
class TradeMkd;
}

// The trade tape of one instrument (view "TradeMkd"): the instrument's trade list through a
// sorted view that follows the table's sort order and re-sorts as trades arrive.
class TradeMKDController : public QWidget {
    Q_OBJECT
public:
    explicit TradeMKDController(QWidget* parent = nullptr);
    ~TradeMKDController() override;

    QTableView* marketDataTradeTable() const;
    // Posts the binding of the table to the list (null: a new empty list).
    void bindTrades(TradeListModel* trades);
    // Posts a sort by time, newest first.
    void sortByTimeDesc();
    // Binds at once (null: a new empty list). UI thread.
    void setTrades(TradeListModel* trades);
    // The list shown now (the empty one when unbound). UI thread.
    TradeListModel* boundTrades() const;

private:
    std::unique_ptr<Ui::TradeMkd> ui_;
    std::unique_ptr<TradeListModel> empty_;
    TradeSortProxy* sorted_ = nullptr;
};
