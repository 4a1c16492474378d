// The take's sound in the page: each recorded track fetched from the core as a WAV file, decoded by
// the page's audio engine, its waveform peaks for the timeline, players kept in step with the
// playhead, and the gain, mute and clean-up choices sent to the core.
import { createSignal } from "solid-js";
import { invokeCommand, translate, latestWins, localized, reportQuietly, quietly } from "../../shared/index.js";

export const PEAKS_PER_SECOND = 100;
/** A playing source this close to the wanted position goes on playing. */
export const SYNC_SLACK_S = 0.12;
/** The engine's clock running this much further than twice the playhead's real time is catching up. */
const CLOCK_RACE_S = 0.05;

export const TRACK_NAMES = Object.freeze({ mic: "timeline.trackMic", system: "timeline.trackSystem" });
export const LANE_NAMES = Object.freeze({ mic: "timeline.laneMic", system: "timeline.laneSystem" });

export const effectiveGain = (track) => (track.muted ? 0 : Math.min(4, Math.max(0, Number(track.gain ?? 1) || 0)));
const cleanupSignature = (track) => `${track.denoise ? "d" : ""}${track.level ? "l" : ""}`;

/** One value per 10 ms of sound: the largest absolute sample of any channel in it. */
export function peaksOf(buffer) {
  const count = Math.max(1, Math.ceil(buffer.duration * PEAKS_PER_SECOND));
  const peaks = new Float32Array(count);
  const per = buffer.sampleRate / PEAKS_PER_SECOND;
  for (let ch = 0; ch < buffer.numberOfChannels; ch++) {
    const samples = buffer.getChannelData(ch);
    for (let i = 0; i < samples.length; i++) {
      const k = Math.min(count - 1, Math.floor(i / per));
      const v = Math.abs(samples[i]);
      if (v > peaks[k]) peaks[k] = v;
    }
  }
  return peaks;
}

function arrayBufferOf(bytes) {
  if (bytes instanceof ArrayBuffer) return bytes;
  if (ArrayBuffer.isView(bytes)) return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  if (Array.isArray(bytes)) return new Uint8Array(bytes).buffer;
  throw new Error("the track is not a WAV file image");
}

function pageAudioEngine() {
  const Engine = globalThis.AudioContext ?? globalThis.webkitAudioContext;
  return Engine ? new Engine() : null;
}

/** The page's audio engine, made on first use; null where the page has none. */
function lazyEngine(engine) {
  let context = null;
  let contextFailed = false;
  return () => {
    if (context || contextFailed) return context;
    try {
      context = engine();
    } catch (e) {
      reportQuietly("the audio context", e);
      context = null;
    }
    if (!context) contextFailed = true;
    return context;
  };
}

