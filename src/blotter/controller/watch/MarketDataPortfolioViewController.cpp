/*
 * Shows one portfolio's market statistics as a sortable grid and passes the user's additions and
 * removals on to the watch-list desk. Rows go from the books through addModelVos into model_, then
 * through the sort proxy and the row hold to the table, so a table index has to be mapped back
 * through both layers before it names a model row. loadedKeys_ keeps the topics of the rows let
 * in, so that a topic is not listed twice. A clicked row becomes the last selection, one value
 * shared by all grids, and is announced with statisticPicked. Column order, widths and visibility
 * are stored as the user changes them.
 */
#include "blotter/controller/watch/MarketDataPortfolioViewController.h"
#include "blotter/controller/widgets/RowHold.h"
#include "blotter/controller/widgets/TableText.h"
#include "blotter/controller/widgets/GridLines.h"

#include "blotter/controller/widgets/BlinkingColoredCell.h"

#include "blotter/Repository.h"
#include "blotter/utils/StoreNotice.h"
#include "blotter/desk/WatchListDesk.h"
#include "blotter/controller/widgets/ColumnFit.h"
#include "blotter/controller/widgets/WindowsInSight.h"
#include "blotter/controller/orders/OrderCellDelegate.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/utils/ColumnConfig.h"
#include "blotter/utils/Notifier.h"
#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "blotter/model/market/PortfolioStatisticsModel.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/model/market/StatisticVO.h"
#include "ui_MarketDataPortfolioView.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QSettings>
#include <QtCore/QSortFilterProxyModel>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.MarketDataPortfolioViewController");
    return l;
}

// One value for the whole process, not one per grid: a click in one grid also changes what the
// rowsRemoved handler of another compares with. Empty until a statistic is picked or set.
std::optional<messages::Statistic>& lastSelected() {
    static std::optional<messages::Statistic> s;
    return s;
}

}  // namespace

