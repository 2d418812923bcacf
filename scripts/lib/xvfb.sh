# ensure_display: starts a private Xvfb when DISPLAY is unset or unusable.
# -noreset: without it the server resets whenever its last client leaves, and
# a test connecting at that moment is refused.
ensure_display() {
  if [[ -n "${DISPLAY:-}" ]] && xdpyinfo > /dev/null 2>&1; then return 0; fi
  command -v Xvfb > /dev/null || return 0
  local n
  for n in $(seq 90 120); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 2560x1600x24 -nolisten tcp -noreset +extension XInputExtension +extension MIT-SHM > /dev/null 2>&1 &
    VURU_XVFB_PID=$!
    trap 'kill $VURU_XVFB_PID 2>/dev/null || true' EXIT
    export DISPLAY=":$n"
    for _ in $(seq 50); do
      [[ -e /tmp/.X11-unix/X$n ]] && return 0
      sleep 0.1
    done
    return 0
  done
}
