# What the program does without its resource file and with a damaged module, as the stand-in
# does: a damaged module ends it at once with the loader's line and exit code 3, in text mode; a
# missing QUORVINT.DAT plays on (with nothing to show) until a key, then exit code 0 and the
# closing text.
run_session() {
  local dir=$1
  dos_folder "$dir"
  rm "$dir/c/QUORVINT.DAT"
  mkdir -p "$dir/d"
  cp "$DOS_PROGRAM"/* "$dir/d/"
  printf 'XXXX' | dd of="$dir/d/QUORVINT.S3M" bs=1 seek=44 conv=notrunc status=none
  {
    echo "mount d $dir/d"
    echo "d:"
    echo "QUORVINT > OUT.TXT"
    dos_rc ""
    echo "PAUSE"
    echo "c:"
    echo "QUORVINT > OUT.TXT"
    dos_rc ""
  } | dos_conf "$dir" false
  dos_start "$dir" || return 1
  dos_wait "$dir/d/RC.TXT" 60 || dos_fail "$dir" "the damaged module did not end the run"
  sleep 1
  dos_shot
  sleep 0.5
  dos_key space  # past the batch's pause
  sleep 15
  dos_key space
  dos_wait "$dir/c/RC.TXT" 10 || dos_key space
  dos_wait "$dir/c/RC.TXT" 30 || dos_fail "$dir" "the run without QUORVINT.DAT did not end on a key"
  sleep 1
  dos_shot
  sleep 0.5
  dos_type "exit"
  dos_end 20 || true
}

check_session() {
  local dir=$1
  [[ $(cat "$dir/d/RC.TXT" 2>/dev/null) == 3* ]] || dos_fail "$dir" "damaged module: exit code $(cat "$dir/d/RC.TXT" 2>/dev/null), not 3"
  [[ ! -s $dir/d/OUT.TXT ]] || dos_fail "$dir" "damaged module: the closing text was printed"
  [[ $(cat "$dir/c/RC.TXT" 2>/dev/null) == 0* ]] || dos_fail "$dir" "missing QUORVINT.DAT: exit code $(cat "$dir/c/RC.TXT" 2>/dev/null)"
  cmp -s "$dir/c/OUT.TXT" "$DOS_CONSOLE" || dos_fail "$dir" "missing QUORVINT.DAT: the closing text differs from the stand-in's"
  # Both screenshots show text mode: not the 320x200 picture of the graphics mode.
  local shot
  for shot in "$dir"/cap/*.png; do
    [[ -f $shot ]] || { dos_fail "$dir" "no screenshot of the text mode"; break; }
    [[ $(file -b "$shot") != *"320 x 200"* ]] || dos_fail "$dir" "$(basename "$shot") is not text mode"
  done
}
