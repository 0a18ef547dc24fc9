#include "blotter/controller/ticket/LanzadorController.h"
#include "blotter/model/OrdersModel.h"

#include "blotter/Repository.h"
#include "blotter/desk/OrderDesk.h"
#include "blotter/controller/book/BookHorizontalController.h"
#include "blotter/controller/book/BookVerticalController.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/widgets/Questions.h"
#include "blotter/controller/book/BookViewController.h"
#include "blotter/controller/book/LibroEmergenteController.h"
#include "blotter/controller/book/LibroEmergentePrincipalController.h"
#include "blotter/controller/ticket/TicketHost.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/model/market/BookSideModel.h"
#include "blotter/model/market/BookVO.h"
#include "blotter/model/market/OrderBookEntry.h"
#include "blotter/base/UiThread.h"
#include "blotter/model/UserModel.h"
#include "blotter/order/BestHitPricing.h"
#include "blotter/order/Confirmations.h"
#include "blotter/order/OrderBuilder.h"
#include "blotter/order/OrdersHelper.h"
#include "blotter/order/TicketForm.h"
#include "blotter/order/NumberText.h"
#include "blotter/order/TicketNumbers.h"
#include "blotter/order/TicketRules.h"
#include "blotter/service/BookOwnerRules.h"
#include "blotter/utils/Notifier.h"
#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/generator/NumberGenerator.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "module/protocolbuff/utils/LogText.h"
#include "module/protocolbuff/utils/MessageUtils.h"
#include "module/protocolbuff/utils/ProtoConverter.h"
#include "ui_Lanzador.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtCore/QVariant>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// The value when its enumeration declares it.
template <typename E>
std::optional<E> declared(E value) {
    if (google::protobuf::GetEnumDescriptor<E>()->FindValueByNumber(static_cast<int>(value)))
        return value;
    return std::nullopt;
}

// Shows an enumeration value (adding it when the list lacks it), or nothing for none.
template <typename E>
void showValue(QComboBox* combo, std::optional<E> value) {
    const auto shown = LanzadorController::selectedValue(combo);
    if (value && shown == static_cast<int>(*value))
        return;
    if (value)
        LanzadorController::selectValue(combo, static_cast<int>(*value),
                                        QString::fromStdString(MessageUtils::enumName(*value)));
    // An item of no declared value already reads as none.
    else if (shown && google::protobuf::GetEnumDescriptor<E>()->FindValueByNumber(*shown))
        combo->setCurrentIndex(-1);
}

void showText(QLineEdit* field, const QString& text) {
    if (field->text() != text)
        field->setText(text);
}

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.LanzadorController");
    return l;
}

QPointer<LanzadorController>& registered() {
    static QPointer<LanzadorController> p;
    return p;
}

// Replaces the items without selecting any (an empty combo box would select its first new
// item by itself) and without telling anyone: the caller selects what it needs afterwards.
template <typename E, typename NameFn>
void fill(QComboBox* combo, const std::vector<E>& values, NameFn name) {
    const QSignalBlocker block(combo);
    combo->clear();
    for (E v : values)
        combo->addItem(QString::fromStdString(name(v)), static_cast<int>(v));
    combo->setCurrentIndex(-1);
}

void fillTexts(QComboBox* combo, const QStringList& texts) {
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(texts);
    combo->setCurrentIndex(-1);
}

template <typename E>
std::optional<E> selected(const QComboBox* combo, bool (*valid)(int)) {
    const auto v = LanzadorController::selectedValue(combo);
    if (!v || !valid(*v))
        return std::nullopt;
    return static_cast<E>(*v);
}

std::optional<QString> selectedText(const QComboBox* combo) {
    if (combo->currentIndex() < 0 && combo->currentText().isEmpty())
        return std::nullopt;
    return combo->currentText();
}

QString sideLabel(messages::Side side) { return TicketModel::sideLabel(side); }

// What the user inserted: the new text less what it shares with the old at both ends, and where.
struct Insertion {
    QString text;
    int at = 0;
};

Insertion insertedText(const QString& old, const QString& text) {
    qsizetype head = 0;
    while (head < old.size() && head < text.size() && old[head] == text[head])
        ++head;
    qsizetype tail = 0;
    while (tail < old.size() - head && tail < text.size() - head &&
           old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    return {text.mid(head, text.size() - head - tail), static_cast<int>(std::min(head, old.size()))};
}

QString buyLabel() { return QString::fromStdString(ProtoConverter::routingDecryptStatus("BUY")); }

// The number text of a value as the program writes it; the ticket shows it its own way.
QString numberText(double value) { return TicketNumbers::shortestText(value); }

void apply(QWidget* field, const FieldChange& change) {
    if (change.enabled)
        field->setEnabled(*change.enabled);
    if (change.text)
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->setText(*change.text);
}

// The best level of a book side the ticket prices from; none when the side is empty.
BookSideModel::Row firstLevel(QTableView* table) {
    auto* side = BookViewController::sideOf(table);
    return side ? side->entryAt(0) : nullptr;
}

// Tells of every mouse press in the application while it is installed; the handler returns
// true when it took the press.
class PressWatcher : public QObject {
public:
    explicit PressWatcher(std::function<bool(QObject*, QMouseEvent*)> onPress) : onPress_(std::move(onPress)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        bool taken = false;
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            logAndContinue(log(), "suggestionsPopup",
                           [&] { taken = onPress_(watched, static_cast<QMouseEvent*>(event)); });
        return taken;
    }

private:
    std::function<bool(QObject*, QMouseEvent*)> onPress_;
};

// A click the closed pop-up let through, as the widget under it would have had it: the focus
// as a press gives it, then the press and the release.
void clickThrough(const QPointF& global, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    QWidget* under = QApplication::widgetAt(global.toPoint());
    if (!under)
        return;
    for (QWidget* w = under; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus) {
            w->setFocus(Qt::MouseFocusReason);
            break;
        }
    }
    const QPointF local = under->mapFromGlobal(global);
    QPointer<QWidget> target(under);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, modifiers);
    QCoreApplication::sendEvent(target, &press);
    if (!target)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(target, &release);
}

// Calls `refit` once the events are handled after a watched widget's style or type changed: by
// then the widget's size hint is the one its new sheet gives it.
class RefitOnRestyle : public QObject {
public:
    RefitOnRestyle(QObject* parent, std::function<void()> refit) : QObject(parent), refit_(std::move(refit)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if ((type == QEvent::StyleChange || type == QEvent::FontChange || type == QEvent::Polish) && !pending_) {
            pending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    pending_ = false;
                    logAndContinue(log(), "buttonWidths", refit_);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> refit_;
    bool pending_ = false;
};

constexpr const char* kPriceRefusedTitle = "Entrada no permitida";
constexpr const char* kPriceRefusedText =
    "El precio se escribe con coma decimal (1.745,5 o 1745,5): no se permiten otros símbolos.";
constexpr const char* kQuantityPointText =
    "La cantidad se agrupa sola: sus decimales van tras una coma (0,5); no se escribe un punto.";
constexpr const char* kQuantityRefusedText =
    "La cantidad se escribe con dígitos y una coma decimal (1.500 o 0,5): no se permiten otros símbolos.";
constexpr const char* kPriceUnreadText = "El precio \"%1\" no se lee: los miles van con punto y los decimales con "
                                         "coma (1.745,5 o 1745,5).";

// A field as wide as its text needs, never narrower than `least`: an amount wider than its
// cell widens the cell instead of scrolling its first digits out of sight.
void fitWidthToText(QLineEdit* field, int least) {
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    // QLineEdit keeps two pixels each side of its text, beyond its text and contents margins.
    constexpr int kLineEditMargin = 2;
    const QMargins text = field->textMargins();
    const QMargins contents = field->contentsMargins();
    const int inner = field->fontMetrics().horizontalAdvance(field->text()) + 2 * kLineEditMargin + text.left() +
                      text.right() + contents.left() + contents.right() + 1;
    const QSize needed =
        field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, field->height()), field);
    const int width = std::max(least, needed.width());
    if (field->minimumWidth() != width || field->maximumWidth() != width)
        field->setFixedWidth(width);
}

}  // namespace

LanzadorController::LanzadorController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Lanzador>()), model_(new TicketModel(this)) {
    ui_->setupUi(this);
    // A set-up stops at its first failure; the ticket keeps what was set up before it.
    logAndContinue(log(), "initialize", [this] { initialize(); });
}

LanzadorController::LanzadorController(TicketHost* host, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::Lanzador>()), model_(new TicketModel(this)) {
    setHost(host);
    ui_->setupUi(this);
    logAndContinue(log(), "initialize", [this] { initialize(); });
}

LanzadorController::~LanzadorController() {
    if (registered() == this)
        registered() = nullptr;
    // The controls outlive this body: what they signal while they go (a focus lost) must not
    // reach a ticket that is half gone.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    ui_->priceOrder->removeEventFilter(this);
    ui_->ticket->removeEventFilter(this);
    if (qApp && outsideClicks_)
        qApp->removeEventFilter(outsideClicks_.get());
    if (suggestionsPopup_)
        delete suggestionsPopup_.data();
}

LanzadorController* LanzadorController::current() { return registered().data(); }
void LanzadorController::setCurrent(LanzadorController* ticket) { registered() = ticket; }

void LanzadorController::setHost(TicketHost* host) {
    host_ = host;
    hostAlive_ = host ? host->hostObject() : nullptr;
}