/** The players of the tracks, one per kind, kept in step with the playhead. */
function createPlayers(st) {
  const players = {};
  const stopKind = (kind) => {
    const player = players[kind];
    if (!player?.source) return;
    try {
      player.source.stop();
    } catch {
      // a source that never started or already ended
    }
    player.source.disconnect?.();
    player.source = null;
  };
  const stop = () => Object.keys(players).forEach(stopKind);
  const playerOf = (ac, kind) => {
    if (!players[kind]) {
      const gain = ac.createGain();
      gain.connect(ac.destination);
      players[kind] = { gain, source: null, startedAt: 0, startPos: 0, rate: 1 };
    }
    return players[kind];
  };
  /** Starts the track's source again unless it plays at `wanted` (seconds into the track) already. */
  const follow = (ac, track, got, wanted, rate, racing) => {
    const player = playerOf(ac, track.kind);
    player.gain.gain.value = effectiveGain(track);
    if (player.source) {
      // While the engine's clock stands still (its output held up) a source has not begun to play,
      // and starting it again on every frame would only throw away what it has queued.
      if (player.rate === rate && (racing || ac.currentTime === player.startedAt)) return;
      const position = player.startPos + (ac.currentTime - player.startedAt) * player.rate;
      if (player.rate === rate && Math.abs(position - wanted) <= SYNC_SLACK_S) return;
      stopKind(track.kind);
    }
    if (wanted >= got.buffer.duration) return;
    const source = ac.createBufferSource();
    source.buffer = got.buffer;
    source.playbackRate.value = rate;
    source.connect(player.gain);
    // A track that begins later than the take waits for its own start.
    if (wanted < 0) source.start(ac.currentTime + -wanted / rate, 0);
    else source.start(0, wanted);
    Object.assign(player, { source, startedAt: ac.currentTime, startPos: wanted, rate });
  };

  // After its output was held up, the engine's clock races ahead for a while to fill it again; a
  // source judged against it then would be restarted on every frame.
  let lastTick = null;
  const sync = (playing, t, factor, rate) => {
    if (!playing || Math.abs(factor - 1) > 1e-6 || !st.tracks().length) {
      lastTick = null;
      stop();
      return;
    }
    const ac = st.audioEngine();
    if (!ac) return;
    if (ac.state !== "running") {
      ac.resume?.()?.catch?.(quietly("resuming the audio context"));
      return;
    }
    const racing = !!lastTick && ac.currentTime - lastTick.clock > 2 * (Math.abs(t - lastTick.t) / rate) + CLOCK_RACE_S;
    lastTick = { clock: ac.currentTime, t };
    for (const track of st.tracks()) {
      const got = st.data()[track.kind];
      if (got) follow(ac, track, got, t - (Number(track.offset) || 0), rate, racing);
    }
  };
  /** Sets the playing gain of the track's player, where it has one. */
  const setGainOf = (track) => {
    if (players[track.kind]) players[track.kind].gain.gain.value = effectiveGain(track);
  };
  return { stop, stopKind, sync, setGainOf };
}

/** The tracks' sound fetched from the core and decoded, with their peaks; answers from an older take are dropped. */
function createTrackData(st, players) {
  const { setTracks, setData, setCleaning } = st;
  let generation = 0;
  const refetches = {};
  const fetchTrack = async (kind) => {
    const ac = st.audioEngine();
    if (!ac) return null;
    const bytes = await invokeCommand("audio_track", { kind });
    const buffer = await ac.decodeAudioData(arrayBufferOf(bytes));
    return { buffer, peaks: peaksOf(buffer) };
  };
  const fetchQuietly = (kind) =>
    fetchTrack(kind).catch((e) => {
      reportQuietly(`audio_track ${kind}`, e);
      return null;
    });
  const put = (setter, kind, value) => setter((all) => ({ ...all, [kind]: value }));
  const clear = (list) => {
    players.stop();
    setTracks(list);
    setData({});
    setCleaning({});
  };

  const load = async (list) => {
    const mine = ++generation;
    clear(list);
    for (const track of list) {
      if (mine !== generation) return;
      const got = await fetchQuietly(track.kind);
      if (mine !== generation) return;
      if (got) put(setData, track.kind, got);
    }
  };
  const unload = () => {
    generation++;
    clear([]);
  };
  const refetch = async (kind) => {
    const mine = generation;
    const turn = (refetches[kind] = (refetches[kind] ?? 0) + 1);
    put(setCleaning, kind, true);
    const got = await fetchQuietly(kind);
    if (mine !== generation || turn !== refetches[kind]) return;
    put(setCleaning, kind, false);
    if (!got) return;
    players.stopKind(kind);
    put(setData, kind, got);
  };
  const adopt = (list) => {
    const next = Array.isArray(list) ? list : [];
    const old = st.tracks();
    if (next.length !== old.length || next.some((t, i) => t.kind !== old[i].kind)) return load(next);
    setTracks(next);
    next.forEach((track, i) => {
      players.setGainOf(track);
      if (cleanupSignature(track) !== cleanupSignature(old[i])) refetch(track.kind);
    });
  };
  return { load, unload, refetch, adopt };
}

