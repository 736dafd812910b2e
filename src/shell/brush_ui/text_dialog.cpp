/*
 * Builds the Text tool's dialog and turns text into brushes. MakeSystemTextBrush draws lines in a
 * system font white on black, reduces the image to a 0/1 mask and hands that to MakeMaskTextBrush.
 * TTextDlg gathers every choice into a TTextRequest through Request(), and SetRequest puts one
 * back into the controls. UpdateControls switches between the system-font and bitmap-font controls
 * and calls UpdatePreview, which renders bitmap-font text with TBitmapFontRenderer into a label.
 */
#include "shell/brush_ui/text_dialog.h"

#include "drawing/text_brush.h"
#include "model/bitmap_font.h"
#include "model/frame.h"
#include "shell/ui_common/qt_text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

// Each UTF-16 unit below 256 becomes the byte of the same value; every other unit becomes '?'. So
// 'é' (U+00E9) gives byte 0xE9, while '€' and each half of a surrogate pair give '?'.
std::vector<std::string> EightBitLines(const QStringList& lines) {
    std::vector<std::string> out;
    for (const QString& line : lines) {
        std::string text;
        for (QChar c : line)
            text += c.unicode() < 256 ? char(c.unicode()) : '?';
        out.push_back(text);
    }
    return out;
}

// Returns kTextEmpty when no line has width (no lines, or only empty ones), kTextTooWide past
// 32768 pixels, kTextNoMemory when the height passes 32768 or the image cannot be allocated, and
// otherwise MakeMaskTextBrush's result.
int MakeSystemTextBrush(TZBrush& brush, const QStringList& lines, const QFont& font, int alignment, int foreground,
                        const TPalette* palette) {
    const QFontMetrics metrics(font);
    // One height for every line, taken from a sample with tall and descending letters, so the
    // lines are evenly spaced whatever they contain.
    const int lineHeight = metrics.boundingRect(QStringLiteral("-qrtoT")).height();
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    if (width <= 0) return kTextEmpty;
    if (width > 32768) return kTextTooWide;
    // Rounded up to even: 101 becomes 102.
    const int bitmapWidth = (width + 1) & ~1;
    // Computed in 64 bits, so the line count times the line height cannot overflow before the
    // 32768 check.
    const int64_t bitmapHeight = int64_t(lineHeight) * lines.size();
    if (bitmapWidth == 0 || bitmapHeight <= 0 || bitmapHeight > 32768) return kTextNoMemory;
    QImage picture(bitmapWidth, int(bitmapHeight), QImage::Format_RGB32);
    if (picture.isNull()) return kTextNoMemory;
    picture.fill(Qt::black);
    {
        QPainter painter(&picture);
        painter.setFont(font);
        painter.setPen(Qt::white);
        for (int i = 0; i < lines.size(); ++i) {
            const int lineWidth = metrics.horizontalAdvance(lines[i]);
            // Aligns within the widest line: with a bitmap width of 102 and a 60-pixel line, right
            // alignment starts at 42 and centring at 21.
            const int x = alignment == kAlignRight ? bitmapWidth - lineWidth
                          : alignment == kAlignCentre ? (bitmapWidth - lineWidth) / 2
                                                      : 0;
            painter.drawText(QRect(x, i * lineHeight, lineWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             lines[i]);
        }
    }
    std::vector<uint8_t> mask(size_t(bitmapWidth) * size_t(bitmapHeight));
    // Any pixel with a non-zero RGB value sets the mask, so antialiased grey edges count as text,
    // not only pure white.
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < bitmapWidth; ++x)
            mask[size_t(y) * size_t(bitmapWidth) + size_t(x)] = (row[x] & 0xFFFFFF) != 0 ? 1 : 0;
    }
    // The mask is row-major, with bitmapWidth bytes per row.
    return MakeMaskTextBrush(brush, mask, bitmapWidth, int32_t(bitmapHeight), foreground, palette);
}

