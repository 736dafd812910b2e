// The main window on the offscreen platform, its small state helpers, and the hand-over between two
// real processes.
#include "base/texts.h"
#include "base/version.h"
#include "drawing/brush.h"
#include "drawing/framework.h"
#include "drawing/tool_state.h"
#include "formats/palette_files.h"
#include "model/project_manager.h"
#include "shell/app/help.h"
#include "shell/app/mainwindow.h"
#include "shell/app/single_instance.h"
#include "shell/app/startup_ui.h"
#include "shell/canvas/canvas_view.h"
#include "shell/canvas/fullscreen_window.h"
#include "shell/canvas/magnify_window.h"
#include "shell/core/main_state.h"
#include "shell/core/playback.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/settings_ui/preferences.h"
#include "support/fakes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace quillet {
namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "mainwin_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing Qt down among the other exit handlers crashes once QTest made its
    // input devices.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Every load fails with a text naming the path, and records what it was asked to read.
class RecordingIo final : public IProjectIo {
public:
    std::vector<std::string> claimed;
    FileClaim Claim(const std::string& path) override {
        claimed.push_back(path);
        return FileClaim::Image;
    }
    std::string LoadAnimation(const std::string&, TProject&) override { return {}; }
    std::string LoadImage(const std::string&, TProject&) override { return {}; }
    std::string LoadProject(const std::string&, TProject&) override { return {}; }
    std::string SaveProject(const TProject&, const std::string&) override { return {}; }
    std::string SaveAnimation(const TProject&, const std::string&) override { return {}; }
    std::string SaveImage(const TProject&, const std::string&) override { return {}; }
    std::string LoadBrushContainer(const std::string&) override { return {}; }
    std::string SaveBrushContainer(const std::string&) override { return {}; }
};

// A main window whose settings and session live in a temporary folder.
struct FormFixture {
    QTemporaryDir dir;
    testing::FakeServices services;
    RecordingIo* io = nullptr;
    std::unique_ptr<TMainForm> form;
    // `ini`: settings the window finds at start.
    // `recordIo`: a layer that records what it was asked to open; otherwise the real one.
    explicit FormFixture(const QString& ini = {}, bool recordIo = false) : recording(recordIo) {
        App();
        if (!ini.isEmpty()) {
            QFile file(dir.filePath("settings.ini"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(ini.toUtf8());
        }
        Open();
    }
    // A new window on the same settings and session, as at the next start.
    void Open() {
        form.reset();
        MainFormOptions options;
        options.settingsFile = dir.filePath("settings.ini");
        options.sessionFile = dir.filePath("session.cfg");
        std::unique_ptr<RecordingIo> layer;
        if (recording) {
            layer = std::make_unique<RecordingIo>();
            io = layer.get();
        }
        form = std::make_unique<TMainForm>(options, std::move(layer));
    }
    // A real picture in the temporary folder.
    std::string Picture(const char* name) {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(dir.filePath(name), "PNG"));
        return dir.filePath(name).toStdString();
    }
    bool recording = false;
};

TEST(MainForm, MenuBarHoldsTheCommandTable) {
    FormFixture f;
    QStringList top;
    for (QAction* a : f.form->menuBar()->actions())
        top << a->objectName();
    EXPECT_EQ(top, (QStringList{"File1", "menuEdit", "Brush1", "Mode1", "Frame1", "Animation3", "miLayers",
                                "Palette1", "menuMask", "menuProcessing", "miTileMapping", "PluginsMenu",
                                "Options1", "Help1", "Shortcuts1"}));
    EXPECT_FALSE(f.form->Command("Shortcuts1")->isVisible());
    // Items by name, with captions and factory keys, including those nested in submenus.
    struct Row {
        const char* name;
        const char* caption;
        const char* key;
    };
    for (const Row& r :
         {Row{"New1", "&New Project...", "Ctrl+N"}, Row{"miAppendImage", "Append Image...", ""},
          Row{"N90Degrees1", "90° &CCW", "Z"}, Row{"SpaceHide", "Hide/Display Windows", "Space"},
          Row{"z10", "1:10", "Ctrl+0"}, Row{"Exit1", "&Exit", ""}}) {
        SCOPED_TRACE(r.name);
        QAction* a = f.form->Command(r.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption));
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), r.key);
    }
}

