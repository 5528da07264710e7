#!/usr/bin/env bash
# Runs one libFuzzer target until it has used a budget of CPU seconds (its
# own and those of the children it has reaped), then interrupts it so that
# it prints its final statistics. A budget of CPU rather than wall-clock time
# keeps runs comparable on a machine shared with builds.
#
#   scripts/fuzz_for_cpu.sh <fuzzer> <cpu-seconds> <corpus-dir>... [-- <libFuzzer flags>]
#
# The first corpus directory receives the new inputs; put the seeds and the
# regression files after it. Findings are written to $FUZZ_ARTIFACTS (default:
# the current directory). The exit status is the fuzzer's: 0 for a run that
# used its budget without a finding.
set -uo pipefail

if [[ $# -lt 3 ]]; then
  echo "usage: $0 <fuzzer> <cpu-seconds> <corpus-dir>... [-- <libFuzzer flags>]" >&2
  exit 2
fi

fuzzer=$1
budget=$2
shift 2
dirs=()
while [[ $# -gt 0 && $1 != "--" ]]; do
  dirs+=("$1")
  shift
done
[[ $# -gt 0 ]] && shift
extra=("$@")

root=$(cd "$(dirname "$0")/.." && pwd)
artifacts=${FUZZ_ARTIFACTS:-$PWD}
mkdir -p "${dirs[0]}" "$artifacts"

# The metafile readers draw text through fontconfig, whose font list lives
# until the process ends.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan_suppressions.txt}

"$fuzzer" -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "${extra[@]}" "${dirs[@]}" &
pid=$!

ticks=$(getconf CLK_TCK)

# utime, stime, cutime and cstime of the process, in seconds. The command
# name may hold spaces, so the fields are counted after its closing bracket.
cpu_seconds() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  read -r -a fields <<<"$stat"
  echo $(((fields[11] + fields[12] + fields[13] + fields[14]) / ticks))
}

stop() {
  kill -INT "$pid" 2>/dev/null
}
trap stop INT TERM

used=0
spent=0
while kill -0 "$pid" 2>/dev/null; do
  if now=$(cpu_seconds "$pid"); then
    used=$now
    if ((used >= budget)); then
      spent=1
      stop
      break
    fi
  fi
  sleep 1
done

wait "$pid"
status=$?
# libFuzzer answers an interrupt with 72; here that is the budget running out.
((spent && status == 72)) && status=0
echo "fuzz_for_cpu: $(basename "$fuzzer") used ${used} CPU seconds, exit status $status" >&2
exit "$status"
