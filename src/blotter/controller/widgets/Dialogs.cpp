#include "blotter/controller/widgets/Dialogs.h"

#include "blotter/controller/style/StyleSheet.h"
#include "blotter/controller/widgets/ScreenFit.h"
#include "module/protocolbuff/utils/LogAndContinue.h"
#include "module/protocolbuff/utils/LogConfig.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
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

// The boxes open now and what waits for them to close. Apart from the recording state, which
// tests reset while a teardown may still wait.
struct Gate {
    int depth = 0;
    std::vector<QPointer<QDialog>> boxes;  // open, innermost last
    quint64 declines = 0;                  // how many times every open box was declined
    struct Teardown {
        QPointer<QObject> context;
        bool hadContext = false;
        std::function<void()> run;
    };
    std::vector<Teardown> teardowns;
    bool flushPosted = false;
};

Gate& gate() {
    static Gate g;
    return g;
}

const std::shared_ptr<spdlog::logger>& log() {
    static const auto logger = LogConfig::get("cl.nq.blotter.controller.widgets.Dialogs");
    return logger;
}

void declineAll() {
    auto& g = gate();
    ++g.declines;
    // done() hides the box and ends its loop once control goes back to it.
    const auto boxes = g.boxes;
    for (const auto& box : boxes)
        if (box)
            box->done(QDialog::Rejected);
}

// While windows wait to be taken down, nothing new is asked.
bool closing() { return !gate().teardowns.empty(); }

void applyLook(QWidget& w, const Dialogs::Message& m) {
    // Modal: the style cannot change while the box is open.
    if (m.styled)
        StyleSheet::applyCurrent(&w);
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

// The widest the toolkit lets a message box be on its screen (its own rule: the screen less 480 px,
// at most 1000; the whole screen when that is 1024 px or less), within the room the screen leaves.
int widestBox(const QMessageBox& box) {
    const QScreen* screen = box.screen();
    if (!screen)
        return QWIDGETSIZE_MAX;
    const int width = screen->availableGeometry().width();
    const int toolkit = width <= 1024 ? width : std::min(width - 480, 1000);
    return std::min(toolkit, ScreenFit::room(&box).width());
}

// What a label adds around its text's lines.
int labelChrome(const QLabel& label) {
    const QMargins m = label.contentsMargins();
    return m.left() + m.right() + 2 * (label.margin() + label.frameWidth()) + 2;
}

// The text laid out in lines no wider than `width`: a line too wide breaks between its terms
// (" - "), a term too wide between its words, a word too wide between its letters. A broken
// line's rest is indented, so that each order still starts its own line.
QString wrapped(const QString& text, const QFontMetrics& metrics, int width) {
    static const QString indent = QStringLiteral("    ");
    const auto fits = [&](const QString& s) { return metrics.horizontalAdvance(s) <= width; };
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (fits(line)) {
            out << line;
            continue;
        }
        QString row;
        bool first = true;  // the row is the line's first
        const auto open = [&] { return row.isEmpty() || (!first && row == indent); };
        const auto put = [&](const QString& piece, const QString& joiner) {
            if (!open() && fits(row + joiner + piece)) {
                row += joiner + piece;
                return true;
            }
            if (!open()) {
                out << row;
                row = indent;
                first = false;
            }
            if (!fits(row + piece))
                return false;
            row += piece;
            return true;
        };
        const QStringList terms = line.split(QStringLiteral(" - "));
        for (qsizetype t = 0; t < terms.size(); ++t) {
            // A broken line ends with its dash: what follows is the same order's.
            const QString term = terms[t] + (t + 1 < terms.size() ? QStringLiteral(" -") : QString());
            if (put(term, QStringLiteral(" ")))
                continue;
            for (const QString& word : term.split(QLatin1Char(' ')))
                if (!put(word, QStringLiteral(" ")))
                    for (const QChar c : word)
                        if (!put(QString(c), QString()))
                            row += c;  // a letter wider than the room: nothing narrower to break into
        }
        if (!open())
            out << row;
    }
    return out.join(QLatin1Char('\n'));
}

int widestLine(const QString& text, const QFontMetrics& metrics) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The room the box gives the label: the widest box less what the box keeps beside the label
// (margins, the icon's column), measured with the label at its present minimum width.
int labelRoom(QMessageBox& box, const QLabel& label) {
    int aside = 0;
    if (auto* grid = box.layout()) {
        grid->activate();
        aside = std::max(0, grid->totalMinimumSize().width() - label.minimumWidth());
    }
    return std::max(1, widestBox(box) - aside);
}