TEST(MainForm, ProjectStateDrivesEnablingTitleAndTabs) {
    FormFixture f;
    const QString appTitle = QString::fromStdString(Text("STRING_CONST.100C"));
    auto enabled = [&](const char* name) { return f.form->Command(name)->isEnabled(); };
    EXPECT_EQ(f.form->windowTitle(), appTitle);
    EXPECT_FALSE(enabled("menuEdit"));
    EXPECT_FALSE(enabled("miCloseProject"));
    EXPECT_TRUE(enabled("File1"));
    EXPECT_TRUE(enabled("New1"));
    EXPECT_FALSE(f.form->ToolWindow("Toolbox")->isEnabled());

    f.form->Command("New1")->trigger();
    f.form->NewProject(32, 16, 3, false);
    EXPECT_TRUE(enabled("menuEdit"));
    EXPECT_TRUE(enabled("miCloseProject"));
    EXPECT_FALSE(enabled("PluginsMenu")); // no external tools
    EXPECT_TRUE(enabled("Play1"));        // three frames
    EXPECT_TRUE(f.form->ToolWindow("Toolbox")->isEnabled());
    EXPECT_EQ(f.form->Tabs()->count(), 2);
    EXPECT_EQ(f.form->Tabs()->currentIndex(), 1);
    EXPECT_EQ(f.form->windowTitle(), appTitle + " : Untitled 2");

    // Dragging the second tab to the front moves the project in the list.
    f.form->Tabs()->moveTab(1, 0);
    EXPECT_EQ(f.form->Workspace().Projects()[0]->FrameCount(), 3);
    f.form->Command("NextProject1")->trigger();
    EXPECT_EQ(f.form->Workspace().Current()->FrameCount(), 1);
    EXPECT_EQ(f.form->Tabs()->currentIndex(), 1);

    f.form->Command("miCloseProject")->trigger();
    f.form->Command("miCloseProject")->trigger();
    EXPECT_TRUE(f.form->Workspace().Projects().empty());
    EXPECT_EQ(f.form->Projects().Count(), 0);
    EXPECT_FALSE(enabled("menuEdit"));
    EXPECT_EQ(f.form->windowTitle(), appTitle);
    EXPECT_FALSE(f.form->Tabs()->isVisibleTo(f.form.get()));
}

TEST(MainForm, ColourCommandsAndWheelWrap) {
    FormFixture f;
    f.form->NewProject();
    ColourPairs& c = f.form->Colours();
    // The pair starts as the palette's white and black.
    const TPalette& palette = f.form->Palette();
    EXPECT_EQ(c.Colour().foreground, palette.NearestColor(255, 255, 255));
    EXPECT_EQ(palette.GetColorPacked(c.Colour().background) & 0xFFFFFF, 0u);
    c.InUse(false).foreground = 255;
    f.form->findChild<QComboBox*>("ComboBoxMouseWheel")->setCurrentIndex(int(WheelOption::SwitchColor));
    f.form->ApplyWheel(120);
    EXPECT_EQ(c.Colour().foreground, 0);
    f.form->ApplyWheel(-240);
    EXPECT_EQ(c.Colour().foreground, 254);
    f.form->Command("SelectNextColor1")->trigger();
    f.form->Command("shortcutSwapForegroungBackgroundColor")->trigger();
    EXPECT_EQ(c.Colour().foreground, 0);
    EXPECT_EQ(c.Colour().background, 255);
}

TEST(MainForm, EscapeCancelsWhileAGaugeShows) {
    FormFixture f;
    f.form->show();
    IProgress& progress = f.form->Progress();
    auto* gauge = f.form->findChild<QProgressBar*>("Gauge");
    EXPECT_FALSE(progress.Cancelled());
    QTest::keyClick(f.form.get(), Qt::Key_Escape); // no gauge: not a cancel
    EXPECT_FALSE(progress.Cancelled());
    progress.SetPercent(10);
    EXPECT_TRUE(gauge->isVisible());
    progress.SetPercent(11); // moved by less than 3: not redrawn
    EXPECT_EQ(gauge->value(), 10);
    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    EXPECT_TRUE(progress.Cancelled());
    progress.SetPercent(0);
    EXPECT_FALSE(gauge->isVisible());
    EXPECT_FALSE(progress.Cancelled());
}

