#include "tarno_lib/engine/engine_core.h"
#include "tarno_lib/main/run.h"

int main() { tarno_lib::run(tarno_lib::engine_factory()); }
