// Playback and seeking. The stage shows seek frames: the page asks for the frame at a source time
// and the picture comes over the preview stream. Playback is a loop on display frames that moves the
// playhead by measured real time, skips cuts, follows speed regions and the preview speed.
//
// Adds: factorAt, previewRate, pushSeek, restart, scrub, shownCrop, tEnd, tStart, tick, toggleLooping,
//   togglePlay.
// Replaces: setPlaying (stopping also stops the audio).
// Uses: the controller's state.
import { createEffect, on } from "solid-js";
import { invokeCommand, settings, reportQuietly } from "../shared/index.js";

export const PREVIEW_RATES = Object.freeze([0.25, 0.5, 1, 1.5, 2]);
// A stage smaller than this (not laid out yet) names no size, and the core draws the composed size.
const MIN_STAGE_PX = 16;

/** The factor of the first speed region holding t, else 1. */
export function factorAt(speed, t) {
  const region = (speed ?? []).find((s) => s.start <= t && t < s.end);
  return region ? region.factor : 1;
}

/** One playback step from t over `elapsedMs` of real time: {t, stop}. */
export function stepPlayhead({ t, elapsedMs, speed, cuts, rate, tStart, tEnd, looping }) {
  let next = t + (elapsedMs / 1000) * factorAt(speed, t) * rate;
  const cut = (cuts ?? []).find((k) => k.start <= next && next < k.end);
  if (cut) next = cut.end;
  if (next >= tEnd) return looping ? { t: tStart, stop: false } : { t: tEnd, stop: true };
  return { t: next, stop: false };
}

export function installPlayback(c) {
  for (const install of [installSeeking, installPlaying]) install(c);
}

/** The kept span, and seeks: the stage's picture asked for, in order, the newest shown. */
function installSeeking(c) {
  c.tStart = () => c.trim()?.start ?? 0;
  c.tEnd = () => c.trim()?.end ?? c.duration();
  c.factorAt = (t) => factorAt(c.speed(), t);
  c.previewRate = () => (PREVIEW_RATES.includes(settings.previewRate()) ? settings.previewRate() : 1);

  // The stage's box in device pixels: the core draws a smaller picture to fit it, since the stage
  // would only scale a larger one down.
  let box = null;
  const stageBox = () => {
    const { w, h } = c.stage();
    if (!(w >= MIN_STAGE_PX && h >= MIN_STAGE_PX)) return null;
    const ratio = globalThis.devicePixelRatio || 1;
    return { width: Math.round(w * ratio), height: Math.round(h * ratio) };
  };

  // The pictures of seeks come over the preview stream, apart from the seeks' answers, so one may
  // arrive after a later seek's: the stage never goes back to a picture asked for before the one it
  // shows. Seeks are numbered in the order they were sent; a picture's time names its seek.
  // Each seek also keeps the crop the page knew when it was sent (null for the whole recording) and
  // whether it asked for the whole recording. A picture of the other kind than the stage shows now
  // (the crop editor opened or closed since it was asked for) is left out: it has the other shape.
  // So that its time tells it apart, a seek of the other kind than one sent before at the same time
  // asks for a nanosecond later, which shows the same frame.
  const sent = [];
  let shownSeek = -1;
  let nextSeek = 0;
  const seekOf = (timeNs) => {
    for (let i = sent.length - 1; i >= 0; i--) if (sent[i].ns === timeNs) return sent[i];
    return null;
  };
  c.shownCrop = undefined;
  c.preview.accept = (timeNs) => {
    const seek = seekOf(timeNs);
    if (seek === null) return true;
    if (seek.n < shownSeek || seek.whole !== !!c.cropEdit()) return false;
    shownSeek = seek.n;
    c.shownCrop = seek.crop;
    return true;
  };

  // At most one seek in flight and one pending time; the last asked time is always rendered. While
  // playing, the next display frame's seek goes out before the last one is answered: the core draws
  // it while the last picture is read back and its answer comes over.
  let inFlight = 0;
  let pending = null;
  const depth = () => (c.playing() ? 2 : 1);
  c.pushSeek = async (t) => {
    if (inFlight >= depth()) {
      pending = t;
      return;
    }
    inFlight++;
    box = stageBox();
    const whole = !!c.cropEdit();
    const nsOf = (s) => Math.max(0, Math.trunc(s * 1e9)) || 0;
    let asked = t;
    while (sent.some((s) => s.ns === nsOf(asked) && s.whole !== whole)) asked = (nsOf(asked) + 1.5) / 1e9;
    const seek = { ns: nsOf(asked), n: nextSeek++, whole, crop: whole ? null : (c.crop() ?? null) };
    sent.push(seek);
    if (sent.length > 64) sent.shift();
    try {
      // The crop editor draws over the whole recording as captured.
      await invokeCommand("seek", { t: asked, ...(whole ? { whole: true } : {}), ...(box ?? {}) });
    } catch (e) {
      reportQuietly("seek", e);
      // the stage keeps its last picture; the next request tries again. No picture comes for it.
      const i = sent.indexOf(seek);
      if (i >= 0) sent.splice(i, 1);
    } finally {
      inFlight--;
    }
    if (pending !== null && inFlight < depth()) {
      const next = pending;
      pending = null;
      c.pushSeek(next);
    }
  };

  // A stage that grew past the box of the last seek asks again for a picture that fills it.
  createEffect(
    on(
      () => c.stage(),
      () => {
        const wanted = stageBox();
        if (!wanted || !c.hasClip() || c.playing()) return;
        if (box && wanted.width <= box.width && wanted.height <= box.height) return;
        c.pushSeek(c.playhead());
      },
      { defer: true },
    ),
  );

  c.scrub = (t) => {
    c.setPlayhead(t);
    return c.pushSeek(t);
  };
}

/** Playing: the clock that moves the playhead, play and pause, looping. */
function installPlaying(c) {
  // Stopping for any reason stops the audio.
  const setPlayingSignal = c.setPlaying;
  c.setPlaying = (on) => {
    setPlayingSignal(on);
    if (!on) c.audio.stop();
  };

  let frame = 0;
  let previous = 0;
  const cancelFrame = () => {
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
  };
  c.tick = (now) => {
    frame = 0;
    if (!c.playing()) return;
    if (previous) {
      const { t, stop } = stepPlayhead({
        t: c.playhead(),
        elapsedMs: now - previous,
        speed: c.speed(),
        cuts: c.cuts(),
        rate: c.previewRate(),
        tStart: c.tStart(),
        tEnd: c.tEnd(),
        looping: c.looping(),
      });
      if (stop) c.setPlaying(false);
      c.setPlayhead(t);
      c.pushSeek(t);
      c.audio.sync(c.playing(), t, c.factorAt(t), c.previewRate());
    }
    previous = now;
    if (c.playing()) frame = requestAnimationFrame(c.tick);
  };

  c.togglePlay = () => {
    if (!c.hasClip()) return;
    if (c.playing()) {
      c.setPlaying(false);
      cancelFrame();
      return;
    }
    if (c.playhead() >= c.tEnd() - 0.001 || c.playhead() < c.tStart()) c.scrub(c.tStart());
    c.audio.prime();
    c.setPlaying(true);
    previous = 0;
    cancelFrame();
    frame = requestAnimationFrame(c.tick);
  };

  c.restart = () => {
    c.setPlaying(false);
    cancelFrame();
    c.scrub(c.tStart());
  };

  c.toggleLooping = () => {
    const next = !c.looping();
    c.setLooping(next);
    settings.loop.set(next);
  };

  c.onDispose(cancelFrame);
}