TEST(MainForm, FirstRunLayoutStoredAsBothSetsWithoutMarkingItManual) {
    FormFixture f;
    f.form->StartUp();
    QTest::qWait(50);
    QSettings s(f.dir.filePath("settings.ini"), QSettings::IniFormat);
    EXPECT_TRUE(s.contains("Windows/AnimWinLeft"));
    EXPECT_NE(s.value("Windows/AnimWinLeft").toInt(), -300);
    EXPECT_TRUE(s.contains("Windows/Zoom_AnimWinLeft"));
    EXPECT_EQ(s.value("Options/windowPosManuallyStored", 0).toInt(), 0);
    // The tool windows float over the free client area only: none covers the tab row or the panels.
    QWidget* tabRow = f.form->findChild<QWidget*>("PanelProjectControl");
    const QRect tabRowRect(tabRow->mapToGlobal(QPoint(0, 0)), tabRow->size());
    for (const char* dock : {"Toolbox", "AnimationWindow", "BrushForms", "DlgFloatingPalette"}) {
        QDockWidget* window = f.form->ToolWindow(dock);
        EXPECT_TRUE(window->isVisible()) << dock;
        EXPECT_TRUE(window->isFloating()) << dock;
        EXPECT_FALSE(window->frameGeometry().intersects(tabRowRect)) << dock;
        EXPECT_GE(window->frameGeometry().top(), tabRowRect.bottom()) << dock;
    }
    // The first project shows the magnify window in the middle, between the toolbox and the column.
    f.form->NewProject(8, 8, 1, false);
    QDockWidget* magnify = f.form->ToolWindow("magnifyWindow");
    ASSERT_TRUE(magnify->isVisible());
    EXPECT_GT(magnify->frameGeometry().left(), f.form->ToolWindow("Toolbox")->frameGeometry().right());
    EXPECT_LT(magnify->frameGeometry().right(),
              f.form->ToolWindow("AnimationWindow")->frameGeometry().left());
    EXPECT_GT(magnify->width(), f.form->width() / 2);
    EXPECT_GE(magnify->y(), tabRowRect.bottom());
    f.form->SaveLayout(false);
    s.sync();
    EXPECT_EQ(s.value("Options/windowPosManuallyStored").toInt(), 1);
}

// The next start restores the stored layout before any project is open: the tool windows stored as
// visible come back (they used to stay hidden until restarted with a project already current).
TEST(MainForm, StoredLayoutShowsTheToolWindowsAtTheNextStart) {
    FormFixture f;
    f.form->StartUp();
    QTest::qWait(20);
    f.form->ToolWindow("BrushForms")->hide();
    f.form->SaveLayout(false);
    f.Open();
    f.form->StartUp();
    QTest::qWait(20);
    for (const char* dock : {"Toolbox", "AnimationWindow", "DlgFloatingPalette"})
        EXPECT_TRUE(f.form->ToolWindow(dock)->isVisible()) << dock;
    EXPECT_FALSE(f.form->ToolWindow("BrushForms")->isVisible()) << "stored as hidden";
}

TEST(MainForm, CloseWritesTheSessionAndRefusesWhileAPluginRuns) {
    FormFixture f;
    f.form->show();
    const std::string picture = f.Picture("a.png");
    f.form->Workspace().OpenPath(picture);
    f.form->SetExternalToolRunning(true);
    EXPECT_FALSE(f.form->close());
    f.form->SetExternalToolRunning(false);
    EXPECT_TRUE(f.form->close());
    QFile session(f.dir.filePath("session.cfg"));
    ASSERT_TRUE(session.open(QIODevice::ReadOnly));
    EXPECT_TRUE(session.readAll().contains(QByteArray("project.image.0=") + picture.c_str()));
}

TEST(MainForm, NewProjectTakesTheStoredDefaults) {
    FormFixture f("[Presets]\nNew_Width=40\nNew_Height=30\nNew_FrameCount=2\ndefaultBGColor=7\n"
                  "[Preferences]\nDefaultZoom=4\nuseFps=1\nredBits=5\n");
    const int black = f.form->Colours().Colour().background;
    f.form->Command("New1")->trigger();
    TProject* p = f.form->Workspace().Current();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Width(), 40);
    EXPECT_EQ(p->Height(), 30);
    EXPECT_EQ(p->FrameCount(), 2);
    EXPECT_EQ(p->lastFrame, 2);
    EXPECT_EQ(p->zoomLevel, 4.0f);
    EXPECT_TRUE(p->useFps);
    EXPECT_EQ(p->depths.redBits, 5);
    EXPECT_FALSE(p->IsModified());
    EXPECT_EQ(p->DisplayName(), Text("STRING_CONST.UNTITLED") + " 1");
    // Every frame is cleared to the background in use and given the current palette and 40 ms.
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const TFrame* frame = p->ColorFrame(n);
        EXPECT_EQ(frame->GetPixel(0, 0), black);
        EXPECT_EQ(frame->GetPixel(39, 29), black);
        EXPECT_EQ(frame->Palette(), f.form->Palette().GetEntries());
        EXPECT_EQ(p->FrameTime(n), 40);
    }
    // Afterwards the background swatch takes the stored default.
    EXPECT_EQ(f.form->Colours().Colour().background, 7);

    // A change of the modified flag shows in the tab and the title at once.
    p->SetModified(true);
    EXPECT_TRUE(f.form->Tabs()->tabText(0).endsWith("*"));
    EXPECT_TRUE(f.form->windowTitle().endsWith("*"));
}

