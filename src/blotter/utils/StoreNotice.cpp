/*
 * Builds the Spanish sentences about storage trouble and sends them to the Notifier as errors
 * under the shared title. Each sentence comes from a function with no side effects, and a thin
 * sender passes it on, so the wording can be checked without showing anything.
 */
#include "blotter/utils/StoreNotice.h"

#include "blotter/utils/Notifier.h"

QString StoreNotice::notKeptText(const QString& what) {
    return QString::fromUtf8("%1: no se pudo guardar en disco; vale solo hasta que se cierre el terminal.").arg(what);
}

QString StoreNotice::setAsideText(const QString& what, const QString& aside) {
    if (aside.isEmpty())
        return QString::fromUtf8("No se pudo leer el archivo de %1: se usa sin lo que guardaba.").arg(what);
    // The two-argument arg fills both places in one pass; chained calls would also replace a "%2"
    // that happened to be inside what.
    return QString::fromUtf8("No se pudo leer el archivo de %1: se usa sin lo que guardaba (se apartó como %2).")
        .arg(what, shortPath(aside));
}

void StoreNotice::notKept(const QString& what) {
    Notifier::INSTANCE().notifyError(QString::fromUtf8(kTitle), notKeptText(what));
}

void StoreNotice::setAside(const QString& what, const QString& aside) {
    Notifier::INSTANCE().notifyError(QString::fromUtf8(kTitle), setAsideText(what, aside));
}

QString StoreNotice::shortPath(const QString& path) {
    constexpr qsizetype kKept = 2;  // folders kept at the end
    // Empty parts are skipped so that the leading slash does not count as a folder.
    // "/home/u/.config/nq/Halvane" has five parts and becomes "…/nq/Halvane".
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A path of up to three parts comes back unchanged, since shortening it would drop a single
    // folder at most.
    if (parts.size() <= kKept + 1)
        return path;
    return QString::fromUtf8("…/") + parts.mid(parts.size() - kKept).join(QLatin1Char('/'));
}

QString StoreNotice::folderNotWritableText(const QString& folder) {
    // What will not be kept first: the path, shortened, last, so a cut line loses only it.
    return QString::fromUtf8("Lo que cambie en esta sesión (columnas, estilo, órdenes quitadas de los baskets, "
                             "usuario recordado) no se guardará: no se puede escribir en %1.")
        .arg(shortPath(folder));
}

QString StoreNotice::loginNotKeptText(bool oldStays) {
    // The sentence tells the user what the next start will fill in, so oldStays must describe what
    // is on disk after the failed save.
    return oldStays ? QString::fromUtf8("El usuario y la contraseña no se pudieron recordar en disco: el próximo "
                                        "inicio completará los que estaban guardados antes.")
                    : QString::fromUtf8("El usuario y la contraseña no se pudieron recordar en disco: el próximo "
                                        "inicio no completará ninguno.");
}

void StoreNotice::loginNotKept(bool oldStays) {
    Notifier::INSTANCE().notifyError(QString::fromUtf8(kTitle), loginNotKeptText(oldStays));
}

QString StoreNotice::loginNotForgettableText(const QString& folder) {
    // Opens with what did work, the login filled in, and ends with the shortened folder for the
    // same reason as above.
    return QString::fromUtf8("Se completaron el usuario y la contraseña guardados, que no se pueden olvidar: no se "
                             "puede escribir en %1.")
        .arg(shortPath(folder));
}

void StoreNotice::loginNotForgettable(const QString& folder) {
    Notifier::INSTANCE().notifyError(QString::fromUtf8(kTitle), loginNotForgettableText(folder));
}

void StoreNotice::folderNotWritable(const QString& folder) {
    Notifier::INSTANCE().notifyError(QString::fromUtf8(kTitle), folderNotWritableText(folder));
}
