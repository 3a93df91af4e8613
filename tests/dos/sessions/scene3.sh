# A key during Scene 3, the tunnel, ends the show at the scene's next test: the last frame drawn
# is the tunnel's, and the closing text follows.
run_session() {
  local dir=$1
  dos_folder "$dir"
  {
    echo "SET QUORVINT_FRAMES=FRAMES.TXT"
    echo "QUORVINT > OUT.TXT"
    dos_rc ""
    echo "exit"
  } | dos_conf "$dir" false
  dos_start "$dir" || return 1
  sleep "${DOS_SCENE3_KEY_SECONDS:-50}"
  dos_shot
  dos_key space
  dos_wait "$dir/c/RC.TXT" 10 || dos_key space
  dos_end 30 || dos_fail "$dir" "the run did not end after a key in scene 3"
}

check_session() {
  local dir=$1
  [[ $(cat "$dir/c/RC.TXT" 2>/dev/null) == 0* ]] || dos_fail "$dir" "exit code: $(cat "$dir/c/RC.TXT" 2>/dev/null)"
  cmp -s "$dir/c/OUT.TXT" "$DOS_CONSOLE" || dos_fail "$dir" "the closing text differs from the stand-in's"
  local last
  last=$(od -An -tu1 -w4 -v "$dir/c/FRAMES.TXT" 2>/dev/null | tail -n1 | awk '{print $1}')
  [[ $last == 3 ]] || dos_fail "$dir" "the last frame drawn was not the tunnel's (scene ${last:-none})"
}
