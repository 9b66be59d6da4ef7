// Whole seconds of the wall clock, for the transfer's elapsed and total times. Tests replace
// the clock so that a 75-second run need not take 75 seconds.
#pragma once

using WallClockFunction = long long (*)();

long long WallSeconds();
// nullptr restores the system clock.
void SetWallClock(WallClockFunction clock);
