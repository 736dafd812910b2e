/*
 * Registers the program with the freedesktop desktop as the handler for a fixed list of file
 * types. It does this by writing a per-user desktop entry and a shared-mime-info package under the
 * data home, then running the database update tools when they are installed. The registrar picks
 * its data home at construction: the argument, else XDG_DATA_HOME, else ~/.local/share.
 * IsRegistered reads both files back to check one extension, and Apply rewrites or removes them
 * from flags that run parallel to RegisterableFileTypes. Extension is taken from the description
 * text, so the table's order and wording drive both the flag indices and the written globs.
 */
#include "shell/settings_ui/filetypes.h"

#include "base/texts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

namespace quillet {
namespace {

const QString kDesktopName = QStringLiteral("quillet.desktop");
const QString kPackageName = QStringLiteral("quillet.xml");

// Returns the value of the first line starting with "name=" as a one-element list. The list is
// empty when the file can't be read or has no such line; group headers are not looked at.
QStringList DesktopValue(const QString& path, const QString& name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString prefix = name + QLatin1Char('=');
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(prefix)) return {line.mid(prefix.size())};
    }
    return {};
}

// Exec= quoting of the desktop entry format: reserved characters force quotes, and inside them '"', '`',
// '$' and '\' are escaped; the entry's own string escaping then doubles every backslash.
QString ExecArgument(const QString& program) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (QChar c : program)
        quote = quote || reserved.contains(c);
    // A path with no reserved character is used as is, e.g. /usr/bin/quillet; "/a b$" becomes "/a
    // b\\$" with the quotes included.
    if (!quote) return program;
    QString out = QStringLiteral("\"");
    for (QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    return out.replace(QLatin1String("\\"), QLatin1String("\\\\"));
}

// The ampersand is replaced first so the entities added by the later replacements are not escaped
// again.
QString XmlEscape(QString text) {
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"));
}

// Creates the parent folders, then writes through QSaveFile, so the target is replaced only when
// every byte was written and commit succeeded; otherwise the old file stays and false is returned.
bool WriteFile(const QString& path, const QByteArray& content) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

void RunIfPresent(const QString& tool, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty()) return; // the desktop picks the files up on its own, only later
    QProcess process;
    process.start(path, arguments);
    // Waits at most 20 seconds; the exit status and a timeout are not looked at.
    process.waitForFinished(20000);
}

} // namespace

// Takes the four characters after the first '*', e.g. "Windows bitmap (*.bmp)" gives ".bmp"; with
// no '*' the result is empty.
QString TFileType::Extension() const {
    int star = description.indexOf(QLatin1Char('*'));
    return star < 0 ? QString() : description.mid(star + 1, 4);
}

// The order here is the index order of the flags Apply takes; FLC/FLI and IFF/LBM share one mime
// type each.
const std::vector<TFileType>& RegisterableFileTypes() {
    static const std::vector<TFileType> types = {
        {QStringLiteral("Autodesk FLC (*.flc)"), QStringLiteral("video/x-flic")},
        {QStringLiteral("Autodesk FLI (*.fli)"), QStringLiteral("video/x-flic")},
        {QStringLiteral("Compuserver GIF (*.gif)"), QStringLiteral("image/gif")},
        {QStringLiteral("Deluxe Paint image (*.iff)"), QStringLiteral("image/x-ilbm")},
        {QStringLiteral("Deluxe Paint image (*.lbm)"), QStringLiteral("image/x-ilbm")},
        {QStringLiteral("Dr. Halo (*.cut)"), QStringLiteral("image/x-quillet-halo-cut")},
        {QStringLiteral("PC Paintbrush (*.pcx)"), QStringLiteral("image/vnd.zbrush.pcx")},
        {QStringLiteral("Portable Network Graphics (*.png)"), QStringLiteral("image/png")},
        {QStringLiteral("Quillet project (*.qlp)"), QStringLiteral("application/x-quillet-project")},
        {QStringLiteral("Sprites (*.spr)"), QStringLiteral("image/x-quillet-sprite")},
        {QStringLiteral("Truevision Targa (*.tga)"), QStringLiteral("image/x-tga")},
        {QStringLiteral("Windows bitmap (*.bmp)"), QStringLiteral("image/bmp")},
    };
    return types;
}

TFileTypeRegistrar::TFileTypeRegistrar(QString dataHome, QString program)
    : dataHome_(std::move(dataHome)), program_(std::move(program)) {
    if (dataHome_.isEmpty()) dataHome_ = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (dataHome_.isEmpty()) dataHome_ = QDir::homePath() + QStringLiteral("/.local/share");
}

