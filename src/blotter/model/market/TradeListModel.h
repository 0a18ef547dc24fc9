#pragma once

#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "marketdata.pb.h"

// The trades of one instrument in arrival order, each message kept whole, on the UI thread.
// Its cells carry no day or night colour: each tape's sorted view adds its window's (TradeSortProxy).
// Trades are placed by the arrival sequence number of their message, so a trade handled late
// by the parallel pools still lands where it arrived; a block of trades (a snapshot's) goes in
// with one insert. A trade id is listed once, where its earliest copy arrived: a copy handled
// late that arrived first takes the place of the one listed.
class TradeListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The market-wide tape has the same columns in the same places, with the settlement type after.
    enum Column {
        TimeColumn = 0,
        PriceColumn,
        QtyColumn,
        SymbolColumn,
        BuyerColumn,
        SellerColumn,
        IdColumn,
        ColumnCount
    };
    // Raw value of a cell: time in nanoseconds since the epoch, price and quantity as numbers,
    // broker codes as text.
    static constexpr int SortRole = Qt::UserRole;
    // True on the buyer and seller cells of the own brokerage.
    static constexpr int OwnBrokerRole = Qt::UserRole + 1;
    // Arrival sequence number of the row (any column), a fixed tie-breaker for sorting.
    static constexpr int SequenceRole = Qt::UserRole + 2;

    // "nq" on the house's broker cells, "notnq" on other known brokers, empty otherwise.
    static constexpr int StyleClassRole = Qt::UserRole + 3;

    static inline const QColor kOwnBrokerBackground{QStringLiteral("#2b3178")};

    using TradePtr = std::shared_ptr<const messages::Trade>;
    // The new trades of one message and its arrival sequence number.
    struct Batch {
        std::uint64_t seq;
        std::vector<TradePtr> trades;
    };

    // A trading day brings far more trades than anyone reads back: the list keeps the newest
    // kCapacity rows. Once it holds kSlack more, the oldest go in one block (one remove signal
    // per block, not per trade), and their ids leave the duplicate check with them, so the check
    // covers the same window as the rows.
    static constexpr std::size_t kCapacity = 500;
    static constexpr std::size_t kSlack = 50;

    explicit TradeListModel(QObject* parent = nullptr);
    // UI thread. Another window (tests); applies from the next insert on.
    void setCapacity(std::size_t capacity, std::size_t slack);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // UI thread. Inserts the trades, in their order, after every row of an equal or lower
    // sequence number and before the higher ones: one insert signal.
    void insert(std::uint64_t seq, std::vector<TradePtr> trades);
    // UI thread. Several messages at once, each placed as insert() places it: the batches that
    // belong after every row go in with one insert signal, a batch handled late goes in alone.
    void insert(std::vector<Batch> batches);

    TradePtr tradeAt(int row) const;
    std::uint64_t seqAt(int row) const;
    int size() const { return static_cast<int>(rows_.size()); }

    // The house's three-digit broker code; its buyer and seller cells get the highlight.
    // UI thread only.
    static void setOwnBrokerCode(const QString& code);
    static QString ownBrokerCode();

    // The display texts of the cells (shared with views that draw trades themselves).
    static QString timeText(const messages::Trade& trade);
    static QString priceText(const messages::Trade& trade);
    static QString qtyText(const messages::Trade& trade);
    static QString brokerText(const std::string& code);
    // The same texts from the bare values (the market-wide tape's rows are not Trades):
    // Santiago time "HH:mm:ss.SSS", price by the market's tick, quantity by the market.
    static QString timeText(const google::protobuf::Timestamp& time);
    static QString priceText(messages::SecurityExchangeMarketData source, double price);
    static QString qtyText(messages::SecurityExchangeMarketData source, double qty);
    // "nq" for the house's code, "notnq" for another known broker, empty for anything else.
    static QString brokerClass(const std::string& code);
    // Background, foreground, font and alignment of a tape cell (both tapes look alike), from
    // the cell's style class (brokerClass) and the style of the window that shows the tape.
    static QVariant tapeCellLook(int role, bool brokerColumn, bool numberColumn, const QString& styleClass,
                                 bool dayMode);

private:
    // Texts are made once, when a view first asks for the row, not at every paint, and not
    // for the trades of the many lists that no tape shows.
    struct Texts {
        QString time;
        QString price;
        QString qty;
        QString buyer;
        QString seller;
    };
    struct Row {
        std::uint64_t seq;
        TradePtr trade;
        mutable std::optional<Texts> texts;
    };
    static Row makeRow(std::uint64_t seq, TradePtr trade);
    static const Texts& textsOf(const Row& row);
    // Whether the trade is listed by the rule above; removes the row of a later copy.
    bool admit(std::uint64_t seq, const messages::Trade& trade);
    void insertAdmitted(std::uint64_t seq, std::vector<TradePtr> trades);
    void trim();

    std::size_t capacity_ = kCapacity;
    std::size_t slack_ = kSlack;

    std::unordered_map<std::string, std::uint64_t> listed_;  // non-empty trade id -> its row's number

    std::vector<Row> rows_;
};