// The stored working folder becomes the current one at start-up; the one current at the end is stored.
TEST(MainForm, WorkDirIsTheFolderTheProgramWorksIn) {
    const QString before = QDir::currentPath();
    QTemporaryDir work, later;
    FormFixture f("[Directories]\nWorkDir=" + work.path() + "\n");
    f.form->StartUp();
    EXPECT_EQ(QDir::currentPath(), QDir(work.path()).canonicalPath());
    ASSERT_TRUE(QDir::setCurrent(later.path()));
    EXPECT_TRUE(f.form->close()); // the settings are written as the window closes
    QSettings stored(f.dir.filePath("settings.ini"), QSettings::IniFormat);
    EXPECT_EQ(QDir(stored.value("Directories/WorkDir").toString()).canonicalPath(),
              QDir(later.path()).canonicalPath());
    QDir::setCurrent(before);
}

TEST(MainForm, DefaultPaletteFileGoesToNewProjects) {
    QTemporaryDir dir;
    TPaletteEntries custom{};
    for (int i = 0; i < 256; ++i)
        custom[size_t(i)] = {uint8_t(255 - i), uint8_t(i), 7, 0};
    const QString good = dir.filePath("custom.pal");
    {
        std::vector<uint8_t> bytes = EncodePaletteFile(PaletteFileKind::Riff, custom);
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    FormFixture f("[Preferences]\nDefaultPalette=" + good + "\n");
    EXPECT_TRUE(f.services.messages.Errors().empty());
    EXPECT_EQ(f.form->DefaultPalette(), custom);
    f.form->NewProject(4, 4, 1, false);
    // The frame keeps the colours (it marks the entries in use in the flag bytes).
    const TPaletteEntries& given = f.form->Workspace().Current()->ColorFrame(1)->Palette();
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(given[i].red, custom[i].red) << i;
        ASSERT_EQ(given[i].green, custom[i].green) << i;
        ASSERT_EQ(given[i].blue, custom[i].blue) << i;
    }

    // An unreadable file is reported and the palette of new projects stays as it was.
    EXPECT_FALSE(f.form->LoadDefaultPalette(dir.filePath("missing.pal")).empty());
    EXPECT_EQ(f.form->DefaultPalette(), custom);
}

TEST(MainForm, NewProjectRefusedForLackOfMemoryAddsNothing) {
    FormFixture f;
    f.services.memory.freeBytes = 1000;
    EXPECT_FALSE(f.form->NewProject(100, 100, 1, false));
    EXPECT_EQ(f.form->Projects().Count(), 0);
    EXPECT_EQ(f.form->Workspace().Current(), nullptr);
    EXPECT_EQ(f.services.messages.Errors(), std::vector<std::string>{Text("STRING_CONST.000D")});
    // Sizes the frames cannot take are refused the same way, not created as a fallback size.
    f.services.memory.freeBytes = uint64_t(8) << 30;
    EXPECT_FALSE(f.form->NewProject(40000, 10, 1, false));
    EXPECT_EQ(f.form->Projects().Count(), 0);
    EXPECT_EQ(f.services.messages.Errors().back(), Text("STRING_CONST.000D"));
}

TEST(MainForm, SettingsSurviveARestart) {
    FormFixture f("[Directories]\nRecentFile0=/r/new.png\nRecentFile1=/r/old.flc\n");
    EXPECT_EQ(f.form->Workspace().Recent().Entries(), (std::vector<std::string>{"/r/new.png", "/r/old.flc"}));
    auto* wheel = f.form->findChild<QComboBox*>("ComboBoxMouseWheel");
    wheel->setCurrentIndex(int(WheelOption::SwitchFrame));
    const std::string third = f.Picture("third.png");
    f.form->Workspace().OpenPath(third);
    f.form->show();
    ASSERT_TRUE(f.form->close());

    QSettings s(f.dir.filePath("settings.ini"), QSettings::IniFormat);
    EXPECT_EQ(s.value("Directories/RecentFile0").toString(), QString::fromStdString(third));
    EXPECT_EQ(s.value("Preferences/mouseWheelOption").toInt(), int(WheelOption::SwitchFrame));
    // Not stored by the user: the layout at exit becomes the normal layout.
    EXPECT_TRUE(s.contains("Windows/MainWidth"));
    EXPECT_EQ(s.value("Options/windowPosManuallyStored", 0).toInt(), 0);

    f.Open();
    EXPECT_EQ(f.form->Workspace().Recent().Entries(),
              (std::vector<std::string>{third, "/r/new.png", "/r/old.flc"}));
    EXPECT_EQ(f.form->findChild<QComboBox*>("ComboBoxMouseWheel")->currentIndex(),
              int(WheelOption::SwitchFrame));
    EXPECT_EQ(f.form->Settings().app.mouseWheelOption, int(WheelOption::SwitchFrame));
}