QString TFileTypeRegistrar::DesktopFile() const {
    return dataHome_ + QStringLiteral("/applications/") + kDesktopName;
}

QString TFileTypeRegistrar::MimePackage() const {
    return dataHome_ + QStringLiteral("/mime/packages/") + kPackageName;
}

bool TFileTypeRegistrar::IsRegistered(const QString& extension) const {
    const QStringList exec = DesktopValue(DesktopFile(), QStringLiteral("Exec"));
    // The entry must launch this program: its Exec value has to begin with the quoted program and
    // a space, as Apply writes it before %F.
    if (exec.isEmpty() || !exec[0].startsWith(ExecArgument(program_) + QLatin1Char(' '))) return false;
    const QStringList mime = DesktopValue(DesktopFile(), QStringLiteral("MimeType"));
    QFile package(MimePackage());
    if (mime.isEmpty() || !package.open(QIODevice::ReadOnly)) return false;
    const QString declared = QString::fromUtf8(package.readAll());
    // Only the first entry whose extension matches, ignoring case, decides: its mime type must be
    // listed under MimeType and its exact glob line must appear in the package.
    for (const auto& type : RegisterableFileTypes()) {
        if (type.Extension().compare(extension, Qt::CaseInsensitive) != 0) continue;
        return mime[0].split(QLatin1Char(';')).contains(type.mimeType) &&
               declared.contains(QStringLiteral("<glob pattern=\"*%1\"/>").arg(type.Extension()));
    }
    return false;
}

std::string TFileTypeRegistrar::Apply(const std::vector<bool>& checked) {
    const auto& types = RegisterableFileTypes();
    QStringList mimeTypes;
    QMap<QString, QStringList> globs; // mime type -> patterns, in item order
    for (size_t i = 0; i < types.size(); ++i) {
        // Flags past the end of checked count as unchecked.
        if (i >= checked.size() || !checked[i]) continue;
        // First-seen order, each type once, e.g. checking FLC and FLI gives video/x-flic once with
        // the globs *.flc and *.fli.
        if (!mimeTypes.contains(types[i].mimeType)) mimeTypes << types[i].mimeType;
        globs[types[i].mimeType] << QLatin1Char('*') + types[i].Extension();
    }
    const std::string failure = Text("STRING_CONST.general.error.fileAssociation");
    // With nothing checked both files are removed, which undoes the registration; the update tools
    // still run below.
    if (mimeTypes.isEmpty()) {
        QFile::remove(DesktopFile());
        QFile::remove(MimePackage());
    } else {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
        for (const QString& type : mimeTypes) {
            xml += "  <mime-type type=\"" + XmlEscape(type).toUtf8() + "\">\n";
            // The comment comes from the first checked entry of this type, cut before " (", e.g.
            // "Autodesk FLC".
            for (const auto& t : types)
                if (t.mimeType == type && globs[type].contains(QLatin1Char('*') + t.Extension())) {
                    xml +=
                        "    <comment>" +
                        XmlEscape(t.description.left(t.description.indexOf(QLatin1String(" (")))).toUtf8() +
                        "</comment>\n";
                    break;
                }
            for (const QString& glob : globs[type])
                xml += "    <glob pattern=\"" + XmlEscape(glob).toUtf8() + "\"/>\n";
            xml += "  </mime-type>\n";
        }
        xml += "</mime-info>\n";
        // %F lets the desktop pass any number of local files; the MimeType list ends with ';'.
        QByteArray desktop = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Quillet\n"
                             "Comment=Pixel art and animation editor\n"
                             "Exec=" +
                             ExecArgument(program_).toUtf8() +
                             " %F\n"
                             "Terminal=false\n"
                             "Categories=Graphics;2DGraphics;RasterGraphics;\n"
                             "MimeType=" +
                             mimeTypes.join(QLatin1Char(';')).toUtf8() + ";\n";
        // The package is written before the desktop entry; on either failure the translated error
        // text is returned and the tools are not run.
        if (!WriteFile(MimePackage(), xml) || !WriteFile(DesktopFile(), desktop)) return failure;
    }
    RunIfPresent(QStringLiteral("update-mime-database"), {dataHome_ + QStringLiteral("/mime")});
    RunIfPresent(QStringLiteral("update-desktop-database"), {dataHome_ + QStringLiteral("/applications")});
    // An empty string means success.
    return {};
}

} // namespace quillet
