#!/usr/bin/env bash
# Checks that the folders of engine/ include one another in the order of layers that the
# README's paragraph "Engine layers" gives: a folder's code (its tests and fuzz folders aside)
# includes only folders below it, or a folder that the paragraph allows as an exception
# ("`a` -> `b`"). Fails as well when a folder of engine/ has no place in the order, when the
# paragraph is missing, or when an exception it allows is no longer used, so that the README
# stays true.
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
for folder in $order; do
  rank[$folder]=$n
  n=$((n + 1))
done

bad=0
for dir in "$root"/engine/*/; do
  folder=$(basename "$dir")
  if [[ -z ${rank[$folder]+set} ]]; then
    echo "engine/$folder has no place in the layers of README.md" >&2
    bad=1
  fi
done
[[ $bad == 0 ]] || exit 1

declare -A used
while IFS=: read -r file line text; do
  folder=${file#"$root"/engine/}
  folder=${folder%%/*}
  target=$(sed -E 's|.*"engine/([a-z_]+)/.*|\1|' <<<"$text")
  [[ $target == "$folder" || -z ${rank[$target]+set} ]] && continue
  (( rank[$target] < rank[$folder] )) && continue
  if grep -qx "$folder:$target" <<<"$allowed"; then
    used[$folder:$target]=1
    continue
  fi
  echo "${file#"$root"/}:$line: engine/$folder includes engine/$target, a layer above it" >&2
  bad=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"engine/' "$root/engine" \
           --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' \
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
