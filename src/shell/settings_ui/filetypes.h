// The File Types page's registration: the program as the user's opener of its file types, through a
// desktop entry and a shared-mime-info package under $XDG_DATA_HOME. No administrator rights needed.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace quillet {

struct TFileType {
    QString description; // as the list shows it, "… (*.ext)"
    QString mimeType;
    QString Extension() const; // the four characters after the '*': ".flc"
};

// The types the page lists, in its order.
const std::vector<TFileType>& RegisterableFileTypes();

class TFileTypeRegistrar {
public:
    // `dataHome` empty: $XDG_DATA_HOME, or ~/.local/share. `program`: the executable the entry starts.
    TFileTypeRegistrar(QString dataHome, QString program);

    QString DesktopFile() const;
    QString MimePackage() const;

    // True when our desktop entry opens the extension and our package declares it.
    bool IsRegistered(const QString& extension) const;

    // Registers the checked types (one flag per RegisterableFileTypes() entry) and unregisters the rest,
    // then refreshes the desktop's caches where the tools exist. Returns an error text (empty = success).
    std::string Apply(const std::vector<bool>& checked);

private:
    QString dataHome_;
    QString program_;
};

} // namespace quillet