// The order of the steps matters: setupUi makes the widgets the rest reaches through ui_, and fit_
// has to exist before restoreHeader hands it the saved widths. id_ is drawn once per grid, and
// deletePorfolio passes it to the desk.
MarketDataPortfolioViewController::MarketDataPortfolioViewController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::MarketDataPortfolioView>()), id_(IDGenerator::getID()) {
    ui_->setupUi(this);
    model_ = new PortfolioStatisticsModel(this);
    // Found out of sight at a change, the grid stops following its rows until it is back: the
    // statistics nothing else shows then wait for the hidden models' tick, not every frame.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
        // The callback may run after the model is gone, so it holds the model by a QPointer and
        // tests it first.
        if (WindowsInSight::catchUpWhenSeen(this, model_, [model = QPointer<PortfolioStatisticsModel>(model_)] {
                if (model)
                    model->setFollowing(true);
            }))
            model_->setFollowing(false);
    });
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(model_);
    // The proxy orders rows by what the model gives for SortRole, so a cell may sort by something
    // other than the text it shows.
    sorted_->setSortRole(PortfolioStatisticsModel::SortRole);
    sorted_->setSortCaseSensitivity(Qt::CaseInsensitive);
    // A busy feed changes every row many times a second: the rows are sorted again when rows
    // come or go, the user sorts, or the model's coalesced change touches the sorted column.
    sorted_->setDynamicSortFilter(false);
    auto* table = ui_->marketDataStatisticsTable;
    // A re-sort by a live column waits while the trader's pointer rests on the rows.
    hold_ = RowHold::install(table, sorted_,
                             [this](const QModelIndex& row) {
                                 // The hold knows a row by its topic, which does not depend on the
                                 // row's place. The index comes from the sorted proxy, so one
                                 // mapping is enough to reach the model here.
                                 const StatisticVO* vo = model_->rowAt(sorted_->mapToSource(row).row());
                                 return vo ? QString::fromStdString(topicOf(vo)) : QString();
                             },
                             {QStringLiteral("instrumento nuevo"), QStringLiteral("instrumentos nuevos")});
    table->setSortingEnabled(true);
    // The saved header carries order and widths but no sort, so a new grid starts by symbol.
    table->sortByColumn(PortfolioStatisticsModel::SymbolColumn, Qt::AscendingOrder);
    // selectedRow reads only the first selected row and relies on there being at most one.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(22);
    table->setAlternatingRowColors(true);
    // Its scroll bar keeps its place whether the rows fill the view or not: the columns never
    // widen or narrow under the mouse as rows come and go.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* header = table->horizontalHeader();
    header->setSectionsMovable(true);
    // Default widths are set before buildColumnMenu connects sectionResized, so they are not
    // stored as the user's own.
    for (int c = 0; c < PortfolioStatisticsModel::ColumnCount; ++c)
        header->resizeSection(c, PortfolioStatisticsModel::columns()[static_cast<std::size_t>(c)].width);
    drawCellsWithoutShaping(table);
    drawGridOnce(table);
    // Draws the columns that have no delegate of their own; the column delegate set below takes
    // precedence for the imbalance.
    table->setItemDelegate(new OrderCellDelegate(table));
    fit_ = ColumnFit::install(table);
    // A change of a row's imbalance flashes its cell.
    table->setItemDelegateForColumn(PortfolioStatisticsModel::ImbalanceColumn, new BlinkingColoredCell(model_, table));
    connect(table, &QTableView::clicked, this, &MarketDataPortfolioViewController::rowClicked);

    // Each entry carries its enum number as item data, which addSymbol casts back to the enum.
    for (auto settl : {messages::CASH, messages::NEXT_DAY, messages::T2})
        ui_->settlType->addItem(QString::fromStdString(messages::SettlType_Name(settl)), static_cast<int>(settl));
    // T2 is found by its data and not by its place, so the default survives a new order of the
    // list above.
    ui_->settlType->setCurrentIndex(ui_->settlType->findData(static_cast<int>(messages::T2)));
    for (auto type : {messages::CS, messages::CFI, messages::MON})
        ui_->securityType->addItem(QString::fromStdString(messages::SecurityType_Name(type)), static_cast<int>(type));
    ui_->securityType->setCurrentIndex(0);
    // A grid made after the user record takes its markets from it; later records refill them.
    if (const auto user = Repository::user())
        fillMarkets(*user);
    connect(&UserModel::instance(), &UserModel::userChanged, this,
            [this](const messages::User& user) { logAndContinue(log(), "fillMarkets", [&] { fillMarkets(user); }); });
    connect(ui_->cbMarket, &QComboBox::currentIndexChanged, this,
            [this] { logAndContinue(log(), "marketChanged", [this] { marketChanged(); }); });
    connect(ui_->txtSymbol, &QLineEdit::textChanged, this, [this](const QString& text) {
        static const QLocale esCL(QLocale::Spanish, QLocale::Chile);
        const QString upper = esCL.toUpper(text);
        // setText fires textChanged again; the second pass finds the text already in capitals and
        // stops there. "usd/clp" becomes "USD/CLP" in one extra pass.
        if (upper != text) {
            // setText moves the cursor to the end, so the place is kept and put back; otherwise
            // typing in the middle of a symbol would jump.
            const int at = ui_->txtSymbol->cursorPosition();
            ui_->txtSymbol->setText(upper);
            ui_->txtSymbol->setCursorPosition(at);
        }
    });
    connect(ui_->btnAgregar, &QPushButton::clicked, this,
            [this] { logAndContinue(log(), "addSymbol", [this] { addSymbol(); }); });
    connect(ui_->btnRemover, &QPushButton::clicked, this,
            [this] { logAndContinue(log(), "removeSymbol", [this] { removeSymbol(); }); });
    connect(ui_->btnEliminar, &QPushButton::clicked, this,
            [this] { logAndContinue(log(), "deletePorfolio", [this] { deletePorfolio(); }); });

    buildColumnMenu();
    // Runs with the header's signals already connected; restoring_ is what keeps its moves from
    // being saved again.
    restoreHeader();

    // A child of the viewport, so it lies over the rows' area and not over the header. The layout
    // below keeps it filling that area as the table is resized.
    placeholder_ = new QLabel(table->viewport());
    placeholder_->setObjectName(QStringLiteral("placeholder"));
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->hide();
    auto* overlay = new QVBoxLayout(table->viewport());
    overlay->addWidget(placeholder_);
    // Repeats the sort the header shows. With dynamic sorting on, the proxy would ignore a sort by
    // an unchanged column and order; with it off, as here, each call sorts anew.
    auto resort = [this] {
        auto* header = ui_->marketDataStatisticsTable->horizontalHeader();
        sorted_->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    };
    // A row taken out moves the highlight to a neighbour: only the row the ticket shows (the one
    // last chosen) stays highlighted.
    connect(sorted_, &QAbstractItemModel::rowsRemoved, this, [this] {
        logAndContinue(log(), "rowsRemoved", [this] {
            const StatisticVO* row = selectedRow();
            const auto shown = lastSelected();
            // Compared by topic and not by pointer, because the last selection is a copied message
            // and may come from another grid.
            if (row && shown && topicOf(row) == TopicGenerator::getTopicMKD(*shown))
                return;
            auto* selection = ui_->marketDataStatisticsTable->selectionModel();
            selection->clearSelection();
            // clearSelection leaves the current index where it was, so that is reset too; NoUpdate
            // keeps this call from selecting anything.
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        });
    });
    // The proxy connected itself to the model earlier, in setSourceModel, so it already knows the
    // new rows when this sorts.
    connect(model_, &QAbstractItemModel::rowsInserted, this, resort);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, resort);
    // The sort mark stays true as the market moves (and as an instrument is named late): a
    // change that reaches the sorted column sorts again, at most once per coalesced flush.
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this, resort](const QModelIndex& from, const QModelIndex& to) {
                const int sortedBy = ui_->marketDataStatisticsTable->horizontalHeader()->sortIndicatorSection();
                // The changed range includes both ends: with the grid sorted by column 4, a change
                // of columns 2 to 6 sorts again and one of 5 to 6 does not. A negative section
                // means that no column is sorted.
                if (sortedBy >= 0 && from.column() <= sortedBy && sortedBy <= to.column())
                    resort();
            });
    auto follow = [this] { updatePlaceholder(); };
    connect(model_, &QAbstractItemModel::rowsInserted, this, follow);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(model_, &QAbstractItemModel::modelReset, this, follow);
}

