#!/usr/bin/env bash
# The DOS program's music on an independent card: dosbox's emulated wavetable card ([gus]
# gus=true, which sets ULTRASND=240,3,3,5,5) against the stand-in's. Records the whole show
# headless on the stand-in, runs the DOS folder in dosbox under a virtual display with its sound
# going to a PulseAudio null sink of our own (the emulator's mixer, and so its WAV capture, runs
# only as fast as a sound device takes its output), captures 30 s of the music from 20 s into the
# show with Ctrl+F6, ends the show with a key, and compares the two (card_sound.py); the closing
# text must be the stand-in's. QUORVINT_KEEP_CAPTURE=FILE keeps the capture.
#   tests/dos/card_sound.sh NATIVE_BUILD DOS_FOLDER
# Screenshots (Ctrl+F5) either side of the first two scene changes are matched against the
# stand-in's frames: each must show the scene the stand-in shows at that moment of the music.
# Needs dosbox, xvfb, xdotool, bc, pulseaudio, python3-numpy and python3-pil (scripts/test
# --dos-card installs them).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
native=${1:?usage: card_sound.sh NATIVE_BUILD DOS_FOLDER}
folder=$(cd "${2:?usage: card_sound.sh NATIVE_BUILD DOS_FOLDER}" && pwd)
lead_s=20
capture_s=30

scratch=$(mktemp -d)
pulse_pid=
cleanup() {
  if [[ -n $pulse_pid ]]; then kill "$pulse_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

"$native/bin/quorvint" --headless --record="$scratch/native" --record-to 60 --quiet >/dev/null

# A sound server for dosbox alone, in the scratch folder.
export XDG_RUNTIME_DIR=$scratch/pulse-run HOME=$scratch/pulse-home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
pulseaudio --daemonize=no --exit-idle-time=-1 -n --load="module-null-sink sink_name=quiet" \
  --load="module-native-protocol-unix" --log-target=file:"$scratch/pulse.log" &
pulse_pid=$!
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null || { echo "card_sound: the sound server did not start" >&2; exit 1; }

# One run of the show in dosbox with the capture; then the comparison.
attempt() {
  rm -rf "$scratch/captures"
  mkdir -p "$scratch/captures"
  local conf=$scratch/card.conf
  sed -e "s|@FOLDER@|$folder|" -e "s|@CAPTURES@|$scratch/captures|" -e "s|@GUS@|true|" \
    "$top/hosts/dos/dosbox.conf" >"$conf"
  printf '%s\n' 'QUORVINT > OUT.TXT' 'exit' >>"$conf"
  rm -f "$folder/OUT.TXT" "$scratch/shots"
  # Screenshots a second either side of the first two scene changes (the walk to the title at
  # some 3.7 s, the title to the tunnel at order 4, some 34.2 s; DOS starts the show a second or
  # so after the window opens), and the capture.
  printf '%s\n' "4.0 ctrl+F5" "6.0 ctrl+F5" "$lead_s ctrl+F6" "34.6 ctrl+F5" "36.6 ctrl+F5" \
    "$((lead_s + capture_s)) ctrl+F6" | sort -n >"$scratch/steps"
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    # Ahead of other jobs where it may be: the emulator keeps its sound going in real time.
    priority=(); if nice -n -10 true 2>/dev/null; then priority=(nice -n -10); fi
    SDL_AUDIODRIVER=pulse "${priority[@]}" dosbox -conf "$1" -noconsole >"$2/dosbox.log" 2>&1 &
    pid=$!
    window=
    for _ in $(seq 100); do
      window=$(xdotool search --class dosbox 2>/dev/null | head -n1 || true)
      [[ -n $window ]] && break
      sleep 0.1
    done
    [[ -n $window ]] || { echo "card_sound: no dosbox window" >&2; kill $pid; exit 1; }
    begun=$(date +%s.%N)
    # Each step at its time from the window'"'"'s appearance: a screenshot, or the capture on or off.
    while read -r at key; do
      wait_s=$(echo "$begun + $at - $(date +%s.%N)" | bc)
      if [[ $wait_s != -* ]]; then sleep "$wait_s"; fi
      xdotool windowfocus --sync "$window" key "$key"
      if [[ $key == ctrl+F5 ]]; then echo "$(echo "$(date +%s.%N) - $begun" | bc)" >>"$2/shots"; fi
    done <"$2/steps"
    xdotool windowfocus --sync "$window" key space
    for _ in $(seq 60); do kill -0 $pid 2>/dev/null || break; sleep 1; done
    kill $pid 2>/dev/null || true' _ "$conf" "$scratch" "$lead_s" "$capture_s"

  local capture
  capture=$(ls "$scratch"/captures/*.wav 2>/dev/null | head -n1 || true)
  if [[ -z $capture ]]; then
    echo "card_sound: dosbox captured no sound" >&2
    cat "$scratch/dosbox.log" >&2
    return 1
  fi
  cmp -s "$folder/OUT.TXT" "$scratch/native/console.txt" ||
    { echo "card_sound: the closing text differs from the stand-in's" >&2; return 1; }
  if [[ -n ${QUORVINT_KEEP_CAPTURE:-} ]]; then cp "$capture" "$QUORVINT_KEEP_CAPTURE"; fi
  /usr/bin/python3 "$here/card_sound.py" "$scratch/native/audio.wav" "$capture" "$lead_s" \
    "$scratch/native" "$scratch/shots" "$scratch/captures"
}

# The emulator runs in real time: a host too busy to give it its time (other jobs) can cut its
# sound, so a failed comparison gets up to two more runs.
attempt || { echo "card_sound: once more" >&2; attempt; } ||
  { echo "card_sound: a last time" >&2; attempt; }
