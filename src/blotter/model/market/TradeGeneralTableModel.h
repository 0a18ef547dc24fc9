#pragma once

#include <QtCore/QTimer>

#include <cstddef>
#include <optional>
#include <vector>

#include "blotter/model/market/TradeTapeModel.h"
#include "marketdata.pb.h"

// The market-wide trades (Repository::tradeGenerales) as a table. Each tape view holds its own
// copy of the shared list: the client actor reports where rows were inserted, the model
// coalesces a burst of reports and takes one fresh copy per burst (one insert at the end, or a
// reset when rows landed in the middle). When the shared list drops its oldest rows (it keeps
// a bounded number, MarketModel::kTradeGeneralesCap) the copy drops the same rows, with one
// remove: a reset would have the sorted view sort the whole list again. Its columns, texts and
// look are the tapes' (TradeTapeModel), with the settlement type, the brokers sorted by name.
class TradeGeneralTableModel : public TradeTapeModel {
    Q_OBJECT
public:
    // The instrument tape's columns in the same places, then the settlement type.
    static constexpr int ColumnCount = SettlTypeColumn + 1;

    explicit TradeGeneralTableModel(QObject* parent = nullptr);

    // Rows [first, first + count) of the shared list are new; applied at once during a frame tick,
    // otherwise on the next turn of the loop.
    void appended(std::size_t first, std::size_t count);
    // As appended(), but the rows wait for flush() (a tape out of sight takes them as it comes
    // back into sight); a trim meanwhile drops only the rows it had before them.
    void keep(std::size_t first, std::size_t count);
    // Takes the rows appended since the last flush: one insert at the end, or a reset when some
    // landed in the middle.
    void flush();
    // Takes the shared list now (also what a pending burst does).
    void reload();
    // The shared list dropped its `count` oldest rows.
    void trimmed(std::size_t count);
    // The row's trade as a message again; none outside the rows.
    std::optional<messages::TradeGeneral> tradeAt(int row) const;

protected:
    int tradeCount() const override { return static_cast<int>(rows_.size()); }
    RowTrade rowTrade(int row) const override;
    void forEachTexts(const std::function<void(std::unique_ptr<Texts>&)>& f) const override;

private:
    struct Row {
        CompactTrade trade;
        mutable std::unique_ptr<Texts> texts;
    };
    void take(std::vector<CompactTrade> trades);

    std::vector<Row> rows_;
    std::size_t pendingFirst_ = 0;
    bool pending_ = false;
    QTimer flushTimer_;
};
