#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// A key as the user presses it: an open popup (a completer's list, a menu) takes it first,
// else the focused widget.
inline void PressKey(Qt::Key key)
{
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* target = popup ? popup : QApplication::focusWidget();
    if (!target) {
        ADD_FAILURE() << "no window is active to take the key";
        return;
    }
    QTest::keyClick(target, key);
}
