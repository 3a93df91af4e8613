# The show's music and scenes on an independent card: dosbox's emulated wavetable card ([gus]
# gus=true, which sets ULTRASND=240,3,3,5,5) against the stand-in's. card_follow.py captures the
# sound with Ctrl+F6 from the walk to past the last scene change and, following the music in the
# capture as it grows, takes screenshots a second either side of each of the eight changes; after
# a key in the finale card_sound.py holds the whole capture to the stand-in's recording (every
# second's normalised cross-correlation at least 0.9, every drum onset within 20 ms) and each
# screenshot, placed in the music by the capture, to the scene the stand-in shows there. The
# emulator's mixer, and so its capture, runs only as fast as a sound device takes its output: this
# session's dosbox plays into a PulseAudio null sink of its own.
run_session() {
  local dir=$1
  dos_folder "$dir"
  # The stand-in's recording of the whole show, keeping its frames within 3 s of a scene change.
  "$(dirname "$DOS_REPLAY")/quorvint" --headless --record="$dir/stand-in" --quiet >/dev/null 2>&1 ||
    { dos_fail "$dir" "the stand-in's recording failed"; return; }
  awk '{ for (i = 1; i <= NF; i++) { split($i, f, "="); v[f[1]] = f[2] }
         t[NR - 1] = v["time_us"] / 1e6; s[NR - 1] = v["scene"] }
       END { for (k = 1; k < NR; k++) if (s[k] != s[k - 1] && s[k - 1] >= 1) c[n++] = t[k]
             for (k = 0; k < NR; k++) { near = 0
               for (j = 0; j < n; j++) if (t[k] > c[j] - 3 && t[k] < c[j] + 3) near = 1
               if (!near) printf "%s/frame-%06d.png\n", dir, k } }' dir="$dir/stand-in" \
    "$dir/stand-in/trace.txt" | xargs rm -f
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
  if DOS_AUDIO=pulse dos_start "$dir"; then
    # A capture started as the window opens does not grow (card_follow.py would start another).
    sleep 1.5
    /usr/bin/python3 -B "$DOS_TOP/tests/dos/card_follow.py" "$dir/stand-in" "$dir/cap" "$WINDOW" \
      "$dir/follow.txt" 2>"$dir/follow.err" || dos_fail "$dir" "following the music: $(tail -n1 "$dir/follow.err")"
    dos_key space
    dos_wait "$dir/c/RC.TXT" 30 || dos_key space
    dos_end 30 || dos_fail "$dir" "the run did not end after a key"
  fi
  kill "$pulse" 2>/dev/null || true
}

check_session() {
  local dir=$1
  [[ $(cat "$dir/c/RC.TXT" 2>/dev/null) == 0* ]] || dos_fail "$dir" "exit code: $(cat "$dir/c/RC.TXT" 2>/dev/null)"
  cmp -s "$dir/c/OUT.TXT" "$DOS_CONSOLE" || dos_fail "$dir" "the closing text differs from the stand-in's"
  [[ -s $dir/follow.txt ]] || { dos_fail "$dir" "card_follow.py left no notes"; return; }
  /usr/bin/python3 -B "$DOS_TOP/tests/dos/card_sound.py" "$dir/stand-in" "$dir/follow.txt" "$dir/cap" \
    >"$dir/card.txt" 2>&1 ||
    dos_fail "$dir" "the card's music or scenes differ from the stand-in's: $(grep -E 'FAIL|Error' "$dir/card.txt" | tr '\n' ';')"
  sed 's/^/dos: card: /' "$dir/card.txt" >&2
}
