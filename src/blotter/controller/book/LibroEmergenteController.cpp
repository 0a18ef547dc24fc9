/*
 * Runs one pane of the multi-book window: a form that chooses an instrument, its two tables of
 * levels and a strip of statistics. subscribeSymbol() is the centre: it reads the form, asks the
 * repository for a topic, shows that topic's book when there is one and reports the whole layout
 * to the session desk. startSubscribe() reaches the same path from a stored record. The topic id
 * held by the pane decides which book update() accepts. A double click on a painted level opens a
 * separate order ticket filled from that level.
 */
#include "blotter/controller/book/LibroEmergenteController.h"
#include "blotter/controller/widgets/ScreenFit.h"

#include "blotter/Repository.h"
#include "blotter/controller/widgets/BookTableView.h"
#include "blotter/controller/book/BookViewController.h"
#include "blotter/controller/ticket/LanzadorController.h"
#include "blotter/controller/book/LibroEmergentePrincipalController.h"
#include "blotter/controller/ticket/TicketHost.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/service/BookOwnerRules.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/generator/DecimalFormat.h"
#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/generator/TopicGenerator.h"
#include "module/protocolbuff/utils/Decimal.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
#include "ui_LibroEmergente.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <stdexcept>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.LibroEmergenteController");
    return l;
}

// The value of an enumeration selector's current item (items carry their number).
std::optional<int> currentValue(const QComboBox* combo) {
    const QVariant v = combo->currentData();
    // No current item, or an item added without data, counts as no value.
    if (!v.isValid())
        return std::nullopt;
    return v.toInt();
}

void selectByValue(QComboBox* combo, int value) {
    // findData() gives -1 for a value the list lacks, and the selection then stays as it was.
    const int at = combo->findData(value);
    if (at >= 0)
        combo->setCurrentIndex(at);
}

// Guards the cast to the enumeration. The generated IsValid functions reject a number the
// enumeration does not declare, such as the -1 of "UNRECOGNIZED", and the caller then gets no
// value instead of a meaningless one.
template <typename Enum>
std::optional<Enum> validOrNone(std::optional<int> value, bool (*isValid)(int)) {
    if (!value || !isValid(*value))
        return std::nullopt;
    return static_cast<Enum>(*value);
}

// Every value of an enumeration in declaration order, then "UNRECOGNIZED" (number -1) as the
// generated list of values ends.
template <typename Descriptor>
void fillEnum(QComboBox* combo, const Descriptor* values, const std::vector<int>& leaveOut = {}) {
    combo->clear();
    for (int i = 0; i < values->value_count(); ++i) {
        // The item shows the name and carries the number as its data, which is what currentValue()
        // and selectByValue() work with.
        const int number = values->value(i)->number();
        if (std::find(leaveOut.begin(), leaveOut.end(), number) == leaveOut.end())
            combo->addItem(QString::fromStdString(values->value(i)->name()), number);
    }
}

QString twoDecimals(double value) {
    // Built once, at the first call, and reused by the later statistics updates.
    static const DecimalFormat format("#,##0.00", OrderBookEntry::clSymbols());
    return QString::fromStdString(format.format(value));
}

constexpr int kUnrecognized = -1;

}  // namespace

LibroEmergenteController::LibroEmergenteController(QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::LibroEmergente>()),
      emptyBid_(std::make_unique<BookSideModel>(BookSideModel::Side::Bid)),
      emptyAsk_(std::make_unique<BookSideModel>(BookSideModel::Side::Ask)),
      idController_(IDGenerator::getID()) {
    // The form has to exist first: the next two calls regroup its layouts and fill its selectors
    // and tables.
    ui_->setupUi(this);
    stackStatistics();
    initialize();
    connect(ui_->suscribir, &QPushButton::clicked, this, [this] { subscribeSymbol(); });
}

LibroEmergenteController::~LibroEmergenteController() {
    // The ticket opened from here is not created as a child of the pane, so the pane's end would
    // not take it along. deleteLater() lets an event the ticket is still handling finish first.
    if (stage_)
        stage_->deleteLater();
}

