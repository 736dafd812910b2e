// Edits of every recorded kind, made the way the editor makes them: change the project, record the
// change through TUndo. Shared by the table test and the randomised history test.
#pragma once

#include "history/test_project.h"
#include "history/undo.h"

#include <random>
#include <string>
#include <vector>

namespace quillet::testing {

using Random = std::mt19937;

struct Edit {
    std::string name;
    // False when the edit does not apply to the project as it is (alpha already on, say).
    bool (*apply)(TestProject& project, TUndo& undo, Random& random);
};

const std::vector<Edit>& AllEdits();

} // namespace quillet::testing
