# The project's build trees, each configured with every option it relies on
# given explicitly, so that no tree inherits a choice from another script's
# earlier run (scripts/run used to leave build/ with the tests off, and
# scripts/test then ran no test at all). Sourced by run, test, fuzz-coverage and
# the CI steps.

# build/: the program, its tests and benchmarks; warnings are errors.
# $1 = ON also configures the tests and benchmarks, OFF only the program.
configure_main_build() {
    local with_tests=$1
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAGERPROG_WERROR=ON \
        -DPAGERPROG_TESTS="$with_tests" -DPAGERPROG_BENCH="$with_tests" \
        -DPAGERPROG_SANITIZE=OFF -DPAGERPROG_FUZZ=OFF >/dev/null
}

# build-san/: the tests under AddressSanitizer and UndefinedBehaviorSanitizer.
configure_sanitizer_build() {
    cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPAGERPROG_WERROR=ON \
        -DPAGERPROG_SANITIZE=ON -DPAGERPROG_TESTS=ON -DPAGERPROG_BENCH=OFF -DPAGERPROG_FUZZ=OFF \
        -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
}

# build-fuzz/: the libFuzzer targets.
configure_fuzz_build() {
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAGERPROG_WERROR=ON \
        -DPAGERPROG_FUZZ=ON -DPAGERPROG_SANITIZE=OFF -DPAGERPROG_TESTS=OFF -DPAGERPROG_BENCH=OFF \
        -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null
}

# The fuzz targets' names, one a line, from fuzz/fuzz_*.cpp (fuzz_keys.cpp is keys).
fuzz_targets() {
    local src name
    for src in fuzz/fuzz_*.cpp; do
        name=${src#fuzz/fuzz_}
        echo "${name%.cpp}"
    done
}

# Runs ctest in a build tree; a suite that finds no test is a failure.
run_suite() {
    local dir=$1
    shift
    (cd "$dir" && ctest --no-tests=error --output-on-failure "$@")
}

# build-win/: the Windows program cross-built with mingw-w64 (one static
# .exe), its unit tests and the suites that run under wine64; the Linux
# program of build/ is what its results are held to.
configure_windows_build() {
    cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DPAGERPROG_WERROR=ON -DPAGERPROG_TESTS=ON \
        -DPAGERPROG_BENCH=OFF -DPAGERPROG_SANITIZE=OFF -DPAGERPROG_FUZZ=OFF \
        -DPAGERPROG_LINUX_BINARY="$PWD/build/pagerprog" >/dev/null
}

# Runs the Windows suite (ctest arguments as run_suite's) under one wine
# server for the whole run, in a wine prefix of its own that is removed after:
# the server is started persistent and the prefix warmed first, or each test
# waits seconds for wine to start (and the first may never end).
run_windows_suite() {
    local prefix rc=0
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/pagerprog-wine.XXXXXX")
    export WINEPREFIX=$prefix/prefix WINEDEBUG=-all
    # The server starts in the prefix: it must be there before wineboot fills it.
    mkdir -p "$WINEPREFIX"
    wineserver -p
    /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 </dev/null
    # A test whose process wine failed to start (seen once in some thousand
    # runs: failed in 0.01 s with no output) gets a second run; a test that
    # fails twice fails the suite.
    run_suite build-win --repeat until-pass:2 "$@" || rc=$?
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$prefix"
    unset WINEPREFIX WINEDEBUG
    return $rc
}
