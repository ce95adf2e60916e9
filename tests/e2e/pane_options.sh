#!/usr/bin/env bash
# xscreensaver's settings pane for lumivanta (data/lumivanta.xml): for every
# slider's low, default and high value and both states of every checkbox,
# build the options xscreensaver puts on the command line (arg with % for a
# slider, nothing at its default; arg-set or arg-unset for a checkbox), run a
# short headless render with them, and check that its state dump and trace
# equal those of the same render with that value in the settings file.
# A value other than the default must change the run, so a widget that maps
# to no setting cannot pass.
set -euo pipefail
: "${LUMIVANTA:?path of the lumivanta binary}"
xml=${PANE_XML:?path of lumivanta.xml}
command -v xmllint >/dev/null || { echo "SKIP: xmllint missing (apt-get install libxml2-utils)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The settings file key each widget of the pane stands for.
declare -A key=(
  [quality]=Quality [lightPower]=LightPower [lightRange]=LightRange [startTime]=StartTime
  [frameRate]=FrameRate [afterImage]=AfterImage [water]=WaterDraw [reflect]=Reflect [flash]=Flash
)
render=(--render 150 --size 160x120)

mkdir -p "$work/empty"
"$LUMIVANTA" "${render[@]}" --settings-dir "$work/empty" --state "$work/default.state" --trace "$work/default.trace"

failures=0
checked=0
# check ID VALUE DEFAULT OPTION...: the options against "KEY=VALUE" in the file.
check() {
  local id=$1 value=$2 default=$3; shift 3
  local k=${key[$id]:-}
  [[ -n $k ]] || { echo "FAIL: widget $id stands for no setting"; failures=$((failures + 1)); return; }
  local case="$work/$id-$value"
  mkdir -p "$case/file"
  printf '%s=%s\r\n' "$k" "$value" > "$case/file/Q-LV2.ini"
  if ! "$LUMIVANTA" "${render[@]}" --settings-dir "$work/empty" "$@" --state "$case/opt.state" --trace "$case/opt.trace"; then
    echo "FAIL: $id=$value: lumivanta refused $*"; failures=$((failures + 1)); return
  fi
  "$LUMIVANTA" "${render[@]}" --settings-dir "$case/file" --state "$case/file.state" --trace "$case/file.trace"
  if ! cmp -s "$case/opt.state" "$case/file.state" || ! cmp -s "$case/opt.trace" "$case/file.trace"; then
    echo "FAIL: $id=$value: the run with '$*' differs from the run with $k=$value in the file"
    failures=$((failures + 1)); return
  fi
  if [[ $value != "$default" ]] && cmp -s "$case/opt.state" "$work/default.state" &&
     cmp -s "$case/opt.trace" "$work/default.trace"; then
    echo "FAIL: $id=$value ('$*') changes nothing"; failures=$((failures + 1)); return
  fi
  checked=$((checked + 1))
}

attr() { xmllint --xpath "string($1)" "$xml"; }

numbers=$(xmllint --xpath 'count(//number)' "$xml")
for ((i = 1; i <= numbers; ++i)); do
  id=$(attr "(//number)[$i]/@id"); arg=$(attr "(//number)[$i]/@arg")
  low=$(attr "(//number)[$i]/@low"); high=$(attr "(//number)[$i]/@high"); default=$(attr "(//number)[$i]/@default")
  for value in "$low" "$default" "$high"; do
    if [[ $value == "$default" ]]; then
      check "$id" "$value" "$default"
    else
      # shellcheck disable=SC2086 # xscreensaver splits arg into words
      check "$id" "$value" "$default" ${arg//%/$value}
    fi
  done
done

booleans=$(xmllint --xpath 'count(//boolean)' "$xml")
for ((i = 1; i <= booleans; ++i)); do
  id=$(attr "(//boolean)[$i]/@id"); set=$(attr "(//boolean)[$i]/@arg-set"); unset=$(attr "(//boolean)[$i]/@arg-unset")
  [[ $id == showfps ]] && continue  # no setting: the frame-rate line of display runs
  # A checkbox with arg-unset starts checked, one with arg-set unchecked.
  default=$([[ -n $unset ]] && echo 1 || echo 0)
  # shellcheck disable=SC2086
  check "$id" 1 "$default" $set
  # shellcheck disable=SC2086
  check "$id" 0 "$default" $unset
done

if [[ $numbers -ne 6 || $booleans -lt 3 ]]; then
  echo "FAIL: the pane has $numbers sliders and $booleans checkboxes, expected 6 and at least 3"
  failures=$((failures + 1))
fi
echo "$checked widget values checked, $failures failures"
[[ $failures -eq 0 ]]