TicketHost* LanzadorController::host() const { return hostAlive_ ? host_ : nullptr; }

// ---- set-up ------------------------------------------------------------------------------------

void LanzadorController::initialize() {
    setupSuggestionsPopup();
    // Before the reactions: they find the model already holding what a control shows.
    bindModel();
    struct Range {
        QSpinBox* spin;
        int min, max, value;
    };
    for (const Range& r : {Range{ui_->hourSpinnerEffective, 0, 23, 9}, Range{ui_->minuteSpinnerEffective, 0, 59, 30},
                           Range{ui_->hourSpinnerExpire, 0, 23, 15}, Range{ui_->minuteSpinnerExpire, 0, 59, 44},
                           Range{ui_->slice, 1, 10, 1}}) {
        r.spin->setRange(r.min, r.max);
        r.spin->setValue(r.value);
        r.spin->setSingleStep(1);
        r.spin->setWrapping(false);
        // Only the arrows change them.
        if (auto* edit = r.spin->findChild<QLineEdit*>())
            edit->setReadOnly(true);
    }
    ui_->vboxTimeEffective->hide();
    ui_->vboxTimeExpire->hide();

    connectReactions();
    addSearchIcon();

    StyleSheet::setClass(ui_->clean, QStringLiteral("replaceButton"));
    StyleSheet::setClass(ui_->unlock, QStringLiteral("replaceButton"));
    StyleSheet::setClass(ui_->ticket, QStringLiteral("ticket"));
    StyleSheet::setClass(ui_->addBookButton, QStringLiteral("add-book-button"));
    // Selectors and fields never shrink below one line of text, however short the pane.
    for (QComboBox* c : findChildren<QComboBox*>()) {
        StyleSheet::setClass(c, QStringLiteral("white-background"));
        c->setMinimumHeight(24);
    }
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (!qobject_cast<QAbstractSpinBox*>(e->parentWidget())) {
            e->setMinimumHeight(24);
            if (e != ui_->ticket)
                StyleSheet::setClass(e, QStringLiteral("white-background"));
        }

    fill(ui_->currency,
         std::vector<messages::Currency>{messages::NO_CURRENCY, messages::CLP, messages::USD, messages::CAD,
                                         messages::COP, messages::PEN, messages::GBP, messages::USDC, messages::USDT,
                                         messages::BTC, messages::ETH, messages::EUR},
         [](messages::Currency c) { return MessageUtils::enumName(c); });
    fill(ui_->typeOrder, std::vector<messages::OrdType>{messages::MARKET, messages::LIMIT, messages::MARKET_CLOSE},
         [](messages::OrdType t) { return MessageUtils::enumName(t); });
    ui_->chkIndivisible->setEnabled(false);
    fill(ui_->tifOrder,
         std::vector<messages::Tif>{messages::DAY, messages::GOOD_TIL_CANCEL, messages::AT_THE_OPENING,
                                    messages::IMMEDIATE_OR_CANCEL, messages::FILL_OR_KILL},
         [](messages::Tif t) { return MessageUtils::enumName(t); });
    model_->setTif(messages::DAY);
    fill(ui_->securityType, std::vector<messages::SecurityType>{messages::CS, messages::CFI, messages::MON},
         [](messages::SecurityType t) { return MessageUtils::enumName(t); });
    model_->setSecurityType(messages::CS);
    fill(ui_->handInstOrder,
         std::vector<messages::HandlInst>{messages::PRIVATE_ORDER, messages::EXECUTION_ORDER, messages::MANUAL,
                                          messages::ISOLATED_MARGIN, messages::CROSS_MARGIN},
         [](messages::HandlInst h) { return MessageUtils::enumName(h); });
    model_->setHandling(messages::PRIVATE_ORDER);
    {
        const QSignalBlocker block(ui_->sideOrder);
        ui_->sideOrder->addItem(sideLabel(messages::BUY), static_cast<int>(messages::BUY));
        ui_->sideOrder->addItem(sideLabel(messages::SELL), static_cast<int>(messages::SELL));
        ui_->sideOrder->setCurrentIndex(-1);
    }
    ui_->sideOrder->setCurrentIndex(0);  // the side reaction gives the buy style
    setSettlTypeChoices(defaultSettlTypes(), messages::T2);
    model_->setOrderType(messages::LIMIT);
    ui_->brokerOrder->setPlaceholderText(QStringLiteral("Seleccione"));
    for (QComboBox* c : {ui_->brokerOrder, ui_->acAccount, ui_->secExchOrder, ui_->strategOrder, ui_->cOperador})
        c->setCurrentIndex(-1);
    // What the lists filled quietly show.
    for (QObject* control : findChildren<QObject*>())
        pull(control);

    // An all-accounts entry never stays in the account list, whoever adds it.
    connect(ui_->acAccount->model(), &QAbstractItemModel::rowsInserted, this, [this] {
        QTimer::singleShot(0, this,
                           [this] { logAndContinue(log(), "accounts", [this] { removeAllAccountsEntries(); }); });
    });
}

// A magnifier over the right end of the instrument field, drawn here (no image file).
void LanzadorController::addSearchIcon() {
    QPixmap icon(14, 14);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x9a, 0xa0, 0xad), 1.6));
        p.drawEllipse(QRectF(1.5, 1.5, 8, 8));
        p.drawLine(QPointF(8.6, 8.6), QPointF(12.5, 12.5));
    }
    auto* label = new QLabel(ui_->ticket);
    label->setObjectName(QStringLiteral("searchIconLabel"));
    label->setPixmap(icon);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    StyleSheet::setClass(label, QStringLiteral("search-icon-label"));
    auto* overlay = new QHBoxLayout(ui_->ticket);
    overlay->setObjectName(QStringLiteral("stackPane"));
    overlay->setContentsMargins(0, 0, 2, 0);
    overlay->addStretch();
    overlay->addWidget(label);
    ui_->ticket->setTextMargins(0, 0, 18, 0);
}

void LanzadorController::connectReactions() {
    auto guarded = [this](const char* where, auto fn) {
        return [this, where, fn](auto&&... args) { logAndContinue(log(), where, [&] { fn(this, args...); }); };
    };
    ui_->priceOrder->installEventFilter(this);
    ui_->ticket->installEventFilter(this);
    connect(ui_->priceOrder, &QLineEdit::textEdited, this,
            guarded("priceOrder", [](LanzadorController* t, const QString& s) { t->onPriceEdited(s); }));
    // The user's own keys reach the model before the text's change does (textEdited comes
    // first), so the quantity is regrouped as typed, not as a finished number.
    connect(ui_->quantity, &QLineEdit::textEdited, this,
            guarded("quantity", [](LanzadorController* t, const QString&) { t->onQuantityEdited(); }));
    connect(ui_->quantity, &QLineEdit::editingFinished, this, guarded("quantity", [](LanzadorController* t) {
                t->quantityAsTyped_ = false;
                t->model_->endQuantityEntry();
                // A quantity that reads as no number ("1.5.0") is said at once, as a pasted one is.
                const QString left = t->model_->quantity();
                if (!left.trimmed().isEmpty() && !NumberText::typed(left))
                    Notifier::INSTANCE().notifyError(
                        QString::fromUtf8(kPriceRefusedTitle),
                        NumberText::read(left, QStringLiteral("Cantidad"), NumberText::Convention::House).error);
            }));
    // Selector actions: every change of the value, once the ticket has been on screen.
    connect(ui_->strategOrder, &QComboBox::currentIndexChanged, this,
            guarded("strategOrder", [](LanzadorController* t, int) {
                if (t->shown_)
                    t->onStrategy();
            }));
    connect(ui_->secExchOrder, &QComboBox::currentIndexChanged, this,
            guarded("secExchOrder", [](LanzadorController* t, int) {
                if (t->shown_)
                    t->onDestination();
            }));
    connect(ui_->paste, &QPushButton::clicked, this,
            guarded("paste", [](LanzadorController* t, bool) { t->pasteAction(); }));
    connect(ui_->ticket, &QLineEdit::textChanged, this,
            guarded("ticket", [](LanzadorController* t, const QString& s) { t->onTicketChanged(s); }));
    connect(ui_->ticket, &QLineEdit::textEdited, this,
            guarded("ticket", [](LanzadorController* t, const QString& s) { t->onTicketEdited(s); }));
    connect(ui_->ticket, &QLineEdit::editingFinished, this,
            guarded("ticket", [](LanzadorController* t) { t->onTicketFinished(); }));
    connect(ui_->typeOrder, &QComboBox::currentIndexChanged, this, guarded("typeOrder", [](LanzadorController* t, int) {
                if (t->shown_)
                    t->onOrderType();
            }));
    connect(ui_->sideOrder, &QComboBox::currentTextChanged, this,
            guarded("sideOrder", [](LanzadorController* t, const QString& s) { t->onSideChanged(s); }));

    connect(ui_->routeOrder, &QPushButton::clicked, this,
            guarded("routeOrder", [](LanzadorController* t, bool) { t->routeOrderAction(); }));
    connect(ui_->addpreselect, &QPushButton::clicked, this,
            guarded("preSelectAction", [](LanzadorController* t, bool) { t->preSelectAction(); }));
    connect(ui_->bestR, &QPushButton::clicked, this,
            guarded("bestAction", [](LanzadorController* t, bool) { t->bestActions(); }));
    connect(ui_->hitR, &QPushButton::clicked, this,
            guarded("hitAction", [](LanzadorController* t, bool) { t->hitActions(); }));
    connect(ui_->clean, &QPushButton::clicked, this,
            guarded("cleanform", [](LanzadorController* t, bool) { t->cleanform(); }));
    connect(ui_->addBookButton, &QPushButton::clicked, this,
            guarded("addBook", [](LanzadorController* t, bool) { t->addBook(); }));
    connect(ui_->chkIndivisible, &QCheckBox::clicked, this,
            guarded("handleAgreeAction", [](LanzadorController* t, bool) { t->handleAgreeAction(); }));
    connect(ui_->settltypeOrder, &QComboBox::activated, this, &LanzadorController::settlTypeChosen);
}

