# The show's music on an independent card: dosbox's emulated wavetable card ([gus] gus=true, which
# sets ULTRASND=240,3,3,5,5) against the stand-in's. 30 s of sound captured with Ctrl+F6 from 20 s
# after the window opens must be the stand-in's recording of the same stretch (every second's
# normalised cross-correlation at least 0.9, every drum onset within 20 ms), and screenshots a
# second either side of the first two scene changes (the walk to the title at some 3.7 s, the title
# to the tunnel at order 4, some 34.2 s; DOS starts the show a second or so after the window
# opens), placed in the music by the capture, must show the scene the stand-in shows there
# (card_sound.py). The emulator's mixer, and so its capture, runs only as fast as a sound device
# takes its output: this session's dosbox plays into a PulseAudio null sink of its own.
card_lead_s=20
card_capture_s=30

run_session() {
  local dir=$1
  dos_folder "$dir"
  # The stand-in's recording with its first minute of frames, while the emulator runs.
  "$(dirname "$DOS_REPLAY")/quorvint" --headless --record="$dir/stand-in" --record-to 60 --quiet \
    >/dev/null 2>&1 &
  local native=$!
  export XDG_RUNTIME_DIR=$dir/pulse-run HOME=$dir/pulse-home
  mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  pulseaudio --daemonize=no --exit-idle-time=-1 -n --load="module-null-sink sink_name=quiet" \
    --load="module-native-protocol-unix" --log-target=file:"$dir/pulse.log" &
  local pulse=$!
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  {
    echo "QUORVINT > OUT.TXT"
    dos_rc ""
    echo "exit"
  } | dos_conf "$dir" true
  printf '%s\n' "4.0 shot" "6.0 shot" "$card_lead_s capture" "34.6 shot" "36.6 shot" \
    "$((card_lead_s + card_capture_s)) capture" | sort -n >"$dir/steps"
  rm -f "$dir/shots"
  if DOS_AUDIO=pulse dos_start "$dir"; then
    local begun at step wait_s
    begun=$(date +%s.%N)
    while read -r at step; do
      wait_s=$(echo "$begun + $at - $(date +%s.%N)" | bc)
      if [[ $wait_s != -* ]]; then sleep "$wait_s"; fi
      if [[ $step == shot ]]; then
        dos_shot
        echo "$(date +%s.%N) - $begun" | bc >>"$dir/shots"
      else
        xdotool windowfocus --sync "$WINDOW" key ctrl+F6
      fi
    done <"$dir/steps"
    dos_key space
    dos_wait "$dir/c/RC.TXT" 30 || dos_key space
    dos_end 30 || dos_fail "$dir" "the run did not end after a key"
  fi
  kill "$pulse" 2>/dev/null || true
  wait "$native" || dos_fail "$dir" "the stand-in's recording failed"
}

check_session() {
  local dir=$1 capture
  [[ $(cat "$dir/c/RC.TXT" 2>/dev/null) == 0* ]] || dos_fail "$dir" "exit code: $(cat "$dir/c/RC.TXT" 2>/dev/null)"
  cmp -s "$dir/c/OUT.TXT" "$DOS_CONSOLE" || dos_fail "$dir" "the closing text differs from the stand-in's"
  capture=$(ls "$dir"/cap/*.wav 2>/dev/null | head -n1 || true)
  if [[ -z $capture ]]; then
    dos_fail "$dir" "dosbox captured no sound"
    return
  fi
  /usr/bin/python3 "$DOS_TOP/tests/dos/card_sound.py" "$dir/stand-in/audio.wav" "$capture" \
    "$card_lead_s" "$dir/stand-in" "$dir/shots" "$dir/cap" >"$dir/card.txt" 2>&1 ||
    dos_fail "$dir" "the card's music or scenes differ from the stand-in's: $(tr '\n' ';' <"$dir/card.txt")"
  sed 's/^/dos: card: /' "$dir/card.txt" >&2
}
