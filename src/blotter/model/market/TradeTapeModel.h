#pragma once

#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <QtGui/QColor>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "blotter/model/market/CompactTrade.h"
#include "marketdata.pb.h"

// What both trade tapes show: the columns, their headers, the cell texts and raw sort values,
// and the look of the cells (the house's broker cells white and bold on blue, other known
// brokers bold, brokers centred, numbers to the right). The lists behind them differ: an
// instrument's trades (TradeListModel) and the market-wide ones (TradeGeneralTableModel); each
// keeps its rows and tells the tape which trade a row holds. The cells carry the night style's
// text colour: each tape's sorted view (TradeSortProxy) puts its window's style in its place.
class TradeTapeModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        TimeColumn = 0,
        PriceColumn,
        QtyColumn,
        SymbolColumn,
        BuyerColumn,
        SellerColumn,
        IdColumn,
        SettlTypeColumn  // the market-wide tape's only
    };
    // Raw value of a cell: time in nanoseconds since the epoch, price and quantity as numbers,
    // the other columns as the layout says.
    static constexpr int SortRole = Qt::UserRole;
    // True on the buyer and seller cells of the own brokerage.
    static constexpr int OwnBrokerRole = Qt::UserRole + 1;
    // Arrival sequence number of the row (any column), a fixed tie-breaker for sorting.
    static constexpr int SequenceRole = Qt::UserRole + 2;
    // "nq" on the house's broker cells, "notnq" on other known brokers, empty otherwise.
    static constexpr int StyleClassRole = Qt::UserRole + 3;

    static inline const QColor kOwnBrokerBackground{QStringLiteral("#2b3178")};

    // Rows whose cell texts a tape keeps at most. Each new trade is painted once at the top, so
    // without a bound a full tape kept the texts of every row (about 0.5 KB a row, twice the
    // trade), and its trims churned them; a view shows a few dozen rows. Past the bound every
    // row's texts go and the rows on screen make theirs again at the next paint.
    static constexpr std::size_t kMaxRowTexts = 2048;
    // Rows holding their texts now.
    std::size_t rowsWithTexts() const;

    // Where the two tapes differ.
    struct Layout {
        // The settlement type ("Liq.") after the id.
        bool settlementColumn;
        // The buyer and seller columns sort by the shown name, not by the broker's code.
        bool brokersSortByName;
    };

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The house's three-digit broker code; its buyer and seller cells get the highlight.
    // UI thread only.
    static void setOwnBrokerCode(const QString& code);
    static QString ownBrokerCode();

    // The display texts of the cells (shared with views that draw trades themselves):
    // "HH:mm:ss.SSS" in zone, price by the market's tick, quantity by the market, broker
    // mnemonics (an unknown code as it came).
    static QString timeText(const google::protobuf::Timestamp& time, const QTimeZone& zone);
    static QString priceText(messages::SecurityExchangeMarketData source, double price);
    static QString qtyText(messages::SecurityExchangeMarketData source, double qty);
    static QString brokerText(const std::string& code);
    // "nq" for the house's code, "notnq" for another known broker, empty for anything else.
    static QString brokerClass(const std::string& code);
    // Background, foreground, font and alignment of a tape cell, from the cell's style class
    // (brokerClass) and the style of the window that shows the tape.
    static QVariant tapeCellLook(int role, bool brokerColumn, bool numberColumn, const QString& styleClass,
                                 bool dayMode);

protected:
    // Texts are made once, when a view first asks for the row, not at every paint, and not
    // for the trades of the many lists that no tape shows (and for kMaxRowTexts rows at most).
    // A row holds them through a pointer: inline, the empty texts of every listed trade would
    // weigh more than the trades.
    struct Texts {
        QString time;
        QString price;
        QString qty;
        QString symbol;
        QString buyer;
        QString seller;
        QString settlType;
    };
    // The trade of a row (either kind of message: they have the same fields), the row's
    // sequence number and its texts once made.
    struct RowTrade {
        const CompactTrade* trade = nullptr;
        std::uint64_t seq = 0;
        std::unique_ptr<Texts>* texts = nullptr;
    };

    // zone: the terminal's, in which the times are shown.
    TradeTapeModel(Layout layout, const QTimeZone& zone, QObject* parent);

    virtual int tradeCount() const = 0;
    // A row within [0, tradeCount()).
    virtual RowTrade rowTrade(int row) const = 0;
    // Calls `f` with every row's texts pointer.
    virtual void forEachTexts(const std::function<void(std::unique_ptr<Texts>&)>& f) const = 0;

private:
    QVariant cell(const CompactTrade& trade, const RowTrade& row, int column, int role) const;
    const Texts& textsOf(const CompactTrade& trade, std::unique_ptr<Texts>& texts) const;
    // The cell's text made afresh (a sort compares every row: caching it would make all of
    // its row's texts for one).
    QString plainText(const CompactTrade& trade, int column) const;

    Layout layout_;
    QTimeZone zone_;
    mutable std::size_t textsMade_ = 0;  // since every row's texts last went
};
