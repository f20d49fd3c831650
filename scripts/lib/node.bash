# shellcheck shell=bash
# Sourced by scripts/setup, run, test and profile: the Node.js that Plivar's
# scripts use. A Node.js on the PATH that is new enough is used as it is;
# otherwise Plivar keeps one of its own in
# ${XDG_DATA_HOME:-~/.local/share}/plivar/node (laid out as Node.js's own
# archives are: bin/node, bin/npm, lib/node_modules/npm), which the app also
# finds when it looks for Node.js.

# Next.js 16 needs Node.js 20.9 or newer.
plivar_required_node=20.9.0
# What Plivar installs for itself: a long-term-support line, with the npm
# and Corepack of that line.
plivar_node_major=22
plivar_npm_major=10
plivar_corepack_major=0

plivar_node_folder() {
  local data=${XDG_DATA_HOME:-}
  [[ $data == /* ]] || data=$HOME/.local/share
  echo "$data/plivar/node"
}

# Whether the Node.js at $1 (default: the PATH's) runs and is
# $plivar_required_node or newer.
plivar_node_is_new_enough() {
  local version
  version=$("${1:-node}" --version 2>/dev/null) || return 1
  [[ $version =~ ^v?([0-9]+)\.([0-9]+)\.([0-9]+) ]] || return 1
  local -a have=("${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}")
  local -a need
  IFS=. read -r -a need <<<"$plivar_required_node"
  local i
  for i in 0 1 2; do
    ((10#${have[i]} == 10#${need[i]})) || return $((10#${have[i]} > 10#${need[i]} ? 0 : 1))
  done
  return 0
}

# Puts Plivar's own Node.js first on the PATH (exported) when the PATH has
# none new enough and Plivar's is there. Fails when no Node.js new enough is
# then on the PATH.
plivar_use_node() {
  plivar_node_is_new_enough && return 0
  local bin
  bin=$(plivar_node_folder)/bin
  plivar_node_is_new_enough "$bin/node" || return 1
  export PATH="$bin:$PATH"
}

# Installs Plivar's own Node.js from the npm registry, which serves Node.js's
# builds as packages (node-linux-<arch>), with npm and Corepack beside it as
# Node.js's archives have them. Needs an npm on the PATH, of any version.
plivar_install_node() {
  local folder arch staging
  folder=$(plivar_node_folder)
  case $(uname -m) in
    x86_64) arch=x64 ;;
    aarch64 | arm64) arch=arm64 ;;
    *) echo "setup: no Node.js build for $(uname -m) to install" >&2; return 1 ;;
  esac
  mkdir -p "${folder%/*}"
  # Put together beside its place and moved there whole: an interrupted
  # install leaves no half Node.js where the app looks.
  staging=$(mktemp -d "${folder%/*}/.node-XXXXXX")
  echo "setup: installing Node.js $plivar_node_major from the npm registry into $folder"
  if ! (cd "$staging" && npm pack --silent --loglevel=error "node-linux-$arch@$plivar_node_major" \
    "npm@$plivar_npm_major" "corepack@$plivar_corepack_major" --update-notifier=false >/dev/null); then
    rm -rf "$staging"
    return 1
  fi
  local tree=$staging/node
  mkdir -p "$tree/lib/node_modules/npm" "$tree/lib/node_modules/corepack"
  tar -xzf "$staging"/node-linux-"$arch"-*.tgz -C "$tree" --strip-components=1 --no-same-owner
  tar -xzf "$staging"/npm-*.tgz -C "$tree/lib/node_modules/npm" --strip-components=1 --no-same-owner
  tar -xzf "$staging"/corepack-*.tgz -C "$tree/lib/node_modules/corepack" --strip-components=1 --no-same-owner
  ln -s ../lib/node_modules/npm/bin/npm-cli.js "$tree/bin/npm"
  ln -s ../lib/node_modules/npm/bin/npx-cli.js "$tree/bin/npx"
  ln -s ../lib/node_modules/corepack/dist/corepack.js "$tree/bin/corepack"
  if ! plivar_node_is_new_enough "$tree/bin/node"; then
    echo "setup: the Node.js fetched into $staging does not run" >&2
    return 1
  fi
  rm -rf "$folder"
  mv "$tree" "$folder"
  rm -rf "$staging"
}
