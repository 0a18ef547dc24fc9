// The tabs "Históricas", "Simultaneas" and "Préstamos" against the local trading server: what a
// demo user sees (read-only), and an administrator correcting a custody quantity, with the link
// up and with the link down.
#include "../principal/MainWindowLoginFixture.h"
#include "CustodyTableDriver.h"
#include "support/FormChild.h"

#include "blotter/Repository.h"
#include "blotter/controller/widgets/AccountSuggestions.h"
#include "blotter/controller/account/AccountTab.h"
#include "blotter/controller/account/PositionHistoricalController.h"
#include "blotter/controller/account/PositionSimultaneasController.h"
#include "blotter/controller/account/PositionsController.h"
#include "blotter/controller/account/PrestamosController.h"
#include "blotter/desk/AccountDesk.h"
#include "blotter/model/AccountModel.h"
#include "blotter/model/MarketModel.h"
#include "blotter/model/account/CustodyRows.h"
#include "blotter/model/account/CustodyTableModel.h"
#include "blotter/model/account/SimultaneasTableModel.h"
#include "blotter/ws/SimpleWebSocketListener.h"
#include "tools/ServerSession.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QFont>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>

namespace {

using Col = CustodyTableModel::Column;
using custodytest::editCell;
using custodytest::retype;
using namespace std::chrono_literals;

QString cell(QTableView* table, int row, int column) { return table->model()->index(row, column).data().toString(); }

QStringList shownHeaders(QTableView* table) {
    QStringList out;
    auto* header = table->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!table->isColumnHidden(c))
            out << table->model()->headerData(c, Qt::Horizontal).toString();
    }
    return out;
}

class CustodyAgainstServer : public MainWindowLogin {
protected:
    ServerOptions options() const override {
        ServerOptions o;
        o.users = ServerOptions::demoUsers();
        return o;
    }

    // Logs in and brings the "Posiciones" area to the front.
    PositionsController* open(const QString& user, const QString& password) {
        main = logIn(user, password);
        if (!main)
            return nullptr;
        auto* lower = main->findChild<QTabWidget*>(QStringLiteral("tabPrincipa"));
        if (lower)
            lower->setCurrentIndex(lower->indexOf(main->findChild<QWidget*>(QStringLiteral("positions"))));
        stage->showNormal();
        stage->resize(1600, 1000);
        auto* view = main->positionsViewController();
        if (view)
            view->tabPane()->setCurrentIndex(1);
        return view;
    }

    // The row of the table showing this account and instrument; -1 when none.
    static int rowOf(QTableView* table, const QString& account, const QString& instrument) {
        for (int r = 0; r < table->model()->rowCount(); ++r)
            if (cell(table, r, Col::Account) == account && cell(table, r, Col::Instrument) == instrument)
                return r;
        return -1;
    }

    // Whether the three tabs say the link is down and mark their rows as the last known.
    static bool lastKnown(PositionsController* view) {
        for (QWidget* tab : std::initializer_list<QWidget*>{view->positionHistoricalView(), view->simultaneasView(),
                                                            view->prestamosView()}) {
            auto* notice = tab->findChild<QLabel*>(QStringLiteral("linkNotice"));
            auto* table = tab->findChild<QTableView*>(QStringLiteral("tableView"));
            if (!notice || notice->isHidden() || !table || table->model()->rowCount() == 0 ||
                !table->model()->index(0, 0).data(Qt::FontRole).value<QFont>().italic())
                return false;
        }
        return true;
    }
    static void expectLastKnown(PositionsController* view, bool down) {
        if (down) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return lastKnown(view); }, 5000));
        }
        for (QWidget* tab : std::initializer_list<QWidget*>{view->positionHistoricalView(), view->simultaneasView(),
                                                            view->prestamosView()}) {
            auto* notice = tab->findChild<QLabel*>(QStringLiteral("linkNotice"));
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->isHidden(), !down);
            EXPECT_EQ(notice->text(), QString::fromUtf8(AccountTab::kLinkDownNotice));
        }
    }

    PrincipalController* main = nullptr;
};