// Applies the stored visibility, makes one checkable entry per column and connects the header's
// changes to their saving. Entries are made in logical column order, so columnActions_ is indexed
// by column wherever the user has moved it.
void MarketDataPortfolioViewController::buildColumnMenu() {
    auto* table = ui_->marketDataStatisticsTable;
    auto* header = table->horizontalHeader();
    columnMenu_ = new QMenu(this);
    columnMenu_->setObjectName(QStringLiteral("columnMenu"));
    const auto config = Repository::getColumnConfig();
    const auto& fields = ColumnConfig::fields();
    // Settings first, then the entries: building the menu writes nothing.
    logAndContinue(log(), "Error aplicando visibilidades iniciales de columnas", [&] {
        // Hiding a section resizes it to zero. sectionResized is not connected yet, so this pass
        // does not reach saveHeader.
        for (int c = 0; c < PortfolioStatisticsModel::ColumnCount; ++c)
            header->setSectionHidden(c, !((*config).*fields[static_cast<std::size_t>(c)].flag));
    });
    for (int c = 0; c < PortfolioStatisticsModel::ColumnCount; ++c) {
        auto* action = columnMenu_->addAction(model_->headerData(c, Qt::Horizontal).toString());
        action->setCheckable(true);
        // Read back from the header and not from the settings, so the tick agrees with the screen
        // even if the step above stopped part-way.
        action->setChecked(!header->isSectionHidden(c));
        connect(action, &QAction::toggled, this, [this, c](bool shown) {
            logAndContinue(log(), "Error guardando configuración de columnas", [&] { setColumnShown(c, shown); });
        });
        columnActions_.push_back(action);
    }
    columnMenu_->addSeparator();
    auto* reset = columnMenu_->addAction(QStringLiteral("Restablecer columnas"));
    reset->setObjectName(QStringLiteral("resetColumns"));
    connect(reset, &QAction::triggered, this,
            [this] { logAndContinue(log(), "Error guardando configuración de columnas", [this] { resetColumns(); }); });
    // Reachable from the header and from the table's empty area, also with every column hidden.
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    auto show = [this](QWidget* from) {
        return [this, from](const QPoint& at) { columnMenu_->popup(from->mapToGlobal(at)); };
    };
    connect(header, &QWidget::customContextMenuRequested, this, show(header));
    // A scroll area reports the point in its viewport's coordinates, so the table's menu is placed
    // from the viewport.
    connect(table, &QWidget::customContextMenuRequested, this, show(table->viewport()));
    connect(header, &QHeaderView::sectionMoved, this, [this] { saveHeader(); });
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // Only the user's own resizing is kept; the fitting's is not.
        if (restoring_ || fit_->fitting())
            return;
        // The floor has to be set before saving, since saveHeader writes the floors and not the
        // sections' present widths.
        fit_->setFloor(column, width);
        saveHeader();
    });
}

