# stage NAME: ends the running stage, printing its wall and CPU seconds (this
# shell's children: compilers, linkers, tests), and starts the next.
# stage_end: ends the last one and prints the totals.
_stage_name=""
_stage_wall0=0
_stage_cpu0=0
_stage_total_wall0=$SECONDS

_stage_tck=$(getconf CLK_TCK)
_stage_children_cpu() {  # user + system seconds of this shell's finished children
  local stat
  read -r stat < "/proc/$$/stat"
  stat=${stat##*) }  # the fields after the command name
  awk -v tck="$_stage_tck" '{ printf "%.0f", ($14 + $15) / tck }' <<< "$stat"
}

_stage_report() {
  [[ -n "$_stage_name" ]] || return 0
  local cpu
  cpu=$(_stage_children_cpu)
  printf '== %s: %d s wall, %d s CPU\n' "$_stage_name" $((SECONDS - _stage_wall0)) $((cpu - _stage_cpu0))
}

stage() {
  _stage_report
  _stage_name=$1
  _stage_wall0=$SECONDS
  _stage_cpu0=$(_stage_children_cpu)
  echo "== $1"
}

stage_end() {
  _stage_report
  _stage_name=""
  printf '== total: %d s wall, %d s CPU\n' $((SECONDS - _stage_total_wall0)) "$(_stage_children_cpu)"
}