TEST(MainForm, PreferencesConfirmedAreAppliedAndWritten) {
    FormFixture f;
    ASSERT_FALSE(f.form->Settings().prefs.NewOnStartup);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TPreferencesDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen = true;
        TPreferencesValues values = dialog->Values();
        values.prefs.NewOnStartup = true;
        values.app.DefaultZoom = 3;
        dialog->Load(values);
        emit dialog->okRequested();
    });
    f.form->Command("Preferences1")->trigger();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(f.form->Settings().prefs.NewOnStartup);
    EXPECT_EQ(f.form->Settings().app.DefaultZoom, 3);
    QSettings s(f.dir.filePath("settings.ini"), QSettings::IniFormat);
    EXPECT_EQ(s.value("Preferences/NewOnStartup").toInt(), 1);
    f.form->NewProject();
    EXPECT_EQ(f.form->Workspace().Current()->zoomLevel, 3.0f);
}

// ---- start-up pieces, wheel routing, full screen, help ----

TEST(MainForm, StartupTipsFollowTheSetting) {
    struct Row {
        const char* ini;
        bool shown;
    };
    for (const Row& r : {Row{"[Preferences]\nshowStartupTips=1\n", true},
                         Row{"[Preferences]\nshowStartupTips=0\n", false}}) {
        SCOPED_TRACE(r.ini);
        FormFixture f(r.ini);
        // A splash still up holds the tips back; it goes at the first idle moment.
        auto* splash = new TIntroForm;
        splash->show();
        f.form->SetSplash(splash);
        QPointer<TIntroForm> watch(splash);
        f.form->StartUp();
        const bool appeared =
            QTest::qWaitFor([&] { return f.form->findChild<TDlgStartupTips*>() != nullptr; }, r.shown ? 2000 : 300);
        EXPECT_EQ(appeared, r.shown);
        EXPECT_TRUE(!watch || !watch->isVisible());
        auto* tips = f.form->findChild<TDlgStartupTips*>();
        ASSERT_EQ(tips != nullptr, r.shown);
        if (!tips) continue;
        EXPECT_TRUE(tips->isVisible());
        EXPECT_TRUE(tips->isModal());
        // Unticking the start-up choice is kept for the next start.
        tips->findChild<QCheckBox*>("cbShowAtStartup")->setChecked(false);
        tips->reject();
        EXPECT_FALSE(f.form->Settings().app.showStartupTips);
    }
}

TEST(MainForm, WheelRoutesByTheChosenAction) {
    FormFixture f;
    f.form->show();
    ASSERT_TRUE(f.form->NewProject(64, 48, 8, false));
    TEditorWiring* wiring = f.form->Wiring();
    ASSERT_NE(wiring, nullptr);
    TZBrush& brush = wiring->Brush();
    TProject* project = f.form->Workspace().Current();
    TdrawingAreaFrame* magnify = wiring->Magnify()->View();
    auto* combo = f.form->findChild<QComboBox*>("ComboBoxMouseWheel");
    auto* scroll = f.form->findChild<QScrollBar*>("ScrollBar");
    ASSERT_TRUE(brush.SetBrushSize(2, 2, 3));

    struct Row {
        WheelOption option;
        int delta;
        // What the wheel should have changed: the current frame, the zoom slider, the brush size and
        // the brush frame.
        int frame, zoomPosition, brushWidth, brushFrame;
    };
    const int zoom = magnify->Geometry().zoomPosition;
    const Row rows[] = {
        {WheelOption::SwitchFrame, 360, 4, zoom, 2, 1},                // three steps on
        {WheelOption::SwitchFrame, -1200, 1, zoom, 2, 1},              // the scroll bar clamps at 1
        {WheelOption::Zoom, 240, 1, zoom + 2, 2, 1},                   // two slider steps
        {WheelOption::Zoom, -120, 1, zoom + 1, 2, 1},                  // and one back
        {WheelOption::SwitchAnimBrushFrame, 120, 1, zoom + 1, 2, 2},   // the brush's next frame
        {WheelOption::SwitchAnimBrushFrame, -240, 1, zoom + 1, 2, 3},  // wraps below 1
        {WheelOption::BrushSize, 240, 1, zoom + 1, 4, 1},              // the longer side grows a pixel a step
        {WheelOption::BrushSize, -1200, 1, zoom + 1, 1, 1},            // never below one pixel
        {WheelOption::SwitchFrame, 60, 1, zoom + 1, 1, 1},             // less than a notch does nothing
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << int(r.option) << " " << r.delta);
        combo->setCurrentIndex(int(r.option));
        f.form->ApplyWheel(r.delta);
        EXPECT_EQ(project->CurrentFrame(), r.frame);
        EXPECT_EQ(scroll->value(), r.frame);
        EXPECT_EQ(magnify->Geometry().zoomPosition, r.zoomPosition);
        EXPECT_EQ(brush.Width(), r.brushWidth);
        EXPECT_EQ(brush.Height(), r.brushWidth);
        if (r.option == WheelOption::SwitchAnimBrushFrame) {
            EXPECT_EQ(brush.CurrentFrame(), r.brushFrame);
        }
    }
    // A wheel event turned over the toolbox is the shell's, not the toolbox's.
    QDockWidget* toolbox = f.form->ToolWindow("Toolbox");
    toolbox->show();
    combo->setCurrentIndex(int(WheelOption::SwitchFrame));
    QWheelEvent wheel(QPointF(5, 5), toolbox->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(toolbox, &wheel);
    EXPECT_EQ(project->CurrentFrame(), 2);
}