TEST_F(CustodyAgainstServer, ADemoUserSeesTheThreeTabsFilledAndReadOnly) {
    auto* view = open(QStringLiteral("demo"), QStringLiteral("demo"));
    ASSERT_NE(view, nullptr);
    auto* custody = view->positionHistoricalView();
    auto* simultaneas = view->simultaneasView();
    auto* loans = view->prestamosView();
    ASSERT_TRUE(custody && simultaneas && loans);
    auto* table = custody->tableView();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return table->model()->rowCount() == 6 && simultaneas->tableView()->model()->rowCount() == 4 &&
                   loans->tableView()->model()->rowCount() == 4;
        },
        10000));
    EXPECT_EQ(shownHeaders(table), (QStringList{"Cuenta", "Instrumento", "Cantidad Disponible", "Precio Mercado",
                                                "Qty Garantia", "Qty Plazo", "Simultanea", "Garantía"}));
    EXPECT_EQ(shownHeaders(simultaneas->tableView()),
              (QStringList{"Id CLien.", "NC", "F. Ope", "F. Ven", "N Cli", "Plazo", "Plazo Rem", "Nemo", "Qty", "Tasa",
                           "PX PH", "PX Plazo", "PX Mercado", "Monto Contado", "Costo Diario", "M Present", "M Plazo",
                           "Qty Ori"}));
    EXPECT_EQ(shownHeaders(loans->tableView()), (QStringList{"Nemotécnico", "Cantidad Vigente", "Precio ayer", "Monto",
                                                             "Fecha ingreso", "Plazo", "Fecha Vencimiento"}));

    // What the server holds, as the table shows it.
    std::map<std::pair<std::string, std::string>, messages::PositionHistory> held;
    for (const auto& s : AccountModel::instance().allCustody())
        for (const auto& p : s.positionshistory())
            held[{p.account(), p.instrument()}] = p;
    ASSERT_EQ(held.size(), 6u);
    for (int r = 0; r < 6; ++r) {
        const auto& p =
            held.at({cell(table, r, Col::Account).toStdString(), cell(table, r, Col::Instrument).toStdString()});
        EXPECT_EQ(cell(table, r, Col::AvailableQuantity),
                  QString::fromStdString(CustodyRows::custodyNumber(p.availablequantity())));
        EXPECT_EQ(cell(table, r, Col::Simultaneous), p.simultaneous() ? QStringLiteral("Sí") : QStringLiteral("No"));
    }

    // Read-only: a double click opens no editor and nothing goes out.
    server->clearReceived();
    EXPECT_EQ(editCell(table, 0, Col::AvailableQuantity), nullptr);
    EXPECT_FALSE(custody->model()->editable());
    EXPECT_TRUE(server->receivedOf<messages::PositionHistory>().empty());
    // The click filled the main ticket with the row's instrument and available quantity.
    auto* ticket = main->lanzadorController();
    EXPECT_EQ(formChild<QLineEdit>(ticket, "ticket")->text(), cell(table, 0, Col::Instrument).toUpper());
    const auto& first =
        held.at({cell(table, 0, Col::Account).toStdString(), cell(table, 0, Col::Instrument).toStdString()});
    EXPECT_EQ(formChild<QLineEdit>(ticket, "quantity")->text().remove(QLatin1Char('.')).toDouble(),
              first.availablequantity())
        << formChild<QLineEdit>(ticket, "quantity")->text().toStdString();

    // The account filters, typed as a user does.
    view->tabPane()->setCurrentIndex(4);
    QTest::keyClicks(loans->accountFilter(), QStringLiteral("cta2"));
    EXPECT_EQ(loans->accountFilter()->text(), QStringLiteral("CTA2"));
    EXPECT_EQ(loans->tableView()->model()->rowCount(), 2);
    EXPECT_EQ(loans->accountSuggestions()->suggestions(), QStringList{"CTA202"});
    view->tabPane()->setCurrentIndex(3);
    QTest::keyClicks(simultaneas->accountFilter(), QStringLiteral("102"));
    EXPECT_EQ(simultaneas->tableView()->model()->rowCount(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(cell(simultaneas->tableView(), r, SimultaneasTableModel::NumCuenta), QStringLiteral("CTA102"));

    // For a person to look at: CUSTODY_SCREENSHOTS=dir saves the three tabs at 1920x1080 and 1366x768.
    if (const char* dir = std::getenv("CUSTODY_SCREENSHOTS")) {
        loans->accountFilter()->clear();
        simultaneas->accountFilter()->clear();
        for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{1366, 768}}) {
            stage->resize(w, h);
            for (const auto& [tab, name] :
                 {std::pair{1, "historicas"}, std::pair{3, "simultaneas"}, std::pair{4, "prestamos"}}) {
                view->tabPane()->setCurrentIndex(tab);
                QTest::qWait(300);
                EXPECT_TRUE(
                    stage->grab().save(QDir(QString::fromLocal8Bit(dir))
                                           .filePath(QStringLiteral("custody-%1-%2x%3.png").arg(name).arg(w).arg(h))));
            }
        }
    }
}