// Called when a menu entry is toggled. A column already in the wanted state returns at once, so
// nothing is stored or fitted again.
void MarketDataPortfolioViewController::setColumnShown(int column, bool shown) {
    auto* header = ui_->marketDataStatisticsTable->horizontalHeader();
    if (header->isSectionHidden(column) == !shown)
        return;
    header->setSectionHidden(column, !shown);
    // A failed save only brings the notice: the column stays as chosen on screen.
    if (!Repository::saveColumnShown(static_cast<std::size_t>(column), shown))
        StoreNotice::notKept(QString::fromUtf8("Las columnas elegidas"));
    fit_->refit();
}

// Restores logical order, drops the width floors, shows every column and then clears both stores,
// the header key in QSettings and the column settings.
void MarketDataPortfolioViewController::resetColumns() {
    auto* header = ui_->marketDataStatisticsTable->horizontalHeader();
    restoring_ = true;
    // Places are filled from the left, with the loop number used as the logical column that
    // belongs there. From the order 2,0,1, column 0 moves to the front, giving 0,2,1, then column
    // 1 moves to place 1, giving 0,1,2.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int from = header->visualIndex(visual);
        if (from != visual)
            header->moveSection(from, visual);
    }
    restoring_ = false;
    for (int c = 0; c < PortfolioStatisticsModel::ColumnCount; ++c) {
        fit_->setFloor(c, 0);
        // Ticking an entry that was off runs setColumnShown through its toggled signal, which
        // shows the column.
        columnActions_[static_cast<std::size_t>(c)]->setChecked(true);
    }
    // Entries already ticked send no change: make sure the file says all.
    auto config = Repository::getColumnConfig();
    *config = ColumnConfig{};
    QSettings prefs;
    // Removed after the loop above, because showing a column resizes it and can make saveHeader
    // write the key again.
    prefs.remove(QString::fromLatin1(kHeaderKey));
    prefs.sync();
    // The column settings are saved first in the test, so they are written even when the header
    // key could not be removed.
    if (!Repository::saveColumnConfig() || prefs.status() != QSettings::NoError)
        StoreNotice::notKept(QString::fromUtf8("Las columnas restablecidas"));
    fit_->refit();
}

QAction* MarketDataPortfolioViewController::columnAction(int column) const {
    // The size test also covers a call made before the menu has its entries.
    return column >= 0 && column < static_cast<int>(columnActions_.size())
               ? columnActions_[static_cast<std::size_t>(column)]
               : nullptr;
}

// Puts columns and width floors back from the saved list. With "2:80" and "0:0" saved, column 2
// goes to place 0 with a floor of 80, then column 0 to place 1 with its floor left alone.
void MarketDataPortfolioViewController::restoreHeader() {
    const QStringList saved = QSettings().value(QString::fromLatin1(kHeaderKey)).toStringList();
    auto* header = ui_->marketDataStatisticsTable->horizontalHeader();
    restoring_ = true;
    // One "column:width" per visual place, in visual order.
    for (int visual = 0; visual < saved.size() && visual < header->count(); ++visual) {
        const QStringList parts = saved[visual].split(QLatin1Char(':'));
        bool okColumn = false;
        bool okWidth = false;
        const int column = parts.value(0).toInt(&okColumn);
        const int width = parts.value(1).toInt(&okWidth);
        // An entry that does not parse or names an unknown column is skipped, and the rest are
        // still applied. A missing part reads as empty text, which fails toInt.
        if (!okColumn || !okWidth || column < 0 || column >= header->count())
            continue;
        header->moveSection(header->visualIndex(column), visual);
        if (width > 0)
            fit_->setFloor(column, width);
    }
    restoring_ = false;
}

