#include "blotter/model/market/StatisticVO.h"

#include <QtCore/QHash>

#include <bit>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "blotter/base/FrameTick.h"
#include "blotter/base/UiThread.h"
#include "module/protocolbuff/ticks/Ticks.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"

namespace {

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.model.StatisticVO");
    return logger;
}

QString name(messages::SettlType v) { return QString::fromStdString(MessageUtils::enumName(v)); }
QString name(messages::SecurityType v) { return QString::fromStdString(MessageUtils::enumName(v)); }
QString name(messages::SecurityExchangeMarketData v) { return QString::fromStdString(MessageUtils::enumName(v)); }

void mix(std::size_t& h, std::optional<std::size_t> value) { h = h * 59 + (value ? *value : 43); }

std::optional<std::size_t> hashNumber(double v) {
    if (std::isnan(v))
        return std::size_t{0x7ff8};
    return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(v));
}

std::optional<std::size_t> hashFormat(const std::optional<DecimalFormat>& f) {
    if (!f)
        return std::nullopt;
    return std::hash<std::string>{}(f->toPattern() + "|" + f->getDecimalFormatSymbols().decimalSeparator + "|" +
                                    f->getDecimalFormatSymbols().groupingSeparator);
}

bool sameFormat(const std::optional<DecimalFormat>& a, const std::optional<DecimalFormat>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->toPattern() == b->toPattern() && a->getDecimalFormatSymbols() == b->getDecimalFormatSymbols());
}

QString numberText(double v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

QString formatText(const DecimalFormat* f) {
    if (f == nullptr)
        return QStringLiteral("null");
    return QStringLiteral("DecimalFormat@%1").arg(reinterpret_cast<quintptr>(f), 0, 16);
}

void field(QString& out, const char* fieldName, const QString& value) {
    out += QStringLiteral(", ");
    out += QLatin1String(fieldName);
    out += QLatin1Char('=');
    out += value;
}

}  // namespace

StatisticVO::StatisticVO() : decimalFormatBkp_(kPatternBkp), decimalFormatPor_(kPatternPor) { UiThread::adopt(this); }

StatisticVO::~StatisticVO() = default;

