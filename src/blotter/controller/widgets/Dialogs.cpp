#include "blotter/controller/widgets/Dialogs.h"

#include "blotter/controller/style/StyleSheet.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

struct State {
    bool recording = false;
    std::deque<Dialogs::Answer> answers;
    std::vector<Dialogs::Shown> shown;
};

// UI thread only, like every widget.
State& state() {
    static State s;
    return s;
}

void applyLook(QWidget& w, const Dialogs::Message& m) {
    if (m.nightSheet)
        w.setStyleSheet(StyleSheet::nightOrEmpty());
    if (!m.styleClass.isEmpty())
        StyleSheet::setClass(&w, m.styleClass);
    if (m.frameless)
        w.setWindowFlags(w.windowFlags() | Qt::FramelessWindowHint);
    if (m.utility)
        w.setWindowFlags(w.windowFlags() | Qt::Tool);
}

// The sheets' class for a text colour: their buy green and sell red; empty for any other.
QString sheetClassOf(const QString& colour) {
    if (colour.compare(QLatin1String("green"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("label-bid-green");
    if (colour.compare(QLatin1String("red"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("label-ask-red");
    return {};
}

// Whether a sheet reaches the widget: its own, a parent's or the application's.
bool styled(const QWidget& w) {
    for (const QWidget* p = &w; p; p = p->parentWidget())
        if (!p->styleSheet().isEmpty())
            return true;
    return !qApp->styleSheet().isEmpty();
}

// The box is as wide as the text's longest line, so that no line wraps inside what must be read
// together ("Cuenta: CTA201", "1.000,0 → 1.500,0"); only a line wider than the toolkit lets a box
// grow still wraps.
void keepLinesWhole(QMessageBox& box, const QString& labelName, const QString& text) {
    auto* label = box.findChild<QLabel*>(labelName);
    if (!label)
        return;
    box.ensurePolished();  // the sheet's type, which the lines are measured in
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QScreen* screen = box.screen();
    const int screenWidth = screen ? screen->availableGeometry().width() : widest;
    const int limit = std::max(screenWidth - 480, screenWidth / 2);
    label->setMinimumWidth(std::min(widest + 2 * (label->margin() + label->frameWidth()) + 2, limit));
}

void fill(QMessageBox& box, const Dialogs::Message& m) {
    applyLook(box, m);
    box.setIcon(m.icon);
    box.setWindowTitle(m.title);
    box.setTextFormat(Qt::PlainText);
    if (m.header.isEmpty()) {
        box.setText(m.text);
    } else {
        box.setText(m.header);
        box.setInformativeText(m.text);
    }
    const char* name = m.header.isEmpty() ? "qt_msgbox_label" : "qt_msgbox_informativelabel";
    keepLinesWhole(box, QString::fromLatin1(name), m.text);
    if (!m.textColor.isEmpty()) {
        if (auto* label = box.findChild<QLabel*>(QString::fromLatin1(name))) {
            // A styled box takes its sheet's shade of the colour, one that reads on the sheet's
            // background (plain green on the night background does not).
            const QString shade = sheetClassOf(m.textColor);
            if (!shade.isEmpty() && styled(box))
                StyleSheet::setClass(label, shade);
            else
                label->setStyleSheet(QStringLiteral("color: %1;").arg(m.textColor));
        }
    }
}

// The one button of an alert, in the terminal's language (the toolkit's own reads "OK").
void addOkButton(QMessageBox& box) {
    box.setStandardButtons(QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QString::fromLatin1(Dialogs::kOk));
}

// A message box that only its own button closes.
class ButtonOnlyBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

void Dialogs::alert(QWidget* parent, const Message& message) {
    if (state().recording) {
        answerFor({Kind::Alert, message, {}, {}, parent});
        return;
    }
    if (message.onlyByButton) {
        ButtonOnlyBox box(parent);
        fill(box, message);
        addOkButton(box);
        box.exec();
        return;
    }
    QMessageBox box(parent);
    fill(box, message);
    addOkButton(box);
    box.exec();
}

std::unique_ptr<QMessageBox> Dialogs::confirmBox(QWidget* parent, const Message& message) {
    auto box = std::make_unique<QMessageBox>(parent);
    fill(*box, message);
    auto* ok = box->addButton(QString::fromLatin1(kOk), QMessageBox::AcceptRole);
    box->addButton(QString::fromLatin1(kCancel), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    return box;
}

bool Dialogs::confirm(QWidget* parent, const Message& message) {
    if (state().recording)
        return answerFor({Kind::Confirm, message, {}, {}, parent}).accepted;
    const auto box = confirmBox(parent, message);
    box->exec();
    return box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
}

std::optional<QString> Dialogs::askText(QWidget* parent, const Message& message, const QString& label,
                                        const QString& initial) {
    if (state().recording) {
        const auto a = answerFor({Kind::Text, message, label, initial, parent});
        return a.accepted ? std::optional<QString>(a.text) : std::nullopt;
    }
    QDialog dialog(parent);
    applyLook(dialog, message);
    dialog.setWindowTitle(message.title);
    auto* layout = new QVBoxLayout(&dialog);
    if (!message.header.isEmpty()) {
        auto* header = new QLabel(message.header, &dialog);
        header->setTextFormat(Qt::PlainText);
        layout->addWidget(header);
    }
    auto* field = new QLineEdit(initial, &dialog);
    field->setAccessibleName(label);
    auto* caption = new QLabel(label, &dialog);
    caption->setTextFormat(Qt::PlainText);
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QString::fromLatin1(kOk), QDialogButtonBox::AcceptRole);
    buttons->addButton(QString::fromLatin1(kCancel), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}

void Dialogs::startRecording() {
    state() = State{};
    state().recording = true;
}

void Dialogs::stopRecording() { state() = State{}; }

bool Dialogs::recording() { return state().recording; }

void Dialogs::queueAnswer(Answer answer) { state().answers.push_back(std::move(answer)); }

std::vector<Dialogs::Shown> Dialogs::takeShown() {
    std::vector<Shown> out;
    out.swap(state().shown);
    return out;
}

Dialogs::Answer Dialogs::answerFor(Shown shown) {
    auto& s = state();
    s.shown.push_back(std::move(shown));
    if (s.answers.empty())
        return {};
    auto a = std::move(s.answers.front());
    s.answers.pop_front();
    if (a.whileOpen)
        a.whileOpen();
    return a;
}
