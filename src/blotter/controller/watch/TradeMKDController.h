#pragma once

#include "blotter/model/market/TradeListModel.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QTableView;
class TradeSortProxy;
namespace Ui {
class TradeMkd;
}

// The trade tape of one instrument (view "TradeMkd"): a trade list through a sorted view that
// follows the table's sort order, newest first whenever it is handed a list, and re-sorts as
// trades arrive. The list it shows is its backing list: its own list until it is handed
// another one (an instrument's BookVO::getTradesVO). UI thread only, except the posted
// operations, which any thread may call: each posts its step and returns.
class TradeMKDController : public QWidget {
    Q_OBJECT
public:
    using TradePtr = TradeListModel::TradePtr;

    explicit TradeMKDController(QWidget* parent = nullptr);
    ~TradeMKDController() override;

    QTableView* marketDataTradeTable() const;
    // What the window that holds the tape lays its pane out by (TapeTable.h).
    int leastWidth() const;
    int shownWidth() const;

    // The table is handed a list: it becomes the backing list, shown newest first (the user's
    // sort by another column is dropped). Null: a fresh empty list of the tape's own, the sort
    // left as it is. The list handed before is left as it was.
    void setItems(TradeListModel* trades);

    // ---- posted: the step runs later on the UI thread, in the order of the calls
    // As setItems, for a list that must outlive the step (null lists are ignored).
    void bindTrades(TradeListModel* trades);
    // Back to time order, newest first.
    void sortByTimeDesc();
    // The tape's own list gets these trades instead of what it held / these trades appended,
    // and the tape shows its own list. A list handed to the tape is never written: it belongs
    // to the instrument's book, which other windows show too.
    void setTrades(std::vector<TradePtr> trades);
    void addTrade(TradePtr trade);
    void addTrades(std::vector<TradePtr> trades);

    // The text colours of the style of the window the tape is in (the night one until told).
    void setDayMode(bool day);

    // ---- fields
    const std::map<std::string, std::string>& getAllbrokercode() const { return allbrokercode_; }
    // The list shown now.
    TradeListModel* getTradesBacking() const { return backing_.data(); }
    TradeSortProxy* getSortedTrades() const { return sorted_; }
    // Nothing gives the tape a link to the client actor.
    const void* getClientActor() const { return nullptr; }

    // ---- value operations: the table by identity, the broker map and both lists by content
    bool equals(const TradeMKDController& other) const;
    std::int32_t hashCode() const;
    // "TradeMKDController(marketDataTradeTable=..., time=..., ..., sortedTrades=[...])".
    QString toString() const;

signals:
    // The table's columns took new widths (they grow as rows come).
    void columnsResized();

private:
    void post(std::function<void()> step, const char* where);
    void showOwn();
    TradeListModel* freshOwn();
    std::vector<TradePtr> shownTrades() const;

    std::unique_ptr<Ui::TradeMkd> ui_;
    std::map<std::string, std::string> allbrokercode_;
    std::unique_ptr<TradeListModel> own_;
    QPointer<TradeListModel> backing_;
    TradeSortProxy* sorted_ = nullptr;
    std::uint64_t ownSeq_ = 0;
};
