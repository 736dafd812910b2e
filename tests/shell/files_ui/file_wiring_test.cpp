// The File menu in the running main window: its items, answered by scripted dialogs, open, append,
// save and series-save through the file routines; drops open the same way; the dialogs of the image
// series fill their structs; folders, formats and reduction settings land in the settings. PIL makes
// the fixtures and judges what was saved.
#include "formats/avi_accessor.h"
#include "history/undo.h"
#include "model/frame.h"
#include "model/project.h"
#include "shell/app/mainwindow.h"
#include "shell/editor_window.h"
#include "shell/files_ui/file_wiring.h"
#include "shell/files_ui/format_dialogs_ui.h"
#include "support/fakes.h"
#include "support/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Each test calls App() first, so the offscreen QApplication exists before any widget is made.
QApplication& App() { return testing::OffscreenApplication("file_wiring_tests"); }

// Both the interpreter and an importable PIL are required; if either is missing, SetUp skips the
// test before any window is made.
bool HavePil() {
    return access("/usr/bin/python3", X_OK) == 0 &&
           std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0;
}

// What a shell command prints, without the trailing newline.
std::string Capture(const std::string& command) {
    // Reads the pipe in chunks of up to 255 characters and appends them; when popen fails the
    // result is simply empty.
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    // Stripping trailing newlines and carriage returns lets identify's output be compared directly
    // with a literal.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The code is passed to python3 -c inside double quotes, so the scripts here use only
// single-quoted Python strings. Returns system's status; zero means the script exited with 0.
int Python(const std::string& code) {
    return std::system(("/usr/bin/python3 -c \"" + code + "\"").c_str());
}

// Answers every modal dialog from queues; an empty queue cancels.
class ScriptedDialogs final : public IFileDialogs {
public:
    // Each queue is consumed front first, one entry per dialog call; an empty queue stands for a
    // cancelled dialog.
    std::deque<QString> opens;
    std::deque<QString> saves;
    std::deque<TQuantizeSettings> quantize;
    std::deque<TLoadAsFramesParams> loadFrames;
    std::deque<TSaveAsFramesParams> saveFrames;
    // Every file dialog's title and starting folder, in call order, so tests can check what the
    // window asked and where it started.
    std::vector<QString> titles, folders;
    // Counted on every call, including the cancelled ones.
    int quantizeAsked = 0;
    // The setup passed to the last series-save dialog, kept even when that dialog is cancelled.
    TSaveAsFramesSetup lastSeriesSetup;

    QString OpenFileName(QWidget*, const QString& title, const QString& folder, const QString&) override {
        titles.push_back(title);
        folders.push_back(folder);
        return Next(opens);
    }
    // When it matches several filter entries, the last match wins.
    QString saveFilterWith; // picks the save dialog's filter entry that contains it
    QString SaveFileName(QWidget*, const QString& title, const QString& start, const QString& filters,
                         QString& selected) override {
        titles.push_back(title);
        folders.push_back(start);
        // Entries are split at ";;", the separator of Qt filter strings; writing `selected` is how
        // a test chooses the output format.
        if (!saveFilterWith.isEmpty())
            for (const QString& entry : filters.split(";;"))
                if (entry.contains(saveFilterWith)) selected = entry;
        return Next(saves);
    }
    // The count goes up before the queue is checked, so a cancelled quantize still counts as
    // asked.
    bool Quantize(QWidget*, TQuantizeSettings& settings) override {
        ++quantizeAsked;
        if (quantize.empty()) return false;
        settings = quantize.front();
        quantize.pop_front();
        return true;
    }
    bool LoadAsFrames(QWidget*, const TLoadAsFramesSetup&, TLoadAsFramesParams& params, QString&) override {
        if (loadFrames.empty()) return false;
        params = loadFrames.front();
        loadFrames.pop_front();
        return true;
    }
    // The setup is recorded before the queue is checked, so even a cancelled series save can be
    // inspected.
    bool SaveAsFrames(QWidget*, const TSaveAsFramesSetup& setup, TSaveAsFramesParams& params) override {
        lastSeriesSetup = setup;
        if (saveFrames.empty()) return false;
        params = saveFrames.front();
        saveFrames.pop_front();
        return true;
    }

private:
    // Shared by the open and save dialogs; an empty queue yields an empty QString.
    static QString Next(std::deque<QString>& queue) {
        if (queue.empty()) return {};
        QString next = queue.front();
        queue.pop_front();
        return next;
    }
};

// Inherits EditorWindow, so tests reach form, dir and the other members directly.
class FileWiringTest : public ::testing::Test, protected testing::EditorWindow {
protected:
    // Collects the messages the window reports; tests read the errors from it.
    testing::FakeServices services;
    // Not owned: after SetDialogs the file wiring holds the ScriptedDialogs, and this pointer
    // stays valid while the form lives.
    ScriptedDialogs* dialogs = nullptr;

    // Order matters: the application first, the skip before any window exists, then the window,
    // then the scripted dialogs before any command runs, and last the fixture pictures written
    // into the window's temporary folder. Each fixture uses palette indices 0 to 8, and its salt
    // gives a.png and b.png different palettes.
    void SetUp() override {
        App();
        if (!HavePil()) GTEST_SKIP() << "needs /usr/bin/python3 with PIL";
        ASSERT_TRUE(MakeWindow());
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        form->FileWiring()->SetDialogs(std::move(scripted));
        // Paletted pictures with palettes of their own, and a true-colour one.
        ASSERT_EQ(Python("from PIL import Image\n"
                         "def make(name, w, h, salt):\n"
                         "  im = Image.new('P', (w, h))\n"
                         "  im.putpalette([(i * 7 + salt * c) % 256 for i in range(256) for c in (1, 3, 5)])\n"
                         "  im.putdata([(x * 3 + y * 5 + salt) % 9 for y in range(h) for x in range(w)])\n"
                         "  im.save('" + Path("a.png") + "'.replace('a.png', name))\n"
                         "make('a.png', 5, 4, 1)\n"
                         "make('b.png', 3, 6, 2)\n"
                         "Image.new('RGB', (4, 3), (200, 30, 90)).save('" + Path("rgb.png") + "')\n"),
                  0);
    }
    // Closing here, before the fixture's members are destroyed, means the later call from
    // EditorWindow's destructor finds nothing left to do.
    void TearDown() override { Close(); }

    // Gives full paths inside the window's temporary folder: std::string for Python and the
    // filesystem, QString for dialog answers.
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    QString QPath(const char* name) const { return dir.filePath(name); }
    // The action is enabled before it is triggered, so a command runs even when the window's state
    // would grey it out. A missing action fails the test, and the ASSERT returns only from
    // Trigger.
    void Trigger(const char* name) {
        QAction* action = form->Command(name);
        ASSERT_NE(action, nullptr) << name;
        action->setEnabled(true);
        action->trigger();
    }
    // Null when no project is open.
    TProject* Current() { return form->Workspace().Current(); }
    // PIL sees the same RGB pixels in both files.
    bool SamePixels(const std::string& a, const std::string& b) {
        // Both images are converted to RGB, so a paletted file and a true-colour file can match by
        // colour; their sizes must match too.
        return Python("import sys\nfrom PIL import Image\n"
                      "a = Image.open('" + a + "').convert('RGB')\nb = Image.open('" + b + "').convert('RGB')\n"
                      "sys.exit(0 if a.size == b.size and list(a.getdata()) == list(b.getdata()) else 1)") == 0;
    }
};

// Load, append, undo and save-as run through menu commands, and the folders and format they used
// must be remembered.
TEST_F(FileWiringTest, LoadAppendUndoAndSaveAsThroughTheMenu) {
    dialogs->opens = {QPath("a.png")};
    Trigger("miLoadImage");
    TProject* project = Current();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->Width(), 5);
    EXPECT_EQ(project->Height(), 4);
    EXPECT_TRUE(form->windowTitle().contains(QString::fromStdString(project->DisplayName())));
    EXPECT_EQ(form->Tabs()->count(), 1);
    EXPECT_EQ(form->Workspace().Recent().Entries().front(), Path("a.png"));
    EXPECT_EQ(dialogs->titles.back(), "Open Frame/Picture");

    // Append goes after the last frame; one Undo takes the frame away again.
    dialogs->opens = {QPath("b.png")};
    Trigger("miAppendImage");
    ASSERT_EQ(project->FrameCount(), 2);
    // Frames count from 1: after the append there are two frames, and the new one, number 2, is
    // current.
    EXPECT_EQ(project->CurrentFrame(), 2);
    Trigger("Undo1");
    EXPECT_EQ(project->FrameCount(), 1);

    // Save Image as: the png extension is added, PIL reads back the loaded pixels.
    fs::create_directory(Path("out"));
    dialogs->saves = {QPath("out/copy")};
    Trigger("SaveImage1");
    ASSERT_TRUE(fs::exists(Path("out/copy.png")));
    EXPECT_TRUE(SamePixels(Path("a.png"), Path("out/copy.png")));
    // The folders and the format are remembered in the settings, and start the next dialog.
    EXPECT_EQ(form->Settings().dirs.FrameSaveDir, QPath("out"));
    // a.png was loaded from the temporary folder itself, so that folder is the remembered load
    // folder.
    EXPECT_EQ(form->Settings().dirs.FrameLoadDir, dir.path());
    EXPECT_EQ(form->Settings().presets.defaultImageFileType, "png");
    // With an empty queue the import dialog is cancelled; only the folder it started in is
    // checked.
    dialogs->opens = {};
    Trigger("miImportImage");
    EXPECT_EQ(dialogs->folders.back(), dir.path());
    EXPECT_TRUE(services.messages.Errors().empty());
}

