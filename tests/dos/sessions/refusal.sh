# Too little memory: with 3 MB in the emulated PC (2 MB of extended memory) the program says so
# in one line and ends with exit code 2, before it changes anything; DOS's prompt then works.
run_session() {
  local dir=$1
  dos_folder "$dir"
  {
    echo "QUORVINT > OUT.TXT"
    dos_rc ""
  } | dos_conf "$dir" false
  sed -i 's/^memsize=.*/memsize=3/' "$dir/conf"
  dos_start "$dir" || return 1
  dos_wait "$dir/c/RC.TXT" 60 || dos_fail "$dir" "the program did not end"
  sleep 1
  dos_shot
  sleep 0.5
  dos_type "ECHO typed> KEYS.TXT"
  dos_wait "$dir/c/KEYS.TXT" 20 || dos_fail "$dir" "the keyboard does not work at the prompt"
  dos_type "exit"
  dos_end 20 || true
}

check_session() {
  local dir=$1
  [[ $(cat "$dir/c/RC.TXT" 2>/dev/null) == 2* ]] || dos_fail "$dir" "exit code $(cat "$dir/c/RC.TXT" 2>/dev/null), not 2"
  [[ $(tr -d '\r' <"$dir/c/OUT.TXT") == "quorvint: not enough memory"* && $(wc -l <"$dir/c/OUT.TXT") -eq 1 ]] ||
    dos_fail "$dir" "not the one line: $(cat "$dir/c/OUT.TXT")"
  local shot
  for shot in "$dir"/cap/*.png; do
    [[ $(file -b "$shot") != *"320 x 200"* ]] || dos_fail "$dir" "the display left text mode"
  done
}
