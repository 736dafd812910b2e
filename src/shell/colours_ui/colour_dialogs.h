// The Colors menu's dialogs. Each only shows and returns plain settings; the commands in
// colour/commands.h do the work.
#pragma once

#include "colour/commands.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QRadioButton;
class QPushButton;
class QSpinBox;

namespace quillet {

// Reduce Colors: first frame, optional last frame, number of colours, dither.
class TReducecolDlg : public QDialog {
    Q_OBJECT
public:
    TReducecolDlg(int frameCount, int currentFrame, QWidget* parent = nullptr);
    TReduceColorsParams Params() const;
    bool OkEnabled() const;
    QSpinBox *first, *last, *colours;
    QCheckBox *useLast, *dither;

private:
    void Check();
    int frameCount_;
    QPushButton* ok_;
};

// Single Palette: range, current or optimised palette, reduction, dither.
class TOnePalDlg : public QDialog {
    Q_OBJECT
public:
    TOnePalDlg(int frameCount, bool tileMap, QWidget* parent = nullptr);
    TSinglePaletteParams Params() const;
    bool OkEnabled() const;
    QSpinBox *first, *last, *colours;
    QRadioButton *usePalette, *optimized;
    QCheckBox *reduce, *dither;

private:
    void Check();
    int frameCount_;
    QPushButton* ok_;
};

// Quantize Colors: the program-wide reduction settings.
struct TQuantizeSettings {
    bool errorDiffusion = true;   // otherwise nearest colour
    int colours = 256;            // 2..256
    bool optimizedPalette = true; // otherwise the current palette
};
class TQuantizeDlg : public QDialog {
    Q_OBJECT
public:
    explicit TQuantizeDlg(const TQuantizeSettings& settings, QWidget* parent = nullptr);
    TQuantizeSettings Settings() const;
    QRadioButton *nearest, *diffusion, *optimized, *current;
    QSpinBox* colours;
};

// Modify Color Channels: bits per channel and stretch; proofs go through TChannelBitsEditor.
class TDlgModifyColorChannel : public QDialog {
    Q_OBJECT
public:
    TDlgModifyColorChannel(const TChannelDepths& depths, bool hasAlpha, QWidget* parent = nullptr);
    TChannelDepths Depths() const;
    QSpinBox *red, *green, *blue, *alpha;
    QCheckBox *stretch, *autoProof;
signals:
    // Proof pressed, or any change while Auto proof is checked.
    void ProofRequested(const quillet::TChannelDepths& depths);
};

// The Colors menu asks its questions through this layer: the editor uses the modal dialogs above,
// tests answer from a script. Each call returns false when the user cancelled.
class IColourDialogs {
public:
    virtual ~IColourDialogs() = default;
    virtual bool AskReduceColors(QWidget* parent, int frameCount, int currentFrame,
                                 TReduceColorsParams& params) = 0;
    virtual bool AskSinglePalette(QWidget* parent, int frameCount, bool tileMap,
                                  TSinglePaletteParams& params) = 0;
    // `settings` comes in as stored and goes out as confirmed.
    virtual bool AskQuantize(QWidget* parent, TQuantizeSettings& settings) = 0;
    // Modify Channel Bit Depth: `depths` comes in as the project keeps them; every proof the user asks
    // for is passed to `proof` while the dialog is open.
    virtual bool AskChannelDepths(QWidget* parent, bool hasAlpha,
                                  const std::function<void(const TChannelDepths&)>& proof,
                                  TChannelDepths& depths) = 0;
};

// The modal dialogs.
IColourDialogs& ModalColourDialogs();

} // namespace quillet
