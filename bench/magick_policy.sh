# Sourced by the comparison scripts. Debian's ImageMagick policy refuses to
# write PDF; lift_pdf_policy DIR writes a copy of the policy without that
# rule into DIR/magick and points ImageMagick at it.
lift_pdf_policy() {
  policy=""
  for d in /etc/ImageMagick-7 /etc/ImageMagick-6; do
    [ -f "$d/policy.xml" ] && policy="$d/policy.xml" && break
  done
  [ -n "$policy" ] || return 0
  mkdir -p "$1/magick"
  grep -v 'pattern="PDF"' "$policy" >"$1/magick/policy.xml"
  MAGICK_CONFIGURE_PATH=$1/magick
  export MAGICK_CONFIGURE_PATH
}
