#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>

class QAbstractItemView;
class QCompleter;
class QLineEdit;
class QStringListModel;

// The suggestion pop-up under an account field: at most MAX_SUGGESTIONS of the known accounts
// that contain the typed text (letter case ignored), in the order they are known. A click,
// or Enter in the list, picks one; Down in the field moves into the list; Escape hides it. The
// owner decides when to refresh and what a pick does. UI thread only; owned by the field.
class AccountSuggestions : public QObject {
    Q_OBJECT
public:
    static constexpr int MAX_SUGGESTIONS = 10;

    explicit AccountSuggestions(QLineEdit* field);

    void setAccounts(const QStringList& accounts);
    // Appends an account not known yet (an empty one never).
    void addAccount(const QString& account);
    const QStringList& accounts() const { return accounts_; }

    // Recomputes the suggestions for this text and shows them when there are some, the field
    // has the focus and its window shows, and nothing suppresses them; hides them otherwise.
    // An empty text hides the pop-up and keeps the last suggestions.
    void refresh(const QString& text);
    // Where the caret goes when typed text is upper-cased.
    enum class Caret { Kept, AtEnd };
    // Puts the upper-case form of what was typed into the field when it differs (the caret kept
    // where it was, or put at the end), then refreshes for it. Returns the upper-case text.
    QString followTyped(const QString& typed, Caret caret);
    QStringList suggestions() const;
    void hide();
    bool isShowing() const;
    // While suppressed, a refresh never shows the pop-up.
    void setSuppressed(bool suppressed) { suppressed_ = suppressed; }
    bool suppressed() const { return suppressed_; }
    QAbstractItemView* list() const;

signals:
    void picked(const QString& account);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLineEdit> field_;
    QCompleter* completer_ = nullptr;
    QStringListModel* model_ = nullptr;
    QStringList accounts_;
    QSet<QString> known_;  // what accounts_ lists
    bool suppressed_ = false;
};