TEST_F(CustodyAgainstServer, AnAdministratorCorrectsAQuantityAndTheLinkDecidesWhetherItStays) {
    auto* view = open(QStringLiteral("admin"), QStringLiteral("admin1"));
    ASSERT_NE(view, nullptr);
    auto* custody = view->positionHistoricalView();
    ASSERT_NE(custody, nullptr);
    auto* table = custody->tableView();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return table->model()->rowCount() == 6 && custody->model()->editable(); }, 10000));
    const QString instrument = cell(table, 0, Col::Instrument);
    const QString account = cell(table, 0, Col::Account);
    server->clearReceived();

    const QString before = cell(table, rowOf(table, account, instrument), Col::AvailableQuantity);
    QLineEdit* editor = editCell(table, rowOf(table, account, instrument), Col::AvailableQuantity);
    ASSERT_NE(editor, nullptr);
    // The editor opens in the convention the cell shows.
    EXPECT_EQ(editor->text(), before);
    // Refused, as not readable one way only: the editor stays open and nothing is asked or sent.
    for (const char* refused : {"", "   ", "NaN", "Infinity", "1.5", "1e3", "1500.0"}) {
        retype(editor, QString::fromLatin1(refused));
        EXPECT_TRUE(editor->isVisible()) << "'" << refused << "'";
    }
    EXPECT_TRUE(Dialogs::takeShown().empty());
    // "1.500" is fifteen hundred, as the table writes it, and the user is asked first.
    retype(editor, QStringLiteral("1.500"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->receivedOf<messages::PositionHistory>().size() == 1; }, 5000));
    auto asked = Dialogs::takeShown();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, Dialogs::Kind::Confirm);
    EXPECT_EQ(asked[0].message.header, QStringLiteral("¿Enviar la corrección?"));
    EXPECT_EQ(asked[0].message.text, QStringLiteral("Cuenta: %1\nInstrumento: %2\nCantidad Disponible: %3 → 1.500,0")
                                         .arg(account, instrument, before));
    const auto sent = server->receivedOf<messages::PositionHistory>().front();
    EXPECT_EQ(sent.availablequantity(), 1500);
    EXPECT_EQ(sent.account(), account.toStdString());
    EXPECT_EQ(sent.instrument(), instrument.toStdString());
    for (const auto& r : server->received())
        if (r.message && r.message->GetDescriptor() == messages::PositionHistory::descriptor()) {
            EXPECT_EQ(static_cast<unsigned char>(r.bytes.at(0)), 38);
        }
    // The snapshot that comes back shows it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& s : AccountModel::instance().allCustody())
                for (const auto& p : s.positionshistory())
                    if (MessageUtils::equals(p, sent))
                        return true;
            return false;
        },
        5000));
    int row = rowOf(table, account, instrument);
    EXPECT_EQ(cell(table, row, Col::AvailableQuantity), QStringLiteral("1.500,0"));
    EXPECT_TRUE(Dialogs::takeShown().empty());

    // A correction the user answers no to goes nowhere and leaves the row as it was.
    QLineEdit* declined = editCell(table, row, Col::AvailableQuantity);
    ASSERT_NE(declined, nullptr);
    Dialogs::queueAnswer({false, {}});
    retype(declined, QStringLiteral("2,5"));
    asked = Dialogs::takeShown();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].message.text.endsWith(QStringLiteral("1.500,0 → 2,5"))) << asked[0].message.text.toStdString();
    EXPECT_EQ(server->receivedOf<messages::PositionHistory>().size(), 1u);
    EXPECT_EQ(cell(table, rowOf(table, account, instrument), Col::AvailableQuantity), QStringLiteral("1.500,0"));

    // A correction typed while the link is up and committed once it is down: nothing goes out,
    // the user is told and the row stays as it was. The wait handles no events, so the screens
    // have not yet heard of the drop when Enter is pressed.
    QPointer<QLineEdit> again = editCell(table, rowOf(table, account, instrument), Col::AvailableQuantity);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text(), QStringLiteral("1.500,0"));
    QTest::keyClick(again, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(again, QStringLiteral("-0"));
    server->setListening(false);
    server->dropAll();
    auto* link = Repository::clientService();
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(TradingServer::waitUntil([&] { return !link->isConnected(); }, std::chrono::seconds(5)));
    QTest::keyClick(again, Qt::Key_Return);
    EXPECT_TRUE(!again || !again->isVisible());
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, Dialogs::Kind::Confirm);
    EXPECT_EQ(shown[1].message.header, QStringLiteral("La corrección no se envió"));
    EXPECT_EQ(cell(table, rowOf(table, account, instrument), Col::AvailableQuantity), QStringLiteral("1.500,0"));
    EXPECT_EQ(server->receivedOf<messages::PositionHistory>().size(), 1u);

    EXPECT_EQ(shown[1].message.text, QString::fromUtf8(AccountDesk::kLinkDropped));

    // The drop reaches the screens: the three tabs say the link is down and keep their rows,
    // marked as the last known; what the server sends again once the link is back takes their
    // place, with the correction it kept.
    expectLastKnown(view, true);
    EXPECT_EQ(table->model()->rowCount(), 6);
    server->setListening(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 6 && !lastKnown(view); }, 20000));
    expectLastKnown(view, false);
    EXPECT_EQ(cell(table, rowOf(table, account, instrument), Col::AvailableQuantity), QStringLiteral("1.500,0"));
    EXPECT_EQ(server->receivedOf<messages::PositionHistory>().size(), 1u);
    EXPECT_TRUE(Dialogs::takeShown().empty());
}

