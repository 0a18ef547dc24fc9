/*
 * Runs the bar along the bottom of a window: user, environment, dollar quote, link state, switches
 * and the buttons that open other windows. Model signals and clicks arrive on the UI thread; work
 * that leaves it, the reconnection and the password change, comes back through UiThread::post with
 * a QPointer, since the footer may be gone by then. Anything that changes the width of the row
 * goes through scheduleMeasure to measureRow, which stores two threshold widths, and fitRow then
 * picks texts or icons from them at each resize. The constructor must fix the label widths before
 * initialize takes the first measurement.
 */
#include "blotter/ws/SimpleWebSocketListener.h"
#include "blotter/controller/widgets/ScreenFit.h"
#include "blotter/controller/widgets/WindowsInSight.h"
#include "blotter/base/UiThread.h"

#include "blotter/controller/shell/FooterController.h"

#include "blotter/Repository.h"
#include "blotter/model/MarketModel.h"
#include "blotter/desk/AdminDesk.h"
#include "blotter/desk/SessionDesk.h"
#include "blotter/controller/admin/AdminController.h"
#include "blotter/controller/shell/SessionWindows.h"
#include "blotter/controller/shell/LoginController.h"
#include "blotter/controller/desktop/MarketDataViewerController.h"
#include "blotter/controller/shell/NewsController.h"
#include "blotter/controller/shell/NotificationController.h"
#include "blotter/controller/shell/ServiceStateText.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/utils/StoreNotice.h"
#include "blotter/utils/GridFormats.h"
#include "module/protocolbuff/generator/NumberGenerator.h"
#include "blotter/model/market/BookVO.h"
#include "notification.pb.h"
#include "blotter/controller/widgets/OwnBackground.h"
#include "ui_Footer.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/PopupNotification.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

// The logger is looked up once, on the first call, and kept for the life of the process.
std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.FooterController");
    return l;
}

// One target for every footer in the process, created empty on first use. The ticks in the
// settings dialog test it before calling, so a dialog opened before a target is set still works.
FooterController::DesktopModeTarget& desktopModeTarget() {
    static FooterController::DesktopModeTarget t;
    return t;
}

// A missing picture is logged and comes back as a null pixmap, so the widget shows without its
// image and the caller carries on.
QPixmap image(const QString& path) {
    QPixmap pixmap(path);
    if (pixmap.isNull())
        BLOG_WARN(log(), "No se encontró la imagen {}", path.toStdString());
    return pixmap;
}

QIcon icon(const char* path) { return QIcon(image(QString::fromLatin1(path))); }

// Bit-pattern equality, every NaN taken as one value (0.0 and -0.0 differ).
bool sameQuote(const std::optional<double>& shown, double value) {
    // Nothing shown yet never counts as equal, so the first quote gets through even when its
    // values are 0.0, the same as the starting texts.
    if (!shown)
        return false;
    // NaN differs from itself under ==, and two NaNs can have different bits, so they need their
    // own test; without it a repeated NaN quote could be redrawn each time.
    if (std::isnan(*shown) && std::isnan(value))
        return true;
    return std::bit_cast<std::uint64_t>(*shown) == std::bit_cast<std::uint64_t>(value);
}

}  // namespace

// The order counts: setupUi creates the widgets, the width fixing sets linkRoom_, and initialize,
// at the end, measures the row with it.
FooterController::FooterController(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::Footer>()) {
    ui_->setupUi(this);
    // The buttons keep their whole text; the free room goes to the end of the row.
    for (auto* button : ui_->toolBar->findChildren<QAbstractButton*>())
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    // Without room for the texts the buttons show their icons only; the text stays as tooltip.
    for (auto* button : ui_->toolBar->findChildren<QToolButton*>()) {
        // Buttons without text stay out of textButtons_, so switching between texts and icons
        // never touches their style.
        if (button->text().isEmpty())
            continue;
        button->setToolTip(button->text());
        textButtons_.append(button);
    }
    // The quotes' width follows their font, never their text.
    // The quotes change many times a second: each repaints itself alone, not the bar beneath.
    for (QLabel* quote : {ui_->lblBid, ui_->lblAsk, ui_->lblLast}) {
        // A label gets its own font and style events, which the footer's changeEvent does not see;
        // the filter brings them to fixQuoteWidths.
        quote->installEventFilter(this);
        paintOwnBackground(quote);
    }
    fixQuoteWidths();
    // The link's line keeps its room while the link is up: "Reconectar" and the rest of the row
    // stay where they are when it comes, goes or changes, and it always reads whole.
    QSizePolicy linkPolicy = ui_->linkState->sizePolicy();
    linkPolicy.setRetainSizeWhenHidden(true);
    ui_->linkState->setSizePolicy(linkPolicy);
    ui_->linkState->installEventFilter(this);
    // Sets linkRoom_ and the label's maximum width, both needed by the first measureRow; the
    // minimum width is left to fitRow.
    fixLinkStateWidth();
    // The lambdas drop the checked flag of clicked and the pointers that openDesktop and
    // changePasswords return to direct callers.
    connect(ui_->modo, &QAbstractButton::clicked, this, [this] { toggleDayNightMode(); });
    connect(ui_->sound, &QAbstractButton::clicked, this, [this] { handleImageClick(); });
    connect(ui_->notifications, &QAbstractButton::clicked, this, [this] { handleImageNotification(); });
    connect(ui_->changePassword, &QAbstractButton::clicked, this, [this] { changePasswords(); });
    connect(ui_->btnNotification, &QAbstractButton::clicked, this, [this] { actionNotification(); });
    connect(ui_->news, &QAbstractButton::clicked, this, [this] { readNews(); });
    connect(ui_->btnConnections, &QAbstractButton::clicked, this, [this] { readConnections(); });
    connect(ui_->btnMarketStats, &QAbstractButton::clicked, this, [this] { openMarketStats(); });
    connect(ui_->btnEscritorio, &QAbstractButton::clicked, this, [this] { openDesktop(); });
    connect(ui_->btnAdminUser, &QAbstractButton::clicked, this, [this] { btnAdminUser(); });
    connect(ui_->reconnect, &QAbstractButton::clicked, this, [this] { reconnect(); });
    // Connected before the first reading: what the models already hold is picked up in initialize,
    // and later changes come through the signals.
    connectModels();
    initialize();
}

