#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// An observable boolean that views can bind to: changed(old, new) fires on every change of value.
class BooleanProperty : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool value READ get WRITE set NOTIFY changed)
public:
    explicit BooleanProperty(bool initial = false, QObject* parent = nullptr) : QObject(parent), value_(initial) {}

    bool get() const { return value_; }
    void set(bool value) {
        if (value == value_)
            return;
        const bool old = value_;
        value_ = value;
        emit changed(old, value);
    }
    // "BooleanProperty [value: true]" / "BooleanProperty [value: false]".
    QString toString() const {
        return QStringLiteral("BooleanProperty [value: %1]")
            .arg(value_ ? QStringLiteral("true") : QStringLiteral("false"));
    }

signals:
    void changed(bool oldValue, bool newValue);

private:
    bool value_;
};