TTextDlg::TTextDlg(const std::vector<const TBitmapFont*>& fonts, const QStringList& names, QWidget* parent)
    : QDialog(parent), fonts_(fonts) {
    setObjectName(QStringLiteral("TextDlg"));
    setWindowTitle(QText("STRING_CONST.tool.hint.text"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    system_ = new QRadioButton(tr("System Font:"), this);
    system_->setObjectName(QStringLiteral("rbSystemFont"));
    // System font is the default; the bitmap option is disabled below when no bitmap fonts were
    // given.
    system_->setChecked(true);
    bitmap_ = new QRadioButton(tr("Bitmap Font:"), this);
    bitmap_->setObjectName(QStringLiteral("rbBitmapFont"));
    fontName_ = new QFontComboBox(this);
    fontName_->setObjectName(QStringLiteral("cbFont"));
    fontName_->setToolTip(tr("Font"));
    size_ = new QSpinBox(this);
    size_->setObjectName(QStringLiteral("seSize"));
    size_->setRange(4, 300);
    size_->setValue(8);
    size_->setToolTip(tr("Font Size"));
    // Makes a checkable tool button, used for both the style toggles and the alignment buttons.
    auto toggle = [this](const char* name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setCheckable(true);
        return b;
    };
    bold_ = toggle("sbBold", QStringLiteral("B"), tr("Bold"));
    italic_ = toggle("sbItalic", QStringLiteral(" I "), tr("Italic"));
    underline_ = toggle("sbUnderline", QStringLiteral("U"), tr("Underline"));
    bitmapFonts_ = new QComboBox(this);
    bitmapFonts_->setObjectName(QStringLiteral("cbBitmapFont"));
    bitmapFonts_->addItems(names);
    space_ = new QSpinBox(this);
    space_->setObjectName(QStringLiteral("seSpace"));
    space_->setRange(0, 32);
    space_->setValue(2);
    space_->setToolTip(tr("Space Character Width"));
    gap_ = new QSpinBox(this);
    gap_->setObjectName(QStringLiteral("seLineGap"));
    gap_->setRange(0, 32);
    gap_->setValue(4);
    gap_->setToolTip(tr("Line Distance"));
    grid->addWidget(system_, 0, 0);
    grid->addWidget(fontName_, 0, 1);
    grid->addWidget(size_, 0, 2);
    auto* styles = new QHBoxLayout;
    for (QToolButton* b : {bold_, italic_, underline_})
        styles->addWidget(b);
    grid->addLayout(styles, 0, 3);
    grid->addWidget(bitmap_, 1, 0);
    grid->addWidget(bitmapFonts_, 1, 1);
    grid->addWidget(new QLabel(tr("Space:"), this), 1, 2);
    grid->addWidget(space_, 1, 3);
    grid->addWidget(new QLabel(tr("Line Gap:"), this), 2, 2);
    grid->addWidget(gap_, 2, 3);
    layout->addLayout(grid);

    auto* options = new QHBoxLayout;
    // The group makes the alignment buttons exclusive and numbers them 0 left, 1 right, 2 centre,
    // the same index Request stores as alignment.
    auto* alignGroup = new QButtonGroup(this);
    const char* alignNames[3] = {"sbAlignLeft", "sbAlignRight", "sbAlignCenter"};
    const QString alignHints[3] = {tr("Align left"), tr("Align right"), tr("Center Text")};
    const QString alignTexts[3] = {QStringLiteral("|<"), QStringLiteral(">|"), QStringLiteral("><")};
    for (int i = 0; i < 3; ++i) {
        align_[i] = toggle(alignNames[i], alignTexts[i], alignHints[i]);
        alignGroup->addButton(align_[i], i);
        options->addWidget(align_[i]);
    }
    align_[0]->setChecked(true);
    transparent_ = new QCheckBox(tr("Transparent"), this);
    transparent_->setObjectName(QStringLiteral("cbTransparent"));
    transparent_->setToolTip(tr("Displays a Transparency Pattern"));
    remap_ = new QCheckBox(tr("Remap Colors"), this);
    remap_->setObjectName(QStringLiteral("cbRemap"));
    remap_->setToolTip(tr("Remaps the Brush Colors so that the Text is displayed with the Frame Colors"));
    auto* clear = new QPushButton(tr("Clear Text"), this);
    clear->setObjectName(QStringLiteral("btnClearText"));
    clear->setToolTip(tr("Clear entire Text"));
    options->addWidget(transparent_);
    options->addWidget(remap_);
    options->addStretch(1);
    options->addWidget(clear);
    layout->addLayout(options);

    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("memoText"));
    layout->addWidget(memo_, 1);
    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("pnlPreview"));
    preview_->setMinimumSize(300, 80);
    layout->addWidget(preview_);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);

    // Typing redraws the preview after a pause; every other change at once.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(200);
    connect(timer, &QTimer::timeout, this, &TTextDlg::UpdatePreview);
    // Each text change restarts the 200 ms single-shot timer, so the preview redraws once, 200 ms
    // after the last keystroke.
    connect(memo_, &QPlainTextEdit::textChanged, timer, qOverload<>(&QTimer::start));
    connect(clear, &QPushButton::clicked, memo_, &QPlainTextEdit::clear);
    for (QRadioButton* r : {system_, bitmap_})
        connect(r, &QRadioButton::toggled, this, &TTextDlg::UpdateControls);
    for (QSpinBox* s : {space_, gap_, size_})
        connect(s, &QSpinBox::valueChanged, this, &TTextDlg::UpdateControls);
    for (QToolButton* b : {bold_, italic_, underline_})
        connect(b, &QToolButton::toggled, this, &TTextDlg::UpdateControls);
    connect(alignGroup, &QButtonGroup::idClicked, this, &TTextDlg::UpdateControls);
    connect(fontName_, &QFontComboBox::currentFontChanged, this, &TTextDlg::UpdateControls);
    connect(bitmapFonts_, &QComboBox::currentIndexChanged, this, &TTextDlg::UpdateControls);
    // Transparency only affects the preview, so it skips the control update.
    connect(transparent_, &QCheckBox::toggled, this, &TTextDlg::UpdatePreview);
    bitmap_->setEnabled(!fonts_.empty());
    // Brings the enabled states, memo font and preview in line with the initial selections.
    UpdateControls();
}

