# Shared by the scripts: the source root, the compiler cache and the build step.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# ccache shares results between clones in different folders only with paths made relative.
export CCACHE_BASEDIR=$(dirname "$root")
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
jobs=$(nproc)

# build <folder> <cmake options...>
build() {
    local dir="$root/$1"; shift
    cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}
