/*
 * Draws one instrument's candles with Qt Charts and redraws them when CandleHistory signals a
 * change for the topic on show. initialize() builds the series, axes and view once, and
 * showInstrument() moves the watch to the new topic and draws straight away. Later changes and
 * resizes only start a zero-delay timer, so that many of them end in one redraw(). Each redraw
 * starts from an empty series and sets both axis ranges from the candles it finds.
 */
#include "blotter/controller/desktop/GraficoController.h"

#include "blotter/Repository.h"
#include "blotter/model/UserModel.h"
#include "blotter/controller/watch/MarketDataPortfolioViewController.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "ui_GraficoView.h"

#include <QtCharts/QCandlestickSeries>
#include <QtCharts/QCandlestickSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QValueAxis>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.GraficoController");
    return l;
}

}  // namespace

GraficoController::GraficoController(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::GraficoView>()) {
    ui_->setupUi(this);
    // A burst of statistics redraws once.
    redraw_.setSingleShot(true);
    // Zero delay means the timer fires once the pending events are handled. Starting it again
    // before then only restarts it, so ten changes in a row cost one redraw.
    redraw_.setInterval(0);
    connect(&redraw_, &QTimer::timeout, this, [this] { logAndContinue(log(), "redraw", [this] { redraw(); }); });
    connect(&CandleHistory::instance(), &CandleHistory::candlesChanged, this, [this](const std::string& topic) {
        if (topic == topic_)
            redraw_.start();
    });
    initialize();
}

// Gives back the one watch that showInstrument() holds for the current topic; an empty topic never
// had one.
GraficoController::~GraficoController() {
    if (!topic_.empty())
        CandleHistory::instance().unwatch(topic_);
}

QWidget* GraficoController::webViewContainer() const { return ui_->webViewContainer; }