// ---- the model ---------------------------------------------------------------------------------

void LanzadorController::bindModel() {
    // A control's change is read from the control itself: a reaction may have rewritten it
    // before the change's own signal reaches here.
    auto pulling = [this](QObject* control) {
        return [this, control] { logAndContinue(log(), "model", [&] { pull(control); }); };
    };
    for (QLineEdit* e : {ui_->ticket, ui_->quantity, ui_->priceOrder, ui_->spread, ui_->limit, ui_->iceberg})
        connect(e, &QLineEdit::textChanged, this, pulling(e));
    for (QComboBox* c :
         {ui_->secExchOrder, ui_->settltypeOrder, ui_->securityType, ui_->typeOrder, ui_->tifOrder, ui_->brokerOrder,
          ui_->currency, ui_->sideOrder, ui_->acAccount, ui_->strategOrder, ui_->cOperador, ui_->handInstOrder}) {
        connect(c, &QComboBox::currentIndexChanged, this, pulling(c));
        connect(c, &QComboBox::currentTextChanged, this, pulling(c));
    }
    for (QSpinBox* spin : {ui_->slice, ui_->hourSpinnerEffective, ui_->minuteSpinnerEffective, ui_->hourSpinnerExpire,
                           ui_->minuteSpinnerExpire})
        connect(spin, &QSpinBox::valueChanged, this, pulling(spin));
    connect(model_, &TicketModel::changed, this, [this](TicketModel::Field field) {
        logAndContinue(log(), "model", [&] {
            // A fill (a pick of the book, a custody row, an order) closes the suggestions; the
            // user's own typing in the instrument field does not come through here.
            using F = TicketModel::Field;
            if (field == F::Side || field == F::Quantity || field == F::Price ||
                (field == F::Symbol && ui_->ticket->text() != model_->symbol()))
                hideSuggestions();
            // A quantity the program writes ends the user's own typed "." (a book level's "1.000").
            if (field == F::Quantity && ui_->quantity->text() != model_->quantity())
                quantityAsTyped_ = false;
            push(field);
        });
    });
    connect(model_, &TicketModel::amountChanged, this, [this](const QString& text) {
        logAndContinue(log(), "cash", [&] {
            ui_->cash->setText(text);
            ui_->cash->setCursorPosition(0);
            fitWidthToText(ui_->cash, kCashWidth);
        });
    });
}

void LanzadorController::pull(QObject* control) {
    TicketModel& m = *model_;
    if (control == ui_->ticket)
        m.setSymbol(ui_->ticket->text());
    else if (control == ui_->quantity)
        m.typeQuantity(ui_->quantity->text());
    else if (control == ui_->priceOrder)
        m.typePrice(ui_->priceOrder->text());
    else if (control == ui_->spread)
        m.setSpread(ui_->spread->text());
    else if (control == ui_->limit)
        m.setLimit(ui_->limit->text());
    else if (control == ui_->iceberg)
        m.setIceberg(ui_->iceberg->text());
    else if (control == ui_->secExchOrder)
        m.setDestination(
            selected<messages::SecurityExchangeRouting>(ui_->secExchOrder, messages::SecurityExchangeRouting_IsValid));
    else if (control == ui_->settltypeOrder)
        m.setSettlType(selected<messages::SettlType>(ui_->settltypeOrder, messages::SettlType_IsValid));
    else if (control == ui_->securityType)
        m.setSecurityType(selected<messages::SecurityType>(ui_->securityType, messages::SecurityType_IsValid));
    else if (control == ui_->typeOrder)
        m.setOrderType(selected<messages::OrdType>(ui_->typeOrder, messages::OrdType_IsValid));
    else if (control == ui_->tifOrder)
        m.setTif(selected<messages::Tif>(ui_->tifOrder, messages::Tif_IsValid));
    else if (control == ui_->brokerOrder)
        m.setBroker(selected<messages::ExecBroker>(ui_->brokerOrder, messages::ExecBroker_IsValid));
    else if (control == ui_->currency)
        m.setCurrency(selected<messages::Currency>(ui_->currency, messages::Currency_IsValid));
    else if (control == ui_->handInstOrder)
        m.setHandling(selected<messages::HandlInst>(ui_->handInstOrder, messages::HandlInst_IsValid));
    else if (control == ui_->strategOrder)
        m.setStrategy(selected<messages::StrategyOrder>(ui_->strategOrder, messages::StrategyOrder_IsValid));
    else if (control == ui_->sideOrder)
        m.setSide(selectedText(ui_->sideOrder));
    else if (control == ui_->acAccount)
        m.setAccount(selectedText(ui_->acAccount));
    else if (control == ui_->cOperador)
        m.setOperatorCode(selectedText(ui_->cOperador));
    else if (control == ui_->slice)
        m.setValue(TicketModel::Field::Slice, ui_->slice->value());
    else if (control == ui_->hourSpinnerEffective)
        m.setValue(TicketModel::Field::HourEffective, ui_->hourSpinnerEffective->value());
    else if (control == ui_->minuteSpinnerEffective)
        m.setValue(TicketModel::Field::MinuteEffective, ui_->minuteSpinnerEffective->value());
    else if (control == ui_->hourSpinnerExpire)
        m.setValue(TicketModel::Field::HourExpire, ui_->hourSpinnerExpire->value());
    else if (control == ui_->minuteSpinnerExpire)
        m.setValue(TicketModel::Field::MinuteExpire, ui_->minuteSpinnerExpire->value());
}

void LanzadorController::push(TicketModel::Field field) {
    using F = TicketModel::Field;
    const TicketModel& m = *model_;
    // A text selector shows the model's text, added when its list lacks it.
    auto showChoice = [](QComboBox* combo, const std::optional<QString>& text) {
        if (selectedText(combo) == text)
            return;
        if (text)
            selectText(combo, *text);
        else
            combo->setCurrentIndex(-1);
    };
    auto showSpin = [&m](QSpinBox* spin, F f) {
        if (const auto v = m.value(f); v && spin->value() != *v)
            spin->setValue(*v);
    };
    switch (field) {
    case F::Symbol:
        return showText(ui_->ticket, m.symbol());
    case F::Quantity:
        return showText(ui_->quantity, m.quantity());
    case F::Price:
        return showText(ui_->priceOrder, m.price());
    case F::Spread:
        return showText(ui_->spread, m.spread());
    case F::Limit:
        return showText(ui_->limit, m.limit());
    case F::Iceberg:
        return showText(ui_->iceberg, m.iceberg());
    case F::SecurityExchange:
        return showValue(ui_->secExchOrder, m.destination());
    case F::SecurityType:
        return showValue(ui_->securityType, m.securityType());
    case F::SettlType:
        return showValue(ui_->settltypeOrder, m.settlType());
    case F::OrderType:
        return showValue(ui_->typeOrder, m.orderType());
    case F::Tif:
        return showValue(ui_->tifOrder, m.tif());
    case F::Broker:
        return showValue(ui_->brokerOrder, m.broker());
    case F::Currency:
        return showValue(ui_->currency, m.currency());
    case F::Handling:
        return showValue(ui_->handInstOrder, m.handling());
    case F::Strategy:
        return showValue(ui_->strategOrder, m.strategy());
    case F::Side:
        return showChoice(ui_->sideOrder, m.side());
    case F::Account:
        return showChoice(ui_->acAccount, m.account());
    case F::OperatorCode:
        return showChoice(ui_->cOperador, m.operatorCode());
    case F::Slice:
        return showSpin(ui_->slice, field);
    case F::HourEffective:
        return showSpin(ui_->hourSpinnerEffective, field);
    case F::MinuteEffective:
        return showSpin(ui_->minuteSpinnerEffective, field);
    case F::HourExpire:
        return showSpin(ui_->hourSpinnerExpire, field);
    case F::MinuteExpire:
        return showSpin(ui_->minuteSpinnerExpire, field);
    }
}

void LanzadorController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shown_ = true;
}

// ---- the suggestion pop-up -----------------------------------------------------------------------

