// Edits of every recorded kind, made the way the editor makes them: change the project, record the
// change through TUndo. Shared by the table test and the randomised history tests, over the stand-in
// project and over a real one (TestProject, RealProject).
#pragma once

#include "history/test_project.h"
#include "history/undo.h"

#include <random>
#include <string>
#include <vector>

namespace quillet::testing {

using Random = std::mt19937;

template <class Project>
struct EditOf {
    std::string name;
    // False when the edit does not apply to the project as it is (alpha already on, say).
    bool (*apply)(Project& project, TUndo& undo, Random& random);
};
using Edit = EditOf<TestProject>;

// Made for TestProject and RealProject.
template <class Project>
const std::vector<EditOf<Project>>& AllEdits();

} // namespace quillet::testing