QLineEdit* LibroEmergenteController::ticket() const { return ui_->ticket; }
QComboBox* LibroEmergenteController::cbMarket() const { return ui_->cbMarket; }
QComboBox* LibroEmergenteController::settlType() const { return ui_->settlType; }
QComboBox* LibroEmergenteController::securityType() const { return ui_->securityType; }
QPushButton* LibroEmergenteController::suscribir() const { return ui_->suscribir; }
QTableView* LibroEmergenteController::bidViewTable() const { return ui_->bidViewTable; }
QTableView* LibroEmergenteController::offerViewTable() const { return ui_->offerViewTable; }
LiveValueField* LibroEmergenteController::previusClose() const { return ui_->previusClose; }
LiveValueField* LibroEmergenteController::closepriceGen() const { return ui_->closepriceGen; }
LiveValueField* LibroEmergenteController::imbalanceGen() const { return ui_->imbalanceGen; }
LiveValueField* LibroEmergenteController::volumeGen() const { return ui_->volumeGen; }
LiveValueField* LibroEmergenteController::highpriceGen() const { return ui_->highpriceGen; }
LiveValueField* LibroEmergenteController::medioGen() const { return ui_->medioGen; }
LiveValueField* LibroEmergenteController::lowpriceGen() const { return ui_->lowpriceGen; }

BookLevelDelegate* LibroEmergenteController::levelDelegate(const QTableView* table) const {
    return table ? qobject_cast<BookLevelDelegate*>(table->itemDelegate()) : nullptr;
}

void LibroEmergenteController::initialize() {
    logAndContinue(log(), "initialize", [&] {
        setupSuggestionsPopup();
        fillEnum(ui_->securityType, messages::SecurityType_descriptor());
        ui_->securityType->addItem(QStringLiteral("UNRECOGNIZED"), kUnrecognized);
        selectByValue(ui_->securityType, messages::CS);
        fillEnum(ui_->settlType, messages::SettlType_descriptor(), {messages::REGULAR});
        selectByValue(ui_->settlType, messages::T2);
        // The market sources of the user's roles, less the first DATATEC_XBCL; BCS is the
        // value even when the sources lack it.
        ui_->cbMarket->clear();
        if (const auto user = Repository::user()) {
            // A copy, since one entry may be erased; the user's roles stay as they are. Only the
            // first match goes, so a second DATATEC_XBCL in the roles would still be listed.
            std::vector<int> sources(user->roles().destinomkd().begin(), user->roles().destinomkd().end());
            if (auto it = std::find(sources.begin(), sources.end(), messages::DATATEC_XBCL); it != sources.end())
                sources.erase(it);
            // A number the enumeration does not know still gets an item, but selectedMarket()
            // gives no value for it and the subscription is refused.
            for (int source : sources)
                ui_->cbMarket->addItem(messages::SecurityExchangeMarketData_IsValid(source)
                                           ? QString::fromStdString(messages::SecurityExchangeMarketData_Name(
                                                 static_cast<messages::SecurityExchangeMarketData>(source)))
                                           : QStringLiteral("UNRECOGNIZED"),
                                       source);
        }
        ui_->cbMarket->setPlaceholderText(QStringLiteral("BCS"));
        // When BCS is not among the sources findData() gives -1, which leaves the combo without a
        // current item: it shows the placeholder, and selectedMarket() answers BCS.
        ui_->cbMarket->setCurrentIndex(ui_->cbMarket->findData(static_cast<int>(messages::BCS)));
        configureTable(ui_->bidViewTable, emptyBid_.get());
        configureTable(ui_->offerViewTable, emptyAsk_.get());
    });
}

void LibroEmergenteController::configureTable(BookTableView* table, BookSideModel* empty) {
    // Each table has a delegate of its own, because the delegate's memory of painted rows covers
    // one table at a time and onDoubleClick() relies on it.
    table->setItemDelegate(new BookLevelDelegate(BookLevelDelegate::Layout::Pane, table));
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(22);
    table->setSortingEnabled(false);
    // The double click arrives at the viewport, so the filter goes there and not on the table.
    table->viewport()->installEventFilter(this);
    showSide(table, empty);
}

// Used for the empty sides and for a book's own. The table does not take ownership of the model:
// the empty ones belong to this pane, which hands over the others as the book gives them.
void LibroEmergenteController::showSide(QTableView* table, BookSideModel* side) {
    table->setModel(side);
    // A new model brings new header sections: the columns are arranged again.
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setMinimumSectionSize(50);
    header->setMaximumSectionSize(200);
    // Hidden columns stay in the model, so the column numbers of BookSideModel hold for both
    // tables even after a section is moved.
    for (int column = 0; column < BookSideModel::ColumnCount; ++column)
        table->setColumnHidden(column, column != BookSideModel::PriceColumn && column != BookSideModel::SizeColumn);
    // Bids read "Cantidad", "Precio"; offers "Precio", "Cantidad".
    if (table == ui_->bidViewTable && header->visualIndex(BookSideModel::SizeColumn) != 0)
        header->moveSection(header->visualIndex(BookSideModel::SizeColumn), 0);
    // A whole four-decimal price, in the day style's bold too; the quantity takes the rest.
    if (auto* book = qobject_cast<BookTableView*>(table))
        book->setFittedColumn(BookSideModel::PriceColumn, QStringLiteral("00.000,0000"));
}

