// Help: a page per window, shipped as local HTML files and shown in the desktop's browser. Without the
// page (help not installed) the About box stands in, so F1 and the Help menu always answer. Nothing is
// ever fetched from the network.
#pragma once

#include <QDialog>
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QUrl;
class QWidget;

namespace quillet {

// The help page of a window class ("TMainForm" → "Workspace.htm"); empty for windows without one.
std::string HelpPage(std::string_view windowClass);

// The window class whose page F1 shows for `window`: its own class name, namespace dropped.
QString HelpClassOf(const QWidget* window);

// "&About...": product name and version.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
};

class THelpDesk : public QObject {
    Q_OBJECT
public:
    using UrlOpener = std::function<bool(const QUrl&)>;
    // `folder`: where the pages are (empty: the install's help folder). `open` shows a page (default: the
    // desktop's browser).
    explicit THelpDesk(QWidget* parent, QString folder = {}, UrlOpener open = {});

    static QString InstalledFolder();
    const QString& Folder() const { return folder_; }
    void SetFolder(const QString& folder) { folder_ = folder; }
    void SetOpener(UrlOpener open) { open_ = std::move(open); }
    // Shows the page when it is there and was opened, else the About box. True when a page was opened.
    bool ShowPage(const std::string& page);
    // F1 in a window: its page, or the About box for a window without one.
    bool ShowPageFor(const QWidget* window);
    bool ShowContents() { return ShowPage("index.htm"); }
    bool ShowSearch() { return ShowPage("search.htm"); }
    // Opens the About box (window-modal, deleted when closed) and returns it.
    TAboutBox* ShowAbout();

private:
    QWidget* parent_;
    QString folder_;
    UrlOpener open_;
};

} // namespace quillet
