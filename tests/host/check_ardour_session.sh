#!/usr/bin/env bash
# Runs the plug-in in a headless Ardour session (Dummy backend): with
# Zero-Latency Live switched through the host's control, Ardour hears the new
# latency while the engine runs, and a click bounced through the plug-in lines
# up with the dry path; bounces repeat after idling and deactivate/activate; a
# session saved with a factory preset reopens with it.
# VURU_ARDOUR_STAGES picks stages. The export stage (the same checks through
# Ardour's session export, VURU_ARDOUR_EXPORT_PROGRAM its program) runs on
# demand only: Ardour 7.3's headless export now and then aborts on a double
# free after a few exports in one process.
set -euo pipefail
bundle="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
lua=/usr/bin/ardour7-lua
scanner=/usr/lib/ardour7/ardour-vst3-scanner
for tool in "$lua" "$scanner"; do
  if [[ ! -x "$tool" ]]; then
    echo "SKIP: $tool not installed"
    exit 77
  fi
done
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.vst3"
ln -s "$bundle" "$home/.vst3/"
# Without a GUI Ardour only reads its scan cache, so fill it first.
HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 100 "$scanner" -q "$home/.vst3/$(basename "$bundle")"

# Exports to 32-bit float WAV without dither, so that equal audio gives equal files.
export VURU_ARDOUR_EXPORT_PRESET=5d0c1e7a-3f41-4b7e-9a2d-8c6f0b1e4a57
mkdir -p "$home/.config/ardour7/export"
cat >"$home/.config/ardour7/export/vuru-check.preset" <<PRESET
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$VURU_ARDOUR_EXPORT_PRESET" name="Vuru check">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
PRESET
export VURU_ARDOUR_SESSION="$home/session"
status=0
for stage in ${VURU_ARDOUR_STAGES:-create latency repeat save-preset reopen-preset}; do
  echo "== $stage"
  set +e
  out="$(HOME="$home" VURU_ARDOUR_STAGE="$stage" timeout 300 "$lua" "$here/ardour_session_check.lua" 2>&1)"
  rc=$?
  set -e
  grep -E "^(ok|FAIL|Error|created|saved|ALL PASSED|[0-9]+ FAILED)" <<<"$out" || true
  if [[ $rc -ne 0 ]] || ! grep -qx 'ALL PASSED' <<<"$out"; then
    echo "stage $stage failed (exit code $rc)"
    echo "$out" | tail -20
    status=1
    [[ $stage == create ]] && exit 1
  fi
done
exit $status
