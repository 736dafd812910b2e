// The Brush Container window in the running editor: reached through "Show Brush Container", it stores
// and picks up brushes with the pointer, keeps the program-wide container apart from the project's,
// feeds Brush > Restore, saves without a dialog once it has a file, and reports unsaved brushes to
// the exit question.
#include "brushes/brush_container_file.h"
#include "drawing/brush.h"
#include "drawing/brush_container.h"
#include "drawing/framework.h"
#include "drawing/tool_state.h"
#include "model/frame.h"
#include "model/project.h"
#include "shell/app/mainwindow.h"
#include "shell/brush_ui/brush_forms.h"
#include "shell/core/workspace.h"
#include "shell/editor_ui/brush_binder.h"
#include "shell/editor_ui/editor_wiring.h"
#include "shell/editor_window.h"
#include "support/fakes.h"
#include "support/qt_app.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>

namespace quillet {
namespace {

// Every fixture here shares the offscreen application opened under this name.
QApplication& App() { return testing::OffscreenApplication("brush_container_window_tests"); }

// As a base listed before testing::EditorWindow, AppFirst is constructed first, so the
// QApplication exists before the editor window's base constructor runs.
struct AppFirst {
    AppFirst() { App(); }
};

struct BrushContainerWindow : ::testing::Test, AppFirst, testing::EditorWindow {
    testing::FakeServices services;
    TEditorWiring* wiring = nullptr;
    TBrushForms* forms = nullptr;
    // Every file dialog the brush host opens returns this path; an empty string stands for no
    // answer.
    std::string answer;

    // Opens an 8 x 6 project of one frame, shows the Brush Container through its menu item and
    // keeps the dock's TBrushForms, so each test starts with the window visible.
    void SetUp() override {
        ASSERT_TRUE(Open(8, 6, 1));
        wiring = form->findChild<TEditorWiring*>();
        ASSERT_NE(wiring, nullptr);
        form->Command("ShowBrushContainer1")->trigger();
        QDockWidget* dock = form->ToolWindow("BrushForms");
        ASSERT_NE(dock, nullptr);
        EXPECT_TRUE(dock->isVisible());
        forms = qobject_cast<TBrushForms*>(dock->widget());
        ASSERT_NE(forms, nullptr);
        // Replaces the host's file dialogs so a save asks the fixture, not a user; this needs the
        // wiring found above.
        wiring->BrushHost()->SetFileDialogs([this](bool) { return answer; });
    }
    void TearDown() override { Close(); }

