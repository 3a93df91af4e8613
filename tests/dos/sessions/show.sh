# The whole show, then DOS after it: screenshots every 2 s through every scene, a key in the
# finale; a second run in the same emulator, ended by a key during the walk (before the music);
# then a command typed at the prompt. Each run notes its frames for the stand-in's replay.
run_session() {
  local dir=$1 seconds=${DOS_SHOW_SECONDS:-278}
  dos_folder "$dir"
  {
    echo "SET QUORVINT_FRAMES=FRAMES1.TXT"
    echo "QUORVINT > OUT1.TXT"
    dos_rc 1
    echo "SET QUORVINT_FRAMES=FRAMES2.TXT"
    echo "QUORVINT > OUT2.TXT"
    dos_rc 2
    echo "SET QUORVINT_FRAMES="
  } | dos_conf "$dir" false
  dos_start "$dir" || return 1
  local start=$SECONDS
  while ((SECONDS - start < seconds)); do
    sleep 2
    dos_shot
  done
  dos_key space
  dos_wait "$dir/c/RC1.TXT" 60 || dos_key space
  dos_wait "$dir/c/RC1.TXT" 30 || { dos_fail "$dir" "the show did not end on a key"; dos_end 0; return; }
  # The second run: keys from its start on, until one ends it during the walk (those that come
  # before the program takes the keyboard wait in the BIOS's buffer for the prompt).
  sleep 1
  local tries
  for tries in $(seq 60); do
    [[ -e $dir/c/RC2.TXT ]] && break
    dos_key space
    sleep 0.3
  done
  dos_wait "$dir/c/RC2.TXT" 10 || { dos_fail "$dir" "the second run did not end on a key"; dos_end 0; return; }
  sleep 1
  dos_key Escape  # the prompt's line starts afresh
  dos_type "ECHO typed> KEYS.TXT"
  dos_wait "$dir/c/KEYS.TXT" 20 || dos_fail "$dir" "the keyboard does not work at the prompt after the runs"
  dos_type "exit"
  dos_end 20 || dos_fail "$dir" "dosbox did not leave on exit typed at the prompt"
}

check_session() {
  local dir=$1
  [[ $(cat "$dir/c/RC1.TXT" 2>/dev/null) == 0* ]] || dos_fail "$dir" "the show's exit code: $(cat "$dir/c/RC1.TXT" 2>/dev/null)"
  [[ $(cat "$dir/c/RC2.TXT" 2>/dev/null) == 0* ]] || dos_fail "$dir" "the second run's exit code: $(cat "$dir/c/RC2.TXT" 2>/dev/null)"
  cmp -s "$dir/c/OUT1.TXT" "$DOS_CONSOLE" || dos_fail "$dir" "the show's closing text differs from the stand-in's"
  cmp -s "$dir/c/OUT2.TXT" "$DOS_CONSOLE" || dos_fail "$dir" "the second run's closing text differs from the stand-in's"
  [[ -f $dir/c/FRAMES2.TXT && ! -s $dir/c/FRAMES2.TXT ]] ||
    dos_fail "$dir" "the second run drew frames after the walk: the music started"
  # Every screenshot of the show is one of the stand-in's pictures, drawn at the same ticks.
  mkdir -p "$dir/shots"
  cp "$dir"/cap/*.png "$dir/shots/" 2>/dev/null || true
  "$DOS_REPLAY" --data "$dir/c" --frames "$dir/c/FRAMES1.TXT" --shots "$dir/shots" \
    --console "$dir/replay-console.txt" >"$dir/replay.txt" || true
  tail -n1 "$dir/replay.txt"
  local summary
  summary=$(tail -n1 "$dir/replay.txt")
  [[ $summary =~ ^matched\ ([0-9]+)\ of\ ([0-9]+) ]] || { dos_fail "$dir" "the replay failed: $summary"; return; }
  local matched=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
  ((total >= 100)) || dos_fail "$dir" "only $total screenshots of the show"
  # All of them is the goal; the test holds at least 95 in 100 (what one emulator run may miss
  # is listed in replay.txt).
  ((matched * 100 >= total * ${DOS_MATCH_PERCENT:-95})) || dos_fail "$dir" "$summary"
}
