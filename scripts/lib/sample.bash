# shellcheck shell=bash
# Sourced by scripts/run.

# Whether a process works in folder $1 or below it (an engine or a
# development server of a project opened there). find meets processes whose
# working folder it may not read (another user's) or that end meanwhile, and
# then fails whatever it found: only what it printed counts.
plivar_folder_in_use() {
  local folder=$1 found
  [[ -d $folder ]] || return 1
  found=$(find /proc/[0-9]*/cwd -maxdepth 0 \( -lname "$folder" -o -lname "$folder/*" \) -print -quit 2>/dev/null) || true
  [[ -n $found ]]
}