void LanzadorController::setupSuggestionsPopup() {
    if (suggestionsPopup_)
        return;
    // A window that never takes the focus: typing stays in the instrument field. Owned by the
    // ticket, so it takes the sheet of the ticket's window (night or day).
    auto* popup = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    popup->setObjectName(QStringLiteral("suggestionsPopup"));
    popup->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    suggestionsList_ = new QListWidget(popup);
    suggestionsList_->setObjectName(QStringLiteral("suggestionsList"));
    suggestionsList_->setAccessibleName(QStringLiteral("Sugerencias de instrumento"));
    suggestionsList_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(suggestionsList_);
    popup->resize(200, 160);
    suggestionsPopup_ = popup;
    // A press outside the pop-up hides it; one on the pop-up but not on a suggestion is meant
    // for what lies under it: the pop-up closes and the press goes there.
    outsideClicks_ = std::make_unique<PressWatcher>([this](QObject* watched, QMouseEvent* press) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !suggestionsPopup_)
            return false;
        if (widget->window() != suggestionsPopup_) {
            hideSuggestions();
            return false;
        }
        const QPointF global = press->globalPosition();
        const QPoint inList = suggestionsList_->viewport()->mapFromGlobal(global.toPoint());
        if (suggestionsList_->viewport()->rect().contains(inList) && suggestionsList_->indexAt(inList).isValid())
            return false;
        hideSuggestions();
        clickThrough(global, press->button(), press->modifiers());
        return true;
    });
    connect(suggestionsList_, &QListWidget::clicked, this,
            [this](const QModelIndex&) { logAndContinue(log(), "suggestion", [this] { pickSuggestion(); }); });
}

void LanzadorController::updateSuggestions(const QString& text) {
    if (text.isEmpty()) {
        hideSuggestions();
        return;
    }
    // Taken once: symbols listed later are not offered by this ticket.
    if (!allSymbols_)
        allSymbols_ = Repository::getAllSymbols();
    suggestionsList_->clear();
    for (const QString& symbol : *allSymbols_)
        if (TicketRules::suggestionMatch(text, symbol))
            suggestionsList_->addItem(symbol);
    if (suggestionsList_->count() > 0)
        showSuggestionsPopup();
    else
        hideSuggestions();
}

void LanzadorController::showSuggestionsPopup() {
    if (!ui_->ticket->isVisible())
        return;
    // As tall as its suggestions, up to kSuggestionRows: no empty box lies over the fields
    // under the instrument.
    const int rows = std::min(suggestionsList_->count(), kSuggestionRows);
    const int rowHeight = std::max(suggestionsList_->sizeHintForRow(0), 1);
    const int height = rows * rowHeight + 2 * suggestionsList_->frameWidth();
    // Fixed, or the list's own least size would keep the box taller than its rows.
    suggestionsList_->setFixedHeight(height);
    suggestionsPopup_->setFixedSize(std::max(ui_->ticket->width(), 200), height);
    suggestionsPopup_->move(ui_->ticket->mapToGlobal(QPoint(0, ui_->ticket->height())));
    suggestionsPopup_->show();
    qApp->installEventFilter(outsideClicks_.get());
    popupVisible_ = true;
}

void LanzadorController::hideSuggestions() {
    if (suggestionsPopup_ && suggestionsPopup_->isVisible()) {
        suggestionsPopup_->hide();
        qApp->removeEventFilter(outsideClicks_.get());
    }
}

void LanzadorController::pickSuggestion() {
    const QListWidgetItem* item = suggestionsList_->currentItem();
    if (!item)
        return;
    const QString symbol = item->text().toUpper();
    clearSelectedOrderContext();
    updatingFromPortfolio_ = true;
    try {
        model_->setSymbol(symbol);
        model_->setQuantity(QString());
        model_->setPrice(QString());
    } catch (...) {
        updatingFromPortfolio_ = false;
        throw;
    }
    updatingFromPortfolio_ = false;
    hideSuggestions();
    subscribeInMainWindow();
    // The instrument is chosen: the next thing typed is its quantity.
    ui_->quantity->setFocus(Qt::OtherFocusReason);
    ui_->quantity->selectAll();
}

void LanzadorController::setSelectedInWorkingOrder(bool selected) {
    const bool turnedTrue = selected && !selectedInWorkingOrder_;
    selectedInWorkingOrder_ = selected;
    if (turnedTrue)
        hideSuggestions();
}

bool LanzadorController::eventFilter(QObject* watched, QEvent* event) {
    try {
        if (watched == ui_->priceOrder && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            onPriceFocus(event->type() == QEvent::FocusIn);
        if (watched == ui_->ticket && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && suggestionsPopup_ &&
            suggestionsPopup_->isVisible()) {
            hideSuggestions();
            return true;
        }
        // Whatever takes the focus from the field (Tab, a click elsewhere, another window)
        // ends its suggestions: they never take keys meant for another field. A window manager
        // that activates the list on a press on it takes no focus to another field.
        if (watched == ui_->ticket && event->type() == QEvent::FocusOut &&
            !(static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason && suggestionsPopup_ &&
              suggestionsPopup_->underMouse()))
            hideSuggestions();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "eventFilter: {}", e.what());
    }
    return QWidget::eventFilter(watched, event);
}

// ---- reactions -------------------------------------------------------------------------------------

void LanzadorController::onTicketChanged(const QString& newText) {
    if (programmaticChange_ || updatingFromPortfolio_ || settingValues_)
        return;
    const QString text = newText.trimmed();
    if (const auto selected = orderSelected();
        selected && QString::fromStdString(selected->symbol()).trimmed().compare(text, Qt::CaseInsensitive) != 0)
        clearSelectedOrderContext();
    const QString upper = text.toUpper();
    if (text != upper) {
        programmaticChange_ = true;
        const int cursor = ui_->ticket->cursorPosition();
        ui_->ticket->setText(upper);
        ui_->ticket->setCursorPosition(cursor);
        programmaticChange_ = false;
        return;
    }
    if (upper.isEmpty()) {
        hideSuggestions();
        return;
    }
    // The suggestions follow the user's typing (onTicketEdited); a text the program writes (a
    // custody row, an order) offers none.
    const auto destination = selectedDestination();
    if (destination)
        updateSecurityTypeComboBox(upper, IDGenerator::conversorExdestination(destination));
    ui_->routeOrder->setEnabled(true);
    // A text on the way to a symbol ("COPE" before "COPEC") is not an instrument: the main
    // window subscribes once the text names a listed one, or when the user ends the entry.
    const auto exchange = IDGenerator::conversorExdestination(destination);
    const bool listed = exchange
                            ? Repository::security(upper.toStdString(), MessageUtils::enumName(*exchange)).has_value()
                            : Repository::getAllSymbols().contains(upper);
    if (listed)
        subscribeInMainWindow();
}

void LanzadorController::onTicketEdited(const QString& text) {
    if (programmaticChange_ || updatingFromPortfolio_ || settingValues_)
        return;
    const QString upper = text.trimmed().toUpper();
    if (upper.isEmpty())
        hideSuggestions();
    else
        updateSuggestions(upper);
}

void LanzadorController::onTicketFinished() {
    // A click into the suggestions is a pick, not the end of the entry.
    if (suggestionsPopup_ && suggestionsPopup_->isVisible() && suggestionsPopup_->underMouse())
        return;
    hideSuggestions();
    if (!ui_->ticket->text().trimmed().isEmpty())
        subscribeInMainWindow();
}

void LanzadorController::onSideChanged(const QString& label) {
    if (ui_->sideOrder->currentIndex() < 0 && label.isEmpty()) {
        BLOG_ERROR(log(), "sin lado seleccionado");
        return;
    }
    updateButtonStyles(label == buyLabel() ? QStringLiteral("buyButton") : QStringLiteral("sellButton"));
}

void LanzadorController::updateButtonStyles(const QString& styleClass) {
    for (QPushButton* b : {ui_->routeOrder, ui_->bestR, ui_->hitR})
        StyleSheet::setClass(b, styleClass);
}

void LanzadorController::onPriceFocus(bool in) {
    if (in) {
        priceFocused_ = true;
        // Typed without grouping: the "." marks go while the price is being typed.
        if (ui_->priceOrder->text().contains(QLatin1Char('.'))) {
            programmaticChange_ = true;
            ui_->priceOrder->setText(ui_->priceOrder->text().remove(QLatin1Char('.')));
            programmaticChange_ = false;
        }
        lastPriceText_ = ui_->priceOrder->text();
        return;
    }
    priceFocused_ = false;
    programmaticChange_ = true;
    model_->endPriceEntry();
    programmaticChange_ = false;
    // A price that reads as no number ("945,3,5") is said at once, not only when sending.
    const QString left = model_->price();
    if (!left.isEmpty() && !NumberText::typed(left))
        Notifier::INSTANCE().notifyError(QString::fromUtf8(kPriceRefusedTitle),
                                         QString::fromUtf8(kPriceUnreadText).arg(left));
}