// The box is as wide as the text's longest line, so that no line wraps inside what must be read
// together ("Cuenta: CTA201", "1.000,0 → 1.500,0"), up to what the box may take on its screen: a
// longer line is broken within the label's room, between its terms, so that none reaches past the
// box's edge. `room`: the label's width once the box has shown; before, the room it will give.
void keepLinesWhole(QMessageBox& box, const QString& labelName, const QString& text, int room = 0) {
    auto* label = box.findChild<QLabel*>(labelName);
    if (!label || text.isEmpty())
        return;
    box.ensurePolished();  // the sheet's type, which the lines are measured in
    const QFontMetrics metrics(label->font());
    const int chrome = labelChrome(*label);
    if (room <= 0) {
        label->setMinimumWidth(widestLine(text, metrics) + chrome);
        room = labelRoom(box, *label);
    }
    const QString lines = wrapped(text, metrics, std::max(1, room - chrome));
    if (lines != label->text())
        label->setText(lines);
    label->setMinimumWidth(std::min(widestLine(lines, metrics) + chrome, room));
}

// The label that holds the message's text: the main one, or the informative one under a header.
QString textLabelName(const Dialogs::Message& m) {
    return QString::fromLatin1(m.header.isEmpty() ? "qt_msgbox_label" : "qt_msgbox_informativelabel");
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
    const QString name = textLabelName(m);
    if (!m.textColor.isEmpty()) {
        if (auto* label = box.findChild<QLabel*>(name)) {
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

// A message box of the terminal. One that only its own button closes ignores Escape and close
// requests. One whose text the screen cannot hold shows that text in a read-only plain-text area
// that scrolls, between the header and the buttons, so the buttons stay on the screen; and as
// the user cannot have read what is below, no button is the default: Enter answers nothing.
class Box : public QMessageBox {
public:
    Box(QWidget* parent, bool onlyByButton) : QMessageBox(parent), onlyByButton_(onlyByButton) {}

    // After the text and the buttons are in: breaks a line too wide for the box (see
    // keepLinesWhole) and moves a text too tall for the screen into the area.
    void keepWhole(const QString& labelName, const QString& text) {
        kept_.emplace_back(labelName, text);
        keepLinesWhole(*this, labelName, text);
    }
    void fitText(const QString& labelName, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (onlyByButton_ && event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (onlyByButton_)
            event->ignore();
        else
            QMessageBox::closeEvent(event);
    }
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override {
        QMessageBox::changeEvent(event);
        // The toolkit lays the box out again on a style change, with its own label.
        if (scrolled_)
            placeText();
    }

private:
    const QWidget* anchor() const { return parentWidget() ? parentWidget()->window() : this; }
    void placeText();

    bool onlyByButton_ = false;
    QPlainTextEdit* scrolled_ = nullptr;
    QString labelName_;
    std::vector<std::pair<QString, QString>> kept_;  // label, its whole text
};

void Box::fitText(const QString& labelName, const QString& text) {
    auto* label = findChild<QLabel*>(labelName);
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!label || !grid)
        return;
    const QSize room = ScreenFit::room(anchor());
    const int width = std::max(label->minimumWidth(), label->minimumSizeHint().width());
    const QFontMetrics metrics(label->font());
    const int textHeight =
        metrics.boundingRect(QRect(0, 0, std::max(width, 1), QWIDGETSIZE_MAX), Qt::TextWordWrap, label->text())
            .height();
    const QMargins margins = label->contentsMargins();
    const int labelHeight = textHeight + margins.top() + margins.bottom() + 2 * label->margin();
    // The rest of the box: header, buttons, spacing and margins.
    grid->activate();
    const int chrome = std::max(0, grid->totalMinimumSize().height() - label->minimumSizeHint().height());
    if (labelHeight <= room.height() - chrome)
        return;

    scrolled_ = new QPlainTextEdit(this);
    scrolled_->setObjectName(QStringLiteral("messageText"));
    scrolled_->setAccessibleName(windowTitle());
    scrolled_->setReadOnly(true);
    scrolled_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The colour the label was given.
    if (const QString cls = label->property("class").toString(); !cls.isEmpty())
        StyleSheet::setClass(scrolled_, cls);
    scrolled_->setStyleSheet(label->styleSheet());
    scrolled_->ensurePolished();
    const int frame = 2 * scrolled_->frameWidth() + 2 * static_cast<int>(scrolled_->document()->documentMargin());
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrolled_);
    // In the label's place and room; its lines broken as the label's are.
    const int most = labelRoom(*this, *label);
    const QString lines = wrapped(text, scrolled_->fontMetrics(), std::max(1, most - frame - bar - 4));
    scrolled_->setPlainText(lines);
    scrolled_->setMinimumWidth(std::min(widestLine(lines, scrolled_->fontMetrics()) + frame + bar + 4, most));
    const int least = 3 * metrics.lineSpacing() + frame;
    scrolled_->setFixedHeight(std::max(least, room.height() - chrome));
    labelName_ = labelName;
    placeText();
    for (QAbstractButton* b : buttons())
        if (auto* push = qobject_cast<QPushButton*>(b))
            push->setAutoDefault(false);
}

void Box::placeText() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* label = findChild<QLabel*>(labelName_);
    const int at = grid && label ? grid->indexOf(label) : -1;
    if (at < 0)
        return;
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    grid->removeWidget(label);
    label->hide();
    grid->addWidget(scrolled_, row, column, rows, columns);
}

void Box::showEvent(QShowEvent* event) {
    if (scrolled_)
        placeText();
    QMessageBox::showEvent(event);  // sizes the box to its layout and centres it on its parent
    if (!scrolled_) {
        // A box narrower than foreseen: its lines broken again in the room each label has.
        bool again = false;
        for (const auto& [name, text] : kept_) {
            auto* label = findChild<QLabel*>(name);
            if (!label || !label->isVisible())
                continue;
            const int needed = widestLine(label->text(), QFontMetrics(label->font())) + labelChrome(*label);
            if (needed > label->width()) {
                keepLinesWhole(*this, name, text, label->width());
                again = true;
            }
        }
        if (again)
            setText(text());  // the toolkit sizes the box again
        return;
    }
    // What the estimate missed comes off the text area, never off the buttons.
    const int over = height() - ScreenFit::room(anchor()).height();
    if (over > 0) {
        const int least = 3 * scrolled_->fontMetrics().lineSpacing();
        const int text = std::max(least, scrolled_->maximumHeight() - over);
        const int shrunk = scrolled_->maximumHeight() - text;
        scrolled_->setFixedHeight(text);
        setFixedSize(width(), height() - shrunk);
        adjustPosition(parentWidget());
    }
    // The button box makes its accept button the default as it shows: undone.
    for (QAbstractButton* b : buttons())
        if (auto* push = qobject_cast<QPushButton*>(b)) {
            push->setAutoDefault(false);
            push->setDefault(false);
        }
}

void fitText(Box& box, const Dialogs::Message& m) {
    if (!m.header.isEmpty())
        box.keepWhole(QStringLiteral("qt_msgbox_label"), m.header);
    box.keepWhole(textLabelName(m), m.text);
    box.fitText(textLabelName(m), m.text);
}

}  // namespace

