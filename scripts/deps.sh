# Debian packages the build and the tests need; sourced by run and test.
# Installs what is missing when run as root, else names the exact install line.
need_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "installing: ${missing[*]}" >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq >/dev/null && apt-get install -y -qq "${missing[@]}" >/dev/null || {
            echo "error: apt-get could not install: ${missing[*]}" >&2
            exit 1
        }
    else
        echo "error: missing packages; install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
}

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libncurses-dev nlohmann-json3-dev libftdi1-dev
    libusb-1.0-0-dev)
TEST_PACKAGES=(libumockdev-dev umockdev libglib2.0-dev libgtest-dev libgmock-dev libbenchmark-dev tmux sigrok-cli fuse3 libfuse3-dev
    clang libclang-rt-dev python3 python3-pyte ncurses-base ncurses-bin diffutils util-linux clang-format
    groff-base man-db bash-completion srecord)
# The Windows build (scripts/windows-release, build-win/) and its tests under
# wine: mingw-w64 with winpthreads, wine64, GoogleTest's sources.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 googletest)
# scripts/package: the Debian package (cpack's shlibdeps needs dpkg-dev and file).
PACKAGE_PACKAGES=(dpkg-dev file lintian gzip binutils)