TEST(MainForm, FullScreenEntersAndLeaves) {
    FormFixture f;
    f.form->show();
    QAction* fullScreen = f.form->Command("miFullScreen");
    fullScreen->trigger(); // no project: nothing to show
    EXPECT_EQ(f.form->FullScreen(), nullptr);

    ASSERT_TRUE(f.form->NewProject(40, 30, 2, false));
    TProject* project = f.form->Workspace().Current();
    TdrawingAreaFrame* magnify = f.form->Wiring()->Magnify()->View();
    magnify->SetZoom(3.0, TPoint{20, 15});
    fullScreen->trigger();
    QPointer<TfullScreenMagnifyWindow> window = f.form->FullScreen();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->View()->Project(), project);
    EXPECT_FLOAT_EQ(window->View()->Geometry().zoom, magnify->Geometry().zoom);
    // It shows the tool's pointer shape, and follows a change of tool.
    auto sameCursor = [&] {
        const QCursor a = window->View()->PaintBox()->cursor(), b = magnify->PaintBox()->cursor();
        return a.shape() == b.shape() && a.hotSpot() == b.hotSpot() &&
               a.pixmap().toImage() == b.pixmap().toImage();
    };
    EXPECT_TRUE(sameCursor());
    const QImage freehandShape = window->View()->PaintBox()->cursor().pixmap().toImage();
    f.form->Wiring()->Tools().SetToolState(kToolFill);
    EXPECT_TRUE(sameCursor());
    EXPECT_NE(window->View()->PaintBox()->cursor().pixmap().toImage(), freehandShape);
    // The wheel there zooms the full-screen view, not the magnify window.
    f.form->findChild<QComboBox*>("ComboBoxMouseWheel")->setCurrentIndex(int(WheelOption::Zoom));
    const int fullZoom = window->View()->Geometry().zoomPosition;
    const int magnifyZoom = magnify->Geometry().zoomPosition;
    f.form->ApplyWheel(120, QPoint(-10000, -10000), window);
    EXPECT_EQ(window->View()->Geometry().zoomPosition, fullZoom + 1);
    EXPECT_EQ(magnify->Geometry().zoomPosition, magnifyZoom);

    // Escape leaves.
    QTest::keyClick(window->View(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(f.form->FullScreen(), nullptr);

    // The command toggles; closing the project takes the full-screen window with it.
    fullScreen->trigger();
    ASSERT_NE(f.form->FullScreen(), nullptr);
    fullScreen->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.form->FullScreen(), nullptr);
    fullScreen->trigger();
    window = f.form->FullScreen();
    ASSERT_NE(window, nullptr);
    f.form->Workspace().CloseProject(project);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    // Only while the project is idle.
    ASSERT_TRUE(f.form->NewProject(8, 8, 3, false));
    ASSERT_TRUE(f.form->Wiring()->Play(TPlayMode::LoopForward));
    EXPECT_FALSE(f.form->ToggleFullScreen());
    f.form->Wiring()->StopPlayback();
    EXPECT_TRUE(f.form->ToggleFullScreen());
    f.form->ToggleFullScreen();
}