void LibroEmergenteController::setupSuggestionsPopup() {
    logAndContinue(log(), "setupSuggestionsPopup", [&] {
        // A tool window: it never takes the keyboard from the field being typed in.
        suggestionsPopup_ = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint);
        suggestionsPopup_->setAttribute(Qt::WA_ShowWithoutActivating);
        auto* layout = new QVBoxLayout(suggestionsPopup_);
        layout->setContentsMargins(0, 0, 0, 0);
        suggestionsList_ = new QListWidget(suggestionsPopup_);
        layout->addWidget(suggestionsList_);
        connect(suggestionsList_, &QListWidget::itemClicked, this, [this] {
            logAndContinue(log(), "suggestion", [&] {
                // Without a field to write to, the click changes nothing; otherwise the item's
                // text replaces the whole content of the field.
                QListWidgetItem* item = suggestionsList_->currentItem();
                if (!item || !activeTextField_)
                    return;
                activeTextField_->setText(item->text());
                suggestionsPopup_->hide();
            });
        });
    });
}

std::optional<messages::SecurityExchangeMarketData> LibroEmergenteController::selectedMarket() const {
    if (ui_->cbMarket->currentIndex() < 0)
        return messages::BCS;
    return validOrNone<messages::SecurityExchangeMarketData>(currentValue(ui_->cbMarket),
                                                             messages::SecurityExchangeMarketData_IsValid);
}

std::optional<messages::SettlType> LibroEmergenteController::selectedSettlType() const {
    return validOrNone<messages::SettlType>(currentValue(ui_->settlType), messages::SettlType_IsValid);
}

std::optional<messages::SecurityType> LibroEmergenteController::selectedSecurityType() const {
    return validOrNone<messages::SecurityType>(currentValue(ui_->securityType), messages::SecurityType_IsValid);
}

void LibroEmergenteController::subscribeSymbol() {
    logAndContinue(log(), "subscribeSymbol", [&] {
        // Takes the place in the shared map only when it is free; a pane already registered there
        // stays. It comes before layoutPanes() is called below, which walks this same map.
        auto& panes = LibroEmergentePrincipalController::libroEmergenteMap();
        if (!panes.count(positions_) || !panes[positions_])
            panes[positions_] = this;
        // Changing the instrument drops the former topic first. unsubscribe() takes no argument,
        // so the id is cleared after it and not before.
        if (!idSubscribeBook_.empty()) {
            unsubscribe();
            idSubscribeBook_.clear();
        }
        // Symbols are kept as the repository's topic has them: upper case.
        const QString symbol = ui_->ticket->text().toUpper();
        // A fund is subscribed as CS whatever the selector held. This has to come before the
        // selectors are read below.
        if (Repository::fundType(ui_->ticket->text()))
            selectByValue(ui_->securityType, messages::CS);
        const auto market = selectedMarket();
        const auto settl = selectedSettlType();
        const auto type = selectedSecurityType();
        // A class left on "UNRECOGNIZED", for example, stops here, before a topic is asked for.
        if (!market || !settl || !type)
            throw std::runtime_error("instrumento incompleto: mercado, liquidación o clase sin valor");
        const auto topic = Repository::createSuscripcion(symbol.toStdString(), *market, *settl, *type);
        if (!topic)
            throw std::runtime_error("suscripción no creada para " + symbol.toStdString());
        // From here on update() accepts the book of this topic and passes over the others.
        idSubscribeBook_ = *topic;
        const auto record = SessionDesk::bookRecord(idSubscribeBook_, symbol.toStdString(), *market, *settl, *type);
        // Stored before layoutPanes() collects the panes' records for openBook(), so that the
        // layout can carry the new instrument for this pane.
        subscribe_ = record;
        // Both tables go empty first: if the repository has no book for the topic yet, the former
        // instrument's levels must not stay under the new symbol.
        showSide(ui_->bidViewTable, emptyBid_.get());
        showSide(ui_->offerViewTable, emptyAsk_.get());
        // showBook() cuts this connection too, but it is not reached when there is no book, and
        // the former statistic would then go on calling this pane.
        disconnect(statisticShown_);
        if (const auto book = Repository::book(idSubscribeBook_)) {
            // The connection made by showBook() reports later changes only, so the values already
            // held are written here once.
            showBook(*book);
            update(*book);
        }
        Repository::sessionDesk().openBook(layoutPanes(), record);
    });
}

