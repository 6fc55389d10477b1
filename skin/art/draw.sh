#!/usr/bin/env bash
# Redraws the skin's pictures (make skin-art). The PNGs are committed, so builds need no
# ImageMagick; run this after changing a picture here and commit its output.
#
#   skin/art/draw.sh [NAME...]     NAME: bg close install option gift banner help scroll
#                                  rowbar dialogclose icon (all when none is given)
#
# ImageMagick 6 (`convert`) only: this build has no SVG delegate, so every shape is a draw
# primitive. The output is the same byte for byte on every run: random noise takes fixed
# seeds, one thread keeps OpenMP from reordering the random numbers, and the PNGs carry no
# time stamps or metadata.
set -euo pipefail

skin=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export MAGICK_THREAD_LIMIT=1
export LC_ALL=C

# Other major versions draw, blur and encode differently, so they would change every picture.
if ! convert -version 2>/dev/null | grep -q '^Version: ImageMagick 6\.'; then
  echo "draw.sh: needs ImageMagick 6 as convert" >&2
  exit 1
fi

wqy=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
serif_bold=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
sans_bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# Theme colours.
ink=#0C0D0F
panel=#1C1E26
accent=#347AEB
accent_hot=#1F98FA
accent_pushed=#1877DC
gold=#F2E2BE

png_out() {
  # Writes the image on stdin to the named file under skin/, without metadata or time stamps.
  convert png:- -strip -define png:exclude-chunks=date,time -define png:compression-level=9 \
    "$@"
}

# A ridge line as a polygon: a sum of sines sampled every 4 pixels from x=0 to x=width,
# closed along the bottom edge. Arguments: width height base, then one triple of amplitude,
# frequency and phase per wave.
ridge() {
  awk -v w="$1" -v h="$2" -v base="$3" -v waves="${*:4}" 'BEGIN {
    n = split(waves, t, " ")
    printf "0,%d ", h
    for (x = 0; x <= w; x += 4) {
      y = base
      for (i = 1; i + 2 <= n; i += 3) y += t[i] * sin(x * t[i + 1] + t[i + 2])
      printf "%d,%.1f ", x, y
    }
    printf "%d,%d", w, h
  }'
}

# Points given as offsets from x,y, for a shape drawn at several places.
offsets() {
  awk -v x="$1" -v y="$2" -v points="$3" 'BEGIN {
    n = split(points, p, "[ ,]")
    for (i = 1; i < n; i += 2) printf "%d,%d ", x + p[i], y + p[i + 1]
  }'
}