// Writes the whole header at each change. It stores the floors, since the present widths may come
// from the fitting and not from the user.
void MarketDataPortfolioViewController::saveHeader() const {
    if (restoring_)
        return;
    auto* header = ui_->marketDataStatisticsTable->horizontalHeader();
    QStringList out;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        out << QStringLiteral("%1:%2").arg(column).arg(fit_->floor(column));
    }
    QSettings prefs;
    prefs.setValue(QString::fromLatin1(kHeaderKey), out);
    // status() tells of a failed write only once the write has been tried, so sync forces it now.
    prefs.sync();
    // Said once a run: a header dragged keeps saving at every move.
    if (prefs.status() != QSettings::NoError && !headerNotKeptTold_) {
        headerNotKeptTold_ = true;
        StoreNotice::notKept(QString::fromUtf8("El orden y el ancho de las columnas"));
    }
}

void MarketDataPortfolioViewController::fillMarkets(const messages::User& user) {
    // Clearing and filling would fire currentIndexChanged for passing states. The signal is held
    // back, and marketChanged is called once at the end for the final choice.
    QSignalBlocker quiet(ui_->cbMarket);
    ui_->cbMarket->clear();
    for (int source : user.roles().destinomkd())
        ui_->cbMarket->addItem(QString::fromStdString(messages::SecurityExchangeMarketData_Name(
                                   static_cast<messages::SecurityExchangeMarketData>(source))),
                               source);
    // When the user's markets do not include BCS, findData gives -1 and no market is selected;
    // marketChanged and addSymbol both test for that.
    ui_->cbMarket->setCurrentIndex(ui_->cbMarket->findData(static_cast<int>(messages::BCS)));
    marketChanged();
}

void MarketDataPortfolioViewController::marketChanged() {
    // With nothing selected, currentData is invalid and toInt gives 0, so the index test keeps
    // that from being taken for a chosen market.
    const bool forex =
        ui_->cbMarket->currentData().toInt() == messages::DATATEC_XBCL && ui_->cbMarket->currentIndex() >= 0;
    if (forex)
        ui_->txtSymbol->setText(QStringLiteral("USD/CLP"));
    // On DATATEC_XBCL the pair is fixed and the field locked. Another market unlocks the field but
    // leaves its text.
    ui_->txtSymbol->setEnabled(!forex);
}

// Defined here because the unique_ptr needs the complete Ui type to delete it.
MarketDataPortfolioViewController::~MarketDataPortfolioViewController() = default;

// Taken straight from the model, so neither the sort nor the hold shapes this list.
std::vector<StatisticVO*> MarketDataPortfolioViewController::data() const { return model_->rows(); }
QTableView* MarketDataPortfolioViewController::marketDataStatisticsTable() const {
    return ui_->marketDataStatisticsTable;
}
QPushButton* MarketDataPortfolioViewController::btnRemover() const { return ui_->btnRemover; }

// The keys have to go with the rows: a topic left in loadedKeys_ would make addModelVos turn that
// instrument away later.
void MarketDataPortfolioViewController::clearData() {
    model_->clear();
    loadedKeys_.clear();
}

// The key used for loadedKeys_, the row hold and the selection check. A null row or one without a
// statistic gives an empty string.
std::string MarketDataPortfolioViewController::topicOf(const StatisticVO* row) {
    if (!row)
        return {};
    const auto statistic = row->getStatistic();
    return statistic ? TopicGenerator::getTopicMKD(*statistic) : std::string();
}

void MarketDataPortfolioViewController::addModelVo(const BookVO* book) { addModelVos({book}); }

