// The process-wide work buffers that several operations share, sized to the current project: a work
// mask, a colour work frame and, while the project has alpha, an alpha work frame, and for tile-map
// projects a work tile map.
#pragma once

#include "model/boolean_map.h"
#include "model/frame.h"
#include "model/project_settings.h"

#include <cstdint>
#include <memory>

namespace quillet {

class TProject;
class TTileMap; // tiles library

struct TWorkBuffers {
    std::unique_ptr<TBooleanMap> mask;
    std::unique_ptr<TFrame> colour;
    std::unique_ptr<TFrame> alpha;
    // Made by the tiles library for tile-map projects; freed here for every other project.
    TAttached<TTileMap> tileMap;
};

TWorkBuffers& WorkBuffers();

// Creates the buffers on first use and gives them the size; frees the alpha frame when the project has
// no alpha and the tile map when it is no tile-map project. A failure changes none of the buffers.
bool EnsureWorkBuffers(int32_t width, int32_t height, const TProject& project);

// Frees all buffers (at exit, and in tests).
void FreeWorkBuffers();

} // namespace quillet