// Defined here, where ui_Footer.h makes Ui::Footer a complete type; the unique_ptr cannot delete
// it otherwise.
FooterController::~FooterController() = default;

void FooterController::connectModels() {
    // The models emit on this thread; the footer as context ends each connection with it.
    connect(&MarketModel::instance(), &MarketModel::dollarQuoteChanged, this,
            [this](const messages::Statistic& statistic) { updateDollarStatistics(statistic); });
    // setAdminVisible wraps its own body in logAndContinue, so the slot calls it bare.
    // showLinkState does not, which is why the two connections below wrap it.
    connect(&UserModel::instance(), &UserModel::adminChanged, this, [this](bool admin) { setAdminVisible(admin); });
    // The pop-up of a drop goes away; the footer says so for as long as the link is down.
    connect(&UserModel::instance(), &UserModel::connectionChanged, this,
            [this](bool connected) { logAndContinue(log(), "connectionChanged", [&] { showLinkState(connected); }); });
    // A service the broker announces down on the link kept is said in the same place.
    connect(&UserModel::instance().services(), &ServiceStates::statesChanged, this,
            [this] { logAndContinue(log(), "statesChanged", [&] { showLinkState(linkUp_); }); });
}

void FooterController::initialize() {
    // One block holds all the steps, so a throw in one of them skips those after it, the first
    // measurement included.
    logAndContinue(log(), "initialize", [this] {
        ui_->lbUser->setText(Repository::username().value_or(QString()));
        // Zeros stand until a quote is known. lastBid_, lastAsk_ and lastClose_ stay empty, so
        // these texts cannot make the first real quote look like a repeat.
        ui_->lblBid->setText(quoteText(0.0));
        ui_->lblAsk->setText(quoteText(0.0));
        ui_->lblLast->setText(quoteText(0.0));
        setEnvironment(LoginController::enviroment());
        setIcons();
        setModeIcon(Repository::dayMode());
        // What arrived before the footer existed.
        if (const auto dolar = Repository::dolarStatistic())
            updateDollarStatistics(*dolar);
        setAdminVisible(Repository::isAdmin.load());
        // A footer made while the link is down (a window opened after the drop) says so at once.
        showLinkState(!UserModel::instance().linkDown());
        // Measured directly rather than queued, so the thresholds and the minimum width are set by
        // the end of construction. The steps above have also queued a measurement, which runs
        // later from the event loop.
        measureRow();
    });
}

void FooterController::showLinkState(bool connected) {
    // Kept because statesChanged carries no link state: its slot calls back with the last value
    // stored here.
    linkUp_ = connected;
    const auto& services = UserModel::instance().services();
    // A dropped link comes before any service: while it is down the services are not looked at and
    // the line is kLinkDown. With the link up, the line names what is down, and the tooltip lists
    // all the states.
    const QString down = connected ? ServiceStateText::downLine(services.down()) : QString();
    const QString text = down.isEmpty() ? QString::fromUtf8(kLinkDown) : down;
    const QString tip = down.isEmpty() ? QString() : ServiceStateText::list(services.states());
    // With the link up and no service down, text above is still kLinkDown, but show is false and
    // the label stays hidden.
    const bool show = !connected || !down.isEmpty();
    // Compared with linkText_, the whole line, because the label may hold a shortened one.
    // isVisibleTo(this) tells whether the label would show with the footer; isVisible would be
    // false for any label while the footer itself is not on screen.
    if (ui_->linkState->isVisibleTo(this) == show && linkText_ == text && ui_->linkState->toolTip() == tip)
        return;
    linkText_ = text;
    showLinkText();
    ui_->linkState->setToolTip(tip);
    ui_->linkState->setVisible(show);
}

void FooterController::showLinkText() {
    QLabel* label = ui_->linkState;
    const QMargins m = label->contentsMargins();
    // The room is what the label's margins leave: 200 wide with contents margins of 4 and 4 and a
    // margin of 1 gives 200 - 8 - 2 = 190. It can fall below zero when fitRow squeezes the label,
    // hence the clamp to 0 below. The cut starts from linkText_ each time, so a label that grows
    // again gets its whole line back.
    const int room = label->width() - m.left() - m.right() - 2 * label->margin();
    // Cut in the middle: a long name keeps its start and the line its last word ("caído").
    label->setText(label->fontMetrics().elidedText(linkText_, Qt::ElideMiddle, std::max(room, 0)));
}