StatisticVO::StatisticVO(const messages::Statistic& statistic, std::uint64_t seq) : StatisticVO() {
    try {
        id_ = TopicGenerator::getTopicMKD(statistic);
        runOnFx([this, settl = name(statistic.settltype()), exchange = name(statistic.securityexchange()),
                 type = name(statistic.securitytype()),
                 symbol = QString::fromStdString(statistic.symbol())] { setIdentity(settl, exchange, type, symbol); });
        // update() derives the format from this same statistic before its first refresh.
        update(std::make_shared<const messages::Statistic>(statistic), seq);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

StatisticVO::StatisticVO(const messages::Subscribe& subscribe) : StatisticVO() {
    try {
        id_ = TopicGenerator::getTopicMKD(subscribe);
        runOnFx([this, settl = name(subscribe.settltype()), exchange = name(subscribe.securityexchange()),
                 type = name(subscribe.securitytype()),
                 symbol = QString::fromStdString(subscribe.symbol())] { setIdentity(settl, exchange, type, symbol); });
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

StatisticVO::StatisticVO(const messages::IncrementalBook& book) : StatisticVO() {
    try {
        id_ = TopicGenerator::getTopicMKD(book);
        runOnFx([this, settl = name(book.settltype()), exchange = name(book.securityexchange()),
                 type = name(book.securitytype()),
                 symbol = QString::fromStdString(book.symbol())] { setIdentity(settl, exchange, type, symbol); });
        const auto seed = [&](const google::protobuf::RepeatedPtrField<messages::DataBook>& side, bool bid) {
            if (side.empty())
                return;
            const double price = side.Get(0).price();
            const auto decimal = Decimal::fromDouble(price);
            if (!decimal)
                throw std::invalid_argument("el precio no tiene forma decimal");
            DecimalFormat copy = NumberGenerator::shownByTicks(Decimal());
            {
                std::lock_guard lock(mutex_);
                tick_ = Ticks::conversorExdestination(book.securityexchange(), *decimal);
                decimalFormat_ = NumberGenerator::shownByTicks(tick_);
                copy = safeClone(*decimalFormat_);
            }
            runOnFx([this, bid, copy, price] { seedBest(bid, copy, price); });
        };
        seed(book.bids(), true);
        seed(book.asks(), false);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void StatisticVO::runOnFx(std::function<void()> task) { UiThread::run(this, std::move(task)); }

void StatisticVO::setIdentity(const QString& settlType, const QString& securityExchange, const QString& securityType,
                              const QString& symbol) {
    setSettlType(settlType);
    setSecurityExchange(securityExchange);
    setSecurityType(securityType);
    setSymbol(symbol);
}

// No statistic is held yet, so only the price is seeded; the quantities wait for the first
// statistic.
void StatisticVO::seedBest(bool bid, const DecimalFormat& format, double price) {
    const QString text = QString::fromStdString(format.format(price));
    if (bid)
        setBidPx(text);
    else
        setAskPx(text);
}

bool StatisticVO::deriveFormatLocked(const messages::Statistic& statistic, std::uint64_t seq) {
    const bool earlier = seq != 0 && formatSeq_ != 0 && seq < formatSeq_;
    if (decimalFormat_ && !earlier)
        return false;
    for (const double price :
         {statistic.bidpx(), statistic.askpx(), statistic.previusclose(), statistic.ohlcv().close()}) {
        if (!(price > 0))
            continue;
        const auto decimal = Decimal::fromDouble(price);
        if (!decimal)
            return false;  // an infinite price: nothing to derive from, and no later candidate is tried
        tick_ = Ticks::conversorExdestination(statistic.securityexchange(), *decimal);
        decimalFormat_ = NumberGenerator::shownByTicks(tick_);
        formatSeq_ = seq;
        return true;
    }
    return false;
}

void StatisticVO::update(const messages::Statistic& statistic, std::uint64_t seq) {
    try {
        update(std::make_shared<const messages::Statistic>(statistic), seq);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void StatisticVO::update(StatisticPtr statistic, std::uint64_t seq) {
    try {
        if (!statistic) {
            BLOG_ERROR(log(), "estadística ausente en {}", id_);
            return;
        }
        const bool atOnce = UiThread::isUiThread();
        bool post = false;
        {
            std::lock_guard lock(mutex_);
            bool reformatted = false;
            try {
                reformatted = deriveFormatLocked(*statistic, seq);
            } catch (const std::exception&) {
                // Derivation failures leave the format as it was; the refresh goes on.
            }
            if (latestSeq_ && seq <= *latestSeq_) {
                if (!reformatted) {
                    BLOG_DEBUG(log(), "estadística {} más antigua que {} en {}: ignorada", seq, *latestSeq_, id_);
                    return;
                }
                // Older, but it set the format: the newest statistic is shown again in it.
                reformat_ = true;
            } else {
                latestSeq_ = seq;
                statistic_ = std::move(statistic);
                reformat_ = reformat_ || reformatted;
            }
            // One refresh pending at a time: the next display frame shows the newest statistic
            // taken by then.
            if (!atOnce) {
                post = !refreshPosted_;
                refreshPosted_ = true;
            }
        }
        if (post)
            FrameTick::request(this, [this] { refresh(true); });
        else if (atOnce)
            refresh(false);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void StatisticVO::refresh(bool queued) {
    try {
        StatisticPtr statistic;
        std::uint64_t seq = 0;
        std::optional<DecimalFormat> format;
        bool again = false;
        {
            std::lock_guard lock(mutex_);
            if (queued)
                refreshPosted_ = false;
            if (!statistic_ || !latestSeq_)
                return;
            statistic = statistic_;
            seq = *latestSeq_;
            format = safeClone(decimalFormat_ ? *decimalFormat_ : decimalFormatBkp_);
            again = std::exchange(reformat_, false);
        }
        // Shown already (a refresh on the UI thread ran before the queued one), in this format.
        if (appliedSeq_ && seq <= *appliedSeq_ && !again)
            return;
        appliedSeq_ = seq;
        updateStatistic(format, *statistic);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void StatisticVO::updateStatistic(const std::optional<DecimalFormat>& format, const messages::Statistic& s) {
    try {
        const DecimalFormat f = safeClone(format ? *format : decimalFormatBkp_);
        if (!formattedIn_ || !sameFormat(*formattedIn_, f)) {
            formattedIn_ = f;
            formatted_.fill({});
        }
        std::size_t field = 0;
        // Each field has its place by the order of the calls below: the same number there, in
        // the same format, gets the text it got last time (a number that differs is formatted).
        const auto text = [&](double v) {
            Formatted& known = formatted_.at(field++);
            if (!known.known || !sameNumber(known.value, v)) {
                known.text = QString::fromStdString(f.format(v));
                known.value = v;
                known.known = true;
            }
            return known.text;
        };
        setAmount(s.amount());
        setVwap(s.vwap());
        setImbalance(s.imbalance());
        setTradeVolume(s.tradevolume() > 0 ? text(s.tradevolume()) : QStringLiteral("0"));
        setDelta(text(s.delta()));
        setPreviusClose(text(s.previusclose()));
        setReferencialPrice(text(s.referencialprice()));
        setIndicativeOpening(text(s.indicativeopening()));
        setLast(text(s.last()));
        setTickDirecion(text(s.tickdirecion()));
        setBidPx(text(s.bidpx()));
        setBidQty(s.bidqty());
        setAskPx(text(s.askpx()));
        setAskQty(s.askqty());
        setMid(s.bidpx() > 0 && s.askpx() > 0 ? text((s.bidpx() + s.askpx()) / 2) : QStringLiteral("0"));
        setAmountTheoric(text(s.amounttheoric()));
        setPriceTheoric(text(s.pricetheoric()));
        setDesbalTheoric(text(s.desbaltheoric()));
        setTotalDeamnd(text(s.totaldeamnd()));
        setOwnDemand(text(s.owndemand()));
        setClose(s.ohlcv().close() > 0 ? s.ohlcv().close() : 0.0);
        setOpen(s.ohlcv().open());
        setLow(s.ohlcv().low());
        setHigh(s.ohlcv().high());
        setVolume(s.tradevolume());
        setRatio(QString::fromStdString(s.ratio()));
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

bool StatisticVO::sameNumber(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void StatisticVO::setSettlType(const QString& value) {
    if (sameText(settlType_, value))
        return;
    settlType_ = value;
    emit settlTypeChanged(value);
}

void StatisticVO::setSecurityType(const QString& value) {
    if (sameText(securityType_, value))
        return;
    securityType_ = value;
    emit securityTypeChanged(value);
}

void StatisticVO::setSecurityExchange(const QString& value) {
    if (sameText(securityExchange_, value))
        return;
    securityExchange_ = value;
    emit securityExchangeChanged(value);
}

void StatisticVO::setImbalance(double value) {
    if (sameNumber(imbalance_, value))
        return;
    imbalance_ = value;
    emit imbalanceChanged(value);
}

void StatisticVO::setBidQty(double value) {
    if (sameNumber(bidQty_, value))
        return;
    bidQty_ = value;
    emit bidQtyChanged(value);
}

void StatisticVO::setBidPx(const QString& value) {
    if (sameText(bidPx_, value))
        return;
    bidPx_ = value;
    emit bidPxChanged(value);
}

void StatisticVO::setAskPx(const QString& value) {
    if (sameText(askPx_, value))
        return;
    askPx_ = value;
    emit askPxChanged(value);
}

void StatisticVO::setAskQty(double value) {
    if (sameNumber(askQty_, value))
        return;
    askQty_ = value;
    emit askQtyChanged(value);
}

void StatisticVO::setOpen(double value) {
    if (sameNumber(open_, value))
        return;
    open_ = value;
    emit openChanged(value);
}

void StatisticVO::setClose(double value) {
    if (sameNumber(close_, value))
        return;
    close_ = value;
    emit closeChanged(value);
}

void StatisticVO::setHigh(double value) {
    if (sameNumber(high_, value))
        return;
    high_ = value;
    emit highChanged(value);
}

void StatisticVO::setLow(double value) {
    if (sameNumber(low_, value))
        return;
    low_ = value;
    emit lowChanged(value);
}

void StatisticVO::setAmount(double value) {
    if (sameNumber(amount_, value))
        return;
    amount_ = value;
    emit amountChanged(value);
}

void StatisticVO::setVolume(double value) {
    if (sameNumber(volume_, value))
        return;
    volume_ = value;
    emit volumeChanged(value);
}

void StatisticVO::setVwap(double value) {
    if (sameNumber(vwap_, value))
        return;
    vwap_ = value;
    emit vwapChanged(value);
}

void StatisticVO::setTradeVolume(const QString& value) {
    if (sameText(tradeVolume_, value))
        return;
    tradeVolume_ = value;
    emit tradeVolumeChanged(value);
}

void StatisticVO::setDelta(const QString& value) {
    if (sameText(delta_, value))
        return;
    delta_ = value;
    emit deltaChanged(value);
}

void StatisticVO::setPreviusClose(const QString& value) {
    if (sameText(previusClose_, value))
        return;
    previusClose_ = value;
    emit previusCloseChanged(value);
}

void StatisticVO::setReferencialPrice(const QString& value) {
    if (sameText(referencialPrice_, value))
        return;
    referencialPrice_ = value;
    emit referencialPriceChanged(value);
}

void StatisticVO::setIndicativeOpening(const QString& value) {
    if (sameText(indicativeOpening_, value))
        return;
    indicativeOpening_ = value;
    emit indicativeOpeningChanged(value);
}

void StatisticVO::setLast(const QString& value) {
    if (sameText(last_, value))
        return;
    last_ = value;
    emit lastChanged(value);
}

void StatisticVO::setTickDirecion(const QString& value) {
    if (sameText(tickDirecion_, value))
        return;
    tickDirecion_ = value;
    emit tickDirecionChanged(value);
}

void StatisticVO::setAmountTheoric(const QString& value) {
    if (sameText(amountTheoric_, value))
        return;
    amountTheoric_ = value;
    emit amountTheoricChanged(value);
}

void StatisticVO::setPriceTheoric(const QString& value) {
    if (sameText(priceTheoric_, value))
        return;
    priceTheoric_ = value;
    emit priceTheoricChanged(value);
}

void StatisticVO::setDesbalTheoric(const QString& value) {
    if (sameText(desbalTheoric_, value))
        return;
    desbalTheoric_ = value;
    emit desbalTheoricChanged(value);
}

void StatisticVO::setOwnDemand(const QString& value) {
    if (sameText(ownDemand_, value))
        return;
    ownDemand_ = value;
    emit ownDemandChanged(value);
}

void StatisticVO::setTotalDeamnd(const QString& value) {
    if (sameText(totalDeamnd_, value))
        return;
    totalDeamnd_ = value;
    emit totalDeamndChanged(value);
}

void StatisticVO::setMid(const QString& value) {
    if (sameText(mid_, value))
        return;
    mid_ = value;
    emit midChanged(value);
}

void StatisticVO::setSymbol(const QString& value) {
    if (sameText(symbol_, value))
        return;
    symbol_ = value;
    emit symbolChanged(value);
}

void StatisticVO::setRatio(const QString& value) {
    if (sameText(ratio_, value))
        return;
    ratio_ = value;
    emit ratioChanged(value);
}
StatisticVO::StatisticPtr StatisticVO::getStatistic() const {
    std::lock_guard lock(mutex_);
    return statistic_;
}

Decimal StatisticVO::getTick() const {
    std::lock_guard lock(mutex_);
    return tick_;
}

std::optional<DecimalFormat> StatisticVO::getDecimalFormat() const {
    std::lock_guard lock(mutex_);
    return decimalFormat_;
}

bool StatisticVO::equals(const StatisticVO& other) const {
    if (this == &other)
        return true;
    const StatisticPtr a = getStatistic();
    const StatisticPtr b = other.getStatistic();
    if (static_cast<bool>(a) != static_cast<bool>(b) || (a && !MessageUtils::equals(*a, *b)))
        return false;
    if (!getTick().sameRepresentation(other.getTick()) || !sameFormat(getDecimalFormat(), other.getDecimalFormat()) ||
        !sameFormat(decimalFormatBkp_, other.decimalFormatBkp_) ||
        !sameFormat(decimalFormatPor_, other.decimalFormatPor_))
        return false;
    return sameText(settlType_, other.settlType_) && sameText(securityType_, other.securityType_) &&
           sameText(securityExchange_, other.securityExchange_) && sameNumber(imbalance_, other.imbalance_) &&
           sameNumber(bidQty_, other.bidQty_) && sameText(bidPx_, other.bidPx_) && sameText(askPx_, other.askPx_) &&
           sameNumber(askQty_, other.askQty_) && sameNumber(open_, other.open_) && sameNumber(close_, other.close_) &&
           sameNumber(high_, other.high_) && sameNumber(low_, other.low_) && sameNumber(amount_, other.amount_) &&
           sameNumber(volume_, other.volume_) && sameNumber(vwap_, other.vwap_) &&
           sameText(tradeVolume_, other.tradeVolume_) && sameText(delta_, other.delta_) &&
           sameText(previusClose_, other.previusClose_) && sameText(referencialPrice_, other.referencialPrice_) &&
           sameText(indicativeOpening_, other.indicativeOpening_) && sameText(last_, other.last_) &&
           sameText(tickDirecion_, other.tickDirecion_) && sameText(amountTheoric_, other.amountTheoric_) &&
           sameText(priceTheoric_, other.priceTheoric_) && sameText(desbalTheoric_, other.desbalTheoric_) &&
           sameText(ownDemand_, other.ownDemand_) && sameText(totalDeamnd_, other.totalDeamnd_) &&
           sameText(mid_, other.mid_) && sameText(symbol_, other.symbol_) && sameText(ratio_, other.ratio_) &&
           id_ == other.id_;
}

std::size_t StatisticVO::hashCode() const {
    std::size_t h = 1;
    const StatisticPtr s = getStatistic();
    // Only fields that equal messages always share, so equal objects hash alike.
    mix(h, s ? std::optional<std::size_t>(std::hash<std::string>{}(s->symbol() + "|" + s->id())) : std::nullopt);
    const Decimal tick = getTick();
    mix(h, std::hash<std::string>{}(tick.unscaledDigits() + "e" + std::to_string(tick.scale()) +
                                    (tick.signum() < 0 ? "-" : "")));
    mix(h, hashFormat(getDecimalFormat()));
    mix(h, hashFormat(decimalFormatBkp_));
    mix(h, hashFormat(decimalFormatPor_));
    mix(h, settlType_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(settlType_)));
    mix(h, securityType_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(securityType_)));
    mix(h, securityExchange_.isNull() ? std::optional<std::size_t>()
                                      : std::optional<std::size_t>(qHash(securityExchange_)));
    mix(h, hashNumber(imbalance_));
    mix(h, hashNumber(bidQty_));
    mix(h, bidPx_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(bidPx_)));
    mix(h, askPx_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(askPx_)));
    mix(h, hashNumber(askQty_));
    mix(h, hashNumber(open_));
    mix(h, hashNumber(close_));
    mix(h, hashNumber(high_));
    mix(h, hashNumber(low_));
    mix(h, hashNumber(amount_));
    mix(h, hashNumber(volume_));
    mix(h, hashNumber(vwap_));
    mix(h, tradeVolume_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(tradeVolume_)));
    mix(h, delta_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(delta_)));
    mix(h, previusClose_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(previusClose_)));
    mix(h, referencialPrice_.isNull() ? std::optional<std::size_t>()
                                      : std::optional<std::size_t>(qHash(referencialPrice_)));
    mix(h, indicativeOpening_.isNull() ? std::optional<std::size_t>()
                                       : std::optional<std::size_t>(qHash(indicativeOpening_)));
    mix(h, last_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(last_)));
    mix(h, tickDirecion_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(tickDirecion_)));
    mix(h, amountTheoric_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(amountTheoric_)));
    mix(h, priceTheoric_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(priceTheoric_)));
    mix(h, desbalTheoric_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(desbalTheoric_)));
    mix(h, ownDemand_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(ownDemand_)));
    mix(h, totalDeamnd_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(totalDeamnd_)));
    mix(h, mid_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(mid_)));
    mix(h, symbol_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(symbol_)));
    mix(h, ratio_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(ratio_)));
    mix(h, std::hash<std::string>{}(id_));
    return h;
}

