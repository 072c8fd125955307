#!/usr/bin/env bash
# Set-up, build, test and run commands for runl6w32 on Debian 12.
#   tools/dev.sh test [--sanitize]   install what is missing, build, run every test
#   tools/dev.sh run                 install what is missing, build, run the player
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

packages=(cmake g++ make ninja-build pkg-config git ccache lld python3 libgtest-dev libgmock-dev libbenchmark-dev
          libpng-dev zlib1g-dev libsdl2-dev libsdl2-image-dev libx11-dev libfreetype-dev libfontconfig-dev libpsl-dev liblua5.4-dev libcups2-dev libffi-dev
          libsndfile1-dev libfluidsynth-dev timgm6mb-soundfont libclang-rt-14-dev
          libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
          fonts-liberation fonts-dejavu-core xvfb xdotool)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

# ccache in front of the compilers, with its cache in the user's cache
# folder (its default), so that a machine that has built before compiles
# only what changed.
build() {   # build DIR [cmake options...]
    local dir=$1; shift
    local opts=()
    [ "${CI:-}" = "true" ] && opts+=(-DL6_WERROR=ON)
    if command -v ccache >/dev/null; then
        opts+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        # The test programs share a precompiled header: ccache caches what
        # uses one only when it may ignore the header's time stamps and
        # time macros (no source here reads __DATE__ or __TIME__).
        export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    fi
    # Ninja schedules the whole build as one graph (make recurses per
    # target); a build folder made earlier keeps the generator it has.
    if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then
        opts+=(-G Ninja)
    fi
    cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${opts[@]}" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

cmd=${1:-}
shift || true
case "$cmd" in
test)
    install_missing
    if [ "${1:-}" = "--sanitize" ]; then
        # -O1 with light debug info: quicker to build, still fast to run,
        # and assertions stay on.
        build "$top/build-asan" -DL6_SANITIZE=ON -DL6_BENCH=OFF \
            -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1"
        # intercept_tls_get_addr=0: the runtime's __tls_get_addr hook can
        # take a dynamic TLS block of a library loaded at run time for an
        # old glibc layout, by the chance of where the block lands, and
        # hand the leak check a bogus range to scan: its tracer then dies
        # at exit ("Tracer caught signal 11") in a run that found nothing.
        # The programs' own thread data is static TLS, still scanned.
        export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        cd "$top/build-asan"
    else
        build "$top/build"
        cd "$top/build"
    fi
    ctest --output-on-failure -j "$jobs" --timeout 600
    ;;
run)
    install_missing
    build "$top/build"
    if [ -x "$top/build/host/l6host" ] && [ -f "$top/build/demo/demo.l6r" ]; then
        exec "$top/build/host/l6host" "$top/build/demo/demo.l6r" "$@"
    fi
    # No demo piece yet: the player shows its main window, hosted by l6host
    # when that exists (until the host closes), else on its own (a run
    # without a host ends after its first message).
    if [ -x "$top/build/host/l6host" ]; then
        exec "$top/build/host/l6host" --player "$top/build/runl6w32" "$top/README.md" "$@"
    fi
    exec "$top/build/runl6w32" "$@"
    ;;
*)
    echo "usage: tools/dev.sh test [--sanitize] | run" >&2
    exit 2
    ;;
esac
