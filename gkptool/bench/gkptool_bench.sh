#!/usr/bin/env bash
# Times the built gkptool (a benchmark, not a test):
#   1. comparelocal over 2,500 to 20,000 package XMLs in one directory;
#   2. acquire --latest --report against file:// repositories of the same sizes;
#   3. one 1 GiB package file downloaded by acquire from nginx on 127.0.0.1,
#      beside curl -o of the same file from the same server.
# Usage: build/bench/gkptool_bench.sh [--sizes "2500 5000 10000 20000"] [--no-download]
set -euo pipefail

program_dir=@QLPKI_PROGRAM_DIR@
repogen=@QLPKI_REPOGEN@
# The program directory trusts the example key, so the bench signs with it.
signing_key=@QLPKI_EXAMPLE_SIGNING_KEY@
sizes="2500 5000 10000 20000"
download=1
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes=$2; shift 2 ;;
    --no-download) download=0; shift ;;
    *) echo "unknown option $1" >&2; exit 1 ;;
  esac
done

work=$(mktemp -d /tmp/gkptool_bench.XXXXXX)
nginx_pid=
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export GKPTOOL_LOG_DIR=$work/log
mkdir -p "$work/run"
for f in zltBase.properties zltConnect.properties wsTrace.properties serviceProviderORX.xml TrustList.pem; do
  cp "$program_dir/$f" "$work/run/"
done

calc() { awk "BEGIN { print $1 }"; }
is_less() { awk "BEGIN { exit !($1 < $2) }"; }

# Seconds of the fastest of three runs of a command (run in $work/run).
best_of_three() {
  local best=
  for _ in 1 2 3; do
    local start end t
    start=$(date +%s.%N)
    (cd "$work/run" && "$@" >/dev/null 2>&1) || true
    end=$(date +%s.%N)
    t=$(calc "$end - $start")
    if [ -z "$best" ] || is_less "$t" "$best"; then best=$t; fi
  done
  printf '%.3f' "$best"
}

# Package XMLs (and repository sources) for N packages: 100 platforms (the
# part of the id after the version), versions spread over them.
python3 - "$work" $sizes <<'PY'
import os, sys
work, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
def xml(pid, version, arch):
    return ("<?xml version=\"1.0\"?>\n<CIM>\n<INSTANCE CLASSNAME=\"ORXTAM_SystemUpdateElement\">\n"
            "<PROPERTY NAME=\"SoftwareElementID\" TYPE=\"string\">\n<VALUE>%s</VALUE>\n</PROPERTY>\n"
            "<PROPERTY NAME=\"category\" TYPE=\"string\">\n<VALUE>GKP</VALUE>\n</PROPERTY>\n"
            "<PROPERTY NAME=\"Version\" TYPE=\"string\">\n<VALUE>Version %s</VALUE>\n</PROPERTY>\n"
            "<PROPERTY.ARRAY NAME=\"orderedMachineTypeList\" TYPE=\"string\">\n<VALUE.ARRAY>\n<VALUE>7979</VALUE>\n</VALUE.ARRAY>\n</PROPERTY.ARRAY>\n"
            "<PROPERTY.ARRAY NAME=\"orderedOSList\" TYPE=\"uint16\">\n<VALUE.ARRAY>\n<VALUE>203</VALUE>\n</VALUE.ARRAY>\n</PROPERTY.ARRAY>\n"
            "<PROPERTY.ARRAY NAME=\"orderedOSArchitectureList\" TYPE=\"uint16\">\n<VALUE.ARRAY>\n<VALUE>%d</VALUE>\n</VALUE.ARRAY>\n</PROPERTY.ARRAY>\n"
            "</INSTANCE>\n</CIM>\n") % (pid, version, arch)
