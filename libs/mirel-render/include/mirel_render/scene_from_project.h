#pragma once
// The scene's view of a take's project: the records scene building reads, filled from the project
// document's own records.

#include "mirel_render/scene_input.h"

namespace mirel_project {
struct Project;
}

namespace mirel_render {

SceneProject scene_project_from(const mirel_project::Project& project);

}  // namespace mirel_render