// Collects the new rows first and appends them in one call, so a batch costs one insertion and one
// refresh. Each book has its own try: one that throws is logged and the others still get in.
void MarketDataPortfolioViewController::addModelVos(const std::vector<const BookVO*>& books) {
    std::vector<StatisticVO*> rows;
    for (const BookVO* book : books) {
        try {
            if (!book || !book->getStatisticVO() || !book->getStatisticVO()->getStatistic())
                continue;
            StatisticVO* row = book->getStatisticVO();
            // insert reports false for a topic already there, from an earlier call or from this
            // batch: books A, B, A add two rows.
            if (loadedKeys_.insert(topicOf(row)).second)
                rows.push_back(row);
        } catch (const std::exception& e) {
            BLOG_ERROR(log(), "addModelVo error {}", e.what());
        }
    }
    if (rows.empty())
        return;
    try {
        model_->append(rows);
        refresh();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "addModelVo error {}", e.what());
    }
}

void MarketDataPortfolioViewController::removeModelVo(StatisticVO* row) {
    try {
        if (!row || !row->getStatistic())
            return;
        // The key is erased along with the row so that the same instrument can be added again.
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
    // data() returns its own vector, so taking a row out of the model does not disturb the loop.
    // The first match ends it, since loadedKeys_ lets in one row per topic.
    for (StatisticVO* row : data())
        if (topicOf(row) == topic) {
            removeModelVo(row);
            return;
        }
}

// Shared by a mouse click and chooseFirstRow, which passes null when the grid is empty; then
// nothing is picked.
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

void MarketDataPortfolioViewController::rowClicked(const QModelIndex& index) {
    try {
        // Undoes the layers from the outside in: the hold's index becomes one of the sorted proxy,
        // and that one becomes a model index.
        const QModelIndex shown = sorted_->mapToSource(hold_->mapToSource(index));
        if (!shown.isValid())
            return;
        StatisticVO* row = model_->rowAt(shown.row());
        // The row is the book's own live statistic: nothing older is replayed over it.
        onClick(row);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "Click en tabla: error procesando selección {}", e.what());
    }
}

void MarketDataPortfolioViewController::setValueSubscribe(const messages::Statistic& statistic) {
    // Stored before the signal, so a slot that asks for lastSelectedStatistic already gets the new
    // one.
    lastSelected() = statistic;
    emit statisticPicked(statistic);
}

namespace {

// Refusals and failures show as the grid's error notices.
void showRefusal(const DeskReply& reply) {
    // A reply without text shows nothing.
    if (!reply.text.isEmpty())
        Notifier::INSTANCE().notifyError(reply.title, reply.text);
}

}  // namespace

// Gathers the form and the rows now listed and leaves the decision to the desk. No row is added
// here; rows enter through addModelVos.
void MarketDataPortfolioViewController::addSymbol() {
    WatchListDesk::AddAssetForm form;
    form.list = portfolioName_.toStdString();
    form.symbol = ui_->txtSymbol->text();
    // With no market selected, the market and its text keep the form's initial values.
    if (ui_->cbMarket->currentIndex() >= 0) {
        form.market = static_cast<messages::SecurityExchangeMarketData>(ui_->cbMarket->currentData().toInt());
        form.marketText = ui_->cbMarket->currentText();
    }
    if (ui_->settlType->currentIndex() >= 0) {
        form.settlType = static_cast<messages::SettlType>(ui_->settlType->currentData().toInt());
        form.settlText = ui_->settlType->currentText();
    }
    form.securityType = static_cast<messages::SecurityType>(ui_->securityType->currentData().toInt());
    // The fund type is looked up by the trimmed symbol, while the desk gets the symbol as typed.
    form.fundType = Repository::fundType(form.symbol.trimmed());
    for (const StatisticVO* row : data())
        if (row)
            form.listed.push_back({row->getSymbol(), row->getSettlType(), row->getSecurityExchange()});
    showRefusal(Repository::watchListDesk().addAsset(form));
}

void MarketDataPortfolioViewController::removeSymbol() {
    // What the grid shows chosen now: a row kept from an earlier click may no longer show so.
    StatisticVO* row = selectedRow();
    // Without a selected row or its statistic the desk is still asked, with nullopt, and its reply
    // is what the user sees. The grid itself is not changed here.
    const auto statistic = row ? row->getStatistic() : nullptr;
    showRefusal(Repository::watchListDesk().removeAsset(
        portfolioName_.toStdString(), statistic ? std::optional<messages::Statistic>(*statistic) : std::nullopt,
        row ? row->getSymbol() : QString()));
}

