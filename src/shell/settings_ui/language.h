// Language files in the shell: where "quillet.lang" is looked for, and the translation of windows.
#pragma once

#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace quillet {

// Folders searched for "quillet.lang", lowest priority first: the install's data folder, then the user's
// config folder.
QStringList LanguageFolders();

// Loads every "quillet.lang" found in `folders` (in order; later files win). Returns the number of files
// loaded; read errors are ignored, keeping what was read.
int LoadLanguages(const QStringList& folders);

// Object property that keeps an object's own texts untranslated (its children are still visited).
inline constexpr const char* kNoTranslateProperty = "quilletNoTranslate";
// Widget property marking an embedded panel whose class name starts its own keys, as a window's does.
inline constexpr const char* kTranslationRootProperty = "quilletTranslationRoot";

// The key prefix of an object: a window's (or marked panel's) class name, then for other objects the
// prefix of the window or panel that holds them + "." + their object name. Empty for unnamed objects.
QString TranslationPrefix(const QObject* object);

// Replaces the texts of a window and everything in it by the loaded language's window texts. Texts shorter
// than two characters stay, and so does every text the language file has no entry for. Does nothing when
// no language file was loaded.
void TranslateWindow(QWidget* window);

} // namespace quillet