TEST_F(FileWiringTest, TrueColourAsksTheQuantizeDialogAndKeepsItsAnswer) {
    // Cancel ends the command with nothing opened.
    dialogs->opens = {QPath("rgb.png")};
    Trigger("miLoadImage");
    // The first load has no quantize answer queued, so the dialog is asked once, cancelled, and no
    // project is made.
    EXPECT_EQ(dialogs->quantizeAsked, 1);
    EXPECT_EQ(Current(), nullptr);

    dialogs->opens = {QPath("rgb.png")};
    // Its three fields come back below as ErrorDiffusion 0, ReduceNumColors 16 and NearestColor 1.
    dialogs->quantize = {TQuantizeSettings{false, 16, true}};
    Trigger("miLoadImage");
    ASSERT_NE(Current(), nullptr);
    const TPresets& presets = form->Settings().presets;
    EXPECT_EQ(presets.ReduceNumColors, 16);
    EXPECT_EQ(presets.ErrorDiffusion, 0);
    EXPECT_EQ(presets.NearestColor, 1);
    fs::create_directory(Path("out"));
    dialogs->saves = {QPath("out/red")};
    Trigger("SaveImage1");
    // rgb.png is a single colour, which survives reduction to 16 colours, so the saved pixels
    // match the source exactly.
    EXPECT_TRUE(SamePixels(Path("rgb.png"), Path("out/red.png")));
}

