/*
 * Fills a sortable news table once, in the constructor: rows go from the Repository into the
 * model, and the view reads them through a sorting proxy, so a click on a header never reorders
 * newsList().
 */
#include "blotter/controller/shell/NewsController.h"

#include "blotter/Repository.h"
#include "blotter/model/market/NewsTableModel.h"
#include "ui_News.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QSortFilterProxyModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.NewsController");
    return l;
}

}  // namespace

NewsController::NewsController(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::News>()) {
    ui_->setupUi(this);
    model_ = new NewsTableModel(Repository::zoneID(), this);
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(NewsTableModel::SortRole);
    auto* table = ui_->newsTableView;
    table->setModel(proxy_);
    auto* header = table->horizontalHeader();
    for (int c = 0; c < NewsTableModel::ColumnCount; ++c)
        header->resizeSection(c, 200);
    // A headline longer than its column wraps; its row grows to show all of it.
    table->setWordWrap(true);
    // Heights follow the wrapped text, so rows get taller when a column is narrowed.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Arrival order until the user clicks a header.
    table->setSortingEnabled(true);
    header->setSortIndicatorClearable(true);
    // Enabling sorting above sorts at once by the header's current indicator. Section -1 clears
    // that indicator, and sort(-1) puts the proxy back in source order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    proxy_->sort(-1);
    copyNews();
}

NewsController::~NewsController() = default;

const std::vector<messages::News>& NewsController::newsList() const { return model_->rows(); }

void NewsController::copyNews() {
    logAndContinue(log(), "copyNews", [&] { model_->setRows(Repository::newsList()); });
}
