#pragma once
// The program's three clocks, each replaceable by tests so that elapsed
// times, file names and time stamps are exact. Replace them before the
// threads that read them start; the sources are plain function pointers read
// atomically, so swapping one while other threads read is safe but racy in
// meaning.
#include <ctime>

namespace vyx {

using MonotonicSource = double (*)();
using WallSource = double (*)();
using LocalTimeSource = std::tm (*)();

// Seconds on a steady clock with an arbitrary origin. Any thread.
double monotonic_s();
// Seconds since 1970-01-01 00:00 UTC. Any thread.
double wall_s();
// The local date and time now (broken down). Any thread.
std::tm local_time_now();

// Pass nullptr to restore the system clock.
void set_monotonic_source(MonotonicSource source);
void set_wall_source(WallSource source);
void set_local_time_source(LocalTimeSource source);

}  // namespace vyx
