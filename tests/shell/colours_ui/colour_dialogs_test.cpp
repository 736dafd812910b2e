// The Colors menu's dialogs, opened offscreen: they start from the given values, enable OK only for
// settings the commands accept, and hand back what the user chose.
#include "shell/colours_ui/colour_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace quillet {
namespace {

// A static local, so one application lives until exit and every App() call returns it.
QApplication& App() {
    static int argc = 1;
    static char name[] = "colour_dialogs_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

TEST(ColourDialogs, ReduceColorsEnablesOkOnlyForValidRanges) {
    App();
    // Five frames with 3 as the start. The last field stays disabled until useLast is checked, and
    // OK is off for a start past frame 5 or an end before the start.
    TReducecolDlg dialog(5, 3);
    EXPECT_EQ(dialog.first->value(), 3);
    EXPECT_FALSE(dialog.last->isEnabled());
    EXPECT_TRUE(dialog.OkEnabled());
    dialog.first->setValue(6);
    EXPECT_FALSE(dialog.OkEnabled());
    dialog.first->setValue(2);
    dialog.useLast->setChecked(true);
    EXPECT_TRUE(dialog.last->isEnabled());
    dialog.last->setValue(1);
    EXPECT_FALSE(dialog.OkEnabled());
    dialog.last->setValue(4);
    dialog.colours->setValue(16);
    dialog.dither->setChecked(false);
    const TReduceColorsParams p = dialog.Params();
    EXPECT_TRUE(dialog.OkEnabled());
    EXPECT_EQ(p.first, 2);
    EXPECT_TRUE(p.useLast);
    EXPECT_EQ(p.last, 4);
    EXPECT_EQ(p.colours, 16);
    EXPECT_FALSE(p.dither);
}

TEST(ColourDialogs, SinglePaletteFollowsTheChoiceAndTileMaps) {
    App();
    // Four frames, not tiles. Using the current palette is the default, so reduce stays disabled
    // until optimized is chosen, and the range ends at frame 4.
    TOnePalDlg dialog(4, false);
    EXPECT_TRUE(dialog.usePalette->isChecked());
    EXPECT_FALSE(dialog.reduce->isEnabled());
    dialog.optimized->setChecked(true);
    dialog.reduce->setChecked(true);
    EXPECT_TRUE(dialog.colours->isEnabled());
    dialog.colours->setValue(32);
    const TSinglePaletteParams p = dialog.Params();
    EXPECT_FALSE(p.useCurrentPalette);
    EXPECT_TRUE(p.reduce);
    EXPECT_EQ(p.colours, 32);
    EXPECT_EQ(p.last, 4);
    dialog.first->setValue(4);
    dialog.last->setValue(3);
    EXPECT_FALSE(dialog.OkEnabled());

    // With the tile flag set, dither is disabled and reads false, and the range spans all 7
    // frames.
    TOnePalDlg tiles(7, true);
    EXPECT_FALSE(tiles.dither->isEnabled());
    EXPECT_FALSE(tiles.Params().dither);
    EXPECT_EQ(tiles.Params().first, 1);
    EXPECT_EQ(tiles.Params().last, 7);
}

TEST(ColourDialogs, QuantizeShowsAndReturnsTheSettings) {
    App();
    // Starts from error diffusion off, 64 colours and no optimized palette, which the nearest and
    // current buttons reflect.
    TQuantizeDlg dialog({false, 64, false});
    EXPECT_TRUE(dialog.nearest->isChecked());
    EXPECT_TRUE(dialog.current->isChecked());
    dialog.diffusion->setChecked(true);
    dialog.colours->setValue(300); // clamped to 256
    const TQuantizeSettings s = dialog.Settings();
    EXPECT_TRUE(s.errorDiffusion);
    EXPECT_EQ(s.colours, 256);
    EXPECT_FALSE(s.optimizedPalette);
}

TEST(ColourDialogs, ChannelBitsProofsOnChangeWhileAutoProofIsOn) {
    App();
    // Proof requests fire on a value change only while autoProof is checked. With the false second
    // argument, alpha starts disabled.
    TDlgModifyColorChannel dialog({8, 8, 8, 8, true}, false);
    EXPECT_FALSE(dialog.alpha->isEnabled());
    std::vector<TChannelDepths> proofs;
    QObject::connect(&dialog, &TDlgModifyColorChannel::ProofRequested,
                     [&](const TChannelDepths& d) { proofs.push_back(d); });
    dialog.red->setValue(3);
    ASSERT_EQ(proofs.size(), 1u);
    EXPECT_EQ(proofs[0].redBits, 3);
    dialog.autoProof->setChecked(false);
    dialog.green->setValue(1); // clamped to 2
    EXPECT_EQ(proofs.size(), 1u);
    EXPECT_EQ(dialog.Depths().greenBits, 2);
}

} // namespace
} // namespace quillet
