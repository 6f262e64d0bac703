// The pace of the page flips on displays of many refresh rates, with the
// refreshes simulated: 59.94 frames a second, never two in one refresh, and
// no burst when the refreshes come back after a pause.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { FramePacer, kFramePeriodMs } from '../../web/page/pacer.mjs';

const kTargetHz = 60000 / 1001;

// Frames shown at refreshes `hz` a second for `seconds`, from `start` ms,
// each refresh late by up to `jitterMs` (a fixed pseudo-random pattern).
function run(pacer, { hz, seconds, start = 0, jitterMs = 0 }) {
  const shown = [];
  const refreshes = Math.round(hz * seconds);
  let seed = 12345;
  for (let i = 0; i < refreshes; ++i) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    const now = start + (i * 1000) / hz + (jitterMs * seed) / 2147483648;
    if (pacer.frameDue(now)) shown.push(now);
  }
  return shown;
}

const kDisplays = [
  { name: '60 Hz', hz: 60 },
  { name: '59.94 Hz', hz: kTargetHz },
  { name: '75 Hz', hz: 75 },
  { name: '120 Hz', hz: 120 },
  { name: '144 Hz', hz: 144 },
  { name: '240 Hz', hz: 240 },
  { name: '60 Hz, 3 ms jitter', hz: 60, jitterMs: 3 },
  { name: '144 Hz, 2 ms jitter', hz: 144, jitterMs: 2 },
];

for (const display of kDisplays) {
  test(`${display.name}: 59.94 frames a second, evenly spaced`, () => {
    const seconds = 20;
    const shown = run(new FramePacer(), { ...display, seconds });
    assert.ok(Math.abs(shown.length - kTargetHz * seconds) <= 1.5, `${shown.length} frames in ${seconds} s`);
    // No frame comes sooner than a refresh after the one before, nor later
    // than one refresh past its period.
    const refreshMs = 1000 / display.hz;
    for (let i = 1; i < shown.length; ++i) {
      const gap = shown[i] - shown[i - 1];
      assert.ok(gap > refreshMs / 2, `frames ${i} and ${i + 1} are ${gap} ms apart`);
      assert.ok(gap < kFramePeriodMs + refreshMs + (display.jitterMs ?? 0), `a gap of ${gap} ms`);
    }
  });
}

test('slower displays: one frame every refresh, none skipped', () => {
  for (const hz of [30, 50, 56]) {
    const shown = run(new FramePacer(), { hz, seconds: 10 });
    assert.equal(shown.length, hz * 10, `${hz} Hz`);
  }
});

test('after a pause (a hidden tab) the frames go on at the pace, missed ones are dropped', () => {
  const pacer = new FramePacer();
  const before = run(pacer, { hz: 60, seconds: 1 });
  const resume = 1000 + 5000;
  const after = run(pacer, { hz: 60, seconds: 1, start: resume });
  assert.equal(after[0], resume, 'the first refresh back shows a frame');
  // No refresh shows two frames, so a burst could only show as a second
  // of more frames than the pace allows.
  assert.ok(Math.abs(before.length + after.length - 2 * kTargetHz) <= 2,
            `${before.length} + ${after.length} frames`);
  assert.ok(after.length <= Math.ceil(kTargetHz) + 1, `${after.length} frames in the second after`);
});

test('reset starts the schedule again at the next refresh', () => {
  const pacer = new FramePacer();
  run(pacer, { hz: 120, seconds: 1 });
  pacer.reset();
  assert.equal(pacer.frameDue(1000.5), true);
  assert.equal(pacer.frameDue(1000.5 + 1000 / 120), false);
});
