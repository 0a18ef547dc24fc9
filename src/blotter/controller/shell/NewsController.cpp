#include "blotter/controller/shell/NewsController.h"

#include "blotter/Repository.h"
#include "module/protocolbuff/generator/TimeGenerator.h"
#include "ui_News.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/MessageUtils.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QDateTime>
#include <QtCore/QSortFilterProxyModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <algorithm>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.NewsController");
    return l;
}

}  // namespace

// The rows of the window's copy; plain texts only.
class NewsController::Model : public QAbstractTableModel {
public:
    explicit Model(QObject* parent) : QAbstractTableModel(parent) {}

    const std::vector<messages::News>& rows() const { return rows_; }
    void setRows(std::vector<messages::News> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case horaColumn:
            return QStringLiteral("Hora");
        case textoColumn:
            return QStringLiteral("Texto");
        case lineoftextColumn:
            return QStringLiteral("Line of Text");
        case securityExchangeColumn:
            return QStringLiteral("Security Exchange");
        default:
            return {};
        }
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()))
            return {};
        const auto& n = rows_[static_cast<std::size_t>(index.row())];
        if (role == SortRole && index.column() == horaColumn)
            return QVariant::fromValue<qlonglong>(TimeGenerator::toEpochMillis(n.t()));
        if (role != Qt::DisplayRole && role != SortRole)
            return {};
        switch (index.column()) {
        case horaColumn:
            return horaText(n.t());
        case textoColumn:
            return QString::fromStdString(n.texto());
        case lineoftextColumn:
            return QString::fromStdString(n.lineoftext());
        case securityExchangeColumn:
            return securityExchangeText(n.securityexchange());
        default:
            return {};
        }
    }

private:
    std::vector<messages::News> rows_;
};

NewsController::NewsController(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::News>()) {
    ui_->setupUi(this);
    setWindowTitle(QString());
    model_ = new Model(this);
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(SortRole);
    auto* table = ui_->newsTableView;
    table->setModel(proxy_);
    auto* header = table->horizontalHeader();
    for (int c = 0; c < ColumnCount; ++c)
        header->resizeSection(c, 200);
    // Arrival order until the user clicks a header.
    table->setSortingEnabled(true);
    header->setSortIndicatorClearable(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    proxy_->sort(-1);
    copyNews();
}

NewsController::~NewsController() = default;

const std::vector<messages::News>& NewsController::newsList() const { return model_->rows(); }

void NewsController::copyNews() {
    logAndContinue(log(), "copyNews", [&] { model_->setRows(Repository::newsList()); });
}

QString NewsController::horaText(const google::protobuf::Timestamp& t) {
    return QDateTime::fromMSecsSinceEpoch(TimeGenerator::toEpochMillis(t), Repository::zoneID())
        .toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString NewsController::securityExchangeText(int number) {
    return QString::fromStdString(
        MessageUtils::enumName(google::protobuf::GetEnumDescriptor<messages::SecurityExchangeMarketData>(), number));
}
