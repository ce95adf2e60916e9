# Shared by the video end-to-end tests: probing and comparing video files
# with FFmpeg's own tools. Source it after host_lib.sh.

need ffprobe ffmpeg

# probe FILE: "codec WxH pix_fmt r_frame_rate avg_frame_rate frames" of the
# first video stream, every frame decoded and counted.
probe() {
  ffprobe -v error -select_streams v:0 -count_frames \
    -show_entries stream=codec_name,width,height,pix_fmt,r_frame_rate,avg_frame_rate,nb_read_frames \
    -of default=nw=1:nk=1 "$1" | paste -sd' ' | awk '{print $1, $2 "x" $3, $4, $5, $6, $7}'
}

# psnr VIDEO INDEX PNG W H: the PSNR (dB, RGB average) of decoded frame INDEX
# (from 0), cropped to W x H, against PNG.
psnr() {
  ffmpeg -v info -nostdin -i "$1" -i "$3" -lavfi \
    "[0:v]select='eq(n\,$2)',scale=in_color_matrix=bt709:in_range=tv:flags=accurate_rnd+bicubic,format=rgb24,crop=$4:$5:0:0,setpts=0[v];[1:v]format=rgb24,setpts=0[r];[v][r]psnr" \
    -f null - 2>&1 | sed -n 's/.*PSNR .* average:\([0-9.inf]*\).*/\1/p'
}

# at_least VALUE LIMIT: VALUE is a number not below LIMIT (inf counts).
at_least() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v == "inf" || (v != "" && v + 0 >= l)) }'; }