// Records the pages the help asks the browser for.
struct HelpRecorder {
    QTemporaryDir dir;
    QStringList opened;
    explicit HelpRecorder(THelpDesk& help) {
        for (const char* page : {"Workspace.htm", "Toolbox.htm", "index.htm"}) {
            QFile file(dir.filePath(page));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        help.SetFolder(dir.path());
        help.SetOpener([this](const QUrl& url) {
            opened << QFileInfo(url.toLocalFile()).fileName();
            return true;
        });
    }
};

TEST(MainForm, HelpPagesByWindowAndTheAboutBoxInstead) {
    FormFixture f;
    f.form->show();
    HelpRecorder help(f.form->Help());
    QDockWidget* toolbox = f.form->ToolWindow("Toolbox");
    toolbox->show();
    QTest::keyClick(f.form.get(), Qt::Key_F1);
    QTest::keyClick(toolbox, Qt::Key_F1);
    QTest::keyClick(f.form.get(), Qt::Key_F1, Qt::ShiftModifier); // a shortcut key, not help
    f.form->Command("Contenst1")->trigger();
    EXPECT_EQ(help.opened, (QStringList{"Workspace.htm", "Toolbox.htm", "index.htm"}));
    EXPECT_EQ(f.form->findChild<TAboutBox*>(), nullptr);

    // No page for the brush container here, and no search page shipped: the About box answers.
    QTest::keyClick(f.form->ToolWindow("BrushForms"), Qt::Key_F1);
    auto* about = f.form->findChild<TAboutBox*>();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->findChild<QLabel*>("ProductName")->text(), QString::fromStdString(Text("STRING_CONST.100C")));
    EXPECT_TRUE(about->findChild<QLabel*>("Version")->text().contains(kVersion));
    f.form->Command("Search1")->trigger(); // the open box comes forward, no second one
    EXPECT_EQ(f.form->findChildren<TAboutBox*>().size(), 1);
    about->accept();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.form->Command("About1")->trigger();
    EXPECT_NE(f.form->findChild<TAboutBox*>(), nullptr);
}

// ---- plain state ----

TEST(MainState, WheelStepsAndFrames) {
    EXPECT_EQ(WheelSteps(240), 2);
    EXPECT_EQ(WheelSteps(-120), -1);
    EXPECT_EQ(WheelSteps(0xFF88), -1); // a 16-bit negative delta
    EXPECT_EQ(WheelSteps(60), 0);
    EXPECT_EQ(StepFrame(1, 5, -3), 1);
    EXPECT_EQ(StepFrame(4, 5, 3), 5);
    EXPECT_EQ(StepFrame(2, 5, 2), 4);
}

TEST(MainState, WheelAnchorMovesOnlyPastTwoPixels) {
    WheelAnchor anchor;
    struct Row {
        int x, y;
        bool recompute;
    };
    // Each position is compared with the one before it, so a slow drift never moves the anchor.
    for (const Row& r : {Row{100, 100, true}, Row{102, 98, false}, Row{104, 100, false}, Row{107, 100, true},
                         Row{107, 97, true}, Row{107, 97, false}}) {
        SCOPED_TRACE(::testing::Message() << r.x << "," << r.y);
        EXPECT_EQ(anchor.NeedsUpdate(r.x, r.y), r.recompute);
    }
    anchor.Forget();
    EXPECT_TRUE(anchor.NeedsUpdate(107, 97));
}

TEST(MainState, HideDisplayRestoresOnlyWhatItHid) {
    HideDisplayState state;
    // animation, toolbox, palette, brushes, info, control
    std::array<bool, kHideGroups> visible{true, true, false, true, true, true};
    std::array<bool, kHideGroups> which{false, false, true, true, false, true};
    auto hidden = state.Toggle(visible, which);
    EXPECT_EQ(hidden, (std::array<bool, kHideGroups>{true, true, false, false, true, false}));
    hidden[0] = false; // the user closed the animation window meanwhile
    auto shown = state.Toggle(hidden, which);
    EXPECT_EQ(shown, (std::array<bool, kHideGroups>{false, true, false, true, true, true}));
}

TEST(MainState, AlphaPairStartsFromTheAlphaDepth) {
    ColourPairs c;
    c.InitAlpha(4);
    EXPECT_EQ(c.Alpha().foreground, 15);
    c.InitAlpha(8); // only the first alpha project sets it
    EXPECT_EQ(c.Alpha().foreground, 15);
    c.Flip(true);
    EXPECT_EQ(c.Alpha().foreground, 0);
    EXPECT_EQ(c.Colour().foreground, 255);
}

TEST(MainState, ModalOperationLocksMenusAndTabs) {
    EnablingInput in;
    in.hasProject = true;
    in.frameCount = 1;
    in.externalTools = 2;
    auto e = ComputeEnabling(in);
    EXPECT_TRUE(e["PluginsMenu"]);
    EXPECT_FALSE(e["AnimationControls"]);
    in.modalRunning = true;
    e = ComputeEnabling(in);
    for (const char* name : {"File1", "menuEdit", "PluginsMenu", "Tabs", "Toolbox"})
        EXPECT_FALSE(e[name]) << name;
    EXPECT_TRUE(e["Options1"]);
}

