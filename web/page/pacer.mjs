// The pace of the page flips: 59.94 a second, the refresh rate of the
// original 320 x 240 mode, on a display of any refresh rate.
//
// The page asks once a display refresh (requestAnimationFrame) whether a
// frame is due. Frames are due on a fixed schedule, one period apart; the
// refresh nearest to each due time shows it. So there is never more than one
// frame a refresh, never more than 59.94 a second on average, and on a 60 Hz
// display one refresh in about a thousand shows nothing new.
//
// When the refreshes stop for a while (a hidden tab, a busy machine) the
// frames missed are not made up in a burst: the schedule starts again from
// the refresh that comes back.

export const kFramePeriodMs = 1001 / 60;  // 59.94 Hz: 60000/1001 frames a second

// Missed by more than this, the schedule starts again.
const kMaxLagMs = 4 * kFramePeriodMs;

export class FramePacer {
  #due = null;
  #lastRefresh = null;

  // Called once a refresh with its timestamp in milliseconds; true when a
  // frame is to be shown at this refresh.
  frameDue(now) {
    // Half the time between refreshes, so that the refresh nearest to the
    // due time is taken; never more than half a frame.
    const halfRefresh =
      this.#lastRefresh === null ? 0 : Math.min(Math.max(now - this.#lastRefresh, 0), kFramePeriodMs) / 2;
    this.#lastRefresh = now;
    if (this.#due === null || now - this.#due > kMaxLagMs) this.#due = now;
    if (now < this.#due - halfRefresh) return false;
    this.#due += kFramePeriodMs;
    return true;
  }

  // Starts the schedule again at the next refresh.
  reset() {
    this.#due = null;
    this.#lastRefresh = null;
  }
}