void MarketDataPortfolioViewController::deletePorfolio() {
    // The question may outlive this grid (another session deletes the list, a restarted server
    // no longer has it, and the window takes the tab down): what the answer needs is copied
    // here, and nothing of the grid is touched once it is asked.
    const QString name = portfolioName_;
    const std::string controllerId = id_;
    // QPointers turn null when their object is destroyed, so both can be tested after the question
    // has been open.
    const QPointer<QWidget> owner(window());
    const QPointer<MarketDataPortfolioViewController> self(this);
    const StillListed stillListed = stillListed_;
    Dialogs::Message ask{QMessageBox::Question, QStringLiteral("Eliminar portafolio"),
                         QString::fromUtf8("¿Eliminar portafolio \"") + name + QStringLiteral("\"?"),
                         QString::fromUtf8("Esta acción removerá la pestaña del portafolio.")};
    ask.styled = true;
    // Both callbacks capture locals by reference, so they must not be called after deleteList
    // returns. The first asks the user; the second tells whether the list still stands, by
    // stillListed when set, else by this grid being alive under the same name.
    showRefusal(Repository::watchListDesk().deleteList(
        name, controllerId, [&owner, &ask] { return owner && Dialogs::confirm(owner, ask); },
        [&] { return stillListed ? stillListed(name) : self && self->portfolioName_ == name; }));
}

StatisticVO* MarketDataPortfolioViewController::selectedItem() const { return selectedRow(); }
QLineEdit* MarketDataPortfolioViewController::txtSymbol() const { return ui_->txtSymbol; }
QComboBox* MarketDataPortfolioViewController::cbMarket() const { return ui_->cbMarket; }
QComboBox* MarketDataPortfolioViewController::settlTypeBox() const { return ui_->settlType; }
QComboBox* MarketDataPortfolioViewController::securityTypeBox() const { return ui_->securityType; }

void MarketDataPortfolioViewController::refresh() { model_->refresh(); }

// Row 0 is the top row as shown, after sorting, and not the model's first.
StatisticVO* MarketDataPortfolioViewController::selectFirstRow() {
    auto* table = ui_->marketDataStatisticsTable;
    if (model_->rowCount() > 0)
        table->selectRow(0);
    return selectedRow();
}

// Selecting from code emits no clicked signal, so onClick is called directly to announce the row.
void MarketDataPortfolioViewController::chooseFirstRow() { onClick(selectFirstRow()); }

StatisticVO* MarketDataPortfolioViewController::selectedRow() const {
    const auto rows = ui_->marketDataStatisticsTable->selectionModel()->selectedRows();
    // With no selection the invalid index carries through, and the result is null.
    const QModelIndex shown = rows.isEmpty() ? QModelIndex() : sorted_->mapToSource(hold_->mapToSource(rows.first()));
    return shown.isValid() ? model_->rowAt(shown.row()) : nullptr;
}

// Leaves only the table. The given text stands in for the rows while there are none; an empty text
// turns that off.
void MarketDataPortfolioViewController::reduceToTable(const QString& placeholder) {
    ui_->addForm->hide();
    ui_->newsPane->hide();
    placeholder_->setText(placeholder);
    updatePlaceholder();
}

// Runs again whenever rows come, go or are reset, so the text disappears with the first row and
// returns after the last.
void MarketDataPortfolioViewController::updatePlaceholder() {
    const bool show = !placeholder_->text().isEmpty() && model_->rowCount() == 0;
    placeholder_->setVisible(show);
}

std::optional<messages::Statistic> MarketDataPortfolioViewController::lastSelectedStatistic() { return lastSelected(); }

// Changes the shared value without emitting statisticPicked. After nullopt, the next row taken out
// of a grid clears that grid's highlight.
void MarketDataPortfolioViewController::setLastSelectedStatistic(const std::optional<messages::Statistic>& statistic) {
    lastSelected() = statistic;
}