// Projects made by loading are made like New's: the stored project defaults, one "Untitled n" count.
TEST_F(FileWiringTest, LoadedProjectsTakeTheStoredDefaultsAndOneUntitledCount) {
    // The defaults are changed before any project exists, so every project made afterwards should
    // copy them.
    TProjectDefaults& defaults = form->Settings().project;
    defaults.gifLoopCount = 7;
    defaults.autoBackupTime = 12;
    defaults.saveImageWithLeastColors = false;
    // New takes "Untitled 1", so the two loads below continue the count at 2 and 3.
    ASSERT_TRUE(form->NewProject(8, 8, 1, false));
    EXPECT_EQ(Current()->FileName(), "Untitled 1");
    TLoadAsFramesParams load;
    load.files = {Path("a.png")};
    dialogs->loadFrames = {load};
    dialogs->opens = {QPath("a.png")};
    Trigger("miLoadImage");
    // LoadasFrames1 takes its files from the loadFrames queue rather than from opens.
    Trigger("LoadasFrames1");
    const std::vector<TProject*> projects = form->Workspace().Projects();
    ASSERT_EQ(projects.size(), 3u);
    std::vector<std::string> names;
    // projects[0] is the project made by New; only the two made by loading are checked.
    for (TProject* project : {projects[1], projects[2]}) {
        names.push_back(project->FileName());
        EXPECT_EQ(project->gifLoopCount, 7);
        EXPECT_EQ(project->autoBackupTime, 12);
        EXPECT_FALSE(project->saveLeastColors);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Untitled 2", "Untitled 3"}));
}

// The export page's JPEG quality and progressive choice reach the file ImageMagick reads back.
TEST_F(FileWiringTest, SavedJpegsFollowTheExportPreferences) {
    dialogs->opens = {QPath("a.png")};
    Trigger("miLoadImage");
    ASSERT_NE(Current(), nullptr);
    // Selecting the JPEG filter makes the saved names get ".jpg", as the check on `file` expects.
    dialogs->saveFilterWith = "*.jpg";
    const struct {
        const char* name;
        int quality;
        bool progressive;
        const char* seen; // identify's quality and interlace
    } cases[] = {{"q95", 95, false, "95 None"}, {"q60p", 60, true, "60 JPEG"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The preferences are written straight into the window's settings before each save.
        form->Settings().app.JPEGQuality = c.quality;
        form->Settings().app.JPEGProgressive = c.progressive;
        dialogs->saves = {QPath(c.name)};
        Trigger("SaveImage1");
        const std::string file = Path(c.name) + ".jpg";
        ASSERT_TRUE(fs::exists(file));
        EXPECT_EQ(Capture("/usr/bin/identify -format '%Q %[interlace]' '" + file + "'"), c.seen);
    }
}

TEST_F(FileWiringTest, DroppedPicturesAndPalettesOpenLikeTheMenu) {
    auto drop = [this](const QString& path) {
        // The same mime data serves both events and is deleted here, once both have been sent.
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(path)});
        // The drag-enter must be accepted before the drop, as it would be during a real drag.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &event);
        delete data;
        // The window queues drops and opens them at its next idle moment.
        EXPECT_EQ(form->PendingFiles().size(), 1u);
        // Polls up to 50 times, 10 ms apart, which gives the queue about half a second to drain.
        for (int i = 0; i < 50 && !form->PendingFiles().empty(); ++i)
            QTest::qWait(10);
        EXPECT_TRUE(form->PendingFiles().empty());
    };
    drop(QPath("a.png"));
    TProject* picture = Current();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 5);
    // Frame 1's palette is kept to compare with the palette saved and loaded later.
    const TPaletteEntries colours = picture->ColorFrame(1)->Palette();

    // A palette file is no picture, animation or project: dropped, it is an unknown file type and
    // the palette stays; Load Palette takes it.
    dialogs->saves = {QPath("colours")};
    Trigger("SavePalette1");
    // The save dialog was answered without an extension; the file is expected with ".pal".
    const fs::path saved = fs::path(Path("colours")).replace_extension(".pal");
    ASSERT_TRUE(fs::exists(saved)) << "palette file";
    ASSERT_TRUE(form->NewProject(8, 8, 1, false));
    TProject* fresh = Current();
    ASSERT_NE(fresh, picture);
    // A new project has a palette of its own; the ASSERT_NE makes sure entry 3 differs, so a later
    // change would show.
    const uint8_t before = fresh->ColorFrame(1)->Palette()[3].green;
    ASSERT_NE(before, colours[3].green);
    // Any 768 bytes used to be taken for a palette.
    std::ofstream(Path("notes.txt")) << std::string(768, 'x');
    // Each drop must add exactly one error, leave fresh current and leave its palette untouched.
    for (const fs::path& file : {saved, fs::path(Path("notes.txt"))}) {
        const size_t errors = services.messages.Errors().size();
        drop(QString::fromStdString(file.string()));
        ASSERT_EQ(services.messages.Errors().size(), errors + 1) << file;
        EXPECT_NE(services.messages.Errors().back().find("Unknown File type!"), std::string::npos)
            << services.messages.Errors().back();
        EXPECT_EQ(Current(), fresh);
        EXPECT_EQ(fresh->ColorFrame(1)->Palette()[3].green, before);
    }
    // Only the picture and fresh are open; neither rejected drop opened a project.
    EXPECT_EQ(form->Workspace().Count(), 2);
    dialogs->opens = {QString::fromStdString(saved.string())};
    Trigger("LoadPalette1");
    // Loading the palette changes both the current project's frame and the window's palette.
    EXPECT_EQ(fresh->ColorFrame(1)->Palette()[3].green, colours[3].green);
    EXPECT_EQ(form->Palette().GetEntries()[3].green, colours[3].green);
}

