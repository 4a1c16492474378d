// Playback and seeking. The stage shows seek frames: the page asks for the frame at a source time
// and the picture comes over the preview stream. Playback is a loop on display frames that moves the
// playhead by measured real time, skips cuts, follows speed regions and the preview speed.
//
// Members: factorAt, previewRate, pushSeek, restart, scrub, tEnd, tStart, tick, toggleLooping,
//   togglePlay.
// setPlaying also stops the audio when playing stops.
import { createEffect, on } from "solid-js";
import { invokeCommand, settings, reportQuietly } from "../shared/index.js";
import { joined } from "./stores/signals.js";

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

/** Seeking and playing over the playback store (`state`, stores/playback.js). */
export function createPlayback({ state, engine, take, stage, selection, audio }) {
  const playback = joined(state);
  const deps = { engine, take, stage, selection, audio, playback };
  for (const add of [addSeeking, addPlaying]) add(deps);
  engine.preview.onNeedPicture = () => playback.hasClip() && playback.pushSeek(playback.playhead());
  return playback;
}

/** The kept span, and seeks: the stage's picture asked for, in order, the newest shown. */
function addSeeking({ engine, playback, selection, stage, take }) {
  playback.tStart = () => take.trim()?.start ?? 0;
  playback.tEnd = () => take.trim()?.end ?? playback.duration();
  playback.factorAt = (t) => factorAt(take.speed(), t);
  playback.previewRate = () => (PREVIEW_RATES.includes(settings.previewRate()) ? settings.previewRate() : 1);

  // The stage's box in device pixels: the core draws a smaller picture to fit it, since the stage
  // would only scale a larger one down.
  let box = null;
  const stageBox = () => {
    const { w, h } = stage.stage();
    if (!(w >= MIN_STAGE_PX && h >= MIN_STAGE_PX)) return null;
    const ratio = globalThis.devicePixelRatio || 1;
    return { width: Math.round(w * ratio), height: Math.round(h * ratio) };
  };

  // The pictures of seeks come over the preview stream, apart from the seeks' answers, so one may
  // arrive after a later seek's: the stage never goes back to a picture asked for before the one it
  // shows. Seeks are numbered in the order they were sent; a picture's time names its seek.
  // Each seek also keeps whether it asked for the whole recording. A picture of the other kind than
  // the stage shows now (the crop editor opened or closed since it was asked for) is left out: it
  // has the other shape.
  // So that its time tells it apart, a seek of the other kind than one sent before at the same time
  // asks for a nanosecond later, which shows the same frame.
  const sent = [];
  let shownSeek = -1;
  let nextSeek = 0;
  const seekOf = (timeNs) => {
    for (let i = sent.length - 1; i >= 0; i--) if (sent[i].ns === timeNs) return sent[i];
    return null;
  };
  engine.preview.accept = (timeNs) => {
    const seek = seekOf(timeNs);
    if (seek === null) return true;
    if (seek.n < shownSeek || seek.whole !== !!selection.cropEdit()) return false;
    shownSeek = seek.n;
    return true;
  };

  // At most one seek in flight and one pending time; the last asked time is always rendered. While
  // playing, the next display frame's seek goes out before the last one is answered: the core draws
  // it while the last picture is read back and its answer comes over.
  let inFlight = 0;
  let pending = null;
  const depth = () => (playback.playing() ? 2 : 1);
  playback.pushSeek = async (t) => {
    if (inFlight >= depth()) {
      pending = t;
      return;
    }
    inFlight++;
    box = stageBox();
    const whole = !!selection.cropEdit();
    const nsOf = (s) => Math.max(0, Math.trunc(s * 1e9)) || 0;
    let asked = t;
    while (sent.some((s) => s.ns === nsOf(asked) && s.whole !== whole)) asked = (nsOf(asked) + 1.5) / 1e9;
    const seek = { ns: nsOf(asked), n: nextSeek++, whole };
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
      playback.pushSeek(next);
    }
  };

  // A stage that grew past the box of the last seek asks again for a picture that fills it.
  createEffect(
    on(
      () => stage.stage(),
      () => {
        const wanted = stageBox();
        if (!wanted || !playback.hasClip() || playback.playing()) return;
        if (box && wanted.width <= box.width && wanted.height <= box.height) return;
        playback.pushSeek(playback.playhead());
      },
      { defer: true },
    ),
  );

  playback.scrub = (t) => {
    playback.setPlayhead(t);
    return playback.pushSeek(t);
  };
}

/** Playing: the clock that moves the playhead, play and pause, looping. */
function addPlaying({ audio, engine, playback, take }) {
  // Stopping for any reason stops the audio.
  const setPlayingSignal = playback.setPlaying;
  playback.setPlaying = (on) => {
    setPlayingSignal(on);
    if (!on) audio.stop();
  };

  let frame = 0;
  let previous = 0;
  const cancelFrame = () => {
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
  };
  playback.tick = (now) => {
    frame = 0;
    if (!playback.playing()) return;
    if (previous) {
      const { t, stop } = stepPlayhead({
        t: playback.playhead(),
        elapsedMs: now - previous,
        speed: take.speed(),
        cuts: take.cuts(),
        rate: playback.previewRate(),
        tStart: playback.tStart(),
        tEnd: playback.tEnd(),
        looping: playback.looping(),
      });
      if (stop) playback.setPlaying(false);
      playback.setPlayhead(t);
      playback.pushSeek(t);
      audio.sync(playback.playing(), t, playback.factorAt(t), playback.previewRate());
    }
    previous = now;
    if (playback.playing()) frame = requestAnimationFrame(playback.tick);
  };

  playback.togglePlay = () => {
    if (!playback.hasClip()) return;
    if (playback.playing()) {
      playback.setPlaying(false);
      cancelFrame();
      return;
    }
    if (playback.playhead() >= playback.tEnd() - 0.001 || playback.playhead() < playback.tStart()) playback.scrub(playback.tStart());
    audio.prime();
    playback.setPlaying(true);
    previous = 0;
    cancelFrame();
    frame = requestAnimationFrame(playback.tick);
  };

  playback.restart = () => {
    playback.setPlaying(false);
    cancelFrame();
    playback.scrub(playback.tStart());
  };

  playback.toggleLooping = () => {
    const next = !playback.looping();
    playback.setLooping(next);
    settings.loop.set(next);
  };

  engine.onDispose(cancelFrame);
}