// One box open for as long as it lives; declined when whatever takes windows down came
// meanwhile.
class Dialogs::Open {
public:
    explicit Open(QDialog* box) : declines_(gate().declines), pushed_(box != nullptr) {
        auto& g = gate();
        ++g.depth;
        if (box)
            g.boxes.emplace_back(box);
    }
    ~Open() {
        auto& g = gate();
        --g.depth;
        if (pushed_ && !g.boxes.empty())
            g.boxes.pop_back();
        if (g.depth == 0 && !g.teardowns.empty() && !g.flushPosted) {
            g.flushPosted = true;
            // On a later turn: the code that asked first finishes with its (declined) answer.
            QMetaObject::invokeMethod(
                qApp, [] { Dialogs::flush(); }, Qt::QueuedConnection);
        }
    }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;

    bool declined() const { return gate().declines != declines_; }

private:
    quint64 declines_;
    bool pushed_;
};

void Dialogs::afterOpenClose(QObject* context, std::function<void()> teardown) {
    auto& g = gate();
    if (g.depth == 0 && g.teardowns.empty()) {
        logAndContinue(log(), "afterOpenClose", teardown);
        return;
    }
    BLOG_INFO(log(), "Se cierran {} preguntas abiertas antes de cerrar las ventanas", g.depth);
    g.teardowns.push_back({context, context != nullptr, std::move(teardown)});
    declineAll();
    if (g.depth == 0 && !g.flushPosted) {
        g.flushPosted = true;
        QMetaObject::invokeMethod(
            qApp, [] { Dialogs::flush(); }, Qt::QueuedConnection);
    }
}

int Dialogs::openCount() { return gate().depth; }