TEST_F(CustodyAgainstServer, ARenamedInstrumentReplacesItsRowOnTheServerAndInTheTableThroughAReconnection) {
    auto* view = open(QStringLiteral("admin"), QStringLiteral("admin1"));
    ASSERT_NE(view, nullptr);
    auto* custody = view->positionHistoricalView();
    ASSERT_NE(custody, nullptr);
    auto* table = custody->tableView();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return table->model()->rowCount() == 6 && custody->model()->editable(); }, 10000));
    auto* total = custody->findChild<QLineEdit*>(QStringLiteral("totalAvailableField"));
    ASSERT_NE(total, nullptr);
    const QString totalBefore = total->text();
    const QString account = cell(table, 0, Col::Account);
    const QString instrument = cell(table, 0, Col::Instrument);
    const QString quantity = cell(table, 0, Col::AvailableQuantity);
    // A name the market lists and the account does not hold.
    QString renamedTo;
    for (const auto& symbol : MarketModel::instance().getAllSymbols())
        if (renamedTo.isEmpty() && rowOf(table, account, symbol) < 0)
            renamedTo = symbol;
    ASSERT_FALSE(renamedTo.isEmpty());
    server->clearReceived();

    // A name the market does not list is refused here.
    QLineEdit* editor = editCell(table, 0, Col::Instrument);
    ASSERT_NE(editor, nullptr);
    retype(editor, QStringLiteral("RENOMBRADA"));
    auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.text, QStringLiteral("RENOMBRADA no está en la lista de instrumentos del mercado."));
    // Typed in other letters, it goes out as the market spells it.
    editor = editCell(table, 0, Col::Instrument);
    ASSERT_NE(editor, nullptr);
    retype(editor, renamedTo.toLower());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->receivedOf<messages::PositionHistory>().size() == 1; }, 5000));
    EXPECT_EQ(server->receivedOf<messages::PositionHistory>()[0].instrument(), renamedTo.toStdString());
    // The account's snapshot the server sends back holds the renamed row and not the old one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto kept = AccountModel::instance().custody(account.toStdString());
            if (!kept)
                return false;
            bool renamed = false;
            for (const auto& p : kept->positionshistory())
                renamed = renamed || p.instrument() == renamedTo.toStdString();
            return renamed;
        },
        5000));
    auto holdsOnce = [&] {
        EXPECT_EQ(table->model()->rowCount(), 6);
        EXPECT_EQ(rowOf(table, account, instrument), -1);
        const int renamed = rowOf(table, account, renamedTo);
        ASSERT_GE(renamed, 0);
        EXPECT_EQ(cell(table, renamed, Col::AvailableQuantity), quantity);
        EXPECT_EQ(total->text(), totalBefore);
    };
    holdsOnce();
    for (const auto& s : AccountModel::instance().allCustody())
        for (const auto& p : s.positionshistory())
            EXPECT_FALSE(p.account() == account.toStdString() && p.instrument() == instrument.toStdString());

    // A reconnection shows what the server kept: still one row.
    server->setListening(false);
    server->dropAll();
    expectLastKnown(view, true);
    server->setListening(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 6 && !lastKnown(view); }, 20000));
    holdsOnce();
}

