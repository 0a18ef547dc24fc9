/*
 * Builds a window holding a grid of book panes and numbers the panes across all open windows, so
 * that a saved layout entry finds its pane by key. The constructor creates the panes, then
 * registers them and restores the saved layout. addBook is the way in: it constructs the window,
 * hands the ticket host to the panes, records the window by id, styles it and shows it. The
 * registries and the key counter are statics shared by every window, and closing one moves it from
 * the open windows to the closed list.
 */
#include "blotter/controller/book/LibroEmergentePrincipalController.h"
#include "blotter/controller/shell/NoticeArea.h"
#include "blotter/controller/widgets/ScreenFit.h"

#include "blotter/Repository.h"
#include "blotter/controller/widgets/Dialogs.h"
#include "blotter/controller/book/LibroEmergenteController.h"
#include "blotter/controller/style/StyleSheet.h"
#include "blotter/model/UserModel.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/generator/IDGenerator.h"
#include "module/protocolbuff/utils/LogConfig.h"
#include "ui_MultiLibroEmergente.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QScrollArea>

#include <vector>

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto l = LogConfig::get("cl.nq.blotter.controller.LibroEmergentePrincipalController");
    return l;
}

// Closed windows kept because their panes are still registered.
std::vector<QPointer<LibroEmergentePrincipalController>>& closedWindows() {
    static std::vector<QPointer<LibroEmergentePrincipalController>> windows;
    return windows;
}

}  // namespace

LibroEmergentePrincipalController::LibroEmergentePrincipalController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::MultiLibroEmergente>()), id_(IDGenerator::getID()) {
    ui_->setupUi(this);
    // Five panes a row where the screen has room for them; on a narrower screen fewer show, and
    // the rest are a sideways scroll away, each still wide enough for its prices.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("paneScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content widget fills the viewport but is not shrunk below its minimum size; past that
    // point the scroll bar appears.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(ui_->panes->horizontalSpacing());
    grid->setVerticalSpacing(ui_->panes->verticalSpacing());
    for (int i = 0; i < kPanes; ++i) {
        auto* pane = new LibroEmergenteController(content);
        pane->setObjectName(QStringLiteral("libroEmergente%1").arg(i));
        // A floor under the pane's own: a fixed minimum would override the least width its
        // controls take in the style's font and padding, and squeeze "Suscribir".
        if (auto* box = qobject_cast<QBoxLayout*>(pane->layout())) {
            // The strut lies inside the layout's margins, so they are taken off first: with 5 on
            // each side it is kPaneMinimumWidth - 10, and the pane comes out at kPaneMinimumWidth.
            const QMargins m = box->contentsMargins();
            box->addStrut(kPaneMinimumWidth - m.left() - m.right());
        }
        // Row by row, five to a row: pane 7 lands in row 1, column 2.
        grid->addWidget(pane, i / 5, i % 5);
        panes_[static_cast<std::size_t>(i)] = pane;
    }
    for (int column = 0; column < 5; ++column)
        grid->setColumnStretch(column, 1);
    for (int row = 0; row < 2; ++row)
        grid->setRowStretch(row, 1);
    scroll->setWidget(content);
    ui_->panes->addWidget(scroll, 0, 0);
    NoticeArea::attach(this);
    // Needs panes_ filled, since it registers each pane and may start subscriptions on them at
    // once.
    initialize();
    connect(&UserModel::instance(), &UserModel::dayModeChanged, this, [this](bool day) { applyStyle(day); });
}

// Defaulted here, where the included form header makes the Ui type complete for the deleter of
// ui_.
LibroEmergentePrincipalController::~LibroEmergentePrincipalController() = default;

LibroEmergenteController* LibroEmergentePrincipalController::pane(int index) const {
    return index >= 0 && index < kPanes ? panes_[static_cast<std::size_t>(index)] : nullptr;
}

LibroEmergentePrincipalController::Panes& LibroEmergentePrincipalController::getMapsLibroMaps() {
    static Panes panes;
    return panes;
}

// A second registry under the same keys, refilled from the first by each initialize. Null panes
// are not copied over.
LibroEmergentePrincipalController::Panes& LibroEmergentePrincipalController::libroEmergenteMap() {
    static Panes panes;
    return panes;
}

std::map<std::string, QPointer<LibroEmergentePrincipalController>>&
LibroEmergentePrincipalController::multibookStages() {
    static std::map<std::string, QPointer<LibroEmergentePrincipalController>> stages;
    return stages;
}

// The last key handed out. It starts at -1 because initialize increments before use, which gives
// the first pane key 0.
int& LibroEmergentePrincipalController::countMultibook() {
    static int count = -1;
    return count;
}