QLabel* FooterController::linkState() const { return ui_->linkState; }

void FooterController::setEnvironment(std::optional<messages::Enviroment> env) {
    logAndContinue(log(), "setEnvironment", [this, env] {
        // No environment known leaves the label and the picture as the form made them.
        if (!env)
            return;
        QString name;
        const char* picture = nullptr;
        switch (*env) {
        // The VPN variant reads the same as plain production on screen.
        case messages::PRODUCTION:
        case messages::PRODUCTION_VPN:
            name = QStringLiteral("PRODUCTION");
            picture = ":/blotter/img/prod.png";
            break;
        case messages::TEST:
            name = QStringLiteral("TEST");
            picture = ":/blotter/img/desarrollo.png";
            break;
        case messages::QA:
            name = QStringLiteral("QA");
            picture = ":/blotter/img/aprobado.png";
            break;
        case messages::LOCALHOST:
            name = QStringLiteral("LOCALHOST");
            picture = ":/blotter/img/desarrollo.png";
            break;
        // A value not listed changes neither text nor picture; leaving here also means no label is
        // ever set without its matching image.
        default:
            return;
        }
        ui_->lbEnviroment->setText(QStringLiteral("Entorno: ") + name);
        // The label is part of the row, so its new text moves both thresholds.
        scheduleMeasure();
        ui_->enviroment->setPixmap(image(QString::fromLatin1(picture)));
    });
}

void FooterController::setIcons() {
    const QSize size(kIconSize, kIconSize);
    // Two buttons are absent on purpose of behaviour: modo changes its icon with the mode in
    // setModeIcon, and btnAdminUser gets its icon in setAdminVisible once the user is an
    // administrator.
    const std::pair<QAbstractButton*, const char*> icons[] = {
        {ui_->btnConnections, ":/blotter/img/conexions.png"},
        {ui_->btnNotification, ":/blotter/img/mail_7500726.png"},
        {ui_->changePassword, ":/blotter/img/tuerca.png"},
        {ui_->notifications, ":/blotter/img/notification.png"},
        {ui_->sound, ":/blotter/img/sound.png"},
        {ui_->news, ":/blotter/img/news.png"},
        {ui_->btnMarketStats, ":/blotter/img/estadisticas.png"},
        {ui_->btnEscritorio, ":/blotter/img/bookHorizontal.png"},
    };
    for (const auto& [button, path] : icons) {
        button->setIcon(icon(path));
        button->setIconSize(size);
    }
    ui_->userIcon->setPixmap(image(QStringLiteral(":/blotter/img/user.png")));
}

void FooterController::setModeIcon(bool dayMode) {
    // The icon shows the mode a click leads to, not the present one: moon by day, sun by night.
    ui_->modo->setIcon(icon(dayMode ? ":/blotter/img/moon.png" : ":/blotter/img/sun.png"));
    ui_->modo->setIconSize(QSize(kModeIconSize, kModeIconSize));
}

// ---- room ----------------------------------------------------------------------------------

void FooterController::fixQuoteWidths() {
    for (QLabel* quote : {ui_->lblBid, ui_->lblAsk, ui_->lblLast}) {
        const QMargins m = quote->contentsMargins();
        // The text's advance plus both kinds of margin and 4 spare pixels: an advance of 60 with
        // contents margins of 2 and 2 and no label margin gives 68. Measured on kWidestQuote, so
        // the row does not shift as prices change.
        const int width = quote->fontMetrics().horizontalAdvance(QString::fromLatin1(kWidestQuote)) + m.left() +
                          m.right() + 2 * quote->margin() + 4;
        // A fixed width is an equal minimum and maximum, so both are compared. Setting it again
        // unchanged would only ask for another layout, and this runs at every font or style event
        // of any quote.
        if (quote->minimumWidth() != width || quote->maximumWidth() != width)
            quote->setFixedWidth(width);
    }
}

void FooterController::fixLinkStateWidth() {
    QLabel* label = ui_->linkState;
    const QFontMetrics metrics = label->fontMetrics();
    const QMargins m = label->contentsMargins();
    // The room is that of the widest known line, kLinkDown or one of kLinkRoomLines. A longer
    // line, from a long service name, does not widen the row; showLinkText shortens it instead.
    int widest = metrics.horizontalAdvance(QString::fromUtf8(kLinkDown));
    for (const char* line : kLinkRoomLines)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(line)));
    const int width = widest + m.left() + m.right() + 2 * label->margin() + 4;
    // Only a changed width needs a new measurement, as both thresholds in fitRow are built on
    // linkRoom_.
    if (width != linkRoom_) {
        linkRoom_ = width;
        label->setMaximumWidth(width);
        scheduleMeasure();
    }
    // Cut again even when the width is the same: a new font can change what fits in it.
    showLinkText();
}

int FooterController::rowWidth(bool withTexts) {
    // The width is found by really putting the buttons in the asked style, and they are left in
    // it. A caller must therefore finish with fitRow, as measureRow does, to bring back the style
    // that suits the window.
    const Qt::ToolButtonStyle style = withTexts ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    for (QToolButton* button : textButtons_)
        button->setToolButtonStyle(style);
    // Drops the layout's cached sizes, so the sum below counts the style just set.
    ui_->toolBarLayout->invalidate();
    const QMargins m = ui_->footerLayout->contentsMargins();
    return ui_->toolBarLayout->totalMinimumSize().width() + m.left() + m.right();
}