// ---- what a tab finds when it opens ----

void drain() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, 0);
}

TEST(AccountTabsOpening, ShowWhatWasKeptBeforeAndOfferNoPlaceholderAccounts) {
    drain();  // what earlier tests left on the way
    Repository::resetForTests();
    messages::SnapshotPrestamos loans;
    loans.set_account("CTA9");
    loans.add_prestamos()->set_nemotecnico("LTM");
    loans.add_prestamos()->set_nemotecnico("COPEC");
    AccountModel::instance().applyPrestamos(loans, 1);
    messages::SnapshotPositionHistory custody;
    custody.set_id("CTA9");
    auto& p = *custody.add_positionshistory();
    p.set_account("CTA9");
    p.set_instrument("LTM");
    AccountModel::instance().applyCustody(custody, 2);
    drain();
    {
        PositionsController view;
        ASSERT_NE(view.prestamosView(), nullptr);
        EXPECT_EQ(view.prestamosView()->tableView()->model()->rowCount(), 2);
        EXPECT_EQ(view.prestamosView()->accountSuggestions()->accounts(), QStringList{"CTA9"});
        ASSERT_NE(view.positionHistoricalView(), nullptr);
        EXPECT_EQ(view.positionHistoricalView()->tableView()->model()->rowCount(), 1);
        // No user known yet: nothing to suggest, and nothing made up.
        EXPECT_TRUE(view.positionHistoricalView()->accountSuggestions()->accounts().isEmpty());
        EXPECT_TRUE(view.simultaneasView()->accountSuggestions()->accounts().isEmpty());
    }
    drain();
    Repository::resetForTests();
}

