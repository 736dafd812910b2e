// An undo subject over a real project, for tests that record commands on projects.
#pragma once

#include "history/project_subject.h"
#include "model/project.h"

namespace quillet::testing {

// The undo history's view of a real project (channel depths included).
using ProjectUndoSubject = TProjectUndoSubject;

} // namespace quillet::testing
