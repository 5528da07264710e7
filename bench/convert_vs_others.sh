#!/bin/sh
# End-to-end comparisons with the tools people use for the same jobs, each
# pair run in turn (A B A B ...) so that a drift of the machine's speed hits
# both; medians of wall time, CPU time and peak memory, and the median of
# the pairwise wall-time ratios:
#   1. 12 photos to one A4 PDF with pictavo-cli's defaults, against
#      ImageMagick's equivalent;
#   2. the same photos at full quality (-c original -k 100) against img2pdf;
#   3. a 100-page Group 4 TIFF with -c g4 -k 100 -m 0 and with -c original,
#      against tiff2pdf.
#
# Usage: bench/convert_vs_others.sh [PICTAVO_CLI] [CORPUS_DIR] [FAX_TIFF]
#   PICTAVO_CLI  the converter (default: build/release/pictavo-cli)
#   CORPUS_DIR   folder of JPEGs; made (12 photo-like 3000 x 2000) if absent
#   FAX_TIFF     a multi-page Group 4 TIFF; made (100 pages) if absent
#   RUNS=n       runs of each command (default 5)
set -eu
. "$(dirname "$0")/magick_policy.sh"

cli=${1:-build/release/pictavo-cli}
corpus=${2:-}
fax=${3:-}
runs=${RUNS:-5}
[ -x "$cli" ] || { echo "no converter at $cli (give its path as the first argument)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (package time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pictavo-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

magick=""
[ -x /usr/bin/convert ] && magick=/usr/bin/convert

if [ -z "$corpus" ]; then
  corpus=$work/corpus
  mkdir -p "$corpus"
  [ -n "$magick" ] || { echo "no corpus given and no ImageMagick to make one" >&2; exit 2; }
  echo "making 12 photo-like 3000x2000 JPEGs in $corpus ..." >&2
  # A smooth fractal with fine noise on top compresses like a photograph.
  "$magick" -seed 7 -size 1500x1000 plasma:fractal -blur 0x1 -resize 3000x2000! \
    -attenuate 0.4 +noise Gaussian "$work/base.ppm"
  i=1
  while [ $i -le 12 ]; do
    name=$(printf 'photo%02d.jpg' $i)
    "$magick" "$work/base.ppm" -roll +$((i * 211))+$((i * 97)) -modulate 100,$((80 + i * 3)),$((i * 15)) \
      -quality 90 "$corpus/$name"
    i=$((i + 1))
  done
fi

set -- "$corpus"/*.jpg "$corpus"/*.JPG "$corpus"/*.jpeg
files=""
for f in "$@"; do [ -e "$f" ] && files="$files $f"; done
[ -n "$files" ] || { echo "no JPEGs in $corpus" >&2; exit 2; }
count=$(echo "$files" | wc -w)

if [ -z "$fax" ] && command -v tiffcp >/dev/null 2>&1 && [ -n "$magick" ]; then
  # A page of blobs with speckled edges, bilevel, 1728 x 2200 as a fax at
  # 200 dpi, about 90 KB in Group 4 (a dense scan); each of the 100 pages
  # is shifted so that none repeats another.
  echo "making a 100-page Group 4 TIFF ..." >&2
  "$magick" -seed 3 -size 864x1100 plasma:fractal -colorspace Gray -resize 1728x2200! \
    -attenuate 0.5 +noise Gaussian -threshold 50% "$work/page.png"
  i=1
  pages=""
  while [ $i -le 100 ]; do
    "$magick" "$work/page.png" -roll +$((i * 17))+$((i * 23)) -monochrome -compress Group4 \
      "$work/page$i.tif"
    pages="$pages $work/page$i.tif"
    i=$((i + 1))
  done
  # shellcheck disable=SC2086
  tiffcp -c g4 $pages "$work/fax.tif"
  fax=$work/fax.tif
fi

# run ID COMMAND...: one run under /usr/bin/time; appends "wall cpu kib" to
# $work/ID.runs. The output file's size is taken by the caller.
run() {
  id=$1
  shift
  if /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >"$work/run.log" 2>&1; then
    read -r wall user sys kib <"$work/time.txt"
    echo "$wall $(echo "$user + $sys" | bc -l) $kib" >>"$work/$id.runs"
  else
    echo "failed: $*: $(tail -n 1 "$work/run.log")" >&2
    return 1
  fi
}

# median FILE COLUMN
median() {
  sort -g -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
    if (NR == 0) { print "-"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f\n", m }'
}

row() {
  printf '%-28s %8s %8s %9.1f %12s\n' "$1" "$(median "$work/$2.runs" 1)" \
    "$(median "$work/$2.runs" 2)" "$(echo "$(median "$work/$2.runs" 3) / 1024" | bc -l)" "$3"
}

# pair TITLE A_OUT B_LABEL B_OUT -- A... -- B...: runs A and B in turn.
pair() {
  title=$1 aout=$2 blabel=$3 bout=$4
  shift 4
  [ "$1" = "--" ] && shift
  acmd=""
  while [ "$1" != "--" ]; do
    acmd="$acmd $(printf '%s' "$1" | sed "s/'/'\\\\''/g; s/^/'/; s/$/'/")"
    shift
  done
  shift
  rm -f "$work/a.runs" "$work/b.runs" "$work/ratio.runs"
  n=0
  while [ $n -lt "$runs" ]; do
    eval "run a $acmd" || return 0
    run b "$@" || return 0
    a=$(tail -n 1 "$work/a.runs" | cut -d' ' -f1)
    b=$(tail -n 1 "$work/b.runs" | cut -d' ' -f1)
    # A run too short for the clock's hundredths has no ratio.
    [ "$(echo "$b > 0" | bc)" = 1 ] && echo "$a / $b" | bc -l >>"$work/ratio.runs"
    n=$((n + 1))
  done
  echo
  echo "$title (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '%-28s %8s %8s %9s %12s\n' "tool" "wall s" "cpu s" "peak MiB" "bytes"
  row pictavo a "$(wc -c <"$aout")"
  row "$blabel" b "$(wc -c <"$bout")"
  touch "$work/ratio.runs"
  printf 'pictavo / %s wall time: %s (median of the pairs)\n' "$blabel" \
    "$(median "$work/ratio.runs" 1)"
}

echo "$count images from $corpus, $runs runs each" >&2

if [ -n "$magick" ]; then
  # Debian's policy refuses to write PDF: use a copy with that rule lifted.
  lift_pdf_policy "$work"
  # Some builds read the system policy as well, and its refusal stands; the
  # PDFA coder is the same PDF writer under another name.
  target="$work/magick.pdf"
  if ! "$magick" -size 1x1 xc:white "$work/probe.pdf" 2>/dev/null; then
    target="PDFA:$work/magick.pdf"
    echo "(ImageMagick writes through its PDFA coder: the PDF policy could not be lifted)" >&2
  fi
  # The same job: fit 3000x2000 into A4 less 1 cm margins, keep 20% of the
  # surplus pixels (1031x687), JPEG quality 80, one page each.
  # shellcheck disable=SC2086
  pair "default job, $count photos" "$work/pictavo.pdf" imagemagick "$work/magick.pdf" \
    -- "$cli" -q $files -o "$work/pictavo.pdf" \
    -- "$magick" $files -resize 1031x687 -quality 80 -compress jpeg "$target"
fi

if command -v img2pdf >/dev/null 2>&1; then
  # img2pdf embeds the JPEGs unchanged; it lays them out on A4 with 1 cm borders.
  # shellcheck disable=SC2086
  pair "full quality, $count photos (-c original -k 100)" "$work/original.pdf" img2pdf \
    "$work/img2pdf.pdf" \
    -- "$cli" -q -c original -k 100 $files -o "$work/original.pdf" \
    -- img2pdf --pagesize A4 --border 1cm $files -o "$work/img2pdf.pdf"
fi

if [ -n "$fax" ] && command -v tiff2pdf >/dev/null 2>&1; then
  pair "Group 4 TIFF (-c g4 -k 100 -m 0)" "$work/g4.pdf" tiff2pdf "$work/tiff2pdf.pdf" \
    -- "$cli" -q -c g4 -k 100 -m 0 "$fax" -o "$work/g4.pdf" \
    -- tiff2pdf -o "$work/tiff2pdf.pdf" "$fax"
  pair "Group 4 TIFF (-c original)" "$work/faxoriginal.pdf" tiff2pdf "$work/tiff2pdf.pdf" \
    -- "$cli" -q -c original "$fax" -o "$work/faxoriginal.pdf" \
    -- tiff2pdf -o "$work/tiff2pdf.pdf" "$fax"
fi
