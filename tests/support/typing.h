#pragma once

#include <QString>
#include <QWidget>
#include <QtTest>

// Types any text, one key press per character, as a keyboard with that
// character on a key would (QTest::keyClicks knows ASCII only).
inline void typeText(QWidget *target, const QString &text)
{
    for (const char32_t c : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
}
