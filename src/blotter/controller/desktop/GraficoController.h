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

    // Puts the chart into the container and shows the instrument last chosen in a portfolio;
    // the constructor does it, and a later call changes nothing.
    void initialize();
    // The chart in the colours of the day or the night style; it follows the switch by itself.
    void setDayMode(bool day);
    bool dayMode() const { return dayMode_; }
    void loadInitialContent();
    // Shows and follows the candles of a subscription (its market-data topic).
    void showInstrument(const std::string& topic, const QString& symbol);
    const std::string& topic() const { return topic_; }

    // The chart's view asks for its scene, which follows the view's own size: reported as it is,
    // the desktop's panes grew with each new layout. The page takes the height its pane gives.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();

    std::unique_ptr<Ui::GraficoView> ui_;
    QChartView* chartView_ = nullptr;
    QChart* chart_ = nullptr;
    QCandlestickSeries* series_ = nullptr;
    std::string topic_;
    QTimer redraw_;
    bool dayMode_ = false;
};