void LanzadorController::onQuantityEdited() {
    // The cursor keeps as many characters after it, grouping marks aside, when the grouping
    // moves: regrouping only adds or drops marks and leading zeros to its left.
    QLineEdit* field = ui_->quantity;
    const QString before = field->text();
    // The field groups by itself, its "." marks dropped and set anew: a "." the user types into
    // a grouped number is refused and said unless the text reads as the number regrouping leaves
    // ("1.500" pasted is taken; "0.5" reads 0,5 but would be regrouped as 5).
    const QString& old = model_->quantity();
    const Insertion inserted = insertedText(old, before);
    // Several characters at once (a paste): the number they make reads through the one reader
    // of typed numbers ("1.500", "1.000.000", " 12 ", "1.5" read as the bar reads them), or is
    // refused and said. Over the empty ticket's "0" the pasted text alone is the number.
    if (inserted.text.size() > 1) {
        const QString whole = old.isEmpty() || old == QLatin1String("0") ? inserted.text : before;
        const NumberText::Reading read =
            NumberText::read(whole, QStringLiteral("Cantidad"), NumberText::Convention::House);
        if (!read.value) {
            field->setText(old);
            field->setCursorPosition(inserted.at);
            Notifier::INSTANCE().notifyError(QString::fromUtf8(kPriceRefusedTitle), read.error);
            return;
        }
        model_->typeQuantity(TicketNumbers::shownQuantity(*read.value));
        if (field->text() != model_->quantity())
            field->setText(model_->quantity());
        field->setCursorPosition(static_cast<int>(field->text().size()));
        return;
    }
    const auto regroupsAsRead = [&before] {
        const auto read = NumberText::typed(before);
        return read && read == NumberText::typed(TicketNumbers::typedShown(before));
    };
    // A "." the user types over plain digits ("1." on the way to "1.5" or "1.500") keeps the
    // text as typed until the entry ends: regrouping it would drop the point and read "1.5" as
    // 15. NumberText then reads it whole, as a pasted "1.5" is read (1,5).
    if (!before.contains(QLatin1Char('.')))
        quantityAsTyped_ = false;
    else if (inserted.text == QLatin1String(".") && !old.contains(QLatin1Char(',')) &&
             !old.contains(QLatin1Char('.')) && !regroupsAsRead())
        quantityAsTyped_ = true;
    if (inserted.text.contains(QLatin1Char('.')) && !regroupsAsRead() && !quantityAsTyped_) {
        field->setText(old);
        field->setCursorPosition(inserted.at);
        Notifier::INSTANCE().notifyError(QString::fromUtf8(kPriceRefusedTitle), QString::fromUtf8(kQuantityPointText));
        return;
    }
    // Any other key that makes no number is refused whole: the quantity is never cut down to
    // the number in front of it ("1.-500" is not 1). A text that was no number is the user's to mend.
    static const QRegularExpression number(QStringLiteral("^[\\d.]*,?\\d*$"));
    if (!number.match(before).hasMatch() && number.match(old).hasMatch()) {
        field->setText(old);
        field->setCursorPosition(inserted.at);
        Notifier::INSTANCE().notifyError(QString::fromUtf8(kPriceRefusedTitle),
                                         QString::fromUtf8(kQuantityRefusedText));
        return;
    }
    if (quantityAsTyped_) {
        model_->typeQuantity(before, false);
        return;
    }
    const QString tail = before.mid(field->cursorPosition());
    const qsizetype kept = tail.size() - tail.count(QLatin1Char('.'));
    model_->typeQuantity(before);
    const QString after = field->text();
    if (after == before)
        return;
    qsizetype at = after.size();
    for (qsizetype seen = 0; at > 0 && seen < kept; --at)
        if (after[at - 1] != QLatin1Char('.'))
            ++seen;
    field->setCursorPosition(static_cast<int>(at));
}

// While the price has the focus only number text is accepted (digits, grouping points, one
// decimal comma); other symbols are refused with a pop-up, a second comma silently.
void LanzadorController::onPriceEdited(const QString& text) {
    if (!priceFocused_ || programmaticChange_)
        return;
    static const QRegularExpression number(QStringLiteral("^[\\d.]*,?\\d*$"));
    if (number.match(text).hasMatch()) {
        lastPriceText_ = text;
        return;
    }
    const QString& old = lastPriceText_;
    const Insertion insertion = insertedText(old, text);
    const QString& inserted = insertion.text;
    const int cursor = insertion.at;
    programmaticChange_ = true;
    ui_->priceOrder->setText(old);
    ui_->priceOrder->setCursorPosition(cursor);
    programmaticChange_ = false;
    static const QRegularExpression plain(QStringLiteral("^[0-9.,]*$"));
    if (!plain.match(inserted).hasMatch())
        Notifier::INSTANCE().notifyError(QString::fromUtf8(kPriceRefusedTitle), QString::fromUtf8(kPriceRefusedText));
}

void LanzadorController::onStrategy() {
    const auto strategy = selected<messages::StrategyOrder>(ui_->strategOrder, messages::StrategyOrder_IsValid);
    const auto fields = TicketRules::strategyFields(strategy);
    if (!fields)
        return;
    ui_->chkIndivisible->setEnabled(fields->chkIndivisibleEnabled);
    ui_->vboxTimeEffective->setVisible(fields->timeRowsVisible);
    ui_->vboxTimeExpire->setVisible(fields->timeRowsVisible);
    if (auto* host = this->host())
        host->setDividerPosition(fields->divider);
    apply(ui_->spread, fields->spread);
    if (fields->limitTakesPrice)
        model_->setLimit(model_->price());
    apply(ui_->limit, fields->limit);
    apply(ui_->priceOrder, fields->priceOrder);
}

void LanzadorController::onDestination() {
    const auto destination = selectedDestination();
    if (!destination || filling_)
        return;
    const QString name = QString::fromStdString(MessageUtils::enumName(*destination));
    if (const auto entry = deaultoForm_.entry(name)) {
        // Each position on its own: a bad one is logged and the others still apply.
        RoutingDefaults defaults = DefaultRouting::read(*entry);
        defaults.secExchOrder.reset();
        applyRoutingDefaults(defaults);
    } else if (const auto currency = TicketRules::fallbackCurrency(*destination)) {
        model_->setCurrency(currency);
    }
    // The instrument typed is asked for on the new market at once (when that market lists it).
    if (!model_->symbol().trimmed().isEmpty())
        subscribeInMainWindow();
}

void LanzadorController::onOrderType() {
    const auto fields =
        TicketRules::orderTypeFields(selected<messages::OrdType>(ui_->typeOrder, messages::OrdType_IsValid));
    apply(ui_->chkIndivisible, fields.chkIndivisible);
    apply(ui_->spread, fields.spread);
    apply(ui_->limit, fields.limit);
    apply(ui_->priceOrder, fields.priceOrder);
}

void LanzadorController::removeAllAccountsEntries() {
    for (int i = ui_->acAccount->count() - 1; i >= 0; --i)
        if (TicketRules::isAllAccounts(ui_->acAccount->itemText(i)))
            ui_->acAccount->removeItem(i);
}

void LanzadorController::updateSecurityTypeComboBox(const QString& symbol,
                                                    std::optional<messages::SecurityExchangeMarketData> exchange) {
    const std::lock_guard lock(securityTypeMutex_);
    if (!exchange) {
        BLOG_WARN(log(), "securityExchangeMarketData es null para el ticket: {}",
                  LogText::escaped(symbol.toStdString()));
        return;
    }
    const std::string name = MessageUtils::enumName(*exchange);
    if (symbol.isEmpty() || !Repository::security(symbol.toStdString(), name)) {
        BLOG_INFO(log(), "retorna {} {}", LogText::escaped(symbol.toStdString()), name);
        return;
    }
    const auto market = *exchange;
    UiThread::post(this, [this, symbol, market] {
        logAndContinue(log(), "securityType", [&] { applySecurityType(symbol, market); });
    });
}

void LanzadorController::applySecurityType(const QString& symbol, messages::SecurityExchangeMarketData exchange) {
    const auto security = Repository::security(symbol.toStdString(), MessageUtils::enumName(exchange));
    if (!security)
        return;
    messages::SecurityType type{};
    if (messages::SecurityType_Parse(security->securitytype(), &type))
        selectSecurityType(type);
}

void LanzadorController::setOwnBook(BookViewController* book, std::function<void()> subscriber) {
    ownBook_ = book;
    ownBookAlive_ = book;
    ownSubscriber_ = std::move(subscriber);
}

void LanzadorController::subscribeInMainWindow() {
    // A pane's ticket prices from the pane's book: the main window's instrument stays.
    if (islibrazo_)
        return;
    if (ownSubscriber_) {
        ownSubscriber_();
        return;
    }
    if (auto* host = this->host())
        host->subscribeSymbol();
}

// ---- the form and the order ------------------------------------------------------------------------

TicketForm LanzadorController::form() const { return model_->toForm(); }

namespace {

// Why an order did not go (refused, or the link did not take it), as a pop-up.
void tellRefused(const PlaceResult& placed) {
    if ((placed.outcome == Sending::Refused || placed.outcome == Sending::NotSent) && !placed.error.isEmpty())
        Notifier::INSTANCE().notifyError(QString::fromLatin1(OrderBuilder::kErrorTitle), placed.error);
}

}  // namespace

bool LanzadorController::skipsConfirmation(const QString& login) {
    return !login.isEmpty() &&
           BookOwnerRules::Settings::fromRepository().highlightUsers.contains(login, Qt::CaseSensitive);
}

void LanzadorController::routeOrderAction() {
    // A number the ticket cannot read is not read another way to send it: nothing is asked.
    if (const QString why = model_->unreadRefusal(); !why.isEmpty()) {
        Notifier::INSTANCE().notifyError(QString::fromLatin1(OrderBuilder::kErrorTitle), why);
        return;
    }
    const PlaceResult placed = Repository::orderDesk().place(
        form(), [this](const Outgoing& outgoing) { return skipConfirmationAlert_ || Questions::ask(this, outgoing); });
    tellRefused(placed);
    if (placed.outcome == Sending::Refused || placed.outcome == Sending::NotSent)
        return;
    if (placed.tried() && stage_)
        stage_->hide();
    // Sent or declined, the linked panes' ticket windows close.
    for (const auto& pane : libroEmergenteControllerList_)
        if (pane)
            pane->closeStage();
}

void LanzadorController::setLibrazo(bool islibrazo, const std::string& idLibrazo) {
    islibrazo_ = islibrazo;
    idLibrazo_ = idLibrazo;
}

