#!/usr/bin/env bash
# Checks that the folders of engine/ include one another in the order of layers that the
# README's paragraph "Engine layers" gives: a folder's code (its tests and fuzz folders aside)
# includes only folders below it, or a folder that the paragraph allows as an exception
# ("`a` -> `b`"), and never proc/ or host/. Every C and C++ source and header counts (.inl and
# the like too), and an include counts by the file it names: "engine/x/..." and <engine/x/...>
# alike, and a relative "../x/..." by where it leads. Fails as well when a folder of engine/ has
# no place in the order or more than one, when the paragraph is missing, or when an exception
# it allows is no longer used, so that the README stays true.
#
#   check-engine-layers.sh [ROOT]    ROOT holds README.md and engine/ (default: the checkout)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

paragraph=$(awk '/^Engine layers/ { on = 1 } on && /^$/ { exit } on' "$root/README.md" | tr '\n' ' ')
if [[ -z $paragraph ]]; then
  echo "README.md has no paragraph \"Engine layers\"" >&2
  exit 1
fi
order=$(sed -E 's/.*lowest first: ([^.]*)\..*/\1/' <<<"$paragraph" | grep -oE '`[a-z_]+`' | tr -d '`' || true)
allowed=$(grep -oE '`[a-z_]+` -> `[a-z_]+`' <<<"$paragraph" | tr -d '`' | sed 's/ -> /:/' || true)
if [[ -z $order ]]; then
  echo "the paragraph \"Engine layers\" names no folders after \"lowest first:\"" >&2
  exit 1
fi

declare -A rank
n=0
bad=0
for folder in $order; do
  if [[ -n ${rank[$folder]+set} ]]; then
    echo "the paragraph \"Engine layers\" lists \`$folder\` more than once" >&2
    bad=1
  fi
  rank[$folder]=$n
  n=$((n + 1))
done

for dir in "$root"/engine/*/; do
  folder=$(basename "$dir")
  if [[ -z ${rank[$folder]+set} ]]; then
    echo "engine/$folder has no place in the layers of README.md" >&2
    bad=1
  fi
done
[[ $bad == 0 ]] || exit 1

# normalize PATH: PATH with its "." and ".." steps worked out, into $normalized (empty when
# it climbs above the root).
normalize() {
  local IFS=/ part
  local -a parts out=()
  read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    case $part in
      '' | .) ;;
      ..)
        if ((${#out[@]} == 0)); then
          normalized=
          return
        fi
        unset 'out[-1]'
        ;;
      *) out+=("$part") ;;
    esac
  done
  normalized="${out[*]}"
}

directive='^[[:space:]]*#[[:space:]]*include[[:space:]]*(<([^>]*)>|"([^"]*)")'
sources=()
for suffix in h hh hpp hxx inl ipp tpp tcc inc c cc cpp cxx; do
  sources+=("--include=*.$suffix")
done

declare -A used
while IFS=: read -r file line text; do
  [[ $text =~ $directive ]] || continue
  written=${BASH_REMATCH[1]}
  path=${BASH_REMATCH[2]}${BASH_REMATCH[3]}
  rel=${file#"$root"/}
  dir=${rel%/*}
  folder=${rel#engine/}
  folder=${folder%%/*}
  # Where the compiler finds it: a quoted name first beside the including file, then (as an
  # angle-bracket name always) from the root.
  if [[ $written == \"* && ($path == ./* || $path == ../* || -e $root/$dir/$path) ]]; then
    normalize "$dir/$path"
  else
    normalize "$path"
  fi
  case $normalized in
    proc/* | host/*)
      echo "$rel:$line: engine/$folder includes ${normalized%%/*}/ ($normalized, #include $written), which the engine never includes" >&2
      bad=1
      continue
      ;;
    engine/*/*) ;;
    *) continue ;;
  esac
  target=${normalized#engine/}
  target=${target%%/*}
  [[ $target == "$folder" || -z ${rank[$target]+set} ]] && continue
  (( rank[$target] < rank[$folder] )) && continue
  if grep -qx "$folder:$target" <<<"$allowed"; then
    used[$folder:$target]=1
    continue
  fi
  echo "$rel:$line: engine/$folder includes engine/$target ($normalized, #include $written), a layer above it" >&2
  bad=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' "$root"/engine/*/ "${sources[@]}" \
           --exclude-dir=tests --exclude-dir=fuzz || true)

for pair in $allowed; do
  if [[ -z ${used[$pair]+set} ]]; then
    echo "README.md allows engine/${pair%%:*} -> engine/${pair##*:}, which nothing uses" >&2
    bad=1
  fi
done

if [[ $bad == 0 ]]; then
  echo "engine layers: $(tr '\n' ' ' <<<"$order")(exceptions: $(tr '\n' ' ' <<<"$allowed"))"
fi
exit $bad