TEST_F(FileWiringTest, ImageSeriesLoadAndSaveThroughTheirDialogs) {
    TLoadAsFramesParams load;
    load.files = {Path("a.png"), Path("b.png")};
    dialogs->loadFrames = {load};
    Trigger("LoadasFrames1");
    TProject* project = Current();
    ASSERT_NE(project, nullptr);
    // The project's size is the larger of each dimension: width 5 = max(5, 3) and height 6 =
    // max(4, 6).
    EXPECT_EQ(project->FrameCount(), 2);
    EXPECT_EQ(project->Width(), 5);
    EXPECT_EQ(project->Height(), 6);

    TSaveAsFramesParams series;
    series.first = 1;
    series.last = 2;
    series.folder = dir.path().toStdString();
    series.prefix = "run";
    // The start index is text; numbering keeps its four digits, giving run0007 and run0008.
    series.startIndex = "0007";
    series.typeKey = "png";
    dialogs->saveFrames = {series};
    Trigger("SaveAnimationassingleImages1");
    // The setup handed to the dialog carries the project's two frames and a non-empty list of
    // types.
    EXPECT_EQ(dialogs->lastSeriesSetup.frameCount, 2);
    EXPECT_FALSE(dialogs->lastSeriesSetup.types.empty());
    ASSERT_TRUE(fs::exists(Path("run0007.png")));
    ASSERT_TRUE(fs::exists(Path("run0008.png")));
    // The first frame is a.png as it was; the second is b.png inside the larger frame.
    EXPECT_TRUE(SamePixels(Path("a.png"), Path("run0007.png")) ||
                Python("import sys\nfrom PIL import Image\n"
                       "a = Image.open('" + Path("a.png") + "').convert('RGB')\n"
                       "b = Image.open('" + Path("run0007.png") + "').convert('RGB')\n"
                       "sys.exit(0 if all(a.getpixel((x, y)) == b.getpixel((x, y)) "
                       "for x in range(5) for y in range(4)) else 1)") == 0);
}

