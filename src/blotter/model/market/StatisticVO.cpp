/*
 * Keeps the newest market statistic of one instrument and turns it into properties that Qt views
 * can follow. update() takes a message on the calling thread, keeps it under mutex_ if its
 * sequence is newer, and either refreshes at once on the UI thread or posts one refresh for a
 * later display frame. refresh() copies the figures out of the lock; when something follows a
 * single figure it writes them through show(), otherwise it parks them in deferred_ and only emits
 * valuesChanged(). Parked figures are written by showDeferred(), and readers and setters call
 * settle() before they touch the shown fields. Price texts are formatted lazily: show() stores
 * numbers, and textOf() makes the text at the first read.
 */
#include "blotter/model/market/StatisticVO.h"

#include <QtCore/QAnyStringView>
#include <QtCore/QHash>
#include <QtCore/QMetaMethod>
#include <QtCore/QSignalBlocker>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "blotter/base/FrameTick.h"
#include "blotter/base/UiThread.h"
#include "blotter/utils/NumberLocale.h"
#include "module/protocolbuff/ticks/Ticks.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
#include "module/protocolbuff/utils/MessageUtils.h"

namespace {

// A function-local static is built at the first call, once even with several threads, so logging
// does not depend on the initialisation order of globals.
const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.model.StatisticVO");
    return logger;
}

// One overload per enum type, so the constructors can turn each identity field of a message into
// text with the same call.
QString name(messages::SettlType v) { return QString::fromStdString(MessageUtils::enumName(v)); }
QString name(messages::SecurityType v) { return QString::fromStdString(MessageUtils::enumName(v)); }
QString name(messages::SecurityExchangeMarketData v) { return QString::fromStdString(MessageUtils::enumName(v)); }

// Order-dependent hash step in which a missing value counts as 43. Starting from 1, a missing
// value gives 1 * 59 + 43 = 102.
void mix(std::size_t& h, std::optional<std::size_t> value) { h = h * 59 + (value ? *value : 43); }

// A null text is mixed as missing while an empty one is hashed, so the two count as different
// inputs.
void mixText(std::size_t& h, const QString& text) {
    mix(h, text.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(text)));
}

std::optional<std::size_t> hashNumber(double v) {
    if (std::isnan(v))
        return std::size_t{0x7ff8};
    return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(v));
}

// Uses a subset of what sameFormat() compares: the pattern and two of the symbols. Formats that
// compare equal therefore hash alike, and formats that differ only in another symbol merely
// collide.
std::optional<std::size_t> hashFormat(const std::optional<DecimalFormat>& f) {
    if (!f)
        return std::nullopt;
    return std::hash<std::string>{}(f->toPattern() + "|" + f->getDecimalFormatSymbols().decimalSeparator + "|" +
                                    f->getDecimalFormatSymbols().groupingSeparator);
}

// Two absent formats are equal and an absent one never equals a present one; after the first test,
// checking a alone is enough before both are dereferenced.
bool sameFormat(const std::optional<DecimalFormat>& a, const std::optional<DecimalFormat>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->toPattern() == b->toPattern() && a->getDecimalFormatSymbols() == b->getDecimalFormatSymbols());
}

// to_chars gives the shortest digits that read back to the same double, always with a dot and
// regardless of the locale. It writes no terminator, so the length comes from result.ptr; 64 bytes
// are ample for a double.
QString numberText(double v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// Prints the address of the format, not its pattern, so two equal objects still give different
// texts in toString().
QString formatText(const DecimalFormat* f) {
    if (f == nullptr)
        return QStringLiteral("null");
    return QStringLiteral("DecimalFormat@%1").arg(reinterpret_cast<quintptr>(f), 0, 16);
}

// Writes its separator first, so something must already stand in out; toString() puts the
// statistic there before the first call.
void field(QString& out, const char* fieldName, const QString& value) {
    out += QStringLiteral(", ");
    out += QLatin1String(fieldName);
    out += QLatin1Char('=');
    out += value;
}

}  // namespace

// One counter shared by all instances. textOf() raises it only when it really formats a number, so
// reads of a text already made do not count.
std::atomic<std::uint64_t> StatisticVO::textsFormatted_{0};

StatisticVO::StatisticVO() : decimalFormatBkp_(kPatternBkp), decimalFormatPor_(kPatternPor) { UiThread::adopt(this); }

StatisticVO::~StatisticVO() = default;

