#!/bin/sh
# Installs the Debian packages the project needs and the machine lacks.
# Usage: scripts/install-deps.sh [build] [test] [bench] [fuzz] [leak] [format]   (default: build)
# As root it runs apt-get; otherwise it prints the apt-get line and stops.
set -eu

groups=${*:-build}
want=""
for g in $groups; do
  case "$g" in
    build) want="$want cmake g++ make pkg-config libgtest-dev libmagickwand-6.q16-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev" ;;
    # The video tests encode, probe and play through ffmpeg, run the
    # README's GNU parallel recipe and check the manual page with man; some
    # results are compared with the library's own convert.
    test) want="$want ffmpeg parallel man-db imagemagick-6.q16" ;;
    bench) want="$want libbenchmark-dev ffmpeg time python3 imagemagick-6.q16" ;;
    fuzz) want="$want clang libclang-rt-14-dev" ;;
    leak) want="$want valgrind" ;;
    format) want="$want clang-format git" ;;
    *) echo "install-deps: unknown group '$g' (build, test, bench, fuzz, leak, format)" >&2; exit 2 ;;
  esac
done

missing=""
for p in $want; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    case " $missing " in *" $p "*) ;; *) missing="$missing $p" ;; esac
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "install-deps: installing$missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing >/dev/null
else
  echo "install-deps: these Debian packages are missing:$missing" >&2
  echo "install-deps: install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y$missing" >&2
  exit 1
fi