void LibroEmergenteController::showBook(const BookVO& book) {
    showSide(ui_->bidViewTable, book.getBidBook());
    showSide(ui_->offerViewTable, book.getAskBook());
    // The strip follows its own book's statistic alone, once per statistic shown: no pane
    // hears of another book's. The statistic is the book's own, so the connection ends with it.
    disconnect(statisticShown_);
    // Without a statistic no connection is made, and the strip keeps the texts it has.
    if (const StatisticVO* statistic = book.getStatisticVO())
        statisticShown_ = connect(statistic, &StatisticVO::valuesChanged, this,
                                  [this, shown = &book] { logAndContinue(log(), "update", [&] { update(*shown); }); });
}

// Describes the layout as a whole, from the map the panes share, and not this pane alone. A place
// without a pane is passed over.
std::vector<SessionDesk::BookPane> LibroEmergenteController::layoutPanes() {
    std::vector<SessionDesk::BookPane> out;
    for (const auto& [key, pane] : LibroEmergentePrincipalController::libroEmergenteMap())
        if (pane)
            out.push_back({pane->positions(), pane->subscribe()});
    return out;
}

void LibroEmergenteController::startSubscribe(const messages::Subscribe& subscribe) {
    // One start for each pane: the flag is raised before the work begins, so later calls return at
    // once and do not overwrite what the user has chosen since.
    if (isStart_)
        return;
    logAndContinue(log(), "startSubscribe", [&] {
        isStart_ = true;
        idSubscribeBook_ = TopicGenerator::getTopicMKD(subscribe);
        // The widgets are filled from the record before subscribeSymbol() is called, because that
        // method takes symbol, market, settlement and class from the form and receives no
        // argument.
        ui_->ticket->setText(QString::fromStdString(subscribe.symbol()));
        const int market = ui_->cbMarket->findData(static_cast<int>(subscribe.securityexchange()));
        if (market >= 0) {
            ui_->cbMarket->setCurrentIndex(market);
        } else {
            // A source outside the user's list still shows as the value.
            ui_->cbMarket->setCurrentIndex(-1);
            ui_->cbMarket->setPlaceholderText(
                QString::fromStdString(messages::SecurityExchangeMarketData_Name(subscribe.securityexchange())));
        }
        selectByValue(ui_->settlType, subscribe.settltype());
        selectByValue(ui_->securityType, subscribe.securitytype());
        Repository::createBook(subscribe);
        subscribeSymbol();
    });
}

void LibroEmergenteController::update(const BookVO& book) {
    // Compared with the topic held now, so a call for a book the pane has left changes nothing.
    if (book.getId() != idSubscribeBook_)
        return;
    const StatisticVO* s = book.getStatisticVO();
    // A book without a statistic leaves the strip as it is.
    if (!s)
        return;
    // Texts from outside: the labels are plain text (set in the form).
    ui_->previusClose->setText(s->getPreviusClose());
    ui_->closepriceGen->setText(s->getLast());
    ui_->imbalanceGen->setText(twoDecimals(s->getImbalance()));
    ui_->volumeGen->setText(twoDecimals(s->getVolume()));
    // Every price as the instrument's prices are shown; the quantities with two decimals.
    ui_->highpriceGen->setText(s->priceText(s->getHigh()));
    ui_->medioGen->setText(s->getMid());
    ui_->lowpriceGen->setText(s->priceText(s->getLow()));
}

void LibroEmergenteController::closeStage() {
    // Closing also deletes the ticket, which carries WA_DeleteOnClose. A ticket that is not
    // visible is left alone.
    if (stage_ && stage_->isVisible())
        stage_->close();
}

bool LibroEmergenteController::eventFilter(QObject* watched, QEvent* event) {
    // The second press of the double click is the moment that counts: its position is handed on,
    // and the event then continues to the table.
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (QTableView* table : {ui_->bidViewTable, ui_->offerViewTable})
            if (watched == table->viewport()) {
                const QPoint position = static_cast<QMouseEvent*>(event)->position().toPoint();
                logAndContinue(log(), "doubleClick", [&] { onDoubleClick(table, position); });
            }
    }
    return QWidget::eventFilter(watched, event);
}

