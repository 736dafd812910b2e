// The dialogs format accessors ask through IFormatDialogs, as Qt windows: "AnimStrip Settings" (the grid
// of a strip without a layout file), "AnimStrip Layout" (the rows of a strip being saved) and the AVI
// compressor options. Each edits the plain struct it is given and refuses OK for input the accessor
// would refuse, saying why. TQtFormatDialogs installs them for the running editor; the compressor
// choice is handed to a callback so the shell can keep it with its settings.
#pragma once

#include "formats/avi_codec.h"
#include "formats/format_dialogs.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace quillet {

class TDlgAnimStripSize : public QDialog {
    Q_OBJECT
public:
    explicit TDlgAnimStripSize(const TStripSizeQuery& query, QWidget* parent = nullptr);
    TStripSizeQuery Result() const;
    // OK with the grid as it is: refused with the mismatch message while the sizes do not divide.
    bool TryAccept();

    QSpinBox* columns;
    QSpinBox* rows;
    QLabel* frames;    // the resulting number of frames, or "No match."
    QLabel* frameSize; // the frame size, or "---"

private:
    void Refresh();
    TStripSizeQuery query_;
};

class TDlgAnimStripLayout : public QDialog {
    Q_OBJECT
public:
    explicit TDlgAnimStripLayout(const TStripLayoutQuery& query, QWidget* parent = nullptr);
    TStripLayoutQuery Result() const;
    bool TryAccept();

    QSpinBox* rows;
    QLabel* grid; // "columns x rows"

private:
    void Refresh();
    TStripLayoutQuery query_;
};

// The compressor choice: which form the frames are stored in, and for RLE8 how often a whole frame is
// stored between frames of changes only.
class TDlgAviCompressor : public QDialog {
    Q_OBJECT
public:
    explicit TDlgAviCompressor(const TAviCompressorOptions& options, QWidget* parent = nullptr);
    TAviCompressorOptions Result() const;

    QComboBox* form;
    QSpinBox* keyFrameEvery;

private:
    TAviCompressorOptions options_;
};

class TQtFormatDialogs final : public IFormatDialogs {
public:
    // `remember` receives the compressor options after each confirmed compressor dialog.
    TQtFormatDialogs(QWidget* parent, std::function<void(const TAviCompressorOptions&)> remember);
    bool AskStripSize(TStripSizeQuery& query) override;
    bool AskStripLayout(TStripLayoutQuery& query) override;
    bool AskAviCompressor(TAviCompressorOptions& options) override;

private:
    QWidget* parent_;
    std::function<void(const TAviCompressorOptions&)> remember_;
};

} // namespace quillet
