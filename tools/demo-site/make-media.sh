#!/usr/bin/env bash
# Regenerates the demo site's media in tools/demo-site/media (committed; the build never runs this):
#   seg000.ts .. seg005.ts   12 s of content (test pattern, 440 Hz tone) cut into 2 s MPEG-TS
#                            segments with continuous timestamps (cut by ffmpeg's HLS muxer)
#   ad_red.ts, ad_blue.ts, ad_green.ts
#                            2 s advertisement cards that look and sound different (880/660/550 Hz)
#   poster0.jpg .. poster7.jpg  small posters for the catalogue
# Needs ffmpeg with libx264, aac and drawtext, and the Noto CJK font (fonts-noto-cjk).
set -euo pipefail
cd "$(dirname "$0")/media"
FONT=/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc
X264=(-c:v libx264 -preset veryfast -profile:v baseline -pix_fmt yuv420p -b:v 90k -maxrate 120k -bufsize 240k
      -r 15 -g 30 -keyint_min 30 -sc_threshold 0 -force_key_frames "expr:gte(t,n_forced*2)")
AAC=(-c:a aac -b:a 32k -ac 1 -ar 44100)
COMMON=(-hide_banner -loglevel error -y -bitexact -fflags +bitexact -flags:v +bitexact -flags:a +bitexact)

rm -f seg*.ts ad_*.ts poster*.jpg content.m3u8

ffmpeg "${COMMON[@]}" \
  -f lavfi -i "testsrc2=size=320x180:rate=15:duration=12" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=12" \
  -vf "drawtext=fontfile=$FONT:text='演示内容 %{pts\\:hms}':x=10:y=10:fontsize=18:fontcolor=white:box=1:boxcolor=black@0.6" \
  "${X264[@]}" "${AAC[@]}" -shortest \
  -f hls -hls_time 2 -hls_playlist_type vod -hls_segment_filename 'seg%03d.ts' content.m3u8
rm -f content.m3u8

ad() { # name colour frequency label
  ffmpeg "${COMMON[@]}" \
    -f lavfi -i "color=c=$2:size=320x180:rate=15:duration=2" \
    -f lavfi -i "sine=frequency=$3:sample_rate=44100:duration=2" \
    -vf "drawtext=fontfile=$FONT:text='$4':x=(w-text_w)/2:y=(h-text_h)/2:fontsize=48:fontcolor=white" \
    "${X264[@]}" "${AAC[@]}" -shortest -f mpegts "ad_$1.ts"
}
ad red red 880 "AD 广告"
ad blue blue 660 "AD 广告 2"
ad green 0x1a8f3a 550 "AD 广告 3"

colours=(0x8e44ad 0x2c3e50 0xc0392b 0x16a085 0xd35400 0x2980b9 0x7f8c8d 0x27ae60)
for i in "${!colours[@]}"; do
  ffmpeg "${COMMON[@]}" -f lavfi -i "color=c=${colours[$i]}:size=240x320:duration=1" \
    -vf "drawtext=fontfile=$FONT:text='演示海报 $i':x=(w-text_w)/2:y=(h-text_h)/2:fontsize=28:fontcolor=white" \
    -frames:v 1 -q:v 6 "poster$i.jpg"
done
ls -l