void LibroEmergenteController::setTicketHost(TicketHost* host) {
    host_ = host;
    // host_ by itself cannot tell whether its object is still there, so hostAlive_ is tested
    // before host_ is used to open a ticket.
    hostAlive_ = host ? host->hostObject() : nullptr;
}

void LibroEmergenteController::onDoubleClick(QTableView* table, const QPoint& position) {
    // Before the main window and the user's record exist there is nothing to open a ticket for.
    TicketHost* host = hostAlive_ ? host_ : nullptr;
    // A host in light mode opens no ticket either.
    if (!host || host->isLightMode() || !Repository::user())
        return;
    // The empty area below the last row has no index.
    const QModelIndex index = table->indexAt(position);
    if (!index.isValid())
        return;
    // What the pane drew on that row, as the trader saw it at the press: the level may have
    // changed since.
    const BookLevelDelegate* delegate = levelDelegate(table);
    const auto level = delegate ? delegate->paintedLevel(table, position) : nullptr;
    // The delegate knows no level where nothing was painted since the table last scrolled or its
    // rows' area changed size. The double click then opens nothing rather than guess.
    if (!level)
        return;
    // The ticket takes the opposite side of the level: a bid is sold to, an offer is bought from.
    openOrderLauncher(*level, table == ui_->bidViewTable ? QStringLiteral("Venta") : QStringLiteral("Compra"));
}

// Opens a separate ticket filled from one level. The order of the writes matters: the instrument
// comes before its price and quantity, and takenFromBook() follows once settlement and destination
// are chosen. Nothing is sent from here; the ticket is only shown.
void LibroEmergenteController::openOrderLauncher(const OrderBookEntry& entry, const QString& side) {
    const auto user = Repository::user();
    if (!user)
        return;
    auto* ticket = new LanzadorController(hostAlive_ ? host_ : nullptr);
    // Closing the window frees the ticket, so no code here has to delete it after normal use.
    ticket->setAttribute(Qt::WA_DeleteOnClose);
    ticket->setLibrazo(true, entry.getId());
    ticket->setSkipConfirmationAlert(LanzadorController::skipsConfirmation(QString::fromStdString(user->username())));

    const QString symbol = entry.getSymbol();
    const bool fund = Repository::fundType(symbol).has_value();
    // A symbol such as "CFIABC" that is no fund opens as CFI. A fund opens as CS even when its
    // symbol contains those letters, in line with subscribeSymbol().
    ticket->selectSecurityType(!fund && symbol.contains(QStringLiteral("CFI")) ? messages::CFI : messages::CS);
    // With no valid settlement in the pane, the ticket keeps its own.
    if (const auto settl = selectedSettlType())
        ticket->selectSettlType(*settl);
    TicketModel& model = ticket->model();
    model.setSymbol(symbol);
    model.setPrice(entry.getTicketPrice().value_or(QString()));
    // The grouping dots are taken out: "12.500" is written as "12500".
    model.setQuantity(BookViewController::ticketQuantity(entry));
    // The side is written only when the ticket offers it; otherwise the ticket's own stays.
    if (ticket->offersSide(side))
        model.setSide(side);
    ticket->setLibrazoController(this);
    // One thousandth of the price, four decimals, half-even, on the exact decimal.
    QString price = entry.getTicketPrice().value_or(QString());
    // Commas here only group thousands: "12,345.5" is read as 12345.5, and a thousandth of it is
    // 12.3455.
    price.remove(QLatin1Char(','));
    // A price that does not parse leaves the spread untouched, and the ticket still opens.
    if (const auto value = Decimal::parse(price.toStdString())) {
        static const DecimalFormat spread("#,##0.0000", OrderBookEntry::clSymbols());
        model.setSpread(QString::fromStdString(spread.format(*value * Decimal(1, 3))));
    }
    ticket->setValues(*user);
    // Written after setValues(), so that this 10 is the later word. It differs from
    // BookViewController::fillTicket(), which empties the same field.
    model.setIceberg(QStringLiteral("10"));
    // The level's numbers are its book's, as the main ticket takes them: the book's destination
    // when the roles offer it, and the pane's settlement. Another of either clears them, the
    // spread drawn from the level's price too.
    if (const auto destination = entry.getSecurityExchangeRouting())
        model.presetDestination(*destination);
    model.takenFromBook(true, true);

    // The preset account is chosen only when it is one of the user's own.
    const QString presetUser = Repository::property(QString::fromLatin1(kPresetAccountUserKey)).value_or(QString());
    const QString presetAccount = Repository::property(QString::fromLatin1(kPresetAccountKey)).value_or(QString());
    const std::string login = user->username();
    const bool owned =
        std::find(user->account().begin(), user->account().end(), presetAccount.toStdString()) != user->account().end();
    // All conditions must hold. The login has to contain the preset user, not equal it: "desk07"
    // passes for a preset user "desk". The comparison is case-sensitive, and an empty preset user
    // is ruled out first because every text contains the empty one.
    if (!presetUser.isEmpty() && !presetAccount.isEmpty() && owned &&
        QString::fromStdString(login).contains(presetUser)) {
        QPointer<LanzadorController> target(ticket);
        // A zero timer runs when control is back in the event loop, after the rest of this method
        // has styled and shown the ticket. The ticket is the timer's context, so the call is
        // dropped if the ticket is destroyed before then.
        QTimer::singleShot(0, ticket, [target, presetAccount] {
            if (target)
                target->model().presetAccount(presetAccount);
        });
    }

    // Modal: no switch of style can reach it while it is open.
    StyleSheet::applyCurrent(ticket);
    ticket->setWindowTitle(QString::fromUtf8(kTicketTitle));
    ticket->setWindowModality(Qt::ApplicationModal);
    ScreenFit::fit(ticket, QSize(kTicketWidth, kTicketHeight));
    ticket->setStage(ticket);
    // Lets closeStage() and the destructor reach the ticket after this method has returned.
    stage_ = ticket;
    // show() returns at once: application modality blocks input to the other windows, not this
    // code, so books go on updating behind the ticket.
    ticket->show();
}

