#include "blotter/controller/desktop/GraficoController.h"

#include "blotter/Repository.h"
#include "blotter/controller/watch/MarketDataPortfolioViewController.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "ui_GraficoView.h"

#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QCandlestickSeries>
#include <QtCharts/QCandlestickSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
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
    redraw_.setInterval(0);
    connect(&redraw_, &QTimer::timeout, this, [this] { logAndContinue(log(), "redraw", [this] { redraw(); }); });
    connect(&CandleHistory::instance(), &CandleHistory::candlesChanged, this, [this](const std::string& topic) {
        if (topic == topic_)
            redraw_.start();
    });
    initialize();
}

GraficoController::~GraficoController() {
    if (!topic_.empty())
        CandleHistory::instance().unwatch(topic_);
}

QWidget* GraficoController::webViewContainer() const { return ui_->webViewContainer; }

void GraficoController::initialize() {
    chart_ = new QChart();
    chart_->legend()->hide();
    chart_->setLocalizeNumbers(true);
    series_ = new QCandlestickSeries();
    series_->setIncreasingColor(QColor(0x23, 0xa1, 0x26));
    series_->setDecreasingColor(QColor(0xdb, 0x29, 0x2b));
    chart_->addSeries(series_);
    // One category per candle, named by its time of day in the market's zone.
    auto* time = new QBarCategoryAxis();
    time->setTitleText(QStringLiteral("Hora"));
    time->setTruncateLabels(false);
    // Upright, a day of minutes would run into each other.
    time->setLabelsAngle(-90);
    auto* price = new QValueAxis();
    price->setLabelFormat(QStringLiteral("%.2f"));
    price->setTitleText(QStringLiteral("Precio"));
    price->setTruncateLabels(false);
    chart_->addAxis(time, Qt::AlignBottom);
    chart_->addAxis(price, Qt::AlignLeft);
    series_->attachAxis(time);
    series_->attachAxis(price);
    chartView_ = new QChartView(chart_, ui_->webViewContainer);
    chartView_->setObjectName(QStringLiteral("chartView"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    ui_->containerLayout->addWidget(chartView_);
    loadInitialContent();
}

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
    series_->clear();
    const auto candles = CandleHistory::instance().candles(topic_);
    if (candles.empty())
        return;
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    QList<QCandlestickSet*> sets;
    QStringList times;
    const auto zone = Repository::zoneID();
    for (const auto& c : candles) {
        times << QDateTime::fromMSecsSinceEpoch(c.nanos / 1000000, zone).toString(QStringLiteral("HH:mm"));
        sets << new QCandlestickSet(c.open, c.high, c.low, c.close, static_cast<qreal>(c.nanos / 1000000));
        low = std::min(low, c.low);
        high = std::max(high, c.high);
    }
    series_->append(sets);
    auto* time = qobject_cast<QBarCategoryAxis*>(chart_->axes(Qt::Horizontal).value(0));
    auto* price = qobject_cast<QValueAxis*>(chart_->axes(Qt::Vertical).value(0));
    if (time) {
        time->clear();
        time->append(times);
    }
    if (price) {
        const double margin = std::max((high - low) * 0.05, std::abs(high) * 0.001);
        price->setRange(low - margin, high + margin);
    }
}
