/*
 * Registers the compiled-in blotter resources from a global function, since Q_INIT_RESOURCE cannot
 * be used inside a namespace.
 */
#include "blotter/controller/shell/Resources.h"

#include <QtCore/QDir>

void initBlotterResources() { Q_INIT_RESOURCE(blotter); }