/** The user's changes of a track: gain, mute and clean-up, each sent to the core. */
function createTrackEdits(st, players, trackData, { onEdit, onStatus, send }) {
  const { tracks, setTracks } = st;
  const change = (kind, patch) => {
    const before = tracks().find((t) => t.kind === kind);
    if (!before) return null;
    const after = { ...before, ...patch };
    setTracks((list) => list.map((t) => (t.kind === kind ? after : t)));
    return { before, after };
  };

  // A gain slider sends only its newest value per track; the local value stays whatever the answer.
  const trackSync = {};
  const sendTrack = (track) => {
    players.setGainOf(track);
    onEdit();
    trackSync[track.kind] ??= latestWins();
    trackSync[track.kind].push({ kind: track.kind, gain: track.gain, muted: !!track.muted }, (args) => send("set_audio_track", args));
  };
  const setGain = (kind, gain) => {
    const changed = change(kind, { gain: Math.min(4, Math.max(0, Number(gain) || 0)) });
    if (changed) sendTrack(changed.after);
  };
  const toggleMute = (kind) => {
    const track = tracks().find((t) => t.kind === kind);
    const changed = track && change(kind, { muted: !track.muted });
    if (!changed) return;
    sendTrack(changed.after);
    onStatus(localized(changed.after.muted ? "status.trackMuted" : "status.trackUnmuted", { track: localized(TRACK_NAMES[kind] ?? "timeline.trackSystem") }));
  };
  const setCleanup = async (kind, patch) => {
    const changed = change(kind, patch);
    if (!changed) return;
    const { before, after } = changed;
    try {
      await send("set_audio_cleanup", { kind, denoise: !!after.denoise, level: !!after.level });
    } catch (e) {
      reportQuietly("set_audio_cleanup", e);
      setTracks((list) => list.map((t) => (t.kind === kind ? before : t)));
      return;
    }
    onEdit();
    await trackData.refetch(kind);
  };
  return {
    setGain,
    toggleMute,
    setDenoise: (kind, on) => setCleanup(kind, { denoise: !!on }),
    setLevel: (kind, on) => setCleanup(kind, { level: !!on }),
  };
}

/**
 * `onEdit` runs after a change the take keeps; `onStatus` takes the status line's text after one;
 * `send` carries commands that change the take (the take's ordered channel,
 * `take.send`); `engine` makes the audio engine (the page's, unless a test gives one).
 */
export function createAudioStore({ onEdit = () => {}, onStatus = () => {}, send = invokeCommand, engine = pageAudioEngine } = {}) {
  const [tracks, setTracks] = createSignal([]);
  const [data, setData] = createSignal({});
  const [cleaning, setCleaning] = createSignal({});
  const st = { tracks, setTracks, data, setData, setCleaning, audioEngine: lazyEngine(engine) };
  const players = createPlayers(st);
  const trackData = createTrackData(st, players);
  return {
    tracks,
    hasAudio: () => tracks().length > 0,
    /** The waveform peaks of a kind, or null while there is no sound for it. */
    peaks: (kind) => data()[kind]?.peaks ?? null,
    cleaning: (kind) => !!cleaning()[kind],
    trackName: (kind) => translate(TRACK_NAMES[kind] ?? "timeline.trackSystem"),
    laneName: (kind) => translate(LANE_NAMES[kind] ?? "timeline.laneSystem"),
    load: trackData.load,
    unload: trackData.unload,
    adopt: trackData.adopt,
    sync: players.sync,
    stop: players.stop,
    prime: () => {
      if (tracks().length) st.audioEngine()?.resume?.()?.catch?.(quietly("resuming the audio context"));
    },
    ...createTrackEdits(st, players, trackData, { onEdit, onStatus, send }),
  };
}
