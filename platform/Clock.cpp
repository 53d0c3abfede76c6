/*
 * Keeps the shared clock, which is the system clock until a test swaps it; passing null restores
 * the system clock.
 */
#include "platform/Clock.h"

namespace korvale {
namespace {
SystemClock systemClock;
Clock* sharedClock = &systemClock;
}  // namespace

Clock& Clock::shared() { return *sharedClock; }
void Clock::setShared(Clock* clock) { sharedClock = clock ? clock : &systemClock; }

}  // namespace korvale
