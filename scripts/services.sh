#!/usr/bin/env bash
# Test services, each in a private runtime folder and each stopped by its process id:
# Xvfb, a D-Bus session bus, gnome-keyring (secrets, unlocked), PulseAudio with a null sink whose
# monitor is the system audio and a virtual microphone.
#
#   scripts/services.sh start RUNDIR   starts them and writes RUNDIR/env (source it)
#   scripts/services.sh stop RUNDIR    stops what RUNDIR/*.pid names
set -uo pipefail

cmd=${1:?start or stop}
rundir=$(mkdir -p "${2:?run folder}" && cd "$2" && pwd)

wait_for() { # tries command...
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

stop_all() {
  for name in pulseaudio keyring dbus xvfb; do
    local file="$rundir/$name.pid"
    [ -s "$file" ] || continue
    local pid
    pid=$(cat "$file")
    if kill "$pid" 2>/dev/null; then
      for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$file"
  done
}

start_all() {
  mkdir -p "$rundir/xdg" "$rundir/data" "$rundir/config" "$rundir/cache" "$rundir/home"
  chmod 700 "$rundir/xdg"
  export XDG_RUNTIME_DIR=$rundir/xdg XDG_DATA_HOME=$rundir/data XDG_CONFIG_HOME=$rundir/config \
    XDG_CACHE_HOME=$rundir/cache

  # Xvfb picks a free display number and tells it on the descriptor (a number left from an earlier
  # start in this folder would pass for it). Ahead of other work where it may be (root): the tests
  # that click and then draw take the two as one moment, which a server put off between them breaks.
  rm -f "$rundir/display"
  nice -n -10 Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$rundir/display" \
    >"$rundir/xvfb.log" 2>&1 &
  echo $! >"$rundir/xvfb.pid"
  wait_for 100 test -s "$rundir/display" || { echo "services: Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$(tr -d '\n' <"$rundir/display")
  wait_for 50 xdpyinfo || { echo "services: display $DISPLAY does not answer" >&2; return 1; }

  dbus-daemon --session --fork --address="unix:path=$XDG_RUNTIME_DIR/bus" --print-pid=1 \
    >"$rundir/dbus.pid" 2>"$rundir/dbus.log" || { echo "services: dbus did not start" >&2; return 1; }
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus

  # The password on standard input creates and unlocks the "login" keyring.
  (printf 'tarno-test-keyring' | exec gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$rundir/keyring.log" 2>&1) &
  echo $! >"$rundir/keyring.pid"
  wait_for 50 busctl --user status org.freedesktop.secrets ||
    wait_for 30 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets

  pulseaudio --daemonize=no --exit-idle-time=-1 --system=false --disallow-exit \
    --log-target=file:"$rundir/pulseaudio.log" >/dev/null 2>&1 &
  echo $! >"$rundir/pulseaudio.pid"
  wait_for 100 pactl info || { echo "services: PulseAudio did not start" >&2; return 1; }
  load() { pactl load-module "$@" >/dev/null || { echo "services: pactl load-module $1 failed" >&2; return 1; }; }
  load module-null-sink sink_name=sysaudio rate=48000 channels=2 \
    "sink_properties=\"device.description='System Audio'\"" || return 1
  pactl set-default-sink sysaudio
  load module-null-sink sink_name=micfeed rate=48000 channels=1 \
    "sink_properties=\"device.description='Mic Feed'\"" || return 1
  load module-virtual-source source_name=vmic master=micfeed.monitor \
    "source_properties=\"device.description='Virtual Microphone'\"" || return 1
  pactl set-default-source vmic

  cat >"$rundir/env" <<ENV
export XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR' XDG_DATA_HOME='$XDG_DATA_HOME' XDG_CONFIG_HOME='$XDG_CONFIG_HOME'
export XDG_CACHE_HOME='$XDG_CACHE_HOME' DISPLAY='$DISPLAY' DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS'
export TARNO_TEST_SERVICES=1 TARNO_MIC_FEED_SINK=micfeed TARNO_SYSTEM_SINK=sysaudio
ENV
}

case "$cmd" in
  start) stop_all; start_all || { stop_all; exit 1; } ;;
  stop) stop_all ;;
  *) echo "usage: $0 start|stop RUNDIR" >&2; exit 2 ;;
esac