// A correction answered after another session of the administrator corrected its row sends
// nothing and says the row changed; one whose row is as it was goes; "Cancelar" sends nothing.
TEST_F(CustodyAgainstServer, ACorrectionAnsweredAfterItsRowChangedElsewhereSendsNothing) {
    auto* view = open(QStringLiteral("admin"), QStringLiteral("admin1"));
    ASSERT_NE(view, nullptr);
    auto* custody = view->positionHistoricalView();
    auto* table = custody->tableView();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return table->model()->rowCount() == 6 && custody->model()->editable(); }, 10000));
    ServerSession elsewhere(*server, "admin", "admin1", EncryptionUtil::deploymentKey().value());
    elsewhere.connect("admin");
    const QString account = cell(table, 0, Col::Account);
    const QString instrument = cell(table, 0, Col::Instrument);
    const QString otherAccount = cell(table, 1, Col::Account);
    const QString otherInstrument = cell(table, 1, Col::Instrument);
    // The row as the terminal holds it now.
    const auto held = [](const QString& a, const QString& i) {
        for (const auto& s : AccountModel::instance().allCustody())
            for (const auto& p : s.positionshistory())
                if (p.account() == a.toStdString() && p.instrument() == i.toStdString())
                    return p;
        return messages::PositionHistory();
    };
    const auto sentWith = [&](int quantity) {
        std::size_t n = 0;
        for (const auto& p : server->receivedOf<messages::PositionHistory>())
            n += p.availablequantity() == quantity ? 1 : 0;
        return n;
    };
    struct Case {
        const char* name;
        bool sameRow;  // the other session corrects the row asked about, or another one
        bool accept;
    };
    const Case cases[] = {
        {"its row corrected elsewhere, Aceptar", true, true},
        {"its row corrected elsewhere, Cancelar", true, false},
        {"another row corrected elsewhere, Cancelar", false, false},
        {"another row corrected elsewhere, Aceptar", false, true},
    };
    int quantity = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int mine = ++quantity;
        const int theirs = ++quantity;
        QLineEdit* editor = editCell(table, rowOf(table, account, instrument), Col::AvailableQuantity);
        ASSERT_NE(editor, nullptr);
        Dialogs::takeShown();
        Dialogs::Answer answer{c.accept, {}};
        answer.whileOpen = [&] {
            const QString& a = c.sameRow ? account : otherAccount;
            const QString& i = c.sameRow ? instrument : otherInstrument;
            messages::PositionHistory corrected = held(a, i);
            ASSERT_FALSE(corrected.account().empty());
            corrected.set_availablequantity(theirs);
            elsewhere.send(corrected);
            EXPECT_TRUE(QTest::qWaitFor([&] { return held(a, i).availablequantity() == theirs; }, 10000));
        };
        Dialogs::queueAnswer(answer);
        retype(editor, QString::number(mine));
        const auto shown = Dialogs::takeShown();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0].kind, Dialogs::Kind::Confirm);
        const bool goes = c.accept && !c.sameRow;
        // What should go arrives; then a request sent after it: one more would have come before it.
        EXPECT_TRUE(TradingServer::waitUntil([&] { return sentWith(mine) >= (goes ? 1u : 0u); }, 10000ms));
        ASSERT_TRUE(sentSoFarArrived());
        EXPECT_EQ(sentWith(mine), goes ? 1u : 0u);
        const bool told =
            shown.size() == 2 && shown[1].kind == Dialogs::Kind::Alert &&
            shown[1].message.text.startsWith(QStringLiteral("La posición se actualizó mientras se editaba"));
        EXPECT_EQ(told, c.accept && c.sameRow);
        if (goes) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return held(account, instrument).availablequantity() == mine; }, 10000));
        }
    }
}

}  // namespace