// Sets the class selector to the class the repository records for the symbol on that market.
// Whenever the lookup fails, the selector keeps its value and the reason goes to the log.
void LibroEmergenteController::updateSecurityTypeComboBox(const QString& symbol,
                                                          std::optional<messages::SecurityExchangeMarketData> market) {
    try {
        if (!market) {
            BLOG_WARN(log(), "securityExchangeMarketData es null para el ticket: {}",
                      LogText::escaped(symbol.toStdString()));
            return;
        }
        const std::string name = messages::SecurityExchangeMarketData_Name(*market);
        // The lookup takes the market by its enumeration name, not by its number.
        const auto security = Repository::security(symbol.toStdString(), name);
        if (!security) {
            BLOG_INFO(log(), "No se encontró el ticket {} en el mercado {}", LogText::escaped(symbol.toStdString()),
                      name);
            return;
        }
        messages::SecurityType type{};
        // The record holds its class as text. A name the enumeration lacks is thrown as an error
        // and logged below.
        if (!messages::SecurityType_Parse(security->securitytype(), &type))
            throw std::invalid_argument("clase desconocida: " + security->securitytype());
        selectByValue(ui_->securityType, type);
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
    }
}

// The seven statistics in two rows: a pane a fifth of a desktop screen wide shows each whole
// four-decimal price, where one row of seven cut them.
void LibroEmergenteController::stackStatistics() {
    QBoxLayout* strip = ui_->statisticsStrip;
    // The strip's place is noted before it is removed, so the grid can go into the same spot. A
    // strip that is not directly in the pane's layout gives -1, and the form is left as designed.
    const int at = ui_->paneLayout->indexOf(strip);
    if (at < 0)
        return;
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    QLayout* columns[] = {ui_->strip0, ui_->strip1, ui_->strip2, ui_->strip3, ui_->strip4, ui_->strip5, ui_->strip6};
    int i = 0;
    for (QLayout* column : columns) {
        // A layout can have only one parent, so each column leaves the strip before the grid takes
        // it.
        strip->removeItem(column);
        // Four to a row: column 3 goes to row 0, cell 3; column 4 starts row 1 at cell 0; column 6
        // ends at row 1, cell 2.
        grid->addLayout(column, i / 4, i % 4);
        ++i;
    }
    // Equal stretch gives the four grid columns the same share of the width, whatever the length
    // of the values in them.
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    ui_->paneLayout->removeItem(strip);
    // removeItem() does not delete what it removes, so the strip is freed here; its seven columns
    // belong to the grid by now. The form's statisticsStrip pointer must not be used after this.
    delete strip;
    ui_->paneLayout->insertLayout(at, grid);
}