void FooterController::measureRow() {
    // Changing styles and minimum widths below can set off further events; a call that comes back
    // in here while one is running returns at once.
    if (measuring_)
        return;
    measuring_ = true;
    // Measured without the link's room; the texts are shown only where it fits beside them.
    ui_->linkState->setMinimumWidth(1);
    // The row was measured with the link's line at 1 pixel, so that pixel is taken off as its full
    // room is added: a row of 801 with linkRoom_ at 200 gives 1000.
    textsWidth_ = rowWidth(true) + linkRoom_ - 1;
    // Measured last, and without the link's room: the line stays at 1 pixel in this figure, which
    // becomes the narrowest the footer may get.
    iconsWidth_ = rowWidth(false);
    // The window may be as narrow as the icons allow.
    setMinimumWidth(iconsWidth_);
    measuring_ = false;
    // Puts back what measuring disturbed: the buttons are in icon style and the link's line at 1
    // pixel at this point.
    fitRow();
}

void FooterController::fitRow() {
    // With textsWidth_ 1000, iconsWidth_ 501 and linkRoom_ 200: a footer 1200 wide shows texts and
    // the whole line; at 800 it shows icons, and since 501 + 200 - 1 = 700 fits, the line keeps
    // its 200; at 600 it shows icons and the line may shrink down to 1.
    const bool texts = width() >= textsWidth_;
    for (QToolButton* button : textButtons_)
        button->setToolButtonStyle(texts ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    // The link's line has its whole room on any screen; only a window narrower than the icons
    // and the line together squeezes it.
    const int least = texts ? textsWidth_ : iconsWidth_ + linkRoom_ - 1;
    const int room = width() >= least ? linkRoom_ : 1;
    // Set only on a change, as this runs at every resize and a new minimum makes the layout work
    // again.
    if (ui_->linkState->minimumWidth() != room)
        ui_->linkState->setMinimumWidth(room);
}

bool FooterController::showsButtonTexts() const {
    // fitRow gives all these buttons one style, so the first speaks for the rest. With no text
    // buttons there is nothing to hide and the answer is true.
    return textButtons_.isEmpty() || textButtons_.first()->toolButtonStyle() != Qt::ToolButtonIconOnly;
}

void FooterController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize only chooses between the stored thresholds. They depend on texts, fonts and visible
    // buttons, not on the footer's width, so no measurement is needed here.
    logAndContinue(log(), "resizeEvent", [this] { fitRow(); });
}

// Queued instead of measured on the spot, so a style change that brings several events costs one
// measurement.
void FooterController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new sheet can change every text's width.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        scheduleMeasure();
}

bool FooterController::eventFilter(QObject* watched, QEvent* event) {
    // The link's line has two needs: a new font changes the room it claims, while a resize only
    // changes where its text is cut. Everything else watched here is one of the three quotes.
    if (watched == ui_->linkState) {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            logAndContinue(log(), "fixLinkStateWidth", [this] { fixLinkStateWidth(); });
        else if (event->type() == QEvent::Resize)
            logAndContinue(log(), "showLinkText", [this] { showLinkText(); });
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        logAndContinue(log(), "fixQuoteWidths", [this] { fixQuoteWidths(); });
    // The filter only observes: the base class decides the result, so the labels still handle
    // their own events.
    return QWidget::eventFilter(watched, event);
}

void FooterController::scheduleMeasure() {
    // Several changes in one pass of the event loop, such as the environment and the admin button
    // in initialize, end in a single measurement.
    if (measurePending_)
        return;
    measurePending_ = true;
    // The footer is the context object, so a call still queued when it is destroyed is dropped.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before measuring: a change that measureRow itself brings about can then
            // queue a new measurement instead of being swallowed.
            measurePending_ = false;
            logAndContinue(log(), "measureRow", [this] { measureRow(); });
        },
        Qt::QueuedConnection);
}

// ---- dollar quote --------------------------------------------------------------------------

void FooterController::updateDollarStatistics(const messages::Statistic& statistic) {
    logAndContinue(log(), "updateDollarStatistics", [&] {
        // The client actor sends only the forex instrument; a stray quote must not show as the dollar.
        const auto dolar = Repository::dolarSymbol();
        // The filter works only when the dollar symbol is known; until then a quote of any symbol
        // is taken.
        if (dolar && statistic.symbol() != dolar->toStdString())
            return;
        const double bid = statistic.bidpx();
        const double ask = statistic.askpx();
        // Without an OHLCV block the close counts as 0.0, and it is shown and compared as such.
        const double close = statistic.has_ohlcv() ? statistic.ohlcv().close() : 0.0;
        // All three must match to skip the quote; a change in just the close still redraws the
        // labels.
        if (sameQuote(lastBid_, bid) && sameQuote(lastAsk_, ask) && sameQuote(lastClose_, close))
            return;
        // Stored before asking whether the window is seen: showQuote reads these members, so a
        // delayed call shows the newest quote and not the one that asked for it.
        lastBid_ = bid;
        lastAsk_ = ask;
        lastClose_ = close;
        // Out of sight each quote would lay the footer out again, for no one: the newest shows
        // as the window comes back into sight.
        if (WindowsInSight::catchUpWhenSeen(this, &lastBid_, [self = QPointer<FooterController>(this)] {
                // The call may come long after this quote, when the footer could already be
                // destroyed.
                if (self)
                    self->showQuote();
            }))
            return;
        showQuote();
    });
}

