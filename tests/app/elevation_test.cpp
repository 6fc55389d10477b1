// The way to administrator rights, with the system's answers given by the test.
#include <gtest/gtest.h>

#include <windows.h>

#include "elevation.h"

namespace {

TEST(EnsureElevated, EveryPath) {
  const struct {
    const char* what;
    bool admin, vista, relaunched;
    bool goesOn;
    int relaunches, exits;
  } cases[] = {
      {"an administrator goes on", true, true, false, true, 0, 0},
      {"before user account control a user goes on as is", false, false, false, true, 0, 0},
      {"a user whose prompt was accepted hands over and ends", false, true, true, false, 1, 1},
      {"a user who declined the prompt ends", false, true, false, false, 1, 0},
  };
  for (const auto& c : cases) {
    int relaunches = 0;
    int exits = 0;
    ElevationSystem system{[&] { return c.admin; }, [&] { return c.vista; },
                           [&] {
                             ++relaunches;
                             return c.relaunched;
                           },
                           [&] { ++exits; }};
    EXPECT_EQ(EnsureElevated(system), c.goesOn) << c.what;
    EXPECT_EQ(relaunches, c.relaunches) << c.what;
    EXPECT_EQ(exits, c.exits) << c.what;
  }
}

TEST(EnsureElevated, TheRealSystemUnderWine) {
  // Wine runs every program as an administrator on a system of major version 6 or later.
  EXPECT_TRUE(IsUserAdmin());
  EXPECT_TRUE(IsVistaOrLater());
  EXPECT_TRUE(EnsureElevated());
}

}  // namespace
