#pragma once

#include "blotter/model/market/CandleHistory.h"

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <memory>
#include <string>

class QCandlestickSeries;
class QChart;
class QChartView;
namespace Ui {
class GraficoView;
}

// The chart page (view "GraficoView"): the candles of one instrument as the statistics bring
// them (CandleHistory), drawn locally with Qt Charts; nothing is fetched from anywhere. It
// follows its instrument's candles while it lives. UI thread only.
class GraficoController : public QWidget {
    Q_OBJECT
public:
    explicit GraficoController(QWidget* parent = nullptr);
    ~GraficoController() override;

    QWidget* webViewContainer() const;
    QChartView* chartView() const { return chartView_; }
    QCandlestickSeries* candles() const { return series_; }

    // Puts the chart into the container and shows the instrument last chosen in a portfolio.
    void initialize();
    void loadInitialContent();
    // Shows and follows the candles of a subscription (its market-data topic).
    void showInstrument(const std::string& topic, const QString& symbol);
    const std::string& topic() const { return topic_; }

private:
    void redraw();

    std::unique_ptr<Ui::GraficoView> ui_;
    QChartView* chartView_ = nullptr;
    QChart* chart_ = nullptr;
    QCandlestickSeries* series_ = nullptr;
    std::string topic_;
    QTimer redraw_;
};