TTextRequest TTextDlg::Request() const {
    TTextRequest r;
    r.lines = memo_->toPlainText().split(QLatin1Char('\n'));
    // An empty memo splits into one empty string, so it is cleared to zero lines; a trailing
    // newline still yields a final empty line.
    if (memo_->toPlainText().isEmpty()) r.lines.clear();
    r.bitmapFont = bitmap_->isChecked();
    r.fontIndex = bitmapFonts_->currentIndex();
    r.font = fontName_->currentFont();
    r.font.setPointSize(size_->value());
    r.font.setBold(bold_->isChecked());
    r.font.setItalic(italic_->isChecked());
    r.font.setUnderline(underline_->isChecked());
    // If no alignment button is checked, alignment keeps TTextRequest's default.
    for (int i = 0; i < 3; ++i)
        if (align_[i]->isChecked()) r.alignment = i;
    r.remapColours = remap_->isChecked();
    r.spaceWidth = space_->value();
    r.lineGap = gap_->value();
    return r;
}

void TTextDlg::SetRequest(const TTextRequest& r) {
    memo_->setPlainText(r.lines.join(QLatin1Char('\n')));
    (r.bitmapFont && bitmap_->isEnabled() ? bitmap_ : system_)->setChecked(true);
    // A negative index leaves the current bitmap font selection.
    if (r.fontIndex >= 0) bitmapFonts_->setCurrentIndex(r.fontIndex);
    fontName_->setCurrentFont(r.font);
    size_->setValue(std::clamp(r.font.pointSize(), 4, 300));
    bold_->setChecked(r.font.bold());
    italic_->setChecked(r.font.italic());
    underline_->setChecked(r.font.underline());
    // Out-of-range sizes and alignments are clamped rather than rejected.
    align_[std::clamp(r.alignment, 0, 2)]->setChecked(true);
    remap_->setChecked(r.remapColours);
    space_->setValue(r.spaceWidth);
    gap_->setValue(r.lineGap);
}

void TTextDlg::UpdateControls() {
    const bool withBitmap = bitmap_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{fontName_, size_, bold_, italic_, underline_})
        w->setEnabled(!withBitmap);
    for (QWidget* w : std::initializer_list<QWidget*>{bitmapFonts_, space_, gap_})
        w->setEnabled(withBitmap);
    // The preview only ever shows bitmap-font text.
    preview_->setVisible(withBitmap);
    // The memo shows the chosen system font, style and alignment.
    const TTextRequest r = Request();
    // Set even in bitmap mode, so the memo keeps the last system font choice.
    memo_->setFont(r.font);
    UpdatePreview();
}

void TTextDlg::UpdatePreview() {
    const TTextRequest r = Request();
    // Nothing is drawn unless a bitmap font is chosen and its index lies inside fonts_.
    if (!r.bitmapFont || r.fontIndex < 0 || r.fontIndex >= int(fonts_.size())) {
        preview_->clear();
        return;
    }
    // Space width and line gap are written into the font object held in fonts_, so they stay on
    // that font after the preview.
    TBitmapFont& font = const_cast<TBitmapFont&>(*fonts_[size_t(r.fontIndex)]);
    font.spaceWidth = r.spaceWidth;
    font.lineGap = r.lineGap;
    const int margin = 4;
    // At least 300 x 80, the label's minimum, even before the label has been laid out.
    QImage image(std::max(preview_->width(), 300), std::max(preview_->height(), 80), QImage::Format_RGB32);
    // The background is the font palette's colour at its transparent index, or index 0 when that
    // is negative; transparent mode uses light grey instead.
    const TPaletteEntry back = font.Palette()[size_t(std::max(font.TransparentColor(), 0))];
    image.fill(transparent_->isChecked() ? QColor(Qt::lightGray) : QColor(back.red, back.green, back.blue));
    std::unique_ptr<TFrame> colour, alpha;
    std::string error;
    if (TBitmapFontRenderer::RenderText(font, r.alignment, EightBitLines(r.lines), colour, alpha, error)) {
        // With a 300-pixel image and 100-pixel text, right alignment gives 196, centring 100, and
        // left the 4-pixel margin.
        const int left = r.alignment == kAlignRight ? image.width() - margin - colour->Width()
                         : r.alignment == kAlignCentre ? (image.width() - colour->Width()) / 2
                                                       : margin;
        // Rows stop at the bottom margin, so taller text is cut off.
        for (int32_t y = 0; y < colour->Height() && margin + y < image.height() - margin; ++y)
            for (int32_t x = 0; x < colour->Width(); ++x) {
                const uint8_t p = colour->GetPixel(x, y);
                // In transparent mode, pixels of the font's transparent index are skipped so the
                // grey shows through.
                if (transparent_->isChecked() && p == font.TransparentColor()) continue;
                // Columns outside the image, which occur when the text is wider than the image,
                // are skipped.
                if (left + x < 0 || left + x >= image.width()) continue;
                const TPaletteEntry& e = colour->Palette()[p];
                image.setPixel(left + x, margin + y, qRgb(e.red, e.green, e.blue));
            }
    }
    preview_->setPixmap(QPixmap::fromImage(image));
}

} // namespace quillet
