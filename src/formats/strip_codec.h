// Animation strips: every frame side by side in one picture, in a grid of columns and rows, with an
// 8-byte layout file ("ASDE", columns, rows; 16-bit little-endian) beside it. Frame k (0-based) lies in
// column k mod columns and row k div columns. This file holds the layout file's bytes, the rules a grid
// must keep (the same for a layout file as for the dialogs' input), the layout a strip is saved in, and
// the cutting and placing of cells, all on plain pictures. Cells are copied clipped: a cell never
// reaches past the strip, and a frame of another size takes what fits.
#pragma once

#include "model/image_data.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillet {

// The dialogs' limit for columns and rows.
constexpr int kStripMaxSide = 16384;
// The widest strip a save makes.
constexpr int64_t kStripMaxWidth = 32767;

struct StripLayout {
    int columns = 0;
    int rows = 0;
};

// The layout file's bytes; false on a short file or a wrong tag.
bool ParseStripLayout(std::span<const uint8_t> bytes, StripLayout& layout);
std::vector<uint8_t> EncodeStripLayout(const StripLayout& layout);

// A grid the size dialog accepts for an image: columns and rows 1 … 16384, the image's sides multiples
// of them, and no more cells than an animation has frames (9999).
bool StripGridFits(int64_t imageWidth, int64_t imageHeight, int64_t columns, int64_t rows);
// Rows the layout dialog accepts: 1 … 16384, dividing the number of frames.
bool StripRowsFit(int64_t frames, int64_t rows);
// The grid a strip of `frames` frames `frameWidth` wide is saved in with `rows` rows: rows at most the
// frames, columns = ceil(frames ÷ rows), and when the strip would be wider than 32767 pixels as many
// columns as fit (at least one) and the rows that then need.
StripLayout StripLayoutForSaving(int frames, int rows, int32_t frameWidth);

// Cell k of the strip as a picture of its own (cellWidth × cellHeight, with the strip's palette); the
// parts outside the strip stay 0. False when memory is refused.
bool CutStripCell(const IndexedImage& strip, int columns, int32_t cellWidth, int32_t cellHeight, int k,
                  IndexedImage& cell);
// Places `cell` at cell k of the strip, clipped to the cell and to the strip.
void PlaceStripCell(const IndexedImage& cell, int columns, int32_t cellWidth, int32_t cellHeight, int k,
                    IndexedImage& strip);

} // namespace quillet