void LanzadorController::setLibrazoController(LibroEmergenteController* pane) {
    for (const auto& linked : libroEmergenteControllerList_)
        if (linked == pane)
            return;
    libroEmergenteControllerList_.emplace_back(pane);
}

void LanzadorController::preSelectAction() {
    // Kept as typed, a number the ticket cannot read would be read another way when it is sent.
    if (const QString why = model_->unreadRefusal(true); !why.isEmpty()) {
        Notifier::INSTANCE().notifyError(QString::fromLatin1(OrderBuilder::kErrorTitle), why);
        return;
    }
    tellRefused(Repository::orderDesk().storePreTyped(form()));
}

// Every order pasted from the clipboard, after one confirmation; the ticket's own fields are
// neither read nor changed.
void LanzadorController::pasteAction() {
    const auto basket = OrdersHelper::pastedBasket();
    if (!basket)
        return;
    if (basket->orders().empty()) {
        Notifier::INSTANCE().notifyError(QString::fromUtf8(Confirmations::kEmptyBasketTitle),
                                         QString::fromUtf8(Confirmations::kEmptyBasketText));
        return;
    }
    // Refused whole, before the question, when any of its orders could not go.
    const BatchResult result = Repository::orderDesk().run(
        Repository::orderDesk().proposePasted(*basket), [this](const Outgoing& o) { return Questions::ask(this, o); });
    if (!result.refused.isEmpty())
        Notifier::INSTANCE().notifyError(QString::fromLatin1(OrderBuilder::kErrorTitle),
                                         result.refused.join(QLatin1Char('\n')));
}

void LanzadorController::addBook() { LibroEmergentePrincipalController::addBook(host()); }

void LanzadorController::handleAgreeAction() {
    QTimer::singleShot(0, this, [this] {
        ui_->lblAgreement->setText(ui_->chkIndivisible->isChecked() ? QStringLiteral("Agreement: OPCI")
                                                                    : QStringLiteral("Agreement: OPC"));
    });
}

// ---- best and hit --------------------------------------------------------------------------------

namespace {

// What "Mejor" and "Agredir" read, with the instrument priced and the one of the book read.
struct Pricing {
    PricingInput in;
    QString instrument;
    QString bookInstrument;
};

Pricing pricingInput(const LanzadorController& ticket) {
    Pricing p;
    PricingInput& in = p.in;
    // The instrument priced: the selected order's, else the ticket's.
    p.instrument = ticket.liveOrderSelected() ? QString::fromStdString(ticket.liveOrderSelected()->symbol())
                                              : ticket.model().symbol();
    if (const auto order = ticket.liveOrderSelected()) {
        in.side = QString::fromStdString(messages::Side_IsValid(order->side()) ? messages::Side_Name(order->side())
                                                                               : std::string("UNRECOGNIZED"));
        if (messages::SecurityExchangeRouting_IsValid(order->securityexchange()))
            in.destination = order->securityexchange();
    } else {
        in.side = ticket.model().side().value_or(QString());
        in.destination = ticket.model().destination();
    }
    auto priceOf = [](const BookSideModel::Row& row) -> std::optional<QString> {
        if (!row)
            return std::nullopt;
        return row->getTicketPrice().value_or(QString());
    };
    // The book's instrument, else the one its levels name.
    auto instrumentOf = [](QString book, const BookSideModel::Row& bid, const BookSideModel::Row& offer) {
        for (const auto& row : {bid, offer})
            if (book.trimmed().isEmpty() && row)
                book = row->getSymbol();
        return book;
    };
    if (ticket.isLibrazo()) {
        // A pop-up ticket prices from its pane's book.
        in.popup = true;
        if (const auto book = Repository::book(ticket.idLibrazo())) {
            const auto bid = book->getBidBook() ? book->getBidBook()->entryAt(0) : nullptr;
            const auto offer = book->getAskBook() ? book->getAskBook()->entryAt(0) : nullptr;
            in.bid = priceOf(bid);
            in.offer = priceOf(offer);
            in.popupMarket = book->getSecurityExchange();
            p.bookInstrument = instrumentOf(book->getSymbol(), bid, offer);
        }
    } else if (const BookViewController* own = ticket.ownBook()) {
        const auto bid = firstLevel(own->bidViewTable());
        const auto offer = firstLevel(own->offerViewTable());
        in.bid = priceOf(bid);
        in.offer = priceOf(offer);
        p.bookInstrument = instrumentOf(own->instrument(), bid, offer);
    } else if (auto* host = ticket.host()) {
        const auto bid = firstLevel(host->bidBookTable());
        const auto offer = firstLevel(host->offerBookTable());
        in.bid = priceOf(bid);
        in.offer = priceOf(offer);
        p.bookInstrument = instrumentOf(QString(), bid, offer);
    }
    return p;
}

}  // namespace

void LanzadorController::writePrice(const QString& text) {
    if (liveOrderSelected()) {
        // The blotter's selected order: the price goes to its replace field.
        auto* host = this->host();
        if (!host || !host->writeReplacePrice(text))
            BLOG_INFO(log(), "precio para la orden seleccionada sin blotter: {}", LogText::escaped(text.toStdString()));
        return;
    }
    model_->setPrice(text);
    // The ticket's own book priced it: another destination or settlement is another book.
    model_->takenFromBook(false);
}

void LanzadorController::bestActions() { applyPricing(&BestHitPricing::bestActions, "bestActions"); }

void LanzadorController::hitActions() { applyPricing(&BestHitPricing::hitActions, "hitActions"); }

void LanzadorController::applyPricing(PriceResult (*rule)(const PricingInput&), const char* where) {
    if (!host() && !ownBook()) {
        Notifier::INSTANCE().notifyError(QString::fromLatin1(BestHitPricing::kErrorTitle),
                                         QString::fromUtf8(BestHitPricing::kGeneralError));
        return;
    }
    const Pricing pricing = pricingInput(*this);
    // Only a book of the instrument priced prices it (an empty book says it has no levels).
    if (pricing.in.bid || pricing.in.offer)
        if (const QString why = TicketModel::pricingRefusal(pricing.instrument, pricing.bookInstrument);
            !why.isEmpty()) {
            Notifier::INSTANCE().notifyError(QString::fromLatin1(BestHitPricing::kErrorTitle), why);
            return;
        }
    const PriceResult r = rule(pricing.in);
    if (!r.ok()) {
        if (!r.detail.empty())
            BLOG_ERROR(log(), "{}: {}", where, LogText::escaped(r.detail));
        Notifier::INSTANCE().notifyError(QString::fromLatin1(BestHitPricing::kErrorTitle), r.error);
        return;
    }
    writePrice(*r.price);
}

// ---- cleaning and filling --------------------------------------------------------------------------

void LanzadorController::resetTerms() {
    ui_->sideOrder->setCurrentIndex(0);
    model_->setQuantity(QString());
    model_->setPrice(QString());
    model_->setSymbol(QString());
    model_->setOrderType(messages::LIMIT);
    model_->setSecurityType(messages::CS);
    model_->setTif(messages::DAY);
    model_->setDestination(messages::XSGO);
    model_->setHandling(messages::PRIVATE_ORDER);
}

void LanzadorController::cleanform() {
    model_->setIceberg(QString());
    resetTerms();
    if (ui_->acAccount->count() > 0)
        ui_->acAccount->setCurrentIndex(0);
    model_->setSettlType(messages::T2);
    if (ui_->cOperador->count() > 0)
        ui_->cOperador->setCurrentIndex(0);
}

void LanzadorController::clearSelectedOrderContext() {
    const bool followed = followsSelection_;
    followsSelection_ = false;
    selectedInWorkingOrder_ = false;
    if (auto* host = this->host())
        host->setOrderSelected(std::nullopt);
    else if (followed)
        OrdersModel::instance().setSelectedOrder(std::nullopt);
}

std::optional<messages::Order> LanzadorController::orderSelected() const {
    if (!followsSelection_)
        return std::nullopt;
    return OrdersModel::instance().selectedOrder();
}

std::optional<messages::Order> LanzadorController::liveOrderSelected() const {
    auto order = orderSelected();
    if (order && OrdersModel::isFinal(order->ordstatus()))
        return std::nullopt;
    return order;
}

bool LanzadorController::offersSide(const QString& label) const { return ui_->sideOrder->findText(label) >= 0; }

void LanzadorController::setOrderSelected(std::optional<messages::Order> order) {
    followsSelection_ = order.has_value();
    OrdersModel::instance().setSelectedOrder(order);
}

void LanzadorController::selectText(QComboBox* combo, const QString& text) {
    int at = combo->findText(text);
    if (at < 0) {
        combo->addItem(text);
        at = combo->count() - 1;
    }
    combo->setCurrentIndex(at);
}

