// The ticket's text form and its state-flag accessors, on a ticket of its own.
#include "blotter/controller/ticket/LanzadorController.h"
#include "support/FormChild.h"

#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

// The ticket's fields in their declared order.
const char* const kFields[] = {
    "TIME_FMT",
    "LblsecurityType",
    "currencylb",
    "strategylb",
    "spreadlb",
    "limitlb",
    "text",
    "titelpanelLauncher",
    "myHBox",
    "lblSerach",
    "stackPane",
    "cOperadorlb",
    "vboxNemo",
    "labelBroker",
    "ticket",
    "searchIconLabel",
    "addBookButton",
    "addpreselect",
    "VboxTmoneda",
    "anchopane",
    "paste",
    "VboxLiquidacion",
    "VboxSecurityType",
    "VboxEstrategia",
    "VboxCodOperador",
    "VboxTipo",
    "VboxSpread",
    "VboxLimit",
    "VboxSecExc",
    "vboxTimeEffective",
    "vboxTimeExpire",
    "VboxBroker",
    "VboxHandInst",
    "VboxTIF",
    "VboxOPCI",
    "VboxCash",
    "pane9",
    "pane8",
    "brokerOrder",
    "gpLauncher",
    "lblAgreement",
    "sideOrder",
    "quantity",
    "priceOrder",
    "cash",
    "currency",
    "hourSpinnerEffective",
    "minuteSpinnerEffective",
    "hourSpinnerExpire",
    "minuteSpinnerExpire",
    "slice",
    "settltypeOrder",
    "iceberg",
    "acAccount",
    "strategOrder",
    "islibrazo",
    "cOperador",
    "typeOrder",
    "spread",
    "limit",
    "secExchOrder",
    "brokerComboBox",
    "handInstOrder",
    "tifOrder",
    "chkIndivisible",
    "securityType",
    "routeOrder",
    "bestR",
    "hitR",
    "clean",
    "unlock",
    "securityExchangeFilter",
    "sideFilter",
    "suggestionsList",
    "libroEmergenteControllerList",
    "suggestionsPopup",
    "isUpdatingFromPortfolio",
    "allSymbols",
    "filteredList",
    "deaultoForm",
    "orderSelected",
    "isProgrammaticChange",
    "selectedInWorkingOrder",
    "isPopupVisible",
    "isSettingValues",
    "stage",
    "skipConfirmationAlert",
    "IdLibrazo",
    "workingOrderController",
    "isActiveLanzador",
    "routingController",
    "isUpdatingFromOtherSource",
};

using Items = std::vector<std::pair<QString, QString>>;

// The text form cut into its items, expecting exactly the fields above in that order; empty
// (with a failure) when the text does not have that shape.
Items itemsOf(const QString& text) {
    const QString head = QStringLiteral("LanzadorController(");
    if (!text.startsWith(head) || !text.endsWith(QLatin1Char(')'))) {
        ADD_FAILURE() << text.toStdString();
        return {};
    }
    Items out;
    qsizetype at = head.size();
    const qsizetype count = static_cast<qsizetype>(std::size(kFields));
    for (qsizetype i = 0; i < count; ++i) {
        const QString name = QString::fromLatin1(kFields[i]);
        if (!text.mid(at).startsWith(name + QLatin1Char('='))) {
            ADD_FAILURE() << "expected " << kFields[i] << " at: " << text.mid(at, 60).toStdString();
            return {};
        }
        at += name.size() + 1;
        const qsizetype end = i + 1 < count
                                  ? text.indexOf(QStringLiteral(", %1=").arg(QString::fromLatin1(kFields[i + 1])), at)
                                  : text.size() - 1;
        if (end < 0) {
            ADD_FAILURE() << "no " << kFields[i + 1] << " after " << kFields[i];
            return {};
        }
        out.emplace_back(name, text.mid(at, end - at));
        at = end + (i + 1 < count ? 2 : 0);
    }
    return out;
}

QString valueOf(const Items& items, const char* name) {
    for (const auto& [n, v] : items)
        if (n == QLatin1String(name))
            return v;
    return QStringLiteral("<missing>");
}

