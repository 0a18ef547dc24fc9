#pragma once

#include <gtest/gtest.h>

#include <QtCore/QObject>
#include <QtCore/QString>

// A part of a screen by its object name in the form, searched under `root`. A missing one fails
// the test with the part's class and name, and gives null.
template <class W>
W* formChild(const QObject* root, const char* name) {
    if (!root) {
        ADD_FAILURE() << "no screen to look for " << W::staticMetaObject.className() << " \"" << name << "\" in";
        return nullptr;
    }
    W* child = root->findChild<W*>(QString::fromLatin1(name));
    if (!child)
        ADD_FAILURE() << "no " << W::staticMetaObject.className() << " named \"" << name << "\" under "
                      << root->metaObject()->className() << " \"" << root->objectName().toStdString() << "\"";
    return child;
}