// Takes no arguments and draws from the stored values, so the direct and the delayed path show the
// same thing. lblLast carries the close.
void FooterController::showQuote() {
    ui_->lblBid->setText(quoteText(lastBid_.value_or(0.0)));
    ui_->lblAsk->setText(quoteText(lastAsk_.value_or(0.0)));
    ui_->lblLast->setText(quoteText(lastClose_.value_or(0.0)));
}

QString FooterController::quoteText(double value) {
    return QString::fromStdString(NumberGenerator::shown(GridFormats::formatter2dec(), value));
}

void FooterController::setAdminVisible(bool admin) {
    logAndContinue(log(), "setAdminVisible", [this, admin] {
        // The icon is loaded only when the button is about to be shown; losing the role leaves it
        // in place on a hidden button.
        if (admin) {
            ui_->btnAdminUser->setIcon(icon(":/blotter/img/admin.png"));
            ui_->btnAdminUser->setIconSize(QSize(kIconSize, kIconSize));
        }
        // Disabled as well as hidden, so the button cannot be triggered while the user is not an
        // administrator.
        ui_->btnAdminUser->setEnabled(admin);
        ui_->btnAdminUser->setVisible(admin);
        // A button shown or hidden changes the width the row needs.
        scheduleMeasure();
    });
}

// ---- switches ------------------------------------------------------------------------------

void FooterController::toggleDayNightMode() {
    logAndContinue(log(), "toggleDayNightMode", [this] {
        const bool day = !Repository::dayMode();
        // The switch is the model's: the main window follows UserModel::dayModeChanged and the
        // windows opened later read the flag.
        if (!Repository::setDayMode(day))
            StoreNotice::notKept(QString::fromUtf8("El estilo elegido"));
        // Runs even if setDayMode returned false: the notice says the choice was not kept, and the
        // icon still follows the mode just chosen.
        setModeIcon(day);
    });
}

void FooterController::handleImageClick() {
    logAndContinue(log(), "handleImageClick", [] {
        // The flag belongs to Repository, so it holds for all footers, not just this one. The
        // button's icon is the same in both states; the message is what tells the user which one
        // is on.
        const bool on = !Repository::sound.load();
        Repository::sound = on;
        Notifier::INSTANCE().notifyInfo(on ? QStringLiteral("Sonido activado") : QStringLiteral("Sonido desactivado"),
                                        QString());
    });
}

void FooterController::handleImageNotification() {
    logAndContinue(log(), "handleImageNotification", [] {
        // Works like the sound switch: a flag shared through Repository, with a pop-up as the only
        // sign of the new state.
        const bool on = !Repository::notification.load();
        Repository::notification = on;
        Notifier::INSTANCE().notify(PopupNotification(QStringLiteral("Notificaciones"),
                                                      on ? QStringLiteral("activadas") : QStringLiteral("desactivadas"),
                                                      PopupNotification::INFO_ICON()));
    });
}

// ---- reconnection --------------------------------------------------------------------------

void FooterController::reconnect() {
    logAndContinue(log(), "reconnect", [this] {
        // The disabled button stops a second click, and this flag stops a direct call, so one
        // footer runs one reconnection at a time.
        if (reconnectRunning_) {
            BLOG_INFO(log(), "La reconexión ya está en curso");
            return;
        }
        for (const auto& book : Repository::books())
            book->creanBook();
        Notifier::INSTANCE().notify(PopupNotification(QString::fromUtf8("Reconexión"),
                                                      QStringLiteral("se reconecta el aplicativo"),
                                                      PopupNotification::INFO_ICON()));
        // listenerSource_ takes precedence when set; otherwise the link of the current session is
        // used.
        auto listener = listenerSource_ ? listenerSource_() : Repository::sessionLink();
        // Thrown before the flag is set and the button disabled, so the user can try again. The
        // loop over the books and the pop-up have already run by then.
        if (!listener)
            throw std::runtime_error("no hay enlace con el servidor que reconectar");
        // A fresh connection can wait up to the connect timeout: keep the window responsive
        // and let the button come back when it is done.
        reconnectRunning_ = true;
        ui_->reconnect->setEnabled(false);
        QPointer<FooterController> self(this);
        // The listener is moved into the task, which keeps it alive while the call blocks. The
        // QPointer is only carried along here and is not tested on the pool thread, as the footer
        // lives on the UI thread.
        QThreadPool::globalInstance()->start([listener = std::move(listener), self]() mutable {
            listener->stopServiceForce();
            // Lets go of the task's hold on the listener before the UI hears of the end; the
            // lambda is mutable for this.
            listener.reset();
            // Posted to qApp, which outlives any footer. The button returns only if the footer
            // still exists.
            UiThread::post(qApp, [self] {
                if (self)
                    self->reconnectFinished();
            });
        });
    });
}

void FooterController::reconnectFinished() {
    // Undoes the two steps taken before the worker started; both must be reset, or the next
    // attempt is turned away.
    reconnectRunning_ = false;
    ui_->reconnect->setEnabled(true);
}

// ---- windows -------------------------------------------------------------------------------

