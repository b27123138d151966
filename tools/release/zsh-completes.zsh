# Types "kormix-install --set scr" and two tabs into an interactive zsh on a pseudo-terminal, set
# up with nothing but compinit and an empty environment (so that the completion comes from the
# system's own function path, as after installing the package), and prints what it showed.
#   zsh -f tools/release/zsh-completes.zsh [WORDS]    (WORDS: what is typed, by default as above)
zmodload zsh/zpty || exit 1
typed=${1:-kormix-install --set scr}
zpty shell 'env -i HOME=/nonexistent TERM=dumb PATH=/usr/bin:/bin zsh -f -i'
zpty -w shell 'PS1="%% "; autoload -Uz compinit && compinit -u -D; print ready'
out=
while zpty -r -t shell line; do out+=$line; [[ $out == *ready* ]] && break; done
zpty -n -w shell "$typed"$'\t\t'
sleep 1
zpty -w shell $'\C-u'
zpty -w shell 'print -r -- DONE'
out=
while zpty -r -t shell line; do out+=$line; [[ $out == *DONE* ]] && break; done
zpty -d shell
print -r -- ${out//$'\r'/}
