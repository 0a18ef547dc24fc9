/*
 * Stacks a title label and a content pane in the same rectangle, both visible because the layouts
 * use StackAll. Content widgets go into a second such layout inside the pane, so they overlap each
 * other as well.
 */
#include "blotter/controller/widgets/TitledBorder.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedLayout>

namespace {

// The property holds class names separated by spaces: adding "c" to "a b" gives "a b c", and a
// name already there is not repeated.
void addStyleClass(QWidget* w, const QString& cls) {
    QStringList classes = w->property("class").toString().split(u' ', Qt::SkipEmptyParts);
    if (!classes.contains(cls))
        classes.append(cls);
    w->setProperty("class", classes.join(u' '));
}

}  // namespace

TitledBorder::TitledBorder(QWidget* parent) : QWidget(parent) {
    setProperty("class", QStringLiteral("bordered-titled-border"));
    auto* frame = new QStackedLayout(this);
    frame->setStackingMode(QStackedLayout::StackAll);
    frame->setContentsMargins(0, 0, 0, 0);

    title_ = new QLabel(QStringLiteral("default title"), this);
    title_->setObjectName(QStringLiteral("title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    title_->setProperty("class", QStringLiteral("bordered-titled-title"));
    frame->addWidget(title_);

    contentPane_ = new QWidget(this);
    contentPane_->setObjectName(QStringLiteral("contentPane"));
    contentLayout_ = new QStackedLayout(contentPane_);
    contentLayout_->setStackingMode(QStackedLayout::StackAll);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(contentPane_);
    // The content pane is drawn over the label.
    contentPane_->raise();
}

// Returns the label's text with its padding: " Orders " after setTitle("Orders").
QString TitledBorder::getTitle() const { return title_->text(); }

void TitledBorder::setTitle(const QString& title) { title_->setText(u' ' + title + u' '); }

// Null is ignored and leaves the recorded content as it was. The layout makes the widget a child
// of the content pane, which then owns it.
void TitledBorder::setContent(QWidget* content) {
    if (!content)
        return;
    addStyleClass(content, QStringLiteral("bordered-titled-content"));
    contentLayout_->addWidget(content);
    content->show();
    content->raise();  // the newest drawn over the earlier ones
    content_ = content;
}
