/*
 * Offers known accounts that match what is typed in a line edit, in a pop-up under it. The owner
 * passes typed text to followTyped or refresh, which filters accounts_ into model_; the completer
 * merely displays that model and reports a pick, which goes out as a signal without the field
 * being written here. An event filter on the field adds the keys that open and close the list.
 */
#include "blotter/controller/widgets/AccountSuggestions.h"

#include "blotter/controller/style/StyleSheet.h"
#include "blotter/controller/widgets/PopupClickThrough.h"

#include <QtCore/QEvent>
#include <QtCore/QStringListModel>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QLineEdit>

#include <algorithm>

AccountSuggestions::AccountSuggestions(QLineEdit* field) : QObject(field), field_(field) {
    model_ = new QStringListModel(this);
    completer_ = new QCompleter(model_, this);
    // The list is computed here; the completer only shows it and reports the pick.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setMaxVisibleItems(MAX_SUGGESTIONS);
    completer_->setWidget(field);
    completer_->popup()->setObjectName(QStringLiteral("accountSuggestionsList"));
    // The pop-up is a window of its own and does not inherit a sheet set on the field's window, so
    // it is styled separately.
    StyleSheet::followCurrent(completer_->popup());
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& account) { emit picked(account); });
    field->installEventFilter(this);
    PopupClickThrough::install(completer_->popup());
}

// The list and the set are replaced together, since addAccount trusts the set to tell what the
// list has. A pop-up already open keeps its rows until the next refresh.
void AccountSuggestions::setAccounts(const QStringList& accounts) {
    accounts_ = accounts;
    known_ = QSet<QString>(accounts.begin(), accounts.end());
}

void AccountSuggestions::addAccount(const QString& account) {
    // A set beside the list: a stream of new accounts is not a search of the list each.
    if (!account.isEmpty() && !known_.contains(account)) {
        // The set compares exact text, so "ab1" and "AB1" are two accounts, though a search for
        // either finds both.
        known_.insert(account);
        accounts_.append(account);
    }
}

void AccountSuggestions::refresh(const QString& text) {
    // Every account contains the empty text, so without this the first ten would be offered.
    if (text.isEmpty()) {
        hide();
        return;
    }
    QStringList matches;
    // toUpper is Unicode's mapping, independent of the user's locale.
    const QString wanted = text.toUpper();
    for (const auto& account : accounts_) {
        if (account.toUpper().contains(wanted))
            matches.append(account);
        // At most one match is added per pass, so the equality cannot be stepped over: with 25
        // matching accounts the loop ends at the tenth.
        if (matches.size() == MAX_SUGGESTIONS)
            break;
    }
    // Filled even when the pop-up may not show, so suggestions() and the Down key work from the
    // current matches.
    model_->setStringList(matches);
    const bool allowed = field_ && field_->hasFocus() && !suppressed_ && field_->window()->isVisible();
    if (matches.isEmpty() || !allowed) {
        hide();
        return;
    }
    if (!isShowing())
        completer_->complete();
}

QString AccountSuggestions::followTyped(const QString& typed, Caret caret) {
    const QString upper = typed.toUpper();
    if (field_ && upper != typed) {
        // Read before setText, which moves the caret to the end. Upper-casing can change the
        // length: "aß" with the caret at 2 becomes "ASS", caret still at 2. Text already in upper
        // case is not set again, which would clear the field's undo history.
        const int kept = std::min(field_->cursorPosition(), static_cast<int>(upper.size()));
        field_->setText(upper);
        field_->setCursorPosition(caret == Caret::Kept ? kept : static_cast<int>(upper.size()));
    }
    refresh(upper);
    return upper;
}

QStringList AccountSuggestions::suggestions() const { return model_->stringList(); }

void AccountSuggestions::hide() { completer_->popup()->hide(); }

bool AccountSuggestions::isShowing() const { return completer_->popup()->isVisible(); }

QAbstractItemView* AccountSuggestions::list() const { return completer_->popup(); }

bool AccountSuggestions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        // Escape hides the list but is still passed on to the field, while Down is consumed when
        // there are suggestions and is an ordinary key when there are none.
        if (key == Qt::Key_Escape) {
            hide();
        } else if (key == Qt::Key_Down && model_->rowCount() > 0) {
            if (!isShowing())
                completer_->complete();
            completer_->popup()->setCurrentIndex(model_->index(0, 0));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