// The two series dialogs, filled as a user would, return what they show.
TEST(FramesDialogsTest, DialogsReturnTheirStructs) {
    // Exercises the two dialogs on their own, with no main window.
    App();
    QTemporaryDir dir;
    // Two PNG names, one with an upper-case extension, and a text file, which the PNG type must
    // leave out.
    for (const char* name : {"b.PNG", "a.png", "notes.txt"})
        std::ofstream(dir.filePath(name).toStdString()) << "x";
    TLoadAsFramesSetup setup;
    setup.folder = dir.path();
    // The string holds name and pattern pairs separated by "|", so two types: PNG first and Text
    // at index 1.
    setup.types = FileTypeEntries("PNG Images|*.png|Text|*.txt");
    int quantized = 0;
    // Counts presses of the dialog's quantize button through the setup's callback.
    setup.quantize = [&quantized] { ++quantized; };
    TLoadasFramesDlg load(setup);
    ASSERT_EQ(load.files->count(), 2); // the type's pattern matches regardless of case, in name order
    EXPECT_EQ(load.files->item(0)->text(), "a.png");
    EXPECT_FALSE(load.append->isEnabled());
    // Items are selected in reverse order, yet Params returns the files in list order: a.png, then
    // b.PNG.
    load.files->item(1)->setSelected(true);
    load.files->item(0)->setSelected(true);
    load.alignX->setValue(3);
    load.alignY->setValue(-2);
    load.quantize->click();
    EXPECT_EQ(quantized, 1);
    TLoadAsFramesParams params = load.Params();
    ASSERT_EQ(params.files.size(), 2u);
    EXPECT_EQ(params.files[0], dir.filePath("a.png").toStdString());
    EXPECT_EQ(params.files[1], dir.filePath("b.PNG").toStdString());
    EXPECT_EQ(params.alignX, 3);
    EXPECT_EQ(params.alignY, -2);
    EXPECT_FALSE(params.append);
    // Switching to the Text type leaves only notes.txt in the list.
    load.type->setCurrentIndex(1);
    EXPECT_EQ(load.files->count(), 1);

    TSaveAsFramesSetup saveSetup;
    saveSetup.frameCount = 9;
    // The initial type key "bmp" has to select the second entry of the types.
    saveSetup.initial.typeKey = "bmp";
    saveSetup.types = {{"PNG", {"*.png"}, "png"}, {"BMP", {"*.bmp"}, "bmp"}};
    TSaveAsFramesDlg save(saveSetup);
    EXPECT_EQ(save.type->currentIndex(), 1);
    EXPECT_FALSE(save.OkEnabled()); // no folder yet
    save.folder->setText(dir.path());
    EXPECT_TRUE(save.OkEnabled());
    save.first->setValue(7);
    save.last->setValue(3); // a reversed range comes back in order
    save.prefix->setText("run");
    save.startIndex->clear();
    // Typed key by key, as a user would, rather than set directly, so the field's own input
    // handling sees each character.
    QTest::keyClicks(save.startIndex, "00a5ffffffffffff");
    const TSaveAsFramesParams series = save.Params();
    EXPECT_EQ(series.first, 3);
    EXPECT_EQ(series.last, 7);
    EXPECT_EQ(series.folder, dir.path().toStdString());
    EXPECT_EQ(series.prefix, "run");
    EXPECT_EQ(series.startIndex, "00A5FFFFFF"); // upper case, at most ten characters
    EXPECT_EQ(series.typeKey, "bmp");
}

} // namespace
} // namespace quillet

