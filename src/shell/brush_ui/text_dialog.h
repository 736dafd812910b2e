// TTextDlg, "Create Text": lines of text for a text brush, drawn with a system font (Qt's font
// database and painter) or with one of the bitmap fonts offered. MakeSystemTextBrush draws the lines
// white on black into an off-screen picture and turns every touched pixel, smoothed edges included,
// into the foreground colour of a single-colour brush cropped to the text.
#pragma once

#include <QDialog>
#include <QFont>
#include <QStringList>

#include <vector>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace quillet {

class TBitmapFont;
class TPalette;
class TZBrush;

// What the dialog was confirmed with.
struct TTextRequest {
    QStringList lines;
    bool bitmapFont = false;
    int fontIndex = -1; // into the bitmap fonts offered
    QFont font;         // the system font with its size and style
    int alignment = 0;  // 0 left, 1 right, 2 centre
    bool remapColours = false;
    int spaceWidth = 2;
    int lineGap = 4;
};

class TTextDlg : public QDialog {
    Q_OBJECT
public:
    // `fonts` are the bitmap fonts offered, with their names; "Bitmap Font:" is disabled without any.
    TTextDlg(const std::vector<const TBitmapFont*>& fonts, const QStringList& names, QWidget* parent = nullptr);
    TTextRequest Request() const;
    void SetRequest(const TTextRequest& request);

private:
    void UpdateControls();
    void UpdatePreview();

    std::vector<const TBitmapFont*> fonts_;
    QRadioButton* system_ = nullptr;
    QRadioButton* bitmap_ = nullptr;
    QFontComboBox* fontName_ = nullptr;
    QSpinBox* size_ = nullptr;
    QToolButton* bold_ = nullptr;
    QToolButton* italic_ = nullptr;
    QToolButton* underline_ = nullptr;
    QComboBox* bitmapFonts_ = nullptr;
    QSpinBox* space_ = nullptr;
    QSpinBox* gap_ = nullptr;
    QToolButton* align_[3] = {};
    QCheckBox* transparent_ = nullptr;
    QCheckBox* remap_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    QLabel* preview_ = nullptr;
};

// Result codes of drawing/text_brush.h (kTextDone …).
int MakeSystemTextBrush(TZBrush& brush, const QStringList& lines, const QFont& font, int alignment, int foreground,
                        const TPalette* palette);

// The lines as the bitmap fonts' 8-bit character codes (Latin-1; other characters become '?').
std::vector<std::string> EightBitLines(const QStringList& lines);

} // namespace quillet
