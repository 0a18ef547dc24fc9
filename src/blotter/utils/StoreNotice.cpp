#include "blotter/utils/StoreNotice.h"

#include "blotter/utils/Notifier.h"

QString StoreNotice::notKeptText(const QString& what) {
    return QString::fromUtf8("%1: no se pudo guardar en disco; vale solo hasta que se cierre el terminal.").arg(what);
}

QString StoreNotice::setAsideText(const QString& what, const QString& aside) {
    if (aside.isEmpty())
        return QString::fromUtf8("No se pudo leer el archivo de %1: se usa sin lo que guardaba.").arg(what);
    return QString::fromUtf8("No se pudo leer el archivo de %1: se apartó como %2 y se usa sin lo que guardaba.")
        .arg(what, aside);
}

void StoreNotice::notKept(const QString& what) {
    Notifier::INSTANCE().notifyError(QString::fromUtf8(kTitle), notKeptText(what));
}

void StoreNotice::setAside(const QString& what, const QString& aside) {
    Notifier::INSTANCE().notifyError(QString::fromUtf8(kTitle), setAsideText(what, aside));
}

QString StoreNotice::folderNotWritableText(const QString& folder) {
    return QString::fromUtf8("No se puede escribir en %1: lo que cambie en esta sesión (columnas, estilo, órdenes "
                             "quitadas de los baskets, usuario recordado) no se guardará.")
        .arg(folder);
}

void StoreNotice::folderNotWritable(const QString& folder) {
    Notifier::INSTANCE().notifyError(QString::fromUtf8(kTitle), folderNotWritableText(folder));
}
