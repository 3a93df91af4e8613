# What the DOS tests' sessions share (sourced): a session's folder with the program, the emulator's
# settings with an [autoexec] of the session's own, starting dosbox on the session's virtual
# display, keys and screenshots through xdotool, and waiting for the files the batch writes.
# A session runs in a folder of its own: DIR/c is drive C, DIR/cap the screenshots.

# dos_folder DIR: drive C holds the program and its data.
dos_folder() {
  rm -rf "$1"
  mkdir -p "$1/c" "$1/cap"
  cp "$DOS_PROGRAM"/* "$1/c/"
}

# dos_conf DIR CARD: the settings, with the [autoexec] lines read from standard input.
dos_conf() {
  sed -e "s|@FOLDER@|$1/c|" -e "s|@CAPTURES@|$1/cap|" -e "s|@CARD@|$2|" \
    "$DOS_TOP/hosts/dos/dosbox.conf" >"$1/conf"
  cat >>"$1/conf"
}

# dos_rc N: batch lines that write the program's exit code (0 to 9, else "more") to RCN.TXT.
dos_rc() {
  local code
  echo "IF ERRORLEVEL 10 ECHO more> RC$1.TXT"
  echo "IF ERRORLEVEL 10 GOTO rc$1"
  for code in 9 8 7 6 5 4 3 2 1; do
    echo "IF ERRORLEVEL $code ECHO $code> RC$1.TXT"
    echo "IF ERRORLEVEL $code GOTO rc$1"
  done
  echo "ECHO 0> RC$1.TXT"
  echo ":rc$1"
}

# dos_start DIR: dosbox on this display with DIR's settings; sets DOSBOX_PID and WINDOW. A start
# that finds no display or no window is tried again. Its sound goes to SDL's DOS_AUDIO driver
# (dummy unless set).
dos_start() {
  local attempt
  for attempt in 1 2 3 4 5; do
    SDL_AUDIODRIVER=${DOS_AUDIO:-dummy} dosbox -conf "$1/conf" -noconsole >"$1/dosbox.log" 2>&1 &
    DOSBOX_PID=$!
    for _ in $(seq 100); do
      WINDOW=$(xdotool search --pid "$DOSBOX_PID" --class dosbox 2>/dev/null | head -n1 || true)
      [[ -n $WINDOW ]] && return 0
      kill -0 "$DOSBOX_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$DOSBOX_PID" 2>/dev/null || true
    wait "$DOSBOX_PID" 2>/dev/null || true
    sleep 1
  done
  echo "dos: dosbox did not open a window (see $1/dosbox.log)" >&2
  return 1
}

# dos_key KEY: pressed and released (held a moment, so the emulator sees both).
dos_key() {
  xdotool windowfocus --sync "$WINDOW"
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
}

# dos_shot: the emulator's screenshot of the VGA picture into DIR/cap.
dos_shot() {
  xdotool windowfocus --sync "$WINDOW"
  xdotool key ctrl+F5
}

# dos_type TEXT: typed at the prompt, then Enter.
dos_type() {
  xdotool windowfocus --sync "$WINDOW"
  xdotool type --delay 60 "$1"
  dos_key Return
}

# dos_wait FILE SECONDS: true once FILE exists.
dos_wait() {
  local tenth
  for tenth in $(seq $(($2 * 10))); do
    [[ -e $1 ]] && return 0
    sleep 0.1
  done
  return 1
}

# dos_end SECONDS: waits for dosbox to leave, and stops it after SECONDS.
dos_end() {
  local tenth
  for tenth in $(seq $(($1 * 10))); do
    kill -0 "$DOSBOX_PID" 2>/dev/null || { wait "$DOSBOX_PID" 2>/dev/null || true; return 0; }
    sleep 0.1
  done
  kill "$DOSBOX_PID" 2>/dev/null || true
  wait "$DOSBOX_PID" 2>/dev/null || true
  return 1
}

# dos_fail DIR MESSAGE: notes a failed check of the session.
dos_fail() {
  echo "$2" >>"$1/failures"
}
