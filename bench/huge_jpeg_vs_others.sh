#!/bin/sh
# One 20000 x 15000 photo to an A4 PDF: pictavo-cli's default job (under its
# JPEG memory budget, and with --memory-budget 0 for the whole decode) and
# ImageMagick given its JPEG size hint. Prints wall time, CPU time, peak
# memory and output size side by side, each the median of RUNS runs taken in
# turn.
#
# Usage: bench/huge_jpeg_vs_others.sh [BUILD_DIR] [RUNS]
#   BUILD_DIR  the release build (default: build/release); its
#              bench/bench_huge_jpeg_job makes the photo under $TMPDIR
set -eu
. "$(dirname "$0")/magick_policy.sh"

build=${1:-build/release}
runs=${2:-3}
cli=$build/pictavo-cli
maker=$build/bench/bench_huge_jpeg_job
[ -x "$cli" ] || { echo "no converter at $cli" >&2; exit 2; }
[ -x "$maker" ] || { echo "no $maker (build with benchmarks on)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (package time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pictavo-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

"$maker" --benchmark_filter=BM_HugePhoto --benchmark_format=json >"$work/made.json"
photo=$(sed -n 's/.*"label": "\(.*\)".*/\1/p' "$work/made.json" | head -n 1)
[ -f "$photo" ] || { echo "the photo was not made" >&2; exit 2; }

# The job's kept size: 20000 x 15000 fitted into A4 less 1 cm margins is
# 539 x 404 points; 20 % of the surplus pixels kept gives 4431 x 3323.
kept=4431x3323

magick=""
[ -x /usr/bin/convert ] && magick=/usr/bin/convert
if [ -n "$magick" ]; then
  # Debian's policy refuses PDF and pictures over 16K pixels a side; the
  # size hint keeps the decode under that, and the PDFA coder writes PDF.
  lift_pdf_policy "$work"
fi

# run LABEL OUTPUT COMMAND...: one run under /usr/bin/time -v, a line of
# "wall cpu peak_kib bytes" appended to $work/LABEL.
run() {
  label=$1 out=$2
  shift 2
  if /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/run.log" 2>&1; then
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt" |
      awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
    user=$(sed -n 's/.*User time (seconds): //p' "$work/time.txt")
    sys=$(sed -n 's/.*System time (seconds): //p' "$work/time.txt")
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    echo "$wall $(echo "$user + $sys" | bc -l) $rss $(wc -c <"$out")" >>"$work/$label"
  else
    echo "$label failed: $(tail -n 1 "$work/run.log")" >&2
  fi
}

# median COLUMN FILE
median() {
  sort -n -k "$1" "$2" | awk -v c="$1" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

echo "photo: $photo ($(wc -c <"$photo") bytes); load average: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
i=0
while [ "$i" -lt "$runs" ]; do
  run pictavo "$work/p.pdf" "$cli" -q "$photo" -o "$work/p.pdf"
  run pictavo-whole "$work/w.pdf" "$cli" -q --memory-budget 0 "$photo" -o "$work/w.pdf"
  if [ -n "$magick" ]; then
    run magick-hint "$work/m.pdf" "$magick" -define jpeg:size=$kept "$photo" -resize $kept \
      -quality 80 -compress jpeg "PDFA:$work/m.pdf"
  fi
  i=$((i + 1))
done

printf '%-14s %8s %8s %10s %10s\n' "tool" "wall s" "cpu s" "peak MiB" "bytes"
for label in pictavo pictavo-whole magick-hint; do
  [ -s "$work/$label" ] || continue
  printf '%-14s %8.2f %8.2f %10.1f %10d\n' "$label" "$(median 1 "$work/$label")" \
    "$(median 2 "$work/$label")" "$(echo "$(median 3 "$work/$label") / 1024" | bc -l)" \
    "$(median 4 "$work/$label")"
done
