#pragma once

#include <QtWidgets/QWidget>

class QLabel;
class QStackedLayout;

// A frame with a title label (top left) and a content area drawn over it. Style classes:
// "bordered-titled-border" (frame), "bordered-titled-title" (label), "bordered-titled-content"
// (each content widget).
class TitledBorder : public QWidget {
    Q_OBJECT
public:
    explicit TitledBorder(QWidget* parent = nullptr);

    QWidget* getContent() const { return content_; }
    QString getTitle() const;
    // Adds the widget to the content area (earlier ones stay, under it) and records it.
    void setContent(QWidget* content);
    // The title is shown with one space on each side.
    void setTitle(const QString& title);

    QLabel* titleLabel() const { return title_; }
    QWidget* contentPane() const { return contentPane_; }

private:
    QLabel* title_;
    QWidget* contentPane_;
    QStackedLayout* contentLayout_;
    QWidget* content_ = nullptr;
};