TEST(TicketTextForm, ANewTicketListsEveryFieldInOrderWithItsDefaultsAndFollowsItsState) {
    LanzadorController t;
    const Items fresh = itemsOf(t.toString());
    ASSERT_EQ(fresh.size(), std::size(kFields));

    const std::pair<const char*, const char*> defaults[] = {
        {"TIME_FMT", "HH:mm"},
        {"LblsecurityType", "QLabel(LblsecurityType)"},
        {"myHBox", "QVBoxLayout(myHBox)"},
        {"stackPane", "QHBoxLayout(stackPane)"},
        {"ticket", "QLineEdit(ticket)"},
        {"searchIconLabel", "QLabel(searchIconLabel)"},
        {"suggestionsList", "QListWidget(suggestionsList)"},
        {"text", "null"},
        {"brokerComboBox", "null"},
        {"allSymbols", "null"},
        {"filteredList", "null"},
        {"orderSelected", "null"},
        {"stage", "null"},
        {"IdLibrazo", "null"},
        {"routingController", "null"},
        {"libroEmergenteControllerList", "[]"},
        {"deaultoForm", "{}"},
        {"islibrazo", "false"},
        {"isUpdatingFromPortfolio", "false"},
        {"isProgrammaticChange", "false"},
        {"selectedInWorkingOrder", "false"},
        {"isPopupVisible", "false"},
        {"isSettingValues", "false"},
        {"skipConfirmationAlert", "false"},
        {"isActiveLanzador", "false"},
        {"isUpdatingFromOtherSource", "false"},
    };
    for (const auto& [name, value] : defaults)
        EXPECT_EQ(valueOf(fresh, name), QString::fromUtf8(value)) << name;

    // Each flag through its accessors: the getter follows the setter and only its item changes.
    struct Flag {
        const char* item;
        std::function<void(bool)> set;
        std::function<bool()> get;
    };
    const Flag flags[] = {
        {"islibrazo", [&](bool v) { t.setIslibrazo(v); }, [&] { return t.isIslibrazo(); }},
        {"isUpdatingFromPortfolio", [&](bool v) { t.setUpdatingFromPortfolio(v); },
         [&] { return t.isUpdatingFromPortfolio(); }},
        {"isProgrammaticChange", [&](bool v) { t.setProgrammaticChange(v); }, [&] { return t.isProgrammaticChange(); }},
        {"isPopupVisible", [&](bool v) { t.setPopupVisible(v); }, [&] { return t.isPopupVisible(); }},
        {"isSettingValues", [&](bool v) { t.setSettingValues(v); }, [&] { return t.isSettingValues(); }},
        {"skipConfirmationAlert", [&](bool v) { t.setSkipConfirmationAlert(v); },
         [&] { return t.isSkipConfirmationAlert(); }},
        {"selectedInWorkingOrder", [&](bool v) { t.setSelectedInWorkingOrder(v); },
         [&] { return t.isSelectedInWorkingOrder(); }},
        {"isActiveLanzador", [&](bool v) { t.setIsActiveLanzador(v); }, [&] { return t.getIsActiveLanzador(); }},
        {"isUpdatingFromOtherSource", [&](bool v) { t.setUpdatingFromOtherSource(v); },
         [&] { return t.isUpdatingFromOtherSource(); }},
    };
    for (const Flag& f : flags) {
        f.set(true);
        EXPECT_TRUE(f.get()) << f.item;
        Items expected = fresh;
        for (auto& [name, value] : expected)
            if (name == QLatin1String(f.item))
                value = QStringLiteral("true");
        EXPECT_EQ(itemsOf(t.toString()), expected) << f.item;
        f.set(false);
        EXPECT_FALSE(f.get()) << f.item;
        EXPECT_EQ(itemsOf(t.toString()), fresh) << f.item;
    }

    // The taken-over order shows as its message text; dropping it gives null again.
    messages::Order order;
    order.set_symbol("COPEC");
    order.set_orderqty(1000);
    t.setOrderSelected(order);
    const QString shown = valueOf(itemsOf(t.toString()), "orderSelected");
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Order {"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("symbol: \"COPEC\""))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("orderQty: 1000"))) << shown.toStdString();
    t.clearSelectedOrderContext();
    EXPECT_EQ(valueOf(itemsOf(t.toString()), "orderSelected"), QStringLiteral("null"));

    t.setIdLibrazo("XSGO_COPEC_T2");
    EXPECT_EQ(t.getIdLibrazo(), "XSGO_COPEC_T2");
    EXPECT_EQ(valueOf(itemsOf(t.toString()), "IdLibrazo"), QStringLiteral("XSGO_COPEC_T2"));
}

// While a guard is set the instrument field's reaction leaves a written symbol as it is;
// without one it upper-cases it.
TEST(TicketTextForm, GuardFlagsSilenceTheSymbolReaction) {
    const std::pair<const char*, void (LanzadorController::*)(bool)> guards[] = {
        {"isProgrammaticChange", &LanzadorController::setProgrammaticChange},
        {"isSettingValues", &LanzadorController::setSettingValues},
        {"isUpdatingFromPortfolio", &LanzadorController::setUpdatingFromPortfolio},
    };
    for (const auto& [name, set] : guards) {
        LanzadorController t;
        (t.*set)(true);
        formChild<QLineEdit>(&t, "ticket")->setText(QStringLiteral("copec"));
        EXPECT_EQ(formChild<QLineEdit>(&t, "ticket")->text(), QStringLiteral("copec")) << name;
        (t.*set)(false);
        formChild<QLineEdit>(&t, "ticket")->setText(QStringLiteral("enelam"));
        EXPECT_EQ(formChild<QLineEdit>(&t, "ticket")->text(), QStringLiteral("ENELAM")) << name;
    }
}

}  // namespace
