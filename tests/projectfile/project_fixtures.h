// Projects that use every part a project file keeps, and a field-by-field comparison of two projects.
#pragma once

#include "model/project.h"
#include "model/project_manager.h"

#include <string>
#include <vector>

namespace quillet::testing {

// Frame n of `project` gets a pattern of its own (pixels, palette and frame time differ by n).
void PaintFrames(TProject& project);
// A project of width x height with `frames` painted frames in `manager`.
TProject& MakeProject(TProjectManager& manager, int32_t width, int32_t height, int frames);

// Every field and pixel the project file keeps; failures name the field.
void ExpectSameProject(TProject& expected, TProject& actual);

// Runs a shell command line and returns its standard output (empty when it failed).
std::string Capture(const std::string& command);

} // namespace quillet::testing