void LanzadorController::setValues(const messages::Order& order) {
    updatingFromPortfolio_ = true;
    try {
        model_->setSymbol(QString::fromStdString(order.symbol()));
    } catch (...) {
        updatingFromPortfolio_ = false;
        throw;
    }
    updatingFromPortfolio_ = false;
    // The order itself stays the core's: this ticket follows the blotter's selection from now on.
    followsSelection_ = true;
    filling_ = true;
    try {
        model_->setIceberg(QString::fromStdString(order.icebergpercentage()));
        model_->setSide(sideLabel(order.side()));
        model_->setQuantityAndPrice(numberText(order.orderqty()), numberText(order.price()));
        const messages::Currency currency =
            order.currency() == messages::NO_CURRENCY ? messages::CLP : order.currency();
        if (const auto declaredCurrency = declared(currency))
            model_->setCurrency(declaredCurrency);
        fillTermsFrom(order);
        // The order's price is of its destination and settlement: another of either clears it,
        // as it clears a book's (a peso price never goes out as dollars).
        model_->takenFromBook(false);
        if (const auto strategy = declared(order.strategyorder()))
            model_->setStrategy(strategy);
        if (!order.codeoperator().empty())
            model_->setOperatorCode(QString::fromStdString(order.codeoperator()));
    } catch (...) {
        filling_ = false;
        throw;
    }
    filling_ = false;
    if (auto* host = this->host())
        host->setOrderSelected(order);
    subscribeInMainWindow();
}

void LanzadorController::setFormByStatistic(const messages::Statistic& statistic) {
    filling_ = true;
    try {
        resetTerms();
        model_->setSettlType(messages::T2);
        if (ui_->cOperador->count() > 0)
            ui_->cOperador->setCurrentIndex(0);
        if (auto* host = this->host())
            host->enableOrderActions();
        ui_->bestR->setEnabled(true);
        ui_->hitR->setEnabled(true);
        model_->setLimit(QString());
        model_->setSpread(QString());
        ui_->limit->setEnabled(false);
        ui_->spread->setEnabled(false);
        model_->setIceberg(QString());
        ui_->sideOrder->setCurrentIndex(ui_->sideOrder->findText(buyLabel()));
        // The instrument first: the quantity and price written next are its own.
        updatingFromPortfolio_ = true;
        model_->setSymbol(QString::fromStdString(statistic.symbol()).toUpper());
        updatingFromPortfolio_ = false;
        model_->setQuantityAndPrice(numberText(statistic.askqty()), numberText(statistic.askpx()));
        model_->setOrderType(messages::LIMIT);
        model_->setSecurityType(messages::CS);
        model_->setBroker(messages::NQ);
        model_->setHandling(messages::PRIVATE_ORDER);
        if (messages::SettlType_IsValid(statistic.settltype()))
            model_->setSettlType(statistic.settltype());
        // The row's market decides where the order goes, in that market's currency and
        // through its broker (the destination's default routing, else its currency).
        model_->setDestination(OrderBookEntry::routingOf(statistic.securityexchange()));
        model_->setStrategy(messages::NONE_STRATEGY);
        model_->setCurrency(messages::CLP);
        applyMarketTerms();
        // The row's numbers are its book's: another destination or settlement clears them.
        model_->takenFromBook();
    } catch (...) {
        updatingFromPortfolio_ = false;
        filling_ = false;
        throw;
    }
    filling_ = false;
    subscribeInMainWindow();
}

// What an order says for its routing and terms, the destination first so that the order's own
// account and terms stay (the destination's defaults do not run while the ticket fills).
void LanzadorController::fillTermsFrom(const messages::Order& order) {
    if (messages::SecurityExchangeRouting_IsValid(order.securityexchange()))
        model_->setDestination(order.securityexchange());
    if (const auto type = declared(order.ordtype()))
        model_->setOrderType(type);
    if (messages::SecurityType_IsValid(order.securitytype()))
        model_->setSecurityType(order.securitytype());
    if (const auto broker = declared(order.broker()))
        model_->setBroker(broker);
    if (const auto handling = declared(order.handlinst()))
        model_->setHandling(handling);
    // An order's own account shows even when it is not one of the user's: the send refuses it.
    if (!order.account().empty())
        model_->setAccount(QString::fromStdString(order.account()));
    if (messages::SettlType_IsValid(order.settltype()))
        model_->setSettlType(order.settltype());
}

void LanzadorController::presele(const messages::Order& order) {
    filling_ = true;
    try {
        model_->setPrice(QString());
        model_->setIceberg(QString::fromStdString(order.icebergpercentage()));
        if (ui_->sideOrder->findText(sideLabel(order.side())) >= 0)
            model_->setSide(sideLabel(order.side()));
        model_->setSymbol(QString::fromStdString(order.symbol()));
        model_->setQuantityAndPrice(numberText(order.orderqty()), numberText(order.price()));
        fillTermsFrom(order);
    } catch (...) {
        filling_ = false;
        throw;
    }
    filling_ = false;
}

void LanzadorController::enableRouteOrder() { ui_->routeOrder->setEnabled(true); }

// ---- the user's record -------------------------------------------------------------------------

void LanzadorController::followUserRecords() {
    if (followingUser_)
        return;
    followingUser_ = true;
    connect(&UserModel::instance(), &UserModel::userChanged, this, [this](const messages::User& user) {
        logAndContinue(log(), "applyUserRecord", [&] { applyUserRecord(user); });
    });
    if (const auto user = UserModel::instance().user())
        applyUserRecord(*user);
}

namespace {

template <typename E>
std::string nameOf(E value) {
    return MessageUtils::enumName(value);
}

}  // namespace

// The strategies (NONE_STRATEGY last), brokers (NQ last when withHouseBroker), destinations and
// operator codes of the roles, and the accounts; the strategy and destination held stay when the
// roles still offer them, the first operator code and account are selected.
void LanzadorController::fillRoleLists(const messages::User& user, bool withHouseBroker) {
    // The model keeps the strategy and destination the new roles still offer.
    model_->setRoles(user, withHouseBroker);
    // The lists are replaced quietly; the selectors then show what the model kept (the
    // destination's own reaction is the record's default routing, applied after).
    const bool wasFilling = filling_;
    filling_ = true;
    try {
        fill(ui_->strategOrder, model_->strategies(), nameOf<messages::StrategyOrder>);
        push(TicketModel::Field::Strategy);
        fill(ui_->brokerOrder, model_->brokers(), nameOf<messages::ExecBroker>);
        pull(ui_->brokerOrder);
        fill(ui_->secExchOrder, model_->destinations(), nameOf<messages::SecurityExchangeRouting>);
        push(TicketModel::Field::SecurityExchange);
    } catch (...) {
        filling_ = wasFilling;
        throw;
    }
    filling_ = wasFilling;
    fillTexts(ui_->cOperador, model_->operatorCodes());
    pull(ui_->cOperador);
    if (!model_->operatorCodes().isEmpty())
        model_->setOperatorCode(model_->operatorCodes().first());
    fillTexts(ui_->acAccount, model_->accounts());
    pull(ui_->acAccount);
    if (!model_->accounts().isEmpty())
        model_->setAccount(model_->accounts().first());
}

void LanzadorController::applyUserRecord(const messages::User& user) {
    // A record after the first (a reconnection's) keeps the account the ticket holds while the
    // record still offers it: the trader's choice outlives the link.
    const std::optional<QString> held = model_->rolesKnown() ? model_->account() : std::nullopt;
    deaultoForm_.fill(user.roles().defaultrouting());
    fillRoleLists(user, false);
    // The compact ticket routes to XSGO whatever the record lists.
    if (compact_)
        model_->setDestination(messages::XSGO);
    QTimer::singleShot(0, this, [this, held] {
        logAndContinue(log(), "applyDefaultRoutingFromMapOrFirst", [this] { applyDefaultRoutingFromMapOrFirst(); });
        if (held)
            model_->presetAccount(*held);
    });
}

void LanzadorController::setValues(const messages::User& user) {
    fill(ui_->currency, std::vector<messages::Currency>{messages::CLP, messages::USD},
         [](messages::Currency c) { return MessageUtils::enumName(c); });
    pull(ui_->currency);
    fillRoleLists(user, true);
    model_->setStrategy(messages::NONE_STRATEGY);
    model_->setBroker(messages::NQ);
    // XSGO and HOLGURA are the pop-up ticket's presets: chosen when the roles offer them.
    model_->presetDestination(messages::XSGO);
    model_->setCurrency(messages::CLP);
    QTimer::singleShot(
        0, this, [this] { logAndContinue(log(), "HOLGURA", [this] { model_->presetStrategy(messages::HOLGURA); }); });
}

// ---- default routing -------------------------------------------------------------------------------

void LanzadorController::applyDefaultRoutingFromMapOrFirst() {
    const auto shown = selectedDestination();
    const RoutingChoice choice = deaultoForm_.choose(shown);
    if (!choice.key)
        return;
    // The first entry only fills a ticket without a destination: the one shown is never
    // replaced by another market's routing.
    if (shown && choice.selectDestination)
        return;
    // An entry for a destination the roles lack is not chosen, nor are its terms.
    if (choice.selectDestination && choice.destination && !model_->presetDestination(*choice.destination))
        return;
    applyDefaultRoutingForKey(*choice.key);
}

void LanzadorController::applyDefaultRoutingForKey(const QString& key) {
    const RoutingDefaults defaults = deaultoForm_.applyDefaultRoutingForKey(key);
    if (defaults.secExchOrder && model_->destination() != defaults.secExchOrder &&
        !model_->presetDestination(*defaults.secExchOrder))
        return;
    applyRoutingDefaults(defaults);
}

void LanzadorController::applyMarketTerms() {
    const auto destination = model_->destination();
    if (!destination)
        return;
    if (const auto entry = deaultoForm_.entry(QString::fromStdString(MessageUtils::enumName(*destination)))) {
        const RoutingDefaults defaults = DefaultRouting::read(*entry);
        if (defaults.currency)
            model_->setCurrency(defaults.currency);
        if (defaults.brokerOrder)
            model_->setBroker(defaults.brokerOrder);
    } else if (const auto currency = TicketRules::fallbackCurrency(*destination)) {
        model_->setCurrency(currency);
    }
}

