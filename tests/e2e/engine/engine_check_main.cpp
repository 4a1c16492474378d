// The real start-up with a synthetic camera in place of the V4L2 devices (the test machine has no
// camera), everything else as the program runs it.

#include "support/synthetic_camera.h"
#include "tarno_lib/main/run.h"

int main() { tarno_lib::run(tarno_lib::engine_factory(e2e::engine_deps_with_synthetic_camera())); }
