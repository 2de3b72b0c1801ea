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

# The test builds compile with Clang: under the sanitizers it takes half GCC's time for the
# libraries, and a test source with its precompiled header (templates instantiated once, in the
# header) 1.4 s instead of 3.3 s. The program's own build stays with the system's GCC.
testCompilers=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)

# build <folder> <cmake options...>
build() {
    local dir="$root/$1"; shift
    cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}