QString StatisticVO::toString() const {
    const StatisticPtr s = getStatistic();
    QString out = QStringLiteral("StatisticVO(statistic=");
    out += s ? QString::fromStdString(MessageUtils::redactedText(*s)) : QStringLiteral("null");
    field(out, "tick", QString::fromStdString(getTick().toPlainString()));
    {
        std::lock_guard lock(mutex_);
        field(out, "decimalFormat", formatText(decimalFormat_ ? &*decimalFormat_ : nullptr));
    }
    field(out, "decimalFormatBkp", formatText(&decimalFormatBkp_));
    field(out, "decimalFormatPor", formatText(&decimalFormatPor_));
    field(out, "settlType", settlType_.isNull() ? QStringLiteral("null") : settlType_);
    field(out, "securityType", securityType_.isNull() ? QStringLiteral("null") : securityType_);
    field(out, "securityExchange", securityExchange_.isNull() ? QStringLiteral("null") : securityExchange_);
    field(out, "imbalance", numberText(imbalance_));
    field(out, "bidQty", numberText(bidQty_));
    field(out, "bidPx", bidPx_.isNull() ? QStringLiteral("null") : bidPx_);
    field(out, "askPx", askPx_.isNull() ? QStringLiteral("null") : askPx_);
    field(out, "askQty", numberText(askQty_));
    field(out, "open", numberText(open_));
    field(out, "close", numberText(close_));
    field(out, "high", numberText(high_));
    field(out, "low", numberText(low_));
    field(out, "amount", numberText(amount_));
    field(out, "volume", numberText(volume_));
    field(out, "vwap", numberText(vwap_));
    field(out, "tradeVolume", tradeVolume_.isNull() ? QStringLiteral("null") : tradeVolume_);
    field(out, "delta", delta_.isNull() ? QStringLiteral("null") : delta_);
    field(out, "previusClose", previusClose_.isNull() ? QStringLiteral("null") : previusClose_);
    field(out, "referencialPrice", referencialPrice_.isNull() ? QStringLiteral("null") : referencialPrice_);
    field(out, "indicativeOpening", indicativeOpening_.isNull() ? QStringLiteral("null") : indicativeOpening_);
    field(out, "last", last_.isNull() ? QStringLiteral("null") : last_);
    field(out, "tickDirecion", tickDirecion_.isNull() ? QStringLiteral("null") : tickDirecion_);
    field(out, "amountTheoric", amountTheoric_.isNull() ? QStringLiteral("null") : amountTheoric_);
    field(out, "priceTheoric", priceTheoric_.isNull() ? QStringLiteral("null") : priceTheoric_);
    field(out, "desbalTheoric", desbalTheoric_.isNull() ? QStringLiteral("null") : desbalTheoric_);
    field(out, "ownDemand", ownDemand_.isNull() ? QStringLiteral("null") : ownDemand_);
    field(out, "totalDeamnd", totalDeamnd_.isNull() ? QStringLiteral("null") : totalDeamnd_);
    field(out, "mid", mid_.isNull() ? QStringLiteral("null") : mid_);
    field(out, "symbol", symbol_.isNull() ? QStringLiteral("null") : symbol_);
    field(out, "ratio", ratio_.isNull() ? QStringLiteral("null") : ratio_);
    field(out, "id", QString::fromStdString(id_));
    out += QLatin1Char(')');
    return out;
}