namespace quillet {
namespace {

// Reads the whole file in binary mode; a missing file gives an empty string.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Answers the next modal dialog of type D in the running editor: `fill` sets its controls, then OK.
template <class D> void AnswerNext(std::function<void(D&)> fill, bool ok = true) {
    // Trigger blocks while the dialog runs its own modal loop, so the answer has to come from a
    // timer, which checks every 10 ms for an active modal widget of type D.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, fill, ok] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        // Any other modal widget, or none, is left alone and the timer keeps polling.
        if (!dialog) return;
        // Stopped and scheduled for deletion first, so it answers one dialog only; fill runs
        // before OK or Cancel.
        timer->stop();
        timer->deleteLater();
        fill(*dialog);
        if (ok)
            dialog->accept();
        else
            dialog->reject();
    });
    timer->start();
}

// The strip and video dialogs are reached from the File menu: saving a strip asks its rows, loading a
// picture without a layout file as an animation asks its grid, saving a video asks the compressor.
TEST_F(FileWiringTest, StripAndVideoDialogsAreReachedFromTheFileMenu) {
    dialogs->opens = {QPath("a.png")};
    Trigger("miLoadImage");
    TProject* project = Current();
    ASSERT_NE(project, nullptr);
    dialogs->opens = {QPath("b.png")};
    Trigger("miAppendImage");
    ASSERT_EQ(project->FrameCount(), 2);

    int layoutFrames = 0;
    // The dialog's frame count is read before rows is changed, to check what the window passed in.
    AnswerNext<TDlgAnimStripLayout>([&](TDlgAnimStripLayout& d) {
        layoutFrames = d.Result().frames;
        d.rows->setValue(2);
    });
    // Saving a strip writes the bitmap and the layout file strip.asd beside it, and both are
    // checked below.
    dialogs->saveFilterWith = "AnimStrip Bitmap";
    dialogs->saves = {QPath("strip")};
    Trigger("SaveAnimation2");
    EXPECT_EQ(layoutFrames, 2);
    ASSERT_TRUE(fs::exists(Path("strip.bmp")));
    // Compared byte for byte; the literal has embedded zero bytes, so its length of 8 is given
    // explicitly.
    EXPECT_EQ(FileBytes(Path("strip.asd")), std::string("ASDE\x01\x00\x02\x00", 8));
    EXPECT_EQ(project->animationStripRows, 2);

    // Without the layout file, loading the strip has to ask for its grid through
    // TDlgAnimStripSize.
    fs::remove(Path("strip.asd"));
    QString shown;
    AnswerNext<TDlgAnimStripSize>([&](TDlgAnimStripSize& d) {
        d.rows->setValue(2);
        // Read after rows is set, so `shown` is the dialog's answer for a grid of two rows.
        shown = d.frames->text() + " " + d.frameSize->text();
    });
    dialogs->opens = {QPath("strip.bmp")};
    dialogs->quantize = {TQuantizeSettings{false, 256, true}}; // two palettes made a true-colour strip
    Trigger("LoadAnimation1");
    EXPECT_EQ(shown, "2 5 x 4");
    ASSERT_NE(Current(), project);
    EXPECT_EQ(Current()->FrameCount(), 2);

    // The compressor options are global; the copy is put back after the save so later tests see
    // them unchanged.
    const TAviCompressorOptions kept = AviCompressorOptions();
    // Index 1 of the form list shows up below as the handler of Rgb32, stored in the presets.
    AnswerNext<TDlgAviCompressor>([](TDlgAviCompressor& d) { d.form->setCurrentIndex(1); });
    dialogs->saveFilterWith = "AVI";
    dialogs->saves = {QPath("walk")};
    Trigger("SaveAnimation2");
    EXPECT_TRUE(fs::exists(Path("walk.avi")));
    EXPECT_EQ(form->Settings().presets.AVICO_fccHandler, int(AviHandlerOfForm(TAviForm::Rgb32)));
    AviCompressorOptions() = kept;
    // The whole sequence of saves and loads must finish without any error message.
    EXPECT_TRUE(services.messages.Errors().empty());
}

