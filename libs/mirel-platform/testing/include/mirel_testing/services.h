#pragma once
// Integration tests run against the test services that ./test starts (scripts/services.sh). Run on
// their own, without those services, they skip instead of failing.

#include <cstdlib>

#include <gtest/gtest.h>

#define MIREL_REQUIRE_TEST_SERVICES()                                                     \
  do {                                                                                    \
    if (!std::getenv("TARNO_TEST_SERVICES")) GTEST_SKIP() << "test services not running"; \
  } while (0)
