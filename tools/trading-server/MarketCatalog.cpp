/*
 * Builds a list of quotable instruments, either from a text list or from built-in demo values, and
 * turns an instrument plus a Quote into protobuf market-data messages. Text goes through load and
 * parse into Instrument records; the constructor then fits their ticks to the terminal's grid,
 * sets topTicks and stores a topic beside each one. That topic is the shared key: it detects
 * duplicates, answers lookups and becomes the id of snapshots, books and statistics. Quotes hold
 * prices as whole ticks, and priceOf turns them into decimals only while a message is filled. The
 * message builders are static and keep no state, so a simulator can own the quotes and call them
 * with its own clock.
 */
#include "MarketCatalog.h"

#include "module/protocolbuff/generator/TimeGenerator.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "module/protocolbuff/ticks/Ticks.h"
#include "module/protocolbuff/utils/OrderLimits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

using namespace messages;

namespace {
// 1 << 20 is 1,048,576 bytes; load accepts a file of exactly that size and refuses one byte more.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// Blank input gives an empty string. The casts to unsigned char matter because std::isspace is
// undefined for negative char values, which bytes of accented letters can be.
std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string upper(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The whole field must be a finite number. std::stod stops at the first character it can't use, so
// "12abc" reads 12 with used = 2 and is refused for its length of 5. It also accepts "inf" and
// "nan", which isfinite turns away, and throws on text without a number or out of range.
std::optional<double> number(const std::string& s) {
    if (s.empty())
        return std::nullopt;
    try {
        std::size_t used = 0;
        const double v = std::stod(s, &used);
        if (used != s.size() || !std::isfinite(v))
            return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A tick that suits the price when the list gives none.
double defaultTick(double price) {
    // The bounds are exclusive: 0.99 gets 0.0001, while exactly 1 falls to the next band and gets
    // 0.001.
    if (price < 1)
        return 0.0001;
    if (price < 100)
        return 0.001;
    if (price < 1000)
        return 0.01;
    if (price < 10000)
        return 1;
    return 5;
}

// Whether `step` is a whole multiple of `unit` (both above zero).
bool multipleOf(double step, double unit) {
    // The ratio is compared with a tolerance because decimal steps are inexact in binary: 0.3 /
    // 0.1 comes out just under 3 and must pass, while 0.025 / 0.01 = 2.5 must not. The lower bound
    // is needed as well, since a tiny ratio such as 1e-7 rounds to 0 and would otherwise count as
    // whole.
    const double r = step / unit;
    return r > 1 - 1e-9 && std::abs(r - std::round(r)) < 1e-6;
}

// The highest tick count whose price is still on the terminal's grid, looked for up to a
// thousand times the reference (tables step coarser upwards, so the first price off the grid
// bounds the ones on it).
std::int64_t topTicksOf(const MarketCatalog::Instrument& i) {
    // Needs the final tick and price, so that base itself is on the grid and the search starts
    // from a valid lower end.
    const std::int64_t base = std::max<std::int64_t>(1, i.ticksOf(i.price));
    // A quarter of the integer range stands for "no bound found" and leaves room to add a spread
    // and book levels without overflow.
    const std::int64_t most = std::numeric_limits<std::int64_t>::max() / 4;
    // For a price of 945.30 with tick 0.01, base is 94530 and the limit 94,530,000 ticks; the
    // second term caps the searched price at about 1e9.
    const double limit = std::min(static_cast<double>(base) * 1000, 1e9 / i.tick);
    std::int64_t on = base, off = static_cast<std::int64_t>(limit) + 1;
    if (!MarketCatalog::onTerminalGrid(i.source, i.priceOf(off), i.tick))
        while (off - on > 1) {
            const std::int64_t mid = on + (off - on) / 2;
            (MarketCatalog::onTerminalGrid(i.source, i.priceOf(mid), i.tick) ? on : off) = mid;
        }
    else
        return most;
    // Bisection keeps `on` on the grid and `off` beyond it, so when they are neighbours `on` is
    // the last usable tick count.
    return on;
}

// Decides only the currency parse fills in when a line names none: dollars for these sources, CLP
// for the others.
bool usesDollars(SecurityExchangeMarketData source) {
    switch (source) {
    case NYSE:
    case AMEX:
    case NASDAQ:
    case FH_IBKR:
    case ALPACA_MKD:
        return true;
    default:
        return false;
    }
}
}  // namespace

bool MarketCatalog::Instrument::wholeUnits() const { return OrderLimits::wholeUnits(securityType, symbol); }

double MarketCatalog::Instrument::priceOf(std::int64_t ticks) const {
    // Division by a whole scale gives the double nearest the decimal (94530 / 100 -> 945.3).
    if (tick < 1) {
        // A tick of 0.05 gives scale 20 and is divided. A tick of 0.03 gives 33, and 33 * 0.03 =
        // 0.99 fails the check, so it falls through to the multiplication.
        const double scale = std::round(1 / tick);
        if (std::abs(scale * tick - 1) < 1e-9)
            return static_cast<double>(ticks) / scale;
    }
    return static_cast<double>(ticks) * tick;
}

// Rounds to the nearest tick, halves away from zero, so a price slightly off its decimal still
// finds its count. The tick must be above zero.
std::int64_t MarketCatalog::Instrument::ticksOf(double p) const { return std::llround(p / tick); }

// With topTicks 1000 the result is 994: a bid there, a spread of 2 and four more ask levels end at
// exactly 1000. The floor of 1 keeps a price above zero on a very short grid.
std::int64_t MarketCatalog::Instrument::highestLast() const {
    // A spread of at most two ticks and the deeper ask levels above it.
    return std::max<std::int64_t>(1, topTicks - (Quote::kLevels + 1));
}

// The result is above zero on each path, which multipleOf relies on when it divides by it. A price
// that has no Decimal form, or a table tick that isn't positive, ends at the same 0.0001 as a
// source without a table.
double MarketCatalog::shownStep(SecurityExchangeMarketData source, double price) {
    if (Ticks::hasTickTable(source))
        if (const auto at = Decimal::fromDouble(price)) {
            const double tick = Ticks::conversorExdestination(source, *at).toDouble();
            if (tick > 0)
                return tick;
        }
    return 0.0001;
}

bool MarketCatalog::onTerminalGrid(SecurityExchangeMarketData source, double price, double tick) {
    return tick > 0 && multipleOf(tick, shownStep(source, price));
}

// The values follow the field order of Instrument. topTicks is left at its default here and gets
// its real value in the constructor.
std::vector<MarketCatalog::Instrument> MarketCatalog::demoInstruments() {
    return {
        // The local shares step as the terminal's XSGO table does at their prices.
        {"USD/CLP", DATATEC_XBCL, T2, CS, "CLP", "Dolar observado", 945.30, 0.01},
        {"SQM-B", BCS, T2, CS, "CLP", "Soquimich serie B", 41250.0, 1.0},
        {"FALABELLA", BCS, T2, CS, "CLP", "Falabella", 2890.0, 0.1},
        {"COPEC", BCS, T2, CS, "CLP", "Empresas Copec", 6540.0, 0.1},
        {"CHILE", BCS, T2, CS, "CLP", "Banco de Chile", 112.5, 0.01},
        {"LTM", BCS, T2, CS, "CLP", "Latam Airlines", 13.9, 0.01},
        {"CENCOSUD", BCS, T2, CS, "CLP", "Cencosud", 1745.0, 0.1},
        {"ENELAM", BCS, T2, CS, "CLP", "Enel Americas", 95.2, 0.01},
        // US shares on the market the terminal routes IB_SMART orders to.
        {"AAPL", FH_IBKR, T2, CS, "USD", "Apple Inc.", 195.25, 0.01},
        {"MSFT", FH_IBKR, T2, CS, "USD", "Microsoft Corp.", 418.6, 0.01},
    };
}

MarketCatalog::MarketCatalog() : MarketCatalog(demoInstruments(), "") {}

MarketCatalog::MarketCatalog(std::vector<Instrument> instruments, const std::string& forexSymbol)
    : instruments_(instruments.empty() ? demoInstruments() : std::move(instruments)) {
    // This overload of find compares fields of instruments_; the one by topic could not work yet,
    // since topics_ is still empty.
    if (!forexSymbol.empty() && !find(forexSymbol, DATATEC_XBCL, T2, CS))
        instruments_.insert(instruments_.begin(),
                            Instrument{forexSymbol, DATATEC_XBCL, T2, CS, "CLP", "Dolar observado", 945.30, 0.01});
    for (auto& i : instruments_) {
        // A step the terminal would not show exactly gives way to the terminal's own.
        if (!onTerminalGrid(i.source, i.price, i.tick)) {
            // The tick must change before the price, because ticksOf and priceOf both read it. At
            // least one tick is kept, so a price far below the new step doesn't become zero.
            i.tick = shownStep(i.source, i.price);
            i.price = i.priceOf(std::max<std::int64_t>(1, i.ticksOf(i.price)));
        }
        // Comes after the correction above, as the search depends on the final tick and price.
        i.topTicks = topTicksOf(i);
        // Pushed in the same order as instruments_, so an index from indexOf fits both vectors.
        topics_.push_back(topicOf(i));
    }
}

// All or nothing: the first bad line ends the parse with no list. `error` is written only on
// failure, so an earlier text in it survives a success.
std::optional<std::vector<MarketCatalog::Instrument>> MarketCatalog::parse(std::string_view text, std::string& error) {
    std::vector<Instrument> out;
    std::set<std::string> topics;
    std::istringstream in{std::string(text)};
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in a message matches the line in the
        // file.
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        const std::string t = trimmed(line);
        // A "#" counts only as the first non-blank character; further along the line it is
        // ordinary data. Trimming also removes the carriage return of CRLF text.
        if (t.empty() || t[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Runs one past the end so that the last field is stored without a closing separator; a
        // trailing ";" therefore yields an extra empty field.
        for (std::size_t i = 0; i <= t.size(); ++i) {
            // Decimals need a point: "945,30" splits into a price of 945 and a tick of 30. A comma
            // in a name given as the eighth field makes a ninth, and the line is refused.
            if (i == t.size() || t[i] == ';' || t[i] == ',') {
                fields.push_back(trimmed(std::string_view(t).substr(start, i - start)));
                start = i + 1;
            }
        }
        if (fields.size() < 5 || fields.size() > 8) {
            error = where + "expected SYMBOL;SOURCE;SETTLEMENT;TYPE;PRICE[;TICK[;CURRENCY[;NAME]]]";
            return std::nullopt;
        }
        Instrument i;
        i.symbol = fields[0];
        if (i.symbol.empty() || std::any_of(i.symbol.begin(), i.symbol.end(),
                                            [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); })) {
            error = where + "bad symbol '" + fields[0] + "'";
            return std::nullopt;
        }
        // Upper-casing lets "bcs" match BCS, as the generated parser compares enumeration names
        // exactly.
        if (!SecurityExchangeMarketData_Parse(upper(fields[1]), &i.source)) {
            error = where + "unknown market-data source '" + fields[1] + "'";
            return std::nullopt;
        }
        if (!SettlType_Parse(upper(fields[2]), &i.settlType)) {
            error = where + "unknown settlement type '" + fields[2] + "'";
            return std::nullopt;
        }
        if (!SecurityType_Parse(upper(fields[3]), &i.securityType)) {
            error = where + "unknown security type '" + fields[3] + "'";
            return std::nullopt;
        }
        const auto price = number(fields[4]);
        if (!price || *price <= 0) {
            error = where + "the price must be a positive number: '" + fields[4] + "'";
            return std::nullopt;
        }
        const double step = shownStep(i.source, *price);
        // Without a table the step is 0.0001, so a price of 50 gets max(0.0001, 0.001) = 0.001.
        std::optional<double> tick = Ticks::hasTickTable(i.source) ? step : std::max(step, defaultTick(*price));
        // An empty TICK keeps the default, which lets a line give a currency without a tick:
        // "...;50;;USD".
        if (fields.size() > 5 && !fields[5].empty())
            tick = number(fields[5]);
        if (!tick || *tick <= 0) {
            error = where + "the tick must be a positive number: '" + fields[5] + "'";
            return std::nullopt;
        }
        // The default tick passes this check by construction, being the step or a whole multiple
        // of it. Failure therefore means a TICK was listed, and fields[5] exists for the message.
        if (!onTerminalGrid(i.source, *price, *tick)) {
            std::ostringstream why;
            why << where << "the tick " << fields[5] << " is no multiple of the terminal's step " << step
                << " at this price";
            error = why.str();
            return std::nullopt;
        }
        i.tick = *tick;
        // The count is rounded, so 0.004 with tick 0.01 gives 0 and is refused, while 0.006 gives
        // 1 and is kept as 0.01.
        if (i.ticksOf(*price) < 1) {
            error = where + "the price is below one tick";
            return std::nullopt;
        }
        // Snaps the price to its tick: 945.304 with tick 0.01 becomes 94530 ticks, then 945.3.
        i.price = i.priceOf(i.ticksOf(*price));
        i.currency =
            fields.size() > 6 && !fields[6].empty() ? upper(fields[6]) : (usesDollars(i.source) ? "USD" : "CLP");
        i.name = fields.size() > 7 && !fields[7].empty() ? fields[7] : i.symbol;
        // Must precede the move below, which empties the strings. A repeated topic would be
        // unreachable, since indexOf returns the first match.
        if (!topics.insert(topicOf(i)).second) {
            error = where + "instrument listed twice: " + i.symbol;
            return std::nullopt;
        }
        out.push_back(std::move(i));
    }
    // Passing an empty list on would make the constructor choose the demo instruments, so a text
    // of nothing but comments is an error instead.
    if (out.empty()) {
        error = "no instruments listed";
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<MarketCatalog::Instrument>> MarketCatalog::load(const std::filesystem::path& file,
                                                                          std::string& error) {
    // With an error_code, file_size reports a missing file here instead of throwing.
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxFileBytes) {
        error = ec ? "cannot read " + file.string() + ": " + ec.message() : file.string() + " is too large";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Catches a file that could not be opened. An empty one gets past this and is reported by
    // parse as having no instruments.
    if (!in) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    auto list = parse(text.str(), error);
    if (!list)
        error = file.string() + ": " + error;
    return list;
}

std::string MarketCatalog::topicOf(const Instrument& i) {
    return TopicGenerator::topic(i.symbol, i.source, i.settlType, i.securityType);
}

std::vector<SecurityList> MarketCatalog::securityLists() const {
    std::vector<SecurityList> lists;
    for (const auto& i : instruments_) {
        SecurityList* list = nullptr;
        for (auto& l : lists)
            if (l.securityexchange() == i.source)
                list = &l;
        // The pointer is looked up afresh for each instrument because emplace_back may move the
        // whole vector. The demo list gives three lists, with 1, 7 and 2 securities.
        if (!list) {
            lists.emplace_back();
            list = &lists.back();
            list->set_id("SL-" + std::to_string(static_cast<int>(i.source)));
            list->set_securityexchange(i.source);
        }
        auto* s = list->add_listsecurities();
        s->set_symbol(i.symbol);
        s->set_securitytype(SecurityType_Name(i.securityType));
        s->set_securityexchange(i.source);
        s->set_currency(i.currency);
        s->set_text(i.name);
        s->set_securityid(i.symbol);
    }
    return lists;
}

// The pointer refers into instruments_ and is valid only while the catalog lives; null means the
// topic isn't listed.
const MarketCatalog::Instrument* MarketCatalog::find(const Subscribe& subscribe) const {
    const auto n = indexOf(TopicGenerator::getTopicMKD(subscribe));
    return n ? &instruments_[*n] : nullptr;
}

const MarketCatalog::Instrument* MarketCatalog::find(const std::string& symbol, int source, int settlType,
                                                     int securityType) const {
    const std::string wanted = upper(trimmed(symbol));
    for (const auto& i : instruments_)
        if (i.source == source && i.settlType == settlType && i.securityType == securityType &&
            upper(i.symbol) == wanted)
            return &i;
    return nullptr;
}

// Compares topics exactly, letter case included, unlike the lookup by fields.
std::optional<std::size_t> MarketCatalog::indexOf(const std::string& topic) const {
    for (std::size_t n = 0; n < topics_.size(); ++n)
        if (topics_[n] == topic)
            return n;
    return std::nullopt;
}

// ---- messages from a quote -----------------------------------------------------------------

namespace {
template <typename M>
void identify(M& m, const MarketCatalog::Instrument& i) {
    m.set_symbol(i.symbol);
    m.set_settltype(i.settlType);
    m.set_securityexchange(i.source);
    m.set_securitytype(i.securityType);
}

// Levels go from best to deepest. A bid of 100 with spread 2 gives asks 102 to 106 and bids 100
// down to 96.
template <typename M>
void fillSides(M& m, const MarketCatalog::Instrument& i, const MarketCatalog::Quote& q) {
    for (int level = 0; level < MarketCatalog::Quote::kLevels; ++level) {
        auto* ask = m.add_asks();
        ask->set_price(i.priceOf(q.bid + q.spread + level));
        ask->set_size(q.askSizes[level]);
        ask->set_typebook(ASK);
        ask->set_symbol(i.symbol);
        ask->set_securityexchange(i.source);
    }
    // Bid levels stop above zero: no price of the book is ever nought or negative.
    for (int level = 0; level < MarketCatalog::Quote::kLevels && q.bid - level >= 1; ++level) {
        // A best bid of 3 ticks gives three levels, 3, 2 and 1, while the ask side keeps all five.
        auto* bid = m.add_bids();
        bid->set_price(i.priceOf(q.bid - level));
        bid->set_size(q.bidSizes[level]);
        bid->set_typebook(BID);
        bid->set_symbol(i.symbol);
        bid->set_securityexchange(i.source);
    }
}

// Trade and TradeGeneral share this body, so both forms of one print carry the same id and
// idGenerico.
template <typename T>
T printOf(const MarketCatalog::Instrument& i, const MarketCatalog::Quote& q, const google::protobuf::Timestamp& at) {
    T t;
    *t.mutable_t() = at;
    const double price = i.priceOf(q.last);
    t.set_price(price);
    t.set_qty(q.lastQty);
    t.set_amount(price * q.lastQty);
    // Derived from the print number, so a given print repeats the same codes: number 7 has buyer
    // "041" and seller "035".
    t.set_buyer(q.trades % 3 == 0 ? "035" : q.trades % 3 == 1 ? "041" : "058");
    t.set_seller(q.trades % 2 == 0 ? "041" : "035");
    t.set_id("T" + std::to_string(q.trades));
    // Books drop a trade whose idGenerico they have seen (an empty one included): one per print.
    t.set_idgenerico(MarketCatalog::topicOf(i) + "-" + std::to_string(q.trades));
    identify(t, i);
    return t;
}
}  // namespace

Snapshot MarketCatalog::snapshotOf(const Instrument& i, const Quote& q, const google::protobuf::Timestamp& at) {
    Snapshot s;
    fillSides(s, i, q);
    // The quote remembers just its latest print, so a snapshot holds one trade at most, and none
    // before the first.
    if (q.trades > 0)
        *s.add_trades() = tradeOf(i, q, at);
    *s.mutable_statistic() = statisticOf(i, q, at);
    s.set_id(topicOf(i));
    identify(s, i);
    return s;
}

// Carries the full ladder of both sides rather than changes since the last message.
IncrementalBook MarketCatalog::bookOf(const Instrument& i, const Quote& q) {
    IncrementalBook b;
    b.set_id(topicOf(i));
    identify(b, i);
    fillSides(b, i, q);
    return b;
}

Trade MarketCatalog::tradeOf(const Instrument& i, const Quote& q, const google::protobuf::Timestamp& at) {
    return printOf<Trade>(i, q, at);
}

TradeGeneral MarketCatalog::tradeGeneralOf(const Instrument& i, const Quote& q, const google::protobuf::Timestamp& at) {
    return printOf<TradeGeneral>(i, q, at);
}

Statistic MarketCatalog::keyOf(const Instrument& i) {
    Statistic s;
    s.set_id(topicOf(i));
    identify(s, i);
    return s;
}

Statistic MarketCatalog::statisticOf(const Instrument& i, const Quote& q, const google::protobuf::Timestamp& at) {
    Statistic s = keyOf(i);
    const double last = i.priceOf(q.last);
    const double previous = i.priceOf(q.previousClose);
    s.set_last(last);
    s.set_previusclose(previous);
    s.set_referencialprice(previous);
    // A percentage: 110 after a close of 100 gives 10. The test avoids dividing by zero for a
    // quote whose close was never set.
    s.set_delta(previous != 0 ? (last - previous) / previous * 100.0 : 0.0);
    // Compares whole ticks with the previous close, not with the trade before.
    s.set_tickdirecion(q.last > q.previousClose ? 1 : q.last < q.previousClose ? -1 : 0);
    s.set_bidpx(i.priceOf(q.bid));
    s.set_askpx(i.priceOf(q.bid + q.spread));
    s.set_bidqty(q.bidSizes[0]);
    s.set_askqty(q.askSizes[0]);
    // May fall between ticks: 1.00 and 1.01 give 1.005.
    s.set_medio((s.bidpx() + s.askpx()) / 2);
    s.set_open(i.priceOf(q.open));
    s.set_high(i.priceOf(q.high));
    s.set_low(i.priceOf(q.low));
    s.set_close(last);
    s.set_volume(q.volume);
    s.set_amount(q.amount);
    s.set_tradevolume(q.volume);
    s.set_tradequantity(static_cast<double>(q.trades));
    // Average price by volume; before anything has traded the last price stands in for a division
    // by zero.
    s.set_vwap(q.volume > 0 ? q.amount / q.volume : last);
    auto* candle = s.mutable_ohlcv();
    const bool kept = q.candleStart > 0;
    candle->set_open(kept ? i.priceOf(q.candleOpen) : s.open());
    candle->set_high(kept ? i.priceOf(q.candleHigh) : s.high());
    candle->set_low(kept ? i.priceOf(q.candleLow) : s.low());
    candle->set_close(last);
    // Volume counts the whole day, so the candle's share is the difference: 1500 now and 1200 at
    // its start give 300.
    candle->set_volume(kept ? q.volume - q.candleVolumeBefore : q.volume);
    candle->set_id(s.id());
    identify(*candle, i);
    // Stamped with its period's start: every statistic of a minute updates that minute's candle.
    const std::int64_t start = at.seconds() - ((at.seconds() % kCandleSeconds) + kCandleSeconds) % kCandleSeconds;
    candle->mutable_t()->set_seconds(kept ? q.candleStart : start);
    candle->mutable_t()->set_nanos(0);
    return s;
}

// Call it after `last` has moved and before the step's print is added to the volume, as
// MarketSimulator::advance does; otherwise that print would be missing from a new candle's volume.
void MarketCatalog::followCandle(Quote& q, const google::protobuf::Timestamp& at) {
    // Rounds down to the minute, before the epoch too: 125 gives 120 and -1 gives -60, where a
    // plain remainder would round towards zero.
    const std::int64_t start = at.seconds() - ((at.seconds() % kCandleSeconds) + kCandleSeconds) % kCandleSeconds;
    // A start of 0 means no candle is kept, so it never counts as a period to continue.
    if (q.candleStart == start && start > 0) {
        q.candleHigh = std::max(q.candleHigh, q.last);
        q.candleLow = std::min(q.candleLow, q.last);
        return;
    }
    q.candleStart = start;
    q.candleOpen = q.candleHigh = q.candleLow = q.last;
    q.candleVolumeBefore = q.volume;
}

// ---- fixed demo values -----------------------------------------------------------------------

MarketCatalog::Quote MarketCatalog::fixedQuote(const Instrument& i, int step) {
    // A bounded wave of whole ticks around the reference price.
    const std::int64_t base = i.ticksOf(i.price);
    // Stays within 8 ticks either way: step 0 gives 0, step 1 gives 5 and step 2 gives 8.
    const int ticks = static_cast<int>(std::lround(8 * std::sin(step * 0.7)));
    Quote q;
    q.step = static_cast<std::uint64_t>(step);
    q.previousClose = base;
    q.open = base;
    q.high = std::min(base + 8, i.highestLast());
    // Keeps low between 1 and high, which std::clamp below requires. A base of 3 with high 11
    // gives low 1.
    q.low = std::max<std::int64_t>(1, std::min(base, q.high) - 8);
    q.last = std::clamp<std::int64_t>(base + ticks, q.low, q.high);
    q.bid = q.last;
    q.spread = 1;
    for (int level = 0; level < Quote::kLevels; ++level) {
        q.askSizes[level] = 1000.0 * (level + 1) + 100.0 * (step % 7);
        q.bidSizes[level] = 900.0 * (level + 1) + 100.0 * (step % 5);
    }
    q.lastQty = 100.0 * (1 + step % 9);
    // Step 0 has no prints, so a snapshot made from it by snapshotOf would show no trade.
    q.trades = static_cast<std::uint64_t>(step);
    q.volume = 100000.0 + 100.0 * step;
    q.amount = q.volume * i.priceOf(q.last);
    return q;
}

Snapshot MarketCatalog::snapshot(const Instrument& i) const {
    auto q = fixedQuote(i, 0);
    // With a count of zero snapshotOf adds no trade, so the one appended below is the only one,
    // with id "T0".
    q.trades = 0;
    const auto now = TimeGenerator::getTimeProto();
    Snapshot s = snapshotOf(i, q, now);
    *s.add_trades() = tradeOf(i, q, now);
    return s;
}

IncrementalBook MarketCatalog::incrementalBook(const Instrument& i, int step) const {
    return bookOf(i, fixedQuote(i, step));
}

// The quote depends only on instrument and step, so book, trade and statistic of one step agree on
// prices; just the time stamp differs between calls.
Trade MarketCatalog::trade(const Instrument& i, int step) const {
    return tradeOf(i, fixedQuote(i, step), TimeGenerator::getTimeProto());
}

Statistic MarketCatalog::statistic(const Instrument& i, int step) const {
    return statisticOf(i, fixedQuote(i, step), TimeGenerator::getTimeProto());
}
