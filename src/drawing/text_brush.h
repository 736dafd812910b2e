// Text brushes. TBitmapFontRenderer measures and renders lines of 8-bit text with a bitmap font: line
// i starts at y = i × (height + lineGap); a space, and a character the font has no glyph for, advance
// by spaceWidth; glyphs are copied whole, their transparent pixels included. Alignment 0 left, 1 right,
// 2 centre.
//
// MakeBitmapFontBrush turns the rendered text into a multi-colour brush; MakeMaskTextBrush turns a
// coverage mask drawn by the platform's text output (any pixel not 0 is text) into a single-colour
// brush of the foreground colour, cropped to the text. Neither changes the brush on an error; empty
// text (no lines, or only empty ones) is "No Text entered!" for both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class TBitmapFont;
class TFrame;
class TPalette;
class TZBrush;

enum : int { kAlignLeft = 0, kAlignRight = 1, kAlignCentre = 2 };

class TBitmapFontRenderer {
public:
    static int64_t LineWidth(const TBitmapFont& font, const std::string& line);
    static int64_t TextBlockWidth(const TBitmapFont& font, const std::vector<std::string>& lines);
    static int64_t TextBlockHeight(const TBitmapFont& font, const std::vector<std::string>& lines);
    // The text as a colour frame (filled with the font's transparent colour, with its palette) and, for
    // a font with alpha, an alpha frame. False with the error text.
    static bool RenderText(const TBitmapFont& font, int alignment, const std::vector<std::string>& lines,
                           std::unique_ptr<TFrame>& colour, std::unique_ptr<TFrame>& alpha, std::string& error);
};

// True when there is nothing to draw: no lines, or only empty ones.
bool TextIsEmpty(const std::vector<std::string>& lines);

// Empty text on success.
std::string MakeBitmapFontBrush(TZBrush& brush, const std::vector<std::string>& lines, const TBitmapFont& font,
                                int alignment);

// Result codes of the system-font text brush.
enum : int { kTextDone = 0, kTextNoMemory = 2, kTextEmpty = 3, kTextTooWide = 4 };
// `mask` holds width × height bytes of coverage; the brush takes colour `foreground` where it is not 0
// and 255 − foreground elsewhere, then is cropped to the text.
int MakeMaskTextBrush(TZBrush& brush, const std::vector<uint8_t>& mask, int32_t width, int32_t height,
                      int foreground, const TPalette* palette);
// The message of a result code ("" for done).
std::string TextBrushMessage(int result);

} // namespace quillet