draw_bg() {
  local w=1000 h=450
  # Night sky: deep blue-black, lighter toward the horizon, a warm glow where the fires burn.
  convert -size ${w}x${h} gradient:'#020309'-'#1b2540' "$work/sky.png"
  convert -size ${w}x${h} xc:none -fill '#c0602c' -draw 'ellipse 560,370 560,110 0,360' \
    -channel A -blur 0x70 -evaluate multiply 0.7 +channel "$work/glow.png"
  convert "$work/sky.png" "$work/glow.png" -compose Screen -composite "$work/sky.png"

  # Stars: many faint points and a few bright ones with a halo, thinning toward the horizon.
  convert -size ${w}x${h} xc:gray50 -seed 7 -attenuate 1 +noise Random \
    -channel G -separate +channel "$work/starnoise.png"
  convert -size ${w}x${h} gradient:white-black -level 0,75% -evaluate pow 1.4 "$work/starfade.png"
  convert "$work/starnoise.png" -threshold 99.7% -level 0,160% "$work/starfade.png" \
    -compose Multiply -composite -evaluate multiply 0.7 "$work/stars.png"
  convert "$work/starnoise.png" -threshold 99.97% "$work/starfade.png" -compose Multiply \
    -composite \( +clone -blur 0x1.6 -level 0,25% \) -compose Screen -composite \
    "$work/bigstars.png"
  convert "$work/sky.png" "$work/stars.png" -compose Screen -composite \
    "$work/bigstars.png" -compose Screen -composite "$work/sky.png"

  # Drifting clouds lit by the moon.
  convert -size 500x225 -seed 21 plasma:fractal -colorspace Gray -resize ${w}x${h}! \
    -blur 0x8 -level 50%,90% \
    \( -size ${w}x${h} gradient:white-black -level 0,80% \) -compose Multiply -composite \
    "$work/cloudmask.png"
  convert -size ${w}x${h} xc:'#58668f' "$work/cloudmask.png" -alpha off \
    -compose CopyOpacity -composite -channel A -evaluate multiply 0.5 +channel \
    "$work/clouds.png"
  convert "$work/sky.png" "$work/clouds.png" -compose Over -composite "$work/sky.png"

  # The moon with its halo; darker maria keep it from reading as a flat disc.
  local mx=876 my=76 mr=30
  convert -size ${w}x${h} xc:none -fill '#fff1d2' -draw "circle $mx,$my $mx,$((my + mr))" \
    "$work/moon.png"
  convert "$work/moon.png" -channel A -blur 0x30 -evaluate multiply 0.75 +channel \
    "$work/halo.png"
  convert -size ${w}x${h} xc:none -fill '#cbbb98' \
    -draw "circle $((mx - 10)),$((my - 8)) $((mx - 10)),$((my + 1))" \
    -draw "circle $((mx + 11)),$((my + 9)) $((mx + 11)),$((my + 15))" \
    -draw "circle $((mx + 4)),$((my - 14)) $((mx + 4)),$((my - 10))" \
    -draw "circle $((mx - 12)),$((my + 13)) $((mx - 12)),$((my + 17))" \
    -blur 0x3 -channel A -evaluate multiply 0.35 +channel "$work/maria.png"
  convert "$work/sky.png" "$work/halo.png" -compose Screen -composite \
    "$work/moon.png" -compose Over -composite "$work/maria.png" -compose Over -composite \
    "$work/sky.png"

  # Far range, blue with distance, and mist settling in front of it.
  convert -size ${w}x${h} xc:none -fill '#1e2842' \
    -draw "polygon $(ridge $w $h 262 24 0.006 1.1 13 0.017 0.4 5 0.045 2.0)" \
    "$work/far.png"
  convert -size ${w}x${h} gradient:'#00000000'-'#2e3856' -channel A -level 45%,100% +channel \
    "$work/mist.png"

  # Middle hills with a walled fortress on the right; watch fires in its windows.
  local battlements
  battlements=$(awk 'BEGIN {
    for (x = 704; x < 896; x += 12) printf "rectangle %d,258 %d,266 ", x, x + 6
  }')
  convert -size ${w}x${h} xc:none -fill '#111726' \
    -draw "polygon $(ridge $w $h 326 20 0.0055 2.9 10 0.013 0.3 4 0.05 1.0)" \
    -draw 'polygon 660,330 690,300 740,290 860,290 910,302 950,330' \
    -draw 'rectangle 700,264 900,300' -draw "$battlements" \
    -draw 'rectangle 690,236 720,300' -draw 'polygon 684,238 705,206 726,238' \
    -draw 'rectangle 880,240 908,300' -draw 'polygon 874,242 894,212 914,242' \
    -draw 'rectangle 776,218 824,300' -draw 'polygon 768,220 800,176 832,220' \
    -draw 'rectangle 772,214 828,222' \
    -stroke '#111726' -strokewidth 1.5 -draw 'line 800,176 800,154' \
    -draw 'line 705,206 705,194' -draw 'line 894,212 894,200' \
    -stroke none -draw 'polygon 800,154 820,159 800,165' \
    -draw 'polygon 705,194 716,197 705,200' -draw 'polygon 894,200 905,203 894,206' \
    "$work/mid.png"
  convert -size ${w}x${h} xc:none -fill '#ffb460' \
    -draw 'rectangle 702,250 707,258' -draw 'rectangle 797,230 803,246' \
    -draw 'rectangle 891,254 896,262' -draw 'rectangle 744,278 748,284' \
    -draw 'rectangle 846,276 850,282' -draw 'rectangle 812,268 816,274' \
    -draw 'rectangle 784,268 788,274' "$work/windows.png"
  convert "$work/windows.png" -channel A -blur 0x7 +channel "$work/windows_glow.png"

  # A camp on the plain: tents lit from the side by its fires, smoke drifting right.
  convert -size ${w}x${h} xc:none -fill '#0d121d' \
    -draw 'polygon 268,352 290,326 312,352' -draw 'polygon 318,350 334,332 350,350' \
    -draw 'polygon 408,356 432,328 456,356' -draw 'polygon 500,352 518,334 536,352' \
    -draw 'polygon 560,358 586,330 612,358' -draw 'polygon 620,356 638,338 656,356' \
    "$work/tents.png"
  local fires='300,356 372,352 470,362 548,356 654,364 960,350'
  local f x y
  local glow=() hearth=() core=() smoke=()
  for f in $fires; do
    x=${f%,*}
    y=${f#*,}
    glow+=(-draw "ellipse $x,$((y - 4)) 84,34 0,360")
    hearth+=(-draw "ellipse $x,$((y - 2)) 30,12 0,360")
    # A flame of three tongues, an orange body around a yellow heart.
    core+=(-fill '#ff5a14'
      -draw "polygon $(offsets "$x" "$y" '-7,0 -8,-7 -4,-15 -2,-9 0,-22 3,-11 6,-16 8,-6 7,0')"
      -fill '#ffae3c' -draw "polygon $(offsets "$x" "$y" '-4,0 -4,-6 -1,-13 2,-7 4,-10 4,0')"
      -fill '#fff2b8' -draw "ellipse $x,$((y - 3)) 2,4 0,360")
    smoke+=(-draw "polygon $(offsets "$x" "$y" '-6,-12 6,-12 110,-230 30,-230')")
  done
  # Opaque light on black, so a Screen composite adds it without alpha fringes.
  convert -size ${w}x${h} xc:black -fill '#e0601e' "${glow[@]}" -blur 0x34 \
    -evaluate multiply 0.45 \
    \( -size ${w}x${h} xc:black -fill '#ff8a34' "${hearth[@]}" -blur 0x14 \
    -evaluate multiply 0.5 \) -compose Screen -composite "$work/fireglow.png"
  convert -size ${w}x${h} xc:none "${core[@]}" -channel A -blur 0x0.8 +channel \
    "$work/firecore.png"
  convert -size 250x113 -seed 5 plasma:fractal -colorspace Gray -resize ${w}x${h}! \
    -blur 0x3 -level 30%,80% "$work/smokenoise.png"
  convert -size ${w}x${h} xc:black -fill white "${smoke[@]}" -blur 0x16 \
    \( -size ${w}x${h} gradient:black-white -level 20%,80% \) -compose Multiply -composite \
    "$work/smokenoise.png" -compose Multiply -composite "$work/smokemask.png"
  convert -size ${w}x${h} xc:'#4a4146' "$work/smokemask.png" -alpha off \
    -compose CopyOpacity -composite -channel A -evaluate multiply 0.75 +channel \
    "$work/smoke.png"

  # Embers rising from the fires, only above the camp.
  convert -size ${w}x${h} xc:none -fill white "${smoke[@]}" -alpha extract \
    \( -size ${w}x${h} gradient:black-white -level 55%,85% \) -compose Multiply -composite \
    -blur 0x12 -level 0,60% "$work/emberzone.png"
  convert "$work/starnoise.png" -roll +333+171 -threshold 99.3% "$work/emberzone.png" \
    -compose Multiply -composite -blur 0x0.6 -level 0,30% "$work/embermask.png"
  convert -size ${w}x${h} xc:'#ffab4f' "$work/embermask.png" -alpha off \
    -compose CopyOpacity -composite "$work/embers.png"

  # Near ridge: an army's spears and banners against the glow.
  local army
  army=$(awk 'BEGIN {
    for (i = 0; i < 46; i++) {
      x = 24 + i * 7.4 + 2.5 * sin(i * 1.7)
      base = 394 - 26 * sin(x * 0.0045 + 0.5) - 7 * sin(x * 0.021) - 3 * sin(x * 0.07 + 1.3)
      head = base - 14 - 2 * sin(i * 2.1)
      printf "circle %.1f,%.1f %.1f,%.1f ", x, head, x + 3.6, head
      printf "polygon %.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f ", x - 5, base, x - 4, head + 3, \
        x + 4, head + 3, x + 5, base
      len = 44 + 12 * sin(i * 2.3) + 6 * sin(i * 0.7)
      lean = 3 + 3 * sin(i * 0.9)
      sx = x + 4
      tip = sx + lean
      top = head - len
      printf "line %.1f,%.1f %.1f,%.1f ", sx, base, tip, top
      printf "polygon %.1f,%.1f %.1f,%.1f %.1f,%.1f ", tip - 2, top, tip + 2, top, \
        sx + lean * 1.08, top - 8
      if (i % 8 == 3)
        printf "polygon %.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f ", tip, top + 3, \
          tip + 26, top + 6, tip + 20, top + 12, tip, top + 19
    }
  }')
  convert -size ${w}x${h} xc:none -fill '#06080c' -stroke '#06080c' -strokewidth 1.4 \
    -draw "$army" -stroke none \
    -draw "polygon $(ridge $w $h 396 26 0.0045 0.5 7 0.021 0.0 3 0.07 1.3)" \
    "$work/near.png"

  convert "$work/sky.png" \
    "$work/far.png" -compose Over -composite \
    "$work/mist.png" -compose Over -composite \
    "$work/smoke.png" -compose Over -composite \
    "$work/mid.png" -compose Over -composite \
    "$work/fireglow.png" -compose Screen -composite \
    "$work/windows_glow.png" -compose Screen -composite \
    "$work/windows.png" -compose Over -composite \
    "$work/tents.png" -compose Over -composite \
    "$work/firecore.png" -compose Over -composite \
    "$work/embers.png" -compose Screen -composite \
    "$work/near.png" -compose Over -composite \
    "$work/scene.png"

  # The title: gold letters with a dark drop shadow and a faint warm glow.
  convert -size ${w}x${h} xc:none -font "$serif_bold" -pointsize 80 -kerning 16 \
    -gravity north -fill white -annotate +8+84 'KORVESSA' "$work/title_mask.png"
  convert -size ${w}x${h} gradient:'#fff7e0'-'#9a7240' -crop ${w}x200+0+60 +repage \
    -resize ${w}x${h}! "$work/title_fill.png"
  convert "$work/title_fill.png" \( "$work/title_mask.png" -alpha extract \) -alpha off \
    -compose CopyOpacity -composite "$work/title.png"
  convert "$work/title_mask.png" -fill black -colorize 100 -channel A -blur 0x6 \
    -evaluate multiply 0.9 +channel "$work/title_shadow.png"
  convert "$work/title_mask.png" -fill '#ff9a4a' -colorize 100 -channel A -blur 0x16 \
    -evaluate multiply 0.4 +channel "$work/title_glow.png"

  # The tagline between two ruled ornaments sized to the text.
  convert -background none -font "$wqy" -pointsize 24 -kerning 6 -fill "$gold" \
    label:'烽火燎原 · 铁血征途' -trim +repage "$work/tagline_text.png"
  local tw th
  tw=$(identify -format %w "$work/tagline_text.png")
  th=$(identify -format %h "$work/tagline_text.png")
  local ty=202 cx=$((w / 2))
  local cy=$((ty + th / 2))
  local left=$((cx - tw / 2 - 24)) right=$((cx + tw / 2 + 24))
  convert -size ${w}x${h} xc:none "$work/tagline_text.png" -geometry +$((cx - tw / 2))+$ty \
    -compose Over -composite \
    -stroke "$gold" -strokewidth 1 -fill none \
    -draw "line $((left - 70)),$cy $((left - 8)),$cy" \
    -draw "line $((right + 8)),$cy $((right + 70)),$cy" \
    -fill "$gold" -stroke none \
    -draw "polygon $((left - 6)),$cy $left,$((cy - 4)) $((left + 6)),$cy $left,$((cy + 4))" \
    -draw "polygon $((right - 6)),$cy $right,$((cy - 4)) $((right + 6)),$cy $right,$((cy + 4))" \
    "$work/tagline.png"
  convert "$work/tagline.png" -fill black -colorize 100 -channel A -blur 0x4 +channel \
    "$work/tagline_shadow.png"

  # Bottom edge fades into the window's background; the corners darken.
  convert -size ${w}x130 gradient:'#0C0D0F00'-"$ink" "$work/fade.png"
  convert -size ${w}x${h} radial-gradient:'#00000000'-'#000000' -channel A -level 50%,100% \
    -evaluate multiply 0.55 +channel "$work/vignette.png"

  convert "$work/scene.png" \
    "$work/vignette.png" -compose Over -composite \
    "$work/title_glow.png" -compose Screen -composite \
    \( "$work/title_shadow.png" -geometry +0+4 \) -compose Over -composite \
    "$work/title.png" -compose Over -composite \
    \( "$work/tagline_shadow.png" -geometry +0+2 \) -compose Over -composite \
    "$work/tagline.png" -compose Over -composite \
    "$work/fade.png" -geometry +0+$((h - 130)) -compose Over -composite \
    -alpha off -depth 8 png:- |
    png_out "PNG24:$skin/images/ic_bg.png"
}

# Small pictures are drawn at four times their size and averaged down, for clean edges.
shrink() {
  convert png:- -filter Box -resize 25% "$@"
}

# A rounded body with a vertical gradient, a lighter rim along its top edge and a dark one
# along the bottom. Arguments: width height x0 y0 x1 y1 radius top bottom rim-opacity output.
# Sizes are those of the final picture; the work is done at four times.
rounded_body() {
  local w=$(($1 * 4)) h=$(($2 * 4)) x0=$(($3 * 4)) y0=$(($4 * 4)) x1=$(($5 * 4)) y1=$(($6 * 4))
  local r=$(($7 * 4)) top=$8 bottom=$9 rim=${10} out=${11}
  local bh=$((y1 - y0))
  convert -size ${w}x${h} xc:none -fill white -draw "roundrectangle $x0,$y0 $x1,$y1 $r,$r" \
    "$work/body_mask.png"
  convert -size ${w}x${h} xc:none \( -size $((x1 - x0))x${bh} gradient:"$top"-"$bottom" \) \
    -geometry +${x0}+${y0} -compose Over -composite \
    \( "$work/body_mask.png" -alpha extract \) -alpha off -compose CopyOpacity -composite \
    "$work/body_fill.png"
  # The rims: the mask minus itself moved by one final pixel, lit on top, shaded below.
  convert "$work/body_mask.png" -alpha extract \( +clone -roll +0+4 \) \
    -compose MinusSrc -composite -evaluate multiply "$rim" "$work/rim_top.png"
  convert "$work/body_mask.png" -alpha extract \( +clone -roll +0-4 \) \
    -compose MinusSrc -composite -evaluate multiply 0.35 "$work/rim_bottom.png"
  convert "$work/body_fill.png" \
    \( -size ${w}x${h} xc:white "$work/rim_top.png" -alpha off -compose CopyOpacity \
    -composite \) -compose Over -composite \
    \( -size ${w}x${h} xc:black "$work/rim_bottom.png" -alpha off -compose CopyOpacity \
    -composite \) -compose Over -composite "$out"
}

# A soft glow of the given colour around the last body's mask, at four times the final size.
body_glow() {
  local color=$1 radius=$2 strength=$3 out=$4
  convert "$work/body_mask.png" -fill "$color" -colorize 100 -channel A -blur 0x"$radius" \
    -evaluate multiply "$strength" +channel "$out"
}

draw_install() {
  # The install button's body in its three states; the kit writes "快速安装" over it.
  local w=369 h=72
  rounded_body $w $h 4 4 364 67 10 '#5A9CFA' '#2559C8' 0.55 "$work/normal.png"
  body_glow "$accent" 10 0.55 "$work/normal_glow.png"
  rounded_body $w $h 4 4 364 67 10 '#52A6FF' '#1A84EE' 0.6 "$work/hot.png"
  body_glow "$accent_hot" 14 1.0 "$work/hot_glow.png"
  rounded_body $w $h 4 5 364 67 10 '#1B66C6' '#1A72D6' 0.12 "$work/pushed.png"
  # A sheen across the upper half of the normal and hot bodies.
  convert "$work/body_mask.png" -alpha extract \
    \( -size $((w * 4))x$((h * 4)) gradient:gray25-black \) \
    -compose Multiply -composite \( -size $((w * 4))x$((h * 4)) xc:black \
    -fill white -draw "rectangle 0,0 $((w * 4)),$((h * 2))" -blur 0x12 \) \
    -compose Multiply -composite "$work/sheen_mask.png"
  local state
  for state in normal hot; do
    convert "$work/${state}_glow.png" "$work/$state.png" -compose Over -composite \
      \( -size $((w * 4))x$((h * 4)) xc:white "$work/sheen_mask.png" -alpha off \
      -compose CopyOpacity -composite \) -compose Over -composite "$work/$state.png"
  done
  convert "$work/normal.png" "$work/hot.png" "$work/pushed.png" -append png:- |
    shrink png:- | png_out "PNG32:$skin/img/btnInstall.png"
}

# A diagonal cross centred in a cell, at four times: size is the arm's reach from the centre.
cross() {
  local cx=$1 cy=$2 reach=$3
  echo "line $((cx - reach)),$((cy - reach)) $((cx + reach)),$((cy + reach))" \
    "line $((cx + reach)),$((cy - reach)) $((cx - reach)),$((cy + reach))"
}

draw_close() {
  # The main window's close button, 20 x 18 per state, over the night sky of the top picture.
  local w=80 h=72 cx=40 cy=36
  convert -size ${w}x${h} xc:none -stroke '#B9BCC3' -strokewidth 6 -draw "$(cross $cx $cy 13)" \
    "$work/normal.png"
  convert -size ${w}x${h} xc:none -fill '#FFFFFF33' -draw "circle $cx,$cy $cx,$((cy + 34))" \
    -stroke white -strokewidth 7 -draw "$(cross $cx $cy 13)" "$work/hot.png"
  convert -size ${w}x${h} xc:none -fill '#00000066' -draw "circle $cx,$cy $cx,$((cy + 34))" \
    -stroke '#D8DAE0' -strokewidth 6 -draw "$(cross $cx $((cy + 2)) 12)" "$work/pushed.png"
  convert "$work/normal.png" "$work/hot.png" "$work/pushed.png" -append png:- |
    shrink png:- | png_out "PNG32:$skin/img/MenuCloseBtn.png"
}

draw_dialogclose() {
  # The agreement window's close button. It shows the third piece (rows 44 to 66) as a plain
  # picture, so that piece is the clearest of the three.
  local w=88 h=88 cx=44 cy=44
  convert -size ${w}x${h} xc:none -stroke '#8E9199' -strokewidth 6 -draw "$(cross $cx $cy 16)" \
    "$work/normal.png"
  convert -size ${w}x${h} xc:none -fill '#3A3F4D' -draw "circle $cx,$cy $cx,$((cy + 42))" \
    -stroke white -strokewidth 7 -draw "$(cross $cx $cy 16)" "$work/hot.png"
  convert -size ${w}x${h} xc:none -stroke '#D4D6DB' -strokewidth 7 -draw "$(cross $cx $cy 17)" \
    "$work/plain.png"
  convert "$work/normal.png" "$work/hot.png" "$work/plain.png" -append png:- |
    shrink png:- | png_out "PNG32:$skin/img/MenuMinClose.png"
}

draw_option() {
  # The consent box: unselected above selected, 15 x 15 each.
  convert -size 60x60 xc:none -fill "$panel" -stroke '#7A7F8C' -strokewidth 4 \
    -draw 'roundrectangle 4,4 55,55 10,10' "$work/off.png"
  convert -size 60x60 xc:none -fill "$accent" -stroke '#5A9CFA' -strokewidth 4 \
    -draw 'roundrectangle 4,4 55,55 10,10' \
    -fill none -stroke white -strokewidth 7 -draw 'polyline 16,31 26,41 45,20' "$work/on.png"
  convert "$work/off.png" "$work/on.png" -append png:- |
    shrink png:- | png_out "PNG32:$skin/images/option.png"
}

draw_gift() {
  # The progress page's bar fill, stretched over the filled part of a white track: a blue
  # ramp, lighter toward its leading edge, with a gloss on its upper half.
  local w=920 h=16
  convert -size ${h}x${w} gradient:"$accent_pushed"-'#3FA6FF' -rotate -90 \
    \( -size ${w}x9 gradient:'#FFFFFF59'-'#FFFFFF00' -background none -extent ${w}x${h} \) \
    -compose Over -composite \
    \( -size ${w}x1 xc:'#00000040' \) -geometry +0+$((h - 1)) -compose Over -composite \
    -alpha off png:- | png_out "PNG24:$skin/images/ic_gift1.png"
}

draw_rowbar() {
  # A download row's bar fill, 180 x 35, rounded to match the track behind it.
  local w=180 h=35
  rounded_body $w $h 0 0 179 34 4 '#4E94F8' '#2259C6' 0.45 "$work/bar.png"
  convert "$work/body_mask.png" -alpha extract \
    \( -size $((w * 4))x$((h * 4)) xc:black -fill white \
    -draw "rectangle 0,0 $((w * 4)),$((h * 2 - 8))" -blur 0x6 -evaluate multiply 0.22 \) \
    -compose Multiply -composite "$work/gloss_mask.png"
  convert "$work/bar.png" \( -size $((w * 4))x$((h * 4)) xc:white "$work/gloss_mask.png" \
    -alpha off -compose CopyOpacity -composite \) -compose Over -composite png:- |
    shrink png:- | png_out "PNG32:$skin/images/program.png"
}

draw_scroll() {
  # Scroll bar track (rows 0-175) and thumb (rows 175-350); their rounded ends stay within
  # the four rows at each end that the layouts keep unstretched.
  convert -size 40x700 xc:none -fill '#22252E' -draw 'roundrectangle 0,0 39,699 20,16' \
    "$work/track.png"
  convert -size 700x40 gradient:'#737B8F'-'#50576A' -rotate 90 \
    \( -size 40x700 xc:black -fill white -draw 'roundrectangle 4,0 35,699 16,16' \) \
    -alpha off -compose CopyOpacity -composite "$work/thumb.png"
  convert "$work/track.png" "$work/thumb.png" -append png:- |
    shrink png:- | png_out "PNG32:$skin/images/vscrollbar/vc.png"
}

# The help button's round badge, 288 x 288 (four times its final size).
help_badge() {
  local top=$1 bottom=$2 ring=$3 out=$4
  convert -size 288x288 xc:none -fill white -draw 'circle 144,144 144,248' \
    "$work/badge_mask.png"
  convert -size 288x288 gradient:"$top"-"$bottom" \
    \( "$work/badge_mask.png" -alpha extract \) -alpha off -compose CopyOpacity -composite \
    -fill none -stroke "$ring" -strokewidth 6 -draw 'circle 144,144 144,245' "$out"
}

# A headset drawn over the badge in file, moved down by dy.
headset_over() {
  local file=$1 dy=$2 color=$3
  convert "$file" \
    -fill none -stroke "$color" -strokewidth 14 \
    -draw "arc 88,$((76 + dy)) 200,$((188 + dy)) 180,360" \
    -fill "$color" -stroke none \
    -draw "roundrectangle 78,$((130 + dy)) 110,$((184 + dy)) 12,12" \
    -draw "roundrectangle 178,$((130 + dy)) 210,$((184 + dy)) 12,12" \
    -fill none -stroke "$color" -strokewidth 10 \
    -draw "arc 120,$((150 + dy)) 200,$((214 + dy)) 0,90" \
    -fill "$color" -stroke none \
    -draw "roundrectangle 130,$((204 + dy)) 164,$((222 + dy)) 9,9" \
    "$file"
}

draw_help() {
  # The support menu button, 72 x 72 per state: a round blue badge with a headset, a shadow
  # under it at rest, a glow around it when hot, sunk when pushed.
  help_badge '#5A9CFA' '#2559C8' '#FFFFFF40' "$work/normal.png"
  help_badge '#6DB8FF' '#1F86F0' '#FFFFFF80' "$work/hot.png"
  help_badge '#1B66C6' '#174FA0' '#FFFFFF26' "$work/pushed.png"
  convert "$work/badge_mask.png" -fill black -colorize 100 -channel A -blur 0x10 \
    -evaluate multiply 0.6 +channel -roll +0+8 "$work/shadow.png"
  convert "$work/badge_mask.png" -fill "$accent_hot" -colorize 100 -channel A -blur 0x18 \
    -evaluate multiply 1.2 +channel "$work/glow.png"
  convert "$work/shadow.png" "$work/normal.png" -compose Over -composite "$work/normal.png"
  convert "$work/glow.png" "$work/hot.png" -compose Over -composite "$work/hot.png"
  headset_over "$work/normal.png" 0 white
  headset_over "$work/hot.png" 0 white
  headset_over "$work/pushed.png" 4 '#DCE6F5'
  convert "$work/normal.png" "$work/hot.png" "$work/pushed.png" -append png:- |
    shrink png:- | png_out "PNG32:$skin/img/OnlineHelp.png"
}

draw_banner() {
  # The help banner at the top of the download page, 880 x 30: its words are part of the
  # picture, since the layout gives the button no text.
  local w=880 h=30
  convert -size $((h * 4))x$((w * 4)) gradient:'#2A2F3D'-"$panel" -rotate -90 \
    \( -size $((w * 4))x$((h * 4)) xc:black -fill white \
    -draw "roundrectangle 0,0 $((w * 4 - 1)),$((h * 4 - 1)) 16,16" \) \
    -alpha off -compose CopyOpacity -composite \
    -fill none -stroke '#3A4050' -strokewidth 4 \
    -draw "roundrectangle 2,2 $((w * 4 - 3)),$((h * 4 - 3)) 14,14" \
    -fill "$gold" -stroke none -draw "roundrectangle 0,0 11,$((h * 4 - 1)) 6,6" \
    -fill "$accent" -draw "circle 60,60 60,88" \
    -fill white -font "$sans_bold" -pointsize 44 -gravity northwest -annotate +48+36 '?' \
    png:- | shrink "$work/banner.png"
  convert "$work/banner.png" -font "$wqy" -gravity west \
    -pointsize 14 -fill "$gold" -annotate +38+0 '新手必看' \
    -fill '#A4A5A8' \
    -annotate +106+0 '游戏安装、启动与常见问题的图文帮助，遇到问题先看这里' \
    -gravity east -fill "$accent_hot" -annotate +16+0 '查看帮助 ›' \
    png:- | png_out "PNG32:$skin/images/banner.png"
}

draw_icon() {
  # The program's icon: a gold serif K on a dark shield-like tile with the accent blue along
  # its rim and a fire's glow below, drawn once at 1024 and averaged down to each size the
  # shell asks for, all in one .ico beside the client's sources; the 256 one also for the README.
  local s=1024
  convert -size ${s}x${s} xc:none -fill white -draw 'roundrectangle 48,48 975,975 200,200' \
    "$work/tile_mask.png"
  convert -size ${s}x${s} gradient:'#20283F'-"$ink" \
    \( -size ${s}x${s} xc:none -fill '#c0602c' -draw 'ellipse 512,980 420,220 0,360' \
    -channel A -blur 0x90 -evaluate multiply 0.8 +channel \) -compose Screen -composite \
    \( "$work/tile_mask.png" -alpha extract \) -alpha off -compose CopyOpacity -composite \
    -fill none -stroke "$accent" -strokewidth 36 -draw 'roundrectangle 66,66 957,957 184,184' \
    -stroke '#FFFFFF30' -strokewidth 8 -draw 'roundrectangle 92,92 931,931 160,160' \
    "$work/tile.png"
  convert -size ${s}x${s} xc:none -font "$serif_bold" -pointsize 700 -gravity center \
    -fill white -annotate +0+10 'K' "$work/k_mask.png"
  convert -size ${s}x${s} gradient:'#fff7e0'-'#9a7240' \
    \( "$work/k_mask.png" -alpha extract \) -alpha off -compose CopyOpacity -composite \
    "$work/k.png"
  convert "$work/k_mask.png" -fill black -colorize 100 -channel A -blur 0x18 \
    -evaluate multiply 0.9 +channel "$work/k_shadow.png"
  convert "$work/tile.png" \( "$work/k_shadow.png" -geometry +0+16 \) -compose Over -composite \
    "$work/k.png" -compose Over -composite "$work/icon.png"
  local size sizes=()
  for size in 256 64 48 32 24 16; do
    convert "$work/icon.png" -filter Box -resize ${size}x${size} png:- |
      png_out "PNG32:$work/icon-$size.png"
    sizes+=("$work/icon-$size.png")
  done
  cp "$work/icon-256.png" "$skin/../docs/icon.png"
  convert "${sizes[@]}" "$skin/../app/korvessa.ico"
}

main() {
  local all=(bg close install option gift banner help scroll rowbar dialogclose icon)
  local names=("$@")
  [ ${#names[@]} -eq 0 ] && names=("${all[@]}")
  local name
  for name in "${names[@]}"; do
    if ! declare -F "draw_$name" >/dev/null; then
      echo "draw.sh: no picture named $name" >&2
      exit 2
    fi
    "draw_$name"
  done
}

main "$@"