void LanzadorController::applyRoutingDefaults(const RoutingDefaults& d) {
    // Account and operator code only when the user's roles hold them.
    if (d.acAccount)
        model_->presetAccount(*d.acAccount);
    if (d.currency)
        model_->setCurrency(d.currency);
    if (d.cOperador)
        model_->presetOperatorCode(*d.cOperador);
    if (d.tifOrder)
        model_->setTif(d.tifOrder);
    if (d.typeOrder)
        model_->setOrderType(d.typeOrder);
    if (d.settltypeOrder)
        model_->setSettlType(d.settltypeOrder);
    if (d.brokerOrder)
        model_->setBroker(d.brokerOrder);
    if (d.handInstOrder)
        model_->setHandling(d.handInstOrder);
}

// ---- controls and selections ---------------------------------------------------------------------

QLineEdit* LanzadorController::ticket() const { return ui_->ticket; }
QComboBox* LanzadorController::secExchOrder() const { return ui_->secExchOrder; }
QComboBox* LanzadorController::settltypeOrder() const { return ui_->settltypeOrder; }
QComboBox* LanzadorController::securityType() const { return ui_->securityType; }
QComboBox* LanzadorController::typeOrder() const { return ui_->typeOrder; }
QComboBox* LanzadorController::tifOrder() const { return ui_->tifOrder; }
QComboBox* LanzadorController::brokerOrder() const { return ui_->brokerOrder; }
QComboBox* LanzadorController::currency() const { return ui_->currency; }
QComboBox* LanzadorController::sideOrder() const { return ui_->sideOrder; }
QComboBox* LanzadorController::acAccount() const { return ui_->acAccount; }
QComboBox* LanzadorController::strategOrder() const { return ui_->strategOrder; }
QComboBox* LanzadorController::handInstOrder() const { return ui_->handInstOrder; }
QLineEdit* LanzadorController::quantity() const { return ui_->quantity; }
QLineEdit* LanzadorController::priceOrder() const { return ui_->priceOrder; }
QLineEdit* LanzadorController::cash() const { return ui_->cash; }
QLineEdit* LanzadorController::spread() const { return ui_->spread; }
QLineEdit* LanzadorController::limit() const { return ui_->limit; }
QLineEdit* LanzadorController::iceberg() const { return ui_->iceberg; }
QPushButton* LanzadorController::routeOrder() const { return ui_->routeOrder; }
QPushButton* LanzadorController::bestR() const { return ui_->bestR; }
QPushButton* LanzadorController::hitR() const { return ui_->hitR; }
QPushButton* LanzadorController::clean() const { return ui_->clean; }
QPushButton* LanzadorController::addpreselect() const { return ui_->addpreselect; }
QPushButton* LanzadorController::addBookButton() const { return ui_->addBookButton; }
QPushButton* LanzadorController::paste() const { return ui_->paste; }
QCheckBox* LanzadorController::chkIndivisible() const { return ui_->chkIndivisible; }
QLabel* LanzadorController::lblAgreement() const { return ui_->lblAgreement; }
QGridLayout* LanzadorController::gpLauncherLayout() const { return ui_->gpLauncherLayout; }

std::optional<int> LanzadorController::selectedValue(const QComboBox* combo) {
    if (!combo || combo->currentIndex() < 0)
        return std::nullopt;
    bool ok = false;
    const int v = combo->currentData().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

void LanzadorController::selectValue(QComboBox* combo, int value, const QString& name) {
    int at = combo->findData(value);
    if (at < 0) {
        combo->addItem(name, value);
        at = combo->count() - 1;
    }
    combo->setCurrentIndex(at);
}

std::optional<messages::SecurityExchangeRouting> LanzadorController::selectedDestination() const {
    return model_->destination();
}

std::optional<messages::SettlType> LanzadorController::selectedSettlType() const { return model_->settlType(); }

std::optional<messages::SecurityType> LanzadorController::selectedSecurityType() const {
    return model_->securityType();
}

void LanzadorController::selectDestination(messages::SecurityExchangeRouting destination) {
    model_->setDestination(destination);
}

void LanzadorController::selectSettlType(messages::SettlType settlType) { model_->setSettlType(settlType); }

void LanzadorController::selectSecurityType(messages::SecurityType securityType) {
    model_->setSecurityType(securityType);
}

std::vector<messages::SettlType> LanzadorController::defaultSettlTypes() {
    return {messages::CASH, messages::NEXT_DAY, messages::T2, messages::T5};
}

void LanzadorController::setSettlTypeChoices(const std::vector<messages::SettlType>& choices,
                                             messages::SettlType selected) {
    fill(ui_->settltypeOrder, choices, [](messages::SettlType t) { return MessageUtils::enumName(t); });
    pull(ui_->settltypeOrder);
    model_->setSettlType(selected);
}
// ---- compact layout ----------------------------------------------------------------------------

void LanzadorController::setCompact(bool compact) {
    compact_ = compact;
    for (QWidget* node : std::initializer_list<QWidget*>{
             ui_->labelBroker, ui_->pane9, ui_->pane8, ui_->brokerOrder, ui_->VboxTmoneda, ui_->VboxLiquidacion,
             ui_->VboxSecurityType, ui_->VboxEstrategia, ui_->VboxCodOperador, ui_->VboxTipo, ui_->VboxSpread,
             ui_->VboxLimit, ui_->VboxSecExc, ui_->paste, ui_->chkIndivisible, ui_->lblAgreement})
        node->setVisible(!compact);
    setButtonWidths(compact);
    // The cash cell fills the gap the hidden terms leave.
    ui_->gpLauncherLayout->removeWidget(ui_->VboxCash);
    if (compact)
        ui_->gpLauncherLayout->addWidget(ui_->VboxCash, 2, 2);
    else
        ui_->gpLauncherLayout->addWidget(ui_->VboxCash, 1, 3);
    alignCells(compact);
    if (compact) {
        model_->setOrderType(messages::LIMIT);
        model_->setTif(messages::DAY);
        model_->setBroker(messages::NQ);
        model_->setCurrency(messages::CLP);
        model_->setDestination(messages::XSGO);
        setSettlTypeChoices({messages::CASH, messages::NEXT_DAY, messages::T2}, messages::T2);
        ui_->vboxNemo->setFixedWidth(390);
    } else {
        setSettlTypeChoices(defaultSettlTypes(), model_->settlType().value_or(messages::T2));
        ui_->vboxNemo->setMinimumWidth(0);
        ui_->vboxNemo->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void LanzadorController::showOperatorChoice(bool shown) {
    ui_->cOperador->setVisible(shown);
    ui_->cOperadorlb->setVisible(shown);
}

void LanzadorController::setButtonWidths(bool compact) {
    struct Width {
        QPushButton* button;
        int compact;
        int full;
    };
    const Width widths[] = {Width{ui_->routeOrder, 75, 120}, Width{ui_->bestR, 60, 75}, Width{ui_->hitR, 60, 75},
                            Width{ui_->clean, 80, 100}, Width{ui_->addpreselect, 98, 108}};
    for (const Width& w : widths) {
        if (compact) {
            // Never narrower than its own text in the sheet's font.
            w.button->setMinimumWidth(0);
            w.button->setFixedWidth(std::max(w.compact, w.button->sizeHint().width()));
        } else {
            w.button->setMinimumWidth(w.full);
            w.button->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }
    // A window may give the ticket its sheet after this (the desktop styles itself last), and a
    // side's class restyles the buttons: the fixed widths follow each new type.
    if (compact && !buttonRefit_) {
        buttonRefit_ = new RefitOnRestyle(this, [this] {
            if (compact_)
                setButtonWidths(true);
        });
        for (const Width& w : widths)
            w.button->installEventFilter(buttonRefit_);
    }
}

void LanzadorController::alignCells(bool compact) {
    QGridLayout* grid = ui_->gpLauncherLayout;
    const Qt::Alignment align = compact ? (Qt::AlignTop | Qt::AlignLeft) : Qt::AlignCenter;
    grid->setAlignment(align);
    for (int i = 0; i < grid->count(); ++i)
        if (QWidget* cell = grid->itemAt(i)->widget())
            if (qobject_cast<QVBoxLayout*>(cell->layout())) {
                grid->setAlignment(cell, compact ? align : Qt::Alignment());
                cell->layout()->setAlignment(compact ? align : Qt::Alignment());
            }
}

void LanzadorController::fillFromCustody(const messages::PositionHistory& position) {
    model_->setSymbol(QString::fromStdString(position.instrument()));
    // A holding is sold from the account that holds it, when it is one the user trades in.
    if (!position.account().empty())
        model_->presetAccount(QString::fromStdString(position.account()).trimmed());
    if (ui_->sideOrder->findText(sideLabel(messages::SELL)) >= 0)
        model_->setSide(sideLabel(messages::SELL));
    model_->setQuantity(TicketNumbers::shortestText(position.availablequantity()));
    const auto book = Repository::book(position.instrument() + "BCST2CS");
    if (!book)
        return;
    // The position's book may be one no view shows, kept a few frames behind.
    book->catchUp();
    const auto best = book->getBidBook()->entryAt(0);
    model_->setPrice(best && best->getTicketPrice() ? *best->getTicketPrice() : QStringLiteral("0.0"));
}
