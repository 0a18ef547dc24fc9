/*
 * Turns five widgets supplied by the caller into one filter value. The constructor fills the
 * choices silently and only then connects, so changed() reports later edits; it carries no data,
 * and a listener calls filter() to read the widgets afresh. No copy of the filter is kept here.
 * The static helpers need no bar object and work on whatever widgets they are given.
 */
#include "blotter/controller/orders/OrdersFilterBar.h"

#include "module/protocolbuff/utils/ProtoConverter.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <algorithm>

OrdersFilterBar::OrdersFilterBar(QLineEdit* account, QComboBox* exchange, QComboBox* status, QComboBox* side,
                                 QLineEdit* symbol, QObject* parent)
    : QObject(parent), account_(account), exchange_(exchange), status_(status), side_(side), symbol_(symbol) {
    {
        // Listeners already connected to these combos must not see half-filled lists. The blockers
        // end with this scope, before the connections below are made.
        const QSignalBlocker a(exchange_), b(status_), c(side_);
        exchange_->clear();
        status_->clear();
        side_->clear();
        fillChoices(exchange_, status_, side_);
    }
    for (QComboBox* combo : {exchange_, status_, side_})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { emit changed(); });
    // Typing "ab" sets "AB", whose nested textChanged emits changed(); the outer call then emits
    // nothing, so the edit gives one signal.
    for (QLineEdit* field : {account_, symbol_})
        connect(field, &QLineEdit::textChanged, this, [this, field] {
            // Comes back here with the upper-case text.
            if (!upperCase(field))
                emit changed();
        });
}

// Appends without clearing, so a combo filled a second time has to be emptied first.
void OrdersFilterBar::fillChoices(QComboBox* exchange, QComboBox* status, QComboBox* side) {
    const auto* statuses = messages::OrderStatus_descriptor();
    for (int i = 0; i < statuses->value_count(); ++i)
        status->addItem(QString::fromStdString(statuses->value(i)->name()), statuses->value(i)->number());
    status->addItem(QStringLiteral("UNRECOGNIZED"), -1);
    status->setCurrentIndex(status->findData(static_cast<int>(messages::ALL_STATUS)));

    // Sides carry no item data, unlike statuses and destinations, so readChoices() takes their
    // shown text.
    for (const char* s : {"BUY", "SELL"})
        side->addItem(QString::fromStdString(ProtoConverter::routingDecryptStatus(s)));
    side->addItem(QStringLiteral("Todos"));
    side->setCurrentIndex(side->count() - 1);

    const auto* destinations = messages::SecurityExchangeRouting_descriptor();
    for (int i = 0; i < destinations->value_count(); ++i) {
        const auto value = static_cast<messages::SecurityExchangeRouting>(destinations->value(i)->number());
        // An allow list: a destination added to the enum is not offered until it is named here.
        switch (value) {
        case messages::XSGO:
        case messages::ALL_SECURITY_EXCHANGE:
        case messages::NONE_ROUTING:
        case messages::RT_XP:
        case messages::NUAM:
            exchange->addItem(QString::fromStdString(destinations->value(i)->name()), static_cast<int>(value));
            break;
        default:
            break;
        }
    }
    exchange->setCurrentIndex(exchange->findData(static_cast<int>(messages::ALL_SECURITY_EXCHANGE)));
}

// A combo with nothing selected (index -1) reads as its "all" value, never as an empty filter.
void OrdersFilterBar::readChoices(const QComboBox* exchange, const QComboBox* status, const QComboBox* side,
                                  OrdersFilter& into) {
    const QVariant s = status->currentData();
    into.status = s.isValid() ? static_cast<messages::OrderStatus>(s.toInt()) : messages::ALL_STATUS;
    into.side = side->currentIndex() < 0 ? QStringLiteral("Todos") : side->currentText();
    const QVariant e = exchange->currentData();
    into.exchange =
        e.isValid() ? static_cast<messages::SecurityExchangeRouting>(e.toInt()) : messages::ALL_SECURITY_EXCHANGE;
}

bool OrdersFilterBar::upperCase(QLineEdit* field) {
    const QString text = field->text();
    const QString upper = text.toUpper();
    // This test also ends the recursion when setText() below brings a textChanged handler back
    // here.
    if (upper == text)
        return false;
    const int cursor = field->cursorPosition();
    field->setText(upper);
    // setText() moves the caret to the end and emits textChanged first, so listeners run before
    // the caret is back. The minimum keeps the position inside the new text.
    field->setCursorPosition(std::min<int>(cursor, static_cast<int>(upper.size())));
    return true;
}

OrdersFilter OrdersFilterBar::filter() const {
    OrdersFilter f;
    readChoices(exchange_, status_, side_, f);
    const QString account = account_->text().trimmed();
    // A blank account becomes "Todas", while a blank symbol stays an empty string.
    f.account = account.isEmpty() ? QStringLiteral("Todas") : account;
    f.symbol = symbol_->text().trimmed();
    return f;
}
