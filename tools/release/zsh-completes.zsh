# Types "kormix-install --set scr" and two tabs into an interactive zsh on a pseudo-terminal, set
# up with nothing but compinit and an empty environment (so that the completion comes from the
# system's own function path, as after installing the package), and prints what it showed.
#   zsh -f tools/release/zsh-completes.zsh [WORDS [FOLDER [HOME [SETUP]]]]
# WORDS: what is typed, by default as above; FOLDER: a folder of completions put first on the
# function path (a build's, before it is installed), or empty; HOME: the shell's home folder;
# SETUP: a line the shell runs before compinit (a line a README gives for ~/.zshrc).
zmodload zsh/zpty || exit 1
typed=${1:-kormix-install --set scr}
first=${2:+fpath=(${(q)2:A} \$fpath); }
home=${3:-/nonexistent}
setup=${4:+$4; }
# Reads what the shell shows until a word of its own comes, for at most 30 seconds; a busy
# machine may take its time, so an empty read is waited on rather than taken for the end.
read_until() {
    local line
    out=
    local -F deadline=$(( SECONDS + 30 ))
    while [[ $out != *$1* ]] && (( SECONDS < deadline )); do
        if zpty -r -t shell line; then out+=$line; else sleep 0.1; fi
    done
}
zpty shell "env -i HOME=${(q)home} TERM=dumb PATH=/usr/bin:/bin zsh -f -i"
zpty -w shell "PS1='%% '; ${first}${setup}autoload -Uz compinit && compinit -u -D; print re''ady"
read_until ready
zpty -n -w shell "$typed"$'\t\t'
sleep 1
zpty -w shell $'\C-u'
zpty -w shell 'print -r -- D''ONE'
read_until DONE
zpty -d shell
print -r -- ${out//$'\r'/}