// The delegated constructor has finished before the body runs, so the object is whole even if the
// body fails. An exception is logged and not passed on: the caller then gets an object with
// whatever was set up to that point.
StatisticVO::StatisticVO(const messages::Statistic& statistic, std::uint64_t seq) : StatisticVO() {
    try {
        id_ = TopicGenerator::getTopicMKD(statistic);
        // The texts are taken from the message while capturing, on the calling thread. The task
        // owns its copies and does not depend on the message still existing when it runs.
        runOnFx([this, settl = name(statistic.settltype()), exchange = name(statistic.securityexchange()),
                 type = name(statistic.securitytype()),
                 symbol = QString::fromStdString(statistic.symbol())] { setIdentity(settl, exchange, type, symbol); });
        // update() derives the format from this same statistic before its first refresh.
        update(std::make_shared<const messages::Statistic>(statistic), seq);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

// A subscription carries no prices, so only the identity is filled in; no format is derived here.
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

// Fills the identity and then the best price of each side from the first level of the book. Each
// non-empty side derives tick and format again, so with both sides present the format from the ask
// is the one that stays, while the bid text keeps the format made from the bid.
StatisticVO::StatisticVO(const messages::IncrementalBook& book) : StatisticVO() {
    try {
        id_ = TopicGenerator::getTopicMKD(book);
        runOnFx([this, settl = name(book.settltype()), exchange = name(book.securityexchange()),
                 type = name(book.securitytype()),
                 symbol = QString::fromStdString(book.symbol())] { setIdentity(settl, exchange, type, symbol); });
        const auto seed = [&](const google::protobuf::RepeatedPtrField<messages::DataBook>& side, bool bid) {
            // Get(0) needs an element; an empty side leaves its price text and the format
            // untouched.
            if (side.empty())
                return;
            const double price = side.Get(0).price();
            const auto decimal = Decimal::fromDouble(price);
            // The throw ends in the constructor's catch, so a bid without a decimal form also
            // skips the ask.
            if (!decimal)
                throw std::invalid_argument("el precio no tiene forma decimal");
            // Needs a value because it must outlive the locked block below, where it is
            // overwritten.
            DecimalFormat copy = NumberGenerator::shownByTicks(Decimal());
            {
                std::lock_guard lock(mutex_);
                tick_ = Ticks::conversorExdestination(book.securityexchange(), *decimal);
                decimalFormat_ = NumberGenerator::shownByTicks(tick_);
                // refresh() compares this counter with the generation it last took, so each
                // replacement of decimalFormat_ has to raise it or the new format would not be
                // shown.
                ++formatGeneration_;
                // The task gets its own copy, since another thread may replace decimalFormat_
                // before the task runs.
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

// The task may run after the caller has returned, so it should capture values and not references
// to locals.
void StatisticVO::runOnFx(std::function<void()> task) { UiThread::run(this, std::move(task)); }

// All four parameters are QString, so arguments in the wrong order still compile; the order is
// settlement, exchange, security type, symbol.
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
    // The price enters as a finished text, not as a number. Until a statistic replaces it,
    // valueOf() gets its value by parsing this text.
    const QString text = QString::fromStdString(format.format(price));
    if (bid)
        setBidPx(text);
    else
        setAskPx(text);
}

// The caller must hold mutex_. Returns true only when a new format was set, which tells update()
// that figures already shown need formatting again.
bool StatisticVO::deriveFormatLocked(const messages::Statistic& statistic, std::uint64_t seq) {
    // The format belongs to the earliest numbered statistic that could give one, whatever the
    // order of arrival. With a format from sequence 7, a statistic with 5 derives it again, and
    // one with 9 leaves it alone. Sequence 0 means unnumbered and never counts as earlier.
    const bool earlier = seq != 0 && formatSeq_ != 0 && seq < formatSeq_;
    if (decimalFormat_ && !earlier)
        return false;
    // The first positive price decides, in this order. With bid and ask at 0 and a previous close
    // of 101.5, tick and format come from 101.5.
    for (const double price :
         {statistic.bidpx(), statistic.askpx(), statistic.previusclose(), statistic.ohlcv().close()}) {
        // Written as a negated comparison so that NaN is skipped together with zero and negative
        // prices.
        if (!(price > 0))
            continue;
        const auto decimal = Decimal::fromDouble(price);
        if (!decimal)
            return false;  // an infinite price: nothing to derive from, and no later candidate is tried
        tick_ = Ticks::conversorExdestination(statistic.securityexchange(), *decimal);
        decimalFormat_ = NumberGenerator::shownByTicks(tick_);
        ++formatGeneration_;
        formatSeq_ = seq;
        return true;
    }
    // No positive price: the format stays unset or as it was, and a later statistic gets to try.
    return false;
}

// Copies the message into shared ownership, so the caller may change or drop its own afterwards.
// The copy is inside the try, so a failure there is logged too.
void StatisticVO::update(const messages::Statistic& statistic, std::uint64_t seq) {
    try {
        update(std::make_shared<const messages::Statistic>(statistic), seq);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

// Accepts a message on the UI thread or on another one. State shared between threads is changed
// under mutex_, while the refresh is started after the lock is released, because refresh() takes
// the same mutex.
void StatisticVO::update(StatisticPtr statistic, std::uint64_t seq) {
    try {
        if (!statistic) {
            BLOG_ERROR(log(), "estadística ausente en {}", LogText::escaped(id_));
            return;
        }
        const bool atOnce = UiThread::isUiThread();
        bool post = false;
        // Read here, on the thread that made the message and has it in its cache: the display
        // frame reads hundreds of statistics, each from memory no one has read since.
        Figures figures = Figures::of(*statistic);
        {
            std::lock_guard lock(mutex_);
            bool reformatted = false;
            try {
                // Comes before the sequence check because a statistic too old to be shown may
                // still be the one that decides the format.
                reformatted = deriveFormatLocked(*statistic, seq);
            } catch (const std::exception&) {
                // Derivation failures leave the format as it was; the refresh goes on.
            }
            // An equal sequence counts as old: after 5 was taken, a second 5 is dropped, and so is
            // 4, unless it has just set the format.
            if (latestSeq_ && seq <= *latestSeq_) {
                if (!reformatted) {
                    BLOG_DEBUG(log(), "estadística {} más antigua que {} en {}: ignorada", seq, *latestSeq_,
                               LogText::escaped(id_));
                    return;
                }
                // Older, but it set the format: the newest statistic is shown again in it.
                reformat_ = true;
            } else {
                // Sequence, message and figures change together under the lock, so refresh() never
                // pairs the sequence of one statistic with the figures of another. The pointer is
                // moved from here, so statistic must not be used below.
                latestSeq_ = seq;
                statistic_ = std::move(statistic);
                latestFigures_ = std::move(figures);
                // Keeps a request left by an earlier call that no refresh has served yet; plain
                // assignment would lose it.
                reformat_ = reformat_ || reformatted;
            }
            // One refresh pending at a time: the next display frame shows the newest statistic
            // taken by then.
            if (!atOnce) {
                // Ten newer statistics between two frames post a single refresh, and it reads the
                // figures of the tenth. refresh(true) clears the flag so that the next one can
                // post again.
                post = !refreshPosted_;
                refreshPosted_ = true;
            }
        }
        if (post) {
            // Nothing shows it: the hidden models' tick, a few frames on, or a reader.
            FrameTick::requestBySight(
                this, [this] { refresh(true); }, [this] { return mayBeFollowed(); },
                [this] { unseenWaiting_.store(true); });
        } else if (atOnce) {
            refresh(false);
        }
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

// Brings the shown state up to the newest statistic. The lock covers only the copying: signals are
// emitted after it, since their slots may call getters such as getStatistic() that lock the same
// mutex.
void StatisticVO::refresh(bool queued) {
    try {
        std::uint64_t seq = 0;
        std::optional<DecimalFormat> format;  // only when it is not the one shown
        bool again = false;
        Figures figures{};
        {
            std::lock_guard lock(mutex_);
            // Cleared before the early returns below. If the flag stayed set after a refresh with
            // nothing to do, update() would not post another from a background thread.
            if (queued) {
                refreshPosted_ = false;
                unseenWaiting_.store(false, std::memory_order_relaxed);
            }
            if (!statistic_ || !latestSeq_)
                return;
            seq = *latestSeq_;
            // The format is copied only when its generation changed, so an ordinary refresh passes
            // none and show() keeps the one in use.
            if (formattedGeneration_ != formatGeneration_) {
                format = safeClone(decimalFormat_ ? *decimalFormat_ : decimalFormatBkp_);
                formattedGeneration_ = formatGeneration_;
            }
            // Read and cleared in one step, so one change of format forces one repeated showing.
            again = std::exchange(reformat_, false);
            // Shown already (a refresh on the UI thread ran before the queued one), in this format.
            if (appliedSeq_ && seq <= *appliedSeq_ && !again)
                return;
            figures = latestFigures_;
        }
        appliedSeq_ = seq;
        // settle() first writes figures parked by an earlier refresh, so the new ones are compared
        // with the right predecessor and followers hear of real changes.
        if (figuresFollowed()) {
            settle();
            show(format ? &*format : nullptr, figures);
            // Must follow show(): the setters it calls reset shown_, so a value stored earlier
            // would be lost.
            shown_ = std::move(figures);
            return;
        }
        // Nobody follows a single figure (a watch list follows its rows, a pane its strip): the
        // row is told now, and the figures are set when something reads one.
        const std::optional<Figures>& before = deferred_ ? deferred_ : shown_;
        // A newer sequence with identical figures and no change of format tells the row nothing.
        if (!again && !format && before && *before == figures)
            return;
        // A format parked earlier and not yet used is kept when this refresh brings none;
        // overwriting it with nothing would leave the figures in the old format.
        if (format)
            deferredFormat_ = std::move(format);
        // Replaces figures nobody has read, which are then never written into the fields or
        // formatted.
        deferred_ = std::move(figures);
        emit valuesChanged();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

// Shows a given message directly, without storing it as the current statistic or advancing the
// sequence. settle() goes first so that parked figures are not written over these later.
void StatisticVO::updateStatistic(const std::optional<DecimalFormat>& format, const messages::Statistic& s) {
    try {
        settle();
        // Without a format of its own the message is shown in the fallback format, not in the
        // derived one.
        const DecimalFormat& f = format ? *format : decimalFormatBkp_;
        const bool same = formattedIn_ && sameFormat(*formattedIn_, f);
        if (!same)
            formattedGeneration_ = 0;  // the next refresh shows its own format again
        show(same ? nullptr : &f, Figures::of(s));
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

// Requires deferred_ to hold figures, because the optional is dereferenced without a test.
void StatisticVO::showDeferred() {
    // Taken out before show() runs, since its setters call settle(); deferred_ has to be empty by
    // then.
    const Figures figures = *std::exchange(deferred_, std::nullopt);
    const std::optional<DecimalFormat> format = std::exchange(deferredFormat_, std::nullopt);
    // Its row was told when it came: setting the figures now tells no one again.
    const QSignalBlocker quiet(this);
    show(format ? &*format : nullptr, figures);
    // The setters inside show() have cleared shown_, so it is stored again for the next comparison
    // in refresh().
    shown_ = figures;
}

// The list is positional and nearly all doubles, so it must follow the declaration order of
// Numbers. Two swapped entries would compile and quietly exchange two figures.
StatisticVO::Figures StatisticVO::Figures::of(const messages::Statistic& s) {
    return {{s.amount(),
             s.vwap(),
             s.imbalance(),
             s.tradevolume(),
             s.delta(),
             s.previusclose(),
             s.referencialprice(),
             s.indicativeopening(),
             s.last(),
             s.tickdirecion(),
             s.bidpx(),
             s.bidqty(),
             s.askpx(),
             s.askqty(),
             s.amounttheoric(),
             s.pricetheoric(),
             s.desbaltheoric(),
             s.totaldeamnd(),
             s.owndemand(),
             s.ohlcv().close(),
             s.ohlcv().open(),
             s.ohlcv().low(),
             s.ohlcv().high()},
            s.ratio()};
}

// Compares the numbers by their bits: a NaN equals the same NaN, and 0.0 differs from -0.0. memcmp
// needs a block without padding, which the assertion checks; adding a number means raising the 23
// as well.
bool StatisticVO::Figures::operator==(const Figures& other) const {
    static_assert(sizeof(Numbers) == 23 * sizeof(double), "the numbers lie side by side");
    return std::memcmp(&numbers, &other.numbers, sizeof numbers) == 0 && ratio == other.ratio;
}

// Tells whether a signal of a single figure is connected, which decides in refresh() between
// writing the fields and parking them. A new figure signal must be added to this list, or its
// followers would not be noticed when they are the only ones.
bool StatisticVO::figuresFollowed() {
    static const std::array<QMetaMethod, 26> kFigures{
        QMetaMethod::fromSignal(&StatisticVO::imbalanceChanged),
        QMetaMethod::fromSignal(&StatisticVO::bidQtyChanged),
        QMetaMethod::fromSignal(&StatisticVO::bidPxChanged),
        QMetaMethod::fromSignal(&StatisticVO::askPxChanged),
        QMetaMethod::fromSignal(&StatisticVO::askQtyChanged),
        QMetaMethod::fromSignal(&StatisticVO::openChanged),
        QMetaMethod::fromSignal(&StatisticVO::closeChanged),
        QMetaMethod::fromSignal(&StatisticVO::highChanged),
        QMetaMethod::fromSignal(&StatisticVO::lowChanged),
        QMetaMethod::fromSignal(&StatisticVO::amountChanged),
        QMetaMethod::fromSignal(&StatisticVO::volumeChanged),
        QMetaMethod::fromSignal(&StatisticVO::vwapChanged),
        QMetaMethod::fromSignal(&StatisticVO::tradeVolumeChanged),
        QMetaMethod::fromSignal(&StatisticVO::deltaChanged),
        QMetaMethod::fromSignal(&StatisticVO::previusCloseChanged),
        QMetaMethod::fromSignal(&StatisticVO::referencialPriceChanged),
        QMetaMethod::fromSignal(&StatisticVO::indicativeOpeningChanged),
        QMetaMethod::fromSignal(&StatisticVO::lastChanged),
        QMetaMethod::fromSignal(&StatisticVO::tickDirecionChanged),
        QMetaMethod::fromSignal(&StatisticVO::amountTheoricChanged),
        QMetaMethod::fromSignal(&StatisticVO::priceTheoricChanged),
        QMetaMethod::fromSignal(&StatisticVO::desbalTheoricChanged),
        QMetaMethod::fromSignal(&StatisticVO::ownDemandChanged),
        QMetaMethod::fromSignal(&StatisticVO::totalDeamndChanged),
        QMetaMethod::fromSignal(&StatisticVO::midChanged),
        QMetaMethod::fromSignal(&StatisticVO::ratioChanged),
    };
    static const QMetaMethod kRow = QMetaMethod::fromSignal(&StatisticVO::valuesChanged);
    // The check keeps its result in figuresFollowed_ and returns a wider one that includes the row
    // signal. With only valuesChanged connected it returns true while figuresFollowed_ stays
    // false, so the figures are parked.
    followers_.look([this] {
        figuresFollowed_ = std::any_of(kFigures.begin(), kFigures.end(),
                                       [this](const QMetaMethod& m) { return isSignalConnected(m); });
        return figuresFollowed_ || isSignalConnected(kRow);
    });
    return figuresFollowed_;
}

// Clears the mark before hurrying the refresh, so that a connection made afterwards does not
// promote it a second time.
void StatisticVO::catchUp() {
    unseenWaiting_.store(false, std::memory_order_relaxed);
    FrameTick::hurry(this);
}

// Qt calls this after a connection is made. The follower state is marked as changed before the
// refresh is promoted, and the atomic exchange lets only one of several connecting callers promote
// it.
void StatisticVO::connectNotify(const QMetaMethod& signal) {
    QObject::connectNotify(signal);
    followers_.changed();
    // A refresh kept for the hidden models' tick runs at the next frame, for the newcomer.
    if (unseenWaiting_.exchange(false))
        FrameTick::promote(this);
}

// Only marked here: a receiver's destruction calls this with the signal and slot lock held.
void StatisticVO::disconnectNotify(const QMetaMethod& signal) {
    QObject::disconnectNotify(signal);
    followers_.changed();
}

// Writes a set of figures into the fields. A null format means keep the current one. batch_ makes
// touched() only take note, so the row hears valuesChanged once at the end however many fields
// moved.
void StatisticVO::show(const DecimalFormat* format, const Figures& figures) {
    const Figures::Numbers& s = figures.numbers;
    ++batch_;
    try {
        bool reformat = false;
        // reformat makes showNumber() renew texts whose number is the same. A format equal to the
        // current one does not count, which spares formatting all the texts again.
        if (format && (!formattedIn_ || !sameFormat(*formattedIn_, *format))) {
            formattedIn_ = safeClone(*format);
            reformat = true;
        } else if (!formattedIn_) {
            // The first showing without a format settles on the fallback, so formattedIn_ is set
            // from here on.
            formattedIn_ = safeClone(decimalFormatBkp_);
            reformat = true;
        }
        // Numbers only: each text is made when something reads it.
        const auto number = [&](TextField field, double v) { showNumber(field, v, reformat); };
        setAmount(s.amount);
        setVwap(s.vwap);
        setImbalance(s.imbalance);
        // Zero, negative and NaN volumes become a bare 0 that does not pass through the format,
        // which could add decimals.
        if (s.tradeVolume > 0)
            number(TradeVolumeText, s.tradeVolume);
        else
            showLiteral(TradeVolumeText, QStringLiteral("0"));
        number(DeltaText, s.delta);
        number(PreviusCloseText, s.previusClose);
        number(ReferencialPriceText, s.referencialPrice);
        number(IndicativeOpeningText, s.indicativeOpening);
        number(LastText, s.last);
        number(TickDirecionText, s.tickDirecion);
        number(BidPxText, s.bidPx);
        setBidQty(s.bidQty);
        number(AskPxText, s.askPx);
        setAskQty(s.askQty);
        // The middle needs both sides: 100 and 102 give 101, but 100 and 0 show 0 and not a
        // misleading 50.
        if (s.bidPx > 0 && s.askPx > 0)
            number(MidText, (s.bidPx + s.askPx) / 2);
        else
            showLiteral(MidText, QStringLiteral("0"));
        number(AmountTheoricText, s.amountTheoric);
        number(PriceTheoricText, s.priceTheoric);
        number(DesbalTheoricText, s.desbalTheoric);
        number(TotalDeamndText, s.totalDeamnd);
        number(OwnDemandText, s.ownDemand);
        // Anything not above zero, NaN included, becomes 0.0; open, low and high are passed on
        // unchanged.
        setClose(s.close > 0 ? s.close : 0.0);
        setOpen(s.open);
        setLow(s.low);
        setHigh(s.high);
        // The same figure as the trade volume text, kept here as a plain number and without the
        // replacement by 0.
        setVolume(s.tradeVolume);
        // Most statistics bring the ratio they brought before: compared without a copy.
        if (ratio_.isNull() || !QAnyStringView::equal(ratio_, QUtf8StringView(figures.ratio)))
            setRatio(QString::fromStdString(figures.ratio));
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
    // Stands after the catch so that a failure also closes the batch; otherwise touched() would
    // never emit again. With nested calls only the outermost one emits.
    --batch_;
    if (batch_ == 0 && std::exchange(batchTouched_, false))
        emit valuesChanged();
}

// Formats an outside value the way the shown prices are formatted; if formatting fails the result
// is a null text.
QString StatisticVO::priceText(double value) const {
    settle();
    try {
        return QString::fromStdString((formattedIn_ ? *formattedIn_ : decimalFormatBkp_).format(value));
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        return QString();
    }
}

// Makes the text at the first read and keeps it until the number or format changes. The returned
// reference points into texts_, so its content changes with the next write to that field; copy it
// to keep the old text.
const QString& StatisticVO::textOf(TextField field) const {
    settle();
    LazyText& t = texts_[static_cast<std::size_t>(field)];
    if (t.stale) {
        // Cleared before formatting, so a number that fails is tried and logged once, not at every
        // read.
        t.stale = false;
        try {
            t.text = QString::fromStdString((formattedIn_ ? *formattedIn_ : decimalFormatBkp_).format(t.number));
            textsFormatted_.fetch_add(1, std::memory_order_relaxed);
        } catch (const std::exception& e) {
            // A number that cannot be shown leaves no stale text behind.
            t.text = QString();
            BLOG_ERROR(log(), "{}", e.what());
        }
    }
    return t.text;
}

// Gives the number behind a text field at full precision, without formatting it. Texts that came
// from a setter are parsed by Chilean number rules, where 1234,5 is 1234.5. Infinite, NaN and
// unreadable values come back as 0.0.
double StatisticVO::valueOf(TextField field) const {
    settle();
    const LazyText& t = texts_[static_cast<std::size_t>(field)];
    if (t.fromNumber)
        return std::isfinite(t.number) ? t.number : 0.0;
    bool ok = false;
    const double read = NumberLocale::chilean().toDouble(t.text.trimmed(), &ok);
    return ok && std::isfinite(read) ? read : 0.0;
}

// Setters call this after a real change; outside a batch the row is told at once.
void StatisticVO::touched() {
    if (batch_ > 0)
        batchTouched_ = true;
    else
        emit valuesChanged();
}

namespace {

using TextSignal = void (StatisticVO::*)(const QString&);

}  // namespace

// The single path by which a text field changes. change edits the slot, and the work around it
// depends on whether the field's own signal is connected: only then are the texts before and after
// made and compared.
template <typename Change>
void StatisticVO::changeText(TextField field, Change&& change) {
    // Indexed by TextField, so the order must match the enumerators; a misplaced entry would
    // announce the change of another field.
    static constexpr std::array<TextSignal, TextFieldCount> kSignals{
        &StatisticVO::tradeVolumeChanged,
        &StatisticVO::deltaChanged,
        &StatisticVO::previusCloseChanged,
        &StatisticVO::referencialPriceChanged,
        &StatisticVO::indicativeOpeningChanged,
        &StatisticVO::lastChanged,
        &StatisticVO::tickDirecionChanged,
        &StatisticVO::bidPxChanged,
        &StatisticVO::askPxChanged,
        &StatisticVO::midChanged,
        &StatisticVO::amountTheoricChanged,
        &StatisticVO::priceTheoricChanged,
        &StatisticVO::desbalTheoricChanged,
        &StatisticVO::totalDeamndChanged,
        &StatisticVO::ownDemandChanged,
    };
    // Looked up once for all instances, because the connection test below runs at every change.
    static const std::array<QMetaMethod, TextFieldCount> kMethods = [] {
        std::array<QMetaMethod, TextFieldCount> out;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = QMetaMethod::fromSignal(kSignals[i]);
        return out;
    }();
    const auto at = static_cast<std::size_t>(field);
    // Nobody follows the text: it is made when read, and the row is told it may have changed.
    if (!isSignalConnected(kMethods[at])) {
        // The row may be told of a change that rounds to the same text; finding out would cost the
        // formatting that is being avoided.
        change(texts_[at]);
        touched();
        return;
    }
    // A copy is needed, since textOf() returns a reference to the slot that is changed next.
    // Without it both sides of the comparison would be the new text.
    const QString before = textOf(field);
    change(texts_[at]);
    const QString& now = textOf(field);
    // A number can move without its text moving: with two decimals, 10.001 and 10.002 read alike,
    // and neither the field's signal nor the row's is emitted.
    if (sameText(before, now))
        return;
    (this->*kSignals[at])(now);  // the property's changed signal
    touched();
}

// Skips the work when the slot already holds this number in this format. fromNumber is tested too,
// because number keeps its old value while a literal or a setter's text stands in the slot.
void StatisticVO::showNumber(TextField field, double number, bool reformat) {
    const LazyText& t = texts_[static_cast<std::size_t>(field)];
    if (t.fromNumber && !reformat && sameNumber(t.number, number))
        return;
    changeText(field, [number](LazyText& text) {
        text.number = number;
        text.fromNumber = true;
        text.stale = true;
    });
}

// A literal has no number behind it and is never stale, so a change of format does not touch it.
void StatisticVO::showLiteral(TextField field, const QString& literal) {
    const LazyText& t = texts_[static_cast<std::size_t>(field)];
    if (!t.fromNumber && sameText(t.text, literal))
        return;
    changeText(field, [&literal](LazyText& text) {
        text.text = literal;
        text.fromNumber = false;
        text.stale = false;
    });
}

// Parked figures are written first, or they would later overwrite the value set here. shown_ is
// dropped so that the next refresh does not take its figures for already shown and leave this
// value standing.
void StatisticVO::setText(TextField field, const QString& value) {
    settle();
    shown_.reset();
    // What a setter gets stands as it is, also when it equals the number's text.
    if (sameText(textOf(field), value)) {
        // The slot now counts as text: valueOf() parses it, and the next showNumber() goes through
        // even with the old number.
        texts_[static_cast<std::size_t>(field)].fromNumber = false;
        return;
    }
    changeText(field, [&value](LazyText& text) {
        text.text = value;
        text.fromNumber = false;
        text.stale = false;
    });
}

// Treats all NaNs as the same, because the ordinary comparison would report a change at every
// refresh of a NaN figure. Otherwise the bits decide, so 0.0 and -0.0 count as a change.
bool StatisticVO::sameNumber(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The identity is not part of Figures, so this setter and those for security type, exchange and
// symbol neither settle parked figures nor drop shown_.
void StatisticVO::setSettlType(const QString& value) {
    if (sameText(settlType_, value))
        return;
    settlType_ = value;
    emit settlTypeChanged(value);
    touched();
}

void StatisticVO::setSecurityType(const QString& value) {
    if (sameText(securityType_, value))
        return;
    securityType_ = value;
    emit securityTypeChanged(value);
    touched();
}

void StatisticVO::setSecurityExchange(const QString& value) {
    if (sameText(securityExchange_, value))
        return;
    securityExchange_ = value;
    emit securityExchangeChanged(value);
    touched();
}

// The numeric setters share this order: write parked figures, forget what was shown, then compare.
// shown_ is dropped even when the value is equal, so show() has its caller store it again
// afterwards.
void StatisticVO::setImbalance(double value) {
    settle();
    shown_.reset();
    if (sameNumber(imbalance_, value))
        return;
    imbalance_ = value;
    emit imbalanceChanged(value);
    touched();
}

void StatisticVO::setBidQty(double value) {
    settle();
    shown_.reset();
    if (sameNumber(bidQty_, value))
        return;
    bidQty_ = value;
    emit bidQtyChanged(value);
    touched();
}

void StatisticVO::setBidPx(const QString& value) { setText(BidPxText, value); }

void StatisticVO::setAskPx(const QString& value) { setText(AskPxText, value); }

// Unlike the price beside it, a quantity is kept as a plain number and its signal carries the
// double.
void StatisticVO::setAskQty(double value) {
    settle();
    shown_.reset();
    if (sameNumber(askQty_, value))
        return;
    askQty_ = value;
    emit askQtyChanged(value);
    touched();
}

void StatisticVO::setOpen(double value) {
    settle();
    shown_.reset();
    if (sameNumber(open_, value))
        return;
    open_ = value;
    emit openChanged(value);
    touched();
}

void StatisticVO::setClose(double value) {
    settle();
    shown_.reset();
    if (sameNumber(close_, value))
        return;
    close_ = value;
    emit closeChanged(value);
    touched();
}

void StatisticVO::setHigh(double value) {
    settle();
    shown_.reset();
    if (sameNumber(high_, value))
        return;
    high_ = value;
    emit highChanged(value);
    touched();
}

void StatisticVO::setLow(double value) {
    settle();
    shown_.reset();
    if (sameNumber(low_, value))
        return;
    low_ = value;
    emit lowChanged(value);
    touched();
}

void StatisticVO::setAmount(double value) {
    settle();
    shown_.reset();
    if (sameNumber(amount_, value))
        return;
    amount_ = value;
    emit amountChanged(value);
    touched();
}

// Separate from the trade volume text: setting one by hand does not change the other, and only
// show() fills both from the same figure.
void StatisticVO::setVolume(double value) {
    settle();
    shown_.reset();
    if (sameNumber(volume_, value))
        return;
    volume_ = value;
    emit volumeChanged(value);
    touched();
}

void StatisticVO::setVwap(double value) {
    settle();
    shown_.reset();
    if (sameNumber(vwap_, value))
        return;
    vwap_ = value;
    emit vwapChanged(value);
    touched();
}

// Changes the text only; volume_ keeps its number.
void StatisticVO::setTradeVolume(const QString& value) { setText(TradeVolumeText, value); }

void StatisticVO::setDelta(const QString& value) { setText(DeltaText, value); }

void StatisticVO::setPreviusClose(const QString& value) { setText(PreviusCloseText, value); }

void StatisticVO::setReferencialPrice(const QString& value) { setText(ReferencialPriceText, value); }

void StatisticVO::setIndicativeOpening(const QString& value) { setText(IndicativeOpeningText, value); }

void StatisticVO::setLast(const QString& value) { setText(LastText, value); }

void StatisticVO::setTickDirecion(const QString& value) { setText(TickDirecionText, value); }

void StatisticVO::setAmountTheoric(const QString& value) { setText(AmountTheoricText, value); }

void StatisticVO::setPriceTheoric(const QString& value) { setText(PriceTheoricText, value); }

void StatisticVO::setDesbalTheoric(const QString& value) { setText(DesbalTheoricText, value); }

void StatisticVO::setOwnDemand(const QString& value) { setText(OwnDemandText, value); }

void StatisticVO::setTotalDeamnd(const QString& value) { setText(TotalDeamndText, value); }

// Holds until the next statistic is shown, when show() computes the middle from bid and ask again.
void StatisticVO::setMid(const QString& value) { setText(MidText, value); }

void StatisticVO::setSymbol(const QString& value) {
    if (sameText(symbol_, value))
        return;
    symbol_ = value;
    emit symbolChanged(value);
    touched();
}

// The ratio is a text but belongs to Figures, so it settles and drops shown_ like the numeric
// setters.
void StatisticVO::setRatio(const QString& value) {
    settle();
    shown_.reset();
    if (sameText(ratio_, value))
        return;
    ratio_ = value;
    emit ratioChanged(value);
    touched();
}
// Returns the newest accepted message, which may be ahead of the shown figures while a refresh
// waits. The shared pointer keeps it alive after a newer one replaces it.
StatisticVO::StatisticPtr StatisticVO::getStatistic() const {
    std::lock_guard lock(mutex_);
    return statistic_;
}

Decimal StatisticVO::getTick() const {
    std::lock_guard lock(mutex_);
    return tick_;
}

// A copy made under the lock; empty until some price has given a format.
std::optional<DecimalFormat> StatisticVO::getDecimalFormat() const {
    std::lock_guard lock(mutex_);
    return decimalFormat_;
}

// Compares the shown state as well as the message. Both objects are settled first, since parked
// figures would make the fields look older than they are. The getters lock one object at a time
// and release it, so the two mutexes are not held together.
bool StatisticVO::equals(const StatisticVO& other) const {
    if (this == &other)
        return true;
    settle();
    other.settle();
    const StatisticPtr a = getStatistic();
    const StatisticPtr b = other.getStatistic();
    // Two missing messages match, one missing does not, and the contents are compared only when
    // both exist.
    if (static_cast<bool>(a) != static_cast<bool>(b) || (a && !MessageUtils::equals(*a, *b)))
        return false;
    if (!getTick().sameRepresentation(other.getTick()) || !sameFormat(getDecimalFormat(), other.getDecimalFormat()) ||
        !sameFormat(decimalFormatBkp_, other.decimalFormatBkp_) ||
        !sameFormat(decimalFormatPor_, other.decimalFormatPor_))
        return false;
    return sameText(settlType_, other.settlType_) && sameText(securityType_, other.securityType_) &&
           sameText(securityExchange_, other.securityExchange_) && sameNumber(imbalance_, other.imbalance_) &&
           sameNumber(bidQty_, other.bidQty_) && sameText(getBidPx(), other.getBidPx()) &&
           sameText(getAskPx(), other.getAskPx()) && sameNumber(askQty_, other.askQty_) &&
           sameNumber(open_, other.open_) && sameNumber(close_, other.close_) && sameNumber(high_, other.high_) &&
           sameNumber(low_, other.low_) && sameNumber(amount_, other.amount_) && sameNumber(volume_, other.volume_) &&
           sameNumber(vwap_, other.vwap_) && sameText(getTradeVolume(), other.getTradeVolume()) &&
           sameText(getDelta(), other.getDelta()) && sameText(getPreviusClose(), other.getPreviusClose()) &&
           sameText(getReferencialPrice(), other.getReferencialPrice()) &&
           sameText(getIndicativeOpening(), other.getIndicativeOpening()) && sameText(getLast(), other.getLast()) &&
           sameText(getTickDirecion(), other.getTickDirecion()) &&
           sameText(getAmountTheoric(), other.getAmountTheoric()) &&
           sameText(getPriceTheoric(), other.getPriceTheoric()) &&
           sameText(getDesbalTheoric(), other.getDesbalTheoric()) && sameText(getOwnDemand(), other.getOwnDemand()) &&
           sameText(getTotalDeamnd(), other.getTotalDeamnd()) && sameText(getMid(), other.getMid()) &&
           sameText(symbol_, other.symbol_) && sameText(ratio_, other.ratio_) && id_ == other.id_;
}

// The hash follows values that change with each statistic shown, so an object used as a key in a
// hash container is no longer found after an update. A field added here must also be compared in
// equals().
std::size_t StatisticVO::hashCode() const {
    settle();
    std::size_t h = 1;
    const StatisticPtr s = getStatistic();
    // Only fields that equal messages always share, so equal objects hash alike.
    mix(h, s ? std::optional<std::size_t>(std::hash<std::string>{}(s->symbol() + "|" + s->id())) : std::nullopt);
    const Decimal tick = getTick();
    // The scale is part of the text, so the same value at another scale hashes differently.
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
    mixText(h, getBidPx());
    mixText(h, getAskPx());
    mix(h, hashNumber(askQty_));
    mix(h, hashNumber(open_));
    mix(h, hashNumber(close_));
    mix(h, hashNumber(high_));
    mix(h, hashNumber(low_));
    mix(h, hashNumber(amount_));
    mix(h, hashNumber(volume_));
    mix(h, hashNumber(vwap_));
    mixText(h, getTradeVolume());
    mixText(h, getDelta());
    mixText(h, getPreviusClose());
    mixText(h, getReferencialPrice());
    mixText(h, getIndicativeOpening());
    mixText(h, getLast());
    mixText(h, getTickDirecion());
    mixText(h, getAmountTheoric());
    mixText(h, getPriceTheoric());
    mixText(h, getDesbalTheoric());
    mixText(h, getOwnDemand());
    mixText(h, getTotalDeamnd());
    mixText(h, getMid());
    mix(h, symbol_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(symbol_)));
    mix(h, ratio_.isNull() ? std::optional<std::size_t>() : std::optional<std::size_t>(qHash(ratio_)));
    mix(h, std::hash<std::string>{}(id_));
    return h;
}

// Settles first, so the text describes the newest refreshed figures. The message goes through
// redactedText() and is not printed raw.
QString StatisticVO::toString() const {
    settle();
    const StatisticPtr s = getStatistic();
    QString out = QStringLiteral("StatisticVO(statistic=");
    out += s ? QString::fromStdString(MessageUtils::redactedText(*s)) : QStringLiteral("null");
    field(out, "tick", QString::fromStdString(getTick().toPlainString()));
    {
        // Locked directly because the address of the member itself is printed; getDecimalFormat()
        // would return a copy with an address of its own. getTick() has already released the lock
        // by then.
        std::lock_guard lock(mutex_);
        field(out, "decimalFormat", formatText(decimalFormat_ ? &*decimalFormat_ : nullptr));
    }
    field(out, "decimalFormatBkp", formatText(&decimalFormatBkp_));
    field(out, "decimalFormatPor", formatText(&decimalFormatPor_));
    // A null text prints as the word null and an empty one as nothing after the equals sign.
    field(out, "settlType", settlType_.isNull() ? QStringLiteral("null") : settlType_);
    field(out, "securityType", securityType_.isNull() ? QStringLiteral("null") : securityType_);
    field(out, "securityExchange", securityExchange_.isNull() ? QStringLiteral("null") : securityExchange_);
    // Plain numbers print in shortest form with a dot, whereas the price texts below appear as
    // they were formatted for display.
    field(out, "imbalance", numberText(imbalance_));
    field(out, "bidQty", numberText(bidQty_));
    field(out, "bidPx", getBidPx().isNull() ? QStringLiteral("null") : getBidPx());
    field(out, "askPx", getAskPx().isNull() ? QStringLiteral("null") : getAskPx());
    field(out, "askQty", numberText(askQty_));
    field(out, "open", numberText(open_));
    field(out, "close", numberText(close_));
    field(out, "high", numberText(high_));
    field(out, "low", numberText(low_));
    field(out, "amount", numberText(amount_));
    field(out, "volume", numberText(volume_));
    field(out, "vwap", numberText(vwap_));
    field(out, "tradeVolume", getTradeVolume().isNull() ? QStringLiteral("null") : getTradeVolume());
    field(out, "delta", getDelta().isNull() ? QStringLiteral("null") : getDelta());
    field(out, "previusClose", getPreviusClose().isNull() ? QStringLiteral("null") : getPreviusClose());
    field(out, "referencialPrice", getReferencialPrice().isNull() ? QStringLiteral("null") : getReferencialPrice());
    field(out, "indicativeOpening", getIndicativeOpening().isNull() ? QStringLiteral("null") : getIndicativeOpening());
    field(out, "last", getLast().isNull() ? QStringLiteral("null") : getLast());
    field(out, "tickDirecion", getTickDirecion().isNull() ? QStringLiteral("null") : getTickDirecion());
    field(out, "amountTheoric", getAmountTheoric().isNull() ? QStringLiteral("null") : getAmountTheoric());
    field(out, "priceTheoric", getPriceTheoric().isNull() ? QStringLiteral("null") : getPriceTheoric());
    field(out, "desbalTheoric", getDesbalTheoric().isNull() ? QStringLiteral("null") : getDesbalTheoric());
    field(out, "ownDemand", getOwnDemand().isNull() ? QStringLiteral("null") : getOwnDemand());
    field(out, "totalDeamnd", getTotalDeamnd().isNull() ? QStringLiteral("null") : getTotalDeamnd());
    field(out, "mid", getMid().isNull() ? QStringLiteral("null") : getMid());
    field(out, "symbol", symbol_.isNull() ? QStringLiteral("null") : symbol_);
    field(out, "ratio", ratio_.isNull() ? QStringLiteral("null") : ratio_);
    field(out, "id", QString::fromStdString(id_));
    out += QLatin1Char(')');
    return out;
}