QWidget* FooterController::openDesktop() {
    MarketDataViewerController* opened = nullptr;
    logAndContinue(log(), "openDesktop", [&] { opened = MarketDataViewerController::open(); });
    // Emitted outside the guarded block and only for a window that really opened. If open() threw,
    // opened is still null, nothing is announced and the caller gets null.
    if (opened)
        emit desktopOpened(opened);
    return opened;
}

void FooterController::btnAdminUser() {
    // The window asks for the user list itself once it is shown.
    logAndContinue(log(), "btnAdminUser", [] { AdminController::open(); });
}

// News, notifications and connections share one slot, so one of them at a time can be open from
// this footer. While it is visible, asking for any of the three brings the open one forward and
// returns null; otherwise a new window is made, shown and returned. The null is how openConsole
// knows that there is no new window to fill.
template <typename Window>
Window* FooterController::openInConsoleSlot(const QString& busyTitle, const QString& busyMessage) {
    if (viewconsole_ && viewconsole_->isVisible()) {
        // The open window may lie behind others: its button brings it forward.
        if (viewconsole_->isMinimized())
            viewconsole_->showNormal();
        viewconsole_->raise();
        viewconsole_->activateWindow();
        Notifier::INSTANCE().notifyInfo(busyTitle, busyMessage);
        return nullptr;
    }
    auto* window = new Window(nullptr);
    // The window has no parent to delete it, so it deletes itself on closing.
    window->setAttribute(Qt::WA_DeleteOnClose);
    applyCurrentStyle(window);
    viewconsole_ = window;
    // The size is read after the style is applied, and the window is fitted to the screen before
    // it is shown.
    ScreenFit::fit(window, window->size());
    window->show();
    return window;
}

void FooterController::readNews() {
    logAndContinue(log(), "readNews", [this] {
        openInConsoleSlot<NewsController>(QStringLiteral("Consola de Noticias"), QString::fromUtf8("está abierta"));
    });
}

void FooterController::actionNotification() {
    logAndContinue(log(), "actionNotification", [this] {
        openConsole(QStringLiteral("Console view"), QStringLiteral("is open"), messages::MESSAGES_REQUEST);
    });
}

void FooterController::readConnections() {
    logAndContinue(log(), "readConnections", [this] {
        openConsole(QStringLiteral("Vista de Consola"), QString::fromUtf8("está abierta"),
                    messages::CONNECTION_REQUEST);
    });
}

void FooterController::openConsole(const QString& busyTitle, const QString& busyMessage, int requestType) {
    // Both console buttons open the same kind of window; just the request type and the busy texts
    // differ. When the slot is taken nothing is requested, so pressing Connections while
    // notifications are open only raises that window.
    if (!openInConsoleSlot<NotificationController>(busyTitle, busyMessage))
        return;
    // The request goes out once the window is open. requestType travels as an int and must be a
    // valid NotificationRequestType, since the cast does not check it.
    Repository::sessionDesk().consoleRequest(static_cast<messages::NotificationRequestType>(requestType));
}

void FooterController::openMarketStats() {
    // The market-statistics window is not part of this terminal; the button stays hidden.
    logAndContinue(log(), "openMarketStats", [] { throw std::runtime_error("la vista de estadísticas no existe"); });
}

// ---- settings dialog -----------------------------------------------------------------------

QWidget* FooterController::changePasswords() {
    // Stays null until the last step, so a throw on the way makes the method return null.
    QWidget* result = nullptr;
    logAndContinue(log(), "changePasswords", [this, &result] {
        // A separate top-level window, deleted on closing; the replies to a password change must
        // therefore expect it to be gone.
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("settingsDialog"));
        window->setWindowTitle(QStringLiteral("Configuraciones"));

        // Created without a parent, like the fields and buttons below: the layouts and the tab
        // widget take them over, and all of them die with the window.
        auto* passwordPane = new QWidget;
        passwordPane->setObjectName(QStringLiteral("passwordTab"));
        auto* box = new QVBoxLayout(passwordPane);
        box->setSpacing(10);
        box->setContentsMargins(20, 20, 20, 20);
        auto* current = new QLineEdit;
        // The names of the three fields are looked up later: acceptPasswordChange finds this one
        // by name, and passwordChangeAccepted clears all three. Renaming one here alone breaks
        // that without a compile error.
        current->setObjectName(QStringLiteral("txtCurrentPassword"));
        current->setEchoMode(QLineEdit::Password);
        auto* password = new QLineEdit;
        password->setObjectName(QStringLiteral("txtPassword"));
        password->setEchoMode(QLineEdit::Password);
        auto* repeated = new QLineEdit;
        repeated->setObjectName(QStringLiteral("txtRepeatPassword"));
        repeated->setEchoMode(QLineEdit::Password);
        auto* accept = new QPushButton(QStringLiteral("Aceptar"));
        accept->setObjectName(QStringLiteral("acceptButton"));
        auto* cancel = new QPushButton(QStringLiteral("Cancelar"));
        cancel->setObjectName(QStringLiteral("cancelButton"));
        // Neither button is the default one, so sending or cancelling takes a press on the button
        // itself.
        for (auto* b : {accept, cancel}) {
            b->setAutoDefault(false);
            b->setDefault(false);
            b->setAccessibleName(b->text());
        }
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        buttons->addWidget(accept);
        buttons->addWidget(cancel);
        // Each label names its field, for mnemonics and screen readers.
        for (const auto& [field, text] :
             {std::pair{current, QString::fromUtf8("Contraseña actual")},
              std::pair{password, QString::fromUtf8("Contraseña nueva (8 o más caracteres)")},
              std::pair{repeated, QString::fromUtf8("Repetir Contraseña")}}) {
            auto* label = new QLabel(text);
            label->setBuddy(field);
            field->setAccessibleName(text);
            box->addWidget(label);
            box->addWidget(field);
        }
        box->addLayout(buttons);
        box->addStretch();

        auto* tabs = new QTabWidget;
        tabs->setObjectName(QStringLiteral("tabPane"));
        tabs->setTabsClosable(false);
        tabs->addTab(passwordPane, QString::fromUtf8("Restablecer contraseña"));
        auto* desktopPane = new QWidget;
        desktopPane->setObjectName(QStringLiteral("desktopModeTab"));
        setupDesktopModeTab(desktopPane);
        // In light mode the pane is not offered. Deleting it also removes its check boxes and
        // their connections; it has not been added to the tabs yet, so nothing else refers to it.
        if (Repository::isLight.load())
            delete desktopPane;
        else
            tabs->addTab(desktopPane, QStringLiteral("Modo de Escritorio"));

        auto* root = new QVBoxLayout(window);
        root->setSpacing(10);
        root->setContentsMargins(0, 0, 0, 0);
        root->addWidget(tabs);
        // kDialogSize is both the minimum height and the side of the square asked for, which
        // ScreenFit may adapt to the screen.
        window->setMinimumHeight(kDialogSize);
        ScreenFit::fit(window, QSize(kDialogSize, kDialogSize));
        applyCurrentStyle(window);
        // The current password's field is not passed on; it is found by its object name when the
        // user accepts.
        setupButtonListeners(accept, cancel, password, repeated, window);
        // Its "Aceptar" sends for this session: it goes with it.
        SessionWindows::adopt(window);
        window->show();
        result = window;
    });
    return result;
}

