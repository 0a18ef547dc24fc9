// CAF before Qt: its headers use names that Qt defines as macros.
#include <caf/send.hpp>

#include "blotter/controller/MarketDataPortfolioViewController.h"

#include "blotter/Repository.h"
#include "blotter/controller/LanzadorController.h"
#include "blotter/controller/PortfolioStatisticsModel.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "blotter/model/BookVO.h"
#include "blotter/model/StatisticVO.h"
#include "module/protocolbuff/tcp/DecodedMessage.h"
#include "ui_MarketDataPortfolioView.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.MarketDataPortfolioViewController");
    return l;
}

std::optional<messages::Statistic>& lastSelected() {
    static std::optional<messages::Statistic> s;
    return s;
}

}  // namespace

MarketDataPortfolioViewController::MarketDataPortfolioViewController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::MarketDataPortfolioView>()) {
    ui_->setupUi(this);
    model_ = new PortfolioStatisticsModel(this);
    auto* table = ui_->marketDataStatisticsTable;
    table->setModel(model_);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(22);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setDefaultSectionSize(110);
    table->setAlternatingRowColors(true);
    connect(table, &QTableView::clicked, this, [this](const QModelIndex& index) { rowClicked(index.row()); });
    for (int i = 0; i <= messages::SecurityExchangeMarketData_MAX; ++i)
        if (messages::SecurityExchangeMarketData_IsValid(i))
            ui_->cbMarket->addItem(QString::fromStdString(messages::SecurityExchangeMarketData_Name(
                                       static_cast<messages::SecurityExchangeMarketData>(i))),
                                   i);
    ui_->cbMarket->setCurrentIndex(ui_->cbMarket->findData(static_cast<int>(messages::BCS)));
    placeholder_ = new QLabel(table->viewport());
    placeholder_->setObjectName(QStringLiteral("placeholder"));
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->hide();
    auto* overlay = new QVBoxLayout(table->viewport());
    overlay->addWidget(placeholder_);
    auto follow = [this] { updatePlaceholder(); };
    connect(model_, &QAbstractItemModel::rowsInserted, this, follow);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(model_, &QAbstractItemModel::modelReset, this, follow);
}

MarketDataPortfolioViewController::~MarketDataPortfolioViewController() = default;

std::vector<StatisticVO*> MarketDataPortfolioViewController::data() const { return model_->rows(); }
QTableView* MarketDataPortfolioViewController::marketDataStatisticsTable() const {
    return ui_->marketDataStatisticsTable;
}
QPushButton* MarketDataPortfolioViewController::btnRemover() const { return ui_->btnRemover; }

void MarketDataPortfolioViewController::clearData() {
    model_->clear();
    loadedKeys_.clear();
}

std::string MarketDataPortfolioViewController::topicOf(const StatisticVO* row) {
    if (!row)
        return {};
    const auto statistic = row->getStatistic();
    return statistic ? TopicGenerator::getTopicMKD(*statistic) : std::string();
}

void MarketDataPortfolioViewController::addModelVo(const BookVO* book) {
    try {
        if (!book || !book->getStatisticVO() || !book->getStatisticVO()->getStatistic())
            return;
        StatisticVO* row = book->getStatisticVO();
        const std::string topic = topicOf(row);
        if (!loadedKeys_.insert(topic).second)
            return;
        model_->append(row);
        refresh();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "addModelVo error {}", e.what());
    }
}

void MarketDataPortfolioViewController::removeModelVo(StatisticVO* row) {
    try {
        if (!row || !row->getStatistic())
            return;
        loadedKeys_.erase(topicOf(row));
        model_->removeAt(model_->indexOf(row));
        refresh();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "removeModelVo error {}", e.what());
    }
}

void MarketDataPortfolioViewController::removeTopic(const std::string& topic) {
    if (!containsTopic(topic))
        return;
    for (StatisticVO* row : data())
        if (topicOf(row) == topic) {
            removeModelVo(row);
            return;
        }
}

void MarketDataPortfolioViewController::onClick(StatisticVO* row) {
    try {
        ui_->btnRemover->setEnabled(true);
        if (!row)
            return;
        if (const auto statistic = row->getStatistic())
            setValueSubscribe(*statistic);
        refresh();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

void MarketDataPortfolioViewController::rowClicked(int index) {
    try {
        StatisticVO* row = model_->rowAt(index);
        onClick(row);
        if (row)
            if (const auto statistic = row->getStatistic())
                replayStatistic(*statistic);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "Click en tabla: error procesando selección {}", e.what());
    }
}

void MarketDataPortfolioViewController::setValueSubscribe(const messages::Statistic& statistic) {
    lastSelected() = statistic;
    if (auto* ticket = LanzadorController::current())
        ticket->setFormByStatistic(statistic);
}

void MarketDataPortfolioViewController::replayStatistic(const messages::Statistic& statistic) {
    const caf::actor actor = Repository::clientActor();
    if (!actor)
        return;
    caf::anon_send(actor, MessagePtr(std::make_shared<const messages::Statistic>(statistic)));
}

void MarketDataPortfolioViewController::refresh() { model_->refresh(); }

StatisticVO* MarketDataPortfolioViewController::selectFirstRow() {
    auto* table = ui_->marketDataStatisticsTable;
    if (model_->rowCount() > 0)
        table->selectRow(0);
    return selectedRow();
}

void MarketDataPortfolioViewController::chooseFirstRow() {
    StatisticVO* row = selectFirstRow();
    onClick(row);
    if (row)
        if (const auto statistic = row->getStatistic())
            replayStatistic(*statistic);
}

StatisticVO* MarketDataPortfolioViewController::selectedRow() const {
    const auto rows = ui_->marketDataStatisticsTable->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : model_->rowAt(rows.first().row());
}

void MarketDataPortfolioViewController::reduceToTable(const QString& placeholder) {
    ui_->addForm->hide();
    ui_->newsPane->hide();
    ui_->marketDataStatisticsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    placeholder_->setText(placeholder);
    updatePlaceholder();
}

void MarketDataPortfolioViewController::updatePlaceholder() {
    const bool show = !placeholder_->text().isEmpty() && model_->rowCount() == 0;
    placeholder_->setVisible(show);
}

std::optional<messages::Statistic> MarketDataPortfolioViewController::lastSelectedStatistic() { return lastSelected(); }

void MarketDataPortfolioViewController::setLastSelectedStatistic(const std::optional<messages::Statistic>& statistic) {
    lastSelected() = statistic;
}
