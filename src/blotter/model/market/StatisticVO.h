#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "blotter/base/FollowerMark.h"
#include "module/protocolbuff/generator/DecimalFormat.h"
#include "marketdata.pb.h"
#include "module/protocolbuff/utils/Decimal.h"

// The display model of one instrument's market statistics: thirty properties that the
// portfolio grids and the trading desktop bind to by name. Twenty are texts ready to show
// (prices and most figures in the instrument's price format), ten are plain numbers that the
// screens format themselves. Every property changes on the UI thread only, and a property
// signals only when its value really changes.
//
// A statistic keeps the numbers; a price text is formatted when it is first read, or at once
// when its changed-signal is connected (to tell whether the text really changed). A watch list
// of hundreds of rows thus formats only the cells it paints. valuesChanged() tells once per
// statistic shown that something changed, for views that follow a whole row; while no single
// figure's signal is followed, the figures themselves are set only when one is read, so the rows
// a list does not paint cost no more than that signal.
//
// The price format is chosen once, from the tick of the first positive reference price.
// Messages carry their arrival sequence number: a statistic older than the newest one already
// taken is ignored, so a message handled late by the parallel pools never overwrites a newer
// one. Refreshes are coalesced: while one waits for the next display frame (FrameTick), newer
// statistics only replace what it will show. The object lives on the UI thread; update() may be called from
// any thread.
class StatisticVO : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString settlType READ getSettlType WRITE setSettlType NOTIFY settlTypeChanged)
    Q_PROPERTY(QString securityType READ getSecurityType WRITE setSecurityType NOTIFY securityTypeChanged)
    Q_PROPERTY(
        QString securityExchange READ getSecurityExchange WRITE setSecurityExchange NOTIFY securityExchangeChanged)
    Q_PROPERTY(double imbalance READ getImbalance WRITE setImbalance NOTIFY imbalanceChanged)
    Q_PROPERTY(double bidQty READ getBidQty WRITE setBidQty NOTIFY bidQtyChanged)
    Q_PROPERTY(QString bidPx READ getBidPx WRITE setBidPx NOTIFY bidPxChanged)
    Q_PROPERTY(QString askPx READ getAskPx WRITE setAskPx NOTIFY askPxChanged)
    Q_PROPERTY(double askQty READ getAskQty WRITE setAskQty NOTIFY askQtyChanged)
    Q_PROPERTY(double open READ getOpen WRITE setOpen NOTIFY openChanged)
    Q_PROPERTY(double close READ getClose WRITE setClose NOTIFY closeChanged)
    Q_PROPERTY(double high READ getHigh WRITE setHigh NOTIFY highChanged)
    Q_PROPERTY(double low READ getLow WRITE setLow NOTIFY lowChanged)
    Q_PROPERTY(double amount READ getAmount WRITE setAmount NOTIFY amountChanged)
    Q_PROPERTY(double volume READ getVolume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(double vwap READ getVwap WRITE setVwap NOTIFY vwapChanged)
    Q_PROPERTY(QString tradeVolume READ getTradeVolume WRITE setTradeVolume NOTIFY tradeVolumeChanged)
    Q_PROPERTY(QString delta READ getDelta WRITE setDelta NOTIFY deltaChanged)
    Q_PROPERTY(QString previusClose READ getPreviusClose WRITE setPreviusClose NOTIFY previusCloseChanged)
    Q_PROPERTY(
        QString referencialPrice READ getReferencialPrice WRITE setReferencialPrice NOTIFY referencialPriceChanged)
    Q_PROPERTY(
        QString indicativeOpening READ getIndicativeOpening WRITE setIndicativeOpening NOTIFY indicativeOpeningChanged)
    Q_PROPERTY(QString last READ getLast WRITE setLast NOTIFY lastChanged)
    Q_PROPERTY(QString tickDirecion READ getTickDirecion WRITE setTickDirecion NOTIFY tickDirecionChanged)
    Q_PROPERTY(QString amountTheoric READ getAmountTheoric WRITE setAmountTheoric NOTIFY amountTheoricChanged)
    Q_PROPERTY(QString priceTheoric READ getPriceTheoric WRITE setPriceTheoric NOTIFY priceTheoricChanged)
    Q_PROPERTY(QString desbalTheoric READ getDesbalTheoric WRITE setDesbalTheoric NOTIFY desbalTheoricChanged)
    Q_PROPERTY(QString ownDemand READ getOwnDemand WRITE setOwnDemand NOTIFY ownDemandChanged)
    Q_PROPERTY(QString totalDeamnd READ getTotalDeamnd WRITE setTotalDeamnd NOTIFY totalDeamndChanged)
    Q_PROPERTY(QString mid READ getMid WRITE setMid NOTIFY midChanged)
    Q_PROPERTY(QString symbol READ getSymbol WRITE setSymbol NOTIFY symbolChanged)
    Q_PROPERTY(QString ratio READ getRatio WRITE setRatio NOTIFY ratioChanged)
public:
    static constexpr const char* kPatternBkp = "#,##0.0000";
    static constexpr const char* kPatternPor = "#,##0.00";
    using StatisticPtr = std::shared_ptr<const messages::Statistic>;

    // From a statistic (also the one of a snapshot): identity, price format, first refresh.
    explicit StatisticVO(const messages::Statistic& statistic, std::uint64_t seq = 0);
    // From a subscription: identity only; values stay empty until the first statistic.
    explicit StatisticVO(const messages::Subscribe& subscribe);
    // From an incremental book: identity and the best bid and ask prices.
    explicit StatisticVO(const messages::IncrementalBook& book);
    ~StatisticVO() override;

    // Any thread; never throws. Keeps the statistic if it is newer than the newest taken,
    // derives the price format while none is set, and has the properties refreshed on the UI
    // thread (at once when called there).
    void update(const messages::Statistic& statistic, std::uint64_t seq);
    void update(StatisticPtr statistic, std::uint64_t seq);
    // UI thread; never throws. Sets the twenty-six value properties from the message, with a
    // private copy of the format (the fallback format when none is given).
    void updateStatistic(const std::optional<DecimalFormat>& format, const messages::Statistic& statistic);
    // The texts this class has formatted from numbers, over every instance (UI thread; for
    // measuring what a screen costs).
    static std::uint64_t textsFormatted() { return textsFormatted_.load(std::memory_order_relaxed); }
    // Runs the task at once on the UI thread, else posts it there.
    void runOnFx(std::function<void()> task);
    // An independent copy of a format.
    static DecimalFormat safeClone(const DecimalFormat& format) { return format; }

    // Property getters and setters (UI thread: a price text is made when first read; setters
    // store exactly what they get).
    const QString& getSettlType() const { return settlType_; }
    const QString& getSecurityType() const { return securityType_; }
    const QString& getSecurityExchange() const { return securityExchange_; }
    double getImbalance() const {
        settle();
        return imbalance_;
    }
    double getBidQty() const {
        settle();
        return bidQty_;
    }
    const QString& getBidPx() const { return textOf(BidPxText); }
    const QString& getAskPx() const { return textOf(AskPxText); }
    // The numbers behind the price texts, for sorting: the raw value when the text was made
    // from one, else the text read the house way ("6.540,10"); 0 when it reads as no number.
    double getBidPxValue() const { return valueOf(BidPxText); }
    double getAskPxValue() const { return valueOf(AskPxText); }
    double getDesbalTheoricValue() const { return valueOf(DesbalTheoricText); }
    double getPriceTheoricValue() const { return valueOf(PriceTheoricText); }
    double getAmountTheoricValue() const { return valueOf(AmountTheoricText); }
    double getAskQty() const {
        settle();
        return askQty_;
    }
    double getOpen() const {
        settle();
        return open_;
    }
    double getClose() const {
        settle();
        return close_;
    }
    double getHigh() const {
        settle();
        return high_;
    }
    double getLow() const {
        settle();
        return low_;
    }
    double getAmount() const {
        settle();
        return amount_;
    }
    double getVolume() const {
        settle();
        return volume_;
    }
    double getVwap() const {
        settle();
        return vwap_;
    }
    const QString& getTradeVolume() const { return textOf(TradeVolumeText); }
    const QString& getDelta() const { return textOf(DeltaText); }
    const QString& getPreviusClose() const { return textOf(PreviusCloseText); }
    const QString& getReferencialPrice() const { return textOf(ReferencialPriceText); }
    const QString& getIndicativeOpening() const { return textOf(IndicativeOpeningText); }
    const QString& getLast() const { return textOf(LastText); }
    const QString& getTickDirecion() const { return textOf(TickDirecionText); }
    const QString& getAmountTheoric() const { return textOf(AmountTheoricText); }
    const QString& getPriceTheoric() const { return textOf(PriceTheoricText); }
    const QString& getDesbalTheoric() const { return textOf(DesbalTheoricText); }
    const QString& getOwnDemand() const { return textOf(OwnDemandText); }
    const QString& getTotalDeamnd() const { return textOf(TotalDeamndText); }
    const QString& getMid() const { return textOf(MidText); }
    // Any price of the instrument as its price texts (last, mid, previous close) show theirs.
    QString priceText(double value) const;
    const QString& getSymbol() const { return symbol_; }
    const QString& getRatio() const {
        settle();
        return ratio_;
    }
    void setSettlType(const QString& value);
    void setSecurityType(const QString& value);
    void setSecurityExchange(const QString& value);
    void setImbalance(double value);
    void setBidQty(double value);
    void setBidPx(const QString& value);
    void setAskPx(const QString& value);
    void setAskQty(double value);
    void setOpen(double value);
    void setClose(double value);
    void setHigh(double value);
    void setLow(double value);
    void setAmount(double value);
    void setVolume(double value);
    void setVwap(double value);
    void setTradeVolume(const QString& value);
    void setDelta(const QString& value);
    void setPreviusClose(const QString& value);
    void setReferencialPrice(const QString& value);
    void setIndicativeOpening(const QString& value);
    void setLast(const QString& value);
    void setTickDirecion(const QString& value);
    void setAmountTheoric(const QString& value);
    void setPriceTheoric(const QString& value);
    void setDesbalTheoric(const QString& value);
    void setOwnDemand(const QString& value);
    void setTotalDeamnd(const QString& value);
    void setMid(const QString& value);
    void setSymbol(const QString& value);
    void setRatio(const QString& value);

    // Plain fields; any thread.
    StatisticPtr getStatistic() const;
    Decimal getTick() const;
    std::optional<DecimalFormat> getDecimalFormat() const;
    const DecimalFormat& getDecimalFormatBkp() const { return decimalFormatBkp_; }
    const DecimalFormat& getDecimalFormatPor() const { return decimalFormatPor_; }
    const std::string& getId() const { return id_; }
    // Sequence number of the statistic shown by the properties (UI thread); none before the
    // first refresh.
    std::optional<std::uint64_t> appliedSeq() const { return appliedSeq_; }

    // Value equality over every field (UI thread): the statistic by content, the tick with its
    // scale, formats by pattern and symbols, texts by content (no text only equals no text),
    // numbers by bit pattern with every NaN equal. hashCode agrees with it.
    bool equals(const StatisticVO& other) const;
    std::size_t hashCode() const;
    // "StatisticVO(statistic=..., tick=..., ..., id=...)", every field in declaration order.
    QString toString() const;

signals:
    void settlTypeChanged(const QString& value);
    void securityTypeChanged(const QString& value);
    void securityExchangeChanged(const QString& value);
    void imbalanceChanged(double value);
    void bidQtyChanged(double value);
    void bidPxChanged(const QString& value);
    void askPxChanged(const QString& value);
    void askQtyChanged(double value);
    void openChanged(double value);
    void closeChanged(double value);
    void highChanged(double value);
    void lowChanged(double value);
    void amountChanged(double value);
    void volumeChanged(double value);
    void vwapChanged(double value);
    void tradeVolumeChanged(const QString& value);
    void deltaChanged(const QString& value);
    void previusCloseChanged(const QString& value);
    void referencialPriceChanged(const QString& value);
    void indicativeOpeningChanged(const QString& value);
    void lastChanged(const QString& value);
    void tickDirecionChanged(const QString& value);
    void amountTheoricChanged(const QString& value);
    void priceTheoricChanged(const QString& value);
    void desbalTheoricChanged(const QString& value);
    void ownDemandChanged(const QString& value);
    void totalDeamndChanged(const QString& value);
    void midChanged(const QString& value);
    void symbolChanged(const QString& value);
    void ratioChanged(const QString& value);
    // Some property changed: once per statistic shown, once per setter call outside one.
    void valuesChanged();

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    StatisticVO();
    // The tick and format of the first positive reference price of the statistic (bidPx,
    // askPx, previusClose, ohlcv close). Caller holds mutex_.
    // The price format follows the earliest statistic by arrival that gives one, whatever order
    // they are handled in; true when this one set or replaced it, so the newest is shown again.
    bool deriveFormatLocked(const messages::Statistic& statistic, std::uint64_t seq);
    void setIdentity(const QString& settlType, const QString& securityExchange, const QString& securityType,
                     const QString& symbol);
    void seedBest(bool bid, const DecimalFormat& format, double price);
    // UI thread: shows the newest statistic taken, unless shown; `queued` when run by the
    // queued refresh.
    void refresh(bool queued);
    // What show() reads of a statistic: copied out of the message, so no message is held past
    // its refresh (the UI thread would free it, and freeing another thread's memory is dear).
    struct Figures {
        struct Numbers {
            double amount, vwap, imbalance, tradeVolume, delta, previusClose, referencialPrice, indicativeOpening, last,
                tickDirecion, bidPx, bidQty, askPx, askQty, amountTheoric, priceTheoric, desbalTheoric, totalDeamnd,
                ownDemand, close, open, low, high;
        } numbers;
        std::string ratio;
        static Figures of(const messages::Statistic& statistic);
        // Bit for bit, as the figures compare (a NaN or a signed zero equals only itself).
        bool operator==(const Figures& other) const;
    };
    // UI thread: shows the statistic's numbers; `format`, when given, is the format they are
    // shown in from now on.
    void show(const DecimalFormat* format, const Figures& figures);

    // A statistic taken while no one follows a single figure waits, its row told already, until
    // something reads a figure: a list of hundreds of rows sets those it paints only.
    void settle() const {
        if (unseenWaiting_.load(std::memory_order_relaxed))
            const_cast<StatisticVO*>(this)->catchUp();
        if (deferred_)
            const_cast<StatisticVO*>(this)->showDeferred();
    }
    // UI thread: the refresh kept for the hidden models' tick runs now, for a reader.
    void catchUp();
    // Any thread: whether a figure or the row as a whole may be followed (true from a connection
    // until the UI thread finds none left).
    bool mayBeFollowed() const { return followers_.mayBeFollowed(); }
    void showDeferred();
    // UI thread: whether some figure's changed-signal is connected.
    bool figuresFollowed();

    static bool sameText(const QString& a, const QString& b) { return a == b && a.isNull() == b.isNull(); }
    static bool sameNumber(double a, double b);

    mutable std::mutex mutex_;  // statistic_, latestFigures_, tick_, decimalFormat_, latestSeq_, formatSeq_,
                                // reformat_, refreshPosted_
    StatisticPtr statistic_;
    Figures latestFigures_{};  // statistic_'s
    Decimal tick_;
    std::optional<DecimalFormat> decimalFormat_;
    std::optional<std::uint64_t> latestSeq_;
    std::uint64_t formatSeq_ = 0;  // arrival of the statistic the format came from (0: unknown)
    bool reformat_ = false;        // the shown statistic waits to be shown again in a new format
    bool refreshPosted_ = false;
    const DecimalFormat decimalFormatBkp_;
    const DecimalFormat decimalFormatPor_;
    QString settlType_;
    QString securityType_;
    QString securityExchange_;
    double imbalance_ = 0;
    double bidQty_ = 0;
    double askQty_ = 0;
    double open_ = 0;
    double close_ = 0;
    double high_ = 0;
    double low_ = 0;
    double amount_ = 0;
    double volume_ = 0;
    double vwap_ = 0;
    QString symbol_;
    QString ratio_;
    std::string id_;
    // UI thread only.
    std::optional<std::uint64_t> appliedSeq_;
    std::optional<Figures> deferred_;              // taken, not set into the figures yet
    std::optional<DecimalFormat> deferredFormat_;  // the format it is to be shown in, when new
    std::optional<Figures> shown_;                 // what the figures show; none once a setter changed one
    bool figuresFollowed_ = false;
    FollowerMark followers_;  // a figure or valuesChanged followed
    // A refresh waits for the hidden models' tick (FrameTick::requestUnseen): nothing followed
    // the statistic when it was asked for.
    std::atomic<bool> unseenWaiting_{false};
    // The price texts, each made from its number when first read (UI thread).
    enum TextField {
        TradeVolumeText,
        DeltaText,
        PreviusCloseText,
        ReferencialPriceText,
        IndicativeOpeningText,
        LastText,
        TickDirecionText,
        BidPxText,
        AskPxText,
        MidText,
        AmountTheoricText,
        PriceTheoricText,
        DesbalTheoricText,
        TotalDeamndText,
        OwnDemandText,
        TextFieldCount
    };
    struct LazyText {
        QString text;             // the last text made or set
        double number = 0;        // what the text shows when fromNumber
        bool fromNumber = false;  // the text is `number` in formattedIn_; else it stands as set
        bool stale = false;       // `text` is not made yet for `number`
    };
    const QString& textOf(TextField field) const;
    double valueOf(TextField field) const;
    // Shows the number (or, with no number, the literal) in the field; signals as a setter does.
    void showNumber(TextField field, double number, bool reformat);
    void showLiteral(TextField field, const QString& literal);
    void setText(TextField field, const QString& value);
    // The field's text changes by `change`; its signal goes out if it is followed and the text
    // really changed, and valuesChanged() in any case.
    template <typename Change>
    void changeText(TextField field, Change&& change);
    void touched();

    mutable std::array<LazyText, TextFieldCount> texts_;
    // The format the numeric texts are made in, and the generation of the format it copies (0:
    // one given from outside). Copying and comparing formats at every statistic costs more
    // than the statistic.
    std::optional<DecimalFormat> formattedIn_;
    std::uint64_t formattedGeneration_ = 0;
    std::uint64_t formatGeneration_ = 1;  // under mutex_: grows at each change of decimalFormat_
    int batch_ = 0;                       // inside updateStatistic: valuesChanged() waits for its end
    bool batchTouched_ = false;
    static std::atomic<std::uint64_t> textsFormatted_;
};
