# Shared by the scripts: the source root, the compiler cache and the build step.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# ccache shares results between clones in different folders only with paths made relative.
export CCACHE_BASEDIR=$(dirname "$root")
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
jobs=$(nproc)
# Test programs under AddressSanitizer: two more than cores. Most wait on other processes, X
# servers, disks and timers for much of their run: on two cores, two at a time left the processors
# idle a third of the time (four: 11.5 minutes instead of 14.7). On eight cores sixteen at a time
# were slower than eight (483 s against 388 s). The ThreadSanitizer programs keep the processors
# busy: one per core.
testJobs=$((jobs + 2))

# The AddressSanitizer build compiles with Clang: it takes half GCC's time for the libraries, and
# a test source with its precompiled header (templates instantiated once, in the header) 1.4 s
# instead of 3.3 s. The program's own build and the ThreadSanitizer build stay with GCC: Clang 14's
# ThreadSanitizer run-time stops on an internal check whenever Qt starts a process.
clangCompilers=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)

# configure <folder> <cmake options...>
configure() {
    local dir="$root/$1"; shift
    local want=c++ option
    for option in "$@"; do
        [[ $option == -DCMAKE_CXX_COMPILER=* ]] && want=${option#*=}
    done
    # CMake starts afresh in a folder configured with another compiler, and drops the options.
    if [ -f "$dir/CMakeCache.txt" ] \
        && ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=\(.*/\)\?$want\$" "$dir/CMakeCache.txt"; then
        rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
    cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

# build <folder> <cmake options...>
build() {
    configure "$@"
    cmake --build "$root/$1" -j "$jobs"
}
