/*
 * Connects the File menu's actions to TFileCommands through a Qt host subclass and wraps every
 * command in Run. Run copies the JPEG preferences into the JPEG accessor, stops playback, ends the
 * pending tool step, installs the window's progress service and a wait cursor, then writes the
 * remembered formats and reduction settings back to the settings and emits the workspace's change
 * signals. The host subclass puts an arrow cursor over the wait cursor while a dialog is open and
 * forwards palette, pattern, recent-file and project events to the editor host. The constructor
 * builds the dialogs, then the host, then the commands, since each takes a reference to the one
 * before. running_ blocks nested commands and opening_ blocks a nested pending-list loop.
 */
#include "shell/files_ui/file_wiring.h"

#include "base/services.h"
#include "base/texts.h"
#include "drawing/pattern.h"
#include "formats/file_accessor_manager.h"
#include "formats/jpeg_accessor.h"
#include "model/animation.h"
#include "model/frame.h"
#include "model/palette.h"
#include "model/project.h"
#include "shell/core/commands.h"
#include "shell/core/main_state.h"
#include "shell/core/open_project.h"
#include "shell/core/workspace.h"
#include "shell/editor_ui/editor_host.h"

#include "shell/editor_ui/editor_wiring.h"
#include "shell/settings_ui/settings.h"
#include "shell/ui_common/qt_text.h"
#include <QMainWindow>

#include <QAction>
#include <QApplication>
#include <QCursor>

#include <filesystem>

namespace quillet {
namespace {

// The wait cursor for the whole command; dialogs and questions inside it push an arrow over it.
class ScopedCursor {
public:
    // setOverrideCursor keeps a stack, and each instance pops exactly the one entry it pushed, so
    // an arrow pushed inside the wait cursor brings the wait cursor back when it goes out of
    // scope.
    explicit ScopedCursor(Qt::CursorShape shape) { QApplication::setOverrideCursor(QCursor(shape)); }
    ~ScopedCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor stack a second time and pop an entry that belongs to an
    // outer scope.
    ScopedCursor(const ScopedCursor&) = delete;
    ScopedCursor& operator=(const ScopedCursor&) = delete;
};

// Only the last extension goes: "/img/pic.png" becomes "/img/pic" and "a.tar.gz" becomes "a.tar";
// a bare "pic" stays "pic", because an empty parent joined with the stem gives just the stem.
std::string WithoutExtension(const std::string& path) {
    const std::filesystem::path p(path);
    return (p.parent_path() / p.stem()).string();
}

} // namespace

// The host the menu commands run against: the three dialog calls are wrapped in an arrow cursor,
// and the remaining overrides read from and report to the editor host.
class TFileWiring::MenuHost final : public TQtFileCommandHost {
public:
    MenuHost(IEditorHost& form, IFileDialogs& dialogs)
        : TQtFileCommandHost(form.Formats(), &form.Window(), dialogs, &form.Settings()), form_(form) {}