    // The click lands at (30, 30) inside the slot's cell.
    void Click(int slot, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(forms->Cell(slot), button, mods, QPoint(30, 30));
    }
    // Makes the current brush one frame of width x height, every pixel at index value, with only
    // that palette entry set to white.
    void Brush(int32_t width, int32_t height, uint8_t value) {
        auto frame = std::make_unique<TFrame>();
        frame->SetSize(width, height);
        frame->Fill(value);
        TPaletteEntries palette{};
        palette[value] = {255, 255, 255, 0};
        frame->SetPalette(palette, true, false);
        std::vector<std::unique_ptr<TFrame>> frames;
        frames.push_back(std::move(frame));
        ASSERT_TRUE(wiring->Brush().Assign(std::move(frames), {}, 0, kBrushMultiColour));
    }
};

TEST_F(BrushContainerWindow, RightClickStoresLeftClickTakesAndShiftSwaps) {
    EXPECT_EQ(&forms->Container(), &BrushContainerOf(*project)) << "a project shows its own container";
    Brush(3, 2, 7);
    Click(5, Qt::RightButton);
    EXPECT_EQ(BrushContainerOf(*project).Slot(5).Width(), 3);
    EXPECT_TRUE(project->IsModified());
    EXPECT_TRUE(forms->Cell(5)->toolTip().startsWith("3x2 [1] "));
    // A stored brush draws a thumbnail that differs from the empty slot 6 beside it.
    EXPECT_NE(forms->Thumbnail(5).pixel(32, 32), forms->Thumbnail(6).pixel(32, 32));

    Brush(4, 4, 9);
    // Freehand is set first so the change to dots after the pick-up can be seen.
    wiring->Tools().SetToolState(kToolFreehand);
    Click(5, Qt::LeftButton);
    EXPECT_EQ(wiring->Brush().Width(), 3);
    EXPECT_EQ(wiring->Tools().ToolState(), kToolDots) << "the single-dots preference holds after a pick-up";
    // A pick-up also copies the brush into the program container's restore slot.
    EXPECT_EQ(wiring->Brushes().Slot(TBrushContainer::kRestoreSlot).Width(), 3);
    EXPECT_FALSE(wiring->Brushes().Modified()) << "the internal slots never count as unsaved";

    Brush(4, 4, 9);
    // Shift with the left button swaps: the 3-wide stored brush becomes current and the 4-wide
    // current brush is stored, so a second swap reverses both.
    Click(5, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(wiring->Brush().Width(), 3);
    EXPECT_EQ(BrushContainerOf(*project).Slot(5).Width(), 4);
    Click(5, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(wiring->Brush().Width(), 4);
    EXPECT_EQ(BrushContainerOf(*project).Slot(5).Width(), 3);

    // Overwriting asks first; No keeps the slot.
    services.messages.defaultAnswer = Answer::No;
    // Slot 5 holds the 3-wide brush and the current brush is 4 wide, so a stored overwrite would
    // change the width.
    Click(5, Qt::RightButton);
    EXPECT_EQ(BrushContainerOf(*project).Slot(5).Width(), 3);

    forms->Cell(5)->findChild<QToolButton*>("clear5")->click();
    EXPECT_TRUE(BrushContainerOf(*project).Slot(5).Empty());
}

// Slot 0 is stored and picked up, then a 5 x 5 brush is made; Restore brings back the 2-wide
// pick-up.
TEST_F(BrushContainerWindow, RestoreTakesTheBrushPickedUpLast) {
    Brush(2, 2, 3);
    Click(0, Qt::RightButton);
    Click(0, Qt::LeftButton);
    Brush(5, 5, 1);
    form->Command("Restore1")->trigger();
    EXPECT_EQ(wiring->Brush().Width(), 2);
}

TEST_F(BrushContainerWindow, GlobalBoxShowsTheProgramContainerAndExitAsksAboutIt) {
    // Ticking the box switches the window from the project's container to the program's.
    forms->findChild<QCheckBox*>("cbGlobal")->click();
    EXPECT_EQ(&forms->Container(), &wiring->Brushes());
    Brush(2, 1, 4);
    // Slot 200 is used, and storing there leaves the project unmodified.
    Click(200, Qt::RightButton);
    EXPECT_TRUE(wiring->Brushes().Modified());
    EXPECT_TRUE(form->Workspace().Brushes().modified) << "the exit question hears of unsaved brushes";
    EXPECT_FALSE(project->IsModified());

    // Save asks for a name once, then writes that file again without asking.
    answer = dir.filePath("set.brc").toStdString();
    forms->findChild<QToolButton*>("btnSave")->click();
    ASSERT_TRUE(std::filesystem::exists(answer));
    EXPECT_EQ(form->Workspace().Brushes().fileName, answer);
    EXPECT_FALSE(form->Workspace().Brushes().modified);
    // With a file name already known, this save rewrites set.brc and never asks, so other.brc must
    // not appear.
    answer = dir.filePath("other.brc").toStdString();
    forms->findChild<QToolButton*>("btnClear")->click();
    forms->findChild<QToolButton*>("btnSave")->click();
    EXPECT_FALSE(std::filesystem::exists(answer));

    // Load brings the saved brush back... into an emptied container.
    TBrushContainer saved;
    std::string error;
    // Reading set.brc back shows that the second save wrote the emptied container.
    ASSERT_TRUE(LoadBrushContainer(saved, dir.filePath("set.brc").toStdString(), error)) << error;
    EXPECT_TRUE(saved.Slot(200).Empty()) << "the second save wrote the cleared container";
}

TEST_F(BrushContainerWindow, ClosingTheProjectShowsTheProgramContainer) {
    EXPECT_EQ(&forms->Container(), &BrushContainerOf(*project));
    // Once the project is closed, the window falls back to the program container.
    form->Workspace().CloseProject(project);
    project = nullptr;
    EXPECT_EQ(&forms->Container(), &wiring->Brushes());
}

} // namespace
} // namespace quillet