void Dialogs::flush() {
    auto& g = gate();
    g.flushPosted = false;
    if (g.depth > 0) {
        // A box opened after the decline (by code that ran on its answer): declined too; the last
        // one to close posts this again.
        declineAll();
        return;
    }
    auto teardowns = std::move(g.teardowns);
    g.teardowns.clear();
    for (auto& t : teardowns)
        if (!t.hadContext || t.context)
            logAndContinue(log(), "afterOpenClose", t.run);
}

int Dialogs::execTracked(QDialog& dialog) {
    if (closing())
        return QDialog::Rejected;
    QPointer<QDialog> guard(&dialog);
    Open open(&dialog);
    const int result = dialog.exec();
    return open.declined() || !guard ? QDialog::Rejected : result;
}

void Dialogs::alert(QWidget* parent, const Message& message) {
    if (closing()) {
        BLOG_INFO(log(), "Mensaje no mostrado, las ventanas se cierran: {}", message.title.toStdString());
        return;
    }
    if (state().recording) {
        answerFor({Kind::Alert, message, {}, {}, parent});
        return;
    }
    // On the heap: the window under it may take it down while it is open.
    QPointer<Box> box(new Box(parent, message.onlyByButton));
    fill(*box, message);
    addOkButton(*box);
    fitText(*box, message);
    {
        Open open(box);
        box->exec();
    }
    delete box.data();
}

std::unique_ptr<QMessageBox> Dialogs::confirmBox(QWidget* parent, const Message& message) {
    auto box = std::make_unique<Box>(parent, false);
    fill(*box, message);
    auto* ok = box->addButton(QString::fromLatin1(kOk), QMessageBox::AcceptRole);
    box->addButton(QString::fromLatin1(kCancel), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    fitText(*box, message);
    return box;
}

bool Dialogs::confirm(QWidget* parent, const Message& message) {
    if (closing())
        return false;
    const QPointer<QWidget> owner(parent);
    if (state().recording) {
        const bool accepted = answerFor({Kind::Confirm, message, {}, {}, parent}).accepted;
        return accepted && (!parent || owner);
    }
    // Held by a guard, not owned: the window under it may take it down while it is open.
    QPointer<QMessageBox> box(confirmBox(parent, message).release());
    bool accepted = false;
    {
        Open open(box);
        box->exec();
        accepted = !open.declined() && box && (!parent || owner) && box->clickedButton() &&
                   box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole;
    }
    delete box.data();
    return accepted;
}

std::optional<QString> Dialogs::askText(QWidget* parent, const Message& message, const QString& label,
                                        const QString& initial) {
    if (closing())
        return std::nullopt;
    const QPointer<QWidget> owner(parent);
    if (state().recording) {
        const auto a = answerFor({Kind::Text, message, label, initial, parent});
        return a.accepted && (!parent || owner) ? std::optional<QString>(a.text) : std::nullopt;
    }
    // On the heap, held by a guard: the window under it may take it down while it is open.
    QPointer<QDialog> dialog(new QDialog(parent));
    applyLook(*dialog, message);
    dialog->setWindowTitle(message.title);
    auto* layout = new QVBoxLayout(dialog);
    if (!message.header.isEmpty()) {
        auto* header = new QLabel(message.header, dialog);
        header->setTextFormat(Qt::PlainText);
        layout->addWidget(header);
    }
    auto* field = new QLineEdit(initial, dialog);
    field->setAccessibleName(label);
    auto* caption = new QLabel(label, dialog);
    caption->setTextFormat(Qt::PlainText);
    caption->setBuddy(field);
    layout->addWidget(caption);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QString::fromLatin1(kOk), QDialogButtonBox::AcceptRole);
    buttons->addButton(QString::fromLatin1(kCancel), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    std::optional<QString> answer;
    {
        Open open(dialog);
        const int result = dialog->exec();
        if (result == QDialog::Accepted && !open.declined() && dialog && (!parent || owner))
            answer = field->text();
    }
    delete dialog.data();
    return answer;
}

void Dialogs::startRecording() {
    state() = State{};
    state().recording = true;
}

void Dialogs::stopRecording() { state() = State{}; }

bool Dialogs::recording() { return state().recording; }

void Dialogs::queueAnswer(Answer answer) { state().answers.push_back(std::move(answer)); }

void Dialogs::clearAnswers() { state().answers.clear(); }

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
    // Open as a shown box is: what comes meanwhile may decline it.
    Open open(nullptr);
    if (a.whileOpen)
        a.whileOpen();
    if (open.declined())
        a.accepted = false;
    return a;
}