// While playing, the menus that change the project wait; Exit, the views and Stop stay reachable.
TEST(MainState, PlaybackLocksEditingMenus) {
    EnablingInput in;
    in.hasProject = true;
    in.frameCount = 3;
    in.externalTools = 1;
    in.idle = false;
    auto e = ComputeEnabling(in);
    for (const char* name : {"menuEdit", "Brush1", "Mode1", "Frame1", "Palette1", "menuProcessing", "menuMask",
                             "miLayers", "miTileMapping", "PluginsMenu", "Toolbox"})
        EXPECT_FALSE(e[name]) << name;
    for (const char* name : {"File1", "Options1", "Animation3", "AnimationControls", "Tabs"})
        EXPECT_TRUE(e[name]) << name;
    in.idle = true;
    e = ComputeEnabling(in);
    EXPECT_TRUE(e["menuEdit"]);
    EXPECT_TRUE(e["Brush1"]);
}

TEST(MainState, DefaultLayoutAndPullOnScreen) {
    DefaultLayout d = ComputeDefaultLayout(1004, 700, 40, 30, 26, 60, 300);
    // c = (1004-4)/5 = 200; H' = 700 - 96 - 4 = 600; stacked = (600-250)/2 = 175
    EXPECT_EQ(d.toolbox, (WindowRect{2, 42, 60, 300}));
    EXPECT_EQ(d.animation, (WindowRect{802, 0, 200, 175}));
    EXPECT_EQ(d.brushes, (WindowRect{802, 175, 200, 175}));
    EXPECT_EQ(d.palette, (WindowRect{802, 350, 200, 250}));
    EXPECT_EQ(d.magnify, (WindowRect{60, 0, 1004 - 200 - 2 - 2 - 60, 600}));
    EXPECT_EQ(PullOnScreen({10, 2000, 100, 50}, 1920, 1080, 500, 400), (WindowRect{10, 375, 100, 50}));
    EXPECT_EQ(PullOnScreen({-5, 10, 100, 50}, 1920, 1080, 500, 400), (WindowRect{450, 10, 100, 50}));
    EXPECT_EQ(PullOnScreen({1900, 1030, 100, 50}, 1920, 1080, 500, 400), (WindowRect{450, 375, 100, 50}));
}

// ---- two processes ----

// Runs the real program as a second instance and waits while this process keeps serving.
int RunSecondInstance(const QStringList& args, const QString& folder, const QString& runtime) {
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QUILLET_QUIT_AT_IDLE", "1"); // if it wrongly started as an editor, it ends at once
    env.insert("XDG_CONFIG_HOME", folder);
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(folder);
    QEventLoop loop;
    QObject::connect(&second, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    second.start(QUILLET_BIN, args);
    loop.exec();
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
}

TEST(HandOver, SecondInstanceSendsAbsolutePathsAndEnds) {
    FormFixture f({}, true);
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString socket = InstanceSocketPath();
    ASSERT_EQ(socket, runtime.path() + "/quillet-instance");
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(socket));
    QObject::connect(&server, &TInstanceServer::HandOverReceived, f.form.get(), &TMainForm::ReceiveHandOver);
    QSignalSpy received(&server, &TInstanceServer::HandOverReceived);

    EXPECT_EQ(RunSecondInstance({"sub/pic.png"}, f.dir.path(), runtime.path()), 0);
    ASSERT_EQ(received.count(), 1);
    const QString expected = f.dir.path() + "/sub/pic.png";
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{expected});
    // The first instance opened it at once, by its absolute name.
    EXPECT_EQ(f.io->claimed, std::vector<std::string>{expected.toStdString()});

    // Without arguments it only brings the first one to the front; Qt's own options name no files.
    EXPECT_EQ(RunSecondInstance({}, f.dir.path(), runtime.path()), 0);
    ASSERT_EQ(received.count(), 2);
    EXPECT_TRUE(received.at(1).at(0).toStringList().isEmpty());
    EXPECT_EQ(RunSecondInstance({"-platform", "offscreen", "--style=fusion", "-reverse", "-stylesheet", "x.qss",
                                 "b.png"},
                                f.dir.path(), runtime.path()),
              0);
    ASSERT_EQ(received.count(), 3);
    EXPECT_EQ(received.at(2).at(0).toStringList(), QStringList{f.dir.path() + "/b.png"});

    // A second server on the same socket is refused while the first is alive.
    TInstanceServer another;
    EXPECT_FALSE(another.Listen(socket));
}

TEST(HandOver, NoRunningInstanceMeansStartNormally) {
    App();
    QTemporaryDir runtime;
    const QString socket = runtime.path() + "/quillet-instance";
    EXPECT_FALSE(HandOverToRunningInstance(socket, {"/a.png"}, 500));
    // A stale socket file left by a crash is replaced.
    QFile stale(socket);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    TInstanceServer server;
    EXPECT_TRUE(server.Listen(socket));
}

} // namespace
} // namespace quillet