// chartView_ doubles as the mark that the chart is built, so a second call adds no second view and
// no second connection to dayModeChanged.
void GraficoController::initialize() {
    // Built once: the page's owner may call this again.
    if (chartView_)
        return;
    // Created without a parent: the QChartView below takes ownership of the chart, and the chart
    // owns the series and axes added to it.
    chart_ = new QChart();
    chart_->legend()->hide();
    chart_->setLocalizeNumbers(true);
    series_ = new QCandlestickSeries();
    chart_->addSeries(series_);
    // Candles stand at their times; the axis labels a few of them, upright and readable, in the
    // market's zone (see redraw).
    auto* time = new QDateTimeAxis();
    time->setTitleText(QStringLiteral("Hora"));
    time->setFormat(QStringLiteral("HH:mm"));
    time->setTruncateLabels(false);
    auto* price = new QValueAxis();
    price->setLabelFormat(QStringLiteral("%.2f"));
    price->setTitleText(QStringLiteral("Precio"));
    price->setTruncateLabels(false);
    // An axis must belong to the chart before a series can attach to it, so both are added first.
    chart_->addAxis(time, Qt::AlignBottom);
    chart_->addAxis(price, Qt::AlignLeft);
    series_->attachAxis(time);
    series_->attachAxis(price);
    chartView_ = new QChartView(chart_, ui_->webViewContainer);
    chartView_->setObjectName(QStringLiteral("chartView"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    ui_->containerLayout->addWidget(chartView_);
    setDayMode(Repository::dayMode());
    connect(&UserModel::instance(), &UserModel::dayModeChanged, this,
            [this](bool day) { logAndContinue(log(), "dayMode", [&] { setDayMode(day); }); });
    // Comes last because showing an instrument draws at once, and redraw() needs the series and
    // both axes.
    loadInitialContent();
}

// Needs the chart, its axes, the series and the view, so initialize() calls it only after building
// them. The pen, which draws the outline and wicks, changes with the style.
void GraficoController::setDayMode(bool day) {
    // The colours of the style's sheets: the night's dark background and light text, the day's
    // white chart with dark text. The candles keep their green and red.
    const QColor background = day ? QColor(Qt::white) : QColor(0x16, 0x1a, 0x1f);
    const QColor text = day ? QColor(0x40, 0x40, 0x40) : QColor(0xe6, 0xe6, 0xe6);
    const QColor grid = day ? QColor(0xe0, 0xe0, 0xe0) : QColor(0x3b, 0x3f, 0x4d);
    const QColor line = day ? QColor(0xa0, 0xa0, 0xa0) : QColor(0x5a, 0x5f, 0x6e);
    chart_->setBackgroundBrush(background);
    chart_->setBackgroundRoundness(0);
    chart_->setPlotAreaBackgroundVisible(false);
    chart_->setTitleBrush(text);
    for (auto* axis : chart_->axes()) {
        axis->setLabelsBrush(text);
        axis->setTitleBrush(text);
        axis->setGridLineColor(grid);
        axis->setLinePenColor(line);
    }
    chartView_->setBackgroundBrush(background);
    series_->setIncreasingColor(QColor(0x23, 0xa1, 0x26));
    series_->setDecreasingColor(QColor(0xdb, 0x29, 0x2b));
    series_->setPen(QPen(day ? QColor(0x40, 0x40, 0x40) : QColor(0xb0, 0xb0, 0xb0)));
    dayMode_ = day;
}

// With no statistic selected yet, the chart stays empty and topic_ stays blank until
// showInstrument() is called.
void GraficoController::loadInitialContent() {
    logAndContinue(log(), "loadInitialContent", [this] {
        BLOG_INFO(log(), "carga de grafico ");
        if (const auto statistic = MarketDataPortfolioViewController::lastSelectedStatistic())
            showInstrument(TopicGenerator::getTopicMKD(*statistic), QString::fromStdString(statistic->symbol()));
    });
}

void GraficoController::showInstrument(const std::string& topic, const QString& symbol) {
    // Only the instrument on the chart has its candles' changes signalled.
    auto& history = CandleHistory::instance();
    // Watch and unwatch stay paired: showing the same topic again adds no second watch, while the
    // title and candles are still refreshed.
    if (topic != topic_) {
        history.watch(topic);
        if (!topic_.empty())
            history.unwatch(topic_);
    }
    topic_ = topic;
    chart_->setTitle(symbol);
    redraw();
}

void GraficoController::redraw() {
    // Clearing also deletes the old candle sets, which the series owns. With no candles for the
    // topic the method ends here, leaving an empty plot with its previous axis ranges.
    series_->clear();
    const auto candles = CandleHistory::instance().candles(topic_);
    if (candles.empty())
        return;
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    // The axis writes times in the machine's zone: each candle stands where its market time
    // reads there.
    const auto zone = Repository::zoneID();
    const auto local = QTimeZone::systemTimeZone();
    // Shifts a time by the difference between the two zones' offsets at that moment. With the
    // market at UTC-4 and the machine at UTC, 14:00 UTC moves by -14,400,000 ms and reads 10:00,
    // the market's hour.
    auto shown = [&](std::int64_t ms) {
        const auto at = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
        return ms + 1000LL * (zone.offsetFromUtc(at) - local.offsetFromUtc(at));
    };
    QList<QCandlestickSet*> sets;
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = std::numeric_limits<qint64>::lowest();
    qint64 step = std::numeric_limits<qint64>::max();
    qint64 previous = 0;
    for (const auto& c : candles) {
        const qint64 x = shown(c.nanos / 1000000);
        // Finds the smallest gap between neighbouring candles; equal times are skipped, so the
        // step is never zero. Candles at 0, 60000 and 180000 ms give gaps of 60000 and 120000,
        // hence a step of 60000.
        if (!sets.isEmpty() && x > previous)
            step = std::min(step, x - previous);
        previous = x;
        sets << new QCandlestickSet(c.open, c.high, c.low, c.close, static_cast<qreal>(x));
        first = std::min(first, x);
        last = std::max(last, x);
        low = std::min(low, c.low);
        high = std::max(high, c.high);
    }
    // No gap was found, as with a single candle: one minute is used, giving an axis two minutes
    // wide with the candle in the middle.
    if (step == std::numeric_limits<qint64>::max())
        step = 60000;
    series_->append(sets);
    if (auto* time = qobject_cast<QDateTimeAxis*>(chart_->axes(Qt::Horizontal).value(0))) {
        // One step of room on each side keeps the first and last candles from being cut at the
        // edges.
        time->setRange(QDateTime::fromMSecsSinceEpoch(first - step), QDateTime::fromMSecsSinceEpoch(last + step));
        // About one label per 80 pixels, never more than the candles.
        const int room = std::max(2, static_cast<int>(chart_->plotArea().width() / 80));
        time->setTickCount(std::clamp(static_cast<int>(sets.size()) + 1, 2, room));
    }
    if (auto* price = qobject_cast<QValueAxis*>(chart_->axes(Qt::Vertical).value(0))) {
        // The second term keeps some height when prices are flat. From 90 to 110 the margin is 1,
        // so the axis runs from 89 to 111; with every price at 100 it is 0.1, so it runs from 99.9
        // to 100.1.
        const double margin = std::max((high - low) * 0.05, std::abs(high) * 0.001);
        price->setRange(low - margin, high + margin);
    }
}

QSize GraficoController::sizeHint() const { return {QWidget::sizeHint().width(), 0}; }
QSize GraficoController::minimumSizeHint() const { return {QWidget::minimumSizeHint().width(), 0}; }

// Goes through the timer as well, so dragging a border does not rebuild the candles for every
// resize event.
void GraficoController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The number of time labels follows the width.
    redraw_.start();
}
