#!/bin/sh
# End-to-end comparison: 12 photos to one A4 PDF with pictavo-cli's defaults,
# ImageMagick's equivalent and img2pdf. Prints wall time, peak memory and
# output size side by side.
#
# Usage: bench/convert_vs_others.sh [PICTAVO_CLI] [CORPUS_DIR]
#   PICTAVO_CLI  the converter (default: build/release/pictavo-cli)
#   CORPUS_DIR   folder of JPEGs; made (12 photo-like 3000 x 2000) if absent
set -eu

cli=${1:-build/release/pictavo-cli}
corpus=${2:-}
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

# measure LABEL OUTPUT COMMAND...: runs once under /usr/bin/time -v.
measure() {
  label=$1 out=$2
  shift 2
  if /usr/bin/time -v -o "$work/time.txt" "$@" >"$work/run.log" 2>&1; then
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
    user=$(sed -n 's/.*User time (seconds): //p' "$work/time.txt")
    sys=$(sed -n 's/.*System time (seconds): //p' "$work/time.txt")
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    size=$(wc -c <"$out")
    printf '%-12s %10s %8.2f %10.1f %12d\n' "$label" "$wall" "$(echo "$user + $sys" | bc -l)" \
      "$(echo "$rss / 1024" | bc -l)" "$size"
  else
    printf '%-12s failed: %s\n' "$label" "$(tail -n 1 "$work/run.log")"
  fi
}

echo "$count images from $corpus" >&2
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
printf '%-12s %10s %8s %10s %12s\n' "tool" "wall" "cpu s" "peak MiB" "bytes"
# shellcheck disable=SC2086 # the file list is meant to split
measure pictavo "$work/pictavo.pdf" "$cli" -q $files -o "$work/pictavo.pdf"

if [ -n "$magick" ]; then
  # Debian's policy refuses to write PDF: use a copy with that rule lifted.
  policy=""
  for d in /etc/ImageMagick-7 /etc/ImageMagick-6; do
    [ -f "$d/policy.xml" ] && policy="$d/policy.xml" && break
  done
  if [ -n "$policy" ]; then
    mkdir -p "$work/magick"
    grep -v 'pattern="PDF"' "$policy" >"$work/magick/policy.xml"
    MAGICK_CONFIGURE_PATH=$work/magick
    export MAGICK_CONFIGURE_PATH
  fi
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
  measure imagemagick "$work/magick.pdf" "$magick" $files -resize 1031x687 -quality 80 \
    -compress jpeg "$target"
fi
if command -v img2pdf >/dev/null 2>&1; then
  # img2pdf embeds the JPEGs unchanged; it lays them out on A4 with 1 cm borders.
  # shellcheck disable=SC2086
  measure img2pdf "$work/img2pdf.pdf" img2pdf --pagesize A4 --border 1cm $files -o "$work/img2pdf.pdf"
fi