void LibroEmergentePrincipalController::initialize() {
    logAndContinue(log(), "initialize", [&] {
        // A reference, so the increments carry over to the next window. With ten panes the first
        // window takes keys 0 to 9 and leaves the count at 10; the next takes 11 to 20.
        int& count = countMultibook();
        for (LibroEmergenteController* pane : panes_) {
            ++count;
            getMapsLibroMaps()[count] = pane;
            mapsLibroMapsInstance_[count] = pane;
        }
        // One key more per window: a second open window starts at 11.
        ++count;
        for (auto& [key, pane] : getMapsLibroMaps()) {
            if (!pane)
                continue;
            pane->setPositions(key);
            libroEmergenteMap()[key] = pane;
        }
        dropUnreachableWindows();
        const auto saved = Repository::multibook();
        if (!saved)
            return;
        for (const auto& entry : saved->submultibook()) {
            logAndContinue(log(), "restore", [&] {
                // The lookup covers the panes of every window, by find so that an unknown position
                // adds no empty entry. An entry at position 11 is skipped while just the first
                // window's keys exist, and is picked up when a second window runs this loop. The
                // return leaves this entry alone; the loop goes on.
                auto it = getMapsLibroMaps().find(entry.positions());
                if (it == getMapsLibroMaps().end() || !it->second)
                    return;
                libroEmergenteMap()[entry.positions()] = it->second;
                it->second->startSubscribe(entry.subscribebook());
            });
        }
    });
}

// Returns null, after an alert, when construction throws. The window has no parent and the
// registries do not own it, so closing it does not by itself free it.
LibroEmergentePrincipalController* LibroEmergentePrincipalController::addBook(TicketHost* host) {
    LibroEmergentePrincipalController* window = nullptr;
    try {
        window = new LibroEmergentePrincipalController();
    } catch (const std::exception& e) {
        BLOG_ERROR(log(), "{}", e.what());
        Dialogs::Message m;
        m.icon = QMessageBox::Critical;
        m.title = QStringLiteral("Error");
        m.header = QStringLiteral("No se pudo abrir el nuevo libro de mercado");
        m.text = QStringLiteral("Ocurrió un error al intentar abrir el nuevo libro de mercado.");
        Dialogs::alert(nullptr, m);
        return nullptr;
    }
    // The constructor has already restored subscriptions by now, but a pane opens no ticket until
    // it has its host.
    for (LibroEmergenteController* pane : window->panes_)
        pane->setTicketHost(host);
    multibookStages()[window->id()] = window;
    window->applyStyle(Repository::dayMode());
    ScreenFit::showMaximized(window);
    return window;
}

// The day sheet goes over the night one, which alone styles the panes' own classes.
void LibroEmergentePrincipalController::applyStyle(bool day) {
    QString sheet = StyleSheet::nightOrEmpty();
    // day() is evaluated before anything is appended, so if it throws the sheet is still the plain
    // night one.
    if (day)
        logAndContinue(log(), "daymode.css", [&] { sheet += QLatin1Char('\n') + StyleSheet::day(); });
    StyleSheet::replace(this, sheet);
}

// The pane's own unsubscribe is empty, so the effect is the cleared start flag; the instruments
// stay subscribed.
void LibroEmergentePrincipalController::unsubscribe() {
    for (auto& [key, pane] : mapsLibroMapsInstance_) {
        if (!pane)
            continue;
        pane->unsubscribe();
        pane->setIsStart(false);
    }
}

void LibroEmergentePrincipalController::closeEvent(QCloseEvent* event) {
    logAndContinue(log(), "close", [&] {
        unsubscribe();
        multibookStages().erase(id_);
        // Numbering restarts once the last open window has closed, so the next window takes keys
        // from 0 again and matches the saved positions. While another window is open the count
        // keeps rising, or two open windows would share keys.
        if (multibookStages().empty())
            countMultibook() = -1;
        // Kept (hidden) while its panes are registered: their strips and records live on.
        closedWindows().push_back(this);
    });
    event->accept();
}

void LibroEmergentePrincipalController::dropUnreachableWindows() {
    auto& closed = closedWindows();
    // Advanced by hand, because erase invalidates the current iterator and returns the next. An
    // entry whose window is already destroyed reads null and is dropped without a delete.
    for (auto it = closed.begin(); it != closed.end();) {
        LibroEmergentePrincipalController* window = *it;
        bool reachable = false;
        if (window)
            for (const auto& [key, pane] : getMapsLibroMaps())
                reachable = reachable || (pane && pane->parent() == window);
        if (!reachable) {
            if (window)
                window->deleteLater();
            it = closed.erase(it);
        } else {
            ++it;
        }
    }
}

// Deletes at once instead of through the event loop. The destructor does not touch these
// containers, so they can be walked while deleting and cleared afterwards.
void LibroEmergentePrincipalController::resetForTests() {
    for (auto& [id, window] : multibookStages())
        delete window.data();
    multibookStages().clear();
    for (auto& window : closedWindows())
        delete window.data();
    closedWindows().clear();
    getMapsLibroMaps().clear();
    libroEmergenteMap().clear();
    countMultibook() = -1;
}
