#!/usr/bin/env bash
# The window player on the real clock under SDL's dummy video and audio drivers, stopped from
# outside: SIGINT ends the show as a key would (exit 0, the closing text) and the process is gone
# soon after; without an audio device the show plays silently and says so once; two signals at
# once stop it at once (exit 130). For the sanitizer and thread-sanitizer builds:
#   tests/e2e/window_stop.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: window_stop.sh BUILD_DIR}
program=$build/bin/quorvint
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "window_stop: FAILED: $*" >&2; failures=$((failures + 1)); }

# Starts the show in a window, waits $1 seconds, sends the signals $2..., and waits for the end
# (at most 20 s). Sets rc and stop_ms; output in $work/out and $work/err.
run() {
  local wait_s=$1
  shift
  XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache SDL_VIDEODRIVER=dummy "$program" >"$work/out" 2>"$work/err" &
  local pid=$!
  sleep "$wait_s"
  local start
  start=$(date +%s%N)
  for signal in "$@"; do kill -s "$signal" "$pid"; done
  local waited=0
  while kill -0 "$pid" 2>/dev/null && ((waited < 200)); do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    fail "still running 20 s after $*"
  fi
  wait "$pid"
  rc=$?
  stop_ms=$((($(date +%s%N) - start) / 1000000))
}

closing_text_printed() { grep -q "please applaud now" "$work/out"; }

export SDL_AUDIODRIVER=dummy
run 3 INT
echo "window_stop: SIGINT after 3 s: exit $rc, ended $stop_ms ms after the signal"
[[ $rc == 0 ]] || fail "SIGINT: exit $rc: $(cat "$work/err")"
closing_text_printed || fail "SIGINT: no closing text"
((stop_ms < 1000)) || echo "window_stop: note: more than a second to end after SIGINT" >&2

export SDL_AUDIODRIVER=nonexistent
run 3 TERM
echo "window_stop: no audio device, SIGTERM after 3 s: exit $rc, ended $stop_ms ms after it"
[[ $rc == 0 ]] || fail "no audio device: exit $rc: $(cat "$work/err")"
closing_text_printed || fail "no audio device: no closing text"
[[ $(grep -c "no audio device" "$work/err") == 1 ]] || fail "no audio device: said $(cat "$work/err")"

export SDL_AUDIODRIVER=dummy
run 3 INT TERM
echo "window_stop: two signals at once after 3 s: exit $rc, ended $stop_ms ms after them"
[[ $rc == 130 ]] || fail "two signals: exit $rc: $(cat "$work/err")"
grep -q "stopped at once" "$work/err" || fail "two signals: said $(cat "$work/err")"

exit $((failures > 0))