// The dialogs refuse OK for what the accessors would refuse, with the accessors' message, and show the
// frames and frame size (or "No match." and "---") as the grid changes.
TEST(FormatDialogs, StripDialogsShowTheGridAndRefuseMisfits) {
    testing::OffscreenApplication("format_dialogs");
    testing::FakeServices services;
    // The strip is 96 x 32 and starts as a single frame. With 5 columns, 96 / 5 leaves a
    // remainder, so there is no match; with 3 columns, 96 / 3 = 32 gives 3 frames of 32 x 32.
    TDlgAnimStripSize size(TStripSizeQuery{96, 32, 1, 1});
    EXPECT_EQ(size.frames->text() + " " + size.frameSize->text(), "1 96 x 32");
    size.columns->setValue(5);
    EXPECT_EQ(size.frames->text() + " " + size.frameSize->text(), "No match. ---");
    EXPECT_FALSE(size.TryAccept());
    ASSERT_EQ(services.messages.Errors().size(), 1u);
    // Only the first 31 characters of the message are compared.
    EXPECT_EQ(services.messages.Errors()[0].substr(0, 31), "The AnimStrip Sizes (Width, Hei");
    size.columns->setValue(3);
    EXPECT_EQ(size.frames->text() + " " + size.frameSize->text(), "3 32 x 32");
    EXPECT_TRUE(size.TryAccept());
    EXPECT_EQ(size.Result().columns, 3);

    // Ten frames: 3 rows need 4 columns, shown as "4 x 3", but 10 is not a multiple of 3, so OK is
    // refused; 2 rows give "5 x 2" and are accepted.
    TDlgAnimStripLayout layout(TStripLayoutQuery{10, 1});
    layout.rows->setValue(3);
    EXPECT_EQ(layout.grid->text(), "4 x 3");
    EXPECT_FALSE(layout.TryAccept());
    EXPECT_EQ(services.messages.Errors().back(),
              "The Number of Animation frames must be a multiple of the selcted Number of rows!");
    layout.rows->setValue(2);
    EXPECT_EQ(layout.grid->text(), "5 x 2");
    EXPECT_TRUE(layout.TryAccept());

    TAviCompressorOptions options;
    // The Rle8 form enables the key-frame field; choosing index 0 switches to Rgb24, which
    // disables the field and changes the handler.
    options.handler = AviHandlerOfForm(TAviForm::Rle8);
    options.keyFrameEvery = 12;
    TDlgAviCompressor compressor(options);
    EXPECT_TRUE(compressor.keyFrameEvery->isEnabled());
    EXPECT_EQ(compressor.Result().keyFrameEvery, 12);
    compressor.form->setCurrentIndex(0);
    EXPECT_FALSE(compressor.keyFrameEvery->isEnabled());
    EXPECT_EQ(compressor.Result().handler, AviHandlerOfForm(TAviForm::Rgb24));
}

} // namespace
} // namespace quillet
