#pragma once

#include <gtest/gtest.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

// A part of a screen by its object name in the form, searched under `root`. A missing or
// ambiguous name fails the test with the part's class and name, and gives null.
template <class W>
W* formChild(const QObject* root, const char* name) {
    if (!root) {
        ADD_FAILURE() << "no screen to look for " << W::staticMetaObject.className() << " \"" << name << "\" in";
        return nullptr;
    }
    const QList<W*> found = root->findChildren<W*>(QString::fromLatin1(name));
    if (found.size() != 1) {
        ADD_FAILURE() << (found.isEmpty() ? "no " : "more than one ") << W::staticMetaObject.className() << " named \""
                      << name << "\" under " << root->metaObject()->className() << " \""
                      << root->objectName().toStdString() << "\"";
        return nullptr;
    }
    return found.front();
}