    bool AskOpenFile(const std::string& title, const std::string& filter, std::string& path) override {
        ScopedCursor arrow(Qt::ArrowCursor);
        return TQtFileCommandHost::AskOpenFile(title, filter, path);
    }
    bool AskSaveFile(const std::string& title, const std::string& filter, std::string& path,
                     std::string& typeKey) override {
        ScopedCursor arrow(Qt::ArrowCursor);
        return TQtFileCommandHost::AskSaveFile(title, filter, path, typeKey);
    }
    bool AskReduction(TReductionSettings& settings) override {
        ScopedCursor arrow(Qt::ArrowCursor);
        return TQtFileCommandHost::AskReduction(settings);
    }
    // A copy of the current palette's entries, taken at the moment the command asks for it.
    TPaletteEntries CurrentPalette() override { return form_.Palette().GetEntries(); }
    // False when there is no current project, when the project has no pattern processor, or when
    // that processor is switched off.
    bool PatternDrawingOn() const override {
        TProject* project = form_.Workspace().Current();
        return project && project->PatternProcessor() && project->PatternProcessor()->Enabled();
    }
    void AddRecentFile(const std::string& path) override { form_.Workspace().Recent().Add(path); }
    // New projects take the project defaults from the window's settings.
    void ProjectCreated(TProject& project) override { ApplyProjectDefaults(form_.Settings().project, project); }
    void ProjectOpened(TProject& project) override { form_.Workspace().Opened(project); }

private:
    IEditorHost& form_;
};

// dialogs_ is built in the initializer list, so *dialogs_ is already valid when the host is made,
// and the host is ready before the commands take a reference to it.
TFileWiring::TFileWiring(IEditorHost& form) : form_(form), dialogs_(MakeQtFileDialogs()) {
    host_ = std::make_unique<MenuHost>(form_, *dialogs_);
    commands_ = std::make_unique<TFileCommands>(form_.Formats(), form_.Projects(), *host_);
    // What the last run remembered; unknown keys fall back to the built-in choices when used.
    const TPresets& presets = form_.Settings().presets;
    TFileCommandMemory& memory = commands_->memory;
    // An empty stored key leaves the command memory's own default in place instead of overwriting
    // it with an empty string.
    if (!presets.defaultImageFileType.isEmpty()) memory.lastImageKey = presets.defaultImageFileType.toStdString();
    if (!presets.defaultAnimationFileType.isEmpty())
        memory.lastAnimationKey = presets.defaultAnimationFileType.toStdString();
    if (!presets.defaultPaletteFileType.isEmpty())
        memory.lastPaletteKey = presets.defaultPaletteFileType.toStdString();
    memory.reduction = ReductionFromSettings(form_.Settings());
    ConnectMenu();
}

TFileWiring::~TFileWiring() = default;

TQtFileCommandHost& TFileWiring::Host() {
    return *host_;
}

// A null argument is ignored. The host is pointed at the new object first, because after the move
// `dialogs` is empty and the old object is destroyed.
void TFileWiring::SetDialogs(std::unique_ptr<IFileDialogs> dialogs) {
    if (!dialogs) return;
    host_->SetDialogs(*dialogs);
    dialogs_ = std::move(dialogs);
}

// The keys are written back even when they are empty, so the settings always mirror the memory
// after a command.
void TFileWiring::Remember() {
    TPresets& presets = form_.Settings().presets;
    const TFileCommandMemory& memory = commands_->memory;
    presets.defaultImageFileType = Q(memory.lastImageKey);
    presets.defaultAnimationFileType = Q(memory.lastAnimationKey);
    presets.defaultPaletteFileType = Q(memory.lastPaletteKey);
    StoreReduction(memory.reduction, form_.Settings());
}

void TFileWiring::Run(const std::function<void()>& command) {
    // A command started from inside another (a drop while a dialog is open) waits for the next one.
    if (running_) return;
    // Set before the command runs so that a menu action, drop or OpenFile reached from inside it
    // returns at once.
    running_ = true;
    // The export page of the preferences may have changed since the last command.
    const TAppPreferences& app = form_.Settings().app;
    // Only when the accessor found for "jpg" is the JPEG class does the cast give a pointer;
    // otherwise the preferences are not applied.
    if (auto* jpeg = dynamic_cast<TImageFileAccessorJpg*>(form_.Formats().FindImageAccessor("jpg", false, true))) {
        jpeg->quality = app.JPEGQuality;
        jpeg->progressive = app.JPEGProgressive;
    }
    TWorkspace& workspace = form_.Workspace();
    if (workspace.stopPlayback) workspace.stopPlayback();
    // The first TEditorWiring among the window's children, if there is one, closes its pending
    // tool step so the command sees finished frames.
    if (auto* editor = form_.Window().findChild<TEditorWiring*>()) editor->Tools().EndPending();
    {
        // Long loads and saves report on the window's gauges, whatever the program installed.
        Services withProgress = services();
        // The progress service is swapped only on a copy of the current services, and that scope
        // closes together with the wait cursor before Remember and the signals run.
        withProgress.progress = &form_.Progress();
        ScopedServices scope(withProgress);
        ScopedCursor wait(Qt::WaitCursor);
        command();
    }
    // This runs even when the command was cancelled, since the command may have changed the memory
    // before the user cancelled.
    Remember();
    // Cleared before the signals are emitted, so handlers of those signals may start a command of
    // their own.
    running_ = false;
    // The frames, palette, size or file names may have changed behind the views and the tabs.
    workspace.onCurrentChanged.Emit();
    workspace.onTitlesChanged.Emit();
}

void TFileWiring::ConnectMenu() {
    // A name the window has no action for is skipped silently.
    auto on = [this](const char* name, std::function<void()> command) {
        if (QAction* action = form_.Command(name))
            connect(action, &QAction::triggered, this, [this, command = std::move(command)] { Run(command); });
    };
    // The commands that work on the current project do nothing without one.
    auto onProject = [this, on](const char* name, std::function<void(TProject&)> command) {
        // The current project is looked up each time the action fires, not when the menu is
        // connected.
        on(name, [this, command = std::move(command)] {
            if (TProject* project = form_.Workspace().Current()) command(*project);
        });
    };
    on(cmd::miLoadImage, [this] { commands_->LoadImage(); });
    onProject(cmd::miImportImage, [this](TProject& p) { commands_->ImportImage(p); });
    onProject(cmd::miAppendImage, [this](TProject& p) { commands_->AppendImage(p); });
    on(cmd::LoadAnimation1, [this] { commands_->LoadAnimation(); });
    onProject(cmd::MergeAnimation1, [this](TProject& p) { commands_->MergeAnimation(p); });
    // The arrow cursor covers only the dialog; appending is offered only when a project is
    // current, and the reduction memory is passed in so that changes made in the dialog are
    // remembered.
    on(cmd::LoadasFrames1, [this] {
        TProject* current = form_.Workspace().Current();
        TLoadAsFramesParams params;
        bool asked = false;
        {
            ScopedCursor arrow(Qt::ArrowCursor);
            asked = host_->AskLoadAsFrames(current != nullptr, commands_->memory.reduction, params);
        }
        if (asked) commands_->LoadAsFrames(params, current);
    });
    onProject(cmd::miSaveImage, [this](TProject& p) { commands_->SaveImage(p, false); });
    onProject(cmd::SaveImage1, [this](TProject& p) { commands_->SaveImage(p, true); });
    onProject(cmd::SaveAnimation3, [this](TProject& p) { commands_->SaveAnimation(p, false); });
    onProject(cmd::SaveAnimation2, [this](TProject& p) { commands_->SaveAnimation(p, true); });
    onProject(cmd::SaveAnimationassingleImages1, [this](TProject& p) {
        TSaveAsFramesParams params;
        bool asked = false;
        {
            ScopedCursor arrow(Qt::ArrowCursor);
            asked = host_->AskSaveAsFrames(p.FrameCount(), p.CurrentFrame(), commands_->memory.lastImageKey,
                                           params);
        }
        if (!asked) return;
        // The chosen format becomes the remembered image format before saving, so Remember stores
        // it even if the save fails.
        commands_->memory.lastImageKey = params.typeKey;
        commands_->SaveAsSingleImages(p, params);
    });
    onProject(cmd::LoadPalette1, [this](TProject& p) { commands_->LoadPalette(p); });
    onProject(cmd::SavePalette1, [this](TProject& p) { commands_->SavePalette(p); });
}

// kind stays None either when Run refused because a command was already running, or when the
// command could not classify the file. The `!running_` check separates the two cases, so the
// workspace open flow is used only for the second.
void TFileWiring::OpenFile(const std::string& path) {
    TFileKind kind = TFileKind::None;
    Run([this, &kind, &path] { kind = commands_->OpenFile(path); });
    if (kind == TFileKind::None && !running_) form_.Workspace().OpenPath(path);
}

void TFileWiring::OpenPending(std::deque<std::string>& pending, IProgress* progress) {
    // When blocked, the list is left as it is for a later call.
    if (opening_ || running_) return;
    opening_ = true;
    while (!pending.empty()) {
        if (progress && progress->Cancelled()) break;
        // The path is copied before pop_front, because a reference to the front element would
        // dangle once the element is removed.
        const std::string path = pending.front();
        pending.pop_front();
        OpenFile(path);
    }
    opening_ = false;
}

// Files the commands can classify open like a File > Load; anything else goes to the workspace's
// own recent-file handling.
void TFileWiring::OpenRecent(const std::string& path) {
    if (commands_->ClassifyFile(path) != TFileKind::None)
        OpenFile(path);
    else
        form_.Workspace().OpenRecent(path);
}

// The format and name come from the current frame when it has them, otherwise from the remembered
// image format and the project's short name, with the extension removed before the dialog:
// "/img/a.bmp" is offered as "/img/a". An unknown key returns that bare path and leaves the memory
// unchanged.
std::string TFileWiring::AskImageFileName(const TProject& project) {
    const TFrame* frame = project.Animation(kLayerColour)->Frame(project.CurrentFrame());
    TFileCommandMemory& memory = commands_->memory;
    std::string typeKey = frame && !frame->fileType.empty() ? frame->fileType : memory.lastImageKey;
    std::string path = WithoutExtension(frame && !frame->fileName.empty() ? frame->fileName : ShortName(project));
    if (!host_->AskSaveFile("Save Frame/Picture", form_.Formats().SaveImageFilter(), path, typeKey)) return {};
    const TImageFileAccessor* accessor = form_.Formats().FindImageAccessor(typeKey, false, true);
    if (!accessor) return path;
    memory.lastImageKey = typeKey;
    Remember();
    return WithFormatExtension(path, accessor->GetExtension());
}

// Same flow as the image case, taking the project's animation file and type when they are set.
std::string TFileWiring::AskAnimationFileName(const TProject& project) {
    TFileCommandMemory& memory = commands_->memory;
    std::string typeKey = project.animationFileType.empty() ? memory.lastAnimationKey : project.animationFileType;
    std::string path = WithoutExtension(project.animationFile.empty() ? ShortName(project) : project.animationFile);
    if (!host_->AskSaveFile("Save Animation", form_.Formats().SaveAnimationFilter(), path, typeKey)) return {};
    const TAnimationFileAccessor* accessor = form_.Formats().FindAnimationAccessor(typeKey, false, true);
    if (!accessor) return path;
    memory.lastAnimationKey = typeKey;
    Remember();
    return WithFormatExtension(path, accessor->GetExtension());
}

} // namespace quillet
