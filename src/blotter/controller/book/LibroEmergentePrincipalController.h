#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <array>
#include <map>
#include <memory>
#include <string>

class LibroEmergenteController;
class TicketHost;
namespace Ui {
class MultiLibroEmergente;
}

// The ten-book window (view "MultiLibroEmergente"), opened maximised by the ticket's "Agregar
// Libro": ten book panes in a 5 x 2 grid. Opening gives each pane a key from the window counter,
// registers the panes and restores the last layout (Multibook) the server sent; closing forgets
// the window and cancels no subscription. Panes stay registered after their window closes (their
// records keep appearing in later layouts) until a later window's pane takes their key. UI
// thread only: the registries are never touched by another thread.
class LibroEmergentePrincipalController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanes = 10;
    // The least width of each pane, for its books' whole four-decimal prices; where the pane's
    // controls need more in the style in use, they have it.
    static constexpr int kPaneMinimumWidth = 360;
    using Panes = std::map<int, QPointer<LibroEmergenteController>>;

    explicit LibroEmergentePrincipalController(QWidget* parent = nullptr);
    ~LibroEmergentePrincipalController() override;

    // Opens a new window, maximised, in the style in use; the window, or null (with an alert)
    // when it could not be built.
    // The host is the window whose ticket asked: the panes open their tickets for it.
    static LibroEmergentePrincipalController* addBook(TicketHost* host = nullptr);

    const std::string& id() const { return id_; }
    LibroEmergenteController* pane(int index) const;
    const Panes& getMapsLibroMapsInstance() const { return mapsLibroMapsInstance_; }
    // Every pane any window registered, by key.
    static Panes& getMapsLibroMaps();
    // The panes whose records make up the layout a subscription sends, by key.
    static Panes& libroEmergenteMap();
    // The open windows, by id.
    static std::map<std::string, QPointer<LibroEmergentePrincipalController>>& multibookStages();
    // The last pane key handed out; -1 while no window is open.
    static int& countMultibook();

    // The window's panes are no longer started; nothing is sent.
    void unsubscribe();

    // Tests: every window deleted, the registries and the counter back to their start.
    static void resetForTests();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void initialize();
    // The sheet of the style `day` names; an open window takes each switch of the style.
    void applyStyle(bool day);
    // Closed windows none of whose panes is registered any more are deleted.
    static void dropUnreachableWindows();

    std::unique_ptr<Ui::MultiLibroEmergente> ui_;
    std::string id_;
    std::array<LibroEmergenteController*, kPanes> panes_{};
    Panes mapsLibroMapsInstance_;
};
