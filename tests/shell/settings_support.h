// Shared by the settings tests: one QApplication with the user's folders pointed at a private place, and
// temporary folders.
#pragma once

#include <QApplication>
#include <QString>
#include <QTemporaryDir>

namespace quillet::testing {

// The application object; XDG folders point into a temporary folder so no test touches the real user's
// settings or desktop registrations.
QApplication& SettingsTestApp();

} // namespace quillet::testing
