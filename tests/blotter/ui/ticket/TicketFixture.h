#pragma once
// The main window's ticket on screen, without a server: what it sends is recorded, its
// confirmations answer from the dialog seam's queue, its pop-ups are journalled.
#include "../principal/PrincipalFixture.h"

#include "blotter/model/UserModel.h"
#include "blotter/model/orders/OrdersTableModel.h"
#include "blotter/utils/Notifier.h"
#include "blotter/utils/PopupNotification.h"
#include "blotter/utils/PopupPresenter.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QSpinBox>

// The notifier's pop-ups, as (title, text).
class RecordedPopups : public PopupPresenter {
public:
    void setStage(QWidget*) override {}
    void show(const PopupNotification& popup) override { shown.emplace_back(popup.TITLE, popup.MESSAGE); }
    void stop() override {}
    std::vector<std::pair<QString, QString>> shown;
};

// A user picks a selector's item by its text.
inline void choose(QComboBox* combo, const QString& text) {
    const int at = combo->findText(text);
    ASSERT_GE(at, 0) << text.toStdString();
    combo->setCurrentIndex(at);
}

// The user replaces a field's text by typing.
inline void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// The status cell of an order's row in an orders table, as it reads; empty without a row.
inline QString statusCellOf(const OrdersTableModel& rows, const std::string& id) {
    for (std::size_t n = 0; n < rows.orders().size(); ++n)
        if (rows.orders()[n].id() == id)
            return rows.index(static_cast<int>(n), OrdersTableModel::Status).data().toString();
    return {};
}

// A fixture whose notifier pop-ups go to a recorder while the test runs.
template <typename Base>
class WithRecordedPopups : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        Notifier::INSTANCE().resetForTests();
        Notifier::INSTANCE().setPresenter(popups);
    }
    void TearDown() override {
        Base::TearDown();
        Notifier::INSTANCE().setPresenter(nullptr);
        Notifier::INSTANCE().resetForTests();
    }
    std::shared_ptr<RecordedPopups> popups = std::make_shared<RecordedPopups>();
};

class TicketFixture : public WithRecordedPopups<PrincipalFixture> {
protected:
    void TearDown() override {
        WithRecordedPopups::TearDown();
        UserModel::instance().resetForTests();
    }

    // The main window on screen with its ticket; `record` applied as the user's record.
    LanzadorController* openTicket(const std::optional<messages::User>& record = userRecord()) {
        open();
        showWindow();
        if (record)
            UserModel::instance().setUser(*record);
        drain();
        return window->lanzadorController();
    }

    // The ticket opened on a limit order for COPEC on the local exchange.
    LanzadorController* openLimitOnCopec() {
        auto* t = openTicket();
        choose(formChild<QComboBox>(t, "secExchOrder"), QStringLiteral("XSGO"));
        choose(formChild<QComboBox>(t, "typeOrder"), QStringLiteral("LIMIT"));
        formChild<QLineEdit>(t, "ticket")->setText(QStringLiteral("COPEC"));
        return t;
    }

    // accounts, roles and default routings of a desk user
    static messages::User userRecord() {
        messages::User u;
        u.set_username("ana");
        for (const char* a : {"CTA2", " todas ", "10/0", "9/0"})
            u.add_account(a);
        auto* r = u.mutable_roles();
        r->set_perfil("avanzado");
        r->add_codeoperator("031");
        r->add_codeoperator("032");
        for (auto d : {messages::XSGO, messages::IB_SMART, messages::NUAM})
            r->add_destinorouting(d);
        for (auto b : {messages::NQ, messages::IBKR})
            r->add_broker(b);
        for (auto s : {messages::OCO, messages::BEST, messages::VWAP, messages::BASKET_LAST, messages::HOLGURA})
            r->add_strategy(s);
        r->add_defaultrouting("XSGO-10/0-CLP-032-DAY-MARKET-CASH-NQ-PRIVATE_ORDER");
        r->add_defaultrouting("IB_SMART-CTA2-USD-031-DAY-LIMIT-T2-IBKR-PRIVATE_ORDER");
        r->add_defaultrouting("NUAM-1-2");
        return u;
    }

    static QStringList items(const QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
    // The pop-up texts shown since the last call, once at least one was shown.
    QStringList waitPopups() {
        (void)QTest::qWaitFor([&] { return !popups->shown.empty(); }, 5000);
        return takePopups();
    }
    QStringList takePopups() {
        QStringList out;
        for (const auto& p : popups->shown)
            out << p.second;
        popups->shown.clear();
        return out;
    }
};