void FooterController::setupDesktopModeTab(QWidget* tab) {
    auto* row = new QHBoxLayout(tab);
    row->setSpacing(20);
    row->setContentsMargins(20, 20, 1, 0);

    // Adds one picture with its check box beneath as a new column and returns the check box, so
    // the caller can name it and connect it. Adding the box to the row makes the tab the parent of
    // both widgets.
    auto column = [row](const char* path, int width, int height, const QString& text) {
        auto* box = new QVBoxLayout;
        box->setSpacing(10);
        box->setAlignment(Qt::AlignCenter);
        auto* picture = new QLabel;
        picture->setFixedSize(width, height);
        picture->setScaledContents(true);  // stretched to the size, aspect not kept
        picture->setPixmap(image(QString::fromLatin1(path)));
        auto* check = new QCheckBox(text);
        check->setAccessibleName(text);
        box->addWidget(picture, 0, Qt::AlignCenter);
        box->addWidget(check, 0, Qt::AlignCenter);
        row->addLayout(box);
        return check;
    };
    auto* vertical = column(":/blotter/img/bookVertical.png", 130, 150, QStringLiteral("Libro Vertical"));
    auto* horizontal = column(":/blotter/img/bookHorizontal.png", 190, 100, QStringLiteral("Libro Horizontal"));
    vertical->setObjectName(QStringLiteral("chkLibroVertical"));
    horizontal->setObjectName(QStringLiteral("chkLibroHorizontal"));

    // At most one ticked; both may be unticked. Only a tick asks the desktop screen.
    auto onTick = [](QCheckBox* other, bool verticalBook) {
        // Made once for each box: other is the box to untick, verticalBook the value to report.
        return [other, verticalBook](bool checked) {
            logAndContinue(log(), "setConfByuser", [&] {
                // Unticking the other box fires its own toggled(false), which ends here. Ticking
                // the horizontal book while the vertical one is ticked thus unticks the vertical,
                // whose handler returns at once, and then calls the target once, with false.
                if (!checked)
                    return;
                other->setChecked(false);
                // The target is read at each tick, so one set while the dialog is open is used.
                // With none set, the tick changes the boxes and nothing more.
                if (const auto& target = desktopModeTarget())
                    target(verticalBook);
            });
        };
    };
    connect(vertical, &QCheckBox::toggled, vertical, onTick(horizontal, true));
    connect(horizontal, &QCheckBox::toggled, horizontal, onTick(vertical, false));
}

void FooterController::setupButtonListeners(QPushButton* accept, QPushButton* cancel, QLineEdit* password,
                                            QLineEdit* repeated, QWidget* window) {
    // The fields are captured as plain pointers, which holds because they live in the same window
    // as the button that uses them. The footer is the context, so the button does nothing once the
    // footer is gone.
    connect(accept, &QPushButton::clicked, this,
            [this, password, repeated] { acceptPasswordChange(password, repeated); });
    // Tied to the window and not to the footer, so cancelling still works after the footer is
    // destroyed.
    connect(cancel, &QPushButton::clicked, window, [window] { window->close(); });
}