for n in sizes:
    local = os.path.join(work, "local_%d" % n)
    source = os.path.join(work, "source_%d" % n)
    os.makedirs(local)
    for i in range(n):
        arch = 1 + i % 2
        v = 1 + i // 100
        version = "%d.%02d" % (v // 100 + 1, v % 100)
        pid = "orx_utl_gkp_%04d_7979_rhel5_%s_p%02d" % (v, "32" if arch == 1 else "64", i % 100)
        with open(os.path.join(local, pid + ".xml"), "w") as f:
            f.write(xml(pid, version, arch))
        d = os.path.join(source, "packages", pid)
        os.makedirs(d)
        with open(os.path.join(d, "package.txt"), "w") as f:
            f.write("kind enablement\ncomponent Enablement package\nversion %s\nmachine-types 7979\nos 203\narch %d\n" % (version, arch))
        with open(os.path.join(d, pid + ".xml"), "w") as f:
            f.write(xml(pid, version, arch))
        for ext in ("zip", "chg", "txt"):
            with open(os.path.join(d, pid + "." + ext), "w") as f:
                f.write("%s %s\n" % (pid, ext))
PY

echo "comparelocal: package XMLs, seconds (best of 3), ratio to the size before"
prev=
for n in $sizes; do
  t=$(best_of_three "$program_dir/gkptool" comparelocal -l "$work/local_$n" -s "$work/none" -m 7979 -o rhel5 -a x86)
  if [ -n "$prev" ]; then printf '  %6d  %8s s  x%.2f\n' "$n" "$t" "$(calc "$t / $prev")"; else printf '  %6d  %8s s\n' "$n" "$t"; fi
  prev=$t
done

echo "acquire --latest --report: packages of four files, seconds (best of 3), ratio to the size before"
prev=
for n in $sizes; do
  "$repogen" --key "$signing_key" "$work/source_$n" "$work/repo_$n" >/dev/null
  export QLPKI_FSP=file://$work/repo_$n
  t=$(best_of_three "$program_dir/gkptool" acquire -l temp -m 7979 -o rhel5 -a 32,64 --latest --report)
  lines=$(cd "$work/run" && "$program_dir/gkptool" acquire -l temp -m 7979 -o rhel5 -a 32,64 --latest --report | grep -c '^fixIds\[' || true)
  if [ -n "$prev" ]; then printf '  %6d  %8s s  x%.2f  (%s fix ids)\n' "$n" "$t" "$(calc "$t / $prev")" "$lines"; else printf '  %6d  %8s s        (%s fix ids)\n' "$n" "$t" "$lines"; fi
  prev=$t
  rm -rf "$work/repo_$n"
done

[ "$download" = 1 ] || exit 0

echo "1 GiB download from nginx on 127.0.0.1"
big=orx_utl_gkp_0100_7979_rhel5_32_big
mkdir -p "$work/bigsource/packages/$big"
printf 'kind enablement\ncomponent Big package\nversion 1.00\nmachine-types 7979\nos 203\narch 1\n' > "$work/bigsource/packages/$big/package.txt"
head -c 1073741824 /dev/urandom > "$work/bigsource/packages/$big/$big.zip"
"$repogen" --key "$signing_key" "$work/bigsource" "$work/bigrepo" >/dev/null
rm -rf "$work/bigsource"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
mkdir -p "$work/nginx"
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
master_process on;
worker_processes 1;
user root root;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body; proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi; uwsgi_temp_path $work/nginx/uwsgi; scgi_temp_path $work/nginx/scgi;
  default_type application/octet-stream;
  sendfile on;
  server { listen 127.0.0.1:$port; root $work/bigrepo; location / { } }
}
CONF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/repository.txt" && break; sleep 0.1; done

size=1073741824
curl_best= ; gkp_best=
for _ in 1 2 3; do
  rm -f "$work/curl.out"
  start=$(date +%s.%N); curl -s -o "$work/curl.out" "http://127.0.0.1:$port/packages/$big/$big.zip"; end=$(date +%s.%N)
  t=$(calc "$end - $start")
  if [ -z "$curl_best" ] || is_less "$t" "$curl_best"; then curl_best=$t; fi
  rm -rf "$work/dl"
  export QLPKI_FSP=http://127.0.0.1:$port
  start=$(date +%s.%N)
  (cd "$work/run" && "$program_dir/gkptool" acquire -l "$work/dl" -m 7979 -o rhel5 -a x86 >/dev/null)
  end=$(date +%s.%N)
  t=$(calc "$end - $start")
  if [ -z "$gkp_best" ] || is_less "$t" "$gkp_best"; then gkp_best=$t; fi
  [ "$(stat -c %s "$work/dl/$big.zip")" = $size ] || { echo "gkptool did not download the whole file" >&2; exit 1; }
done
rm -f "$work/curl.out"
printf '  curl -o:          %6.3f s  %7.1f MiB/s\n' "$curl_best" "$(calc "1024 / $curl_best")"
printf '  gkptool acquire:  %6.3f s  %7.1f MiB/s  (x%.2f of curl, hashes checked)\n' "$gkp_best" \
  "$(calc "1024 / $gkp_best")" "$(calc "$curl_best / $gkp_best")"
