#include "tarno_lib/run.h"

int main() { tarno_lib::run(nullptr); }