void FooterController::acceptPasswordChange(QLineEdit* password, QLineEdit* repeated) {
    logAndContinue(log(), "acceptPasswordChange", [&] {
        // Over the settings dialog, so the alert takes its style.
        QWidget* window = password->window();
        // The link, the remembered credentials and the success alert follow once the server
        // accepts it; its refusal, or no answer in time, is said instead.
        const auto accepted = [self = QPointer<FooterController>(this), dialog = QPointer<QWidget>(window)] {
            // The desk may answer on another thread and after either window is closed. The work
            // moves to the UI thread, where the footer is tested; the dialog is passed on and can
            // be null by then.
            UiThread::post(qApp, [self, dialog] {
                if (self)
                    self->passwordChangeAccepted(dialog);
            });
        };
        const auto failed = [self = QPointer<FooterController>(this), dialog = QPointer<QWidget>(window)](
                                PasswordChange::Failure failure, const QString& reason) {
            UiThread::post(qApp, [self, dialog, failure, reason] {
                if (self)
                    self->passwordChangeFailed(dialog, failure, reason);
            });
        };
        // Found by name from the dialog; if the field is missing, an empty current password is
        // passed.
        auto* current = window->findChild<QLineEdit*>(QStringLiteral("txtCurrentPassword"));
        // Both new entries go to the desk, which returns at once with whether the request was
        // sent; accepted or failed brings the server's answer later. Nothing on this side compares
        // the two entries.
        const auto reply = Repository::adminDesk().changePassword(current ? current->text() : QString(),
                                                                  password->text(), repeated->text(), accepted, failed);
        // Sent: what was typed stays until the server accepts it, so a refusal can be corrected.
        if (reply.sent())
            return;
        // Only a request that could not be sent is logged. A refusal by the desk reaches the user
        // through the alert alone, and without a text there is no alert.
        if (reply.status == DeskReply::Status::NotSent)
            BLOG_WARN(log(), "No se envió el cambio de contraseña");
        // Refused or not sent: what was typed stays.
        if (!reply.text.isEmpty())
            showAlert(reply.title, reply.text, QMessageBox::Critical, window);
    });
}

void FooterController::passwordChangeFailed(QWidget* window, PasswordChange::Failure failure, const QString& reason) {
    logAndContinue(log(), "passwordChangeFailed", [&] {
        // Any failure other than Refused is told as unanswered. A reason from the server follows
        // the fixed sentence after one space.
        QString text =
            QString::fromUtf8(failure == PasswordChange::Failure::Refused ? kChangeRefused : kChangeUnanswered);
        if (!reason.isEmpty())
            text += QStringLiteral(" ") + reason;
        // If the dialog was closed meanwhile, window is null and showAlert places the message over
        // the footer.
        showAlert(QStringLiteral("Error"), text, QMessageBox::Critical, window);
    });
}

void FooterController::passwordChangeAccepted(QWidget* window) {
    logAndContinue(log(), "passwordChangeAccepted", [&] {
        // The fields are emptied only now that the server has accepted, so the passwords do not
        // stay in an open dialog. A dialog already closed has nothing to clear, but the success is
        // still announced.
        if (window)
            for (const char* name : {"txtCurrentPassword", "txtPassword", "txtRepeatPassword"})
                if (auto* field = window->findChild<QLineEdit*>(QString::fromLatin1(name)))
                    field->clear();
        showAlert(QString::fromUtf8("Éxito"), QString::fromUtf8(kChanged), QMessageBox::Information, window);
    });
}

// ---- style and alerts ----------------------------------------------------------------------

bool FooterController::applyCurrentStyle(QWidget* window) { return StyleSheet::applyCurrent(window); }

bool FooterController::applyCurrentStyleToDialog(QWidget* dialog) {
    // Null gives false before the style sheet is reached, so a caller may pass a dialog that does
    // not exist; applyCurrentStyle has no such check.
    return dialog != nullptr && StyleSheet::applyCurrent(dialog);
}

Dialogs::Message FooterController::setupAlert() {
    return {QMessageBox::Question, QStringLiteral("Confirmar Cambio"),
            QString::fromUtf8("¿Estás seguro de que quieres cambiar la contraseña?"),
            QString::fromUtf8("Los datos serán modificados.")};
}

void FooterController::showAlert(const QString& title, const QString& content, QMessageBox::Icon kind,
                                 QWidget* parent) {
    // Without a parent the footer itself is used. The header, third in the list, stays empty and
    // the whole message goes into the content.
    Dialogs::alert(parent ? parent : this, {kind, title, QString(), content});
}

// Replaces the target for all footers at once. An empty function switches the reporting off.
void FooterController::setDesktopModeTarget(DesktopModeTarget target) { desktopModeTarget() = std::move(target); }

// ---- controls ------------------------------------------------------------------------------

QAbstractButton* FooterController::adminButton() const { return ui_->btnAdminUser; }
QLabel* FooterController::lbUser() const { return ui_->lbUser; }

void FooterController::showUser(const QString& userText) {
    // Plain text, so a name containing < or & is shown as it is and not read as markup.
    ui_->lbUser->setTextFormat(Qt::PlainText);
    ui_->lbUser->setText(QStringLiteral("User: ") + userText);
    StyleSheet::setClass(ui_->lbUser, QStringLiteral("lb-user"));
    // The prefix and the name change the label's width, and the class may change its font, so the
    // row is measured again.
    scheduleMeasure();
}
QLabel* FooterController::lbEnviroment() const { return ui_->lbEnviroment; }
QLabel* FooterController::lblBid() const { return ui_->lblBid; }
QLabel* FooterController::lblAsk() const { return ui_->lblAsk; }
QLabel* FooterController::lblLast() const { return ui_->lblLast; }
