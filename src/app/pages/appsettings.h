#pragma once

#include <QSettings>

namespace velloran {

// Where the windows keep the choices a user makes once and expects to find
// again: one INI file per user, beside the first-run marker's folder.
inline QSettings AppSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velloran"),
                     QStringLiteral("velloran"));
}

} // namespace velloran
